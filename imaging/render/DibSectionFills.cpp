/*
 * Fills runs, columns and rectangles of pixels in bottom-up packed DIBs. ReadDibView turns the
 * header into a DIB_VIEW; SetRowTarget or SetColumnTarget uses it to remember one line or column,
 * and the span methods then paint there, clipped to the DIB. A target must be set first, or the
 * span methods do nothing. It holds raw pointers into the DIB, so that memory must outlive the
 * fills. The free functions at the end do the same on one shared CDibSpanFill.
 */
#include "imaging/render/DibSectionFills.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Needs end > start, which FillRowBits checks. Pixels 3 to 12 (start 3, end 13) give head 0x1F in
// byte 0 and tail 0xF8 in byte 1; when both ends share a byte, only the overlap of the two masks
// is set.
void SetBits(uint8_t* row, int start, int end) {
    int first = start >> 3, last = (end - 1) >> 3;
    uint8_t head = uint8_t(0xFF >> (start & 7));
    uint8_t tail = uint8_t(0xFF << (7 - ((end - 1) & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    if (last > first + 1) std::memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= tail;
}

void ClearBits(uint8_t* row, int start, int end) {
    for (int x = start; x < end; ++x) row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

// The colour word has red in its low byte while 24-bit pixels store blue first, so the bytes go
// out in reverse.
void PutColor(uint8_t* p, int bits, uint32_t color) {
    if (bits == 24) {
        p[0] = uint8_t(color >> 16);
        p[1] = uint8_t(color >> 8);
        p[2] = uint8_t(color);
    } else {
        p[0] = uint8_t(color);
    }
}

}  // namespace

// Accepts headers of at least 40 bytes with positive sizes, so top-down DIBs (negative height) are
// refused. The view is cleared first and stays zeroed on failure. The length of the memory is not
// known here; the caller must pass a complete DIB.
bool ReadDibView(uint8_t* dib, DIB_VIEW& view) {
    view = DIB_VIEW{};
    if (!dib) return false;
    uint32_t headerSize = Le32(dib);
    if (headerSize < 40) return false;
    auto width = int32_t(Le32(dib + 4));
    auto height = int32_t(Le32(dib + 8));
    int bits = dib[14] | dib[15] << 8;
    uint32_t used = Le32(dib + 32);
    if (width <= 0 || height <= 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    uint32_t maxColors = bits <= 8 ? 1u << bits : 0;
    // A count of 0, or one too large for the depth, means the full table. An 8-bit DIB with 16
    // colours used has its pixels 64 bytes after the header.
    uint32_t colors = bits <= 8 ? (used && used <= maxColors ? used : maxColors) : 0;
    view.width = width;
    view.height = height;
    view.bits = bits;
    view.colors = int32_t(colors);
    // Rows are rounded up to 32 bits: 5 pixels at 24 bits are 120 bits, which take 16 bytes.
    view.stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    view.table = dib + headerSize;
    view.pixels = view.table + colors * 4;
    return true;
}

int NearestDibColorIndex(const DIB_VIEW& dib, uint32_t color) {
    int r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < dib.colors; ++i) {
        const uint8_t* e = dib.table + 4 * i;
        long d = long(e[2] - r) * (e[2] - r) + long(e[1] - g) * (e[1] - g) + long(e[0] - b) * (e[0] - b);
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// A line outside the DIB or an unreadable header makes the target invalid, so later fills do
// nothing rather than paint the previous line.
void CDibSpanFill::SetRowTarget(uint8_t* dib, int line) {
    DIB_VIEW v;
    if (ReadDibView(dib, v) && line >= 0 && line < v.height) {
        m_row = v.pixels + v.stride * size_t(v.height - line - 1);
        m_rowCopy = m_row;
        m_rowWidth = v.width;
        m_rowBits = v.bits;
        m_rowValid = true;
    } else {
        m_row = m_rowCopy = nullptr;
        m_rowValid = false;
    }
}

// In a 1-bit DIB the colour is ignored and the bits are set; ClearRowBits is the way to white.
void CDibSpanFill::FillRowSpan(int start, int end, uint32_t color) {
    if (!m_rowValid) return;
    if (m_rowBits == 1)
        FillRowBits(start, end);
    else
        FillRowColor(start, end, color);
}

void CDibSpanFill::FillRowColor(int start, int end, uint32_t color) {
    uint8_t* row = m_row ? m_row : m_rowCopy;
    if (!m_rowValid || !row || (m_rowBits != 8 && m_rowBits != 24)) return;
    start = std::max(start, 0);
    end = std::min(end, m_rowWidth);
    if (end < start) return;
    if (m_rowBits == 8) {
        std::memset(row + start, uint8_t(color), size_t(end - start));
        return;
    }
    for (int x = start; x < end; ++x) PutColor(row + 3 * x, 24, color);
}

void CDibSpanFill::FillRowBits(int start, int end) {
    uint8_t* row = m_row ? m_row : m_rowCopy;
    if (!m_rowValid || !row || m_rowBits != 1) return;
    start = std::max(start, 0);
    end = std::min(end, m_rowWidth);
    if (end <= start) return;
    SetBits(row, start, end);
}

void CDibSpanFill::ClearRowBits(int start, int end) {
    uint8_t* row = m_row ? m_row : m_rowCopy;
    if (!m_rowValid || !row || m_rowBits != 1) return;
    start = std::max(start, 0);
    end = std::min(end, m_rowWidth);
    if (end <= start) return;
    ClearBits(row, start, end);
}

void CDibSpanFill::SetColumnTarget(uint8_t* dib, int column) {
    DIB_VIEW v;
    if (!ReadDibView(dib, v)) {
        m_columnValid = false;
        return;
    }
    m_columnWidth = v.width;
    m_columnHeight = v.height;
    m_columnBits = v.bits;
    m_columnStride = v.stride;
    if (column >= 0 && column < v.width) {
        m_column = column;
        m_columnOffset = v.bits == 24 ? 3 * column : column;
        m_columnBase = v.pixels;
        m_columnValid = true;
    } else {
        m_columnValid = false;
    }
}

void CDibSpanFill::FillColumnSpan(int start, int end, uint32_t color) {
    // The depth may be left from an earlier target, so both callees check m_columnValid before
    // they write.
    if (m_columnBits == 1)
        FillColumnBits(start, end);
    else
        FillColumnColor(start, end, color);
}

void CDibSpanFill::FillColumnColor(int start, int end, uint32_t color) {
    if (!m_columnValid || (m_columnBits != 8 && m_columnBits != 24)) return;
    start = std::max(start, 0);
    end = std::min(end, m_columnHeight);
    if (end < start) return;
    // Lines start to end - 1 are memory rows height - end to height - start - 1.
    for (int row = m_columnHeight - end; row < m_columnHeight - start; ++row)
        PutColor(m_columnBase + m_columnStride * size_t(row) + m_columnOffset, m_columnBits, color);
}

void CDibSpanFill::FillColumnBits(int start, int end) {
    if (!m_columnValid || m_columnBits != 1) return;
    start = std::max(start, 0);
    end = std::min(end, m_columnHeight);
    if (end <= start) return;
    const uint8_t mask = uint8_t(0x80 >> (m_column & 7));
    const size_t byte = size_t(m_column >> 3);
    for (int row = m_columnHeight - end; row < m_columnHeight - start; ++row)
        m_columnBase[m_columnStride * size_t(row) + byte] |= mask;
}

// Takes a colour word for 8-bit DIBs too, unlike the span fills, which expect an index there.
// Unless one memset covers the whole DIB, this moves the row target, so a caller must set its own
// row again afterwards.
void CDibSpanFill::dib_fill_rect_color(uint8_t* dib, int left, int top, int right, int bottom,
                                       uint32_t color) {
    DIB_VIEW v;
    if (!ReadDibView(dib, v)) return;
    if (right <= 0 || bottom <= 0 || left >= v.width || top >= v.height || right <= left || bottom <= top)
        return;
    const bool whole = left == 0 && top == 0 && right == v.width && bottom == v.height;
    const size_t bytes = v.stride * size_t(v.height);
    if (v.bits == 1) {
        // Black (colour 0) sets bits; any other colour clears them, so white really is white.
        const bool black = (color & 0xFFFFFF) == 0;
        if (whole) {
            std::memset(v.pixels, black ? 0xFF : 0, bytes);
            return;
        }
        for (int line = std::max(top, 0); line < std::min(bottom, v.height); ++line) {
            SetRowTarget(dib, line);
            if (black)
                FillRowSpan(left, right, color);
            else
                ClearRowBits(left, right);
        }
        return;
    }
    if (v.bits != 8 && v.bits != 24) return;
    uint8_t r = uint8_t(color), g = uint8_t(color >> 8), b = uint8_t(color >> 16);
    // A memset repeats one byte, so this shortcut needs three equal channels; other 24-bit colours
    // go line by line.
    if (v.bits == 24 && whole && r == g && g == b) {
        std::memset(v.pixels, r, bytes);
        return;
    }
    uint32_t value = color;
    if (v.bits == 8) {
        value = uint32_t(NearestDibColorIndex(v, color));
        if (whole) {
            std::memset(v.pixels, uint8_t(value), bytes);
            return;
        }
    }
    for (int line = std::max(top, 0); line < std::min(bottom, v.height); ++line) {
        SetRowTarget(dib, line);
        FillRowColor(left, right, value);
    }
}

// The object is built on first use. Its row and column targets are separate, so setting one leaves
// the other in place.
CDibSpanFill& RendererSpanFill() {
    static CDibSpanFill fill;
    return fill;
}

void SetRowTarget(uint8_t* dib, int line) {
    RendererSpanFill().SetRowTarget(dib, line);
}
void FillRowSpan(int start, int end, uint32_t color) {
    RendererSpanFill().FillRowSpan(start, end, color);
}
void FillRowColor(int start, int end, uint32_t color) {
    RendererSpanFill().FillRowColor(start, end, color);
}
void FillRowBits(int start, int end) {
    RendererSpanFill().FillRowBits(start, end);
}
void SetColumnTarget(uint8_t* dib, int column) {
    RendererSpanFill().SetColumnTarget(dib, column);
}
void FillColumnSpan(int start, int end, uint32_t color) {
    RendererSpanFill().FillColumnSpan(start, end, color);
}
void FillColumnColor(int start, int end, uint32_t color) {
    RendererSpanFill().FillColumnColor(start, end, color);
}
void FillColumnBits(int start, int end) {
    RendererSpanFill().FillColumnBits(start, end);
}
