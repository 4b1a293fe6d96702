/*
 * Reads, writes and deletes settings in the registry through CRegistry. The plain methods build a
 * path below SOFTWARE in the local machine branch from application and section, the Ex methods
 * take a branch and a full path, and both then run the same helpers. A value that cannot be read
 * becomes the caller's default, a failed deletion becomes false, and a failed save throws an
 * AutomationError. No setting is cached here, so each call goes to the store.
 */
#include "RegSettingsImpl.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/base/Registry.h"
#include "tolvane/AutomationError.h"

namespace tolvane {
namespace {

// Application Brevalt and section Storage give SOFTWARE\Brevalt\Storage.
std::string MachinePath(const std::string& app, const std::string& section) {
    return "SOFTWARE\\" + app + "\\" + section;
}

// The number of the enum is used as the root handle itself, so the values of RegBranch must stay
// equal to those of the predefined root keys.
HKEY Root(RegBranch branch) {
    return static_cast<HKEY>(branch);
}

// Writes two upper-case digits per byte, high half first and without separators: the bytes 10 and
// 255 give 0AFF. The loop variable is unsigned because a negative char would index outside the
// digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The value as text, "" for what is not read (so that the caller's default applies).
std::string ReadValueFromKey(HKEY root, const std::string& path, const std::string& entry) {
    // A key that does not open gives the default; nothing is asked of a key that is not there.
    if (!CRegistry::KeyExists(root, path.c_str())) return {};
    CRegValue value;
    if (CRegistry::QueryValue(root, path.c_str(), entry.c_str(), value) != ERROR_SUCCESS) return {};
    switch (value.type) {
        case REG_SZ:
            return value.GetString().str();
        case REG_DWORD:
            // A dword takes four bytes; shorter data counts as not read.
            if (value.data.size() < 4) return {};
            // The number is read as signed, so stored 0xFFFFFFFF comes back as -1. This matches
            // the range DwordFromText accepts, so a negative setting survives saving and reading.
            return std::to_string(static_cast<std::int32_t>(value.GetDword()));
        case REG_BINARY:
            return Hex(value.data);
        default:
            return {};
    }
}

// Strips blanks and tabs from both ends; text made of nothing else becomes empty.
std::string Trim(const std::string& text) {
    const char* blanks = " \t";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The signed 32-bit number a dword setting is written from, as the automation conversion reads it.
std::int32_t DwordFromText(const std::string& text, const char* source) {
    // Examples: " 42 " gives 42, "12x" and blank text are a type mismatch, and "3000000000" is an
    // overflow because it exceeds 2147483647.
    std::string digits = Trim(text);
    const char* start = digits.c_str();
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an old ERANGE would otherwise be taken for an
    // overflow of this number.
    errno = 0;
    long long number = digits.empty() ? 0 : std::strtoll(start, &end, 10);
    // For empty text strtoll is not called and end stays null, so the empty test has to come
    // before end is dereferenced.
    if (digits.empty() || *end != '\0') throw AutomationError(ERR_TYPE_MISMATCH, source, "Type mismatch");
    // ERANGE catches numbers beyond 64 bits, the two comparisons those that fit 64 bits but not
    // 32.
    if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        throw AutomationError(6, source, "Overflow");
    return static_cast<std::int32_t>(number);
}

[[noreturn]] void WriteFailed(LONG result, const char* source, const std::string& path,
                              const std::string& entry) {
    // The store's own error text is added when there is one; otherwise the message closes with a
    // full stop.
    std::string why = CRegistry::GetLastErrorText().str();
    throw AutomationError(static_cast<std::int32_t>(result), source,
                          "The setting \"" + entry + "\" of \"" + path + "\" could not be saved" +
                              (why.empty() ? std::string(".") : ": " + why));
}

void Save(HKEY root, const std::string& path, const std::string& entry, const std::string& value,
          RegType type, const char* source) {
    // Convert first, so that a bad number leaves the store untouched.
    std::int32_t number = type == vsDWORDVal ? DwordFromText(value, source) : 0;
    // The key is created before the value is set, so a setting can be saved under a path that does
    // not exist yet. If setting the value then fails, the key is not removed again.
    LONG result = CRegistry::CreateKey(root, path.c_str());
    if (result != ERROR_SUCCESS) WriteFailed(result, source, path, entry);
    if (type == vsStringVal)
        result = CRegistry::SetString(root, path.c_str(), entry.c_str(), value.c_str());
    else if (type == vsDWORDVal)
        result = CRegistry::SetDword(root, path.c_str(), entry.c_str(), static_cast<DWORD>(number));
    if (result != ERROR_SUCCESS) WriteFailed(result, source, path, entry);
}

bool DeleteValue(HKEY root, const std::string& path, const std::string& entry) {
    // A missing key answers false without a deletion being tried.
    if (!CRegistry::KeyExists(root, path.c_str())) return false;
    return CRegistry::DeleteValue(root, path.c_str(), entry.c_str()) == ERROR_SUCCESS;
}

}  // namespace

std::string RegSettingsImpl::GetSetting(const std::string& vsAppname, const std::string& vsSection,
                                        const std::string& vsEntry, const std::string& vsDefault) {
    std::string text = ReadValueFromKey(HKEY_LOCAL_MACHINE, MachinePath(vsAppname, vsSection), vsEntry);
    // Empty text is the sign for not read, so a setting stored as an empty string also gives the
    // default.
    return text.empty() ? vsDefault : text;
}

void RegSettingsImpl::SaveSetting(const std::string& vsAppname, const std::string& vsSection,
                                  const std::string& vsEntry, const std::string& vsValue, RegType vsType) {
    Save(HKEY_LOCAL_MACHINE, MachinePath(vsAppname, vsSection), vsEntry, vsValue, vsType, "SaveSetting");
}

bool RegSettingsImpl::DeleteSetting(const std::string& vsAppname, const std::string& vsSection,
                                    const std::string& vsEntry) {
    return DeleteValue(HKEY_LOCAL_MACHINE, MachinePath(vsAppname, vsSection), vsEntry);
}

bool RegSettingsImpl::DeleteAppEntries(const std::string& vsAppname) {
    // The path stops at the application, one level above the sections that MachinePath names.
    return CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + vsAppname).c_str()) == ERROR_SUCCESS;
}

std::string RegSettingsImpl::GetSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                                          const std::string& vsEntry, const std::string& vsDefault) {
    std::string text = ReadValueFromKey(Root(vsRegBranch), vsRegPath, vsEntry);
    return text.empty() ? vsDefault : text;
}

void RegSettingsImpl::SaveSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                                    const std::string& vsEntry, const std::string& vsValue, RegType vsType) {
    Save(Root(vsRegBranch), vsRegPath, vsEntry, vsValue, vsType, "SaveSettingEx");
}

bool RegSettingsImpl::DeleteSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                                      const std::string& vsEntry) {
    return DeleteValue(Root(vsRegBranch), vsRegPath, vsEntry);
}

bool RegSettingsImpl::DeleteAppEntriesEx(RegBranch vsRegBranch, const std::string& vsRegPath) {
    return CRegistry::DeleteKey(Root(vsRegBranch), vsRegPath.c_str()) == ERROR_SUCCESS;
}

}  // namespace tolvane
