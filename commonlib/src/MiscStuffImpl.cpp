/*
 * Carries out desktop services: starting programs and documents, window effects, the default
 * printer, week and month dates, file counts, number bases and size texts. Execute and ExecAndWait
 * both start processes through SpawnProgram, but the first leaves the child to a background thread
 * while the second waits for it. Window effects go through the GUI hooks and are skipped without
 * them, whereas FolderPicker raises an error. The file and folder counters are members reset by
 * NumFilesInDir, so two counts must not run on one object at the same time.
 */
#include "MiscStuffImpl.h"

#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Internal.h"
#include "tolvane/AutomationError.h"
#include "tolvane/ComputerInfo.h"

namespace tolvane {
namespace {

using internal::CurrentGuiHooks;

// A value outside the enumeration gives an empty verb, which Execute handles like "open"; "edit"
// and "explore" take that same route.
const char* OperationVerb(OperationType operation) {
    switch (operation) {
        case opEdit:
            return "edit";
        case opExplore:
            return "explore";
        case opFind:
            return "find";
        case opOpen:
            return "open";
        case opPrint:
            return "print";
        case opProperties:
            return "properties";
    }
    return "";
}

// An empty text means the number is not a shell result listed here, and ShellExecuteFailed then
// asks for the system's own wording.
std::string ShellExecuteErrorText(int result) {
    switch (result) {
        case 0:
            return "The operating system is out of memory or resources.";
        case 2:
            return "The specified file was not found.";
        case 3:
            return "The specified path was not found.";
        case 5:
            return "The operating system denied access to the specified file.";
        case 8:
            return "There was not enough memory to complete the operation.";
        case 11:
            return "The .exe file is invalid (non-Win32\u00ae .exe or error in .exe image).";
        case 26:
            return "A sharing violation occurred.";
        case 27:
            return "The file name association is incomplete or invalid.";
        case 28:
            return "The DDE transaction could not be completed because the request timed out.";
        case 29:
            return "The DDE transaction failed.";
        case 30:
            return "The DDE transaction could not be completed because other DDE transactions were being "
                   "processed.";
        case 31:
            return "There is no application associated with the given file name extension. This error will "
                   "also be returned if you attempt to print a file that is not printable.";
        case 32:
            return "The specified dynamic-link library was not found.";
        default:
            return "";
    }
}

constexpr int SE_ERR_NOASSOC = 31;

[[noreturn]] void ShellExecuteFailed(int result) {
    std::string text = ShellExecuteErrorText(result);
    if (text.empty()) text = SystemErrorText(result);
    throw AutomationError(result, "ShellExecute", text);
}

// The number the shell reports for a program that did not start.
int ShellResultOf(int error) {
    // Errors with no shell counterpart pass through unchanged, for ShellExecuteFailed to describe
    // as system errors.
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case ENOMEM:
            return 8;
        case ENOEXEC:
            return 11;
        case ETXTBSY:
            return 26;
        default:
            return error;
    }
}

// Started programs are not waited for; a thread collects each one's end so that none lingers as a zombie.
void StartDetached(const std::vector<std::string>& argv, const std::string& folder, bool helper) {
    long pid = internal::SpawnProgram(argv, folder);
    if (pid < 0) {
        // errno is copied at once, before another call can overwrite it.
        int error = errno;
        // A missing desktop helper (xdg-open, lp) means nothing is associated with the file.
        ShellExecuteFailed(helper && error == ENOENT ? SE_ERR_NOASSOC : ShellResultOf(error));
    }
    // The pid is captured by value because the detached thread outlives this call.
    std::thread([pid] {
        int status = 0;
        while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Judges only what stands before the first colon: "mailto:a" passes, while "/tmp/a:b" fails on its
// slash.
bool IsUrl(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// A program is an executable file that the system can run itself: a binary or a script with its interpreter.
// Documents on file systems that mark every file executable still go to the desktop.
bool IsProgram(const std::string& path, const struct stat& info) {
    // The executable bit alone does not decide; the first bytes read below must also show a script
    // or an ELF binary.
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return false;
    char head[4] = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    // Two bytes are enough for a script, but the ELF mark needs all four. The literal is split
    // because the hex escape would otherwise take in the E as another digit.
    return (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head,
                                                                                  "\x7f"
                                                                                  "ELF",
                                                                                  4) == 0);
}

// Returns the first regular, executable file of that name in PATH order, or an empty string.
// Directories are passed over even though they too can carry the execute bit.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end of the string so that an empty last entry, as in "/bin:", is
    // still looked at.
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current folder.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Removes blanks only; tabs and line ends stay.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Declared ahead because SetNewDefaultPrinter calls it before its definition further down.
void SetDefaultDestination(const std::string& newPrinterName);

int Weekday(std::chrono::sys_days day) {
    return static_cast<int>(std::chrono::weekday(day).c_encoding()) + 1;  // Sunday 1 .. Saturday 7
}

// Moves one day at a time, forward for step 1 and back for -1, so it needs at most six steps.
// Wednesday 6 March 2024 with wanted 7 and step 1 ends on Saturday 9 March.
std::string StepToWeekday(const std::string& text, int wanted, int step, const char* source) {
    std::optional<std::chrono::sys_days> day = internal::ParseUserDate(text);
    if (!day) throw AutomationError(-21, source, "Invalid date specified.");
    // A date already on the wanted day comes back exactly as typed; other results are rewritten in
    // the user's short form.
    if (Weekday(*day) == wanted) return text;
    while (Weekday(*day) != wanted) *day += std::chrono::days(step);
    return internal::FormatUserDate(*day);
}

}  // namespace

// The hook's answer is dropped, so a handle that names no window goes unreported.
void MiscStuffImpl::FlashTitleBar(long windowHandleToFlash, bool inverted) {
    if (const internal::GuiHooks* hooks = CurrentGuiHooks(); hooks && hooks->flash)
        hooks->flash(windowHandleToFlash, inverted);
}

void MiscStuffImpl::Wait(long numMilliseconds) {
    // Zero and negative times return at once.
    if (numMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(numMilliseconds));
}

// Chooses the launcher by what whichFile is: a URL goes to xdg-open, a file to be printed to lp, a
// program is started directly, and anything else that exists is handed to xdg-open. Only a program
// receives params. The window handle and show command are ignored. Failures to start are raised as
// AutomationError, but what the started program does later is not reported.
void MiscStuffImpl::Execute(long, OperationType whichOperation, const std::string& whichFile,
                            const std::string& params, const std::string& defaultDirectory, ShowCmdType) {
    const std::string verb = OperationVerb(whichOperation);
    // These two verbs have no counterpart here and are reported as a missing association.
    if (verb == "find" || verb == "properties") ShellExecuteFailed(SE_ERR_NOASSOC);
    if (whichFile.empty()) ShellExecuteFailed(2);
    if (IsUrl(whichFile)) {
        if (verb == "print") ShellExecuteFailed(SE_ERR_NOASSOC);
        StartDetached({"xdg-open", whichFile}, defaultDirectory, true);
        return;
    }
    std::string path = whichFile;
    // A relative name is taken from the given folder, else from ours; either way it reaches the helper as a
    // path, so that a name like "-x.pdf" is never read as an option.
    if (path[0] != '/') path = (defaultDirectory.empty() ? std::string(".") : defaultDirectory) + "/" + path;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // PATH is tried only for a bare name, and only after the name was not found in the folder,
        // so a local file wins over an installed program.
        std::string program = whichFile.find('/') == std::string::npos ? FindOnPath(whichFile) : "";
        if (program.empty()) ShellExecuteFailed(errno == ENOTDIR ? 3 : 2);
        path = program;
        // info still belongs to the failed lookup; the directory and program tests below need the
        // data of the file found on PATH.
        stat(path.c_str(), &info);
    }
    if (verb == "print") {
        // A folder cannot be printed.
        if (S_ISDIR(info.st_mode)) ShellExecuteFailed(SE_ERR_NOASSOC);
        StartDetached({"lp", "--", path}, defaultDirectory, true);
        return;
    }
    if (IsProgram(path, info)) {
        std::optional<std::vector<std::string>> args = internal::SplitCommandLine(params);
        // An unclosed quote in params is reported with the same number as a file not found.
        if (!args) ShellExecuteFailed(2);
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), args->begin(), args->end());
        // Passing false keeps a missing file from being reported as a missing association, which
        // is meant for the desktop helpers.
        StartDetached(argv, defaultDirectory, false);
        return;
    }
    StartDetached({"xdg-open", path}, defaultDirectory, true);
}

// Returns the exit code, 0 to 255, of the finished program, or -1 if the line is empty, has an
// unclosed quote or cannot be started. A program ended by SIGKILL, signal 9, gives 137.
long MiscStuffImpl::ExecAndWait(const std::string& cmdLine) {
    std::optional<std::vector<std::string>> argv = internal::SplitCommandLine(cmdLine);
    if (!argv || argv->empty()) return -1;
    long pid = internal::SpawnProgram(*argv, "");
    if (pid < 0) return -1;
    int status = 0;
    // A signal arriving in this process only interrupts the wait, so it is resumed; other errors
    // give up.
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as the shell reports a killed program
    return -1;
}

// The rectangle is ignored, and a window the hook does not know is passed over silently.
void MiscStuffImpl::StayOnTop(long hWnd, Rect) {
    if (const internal::GuiHooks* hooks = CurrentGuiHooks(); hooks && hooks->stayOnTop)
        hooks->stayOnTop(hWnd, true);
}

void MiscStuffImpl::NotStayOnTop(long hWnd, Rect) {
    if (const internal::GuiHooks* hooks = CurrentGuiHooks(); hooks && hooks->stayOnTop)
        hooks->stayOnTop(hWnd, false);
}

void MiscStuffImpl::SetNewDefaultPrinter(const std::string& newPrinterName) {
    if (newPrinterName.empty()) return;
    // The name can be captured by reference because the helper joins its thread before returning.
    // An error thrown there is raised again here.
    internal::WithFreshCupsState([&] { SetDefaultDestination(newPrinterName); });
}

namespace {

// Fetches the whole list of destinations, moves the default mark to the named printer and saves
// the list back. The list belongs to this function and has to be freed on the error path as well.
void SetDefaultDestination(const std::string& newPrinterName) {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // A printer CUPS does not list is left alone, as an unlisted printer always was.
    if (cupsGetDest(newPrinterName.c_str(), nullptr, count, dests)) {
        // Every entry is rewritten so that the old default loses its mark. Entries with an
        // instance name share the printer's name and are left out, or several could be marked.
        for (int i = 0; i < count; ++i)
            dests[i].is_default =
                !dests[i].instance && strcasecmp(newPrinterName.c_str(), dests[i].name) == 0;
        if (cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) != 0) {
            // The reason is copied into a string before the clean-up that follows.
            std::string why = cupsLastErrorString() ? cupsLastErrorString() : "";
            cupsFreeDests(count, dests);
            throw AutomationError(errno ? errno : EIO, "SetNewDefaultPrinter",
                                  "The default printer could not be saved: " + why);
        }
    }
    cupsFreeDests(count, dests);
}

}  // namespace

std::string MiscStuffImpl::FolderPicker(long ownerHwnd, const std::string& Title,
                                        const std::string& StartDir) {
    const internal::GuiHooks* hooks = CurrentGuiHooks();
    if (!hooks || !hooks->pickFolder)
        throw AutomationError(429, "FolderPicker",
                              "The folder dialog is not available: " TOLVANE_GUI_SONAME
                              " could not be loaded.");
    // A cancelled dialog gives an empty string; an error thrown by the hook passes on to the
    // caller.
    return hooks->pickFolder(ownerHwnd, Title, StartDir).value_or("");
}

// Weeks run from Sunday to Saturday, so this one searches forward and GetSundayOfWeek searches
// back.
std::string MiscStuffImpl::GetSaturdayOfWeek(const std::string& dateInWeek) {
    return StepToWeekday(dateInWeek, 7, 1, "GetSaturdayOfWeek");
}

std::string MiscStuffImpl::GetSundayOfWeek(const std::string& dateInWeek) {
    return StepToWeekday(dateInWeek, 1, -1, "GetSundayOfWeek");
}

// Returns 0 for a month outside 1 to 12. For February, year 24 is read as 2024 and gives 29, while
// 1900 gives 28.
std::int16_t MiscStuffImpl::LastDayOfMonth(std::int16_t intMonth, std::int16_t intYear) {
    switch (intMonth) {
        case 2:
            // Leap years by the date test, with its reading of short years.
            return internal::MakeDate(intYear, intYear >= 0 && intYear < 100 ? 2 : 4, 2, 29) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        default:
            return 0;
    }
}

// Takes over folderFd and closes it on every path. Adds to the member counters without resetting
// them, so the recursion builds one total. Entries that cannot be examined are left out.
void MiscStuffImpl::CountFilesRecursive(int folderFd) {
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return;
    }
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // Folders whose names start with a dot are neither counted nor entered, but files with
            // such names are counted.
            if (name[0] != '.') {
                ++m_folderCount;
                folders.emplace_back(name);
            }
        } else {
            ++m_fileCount;  // a link is an entry like a file; it is never entered
        }
    }
    // Subfolders are opened relative to dir, so it stays open until they are done and each level
    // of depth holds a descriptor. A subfolder that cannot be opened has been counted, but its
    // contents are not.
    for (const std::string& name : folders) {
        int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) CountFilesRecursive(sub);
    }
    closedir(dir);
}

// Changes the caller's string: it comes back with a closing slash if it had neither kind. An empty
// name becomes "/" and so counts from the root. A folder that cannot be opened gives 0.
long MiscStuffImpl::NumFilesInDir(std::string& dirName) {
    m_fileCount = 0;
    m_folderCount = 0;
    if (dirName.empty() || (dirName.back() != '/' && dirName.back() != '\\')) dirName += '/';
    std::string folder = dirName;
    // Only the local copy is changed; the caller's closing backslash stays.
    if (folder.back() == '\\') folder.back() = '/';
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) CountFilesRecursive(fd);
    return m_fileCount;
}

// Reads the digits into a number and writes that number out again: "FF" from base 16 to base 2
// passes through 255 and gives "11111111". Bad digits and overlong input return the text
// "Conversion Error", while a bad base throws.
std::string MiscStuffImpl::BaseConvert(std::string inputValue, long inputBase, long outputBase) {
    if (inputBase < 2 || inputBase > 36 || outputBase < 2 || outputBase > 36)
        throw AutomationError(-1, "BaseConvert - validate", "Invalid base specified. Valid values are 2-36.");
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = Trim(inputValue);
    // With equal bases the trimmed text is returned without checking its digits.
    if (inputBase == outputBase) return s;
    const std::string conversionError = "Conversion Error";
    // Digits times log10 of the base estimates the decimal length. In base 16, 11 characters come
    // to about 13.2 and pass, while 12 come to about 14.4 and are refused. Leading zeros count
    // too.
    if (s.empty() || static_cast<double>(s.size()) * std::log10(static_cast<double>(inputBase)) > 14.0)
        return conversionError;
    // At most 14 decimal digits of value: 64 bits hold every one of them.
    std::uint64_t value = 0;
    for (char c : s) {
        const char* at = std::strchr(digits, std::toupper(static_cast<unsigned char>(c)));
        // strchr also finds the terminating null, so a null character in the input needs its own
        // test.
        if (!c || !at || at - digits >= inputBase) return conversionError;
        value = value * static_cast<std::uint64_t>(inputBase) + static_cast<std::uint64_t>(at - digits);
    }
    // The loop below would leave the text empty for zero.
    if (value == 0) return "0";
    std::string out;
    while (value > 0) {
        // Remainders arrive lowest digit first, so each goes in at the front.
        out.insert(out.begin(), digits[value % static_cast<std::uint64_t>(outputBase)]);
        value /= static_cast<std::uint64_t>(outputBase);
    }
    return out;
}

// Compares the start of each program name without regard to case, so "calc" also matches
// "calculator".
bool MiscStuffImpl::IsAppRunning(const std::string& appName) {
    std::string wanted = Trim(appName);
    // An empty prefix would match every process.
    if (wanted.empty())
        throw AutomationError(ERR_INVALID_ARGUMENT, "IsAppRunning",
                              "Invalid procedure call or argument: no program name was given");
    for (const std::string& name : internal::RunningProgramNames()) {
        if (name.size() >= wanted.size() && strncasecmp(name.c_str(), wanted.c_str(), wanted.size()) == 0)
            return true;
    }
    return false;
}

void MiscStuffImpl::Lockwindow(long handle) {
    const internal::GuiHooks* hooks = CurrentGuiHooks();
    // Without the hook nothing can be locked, so a release with handle 0 succeeds and a request to
    // lock fails.
    bool locked = hooks && hooks->lockWindow ? hooks->lockWindow(handle) : handle == 0;
    if (!locked)
        throw AutomationError(ERR_INVALID_ARGUMENT, "Lockwindow",
                              "Could not lock window or another window already locked");
}

// 1536 gives "1.50 KB", and 1048575 gives "1023 KB" because the fraction is cut off.
std::string MiscStuffImpl::FormatSize(long llAmount) {
    // Three significant digits, cut rather than rounded, in the largest unit that leaves at least 1.
    if (llAmount > -1024 && llAmount < 1024) return std::to_string(llAmount) + " bytes";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Converting to double before taking the absolute value avoids negating the smallest long,
    // which would overflow.
    double amount = std::fabs(static_cast<double>(llAmount)) / 1024.0;
    int unit = 0;
    while (amount >= 1024.0 && unit < 5) {
        amount /= 1024.0;
        ++unit;
    }
    // One digit before the point leaves two after it, two leave one, and three or four leave none.
    int decimals = amount < 10 ? 2 : amount < 100 ? 1 : 0;
    double scale = std::pow(10.0, decimals);
    // The small addition keeps a product that lands just under a whole number from losing a unit
    // in floor.
    double cut = std::floor(amount * scale + 1e-9) / scale;
    char number[32];
    // The decimal point is a point whatever the process locale says.
    auto end = std::to_chars(number, number + sizeof number, cut, std::chars_format::fixed, decimals).ptr;
    return (llAmount < 0 ? "-" : "") + std::string(number, end) + " " + units[unit];
}

}  // namespace tolvane
