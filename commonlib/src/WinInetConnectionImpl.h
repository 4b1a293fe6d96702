/*
 * Declares the Linux implementation of CWinInetConnection as a snapshot of the connection state.
 * Refresh fills the members and the getters copy them out, so a caller has to call Refresh first.
 * Until then the flags are false and the name is empty.
 */
#pragma once

#include "tolvane/WinInetConnection.h"

namespace tolvane {

class WinInetConnectionImpl final : public CWinInetConnection {
public:
    bool SetGlobalOnline() override;
    bool SetGlobalOffline() override;
    bool GoOnline(const std::string& strURL, long hwndParentWindow) override;
    bool HangUp() override;
    bool Dial(long hwndParentWindow, const std::string& strConnectionName, DialsFlags lOption,
              bool bShowOfflineButton) override;
    void AutodialHangup() override;
    bool Autodial(long hwndParentWindow, AutoDialsFlags lOption, bool bFailIfSecurityCheck) override;
    void Refresh() override;

    bool IsConnected() const override { return m_isConnected; }
    std::string ConnectionName() const override { return m_connectionName; }
    bool IsConnectionConfigured() const override { return m_isConnectionConfigured; }
    bool IsOffline() const override { return m_isOffline; }
    bool IsRasInstalled() const override { return m_isRasInstalled; }
    bool UseProxy() const override { return m_useProxy; }
    bool UseLAN() const override { return m_useLAN; }
    bool UseModem() const override { return m_useModem; }

    std::string GetWinApiDesc(long lErrNumber) override;

private:
    bool m_isConnected = false;
    // Name of the first usable interface; empty after a Refresh that finds none.
    std::string m_connectionName;
    // Modem and LAN describe that same interface, so at most one of the two is true.
    bool m_useModem = false;
    bool m_useLAN = false;
    // Comes from the environment, so it can be true while m_isConnected is false.
    bool m_useProxy = false;
    bool m_isRasInstalled = false;
    bool m_isOffline = false;
    bool m_isConnectionConfigured = false;
};

}  // namespace tolvane
