#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/String.h"
#include "platform/base/Types.h"

// Initialisation files ("[section]" lines and "key=value" lines): the framework's private profile calls.
// Sections and keys match without regard to case; the first matching section and key count. Values are
// trimmed of blanks and of one pair of enclosing quotes. A file name without a folder is taken from the
// settings folder, as the system took it from the Windows directory. Files are read as UTF-8, with
// Windows-1252 for bytes that are not UTF-8.

// The value, or the default (trailing blanks removed) when the key is missing, cut to size - 1 bytes and
// terminated; returns the bytes copied. A null section lists the section names and a null key the section's
// keys, each terminated, the list ending with one more NUL (returns size - 2 when cut).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* fileName);
// The same into a string, with the same limit on its length (never splitting a UTF-8 character).
CString GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                const char* fileName, DWORD size = 65536);

// The leading decimal number of the value (0 when it has none), or the default when the key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);

// "key=value" lines of the section, each terminated, the list ending with one more NUL.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* fileName);
DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* fileName);

CStringArray GetPrivateProfileSectionNames(const char* fileName);
CStringArray GetPrivateProfileKeys(const char* section, const char* fileName);

// Sets a value, creating the file and the section when needed; a null key deletes the section, a null value
// deletes the key. The rest of the file (comments, order, line ends) is kept. The file is replaced through a
// flushed temporary file, so it is never left half-written; writers in one folder take turns. A file read
// as Windows-1252 is written back as UTF-8. Returns FALSE
// when the file could not be written (GetProfileFileErrorText says why) and leaves it as it was.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// Why the last failed write on this thread failed.
CString GetProfileFileErrorText();

namespace zem::profile {

// The parse behind the calls above, for tests and the fuzzer: the sections with their key lines.
struct IniEntry {
    std::string key;
    std::string value;
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};
std::vector<IniSection> ParseIni(std::string_view text);

// The text that WritePrivateProfileString writes for one change of the given text.
std::string ApplyIniChange(std::string_view text, const char* section, const char* key, const char* value);

}  // namespace zem::profile
