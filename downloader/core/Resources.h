#pragma once

// The download manager's distribution files, project records and settings, apart from its windows. Qt-free.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace dunmerel {

// The service key and the key below which every project has its own key (HKEY_CURRENT_USER).
inline constexpr const char* kMakerKey = "Software\\Orvenby";
inline constexpr const char* kServiceKey = "Software\\Orvenby\\Brevalt";
inline constexpr const char* kProjectsKey = "Software\\Orvenby\\Brevalt\\Projects";
// Where the proxy password is kept in the secret store; the "proxypassword" setting stays empty.
inline constexpr const char* kProxySecretKey = "Brevalt/proxypassword";

// Settings helpers; each makes a RegSettings of the common functions library for the call. A write that the
// store refuses throws tolvane::AutomationError.
std::string GetServiceSetting(const std::string& name, const std::string& def);
void SaveServiceSetting(const std::string& name, const std::string& value);
std::string GetMakerSetting(const std::string& subpath, const std::string& name, const std::string& def);
std::string GetMachineSetting(const std::string& path, const std::string& name, const std::string& def);

// The program's own folder below the user's data folder, and the storage folder ("Storage", by default the
// program folder's "Projects"), both without a closing "/".
std::string ProgramFolder();
std::string StorageFolder();

// One line of a descriptor: its label and its entry, both trimmed.
struct DescriptorEntry {
    std::string label;
    std::string entry;
};
using DescriptorList = std::vector<DescriptorEntry>;

std::string UnscrambleText(const std::string& text);
// Reads and unscrambles the distribution file into list (replaced); false with why when it cannot be read or
// a line is not "label<|>entry".
bool ReadProjectDescriptor(const std::string& path, DescriptorList& list, std::string& why);
// A descriptor is checked before anything is downloaded: entries 0 to 4 are there, entry 0 is an http or
// https address, entry 1 a 32-bit whole number and entry 2 a project identifier. False with why otherwise.
bool CheckDescriptor(const DescriptorList& list, std::string& why);
// Identifiers name a registry key, a folder and a file: letters, digits, "_" and "-", at most 64.
bool IsValidProjectId(const std::string& id);
// The archive's SHA-256 (64 hex digits, lower case) when a later line labelled "SHA256" carries one, else "".
std::string DescriptorDigest(const DescriptorList& list);
std::string FileSha256(const std::string& path);

// A private file for the downloaded archive in the user's own temporary folder, named
// "dunmerel-<pid>-XXXXXX.dnz"; "" with why on failure.
std::string MakeWorkArchive(std::string& why);
// Removes the work files (and their ".part") of runs that are gone, as a killed run leaves them; the files of
// running ones and every other file stay. Returns how many it removed.
int RemoveStaleWorkFiles();
// The largest archive taken, from the setting "MaxArchiveMB" (default 4096; 0 or less: no cap), in bytes;
// -1 for no cap.
std::int64_t MaxArchiveBytes();
// The bytes free for an unprivileged writer in folder; -1 when unknown.
std::int64_t FreeSpace(const std::string& folder);

// Unpacks the archive below storage (made when missing), staged first so a broken archive changes nothing;
// the archive must hold the project's document. "OK" or why it failed. progress gets entry names and 0-100.
std::string UnzipDistribution(const std::string& archive, const std::string& storage, const std::string& id,
                              const std::function<void(const std::string&, int)>& progress = {});

// Writes the project's key from the descriptor (entries 2, 3, 4). False with why when a write was refused.
bool RegisterProject(const DescriptorList& list, std::string& why);

// The project's document in its folder, found without regard to case ("<id>.zemFR" or "<id>.zemfr"); "" when
// there is none.
std::string FindProjectDocument(const std::string& folder, const std::string& id);

// Deletes a project folder with everything in it, links removed but never followed. Only a folder strictly
// inside the storage folder is deleted, or, given the project's identifier, a folder named after it that
// holds its document (a project kept in an earlier storage folder); false with why otherwise or when
// something stayed.
bool DeleteProjectFolder(const std::string& storage, const std::string& folder, std::string& why,
                         const std::string& id = "");

// The byte-size text of the progress label: "532 bytes", "1.20 KB", "48.0 MB", three figures, cut not
// rounded.
std::string FormatByteSize(std::int64_t bytes);

// Dates as the user writes them in short form (LC_TIME, four-digit year), and back; 0 when the text is no
// date.
std::string ShortDateText(std::time_t when);
std::time_t ParseShortDate(const std::string& text);

// The proxy password lives in the secret store. Reading moves a clear value found in the setting there first.
std::string ReadProxyPassword();
bool SaveProxyPassword(const std::string& password, std::string& why);

// Proxy kinds of the "proxytype" setting; SOCKS 5 when it is not set.
enum class ProxyKind { Http = 1, Socks4 = 2, Socks5 = 3 };
ProxyKind ReadProxyKind();

}  // namespace dunmerel
