/*
 * Implements a byte string and a string array as thin layers over std::string and std::vector.
 * Most positions and counts arrive as int and pass through Clamp, which turns them into offsets
 * inside the buffer, so slicing, inserting and deleting shorten a bad range instead of throwing.
 * Formatting funnels into StringPrintfV, and the Trim overloads all end in the two that take a
 * character set. Null character sets and comparison texts are read as empty text.
 */
#include "platform/base/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kWhitespace = " \t\r\n\v\f";

// Plain range tests avoid std::toupper, which depends on the locale and is undefined for most
// negative char values. UTF-8 bytes from 0x80 up fall in neither range and come back unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The negative test must come before the cast: -1 as size_t is the largest value and would clamp
// to limit, the end, instead of to 0.
size_t Clamp(int value, size_t limit) {
    if (value < 0) return 0;
    return std::min(static_cast<size_t>(value), limit);
}

}  // namespace

// Formats into a stack buffer first and allocates only when the text does not fit. vsnprintf
// reports the length without the NUL, so 255 bytes still fit in small while 256 take the second
// pass. A null format or a formatting error gives an empty string.
std::string StringPrintfV(const char* format, va_list args) {
    if (!format) return {};
    char small[256];
    va_list copy;
    // The first pass uses up the list it reads, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return {};
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
    // The extra byte holds the NUL that vsnprintf writes; the resize below drops it so that the
    // size counts text only.
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    return out;
}

std::string StringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StringPrintfV(format, args);
    va_end(args);
    return out;
}

// Bytes are compared as unsigned, so UTF-8 sequences sort after ASCII. Folding to lower case also
// fixes where punctuation goes: '_' (0x5F) sorts before every letter. When the common part
// matches, the shorter text comes first, so "abc" against "ABCD" gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Copies exactly length bytes, embedded NULs included, so the caller must have that many readable.
// Null text or a length of 0 or less leaves the string empty.
CString::CString(const char* text, int length) {
    if (text && length > 0) m_s.assign(text, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

char CString::GetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_s.size()) return '\0';
    return m_s[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index >= 0 && static_cast<size_t>(index) < m_s.size()) m_s[static_cast<size_t>(index)] = ch;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// The count is clamped to what remains after start, so Mid(3, 10) on "hello" gets start 3 and n 2
// and returns "lo". The one-argument form relies on this when it passes the full length.
CString CString::Mid(int first, int count) const {
    size_t start = Clamp(first, m_s.size());
    size_t n = Clamp(count, m_s.size() - start);
    return CString(m_s.substr(start, n));
}

CString CString::Left(int count) const { return CString(m_s.substr(0, Clamp(count, m_s.size()))); }

CString CString::Right(int count) const {
    size_t n = Clamp(count, m_s.size());
    return CString(m_s.substr(m_s.size() - n));
}

// If every byte is in the set, n is npos and substr returns the whole string. An empty set gives
// an empty result here, but the whole string in SpanExcluding.
CString CString::SpanIncluding(const char* charSet) const {
    size_t n = m_s.find_first_not_of(charSet ? charSet : "");
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* charSet) const {
    size_t n = m_s.find_first_of(charSet ? charSet : "");
    return CString(m_s.substr(0, n));
}

int CString::Find(char ch, int start) const {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= m_s.size()) return -1;
    size_t at = m_s.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Unlike the char overload, start may equal the length, because an empty sub is found at the end
// position.
int CString::Find(const char* sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) > m_s.size()) return -1;
    size_t at = m_s.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    size_t at = m_s.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* charSet) const {
    size_t at = m_s.find_first_of(charSet ? charSet : "");
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper() {
    for (char& c : m_s) c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_s) c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

// Trimming the right side first leaves fewer bytes to move when the front is erased; the result is
// the same in either order.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char target) { return TrimRight(target).TrimLeft(target); }
CString& CString::Trim(const char* targets) { return TrimRight(targets).TrimLeft(targets); }
CString& CString::TrimLeft() { return TrimLeft(kWhitespace); }
CString& CString::TrimRight() { return TrimRight(kWhitespace); }

// A target of '\0' makes an empty set, which trims nothing.
CString& CString::TrimLeft(char target) {
    const char set[2] = {target, '\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(char target) {
    const char set[2] = {target, '\0'};
    return TrimRight(set);
}

// npos means that no byte is to be kept, so the whole string is erased.
CString& CString::TrimLeft(const char* targets) {
    size_t n = m_s.find_first_not_of(targets ? targets : "");
    m_s.erase(0, n == std::string::npos ? m_s.size() : n);
    return *this;
}

CString& CString::TrimRight(const char* targets) {
    size_t n = m_s.find_last_not_of(targets ? targets : "");
    m_s.erase(n == std::string::npos ? 0 : n + 1);
    return *this;
}

// The text is complete before m_s is assigned, so an argument may point into this same string, as
// in s.Format("%s!", s.GetString()).
void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_s = StringPrintfV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_s += StringPrintfV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) { m_s = StringPrintfV(format, args); }

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

// Searches the unchanged m_s from left to right and builds the result in out, so replacements are
// not searched again and matches do not overlap: "aaa" with "aa" replaced by "b" becomes "ba",
// count 1. An empty oldText is refused because it would match at every position without advancing.
int CString::Replace(const char* oldText, const char* newText) {
    if (!oldText || !*oldText) return 0;
    const size_t oldLen = std::strlen(oldText);
    const std::string replacement = newText ? newText : "";
    int count = 0;
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = m_s.find(oldText, pos)) != std::string::npos; pos = at + oldLen) {
        out.append(m_s, pos, at - pos);
        out += replacement;
        ++count;
    }
    if (count) {
        out.append(m_s, pos, std::string::npos);
        m_s = std::move(out);
    }
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
    m_s.insert(Clamp(index, m_s.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text) {
    if (text) m_s.insert(Clamp(index, m_s.size()), text);
    return GetLength();
}

// A negative index counts as 0 without reducing count, so Delete(-1, 2) removes the first two
// bytes.
int CString::Delete(int index, int count) {
    size_t start = Clamp(index, m_s.size());
    m_s.erase(start, Clamp(count, m_s.size() - start));
    return GetLength();
}

// On "a,b" with start 0 and delimiter ",", the calls return "a" (start 2), "b" (start 4), then an
// empty string with start -1. The last token thus still leaves start non-negative, and a loop must
// test start after each call, before using the token. Runs of delimiters yield no empty tokens.
CString CString::Tokenize(const char* delimiters, int& start) const {
    const char* delims = delimiters ? delimiters : "";
    if (start < 0 || static_cast<size_t>(start) >= m_s.size()) {
        start = -1;
        return CString();
    }
    size_t from = m_s.find_first_not_of(delims, static_cast<size_t>(start));
    if (from == std::string::npos) {
        start = -1;
        return CString();
    }
    size_t to = m_s.find_first_of(delims, from);
    if (to == std::string::npos) to = m_s.size();
    start = static_cast<int>(std::min(to + 1, m_s.size() + 1));
    return CString(m_s.substr(from, to - from));
}

int CString::Compare(const char* other) const {
    int r = m_s.compare(other ? other : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The :: is needed because the member's own name hides the free function.
int CString::CompareNoCase(const char* other) const { return ::CompareNoCase(m_s, other ? other : ""); }

// Growing fills the gap with empty strings: index 5 on an array of 2 gives size 6, with 2 to 4
// empty. A negative index is ignored.
void CStringArray::SetAtGrow(int index, const CString& value) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= m_items.size()) m_items.resize(static_cast<size_t>(index) + 1);
    m_items[static_cast<size_t>(index)] = value;
}

// An index past the end appends without leaving a gap, unlike SetAtGrow.
void CStringArray::InsertAt(int index, const CString& value, int count) {
    if (count <= 0) return;
    size_t at = Clamp(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), value);
}

// With 3 items, RemoveAt(1, 5) clamps n to 2 and removes the last two.
void CStringArray::RemoveAt(int index, int count) {
    size_t start = Clamp(index, m_items.size());
    size_t n = Clamp(count, m_items.size() - start);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(start),
                  m_items.begin() + static_cast<std::ptrdiff_t>(start + n));
}

// Returns the index where the added items begin, which is the old size.
int CStringArray::Append(const CStringArray& other) {
    int first = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return first;
}
