/*
 * Serves byte ranges from either an open descriptor or a borrowed memory block, with one bounds
 * check in ReadAt for both. Open and AttachMemory call Close first, so a source has one backing at
 * a time. Read adds a moving position on top of ReadAt, which leaves that position alone.
 */
#include "imaging/decoders/ImageSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CImageSource::~CImageSource() {
    Close();
}

bool CImageSource::Open(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Chosen before ::close, which may itself change errno.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;  // callers say why the file cannot be read
        return false;
    }
    m_fd = fd;
    m_size = st.st_size;
    m_position = 0;
    return true;
}

void CImageSource::AttachMemory(const uint8_t* data, int64_t size) {
    Close();
    m_memory = data;
    m_size = data ? size : 0;
    m_position = 0;
}

void CImageSource::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_memory = nullptr;
    m_size = 0;
    m_position = 0;
}

bool CImageSource::ReadAt(int64_t offset, void* buffer, int64_t count) const {
    // Compares count with what is left after offset, because offset + count could overflow. With a
    // size of 100, offset 90 allows 10 bytes but not 11.
    if (offset < 0 || count < 0 || offset > m_size || count > m_size - offset) return false;
    if (count == 0) return true;
    if (m_memory) {
        std::memcpy(buffer, m_memory + offset, size_t(count));
        return true;
    }
    if (m_fd < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = ::pread(m_fd, out, size_t(count), off_t(offset));
        // A short pread is continued where it stopped; 0 means the file now ends before the size
        // taken in Open.
        if (n <= 0) return false;
        out += n;
        offset += n;
        count -= n;
    }
    return true;
}

bool CImageSource::Seek(int64_t offset) {
    if (offset < 0 || offset > m_size) return false;
    m_position = offset;
    return true;
}

int64_t CImageSource::Read(void* buffer, int64_t count) {
    if (count > m_size - m_position) count = m_size - m_position;
    if (count <= 0) return 0;
    if (!ReadAt(m_position, buffer, count)) return 0;
    m_position += count;
    return count;
}
