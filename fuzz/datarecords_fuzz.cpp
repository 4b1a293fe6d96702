// The data records reader ("par_info.txt"): any bytes indexed without harm, a bounded record length, and
// every number the index holds found again at a record that starts with that number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/document/DynamicHotspots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = [&](long long at, size_t count, std::uint8_t* into) -> size_t {
        if (at < 0 || static_cast<size_t>(at) >= size) return 0;
        const size_t n = std::min(count, size - static_cast<size_t>(at));
        std::memcpy(into, data + at, n);
        return n;
    };
    const auto index = dynamic_hotspots::IndexRecords(read, static_cast<long long>(size));
    if (index.length < 0 || index.length > dynamic_hotspots::kMaxRecordLength) std::abort();
    if (index.byNumber.size() > static_cast<size_t>(index.count)) std::abort();
    for (const auto& [number, position] : index.byNumber) {
        const int found = index.Find(number);
        if (found < 0 || found >= index.count) std::abort();
        const long long at = index.start + found * index.length;
        if (at < 0 || static_cast<size_t>(at) >= size) std::abort();
        std::int32_t again = 0;
        if (!dynamic_hotspots::RecordNumberOf(data + at, std::min<size_t>(20, size - at), again) ||
            again != number)
            std::abort();
    }
    return 0;
}
