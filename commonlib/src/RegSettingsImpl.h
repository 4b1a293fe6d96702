/*
 * Declares the registry implementation of RegSettings. It adds no data members, so an object
 * carries no settings of its own and two objects given the same path address the same stored
 * value.
 */
#pragma once

#include "tolvane/RegSettings.h"

namespace tolvane {

class RegSettingsImpl final : public RegSettings {
public:
    std::string GetSetting(const std::string& vsAppname, const std::string& vsSection,
                           const std::string& vsEntry, const std::string& vsDefault) override;
    // Returns nothing; a number that does not convert or a write that fails reaches the caller as
    // an AutomationError.
    void SaveSetting(const std::string& vsAppname, const std::string& vsSection, const std::string& vsEntry,
                     const std::string& vsValue, RegType vsType) override;
    // False means that the key does not exist or that the deletion did not succeed; the caller
    // cannot tell which.
    bool DeleteSetting(const std::string& vsAppname, const std::string& vsSection,
                       const std::string& vsEntry) override;
    bool DeleteAppEntries(const std::string& vsAppname) override;

    std::string GetSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath, const std::string& vsEntry,
                             const std::string& vsDefault) override;
    void SaveSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath, const std::string& vsEntry,
                       const std::string& vsValue, RegType vsType) override;
    bool DeleteSettingEx(RegBranch vsRegBranch, const std::string& vsRegPath,
                         const std::string& vsEntry) override;
    bool DeleteAppEntriesEx(RegBranch vsRegBranch, const std::string& vsRegPath) override;
};

}  // namespace tolvane
