#pragma once

#include <cstddef>
#include <ctime>

// A 20-byte digest with a validity state (1 valid, 0 unknown, -1 invalid). Only the bytes are stored in
// files; the state is the result of the last comparison.
class CDigestRecord {
public:
    static constexpr std::size_t kSize = 20;

    CDigestRecord() = default;
    virtual ~CDigestRecord() = default;
    CDigestRecord(const CDigestRecord&) = default;
    CDigestRecord& operator=(const CDigestRecord&) = default;

    void SetBytes(const unsigned char* source);  // the state is left alone
    void Set(const unsigned char* source) { SetBytes(source); }
    const unsigned char* GetBytes() const { return m_bytes; }
    unsigned char* GetBytes() { return m_bytes; }

    // 1 when all 20 bytes agree, 0 when they differ only where this record holds zero bytes,
    // -1 at the first difference on a non-zero byte. The result becomes the state.
    int Compare(const unsigned char* digest);

    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    bool IsEmpty() const;
    bool IsHashMarker() const;  // begins with "HASH": a page without an image file

    // "HASH" + local time "%y%m%d%H%M%S" + the page's 1-based position "%04d", cut to 20 characters.
    void SetHashMarker(const std::tm& localTime, int pagePosition);

private:
    int m_state = 0;
    unsigned char m_bytes[kSize] = {};
};
