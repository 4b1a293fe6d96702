/*
 * Checks the helpers that move takeoff formulas and cells into a spreadsheet: relative references
 * to A1 form, column numbers to letters, and the test for plain numbers.
 */
#include <gtest/gtest.h>

#include "measure/SpreadsheetFormula.h"

using namespace measure;

TEST(SpreadsheetFormula, RelativeReferencesBecomeA1AtTheCellsPlace) {
    struct Case {
        const char* formula;
        int row, column;
        const char* a1;
    };
    // Rows and columns count from 0 while A1 rows count from 1. At row 5, R[-3] is index 2,
    // written as row 3.
    const Case cases[] = {
        {"=sum(R[-3]C:R[-1]C)", 5, 2, "=sum(C3:C5)"},
        {"=sumif(R[-4]C[1]:R[-1]C[1],\"Item\",R[-4]C:R[-1]C)", 23, 2, "=sumif(D20:D23,\"Item\",C20:C23)"},
        {"=sumif(R[-2]C[1]:R[-1]C[1],\"RC Rack R[1]C\",R[-2]C:R[-1]C)", 9, 27,
         "=sumif(AC8:AC9,\"RC Rack R[1]C\",AB8:AB9)"},  // quoted names stay as they are
        {"=R1C1+R[0]C[-1]", 0, 1, "=A1+A1"},
        {"=sum(R[-3]C:R[-1]C)", 1, 0, ""},  // above the first row
    };
    for (const Case& c : cases) EXPECT_EQ(R1C1ToA1(c.formula, c.row, c.column), c.a1) << c.formula;
    EXPECT_EQ(ColumnLetters(0), "A");
    EXPECT_EQ(ColumnLetters(25), "Z");
    EXPECT_EQ(ColumnLetters(26), "AA");
    // One and two letters cover 26 + 676 = 702 columns, so index 701 is the last with two.
    EXPECT_EQ(ColumnLetters(701), "ZZ");
    EXPECT_EQ(ColumnLetters(702), "AAA");
}

TEST(SpreadsheetFormula, PlainNumbersAreTheOnlyCellsThatMayStartWithASign) {
    for (const char* n : {"-2", "+1", "-12.5", "40.00000", "1e-3"}) EXPECT_TRUE(IsPlainNumber(n)) << n;
    // The whole text must be a finite number: leading spaces, units, sums, inf and nan all fail.
    for (const char* t : {"", "-", "-2+3", "=1", "@1", "- 2", " 1", "-inf", "nan", "1,5", "-2 ft"})
        EXPECT_FALSE(IsPlainNumber(t)) << t;
}
