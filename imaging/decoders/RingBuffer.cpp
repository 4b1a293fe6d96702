/*
 * Keeps a byte ring in one block, with a copy of its first bytes held after the end. Write fills
 * from the write position and refreshes that copy, while Consume only moves the read position.
 * Both clamp to the space available, so callers must check the returned count.
 */
#include "imaging/decoders/RingBuffer.h"

#include <algorithm>
#include <cstring>

bool CRingBuffer::Allocate(int32_t capacity, int32_t spare) {
    Free();
    // One byte stays unused, so a capacity of 1 could hold nothing.
    if (capacity < 2 || spare < 0 || spare > capacity) return false;
    m_pStorage = std::make_unique<uint8_t[]>(size_t(capacity) + size_t(spare));
    m_nCapacity = capacity;
    m_nSpare = spare;
    return true;
}

void CRingBuffer::Free() {
    m_pStorage.reset();
    m_nCapacity = m_nSpare = m_nWrite = m_nRead = 0;
    m_nTotal = 0;
}

int32_t CRingBuffer::FreeSpace() const {
    if (!m_pStorage) return 0;
    int32_t n = m_nRead - m_nWrite;
    // With capacity 8, equal positions give 8 and then 7 free; write 2 and read 5 give 2.
    if (n <= 0) n += m_nCapacity;
    if (n != 0) --n;
    return n;
}

int32_t CRingBuffer::UsedSpace() const {
    int32_t n = m_nWrite - m_nRead;
    if (n < 0) n += m_nCapacity;
    return n;
}

int32_t CRingBuffer::Write(const uint8_t* data, int32_t n) {
    if (!m_pStorage || !data || n <= 0) return 0;
    n = std::min(n, FreeSpace());
    uint8_t* ring = m_pStorage.get();
    int32_t done = 0;
    while (done < n) {
        int32_t run = std::min(n - done, m_nCapacity - m_nWrite);
        std::memcpy(ring + m_nWrite, data + done, size_t(run));
        // Keep the mirror: bytes landing in the first spare-size bytes are copied after the end.
        if (m_nWrite < m_nSpare) {
            // With capacity 8 and spare 3, four bytes written at 1 put two in the mirror, at 9 and
            // 10.
            int32_t mirrored = std::min(run, m_nSpare - m_nWrite);
            std::memcpy(ring + m_nCapacity + m_nWrite, data + done, size_t(mirrored));
        }
        done += run;
        m_nWrite += run;
        if (m_nWrite == m_nCapacity) m_nWrite = 0;
    }
    m_nTotal += n;
    return n;
}

int32_t CRingBuffer::Consume(int32_t n) {
    if (n <= 0) return 0;
    n = std::min(n, UsedSpace());
    m_nRead += n;
    if (m_nRead >= m_nCapacity) m_nRead -= m_nCapacity;
    return n;
}
