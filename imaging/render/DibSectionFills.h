#pragma once

// Span fills into device-independent bitmaps (packed DIBs: 40-byte header, colour table, bottom-up rows
// padded to 4 bytes; line n counts from the top). The renderers paint black runs row-wise (rotations 0 and
// 2) or column-wise (1 and 3) into bands of 1, 8 or 24 bits per pixel.
//
// Colours are colour words (red in the low byte; only the low three bytes count) for 24-bit DIBs and
// colour-table indexes for 8-bit ones; in 1-bit bands a set bit is black.

#include <cstddef>
#include <cstdint>

// Header fields of a packed DIB, read without trusting more than the header says.
struct DIB_VIEW {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t colors = 0;  // colour-table entries
    std::size_t stride = 0;
    uint8_t* table = nullptr;   // colour table (blue, green, red, 0 per entry)
    uint8_t* pixels = nullptr;  // the first row in memory (the bottom line)
};
bool ReadDibView(uint8_t* dib, DIB_VIEW& view);

// The colour-table index nearest to a colour word.
int NearestDibColorIndex(const DIB_VIEW& dib, uint32_t color);

// One fill target: the state the page view's mapper carries, and the process-wide one of the renderers.
class CDibSpanFill {
public:
    void SetRowTarget(uint8_t* dib, int line);
    void FillRowSpan(int start, int end, uint32_t color);
    void FillRowColor(int start, int end, uint32_t color);
    void FillRowBits(int start, int end);
    // Clears the bits of pixels start to end - 1 (white in a 1-bit band).
    void ClearRowBits(int start, int end);

    void SetColumnTarget(uint8_t* dib, int column);
    void FillColumnSpan(int start, int end, uint32_t color);
    void FillColumnColor(int start, int end, uint32_t color);
    // Sets the bits of lines start to end - 1 of the column, so a 1-bit band turned by a quarter turn
    // gets its black runs.
    void FillColumnBits(int start, int end);

    // Fills the rectangle (left, top, right, bottom; top-down lines, right and bottom exclusive).
    void dib_fill_rect_color(uint8_t* dib, int left, int top, int right, int bottom, uint32_t color);

    bool RowValid() const { return m_rowValid; }
    bool ColumnValid() const { return m_columnValid; }

private:
    uint8_t* m_row = nullptr;
    uint8_t* m_rowCopy = nullptr;
    int32_t m_rowWidth = 0;
    int32_t m_rowBits = 0;
    bool m_rowValid = false;

    uint8_t* m_columnBase = nullptr;
    std::size_t m_columnStride = 0;
    int32_t m_columnOffset = 0;
    int32_t m_column = 0;
    int32_t m_columnHeight = 0;
    int32_t m_columnWidth = 0;
    int32_t m_columnBits = 0;
    bool m_columnValid = false;
};

// The renderers' process-wide fill target (one band line is filled at a time, on the UI thread).
CDibSpanFill& RendererSpanFill();
void SetRowTarget(uint8_t* dib, int line);
void FillRowSpan(int start, int end, uint32_t color);
void FillRowColor(int start, int end, uint32_t color);
void FillRowBits(int start, int end);
void SetColumnTarget(uint8_t* dib, int column);
void FillColumnSpan(int start, int end, uint32_t color);
void FillColumnColor(int start, int end, uint32_t color);
void FillColumnBits(int start, int end);
