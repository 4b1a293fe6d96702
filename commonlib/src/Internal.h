#pragma once

// The library's inner parts that its tests check directly. Exported from libtolvane.so (and used by
// libtolvane-gui), but not installed: no program outside this tree may rely on them.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tolvane/AutomationError.h"
#include "tolvane/Export.h"

namespace tolvane::internal {

// --- window and folder services that only a Qt program can give (filled by libtolvane-gui) ---------------
struct GuiHooks {
    // The chosen folder, nullopt when cancelled; throws AutomationError when no dialog can be shown.
    std::function<std::optional<std::string>(long owner, const std::string& title,
                                             const std::string& startDir)>
        pickFolder;
    // Each returns false when the handle names no window of this process.
    std::function<bool(long window, bool inverted)> flash;
    std::function<bool(long window, bool onTop)> stayOnTop;
    // Locks updates of one window at a time (0 releases); false when refused.
    std::function<bool(long window)> lockWindow;
};
TOLVANE_API void InstallGuiHooks(const GuiHooks* hooks);
// The hooks in force, loading libtolvane-gui when none are installed; null when it cannot be loaded.
const GuiHooks* CurrentGuiHooks();

// --- processes ---------------------------------------------------------------------------------------------
// Splits a command line into program and arguments the way the command-line convention does: blanks and tabs
// separate, "..." groups (the quotes are dropped), \" is a literal quote and backslashes are kept otherwise.
// nullopt for an unclosed quote.
TOLVANE_API std::optional<std::vector<std::string>> SplitCommandLine(const std::string& line);
// Starts argv[0] (searched on PATH) with the arguments in folder ("" keeps ours), with only descriptors 0-2.
// The process id, or -1 with errno set when it could not start.
TOLVANE_API long SpawnProgram(const std::vector<std::string>& argv, const std::string& folder);
// The executable names of the running processes (the file name of /proc/<pid>/exe, else of argv[0]).
TOLVANE_API std::vector<std::string> RunningProgramNames();

// --- connection state
// ----------------------------------------------------------------------------------------
struct NetInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool pointToPoint = false;  // a modem link (ppp)
    bool hasAddress = false;
};
struct ConnectionState {
    bool connected = false;
    std::uint32_t flags = 0;  // 0x01 modem, 0x02 LAN, 0x04 proxy, 0x10 RAS, 0x20 offline, 0x40 configured
    std::string name;
};
TOLVANE_API ConnectionState MapConnectionState(const std::vector<NetInterface>& interfaces,
                                               bool proxyConfigured);
// The error a connection method raises for system error n: number 0x800403E8 + n, source
// "CWinInetConnection." + method and the "Win32API Error: " / "WinInet API Error: " description.
TOLVANE_API AutomationError ConnectionError(const std::string& method, long n);

// --- dates
// ----------------------------------------------------------------------------------------------------- A
// date in the user's short form (LC_TIME of the environment: its date order with a two- or four-digit year)
// or as yyyy-mm-dd; nullopt when the text is no valid date.
TOLVANE_API std::optional<std::chrono::sys_days> ParseUserDate(const std::string& text);
// The date, when it is one; a year of one or two digits falls in 1930-2029, and only years 100-9999 are
// dates.
TOLVANE_API std::optional<std::chrono::sys_days> MakeDate(int year, int yearDigits, int month, int day);
// The date in the user's short form, with a four-digit year.
TOLVANE_API std::string FormatUserDate(std::chrono::sys_days day);

}  // namespace tolvane::internal

namespace tolvane::internal {

// Runs a CUPS call on a thread of its own. The CUPS library keeps its server, user folder and options per
// thread from the first call on; a fresh thread each time sees the environment as it is now.
template <class F>
auto WithFreshCupsState(F call) -> decltype(call()) {
    using Result = decltype(call());
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::thread worker([&] {
        try {
            if constexpr (std::is_void_v<Result>) {
                call();
                result = true;
            } else {
                result = call();
            }
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.join();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace tolvane::internal
