// Start-up defaults, settings migration, counting symbols and scale buttons of the application object.
#include "app/startup/Tarnwell2App.h"

#include <algorithm>

#include "platform/base/Registry.h"

namespace {

struct Pair {
    const char* key;
    const char* value;
};

// Each value is a name and its factor to metres. The number of rows must agree with the count of 8
// that WriteStartupDefaults stores.
const Pair kLinearUnits[] = {{"LinearUnits1", "Inches,0.0254"},     {"LinearUnits2", "Feet-Inches,0.3048"},
                             {"LinearUnits3", "Feet,0.3048"},       {"LinearUnits4", "Yards,0.914400"},
                             {"LinearUnits5", "Meters,1.000000"},   {"LinearUnits6", "Centimeters,0.01"},
                             {"LinearUnits7", "Millimeters,0.001"}, {"LinearUnits8", "Miles,1609.344"}};
// The factor is the side in metres of a square with that area: 63.6149072340753 squared is about
// 4046.86 square metres, one acre.
const Pair kAreaUnits[] = {{"AreaUnits1", "Sq. Inches,0.0254"},     {"AreaUnits2", "Acres,63.6149072340753"},
                           {"AreaUnits3", "Sq. Feet,0.304800"},     {"AreaUnits4", "Sq. Yards,0.9144"},
                           {"AreaUnits5", "Sq. Meters,1.000000"},   {"AreaUnits6", "Sq. Centimeters,0.01"},
                           {"AreaUnits7", "Sq. Millimeters,0.001"}, {"AreaUnits8", "Sq. Miles,1609.344"}};

// Title, calculated scale, factor, its unit, equals, its unit: the order in which ReadScaleButton
// hands them out. For 1/4" = 1' the scale is 12 / 0.25 = 48. The array position becomes the button
// index, and WriteStartupDefaults counts on 21 entries.
const char* const kScaleButtons[] = {
    "1\" = 1\",   1.0,1,Inches,  1.0,Inches",     "1/16\" = 1',192.0, 0.0625,Inches, 1.0,Feet",
    "3/32\" = 1',128.0,0.09375,Inches, 1.0,Feet", "1/8\" = 1', 96.0, 0.125 ,Inches, 1.0,Feet",
    "3/16\" = 1',64.0, 0.1875,Inches, 1.0,Feet",  "1/4\" = 1', 48.0, 0.25  ,Inches, 1.0,Feet",
    "3/8\" = 1', 32.0, 0.375 ,Inches, 1.0,Feet",  "1/2\" = 1', 24.0, 0.5   ,Inches, 1.0,Feet",
    "3/4\" = 1', 16.0, 0.75  ,Inches, 1.0,Feet",  "1\" = 1',   12.0, 1.0   ,Inches, 1.0,Feet",
    "1 1/2\" = 1',8.0, 1.0   ,Inches, 1.0,Feet",  "3\" = 1',   4.0, 1.0   ,Inches, 1.0,Feet",
    "10 : 1,  0.1,  10,Inches,  1.0,Inches",      "8 : 1,  0.125, 8,Inches,  1.0,Inches",
    "4 : 1,  0.25,  4,Inches,  1.0,Inches",       "2 : 1,  0.5,   2,Inches,  1.0,Inches",
    "1 : 1,  1.0,   1,Inches,  1.0,Inches",       "1 : 2,  2.0,   1,Inches,  2.0,Inches",
    "1 : 4,  4.0,   1,Inches,  4.0,Inches",       "1 : 8,  8.0,   1,Inches,  8.0,Inches",
    "1 : 10,10.0,   1,Inches, 10.0,Inches"};

const int kHotspotColors[] = {0x0000FF, 0x00FF00, 0xFFBF7F, 0x7FBFDF, 0xDFDF00, 0xFF3FFF, 0xFFFF00};

// Splits at commas, skipping empty tokens, as the stored entries are read.
std::vector<CString> Tokens(const CString& text) {
    std::vector<CString> out;
    int pos = 0;
    while (pos >= 0) {
        CString t = text.Tokenize(",", pos);
        // A negative position means no token was left. Since empty fields vanish, later ones move
        // up: "A,,C" gives A and C at 0 and 1.
        if (pos < 0) break;
        out.push_back(t);
    }
    return out;
}

CString Key(const char* format, int n) {
    CString k;
    k.Format(format, n);
    return k;
}

}  // namespace

// The count key stands for its whole group: while it exists, units, symbols or scale buttons are
// left as they are, even if single keys are missing. The result covers these three groups, not the
// hotspot colours.
bool CTarnwell2App::WriteStartupDefaults() {
    bool wrote = false;
    if (GetProfileInt("Units of Measure Options", "Number of Linear Units", -1) == -1) {
        const char* s = "Units of Measure Options";
        WriteProfileInt(s, "Number of Linear Units", 8);
        for (const Pair& p : kLinearUnits) WriteProfileString(s, p.key, p.value);
        WriteProfileInt(s, "Number of Area Units", 8);
        for (const Pair& p : kAreaUnits) WriteProfileString(s, p.key, p.value);
        // These choices count from 0 but the unit keys from 1: Secondary Area 2 means AreaUnits3,
        // Sq. Feet, the name stored below.
        WriteProfileInt(s, "Primary Linear", 0);
        WriteProfileInt(s, "Primary Area", 0);
        WriteProfileInt(s, "Secondary Linear", 1);
        WriteProfileInt(s, "Secondary Area", 2);
        WriteProfileInt(s, "Display Secondary", 0);
        const char* u = "Units of Measure";
        WriteProfileString(u, "Primary Linear", "Inches");
        WriteProfileString(u, "Primary Area", "Sq. Inches");
        WriteProfileString(u, "Secondary Linear", "Feet-Inches");
        WriteProfileString(u, "Secondary Area", "Sq. Feet");
        WriteProfileString(u, "Primary Conversion", "1.0");
        WriteProfileString(u, "Secondary Conversion", "1.0");
        // Inches to feet: 0.0254 / 0.3048 = 1/12.
        WriteProfileString(u, "Primary to Secondary Conversion", "0.083333333333333");
        WriteProfileInt(u, "Display Secondary", 0);
        wrote = true;
    }
    if (GetProfileInt("Symbols", "Number of Symbols", -1) == -1) {
        // The card suits are the Symbol font's characters 0xA7 to 0xAA, kept as those code points.
        const char* entries[] = {"#,Item",         "a,Alpha",      "b,Beta",      "\u00a7,Club",
                                 "\u00a8,Diamond", "\u00a9,Heart", "\u00aa,Spade"};
        WriteProfileInt("Symbols", "Number of Symbols", 7);
        for (int i = 0; i < 7; ++i) WriteProfileString("Symbols", Key("Symbol%d", i + 1), entries[i]);
        // Counted from 0, so this selects Symbol1, the "#"; GetCountingSymbol adds the 1.
        WriteProfileInt("Symbols", "Selected Symbol", 0);
        WriteProfileInt("Symbols", "Color", 0);
        WriteProfileString("Symbols", "Size", "0.25");
        WriteProfileString("Symbols", "Font Name", "Symbol");
        wrote = true;
    }
    // Needed on each call, as the lists in memory come from the settings; it must follow the block
    // above, or a first start would find no symbols.
    LoadCountingSymbols();
    if (GetProfileInt("Scale Factors", "Number of Buttons", -1) == -1) {
        WriteProfileInt("Scale Factors", "Number of Buttons", 21);
        for (int i = 0; i < 21; ++i)
            WriteProfileString("Scale Factors", Key("Button%d", i), kScaleButtons[i]);
        wrote = true;
    }
    for (int i = 0; i < 7; ++i) {
        CString key = Key("Color %d", i + 1);
        // Reading with the default and writing the result back keeps a stored colour and adds a
        // missing one, key by key.
        WriteProfileInt("Hotspot Options", key, GetProfileInt("Hotspot Options", key, kHotspotColors[i]));
    }
    return wrote;
}

// Takes the first older key that exists and copies the values of its subkeys, not those directly
// under it. The target key is created before the search, so it exists even when the result is
// false.
bool CTarnwell2App::CopyOlderVersionSettings(const CString& vendorKey) {
    CString target = vendorKey + "\\" + GetAppName();
    CRegistry::CreateKey(HKEY_CURRENT_USER, target);
    CString source;
    for (const char* older : {"Zembrix 3", "Zembrix"}) {
        CString candidate = vendorKey + "\\" + older;
        if (CRegistry::KeyExists(HKEY_CURRENT_USER, candidate)) {
            source = candidate;
            break;
        }
    }
    if (source.IsEmpty()) return false;
    CStringArray subkeys;
    if (CRegistry::EnumKeys(HKEY_CURRENT_USER, source, subkeys) != ERROR_SUCCESS) return false;
    for (const CString& name : subkeys) {
        // Saved toolbar layouts of the old version would not fit this version's bars.
        if (name.Left(11) == "Zembrix-Bar" || name.Left(15) == "Zembrix-Summary") continue;
        std::vector<CRegValue> values;
        // An unreadable section is skipped and the rest still copied, so a true result does not
        // mean that each section arrived.
        if (CRegistry::EnumValues(HKEY_CURRENT_USER, source + "\\" + name, values) != ERROR_SUCCESS) continue;
        CString to = target + "\\" + name;
        CRegistry::CreateKey(HKEY_CURRENT_USER, to);
        // Values of any size are copied; only the direct values of each section, as the old version kept
        // them.
        for (const CRegValue& v : values)
            CRegistry::SetValue(HKEY_CURRENT_USER, to, v.name, v.type, v.data.data(),
                                static_cast<DWORD>(v.data.size()));
    }
    return true;
}

// A lone field becomes the text, so ",Club" gives the text "Club" and no label; fields after the
// second are dropped.
void CTarnwell2App::SplitSymbolEntry(const CString& entry, CString& text, CString& label) {
    std::vector<CString> t = Tokens(entry);
    text = t.size() > 0 ? t[0] : CString();
    label = t.size() > 1 ? t[1] : CString();
}

// Replaces both lists, dropping what was added only in memory. They run in parallel: one index
// names the text and its label.
int CTarnwell2App::LoadCountingSymbols() {
    int n = GetProfileInt("Symbols", "Number of Symbols", 0);
    m_symbolTexts.RemoveAll();
    m_symbolLabels.RemoveAll();
    for (int i = 1; i <= n; ++i) {
        CString text, label;
        SplitSymbolEntry(GetProfileString("Symbols", Key("Symbol%d", i), ""), text, label);
        // Skipping closes the gap, so the positions after it are one lower than their key numbers.
        if (text.IsEmpty()) continue;
        m_symbolTexts.Add(text);
        m_symbolLabels.Add(label);
    }
    m_nUserSymbols = m_symbolTexts.GetSize();
    return m_symbolTexts.GetSize();
}

void CTarnwell2App::CutCountingSymbols(int n) {
    n = std::max(n, 0);
    while (m_symbolTexts.GetSize() > n) {
        m_symbolTexts.RemoveAt(m_symbolTexts.GetSize() - 1);
        m_symbolLabels.RemoveAt(m_symbolLabels.GetSize() - 1);
    }
    while (m_symbolTexts.GetSize() < n) {
        m_symbolTexts.Add(CString());
        m_symbolLabels.Add(CString());
    }
}

void CTarnwell2App::AddCountingSymbol(const CString& text, const CString& label) {
    m_symbolTexts.Add(text);
    m_symbolLabels.Add(label);
}

// With 7 stored and 9 held, items 7 and 8 go to Symbol8 and Symbol9 and the result is 2. Changes
// to earlier entries are not written. With fewer held than stored, only the count changes and the
// result is negative.
int CTarnwell2App::SaveNewCountingSymbols() {
    int stored = GetProfileInt("Symbols", "Number of Symbols", 0);
    int held = m_symbolTexts.GetSize();
    for (int n = stored + 1; n <= held; ++n)
        WriteProfileString("Symbols", Key("Symbol%d", n), m_symbolTexts[n - 1] + "," + m_symbolLabels[n - 1]);
    WriteProfileInt("Symbols", "Number of Symbols", held);
    return held - stored;
}

// n counts from 1, and zero or less asks for the stored selection. Neither output is left empty:
// "#" replaces a missing text, the text a missing label.
void CTarnwell2App::GetCountingSymbol(int n, CString& text, CString& label) const {
    if (n <= 0) {
        // The active layer's own symbol choice comes with the document's layers; until then the stored one.
        n = GetProfileInt("Symbols", "Selected Symbol", 0) + 1;
    }
    // Tested again after the lookup, as the stored selection may be negative or lie past the end
    // of the list.
    if (n <= 0 || n > m_symbolTexts.GetSize()) {
        text.Empty();
        label.Empty();
    } else {
        text = m_symbolTexts[n - 1];
        label = m_symbolLabels[n - 1];
    }
    // The counting symbol bar's own text takes the place of a missing one once that bar exists.
    if (text.IsEmpty()) text = "#";
    if (label.IsEmpty()) label = text;
}

// Returns the position counted from 1, or 0 without a match. The quantity is cut off for the
// comparison and put back on the label: with the default symbols "a <Qty=3>" gives 2 and "Alpha
// <Qty=3>".
int CTarnwell2App::FindCountingSymbol(const CString& text, CString& label) const {
    CString cut = text;
    CString suffix;
    int q = cut.Find(" <Qty=");
    if (q >= 0) {
        suffix = cut.Mid(q);
        cut = cut.Left(q);
    }
    for (int i = 0; i < m_symbolTexts.GetSize(); ++i) {
        label = m_symbolLabels[i] + suffix;
        if (m_symbolTexts[i] == cut) return i + 1;
    }
    label = cut;
    return 0;
}

int CTarnwell2App::AddScaleButton(CString title, CString calculated, CString factor, CString factorUnit,
                                  CString equals, CString equalsUnit) {
    int n = GetProfileInt("Scale Factors", "Number of Buttons", 0);
    // No field may be stored empty, as Tokens would drop it on reading and shift the ones behind
    // it. After the 21 defaults, the first untitled button is "Scale 21".
    if (title.IsEmpty()) title = Key("Scale %d", n);
    if (calculated.IsEmpty()) calculated = "1.0";
    if (factor.IsEmpty()) factor = "1.0";
    if (factorUnit.IsEmpty()) factorUnit = "Inches";
    if (equals.IsEmpty()) equals = "1.0";
    if (equalsUnit.IsEmpty()) equalsUnit = "Inches";
    WriteScaleButton(n, title, calculated, factor, factorUnit, equals, equalsUnit);
    WriteProfileInt("Scale Factors", "Number of Buttons", n + 1);
    return n;
}

// Leaves the count alone, so a new index needs it raised by the caller. A comma inside a field
// would split it on reading.
void CTarnwell2App::WriteScaleButton(int index, const CString& title, const CString& calculated,
                                     const CString& factor, const CString& factorUnit, const CString& equals,
                                     const CString& equalsUnit) {
    WriteProfileString(
        "Scale Factors", Key("Button%d", index),
        title + "," + calculated + "," + factor + "," + factorUnit + "," + equals + "," + equalsUnit);
}

// Outputs without a matching field keep what the caller put in them; a missing button changes
// none.
void CTarnwell2App::ReadScaleButton(int index, CString& title, CString& calculated, CString& factor,
                                    CString& factorUnit, CString& equals, CString& equalsUnit) const {
    std::vector<CString> t = Tokens(GetProfileString("Scale Factors", Key("Button%d", index), ""));
    CString* outs[] = {&title, &calculated, &factor, &factorUnit, &equals, &equalsUnit};
    for (size_t i = 0; i < 6 && i < t.size(); ++i) *outs[i] = t[i];
}

// With 21 buttons, deleting 3 copies Button4 to Button20 one place down and stores 20; the old
// Button20 text stays beyond the count until a new button overwrites it.
int CTarnwell2App::DeleteScaleButton(int index) {
    int c = GetProfileInt("Scale Factors", "Number of Buttons", 0);
    if (index >= c || index < 0) return c;
    // Has to go upwards, so that each entry is read before it is overwritten.
    for (int i = index + 1; i < c; ++i)
        WriteProfileString("Scale Factors", Key("Button%d", i - 1),
                           GetProfileString("Scale Factors", Key("Button%d", i), ""));
    WriteProfileInt("Scale Factors", "Number of Buttons", c - 1);
    return c - 1;
}

void CTarnwell2App::SwapScaleButtons(int a, int b) {
    int c = GetProfileInt("Scale Factors", "Number of Buttons", 0);
    if (a < 0 || b < 0 || a >= c || b >= c) return;
    CString va = GetProfileString("Scale Factors", Key("Button%d", a), "");
    CString vb = GetProfileString("Scale Factors", Key("Button%d", b), "");
    WriteProfileString("Scale Factors", Key("Button%d", a), vb);
    WriteProfileString("Scale Factors", Key("Button%d", b), va);
}
