/*
 * Checks how settings text becomes display settings, author values and view colours. The text
 * comes from two stores: the profile behind WriteProfileString and the ini file at TwIniPath,
 * which SetIni fills. A test writes its entries first, then runs the setup function and looks at
 * the structures it filled. The defaults test writes nothing and relies on finding none of these
 * entries.
 */
#include "imaging/render/DisplaySettings.h"

#include <gtest/gtest.h>

#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void SetIni(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(WritePrivateProfileString(section, key, value, TwIniPath().c_str()));
}

}  // namespace

TEST(DisplaySettings, ColourTextAndBlending) {
    struct Case {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"255 0 0", 0x20000ff},    {"0 128 255", 0x2ff8000},
        {"256 257 -1", 0x2ff0100},  // each number modulo 256
        {"12", 0x200000c},          // missing numbers count as 0
        {"x y z", 0x2000000},
    };
    // Red is the lowest byte, then green, then blue, with 2 in the top byte. "0 128 255" therefore
    // gives 02 ff 80 00.
    for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.want) << c.text;
    EXPECT_EQ(BlendColors(PALETTE_BLACK, PALETTE_WHITE, 0.5), 0x27f7f7fu);
    // The weight belongs to the first colour and fractions are cut off: 255 * 0.25 = 63.75 becomes
    // 63, or 0x3f.
    EXPECT_EQ(BlendColors(0x0000ff, 0x000000, 0.25), 0x200003fu);
    char buffer[32] = "128 64 32";
    TrimAtSpace(buffer);
    EXPECT_STREQ(buffer, "128");
}

TEST(DisplaySettings, DefaultsWithoutAnySettings) {
    DOC_DISPLAY_SETTINGS s;
    AUTHOR_RECORD author;
    // Set to a value other than the default, so that the 438 below must have been written by the
    // setup.
    author.toolWord = 0;
    EXPECT_EQ(OldTwDocSetup(s, author), 1);
    EXPECT_TRUE(s.scaleToGray);
    EXPECT_TRUE(s.scrollBars);
    EXPECT_FALSE(s.invertedColors);
    EXPECT_EQ(s.totalMemoryUsage, 2);
    EXPECT_EQ(s.hotspotCustom[2], 0x20000ffu);
    EXPECT_EQ(author.lastRoundDia, -1);
    EXPECT_EQ(author.toolWord, 438);
    VIEW_COLOR_SET c;
    c.normalForeground = 0;
    EXPECT_EQ(OldTwViewInit(c), 0);
    EXPECT_EQ(c.normalForeground, 0x2800000u);
    EXPECT_EQ(c.normalBackground, 0x2c0c0c0u);
    // The top bytes cancel out in the XOR, so the 2 is put back after masking. The result is
    // 0x23fc03f, which gives ff00ff when XORed over the background c0c0c0.
    EXPECT_EQ(GetXorPenColor(c, false), ((0x2ff00ffu ^ 0x2c0c0c0u) & 0xFFFFFF) | 0x2000000u);
    EXPECT_EQ(GetDefaultBackgroundColor(), 0xffffffu);
    EXPECT_DOUBLE_EQ(GetScaleToGraySkew(), 1.2);
}

TEST(DisplaySettings, ReadsBothStoresWithoutRegardToCase) {
    WriteProfileString("Screen Options", "Scale to Gray", "yes");
    WriteProfileString("Screen Options", "Zoom on Center", "YES");
    SetIni("options", "INVERT", "ON");
    SetIni("Options", "Total Memory Usage", "one-third");
    SetIni("Options", "MB Memory Usage", "60");
    SetIni("Options", "Scroll Bars", "off");
    SetIni("Colors", "Hot Spot Custom 4", "1 2 3");
    SetIni("Author", "Last Round Dia", "42");
    SetIni("Author", "Repeat Last Jump", "yes");
    DOC_DISPLAY_SETTINGS s;
    AUTHOR_RECORD author;
    SetupDisplaySettings(s, author, 24);
    EXPECT_TRUE(s.scaleToGray);
    EXPECT_TRUE(s.zoomOnCenter);
    EXPECT_TRUE(s.invertedColors);
    EXPECT_EQ(s.totalMemoryUsage, 3);
    EXPECT_EQ(s.memoryUsageMb, 1);
    EXPECT_FALSE(s.scrollBars);
    // The key counts from 1 and the array from 0, so "Hot Spot Custom 4" lands in element 3.
    EXPECT_EQ(s.hotspotCustom[3], 0x2030201u);
    EXPECT_EQ(author.lastRoundDia, 42);
    EXPECT_EQ(author.repeatLastJump, 1);

    // The stored text still says yes; the display depth alone turns scaling to gray off.
    SetupDisplaySettings(s, author, 4);  // a 16-colour display
    EXPECT_FALSE(s.scaleToGray);

    // Each switch knows its own word: "1" does not turn on scaling to gray, and "yes", which does,
    // leaves Invert off.
    WriteProfileString("Screen Options", "Scale to Gray", "1");
    SetIni("Options", "Invert", "yes");
    SetIni("Options", "Total Memory Usage", "two-thirds");
    SetupDisplaySettings(s, author, 24);
    EXPECT_FALSE(s.scaleToGray);
    EXPECT_FALSE(s.invertedColors);
    EXPECT_EQ(s.totalMemoryUsage, 2);
}

TEST(DisplaySettings, ViewColoursFallBackToTheConfigurationSection) {
    SetIni("Colors", "Normal Foreground", "default");
    SetIni("TW Configuration", "Default Forground Color", "255 0 0");
    SetIni("Colors", "Normal Background", "Default");
    // With "default" in both sections the built-in c0c0c0 is used. The foreground above stops at
    // the second section, which has a colour.
    SetIni("TW Configuration", "Default Background Color", "default");
    SetIni("Colors", "Inverted Zoom Box", "0 0 255");
    VIEW_COLOR_SET c;
    OldTwViewInit(c);
    EXPECT_EQ(c.normalForeground, 0x20000ffu);
    EXPECT_EQ(c.normalBackground, 0x2c0c0c0u);
    EXPECT_EQ(c.invertedZoomBox, 0x2ff0000u);
    EXPECT_EQ(c.invertedHotSpot, 0x2ff0000u);
}
