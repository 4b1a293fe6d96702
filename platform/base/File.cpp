#include "platform/base/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

const char* CException::what() const noexcept {
    try {
        m_what = GetErrorMessage().str();
    } catch (...) {
        return "exception";
    }
    return m_what.c_str();
}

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

CString CFileException::GetErrorMessage() const {
    std::string text = m_strFileName.IsEmpty() ? std::string() : m_strFileName.str() + ": ";
    text += CauseText(m_cause);
    if (m_lOsError != 0) text += std::string(" (") + std::strerror(m_lOsError) + ")";
    return CString(text);
}

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    Abort();
    m_strFileName = fileName;
    auto fail = [&](int cause, int osError) {
        if (error) *error = CFileException(cause, osError, fileName);
        return FALSE;
    };
    if (!fileName || !*fileName) return fail(CFileException::badPath, 0);

    int flags = O_CLOEXEC;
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
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(fileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(CFileException::OsErrorToCause(errno), errno);

    // Linux opens folders for reading; the framework's callers expect a refusal.
    struct stat st {};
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
        if (put == 0) ThrowOsError(ENOSPC);
        done += static_cast<size_t>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0) ThrowOsError(EBADF);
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
    if (length > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) ThrowOsError(EFBIG);
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) ThrowOsError(errno);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0) ThrowOsError(EBADF);
    off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) ThrowOsError(errno);
    return static_cast<ULONGLONG>(at);
}

void CFile::Flush() {
    if (m_fd < 0) return;  // the framework's Flush of a closed file does nothing
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFileName() const {
    const std::string& path = m_strFileName.str();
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
        if (got == 0) break;
        bytes.append(block, got);
    }
    return bytes;
}

void WriteFileAtomic(const char* path, std::string_view bytes) {
    std::string target = path ? path : "";
    if (target.empty()) throw CFileException(CFileException::badPath, 0, path);
    std::string temp = target + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw CFileException(CFileException::OsErrorToCause(errno), errno, path);

    auto fail = [&](int osError) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw CFileException(CFileException::OsErrorToCause(osError), osError, path);
    };
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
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
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int osError = errno;
        ::unlink(temp.c_str());
        throw CFileException(CFileException::OsErrorToCause(osError), osError, path);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int osError = errno;
        ::unlink(temp.c_str());
        throw CFileException(CFileException::OsErrorToCause(osError), osError, path);
    }
    // Make the rename itself durable.
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
