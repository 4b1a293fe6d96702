/*
 * Reads and writes files through POSIX descriptors, replaces whole files atomically, and turns
 * errno values into exceptions and sentences for the user. CFile owns one descriptor, with -1
 * meaning closed, and its failures pass through OsErrorToCause into a CFileException.
 * WriteFileAtomic works apart from CFile: it follows links, checks for locks, clears old
 * temporaries, writes a new temporary beside the target and renames it into place. It notes its
 * progress in a per-thread CWriteFailure, which LastWriteFailure returns and WriteFailureReason
 * puts into words.
 */
#include "platform/base/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

// The text is kept in m_what because the returned pointer must outlive the call; the next what()
// on this object replaces it. Building the text can throw, which a noexcept function must not let
// out, hence the fixed fallback.
const char* CException::what() const noexcept {
    try {
        m_what = GetErrorMessage().str();
    } catch (...) {
        return "exception";
    }
    return m_what.c_str();
}

// Several errno values share one cause, so CFileException also carries the raw number for the
// exact reason.
int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBADF:
            return accessDenied;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;
        case EIO:
            return hardIO;
        case ETXTBSY:
        case EBUSY:
            return sharingViolation;
        case ESPIPE:
        case EINVAL:
            return badSeek;
        default:
            return genericException;
    }
}

const char* CFileException::CauseText(int cause) {
    switch (cause) {
        case none:
            return "no error";
        case fileNotFound:
            return "file not found";
        case badPath:
            return "bad path";
        case tooManyOpenFiles:
            return "too many open files";
        case accessDenied:
            return "access denied";
        case invalidFile:
            return "invalid file";
        case removeCurrentDir:
            return "cannot remove the current folder";
        case directoryFull:
            return "folder full";
        case badSeek:
            return "bad seek";
        case hardIO:
            return "hardware input/output error";
        case sharingViolation:
            return "sharing violation";
        case lockViolation:
            return "lock violation";
        case diskFull:
            return "disk full";
        case endOfFile:
            return "end of file";
        default:
            return "file error";
    }
}

// With a name and an OS error the text reads like "a.txt: file not found (No such file or
// directory)". An empty name drops the prefix, and an OS error of 0 drops the brackets.
CString CFileException::GetErrorMessage() const {
    std::string text = m_strFileName.IsEmpty() ? std::string() : m_strFileName.str() + ": ";
    text += CauseText(m_cause);
    if (m_lOsError != 0) text += std::string(" (") + std::strerror(m_lOsError) + ")";
    return CString(text);
}

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error;
    // A constructor that throws runs no destructor, so Open must not leave a descriptor behind
    // when it fails.
    if (!Open(fileName, openFlags, &error)) throw error;
}

// Abort ignores errors from close, as a destructor must not throw. Callers who need to hear of
// them call Close first.
CFile::~CFile() {
    Abort();
}

// A file still open is closed first, without reporting errors. On failure the object stays closed,
// and the reason goes to error if the caller passed one.
BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    Abort();
    m_strFileName = fileName;
    auto fail = [&](int cause, int osError) {
        if (error) *error = CFileException(cause, osError, fileName);
        return FALSE;
    };
    if (!fileName || !*fileName) return fail(CFileException::badPath, 0);

    int flags = O_CLOEXEC;
    // The low two bits choose the access mode, and a value that matches none of the three is
    // refused. Sharing flags are not looked at here.
    switch (openFlags & 3) {
        case modeRead:
            flags |= O_RDONLY;
            break;
        case modeWrite:
            flags |= O_WRONLY;
            break;
        case modeReadWrite:
            flags |= O_RDWR;
            break;
        default:
            return fail(CFileException::genericException, EINVAL);
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        // Creating empties an existing file unless modeNoTruncate is given.
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(fileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(CFileException::OsErrorToCause(errno), errno);

    // Linux opens folders for reading; the framework's callers expect a refusal.
    struct stat st {};
    // Opening a folder for writing already fails with EISDIR, so this check gives reading the same
    // cause and error number.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    m_fd = fd;
    return TRUE;
}

void CFile::ThrowOsError(int osError) const {
    throw CFileException(CFileException::OsErrorToCause(osError), osError, m_strFileName);
}

// Repeats until count bytes have arrived or the file ends, so a short result means the end: asking
// for 100 with 30 left returns 30, and the next call returns 0.
UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) ThrowOsError(EBADF);
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(m_fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<UINT>(done);
}

// One write call may take only part of the data, so the rest is offered again. If a later part
// fails, the earlier parts are already in the file.
void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0) ThrowOsError(EBADF);
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(m_fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowOsError(errno);
        }
        // Without this a write that takes nothing would loop forever; it is reported as a full
        // disk.
        if (put == 0) ThrowOsError(ENOSPC);
        done += static_cast<size_t>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0) ThrowOsError(EBADF);
    // An origin other than the three known ones becomes -1 and is refused as EINVAL before lseek
    // is called.
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
    if (whence < 0) ThrowOsError(EINVAL);
    off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0) ThrowOsError(EBADF);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
    if (m_fd < 0) ThrowOsError(EBADF);
    // off_t is signed, so a larger length would turn negative in the cast below.
    if (length > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) ThrowOsError(EFBIG);
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) ThrowOsError(errno);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0) ThrowOsError(EBADF);
    // Moving by 0 from the current place reports the position without changing it.
    off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(at);
}

void CFile::Flush() {
    if (m_fd < 0) return;  // the framework's Flush of a closed file does nothing
    // fsync gives EINVAL or EROFS for descriptors that cannot be synchronized, such as pipes; that
    // is no failure here.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    // Cleared before close, so that after a throw the destructor does not close the same number
    // again, which may by then belong to another file. On Linux an interrupted close has released
    // the descriptor too, hence the exception for EINTR.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFileName() const {
    const std::string& path = m_strFileName.str();
    // Both separators count, so "docs\a.txt" gives "a.txt"; a path that ends in a separator gives
    // an empty name.
    size_t slash = path.find_last_of("/\\");
    return CString(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CFile::Remove(const char* fileName) {
    if (::unlink(fileName) != 0) {
        throw CFileException(CFileException::OsErrorToCause(errno), errno, fileName);
    }
}

void CFile::Rename(const char* oldName, const char* newName) {
    if (::rename(oldName, newName) != 0) {
        throw CFileException(CFileException::OsErrorToCause(errno), errno, oldName);
    }
}

std::string ReadWholeFile(const char* path) {
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    std::string bytes;
    char block[65536];
    for (;;) {
        UINT got = file.Read(block, sizeof block);
        // Read returns 0 only at the end of the file, so the length need not be known beforehand.
        if (got == 0) break;
        bytes.append(block, got);
    }
    return bytes;
}

namespace {

// One record per thread, so a save on one thread does not overwrite the reason another is about to
// show.
thread_local CWriteFailure t_lastWriteFailure;

// When this program started: a temporary file of ours older than that was left by a save that was killed.
const std::time_t g_programStart = std::time(nullptr);

// Removes "<target>.tmp-XXXXXX" files of our own pattern (six letters or digits, as mkostemp makes them)
// that are older than this program: a concurrent save of another instance is younger, and is left alone.
void RemoveStaleTemporaries(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // For "/a/b.txt" the folder is "/a" and the prefix "b.txt.tmp-". It must match the name
    // pattern that WriteFileAtomic gives to mkostemp.
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool ours = true;
        for (char c : name.substr(prefix.size()))
            ours = ours && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (!ours) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link is skipped, as are files of other
        // users.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (st.st_mtime >= g_programStart) continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed; the last link may lead nowhere yet (the
// file it names is then made).
std::string FollowLinks(const std::string& path) {
    std::string at = path;
    // The limit ends links that point at each other; after 40 hops the path is refused with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // For a link st_size is the length of its text, but some file systems report 0, so 4096 is
        // used then. The string is cut to what readlink returned.
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0) return at;
        to.resize(static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: "/x/a" leading to "b/c" gives
        // "/x/b/c".
        at = !to.empty() && to[0] == '/' ? to : FolderOf(at) + "/" + to;
    }
    throw CFileException(CFileException::badPath, ELOOP, path.c_str());
}

// Another program's lock on the file, advisory (flock) or by record (fcntl): either means it is in use.
bool LockedByAnother(const std::string& target) {
    // O_NONBLOCK keeps the open from waiting on a pipe. A file that cannot be opened, such as one
    // not made yet, counts as not locked.
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool locked = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Tries the lock without waiting and gives it back at once. Only EWOULDBLOCK means another
        // holder; other errors, as from a file system without locks, do not stop the save.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            locked = errno == EWOULDBLOCK;
        else
            ::flock(fd, LOCK_UN);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // F_GETLK takes no lock: it sets l_type to F_UNLCK when a write lock would be granted. The
        // zeroed start and length cover the whole file.
        if (!locked && ::fcntl(fd, F_GETLK, &probe) == 0) locked = probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}

}  // namespace

const CWriteFailure& LastWriteFailure() {
    return t_lastWriteFailure;
}

// The target keeps its old content until the final rename, so each error thrown here leaves it as
// it was. The temporary lies in the same folder because rename cannot cross file systems.
void WriteFileAtomic(const char* path, std::string_view bytes) {
    CWriteFailure& failure = t_lastWriteFailure;
    // Reset at the start, so after a successful save osError is 0 and WriteFailureReason gives an
    // empty text.
    failure = CWriteFailure();
    failure.path = path ? path : "";
    failure.target = failure.path;
    auto thrown = [&](int cause, int osError) {
        failure.osError = osError;
        return CFileException(cause, osError, path);
    };
    if (failure.path.empty()) throw thrown(CFileException::badPath, EINVAL);
    std::string target;
    try {
        target = FollowLinks(failure.path);
    } catch (const CFileException& e) {
        throw thrown(e.m_cause, e.m_lOsError);
    }
    failure.target = target;
    if (LockedByAnother(target)) throw thrown(CFileException::lockViolation, EWOULDBLOCK);
    RemoveStaleTemporaries(target);
    std::string temp = target + ".tmp-XXXXXX";
    // mkostemp writes the chosen letters into temp, which then holds the real name for the later
    // unlink and rename.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw thrown(CFileException::OsErrorToCause(errno), errno);

    // Takes the error as an argument because close and unlink may change errno. Only for use while
    // fd is still open.
    auto fail = [&](int osError) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw thrown(CFileException::OsErrorToCause(osError), osError);
    };
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        // mkostemp makes the file readable by its owner only, so the target's permission bits are
        // carried over.
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file the mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (::fsync(fd) != 0) fail(errno);
    // The descriptor is gone even when close fails, so this path cleans up without fail, which
    // would close it again.
    if (::close(fd) != 0) {
        int osError = errno;
        ::unlink(temp.c_str());
        throw thrown(CFileException::OsErrorToCause(osError), osError);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int osError = errno;
        ::unlink(temp.c_str());
        // Tells WriteFailureReason that creating the temporary worked, so a refusal concerns the
        // file and not its folder.
        failure.replacing = true;
        throw thrown(CFileException::OsErrorToCause(osError), osError);
    }
    // Make the rename itself durable.
    int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or synchronized is not
    // reported as a failed save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

CString WriteFailureReason(const CWriteFailure& failure) {
    // The target is the file behind any links, which is where the write really happened or failed.
    const std::string& file = failure.target.empty() ? failure.path : failure.target;
    const CString folder = FolderOf(file);
    switch (failure.osError) {
        case 0:
            return CString();
        case ENOSPC:
            return "The disk is full.";
        case EDQUOT:
            return "Your share of the disk is used up.";
        case EFBIG:
            return "The file would be larger than this system allows.";
        case EROFS:
            return "The disk that holds " + folder + " is read-only.";
        case EACCES:
        case EPERM:
            // Writing beside it worked: the file itself is protected against being replaced.
            if (failure.replacing) return "The file " + CString(file) + " is locked against changes.";
            return "The folder " + folder + " is read-only: you may not write files there.";
        case EWOULDBLOCK:
            return "The file " + CString(file) + " is locked by another program.";
        case ETXTBSY:
        case EBUSY:
            return "The file " + CString(file) + " is in use by another program.";
        case EISDIR:
            return "A folder named " + CString(file) + " is in the way.";
        case ENOENT:
            return "The folder " + folder + " does not exist.";
        case ENOTDIR:
            return "A part of the path " + CString(file) + " is a file, not a folder.";
        case ELOOP:
            // Names the path the caller gave, because a circle of links leads to no target.
            return "The symbolic links of " + CString(failure.path) + " lead round in a circle.";
        case ENAMETOOLONG:
            return "The name " + CString(file) + " is too long.";
        case EIO:
            return "The disk could not be written (input/output error).";
        default:
            return CString(std::strerror(failure.osError)) + ".";
    }
}

// Works from the bare error number, such as the m_lOsError of a caught CFileException. Only the
// ENOTDIR text uses path; numbers not listed fall back to the system's own wording.
CString ReadFailureReason(int osError, const std::string& path) {
    switch (osError) {
        case 0:
            return CString();
        case ENOENT:
            return "The file does not exist.";
        case EACCES:
        case EPERM:
            return "You have no permission to read it.";
        case EISDIR:
            return "It is a folder, not a file.";
        case ENOTDIR:
            return "A part of the path " + CString(path) + " is a file, not a folder.";
        case ELOOP:
            return "Its symbolic links lead round in a circle.";
        case ENAMETOOLONG:
            return "The name is too long.";
        case EIO:
            return "The disk could not be read (input/output error).";
        default:
            return CString(std::strerror(osError)) + ".";
    }
}
