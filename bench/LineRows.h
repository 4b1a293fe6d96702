#pragma once

// Our line lists (change positions, white first, coded as imaging/storage/LineCoding.h keeps them) turned
// into packed 1-bit rows (1 black, most significant bit first), the output form libtiff and Leptonica give,
// so the two can be compared. The rows are filled on the renderer's worker pool: the line lists are only
// read, and each row is written by one thread.

#include <algorithm>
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

// One row from its changes. Each position below the width flips the colour from there on, so a pixel is
// black when an odd number of positions lie at or before it (for ascending lists: the runs between
// positions 0-1, 2-3, ...). The flips are set in words whose bit 63 is the word's first pixel (alternate
// positions into two sets of words, so that no flip waits for the one before in the same word), then
// each word's running parity is taken and its bytes swapped into the packed form. `flips` has room for
// 2 x ((rowBytes + 7) / 8 + 1) words.
inline void FillRow(const uint16_t* e, size_t count, int w, uint8_t* row, size_t rowBytes, uint64_t* flips) {
    static_assert(std::endian::native == std::endian::little);
    const size_t n = (rowBytes + 7) / 8;
    const unsigned width = unsigned(std::clamp<int64_t>(w, 0, int64_t(rowBytes) * 8));
    uint64_t* even = flips;
    uint64_t* odd = flips + n + 1;
    std::memset(flips, 0, (2 * n + 2) * 8);
    constexpr uint64_t first = uint64_t(1) << 63;
    // Positions at or past the width flip the first pixel past it, which is cleared below.
    size_t i = 0;
    for (; i + 1 < count; i += 2) {
        const unsigned x = std::min<unsigned>(e[i], width), y = std::min<unsigned>(e[i + 1], width);
        even[x >> 6] ^= first >> (x & 63);
        odd[y >> 6] ^= first >> (y & 63);
    }
    if (i < count) {
        const unsigned x = std::min<unsigned>(e[i], width);
        even[x >> 6] ^= first >> (x & 63);
    }
    // The running parity, carried from word to word; pixels past the width stay white.
    uint64_t carry = 0;
    const size_t whole = rowBytes / 8;
    for (size_t k = 0; k < n; ++k) {
        uint64_t v = even[k] ^ odd[k];
        if (v) {
            v ^= v >> 1;
            v ^= v >> 2;
            v ^= v >> 4;
            v ^= v >> 8;
            v ^= v >> 16;
            v ^= v >> 32;
            v ^= carry;
            carry = uint64_t(0) - (v & 1);
        } else {
            v = carry;  // no change in the word: the colour it began with
        }
        const int64_t left = int64_t(width) - int64_t(k) * 64;
        if (left < 64) v &= left <= 0 ? 0 : ~(~uint64_t(0) >> left);
        v = __builtin_bswap64(v);
        if (k < whole)
            std::memcpy(row + k * 8, &v, 8);
        else
            std::memcpy(row + k * 8, &v, rowBytes - k * 8);
    }
}

// Fills rows (line_count x rowBytes) from the image's lines.
inline void FillRows(CFeb&, const LINE_IMAGE* image, uint8_t* rows, size_t rowBytes,
                     std::vector<uint8_t>& work) {
    const int w = image->width, h = image->line_count;
    const FEBUF* feb = image->lines;
    // Where each line's codes lie, found by walking the buffer's chunks once (the buffer is only read);
    // lines split across chunks are copied out first. The threads decode them.
    std::vector<const uint8_t*> at(size_t(h) + 1);
    std::vector<std::pair<int, size_t>> copied;
    work.clear();
    int chunk = 0;
    int64_t chunkStart = 0;
    for (int y = 0; y < h; ++y) {
        const int32_t from = image->line_table[y], to = image->line_table[y + 1];
        if (from < 0 || to < from || to > feb->length) Fail("line outside its buffer");
        at[size_t(y)] = nullptr;
        if (to == from) continue;
        while (chunk < feb->lastChunk && from >= chunkStart + feb->chunks[chunk].used) {
            chunkStart += feb->chunks[chunk].used;
            ++chunk;
        }
        if (from < chunkStart) Fail("lines out of order");
        if (to <= chunkStart + feb->chunks[chunk].used) {
            at[size_t(y)] = feb->chunks[chunk].data + (from - chunkStart);
            continue;
        }
        // Split: gathered from the chunks it spans.
        const size_t was = work.size();
        work.resize(was + size_t(to - from));
        int64_t pos = from;
        int c = chunk;
        int64_t cs = chunkStart;
        while (pos < to) {
            if (c > feb->lastChunk) Fail("line outside its buffer");
            const int64_t end = cs + feb->chunks[c].used;
            const int64_t take = std::min<int64_t>(end, to) - pos;
            if (take > 0) {
                std::memcpy(work.data() + was + size_t(pos - from), feb->chunks[c].data + (pos - cs),
                            size_t(take));
                pos += take;
            }
            cs = end;
            ++c;
        }
        copied.emplace_back(y, was);
    }
    for (const auto& [y, offset] : copied) at[size_t(y)] = work.data() + offset;
    // Each taker's own buffers: room for the longest line's positions, and the flips of a row.
    size_t longest = 0;
    for (int y = 0; y < h; ++y)
        longest = std::max(longest, size_t(image->line_table[y + 1] - image->line_table[y]));
    const int threads = BlockThreads(int64_t(h) * w, int64_t(1) << 22);
    std::vector<std::vector<uint64_t>> flipsOf(size_t(threads),
                                               std::vector<uint64_t>(2 * ((rowBytes + 7) / 8 + 1)));
    std::vector<std::vector<uint16_t>> valuesOf(size_t(threads), std::vector<uint16_t>(longest + 1));
    RunInChunks(threads, h, 64, [&](int t, int64_t from, int64_t to) {
        std::vector<uint64_t>& flips = flipsOf[size_t(t)];
        std::vector<uint16_t>& values = valuesOf[size_t(t)];
        for (int64_t y = from; y < to; ++y) {
            const size_t bytes = size_t(image->line_table[y + 1] - image->line_table[y]);
            const size_t count = bytes ? DecodeLine(at[size_t(y)], bytes, values.data()) : 0;
            FillRow(values.data(), count, w, rows + size_t(y) * rowBytes, rowBytes, flips.data());
        }
    });
}

}  // namespace zem::bench
