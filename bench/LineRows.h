#pragma once

// Our line lists (change positions, white first, coded as imaging/storage/LineCoding.h keeps them) turned
// into packed 1-bit rows (1 black, most significant bit first), the output form libtiff and Leptonica give,
// so the two can be compared. The rows are filled on the renderer's worker pool: the line lists are only
// read, and each row is written by one thread.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/Measure.h"
#include "imaging/render/Blocks.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageRecord.h"
#include "imaging/storage/LineCoding.h"

namespace zem::bench {

// One row from its changes: the black runs set in 64-bit words whose bit i is pixel i, then each byte's
// bits reversed into the packed form.
inline void FillRow(const uint16_t* e, int32_t count, int w, uint8_t* row, size_t rowBytes,
                    std::vector<uint64_t>& words) {
    const size_t n = (rowBytes + 7) / 8;
    words.assign(n, 0);
    uint64_t* out = words.data();
    for (int32_t i = 0; i + 1 < count; i += 2) {
        const int x0 = std::min<int>(e[i], w), x1 = std::min<int>(e[i + 1], w);
        if (x1 <= x0) continue;
        const int w0 = x0 >> 6, w1 = (x1 - 1) >> 6;
        const uint64_t head = ~uint64_t(0) << (x0 & 63), tail = ~uint64_t(0) >> (63 - ((x1 - 1) & 63));
        if (w0 == w1) {
            out[w0] |= head & tail;
            continue;
        }
        out[w0] |= head;
        for (int k = w0 + 1; k < w1; ++k) out[k] = ~uint64_t(0);
        out[w1] |= tail;
    }
    // Whole words straight into the row, the last (partial) one through a copy.
    const size_t whole = rowBytes / 8;
    for (size_t k = 0; k < n; ++k) {
        uint64_t v = out[k];
        v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
        v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
        v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
        static_assert(std::endian::native == std::endian::little);
        if (k < whole)
            std::memcpy(row + k * 8, &v, 8);
        else
            std::memcpy(row + k * 8, &v, rowBytes - k * 8);
    }
}

// Fills rows (line_count x rowBytes) from the image's lines.
inline void FillRows(CFeb& feb, const LINE_IMAGE* image, uint8_t* rows, size_t rowBytes,
                     std::vector<uint8_t>& work) {
    const int w = image->width, h = image->line_count;
    // Where each line's codes lie, found on this thread (finding moves the buffer's position); lines split
    // across chunks are copied out first. The threads decode them.
    std::vector<const uint8_t*> at(size_t(h) + 1);
    std::vector<size_t> copied;
    work.clear();
    for (int y = 0; y < h; ++y) {
        const int32_t from = image->line_table[y], to = image->line_table[y + 1];
        const uint8_t* p = feb.Peek(image->lines, from, to - from);
        if (to == from) p = reinterpret_cast<const uint8_t*>(&at);  // an empty line: never read
        if (!p) {
            const size_t was = work.size();
            work.resize(was + size_t(to - from));
            if (!feb.ReadAt(image->lines, from, work.data() + was, to - from))
                Fail("line outside its buffer");
            copied.push_back(was);
            at[size_t(y)] = nullptr;
            continue;
        }
        at[size_t(y)] = p;
    }
    for (int y = 0, c = 0; y < h; ++y)
        if (!at[size_t(y)]) at[size_t(y)] = work.data() + copied[size_t(c++)];
    RunInChunks(BlockThreads(h, 256), h, 64, [&](int, int64_t from, int64_t to) {
        std::vector<uint64_t> words;
        std::vector<uint16_t> values;
        for (int64_t y = from; y < to; ++y) {
            const size_t bytes = size_t(image->line_table[y + 1] - image->line_table[y]);
            if (values.size() < bytes) values.resize(bytes);
            const size_t count = bytes ? DecodeLine(at[size_t(y)], bytes, values.data()) : 0;
            FillRow(values.data(), int32_t(count), w, rows + size_t(y) * rowBytes, rowBytes, words);
        }
    });
}

}  // namespace zem::bench
