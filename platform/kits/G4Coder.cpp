/*
 * Codes packed one-bit rows as Group 4 data by working on positions of colour change instead of
 * single pixels. Each row is first turned into a list of changes, which is then compared with the
 * list of the row before to pick pass, vertical or horizontal mode. The chosen code words go
 * through one bit sink that carries unfinished bytes from row to row, so rows must be coded in
 * order. After a row, its list becomes the reference for the next.
 */
#include "platform/kits/G4Coder.h"

#include <algorithm>
#include <cstring>

namespace {

// A code word stands right-aligned in bits. No bit above length may be set, because the sink ORs
// the word in unmasked.
struct Code {
    std::uint32_t bits;
    int length;
};

// The Modified Huffman code words of T.4 (as scripts/gen-mh-tables.py lists them for the reader).
constexpr Code kWhiteTerminating[] = {
    {0x35, 8}, {0x7, 6}, {0x7, 4}, {0x8, 4}, {0xB, 4}, {0xC, 4}, {0xE, 4}, {0xF, 4}, {0x13, 5}, {0x14, 5},
    {0x7, 5}, {0x8, 5}, {0x8, 6}, {0x3, 6}, {0x34, 6}, {0x35, 6}, {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0xC, 7},
    {0x8, 7}, {0x17, 7}, {0x3, 7}, {0x4, 7}, {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x2, 8},
    {0x3, 8}, {0x1A, 8}, {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8},
    {0x28, 8}, {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x4, 8}, {0x5, 8}, {0xA, 8}, {0xB, 8},
    {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8}, {0x59, 8}, {0x5A, 8},
    {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};
// Entry i stands for a run of 64 * (i + 1) pixels, so the 27 entries cover 64 to 1728. The
// terminating tables are indexed by the run itself, 0 to 63.
constexpr Code kWhiteMakeUp[] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9}};
constexpr Code kBlackTerminating[] = {
    {0x37, 10}, {0x2, 3}, {0x3, 2}, {0x2, 2}, {0x3, 3}, {0x3, 4}, {0x2, 4}, {0x3, 5}, {0x5, 6}, {0x4, 6},
    {0x4, 7}, {0x5, 7}, {0x7, 7}, {0x4, 8}, {0x7, 8}, {0x18, 9}, {0x17, 10}, {0x18, 10}, {0x8, 10},
    {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11}, {0x17, 11}, {0x18, 11}, {0xCA, 12},
    {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12}, {0x6A, 12}, {0x6B, 12}, {0xD2, 12},
    {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12}, {0x6C, 12}, {0x6D, 12}, {0xDA, 12},
    {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12}, {0x64, 12}, {0x65, 12}, {0x52, 12},
    {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12}, {0x28, 12}, {0x58, 12}, {0x59, 12},
    {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};
constexpr Code kBlackMakeUp[] = {
    {0xF, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6C, 13}, {0x6D, 13},
    {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13}, {0x75, 13},
    {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13},
    {0x64, 13}, {0x65, 13}};
// Runs of 1792 to 2560 in steps of 64, shared by both colours.
constexpr Code kExtendedMakeUp[] = {
    {0x8, 11}, {0xC, 11}, {0xD, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12},
    {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};

// Collects bits most significant first and hands out whole bytes. Between calls at most 7 bits
// wait in m_acc. The sink keeps a reference, so the vector must outlive it.
class CBitSink {
public:
    explicit CBitSink(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Put(std::uint32_t bits, int length) {
        m_acc = m_acc << length | bits;
        m_count += length;
        while (m_count >= 8) {
            m_count -= 8;
            // Bits already written stay above m_count in the accumulator. The cast drops them here
            // and later shifts push them out, so they need no clearing.
            m_out.push_back(static_cast<std::uint8_t>(m_acc >> m_count));
        }
    }
    void Put(const Code& code) { Put(code.bits, code.length); }
    void Pad() {
        if (m_count > 0) Put(0, 8 - m_count);
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

// Writes a run as make-up codes followed by one terminating code. A run of 2000 takes the extended
// entry (1984 - 1792) / 64 = 3, then terminating code 16.
void PutRun(CBitSink& sink, bool black, int run) {
    const Code* terminating = black ? kBlackTerminating : kWhiteTerminating;
    const Code* makeUp = black ? kBlackMakeUp : kWhiteMakeUp;
    // The bound is 2624 because 2560 to 2623 still fit one make-up code and a terminating code.
    // After the loop the index into kExtendedMakeUp can't pass 12.
    while (run >= 2560 + 64) {
        sink.Put(kExtendedMakeUp[12]);  // 2560
        run -= 2560;
    }
    if (run >= 64) {
        const int m = run / 64 * 64;
        sink.Put(m <= 1728 ? makeUp[m / 64 - 1] : kExtendedMakeUp[(m - 1792) / 64]);
        run -= m;
    }
    // Sent even for 0, since the terminating code is what ends a run: 64 is a make-up code plus
    // the code for 0.
    sink.Put(terminating[run]);
}

// The first position from x on whose pixel is not of the colour `black`, or the width: 64 pixels a step.
int NextChange(const std::uint8_t* row, int bytes, int width, int x, bool black) {
    while (x < width) {
        const int i = x >> 3;
        // At least 1, because x is below width. The shift by 8 * avail further down therefore
        // stays below 64.
        const int avail = bytes - i;
        std::uint64_t w = 0;
        if (avail >= 8) {
            std::memcpy(&w, row + i, 8);
            // Puts the leftmost pixel into the top bit, given a little-endian host.
            w = __builtin_bswap64(w);
        } else {
            for (int k = 0; k < avail; ++k) w |= static_cast<std::uint64_t>(row[i + k]) << (56 - 8 * k);
            if (black) w |= ~0ull >> (8 * avail);  // past the row: the same colour
        }
        // From here a set bit marks a pixel of the other colour, whichever colour was asked for.
        if (black) w = ~w;
        // Drops the pixels before x, so the leading zeros count from x. The zeros shifted in at
        // the bottom read as no change.
        w <<= (x & 7);
        // The builtin is undefined for 0, hence the test. Padding bits in the last byte may look
        // like a change, hence the limit to width.
        if (w) return std::min(x + __builtin_clzll(w), width);
        // Moves to the end of the loaded window: from x = 13 the load began at pixel 8, and 13 +
        // 59 = 72.
        x += 64 - (x & 7);
    }
    return width;
}

// The positions where a row changes colour (the first to black), then the width three times.
void Changes(const std::uint8_t* row, int width, std::vector<int>& changes) {
    // An 8 pixel row 00111000 gives 2, 5, 8, 8, 8. A row that begins black gives 0 first, so even
    // places are changes to black in either case.
    changes.clear();
    const int bytes = (width + 7) / 8;
    bool black = false;
    for (int x = NextChange(row, bytes, width, 0, black); x < width; x = NextChange(row, bytes, width, x, black)) {
        changes.push_back(x);
        black = !black;
    }
    changes.insert(changes.end(), 3, width);
}

}  // namespace

void KitCodeGroup4Rows(const std::uint8_t* rows, std::size_t stride, int width, int count,
                       std::vector<std::uint8_t>& out) {
    out.clear();
    CBitSink sink(out);
    std::vector<int> reference(3, width), coding;
    coding.reserve(64);
    for (int y = 0; y < count; ++y) {
        Changes(rows + stride * static_cast<std::size_t>(y), width, coding);
        // Stands for a white pixel just left of the row, so that a change at position 0 still lies
        // after a0.
        int a0 = -1;
        bool black = false;  // the colour at a0
        std::size_t ai = 0, bi = 0;
        while (a0 < width) {
            // a1: the next change after a0; b1: the next change of the reference row after a0 to the
            // colour opposite a0's (changes at even places are to black).
            while (coding[ai] <= a0 && coding[ai] < width) ++ai;
            const int a1 = coding[ai];
            while (bi > 0 && reference[bi - 1] > a0) --bi;
            while (reference[bi] <= a0 && reference[bi] < width) ++bi;
            // An odd place is a change to white, which is what a black a0 needs, and an even place
            // suits a white one. At the closing width parity no longer matters.
            if (((bi & 1) != 0) != black && reference[bi] < width) ++bi;
            const int b1 = reference[bi];
            const int b2 = b1 < width ? reference[bi + 1] : width;
            if (b2 < a1) {
                sink.Put(0x1, 4);  // pass
                // The colour stays as it is: the reference run ended before a1, so the current run
                // continues past b2.
                a0 = b2;
                continue;
            }
            // With a1 = 10 and b1 = 12, d is -2 and entry 1 is sent. When both are at the width, d
            // is 0 and one bit finishes the row, so a white row below a white row costs a single
            // bit.
            const int d = a1 - b1;
            if (d >= -3 && d <= 3) {
                static const Code vertical[7] = {{0x2, 7}, {0x2, 6}, {0x2, 3}, {0x1, 1},
                                                 {0x3, 3}, {0x3, 6}, {0x3, 7}};
                sink.Put(vertical[d + 3]);
                a0 = a1;
                black = !black;
                continue;
            }
            const int a2 = a1 < width ? coding[ai + 1] : width;
            sink.Put(0x1, 3);  // horizontal
            // At the row start a0 is -1 but the run counts from pixel 0. A row that begins black
            // thus sends a white run of 0 first.
            PutRun(sink, black, a1 - std::max(a0, 0));
            PutRun(sink, !black, a2 - a1);
            // Two runs were coded, so the colour at a2 is the same as at a0 and black isn't
            // toggled.
            a0 = a2;
        }
        // Exchanges the buffers without copying; Changes clears the old reference before filling
        // it again.
        reference.swap(coding);
    }
    sink.Put(0x001, 12);  // EOFB: two end-of-line codes
    sink.Put(0x001, 12);
    // Without this the last 1 to 7 bits would stay in the sink and be lost.
    sink.Pad();
}
