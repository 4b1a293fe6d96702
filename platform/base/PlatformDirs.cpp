/*
 * Works out the program's folders from environment variables with fallbacks. ProgramFolder and
 * SettingsFolder go through Prepared, which creates the folder; TempFolder creates its own,
 * because it also has to check owner and mode; ShareFolder creates nothing. Only TempFolder keeps
 * state between calls: the substitute folder it made, guarded by a mutex.
 */
#include "platform/base/PlatformDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#ifndef ZEM_INSTALL_SHARE_DIR
#define ZEM_INSTALL_SHARE_DIR "/usr/local/share/zembrix"
#endif
#ifndef ZEM_SOURCE_RESOURCES_DIR
#define ZEM_SOURCE_RESOURCES_DIR "resources"
#endif

namespace fs = std::filesystem;

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Creation failures are left to the caller's open, which then names the path that could not be used.
CString Prepared(std::string path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return CString(WithSlash(std::move(path)));
}

// Uses lstat, so a symbolic link fails S_ISDIR even when it leads to a private folder. The mask
// 077 refuses any right for group or others: 0700 passes, 0750 does not.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

CString CPlatformDirs::ProgramFolder() {
    std::string home = EnvOrEmpty("ZEMBRIX_HOME");
    if (home.empty()) home = HomeFolder() + "/.local/share/zembrix";
    return Prepared(home);
}

CString CPlatformDirs::SettingsFolder() {
    std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    if (config.empty()) config = HomeFolder() + "/.config";
    return Prepared(WithSlash(config) + "zembrix");
}

CString CPlatformDirs::TempFolder() {
    std::string base = EnvOrEmpty("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string path = WithSlash(base) + "zembrix-" + std::to_string(::getuid());
    // Success of mkdir means this call made the folder, with no rights for others; a name that
    // already exists is accepted only after the check.
    if (::mkdir(path.c_str(), 0700) == 0 || IsPrivateFolder(path)) return CString(WithSlash(path));

    // The shared name is unusable: make one private folder per base for the rest of this process.
    static std::mutex lock;
    static std::string madeFor, made;
    std::lock_guard<std::mutex> guard(lock);
    // Made anew when the base changed, or when the remembered folder has since vanished or been
    // opened to others.
    if (madeFor != base || !IsPrivateFolder(made)) {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and creates the folder
        // with mode 0700.
        std::string pattern = path + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) return CString(WithSlash(path));
        madeFor = base;
        made = pattern;
    }
    return CString(WithSlash(made));
}

CString CPlatformDirs::ShareFolder() {
    std::string share = EnvOrEmpty("ZEMBRIX_SHARE");
    if (!share.empty()) return CString(WithSlash(share));
    std::error_code ec;
    // The error_code form returns false instead of throwing when the folder cannot be examined.
    if (fs::is_directory(ZEM_INSTALL_SHARE_DIR, ec)) return CString(WithSlash(ZEM_INSTALL_SHARE_DIR));
    return CString(WithSlash(ZEM_SOURCE_RESOURCES_DIR));
}
