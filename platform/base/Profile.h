#pragma once

#include <vector>

#include "platform/base/Registry.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"

// The application's settings in the registry: <hive>\<root key>\<section>\<entry>. A section may hold "/"
// (only "\" nests keys). Reads fall back to the default when the value is missing, of another type, or the
// hive cannot be read (GetLastErrorText then says why); writes return FALSE when the value was not stored.
class CProfile {
public:
    static constexpr const char* kDefaultRootKey = "Software\\Zembrix\\Zembrix 6";

    explicit CProfile(const char* rootKey = kDefaultRootKey, HKEY hive = HKEY_CURRENT_USER);

    // The one profile of this process, which the free functions below use.
    static CProfile& Application();

    void SetRootKey(const char* rootKey) { m_rootKey = rootKey ? rootKey : ""; }
    const CString& GetRootKey() const { return m_rootKey; }
    HKEY GetHive() const { return m_hive; }
    // The registry path of a section: the root key, "\", the section.
    CString SectionKey(const char* section) const;

    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr) const;
    // A dword value, or a text value holding a decimal number; otherwise the default.
    int GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) const;

    // A null entry deletes the whole section, a null value deletes the entry (FALSE when there was none).
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT bytes);

    static CString GetLastErrorText() { return CRegistry::GetLastErrorText(); }

private:
    CString m_rootKey;
    HKEY m_hive;
};

// The application profile's calls by their framework names.
inline CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr) {
    return CProfile::Application().GetProfileString(section, entry, defaultValue);
}
inline int GetProfileInt(const char* section, const char* entry, int defaultValue) {
    return CProfile::Application().GetProfileInt(section, entry, defaultValue);
}
inline BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) {
    return CProfile::Application().GetProfileBinary(section, entry, data);
}
inline BOOL WriteProfileString(const char* section, const char* entry, const char* value) {
    return CProfile::Application().WriteProfileString(section, entry, value);
}
inline BOOL WriteProfileInt(const char* section, const char* entry, int value) {
    return CProfile::Application().WriteProfileInt(section, entry, value);
}
inline BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT bytes) {
    return CProfile::Application().WriteProfileBinary(section, entry, data, bytes);
}
