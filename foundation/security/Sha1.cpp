#include "foundation/security/Sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Files are read in large blocks: a page image of a few megabytes is then a handful of reads, and the
// block still fits the processor's second-level cache, where the digest finds it.
constexpr std::size_t kFileBlock = 256 * 1024;

// Fetched once: an implicit fetch on every Init costs more than hashing a short record.
const EVP_MD* Sha1Method() {
    static const EVP_MD* method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        return fetched ? fetched : EVP_sha1();
    }();
    return method;
}

int OpenForHashing(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || path.find('\\') == std::string::npos) return fd;
    // Stored documents may name the file in Windows form.
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    return ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
}

// One block per thread, kept for the thread's life: files digested one after another reuse it.
unsigned char* FileBlock() {
    thread_local std::unique_ptr<unsigned char[]> block(new unsigned char[kFileBlock]);
    return block.get();
}

}  // namespace

CSha1::CSha1() : m_context(EVP_MD_CTX_new()) {
    if (!m_context) throw std::bad_alloc();
    Init();
}

CSha1::~CSha1() {
    EVP_MD_CTX_free(m_context);
    OPENSSL_cleanse(m_buffer, sizeof m_buffer);
}

CSha1::CSha1(const CSha1& other) : m_context(EVP_MD_CTX_new()) {
    if (!m_context) throw std::bad_alloc();
    *this = other;
}

CSha1& CSha1::operator=(const CSha1& other) {
    if (this == &other) return *this;
    if (EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1) throw std::bad_alloc();
    m_gathered = other.m_gathered;
    std::memcpy(m_buffer, other.m_buffer, sizeof m_buffer);
    std::memcpy(m_digest, other.m_digest, sizeof m_digest);
    return *this;
}

void CSha1::Init() {
    EVP_DigestInit_ex(m_context, Sha1Method(), nullptr);
    m_gathered = 0;
}

void CSha1::Flush() {
    if (m_gathered) EVP_DigestUpdate(m_context, m_buffer, m_gathered);
    m_gathered = 0;
}

void CSha1::UpdateLarge(const void* bytes, std::size_t count) {
    Flush();
    if (count < kGather) {
        std::memcpy(m_buffer, bytes, count);
        m_gathered = count;
    } else {
        EVP_DigestUpdate(m_context, bytes, count);
    }
}

int CSha1::HashFile(const std::string& path) {
    if (path.empty()) return 0;
    const int fd = OpenForHashing(path);
    if (fd < 0) return 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char* block = FileBlock();
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, block, kFileBlock);
        if (got > 0) {
            Update(block, std::size_t(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    return failed ? 0 : 1;
}

void CSha1::Final() {
    Flush();
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context, m_digest, &size);
    OPENSSL_cleanse(m_buffer, sizeof m_buffer);
    Init();
}

void CSha1::CopyDigest(unsigned char* destination) const {
    std::memcpy(destination, m_digest, kDigestSize);
}

void CSha1::Compute(const void* bytes, std::size_t count, unsigned char* digest) {
    CSha1 sha;
    sha.Update(bytes, count);
    sha.Final();
    sha.CopyDigest(digest);
}
