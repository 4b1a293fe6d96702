#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/decoders/ImageDecoder.h"

// One entry of a code table: the code's bits in transmission order from bit 0, the mask of its length.
struct G4CODE {
    uint32_t mask;
    uint32_t code;
    uint32_t length;
    uint32_t value;
};

// Receives the decoded lines of a tile as run lengths (white first).
class CRunSink {
public:
    virtual ~CRunSink() = default;
    virtual void PutLine(uint16_t* runs, int count) = 0;
    virtual bool BeginTile(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

// The region decoder's Group 4 line decoder: table-driven, ending a tile quietly at the first code it does
// not know or at the end of the tile's data.
class CG4LineDecoder {
public:
    bool Begin(const uint8_t* data, size_t size, int32_t x, int32_t y, int32_t width, int32_t height,
               CRunSink* sink);
    // Bits least significant first when set; the region decoder takes them most significant first.
    void Translation(bool identity);
    void DecodeTile();
    int32_t LinesDecoded() const { return m_nLines; }

private:
    void Refill(int bits);
    void Consume(int bits);
    uint32_t RefRun(size_t i) const { return i < m_nRefCount ? m_ref[i] : 0; }
    bool Push(int32_t run);
    void EndLine();

    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nNext = 0;
    const uint8_t* m_translate = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::vector<uint16_t> m_ref;
    std::vector<uint16_t> m_cur;
    size_t m_nRefCount = 0;
    size_t m_nRefIndex = 0;
    int m_nRuns = 0;
    int32_t m_nPending = 0;
    int32_t m_a0 = 0;
    int32_t m_b1 = 0;
    int32_t m_nLines = 0;
    uint32_t m_acc = 0;
    int m_nBits = 0;
    bool m_bOverflow = false;
    CRunSink* m_pSink = nullptr;
};

// Lays decoded runs into a 1-bit bitmap, reduced by n/d with every black run keeping at least one pixel.
class CRunRasterizer : public CRunSink {
public:
    CRunRasterizer(const IMG_RECT& source, int32_t n, int32_t d, BITMAPINFOHEADER* header, uint8_t* bits);
    void PutLine(uint16_t* runs, int count) override;
    bool BeginTile(int32_t x, int32_t y, int32_t width, int32_t height) override;

private:
    IMG_RECT m_source;
    int32_t m_n, m_d, m_y0;
    BITMAPINFOHEADER* m_pHeader;
    uint8_t* m_pBits;
    int32_t m_nRowSize;
    int32_t m_nLine = 0;
    int32_t m_tileX = 0, m_tileY = 0, m_tileW = 0, m_tileH = 0;
};
