/*
 * Turns a path stored in a document into one the file system can open. The path as given is tried
 * first, then a walk that ignores case, and last the bare file name in the document's folder. File
 * system errors count as "not there" and do not throw in the existence checks and directory
 * listing.
 */
#include "model/library/NativePath.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string WithSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Setting bit 0x20 lowers an ASCII letter, so "C:" is tested as 0x43 | 0x20 = 0x63, 'c'.
bool HasDrive(const std::string& s) {
    return s.size() >= 2 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':';
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Walks the components below base, taking the exact name when it exists, else the first entry that
// equals it without regard to case (entries sorted by name, case-insensitively).
bool MatchComponents(fs::path base, const fs::path& relative, fs::path& found) {
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        std::error_code ec;
        // ".." is taken as it stands, since a directory listing never contains it.
        if (name == ".." || fs::exists(base / name, ec)) {
            base /= name;
            continue;
        }
        std::vector<std::string> entries;
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().filename().string());
        // Sorting makes the choice independent of the order in which the directory lists its
        // entries.
        std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        bool matched = false;
        for (const std::string& entry : entries)
            if (strcasecmp(entry.c_str(), name.c_str()) == 0) {
                base /= entry;
                matched = true;
                break;
            }
        if (!matched) return false;
    }
    found = base;
    // A match that ends at a directory is refused.
    return IsFile(found);
}

}  // namespace

std::string ResolveNativeFile(const std::string& path, const std::string& documentPath) {
    if (path.empty()) return path;
    const std::string native = WithSlashes(path);
    const fs::path folder = fs::path(WithSlashes(documentPath)).parent_path();
    const bool drive = HasDrive(native);
    // "C:\plans\a.tif" leaves "/plans/a.tif" here; only its file name is used below.
    const std::string rest = drive ? native.substr(2) : native;
    fs::path candidate = drive ? fs::path(rest) : fs::path(native);
    if (candidate.is_relative() && !folder.empty()) candidate = folder / candidate;
    if (!drive && IsFile(candidate)) return candidate.string();

    fs::path found;
    if (!drive) {
        const fs::path base = candidate.is_absolute() ? candidate.root_path() : fs::path(".");
        if (MatchComponents(base, candidate.relative_path(), found)) return found.string();
    }
    if (!folder.empty()) {
        const fs::path name = fs::path(rest).filename();
        // Only the last component is looked for, directly in the folder and not below it.
        if (!name.empty() && MatchComponents(folder, name, found)) return found.string();
    }
    return drive ? native : candidate.string();
}
