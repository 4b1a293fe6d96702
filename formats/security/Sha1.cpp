/*
 * Hashes a byte stream in blocks of 64. Update counts the bits, completes a partly filled
 * m_buffer, passes further whole blocks straight to Transform and keeps the rest for the next
 * call. HashFile and the padding in Final go through Update as well, so the bit count alone tells
 * how full the buffer is.
 */
#include "formats/security/Sha1.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kInitial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr std::size_t kFilePiece = 8000;

inline std::uint32_t Rol(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

std::FILE* OpenForHashing(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // The name is tried as given first; only a failed open of a path with a backslash leads to the
    // second try.
    if (f || path.find('\\') == std::string::npos) return f;
    // Stored documents may name the file in Windows form.
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    return std::fopen(native.c_str(), "rb");
}

}  // namespace

CSha1::CSha1() {
    Init();
}

CSha1::~CSha1() {
    Init();
    std::memset(m_buffer, 0, sizeof m_buffer);
}

// m_buffer may keep old bytes: a zero count marks it as empty.
void CSha1::Init() {
    std::memcpy(m_state, kInitial, sizeof m_state);
    m_countLow = 0;
    m_countHigh = 0;
}

void CSha1::Transform(const unsigned char* block) {
    // The work area is local: digests on different threads must not share it.
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // The sum needs the old values, so it is taken before the five variables move up, oldest
        // first.
        const std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSha1::Update(const void* bytes, std::size_t count) {
    if (count == 0) return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // After 70 bytes the count is 560 bits: 560 >> 3 is 70, and 70 & 63 leaves 6 in the buffer.
    std::size_t used = (m_countLow >> 3) & 63;
    const std::uint64_t bits = std::uint64_t(count) << 3;
    const std::uint32_t oldLow = m_countLow;
    m_countLow += std::uint32_t(bits);
    // A sum below the old value means the low word wrapped: 0xFFFFFFF8 plus 16 gives 8 and carries
    // 1.
    m_countHigh += std::uint32_t(bits >> 32) + (m_countLow < oldLow ? 1 : 0);

    if (used) {
        // With 60 bytes waiting and 10 coming, 4 complete the block and 6 go to the emptied
        // buffer.
        const std::size_t take = 64 - used < count ? 64 - used : count;
        std::memcpy(m_buffer + used, p, take);
        used += take;
        p += take;
        count -= take;
        if (used < 64) return;
        Transform(m_buffer);
    }
    for (; count >= 64; p += 64, count -= 64) Transform(p);
    if (count) std::memcpy(m_buffer, p, count);
}

int CSha1::HashFile(const std::string& path) {
    if (path.empty()) return 0;
    std::FILE* f = OpenForHashing(path);
    if (!f) return 0;
    unsigned char piece[kFilePiece];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) Update(piece, got);
    // fread returns 0 at the end and on an error alike, so the stream is asked before it is
    // closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? 0 : 1;
}

void CSha1::Final() {
    // Saved before padding, because the Update calls below raise the counters too.
    unsigned char length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<unsigned char>(m_countHigh >> (24 - 8 * i));
        length[4 + i] = static_cast<unsigned char>(m_countLow >> (24 - 8 * i));
    }
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    while (((m_countLow >> 3) & 63) != 56) Update(&zero, 1);
    Update(length, 8);
    for (int i = 0; i < 20; ++i)
        m_digest[i] = static_cast<unsigned char>(m_state[i >> 2] >> (24 - 8 * (i & 3)));
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(m_state, 0, sizeof m_state);
    m_countLow = 0;
    m_countHigh = 0;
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
