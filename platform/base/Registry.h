#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/base/Types.h"

// The roots of the registry, with the values the automation clients pass through unchanged.
enum HKEY : DWORD {
    HKEY_CLASSES_ROOT = 0x80000000,  // kept as HKEY_LOCAL_MACHINE\SOFTWARE\Classes
    HKEY_CURRENT_USER = 0x80000001,
    HKEY_LOCAL_MACHINE = 0x80000002,
    HKEY_USERS = 0x80000003,  // not offered: every call answers ERROR_INVALID_HANDLE
};

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Result codes, the system's numbers.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 5;   // a key with subkeys given to DeleteKey
inline constexpr LONG ERROR_INVALID_HANDLE = 6;  // a root that is not kept
inline constexpr LONG ERROR_INVALID_DATA = 13;   // a value of another type than asked for
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BADDB = 1009;               // the hive file does not parse; it is left alone
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;  // the hive file could not be read or written

// One value: its name as first written, its type and its bytes exactly as stored. Strings are UTF-8 bytes
// with their terminating NUL (what the system reports as a string's size); a dword is 4 little-endian bytes.
struct CRegValue {
    CString name;
    DWORD type = REG_NONE;
    std::string data;

    CString GetString() const;            // REG_SZ / REG_EXPAND_SZ without the trailing NULs
    DWORD GetDword() const;               // REG_DWORD (0 when the data is short)
    CStringArray GetMultiString() const;  // REG_MULTI_SZ, the strings between NULs
};

// The registry, one REGEDIT4-style text file per hive in the settings folder ("HKEY_CURRENT_USER.reg",
// "HKEY_LOCAL_MACHINE.reg"). Key paths are separated by "\" and matched without regard to case; a key or
// value keeps the case it was first written with. Subkeys enumerate in case-insensitive name order, values
// in the order they were first written.
//
// Every change takes an exclusive lock on the hive's lock file, re-reads the hive, applies the change and
// replaces the file through a flushed temporary file, so several processes share the hive and a crash
// leaves the old file or the new one. Reads take a shared lock. A hive file that does not parse makes every
// call fail with ERROR_BADDB and is never overwritten; GetLastErrorText says which file and line.
class CRegistry {
public:
    static LONG CreateKey(HKEY root, const char* path);
    static bool KeyExists(HKEY root, const char* path);

    static LONG QueryValue(HKEY root, const char* path, const char* name, CRegValue& value);
    // Writes the value, creating the key and its parents. A null or empty name is the key's default value.
    static LONG SetValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                         DWORD size);

    static LONG GetString(HKEY root, const char* path, const char* name, CString& text);  // REG_SZ/EXPAND_SZ
    static LONG GetDword(HKEY root, const char* path, const char* name, DWORD& number);
    static LONG GetBinary(HKEY root, const char* path, const char* name, std::string& bytes);
    static LONG GetMultiString(HKEY root, const char* path, const char* name, CStringArray& texts);
    static LONG SetString(HKEY root, const char* path, const char* name, const char* text);
    static LONG SetDword(HKEY root, const char* path, const char* name, DWORD number);
    static LONG SetBinary(HKEY root, const char* path, const char* name, const void* data, DWORD size);
    static LONG SetMultiString(HKEY root, const char* path, const char* name, const CStringArray& texts);

    static LONG DeleteValue(HKEY root, const char* path, const char* name);
    // Deletes one key; like the system's single-key deletion it refuses a key that has subkeys.
    static LONG DeleteKey(HKEY root, const char* path);
    // Deletes a key with everything below it.
    static LONG DeleteTree(HKEY root, const char* path);
    // Copies the key at from, with its subkeys and values, over the key at to (created when missing), in
    // one change; what to already holds and from does not is kept.
    static LONG CopyTree(HKEY root, const char* from, const char* to);

    static LONG EnumKeys(HKEY root, const char* path, CStringArray& names);
    static LONG EnumValues(HKEY root, const char* path, std::vector<CRegValue>& values);

    // The file that holds a root's hive.
    static CString HiveFilePath(HKEY root);
    // Why the last call on this thread failed, for the user ("" after a success).
    static CString GetLastErrorText();
};

// Groups one thread's changes to one hive into a single locked rewrite, for code that writes many values at
// once (an options page, the bar states at exit). From construction to Commit (or destruction) the hive stays
// locked; this thread's reads and changes of it work on the batch's copy, and other threads and processes
// wait for the end, so keep a batch short.
class CRegistryBatch {
public:
    explicit CRegistryBatch(HKEY root = HKEY_CURRENT_USER);
    ~CRegistryBatch();
    CRegistryBatch(const CRegistryBatch&) = delete;
    CRegistryBatch& operator=(const CRegistryBatch&) = delete;

    // Writes what changed and ends the batch; later changes go straight to the file again. The result of
    // the write, or the error that kept the batch from starting (a hive that does not parse).
    LONG Commit();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The hive file's reader and writer, apart from the locking, for tests and the fuzzer.
namespace zem::registry {

struct Key;

struct ParseResult {
    bool ok = false;
    std::string error;  // "line N: ..."
};

// Parses a hive file whose sections must lie below rootName ("HKEY_CURRENT_USER"); an empty text is an
// empty hive. Returns the text written back by Serialize when ok.
ParseResult ParseHive(std::string_view text, std::string_view rootName, std::string* reserialized = nullptr);

}  // namespace zem::registry
