// The texts the measuring reads from settings, documents and the information window: scale presets, symbol
// texts with a quantity, typed numbers and the sums turned into A1 references. Any text is read without
// failing, and what is accepted keeps the rules the readers promise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "measure/SpreadsheetFormula.h"
#include "measure/Takeoff.h"
#include "measure/UnitsOfMeasure.h"

namespace {

class NoSymbols : public measure::ITakeoffServices {
public:
    std::string FeetInches(double) const override { return {}; }
    std::string Bearing(const CVector3&, const CVector3&) const override { return {}; }
    void ArcToPolyline(const CEntity&, CPointListBlock&) const override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int mode = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    switch (mode) {
        case 0: {
            const measure::CScaleFactorEntry e = measure::ParseScaleFactorEntry(text);
            if (e.title.empty() && text.find(',') == std::string::npos) std::abort();
            // The older "a : b" form gives only ratios above 0.
            if (text.find(',') == std::string::npos && !(e.ratio > 0)) std::abort();
            break;
        }
        case 1: {
            const std::string a1 = measure::R1C1ToA1(text, data[1], data[2]);
            if (text.find_first_of("Rr") == std::string::npos && a1 != text) std::abort();
            break;
        }
        case 2: {
            const measure::CSymbolQuantity q = measure::ResolveSymbolText(text, NoSymbols());
            if (q.shown.compare(0, q.item.size(), q.item) != 0) std::abort();
            if (text.find(" <Qty=") == std::string::npos && q.quantity != 1) std::abort();
            break;
        }
        default: {
            double v = 0;
            if (measure::CheckPositiveNumber(text, "value").empty() &&
                !(measure::ParseNumber(text, v) && std::isfinite(v) && v > 0))
                std::abort();
            break;
        }
    }
    return 0;
}
