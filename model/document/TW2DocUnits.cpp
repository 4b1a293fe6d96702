// Units of measure from the user's unit tables and the markup defaults of a new layer.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "platform/base/Profile.h"

namespace {

// Turns profile settings into unit names, conversion factors and layer attributes. A unit table is
// a count plus numbered entries: ReadUnit splits one entry, FindUnit searches them all, and its
// callers supply fixed inch values when no table exists. Decimal settings go through ParseNumber,
// so a bad number becomes 0 rather than an error. Apart from the profile, the last method reads
// two texts of a signature object from a file.
constexpr const char* kUnits = "Units of Measure Options";

// Settings numbers are written in the C locale; anything unreadable counts as 0.
double ParseNumber(const CString& text) {
    std::string s = text.str();
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return 0.0;
    const char* begin = s.c_str() + first;
    // from_chars skips no blanks and takes no plus sign, so both are stepped over by hand. It
    // stops at the first character that does not fit: "0.25 in" gives 0.25 and "0,25" gives 0.
    if (*begin == '+') ++begin;
    double value = 0.0;
    auto [end, ec] = std::from_chars(begin, s.c_str() + s.size(), value);
    return ec == std::errc() ? value : 0.0;
}

// An entry is a name, a comma and a factor: "feet,0.3048" gives feet and 0.3048. Without a comma
// the whole text is the name and the factor is 1.0. A missing entry also gives 1.0, under the
// placeholder name.
void ReadUnit(const char* format, int number, CString& name, double& factor) {
    CString entry;
    entry.Format(format, number);
    const CString text = GetProfileString(kUnits, entry, "");
    const int comma = text.Find(',');
    name = comma < 0 ? text : text.Left(comma);
    if (name.IsEmpty()) name = "<undefined>";
    factor = comma < 0 ? 1.0 : ParseNumber(text.Mid(comma + 1));
}

// The count must be above 0, which both callers check, because the fallback takes the first
// element. Entries are numbered from 1 but the result counts from 0, so a hit on LinearUnits3
// returns 2.
int FindUnit(const char* countKey, const char* format, const CString& wanted, CString& foundName,
             double& factor) {
    const int n = GetProfileInt(kUnits, countKey, 0);
    std::vector<std::pair<CString, double>> units;
    for (int i = 1; i <= n; ++i) {
        CString name;
        double f = 1.0;
        ReadUnit(format, i, name, f);
        units.emplace_back(name, f);
    }
    int found = -1;
    // Three passes, from strict to loose: "inch" finds "inches" in the second, where the table
    // name contains the wanted one, and "feet US" finds "feet" in the third, where it is the other
    // way round. Separate passes let an exact match late in the table win over a loose one early
    // on.
    for (int i = 0; i < n && found < 0; ++i)
        if (units[static_cast<size_t>(i)].first.CompareNoCase(wanted) == 0) found = i;
    for (int i = 0; i < n && found < 0; ++i)
        if (units[static_cast<size_t>(i)].first.Find(wanted) >= 0) found = i;
    for (int i = 0; i < n && found < 0; ++i)
        if (wanted.Find(units[static_cast<size_t>(i)].first) >= 0) found = i;
    if (found < 0) found = 0;
    foundName = units[static_cast<size_t>(found)].first;
    factor = units[static_cast<size_t>(found)].second;
    return found;
}

}  // namespace

void CTW2Doc1::GetLinearUnit(int number, CString& name, double& factor) {
    ReadUnit("LinearUnits%d", number, name, factor);
}

int CTW2Doc1::LoadUnitsOfMeasure(const CString& name, CString& foundName, double& factor, double /*unused*/) {
    if (name.IsEmpty() || GetProfileInt(kUnits, "Number of Linear Units", 0) <= 0) {
        foundName = "inches";
        factor = 0.0254;
        return 0;
    }
    return FindUnit("Number of Linear Units", "LinearUnits%d", name, foundName, factor);
}

int CTW2Doc1::GetAreaUnit(const CString& name, CString& foundName, double& factor, double /*unused*/) {
    // Without an area table: square inches, as the linear lookup falls back to inches.
    if (GetProfileInt(kUnits, "Number of Area Units", 0) <= 0) {
        foundName = "Sq. Inches";
        factor = 0.0254 * 0.0254;
        return 0;
    }
    return FindUnit("Number of Area Units", "AreaUnits%d", name, foundName, factor);
}

int CTW2Doc1::LoadMarkupSettings(CLayer* layer) {
    if (!layer) return 1;
    layer->SetFlagAttribute(kAttrSaveAttributes, true);
    layer->SetFlagAttribute(kAttrUseLayerAttributes, true);
    layer->SetColorAttribute(kAttrArrowColor, GetProfileInt("MarkUp Tools", "Arrow Color", 255));
    layer->SetColorAttribute(kAttrArrowSize, GetProfileInt("MarkUp Tools", "Arrow Size", 300));
    layer->SetColorAttribute(kAttrArrowType, GetProfileInt("MarkUp Tools", "Arrow Type", 0x40000087));
    const int lineColor = GetProfileInt("Annotation", "Line Color", 0);
    layer->SetColorAttribute(kAttrLineColor, lineColor);
    layer->SetColorAttribute(kAttrHighlightColor,
                             GetProfileInt("MarkUp Tools", "Highlight Color", 0x0866FFFF));
    layer->SetColorAttribute(kAttrFillColor, GetProfileInt("Annotation", "Fill Color", 0x00DFFFFF));
    layer->SetStyleAttribute(kAttrLineStyle, GetProfileInt("Annotation", "Line Style", 0));
    const double thickness = ParseNumber(GetProfileString("Annotation", "Line Thickness", "0.0"));
    // Cut to a whole number and stripped of its sign: "-2.7" becomes 2.
    layer->SetStyleAttribute(kAttrLineWidth, std::abs(static_cast<int>(thickness)));
    // The sign is turned round, so the default of -20 reaches the layer as 20.
    layer->SetStyleAttribute(kAttrHighlightSize, -GetProfileInt("MarkUp Tools", "Highlight Size", -20));
    layer->SetFlagAttribute(kAttrFill,
                            GetProfileString("Annotation", "Fill", "NO").CompareNoCase("YES") == 0);
    // Bit 27 of the line colour carries this flag: 0x08000000 gives 1. The unsigned cast keeps a
    // negative setting from being shifted as a signed number.
    layer->SetFlagAttribute(kAttrUnderForeground, (static_cast<unsigned>(lineColor) >> 27) & 1u);
    layer->SetStyleAttribute(kAttrJustification, GetProfileInt("MarkUp Tools", "Justification", 1));
    layer->SetColorAttribute(kAttrTextColor, GetProfileInt("MarkUp Tools", "Text Foreground Color", 0));
    layer->SetColorAttribute(kAttrTextBackground,
                             GetProfileInt("MarkUp Tools", "Text Background Color", 0x40FFFFFF));
    const double height = ParseNumber(GetProfileString("MarkUp Tools", "Text Height", "0.25"));
    layer->SetSizeAttribute(kAttrTextHeight, height);
    const bool square = GetProfileInt("MarkUp Tools", "Width equals Height", 1) != 0;
    layer->SetFlagAttribute(kAttrWidthEqualsHeight, square);
    // With the square setting on, the width copies the height and Text Width is not read.
    layer->SetSizeAttribute(
        kAttrTextWidth,
        square ? height : ParseNumber(GetProfileString("MarkUp Tools", "Text Width", "0.25")));
    layer->SetSizeAttribute(kAttrLineSpacing,
                            ParseNumber(GetProfileString("MarkUp Tools", "Text Line Spacing", "1.50")));
    layer->SetTextAttribute(kAttrFontName, GetProfileString("MarkUp Tools", "Text Font Name", "Arial").str());
    int symbol = GetProfileInt("Symbols", "Selected Symbol", 0);
    // Indexes run from 0, so with 5 symbols a stored 4 stays and a 5 falls back to 0.
    if (symbol < 0 || symbol >= GetProfileInt("Symbols", "Number of Symbols", 0)) symbol = 0;
    layer->SetStyleAttribute(kAttrSymbol, symbol);
    layer->SetColorAttribute(kAttrSymbolColor, GetProfileInt("Symbols", "Color", 0));
    layer->SetFlagAttribute(kAttrSymbolAutoSize, GetProfileInt("Symbols", "Auto Size", 1) != 0);
    layer->SetSizeAttribute(kAttrSymbolSize, ParseNumber(GetProfileString("Symbols", "Size", "0.25")));
    layer->SetColorAttribute(kAttrNoteColor, GetProfileInt("MarkUp Tools", "Note Flag Color", 0x00A0FFFF));
    return 1;
}

BOOL CTW2Doc1::ReadSignatureFile(const CString& path, const CString& key, CString& first, CString& second) {
    try {
        std::unique_ptr<CDocFormat> format = CreateDocFormat(DOC_TYPE_ZX2000, 2099, key.c_str());
        auto* reader = dynamic_cast<CBinaryDocFormat*>(format.get());
        if (!reader) return FALSE;
        CString name;
        CString description;
        std::vector<std::uint8_t> image;
        reader->ReadSignatureObject(path.c_str(), key.c_str(), name, description, image);
        // Assigned only after the read has succeeded, so a failed read leaves both outputs as the
        // caller passed them. The image is read but not handed back.
        first = name;
        second = description;
        return TRUE;
    } catch (ZV_ERR) {
        return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
