/*
 * Gives byte, bit and word reads over one window (m_pBuffer, m_nPos, m_nValid) that is either a
 * private buffer refilled from a file or a borrowed block of memory. Attaching a source comes
 * first and drops the previous one. A read calls Fill to bring bytes in, then Buffered to learn
 * how many the window and the active limit allow. File data is fetched with pread at
 * m_nBufferOffset, so the handle's own offset is neither used nor moved. Reads and seeks by byte
 * throw away the rest of a partly used bit byte.
 */
#include "imaging/decoders/ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/decoders/RingBuffer.h"

uint16_t GetWord(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t GetDword(const uint8_t* p) {
    // The casts come before the shifts: a byte of 128 or more shifted by 24 as an int would reach
    // the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t GetWordSwapped(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t GetDwordSwapped(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t GetWordOrdered(const uint8_t* p, bool bigEndian) {
    return bigEndian ? GetWordSwapped(p) : GetWord(p);
}

uint32_t GetDwordOrdered(const uint8_t* p, bool bigEndian) {
    return bigEndian ? GetDwordSwapped(p) : GetDword(p);
}

CByteStream::~CByteStream() {
    Close();
}

// m_pOwned, m_pRing and m_bReverse survive, so a reattached stream reuses its buffer and keeps its
// ring link and bit order.
void CByteStream::Forget() {
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    m_nBufferOffset = 0;
    m_nPos = 0;
    m_nValid = 0;
    m_nBitsLeft = 0;
    m_limit = {0, -1};
    m_outer.clear();
    m_bFile = m_bKeepOpen = m_bBorrowed = false;
    m_bOpen = false;
}

void CByteStream::Close() {
    // The flags tell whether the handle is the stream's to close, so they are read before Forget
    // clears them.
    if (m_bFile && !m_bKeepOpen && m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    Forget();
}

void CByteStream::AttachFile(int fd) {
    Close();
    if (!m_pOwned) m_pOwned = std::make_unique<uint8_t[]>(BUFFER_SIZE);
    m_fd = fd;
    m_pBuffer = m_pOwned.get();
    m_nCapacity = BUFFER_SIZE;
    m_bOpen = m_bFile = m_bKeepOpen = true;
}

bool CByteStream::OpenFile(const char* name) {
    Close();
    int fd = name ? ::open(name, O_RDONLY) : -1;
    if (fd < 0) return false;
    AttachFile(fd);
    m_bKeepOpen = false;
    return true;
}

void CByteStream::AttachMemory(const uint8_t* data, int32_t n) {
    Close();
    m_pBuffer = data;
    m_nCapacity = m_nValid = data ? std::max(n, 0) : 0;
    m_bOpen = m_bBorrowed = true;
}

void CByteStream::AttachRingBuffer(CRingBuffer* ring) {
    Close();
    // The link is set even when the ring has no storage; the stream itself then stays closed.
    m_pRing = ring;
    if (!ring || !ring->Storage()) return;
    // The unread bytes run contiguously only as far as the mirrored tail: beyond the end of the
    // storage there is nothing to read, whatever the used count says.
    int32_t reach = ring->Capacity() + ring->Spare() - ring->ReadPosition();
    m_pBuffer = ring->Storage() + ring->ReadPosition();
    // With capacity 100, spare 20 and read position 90, reach is 30, so a used count of 50 still
    // gives only 30 bytes.
    m_nCapacity = m_nValid = std::min(ring->UsedSpace(), reach);
    m_bOpen = m_bBorrowed = true;
}

int64_t CByteStream::Size() const {
    if (m_bFile) {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : 0;
    }
    return m_nValid;
}

int64_t CByteStream::LimitEnd() const {
    return m_limit.size < 0 ? INT64_MAX : m_limit.start + m_limit.size;
}

int32_t CByteStream::Buffered() const {
    int64_t end = std::min<int64_t>(m_nBufferOffset + m_nValid, LimitEnd());
    return int32_t(std::max<int64_t>(end - Position(), 0));
}

int32_t CByteStream::Refill() {
    if (!m_bFile || !m_pOwned) return 0;
    uint8_t* buffer = m_pOwned.get();
    // Up to KEEP_BEHIND consumed bytes stay in front of the position. At m_nPos 8000 of 8192 valid
    // bytes, keepFrom is 7984: 208 bytes move to the front, m_nPos becomes 16 and 7984 bytes can
    // be read in. Position() does not change, because the offset grows by what m_nPos loses.
    int32_t keepFrom = m_nPos - std::min(m_nPos, KEEP_BEHIND);
    if (keepFrom > 0) {
        std::memmove(buffer, buffer + keepFrom, size_t(m_nValid - keepFrom));
        m_nBufferOffset += keepFrom;
        m_nPos -= keepFrom;
        m_nValid -= keepFrom;
    }
    int32_t added = 0;
    // pread may return fewer bytes than asked for, so it repeats until the buffer is full, the
    // file ends or an error stops it.
    while (m_nValid < BUFFER_SIZE) {
        ssize_t got =
            ::pread(m_fd, buffer + m_nValid, size_t(BUFFER_SIZE - m_nValid), m_nBufferOffset + m_nValid);
        if (got <= 0) break;
        m_nValid += int32_t(got);
        added += int32_t(got);
    }
    return added;
}

// Near the end of the source or of the limit fewer than n bytes may remain, so callers check
// Buffered again afterwards.
void CByteStream::Fill(int32_t n) {
    if (Buffered() >= n) return;
    // Drop the kept bytes too when they would leave no room for n unread ones.
    if (m_bFile && n > BUFFER_SIZE - KEEP_BEHIND && m_nPos > 0) {
        std::memmove(m_pOwned.get(), m_pOwned.get() + m_nPos, size_t(m_nValid - m_nPos));
        m_nBufferOffset += m_nPos;
        m_nValid -= m_nPos;
        m_nPos = 0;
    }
    Refill();
}

bool CByteStream::AtEnd() {
    Fill(1);
    return Buffered() == 0;
}

uint8_t CByteStream::NextByte() {
    m_nBitsLeft = 0;
    Fill(1);
    if (Buffered() == 0) return 0;
    return m_pBuffer[m_nPos++];
}

int32_t CByteStream::Peek(uint8_t* out, int32_t n) {
    if (!out || n <= 0) return 0;
    n = std::min(n, BUFFER_SIZE);
    Fill(n);
    n = std::min(n, Buffered());
    std::memcpy(out, m_pBuffer + m_nPos, size_t(n));
    return n;
}

// Position() advances only once all n bytes have arrived; when a file read falls short, out may
// already be partly written.
int32_t CByteStream::Read(uint8_t* out, int32_t n) {
    if (!out || n <= 0 || !m_bOpen) return 0;
    m_nBitsLeft = 0;
    n = int32_t(std::min<int64_t>(n, LimitEnd() - Position()));
    if (n <= 0) return 0;
    if (n <= BUFFER_SIZE) Fill(n);
    int32_t have = Buffered();
    if (have >= n) {
        std::memcpy(out, m_pBuffer + m_nPos, size_t(n));
        m_nPos += n;
        return n;
    }
    if (!m_bFile) return 0;
    // Larger than a buffer: take what is buffered, the rest straight from the file.
    std::memcpy(out, m_pBuffer + m_nPos, size_t(have));
    int64_t at = Position() + have;
    int32_t done = have;
    while (done < n) {
        ssize_t got = ::pread(m_fd, out + done, size_t(n - done), at);
        if (got <= 0) return 0;
        done += int32_t(got);
        at += got;
    }
    // The window restarts empty just after the bytes read, so the next Fill loads from there.
    m_nBufferOffset = at;
    m_nPos = m_nValid = 0;
    return n;
}

uint8_t CByteStream::BitByte(uint8_t b) const {
    return m_bReverse ? BitReversalTable()[b] : b;
}

// The low m_nBitsLeft bits of m_nBitByte are the unread ones and are taken from the top down. From
// 0xB4 (10110100) a read of 3 gives 101, or 5, and leaves 5 bits. Whole bytes bypass m_nBitByte
// when no bits are pending.
uint32_t CByteStream::ReadBits(int n) {
    if (n <= 0) return 0;
    n = std::min(n, 32);
    uint32_t value = 0;
    while (n > 0) {
        if (m_nBitsLeft == 0) {
            uint8_t b = BitByte(NextByte());
            if (n >= 8) {
                value = (value << 8) | b;
                n -= 8;
                continue;
            }
            m_nBitByte = b;
            m_nBitsLeft = 8;
        }
        int take = std::min(n, m_nBitsLeft);
        uint32_t bits = uint32_t(m_nBitByte >> (m_nBitsLeft - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        m_nBitsLeft -= take;
        n -= take;
    }
    return value;
}

uint32_t CByteStream::PeekBits(int n) {
    if (n <= 0) return 0;
    n = std::min(n, 32);
    uint8_t ahead[5] = {0, 0, 0, 0, 0};
    // For n 10 with 3 bits pending, 7 more bits need 1 byte; the pool then holds 11 bits and is
    // shifted right by 1. With 7 pending and n 32 it holds 39 bits, hence the 64-bit pool.
    int need = (std::max(n - m_nBitsLeft, 0) + 7) / 8;
    Peek(ahead, need);
    uint64_t pool = m_nBitsLeft ? (m_nBitByte & ((1u << m_nBitsLeft) - 1)) : 0;
    int bits = m_nBitsLeft;
    for (int i = 0; i < need; ++i) {
        pool = (pool << 8) | BitByte(ahead[i]);
        bits += 8;
    }
    return uint32_t((pool >> (bits - n)) & ((uint64_t(1) << n) - 1));
}

uint16_t CByteStream::ReadWord(bool bigEndian) {
    uint8_t b[2] = {0, 0};
    return Read(b, 2) == 2 ? GetWordOrdered(b, bigEndian) : 0;
}

uint32_t CByteStream::ReadDword(bool bigEndian) {
    uint8_t b[4] = {0, 0, 0, 0};
    return Read(b, 4) == 4 ? GetDwordOrdered(b, bigEndian) : 0;
}

void CByteStream::PushLimit(int64_t n) {
    int64_t start = Position();
    // A negative n becomes 0, since a size of -1 means no limit. With 10 bytes left in the outer
    // limit, a push of 50 gives 10.
    int64_t size = std::max<int64_t>(n, 0);
    if (m_limit.size >= 0) size = std::min(size, std::max<int64_t>(LimitEnd() - start, 0));
    m_outer.push_back(m_limit);
    m_limit = {start, size};
}

bool CByteStream::PopLimit(bool seekToEnd) {
    if (m_outer.empty()) return false;
    // The end is taken while the inner limit is still active; the Seek comes after the restore so
    // that the outer limit clamps it.
    int64_t end = LimitEnd();
    m_limit = m_outer.back();
    m_outer.pop_back();
    if (seekToEnd) Seek(end, SEEK_FROM_START);
    return true;
}

int64_t CByteStream::Seek(int64_t offset, int from) {
    if (!m_bOpen) return 0;
    int64_t base = from == SEEK_FROM_CURRENT ? Position() : from == SEEK_FROM_END ? Size() : 0;
    // Saturates instead of overflowing on huge offsets.
    int64_t target = offset > 0 && base > INT64_MAX - offset ? INT64_MAX : base + offset;
    target = std::max<int64_t>(target, 0);
    if (!m_bFile) target = std::min<int64_t>(target, m_nValid);
    if (m_limit.size >= 0) target = std::clamp(target, m_limit.start, LimitEnd());
    m_nBitsLeft = 0;
    // A target inside the window only moves m_nPos and keeps the loaded bytes; otherwise the
    // window is emptied and the next Fill loads from the target.
    if (target >= m_nBufferOffset && target <= m_nBufferOffset + m_nValid) {
        m_nPos = int32_t(target - m_nBufferOffset);
    } else {
        m_nBufferOffset = target;
        m_nPos = m_nValid = 0;
    }
    return target;
}

// The result counts from Position() and nothing is consumed. One window is searched, so a pattern
// that runs past its end or past the limit gives -1.
int32_t CByteStream::FindPattern(const uint8_t* pattern, int32_t n) {
    if (!pattern || n <= 0) return -1;
    Fill(BUFFER_SIZE);
    const uint8_t* begin = m_pBuffer + m_nPos;
    const uint8_t* end = begin + Buffered();
    const uint8_t* hit = std::search(begin, end, pattern, pattern + n);
    return hit == end ? -1 : int32_t(hit - begin);
}

int32_t CByteStream::CopyToRingBuffer(int32_t n) {
    if (!m_pRing || !m_bOpen) return 0;
    if (n < 0) n = BUFFER_SIZE;
    // Cut to the ring's free space first, because the position moves on before the ring takes the
    // bytes.
    n = std::min({n, BUFFER_SIZE, m_pRing->FreeSpace()});
    n = int32_t(std::min<int64_t>(n, LimitEnd() - Position()));
    if (n <= 0) return 0;
    Fill(n);
    n = std::min(n, Buffered());
    // Through a copy: the stream may be reading the very ring it fills.
    uint8_t chunk[BUFFER_SIZE];
    std::memcpy(chunk, m_pBuffer + m_nPos, size_t(n));
    m_nPos += n;
    m_nBitsLeft = 0;
    return m_pRing->Write(chunk, n);
}
