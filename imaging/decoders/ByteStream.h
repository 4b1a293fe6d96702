#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CRingBuffer;

// Byte-order helpers over raw bytes. The plain readers take little-endian data, the swapped ones
// big-endian data, and the ordered ones swap only when the data is flagged big-endian.
uint16_t GetWord(const uint8_t* p);
uint32_t GetDword(const uint8_t* p);
uint16_t GetWordSwapped(const uint8_t* p);
uint32_t GetDwordSwapped(const uint8_t* p);
uint16_t GetWordOrdered(const uint8_t* p, bool bigEndian);
uint32_t GetDwordOrdered(const uint8_t* p, bool bigEndian);

// A byte and bit reader over an open file handle, a block of memory or the unread part of a ring
// buffer. Every read stays inside the valid bytes and the active limit: at the end a read gives 0 or a
// short count, never bytes from outside the buffer.
class CByteStream {
public:
    static constexpr int32_t BUFFER_SIZE = 8192;
    // Consumed bytes a refill keeps in front of the read position.
    static constexpr int32_t KEEP_BEHIND = 16;

    enum SeekFrom { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

    CByteStream() = default;
    ~CByteStream();
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    // Reads a handle the caller keeps open; positions are offsets from the start of the file.
    void AttachFile(int fd);
    // Opens a file read-only; the stream closes it.
    bool OpenFile(const char* name);
    // Borrows n bytes; the caller keeps them alive while the stream reads them.
    void AttachMemory(const uint8_t* data, int32_t n);
    // Borrows the bytes between the ring's read and write positions, as far as its storage reaches.
    void AttachRingBuffer(CRingBuffer* ring);
    // The ring that CopyToRingBuffer fills (attaching a ring links it too).
    void LinkRingBuffer(CRingBuffer* ring) { m_pRing = ring; }
    void Close();

    bool IsOpen() const { return m_bOpen; }
    // Absolute position of the next byte.
    int64_t Position() const { return m_nBufferOffset + m_nPos; }
    // The file's size for a file source, else the valid byte count.
    int64_t Size() const;

    // The next byte, or 0 when nothing is left (AtEnd tells the two apart).
    uint8_t NextByte();
    bool AtEnd();
    // Copies up to n bytes (at most one buffer) without consuming them; the number copied.
    int32_t Peek(uint8_t* out, int32_t n);
    // Copies n bytes, n cut at the end of the active limit; the count, or 0 (nothing consumed) when the
    // source holds fewer.
    int32_t Read(uint8_t* out, int32_t n);
    // Moves the unread bytes to the buffer start and fills the rest from the file; the bytes added.
    int32_t Refill();

    // Most significant bit first, n from 0 to 32; bits past the end read as 0.
    uint32_t ReadBits(int n);
    uint32_t PeekBits(int n);
    // Bytes go through the bit-reversal table before bit reads (fax data stored least significant first).
    void SetBitReversal(bool on) { m_bReverse = on; }

    uint16_t ReadWord(bool bigEndian = false);
    uint32_t ReadDword(bool bigEndian = false);

    // Restricts reads to the next n bytes (never beyond an outer limit); limits nest.
    void PushLimit(int64_t n);
    // Restores the outer limit, first moving to the end of the inner one when asked; false with no limit.
    bool PopLimit(bool seekToEnd = false);
    int LimitDepth() const { return int(m_outer.size()); }

    // Clamped to 0, to the data of a memory source and to the active limit; the new position.
    int64_t Seek(int64_t offset, int from);

    // Bytes before the first occurrence of the pattern within the buffered data, -1 when not there.
    int32_t FindPattern(const uint8_t* pattern, int32_t n);
    // Copies up to n bytes (n -1: up to one buffer) into the linked ring; the number copied.
    int32_t CopyToRingBuffer(int32_t n);

private:
    struct Limit {
        int64_t start;
        int64_t size;  // -1: no limit
    };

    int64_t LimitEnd() const;
    // Unread bytes in the buffer that the limit lets through.
    int32_t Buffered() const;
    // Makes at least n unread bytes buffered where the source has them.
    void Fill(int32_t n);
    void Forget();
    uint8_t BitByte(uint8_t b) const;

    int m_fd = -1;
    bool m_bOpen = false;
    bool m_bFile = false;
    bool m_bKeepOpen = false;
    bool m_bBorrowed = false;
    bool m_bReverse = false;
    std::unique_ptr<uint8_t[]> m_pOwned;
    const uint8_t* m_pBuffer = nullptr;
    int32_t m_nCapacity = 0;
    int64_t m_nBufferOffset = 0;
    int32_t m_nPos = 0;
    int32_t m_nValid = 0;
    CRingBuffer* m_pRing = nullptr;
    uint8_t m_nBitByte = 0;
    int m_nBitsLeft = 0;
    Limit m_limit{0, -1};
    std::vector<Limit> m_outer;
};
