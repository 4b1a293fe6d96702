/*
 * Writes and reads page lists as text. FormatPageList makes the bytes, WritePageListFile puts them
 * on disk by way of a temporary file, and ReadPageListTitles takes only the titles back out of
 * such a text.
 */
#include "pages/PageList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::string FormatPageList(const std::vector<CPageListLine>& lines, const char* separator) {
    std::string out = "PAGELIST\r\n";
    for (const CPageListLine& line : lines) out += line.imageFile + separator + line.title + "\r\n";
    return out;
}

bool WritePageListFile(const std::string& path, const std::vector<CPageListLine>& lines,
                       const char* separator, std::string& why) {
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    const std::filesystem::path target(native);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    // In the target's own folder, because rename replaces a file in one step only within one file
    // system.
    std::string temp = folder + "/.pagelist-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const std::string bytes = FormatPageList(lines, separator);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so it is tried again; a
            // short write just advances done.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // Fetched before close and unlink, which may change errno.
    if (!ok) why = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    // mkstemp creates the file readable by its owner only.
    if (ok) ::chmod(temp.c_str(), 0644);
    if (ok && std::rename(temp.c_str(), native.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ReadPageListTitles(const std::string& text, std::vector<std::string>& titles) {
    std::string s = text;
    for (char& c : s)
        if (c == '\t') c = ' ';
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find_first_of("\r\n", at);
        const std::string line = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        at = s.find_first_not_of("\r\n", end);
        if (at == std::string::npos) break;
    }
    if (lines.empty() || lines.front().compare(0, 8, "PAGELIST") != 0) return false;
    // Tabs are blanks by now, so a header followed by a tab gives a blank as separator.
    const char separator = lines.front().size() > 8 ? lines.front()[8] : ' ';
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The first separator cuts, later ones stay in the title: after the header "PAGELIST,",
        // "a.tif,Hall, east" gives "Hall, east". Titles are appended to what the caller's vector
        // holds.
        const size_t cut = line.find(separator);
        titles.push_back(cut == std::string::npos || cut + 1 == line.size() ? line : line.substr(cut + 1));
    }
    return true;
}
