#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-1 as FIPS 180-1 defines it. One digest is Init, any number of Update and HashFile calls, Final,
// then the 20 bytes are read; Final wipes the running state, so the object must be initialised again.
class CSha1 {
public:
    static constexpr std::size_t kDigestSize = 20;

    CSha1();
    virtual ~CSha1();
    CSha1(const CSha1&) = default;
    CSha1& operator=(const CSha1&) = default;

    void Init();
    void Update(const void* bytes, std::size_t count);
    // Feeds the whole file; 1 when it was read to its end, 0 when the path is empty, the file cannot be
    // opened or a read fails. Only bytes actually read are fed.
    int HashFile(const std::string& path);
    void Final();

    const unsigned char* GetDigest() const { return m_digest; }
    void CopyDigest(unsigned char* destination) const;

    // The digest of one buffer, for callers that need no running state.
    static void Compute(const void* bytes, std::size_t count, unsigned char* digest);

private:
    void Transform(const unsigned char* block);

    std::uint32_t m_state[5];
    std::uint32_t m_countLow = 0;  // message length in bits, low word first
    std::uint32_t m_countHigh = 0;
    unsigned char m_buffer[64] = {};
    unsigned char m_digest[kDigestSize] = {};
};
