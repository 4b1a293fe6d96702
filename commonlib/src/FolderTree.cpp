/*
 * Deletes a folder and all it holds. DeleteFolderTree decides what the path names, EmptyFolder
 * clears the contents depth first through open descriptors, and the emptied top folder goes last.
 * A failed entry does not stop the rest from being deleted; the result turns false and the first
 * failure is the one reported.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tolvane/ComputerInfo.h"
#include "tolvane/MiscStuff.h"

namespace tolvane {
namespace {

// Keeps the first message, so the cause is not replaced by the "not empty" errors that follow from
// it in the parent folders.
void Note(std::string* error, const std::string& path, int number) {
    if (error && error->empty()) *error = path + ": " + SystemErrorText(number);
}

// Empties the folder open at fd. Entries are looked at without following links, and a subfolder is opened
// relative to its parent with O_NOFOLLOW, so a link swapped in meanwhile is never entered.
bool EmptyFolder(int fd, const std::string& path, std::string* error) {
    // From here the stream owns fd and closedir releases it; only when fdopendir fails must fd be
    // closed by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        Note(error, path, errno);
        close(fd);
        return false;
    }
    bool ok = true;
    // Names are collected before anything is removed, as deleting during readdir can upset the
    // listing.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        std::string child = path + "/" + name;
        struct stat info {};
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that has vanished meanwhile is already as wanted and counts as no failure.
            if (errno != ENOENT) Note(error, child, errno), ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                Note(error, child, errno);
                ok = false;
                continue;
            }
            // The call stands left of && so that it runs even after an earlier failure.
            ok = EmptyFolder(sub, child, error) && ok;
            if (unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) Note(error, child, errno), ok = false;
        } else if (unlinkat(dirfd(dir), name.c_str(), 0) != 0 && errno != ENOENT) {
            Note(error, child, errno);
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool DeleteFolderTree(const std::string& folder, std::string* error) {
    if (error) error->clear();
    // Trailing slashes must go before lstat, which would follow a link written as "link/".
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        Note(error, folder, ENOENT);
        return false;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        Note(error, path, errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
        Note(error, path, ENOTDIR);
        return false;
    }
    // A link given as the folder goes itself; what it points at is not touched.
    if (S_ISLNK(info.st_mode)) {
        if (unlink(path.c_str()) != 0) {
            Note(error, path, errno);
            return false;
        }
        return true;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Note(error, path, errno);
        return false;
    }
    bool ok = EmptyFolder(fd, path, error);
    // Tried even when emptying failed, so the folder goes if nothing is left in it.
    if (rmdir(path.c_str()) != 0) {
        Note(error, path, errno);
        ok = false;
    }
    return ok;
}

}  // namespace tolvane
