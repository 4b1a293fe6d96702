// Layer templates in their profile file, read back by crudini as well as by the program.
#include <gtest/gtest.h>

#include "markup/LayerTemplates.h"
#include "model/library/Layer.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::Quote;
using zem::testing::TestEnvironment;
using zem::testing::Tool;

// Saves layers as templates into a profile file and checks the result from two sides. The crudini
// command line tool reads single keys as an outside reader would, and the program's own functions
// list the names and rebuild a layer. Each test works on the path LayerTemplatesFile() gives and
// expects exact counts and names, so templates left there by another test would upset it. The
// section and key go to the shell in plain single quotes, so neither may contain one.
std::string Crudini(const std::string& file, const std::string& section, const std::string& key) {
    std::string out = Tool("crudini --get " + Quote(file) + " '" + section + "' '" + key + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Sets attributes of each kind, flag, colour, style, size and text, so that a mix-up between kinds
// shows in the saved file or after reading back.
CLayer Walls() {
    CLayer l("Walls", true, 0);
    l.SetColorAttribute(kAttrLineColor, 0x0000FF);
    l.SetStyleAttribute(kAttrLineWidth, 4);
    l.SetStyleAttribute(kAttrLineStyle, 6);
    l.SetFlagAttribute(kAttrFill, true);
    l.SetFlagAttribute(kAttrUnderForeground, true);
    l.SetColorAttribute(kAttrFillColor, 0x123456);
    // The top byte lies outside the 24 colour bits and must survive: 0x40FFFFFF is saved as
    // 1090519039. The arrow type 0x40000093 likewise becomes 1073741971.
    l.SetColorAttribute(kAttrTextBackground, 0x40FFFFFF);
    // Negative on purpose: the file gets "Highlighter Width" 150, without the sign.
    l.SetStyleAttribute(kAttrHighlightSize, -150);
    l.SetColorAttribute(kAttrArrowType, 0x40000093);
    l.SetSizeAttribute(kAttrTextHeight, 0.5);
    l.SetSizeAttribute(kAttrLineSpacing, 1.25);
    l.SetTextAttribute(kAttrFontName, "Not Installed Sans");
    return l;
}

TEST(LayerTemplates, SavedKeysReadBackByCrudini) {
    const std::string file = LayerTemplatesFile();
    ASSERT_TRUE(SaveLayerTemplate(Walls(), "Walls", file));
    // Colours are expected as decimal numbers (0x123456 is 1193046) and sizes with six decimals.
    // Keys that Walls() does not set, such as "Symbol Color", must be written too.
    struct Key {
        const char *key, *value;
    } keys[] = {
        {"Save Attributes", "1"},
        {"Arrow Type", "1073741971"},
        {"Arrow Color", "255"},
        {"Arrow Head Size", "300"},
        {"Highlighter Color", "140967935"},
        {"Highlighter Width", "150"},
        {"Use Layer Attributes", "1"},
        {"Auto-Size Symbols", "1"},
        {"Under Foreground", "1"},
        {"Do Line", "1"},
        {"Do Fill", "1"},
        {"Text Width Eq Height", "1"},
        {"Line Color", "255"},
        {"Fill Color", "1193046"},
        {"Text Foreground", "255"},
        {"Text Background", "1090519039"},
        {"Symbol Color", "16711680"},
        {"Line Style", "6"},
        {"Line Width", "4"},
        {"Text Justification", "3"},
        {"Text Transparency", "0"},
        {"Selected Symbol", "0"},
        {"Text Height", "0.500000"},
        {"Text Width", "0.250000"},
        {"Text Lnsp", "1.250000"},
        {"Symbol Size", "0.250000"},
        {"Text Font", "Not Installed Sans"},
    };
    for (const Key& k : keys) EXPECT_EQ(Crudini(file, "Walls", k.key), k.value) << k.key;
    // Template names are numbered from 1, and the count tells a reader how many of them are valid.
    EXPECT_EQ(Crudini(file, "Layer Templates", "Number of Templates"), "1");
    EXPECT_EQ(Crudini(file, "Layer Templates", "Template1"), "Walls");
}

TEST(LayerTemplates, RoundTripKeepsEveryAttribute) {
    const std::string file = LayerTemplatesFile();
    const CLayer walls = Walls();
    ASSERT_TRUE(SaveLayerTemplate(walls, "Walls", file));
    ASSERT_TRUE(SaveLayerTemplate(walls, "WALLS", file));  // the same entry, without regard to case
    // The second save must reuse the entry and leave its first spelling, so the list holds "Walls"
    // once and not "WALLS".
    EXPECT_EQ(ReadLayerTemplateNames(file), std::vector<std::string>{"Walls"});
    const std::unique_ptr<CLayer> back = BuildTemplateLayer("Walls", file);
    EXPECT_EQ(back->GetName(), "Walls");
    // The ids are grouped by the getter that fits their kind. A new attribute is compared here
    // only once its id is in the matching loop.
    for (int id = 0; id <= 6; ++id) EXPECT_EQ(back->GetFlagAttribute(id), walls.GetFlagAttribute(id)) << id;
    for (int id : {7, 8, 9, 10, 11, 22, 24, 25, 26})
        EXPECT_EQ(back->GetColorAttribute(id), walls.GetColorAttribute(id)) << id;
    for (int id : {12, 13, 14, 15, 23})
        EXPECT_EQ(back->GetStyleAttribute(id), walls.GetStyleAttribute(id)) << id;
    for (int id = 16; id <= 19; ++id)
        EXPECT_DOUBLE_EQ(back->GetSizeAttribute(id), walls.GetSizeAttribute(id)) << id;
    // A font that is not installed is kept by name.
    EXPECT_EQ(back->GetTextAttribute(kAttrFontName), "Not Installed Sans");
}

TEST(LayerTemplates, MissingKeysGiveTheDefaultsOfANewLayer) {
    // The file is written by hand with a single attribute, 65280 (0x00FF00), so the other values
    // compared below can only come from defaults.
    const std::string file = LayerTemplatesFile();
    zem::testing::WriteFile(
        file, "[Layer Templates]\nNumber of Templates=1\nTemplate1=Bare\n[Bare]\nLine Color=65280\n");
    const std::unique_ptr<CLayer> bare = BuildTemplateLayer("Bare", file);
    // Only attributes are compared, so the name of this layer does not matter.
    const CLayer fresh("x", true, 0);
    EXPECT_EQ(bare->GetColorAttribute(kAttrLineColor), 65280);
    EXPECT_EQ(bare->GetStyleAttribute(kAttrLineWidth), fresh.GetStyleAttribute(kAttrLineWidth));
    EXPECT_DOUBLE_EQ(bare->GetSizeAttribute(kAttrLineSpacing), fresh.GetSizeAttribute(kAttrLineSpacing));
    EXPECT_EQ(bare->GetColorAttribute(kAttrSymbolColor), fresh.GetColorAttribute(kAttrSymbolColor));
    EXPECT_EQ(bare->GetFlagAttribute(kAttrUnderForeground), fresh.GetFlagAttribute(kAttrUnderForeground));
    EXPECT_EQ(bare->GetStyleAttribute(kAttrHighlightSize), fresh.GetStyleAttribute(kAttrHighlightSize));
}

TEST(LayerTemplates, DeleteShiftsTheLaterNames) {
    const std::string file = LayerTemplatesFile();
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(SaveLayerTemplate(CLayer(name, true, 0), name, file));
    // The number is 1-based: 2 removes B, C moves from Template2's successor into Template2, and
    // the names read back end there.
    ASSERT_TRUE(DeleteLayerTemplate(2, file));
    EXPECT_EQ(ReadLayerTemplateNames(file), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Crudini(file, "Layer Templates", "Template3"), "C");  // beyond the count, left in the file
    // Deleting removes the name from the list but leaves the section [B] with its attributes. The
    // 2 is the line width it was saved with, untouched since CLayer was constructed.
    EXPECT_EQ(Crudini(file, "B", "Line Width"), "2");
    // Two names remain, so 5 is out of range and the call reports failure.
    EXPECT_FALSE(DeleteLayerTemplate(5, file));
}

}  // namespace
