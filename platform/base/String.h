/*
 * Declares a byte string that converts to and from const char*, a growable array of such strings,
 * and the free functions for formatting and case-insensitive comparison that the string's methods
 * build on. Each class owns its contents through one standard container, so copying an object
 * copies its text. They treat bad positions differently: the string tolerates them, while the
 * array's element access throws. Pointers, references and iterators they hand out should not be
 * kept across a change to the object.
 */
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
// Lets the compiler check arguments against the format string. Member functions count the implicit
// this as argument 1, hence (2, 3) on Format but (1, 2) on StringPrintf.
#define ZEM_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZEM_PRINTF(fmt, args)
#endif

// The framework's string: a byte string holding UTF-8. Positions and lengths count bytes; the Find family
// returns -1 for "not found". Out-of-range positions are clamped the way the framework clamps them, never
// undefined. Case operations touch ASCII letters only, so UTF-8 sequences pass through unchanged.
class CString {
public:
    CString() = default;
    // Null becomes the empty string, and copying stops at the first NUL; text with embedded NULs
    // needs the length, std::string or string_view constructor.
    CString(const char* text) : m_s(text ? text : "") {}  // NOLINT: implicit like the framework's
    CString(const char* text, int length);
    // Taken by value and moved, so a temporary such as a substr result is not copied again.
    CString(std::string text) : m_s(std::move(text)) {}  // NOLINT
    CString(std::string_view text) : m_s(text) {}        // NOLINT
    // Explicit, so a single char does not silently turn into a string. A repeat of 0 or less gives
    // an empty string.
    explicit CString(char ch, int repeat = 1);

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    // Returns a copy of the byte, or '\0' when out of range, so s[i] cannot be assigned to; SetAt
    // does the writing.
    char operator[](int index) const { return GetAt(index); }

    // The pointer lasts only until the string is changed or destroyed. No conversion happens for
    // variadic arguments, so pass GetString() for a %s.
    operator const char*() const { return m_s.c_str(); }  // NOLINT: the framework converts implicitly
    const char* GetString() const { return m_s.c_str(); }
    const char* c_str() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    // Gives direct write access to the buffer, without the clamping that the methods apply.
    std::string& str() { return m_s; }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* charSet) const;
    CString SpanExcluding(const char* charSet) const;

    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    CString& Trim();
    CString& Trim(char target);
    CString& Trim(const char* targets);
    CString& TrimLeft();
    CString& TrimLeft(char target);
    CString& TrimLeft(const char* targets);
    CString& TrimRight();
    CString& TrimRight(char target);
    CString& TrimRight(const char* targets);

    void Format(const char* format, ...) ZEM_PRINTF(2, 3);
    void AppendFormat(const char* format, ...) ZEM_PRINTF(2, 3);
    // Takes a list the caller has started and must still end; its contents may be used up
    // afterwards.
    void FormatV(const char* format, va_list args);

    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    // The next token after position start, skipping leading delimiters; start becomes -1 at the end.
    CString Tokenize(const char* delimiters, int& start) const;

    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    CString& operator=(const char* text) { m_s = text ? text : ""; return *this; }
    CString& operator=(const std::string& text) { m_s = text; return *this; }
    CString& operator+=(const CString& other) { m_s += other.m_s; return *this; }
    // Null appends nothing.
    CString& operator+=(const char* text) { if (text) m_s += text; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
    // Without the char overloads, s + 'x' would convert s to const char* and advance that pointer
    // by 120 bytes instead of appending.
    friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
    friend CString operator+(char a, const CString& b) { return CString(a + b.m_s); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // The const char* overloads are exact matches; without them s == "x" would be ambiguous
    // between converting the literal to CString and comparing raw pointers. Null equals the empty
    // string.
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
    // Orders by unsigned byte value and is case-sensitive, so "B" comes before "a"; CompareNoCase
    // gives the other order.
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_s < a.m_s; }
    friend bool operator<=(const CString& a, const CString& b) { return !(b.m_s < a.m_s); }
    friend bool operator>=(const CString& a, const CString& b) { return !(a.m_s < b.m_s); }

private:
    // May contain NULs: GetLength counts past them, while readers of the C pointer stop at the
    // first one.
    std::string m_s;
};

// ASCII-only case-insensitive comparison, the rule for section, key and file-name matching.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// printf into a std::string; the one formatting helper beneath every Format.
std::string StringPrintf(const char* format, ...) ZEM_PRINTF(1, 2);
std::string StringPrintfV(const char* format, va_list args);

// The framework's string array.
class CStringArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    // Gives -1 for an empty array, so a loop up to and including it runs zero times.
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    // Growing adds empty strings, shrinking drops items from the end, and a negative size clears
    // the array.
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }

    // at() throws std::out_of_range for a bad index. A negative one is caught too, since the cast
    // makes it a huge value.
    const CString& GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
    CString& ElementAt(int index) { return m_items.at(static_cast<size_t>(index)); }
    void SetAt(int index, const CString& value) { m_items.at(static_cast<size_t>(index)) = value; }
    const CString& operator[](int index) const { return GetAt(index); }
    CString& operator[](int index) { return ElementAt(index); }

    // Returns the new item's index, so the first Add gives 0.
    int Add(const CString& value) { m_items.push_back(value); return GetUpperBound(); }
    void SetAtGrow(int index, const CString& value);
    void InsertAt(int index, const CString& value, int count = 1);
    void RemoveAt(int index, int count = 1);
    void RemoveAll() { m_items.clear(); }
    int Append(const CStringArray& other);
    // Replaces the present contents, whereas Append keeps them.
    void Copy(const CStringArray& other) { m_items = other.m_items; }

    // The lowercase names let range-based for loops work; adding or removing items inside such a
    // loop can invalidate its iterators.
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CString> m_items;
};
