/*
 * Checks the extended string class: number texts in fixed widths and significant digits, parsing,
 * searching, editing, fields, tokens and sorting. Most tests walk a table of inputs and expected
 * texts, and print the input when a row fails. Two tests change state that outlives a string, the
 * message sink and the numeric locale, and put it back before their expectations on the results.
 */
#include "model/util/ExtString.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Fixed-width number texts

struct DoubleCase {
    double value;
    int width;
    const char* text;
};

// Carries no state of its own; the parameterized test needs a class that names the type of its
// rows.
class SetDoubleTable : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(SetDoubleTable, WritesTheFixedWidthForm) {
    const DoubleCase& c = GetParam();
    // Starting from a non-empty string shows that SetDouble replaces the text and does not append
    // to it.
    CExtString s("old text");
    s.SetDouble(c.value, c.width);
    EXPECT_EQ(s, c.text) << c.value;
}

// The width counts the sign, the point and the exponent: in 8 characters 1.5 keeps six decimals
// but -1.5 only five. Rounding can add an integer digit, as when 99999.999 becomes "100000.0", and
// the decimals have to give way. Small and large values such as 0.005 and 1234567 change to the
// exponent form.
INSTANTIATE_TEST_SUITE_P(
    Examples, SetDoubleTable,
    ::testing::Values(DoubleCase{0, 8, "0.000000"}, DoubleCase{1.5, 8, "1.500000"},
                      DoubleCase{-1.5, 8, "-1.50000"}, DoubleCase{12.345, 8, "12.34500"},
                      DoubleCase{-12.345, 8, "-12.3450"}, DoubleCase{0.5, 8, "0.500000"},
                      DoubleCase{-0.5, 8, "-0.5000"}, DoubleCase{-0.05, 8, " -0.050"},
                      DoubleCase{0.005, 8, "5.000E-3"}, DoubleCase{0.001234, 8, "1.234E-3"},
                      DoubleCase{123.456, 8, "123.4560"}, DoubleCase{99999.999, 8, "100000.0"},
                      DoubleCase{1234567, 8, "1.2346E6"}, DoubleCase{12345678.9, 8, "1.2346E7"},
                      DoubleCase{-123456.7, 8, "-1.235E5"}, DoubleCase{-12345.67, 8, "-12345.7"},
                      DoubleCase{1e100, 8, "1.00E100"}, DoubleCase{1e-100, 8, "1.0E-100"},
                      DoubleCase{12345678.9, 12, "12345678.900"},
                      DoubleCase{3.14159265358979, 12, "3.1415926536"}, DoubleCase{kNaN, 8, "NaN"},
                      DoubleCase{-kInf, 8, "-Inf"}, DoubleCase{kInf, 2, "+Inf"},
                      // Too wide for four characters.
                      DoubleCase{1e100, 4, "ERR"},
                      // Wide fields keep 16 significant digits.
                      DoubleCase{1.0 / 3, 20, "0.333333333333333300"},
                      // A negative zero is zero: its sign would not fit the width.
                      DoubleCase{-0.0, 8, "0.000000"},
                      // The kept digits end right at the exponent letter: the exponent stays whole.
                      DoubleCase{0.00123456789, 19, "1.23456789000000E-3"}));

TEST(ExtStringNumbers, FixedWidthTextNeverExceedsTheWidth) {
    // Chosen for the borders: values such as 9.996 or 0.99999 can gain a digit when rounded,
    // negative ones need room for the sign, and 4.9e-324 is the smallest positive double, with a
    // three-digit exponent.
    const std::vector<double> values = {0.0,     -0.0,     1e-300, -1e-300, 0.0996,  9.996,   -9.996,
                                        99.9996, -0.00999, 1e15,   -1e15,   1e308,   -1e308,  4.9e-324,
                                        0.1,     -0.1,     7.5e-4, 123456,  -999999, 0.99999, -0.9999999};
    // 4 is the smallest width that gets a text at all; narrower ones are covered by the message
    // test below.
    for (int width = 4; width <= 24; ++width) {
        for (double v : values) {
            CExtString s;
            s.SetDouble(v, width);
            EXPECT_LE(s.GetLength(), width) << v << " in " << width << ": " << s.c_str();
            EXPECT_FALSE(s.IsEmpty());
        }
    }
}

TEST(ExtStringNumbers, FixedWidthTextReadsBackToTheValue) {
    const std::vector<double> values = {0.0, 1.5, -12.345, 0.005, 1234567, -123456.7, 1e100, 1e-100, 0.25};
    for (double v : values) {
        CExtString s;
        s.SetDouble(v, 8);
        // The tolerance is relative because eight characters hold few digits next to a long
        // exponent: -123456.7 is written as "-1.235E5", which is off by about 0.00035 of the
        // value. For 0.0 the tolerance is 0, so it must come back exactly.
        EXPECT_NEAR(s.ToDouble(), v, std::fabs(v) * 1e-3) << s.c_str();
    }
    for (const char* special : {"NaN", "-Inf", "+Inf"}) {
        CExtString s;
        // Goes from text to number and back to text, so parsing and writing must agree on the
        // spelling of the special values.
        s.SetDouble(CExtString(special).ToDouble(), 8);
        EXPECT_EQ(s, special);
    }
}

TEST(ExtStringNumbers, ExponentLetterReplacesTheE) {
    CExtString s;
    EXPECT_EQ(s.SetDouble(1234567, 8, 'D'), "1.2346D6");
    // A text without an exponent has no letter to replace, so 'D' changes nothing here.
    EXPECT_EQ(s.SetDouble(1.5, 8, 'D'), "1.500000");
    // "ERR" is a fixed text, not an exponent form.
    EXPECT_EQ(s.SetDouble(1e100, 4, 'D'), "ERR");
}

TEST(ExtStringNumbers, WidthBelowFourShowsTheMessageAndLeavesTheStringEmpty) {
    std::vector<std::string> shown;
    // The sink is set on the class and not on one string, so it receives messages from whichever
    // string reports one.
    CExtString::SetMessageSink([&](const char* text) { shown.emplace_back(text); });
    CExtString s("12");
    s.SetDouble(1.5, 3);
    // Must be removed before the test ends: the lambda refers to the local vector, which is gone
    // afterwards. Doing it ahead of the ASSERT covers the early return as well.
    CExtString::SetMessageSink(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    // ASSERT rather than EXPECT, because the next check reads shown[0], which does not exist when
    // no message came.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Minimum String Length is 4 for error handling!");
}

// A float holds only seven to eight meaningful decimal digits. The places after the eighth are
// filled with zeros, so a wide field does not show the digits that appear when the float is
// widened to a double.
TEST(ExtStringNumbers, SetFloatKeepsEightSignificantDigits) {
    CExtString s;
    EXPECT_EQ(s.SetFloat(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(s.SetFloat(1.5f), "1.500000");
    // 0.1f is 0.100000001490116... as a double.
    EXPECT_EQ(s.SetFloat(0.1f, 12), "0.1000000000");
    // The eight kept characters end just before the exponent letter, which must survive.
    EXPECT_EQ(s.SetFloat(1.2345e-5f, 11), "1.234500E-5");
}

// Numbers are right-aligned with blanks, and one that does not fit gives "Error" instead of a cut
// text. The sign takes a place: 12345678 fits in 8 characters, -12345678 needs 9. The smallest int
// and long are included because their positive counterparts do not exist in the same type.
TEST(ExtStringNumbers, IntegerTexts) {
    struct {
        long value;
        int width;
        const char* text;
    } cases[] = {
        {42, 8, "      42"},
        {-42, 8, "     -42"},
        {0, 8, "       0"},
        {12345678, 8, "12345678"},
        {123456789, 8, "Error"},
        {-12345678, 8, "Error"},
        {std::numeric_limits<int>::min(), 11, "-2147483648"},
        {std::numeric_limits<int>::min(), 10, "Error"},
        {std::numeric_limits<long>::min(), 20, "-9223372036854775808"},
        {5, 0, "Error"},
        {5, -3, "Error"},
    };
    for (const auto& c : cases) {
        CExtString s("x");
        EXPECT_EQ(s.SetLong(c.value, c.width), c.text) << c.value;
        // SetInt is tried only with values an int can hold; the cast would turn the others into
        // different numbers and the expected text would not apply.
        if (c.value >= std::numeric_limits<int>::min() && c.value <= std::numeric_limits<int>::max()) {
            EXPECT_EQ(s.SetInt(static_cast<int>(c.value), c.width), c.text) << c.value;
        }
    }
}

// Leading zeros are not significant: 0.012345 with 4 digits is "0.01235". A number with more
// integer digits than allowed takes the exponent form, so 12345.6 with 4 digits is "1.235E4". The
// smallest double, 4.9e-324, is written like zero.
TEST(ExtStringNumbers, SignificantDigitTexts) {
    struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {12345.6, 4, "1.235E4"},   {0.000123, 4, "1.230E-4"}, {123.4, 3, "123."}, {12.345, 4, "12.35"},
        {0.012345, 4, "0.01235"},  {12.3, 2, "12"},           {0.0, 3, "0.000"},  {4.9e-324, 3, "0.000"},
        {-12345.6, 4, "-1.235E4"}, {kNaN, 4, "NaN"},          {-kInf, 4, "-Inf"}, {5.0, 1, "5"},
    };
    for (const auto& c : cases) {
        CExtString s;
        EXPECT_EQ(s.SetDoubleSignificant(c.value, c.digits, 'E'), c.text) << c.value;
    }
    CExtString s;
    EXPECT_EQ(s.SetDoubleSignificant(12345.6, 4, 'D'), "1.235D4");
    EXPECT_EQ(s.SetFloatSignificant(std::numeric_limits<float>::infinity(), 4), "+Inf");
    // More than eight digits of a float keep eight: 0.1f is 0.100000001490116...
    EXPECT_EQ(s.SetFloatSignificant(0.1f, 12), "0.100000000000");
}

// Digits after the n-th significant one become zeros while the length stays the same: "123456.789"
// with 3 gives "123000.000". Leading zeros are not counted, and nothing from the stop character on
// is changed, so the 7 in "1.23456E7" survives.
TEST(ExtStringNumbers, LimitSignificantDigits) {
    struct {
        const char* text;
        int n;
        char stop;
        const char* result;
    } cases[] = {
        {"#123456", 2, 'E', "#123456"},
        {"0.000123456", 3, 'E', "0.000123000"},
        {"123456.789", 3, 'E', "123000.000"},
        {"1.23456E7", 3, 'E', "1.23000E7"},
        {"-0.0E5", 3, 'E', "-0.0E5"},
        {"12E345", 4, 'E', "12E345"},
        {"12", 5, 'E', "12"},
    };
    for (const auto& c : cases) {
        CExtString s(c.text);
        EXPECT_EQ(s.LimitSignificantDigits(c.n, c.stop), c.result) << c.text;
    }
}

// The E goes in front of a sign that stands between two digits, as in "1.234-3". A leading sign,
// one after a blank or an exponent letter, and one with no digit behind it leave the text as it
// was.
TEST(ExtStringNumbers, NormalizeExponent) {
    struct {
        const char* text;
        const char* result;
    } cases[] = {{"1.234-3", "1.234E-3"},
                 {"12+4", "12E+4"},
                 {"1.5E-3", "1.5E-3"},
                 {"-7", "-7"},
                 {"a -1", "a -1"},
                 {"1-", "1-"},
                 {"", ""},
                 {"1.5e+3", "1.5e+3"}};
    for (const auto& c : cases) {
        CExtString s(c.text);
        EXPECT_EQ(s.NormalizeExponent(), c.result) << c.text;
    }
}

TEST(ExtStringNumbers, ToDoubleReadsLeadingNumbers) {
    CExtString s("1.234-3");
    EXPECT_DOUBLE_EQ(s.ToDouble(), 0.001234);
    EXPECT_EQ(s, "1.234E-3");

    struct {
        const char* text;
        double value;
    } cases[] = {{"  2.5", 2.5},    {"abc", 0.0},   {"", 0.0},       {"ERR", 0.0},
                 {"+3.5x", 3.5},    {"-.5", -0.5},  {"+-3", 0.0},    {"1e999", kInf},
                 {"-1e999", -kInf}, {"+Inf", kInf}, {"-Inf", -kInf}, {"1e-999", 0.0}};
    for (const auto& c : cases) {
        CExtString t(c.text);
        EXPECT_EQ(t.ToDouble(), c.value) << c.text;
    }
    // Kept out of the table because NaN is unequal to itself, so EXPECT_EQ could not succeed.
    EXPECT_TRUE(std::isnan(CExtString("NaN").ToDouble()));
    // Only the first 32 characters count.
    CExtString longText(std::string(31, ' ') + "75");
    // 31 blanks and the 7 make up the 32 characters; the 5 is the 33rd and is ignored.
    EXPECT_EQ(longText.ToDouble(), 7.0);
}

// Converting a double beyond the float range with a plain cast is undefined in C++, so the
// expected result is pinned as infinity with the matching sign.
TEST(ExtStringNumbers, ToFloatSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(CExtString("2.5").ToFloat(), 2.5f);
    EXPECT_EQ(CExtString("1e300").ToFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(CExtString("-1e300").ToFloat(), -std::numeric_limits<float>::infinity());
}

TEST(ExtStringNumbers, IntegerParsing) {
    // 40 characters in all. ToLong answers 0 for this text while ToInt reads 42, so the two cannot
    // be exchanged for heavily padded input.
    CExtString padded(CString(std::string("42") + std::string(38, ' ')));
    EXPECT_EQ(padded.ToLong(), 0);
    EXPECT_EQ(padded.ToInt(), 42);

    // ToLong reads the same texts into a wider range.
    struct {
        // The long rows separate the two ranges: 99999999999 is too big for an int, which stops at
        // its maximum, but fits a long. Twenty nines exceed both, and both stop at their own
        // limit.
        const char* text;
        int intValue;
        long longValue;
    } cases[] = {
        {"  -17x", -17, -17},
        {"+8", 8, 8},
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648L},
        {"99999999999", std::numeric_limits<int>::max(), 99999999999L},
        {"-99999999999", std::numeric_limits<int>::min(), -99999999999L},
        {"99999999999999999999", std::numeric_limits<int>::max(), std::numeric_limits<long>::max()},
        {"-99999999999999999999", std::numeric_limits<int>::min(), std::numeric_limits<long>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(CExtString(c.text).ToInt(), c.intValue) << c.text;
        EXPECT_EQ(CExtString(c.text).ToLong(), c.longValue) << c.text;
    }
}

// Gives two decimals, or an empty text when there is no amount to show: 0.01 is the smallest one
// kept here, while 0.005, negative numbers, NaN and plain words come out empty.
TEST(ExtStringNumbers, FormatAmount) {
    struct {
        const char* text;
        const char* result;
    } cases[] = {{"12.345", "12.35"}, {"0.005", ""},    {"-5", ""}, {"1234567.891", "1234567.89"},
                 {"abc", ""},         {"0.01", "0.01"}, {"NaN", ""}};
    for (const auto& c : cases) {
        CExtString s(c.text);
        EXPECT_EQ(s.FormatAmount(), c.result) << c.text;
    }
}

// Switches LC_NUMERIC to a locale with a decimal comma: an installed one, else one compiled into the
// test's own folder with localedef. False when neither is possible.
bool UseDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // setlocale returns null for a locale that is not installed and leaves the current one in
        // force, so the next name can simply be tried.
        if (std::setlocale(LC_NUMERIC, name)) return true;
    }
    const std::string dir = zem::testing::TestEnvironment::TempFolder().string();
    const std::string target = dir + "/de_DE.UTF-8";
    // The spawn call takes an array of non-const pointers that must end with a null pointer, hence
    // the casts and the last entry.
    char* argv[] = {const_cast<char*>("localedef"),
                    const_cast<char*>("-i"),
                    const_cast<char*>("de_DE"),
                    const_cast<char*>("-f"),
                    const_cast<char*>("UTF-8"),
                    const_cast<char*>(target.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Waiting makes sure the locale has been written before it is looked up. The exit status is
    // not evaluated; whether setlocale accepts the result decides.
    if (waitpid(pid, &status, 0) != pid) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // LOCPATH has to be set first, since the C library looks there for the freshly compiled
    // locale.
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(ExtStringNumbers, TextsUseADecimalPointInEveryLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
    const std::string saved = previous ? previous : "C";
    if (!UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    ASSERT_EQ(StringPrintf("%.1f", 1.5), "1,5");  // the locale is really in force

    // Writing and parsing both happen while the decimal comma is in force. FormatAmount covers
    // both directions, as it reads "1234.5" and writes it back.
    CExtString s;
    s.SetDouble(1.5);
    CExtString big;
    big.SetDouble(1234567);
    CExtString sig;
    sig.SetDoubleSignificant(12.345, 4);
    CExtString amount("1234.5");
    amount.FormatAmount();
    CExtString t("2.25");
    const double parsed = t.ToDouble();
    CExtString huge("1e999");
    const double saturated = huge.ToDouble();

    // Restored before the comparisons, which only look at results already produced under the other
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ::unsetenv("LOCPATH");
    EXPECT_EQ(s, "1.500000");
    EXPECT_EQ(big, "1.2346E6");
    EXPECT_EQ(sig, "12.35");
    EXPECT_EQ(amount, "1234.50");
    EXPECT_EQ(parsed, 2.25);
    EXPECT_EQ(saturated, kInf);
}

// ---- Searching

TEST(ExtStringSearch, ForwardAndBackward) {
    CExtString s("abAB");
    EXPECT_EQ(s.FindNoCase('B', 0), 1);
    // The second argument is the index where the search starts: from 2 the 'b' at index 1 is
    // passed over and the 'B' at 3 is found.
    EXPECT_EQ(s.FindNoCase('b', 2), 3);
    EXPECT_EQ(s.FindNoCase('z', 0), -1);
    EXPECT_EQ(s.Find('a', 9), -1);
    EXPECT_EQ(s.Find("AB", 1), 2);
    EXPECT_EQ(CExtString("xABab").FindNoCase("ab", 1), 1);
    EXPECT_EQ(CExtString("xABab").FindNoCase("ab", 2), 3);

    CExtString r("abxab");
    // -1 searches from the end, and so does a start beyond the end such as 99. A start of 2 leaves
    // out the match at 3 and finds the one at 0.
    EXPECT_EQ(r.ReverseFind("ab", -1), 3);
    EXPECT_EQ(r.ReverseFind("ab", 2), 0);
    EXPECT_EQ(r.ReverseFind("ab", 99), 3);
    EXPECT_EQ(r.ReverseFind("abc", -1), -1);  // never compares past the end
    EXPECT_EQ(r.ReverseFind("", -1), -1);
    EXPECT_EQ(CExtString().ReverseFind("a", -1), -1);
    EXPECT_EQ(r.ReverseFindNoCase("XA", -1), 2);
    EXPECT_EQ(r.ReverseFindNoCase('B', -1), 4);
    EXPECT_EQ(r.ReverseFindNoCase('A', 2), 0);
}

// ---- Editing

TEST(ExtStringEdit, InsertDeleteReplace) {
    struct {
        const char* text;
        std::function<void(CExtString&)> edit;
        const char* result;
    } cases[] = {
        {"abc", [](CExtString& s) { s.Insert(5, "ab"); }, "abc  ab"},
        {"abc", [](CExtString& s) { s.Insert(1, ""); }, "abc"},
        {"abc", [](CExtString& s) { s.Insert(1, 'X'); }, "aXbc"},
        {"abc", [](CExtString& s) { s.Insert(-3, "x"); }, "xabc"},
        {"abcd", [](CExtString& s) { s.Delete(1, -1); }, "a"},
        {"abcd", [](CExtString& s) { s.Delete(9, 2); }, "abcd"},
        {"abcd", [](CExtString& s) { s.Delete(1, std::numeric_limits<int>::max()); }, "a"},
        {"abcd", [](CExtString& s) { s.Delete(1, 2); }, "ad"},
        {"abcd", [](CExtString& s) { s.Replace(1, 2, "XYZ"); }, "aXYZd"},
        {"ab", [](CExtString& s) { s.Replace(4, 1, "Z"); }, "ab  Z"},
        {"ab", [](CExtString& s) { s.PadRight(5, '.'); }, "ab..."},
        {"abcdef", [](CExtString& s) { s.PadRight(3); }, "abcdef"},
        {" \t ab c \r\n", [](CExtString& s) { s.Trim(); }, "ab c"},
        {"a    b  c ", [](CExtString& s) { s.CollapseBlanks(); }, "a b c "},
        {"a\tb\x01"
         "c\xC3\xA9\x7F",
         [](CExtString& s) { s.ControlCharsToBlanks(); }, "a b c  \x7F"},
    };
    // The rows fix the limits of the positions. Inserting or replacing past the end fills the gap
    // with blanks, and a negative insert position means the beginning. A delete count of -1 or the
    // largest int removes the rest. The literal with "\x01" is split in two because a following c
    // would be read as another hex digit.
    for (const auto& c : cases) {
        CExtString s(c.text);
        c.edit(s);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

TEST(ExtStringEdit, ReplaceAllNeverSearchesInsertedText) {
    CExtString s("aba");
    // The replacement contains the searched text, so a search that looked at inserted text would
    // never finish. The result counts replacements, here 2.
    EXPECT_EQ(s.ReplaceAll("a", "aa", true), 2);
    EXPECT_EQ(s, "aabaa");

    CExtString once("aba");
    // With false as the last argument only the first match is replaced.
    EXPECT_EQ(once.ReplaceAll("a", "b", false), 1);
    EXPECT_EQ(once, "bba");

    CExtString empty("abc");
    // An empty search text matches nothing and leaves the string alone.
    EXPECT_EQ(empty.ReplaceAll("", "x", true), 0);
    EXPECT_EQ(empty.ReplaceAllNoCase("", "x", true), 0);
    EXPECT_EQ(empty, "abc");

    CExtString noCase("aBcAbab");
    EXPECT_EQ(noCase.ReplaceAllNoCase("AB", "x", true), 3);
    EXPECT_EQ(noCase, "xcxx");

    CExtString grow("aAb");
    EXPECT_EQ(grow.ReplaceAllNoCase("a", "AA", true), 2);
    EXPECT_EQ(grow, "AAAAb");
}

// ---- Fields and tokens

TEST(ExtStringFields, FieldsAndCounts) {
    EXPECT_EQ(CExtString("").GetFieldCount(','), 1);
    // The count is the number of separators plus one, so a trailing comma adds an empty last field
    // and an empty text has one field.
    EXPECT_EQ(CExtString("a,b,").GetFieldCount(','), 3);
    EXPECT_EQ(CExtString("a,b,").GetField(2, ','), "");
    EXPECT_EQ(CExtString("a,b").GetField(5, ','), "");
    EXPECT_EQ(CExtString("a,b").GetField(1, ','), "b");
    EXPECT_EQ(CExtString("a,b").GetField(-1, ','), "");
    EXPECT_EQ(CExtString("a::b::c").GetField(1, "::"), "b");
    EXPECT_EQ(CExtString("a::b::c").GetField(2, "::"), "c");
    EXPECT_EQ(CExtString("a::b::c").GetFieldCount("::"), 3);
    // Separators are taken from the left without overlapping: the first two colons separate, the
    // third belongs to the second field.
    EXPECT_EQ(CExtString("a:::b").GetFieldCount("::"), 2);
    // An empty separator never splits, so the whole text is field 0.
    EXPECT_EQ(CExtString("abc").GetField(0, ""), "abc");
    EXPECT_EQ(CExtString("abc").GetFieldCount(""), 1);
}

TEST(ExtStringFields, GetBetween) {
    CExtString s("x<a>y<b>z<c");
    EXPECT_EQ(s.GetBetween(0, "<", ">"), "a");
    EXPECT_EQ(s.GetBetween(1, "<", ">"), "b");
    // The third "<" is there, but no ">" follows it; a pair without its end gives an empty text,
    // just like an index past the last pair.
    EXPECT_EQ(s.GetBetween(2, "<", ">"), "");  // no closing text
    EXPECT_EQ(s.GetBetween(3, "<", ">"), "");
    EXPECT_EQ(s.GetBetween(0, "[", "]"), "");
    EXPECT_EQ(s.GetBetween(0, "", ">"), "");
}

TEST(ExtStringTokens, RunsToTheEndAndStaysThere) {
    CExtString s("x,y");
    EXPECT_EQ(s.GetFirstToken(','), "x");
    EXPECT_EQ(s.GetNextToken(','), "y");
    EXPECT_EQ(s.GetNextToken(','), "");
    EXPECT_EQ(s.GetNextToken(','), "");
    // A new tokenization starts again.
    EXPECT_EQ(s.GetFirstToken(','), "x");

    // The delimiter may change from call to call, because each call goes on from the reached
    // position and the text is not split in advance.
    CExtString mixed("a,b;c,d");
    EXPECT_EQ(mixed.GetFirstToken(','), "a");
    EXPECT_EQ(mixed.GetNextToken(';'), "b");
    EXPECT_EQ(mixed.GetNextToken(','), "c");
    EXPECT_EQ(mixed.GetNextToken(','), "d");

    CExtString trailing("a,");
    EXPECT_EQ(trailing.GetFirstToken(','), "a");
    // The empty token after the last comma looks the same as the end, so the returned text alone
    // cannot tell them apart.
    EXPECT_EQ(trailing.GetNextToken(','), "");
    EXPECT_EQ(trailing.GetNextToken(','), "");
}

TEST(ExtStringTokens, StateBelongsToTheText) {
    CExtString fresh("p;q");
    EXPECT_EQ(fresh.GetNextToken(';'), "p");  // a new string starts at its beginning

    CExtString s("x,y,z");
    EXPECT_EQ(s.GetFirstToken(','), "x");
    CExtString copy;
    copy = s;
    // The copy takes over the position reached so far. After that the two run separately: both
    // still return "y", although the copy asked first.
    EXPECT_EQ(copy.GetNextToken(','), "y");
    EXPECT_EQ(s.GetNextToken(','), "y");

    s.Insert(0, "w,");  // any change ends the running tokenization
    EXPECT_EQ(s.GetNextToken(','), "");

    s = "m,n";  // a new text starts again
    EXPECT_EQ(s.GetNextToken(','), "m");

    // Shrinking the text behind the tokenizer's back never reads past it.
    CExtString shrunk("aaaa,bbbb,cccc");
    EXPECT_EQ(shrunk.GetFirstToken(','), "aaaa");
    // str() hands out the underlying text directly. The next token would have begun at index 5,
    // but only 2 characters are left.
    shrunk.str().resize(2);
    EXPECT_EQ(shrunk.GetNextToken(','), "");
}

}  // namespace

TEST(ExtStringSort, StringsSortByUnsignedByteCodesWithCaseAndTakeAnotherOrder) {
    CStringArray strings;
    for (const char* s : {"b", "\xc3\xa9tage", "B", "a", "A-2", "A-10", ""}) strings.Add(s);
    SortStrings(strings);
    std::vector<std::string> sorted;
    for (const CString& s : strings) sorted.push_back(s.str());
    // Plain byte order, not numeric or alphabetical: "A-10" comes before "A-2" because '1' is
    // below '2', and "B" (66) before "a" (97). The accented text starts with byte 0xC3, which is
    // 195 unsigned and sorts last; as a signed char it would be negative and come first.
    EXPECT_EQ(sorted, (std::vector<std::string>{"", "A-10", "A-2", "B", "a", "b", "\xc3\xa9tage"}));
    EXPECT_LT(CompareStrings("z", "\xc3\xa9"), 0);
    EXPECT_EQ(CompareStrings("Sheet", "Sheet"), 0);

    // Swapping the arguments reverses the order, so the former last string is now first and the
    // empty one last.
    SortStrings(strings, [](const CString& a, const CString& b) { return CompareStrings(b, a); });
    EXPECT_EQ(strings[0].str(), "\xc3\xa9tage");
    EXPECT_EQ(strings[strings.GetUpperBound()].str(), "");
}
