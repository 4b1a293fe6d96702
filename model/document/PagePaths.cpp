/*
 * Converts between stored references and full paths by text, mostly without asking the file
 * system. Parts splits a path into drive, root, folders and name, and the conversions compare or
 * join those pieces. RootedDocumentPath alone depends on the working folder, so a document's path
 * should pass through it before references are resolved against it.
 */
#include "model/document/PagePaths.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

struct PathParts {
    std::string drive;  // "C:", "\\server", or empty
    bool rooted = false;
    std::vector<std::string> folders;  // "." and ".." resolved where they can be
    std::string name;                  // file name and extension
};

// "C:\Jobs\..\Plans\A.tif" gives the drive "C:", rooted, the one folder Plans and the name A.tif.
// The text after the last separator becomes the name even when it is "..", since folders are
// closed by a separator.
PathParts Parts(const std::string& p) {
    PathParts parts;
    size_t at = 0;
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        parts.drive = p.substr(0, 2);
        at = 2;
    } else if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        size_t end = 2;
        while (end < p.size() && !IsSeparator(p[end])) ++end;
        // The server counts as the drive: "\\srv\share\a.tif" has the drive "\\srv" and share as
        // its first folder.
        parts.drive = p.substr(0, end);
        at = end;
    }
    parts.rooted = at < p.size() && IsSeparator(p[at]);
    std::string current;
    for (size_t i = at; i < p.size(); ++i) {
        if (!IsSeparator(p[i])) {
            current += p[i];
            continue;
        }
        if (current == "..") {
            // A ".." takes back the folder before it. With nothing to take back it is kept in a
            // relative path, where it still has a meaning, and dropped at a root.
            if (!parts.folders.empty() && parts.folders.back() != "..")
                parts.folders.pop_back();
            else if (!parts.rooted)
                parts.folders.push_back(current);
        } else if (!current.empty() && current != ".") {
            parts.folders.push_back(current);
        }
        current.clear();
    }
    parts.name = current;
    return parts;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The separator a result is written with: the reference's own form.
char SeparatorOf(const std::string& p, bool remote) {
    if (remote) return '/';
    const bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
    const bool backslash = p.find('\\') != std::string::npos;
    const bool slash = p.find('/') != std::string::npos;
    return drive || (backslash && !slash) || p.rfind("\\\\", 0) == 0 ? '\\' : '/';
}

}  // namespace

CString AbsolutePathFor(const CString& path, const CString& base) {
    const std::string p = path.str();
    const PathParts parts = Parts(p);
    if (!parts.drive.empty() || p.find("://") != std::string::npos) return path;
    const std::string b = base.str();
    const PathParts baseParts = Parts(b);
    // A leading separator means the root of the base's drive: "\plans\a.tif" with the base
    // "C:\Jobs\x.doc" becomes "C:\plans\a.tif". The path is joined as it stands, without folding
    // "..".
    if (parts.rooted) return CString((baseParts.drive + p).c_str());
    // The base's drive and folder: everything up to its last separator.
    size_t last = b.find_last_of("\\/");
    std::string folder = last == std::string::npos ? baseParts.drive : b.substr(0, last + 1);
    return CString((folder + p).c_str());
}

CString RootedDocumentPath(const CString& path) {
    const std::string p = path.str();
    const PathParts parts = Parts(p);
    if (p.empty() || !parts.drive.empty() || parts.rooted || p.find("://") != std::string::npos) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    if (ec) return path;
    return CString(absolute.lexically_normal().string().c_str());
}

CString RelativePathFor(const CString& path, const CString& documentPath, bool remote) {
    const std::string p = path.str();
    const PathParts file = Parts(p);
    const PathParts doc = Parts(documentPath.str());
    if (!SameNoCase(file.drive, doc.drive) || file.rooted != doc.rooted) return path;
    // Counts the leading folders both paths share. For C:\Jobs\Plans\a.tif and a document in
    // C:\Jobs\Docs that is one, so the result goes up once and down once: "..\Plans\a.tif".
    size_t k = 0;
    while (k < file.folders.size() && k < doc.folders.size() && SameNoCase(file.folders[k], doc.folders[k]))
        ++k;
    const char sep = SeparatorOf(p, remote);
    std::string result;
    for (size_t i = k; i < doc.folders.size(); ++i) result += std::string("..") + sep;
    for (size_t i = k; i < file.folders.size(); ++i) result += file.folders[i] + sep;
    result += file.name;
    return CString(result.c_str());
}

CString DirectoryPrefix(const CString& path, int n) {
    if (n < 0) return CString();
    const std::string p = path.str();
    const PathParts parts = Parts(p);
    const size_t start = parts.drive.size();
    const size_t last = p.find_last_of("\\/");
    if (last == std::string::npos || last < start) return CString();
    // The drive is left out of the result: "C:\Jobs\Plans\a.tif" gives "\" for n = 0 and "\Jobs\"
    // for n = 1, because the separator after the drive is the first one counted.
    const std::string dir = p.substr(start, last + 1 - start);
    int seen = 0;
    for (size_t i = 0; i < dir.size(); ++i)
        if (IsSeparator(dir[i]) && seen++ == n) return CString(dir.substr(0, i + 1).c_str());
    return CString(dir.c_str());
}

bool IsUnacceptedImageType(const CString& path) {
    const std::string& p = path.str();
    const size_t slash = p.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = base.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Compares the first four characters only, so ".TIFF" is accepted along with ".TIF".
    if (ext.compare(0, 4, ".TIF") == 0) return false;
    for (const char* accepted : {".ZSD", ".GP4", ".CAL", ".RST", ".C4", ".JPG", ".BMP"})
        if (ext == accepted) return false;
    return true;
}
