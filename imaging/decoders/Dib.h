#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// A Windows device-independent bitmap held in memory: the 40-byte information header with its colour table,
// and the image bytes. Reads and writes bitmap files; the window that shows it wraps the bytes for painting.
class CDib {
public:
    struct Rgb {
        uint8_t red = 0, green = 0, blue = 0;
        bool operator==(const Rgb&) const = default;
    };
    static constexpr int kInfoHeaderSize = 40;
    static constexpr int kFileHeaderSize = 14;

    CDib() = default;
    // An empty picture of that size and bit count, colour table zeroed, without bits.
    CDib(int width, int height, int bitCount);
    ~CDib() { Clear(); }
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    int GetWidth() const;
    int GetHeight() const;  // as stored: positive for bottom-up rows
    int GetBitCount() const;
    int GetCompression() const;
    bool IsEmpty() const { return m_pHeader == nullptr; }

    // False (the object then empty) for anything that is not a complete Windows bitmap file; GetLastError
    // says "Read error".
    bool ReadBitmapFile(std::istream& in);
    bool ReadBitmapFile(const std::string& path);
    // The file size field is written as 0, as readers ignore it; "write error" on failure.
    bool WriteBitmapFile(std::ostream& out) const;
    // Writes a new file beside the target and renames it over; the old file stays when anything fails.
    bool WriteBitmapFile(const std::string& path) const;

    // Takes a header followed by its colour table and bits: borrowed (the caller keeps it alive) or owned (it
    // was allocated with new[] and this object deletes it). "AttachMemory error" for a header that is not a
    // Windows bitmap.
    bool AttachMemory(const uint8_t* header, size_t bytes, bool owns);
    void Clear();

    // Colour-table entries from the header: colours used, else by the bit count.
    int GetColorTableEntries() const { return m_nColorTableEntries; }
    size_t GetImageSize() const { return m_nImageSize; }
    // Bytes of one row, padded to 32 bits.
    int GetRowBytes() const;
    const uint8_t* GetHeader() const { return m_pHeader; }
    const uint8_t* GetBits() const { return m_pBits; }
    uint8_t* GetBitsForWriting() { return m_ownedBits.empty() ? nullptr : m_ownedBits.data(); }
    std::vector<Rgb> GetColorTable() const;
    void SetColorTableEntry(int index, Rgb colour);
    // Allocates zeroed bits for a picture made by size and bit count.
    bool AllocateBits();

    // The palette of the colour table; false without a colour table.
    bool MakePalette();
    // A palette of evenly spread colours for a picture without colour table; false when it has one.
    bool MakeHalftonePalette();
    const std::vector<Rgb>& GetPalette() const { return m_palette; }

    const std::string& GetLastError() const { return m_strLastError; }

private:
    bool Fail(const char* message);
    bool ComputeImageSize();
    void SetColorTableSize();
    uint32_t HeaderField(int offset) const;
    void SetHeaderField(int offset, uint32_t value);

    const uint8_t* m_pHeader = nullptr;  // the header, followed by its colour table
    size_t m_nHeaderBytes = 0;
    const uint8_t* m_pBits = nullptr;
    std::vector<uint8_t> m_ownedHeader;
    std::vector<uint8_t> m_ownedBits;
    const uint8_t* m_pAttached = nullptr;  // an owned block handed to AttachMemory
    size_t m_nImageSize = 0;
    int m_nColorTableEntries = 0;
    std::vector<Rgb> m_palette;
    mutable std::string m_strLastError;
};
