#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/render/DibTypes.h"

// Rectangles: x, y, width (dx), height (dy). A zero width or height is empty.
struct IMG_RECT {
    int32_t x, y, dx, dy;
};

// One copy: r[0] the destination, r[1] the source.
struct IMG_RECTS {
    IMG_RECT r[2];
};

// x destination units correspond to y source units.
struct IMG_SCALE {
    int32_t x, y;
};

// Where Draw and Render put pixels: the window layer implements it (StretchDIBits of the original).
class IDibTarget {
public:
    virtual ~IDibTarget() = default;
    virtual bool StretchDib(const IMG_RECT& destination, const BITMAPINFOHEADER* header, const uint8_t* bits,
                            const IMG_RECT& source) = 0;
};

// Info items shared by GetInfoValue and GetInfoText.
enum : int {
    IMG_INFO_WIDTH = 1,
    IMG_INFO_HEIGHT = 2,
    IMG_INFO_BITS = 3,
    IMG_INFO_KIND = 5,
    IMG_INFO_FORMAT = 5,
    IMG_INFO_COMPRESSION = 6,
    IMG_INFO_NONE = 7,
    IMG_INFO_COLOURS = 8,
    IMG_INFO_SHORT_NAME = 9,
    IMG_INFO_DECODE_TIME = 10,
    IMG_INFO_DECODE_SPEED = 11,
    IMG_INFO_RESOLUTION = 12,
};

constexpr int32_t IMG_KIND_G4 = 1;
constexpr int32_t IMG_KIND_DIB = 5;

class CImageDecoder {
public:
    virtual ~CImageDecoder() = default;
    virtual bool LoadFromFile(int fd) = 0;
    virtual void Release() = 0;
    virtual bool Draw(IDibTarget* target, const IMG_RECTS* pairs, int count, int scaleX, int scaleY) = 0;
    virtual int CopyScaled(BITMAPINFOHEADER* /*header*/, uint8_t* /*bits*/, const IMG_RECTS* /*rects*/, int,
                           int) {
        return 0;
    }
    virtual CImageDecoder* DecodeRegion(const IMG_RECTS* /*rects*/, int /*scaleX*/, int /*scaleY*/) {
        return nullptr;
    }
    virtual bool Render(IDibTarget* /*target*/, const IMG_RECTS* /*pairs*/, int /*count*/) { return false; }
    virtual BITMAPINFOHEADER* GetBitmapInfo() { return nullptr; }
    virtual IMG_RECT* GetRotatedRect() = 0;
    virtual bool GetPixel(int x, int y, int* index, int* red, int* green, int* blue) = 0;
    virtual bool GetInfoText(int item, char* text, size_t size) = 0;
    virtual bool GetInfoValue(int item, int32_t* value) = 0;
    virtual void UpdateRotatedSize() = 0;
    virtual bool SetRotation(int /*degrees*/) { return false; }
    virtual int GetRotation() = 0;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

class CRasterDecoder : public CImageDecoder {
public:
    IMG_RECT* GetRotatedRect() override { return &m_rotatedBounds; }
    void UpdateRotatedSize() override;
    int GetRotation() override { return m_nRotation; }

    int32_t m_nBitsPerPixel = 0;
    IMG_RECT m_display{0, 0, 0, 0};
    int m_nRotation = 0;
    IMG_RECT m_rotatedBounds{0, 0, 0, 0};
};

// The result of a region decode, or an uncompressed bitmap file.
class CDibDecoder : public CRasterDecoder {
public:
    CDibDecoder() = default;
    ~CDibDecoder() override;
    CDibDecoder(const CDibDecoder&) = delete;
    CDibDecoder& operator=(const CDibDecoder&) = delete;

    bool LoadFromFile(int fd) override;
    void Release() override;
    bool Draw(IDibTarget* target, const IMG_RECTS* pairs, int count, int scaleX, int scaleY) override;
    int CopyScaled(BITMAPINFOHEADER* header, uint8_t* bits, const IMG_RECTS* rects, int, int) override;
    bool Render(IDibTarget* target, const IMG_RECTS* pairs, int count) override;
    BITMAPINFOHEADER* GetBitmapInfo() override { return m_bPacked ? m_pHeader : nullptr; }
    bool GetPixel(int x, int y, int* index, int* red, int* green, int* blue) override;
    bool GetInfoText(int item, char* text, size_t size) override;
    bool GetInfoValue(int item, int32_t* value) override;
    bool SetRotation(int degrees) override;

    // Header and colour table in one block (malloc'd); bits null for a packed bitmap. owns 0 borrows.
    bool Attach(BITMAPINFOHEADER* header, uint8_t* bits, int owns);
    // Colour-table entry 0 or 1 of a 1-bit bitmap; the old colour, or 0 when refused.
    COLORREF SetColor(int index, COLORREF colour);
    bool IsValid() const { return m_pHeader && m_pBits; }
    const uint8_t* Bits() const { return m_pBits; }
    int64_t PixelsDrawn() const { return m_nPixelsDrawn; }
    // Why the last load failed, when a reason is known.
    const char* LastError() const { return m_strError; }

private:
    void DeriveMasks();

    BITMAPINFOHEADER* m_pHeader = nullptr;
    uint8_t* m_pBits = nullptr;
    bool m_bPacked = false;
    bool m_bBorrowed = false;
    int64_t m_nDecodeMicros = 0;
    int64_t m_nPixelsDrawn = 0;
    uint32_t m_masks[3] = {0, 0, 0};
    int m_shifts[3] = {0, 0, 0};
    int m_widths[3] = {0, 0, 0};
    const char* m_strError = "";
};

// Header block size of a bitmap: header, bit-field masks and colour table.
size_t DibHeaderBlockSize(const BITMAPINFOHEADER* header);

// A JEDMICS C4 page: tiled Group 4, read whole into memory.
class CG4Decoder : public CRasterDecoder {
public:
    CG4Decoder() = default;
    ~CG4Decoder() override;
    CG4Decoder(const CG4Decoder&) = delete;
    CG4Decoder& operator=(const CG4Decoder&) = delete;

    bool LoadFromFile(int fd) override;
    // The same from bytes already in memory (the fuzz and test entry).
    bool LoadFromMemory(const uint8_t* data, size_t size);
    void Release() override;
    bool Draw(IDibTarget* target, const IMG_RECTS* pairs, int count, int scaleX, int scaleY) override;
    CImageDecoder* DecodeRegion(const IMG_RECTS* rects, int scaleX, int scaleY) override;
    bool GetPixel(int, int, int*, int*, int*, int*) override { return false; }
    bool GetInfoText(int item, char* text, size_t size) override;
    bool GetInfoValue(int item, int32_t* value) override;
    bool SetRotation(int degrees) override;
    virtual bool OpenFile(const char* name);
    virtual void CloseFile();

    int32_t TileColumns() const { return m_nTileColumns; }
    int32_t TileRows() const { return m_nTileRows; }
    int32_t Resolution() const { return m_nResolution; }
    // Tiles whose data was decoded by the last DecodeRegion (skipped tiles are not read).
    int32_t TilesDecoded() const { return m_nTilesDecoded; }

private:
    int m_fd = 0;
    uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    int32_t m_nTileColumns = 0;
    int32_t m_nTileRows = 0;
    int32_t m_nDirectoryOffset = 128;
    int32_t m_nResolution = 0;
    int32_t m_nTilesDecoded = 0;
};

// The C interface over the decoders.
CImageDecoder* img_open(const char* name);
int32_t img_get_value(CImageDecoder* decoder, int what);
void img_set_rotation(CImageDecoder* decoder, int degrees);
CImageDecoder* img_decode(CImageDecoder* decoder, const IMG_RECTS* rects, const IMG_SCALE* scale);
int img_render(BITMAPINFOHEADER* header, uint8_t* bits, CImageDecoder* decoder, const IMG_RECTS* rects,
               int mode, int extra);
COLORREF img_set_color(CImageDecoder* decoder, int index, COLORREF colour);
void img_free(CImageDecoder* decoder);

void IntersectRect(IMG_RECT* out, const IMG_RECT* a, const IMG_RECT* b);
IMG_RECT MapRectToImage(const CRasterDecoder* decoder, const IMG_RECT& rect);
// A new packed bitmap (malloc'd) holding the rectangle turned by 90, 180 or 270 degrees; null when refused.
BITMAPINFOHEADER* MakeRotatedDib(const IMG_RECT& rect, int degrees, const uint8_t* bits,
                                 const BITMAPINFOHEADER* header);
const uint8_t* BitReversalTable();
