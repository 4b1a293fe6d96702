#include "foundation/security/DigestRecord.h"

#include <cstdio>
#include <cstring>

void CDigestRecord::SetBytes(const unsigned char* source) {
    std::memcpy(m_bytes, source, kSize);
}

int CDigestRecord::Compare(const unsigned char* digest) {
    m_state = 1;
    for (std::size_t i = 0; i < kSize; ++i) {
        if (m_bytes[i] == digest[i]) continue;
        if (m_bytes[i] != 0) {
            m_state = -1;
            break;
        }
        m_state = 0;
    }
    return m_state;
}

bool CDigestRecord::IsEmpty() const {
    for (unsigned char b : m_bytes)
        if (b) return false;
    return true;
}

bool CDigestRecord::IsHashMarker() const {
    return std::memcmp(m_bytes, "HASH", 4) == 0;
}

void CDigestRecord::SetHashMarker(const std::tm& localTime, int pagePosition) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &localTime);
    char text[64];
    std::snprintf(text, sizeof text, "HASH%s%04d", stamp, pagePosition);
    std::memset(m_bytes, 0, kSize);
    const std::size_t n = std::strlen(text);
    std::memcpy(m_bytes, text, n < kSize ? n : kSize);
}
