/*
 * Checks how connection errors are composed, what the calls do on Linux, and how a list of
 * interfaces becomes connection flags. Two tests feed tables to internal functions and need no
 * network. The last one refreshes a real object and compares it with /sys/class/net, so what it
 * expects depends on the machine. It also changes the proxy variables of the test process.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <memory>

#include "Internal.h"
#include "TolvaneTestSupport.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;
using internal::NetInterface;

// The constant is above INT32_MAX, so the cast makes it negative (-2147220504); adding 95 gives
// -2147220409.
constexpr std::int32_t kBase = static_cast<std::int32_t>(0x800403E8);

TEST(ConnectionError, ComposesNumberSourceAndTextBySystemOrInternetError) {
    // 12000 and 12001 lie on either side of the change from the Win32API to the WinInet prefix.
    // Neither has a text here, yet the blank after the number is still expected.
    struct Case {
        const char* method;
        long n;
        std::int32_t number;
        const char* source;
        const char* description;
    } table[] = {
        {"Refresh", 12007, kBase + 12007, "CWinInetConnection.Refresh",
         "WinInet API Error: 12007 The server name or address could not be resolved"},
        {"Dial", 2, kBase + 2, "CWinInetConnection.Dial", "Win32API Error: 2 No such file or directory"},
        {"GoOnline", 12001, kBase + 12001, "CWinInetConnection.GoOnline", "WinInet API Error: 12001 "},
        {"SetGlobalOnline", 12000, kBase + 12000, "CWinInetConnection.SetGlobalOnline",
         "Win32API Error: 12000 "},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.n);
        AutomationError e = internal::ConnectionError(c.method, c.n);
        EXPECT_EQ(e.Number(), c.number);
        EXPECT_EQ(e.Source(), c.source);
        EXPECT_EQ(e.Description(), c.description);
    }
}

TEST(WinInetConnection, WhatLinuxCannotDoFailsWithTheDefinedError) {
    auto net = Create<CWinInetConnection>();
    // One number and one text serve all four calls; only the source, which carries the method's
    // name, differs.
    const std::int32_t number = kBase + 95;
    const std::string text = "Win32API Error: 95 Operation not supported";
    ExpectAutomationError([&] { net->SetGlobalOnline(); }, number, "CWinInetConnection.SetGlobalOnline",
                          text);
    ExpectAutomationError([&] { net->SetGlobalOffline(); }, number, "CWinInetConnection.SetGlobalOffline",
                          text);
    ExpectAutomationError([&] { net->GoOnline("http://example.invalid/", 0); }, number,
                          "CWinInetConnection.GoOnline", text);
    ExpectAutomationError([&] { net->Dial(0, "Office", DF_FORCE_ONLINE, true); }, number,
                          "CWinInetConnection.Dial", text);
    // These never raise.
    EXPECT_FALSE(net->Autodial(0, ADF_FORCE_ONLINE));
    EXPECT_FALSE(net->HangUp());
    net->AutodialHangup();
    EXPECT_EQ(net->GetWinApiDesc(2), "No such file or directory");
    // Zero is no error, so empty text is expected and not the C library's word for success.
    EXPECT_EQ(net->GetWinApiDesc(0), "");
}

TEST(WinInetConnection, StateFlagsFollowTheInterfaces) {
    // Measured against eth, the others differ in one flag: lo sets the second, ethDown clears the
    // first, ethNoAddress clears the last and ppp sets the third.
    const NetInterface lo{"lo", true, true, false, true};
    const NetInterface eth{"eth0", true, false, false, true};
    const NetInterface ethDown{"eth1", false, false, false, true};
    const NetInterface ethNoAddress{"eth2", true, false, false, false};
    const NetInterface ppp{"ppp0", true, false, true, true};
    struct Case {
        std::vector<NetInterface> interfaces;
        bool proxy;
        bool connected;
        std::uint32_t flags;
        const char* name;
    } table[] = {
        {{lo}, false, false, 0x00, ""},
        {{lo, eth}, false, true, 0x02 | 0x40, "eth0"},
        {{lo, ethDown}, false, false, 0x40, ""},  // configured, not connected
        {{ethNoAddress, eth}, true, true, 0x02 | 0x04 | 0x40, "eth0"},
        {{lo, ppp, eth}, false, true, 0x01 | 0x40, "ppp0"},  // the first connection names the state
        {{}, true, false, 0x04, ""},
    };
    for (const Case& c : table) {
        // No two rows share their flags, so the trace identifies the failing row; it prints in
        // decimal, 0x46 as 70.
        SCOPED_TRACE(c.flags);
        internal::ConnectionState state = internal::MapConnectionState(c.interfaces, c.proxy);
        EXPECT_EQ(state.connected, c.connected);
        EXPECT_EQ(state.flags, c.flags);
        EXPECT_EQ(state.name, c.name);
    }
}

// The kernel's own view: an interface other than loopback whose state is up.
bool SomeInterfaceIsUp() {
    DIR* dir = opendir("/sys/class/net");
    if (!dir) return false;
    bool up = false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == "lo") continue;
        std::ifstream state("/sys/class/net/" + name + "/operstate");
        std::string word;
        state >> word;
        // Some drivers never report a state and show "unknown" while they work. A file that cannot
        // be read leaves word empty and does not count.
        up = up || word == "up" || word == "unknown";
    }
    closedir(dir);
    return up;
}

TEST(WinInetConnection, RefreshReportsWhetherTheMachineIsOnANetwork) {
    auto net = Create<CWinInetConnection>();
    EXPECT_FALSE(net->IsConnected());  // nothing before the first Refresh
    EXPECT_EQ(net->ConnectionName(), "");
    unsetenv("http_proxy");
    // The variable is there for Refresh alone. UseProxy must still be true after it is unset,
    // because the answer is the one taken at the refresh.
    setenv("HTTPS_PROXY", "http://127.0.0.1:3128", 1);
    net->Refresh();
    unsetenv("HTTPS_PROXY");
    EXPECT_EQ(net->IsConnected(), SomeInterfaceIsUp());
    EXPECT_EQ(net->UseLAN() || net->UseModem(), net->IsConnected());
    EXPECT_EQ(net->ConnectionName().empty(), !net->IsConnected());
    if (net->IsConnected()) {
        EXPECT_NE(net->ConnectionName(), "lo");
        EXPECT_TRUE(net->IsConnectionConfigured());
    }
    EXPECT_TRUE(net->UseProxy());
    EXPECT_FALSE(net->IsOffline());
    EXPECT_FALSE(net->IsRasInstalled());
}

}  // namespace
