#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct evp_md_ctx_st;

// SHA-1 as FIPS 180-1 defines it. One digest is Init, any number of Update and HashFile calls, Final,
// then the 20 bytes are read; Final wipes the running state, so the object must be initialised again.
// The compression itself is libcrypto's (which uses the processor's SHA instructions where there are
// any); small updates are gathered here first, because document digests feed many 4- and 8-byte values.
class CSha1 {
public:
    static constexpr std::size_t kDigestSize = 20;

    CSha1();
    virtual ~CSha1();
    CSha1(const CSha1& other);
    CSha1& operator=(const CSha1& other);

    void Init();
    void Update(const void* bytes, std::size_t count) {
        if (count <= kGather - m_gathered) {
            if (count) std::memcpy(m_buffer + m_gathered, bytes, count);
            m_gathered += count;
            return;
        }
        UpdateLarge(bytes, count);
    }
    // Feeds the whole file; 1 when it was read to its end, 0 when the path is empty, the file cannot be
    // opened or a read fails. Only bytes actually read are fed.
    int HashFile(const std::string& path);
    void Final();

    const unsigned char* GetDigest() const { return m_digest; }
    void CopyDigest(unsigned char* destination) const;

    // The digest of one buffer, for callers that need no running state.
    static void Compute(const void* bytes, std::size_t count, unsigned char* digest);

private:
    static constexpr std::size_t kGather = 256;
    void Flush();
    void UpdateLarge(const void* bytes, std::size_t count);

    evp_md_ctx_st* m_context = nullptr;
    std::size_t m_gathered = 0;
    unsigned char m_buffer[kGather] = {};
    unsigned char m_digest[kDigestSize] = {};
};
