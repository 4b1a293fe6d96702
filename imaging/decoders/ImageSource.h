#pragma once

#include <cstdint>
#include <string>

// The bytes of an image file: an open file, or a copy in memory (a secured image is read from the
// document's buffer). Reads are bounded by the size; nothing is ever read outside it.
class CImageSource {
public:
    CImageSource() = default;
    ~CImageSource();
    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;

    bool Open(const std::string& path);
    // Borrows a block the caller keeps alive for as long as the source is used.
    void AttachMemory(const uint8_t* data, int64_t size);
    void Close();

    bool IsOpen() const { return m_fd >= 0 || m_memory != nullptr; }
    bool IsMemory() const { return m_memory != nullptr; }
    int64_t Size() const { return m_size; }

    // Exactly count bytes at offset, or false.
    bool ReadAt(int64_t offset, void* buffer, int64_t count) const;
    // Sequential reading from a position (strip data).
    bool Seek(int64_t offset);
    int64_t Tell() const { return m_position; }
    // Up to count bytes from the position; the number read (0 at the end or on an error).
    int64_t Read(void* buffer, int64_t count);

private:
    int m_fd = -1;
    const uint8_t* m_memory = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
};
