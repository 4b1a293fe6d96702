#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/storage/ImageRecord.h"

class CFeb;

// How a line list lies in the `lines` buffer of a LINE_IMAGE. The list itself is unchanged: ascending
// 16-bit positions where the colour changes, beginning in white and ending with the width. In memory each
// position is coded by its distance from the one before (the first from 0), counted modulo 65536, since
// most runs of a drawing are short: one byte 0x00-0xBF is a distance of 0-191; 0xC0-0xFE and one more byte
// are a distance of 192 + ((first - 0xC0) << 8 | second), up to 16319; 0xFF and two more bytes (low, high)
// are the position itself, for longer steps. Any list of 16-bit values comes back exactly, damaged ones
// that do not ascend included. A dense E-size page takes about half of what two bytes a position took.
// The line table keeps byte offsets into the buffer, so line k is still the bytes between entries k and
// k + 1.
constexpr size_t LINE_CODE_MAX_BYTES = 3;  // the most bytes one position takes

// Codes one position after `before` (0 for a line's first) at p; returns the byte after the code.
inline uint8_t* EncodeLineValue(uint8_t* p, unsigned value, unsigned before) {
    const unsigned d = (value - before) & 0xFFFF;
    if (d < 192) {
        *p++ = uint8_t(d);
    } else if (d < 192 + 63 * 256) {
        const unsigned e = d - 192;
        *p++ = uint8_t(0xC0 | (e >> 8));
        *p++ = uint8_t(e);
    } else {
        *p++ = 0xFF;
        *p++ = uint8_t(value);
        *p++ = uint8_t(value >> 8);
    }
    return p;
}

// A place inside a coded line to start decoding from: `count` positions, the last of them `position`,
// lie in the `offset` bytes before it.
struct LINE_MARK {
    uint32_t offset;
    uint32_t count;
    uint32_t position;
};
constexpr uint32_t LINE_MARK_EVERY = 128;  // positions between a line's marks

// The marks of an image's lines: those of line k are marks[first[k]] to marks[first[k + 1] - 1]. Lines of
// fewer than LINE_MARK_EVERY positions have none. Made once the lines are complete (they never change
// after), so that a span at the far end of a long line is found without decoding all before it.
struct LINE_MARKS {
    std::vector<uint32_t> first;
    std::vector<LINE_MARK> marks;
};

// Appends the marks of one coded line.
void MarkLine(const uint8_t* codes, size_t bytes, std::vector<LINE_MARK>& marks);
// The last of a line's marks whose position lies at or before `from`; null when none does.
const LINE_MARK* MarkBefore(const LINE_MARK* begin, const LINE_MARK* end, unsigned from);

// Codes count positions into out (room for LINE_CODE_MAX_BYTES x count bytes); returns the bytes written.
size_t EncodeLine(const uint16_t* values, size_t count, uint8_t* out);
// The positions of `bytes` bytes of codes into out (room for `bytes` positions: each takes a byte at
// least); returns how many. A code cut short at the end is dropped.
size_t DecodeLine(const uint8_t* codes, size_t bytes, uint16_t* out);

// The positions of a line that matter to a span [from, to): the last one at or before `from` (when there
// is one), the ones after it, up to and including the first at or beyond `to` (or to the line's end); room
// for `bytes` positions. *skipped says how many came before the first written. For lines whose positions
// never fall, as every decoder stores them; it saves decoding what lies past the span.
// With a mark, decoding starts there (`codes` and `bytes` still the whole line's).
size_t DecodeLineSpan(const uint8_t* codes, size_t bytes, unsigned from, unsigned to, uint16_t* out,
                      size_t* skipped, const LINE_MARK* mark = nullptr);

// The same codings one position at a time: the reference the vector paths above must equal.
size_t EncodeLinePortable(const uint16_t* values, size_t count, uint8_t* out);
size_t DecodeLinePortable(const uint8_t* codes, size_t bytes, uint16_t* out);
size_t DecodeLineSpanPortable(const uint8_t* codes, size_t bytes, unsigned from, unsigned to, uint16_t* out,
                              size_t* skipped, const LINE_MARK* mark = nullptr);

// Appends line `line` of an image being built line by line (its table's entry `line` already set):
// codes the positions into the buffer and sets entry line + 1. False when the buffer refuses them.
bool AppendLine(CFeb* feb, LINE_IMAGE* image, int line, const uint16_t* values, size_t count);

// The positions of line k of an image, read through the buffer (which moves its position); empty when the
// line lies outside the image or the buffer.
std::vector<uint16_t> ReadLine(CFeb* feb, const LINE_IMAGE* image, int k);
