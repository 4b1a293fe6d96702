// The scale-to-gray renderer of the repaint engine: each display pixel takes a grey between the page
// background and the image colour in proportion to the black source pixels it covers.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ZEM_GRAY_SSSE3 1
#endif

#include "imaging/render/BitParity.h"
#include "imaging/render/Blocks.h"
#include "imaging/render/DibSectionFills.h"
#include "imaging/render/Repaint.h"

namespace {

std::atomic<bool> g_grayReferencePath{false};
std::atomic<bool> g_grayByteShuffles{true};

template <typename T>
bool Grow(std::vector<T>& v, size_t size) {
    if (v.size() >= size) return true;
    try {
        std::vector<T>(size).swap(v);  // old contents are not needed
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Calls run(start, end) for the black runs of one change list over [x0, x1), at source offsets from x0
// clipped to [0, spanEnd). A first value at or before x0 starts the walk inside a black run; a black run
// still open when the list ends reaches the span's end.
template <typename Run>
void ForEachRun(const uint16_t* list, int got, int32_t x0, int32_t x1, int32_t spanEnd, const Run& run) {
    int idx = 1;
    int32_t start = 0;  // source offset from x0 where the black run begins
    if (list[0] > x0) {
        start = std::min<int32_t>(list[0], x1) - x0;
        if (start >= spanEnd) return;
    }
    // Inside a black run from start; list[idx] ends it, or the span's end when the list has ended.
    for (; idx < got; idx += 2) {
        const int32_t v = list[idx];
        const int32_t end = std::min(std::min<int32_t>(v, x1) - x0, spanEnd);
        if (end > start) run(start, end);
        if (v >= x1 || idx + 1 >= got) return;
        start = std::min<int32_t>(list[idx + 1], x1) - x0;
        if (start >= spanEnd) return;
    }
    if (spanEnd > start) run(start, spanEnd);
}

// ForEachRun, with the runs before the first value that reaches the span's end (most of a line) taken two
// values at a time without the walk's tests. The list's values ascend, as every decoder stores them; each
// value is still held inside [0, span end] so no list can reach outside the caller's row.
template <typename Run>
void ForEachRunInside(const uint16_t* list, int got, int32_t x0, int32_t x1, int32_t spanEnd,
                      const Run& run) {
    const int32_t limit = std::min(x1 - x0, spanEnd);
    if (got < 2 || list[0] <= x0 || limit <= 0) return ForEachRun(list, got, x0, x1, spanEnd, run);
    // The values before the first at or past the span's end (a view's span may end far inside the line).
    int inside =
        int(std::lower_bound(list, list + got, uint16_t(std::min<int32_t>(x0 + limit, 65535))) - list);
    inside &= ~1;  // whole runs: a start and its end
    const uint32_t top = uint32_t(limit);
    for (int j = 0; j < inside; j += 2)
        run(int32_t(std::min(uint32_t(int32_t(list[j]) - x0), top)),
            int32_t(std::min(uint32_t(int32_t(list[j + 1]) - x0), top)));
    // The rest starts with a start value, as the walk would meet it.
    if (inside < got) ForEachRun(list + inside, got - inside, x0, x1, spanEnd, run);
}

// Marks the black runs of one change list as edges: +1 where a run starts, -1 where it ends. Summed twice
// over a pixel's offsets, the edges of all its lines give its black source pixels, so a run costs two
// steps wherever it lies.
void AddEdges(const uint16_t* list, int got, int32_t x0, int32_t x1, int32_t spanEnd, int32_t* edge,
              bool plainWalk) {
    auto mark = [edge](int32_t start, int32_t end) {
        edge[start] += 1;
        edge[end] -= 1;
    };
    // A run of no length marks nothing: its two edges cancel.
    if (plainWalk)
        ForEachRun(list, got, x0, x1, spanEnd, mark);
    else
        ForEachRunInside(list, got, x0, x1, spanEnd, mark);
}

// Sets the bits [start, end) of a row of 64-bit words (bit i of word w is offset 64 w + i).
inline void SetBits(uint64_t* row, int32_t start, int32_t end) {
    const int32_t w0 = start >> 6, w1 = (end - 1) >> 6;
    const uint64_t head = ~uint64_t(0) << (start & 63), tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (w0 == w1) {
        row[w0] |= head & tail;
        return;
    }
    row[w0] |= head;
    for (int32_t k = w0 + 1; k < w1; ++k) row[k] = ~uint64_t(0);
    row[w1] |= tail;
}

// Black source pixels per display pixel of one band line when a display pixel is exactly 2 or 4 source
// pixels wide: each source line is set as a row of bits, and the bits of every pixel are counted for all
// of a word's pixels at once, into byte-wide sums (a pixel of 4 covers its nibble, one of 2 its bit pair).
// The sums are those the edges give; they fit a byte while lines x factor stay below 256.
class BitCoverage {
public:
    // A row holds the span's words and one more, for a change at the span's very end.
    BitCoverage(int factor, int32_t spanEnd) : m_factor(factor), m_words(size_t(spanEnd) / 64 + 1) {}
    void Begin() { m_lines = 0; }
    void AddLine(const uint16_t* list, int got, int32_t x0, int32_t x1, int32_t spanEnd) {
        if (m_rows.size() < (m_lines + 1) * m_words) m_rows.resize((m_lines + 1) * m_words);
        uint64_t* row = m_rows.data() + m_lines * m_words;
        ++m_lines;
        std::fill_n(row, m_words, 0);
        auto setRun = [row](int32_t start, int32_t end) {
            if (end > start) SetBits(row, start, end);
        };
        const int32_t limit = std::min(x1 - x0, spanEnd);
        if (got < 2 || limit <= 0) {
            ForEachRun(list, got, x0, x1, spanEnd, setRun);
            return;
        }
        // The whole runs before the first value at or past the span's end, as ForEachRunInside takes
        // them: every value flips the bits from its offset on. The flips are gathered a word at a time
        // in a register (each word stored, never read back), then the row is made by carrying the
        // flips up through each word and from word to word. A run of no length flips nothing.
        // A span's list ends with its only value at or past the span's end: that case needs no search.
        const uint16_t bound = uint16_t(std::min<int32_t>(x0 + limit, 65535));
        int inside = list[got - 1] < bound   ? got
                     : list[got - 2] < bound ? got - 1
                                             : int(std::lower_bound(list, list + got, bound) - list);
        inside &= ~1;
        if (inside > 0) {
            // Only a first value may lie at or before x0 (the span starts inside its run); every offset
            // is held inside [0, limit] whatever the list holds, so no list reaches outside the row.
            const uint32_t top = uint32_t(limit);
            int32_t p = std::clamp(int32_t(list[0]) - x0, 0, limit);
            int32_t last = p >> 6;
            uint64_t flips = uint64_t(1) << (p & 63);
            row[last] = flips;
            for (int j = 1; j < inside; ++j) {
                p = int32_t(std::min(uint32_t(int32_t(list[j]) - x0), top));
                const int32_t w = p >> 6;
                const uint64_t same =
                    uint64_t(0) - uint64_t(w == last);  // no branch: it would be guessed wrong
                flips = (flips & same) ^ (uint64_t(1) << (p & 63));
                last = w;
                row[w] = flips;
            }
            uint64_t carry = 0;
            for (int32_t w = 0; w <= last; ++w) {
                uint64_t x = RunningParity(row[w]) ^ carry;
                carry = uint64_t(0) - (x >> 63);
                row[w] = x;
            }
        }
        if (inside < got) ForEachRun(list + inside, got - inside, x0, x1, spanEnd, setRun);
    }
    // The counts of pixels 0 to n - 1 and on to the end of their last word (counts holds n + 64): the
    // lines' rows summed a word at a time, a word's pixels then put in order.
    void Unpack(uint8_t* counts, int n) const {
        const int per = 64 / m_factor;
        const size_t words = size_t(n + per - 1) / size_t(per);
        if (m_lines == 0) {
            std::memset(counts, 0, words * size_t(per));
            return;
        }
        if (m_factor == 4)
            UnpackQuarters(counts, words);
        else
            UnpackHalves(counts, words);
    }

private:
    static constexpr uint64_t k55 = 0x5555555555555555ull, k33 = 0x3333333333333333ull,
                              k0F = 0x0F0F0F0F0F0F0F0Full, k03 = 0x0303030303030303ull;

    // Pixel q of a word's 16: byte q / 2 of the even (q even) or the odd nibbles' sums.
    void UnpackQuarters(uint8_t* counts, size_t words) const {
        const uint64_t* rows = m_rows.data();
        for (size_t w = 0; w < words; ++w, counts += 16) {
            uint64_t even = 0, odd = 0;
            for (size_t l = 0; l < m_lines; ++l) {
                const uint64_t v = rows[l * m_words + w];
                const uint64_t pairs = v - ((v >> 1) & k55);
                const uint64_t nibbles = (pairs & k33) + ((pairs >> 2) & k33);
                even += nibbles & k0F;
                odd += (nibbles >> 4) & k0F;
            }
#if defined(__SSE2__)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(counts),
                _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(even)), _mm_cvtsi64_si128(int64_t(odd))));
#else
            for (int b = 0; b < 8; ++b) {
                counts[2 * b] = uint8_t(even >> (8 * b));
                counts[2 * b + 1] = uint8_t(odd >> (8 * b));
            }
#endif
        }
    }
    // Pixel q of a word's 32: byte q / 4 of the sums of bit pairs q % 4.
    void UnpackHalves(uint8_t* counts, size_t words) const {
        const uint64_t* rows = m_rows.data();
        for (size_t w = 0; w < words; ++w, counts += 32) {
            uint64_t s[4] = {0, 0, 0, 0};
            for (size_t l = 0; l < m_lines; ++l) {
                const uint64_t v = rows[l * m_words + w];
                const uint64_t pairs = v - ((v >> 1) & k55);
                s[0] += pairs & k03;
                s[1] += (pairs >> 2) & k03;
                s[2] += (pairs >> 4) & k03;
                s[3] += (pairs >> 6) & k03;
            }
#if defined(__SSE2__)
            const __m128i a =
                _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(s[0])), _mm_cvtsi64_si128(int64_t(s[1])));
            const __m128i b =
                _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(s[2])), _mm_cvtsi64_si128(int64_t(s[3])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), _mm_unpacklo_epi16(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 16), _mm_unpackhi_epi16(a, b));
#else
            for (int q = 0; q < 32; ++q) counts[q] = uint8_t(s[q % 4] >> (8 * (q / 4)));
#endif
        }
    }

    int m_factor;
    size_t m_words;
    size_t m_lines = 0;
    std::vector<uint64_t> m_rows;  // the band line's source lines, m_words each
};

// The coverage of pixels 0 to n - 1 from the edges, offset by offset with each edge weighted by the offsets
// it still reaches in its pixel; clears the edges.
void CoverageFromEdges(int32_t* e, const int32_t* pos, int n, int32_t spanEnd, uint32_t* cov) {
    int32_t depth = 0;
    for (int k = 0; k < n; ++k) {
        // An edge at a counts for the offsets from a to the pixel's end; depth for all of them.
        const int32_t begin = pos[k], end = pos[k + 1];
        uint32_t sum = uint32_t(depth) * uint32_t(end - begin);
        int32_t change = 0;
        for (int32_t a = begin; a < end; ++a) {
            change += e[a];
            sum += uint32_t(e[a]) * uint32_t(end - a);
            e[a] = 0;
        }
        depth += change;
        cov[size_t(k)] = sum;
    }
    e[spanEnd] = 0;
}

// The shade of a count: byte counts index the table directly (it holds 256 entries, those past the levels
// the darkest); wider ones are held to the levels first.
inline uint32_t ShadeOf(const uint32_t* shade, uint8_t c, uint32_t) {
    return shade[c];
}
inline uint32_t ShadeOf(const uint32_t* shade, uint32_t c, uint32_t top) {
    return shade[std::min(c, top)];
}

// Writes the shades of counts[first .. first + total) (reversed: of counts[first + total - 1] down to
// counts[first]) as adjacent 24-bit pixels from out on: four pixels in one 8-byte and one 4-byte store, the
// rest each as four bytes (the fourth of which the next pixel overwrites), the last as three.
template <typename Count>
void WriteShades(uint8_t* __restrict out, const Count* __restrict counts, int first, int total, bool reversed,
                 uint32_t top, const uint32_t* __restrict shade) {
    if (total <= 0) return;
    const Count* c = reversed ? counts + first + total - 1 : counts + first;
    const ptrdiff_t d = reversed ? -1 : 1;
    int j = 0;
    for (; j + 4 < total; j += 4, out += 12, c += 4 * d) {
        const uint64_t v0 = ShadeOf(shade, c[0], top), v1 = ShadeOf(shade, c[d], top),
                       v2 = ShadeOf(shade, c[2 * d], top), v3 = ShadeOf(shade, c[3 * d], top);
        const uint64_t low = v0 | v1 << 24 | v2 << 48;
        const uint32_t high = uint32_t(v2 >> 16) | uint32_t(v3 << 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    for (; j + 1 < total; ++j, out += 3, c += d) {
        const uint32_t v = ShadeOf(shade, c[0], top);
        std::memcpy(out, &v, 4);
    }
    const uint32_t v = ShadeOf(shade, c[0], top);
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
}

// CoverageFromEdges in two plain passes: the depths summed over the offsets, the sum at every offset kept
// in sums (spanEnd + 1 entries), then each pixel the difference of the sums at its two ends. The same
// coverage (every sum is taken modulo 2^32, and no pixel's own reaches it), without a loop per pixel whose
// length changes from pixel to pixel.
void CoverageFromDepthSums(int32_t* e, const int32_t* pos, int n, int32_t spanEnd, uint32_t* cov,
                           uint32_t* sums) {
    uint32_t depth = 0, sum = 0;
    sums[0] = 0;
    const int32_t end = pos[n];
    int32_t a = 0;
#if defined(__SSE2__)
    // Four offsets at a time: each running sum made by two shifted adds, the last lane carried on.
    __m128i depths = _mm_setzero_si128(), running = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; a + 4 <= end; a += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e + a), zero);
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, depths);
        depths = _mm_shuffle_epi32(x, 0xFF);
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, running);
        running = _mm_shuffle_epi32(x, 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + a + 1), x);
    }
    depth = uint32_t(_mm_cvtsi128_si32(depths));
    sum = uint32_t(_mm_cvtsi128_si32(running));
#endif
    for (; a < end; ++a) {
        depth += uint32_t(e[a]);
        e[a] = 0;
        sum += depth;
        sums[a + 1] = sum;
    }
    for (a = end; a <= spanEnd; ++a) e[a] = 0;
    for (int k = 0; k < n; ++k) cov[size_t(k)] = sums[pos[k + 1]] - sums[pos[k]];
}

#if defined(ZEM_GRAY_SSSE3)
// The shades of byte counts in address order, sixteen pixels at a time on processors with byte shuffles:
// each channel of the shades of counts 0 to 15 is a sixteen-byte table (tables: blue, green, red), a
// larger count takes the shade of 16 (beyond), and the three channels are interleaved into 48 bytes.
// Only where no count above 16 has a shade of its own (16 levels at most); the rest through WriteShades.
__attribute__((target("ssse3"))) void WriteShadesBy16(uint8_t* __restrict out,
                                                      const uint8_t* __restrict counts, int total,
                                                      const uint8_t* tables, uint32_t beyond,
                                                      const uint32_t* __restrict shade) {
    const __m128i table[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables + 32))};
    const __m128i past[3] = {_mm_set1_epi8(char(beyond)), _mm_set1_epi8(char(beyond >> 8)),
                             _mm_set1_epi8(char(beyond >> 16))};
    // Output byte k of 48 is channel k % 3 of pixel k / 3: mask[i][ch] picks, for the i-th 16 bytes, the
    // pixels of channel ch (-128 leaves the byte zero).
    alignas(16) int8_t mask[3][3][16];
    for (int i = 0; i < 3; ++i)
        for (int ch = 0; ch < 3; ++ch)
            for (int t = 0; t < 16; ++t) {
                const int k = 16 * i + t;
                mask[i][ch][t] = k % 3 == ch ? int8_t(k / 3) : int8_t(-128);
            }
    __m128i m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int ch = 0; ch < 3; ++ch)
            m[i][ch] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask[i][ch]));
    const __m128i fifteen = _mm_set1_epi8(15);
    int j = 0;
    for (; j + 16 <= total; j += 16, out += 48) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + j));
        const __m128i index = _mm_min_epu8(c, fifteen);
        const __m128i small = _mm_cmpeq_epi8(index, c);
        __m128i channel[3];
        for (int ch = 0; ch < 3; ++ch)
            channel[ch] = _mm_or_si128(_mm_and_si128(small, _mm_shuffle_epi8(table[ch], index)),
                                       _mm_andnot_si128(small, past[ch]));
        for (int i = 0; i < 3; ++i) {
            const __m128i bytes = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(channel[0], m[i][0]), _mm_shuffle_epi8(channel[1], m[i][1])),
                _mm_shuffle_epi8(channel[2], m[i][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), bytes);
        }
    }
    WriteShades(out, counts, j, total - j, false, 255, shade);
}

bool HasByteShuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has && g_grayByteShuffles.load(std::memory_order_relaxed);
}
#endif

// Holds band line values for the pixels [first, end) as column g of a tile whose rows are kHeld values
// wide: row k of the tile is the k-th pixel of every held line, so that the tile is written out row by
// row. keep marks a pixel left as it is (a count of 0 over a lower image).
constexpr int kHeld = 16;
constexpr uint32_t kKeep = UINT32_MAX;
template <typename Count>
void HoldColumn(uint32_t* __restrict tile, int g, const Count* __restrict counts, int first, int end,
                uint32_t top, bool keepZero) {
    uint32_t* t = tile + size_t(first) * kHeld + size_t(g);
    for (int k = first; k < end; ++k, t += kHeld) {
        const uint32_t c = std::min(uint32_t(counts[k]), top);
        *t = c == 0 && keepZero ? kKeep : c;
    }
}

// Writes the held lines' rows [first, end) of a tile: row k to rowOf(k), its count lines as adjacent
// pixels from column left on, the first held line rightmost when reversed.
template <typename RowOf>
void WriteTile(const uint32_t* __restrict tile, int count, int first, int end, bool reversed, bool keepZero,
               int32_t left, const RowOf& rowOf, uint32_t top, const uint32_t* __restrict shade) {
    for (int k = first; k < end; ++k) {
        const uint32_t* t = tile + size_t(k) * kHeld;
        uint8_t* out = rowOf(k) + 3 * int64_t(left);
        if (!keepZero) {
            WriteShades(out, t, 0, count, reversed, top, shade);
            continue;
        }
        for (int j = 0; j < count; ++j, out += 3) {
            const uint32_t c = t[reversed ? count - 1 - j : j];
            if (c == kKeep) continue;
            const uint32_t v = shade[c];
            out[0] = uint8_t(v);
            out[1] = uint8_t(v >> 8);
            out[2] = uint8_t(v >> 16);
        }
    }
}

}  // namespace

void SetGrayReferencePath(bool on) {
    g_grayReferencePath = on;
}

void SetGrayByteShuffles(bool allowed) {
    g_grayByteShuffles = allowed;
}

int CRepaint::PrepareGrayTables(int span, int n, int levels, double factor, uint32_t background,
                                uint32_t foreground) {
    if (span < 0 || n < 0 || levels < 1 || !(factor > 0)) return -1;
    if (!Grow(m_runs, size_t(std::max(span, 2)) + 2)) return -1;
    m_runsCapacity = int32_t(m_runs.size());
    if (!Grow(m_coverage, size_t(n) + 1) || !Grow(m_positions, size_t(n) + 1) ||
        !Grow(m_widths, size_t(n) + 1)) {
        m_builtPixels = -1;
        return -1;
    }
    m_tableCapacity = int32_t(m_positions.size());
    if (!Grow(m_ramp, 3 * size_t(levels) + 300)) return -1;
    m_rampCapacity = levels;

    if (factor != m_lastFactor || m_builtPixels < n) {
        m_positions[0] = 0;
        m_widths[0] = 0;
        for (int i = 1; i <= n; ++i) {
            m_positions[size_t(i)] = int32_t(factor * i);
            m_widths[size_t(i)] = m_positions[size_t(i)] - m_positions[size_t(i - 1)];
        }
        m_lastFactor = factor;
        m_builtPixels = n;
    }

    if (levels != m_lastLevels || background != m_lastBackground || foreground != m_lastForeground) {
        double value[3], step[3];
        for (int c = 0; c < 3; ++c) {
            const double b = (background >> (8 * c)) & 0xff, f = (foreground >> (8 * c)) & 0xff;
            value[c] = b;
            step[c] = (b - f) / levels * m_rampMultiplier;
        }
        for (int j = 0; j < levels + 100; ++j) {
            uint8_t* entry = &m_ramp[3 * size_t(j)];
            entry[0] = uint8_t(value[2]);  // blue
            entry[1] = uint8_t(value[1]);
            entry[2] = uint8_t(value[0]);  // red
            if (j < levels)
                for (int c = 0; c < 3; ++c) value[c] = std::clamp(value[c] - step[c], 0.0, 255.0);
        }
        m_lastLevels = levels;
        m_lastBackground = background;
        m_lastForeground = foreground;
    }
    return 0;
}

int CRepaint::RenderScaleToGray(LINE_IMAGE* image, void* dib, DISPINFO* di, int /*octave*/, int32_t x0,
                                int32_t y0, int32_t x1, int32_t y1, int32_t /*X*/, int32_t /*Y*/,
                                PLIX_RECT rect) {
    if (!image || !dib || !di || !di->scale || !di->view) return -1;
    DIB_VIEW band;
    if (!ReadDibView(static_cast<uint8_t*>(dib), band) || band.bits != 24) return -1;
    const Scale& sc = *di->scale;
    const int rot = di->view->rotation & 3;
    const bool across = rot == 1 || rot == 3;
    const int32_t along = across ? sc.y_ss : sc.x_ss, down = across ? sc.x_ss : sc.y_ss;
    if (along <= 0 || down <= 0) return -1;
    // The factors come from the page itself; a reduced copy is 4 times smaller.
    const double reduce = image->width > 0 && di->width > 0 ? double(di->width) / image->width : 1.0;
    const double fx = di->width / reduce / along, fy = di->height / reduce / down;
    const int levels = std::max(1, int(fx) * int(fy));
    const int n = across ? rect.bottom - rect.top : rect.right - rect.left;
    const int lines = across ? rect.right - rect.left : rect.bottom - rect.top;
    if (n <= 0 || lines <= 0) return 0;
    if (PrepareGrayTables(x1 - x0, n, levels, fx, GetBackgroundColor(di), GetForegroundColor(di)) < 0)
        return -1;

    const bool keepLower = m_pView->CountImageItems() >= 2;
    const int32_t* pos = m_positions.data();
    const int32_t spanEnd = pos[n];

    // The source lines of every band line, in the order the accumulator passes them.
    std::vector<int32_t> firstLine;
    try {
        firstLine.resize(size_t(lines) + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    double accumulator = y0;
    int32_t current = y0;
    for (int i = 0; i < lines; ++i) {
        firstLine[size_t(i)] = current;
        accumulator += fy;
        current += int(accumulator - current);
    }
    firstLine[size_t(lines)] = current;

    // Rows of the band are stored bottom up.
    const int64_t stride = int64_t(band.stride);
    const uint8_t* ramp = m_ramp.data();
    const uint32_t top = uint32_t(levels);
    const CLineReader reader(image);

    // Band lines are independent: each is made from its own source lines into its own pixels, so they
    // are shared out among threads in blocks, and the pixels never depend on how many there are.
    // The coverage of band line i's pixels from the edges of its source lines.
    const bool reference = g_grayReferencePath.load(std::memory_order_relaxed);
    auto AddLinesThroughEdges = [&](int i, std::vector<int32_t>& edge, std::vector<uint32_t>& cov,
                                    std::vector<uint32_t>& sums, std::vector<uint16_t>& bytes,
                                    std::vector<uint16_t>& list) {
        for (int32_t l = firstLine[size_t(i)]; l < firstLine[size_t(i) + 1] && l < y1; ++l) {
            const uint16_t* runs = nullptr;
            const int got = reader.Runs(l, x0, x1, bytes, list, &runs);
            if (got > 0) AddEdges(runs, got, x0, x1, spanEnd, edge.data(), reference);
        }
        // Each offset's edge weighted by the offsets it still reaches: the sums of a pixel are independent
        // of one another, which runs faster than summing the depths in one chain with fewer steps.
        if (reference)
            CoverageFromEdges(edge.data(), pos, n, spanEnd, cov.data());
        else
            CoverageFromDepthSums(edge.data(), pos, n, spanEnd, cov.data(), sums.data());
    };
    // Display pixels of exactly 2 or 4 source pixels (1:2 and 1:4) are counted from rows of bits; any
    // other factor through the edges.
    int bitFactor = reference ? 0 : fx == 4.0 ? 4 : fx == 2.0 ? 2 : 0;
    for (int i = 0; i < lines && bitFactor; ++i)
        if (int64_t(firstLine[size_t(i) + 1] - firstLine[size_t(i)]) * bitFactor > 255) bitFactor = 0;
    // The shade of every count up to the levels, its blue, green and red in the low three bytes, so that
    // a pixel is one table read and one store.
    std::vector<uint32_t> shades;
    try {
        shades.resize(std::max<size_t>(size_t(top) + 1, 256));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (uint32_t c = 0; c < shades.size(); ++c) {
        const uint32_t l = std::min(c, top);
        shades[c] = uint32_t(ramp[3 * l]) | uint32_t(ramp[3 * l + 1]) << 8 | uint32_t(ramp[3 * l + 2]) << 16;
    }

    // What one taker of band lines works in, kept from chunk to chunk.
    struct Work {
        std::vector<uint32_t> cov;
        std::vector<uint8_t> counts;
        std::vector<int32_t> edge;  // left all zero by each line's sums
        std::vector<uint32_t> sums;
        std::unique_ptr<BitCoverage> bits;
        std::vector<uint16_t> bytes, list;
        std::vector<uint32_t> held;
    };
    // Small bands (the last rows of a window) are shared out too: a band line costs about a microsecond.
    const int takers = BlockThreads(lines, 8);
    const int64_t chunk =
        across ? (lines >= 64 * takers ? 64 : kHeld) : std::clamp(lines / (4 * takers), 8, 32);
    std::vector<Work> works;
    try {
        works.resize(size_t(takers));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const uint32_t* shade = shades.data();
#if defined(ZEM_GRAY_SSSE3)
    // Unturned rows of byte counts go sixteen pixels at a time where the processor can.
    const bool by16 = bitFactor && top <= 16 && HasByteShuffles();
    uint8_t channels[48];
    for (int c = 0; c < 16; ++c)
        for (int ch = 0; ch < 3; ++ch) channels[16 * ch + c] = uint8_t(shade[c] >> (8 * ch));
#endif
    uint8_t* const pixels = band.pixels;

    auto renderLines = [&](Work& w, int from, int to) {
        if (bitFactor) {
            if (!w.bits) w.bits = std::make_unique<BitCoverage>(bitFactor, spanEnd);
            w.counts.resize(size_t(n) + 64);
        } else {
            w.cov.resize(size_t(n));
            w.edge.resize(size_t(spanEnd) + 1);
            w.sums.resize(size_t(spanEnd) + 1);
        }
        if (across) w.held.resize(size_t(kHeld) * size_t(n));
        uint32_t* held = w.held.data();
        int heldCount = 0, heldFirst = 0, heldEnd = 0;
        int32_t heldX = 0;  // the column of the first held line; the others follow it by xStep
        const int32_t xStep = rot == 1 ? -1 : 1;
        auto flushHeld = [&] {
            // The held columns, left to right, are a run of adjacent pixels on every row.
            const int32_t left = rot == 1 ? heldX - (heldCount - 1) : heldX;
            auto rowOf = [&](int k) {
                const int32_t y = rot == 1 ? rect.top + k : rect.bottom - 1 - k;
                return pixels + stride * (band.height - 1 - y);
            };
            WriteTile(held, heldCount, heldFirst, heldEnd, rot == 1, keepLower, left, rowOf, top, shade);
            heldCount = 0;
        };
        for (int i = from; i < to; ++i) {
            if (bitFactor) {
                w.bits->Begin();
                for (int32_t l = firstLine[size_t(i)]; l < firstLine[size_t(i) + 1] && l < y1; ++l) {
                    const uint16_t* runs = nullptr;
                    const int got = reader.Runs(l, x0, x1, w.bytes, w.list, &runs);
                    if (got > 0) w.bits->AddLine(runs, got, x0, x1, spanEnd);
                }
                w.bits->Unpack(w.counts.data(), n);
            } else {
                AddLinesThroughEdges(i, w.edge, w.cov, w.sums, w.bytes, w.list);
            }
            const uint8_t* counts = w.counts.data();
            const uint32_t* cov = w.cov.data();
            auto count = [&](int k) {
                // a pixel never covers more than its levels
                return std::min(bitFactor ? uint32_t(counts[k]) : cov[k], top);
            };

            // Band line i: rows top to bottom (0), columns right to left (1), rows bottom up (2), columns
            // left to right (3). Pixel k lies at (x, y) of the band; only the pixels inside it are written.
            const int32_t lineIndex = rot == 0   ? rect.top + i
                                      : rot == 1 ? rect.right - 1 - i
                                      : rot == 2 ? rect.bottom - 1 - i
                                                 : rect.left + i;
            auto place = [&](int k, int32_t& x, int32_t& y) {
                switch (rot) {
                    case 1:
                        x = lineIndex, y = rect.top + k;
                        break;
                    case 2:
                        x = rect.right - 1 - k, y = lineIndex;
                        break;
                    case 3:
                        x = lineIndex, y = rect.bottom - 1 - k;
                        break;
                    default:
                        x = rect.left + k, y = lineIndex;
                        break;
                }
            };
            auto inside = [&](int k) {
                int32_t x, y;
                place(k, x, y);
                return x >= 0 && y >= 0 && x < band.width && y < band.height;
            };
            int kFirst = 0, kEnd = n;
            while (kFirst < n && !inside(kFirst)) ++kFirst;
            while (kEnd > kFirst && !inside(kEnd - 1)) --kEnd;
            if (kFirst >= kEnd) continue;
            int32_t px, py;
            place(kFirst, px, py);
            if (across) {
                // A column's pixels lie inside the band all alike, from the same first to the same end.
                if (heldCount > 0 &&
                    (kFirst != heldFirst || kEnd != heldEnd || px != heldX + xStep * heldCount))
                    flushHeld();
                if (heldCount == 0) heldFirst = kFirst, heldEnd = kEnd, heldX = px;
                if (bitFactor)
                    HoldColumn(held, heldCount, counts, kFirst, kEnd, top, keepLower);
                else
                    HoldColumn(held, heldCount, cov, kFirst, kEnd, top, keepLower);
                if (++heldCount == kHeld) flushHeld();
                continue;
            }
            // The pixels of a row in ascending addresses: each written as four bytes, the fourth of which
            // the next pixel overwrites; the last as three.
            uint8_t* row = pixels + stride * (band.height - 1 - py);
            const int32_t xFirst = rot == 0 ? px : rect.right - kEnd;  // leftmost pixel written
            uint8_t* out = row + 3 * int64_t(xFirst);
            const int total = kEnd - kFirst;
            if (keepLower) {
                for (int j = 0; j < total; ++j, out += 3) {
                    const uint32_t c = count(rot == 0 ? kFirst + j : kEnd - 1 - j);
                    if (c == 0) continue;
                    const uint32_t v = shade[c];
                    out[0] = uint8_t(v);
                    out[1] = uint8_t(v >> 8);
                    out[2] = uint8_t(v >> 16);
                }
                continue;
            }
#if defined(ZEM_GRAY_SSSE3)
            if (bitFactor && rot == 0 && by16) {
                WriteShadesBy16(out, counts + kFirst, total, channels, shade[16], shade);
                continue;
            }
#endif
            if (bitFactor)
                WriteShades(out, counts, kFirst, total, rot == 2, top, shade);
            else
                WriteShades(out, cov, kFirst, total, rot == 2, top, shade);
        }
        if (heldCount > 0) flushHeld();
    };
    std::atomic<bool> failed{false};
    auto block = [&](int t, int from, int to) {
        try {
            renderLines(works[size_t(t)], from, to);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    RunInChunks(takers, lines, chunk, [&](int t, int64_t from, int64_t to) { block(t, int(from), int(to)); });
    if (failed) return -1;
    return 0;
}
