/*
 * Reports the network connection of a Linux machine from its interfaces and the proxy variables of
 * the environment. Refresh gathers the interfaces, MapConnectionState reduces them to a name and a
 * set of flag bits, and Refresh stores these in the members that the getters return. The getters
 * therefore show the last Refresh, not the present moment. Operations without a Linux counterpart
 * throw an error built by ConnectionError or quietly report that nothing was done.
 */
#include "WinInetConnectionImpl.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cerrno>
#include <cstdlib>

#include "Internal.h"
#include "tolvane/ComputerInfo.h"

namespace tolvane {
namespace internal {
namespace {

// The texts of the internet errors a caller may still hand in from stored results; the numbers are the
// protocol library's own.
std::string InternetErrorText(long n) {
    switch (n) {
        case 12002:
            return "The operation timed out";
        case 12005:
            return "The URL is invalid";
        case 12007:
            return "The server name or address could not be resolved";
        case 12029:
            return "A connection with the server could not be established";
        case 12030:
            return "The connection with the server was terminated abnormally";
        case 12031:
            return "The connection with the server was reset";
        // An unlisted number gives no text, so the message built from it ends with the bare
        // number.
        default:
            return "";
    }
}

// Line breaks become blanks and blanks at the end are dropped, so a system text fits into a
// one-line error description.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool ProxyInEnvironment() {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no proxy.
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

// Numbers below 12001 are described as system errors, the rest as internet errors. The caller
// receives the number added to ERROR_BASE, so it has to subtract the base to get n back.
AutomationError ConnectionError(const std::string& method, long n) {
    std::string description = n < 12001
                                  ? "Win32API Error: " + std::to_string(n) + " " + OneLine(SystemErrorText(n))
                                  : "WinInet API Error: " + std::to_string(n) + " " + InternetErrorText(n);
    return AutomationError(CWinInetConnection::ERROR_BASE + static_cast<std::int32_t>(n),
                           "CWinInetConnection." + method, description);
}

// Depends on its arguments alone, so it can be checked without a network. With lo, then eth0 up
// and holding an address, then an idle ppp0, the name is eth0 and the flags are 0x40 and 0x02,
// together 0x42.
ConnectionState MapConnectionState(const std::vector<NetInterface>& interfaces, bool proxyConfigured) {
    ConnectionState state;
    for (const NetInterface& i : interfaces) {
        if (i.loopback) continue;
        state.flags |= 0x40;  // a connection is configured, whether or not it is up
        // The first usable interface in list order decides name and kind; later ones change
        // neither.
        if (state.connected || !i.up || !i.hasAddress) continue;
        state.connected = true;
        state.name = i.name;
        // A point-to-point link is reported as a modem, any other kind as a LAN.
        state.flags |= i.pointToPoint ? 0x01 : 0x02;
    }
    // The proxy bit is set even when no interface is connected.
    if (proxyConfigured) state.flags |= 0x04;
    return state;
}

}  // namespace internal

using internal::ConnectionError;

// The global switch, the online prompt and dial-up have no counterpart on Linux; they fail as the system
// call failing with "operation not supported" would.
bool WinInetConnectionImpl::SetGlobalOnline() {
    throw ConnectionError("SetGlobalOnline", ERR_CONNECTION_NOT_SUPPORTED);
}

bool WinInetConnectionImpl::SetGlobalOffline() {
    throw ConnectionError("SetGlobalOffline", ERR_CONNECTION_NOT_SUPPORTED);
}

bool WinInetConnectionImpl::GoOnline(const std::string&, long) {
    throw ConnectionError("GoOnline", ERR_CONNECTION_NOT_SUPPORTED);
}

bool WinInetConnectionImpl::HangUp() {
    return false;  // nothing was dialled; a failed hang-up raises nothing
}

bool WinInetConnectionImpl::Dial(long, const std::string&, DialsFlags, bool) {
    throw ConnectionError("Dial", ERR_CONNECTION_NOT_SUPPORTED);
}

void WinInetConnectionImpl::AutodialHangup() {}

bool WinInetConnectionImpl::Autodial(long, AutoDialsFlags, bool) {
    return false;  // no error ever leaves Autodial
}

void WinInetConnectionImpl::Refresh() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // A failed listing clears just the connected flag; the other members keep the values of
        // the last successful Refresh.
        m_isConnected = false;
        throw ConnectionError("Refresh", errno);
    }
    std::vector<internal::NetInterface> interfaces;
    // getifaddrs gives an interface one entry per address, so entries of the same name are merged.
    // The link-level and IPv4 entries of eth0 become one interface with an address.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        internal::NetInterface* entry = nullptr;
        for (auto& known : interfaces)
            if (known.name == a->ifa_name) entry = &known;
        if (!entry) {
            interfaces.push_back({a->ifa_name});
            // This pointer holds until the next push_back, which may move the elements, so it is
            // looked up anew for each list entry.
            entry = &interfaces.back();
        }
        entry->up = entry->up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
        entry->loopback = entry->loopback || (a->ifa_flags & IFF_LOOPBACK);
        entry->pointToPoint = entry->pointToPoint || (a->ifa_flags & IFF_POINTOPOINT);
        // ifa_addr may be null, and a link-level address alone does not make an interface usable.
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            entry->hasAddress = true;
    }
    freeifaddrs(list);
    internal::ConnectionState state =
        internal::MapConnectionState(interfaces, internal::ProxyInEnvironment());
    m_isConnected = state.connected;
    m_connectionName = state.name;
    m_useModem = state.flags & 0x01;
    m_useLAN = state.flags & 0x02;
    m_useProxy = state.flags & 0x04;
    // MapConnectionState sets neither the 0x10 nor the 0x20 bit.
    m_isRasInstalled = state.flags & 0x10;
    m_isOffline = state.flags & 0x20;
    m_isConnectionConfigured = state.flags & 0x40;
}

// Asks for the system text whatever the number, without the split at 12001 that ConnectionError
// makes.
std::string WinInetConnectionImpl::GetWinApiDesc(long lErrNumber) {
    return internal::OneLine(SystemErrorText(lErrNumber));
}

}  // namespace tolvane
