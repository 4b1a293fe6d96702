#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "imaging/decoders/ImageDecoder.h"
#include "platform/base/Object.h"

class IDibDevice;

// A device-dependent copy of a bitmap: what a device keeps to paint it, here plain 0x00RRGGBB pixels with
// the top row first.
struct CDeviceBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// A Windows device-independent bitmap held in memory: the 40-byte information header with its colour table,
// and the image bytes. Reads and writes bitmap files, maps them into memory, and draws itself through a
// device; the window that shows it wraps the bytes for painting.
class CDib : public CObject {
public:
    struct Rgb {
        uint8_t red = 0, green = 0, blue = 0;
        bool operator==(const Rgb&) const = default;
    };
    static constexpr int kInfoHeaderSize = 40;
    static constexpr int kFileHeaderSize = 14;
    static constexpr int kSchema = 0;

    CDib() = default;
    // An empty picture of that size and bit count, colour table zeroed, without bits.
    CDib(int width, int height, int bitCount);
    ~CDib() override { Clear(); }
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;
    static std::unique_ptr<CDib> CreateObject() { return std::make_unique<CDib>(); }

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
    // Flushes the archive, then writes the bitmap into it (storing) or reads one from it.
    bool Serialize(std::iostream& archive, bool storing);

    // As ReadBitmapFile, but the bits go into a section that the device and this object share; compressed
    // bitmaps are refused. The palette is realised in the device. "ReadSection error" on failure.
    bool ReadSection(std::istream& in, IDibDevice* device);
    bool ReadSection(const std::string& path, IDibDevice* device);

    // Maps a bitmap file and attaches its header and bits in place: writing the bits writes the file. With
    // `share` other programs may go on reading the file. "Empty bitmap file", "Invalid bitmap file".
    bool OpenMappedFile(const std::string& path, bool share);
    // Writes the bitmap as a new file (beside it first, then renamed over the target) and attaches the
    // mapped copy in place of the memory it held.
    bool SaveToMappedFile(const std::string& path);
    void CloseMappedFile();
    bool IsMapped() const { return m_pMapped != nullptr; }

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
    int64_t RowBytes64() const;
    const uint8_t* GetHeader() const { return m_pHeader; }
    const uint8_t* GetBits() const { return m_pBits; }
    // The bits when this object may change them: its own, a section's or a mapped file's.
    uint8_t* GetBitsForWriting();
    std::vector<Rgb> GetColorTable() const;
    void SetColorTableEntry(int index, Rgb colour);
    // Allocates zeroed bits for a picture made by size and bit count.
    bool AllocateBits();

    // The palette of the colour table; false without a colour table.
    bool MakePalette();
    // A palette of evenly spread colours for a picture without colour table; false when it has one.
    bool MakeHalftonePalette();
    const std::vector<Rgb>& GetPalette() const { return m_palette; }

    // --- through a device
    // Selects the palette into the device (as background palette when asked) and realises it; 0 without
    // a palette.
    int RealizeDibPalette(IDibDevice* device, bool background) const;
    // Draws the whole bitmap stretched into the rectangle; false without a bitmap or when the device drew
    // fewer rows.
    bool StretchDraw(IDibDevice* device, int x, int y, int width, int height) const;
    // Gives a header without bits a zeroed section to draw into.
    bool CreateDibSection(IDibDevice* device);
    bool IsSection() const { return m_bSection; }
    // The device's own copy of the picture; null without bits. The caller owns it.
    std::unique_ptr<CDeviceBitmap> CreateDeviceBitmap(IDibDevice* device) const;
    // Run-length codes a 4- or 8-bit bitmap (RLE4, RLE8) or expands it again; false and unchanged for any
    // other bitmap, a section, or rows that cannot be coded ("Unable to compress this DIB").
    bool Compress(IDibDevice* device, bool compress);

    const std::string& GetLastError() const { return m_strLastError; }

private:
    bool Fail(const char* message);
    bool ComputeImageSize();
    void SetColorTableSize();
    uint32_t HeaderField(int offset) const;
    void SetHeaderField(int offset, uint32_t value);
    bool ReadHeaderAndTable(std::istream& in);
    bool Expand(std::vector<uint8_t>& rows) const;
    void UnmapFile();

    const uint8_t* m_pHeader = nullptr;  // the header, followed by its colour table
    size_t m_nHeaderBytes = 0;
    const uint8_t* m_pBits = nullptr;
    std::vector<uint8_t> m_ownedHeader;
    std::vector<uint8_t> m_ownedBits;
    const uint8_t* m_pAttached = nullptr;  // an owned block handed to AttachMemory
    bool m_bSection = false;               // the owned bits are a section shared with a device
    size_t m_nImageSize = 0;
    int m_nColorTableEntries = 0;
    std::vector<Rgb> m_palette;
    int m_hFile = -1;  // a mapped bitmap file, its mapping and size
    uint8_t* m_pMapped = nullptr;
    size_t m_nMappedBytes = 0;
    mutable std::string m_strLastError;
};

// What a device context does for a bitmap: draws it stretched (IDibTarget) and takes its palette. The
// window layer implements it on its painter.
class IDibDevice : public IDibTarget {
public:
    static constexpr int kColorOnColor = 3;
    // Selects and realises the palette; the number of entries that reached the device's palette.
    virtual int RealizePalette(const std::vector<CDib::Rgb>& palette, bool background) = 0;
    virtual void SetStretchMode(int /*mode*/) {}
};
