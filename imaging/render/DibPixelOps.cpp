/*
 * Draws into packed bottom-up DIBs and copies between them. Painting goes through a CDibSpanFill,
 * while CopyDibPixels moves the bits or bytes itself. Each painting function uses its own local
 * CDibSpanFill, so the targets the renderers share through RendererSpanFill stay as they were.
 */
#include "imaging/render/DibPixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/render/DibSectionFills.h"

namespace {

uint8_t* RowOf(const DIB_VIEW& v, int line) {
    return v.pixels + v.stride * size_t(v.height - line - 1);
}

bool Bit(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void PutBit(uint8_t* row, int x, bool on) {
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = on ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
}

}  // namespace

bool iron_mono_dib(const uint8_t* mono, uint8_t* dst, int x, int y, uint32_t color) {
    DIB_VIEW s, d;
    // The source is only read; the view type is shared with the writers.
    if (!ReadDibView(const_cast<uint8_t*>(mono), s) || !ReadDibView(dst, d)) return false;
    if (s.bits != 1 || (d.bits != 8 && d.bits != 24)) return false;
    CDibSpanFill fill;
    const int firstLine = std::max(0, -y), lastLine = std::min(s.height, d.height - y);
    const int firstCol = std::max(0, -x), lastCol = std::min(s.width, d.width - x);
    for (int line = firstLine; line < lastLine; ++line) {
        const uint8_t* src = RowOf(s, line);
        fill.SetRowTarget(dst, line + y);
        int col = firstCol;
        while (col < lastCol) {
            // Whole bytes of ones hold nothing to paint.
            if ((col & 7) == 0 && src[col >> 3] == 0xFF) {
                // This may step past lastCol, which just ends the loop.
                col += 8;
                continue;
            }
            if (Bit(src, col)) {
                ++col;
                continue;
            }
            int end = col + 1;
            while (end < lastCol && !Bit(src, end)) ++end;
            // With x = 0, a source byte 0xE7 (11100111) gives one run, columns 3 and 4, passed as
            // 3 to 5 with the end exclusive.
            fill.FillRowColor(col + x, end + x, color);
            col = end;
        }
    }
    return true;
}

void FillDibCircle(uint8_t* dib, int cx, int cy, int radius, uint32_t color) {
    if (radius < 0) return;
    DIB_VIEW v;
    if (!ReadDibView(dib, v)) return;
    CDibSpanFill fill;
    const double r = double(radius) + 0.5;
    for (int line = std::max(0, cy - radius); line <= std::min(v.height - 1, cy + radius); ++line) {
        const double dy = double(line - cy);
        // Radius 2 gives r = 2.5, so the centre line reaches 2 pixels each way and the line at dy
        // = 2 reaches floor(1.5) = 1.
        const int half = int(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy))));
        fill.SetRowTarget(dib, line);
        fill.FillRowSpan(cx - half, cx + half + 1, color);
    }
}

void SetDibPixel(uint8_t* dib, int x, int y, uint32_t color) {
    CDibSpanFill fill;
    fill.SetRowTarget(dib, y);
    fill.FillRowSpan(x, x + 1, color);
}

bool CopyDibPixels(const uint8_t* src, uint8_t* dst, int x, int y) {
    DIB_VIEW s, d;
    if (!ReadDibView(const_cast<uint8_t*>(src), s) || !ReadDibView(dst, d)) return false;
    if (s.bits != d.bits || (s.bits != 1 && s.bits != 8 && s.bits != 24)) return false;
    const int firstLine = std::max(0, -y), lastLine = std::min(s.height, d.height - y);
    const int firstCol = std::max(0, -x), lastCol = std::min(s.width, d.width - x);
    // Without this return a negative column count would become a huge size_t in the memcpy below.
    if (firstCol >= lastCol) return true;
    for (int line = firstLine; line < lastLine; ++line) {
        const uint8_t* from = RowOf(s, line);
        uint8_t* to = RowOf(d, line + y);
        // Bits go one at a time because x may shift them within a byte: with x = 3, source bit 0
        // lands on bit 3.
        if (s.bits == 1) {
            for (int col = firstCol; col < lastCol; ++col) PutBit(to, col + x, Bit(from, col));
        } else {
            const int bytes = s.bits / 8;
            std::memcpy(to + size_t((firstCol + x) * bytes), from + size_t(firstCol * bytes),
                        size_t((lastCol - firstCol) * bytes));
        }
    }
    return true;
}
