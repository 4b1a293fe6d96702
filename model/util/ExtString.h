#pragma once

#include <functional>

#include "platform/base/String.h"

// The string of the text helpers: the framework's string with positional edits, fields, a running
// tokenizer and the fixed-width number texts that the collaboration XML and the record files carry.
// Numbers are written and read in the C locale, whatever the user's locale.
class CExtString : public CString {
public:
    static constexpr const char* kNaN = "NaN";
    static constexpr const char* kMinusInf = "-Inf";
    static constexpr const char* kPlusInf = "+Inf";

    CExtString() = default;
    CExtString(const char* text) : CString(text) {}     // NOLINT: implicit like the framework's
    CExtString(const CString& text) : CString(text) {}  // NOLINT
    CExtString(const CExtString&) = default;
    CExtString& operator=(const CExtString&) = default;
    // A new text starts a new tokenization at its beginning.
    CExtString& operator=(const char* text);
    CExtString& operator=(const CString& text);

    // Searching. Positions count bytes from 0; -1 is "not found"; a start past the end finds nothing.
    using CString::ReverseFind;
    int Find(char ch, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int FindNoCase(char ch, int start = 0) const;
    int FindNoCase(const char* text, int start = 0) const;
    // Backwards from start (-1, or at or past the end: from the last character).
    int ReverseFind(const char* text, int start = -1) const;
    int ReverseFindNoCase(const char* text, int start = -1) const;
    int ReverseFindNoCase(char ch, int start = -1) const;

    // Editing; every operation returns the string itself.
    using CString::Trim;
    CExtString& Insert(int position, const char* text);
    CExtString& Insert(int position, char ch);
    CExtString& Delete(int position, int count = 1);
    CExtString& Replace(int position, int count, const char* text);
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    CExtString& PadRight(int length, char ch = ' ');
    CExtString& Trim();
    CExtString& CollapseBlanks();
    CExtString& ControlCharsToBlanks();
    // Returns the number of replacements; an inserted text is never searched again.
    int ReplaceAll(const char* oldText, const char* newText, bool all = true);
    int ReplaceAllNoCase(const char* oldText, const char* newText, bool all = true);

    // Fields from 0; past the last field an empty text.
    CExtString GetField(int n, char delimiter) const;
    CExtString GetField(int n, const char* delimiter) const;
    // Guards against the (delimiter, index) order, which would otherwise convert silently.
    CExtString GetField(char, int) const = delete;
    int GetFieldCount(char delimiter) const;
    int GetFieldCount(const char* delimiter) const;
    CExtString GetBetween(int n, const char* opening, const char* closing) const;
    CExtString GetFirstToken(char delimiter);
    CExtString GetNextToken(char delimiter);

    // Number texts. Every setter first empties the string.
    CExtString& SetInt(int value, int width = 8);
    CExtString& SetLong(long value, int width = 8);
    CExtString& SetDouble(double value, int width = 8, char exponent = 'E');
    CExtString& SetFloat(float value, int width = 8, char exponent = 'E');
    CExtString& SetDoubleSignificant(double value, int digits, char exponent = 'E');
    CExtString& SetFloatSignificant(float value, int digits, char exponent = 'E');
    CExtString& LimitSignificantDigits(int n, char stop);
    CExtString& FormatAmount();
    CExtString& NormalizeExponent();

    // Parsing never fails: a text without a number gives 0. ToFloat and ToDouble normalise the exponent
    // of the string itself first.
    int ToInt() const;
    long ToLong() const;
    float ToFloat();
    double ToDouble();

    // The message of a width below 4 goes to the application's message service once it installs itself
    // here; until then it is written to standard error.
    using MessageSink = std::function<void(const char* text)>;
    static void SetMessageSink(MessageSink sink);

private:
    void EndTokenizing();
    CExtString& SetIntegerText(long long value, int width);

    // Tokenizer state as positions into the text; -1 for "none".
    int m_nTokenDelimiter = -1;  // the delimiter found by the last step
    int m_nTokenNext = 0;        // where the next token starts; -1 once the end was reached
    int m_nTokenStart = -1;      // where the token last returned started
};

// Two strings by their byte codes, unsigned, case-sensitively: below 0, 0 or above 0 as strcmp.
int CompareStrings(const CString& a, const CString& b);
// Sorts the strings in place by the comparison (below 0: the first comes first); equal strings may
// change places.
void SortStrings(CStringArray& strings, int (*compare)(const CString&, const CString&) = CompareStrings);
