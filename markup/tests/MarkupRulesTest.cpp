// The rules of the authoring dialogs, without a window: periods, hotspot colours and the action a
// hotspot stores.
#include <gtest/gtest.h>

#include "markup/CreateMenuPagesDlg.h"
#include "markup/HotspotActionDlg.h"
#include "markup/HotspotColorDlg.h"
#include "markup/TimeSpan.h"
#include "model/library/ActionBlock.h"

// Runs the rules behind the authoring dialogs as plain functions over tables of input and expected
// result, with no window opened. Periods, hotspot colours, scale settings and page titles each go
// through one call. The action test goes both ways: choices are applied to an action block, and
// the block is then read back into choices. Many rows hold bad or extreme input, because these
// texts are typed by users and must still give a usable value.
TEST(ParseTimeSpanMinutes, ReadsTheNumberBeforeTheFirstUnitWordFound) {
    const struct {
        const char* text;
        int minutes;
    } cases[] = {{"30 minutes", 30},
                 {"3 Days", 4320},
                 {"2weeks", 20160},
                 {"1 month", 43200},
                 {"3 months", 129600},
                 {"1 hour", 60},
                 {"2 years", 1051200},
                 {"90", 90},
                 {"15 secs", 15},
                 {"abc", 0},
                 {"-5", 0},
                 {"", 0},
                 {"10 minutes and 2 hours", 10},
                 {"99999999 years", 2147483647}};
    // A month counts as 30 days and a year as 365, so "2 years" is 2 * 525600 = 1051200 minutes. A
    // number with no known unit is taken as minutes, as with "90" and "15 secs". Negative or
    // unreadable input gives 0, and a product too large for an int stops at 2147483647.
    for (const auto& c : cases) EXPECT_EQ(ParseTimeSpanMinutes(c.text), c.minutes) << c.text;
}

// Choice 8 stands for default and 0 for transparent. The user colours take 2 to 7, which is their
// array index plus 2: 0x00FF3FFF equals colours[5] and gives 7.
TEST(ClassifyHotspotColor, StyleBitsFirstThenTheNearestUserColour) {
    const int colours[6] = {255, 65280, 0xFFBF7F, 0x7FBFDF, 0xDFDF00, 0xFF3FFF};
    const struct {
        unsigned word;
        int choice;
    } cases[] = {
        {0x60000000u, 8},  // default and transparent: default wins
        {0x40DFDFDFu, 0}, {0x80BFBFBFu, 1}, {0x000000FFu, 2},
        {0x0000FF00u, 3}, {0x00FF3FFFu, 7}, {0x00008080u, 2},  // as far from red as from green: the lower one
        {0x00DEDF00u, 6},                                      // nearest colour 5
    };
    // The words are unsigned in the table because 0x80BFBFBF does not fit a positive int; the cast
    // hands over the same bits. For that word the style bit decides and the colour in the low
    // bytes is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyHotspotColor(int(c.word), colours), c.choice) << std::hex << c.word;
}

// The factor is the second number divided by the first, so "2 : 1" gives 0.5. After a comma the
// setting states the factor itself, and the title is the part before it. An empty setting or a
// zero first number falls back to "1 : 1", which also avoids dividing by zero.
TEST(ScaleButton, TitleAndFactorFromTheSetting) {
    const struct {
        const char* setting;
        const char* title;
        double factor;
    } cases[] = {{"1 : 48", "1 : 48", 48.0},
                 {"1/4\" = 1',48", "1/4\" = 1'", 48.0},
                 {"", "1 : 1", 1.0},
                 {"0 : 5", "1 : 1", 1.0},
                 {"2 : 1", "2 : 1", 0.5}};
    for (const auto& c : cases) {
        const CScaleButton b = ReadScaleButton(c.setting);
        EXPECT_EQ(b.title.str(), c.title) << c.setting;
        EXPECT_DOUBLE_EQ(b.factor, c.factor) << c.setting;
    }
}

TEST(ApplyActionChoices, EachChoiceGivesItsActionBlock) {
    struct Case {
        const char* name;
        CHotspotActionChoices choices;
        int type, value, command;
        bool documentFlag, commandFlag, soundFlag;
        double scaleZ;
    };
    // Starts each row from default choices and changes just the fields it names, so a row shows
    // only what matters to it.
    auto make = [](auto fill) {
        CHotspotActionChoices c;
        fill(c);
        return c;
    };
    const Case cases[] = {
        {"document with a page",
         make([](auto& c) { c.jumpDocument = true, c.documentPath = "b.zemFR", c.pageNumber = "12"; }), 1, 12,
         0, true, false, false, 0.0},
        {"document ticked without a path", make([](auto& c) { c.jumpDocument = true; }), 1, 0, 0, false,
         false, false, 0.0},
        {"a negative page",
         make([](auto& c) { c.jumpDocument = true, c.documentPath = "b", c.pageNumber = "-5"; }), 1, 0, 0,
         true, false, false, 0.0},
        {"no number",
         make([](auto& c) { c.jumpDocument = true, c.documentPath = "b", c.pageNumber = "ten"; }), 1, 0, 0,
         true, false, false, 0.0},
        {"command kept unticked", make([](auto& c) { c.command = "viewer.sh,a.pdf"; }), 0, 0, 0, false, false,
         false, 0.0},
        {"command", make([](auto& c) { c.runCommand = true, c.command = "viewer.sh,a.pdf"; }), 0, 0, 0, false,
         true, false, 0.0},
        {"sound", make([](auto& c) { c.playSound = true, c.sound = "door.wav"; }), 0, 0, 0, false, false,
         true, 0.0},
        {"scale 1 : 48", make([](auto& c) { c.execute = true, c.commandChoice = 2, c.scaleChoice = 1; }), 0,
         0, 3, false, false, false, 48.0},
        {"scale without a line", make([](auto& c) { c.execute = true, c.commandChoice = 2; }), 0, 0, 3, false,
         false, false, 1.0},
        {"exit", make([](auto& c) { c.execute = true, c.commandChoice = 1; }), 0, 0, 2, false, false, false,
         0.0},
    };
    // scaleChoice is an index into this list: choice 1 picks 48.0, which ends up in the z of the
    // first zoom corner.
    const std::vector<double> factors = {1.0, 48.0, 0.0};
    for (const Case& c : cases) {
        CActionBlock block;
        ApplyActionChoices(c.choices, factors, block);
        EXPECT_EQ(block.GetActionType(), c.type) << c.name;
        EXPECT_EQ(block.GetActionValue(), c.value) << c.name;
        // The stored command is commandChoice plus 1, so choice 2 becomes 3. That keeps 0 free to
        // mean that no program command is set, which the read-back below relies on.
        EXPECT_EQ(block.GetProgramCommand(), c.command) << c.name;
        EXPECT_EQ(block.GetDocumentFlag(), c.documentFlag) << c.name;
        EXPECT_EQ(block.GetCommandFlag(), c.commandFlag) << c.name;
        EXPECT_EQ(block.GetSoundFlag(), c.soundFlag) << c.name;
        EXPECT_DOUBLE_EQ(block.GetZoomCorner1().z, c.scaleZ) << c.name;
        // The command text is kept even when its box is unticked, so the author does not lose it;
        // only the flag says whether it applies.
        EXPECT_EQ(block.GetCommandText(), c.choices.command.str()) << c.name << ": stored as authored";
        // What the dialog shows on the next edit is what was applied.
        const CHotspotActionChoices back = ReadActionChoices(block);
        // A jump ticked without a path is stored with the document flag off, so it comes back
        // unticked.
        EXPECT_EQ(back.jumpDocument, c.documentFlag) << c.name;
        EXPECT_EQ(back.runCommand, c.commandFlag) << c.name;
        EXPECT_EQ(back.execute, c.command > 0) << c.name;
    }
}

TEST(MenuPageFileName, LineBreaksBecomeUnderscoresAndNothingLeadsOutOfTheFolder) {
    const struct {
        const char* title;
        const char* file;
    } cases[] = {
        {"Floor\\nPlan", "Floor_Plan.TIF"}, {"..", "__.TIF"},    {"../../etc/x", ".._.._etc_x.TIF"},
        {"C:\\Windows", "C__Windows.TIF"},  {"a\tb", "a_b.TIF"}, {"", "Menu.TIF"},
    };
    // The first title holds a backslash and an n as two characters, and the pair becomes one
    // underscore. In "C:\Windows" the colon and the backslash are replaced one by one, giving two.
    // A title of dots alone is replaced completely, while dots within a longer name may stay once
    // the slashes are gone.
    for (const auto& c : cases) EXPECT_EQ(MenuPageFileName(c.title), c.file) << c.title;
}
