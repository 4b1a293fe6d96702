#pragma once

#include <cstdint>
#include <memory>

// A circular byte buffer whose first spare-size bytes are mirrored after its end, so a reader can take up
// to the spare size contiguously from any read position without handling the wrap itself.
class CRingBuffer {
public:
    CRingBuffer() = default;
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // Storage of capacity + spare bytes, allocated once; false when the sizes are unusable (the spare
    // tail cannot be longer than the ring it mirrors).
    bool Allocate(int32_t capacity, int32_t spare);
    void Free();

    // One byte always stays unused so that equal positions mean an empty ring.
    int32_t FreeSpace() const;
    int32_t UsedSpace() const;
    // Writes up to the free space; the number of bytes written.
    int32_t Write(const uint8_t* data, int32_t n);
    // Advances the read position by up to the used space; the number of bytes consumed.
    int32_t Consume(int32_t n);

    const uint8_t* Storage() const { return m_pStorage.get(); }
    int32_t Capacity() const { return m_nCapacity; }
    int32_t Spare() const { return m_nSpare; }
    int32_t WritePosition() const { return m_nWrite; }
    int32_t ReadPosition() const { return m_nRead; }
    int64_t Total() const { return m_nTotal; }

private:
    int32_t m_nCapacity = 0;
    int32_t m_nSpare = 0;
    int32_t m_nWrite = 0;
    int32_t m_nRead = 0;
    std::unique_ptr<uint8_t[]> m_pStorage;
    int64_t m_nTotal = 0;
};
