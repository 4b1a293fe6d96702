/*
 * Converts between text and numbers, hex digits, XML entities and profile file entries, and cuts
 * and rewrites strings. The functions keep no state between calls, so they can be called in any
 * order. XML escaping and unescaping go through one in-place replacement loop, while the hex
 * conversions build on a single digit lookup. Failure is reported through the return value, mostly
 * as zero or an empty string.
 */
#include "formats/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/base/ProfileFile.h"

namespace {

std::string ReplacedAll(std::string text, const std::string& search, const std::string& replacement) {
    StringReplaceAll(text, search, replacement);
    return text;
}

// Changes a to z only and ignores the locale, so bytes of multi-byte characters pass through
// unaltered.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

CString XmlEscape(const CString& text) {
    // The ampersand has to go first: replaced later, it would also hit the entities already
    // inserted, and "<" would end up as "&amp;lt;".
    std::string s = ReplacedAll(text.str(), "&", "&amp;");
    s = ReplacedAll(s, "\n", "&#010;");
    s = ReplacedAll(s, "\r", "&#013;");
    s = ReplacedAll(s, "<", "&lt;");
    s = ReplacedAll(s, ">", "&gt;");
    s = ReplacedAll(s, "\"", "&quot;");
    return CString(s);
}

CString XmlUnescape(const CString& text) {
    std::string s = ReplacedAll(text.str(), "&quot;", "\"");
    s = ReplacedAll(s, "&lt;", "<");
    s = ReplacedAll(s, "&gt;", ">");
    s = ReplacedAll(s, "&#010;", "\n");
    s = ReplacedAll(s, "&#013;", "\r");
    // The ampersand comes last so that text is unescaped only once: "&amp;lt;" gives the literal
    // "&lt;", whereas an earlier replacement would turn it into "<".
    s = ReplacedAll(s, "&amp;", "&");
    return CString(s);
}

CString BytesToHex(const CString& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.str().size() * 2);
    for (char c : bytes.str()) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index before the table.
        auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return CString(out);
}

CString HexToBytes(const CString& hex) {
    const std::string& s = hex.str();
    // Two digits make one byte, so an odd length yields an empty result.
    if (s.size() % 2 != 0) return CString();
    std::string out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
        int value = 16 * HexDigitValue(AsciiUpper(s[i])) + HexDigitValue(AsciiUpper(s[i + 1]));
        out += static_cast<char>(static_cast<unsigned char>(value & 0xff));
    }
    return CString(out);
}

int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::int32_t HexTextToInt(const CString& hex) {
    std::uint32_t value = 0;
    // Unsigned arithmetic lets long input wrap, keeping the last eight digits; "FFFFFFFF" comes
    // back as -1 and empty text as 0.
    for (char c : hex.str()) value = value * 16u + static_cast<std::uint32_t>(HexDigitValue(AsciiUpper(c)));
    return static_cast<std::int32_t>(value);
}

void WaitMilliseconds(int n) {
    if (n <= 0) return;
    // A sleep may end early on a signal; it is taken again until the deadline has passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
    while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

BOOL WriteIniInt(const char* section, const char* key, int value, const char* fileName) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(section, key, text, fileName);
}

BOOL WriteIniDouble(const char* section, const char* key, double value, const char* fileName) {
    // "%lf" with a decimal point in every locale.
    char text[400];
    // to_chars writes no terminator, hence the byte held back. Even the largest double, with 309
    // digits before the point, fits.
    auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return FALSE;
    *end = '\0';
    return WritePrivateProfileString(section, key, text, fileName);
}

CString ReadIniString(const char* section, const char* key, const char* defaultValue, const char* fileName) {
    return GetPrivateProfileString(section, key, defaultValue, fileName, 1000);
}

double ReadIniDouble(const char* section, const char* key, const char* fileName) {
    CString text = GetPrivateProfileString(section, key, "", fileName, 100);
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    // from_chars accepts a minus sign but neither a plus nor leading blanks, so both are skipped
    // by hand.
    if (begin < end && *begin == '+') ++begin;
    double value = 0.0;
    auto [stop, ec] = std::from_chars(begin, end, value);
    (void)stop;
    // Text after the number is ignored, so "1.5 mm" reads as 1.5; a missing, malformed or
    // out-of-range value gives 0.
    return ec == std::errc() ? value : 0.0;
}

void ReplaceExtension(std::string& name, const std::string& ending) {
    // The cut is at the first dot: "a.b.txt" with ".twa" becomes "a.twa". If the name begins with
    // a dot, nothing is cut and the ending is just appended.
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name += ending;
}

int StringHexValue(const std::string& text) {
    unsigned int value = 0;
    // Unlike HexTextToInt, this skips leading blanks, accepts a "0x" prefix and stops at the first
    // character that is no hex digit.
    if (std::sscanf(text.c_str(), "%x", &value) != 1) return 0;
    return static_cast<int>(value);
}

std::string StringLeft(const std::string& text, int n) {
    if (n <= 0) return {};
    return text.substr(0, static_cast<size_t>(n));
}

std::string StringRight(const std::string& text, int n) {
    if (n <= 0) return {};
    size_t count = std::min(text.size(), static_cast<size_t>(n));
    return text.substr(text.size() - count);
}

std::string StringMid(const std::string& text, int position, int n) {
    if (position < 0) position = 0;
    // substr throws when the start lies beyond the end, so that case returns empty first; a count
    // that is too long is simply clipped.
    if (n <= 0 || static_cast<size_t>(position) >= text.size()) return {};
    return text.substr(static_cast<size_t>(position), static_cast<size_t>(n));
}

void StringMakeUpper(std::string& text, int n) {
    // A count of zero or less means the whole text, not none of it.
    size_t count = (n <= 0 || static_cast<size_t>(n) > text.size()) ? text.size() : static_cast<size_t>(n);
    for (size_t i = 0; i < count; ++i) text[i] = AsciiUpper(text[i]);
}

void StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text matches at every position, so the loop would never end.
    if (search.empty()) return;
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos) {
        text.replace(at, search.size(), replacement);
        // Continues behind the inserted text; otherwise replacing "&" by "&amp;" would find its
        // own output forever.
        at += replacement.size();
    }
}

long long ParseDecimalText(std::string_view s, long long cap) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Clamping at each digit keeps long input from overflowing, provided cap * 10 + 9 fits in
        // a long long. With cap 100, "1234" runs 1, 12, 123 cut to 100, then 1004 cut to 100. The
        // sign is applied afterwards, so the lower limit is -cap.
        if (value > cap) value = cap;
    }
    return negative ? -value : value;
}
