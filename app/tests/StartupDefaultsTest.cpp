/*
 * Checks the settings that the application object writes on a first start, copies from an older
 * version's registry branch, and later edits as lists of counting symbols and scale buttons. The
 * tests work on a bare CTarnwell2App without InitInstance and read the results back through its
 * profile calls or CRegistry. The list tests call WriteStartupDefaults first, because the numbers
 * they expect build on the 7 default symbols and 21 default buttons.
 */
#include <gtest/gtest.h>

#include "app/startup/Tarnwell2App.h"
#include "platform/base/Registry.h"

TEST(StartupDefaults, FreshProfileGetsEveryListAndSecondStartOnlyColours) {
    CTarnwell2App app;
    EXPECT_TRUE(app.WriteStartupDefaults());
    EXPECT_EQ(app.GetProfileInt("Units of Measure Options", "Number of Linear Units", -1), 8);
    EXPECT_EQ(app.GetProfileString("Units of Measure Options", "AreaUnits2", ""), "Acres,63.6149072340753");
    EXPECT_EQ(app.GetProfileString("Units of Measure", "Primary to Secondary Conversion", ""),
              "0.083333333333333");
    EXPECT_EQ(app.GetProfileInt("Symbols", "Number of Symbols", -1), 7);
    EXPECT_EQ(app.GetCountingSymbolCount(), 7);
    EXPECT_EQ(app.GetProfileInt("Scale Factors", "Number of Buttons", -1), 21);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button3", ""),
              "1/8\" = 1', 96.0, 0.125 ,Inches, 1.0,Feet");
    EXPECT_EQ(app.GetProfileInt("Hotspot Options", "Color 3", -1), 0xFFBF7F);

    // The user's own values survive the next start; a present count of 0 writes nothing.
    app.WriteProfileInt("Hotspot Options", "Color 6", 0x123456);
    app.WriteProfileString("Scale Factors", "Button3", "mine");
    app.WriteProfileInt("Units of Measure Options", "Number of Linear Units", 0);
    app.WriteProfileString("Units of Measure Options", "LinearUnits1", "");
    // The return value tells the two cases apart: true when the profile was fresh, false now that
    // the lists have their counts.
    EXPECT_FALSE(app.WriteStartupDefaults());
    EXPECT_EQ(app.GetProfileInt("Hotspot Options", "Color 6", -1), 0x123456);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button3", ""), "mine");
    // The fallback "x" separates an entry that is present but empty from a missing one. Getting ""
    // back shows that the blanked unit was not filled in again.
    EXPECT_EQ(app.GetProfileString("Units of Measure Options", "LinearUnits1", "x"), "");
}

TEST(StartupDefaults, MigrationTakesTheNewestOlderVersionWithoutBarLayouts) {
    const char* base = "Software\\Zembrix Migration";
    // "Who" is stored under both older branches with different texts, so the copied value reveals
    // which branch was used.
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix\\General", "Who", "oldest");
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\General", "Who",
                         "newer");
    std::string big(2000, 'x');  // longer than the old 512-byte limit
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\General", "Long",
                         big.c_str());
    // A number beside the strings, to check that DWORD values are copied with their type.
    CRegistry::SetDword(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\General", "Count", 42);
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\Zembrix-Bar0", "BarID",
                         "1");
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\Zembrix-Summary", "Bars",
                         "1");
    // A key one level below a section. The copy takes the sections directly under the version's
    // key and leaves deeper keys behind.
    CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix Migration\\Zembrix 3\\General\\Deeper", "X",
                         "1");

    CTarnwell2App app;
    EXPECT_TRUE(app.CopyOlderVersionSettings(base));
    const char* to = "Software\\Zembrix Migration\\Zembrix 6";
    CString who, longValue;
    DWORD count = 0;
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, CString(to) + "\\General", "Who", who), ERROR_SUCCESS);
    EXPECT_EQ(who, "newer");
    CRegistry::GetString(HKEY_CURRENT_USER, CString(to) + "\\General", "Long", longValue);
    EXPECT_EQ(longValue.str(), big);
    EXPECT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, CString(to) + "\\General", "Count", count),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 42u);
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, CString(to) + "\\Zembrix-Bar0"));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, CString(to) + "\\Zembrix-Summary"));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, CString(to) + "\\General\\Deeper"));

    EXPECT_FALSE(app.CopyOlderVersionSettings("Software\\Nobody"));
}

TEST(CountingSymbols, SplitFindAndSaveNew) {
    struct Case {
        const char* entry;
        const char* text;
        const char* label;
    };
    // The part before the comma is the symbol and the rest its label. With nothing before the
    // comma the label takes the symbol's place, so ",Item" gives "Item" and an empty label.
    const Case cases[] = {{"#,Item", "#", "Item"}, {",Item", "Item", ""}, {"#,", "#", ""}, {"", "", ""}};
    for (const Case& c : cases) {
        CString text, label;
        CTarnwell2App::SplitSymbolEntry(c.entry, text, label);
        EXPECT_EQ(text, c.text) << c.entry;
        EXPECT_EQ(label, c.label) << c.entry;
    }
    CTarnwell2App app;
    app.WriteStartupDefaults();
    CString label;
    // A match returns the symbol's number and replaces label with the full stored text. Without a
    // match the result is 0 and label receives the searched text itself.
    EXPECT_EQ(app.FindCountingSymbol("a <Qty=3>", label), 2);
    EXPECT_EQ(label, "Alpha <Qty=3>");
    EXPECT_EQ(app.FindCountingSymbol("zz", label), 0);
    EXPECT_EQ(label, "zz");

    CString text;
    app.GetCountingSymbol(0, text, label);  // the selected symbol, stored as 0
    EXPECT_EQ(text, "#");
    EXPECT_EQ(label, "Item");
    // A number outside the list gives "#" for both parts, unlike symbol 0, whose label is "Item".
    app.GetCountingSymbol(99, text, label);
    EXPECT_EQ(text, "#");
    EXPECT_EQ(label, "#");

    app.AddCountingSymbol("x", "Cross");
    // The result is the number of symbols newly saved, not the length of the list. The 7 defaults
    // are already stored, so the new one becomes Symbol8 and the reload below counts 8.
    EXPECT_EQ(app.SaveNewCountingSymbols(), 1);
    EXPECT_EQ(app.GetProfileString("Symbols", "Symbol8", ""), "x,Cross");
    EXPECT_EQ(app.LoadCountingSymbols(), 8);
}

TEST(ScaleButtons, AddReadDeleteSwap) {
    CTarnwell2App app;
    app.WriteStartupDefaults();
    // Button numbers start at 0, so the 21 defaults occupy 0 to 20 and the new button gets 21. The
    // return value is that number, not the new count of 22. Empty arguments are replaced by the
    // default fields seen in the next check.
    EXPECT_EQ(app.AddScaleButton("", "", "", "", "", ""), 21);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button21", ""), "Scale 21,1.0,1.0,Inches,1.0,Inches");

    CString t = "-", c = "-", f = "-", fu = "-", e = "-", eu = "-";
    app.ReadScaleButton(5, t, c, f, fu, e, eu);
    EXPECT_EQ(t, "1/4\" = 1'");
    EXPECT_EQ(f, " 0.25  ");  // blanks stay
    EXPECT_EQ(eu, "Feet");
    app.WriteProfileString("Scale Factors", "Button30", "Only,2.0");
    t = c = f = fu = e = eu = "-";
    app.ReadScaleButton(30, t, c, f, fu, e, eu);
    EXPECT_EQ(c, "2.0");
    EXPECT_EQ(f, "-");  // missing fields stay as they were

    // Deleting returns the count that remains. 25 is outside the 22 buttons and removes nothing;
    // deleting button 0 leaves 21.
    EXPECT_EQ(app.DeleteScaleButton(25), 22);
    EXPECT_EQ(app.DeleteScaleButton(0), 21);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button0", ""),
              "1/16\" = 1',192.0, 0.0625,Inches, 1.0,Feet");
    // The count is now 21, so the last button in use is 20, yet the text stored as Button21
    // remains. The count decides which entries are in use, not their presence.
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button21", ""), "Scale 21,1.0,1.0,Inches,1.0,Inches");

    CString a = app.GetProfileString("Scale Factors", "Button1", "");
    CString b = app.GetProfileString("Scale Factors", "Button2", "");
    app.SwapScaleButtons(1, 2);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button1", ""), b);
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button2", ""), a);
    app.SwapScaleButtons(1, 21);  // beyond the count: nothing
    EXPECT_EQ(app.GetProfileString("Scale Factors", "Button1", ""), b);
}
