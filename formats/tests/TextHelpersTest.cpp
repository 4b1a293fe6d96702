/*
 * Checks the text helpers mainly through small tables in which each row is an input and the result
 * it must give, many of them at the edges: empty, too long, negative or not a digit. The ini tests
 * write real files below the test root and read them back. The locale test changes LC_NUMERIC and
 * LOCPATH for the whole process, so it restores them before its first assertion can leave the
 * test.
 */
#include "formats/TextHelpers.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>

#include "platform/testing/TestEnvironment.h"

using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

TEST(TextHelpers, XmlEscapingOrder) {
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"a<b>\"c\"", "a&lt;b&gt;&quot;c&quot;"},
        {"x & y", "x &amp; y"},
        {"&lt;", "&amp;lt;"},
        {"line\r\nnext", "line&#013;&#010;next"},
        {"", ""},
    };
    // Each row runs in both directions, so escaping and unescaping must undo each other. An
    // escaper that replaced "&" last would turn "<" into "&amp;lt;".
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscape(c.plain).str(), c.escaped) << c.plain;
        EXPECT_EQ(XmlUnescape(c.escaped).str(), c.plain) << c.escaped;
    }
    // "&amp;" goes last: an escaped ampersand followed by "amp;" stays an entity's text.
    EXPECT_EQ(XmlUnescape("&amp;amp;").str(), "&amp;");
    EXPECT_EQ(XmlUnescape("&amp;lt;").str(), "&lt;");
}

TEST(TextHelpers, Hex) {
    // The byte 0xE9 is negative where char is signed; it must still give the two digits "e9" and
    // not a sign-extended "ffffffe9".
    EXPECT_EQ(BytesToHex("\xE9\x01 ").str(), "e90120");
    EXPECT_EQ(BytesToHex("").str(), "");
    struct Case {
        const char* hex;
        std::string bytes;
    } cases[] = {
        {"e9", "\xE9"}, {"E9", "\xE9"}, {"00ff", std::string("\x00\xFF", 2)},
        {"abc", ""},    {"", ""},       {"zz", "\xEF"},  // (16 * -1 - 1) mod 256
        {"0g", "\xFF"},
    };
    // An odd number of digits gives an empty result, as "abc" shows. A wrong digit is not refused
    // but counts as -1: "0g" is 16 * 0 - 1, which is 0xFF as a byte.
    for (const Case& c : cases) EXPECT_EQ(HexToBytes(c.hex).str(), c.bytes) << c.hex;

    struct Digit {
        char ch;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {' ', -1}};
    for (const Digit& d : digits) EXPECT_EQ(HexDigitValue(d.ch), d.value) << d.ch;

    struct Int {
        const char* hex;
        std::int32_t value;
    } ints[] = {{"1f", 31}, {"", 0}, {"100000000", 0}, {"ffffffff", -1}, {"7FFFFFFF", 0x7FFFFFFF}, {"g", -1}};
    // The value wraps at 32 bits: "100000000" has nine digits and loses its leading 1, leaving 0,
    // and "ffffffff" comes out as -1.
    for (const Int& i : ints) EXPECT_EQ(HexTextToInt(i.hex), i.value) << i.hex;
}

TEST(TextHelpers, WaitMillisecondsSleepsAtLeastThatLong) {
    // std::clock counts processor time and steady_clock counts elapsed time; both are needed to
    // tell sleeping from spinning.
    std::clock_t cpuBefore = std::clock();
    auto before = std::chrono::steady_clock::now();
    WaitMilliseconds(60);
    auto waited = std::chrono::steady_clock::now() - before;
    double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_GE(waited, std::chrono::milliseconds(60));
    EXPECT_LT(cpuMs, 30.0);  // it slept; a busy wait burns the whole delay
    before = std::chrono::steady_clock::now();
    WaitMilliseconds(0);
    WaitMilliseconds(-5);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
}

TEST(TextHelpers, IniValues) {
    std::string file = (TestEnvironment::Root() / "helpers.ini").string();
    EXPECT_TRUE(WriteIniInt("Sizes", "Count", -12, file.c_str()));
    EXPECT_TRUE(WriteIniDouble("Sizes", "Scale", 2.5, file.c_str()));
    EXPECT_EQ(ReadFile(file), "[Sizes]\nCount=-12\nScale=2.500000\n");
    EXPECT_EQ(ReadIniString("sizes", "count", "d", file.c_str()).str(), "-12");
    EXPECT_EQ(ReadIniString("Sizes", "Missing", "d", file.c_str()).str(), "d");
    EXPECT_DOUBLE_EQ(ReadIniDouble("Sizes", "Scale", file.c_str()), 2.5);

    // "Word" shows that the number is taken from the start of the value and the rest is ignored.
    // Empty, wordy and missing values give 0.0, so a caller cannot tell them from a stored zero.
    std::string fixture = WriteFile(TestEnvironment::Root() / "d.ini",
                                    "[D]\nWord=2.5 feet\nEmpty=\nText=abc\nSigned=+1e3\nNeg=-0.25\nLong=" +
                                        std::string(1200, 'x') + "\n")
                              .string();
    struct Case {
        const char* key;
        double value;
    } cases[] = {{"Word", 2.5},      {"Empty", 0.0}, {"Text", 0.0},
                 {"Signed", 1000.0}, {"Neg", -0.25}, {"None", 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReadIniDouble("D", c.key, fixture.c_str()), c.value) << c.key;
    // The value is 1200 characters long and comes back cut to 999.
    EXPECT_EQ(ReadIniString("D", "Long", "", fixture.c_str()).GetLength(), 999);
}

namespace {

// Puts LC_NUMERIC into a locale with a decimal comma, compiling one into the test's folder when none is
// installed. False when that cannot be done.
bool DecimalCommaLocale() {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    std::string folder = TestEnvironment::TempFolder().string();
    std::string target = folder + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // The child has to finish before setlocale looks for its files. Its exit status is not
    // examined: a failed compile shows as setlocale giving null below.
    if (waitpid(pid, &status, 0) != pid) return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

}  // namespace

TEST(TextHelpers, IniNumbersUseADecimalPointInEveryLocale) {
    // Copied into a string, because a later setlocale call may overwrite the text it returned
    // here.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!DecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    std::string file = (TestEnvironment::Root() / "locale.ini").string();
    bool written = WriteIniDouble("S", "v", 1.25, file.c_str());
    double back = ReadIniDouble("S", "v", file.c_str());
    // Restored before any assertion, since a failing ASSERT leaves the test at once and later
    // tests would then run with a decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ::unsetenv("LOCPATH");
    ASSERT_STREQ(probe, "1,5");  // the locale was really in force
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadFile(file), "[S]\nv=1.250000\n");
    EXPECT_DOUBLE_EQ(back, 1.25);
}

TEST(TextHelpers, StringHelpers) {
    struct Ext {
        const char* name;
        const char* want;
    } exts[] = {{"plan.tif", "plan.zemFR"},
                {"plan.a.b", "plan.zemFR"},
                {"plan", "plan.zemFR"},
                {".hidden", ".hidden.zemFR"},
                {"", ".zemFR"}};
    // The cut is at the first dot after the first character, so "plan.a.b" loses both endings. A
    // leading dot belongs to the name, and ".hidden" gets the extension added.
    for (const Ext& e : exts) {
        std::string s = e.name;
        ReplaceExtension(s, ".zemFR");
        EXPECT_EQ(s, e.want) << e.name;
    }

    struct Hex {
        const char* text;
        int value;
    } hexes[] = {{"ff", 255}, {"0x10", 16}, {"1g", 1}, {"", 0}, {"zz", 0}, {" a", 10}};
    // Reading stops at the first character that is no digit, so "1g" gives 1, unlike HexTextToInt,
    // where a wrong digit counts as -1.
    for (const Hex& h : hexes) EXPECT_EQ(StringHexValue(h.text), h.value) << h.text;

    const std::string abc = "abcdef";
    struct Cut {
        std::string got;
        const char* want;
    } cuts[] = {
        {StringLeft(abc, 2), "ab"},    {StringLeft(abc, 99), "abcdef"},  {StringLeft(abc, -1), ""},
        {StringRight(abc, 2), "ef"},   {StringRight(abc, 99), "abcdef"}, {StringRight(abc, 0), ""},
        {StringMid(abc, 2, 3), "cde"}, {StringMid(abc, 4, 99), "ef"},    {StringMid(abc, 6, 1), ""},
        {StringMid(abc, 7, 1), ""},    {StringMid(abc, -2, 2), "ab"},    {StringMid(abc, 1, -1), ""},
    };
    // Ranges are clamped and never throw: a start of -2 becomes 0 and still takes two characters,
    // and a start of 7, past the end, gives an empty text.
    for (const Cut& c : cuts) EXPECT_EQ(c.got, c.want);

    struct Upper {
        const char* text;
        int n;
        const char* want;
    } uppers[] = {{"abc", 2, "ABc"}, {"abc", 0, "ABC"}, {"abc", 9, "ABC"}, {"a\xC3\xA9", 0, "A\xC3\xA9"}};
    // The number limits how many characters are raised, 0 means the whole text, and 9 may exceed
    // its length. The two bytes of the accented letter stay unchanged.
    for (const Upper& u : uppers) {
        std::string s = u.text;
        StringMakeUpper(s, u.n);
        EXPECT_EQ(s, u.want) << u.text << " " << u.n;
    }

    struct Replace {
        const char* text;
        const char* search;
        const char* replacement;
        const char* want;
    } replaces[] = {{"aaa", "a", "aa", "aaaaaa"},
                    {"a.b.c", ".", "\\", "a\\b\\c"},
                    {"abc", "", "x", "abc"},
                    {"abab", "ab", "", ""},
                    {"xyz", "q", "r", "xyz"}};
    // The search continues behind the inserted text; in the first row, looking again at the new
    // "aa" would never come to an end. An empty search text changes nothing.
    for (const Replace& r : replaces) {
        std::string s = r.text;
        StringReplaceAll(s, r.search, r.replacement);
        EXPECT_EQ(s, r.want) << r.text;
    }
}
