/*
 * Turns a distribution file into an installed project and keeps the settings around it.
 * ReadProjectDescriptor unscrambles the file into labelled entries and CheckDescriptor judges
 * them; later steps read entries by position, so the check has to come first. UnzipDistribution
 * puts the archive below the storage folder, RegisterProject records the place, and
 * DeleteProjectFolder removes it again. No variable here holds state between calls: it lives in
 * the registry settings, the secret store and the file system.
 */
#include "downloader/core/Resources.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/security/DescriptorScrambler.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/kits/ZipKit.h"
#include "tolvane/Tolvane.h"

namespace fs = std::filesystem;

namespace dunmerel {

namespace {

std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::unique_ptr<tolvane::RegSettings> Settings() {
    return tolvane::Create<tolvane::RegSettings>();
}

// The user's date format for short dates, with the year in four figures.
std::string ShortDateFormat(locale_t loc) {
    std::string f = loc ? nl_langinfo_l(D_FMT, loc) : "%m/%d/%Y";
    if (f.empty()) f = "%m/%d/%Y";
    // "%m/%d/%y" becomes "%m/%d/%Y". Writing and reading both use this format, so a stored date
    // keeps its century.
    for (std::size_t at = f.find("%y"); at != std::string::npos; at = f.find("%y", at + 2)) f[at + 1] = 'Y';
    return f;
}

// Owns the user's time locale for one call. Only LC_TIME comes from the environment, and the
// process's global locale stays as it is.
struct UserTimeLocale {
    locale_t loc = nullptr;
    UserTimeLocale() {
        loc = newlocale(LC_TIME_MASK, "", nullptr);
        if (!loc) loc = newlocale(LC_TIME_MASK, "C", nullptr);
    }
    ~UserTimeLocale() {
        if (loc) freelocale(loc);
    }
};

}  // namespace

std::string GetServiceSetting(const std::string& name, const std::string& def) {
    return Settings()->GetSettingEx(tolvane::vsHK_Current_User, kServiceKey, name, def);
}

void SaveServiceSetting(const std::string& name, const std::string& value) {
    Settings()->SaveSettingEx(tolvane::vsHK_Current_User, kServiceKey, name, value, tolvane::vsStringVal);
}

std::string GetMakerSetting(const std::string& subpath, const std::string& name, const std::string& def) {
    return Settings()->GetSettingEx(tolvane::vsHK_Current_User, std::string(kMakerKey) + "\\" + subpath, name,
                                    def);
}

std::string GetMachineSetting(const std::string& path, const std::string& name, const std::string& def) {
    return Settings()->GetSettingEx(tolvane::vsHK_Local_Machine, path, name, def);
}

std::string ProgramFolder() {
    return std::string(CPlatformDirs::ProgramFolder()) + "dunmerel";
}

// Closing separators go because RegisterProject adds "/" and the identifier: "/data/Projects//"
// becomes "/data/Projects". The last character stays, so "/" does not turn into empty text.
std::string StorageFolder() {
    std::string s = GetServiceSetting("Storage", ProgramFolder() + "/Projects");
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

std::string UnscrambleText(const std::string& text) {
    dsEncrypt scrambler;
    scrambler.SetKeyString(GetServiceSetting("DescriptorKey", std::string(DESCRIPTOR_DEFAULT_KEY)));
    return scrambler.Encrypt(text);
}

bool ReadProjectDescriptor(const std::string& path, DescriptorList& list, std::string& why) {
    list.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "The distribution file " + path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().size() > 64 * 1024) {
        why = "The distribution file " + path + " is too large to be a descriptor";
        return false;
    }
    std::string text = UnscrambleText(bytes.str());
    std::vector<std::string> lines;
    // The condition is <= so that text ending in a line break yields a last empty line, which the
    // next loop drops. When no break is left, at becomes size + 2 and the loop ends. An empty file
    // gives an empty list and true; CheckDescriptor refuses it.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Entries count by line: empty lines may only stand at the end.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() > 21) {
        why = "The distribution file has more than 21 lines";
        return false;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first separator splits the line, so an entry may itself hold "<|>". An empty line
        // between others fails the file, since skipping it would shift the positions of later
        // entries.
        const std::size_t sep = lines[i].find("<|>");
        if (sep == std::string::npos) {
            why = "Line " + std::to_string(i + 1) + " of the distribution file is not a descriptor line";
            list.clear();
            return false;
        }
        list.push_back({Trim(lines[i].substr(0, sep)), Trim(lines[i].substr(sep + 3))});
    }
    return true;
}

// The identifier becomes part of paths and of a registry key. Without dots, slashes or backslashes
// it can neither name a parent folder nor add a level.
bool IsValidProjectId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

bool CheckDescriptor(const DescriptorList& list, std::string& why) {
    if (list.size() < 5) {
        why =
            "The distribution file holds " + std::to_string(list.size()) + " entries, not the five it needs";
        return false;
    }
    const std::string url = Lower(list[0].entry);
    const bool http = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!http || url.find_first_of(" \t\r\n") != std::string::npos) {
        why = "The archive address \"" + list[0].entry + "\" is not an http or https address";
        return false;
    }
    const std::string& number = list[1].entry;
    long value = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character it cannot
    // use, so the end test refuses "12a". 2147483648 fits a 64-bit long but fails the bound.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || value < INT32_MIN ||
        value > INT32_MAX) {
        why = "The entry \"" + number + "\" is not a whole number";
        return false;
    }
    if (!IsValidProjectId(list[2].entry)) {
        why = "The project identifier \"" + list[2].entry + "\" is not valid";
        return false;
    }
    // Entries past the fifth are optional and known by label. A digest line that is present must
    // be well formed, so a damaged digest is not mistaken for a missing one.
    for (std::size_t i = 5; i < list.size(); ++i)
        if (Lower(list[i].label) == "sha256") {
            const std::string d = Lower(list[i].entry);
            if (d.size() != 64 || d.find_first_not_of("0123456789abcdef") != std::string::npos) {
                why = "The archive digest \"" + list[i].entry + "\" is not a SHA-256 digest";
                return false;
            }
        }
    return true;
}

// The first such line counts. Its form is left to CheckDescriptor; lower case makes it comparable
// with the result of FileSha256.
std::string DescriptorDigest(const DescriptorList& list) {
    for (std::size_t i = 5; i < list.size(); ++i)
        if (Lower(list[i].label) == "sha256") return Lower(list[i].entry);
    return {};
}

// Reads 65536 bytes at a time, so a large archive needs no more memory. Empty text means that the
// file could not be opened; an empty file still has a digest of 64 digits.
std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 16);
    while (in) {
        // The last read comes up short and ends the loop; gcount keeps old bytes in the buffer
        // from being hashed again.
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

std::string MakeWorkArchive(std::string& why) {
    std::string name =
        std::string(CPlatformDirs::TempFolder()) + "dunmerel-" + std::to_string(::getpid()) + "-XXXXXX.dnz";
    // mkstemps replaces the six X in place and creates the file in the same step, so two runs
    // cannot get one name; 4 is the length of ".dnz". The empty file stays and holds the name
    // after fd is closed.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        why = "No work file can be made in " + std::string(CPlatformDirs::TempFolder()) + ": " +
              std::strerror(errno);
        return {};
    }
    ::close(fd);
    return name;
}

int RemoveStaleWorkFiles() {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(std::string(CPlatformDirs::TempFolder()), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // dunmerel-<pid>-XXXXXX.dnz, or the same with ".part"
        std::string rest = name;
        if (rest.size() > 5 && rest.compare(rest.size() - 5, 5, ".part") == 0) rest.resize(rest.size() - 5);
        if (rest.rfind("dunmerel-", 0) != 0 || rest.size() < 4 ||
            rest.compare(rest.size() - 4, 4, ".dnz") != 0)
            continue;
        // Nine characters of "dunmerel-" and four of ".dnz" go: "dunmerel-4711-aB3xYz.dnz" leaves
        // "4711-aB3xYz". The dash is at 4, six characters follow it, and it is the first
        // non-digit.
        rest = rest.substr(9, rest.size() - 13);
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.size() - dash - 1 != 6 ||
            rest.find_first_not_of("0123456789") != dash)
            continue;
        long pid = 0;
        const auto [p, perr] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (perr != std::errc() || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only asks whether the process exists. ESRCH alone shows that it is gone; EPERM
        // means it runs under another user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its run still goes
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored) && fs::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}

std::int64_t MaxArchiveBytes() {
    const std::string text = GetServiceSetting("MaxArchiveMB", "4096");
    long long mb = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
    // Text that is not wholly a number, such as "300 MB", gives the default and not "no cap".
    if (ec != std::errc() || end != text.data() + text.size()) mb = 4096;
    if (mb <= 0) return -1;
    // The shift multiplies by 1048576, so 4096 gives 4294967296 bytes. Above 8796093022207 it
    // would overflow, which counts as no cap.
    if (mb > (INT64_MAX >> 20)) return -1;
    return static_cast<std::int64_t>(mb) << 20;
}

std::int64_t FreeSpace(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

std::string UnzipDistribution(const std::string& archive, const std::string& storage, const std::string& id,
                              const std::function<void(const std::string&, int)>& progress) {
    std::error_code ec;
    if (!fs::exists(storage, ec)) fs::create_directories(storage, ec);
    if (ec) return storage + ": " + ec.message();
    CZipArchive zip;
    if (!zip.Open(archive)) return zip.GetError();
    // The project must come as its folder with its document in it, or nothing of it is unpacked.
    bool document = false;
    for (const CZipEntry& e : zip.GetEntries())
        if (Lower(e.path) == Lower(id + "/" + id + ".zemfr")) document = true;
    if (!document) return "the archive does not hold " + id + "/" + id + ".zemFR";
    zip.SetProgress(progress);
    // Stage must succeed before Commit replaces anything, so an archive that fails while being
    // unpacked leaves the existing project as it was.
    if (!zip.Stage(storage)) return zip.GetError();
    if (!zip.Commit(CZipArchive::Existing::Replace)) return zip.GetError();
    return "OK";
}

bool RegisterProject(const DescriptorList& list, std::string& why) {
    if (list.size() < 5 || !IsValidProjectId(list[2].entry)) {
        why = "The descriptor names no valid project";
        return false;
    }
    const std::string id = list[2].entry;
    const std::string key = std::string(kProjectsKey) + "\\" + id;
    try {
        auto settings = Settings();
        settings->SaveSettingEx(tolvane::vsHK_Current_User, key, "Name", list[3].entry, tolvane::vsStringVal);
        settings->SaveSettingEx(tolvane::vsHK_Current_User, key, "Date", list[4].entry, tolvane::vsStringVal);
        settings->SaveSettingEx(tolvane::vsHK_Current_User, key, "Storage", StorageFolder() + "/" + id,
                                tolvane::vsStringVal);
        settings->SaveSettingEx(tolvane::vsHK_Current_User, key, "Update", ShortDateText(std::time(nullptr)),
                                tolvane::vsStringVal);
    } catch (const tolvane::AutomationError& e) {
        why = "The project could not be registered: " + e.Description();
        return false;
    }
    return true;
}

// The usual spelling is tried first, which saves the scan and settles the choice when two
// spellings stand side by side. A folder that cannot be opened sets ec, so the loop does not run.
std::string FindProjectDocument(const std::string& folder, const std::string& id) {
    const std::string wanted = Lower(id + ".zemfr");
    std::error_code ec;
    const fs::path exact = fs::path(folder) / (id + ".zemFR");
    if (fs::is_regular_file(exact, ec)) return exact.string();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (Lower(it->path().filename().string()) == wanted && it->is_regular_file(ec))
            return it->path().string();
    return {};
}

bool DeleteProjectFolder(const std::string& storage, const std::string& folder, std::string& why,
                         const std::string& id) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(storage, ec);
    // The folder itself may not be a link, and once its parents are resolved it must lie below the storage.
    const fs::path given(folder);
    // Only the parent is resolved and the last name is put back as given. Resolving the whole path
    // would follow a link at its end and aim the deletion at the link's target.
    const fs::path place = fs::weakly_canonical(given.parent_path(), ec) / given.filename();
    if (ec || given.filename().empty() || given.filename() == "." || given.filename() == "..") {
        why = folder + " is not a project folder";
        return false;
    }
    // With storage "/data/P", "/data/P/abc" gives "abc" and is inside, "/data/Q/abc" gives
    // "../Q/abc" and is not, and the storage itself gives ".". An empty base puts nothing inside.
    const auto rel = base.empty() ? fs::path() : place.lexically_relative(base);
    const bool inside = !rel.empty() && rel.native() != "." && *rel.begin() != "..";
    // A project unpacked before the storage folder moved is still known by its name and its document.
    const bool ownProject = !id.empty() && IsValidProjectId(id) && given.filename() == id &&
                            fs::symlink_status(place, ec).type() == fs::file_type::directory &&
                            !FindProjectDocument(place.string(), id).empty();
    if (!inside && !ownProject) {
        why = folder + " is not a folder inside the storage folder " + storage;
        return false;
    }
    const fs::file_status st = fs::symlink_status(place, ec);
    if (st.type() == fs::file_type::not_found) return true;
    if (st.type() != fs::file_type::directory) {
        why = folder + " is not a folder";
        return false;
    }
    fs::remove_all(place, ec);  // removes links themselves, never what they point at
    if (ec || fs::exists(fs::symlink_status(place))) {
        why = "File operation error code: " + std::to_string(ec ? ec.value() : EACCES);
        return false;
    }
    return true;
}

std::string FormatByteSize(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double v = static_cast<double>(bytes) / 1024.0;
    int u = 0;
    // Stepping up at 1000 and not at 1024 avoids four figures: 1024000 bytes are 1000 KB and come
    // out as "0.97 MB".
    while (v >= 1000.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    // Three figures, cut rather than rounded, and always a decimal point whatever the locale.
    const std::int64_t hundredths = static_cast<std::int64_t>(v * 100.0 + 1e-9);
    // 1234 bytes are 1.205 KB, 120 hundredths and so "1.20 KB"; 49152 bytes are 4800 hundredths,
    // "48.0 KB". Printing whole numbers keeps the locale's decimal sign out.
    char text[32];
    if (v < 10)
        std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100));
    else if (v < 100)
        std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100 / 10));
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(hundredths / 100));
    return std::string(text) + " " + units[u];
}

std::string ShortDateText(std::time_t when) {
    UserTimeLocale user;
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[64];
    const std::size_t n = strftime_l(text, sizeof text, ShortDateFormat(user.loc).c_str(), &tm, user.loc);
    // When the text does not fit, strftime_l returns 0 and the buffer is undefined; the length
    // then gives empty text.
    return std::string(text, n);
}

std::time_t ParseShortDate(const std::string& text) {
    if (Trim(text).empty()) return 0;
    UserTimeLocale user;
    // strptime reads the calling thread's locale, so that is switched for one call. It must be put
    // back before user goes out of scope and frees the locale.
    const locale_t previous = uselocale(user.loc);
    std::tm tm{};
    const char* end = strptime(text.c_str(), ShortDateFormat(user.loc).c_str(), &tm);
    uselocale(previous);
    if (!end || Trim(end) != "") return 0;
    // -1 lets mktime work out whether summer time applied on that day.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The move runs first so that Lookup can see a value it has just stored. No password and a failed
// lookup both give empty text.
std::string ReadProxyPassword() {
    std::string error;
    MoveClearSecretToStore(HKEY_CURRENT_USER, kServiceKey, "proxypassword", kProxySecretKey, &error);
    return SecretStore().Lookup(kProxySecretKey, &error).value_or("");
}

bool SaveProxyPassword(const std::string& password, std::string& why) {
    std::string error;
    const bool ok = password.empty() ? SecretStore().Remove(kProxySecretKey, &error)
                                     : SecretStore().Store(kProxySecretKey, password, &error);
    if (!ok) why = error.empty() ? std::string("the password store refused it") : error;
    return ok;
}

ProxyKind ReadProxyKind() {
    const std::string kind = GetServiceSetting("proxytype", "3");
    if (kind == "1") return ProxyKind::Http;
    if (kind == "2") return ProxyKind::Socks4;
    // Values other than "1" and "2" end here, damaged text included.
    return ProxyKind::Socks5;
}

}  // namespace dunmerel
