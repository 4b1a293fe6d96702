#include "foundation/security/Sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kFilePiece = 8000;

// Fetched once: an implicit fetch on every Init costs more than hashing a short record.
const EVP_MD* Sha1Method() {
    static const EVP_MD* method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        return fetched ? fetched : EVP_sha1();
    }();
    return method;
}

std::FILE* OpenForHashing(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f || path.find('\\') == std::string::npos) return f;
    // Stored documents may name the file in Windows form.
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    return std::fopen(native.c_str(), "rb");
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
    std::FILE* f = OpenForHashing(path);
    if (!f) return 0;
    unsigned char piece[kFilePiece];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) Update(piece, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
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
