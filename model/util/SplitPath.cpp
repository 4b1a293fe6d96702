/*
 * Cuts a path from left to right into drive, directory, name and extension, without touching the
 * file system. Nothing is dropped, so the four parts joined in order give the path back, and
 * WithExtension relies on that to swap the last one.
 */
#include "model/util/SplitPath.h"

#include <string>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void CSplitPath::Split(const CString& path) {
    const std::string& s = path.str();
    size_t pos = 0;

    std::string drive;
    if (s.size() >= 2 && s[1] == ':' && IsAsciiLetter(s[0])) {
        drive = s.substr(0, 2);
        pos = 2;
    }

    // The directory runs up to and including the last separator.
    size_t lastSep = std::string::npos;
    for (size_t i = pos; i < s.size(); ++i) {
        if (IsSeparator(s[i])) lastSep = i;
    }
    std::string dir;
    if (lastSep != std::string::npos) {
        dir = s.substr(pos, lastSep + 1 - pos);
        pos = lastSep + 1;
    }

    std::string name = s.substr(pos);
    std::string ext;
    // Only the name is searched, so dots in directories do not count. "a.b.txt" gives "a.b" and
    // ".txt"; ".txt" alone gives an empty name.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        ext = name.substr(dot);
        name.erase(dot);
    }

    // Network path: the server name belongs to the drive.
    if (drive.empty() && dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1])) {
        for (size_t p = 2; p < dir.size(); ++p) {
            if (IsSeparator(dir[p])) {
                drive = dir.substr(0, p);
                dir.erase(0, p);
                break;
            }
        }
    }

    m_strDrive = std::move(drive);
    m_strDir = std::move(dir);
    m_strFName = std::move(name);
    m_strExt = std::move(ext);
    m_strPath = path;
}

CString CSplitPath::WithExtension(const char* extension) const {
    // No dot is added, and null gives the path without an extension.
    return m_strDrive + m_strDir + m_strFName + (extension ? extension : "");
}
