#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/String.h"
#include "platform/base/Types.h"

// Small helpers shared by the document formats and the application. Formats and settings written by one
// part of the system are read by another, so the edges here are exact.

// XML attribute escaping. XmlEscape replaces "&" first; XmlUnescape replaces "&amp;" last, so an escaped
// entity comes back as that entity's text. Line feed and carriage return use "&#010;" and "&#013;".
CString XmlEscape(const CString& text);
CString XmlUnescape(const CString& text);

// Each byte as two lower-case hex digits.
CString BytesToHex(const CString& bytes);
// Pairs of hex digits to bytes; an odd length gives "". A non-digit counts as -1, the byte taken mod 256.
CString HexToBytes(const CString& hex);
// 0-9, A-F and a-f to 0-15, anything else -1.
int HexDigitValue(char ch);
// Hex digits to a 32-bit value that wraps; a non-digit counts as -1; "" gives 0.
std::int32_t HexTextToInt(const CString& hex);

// A decimal integer by the C rules (leading blanks and tabs, a sign, digits; none gives 0), whatever the
// locale. Its magnitude is held to `cap`, so no run of digits overflows.
long long ParseDecimalText(std::string_view text, long long cap);

// Blocks the calling thread for at least n milliseconds (a steady clock, sleeping rather than spinning).
void WaitMilliseconds(int n);

// Values in initialisation files, through the private profile calls. Numbers are written and read in the C
// locale whatever the user's locale.
BOOL WriteIniInt(const char* section, const char* key, int value, const char* fileName);
BOOL WriteIniDouble(const char* section, const char* key, double value, const char* fileName);  // "%lf"
CString ReadIniString(const char* section, const char* key, const char* defaultValue,
                      const char* fileName);                                       // at most 999 bytes
double ReadIniDouble(const char* section, const char* key, const char* fileName);  // leading number, else 0.0

// String helpers of the format readers.
// Cuts name before its first "." when that is not its first character, then appends ending.
void ReplaceExtension(std::string& name, const std::string& ending);
// The text read as a hexadecimal number ("%x"); 0 when it does not begin with one.
int StringHexValue(const std::string& text);
std::string StringLeft(const std::string& text, int n);
std::string StringRight(const std::string& text, int n);
// At most n characters from position; a position past the end (or a negative n) gives "".
std::string StringMid(const std::string& text, int position, int n);
// Upper-cases the first n characters (all when n is 0, all when n is past the end).
void StringMakeUpper(std::string& text, int n);
// Replaces every occurrence from the left, going on after each replacement; an empty search does nothing.
void StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
