#pragma once

#include <string>

#include "tolvane/Export.h"

namespace tolvane {

// Facts about the machine and its user. A failure throws AutomationError with the system error number and
// the method's name as source.
class TOLVANE_API computerInfo {
public:
    static constexpr const char* CLSID = "{8A64F9EB-1ECD-11D5-9D17-009027301E8A}";
    static constexpr const char* IID = "{6D1C6646-99AC-4C05-93B1-F8C488F28424}";

    virtual ~computerInfo();

    virtual std::string GetCompName() = 0;     // the host name
    virtual std::string GetCurUserName() = 0;  // the login name of the effective user
    virtual std::string GetSysDir() = 0;       // the system's library folder, "/usr/lib"
    virtual std::string GetWinDir() = 0;       // the settings folder, without its closing "/"
    virtual std::string GetTempDir() = 0;      // $TMPDIR (else /tmp) without a closing "/"
    // The default printer CUPS names for this user; with none, AutomationError ERR_INVALID_ARGUMENT.
    virtual std::string GetDefaultPrinter() = 0;
};

// The system's text for an error number (an errno value); "" for a number the system has no text for.
TOLVANE_API std::string SystemErrorText(long errorNumber);

}  // namespace tolvane
