#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/render/DibTypes.h"

class IDisplayHost;

// How the last ReadDibHeader or ReadDibFile went: read, a header it does not read (another reader may),
// or refused for a size the header declares: beyond what an image may hold, or beyond the file's data.
enum : int { PLIX_READ_OK = 0, PLIX_READ_UNREAD = 1, PLIX_READ_TOO_LARGE = 2, PLIX_READ_SHORT = 3 };

struct PLIX_RECT {
    int32_t left, top, right, bottom;
};

struct PLIX_POINT {
    int32_t x, y;
};

// The display engine's toolbox for packed device-independent bitmaps (one block: header, colour table,
// bottom-up rows padded to four bytes). Blocks it returns are malloc'd; the caller frees them.
class CPlix {
public:
    explicit CPlix(IDisplayHost* doc) : m_pDoc(doc) {}

    // paletteEntries: the document's palette-entry buffer (version, count, then red, green, blue, flags).
    void* CreateDib(int bitsPerPixel, int32_t width, int32_t height, bool grey, const RGBQUAD* colourTable,
                    const uint8_t* paletteEntries);
    int32_t StretchDib(IDibTarget* device, void* lpdib_out, PLIX_RECT clip_rect, PLIX_POINT origin,
                       int32_t out_x, int32_t out_y, int32_t out_x_size, int32_t out_y_size,
                       const void* source, int32_t in_x, int32_t in_y, int32_t in_x_size, int32_t in_y_size);
    int32_t StretchRows(void* destination, PLIX_RECT clip, PLIX_POINT origin, int32_t out_x, int32_t out_y,
                        int32_t out_x_size, int32_t out_y_size, const void* source, int32_t in_x,
                        int32_t in_y, int32_t in_x_size, int32_t in_y_size);
    int SetDibToDevice(IDibTarget* device, int32_t x, int32_t y, int32_t width, int32_t lines,
                       const void* dib, int32_t sourceX, int32_t sourceY);
    static int NearestPaletteIndex(COLORREF colour, const RGBQUAD* table);
    static uint32_t PaletteSize(const void* dib);
    static uint32_t DibNumColors(const void* dib);
    static int InvertMonoDib(void* dib);
    void* ReadDibFile(const char* name);
    void* ReadDibHeader(FILE* file);
    int LastReadResult() const { return m_nReadResult; }
    // Why a size was refused, in the user's words ("" otherwise).
    const std::string& LastReadError() const { return m_strReadError; }
    static uint32_t ReadHuge(FILE* file, void* buffer, uint32_t length);
    static uint32_t WriteHuge(FILE* file, const void* buffer, uint32_t length);
    // Draws the DIB turned by a quarter turn (direction 3 one way, any other the other) at (x, y).
    int CreateRotatedBitmap(IDibTarget* device, const void* dib, int32_t x, int32_t y, int direction);

    const uint8_t* m_pPaletteEntries = nullptr;  // the document's palette entries, for temporary DIBs

private:
    void* Refuse(int result, const std::string& text);

    [[maybe_unused]] IDisplayHost* m_pDoc;
    int m_nReadResult = PLIX_READ_OK;
    std::string m_strReadError;
    [[maybe_unused]] int32_t m_scratch[3] = {0, 0, 0};
};

// Start of the pixel rows of a packed DIB.
const uint8_t* DibBits(const void* dib);
