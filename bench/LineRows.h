#pragma once

// Our line lists (16-bit change positions, white first) turned into packed 1-bit rows (1 black, most
// significant bit first), the output form libtiff and Leptonica give, so the two can be compared.

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/Measure.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageRecord.h"

namespace zem::bench {

// Sets the bits [x0, x1) of a row whose bytes start cleared.
inline void FillBits(uint8_t* row, int x0, int x1) {
    if (x1 <= x0) return;
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const uint8_t head = uint8_t(0xFF >> (x0 & 7)), tail = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
    if (b0 == b1) {
        row[b0] |= uint8_t(head & tail);
        return;
    }
    row[b0] |= head;
    if (b1 > b0 + 1) std::memset(row + b0 + 1, 0xFF, size_t(b1 - b0 - 1));
    row[b1] |= tail;
}

// Fills rows (line_count x rowBytes, cleared here) from the image's lines.
inline void FillRows(CFeb& feb, const LINE_IMAGE* image, uint8_t* rows, size_t rowBytes,
                     std::vector<uint16_t>& work) {
    std::memset(rows, 0, rowBytes * size_t(image->line_count));
    const int w = image->width;
    for (int y = 0; y < image->line_count; ++y) {
        const int32_t from = image->line_table[y], to = image->line_table[y + 1];
        const int32_t count = (to - from) / 2;
        const uint16_t* e = reinterpret_cast<const uint16_t*>(feb.Peek(image->lines, from, to - from));
        if (!e) {
            work.resize(size_t(count));
            if (!feb.ReadAt(image->lines, from, work.data(), to - from)) Fail("line outside its buffer");
            e = work.data();
        }
        uint8_t* row = rows + size_t(y) * rowBytes;
        for (int32_t i = 0; i + 1 < count; i += 2)
            FillBits(row, std::min<int>(e[i], w), std::min<int>(e[i + 1], w));
    }
}

}  // namespace zem::bench
