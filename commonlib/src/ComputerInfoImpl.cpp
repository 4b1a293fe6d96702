/*
 * Answers each question afresh from system calls, the environment, the platform's folders or CUPS,
 * and stores nothing in the object. Failed system calls end in Fail, which turns the error number
 * into an AutomationError naming the method. The printer lookup throws its own error, because CUPS
 * gives a text and not an errno value.
 */
#include "ComputerInfoImpl.h"

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Internal.h"
#include "platform/base/PlatformDirs.h"
#include "tolvane/AutomationError.h"

namespace tolvane {
namespace {

[[noreturn]] void Fail(int number, const char* source) {
    std::string text = SystemErrorText(number);
    throw AutomationError(number, source,
                          text.empty() ? "Unknown system error " + std::to_string(number) : text);
}

// Strips every closing slash but never the last character left: "/tmp//" becomes "/tmp", and "/"
// stays "/".
std::string WithoutClosingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string SystemErrorText(long errorNumber) {
    // The range is checked before the cast, as a larger number would be cut to a different,
    // possibly valid one: 4294967297 would turn into 1.
    if (errorNumber <= 0 || errorNumber > INT_MAX) return {};
    const char* text = strerrordesc_np(static_cast<int>(errorNumber));
    return text ? text : "";
}

std::string ComputerInfoImpl::GetCompName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero, so the name is terminated even if it
    // was cut.
    if (gethostname(name, sizeof name - 1) != 0) Fail(errno, "GetCompName");
    return name;
}

std::string ComputerInfoImpl::GetCurUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, hence the fallback. The size is only a first
    // guess, and the loop below doubles it while the entry does not fit.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // getpwuid_r returns its error number directly, so errno is not consulted.
    if (error != 0) Fail(error, "GetCurUserName");
    if (!found) Fail(ENOENT, "GetCurUserName");  // the user has no entry in the user database
    // pw_name points into the local buffer; the returned string is a copy that outlives it.
    return found->pw_name;
}

std::string ComputerInfoImpl::GetSysDir() {
    return "/usr/lib";
}

std::string ComputerInfoImpl::GetWinDir() {
    return WithoutClosingSlash(CPlatformDirs::WindowsFolder().str());
}

std::string ComputerInfoImpl::GetTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return WithoutClosingSlash(tmp && *tmp ? tmp : "/tmp");
}

namespace {

std::string DefaultPrinter() {
    // CUPS answers from $LPDEST/$PRINTER, the user's lpoptions and then the server, as lp does.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) {
        const char* why = cupsLastErrorString();
        throw AutomationError(ERR_INVALID_ARGUMENT, "GetDefaultPrinter",
                              std::string("Invalid procedure call or argument: no default printer is set") +
                                  (why && *why ? std::string(" (") + why + ")" : std::string()));
    }
    // The name is copied before the destination that holds it is freed.
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

}  // namespace

std::string ComputerInfoImpl::GetDefaultPrinter() {
    return internal::WithFreshCupsState([] { return DefaultPrinter(); });
}

}  // namespace tolvane
