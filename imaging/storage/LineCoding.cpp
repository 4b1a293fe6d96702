/*
 * Turns a line's ascending 16-bit positions into bytes and back, and stores and fetches such lines
 * in an image's chunked buffer. A code is a short distance in one byte, a longer one in two, or a
 * whole position in three. With SSE2, runs of eight short codes are handled at once and other
 * codes singly; without it the portable routines do the work. Marks taken along a line let span
 * decoding start partway, with MarkBefore choosing the mark. Lines are appended in order, since a
 * line starts where the one before it ended.
 */
#include "imaging/storage/LineCoding.h"

#include <algorithm>

#include "imaging/storage/Feb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned kShort = 192;     // distances one byte codes
constexpr uint8_t kPosition = 0xFF;  // three bytes: the position itself

inline uint8_t* EncodeOne(uint8_t* p, unsigned x, unsigned before) {
    return EncodeLineValue(p, x, before);
}

// One code at p into *position; null when the code is cut short by end.
inline const uint8_t* DecodeOne(const uint8_t* p, const uint8_t* end, unsigned* position) {
    // The caller must ensure p < end, as this byte is read unchecked. Below 192 it is the distance
    // itself. 0xC0 to 0xFE begin a distance from 192 to 16319: 0xC1 0x05 is 192 + 256 + 5 = 453.
    // 0xFF precedes a position, low byte first: 0x34 0x12 is 4660.
    const unsigned b = *p++;
    if (b < kShort) {
        *position = (*position + b) & 0xFFFF;
    } else if (b != kPosition) {
        if (p == end) return nullptr;
        *position = (*position + kShort + ((b - 0xC0) << 8 | *p++)) & 0xFFFF;
    } else {
        if (end - p < 2) return nullptr;
        *position = unsigned(p[0]) | unsigned(p[1]) << 8;
        p += 2;
    }
    return p;
}

}  // namespace

// The caller provides room for LINE_CODE_MAX_BYTES per value, as AppendLine does. The first value
// is measured from 0, where decoding starts too.
size_t EncodeLinePortable(const uint16_t* values, size_t count, uint8_t* out) {
    uint8_t* p = out;
    unsigned before = 0;
    for (size_t i = 0; i < count; ++i) {
        p = EncodeOne(p, values[i], before);
        before = values[i];
    }
    return size_t(p - out);
}

// A code takes at least one byte, so `bytes` entries in out are enough. The codes 05 5F C2 C4
// (hexadecimal) give 5, 100 and 1000. A code cut short at the end is dropped.
size_t DecodeLinePortable(const uint8_t* codes, size_t bytes, uint16_t* out) {
    const uint8_t* p = codes;
    const uint8_t* end = codes + bytes;
    uint16_t* o = out;
    unsigned position = 0;
    while (p < end) {
        p = DecodeOne(p, end, &position);
        if (!p) break;
        *o++ = uint16_t(position);
    }
    return size_t(o - out);
}

// The skipping part of a span's decoding, from p on: passes the positions at or before `from`, the last of
// them kept in *position, counting them in *count.
inline const uint8_t* SkipToSpan(const uint8_t* p, const uint8_t* end, unsigned from, unsigned* position,
                                 size_t* count) {
    while (p < end) {
        // Decoding into a copy leaves p and *position untouched when the code lies beyond `from`,
        // so that DecodeRest can read it again.
        unsigned next = *position;
        const uint8_t* q = DecodeOne(p, end, &next);
        if (!q || next > from) break;
        *position = next;
        p = q;
        ++*count;
    }
    return p;
}

// The span's positions after the skipped ones, up to the first at or beyond `to`.
inline size_t DecodeRest(const uint8_t* p, const uint8_t* end, unsigned to, unsigned position,
                         uint16_t* out) {
    uint16_t* o = out;
    while (p < end) {
        p = DecodeOne(p, end, &position);
        if (!p) break;
        *o++ = uint16_t(position);
        if (position >= to) break;
    }
    return size_t(o - out);
}

// The result starts with the last position at or before `from`, if there is one, and *skipped is
// its index in the line. For positions 10, 50, 120, 300, 400 with from 100 and to 250, out gets
// 50, 120, 300 and *skipped is 1. A mark must not lie beyond `from`.
size_t DecodeLineSpanPortable(const uint8_t* codes, size_t bytes, unsigned from, unsigned to, uint16_t* out,
                              size_t* skipped, const LINE_MARK* mark) {
    const uint8_t* end = codes + bytes;
    unsigned position = mark ? mark->position : 0;
    size_t count = mark ? mark->count : 0;
    const uint8_t* p = SkipToSpan(codes + (mark ? mark->offset : 0), end, from, &position, &count);
    size_t n = 0;
    if (count) out[n++] = uint16_t(position);
    *skipped = count ? count - 1 : 0;
    return n + DecodeRest(p, end, to, position, out + n);
}

#if defined(__SSE2__)

size_t EncodeLine(const uint16_t* values, size_t count, uint8_t* out) {
    uint8_t* p = out;
    unsigned before = 0;
    size_t i = 0;
    const __m128i most = _mm_set1_epi16(kShort - 1);
    for (; i + 8 <= count; i += 8) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        // The predecessor of each value: the lanes move up by one, and the last value of the
        // previous group fills lane 0.
        const __m128i prev = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_cvtsi32_si128(int(before)));
        const __m128i d = _mm_sub_epi16(cur, prev);
        // Eight short distances are eight bytes at once.
        const __m128i over = _mm_subs_epu16(d, most);
        // The saturating subtraction leaves zero only for distances up to 191, so packing them to
        // bytes loses nothing. A single distance of 192 leaves 1 and sends the whole group to the
        // one-by-one path.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(d, d));
            p += 8;
        } else {
            for (size_t j = i; j < i + 8; ++j) {
                p = EncodeOne(p, values[j], before);
                before = values[j];
            }
        }
        before = values[i + 7];
    }
    for (; i < count; ++i) {
        p = EncodeOne(p, values[i], before);
        before = values[i];
    }
    return size_t(p - out);
}

size_t DecodeLine(const uint8_t* codes, size_t bytes, uint16_t* out) {
    const uint8_t* p = codes;
    const uint8_t* end = codes + bytes;
    uint16_t* o = out;
    unsigned position = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi8(char(kShort - 1));
    while (end - p >= 8) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        // Bit k is set when byte k is below 192. Binary 11110111 means three short codes before a
        // longer one; the bits above the first clear one may come from that code's later bytes, so
        // they are not used.
        const int shortCodes = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, most), b)) & 0xFF;
        if (shortCodes == 0xFF) {
            // Eight distances: their running sums from the last position.
            __m128i s = _mm_unpacklo_epi8(b, zero);
            // Adding copies shifted by one, two and four lanes builds the running sums: 1, 2, 3, 4
            // becomes 1, 3, 5, 7 and then 1, 3, 6, 10. The lanes wrap at 16 bits, matching the
            // mask in DecodeOne.
            s = _mm_add_epi16(s, _mm_slli_si128(s, 2));
            s = _mm_add_epi16(s, _mm_slli_si128(s, 4));
            s = _mm_add_epi16(s, _mm_slli_si128(s, 8));
            s = _mm_add_epi16(s, _mm_set1_epi16(short(position)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), s);
            position = unsigned(_mm_extract_epi16(s, 7));
            o += 8;
            p += 8;
            continue;
        }
        // The short codes before the first longer one, then that one.
        for (int k = __builtin_ctz(unsigned(~shortCodes)); k > 0; --k) {
            position = (position + *p++) & 0xFFFF;
            *o++ = uint16_t(position);
        }
        p = DecodeOne(p, end, &position);
        if (!p) return size_t(o - out);
        *o++ = uint16_t(position);
    }
    while (p < end) {
        p = DecodeOne(p, end, &position);
        if (!p) break;
        *o++ = uint16_t(position);
    }
    return size_t(o - out);
}

size_t DecodeLineSpan(const uint8_t* codes, size_t bytes, unsigned from, unsigned to, uint16_t* out,
                      size_t* skipped, const LINE_MARK* mark) {
    const uint8_t* p = codes + (mark ? mark->offset : 0);
    const uint8_t* end = codes + bytes;
    unsigned position = mark ? mark->position : 0;
    size_t count = mark ? mark->count : 0;
    // Eight short codes are passed at once while their last position stays at or before `from`.
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi8(char(kShort - 1));
    while (end - p >= 8) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, most), b)) & 0xFF) != 0xFF) break;
        // The sum of absolute differences from zero adds up the eight distances. Positions ascend,
        // so checking the last one covers all eight. From 1000, eight codes of 20 reach 1160; with
        // from 1100 the group is left to SkipToSpan, which passes five of them.
        const unsigned next = position + unsigned(_mm_cvtsi128_si32(_mm_sad_epu8(b, zero)));
        if (next > from) break;
        position = next;
        count += 8;
        p += 8;
    }
    p = SkipToSpan(p, end, from, &position, &count);
    uint16_t* o = out;
    if (count) *o++ = uint16_t(position);
    *skipped = count ? count - 1 : 0;
    // Then eight at a time, up to the first at or beyond `to`.
    while (end - p >= 8) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, most), b)) & 0xFF) != 0xFF) {
            p = DecodeOne(p, end, &position);
            if (!p) return size_t(o - out);
            *o++ = uint16_t(position);
            if (position >= to) return size_t(o - out);
            continue;
        }
        __m128i v = _mm_unpacklo_epi8(b, zero);
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, _mm_set1_epi16(short(position)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        position = unsigned(_mm_extract_epi16(v, 7));
        p += 8;
        // All eight are already stored, so out may hold leftover positions after the returned
        // count. The scan is sure to stop, because the eighth value, now in position, is at or
        // beyond `to`.
        if (position >= to) {
            while (*o < to) ++o;  // the first of the eight at or beyond `to`
            return size_t(o + 1 - out);
        }
        o += 8;
    }
    return size_t(o - out) + DecodeRest(p, end, to, position, o);
}

#else

// Without SSE2 the same names forward to the portable routines, so callers need no conditional
// code.
size_t DecodeLineSpan(const uint8_t* codes, size_t bytes, unsigned from, unsigned to, uint16_t* out,
                      size_t* skipped, const LINE_MARK* mark) {
    return DecodeLineSpanPortable(codes, bytes, from, to, out, skipped, mark);
}

size_t EncodeLine(const uint16_t* values, size_t count, uint8_t* out) {
    return EncodeLinePortable(values, count, out);
}

size_t DecodeLine(const uint8_t* codes, size_t bytes, uint16_t* out) {
    return DecodeLinePortable(codes, bytes, out);
}

#endif

// Adds to marks without clearing it; offsets count from the start of this line's codes. A mark
// holds the state after a multiple of LINE_MARK_EVERY codes: where the next code begins, how many
// were passed and the position reached.
void MarkLine(const uint8_t* codes, size_t bytes, std::vector<LINE_MARK>& marks) {
    const uint8_t* p = codes;
    const uint8_t* end = codes + bytes;
    unsigned position = 0;
    uint32_t count = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi8(char(kShort - 1));
#endif
    while (p < end) {
#if defined(__SSE2__)
        // Eight short codes at once while they reach no further than the next mark.
        if (end - p >= 8 && count % LINE_MARK_EVERY <= LINE_MARK_EVERY - 8) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, most), b)) & 0xFF) == 0xFF) {
                position = (position + unsigned(_mm_cvtsi128_si32(_mm_sad_epu8(b, zero)))) & 0xFFFF;
                p += 8;
                count += 8;
                if (count % LINE_MARK_EVERY == 0)
                    marks.push_back(LINE_MARK{uint32_t(p - codes), count, position});
                continue;
            }
        }
#endif
        p = DecodeOne(p, end, &position);
        if (!p) break;
        if (++count % LINE_MARK_EVERY == 0) marks.push_back(LINE_MARK{uint32_t(p - codes), count, position});
    }
}

// The marks must belong to one line, in ascending order of position, for the binary search to
// hold. With marks at 500 and 900, from 900 gives the second; from 499 gives null, and decoding
// then starts at the line's beginning.
const LINE_MARK* MarkBefore(const LINE_MARK* begin, const LINE_MARK* end, unsigned from) {
    const LINE_MARK* after =
        std::upper_bound(begin, end, from, [](unsigned x, const LINE_MARK& m) { return x < m.position; });
    return after == begin ? nullptr : after - 1;
}

// Writes only the end of this line to the table, so its start must already be there from the line
// before. lines_done is left to the caller.
bool AppendLine(CFeb* feb, LINE_IMAGE* image, int line, const uint16_t* values, size_t count) {
    if (!feb || !image || !image->lines || !image->line_table || line < 0 || line >= image->line_count)
        return false;
    std::vector<uint8_t> codes(count * LINE_CODE_MAX_BYTES + 1);
    const size_t bytes = EncodeLine(values, count, codes.data());
    if (feb->seek_FEB(image->lines, -2) < 0) return false;
    // One insertion is limited to 32000 bytes: 70000 go in as 32000, 32000 and 6000.
    for (size_t off = 0; off < bytes;) {
        const int piece = int(std::min<size_t>(bytes - off, FEB_MAX_TRANSFER));
        if (feb->insert_FEB(image->lines, codes.data() + off, piece) != 0) return false;
        off += size_t(piece);
    }
    image->line_table[line + 1] = feb->seek_FEB(image->lines, -2);
    return true;
}

std::vector<uint16_t> ReadLine(CFeb* feb, const LINE_IMAGE* image, int k) {
    if (!feb || !image || !image->lines || !image->line_table || k < 0 || k >= image->line_count) return {};
    const int32_t from = image->line_table[k], to = image->line_table[k + 1];
    // Catches empty lines, and also a line not yet stored, whose end entry is still 0 in a table
    // from AllocateLineTable.
    if (to <= from || from < 0) return {};
    std::vector<uint8_t> codes(size_t(to - from));
    if (!feb->ReadAt(image->lines, from, codes.data(), to - from)) return {};
    std::vector<uint16_t> values(codes.size());
    values.resize(DecodeLine(codes.data(), codes.size(), values.data()));
    return values;
}
