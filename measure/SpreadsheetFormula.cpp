/*
 * Rewrites R1C1 references as A1 ones by scanning the formula once and copying whatever is not a
 * complete reference. ReadPart resolves first the row and then the column to 0-based positions,
 * and ColumnLetters spells the column. A separate test tells numeric text from other text.
 */
#include "measure/SpreadsheetFormula.h"

#include <cctype>
#include <cmath>

#include "measure/UnitsOfMeasure.h"

namespace measure {

namespace {

// One part of a reference after R or C: "[n]" relative, digits absolute (1-based), nothing the same line.
bool ReadPart(const std::string& f, size_t& i, int here, int& out) {
    if (i < f.size() && f[i] == '[') {
        size_t j = i + 1;
        bool negative = false;
        if (j < f.size() && (f[j] == '-' || f[j] == '+')) negative = f[j++] == '-';
        long v = 0;
        const size_t digits = j;
        // The cap stops the value before it can overflow; digits left over then fail the check for
        // the closing bracket.
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])) && v < 1000000)
            v = v * 10 + (f[j++] - '0');
        if (j == digits || j >= f.size() || f[j] != ']') return false;
        out = here + int(negative ? -v : v);
        i = j + 1;
        return true;
    }
    if (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) {
        long v = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && v < 1000000)
            v = v * 10 + (f[i++] - '0');
        out = int(v) - 1;
        return true;
    }
    out = here;
    return true;
}

}  // namespace

std::string ColumnLetters(int column) {
    std::string letters;
    // Letters have no zero digit, hence the c - 1: column 27 gives c = 28, so B, then c = 1, so A:
    // AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters;
}

std::string R1C1ToA1(const std::string& formula, int row, int column) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < formula.size();) {
        const char ch = formula[i];
        if (ch == '"') quoted = !quoted;
        const bool startsReference = !quoted && (ch == 'R' || ch == 'r') &&
                                     (i == 0 || !std::isalpha(static_cast<unsigned char>(formula[i - 1])));
        if (startsReference) {
            size_t j = i + 1;
            int r = 0, c = 0;
            // Both parts must parse and no letter or digit may follow, so the R of ROUND is copied
            // as it stands.
            if (ReadPart(formula, j, row, r) && j < formula.size() &&
                (formula[j] == 'C' || formula[j] == 'c')) {
                ++j;
                if (ReadPart(formula, j, column, c) &&
                    (j >= formula.size() || !std::isalnum(static_cast<unsigned char>(formula[j])))) {
                    if (r < 0 || c < 0) return {};
                    // In a formula at row 5, column 2, R[-3]C resolves to row 2 and becomes C3.
                    out += ColumnLetters(c) + FormatC("%d", r + 1);
                    i = j;
                    continue;
                }
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

bool IsPlainNumber(const std::string& text) {
    double v = 0;
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
        std::isspace(static_cast<unsigned char>(text.back())))
        return false;
    // Text that parses to an infinity or NaN is not a plain number.
    return ParseNumber(text, v) && std::isfinite(v);
}

}  // namespace measure
