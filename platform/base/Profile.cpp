/*
 * Maps section and entry calls onto registry values: SectionKey joins the root key and the
 * section, and CRegistry does the reading or writing under m_hive. Nothing is cached here, so a
 * new root key applies from the next call on. Registry result codes are folded into the caller's
 * default or into FALSE.
 */
#include "platform/base/Profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

CProfile::CProfile(const char* rootKey, HKEY hive) : m_rootKey(rootKey ? rootKey : ""), m_hive(hive) {}

CProfile& CProfile::Application() {
    static CProfile profile;
    return profile;
}

// Root "A\B" and section "View/Main" give "A\B\View/Main". A null or empty section means the root
// key itself, and an empty root adds no leading "\".
CString CProfile::SectionKey(const char* section) const {
    CString key = m_rootKey;
    if (section && *section) {
        if (!key.IsEmpty()) key += '\\';
        key += section;
    }
    return key;
}

CString CProfile::GetProfileString(const char* section, const char* entry, const char* defaultValue) const {
    CString text;
    if (CRegistry::GetString(m_hive, SectionKey(section), entry, text) == ERROR_SUCCESS) return text;
    return CString(defaultValue);
}

int CProfile::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
    CRegValue value;
    if (CRegistry::QueryValue(m_hive, SectionKey(section), entry, value) != ERROR_SUCCESS)
        return defaultValue;
    // The size is checked before GetDword reads the data. 0xFFFFFFFF comes back as -1, which
    // mirrors the cast in WriteProfileInt.
    if (value.type == REG_DWORD && value.data.size() == 4) return static_cast<int>(value.GetDword());
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        CString text = value.GetString();
        text.Trim();
        if (text.IsEmpty()) return defaultValue;
        char* end = nullptr;
        // strtol sets errno on overflow but does not reset it, so an older error would otherwise
        // reject a good number.
        errno = 0;
        long n = std::strtol(text, &end, 10);
        // The whole text must be a number: "12" gives 12, "12px" the default. The range test
        // matters where long is wider than int.
        if (*end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
    }
    return defaultValue;
}

BOOL CProfile::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) const {
    std::string bytes;
    if (CRegistry::GetBinary(m_hive, SectionKey(section), entry, bytes) != ERROR_SUCCESS) return FALSE;
    data.assign(bytes.begin(), bytes.end());
    return TRUE;
}

BOOL CProfile::WriteProfileString(const char* section, const char* entry, const char* value) {
    CString key = SectionKey(section);
    if (!entry) {
        if (!section || !*section) return FALSE;  // never the whole root
        LONG rc = CRegistry::DeleteTree(m_hive, key);
        // A section that was not there counts as deleted, unlike a missing entry below, which
        // gives FALSE.
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    if (!value) return CRegistry::DeleteValue(m_hive, key, entry) == ERROR_SUCCESS;
    return CRegistry::SetString(m_hive, key, entry, value) == ERROR_SUCCESS;
}

BOOL CProfile::WriteProfileInt(const char* section, const char* entry, int value) {
    if (!entry) return FALSE;
    return CRegistry::SetDword(m_hive, SectionKey(section), entry, static_cast<DWORD>(value)) ==
           ERROR_SUCCESS;
}

BOOL CProfile::WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT bytes) {
    if (!entry) return FALSE;
    return CRegistry::SetBinary(m_hive, SectionKey(section), entry, data, bytes) == ERROR_SUCCESS;
}
