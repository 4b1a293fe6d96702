#pragma once

#include <cstdint>
#include <string>

#include "tolvane/Export.h"

namespace tolvane {

enum AutoDialsFlags : std::int32_t {
    ADF_FORCE_ONLINE = 1,
    ADF_FORCE_UNATTENDED = 2,
};

enum DialsFlags : std::int32_t {
    DF_FORCE_ONLINE = 1,
    DF_FORCE_UNATTENDED = 2,
    DF_DIAL_FORCE_PROMPT = 0x2000,
    DF_DIAL_UNATTENDED = 0x8000,
};

// The machine's connection state. Linux has no global online switch and no dial-up service behind this
// interface: Refresh reports whether a network interface other than loopback is up (and which), while the
// online/offline switch, GoOnline and Dial fail with ERR_CONNECTION_NOT_SUPPORTED, and Autodial returns
// false.
//
// Errors carry the number 0x800403E8 + n (n the system error number), the source
// "CWinInetConnection.<method>" and "Win32API Error: <n> <text>" (or "WinInet API Error: ..." from 12001 on).
class TOLVANE_API CWinInetConnection {
public:
    static constexpr const char* CLSID = "{71803572-22CF-11D5-9D17-009027301E8A}";
    static constexpr const char* IID = "{25CF9F41-E79D-4628-BBF2-0FE4BEE38678}";

    static constexpr std::int32_t ERROR_BASE = static_cast<std::int32_t>(0x800403E8);
    // The system error behind the methods that have no counterpart here (EOPNOTSUPP).
    static constexpr long ERR_CONNECTION_NOT_SUPPORTED = 95;

    virtual ~CWinInetConnection();

    virtual bool SetGlobalOnline() = 0;
    virtual bool SetGlobalOffline() = 0;
    virtual bool GoOnline(const std::string& strURL, long hwndParentWindow) = 0;
    virtual bool HangUp() = 0;
    virtual bool Dial(long hwndParentWindow, const std::string& strConnectionName, DialsFlags lOption,
                      bool bShowOfflineButton = false) = 0;
    virtual void AutodialHangup() = 0;
    virtual bool Autodial(long hwndParentWindow, AutoDialsFlags lOption,
                          bool bFailIfSecurityCheck = true) = 0;
    virtual void Refresh() = 0;

    // As the last Refresh left them (false or empty before the first).
    virtual bool IsConnected() const = 0;
    virtual std::string ConnectionName() const = 0;
    virtual bool IsConnectionConfigured() const = 0;
    virtual bool IsOffline() const = 0;
    virtual bool IsRasInstalled() const = 0;
    virtual bool UseProxy() const = 0;
    virtual bool UseLAN() const = 0;
    virtual bool UseModem() const = 0;

    // The system's one-line text for an error number ("" when it has none).
    virtual std::string GetWinApiDesc(long lErrNumber) = 0;
};

}  // namespace tolvane
