/*
 * Turns the unit tables and scale presets in the settings into a page's scale, unit names and
 * conversion factors. The lookups ask the settings again on each call, so no table is held between
 * calls. A change of linear unit resolves the old and new units, rescales the page through
 * RescalePage, and only then sets the names and factors that depend on the ratio. Numbers are
 * written by FormatC and read by ParseNumber or ReadNumber, all independent of the user's locale.
 */
#include "measure/UnitsOfMeasure.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "model/library/PageNode.h"
#include "platform/base/Profile.h"

namespace measure {

namespace {

// The finite test is there for infinity; zero, negatives and NaN already fail v > 0.
bool Usable(double v) {
    return std::isfinite(v) && v > 0;
}

// Strips blanks and tabs only, so a trailing newline stays and makes ParseNumber refuse the text.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Empty fields are kept, because records are read by position: "a,,b" gives three fields, and an
// empty text gives one empty field.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Records are numbered from 1 but land at index i - 1. A missing or nameless record still gets an
// entry, so later units keep their indexes. An unreadable factor becomes 0, which Usable refuses
// later.
std::vector<CUnitOfMeasure> ReadTable(const char* countKey, const char* format) {
    const int n = GetProfileInt(kUnitsSection, countKey, 0);
    std::vector<CUnitOfMeasure> units;
    for (int i = 1; i <= n; ++i) {
        const std::string text = GetProfileString(kUnitsSection, FormatC(format, i).c_str(), "").str();
        const size_t comma = text.find(',');
        CUnitOfMeasure u;
        u.name = text.substr(0, comma);
        if (u.name.empty()) u.name = "<undefined>";
        u.factor = comma == std::string::npos ? 1.0 : ReadNumber(text.substr(comma + 1));
        units.push_back(u);
    }
    return units;
}

// The table must not be empty, since index 0 is the last resort. An exact match ignoring case is
// tried over the whole table before the looser, case-sensitive passes, so "feet" finds "Feet" even
// when "Feet-Inches" stands before it.
CResolvedUnit Resolve(const std::vector<CUnitOfMeasure>& units, const std::string& wanted) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    int found = -1;
    const std::string w = lower(wanted);
    for (size_t i = 0; i < units.size() && found < 0; ++i)
        if (lower(units[i].name) == w) found = int(i);
    for (size_t i = 0; i < units.size() && found < 0; ++i)
        if (units[i].name.find(wanted) != std::string::npos) found = int(i);
    for (size_t i = 0; i < units.size() && found < 0; ++i)
        if (wanted.find(units[i].name) != std::string::npos) found = int(i);
    if (found < 0) found = 0;
    return {found, units[size_t(found)].name, units[size_t(found)].factor};
}

}  // namespace

std::string FormatC(const char* format, ...) {
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // uselocale switches the calling thread only, and the old locale has to be put back before
    // returning.
    const locale_t old = uselocale(cLocale);
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    // Most texts fit the buffer: formatted once, not measured first (the takeoff rows make thousands).
    char buffer[128];
    // A va_list can be walked only once, so the first attempt uses the copy and args stays fresh
    // for the second.
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0 && size_t(needed) < sizeof buffer) {
        out.assign(buffer, size_t(needed));
    } else if (needed > 0) {
        // vsnprintf counts without the terminator but writes it, hence one extra character that is
        // cut off afterwards. A negative count, a formatting error, leaves the result empty.
        out.resize(size_t(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(needed));
    }
    va_end(args);
    uselocale(old);
    return out;
}

bool ParseNumber(const std::string& text, double& value) {
    const std::string s = Trim(text);
    if (s.empty()) return false;
    const char* begin = s.c_str();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (*begin == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, s.c_str() + s.size(), value);
    // The whole text must be consumed: "12 ft" is refused, though value then already holds 12, so
    // use value only when this returns true.
    return ec == std::errc() && end == s.c_str() + s.size();
}

double ReadNumber(const std::string& text) {
    // Like the stored texts were read: the leading number counts, trailing text is ignored.
    const std::string s = Trim(text);
    const char* begin = s.c_str();
    if (*begin == '+') ++begin;
    double value = 0.0;
    auto [end, ec] = std::from_chars(begin, s.c_str() + s.size(), value);
    // A number too large for a double also ends here as 0, not as infinity.
    return ec == std::errc() ? value : 0.0;
}

std::vector<CUnitOfMeasure> ReadLinearUnits() {
    return ReadTable("Number of Linear Units", "LinearUnits%d");
}

std::vector<CUnitOfMeasure> ReadAreaUnits() {
    return ReadTable("Number of Area Units", "AreaUnits%d");
}

CResolvedUnit ResolveLinearUnit(const std::string& wanted) {
    const std::vector<CUnitOfMeasure> units = ReadLinearUnits();
    // An empty table stops here, which keeps Resolve's need for at least one entry.
    if (units.empty() || wanted.empty()) return {0, "inches", kMetresPerInch};
    return Resolve(units, wanted);
}

CResolvedUnit ResolveAreaUnit(const std::string& wanted) {
    const std::vector<CUnitOfMeasure> units = ReadAreaUnits();
    // Without an area table the wanted name stands for itself.
    if (units.empty()) return {0, wanted, 1.0};
    return Resolve(units, wanted);
}

CScaleFactorEntry ParseScaleFactorEntry(const std::string& value) {
    CScaleFactorEntry entry;
    if (value.empty()) return entry;
    const std::vector<std::string> fields = SplitCommas(value);
    if (fields.size() < 2) {
        // The older "a : b" records hold the title only.
        const size_t colon = value.find(':');
        if (colon == std::string::npos) return entry;
        const double a = ReadNumber(value.substr(0, colon));
        const double b = ReadNumber(value.substr(colon + 1));
        // The quotient is tested as well, because two usable numbers can still overflow or vanish
        // when divided. "1 : 48" gives the ratio 48.
        if (Usable(a) && Usable(b) && Usable(b / a)) {
            entry.title = value;
            entry.ratio = b / a;
        }
        return entry;
    }
    entry.title = fields[0];
    entry.ratio = ReadNumber(fields[1]);
    if (fields.size() >= 6) entry.realUnit = fields[5];
    return entry;
}

CScaleFactorEntry ReadScaleFactorEntry(int n) {
    return ParseScaleFactorEntry(GetProfileString(kScaleSection, FormatC("Button%d", n).c_str(), "").str());
}

// The scale is page units per image inch: ratio 48 in feet is 48 * 0.0254 / 0.3048 = 4.
double ScaleFromRatio(double ratio, double unitFactor) {
    return ratio * kMetresPerInch / unitFactor;
}

double RatioFromScale(double scale, double unitFactor) {
    return scale * unitFactor / kMetresPerInch;
}

bool RescalePage(CPageNode& page, double newScale) {
    if (newScale == 0) newScale = 1.0;
    // The refusal comes before the stored scale is repaired, so a false result leaves the page
    // untouched.
    if (!Usable(newScale)) return false;
    if (!Usable(page.GetScale())) page.SetScale(1.0);
    return page.ChangeScale(newScale);
}

bool ApplyLinearUnit(CPageNode& page, int index) {
    const std::vector<CUnitOfMeasure> table = ReadLinearUnits();
    if (index < 0 || index >= int(table.size())) return false;
    const CResolvedUnit oldUnit = ResolveLinearUnit(page.GetLinearUnitName());
    const CResolvedUnit newUnit = ResolveLinearUnit(table[size_t(index)].name);
    if (!Usable(oldUnit.factor) || !Usable(newUnit.factor)) return false;
    // Feet to inches gives 0.3048 / 0.0254 = 12: a scale of 1 becomes 12 and the coordinates grow
    // with it.
    const double ratio = oldUnit.factor / newUnit.factor;
    // Repaired here too, because the new scale is a product of the stored one: a stored 0 would
    // give 0, which RescalePage takes as 1.0, and the ratio would be lost.
    if (!Usable(page.GetScale())) page.SetScale(1.0);
    if (!RescalePage(page, page.GetScale() * ratio)) return false;
    page.SetLinearUnitName(newUnit.name);
    if (GetProfileInt(kUnitsSection, "Link Linear to Area", 1) != 0) {
        const std::string search = newUnit.name == "Feet-Inches" ? "Feet" : newUnit.name;
        for (const CUnitOfMeasure& area : ReadAreaUnits()) {
            if (area.name.find(search) == std::string::npos || !Usable(area.factor)) continue;
            page.SetAreaUnitName(area.name);
            const double f = newUnit.factor / area.factor;
            // An area unit's factor is the side of its square, so the side ratio is squared.
            page.SetPrimaryConversion(f * f);
        }
    } else {
        // The area unit stays, so its factor must cancel the growth of the coordinates: from feet
        // to inches areas grow 144 times and a factor of 1 becomes 1/144.
        const double root = std::sqrt(page.GetPrimaryConversion()) / ratio;
        page.SetPrimaryConversion(root * root);
    }
    // Lengths in the primary unit grew by ratio, so the factor to the secondary unit shrinks by
    // it.
    page.SetPrimarySecondaryConversion(page.GetPrimarySecondaryConversion() / ratio);
    return true;
}

// Index a is in the linear table; b is in the area table when area is set, else in the linear one.
// For an area the result is a ratio of sides, which the caller squares. An unusable factor also
// gives 1.0.
double ConversionFactor(int a, int b, bool area) {
    const std::vector<CUnitOfMeasure> linear = ReadLinearUnits();
    const std::vector<CUnitOfMeasure> second = area ? ReadAreaUnits() : linear;
    if (a < 0 || b < 0 || a >= int(linear.size()) || b >= int(second.size())) return 1.0;
    const double d = second[size_t(b)].factor;
    if (!Usable(d) || !Usable(linear[size_t(a)].factor)) return 1.0;
    return linear[size_t(a)].factor / d;
}

CConversionFactors ConversionFactorsFromIndexes(int primaryLinear, int primaryArea, int secondaryLinear,
                                                int secondaryArea) {
    CConversionFactors f;
    const double a = ConversionFactor(primaryLinear, primaryArea, true);
    const double s = ConversionFactor(secondaryLinear, secondaryArea, true);
    f.area = a * a;
    // This one starts from the secondary linear unit, not from the primary one.
    f.secondaryArea = s * s;
    f.secondaryLinear = ConversionFactor(primaryLinear, secondaryLinear, false);
    return f;
}

std::string CheckRecordName(const std::string& name) {
    if (Trim(name).empty()) return "The name is empty.";
    // A comma would shift the fields: a preset named "A,B" would read back as title "A" with its
    // ratio taken from "B".
    if (name.find(',') != std::string::npos)
        return "A name cannot hold a comma: the record is comma-separated.";
    return {};
}

std::string CheckPositiveNumber(const std::string& text, const char* what) {
    double v = 0;
    if (!ParseNumber(text, v)) return FormatC("The %s \"%s\" is not a number.", what, text.c_str());
    // Not redundant after ParseNumber, since from_chars also reads "inf" and "nan" as numbers.
    if (!Usable(v)) return FormatC("The %s must be a number above 0.", what);
    return {};
}

int AreaUnitLinkedTo(const std::string& linearName) {
    const std::string search = linearName == "Feet-Inches" ? "Feet" : linearName;
    const std::vector<CUnitOfMeasure> area = ReadAreaUnits();
    for (size_t i = 0; i < area.size(); ++i)
        if (area[i].name.find(search) != std::string::npos) return int(i);
    return -1;
}

int LinearUnitLinkedTo(const std::string& areaName) {
    // Searching backwards from position 0 can match only at the start, so "Sq. " elsewhere in a
    // name is kept.
    const std::string search = areaName.rfind("Sq. ", 0) == 0 ? areaName.substr(4) : areaName;
    const std::vector<CUnitOfMeasure> linear = ReadLinearUnits();
    for (size_t i = 0; i < linear.size(); ++i)
        if (linear[i].name.find(search) != std::string::npos) return int(i);
    return -1;
}

double CalculatedScaleRatio(double drawing, double drawingFactor, double real, double realFactor) {
    if (!Usable(drawing) || !Usable(drawingFactor) || !Usable(real) || !Usable(realFactor)) return 0.0;
    // 2 inches standing for 8 feet give 8 * 0.3048 / (2 * 0.0254) = 48.
    const double ratio = real * realFactor / (drawing * drawingFactor);
    return Usable(ratio) ? ratio : 0.0;
}

int MatchingScaleEntry(const std::vector<double>& ratios, double pageRatio, int fallback) {
    for (size_t i = 0; i < ratios.size(); ++i)
        if (std::fabs(ratios[i] - pageRatio) < 1e-6) return int(i);
    return fallback;
}

}  // namespace measure
