#pragma once

// The information window's sums are written in relative R1C1 notation; files for spreadsheets that read
// only A1 references get the same ranges in A1 form.

#include <string>

namespace measure {

// The formula with every R1C1 reference made an A1 reference, for a formula standing at the 0-based row and
// column given. Quoted texts are left alone. Empty when a reference falls outside the sheet.
std::string R1C1ToA1(const std::string& formula, int row, int column);

// A1 column letters of a 0-based column: 0 A, 25 Z, 26 AA.
std::string ColumnLetters(int column);

// Whether a spreadsheet would read the text as a number (a leading sign, digits, a point, an exponent).
bool IsPlainNumber(const std::string& text);

}  // namespace measure
