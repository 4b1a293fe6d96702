/*
 * Stores layer attributes as named templates in a profile-string file and builds layers from them
 * again. The section "Layer Templates" holds a count and the numbered names; each template's
 * values lie in a section that bears its name. Saving and building walk the same key tables, so a
 * key added to a table is both written and read. Every function takes the file's path, and no
 * state is kept between calls.
 */
#include "markup/LayerTemplates.h"

#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "model/library/Layer.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/ProfileFile.h"
#include "platform/base/String.h"

namespace {

// The section that lists the templates; the attribute values are in the sections named after them.
constexpr const char* kList = "Layer Templates";

struct FlagKey {
    const char* key;
    int id;
};
// Colour words and style numbers are both stored as integers, but the layer keeps them behind
// different getters and setters; the flag picks which pair is used.
struct IntKey {
    const char* key;
    int id;
    bool color;  // a colour word, else a style number
};
struct SizeKey {
    const char* key;
    int id;
};

// The key texts are the file format: changing one makes the values in existing files read as
// missing.
constexpr FlagKey kFlags[] = {{"Use Layer Attributes", kAttrUseLayerAttributes},
                              {"Auto-Size Symbols", kAttrSymbolAutoSize},
                              {"Under Foreground", kAttrUnderForeground},
                              {"Do Line", kAttrDrawLines},
                              {"Do Fill", kAttrFill},
                              {"Text Width Eq Height", kAttrWidthEqualsHeight}};
constexpr IntKey kColours[] = {
    {"Line Color", kAttrLineColor, true},      {"Fill Color", kAttrFillColor, true},
    {"Text Foreground", kAttrTextColor, true}, {"Text Background", kAttrTextBackground, true},
    {"Symbol Color", kAttrSymbolColor, true},  {"Line Style", kAttrLineStyle, false},
    {"Line Width", kAttrLineWidth, false},     {"Text Justification", kAttrJustification, false}};
constexpr SizeKey kSizes[] = {{"Text Height", kAttrTextHeight},
                              {"Text Width", kAttrTextWidth},
                              {"Text Lnsp", kAttrLineSpacing},
                              {"Symbol Size", kAttrSymbolSize}};

bool Write(const std::string& section, const char* key, const std::string& value, const std::string& file) {
    return WritePrivateProfileString(section.c_str(), key, value.c_str(), file.c_str()) != FALSE;
}

bool WriteInt(const std::string& section, const char* key, long long value, const std::string& file) {
    return Write(section, key, std::to_string(value), file);
}

// Six decimals are written, so 0.125 becomes "0.125000" and anything finer is lost.
std::string Double(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

int Count(const std::string& file) {
    return GetPrivateProfileInt(kList, "Number of Templates", 0, file.c_str());
}

// The list is numbered from 1: the first name is under "Template1".
std::string Key(int i) {
    return "Template" + std::to_string(i);
}

// The fallback comes back when the key is missing, which is how a new layer's own value survives
// an incomplete section.
int ReadInt(const std::string& section, const char* key, int fallback, const std::string& file) {
    return GetPrivateProfileInt(section.c_str(), key, fallback, file.c_str());
}

// Text of at most 100 characters read as a number; the fallback when missing or empty.
double ReadDouble(const std::string& section, const char* key, double fallback, const std::string& file) {
    const CString text = GetPrivateProfileString(section.c_str(), key, "", file.c_str(), 101);
    if (text.IsEmpty()) return fallback;
    std::istringstream in(text.str());
    // The classic locale makes the point the decimal sign whatever the program's locale is.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Text that does not start with a number gives 0, not the fallback; the fallback is only for
    // missing or empty text.
    return in.fail() ? 0.0 : v;
}

}  // namespace

std::string LayerTemplatesFile() {
    return (CPlatformDirs::ProgramFolder() + "LayerTemplates.txt").str();
}

std::vector<std::string> ReadLayerTemplateNames(const std::string& file) {
    std::vector<std::string> names;
    const int n = Count(file);
    for (int i = 1; i <= n; ++i) {
        const std::string key = Key(i);
        // A missing entry reads as its own key name.
        names.push_back(GetPrivateProfileString(kList, key.c_str(), key.c_str(), file.c_str(), 201).str());
    }
    return names;
}

bool SaveLayerTemplate(const CLayer& v, const std::string& name, const std::string& file) {
    bool ok = true;
    const std::vector<std::string> names = ReadLayerTemplateNames(file);
    bool listed = false;
    // The comparison ignores case, so saving "walls" when "Walls" is listed adds no second entry
    // and only rewrites the values.
    for (const std::string& n : names) listed = listed || CString(n).CompareNoCase(name.c_str()) == 0;
    if (!listed) {
        const int n = static_cast<int>(names.size()) + 1;
        // The new entry takes the number after the last one: with three names listed, the count
        // becomes 4 and the name goes under "Template4".
        ok = WriteInt(kList, "Number of Templates", n, file) && ok;
        ok = Write(kList, Key(n).c_str(), name, file) && ok;
    }
    // The write stands before "&& ok" here and below, so a failed write does not stop the later
    // ones; the result still ends up false.
    ok = WriteInt(name, "Save Attributes", v.GetFlagAttribute(kAttrSaveAttributes), file) && ok;
    ok = WriteInt(name, "Arrow Type", v.GetColorAttribute(kAttrArrowType), file) && ok;
    ok = WriteInt(name, "Arrow Color", v.GetColorAttribute(kAttrArrowColor), file) && ok;
    ok = WriteInt(name, "Arrow Head Size", v.GetColorAttribute(kAttrArrowSize), file) && ok;
    ok = WriteInt(name, "Highlighter Color", v.GetColorAttribute(kAttrHighlightColor), file) && ok;
    // The layer keeps this size negative; the file gets its absolute value, and BuildTemplateLayer
    // puts the sign back.
    ok = WriteInt(name, "Highlighter Width", std::abs(v.GetStyleAttribute(kAttrHighlightSize)), file) && ok;
    for (const FlagKey& f : kFlags) ok = WriteInt(name, f.key, v.GetFlagAttribute(f.id), file) && ok;
    for (const IntKey& k : kColours)
        ok = WriteInt(name, k.key, k.color ? v.GetColorAttribute(k.id) : v.GetStyleAttribute(k.id), file) &&
             ok;
    // Gives 1 when bit 0x40000000 of the text background word is clear, else 0. BuildTemplateLayer
    // does not read this key, because the whole word, with that bit, is also stored under "Text
    // Background".
    const bool backgroundDrawn = !(v.GetColorAttribute(kAttrTextBackground) & 0x40000000);
    ok = WriteInt(name, "Text Transparency", backgroundDrawn, file) && ok;
    ok = WriteInt(name, "Selected Symbol", v.GetStyleAttribute(kAttrSymbol), file) && ok;
    for (const SizeKey& s : kSizes) ok = Write(name, s.key, Double(v.GetSizeAttribute(s.id)), file) && ok;
    ok = Write(name, "Text Font", v.GetTextAttribute(kAttrFontName), file) && ok;
    return ok;
}

// Starts from a fresh layer and passes the layer's current value as the fallback of each read, so
// missing keys change nothing. The caller owns the result, which is not on a page yet.
std::unique_ptr<CLayer> BuildTemplateLayer(const std::string& name, const std::string& file) {
    auto layer = std::make_unique<CLayer>(name, true, 0);
    CLayer& l = *layer;
    l.SetFlagAttribute(kAttrSaveAttributes,
                       ReadInt(name, "Save Attributes", l.GetFlagAttribute(kAttrSaveAttributes), file) != 0);
    // Also serves the arrow type and sizes, which the layer keeps among its colour attributes
    // although they are not colours.
    auto colour = [&](const char* key, int id) {
        l.SetColorAttribute(id, ReadInt(name, key, l.GetColorAttribute(id), file));
    };
    colour("Arrow Type", kAttrArrowType);
    colour("Arrow Color", kAttrArrowColor);
    colour("Arrow Head Size", kAttrArrowSize);
    colour("Highlighter Color", kAttrHighlightColor);
    // Written as a positive size; the layer keeps it negative.
    l.SetStyleAttribute(
        kAttrHighlightSize,
        -std::abs(ReadInt(name, "Highlighter Width", l.GetStyleAttribute(kAttrHighlightSize), file)));
    for (const FlagKey& f : kFlags)
        l.SetFlagAttribute(f.id, ReadInt(name, f.key, l.GetFlagAttribute(f.id), file) != 0);
    for (const IntKey& k : kColours) {
        if (k.color)
            colour(k.key, k.id);
        else
            l.SetStyleAttribute(k.id, ReadInt(name, k.key, l.GetStyleAttribute(k.id), file));
    }
    l.SetStyleAttribute(kAttrSymbol,
                        ReadInt(name, "Selected Symbol", l.GetStyleAttribute(kAttrSymbol), file));
    for (const SizeKey& s : kSizes)
        l.SetSizeAttribute(s.id, ReadDouble(name, s.key, l.GetSizeAttribute(s.id), file));
    const CString font = GetPrivateProfileString(
        name.c_str(), "Text Font", l.GetTextAttribute(kAttrFontName).c_str(), file.c_str(), 101);
    l.SetTextAttribute(kAttrFontName, font.str());
    return layer;
}

bool DeleteLayerTemplate(int k, const std::string& file) {
    const int n = Count(file);
    if (k < 1 || k > n) return false;
    bool ok = true;
    // Moves each later name down by one. With four templates and k = 2, the third goes to
    // "Template2" and the fourth to "Template3"; the count then drops to 3, so the old "Template4"
    // entry is no longer reached.
    for (int i = k + 1; i <= n; ++i) {
        const CString value = GetPrivateProfileString(kList, Key(i).c_str(), "", file.c_str(), 201);
        ok = Write(kList, Key(i - 1).c_str(), value.str(), file) && ok;
    }
    return WriteInt(kList, "Number of Templates", n - 1, file) && ok;
}
