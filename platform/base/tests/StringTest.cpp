/*
 * Pins down the results of CString and CStringArray at their edges: positions out of range,
 * searches without a match, text outside ASCII, and tokens or elements that are missing. Each test
 * works on local objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "platform/base/String.h"

TEST(CString, ClampsOutOfRangePositionsLikeTheFramework) {
    CString s("abcdef");
    struct Case { CString got; const char* want; } cases[] = {
        {s.Mid(2), "cdef"},   {s.Mid(2, 2), "cd"},  {s.Mid(10), ""},     {s.Mid(-3, 2), "ab"},
        {s.Mid(4, 99), "ef"}, {s.Left(-1), ""},     {s.Left(99), "abcdef"}, {s.Right(2), "ef"},
        {s.Right(99), "abcdef"}, {s.Right(-2), ""},
    };
    // A negative start counts as 0 and does not shorten the count: Mid(-3, 2) gives ab.
    for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.want);
}

TEST(CString, FindReturnsMinusOneWhenAbsent) {
    CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 9), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    EXPECT_EQ(s.FindOneOf("cb"), 2);
}

TEST(CString, CaseAndTrimTouchOnlyAscii) {
    CString s("  \xC3\xA9t\xC3\xA9 Ab\t");
    s.Trim();
    EXPECT_EQ(s.str(), "\xC3\xA9t\xC3\xA9 Ab");
    s.MakeUpper();
    // The two-byte é stays in lower case, since only the ASCII letters are changed.
    EXPECT_EQ(s.str(), "\xC3\xA9T\xC3\xA9 AB");
    CString t("xxhixx");
    t.TrimLeft('x');
    EXPECT_EQ(t.str(), "hixx");
    t.TrimRight("x");
    EXPECT_EQ(t.str(), "hi");
    EXPECT_EQ(CString("ABC").CompareNoCase("abd"), -1);
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_EQ(CString("b").Compare("a"), 1);
}

TEST(CString, FormatHandlesLongOutput) {
    CString s;
    s.Format("%s-%05d-%.2f", std::string(300, 'x').c_str(), 42, 1.5);
    // The parts are 300 x, a dash, 00042, a dash and 1.50, so 311 characters; the last 11 follow
    // the x run.
    EXPECT_EQ(s.GetLength(), 300 + 1 + 5 + 1 + 4);
    EXPECT_EQ(s.Right(11).str(), "-00042-1.50");
}

TEST(CString, ReplaceDoesNotRescanInsertedText) {
    CString s("aaa");
    EXPECT_EQ(s.Replace("a", "aa"), 3);
    EXPECT_EQ(s.str(), "aaaaaa");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace('a', 'b'), 6);
    EXPECT_EQ(s.Remove('b'), 6);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, TokenizeSkipsEmptyTokens) {
    CString s(",a,,b,");
    int pos = 0;
    EXPECT_EQ(s.Tokenize(",", pos).str(), "a");
    EXPECT_EQ(s.Tokenize(",", pos).str(), "b");
    // With no token left the result is empty and pos becomes -1, which is how a loop tells the
    // end.
    EXPECT_EQ(s.Tokenize(",", pos).str(), "");
    EXPECT_EQ(pos, -1);
}

TEST(CStringArray, InsertAndRemoveClampToBounds) {
    CStringArray a;
    a.Add("x");
    a.InsertAt(0, "w");
    a.InsertAt(99, "z");
    // The array holds w, x, z here, so index 4 also creates an empty element at 3.
    a.SetAtGrow(4, "end");
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[0].str(), "w");
    EXPECT_EQ(a[2].str(), "z");
    EXPECT_TRUE(a[3].IsEmpty());
    // Only two elements remain from index 3, so the count of 10 is cut to 2.
    a.RemoveAt(3, 10);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_THROW(a.GetAt(3), std::out_of_range);
}
