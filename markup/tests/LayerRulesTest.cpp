// The editing rules of the layer attributes page, the attribute dialogs and the markup toolbars.
#include <gtest/gtest.h>

#include "markup/LayerRules.h"

namespace {

TEST(LayerRules, WidthAndStyleKeepEachOtherConsistent) {
    struct Case {
        int width, style;
        const char* change;
        int delta;
        bool cloudTool;
        int wantWidth, wantStyle;
    } cases[] = {
        {0, 2, "width", 3, false, 3, 0},  // a dashed style turns solid under a width
        {0, 6, "width", 3, false, 3, 6},  // a cloud keeps its style
        {5, 0, "style", 1, false, 0, 1},  // choosing Dash thins the line
        {1999, 0, "width", 5, false, 2000, 0},
        {0, 0, "width", -1, false, 0, 0},
        {0, 7, "style", 1, false, 0, 0},  // wraps over all eight
        {0, 0, "style", -1, false, 0, 7},
        {4, 7, "style", 1, true, 4, 5},  // the cloud tool cycles the clouds only
        {4, 5, "style", -1, true, 4, 7},
        {4, 5, "width", 1, true, 5, 5},
    };
    for (const Case& c : cases) {
        CLineLook look;
        look.width = c.width;
        look.style = c.style;
        if (std::string(c.change) == "width")
            SpinLineWidth(look, c.delta);
        else
            SpinLineStyle(look, c.delta, c.cloudTool);
        EXPECT_EQ(look.width, c.wantWidth) << c.width << " " << c.style << " " << c.change << c.delta;
        EXPECT_EQ(look.style, c.wantStyle) << c.width << " " << c.style << " " << c.change << c.delta;
    }
}

TEST(LayerRules, LineOrFillAlwaysStaysOn) {
    CLineLook look;
    look.lineOn = false;
    look.fillOn = false;  // as given: both shown off until touched
    OnLineSwitched(look);
    EXPECT_TRUE(look.fillOn);
    look.fillOn = false;
    look.lineOn = false;
    OnFillSwitched(look);
    EXPECT_TRUE(look.lineOn);
    look.lineOn = true;
    look.fillOn = false;
    OnFillSwitched(look);
    EXPECT_TRUE(look.lineOn);
    EXPECT_FALSE(look.fillOn);
}

TEST(LayerRules, MinimumArrowHeadAndClamps) {
    struct Case {
        int size, head, want;
    } cases[] = {{8, 15, 8}, {4, 0, 40}, {2, 15, 4}, {4, 7, 5}, {5000, 7, 4095}, {300, 7, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(ApplyMinimumHead(c.size, c.head), c.want) << c.size << " " << c.head;
    EXPECT_EQ(ClampArrowLineWidth(-3), 0);
    EXPECT_EQ(ClampArrowLineWidth(5000), 4095);
}

TEST(LayerRules, PastelLightening) {
    struct Case {
        unsigned in, want;
    } cases[] = {
        {0xFF0000, 0xFFA0A0},  // pure blue (0, 0, 255) -> (160, 160, 255)
        {0x000000, 0xC0C0C0},  // black takes 160 in every channel, then the sum is raised to 576
        {0xFFFFFF, 0xFFFFFF},  // light enough already
        {0x0000C0, 0xA0A0FF},  // (192, 0, 0): red capped, the others raised
    };
    for (const Case& c : cases) EXPECT_EQ(LightenPastelColor(c.in), c.want) << std::hex << c.in;
}

TEST(LayerRules, NamesWithAndWithoutPrefix) {
    EXPECT_EQ(NewLayerName("", 2), "Layer 3");
    EXPECT_EQ(NewLayerName("JD", 2), "JD-Layer 3");
    EXPECT_EQ(EditableLayerName("JD-Layer 3", "JD"), "Layer 3");
    EXPECT_EQ(EditableLayerName("A-B", ""), "A-B");  // no prefix: the dashes stay
    EXPECT_EQ(RenamedLayerName("Walls", "JD"), "JD-Walls");
    EXPECT_EQ(RenamedLayerName("Walls", ""), "Walls");  // no stray leading dash
    struct Case {
        const char *entered, *want;
    } applied[] = {{"JD-Roof", "JD-Roof"}, {"Roof", "JD-Roof"}, {"Old JD-Roof", "JD-Old JD-Roof"}};
    for (const Case& c : applied) EXPECT_EQ(AppliedLayerName(c.entered, "JD"), c.want);
    EXPECT_EQ(AppliedLayerName("Roof", ""), "Roof");
}

TEST(LayerRules, SheetWindowOverManyLayers) {
    struct Case {
        int layers, requested, first, count;
    } cases[] = {{150, 9, 9, 99}, {150, 139, 51, 99}, {150, 0, 0, 99},
                 {99, 50, 0, 99}, {3, 2, 0, 3},       {100, 99, 1, 99}};
    for (const Case& c : cases) {
        const CLayerWindow w = LayerSheetWindow(c.layers, c.requested);
        EXPECT_EQ(w.first, c.first) << c.layers << " " << c.requested;
        EXPECT_EQ(w.count, c.count) << c.layers << " " << c.requested;
    }
}

TEST(LayerRules, ToolbarNumbers) {
    EXPECT_EQ(SettingThickness("-3.75"), 3);
    EXPECT_EQ(SettingThickness("0.0"), 0);
    EXPECT_EQ(SettingThickness("junk"), 0);
    EXPECT_EQ(ParseTypedWidth("12abc"), 12);
    EXPECT_EQ(ParseTypedWidth("abc"), 0);
    EXPECT_EQ(ParseTypedWidth("-200"), -200);
    EXPECT_EQ(ParseTypedWidth("99999999999999"), 0);
}

}  // namespace
