/*
 * Implements positional edits, searches, field splitting, a tokenizer and locale-independent
 * number texts on top of the framework string. The tokenizer keeps byte positions into the text,
 * so operations here that change the text end a running tokenization, while assigning a new text
 * restarts it. Number setters format with to_chars, fit the result to a width or digit count, and
 * may then zero surplus digits through LimitSignificantDigits. Parsers read a leading number and
 * ignore what follows it. The message sink is the one piece of changeable state shared by all
 * strings, and a mutex guards it.
 */
#include "model/util/ExtString.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kMinimumWidthMessage = "Minimum String Length is 4 for error handling!";
constexpr size_t kParseLimit = 32;  // number parsers look at this many characters at most

std::mutex g_sinkMutex;
CExtString::MessageSink g_sink;

void ShowMessage(const char* text) {
    CExtString::MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        // The sink is copied under the lock and called after its release. A sink that calls
        // SetMessageSink itself would otherwise block on this mutex.
        sink = g_sink;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only ASCII letters change and the byte count stays the same, so a position found in the lowered
// copy is also valid in the original text.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// to_chars never consults the locale, so these texts carry a decimal point everywhere. Short texts are
// made on the stack: the number writers run for every attribute of a collaboration reply.
template <typename Emit>
std::string WithBuffer(size_t size, Emit emit) {
    char small[512];
    // emit receives the range it may fill and returns the number of characters written. The size
    // passed in has to be an upper bound for the text.
    if (size <= sizeof small) return std::string(small, emit(small, small + sizeof small));
    std::string big(size, '\0');
    big.resize(emit(big.data(), big.data() + big.size()));
    return big;
}

std::string FixedText(double value, int decimals, int minWidth = 0) {
    if (decimals < 0) decimals = 0;
    // The largest double has 309 digits before the point; 330 leaves room for them, the sign and
    // the point.
    std::string text = WithBuffer(static_cast<size_t>(decimals) + 330, [&](char* first, char* last) {
        auto res = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
        return static_cast<size_t>(res.ptr - first);
    });
    if (minWidth > 0 && text.size() < static_cast<size_t>(minWidth)) {
        text.insert(0, static_cast<size_t>(minWidth) - text.size(), ' ');
    }
    return text;
}

// Mantissa with the given decimals, then 'E' and the exponent without '+' or leading zeros.
std::string ExponentText(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    int exp = 0;
    std::string text = WithBuffer(static_cast<size_t>(decimals) + 32, [&](char* first, char* last) {
        auto res = std::to_chars(first, last, value, std::chars_format::scientific, decimals);
        char* e = std::find(first, res.ptr, 'e');
        // Infinities and NaN have no exponent letter, so their text is returned as it stands.
        if (e == res.ptr) return static_cast<size_t>(res.ptr - first);
        const char* digits = e + 1;
        // from_chars accepts a minus but no plus, so the plus is skipped. Reading the exponent as
        // a number and writing it back drops its leading zeros: 1.50e+05 becomes 1.50E5.
        if (*digits == '+') ++digits;
        std::from_chars(digits, res.ptr, exp);
        *e = 'E';
        auto tail = std::to_chars(e + 1, last, exp);
        return static_cast<size_t>(tail.ptr - first);
    });
    return text;
}

// The decimal exponent that value shows in exponent form with the given decimals.
int DecimalExponent(double value, int decimals) {
    char buf[64];
    // The exponent is read from the rounded text, not from a logarithm, so a carry caused by
    // rounding is included.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
    const char* e = std::find(static_cast<const char*>(buf), static_cast<const char*>(res.ptr), 'e');
    int exp = 0;
    if (e != res.ptr) {
        const char* digits = e + 1;
        if (*digits == '+') ++digits;
        std::from_chars(digits, static_cast<const char*>(res.ptr), exp);
    }
    return exp;
}

// The leading integer of text (blanks skipped, an optional sign), saturated to the given range.
long long LeadingInteger(std::string_view text, long long lo, long long hi) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long magnitude = 0;
    // The largest magnitude allowed on this side of zero. Adding 1 before negating keeps the
    // lowest long long from overflowing; for the int range, -2147483648 gives 2147483648.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(-(lo + 1)) + 1 : static_cast<unsigned long long>(hi);
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (saturated) continue;
        const auto digit = static_cast<unsigned long long>(text[i] - '0');
        // Tests before multiplying, so the magnitude cannot overflow. With the limit 2147483647
        // and 214748364 read so far, a next digit 7 still fits, while 8 saturates.
        if (magnitude > (limit - digit) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (saturated) return negative ? lo : hi;
    if (!negative) return static_cast<long long>(magnitude);
    // Negates one less and subtracts 1 afterwards, because the magnitude of the lowest long long
    // does not fit the signed type.
    return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
}

locale_t CLocale() {
    // Created on first use and kept until the program ends. It is passed explicitly to strtod_l,
    // so the process locale is never switched.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The leading floating-point number of text, read in the C locale; 0 when there is none.
double LeadingDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars would accept a minus of its own, so a second sign is refused here; otherwise
    // "--5" would be read as 5.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0.0;
    double value = 0.0;
    // from_chars also reads "NaN" and "Inf" in either letter case, so the special texts written by
    // the setters come back as the same kind of value.
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument) return 0.0;
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: take the saturated value the C library gives.
        std::string part(text.substr(i, static_cast<size_t>(res.ptr - (text.data() + i))));
        // strtod_l needs a terminated string, hence the copy of just the matched characters. 1e999
        // becomes infinity here and 1e-999 becomes 0.
        value = strtod_l(part.c_str(), nullptr, CLocale());
    }
    return negative ? -value : value;
}

}  // namespace

// An empty sink sends the messages back to standard error.
void CExtString::SetMessageSink(MessageSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

CExtString& CExtString::operator=(const char* text) {
    CString::operator=(text);
    m_nTokenDelimiter = -1;
    m_nTokenNext = 0;
    m_nTokenStart = -1;
    return *this;
}

CExtString& CExtString::operator=(const CString& text) {
    str() = text.str();
    m_nTokenDelimiter = -1;
    m_nTokenNext = 0;
    m_nTokenStart = -1;
    return *this;
}

// With the next position at -1, GetNextToken returns empty texts until GetFirstToken or an
// assignment sets it to 0 again.
void CExtString::EndTokenizing() {
    m_nTokenDelimiter = -1;
    m_nTokenNext = -1;
    m_nTokenStart = -1;
}

// ---- Searching

int CExtString::Find(char ch, int start) const {
    return CString::Find(ch, start);
}

int CExtString::Find(const char* text, int start) const {
    return CString::Find(text, start);
}

int CExtString::FindNoCase(char ch, int start) const {
    int lower = Find(AsciiLower(ch), start);
    int upper = Find(AsciiUpper(ch), start);
    // The misses are handled first, since -1 would otherwise win the comparison for the smaller
    // position.
    if (lower < 0) return upper;
    if (upper < 0) return lower;
    return lower < upper ? lower : upper;
}

int CExtString::FindNoCase(const char* text, int start) const {
    if (!text) return -1;
    CExtString self(CString(Lowered(str())));
    return self.Find(Lowered(text).c_str(), start);
}

namespace {

// Start is the last position where a match may begin, not where it must end. An empty search text
// is never found, which is also how the callers treat a null pointer.
int ReverseSearch(std::string_view s, std::string_view text, int start, bool noCase) {
    if (text.empty() || s.empty()) return -1;
    size_t from =
        (start < 0 || static_cast<size_t>(start) >= s.size()) ? s.size() - 1 : static_cast<size_t>(start);
    // The decrement inside the condition lets p reach 0 without the unsigned counter wrapping
    // around.
    for (size_t p = from + 1; p-- > 0;) {
        // The text cannot fit here. Searching "abcabc" for "bc" from the end skips position 5 and
        // matches at 4.
        if (s.size() - p < text.size()) continue;
        bool match = true;
        for (size_t k = 0; k < text.size() && match; ++k) {
            char a = s[p + k];
            char b = text[k];
            match = noCase ? AsciiLower(a) == AsciiLower(b) : a == b;
        }
        if (match) return static_cast<int>(p);
    }
    return -1;
}

}  // namespace

int CExtString::ReverseFind(const char* text, int start) const {
    return ReverseSearch(str(), text ? text : "", start, false);
}

int CExtString::ReverseFindNoCase(const char* text, int start) const {
    return ReverseSearch(str(), text ? text : "", start, true);
}

int CExtString::ReverseFindNoCase(char ch, int start) const {
    const char text[2] = {ch, '\0'};
    return ReverseFindNoCase(text, start);
}

// ---- Editing

CExtString& CExtString::Insert(int position, const char* text) {
    if (!text || !*text) return *this;
    EndTokenizing();
    std::string& s = str();
    size_t at = position < 0 ? 0 : static_cast<size_t>(position);
    if (at >= s.size()) {
        // A position past the end fills the gap with blanks: inserting "x" at 4 into "ab" gives
        // "ab", two blanks and "x".
        s.append(at - s.size(), ' ');
        s += text;
    } else {
        s.insert(at, text);
    }
    return *this;
}

CExtString& CExtString::Insert(int position, char ch) {
    // A zero character makes this an empty text, so nothing is inserted.
    const char text[2] = {ch, '\0'};
    return Insert(position, text);
}

CExtString& CExtString::Delete(int position, int count) {
    std::string& s = str();
    // A negative position counts as 0 and does not shorten the count.
    size_t at = position < 0 ? 0 : static_cast<size_t>(position);
    if (at >= s.size() || count == 0) return *this;
    EndTokenizing();
    // A negative count means everything up to the end. Comparing with the remaining length avoids
    // adding position and count, which could overflow.
    if (count < 0 || static_cast<size_t>(count) >= s.size() - at) {
        s.erase(at);
    } else {
        s.erase(at, static_cast<size_t>(count));
    }
    return *this;
}

CExtString& CExtString::Replace(int position, int count, const char* text) {
    // Past the end nothing is deleted, but Insert still pads up to the position. With an empty or
    // null text only the deletion takes place.
    Delete(position, count);
    return Insert(position, text);
}

int CExtString::Replace(char oldCh, char newCh) {
    EndTokenizing();
    return CString::Replace(oldCh, newCh);
}

int CExtString::Replace(const char* oldText, const char* newText) {
    EndTokenizing();
    return CString::Replace(oldText, newText);
}

CExtString& CExtString::PadRight(int length, char ch) {
    std::string& s = str();
    // The text is only ever lengthened. If it is long enough already, it is not cut and a running
    // tokenization goes on.
    if (length > 0 && s.size() < static_cast<size_t>(length)) {
        EndTokenizing();
        s.append(static_cast<size_t>(length) - s.size(), ch);
    }
    return *this;
}

CExtString& CExtString::Trim() {
    EndTokenizing();
    CString::Trim();
    return *this;
}

CExtString& CExtString::CollapseBlanks() {
    std::string& s = str();
    if (s.find("  ") == std::string::npos) return *this;
    EndTokenizing();
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Only spaces are merged, not tabs or line feeds, and a run at the start or end leaves one
        // space behind.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    s = std::move(out);
    return *this;
}

CExtString& CExtString::ControlCharsToBlanks() {
    EndTokenizing();
    for (char& c : str()) {
        if (static_cast<signed char>(c) < 32) c = ' ';
    }
    return *this;
}

int CExtString::ReplaceAll(const char* oldText, const char* newText, bool all) {
    if (!oldText || !*oldText) return 0;
    // Own copies of both texts remain valid when an argument points into this string, whose buffer
    // the replacements change.
    const std::string from(oldText);
    const std::string to(newText ? newText : "");
    std::string& s = str();
    int count = 0;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        // Only a real replacement ends the tokenization; a search without a hit leaves it running.
        if (count == 0) EndTokenizing();
        s.replace(at, from.size(), to);
        ++count;
        if (!all) break;
    }
    return count;
}

int CExtString::ReplaceAllNoCase(const char* oldText, const char* newText, bool all) {
    if (!oldText || !*oldText) return 0;
    const std::string from = Lowered(oldText);
    const std::string to(newText ? newText : "");
    // Occurrences come from a lower-cased copy of the text as it was; each replacement shifts the later ones.
    const std::string lowered = Lowered(str());
    std::string& s = str();
    // Sum of the length changes so far, negative when the text shrinks. In "AxA" with "a" replaced
    // by "bbb", the first hit adds 2, so the second, found at 2 in the copy, is replaced at 4.
    long long shift = 0;
    int count = 0;
    for (size_t at = lowered.find(from); at != std::string::npos; at = lowered.find(from, at + from.size())) {
        if (count == 0) EndTokenizing();
        s.replace(static_cast<size_t>(static_cast<long long>(at) + shift), from.size(), to);
        shift += static_cast<long long>(to.size()) - static_cast<long long>(from.size());
        ++count;
        if (!all) break;
    }
    return count;
}

// ---- Fields and tokens

CExtString CExtString::GetField(int n, char delimiter) const {
    const char text[2] = {delimiter, '\0'};
    // Without a delimiter the whole text is field 0, and no other field exists.
    if (delimiter == '\0') return n == 0 ? *this : CExtString();
    return GetField(n, text);
}

CExtString CExtString::GetField(int n, const char* delimiter) const {
    if (n < 0) return CExtString();
    const std::string& s = str();
    if (!delimiter || !*delimiter) return n == 0 ? CExtString(CString(s)) : CExtString();
    const size_t dlen = std::strlen(delimiter);
    size_t begin = 0;
    // Steps over n delimiters. In "a;;b" field 1 is empty, just like a field past the last one;
    // GetFieldCount, here 3, tells the two apart.
    for (int field = 0; field < n; ++field) {
        size_t at = s.find(delimiter, begin);
        if (at == std::string::npos) return CExtString();
        begin = at + dlen;
    }
    size_t end = s.find(delimiter, begin);
    return CExtString(CString(s.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
}

int CExtString::GetFieldCount(char delimiter) const {
    // There is one field more than there are delimiters, so an empty text has one field.
    int count = 1;
    for (char c : str()) {
        if (c == delimiter) ++count;
    }
    return count;
}

int CExtString::GetFieldCount(const char* delimiter) const {
    if (!delimiter || !*delimiter) return 1;
    const std::string& s = str();
    const size_t dlen = std::strlen(delimiter);
    int count = 1;
    // Continues after the whole delimiter, as GetField does, so both split the text at the same
    // places.
    for (size_t at = s.find(delimiter); at != std::string::npos; at = s.find(delimiter, at + dlen)) ++count;
    return count;
}

CExtString CExtString::GetBetween(int n, const char* opening, const char* closing) const {
    if (n < 0 || !opening || !*opening || !closing || !*closing) return CExtString();
    const std::string& s = str();
    const size_t olen = std::strlen(opening);
    size_t at = s.find(opening);
    // Openings are counted without regard to closings, so nesting is not understood: in "((a))"
    // number 0 yields "(a".
    for (int i = 0; i < n && at != std::string::npos; ++i) at = s.find(opening, at + olen);
    if (at == std::string::npos) return CExtString();
    size_t begin = at + olen;
    size_t end = s.find(closing, begin);
    if (end == std::string::npos) return CExtString();
    return CExtString(CString(s.substr(begin, end - begin)));
}

CExtString CExtString::GetFirstToken(char delimiter) {
    m_nTokenDelimiter = -1;
    m_nTokenNext = 0;
    m_nTokenStart = -1;
    return GetNextToken(delimiter);
}

// Each step takes its own delimiter, so a text can be split by different characters in turn. An
// empty result may be an empty token as well as the end.
CExtString CExtString::GetNextToken(char delimiter) {
    const std::string& s = str();
    // Edits through the plain framework string are not seen here; a position past the text ends it.
    if (m_nTokenNext < 0 || static_cast<size_t>(m_nTokenNext) > s.size()) {
        EndTokenizing();
        return CExtString();
    }
    // The position may equal the length: "a;" gives "a", then one empty token, and only then the
    // end.
    const size_t from = static_cast<size_t>(m_nTokenNext);
    const size_t at = s.find(delimiter, from);
    CExtString token(CString(s.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    m_nTokenStart = static_cast<int>(from);
    if (at == std::string::npos) {
        m_nTokenDelimiter = -1;
        m_nTokenNext = -1;
    } else {
        m_nTokenDelimiter = static_cast<int>(at);
        m_nTokenNext = static_cast<int>(at + 1);
    }
    return token;
}

// ---- Number texts

CExtString& CExtString::SetIntegerText(long long value, int width) {
    EndTokenizing();
    std::string& s = str();
    s.clear();
    const bool negative = value < 0;
    // The magnitude as unsigned, so that the most negative value has one too.
    unsigned long long magnitude =
        negative ? static_cast<unsigned long long>(-(value + 1)) + 1 : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    const size_t need = digits.size() + (negative ? 1 : 0);
    // The error word ignores the width and may be longer than it. A value that fits is
    // right-aligned: -42 in width 5 gets two blanks in front.
    if (width < 0 || need > static_cast<size_t>(width)) {
        s = "Error";
        return *this;
    }
    s.assign(static_cast<size_t>(width) - need, ' ');
    if (negative) s += '-';
    s += digits;
    return *this;
}

CExtString& CExtString::SetInt(int value, int width) {
    return SetIntegerText(value, width);
}

CExtString& CExtString::SetLong(long value, int width) {
    return SetIntegerText(value, width);
}

CExtString& CExtString::SetDouble(double x, int w, char exponent) {
    EndTokenizing();
    std::string& s = str();
    s.clear();
    if (std::isnan(x)) {
        s = kNaN;
        return *this;
    }
    if (std::isinf(x)) {
        s = x < 0 ? kMinusInf : kPlusInf;
        return *this;
    }
    if (w < 4) {
        // The string was emptied above and stays empty when the width is too small.
        ShowMessage(kMinimumWidthMessage);
        return *this;
    }
    if (x == 0.0) x = 0.0;  // a negative zero would print its sign and overflow the width

    // The exponent as the number shows it with three significant digits (9.996 -> 1.00e+01).
    const int e = std::abs(DecimalExponent(x, 2));

    const bool negative = x < 0;
    // In fixed form a number from 1 up needs e + 1 digits, a point and a decimal, plus a sign if
    // negative. In width 8, 123456 just fits as 123456.0, while 1234567 becomes 1.2346E6. Numbers
    // below 0.001 also switch, as they would lose digits to leading zeros.
    const bool useExponent =
        (!negative && e + 3 > w) || (negative && e + 4 > w) || (e >= 3 && std::fabs(x) < 1);
    if (!useExponent) {
        if (negative) {
            s = FixedText(x, w - 3 - e, w - 1);
        } else if (x < 1) {
            s = FixedText(x, w - 2, w);
        } else {
            // The decimals fill the width: 123.456 in width 8 has e = 2, so it gets 4 decimals and
            // reads 123.4560.
            s = FixedText(x, w - 2 - e, w);
        }
    } else {
        // The decimals leave room for a one-digit exponent. A longer one is paid for by the loop
        // below: in width 8, 1.5000E-10 is cut to 1.50E-10.
        s = ExponentText(x, negative ? w - 5 : w - 4);
        size_t posE = s.find('E');
        // Drop mantissa digits (no rounding) while too long and at least four characters stand before the E.
        while (s.size() > static_cast<size_t>(w) && posE >= 4) {
            s.erase(posE - 1, 1);
            --posE;
        }
        if (s.size() > static_cast<size_t>(w)) {
            // Nothing is left to drop: 1E-10 does not fit into width 4.
            s = "ERR";
        } else if (exponent != 'E') {
            s[posE] = exponent;
        }
    }
    if (w >= 17) LimitSignificantDigits(16, exponent);
    return *this;
}

CExtString& CExtString::SetFloat(float value, int width, char exponent) {
    SetDouble(static_cast<double>(value), width, exponent);
    // Widening a float to double exposes digits it never held. In width 12, 0.1f is first written
    // as 0.1000000015, and keeping 8 significant digits turns that into 0.1000000000.
    if (width >= 9) LimitSignificantDigits(8, exponent);
    return *this;
}

CExtString& CExtString::SetDoubleSignificant(double x, int digits, char exponent) {
    EndTokenizing();
    std::string& s = str();
    s.clear();
    if (std::isnan(x)) {
        s = kNaN;
        return *this;
    }
    if (std::isinf(x)) {
        s = x < 0 ? kMinusInf : kPlusInf;
        return *this;
    }
    // Zero, negative zero and subnormal values are all written as a plain zero, which also keeps
    // zero away from the logarithm.
    if (x == 0.0 || std::fpclassify(x) == FP_SUBNORMAL) {
        s = FixedText(0.0, digits);
        return *this;
    }
    const double ax = std::fabs(x);
    int e = static_cast<int>(std::trunc(std::log10(ax)));
    // Truncation rounds towards zero, so numbers below 1 need one step down: 0.05 has the
    // logarithm -1.3, truncated to -1, and the exponent -2.
    if (ax < 1) e -= 1;
    // With 3 digits, 12345 has e = 4 and becomes 1.23E4.
    if (e > digits - 1 || e < -2) {
        s = FixedText(x / std::pow(10.0, e), digits - 1) + exponent + std::to_string(e);
    } else if (e == digits - 1 && e > 1) {
        // When the integer digits use up all significant digits, a bare point ends the text, as in
        // "123." for 3 digits.
        s = FixedText(x, 0) + '.';
    } else {
        s = FixedText(x, digits - 1 - e);
    }
    return *this;
}

CExtString& CExtString::SetFloatSignificant(float value, int digits, char exponent) {
    SetDoubleSignificant(static_cast<double>(value), digits, exponent);
    if (digits > 8) LimitSignificantDigits(8, exponent);
    return *this;
}

// Replaces surplus digits with zeros instead of removing them, so the length and the point stay in
// place. It cuts without rounding and leaves everything from the stop character on untouched.
CExtString& CExtString::LimitSignificantDigits(int n, char stop) {
    std::string& s = str();
    if (s.empty() || s[0] == '#') return *this;
    size_t i = 0;
    for (; i < s.size() && (s[i] == '0' || s[i] == '-' || s[i] == '.'); ++i) {
        if (s[i] == stop) return *this;
    }
    const size_t firstDot = s.find('.');
    bool dotAmongKept = false;
    // The point counts as one of the n characters, which is why one more is kept afterwards. For
    // "123.456" and n = 4, the loop passes "123.", the 4 is kept too, and the result is 123.400.
    for (int kept = 0; kept < n && i < s.size(); ++kept, ++i) {
        if (s[i] == stop) return *this;
        if (i == firstDot) dotAmongKept = true;
    }
    if (dotAmongKept && i < s.size()) {
        // The extra kept character may be the exponent letter itself: the exponent must stay intact.
        if (s[i] == stop) return *this;
        ++i;
    }
    if (i < s.size()) EndTokenizing();
    for (; i < s.size() && s[i] != stop; ++i) {
        if (s[i] != '.') s[i] = '0';
    }
    return *this;
}

CExtString& CExtString::FormatAmount() {
    // Read before the string is emptied. The small addition nudges the value up before it is
    // rounded to two decimals.
    const double amount = ToDouble() + 0.001;
    EndTokenizing();
    std::string& s = str();
    s.clear();
    // Negative amounts and those that stay below 0.01 even after the addition give an empty text.
    if (std::isnan(amount) || amount < 0.01) return *this;
    if (std::isinf(amount)) {
        s = kPlusInf;
        return *this;
    }
    s = FixedText(amount, 2, 14);
    CString::Trim();
    return *this;
}

// Inserts the exponent letter that some number texts omit: "1.5-3" becomes "1.5E-3". Only the last
// sign in the text is considered.
CExtString& CExtString::NormalizeExponent() {
    const std::string& s = str();
    const size_t minus = s.rfind('-');
    const size_t plus = s.rfind('+');
    size_t sign = std::string::npos;
    if (minus != std::string::npos && plus != std::string::npos) {
        sign = minus > plus ? minus : plus;
    } else {
        sign = minus != std::string::npos ? minus : plus;
    }
    // A sign in the first two places is taken as the number's own and left alone.
    if (sign == std::string::npos || sign < 2) return *this;
    const char before = s[sign - 1];
    if (before == ' ' || before == 'E' || before == 'e') return *this;
    EndTokenizing();
    str().insert(sign, 1, 'E');
    return *this;
}

// ---- Parsing

int CExtString::ToInt() const {
    std::string_view text(str());
    // Leading blanks count towards the character limit. Values outside the int range give its
    // nearest end.
    return static_cast<int>(LeadingInteger(text.substr(0, kParseLimit), std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()));
}

long CExtString::ToLong() const {
    // Unlike ToInt, which reads the start of a long text, this gives 0 for a text of 32 or more
    // characters.
    if (str().size() > 31) return 0;
    return static_cast<long>(
        LeadingInteger(str(), std::numeric_limits<long>::min(), std::numeric_limits<long>::max()));
}

float CExtString::ToFloat() {
    const double value = ToDouble();
    // Out of the float's range is an infinity, not undefined behaviour.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

double CExtString::ToDouble() {
    // May insert a letter into the string itself, so the parse can change the text and end a
    // running tokenization. The view is taken afterwards, because the insertion may move the
    // buffer.
    NormalizeExponent();
    std::string_view text(str());
    return LeadingDouble(text.substr(0, kParseLimit));
}

int CompareStrings(const CString& a, const CString& b) {
    // strcmp compares as unsigned char: bytes of multibyte characters sort after plain ASCII.
    return std::strcmp(a.c_str(), b.c_str());
}

// A null comparison leaves the order as it is. The function must order strings consistently, since
// std::sort relies on a strict weak ordering.
void SortStrings(CStringArray& strings, int (*compare)(const CString&, const CString&)) {
    if (!compare) return;
    std::sort(strings.begin(), strings.end(),
              [compare](const CString& a, const CString& b) { return compare(a, b) < 0; });
}
