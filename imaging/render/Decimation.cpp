#include "imaging/render/Decimation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/render/BitParity.h"
#include "imaging/render/Blocks.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

namespace {

constexpr int kWholeLineRead = 32000;  // bytes per insert of a reduced line

bool IsOneToOne(const CRUNCHREQ& r) {
    return r.octave == 0 && r.multiplier == 1 && r.shift == 0;
}

// The united source runs of one display line scaled to display pixels into dest, as CrunchLines gives them.
int ScaleRuns(const CRUNCHREQ& req, const uint16_t* a, int n, uint16_t* dest) {
    if (IsOneToOne(req)) {
        std::memcpy(dest, a, static_cast<size_t>(n) * 2);
        if (dest[0] == 0) dest[0] = static_cast<uint16_t>(req.dx0);
        return n;
    }

    const int shift = req.octave + req.shift;
    int i = 0, k = 0, last = 0;
    if (a[0] == 0) {
        dest[k++] = static_cast<uint16_t>(req.dx0);
        last = req.dx0;
        i = 1;
    }
    while (last < req.dx1) {
        if (i >= n) {
            // The list ran out before the display span's end: close it there.
            if (k == 0 || dest[k - 1] < req.dx1) dest[k++] = static_cast<uint16_t>(req.dx1);
            break;
        }
        if (i % 2 == 0 && a[i] >= req.x1) {
            // The span's end where a run would start: the line ends white. Rounded down it would start a
            // black last pixel on a width that does not divide.
            if (k == 0 || dest[k - 1] < req.dx1) dest[k++] = static_cast<uint16_t>(req.dx1);
            break;
        }
        // Starts round down and ends round up, so every display pixel a black source pixel falls on is
        // black (a truncated end would drop the last display pixel of runs like 49-53 at 1/4).
        int64_t scaled = static_cast<int64_t>(a[i]) * req.multiplier;
        if (i % 2 == 1) scaled += (int64_t(1) << shift) - 1;
        int v = static_cast<int>(scaled >> shift);
        ++i;
        if (v > last) {
            dest[k++] = static_cast<uint16_t>(v);
        } else if (i % 2 == 0) {
            // The end of a black run that shrank to nothing keeps one display pixel.
            ++v;
            dest[k++] = static_cast<uint16_t>(v);
        } else if (k > 0) {
            --k;  // a run that starts where the previous one ended joins it
        } else {
            dest[k++] = static_cast<uint16_t>(v);
        }
        last = v;
        if (k >= CRUNCH_MAX_VALUES) return 0;
    }
    return k;
}

}  // namespace

CCrunch::CCrunch(CImageStorage* storage) : m_pStorage(storage) {}

const uint16_t* CCrunch::StoredLine(LINE_IMAGE* image, int line, int* values) {
    *values = 0;
    if (!image || !image->lines || !image->line_table || line < 0 || line >= image->line_count)
        return nullptr;
    const int32_t start = image->line_table[line];
    const int32_t bytes = image->line_table[line + 1] - start;
    if (bytes < 1 || start < 0) return nullptr;
    CFeb* feb = m_pStorage->Feb();
    const uint8_t* codes = feb->Peek(image->lines, start, bytes);
    if (!codes) {
        m_codes.resize(size_t(bytes));
        if (!feb->ReadAt(image->lines, start, m_codes.data(), bytes)) return nullptr;
        codes = m_codes.data();
    }
    if (m_values.size() < size_t(bytes)) m_values.resize(size_t(bytes));
    *values = int(DecodeLine(codes, size_t(bytes), m_values.data()));
    return m_values.data();
}

int CCrunch::GetLineRuns(LINE_IMAGE* image, int line, uint16_t* dest, int x0, int x1) {
    int values = 0;
    const uint16_t* v = StoredLine(image, line, &values);
    if (!v || values == 0) return 0;
    if (x0 != 0 || x1 != image->width) {
        if (values <= CRUNCH_MAX_VALUES - 2 && v[values - 1] >= x1) {
            const uint16_t* first = std::upper_bound(v, v + values, uint16_t(std::max(x0, 0)));
            if (first == v + values) return 0;
            const uint16_t* last = std::lower_bound(first, v + values, uint16_t(std::min(x1, 65535)));
            int stored = 0;
            if ((first - v) % 2 == 1) dest[stored++] = 0;  // x0 lies inside a black run
            std::memcpy(dest + stored, first, size_t(last - first + 1) * 2);
            return stored + int(last - first) + 1;
        }
    }

    if (x0 == 0 && x1 == image->width) {
        // A whole line that would not fit the work buffer is refused rather than overrun.
        if (values > CRUNCH_MAX_VALUES) return 0;
        std::memcpy(dest, v, size_t(values) * 2);
        // A damaged line that stops short of the span's end is closed there, so merging always ends.
        if (dest[values - 1] < x1 && values < CRUNCH_MAX_VALUES) dest[values++] = static_cast<uint16_t>(x1);
        return values;
    }

    int stored = 0, skipped = 0;
    bool storing = false;
    for (int i = 0; i < values; ++i) {
        const uint16_t value = v[i];
        if (!storing) {
            if (value <= x0) {
                ++skipped;
                continue;
            }
            storing = true;
            if (skipped % 2 == 1) dest[stored++] = 0;  // x0 lies inside a black run
        }
        if (stored >= CRUNCH_MAX_VALUES) return 0;
        dest[stored++] = value;
        if (value >= x1) return stored;
    }
    if (stored == 0 || stored >= CRUNCH_MAX_VALUES) return 0;
    dest[stored++] = static_cast<uint16_t>(x1);
    return stored;
}

int CCrunch::MergeRuns(int limit, const uint16_t* a, const uint16_t* b, uint16_t* c) {
    // One sweep over both lists, run by run (even places start runs, odd places end them). A list is done
    // at its first value at or beyond the limit, so nothing past its end is ever read.
    int i = 0, j = 0, k = 0;
    bool aDone = a[0] >= limit, bDone = b[0] >= limit;
    auto takeA = [&](int& end) {
        int e = a[i + 1];
        i += 2;
        if (e >= limit) {
            e = limit;
            aDone = true;
        } else if (a[i] >= limit) {
            aDone = true;
        }
        end = std::max(end, e);
    };
    auto takeB = [&](int& end) {
        int e = b[j + 1];
        j += 2;
        if (e >= limit) {
            e = limit;
            bDone = true;
        } else if (b[j] >= limit) {
            bDone = true;
        }
        end = std::max(end, e);
    };
    while (!aDone || !bDone) {
        int start, end = 0;
        if (!aDone && (bDone || a[i] <= b[j])) {
            start = a[i];
            takeA(end);
        } else {
            start = b[j];
            takeB(end);
        }
        // Runs that touch or overlap the one being built join it.
        for (;;) {
            if (!aDone && a[i] <= end)
                takeA(end);
            else if (!bDone && b[j] <= end)
                takeB(end);
            else
                break;
        }
        if (end > start) {
            if (k + 3 >= CRUNCH_MAX_VALUES) {
                // More runs than a work buffer holds (only a pathological page): the rest of the line
                // becomes one black run, so nothing black is lost and nothing is written past the buffer.
                c[k++] = static_cast<uint16_t>(start);
                c[k++] = static_cast<uint16_t>(limit);
                return k;
            }
            c[k++] = static_cast<uint16_t>(start);
            c[k++] = static_cast<uint16_t>(end);
        }
    }
    if (k == 0 || c[k - 1] < limit) c[k++] = static_cast<uint16_t>(limit);
    return k;
}

int CCrunch::CrunchLines(CRUNCHREQ* req, LINE_IMAGE* image, int count, uint16_t* dest) {
    if (!req || !image || req->line < 0 || req->line >= image->line_count) return 0;
    auto* a = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(0));
    auto* b = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(1));
    auto* c = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(2));
    if (!a || !b || !c) return 0;

    int n = GetLineRuns(image, req->line, a, req->x0, req->x1);
    req->line++;
    if (n == 0) return 0;
    for (int i = 1; i < count; ++i) {
        if (req->line >= image->line_count) break;
        int m = GetLineRuns(image, req->line, b, req->x0, req->x1);
        req->line++;
        if (m == 0) return 0;
        n = MergeRuns(req->x1, a, b, c);
        std::swap(a, c);
    }

    return ScaleRuns(*req, a, n, dest);
}

CLineReader::CLineReader(const LINE_IMAGE* image, bool spans) : m_image(image) {
    const FEBUF* feb = image ? image->lines : nullptr;
    if (!feb || feb->guard != FEB_GUARD) return;
    int32_t at = 0;
    for (int c = 0; c <= feb->lastChunk; ++c) {
        m_chunkStarts.push_back(at);
        at += feb->chunks[c].used;
    }
    m_chunkStarts.push_back(at);
    // The marks are made once, here, before any thread reads the lines; the lines never change after.
    if (spans && !image->marks && image->line_table && image->line_count > 0 &&
        image->lines_done >= image->line_count) {
        try {
            auto marks = std::make_unique<LINE_MARKS>();
            marks->first.reserve(size_t(image->line_count) + 1);
            std::vector<uint8_t> gathered;
            for (int k = 0; k < image->line_count; ++k) {
                marks->first.push_back(uint32_t(marks->marks.size()));
                int32_t size = 0;
                const uint8_t* codes = Codes(k, gathered, &size);
                if (codes && size >= int32_t(LINE_MARK_EVERY)) MarkLine(codes, size_t(size), marks->marks);
            }
            marks->first.push_back(uint32_t(marks->marks.size()));
            const_cast<LINE_IMAGE*>(image)->marks = marks.release();
        } catch (const std::bad_alloc&) {
            // Without marks every span is read from its line's start.
        }
    }
}

const uint8_t* CLineReader::Codes(int line, std::vector<uint8_t>& gathered, int32_t* size) const {
    const LINE_IMAGE* image = m_image;
    *size = 0;
    if (m_chunkStarts.empty() || !image->line_table || line < 0 || line >= image->line_count) return nullptr;
    const int32_t start = image->line_table[line];
    const int32_t bytes = image->line_table[line + 1] - start;
    if (bytes < 1 || start < 0 || int64_t(start) + bytes > m_chunkStarts.back()) return nullptr;
    // In place inside one chunk, else gathered from the chunks it spans.
    const FEBUF* feb = image->lines;
    size_t c = size_t(std::upper_bound(m_chunkStarts.begin(), m_chunkStarts.end() - 1, start) -
                      m_chunkStarts.begin() - 1);
    int32_t offset = start - m_chunkStarts[c];
    *size = bytes;
    if (offset + bytes <= feb->chunks[c].used) return feb->chunks[c].data + offset;
    gathered.resize(size_t(bytes));
    for (int32_t copied = 0; copied < bytes; ++c, offset = 0) {
        if (c > feb->lastChunk) return nullptr;
        const int32_t take = std::max(0, std::min<int32_t>(feb->chunks[c].used - offset, bytes - copied));
        std::memcpy(gathered.data() + copied, feb->chunks[c].data + offset, size_t(take));
        copied += take;
    }
    return gathered.data();
}

int CLineReader::Runs(int line, int x0, int x1, std::vector<uint16_t>& bytes, std::vector<uint16_t>& list,
                      const uint16_t** out) const {
    const LINE_IMAGE* image = m_image;
    thread_local std::vector<uint8_t> gathered;
    int32_t size = 0;
    const uint8_t* codes = Codes(line, gathered, &size);
    if (!codes) return 0;
    const bool whole = x0 == 0 && x1 == image->width;
    if (bytes.size() < size_t(size) + 1) bytes.resize(size_t(size) + 1);
    // A span needs the line only from the last position at or before x0 to the first at or beyond x1.
    size_t skipped = 0;
    int values = 0;
    if (whole) {
        values = int(DecodeLine(codes, size_t(size), bytes.data()));
    } else {
        const unsigned from = unsigned(std::max(x0, 0));
        const LINE_MARK* mark = nullptr;
        if (const LINE_MARKS* marks = image->marks; marks && size_t(line) + 1 < marks->first.size())
            mark = MarkBefore(marks->marks.data() + marks->first[size_t(line)],
                              marks->marks.data() + marks->first[size_t(line) + 1], from);
        values = int(DecodeLineSpan(codes, size_t(size), from, unsigned(std::min(x1, 65535)), bytes.data(),
                                    &skipped, mark));
    }
    if (values == 0 || (whole && values > CRUNCH_MAX_VALUES)) return 0;
    const uint16_t* v = bytes.data();

    if (whole) {
        *out = v;
        // A damaged line that stops short of the span's end is closed there, so merging always ends.
        if (v[values - 1] < x1 && values < CRUNCH_MAX_VALUES) {
            list.assign(v, v + values);
            list.push_back(uint16_t(x1));
            *out = list.data();
            return values + 1;
        }
        return values;
    }
    const uint16_t* first = std::upper_bound(v, v + values, uint16_t(std::max(x0, 0)));
    if (first == v + values) return 0;
    const uint16_t* last = std::lower_bound(first, v + values, uint16_t(std::min(x1, 65535)));
    const int lead = (size_t(first - v) + skipped) % 2 == 1 ? 1 : 0;  // x0 lies inside a black run
    if (last != v + values) {
        if (lead + (last - first) + 1 > CRUNCH_MAX_VALUES) return 0;
        *out = first - lead;
        return lead + int(last - first) + 1;
    }
    const int stored = lead + int(v + values - first);
    if (stored >= CRUNCH_MAX_VALUES) return 0;
    list.assign(size_t(lead), 0);
    list.insert(list.end(), first, v + values);
    list.push_back(uint16_t(x1));
    *out = list.data();
    return stored + 1;
}

int CrunchLinesWith(const CLineReader& reader, CRUNCHREQ* req, const LINE_IMAGE* image, int count,
                    CRUNCH_BUFFERS& buffers, std::vector<uint16_t>& dest) {
    if (!req || !image || req->line < 0 || req->line >= image->line_count) return 0;
    const uint16_t* cur = nullptr;
    int n = reader.Runs(req->line, req->x0, req->x1, buffers.bytes1, buffers.list1, &cur);
    req->line++;
    if (n == 0) return 0;
    for (int i = 1; i < count; ++i) {
        if (req->line >= image->line_count) break;
        const uint16_t* next = nullptr;
        const int m = reader.Runs(req->line, req->x0, req->x1, buffers.bytes2, buffers.list2, &next);
        req->line++;
        if (m == 0) return 0;
        // A union has no more values than its two lists together, nor than a work buffer holds.
        std::vector<uint16_t>& out = cur == buffers.a.data() ? buffers.b : buffers.a;
        const size_t room = std::min<size_t>(size_t(n) + size_t(m) + 2, CRUNCH_MAX_VALUES);
        if (out.size() < room) out.resize(room);
        n = CCrunch::MergeRuns(req->x1, cur, next, out.data());
        cur = out.data();
    }
    if (dest.size() < size_t(n) + 2) dest.resize(size_t(n) + 2);
    return ScaleRuns(*req, cur, n, dest.data());
}

namespace {

// Bits 0, 4, 8, ... 60 of a word of pixels (bit i pixel i) gathered into bits 0 to 15, each the OR of the
// four pixels it stands for.
inline uint64_t QuarterBits(uint64_t w) {
    w |= w >> 1;
    w |= w >> 2;
    w &= 0x1111111111111111ull;
    w = (w | (w >> 3)) & 0x0303030303030303ull;
    w = (w | (w >> 6)) & 0x000F000F000F000Full;
    w = (w | (w >> 12)) & 0x000000FF000000FFull;
    return (w | (w >> 24)) & 0xFFFFull;
}

// The running parity of the flips OR-ed into row, carried from word to word; the flips are cleared for the
// next line.
void OrParity(uint64_t* row, uint64_t* even, uint64_t* odd, size_t words) {
    uint64_t carry = 0;
    for (size_t k = 0; k < words; ++k) {
        uint64_t w = even[k] | odd[k];
        if (w) {
            w = RunningParity(even[k] ^ odd[k]);
            even[k] = odd[k] = 0;
            w ^= carry;
            carry = uint64_t(0) - (w >> 63);
        } else {
            w = carry;  // no change in the word: the colour it began with
        }
        row[k] |= w;
    }
}

#if defined(__x86_64__)
// OrParity with a carry-less multiply by all ones, which gives a word's running parity at once.
__attribute__((target("pclmul"))) void OrParityMultiplied(uint64_t* row, uint64_t* even, uint64_t* odd,
                                                          size_t words) {
    const __m128i ones = _mm_set_epi64x(0, -1);
    uint64_t carry = 0;
    for (size_t k = 0; k < words; ++k) {
        uint64_t w = even[k] | odd[k];
        if (w) {
            w = even[k] ^ odd[k];
            even[k] = odd[k] = 0;
            const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(w));
            w = uint64_t(_mm_cvtsi128_si64(_mm_clmulepi64_si128(x, ones, 0))) ^ carry;
            carry = uint64_t(0) - (w >> 63);
        } else {
            w = carry;  // no change in the word: the colour it began with
        }
        row[k] |= w;
    }
}
#endif

// Four words of pixels make one reduced word, written over the first of them (never ahead of the reads).
void QuarterWords(uint64_t* row, size_t reduced) {
    for (size_t k = 0; k < reduced; ++k) {
        const uint64_t* w = row + 4 * k;
        row[k] = QuarterBits(w[0]) | (QuarterBits(w[1]) << 16) | (QuarterBits(w[2]) << 32) |
                 (QuarterBits(w[3]) << 48);
    }
}

#if defined(__x86_64__)
// One word's quarter bits by the processor's bit gather (pext). A function of its own with the target,
// since a lambda inside a bmi2 function does not take the target.
__attribute__((target("bmi2"))) inline uint64_t GatherQuarterBits(uint64_t w) {
    w |= w >> 1;
    w |= w >> 2;
    return __builtin_ia32_pext_di(w, 0x1111111111111111ull);
}

// QuarterWords with the bit gather: one instruction instead of the shifts and masks.
__attribute__((target("bmi2"))) void QuarterWordsGathered(uint64_t* row, size_t reduced) {
    for (size_t k = 0; k < reduced; ++k) {
        const uint64_t* w = row + 4 * k;
        row[k] = GatherQuarterBits(w[0]) | (GatherQuarterBits(w[1]) << 16) | (GatherQuarterBits(w[2]) << 32) |
                 (GatherQuarterBits(w[3]) << 48);
    }
}
#endif

}  // namespace

bool QuarterLineGathers() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul");
    return has;
#else
    return false;
#endif
}

int ReduceQuarterLine(const CLineReader& reader, const LINE_IMAGE* image, int line, CRUNCH_BUFFERS& buffers,
                      std::vector<uint64_t>& bits, std::vector<uint16_t>& dest) {
    return ReduceQuarterLine(reader, image, line, buffers, bits, dest, QuarterLineGathers());
}

int ReduceQuarterLine(const CLineReader& reader, const LINE_IMAGE* image, int line, CRUNCH_BUFFERS& buffers,
                      std::vector<uint64_t>& bits, std::vector<uint16_t>& dest, bool gather) {
    const int width = image->width, outWidth = (width + 3) / 4;
    const unsigned limit = unsigned(width);
    const size_t words = size_t(width + 63) / 64;
    // The OR of the four rows (rounded up to whole groups of four words), then two sets of flips with a
    // word for the position at the width: positions alternate between them, so that no flip waits for
    // the one before it in the same word.
    const size_t rowWords = (words + 3) / 4 * 4;
    bits.assign(rowWords + 2 * (words + 1), 0);
    uint64_t* row = bits.data();
    uint64_t* even = row + rowWords;
    uint64_t* odd = even + words + 1;
    for (int y = 4 * line; y < std::min(4 * line + 4, image->line_count); ++y) {
        const uint16_t* v = nullptr;
        const int n = reader.Runs(y, 0, width, buffers.bytes1, buffers.list1, &v);
        if (n == 0) return 0;
        if (size_t(n) < words) {
            // Few runs for the width: each set straight into the row costs less than a pass over it.
            for (int i = 0; i + 1 < n; i += 2) {
                const int x0 = v[i];
                if (x0 >= width) break;
                const int x1 = std::min<int>(v[i + 1], width);
                if (x1 <= x0) continue;
                const int w0 = x0 >> 6, w1 = (x1 - 1) >> 6;
                const uint64_t head = ~uint64_t(0) << (x0 & 63),
                               tail = ~uint64_t(0) >> (63 - ((x1 - 1) & 63));
                if (w0 == w1) {
                    row[w0] |= head & tail;
                    continue;
                }
                row[w0] |= head;
                for (int k = w0 + 1; k < w1; ++k) row[k] = ~uint64_t(0);
                row[w1] |= tail;
            }
            continue;
        }
        // Each position flips the colour from there on, so for ascending positions a pixel is black when
        // an odd number lie at or before it. Positions at or past the width flip only pixels past it.
        int i = 0;
        for (; i + 1 < n; i += 2) {
            const unsigned x = std::min<unsigned>(v[i], limit), z = std::min<unsigned>(v[i + 1], limit);
            even[x >> 6] ^= uint64_t(1) << (x & 63);
            odd[z >> 6] ^= uint64_t(1) << (z & 63);
        }
        if (i < n) {
            const unsigned x = std::min<unsigned>(v[i], limit);
            even[x >> 6] ^= uint64_t(1) << (x & 63);
        }
#if defined(__x86_64__)
        if (gather && QuarterLineGathers())
            OrParityMultiplied(row, even, odd, words);
        else
            OrParity(row, even, odd, words);
#else
        OrParity(row, even, odd, words);
#endif
        even[words] = odd[words] = 0;
    }
    // Pixels past the width stay white, so the last reduced pixel is the OR of the real ones only.
    if (width % 64) row[words - 1] &= (uint64_t(1) << (width % 64)) - 1;
    const size_t reduced = rowWords / 4;
#if defined(__x86_64__)
    if (gather && QuarterLineGathers())
        QuarterWordsGathered(row, reduced);
    else
        QuarterWords(row, reduced);
#else
    (void)gather;
    QuarterWords(row, reduced);
#endif
    // The changes of the reduced row, white before the first pixel, closed by the reduced width.
    if (dest.size() < size_t(outWidth) + 2) dest.resize(size_t(outWidth) + 2);
    uint16_t* out = dest.data();
    uint64_t previous = 0;
    for (size_t k = 0; k < reduced; ++k) {
        const uint64_t w = row[k];
        uint64_t changes = w ^ ((w << 1) | previous);
        previous = w >> 63;
        const int base = int(k) * 64;
        if (outWidth - base < 64) changes &= (uint64_t(1) << (outWidth - base)) - 1;
        while (changes) {
            *out++ = uint16_t(base + __builtin_ctzll(changes));
            changes &= changes - 1;
        }
    }
    *out++ = uint16_t(outWidth);
    return int(out - dest.data());
}

int MakeReducedImage(CImageStorage* storage, CCrunch* crunch, IMAGE_POINTER* image) {
    if (!storage || !crunch) return -1;
    storage->CheckMemory();
    if (!image || (image->quarter && image->sixteenth)) return -1;

    LINE_IMAGE* source = image->quarter ? image->quarter : static_cast<LINE_IMAGE*>(image);
    LINE_IMAGE** place = image->quarter ? &image->sixteenth : &image->quarter;
    if (!source->lines || !source->line_table || source->width <= 0 || source->line_count <= 0) return -1;

    LINE_IMAGE* copy = storage->MakeLineImage();
    if (!copy) return -1;
    copy->width = (source->width + 3) / 4;
    copy->line_count = (source->line_count + 3) / 4;
    copy->bits_per_pixel = 1;
    copy->lines_done = 0;
    *place = copy;
    auto fail = [&]() {
        storage->FreeLineImage(copy);
        *place = nullptr;
        return -1;
    };
    copy->line_table = storage->AllocateLineTable(copy);
    if (!copy->line_table) return fail();
    copy->line_table[0] = 0;

    // Reduced lines are independent of each other: rounds of them are made by several threads, each
    // into its own buffers, and stored in order by this one, so the copy is the same for any number.
    const CRUNCHREQ req{0, 0, source->width, 0, copy->width, 1, 2, 0};
    try {
        const CLineReader reader(source, false);
        // Rounds of up to kRound reduced lines, each cut into parts of kPartLines that any free thread
        // takes, so a thread held up by the machine delays only the part it has. A round holds its coded
        // lines until they are stored; one round takes a whole E-size page, as every round's end waits for
        // its slowest part.
        constexpr int kRound = 8192, kPartLines = 32;
        const int threads = BlockThreads(std::min(copy->line_count, kRound), kPartLines);
        struct Part {
            std::vector<uint8_t> codes;   // the part's lines one after another, coded as stored
            std::vector<int32_t> counts;  // bytes of each line; 0 where a line could not be made
        };
        // Work buffers, one per thread at work at once (the pool's threads and this one); kept from part
        // to part, so they grow once.
        struct Scratch {
            CRUNCH_BUFFERS buffers;
            std::vector<uint16_t> dest;
            std::vector<uint64_t> bits;
            std::atomic<bool> busy{false};
        };
        // Rows of bits are as exact as merged runs and cheaper on any page with more than a few runs a
        // line; only beyond the widths any decoder stores would a merged line outgrow its work buffer
        // (where merging blackens the rest of the line instead).
        const bool bitRows = source->width <= 60000;
        std::vector<Part> parts(static_cast<size_t>(kRound / kPartLines));
        std::vector<Scratch> scratch(static_cast<size_t>(RENDER_THREADS));
        auto makePart = [&](Part& part, int from, int to, Scratch& work) {
            part.codes.clear();
            part.counts.clear();
            for (int j = from; j < to; ++j) {
                CRUNCHREQ line = req;
                line.line = 4 * j;
                const int k =
                    bitRows ? ReduceQuarterLine(reader, source, j, work.buffers, work.bits, work.dest)
                            : CrunchLinesWith(reader, &line, source, std::min(4, source->line_count - 4 * j),
                                              work.buffers, work.dest);
                const size_t at = part.codes.size();
                part.codes.resize(at + size_t(k) * LINE_CODE_MAX_BYTES);
                const size_t coded =
                    k > 0 ? EncodeLine(work.dest.data(), size_t(k), part.codes.data() + at) : 0;
                part.codes.resize(at + coded);
                part.counts.push_back(int32_t(coded));
            }
        };
        std::atomic<bool> noMemory{false};
        auto guarded = [&](Part& part, int from, int to) {
            Scratch* work = nullptr;
            for (Scratch& candidate : scratch)
                if (!candidate.busy.exchange(true)) {
                    work = &candidate;
                    break;
                }
            try {
                if (work) {
                    makePart(part, from, to, *work);
                } else {
                    Scratch own;  // more threads at once than expected: buffers of its own
                    makePart(part, from, to, own);
                }
            } catch (const std::bad_alloc&) {
                noMemory = true;
            }
            if (work) work->busy = false;
        };
        CFeb* feb = storage->Feb();
        for (int round = 0; round < copy->line_count; round += kRound) {
            const int lines = std::min(kRound, copy->line_count - round);
            const int count = (lines + kPartLines - 1) / kPartLines;
            auto part = [&](int k) {
                guarded(parts[size_t(k)], round + k * kPartLines,
                        round + std::min(lines, (k + 1) * kPartLines));
            };
            if (threads <= 1) {
                for (int k = 0; k < count; ++k) part(k);
            } else {
                RunPooled(count, part);
            }
            if (noMemory) return fail();

            int j = round;
            for (int k = 0; k < count; ++k) {
                const Part& part = parts[size_t(k)];
                const uint8_t* bytes = part.codes.data();
                for (int32_t n : part.counts) {
                    if (n == 0) return fail();
                    int remaining = n;
                    while (remaining > 0) {
                        int piece = std::min(remaining, kWholeLineRead);
                        if (feb->insert_FEB(copy->lines, bytes, piece) != 0) return fail();
                        bytes += piece;
                        remaining -= piece;
                    }
                    copy->line_table[j + 1] = feb->seek_FEB(copy->lines, -2);
                    copy->lines_done = ++j;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return fail();
    }
    storage->CheckMemory();
    return 0;
}
