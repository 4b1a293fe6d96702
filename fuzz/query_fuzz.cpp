// The dynamic hotspot query reader: any bytes read without harm, one hotspot per complete record after the
// header at most, labels within their 80 bytes and free of quotes and zero bytes, coordinates finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/document/DynamicHotspots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int complete = -1;
    std::string description;
    const auto hotspots = dynamic_hotspots::ParseQuery(data, size, &complete, &description);
    if (complete != static_cast<int>(size / dynamic_hotspots::kRecordSize)) std::abort();
    if (complete > 0 && hotspots.size() > static_cast<size_t>(complete - 1)) std::abort();
    if (complete == 0 && !hotspots.empty()) std::abort();
    for (const auto& h : hotspots) {
        if (h.label.size() > dynamic_hotspots::kLabelSize) std::abort();
        if (h.label.find_first_of(std::string("\"\0", 2)) != std::string::npos) std::abort();
        if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.size)) std::abort();
    }
    if (description.size() > dynamic_hotspots::kLabelSize) std::abort();
    return 0;
}
