// The rules of the options pages as tables: the stored default print scale, the other-scale filter and the
// history clamp.
#include <gtest/gtest.h>

#include <string>

#include "options/OptionsRules.h"

using namespace options;

// A positive number other than 1 selects the other scale and keeps its text. Zero, negative
// numbers, letters and an empty text all fall back to fitting the page.
TEST(DefaultScaleRule, StoredTextChoosesTheRadioAndTheOtherText) {
    const struct {
        const char* stored;
        DefaultScaleChoice choice;
        const char* other;
    } cases[] = {
        {"1.0", kOneToOne, ""},        {"1", kOneToOne, ""},     {"2.5", kOtherScale, "2.5"},
        {"0.25", kOtherScale, "0.25"}, {"-1.0", kFitToPage, ""}, {"0", kFitToPage, ""},
        {"abc", kFitToPage, ""},       {"", kFitToPage, ""},
    };
    for (const auto& c : cases) {
        // Starts filled so that the check also proves the function clears the text when the choice
        // is not the other scale.
        std::string other = "left over";
        EXPECT_EQ(ReadDefaultScale(c.stored, other), c.choice) << c.stored;
        EXPECT_EQ(other, c.other) << c.stored;
    }
}

TEST(DefaultScaleRule, EachChoiceIsStoredSoThatItReadsBackTheSame) {
    // The "3" is ignored, since the other text counts only for the other scale.
    EXPECT_EQ(DefaultScaleSetting(kFitToPage, "3"), "-1.0");
    EXPECT_EQ(DefaultScaleSetting(kOneToOne, "3"), "1.0");
    EXPECT_EQ(DefaultScaleSetting(kOtherScale, "0.5"), "0.5");
    // Saving and reading must be inverse to each other, or an untouched OK would move the user's
    // choice.
    for (DefaultScaleChoice choice : {kFitToPage, kOneToOne, kOtherScale}) {
        std::string other;
        EXPECT_EQ(ReadDefaultScale(DefaultScaleSetting(choice, "0.5"), other), choice);
    }
}

// The caret lands where the character was taken out: "1;2" loses index 1 and leaves it at 1. When
// nothing is removed the caret keeps its 99, and "-2 +3" shows that plus, minus and space are let
// through.
TEST(ScaleFilterRule, RemovesTheFirstLetterOrSignAndPutsTheCaretThere) {
    const struct {
        const char* typed;
        bool changed;
        const char* left;
        int caret;
    } cases[] = {
        {"1.5x", true, "1.5", 3},  {"1.5X", true, "1.5", 3},      {"a2", true, "2", 0},
        {"1.5", false, "1.5", 99}, {"-2 +3", false, "-2 +3", 99}, {"1;2", true, "12", 1},
        {"1\\2", true, "12", 1},
    };
    for (const auto& c : cases) {
        std::string text = c.typed;
        int caret = 99;
        EXPECT_EQ(FilterScaleText(text, caret), c.changed) << c.typed;
        EXPECT_EQ(text, c.left) << c.typed;
        EXPECT_EQ(caret, c.caret) << c.typed;
    }
}

// Values above 12 become 12 and negative ones 0, while 0 itself is a valid length.
TEST(HistoryRule, LengthIsKeptWithinNoneToTwelvePages) {
    const int cases[][2] = {{40, 12}, {13, 12}, {12, 12}, {6, 6}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) EXPECT_EQ(ClampHistoryPages(c[0]), c[1]) << c[0];
}

// The whole word has to match, so a shorter "YE" and a longer "YESS" are both refused.
TEST(YesText, ReadWithoutRegardToCase) {
    for (const char* yes : {"YES", "yes", "Yes"}) EXPECT_TRUE(IsYesText(yes)) << yes;
    for (const char* no : {"NO", "", "YE", "YESS", "1"}) EXPECT_FALSE(IsYesText(no)) << no;
}

// Colours carry red in the low byte. For black, three channels of 160 make 480, which is 96 short
// of 576, so each gains another 32 and ends at 192, or 0xC0.
TEST(NoteColorRule, DarkColoursAreLightenedAndBrightOnesKept) {
    const struct {
        unsigned in, out;
    } cases[] = {
        {0xFF0000, 0xFFA0A0},  // pure blue (0, 0, 255) becomes (160, 160, 255)
        {0x0000FF, 0xA0A0FF},  // pure red
        {0xA0FFFF, 0xA0FFFF},  // the default flag colour is bright enough
        {0xFFFFFF, 0xFFFFFF},
        {0x000000, 0xC0C0C0},  // black: every channel to 160, then once more to a sum of 576
    };
    for (const auto& c : cases) EXPECT_EQ(LightenNoteColor(c.in), c.out) << std::hex << c.in;
}

// Columns are size, head and expected size. Size 2 with head 7 becomes 40 / 8 = 5, and size 4 with
// head 0 becomes 40 / 1 = 40. For head 15, where 40 / 16 is only 2.5, the result is 4. Sizes that
// are large enough stay as they are.
TEST(ArrowHeadRule, TheHeadStaysAtLeastFivePixelsWide) {
    const int cases[][3] = {{10, 15, 10}, {2, 7, 5}, {300, 7, 300}, {4, 0, 40}, {1, 15, 4}};
    for (const auto& c : cases) EXPECT_EQ(ArrowSizeForHead(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The range runs from 0.05 to 1.0, and both ends belong to it.
TEST(CloudRule, FluffRadiusIsKeptWithinItsRange) {
    const double cases[][2] = {{0, 0.05}, {3, 1.0}, {0.05, 0.05}, {0.3, 0.3}, {1.0, 1.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ClampFluffRadius(c[0]), c[1]) << c[0];
}

// A width of 440 gives 440 / 44 = 10 as the largest size. For 2000 the quotient of 45 is cut to
// 24, and a width of 0, as without a view, gives 18.
TEST(NoteFontRule, SizesRunFromSevenToTheViewsWidthOverFortyFour) {
    EXPECT_EQ(NoteFontSizes(0).front(), 7);
    EXPECT_EQ(NoteFontSizes(0).back(), 18);
    EXPECT_EQ(NoteFontSizes(2000).back(), 24);
    EXPECT_EQ(NoteFontSizes(440).back(), 10);
}

TEST(GreyRampRule, RampAtTheSkewsOfThePage) {
    // Black on white.
    const GreyRamp at12 = ComputeGreyRamp(12, 0x000000, 0xFFFFFF);
    EXPECT_EQ(at12.foreground, 0x000000u);
    // The expected fraction falls by 0.02 per step of skew: 12 gives 1 - 0.24 = 0.76, and 0.76 of
    // 255 is 193.8, cut to 193 or 0xC1.
    EXPECT_EQ(at12.middle, 0xC1C1C1u);  // 0 + 0.76 of 255, truncated
    const GreyRamp at5 = ComputeGreyRamp(5, 0x000000, 0xFFFFFF);
    EXPECT_EQ(at5.foreground, 0x7F7F7Fu);  // mid grey
    // At 50 the fraction reaches 0. Red on white shares a full red channel, so red stays at 255
    // while green and blue drop to 0.
    const GreyRamp at50 = ComputeGreyRamp(50, 0x0000FF, 0xFFFFFF);
    EXPECT_EQ(at50.middle, 0x0000FFu);  // fraction 0: the smaller value of each channel
    const std::string text = at5.StatusText();
    // rfind with position 0 tests only the start of the text. The middle colour is left open; the
    // first and last must be the ramp's dark and light ends.
    EXPECT_EQ(text.rfind("(127,127,127)  (", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 15), "  (255,255,255)") << text;
}
