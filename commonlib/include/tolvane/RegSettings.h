#pragma once

#include <cstdint>
#include <string>

#include "tolvane/Export.h"

namespace tolvane {

// The roots a path is taken below; the values are the registry's own root handles.
enum RegBranch : std::uint32_t {
    vsHK_Classes_Root = 0x80000000,
    vsHK_Current_User = 0x80000001,
    vsHK_Local_Machine = 0x80000002,
    vsHK_Users = 0x80000003,
};

enum RegType : std::int32_t {
    vsStringVal = 1,  // REG_SZ
    vsDWORDVal = 4,   // REG_DWORD, written from the value's signed decimal text
};

// Single values and keys of the shared settings store. The plain forms work below
// HKEY_LOCAL_MACHINE\SOFTWARE\<app>[\<section>]; the Ex forms below a branch and a path ("\" separated).
// Nothing is kept between calls.
//
// Reading gives the default for a missing key or value, an empty string and a value of a type that is not
// read; a dword reads as its signed decimal text, a binary value as its bytes in hexadecimal (two digits a
// byte, upper case). A write that the store refuses throws AutomationError with the store's result code.
class TOLVANE_API RegSettings {
public:
    static constexpr const char* CLSID = "{CBCE1ECE-1EAD-4CAC-9A73-1A957B405876}";
    static constexpr const char* IID = "{64DBF357-091E-4D8F-BDD4-F84159FAF365}";
    static constexpr const char* IID_EARLIER = "{CDAABF3D-D6A8-4A88-B906-CF9C0F7215F7}";

    virtual ~RegSettings();

    virtual std::string GetSetting(const std::string& vsAppname, const std::string& vsSection,
                                   const std::string& vsEntry, const std::string& vsDefault = "") = 0;
    virtual void SaveSetting(const std::string& vsAppname, const std::string& vsSection,
                             const std::string& vsEntry, const std::string& vsValue, RegType vsType) = 0;
    virtual bool DeleteSetting(const std::string& vsAppname, const std::string& vsSection,
                               const std::string& vsEntry) = 0;
    virtual bool DeleteAppEntries(const std::string& vsAppname) = 0;

    virtual std::string GetSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                                     const std::string& vsEntry, const std::string& vsDefault = "") = 0;
    virtual void SaveSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                               const std::string& vsEntry, const std::string& vsValue, RegType vsType) = 0;
    virtual bool DeleteSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                                 const std::string& vsEntry) = 0;
    // Deletes the one key; a key that still has subkeys stays and the result is false.
    virtual bool DeleteAppEntriesEx(RegBranch vsRegBranch, const std::string& vsRegPath) = 0;
};

}  // namespace tolvane
