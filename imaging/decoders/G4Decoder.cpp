/*
 * Decodes a page image stored as separately coded Group 4 tiles of 512 by 512 pixels and returns a
 * requested region as a 1-bit bitmap, reduced by n/d. Loading copies the file into memory;
 * decoding a region walks the tile directory, and for tiles that meet the region the line decoder
 * turns code bits into run lengths and hands finished lines to the rasterizer, which paints the
 * black runs. The code tables are built once and shared. Begin must come before DecodeTile, and
 * the rasterizer counts lines itself from the tile's top, so lines must arrive in order.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/decoders/G4LineDecoder.h"
#include "imaging/decoders/ImageDecoder.h"
#include "imaging/decoders/MhTables.h"

namespace {

// The three VR values and the three VL values are consecutive because DecodeTile computes the
// offset from them: MODE_VR2 - MODE_V0 gives 2, MODE_VL3 - MODE_VL1 + 1 gives 3.
constexpr uint32_t MODE_END = 0, MODE_PASS = 1, MODE_HORIZONTAL = 2, MODE_V0 = 3, MODE_VR1 = 4, MODE_VR2 = 5,
                   MODE_VR3 = 6, MODE_VL1 = 7, MODE_VL2 = 8, MODE_VL3 = 9, MODE_EOL = 10, MODE_EXT = 11;
constexpr int TILE = 512;

// Mirrors a code so that its first transmitted bit lands in bit 0, where the accumulator holds the
// next bit. The code 001 (value 1, length 3) becomes 4.
uint32_t Reverse(uint32_t code, uint32_t length) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (code & (1u << (length - 1 - i))) r |= 1u << i;
    return r;
}

// Builds a table entry from a code written in transmission order: "011" gives mask 7, code 6 and
// length 3.
G4CODE FromBits(const char* bits, uint32_t value) {
    uint32_t length = uint32_t(std::strlen(bits));
    uint32_t msb = 0;
    for (uint32_t i = 0; i < length; ++i) msb = (msb << 1) | uint32_t(bits[i] == '1');
    return G4CODE{(1u << length) - 1, Reverse(msb, length), length, value};
}

// The lookups hold pointers into the lists, so the lists must be complete before Build runs; a
// later push_back could move the entries and leave the pointers dangling.
struct RegionTables {
    std::vector<G4CODE> modes, white, black, extended;
    G4CODE eol;
    const G4CODE* modeLookup[128];
    const G4CODE* whiteLookup[512];
    const G4CODE* blackLookup[8192];

    RegionTables() {
        modes = {
            FromBits("1", MODE_V0),        FromBits("010", MODE_VL1),    FromBits("001", MODE_HORIZONTAL),
            FromBits("011", MODE_VR1),     FromBits("0001", MODE_PASS),  FromBits("000010", MODE_VL2),
            FromBits("000011", MODE_VR2),  G4CODE{0x7F, 0, 0, MODE_END}, FromBits("0000010", MODE_VL3),
            FromBits("0000001", MODE_EXT), FromBits("0000011", MODE_VR3)};
        // The entry with mask 0 ends the list for Build, and is also what an index without a match
        // receives.
        modes.push_back(G4CODE{0, 0, 0, 0});
        eol = FromBits("000000000001", MODE_EOL);
        // Splits the run codes: those with index 91 to 103 go to the extended list, the lower ones
        // to the colour's own list, and those from 104 up are left out.
        auto runs = [](const T4Code* codes, int count, std::vector<G4CODE>& out, bool extendedOnly) {
            for (int i = 0; i < count; ++i) {
                int index = codes[i].index;
                bool extended = index >= 91 && index < 104;
                if (index >= 104 || extended != extendedOnly) continue;
                out.push_back(G4CODE{(1u << codes[i].length) - 1, Reverse(codes[i].code, codes[i].length),
                                     codes[i].length, uint32_t(kMhRunTable[index])});
            }
        };
        runs(kT4WhiteCodes, kT4WhiteCodeCount, white, false);
        runs(kT4BlackCodes, kT4BlackCodeCount, black, false);
        // The white list supplies the extended codes for both colours, since DecodeTile searches
        // this one list after either lookup.
        runs(kT4WhiteCodes, kT4WhiteCodeCount, extended, true);
        // Marks eight leading zero bits: length 0 together with mask 0xFF tells DecodeTile to
        // search the extended list. Build prefers the longer match, so a real code wins over this
        // marker.
        white.push_back(G4CODE{0xFF, 0, 0, 0});
        black.push_back(G4CODE{0xFF, 0, 0, 0});
        for (auto* t : {&white, &black, &extended}) t->push_back(G4CODE{0, 0, 0, 0});
        Build(modeLookup, 7, modes);
        Build(whiteLookup, 9, white);
        Build(blackLookup, 13, black);
    }

    // Gives each value of the next `bits` bits the longest code that matches its low end, so that
    // decoding takes one array access. In the 7-bit mode table the code "1" fills the 64 odd
    // indexes.
    static void Build(const G4CODE** lookup, int bits, const std::vector<G4CODE>& table) {
        for (uint32_t index = 0; index < (1u << bits); ++index) {
            const G4CODE* best = &table.back();
            bool found = false;
            for (const G4CODE& e : table) {
                if (e.mask == 0) break;
                if ((index & e.mask) == e.code && (!found || e.length >= best->length)) {
                    best = &e;
                    found = true;
                }
            }
            lookup[index] = best;
        }
    }
};

// The static is built on the first call, once even when threads race for it, and is read-only
// afterwards.
const RegionTables& Tables() {
    static const RegionTables tables;
    return tables;
}

// Reads a number stored low byte first, byte by byte, so p needs no alignment.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

bool CG4LineDecoder::Begin(const uint8_t* data, size_t size, int32_t x, int32_t y, int32_t width,
                           int32_t height, CRunSink* sink) {
    // A sink that refuses the tile leaves the decoder's state as it was.
    if (!sink || !sink->BeginTile(x, y, width, height)) return false;
    m_pSink = sink;
    m_pData = data;
    m_nSize = data ? size : 0;
    m_nNext = 0;
    m_nWidth = width;
    m_nHeight = height;
    Tables();
    // A translation chosen before Begin is kept; the default reverses the bits of a byte, for data
    // that starts at the most significant bit.
    if (!m_translate) Translation(false);
    m_ref.assign(size_t(width) + 2, 0);
    m_cur.assign(size_t(width) + 2, 0);
    // The line above the tile counts as white: one run of the full width. A V0 code at the start
    // of the first line therefore yields an entirely white line.
    m_ref[0] = uint16_t(width);
    m_nRefCount = 1;
    m_nRuns = 0;
    m_nRefIndex = 0;
    m_nLines = 0;
    m_acc = 0;
    m_nBits = 0;
    m_bOverflow = false;
    return true;
}

void CG4LineDecoder::Translation(bool identity) {
    static uint8_t same[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) same[i] = uint8_t(i);
        made = true;
    }
    m_translate = identity ? same : BitReversalTable();
}

// Adds bytes above the bits already held. Past the end of the data it supplies zeros but goes on
// counting m_nNext, which is how DecodeTile notices that the data ran out. The largest request is
// 13 bits, so at most 20 are held and the 32-bit accumulator cannot overflow.
void CG4LineDecoder::Refill(int bits) {
    while (m_nBits < bits) {
        uint8_t byte = m_nNext < m_nSize ? m_translate[m_pData[m_nNext]] : 0;
        ++m_nNext;
        m_acc |= uint32_t(byte) << m_nBits;
        m_nBits += 8;
    }
}

void CG4LineDecoder::Consume(int bits) {
    m_acc >>= bits;
    m_nBits -= bits;
}

// Stores the next run, joined with what pass codes left in m_nPending; m_a0 moves by `run` alone,
// because the pass code already moved it. For width 512 the array has 514 entries and at most 513
// are filled, which leaves room for the 0 that PutLine writes after an odd count.
bool CG4LineDecoder::Push(int32_t run) {
    // A damaged line holds no more runs than the array (width + 2).
    if (size_t(m_nRuns) + 1 >= m_cur.size()) {
        m_bOverflow = true;
        return false;
    }
    // A negative run, as when a VL code points left of m_a0, is stored as 0, while m_a0 still
    // follows the unclamped value.
    m_cur[size_t(m_nRuns++)] = uint16_t(std::clamp(run + m_nPending, 0, 65535));
    m_a0 += run;
    m_nPending = 0;
    return true;
}

void CG4LineDecoder::EndLine() {
    // A line that is too long loses runs from its end until it fits, and is then filled up to the
    // width.
    if (m_a0 > m_nWidth) {
        while (m_a0 > m_nWidth && m_nRuns > 0) m_a0 -= m_cur[size_t(--m_nRuns)];
        if (m_a0 < 0) m_a0 = 0;
        if (m_a0 < m_nWidth) {
            // An odd count means the next slot is black, so a 0 goes there first and the filling
            // lands in a white slot. With width 512, the runs 500 and 20 become 500, 0, 12.
            if (m_nRuns & 1) Push(0);
            Push(m_nWidth - m_a0);
        } else if (m_a0 > m_nWidth) {
            Push(m_nWidth);
            Push(0);
        }
    }
    // Stores the run still pending when a pass code reached the end of the line; otherwise it adds
    // a run of 0.
    Push(0);
    m_pSink->PutLine(m_cur.data(), m_nRuns);
    ++m_nLines;
    // The finished line becomes the reference for the next one. The sink was given this same
    // array, so it must not keep the pointer after PutLine returns.
    std::swap(m_cur, m_ref);
    m_nRefCount = size_t(m_nRuns);
    m_nRuns = 0;
    m_nRefIndex = 0;
    m_a0 = 0;
    m_nPending = 0;
}

// Tracks b1, the reference line's change, as a position, with m_nRefIndex naming the run that
// follows it. The colour is the lowest bit of m_nRuns: even means the next run is white, odd
// black.
void CG4LineDecoder::DecodeTile() {
    const RegionTables& t = Tables();
    m_b1 = int32_t(RefRun(0));
    m_nRefIndex = 1;
    while (!m_bOverflow) {
        // A line ends by position, not by a code, so this test comes before the next code is read.
        if (m_a0 >= m_nWidth) {
            EndLine();
            if (m_bOverflow) return;
            m_b1 = int32_t(RefRun(0));
            m_nRefIndex = 1;
            continue;
        }
        Refill(7);
        const G4CODE* e = t.modeLookup[m_acc & 0x7F];
        // Seven zero bits may be the start of the 12-bit end-of-line code, so twelve bits must be
        // present before the tile is taken as ended.
        Refill(12);
        if (e->length == 0 && (m_acc & t.eol.mask) == t.eol.code) e = &t.eol;
        if (e->length == 0) return;  // end of the tile's data, or a code that is not known
        Refill(int(e->length));
        // Moves b1 to the right of a0, two runs at a time so that the change keeps its colour.
        // While no run is stored it stays put: a reference line that begins with black has a first
        // run of 0, and b1 = 0 is then valid.
        auto advance = [&] {
            while (m_nRuns > 0 && m_a0 >= m_b1 && m_b1 < m_nWidth && m_nRefIndex < m_nRefCount) {
                m_b1 += int32_t(RefRun(m_nRefIndex) + RefRun(m_nRefIndex + 1));
                m_nRefIndex += 2;
            }
        };
        auto step = [&] { m_b1 += int32_t(RefRun(m_nRefIndex++)); };
        switch (e->value) {
            case MODE_PASS: {
                // The first step moves b1 to b2, the second to the next change of the wanted
                // colour. With reference runs 10, 5, 20 and a0 = 0, b1 goes from 10 to 15, 15
                // pixels become pending without a change of colour, and b1 ends at 35.
                advance();
                Consume(int(e->length));
                step();
                m_nPending += m_b1 - m_a0;
                m_a0 = m_b1;
                step();
                break;
            }
            case MODE_HORIZONTAL: {
                Consume(int(e->length));
                for (int run = 0; run < 2 && !m_bOverflow; ++run) {
                    bool black = m_nRuns & 1;
                    // Codes of 64 and more are added up until one below 64 closes the run; the
                    // guard bounds that chain in damaged data.
                    for (int guard = 0; guard < 64; ++guard) {
                        Refill(black ? 13 : 9);
                        const G4CODE* r =
                            black ? t.blackLookup[m_acc & 0x1FFF] : t.whiteLookup[m_acc & 0x1FF];
                        // A white lookup has asked for 9 bits, too few for the extended codes,
                        // hence the further Refill.
                        if (r->length == 0 && r->mask == 0xFF) {
                            Refill(12);
                            const G4CODE* x = &t.extended.back();
                            for (const G4CODE& c : t.extended)
                                if (c.mask && (m_acc & c.mask) == c.code) x = &c;
                            r = x;
                        }
                        m_nPending += int32_t(r->value);
                        m_a0 += int32_t(r->value);
                        Consume(int(r->length));
                        if (r->value < 64) break;
                    }
                    // m_a0 already includes these codes and any pass before them. After a pass of
                    // 15 from the line's start and codes for 64 and 6, both values are 85; m_a0
                    // drops to 0 and Push brings it back to 85.
                    int32_t pending = m_nPending;
                    m_a0 -= pending;  // Push adds nothing more: the accumulated run is stored as it is
                    m_nPending = 0;
                    Push(pending);
                }
                break;
            }
            case MODE_V0:
                // With reference runs 10, 5, 497 and a0 = 0, this stores a run of 10 and steps b1
                // to 15, the change back to white, since the next run has the other colour.
                advance();
                Push(m_b1 - m_a0);
                step();
                Consume(int(e->length));
                break;
            case MODE_VR1:
            case MODE_VR2:
            case MODE_VR3: {
                int32_t k = int32_t(e->value - MODE_V0);
                advance();
                Push(m_b1 + k - m_a0);
                step();
                Consume(int(e->length));
                break;
            }
            case MODE_VL1:
            case MODE_VL2:
            case MODE_VL3: {
                int32_t k = int32_t(e->value - MODE_VL1 + 1);
                advance();
                Push(m_b1 - k - m_a0);
                // The new a0 lies left of b1, so the change before b1 may still be ahead and must
                // be considered. With changes at 10 and 11 and b1 = 11, VL2 puts a0 at 9, and the
                // next b1 is 10. If that goes back too far, advance() corrects it at the next
                // code.
                if (m_nRefIndex > 0) m_b1 -= int32_t(RefRun(--m_nRefIndex));
                Consume(int(e->length));
                break;
            }
            case MODE_EOL:
                Consume(12);
                break;
            case MODE_EXT:
                Consume(7);
                Refill(3);
                Consume(3);
                break;
            default:
                return;
        }
        // The tile's data has long run out: what follows are zero bits, which end the tile.
        if (m_nNext > m_nSize + 8) return;
    }
}

// ---------------------------------------------------------------------------------------------------------

CRunRasterizer::CRunRasterizer(const IMG_RECT& source, int32_t n, int32_t d, BITMAPINFOHEADER* header,
                               uint8_t* bits)
    : m_source(source), m_n(n), m_d(d), m_pHeader(header), m_pBits(bits) {
    // Rounded as in PutLine, so that the region's first line falls on row 0.
    m_y0 = int32_t((int64_t(source.y) * n + d / 2) / d);
    m_nRowSize = DibRowSize(header->biWidth, 1);
}

bool CRunRasterizer::BeginTile(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_tileX = x;
    m_tileY = y;
    m_tileW = width;
    m_tileH = height;
    // The line number counts from the top of the page, not of the tile.
    m_nLine = y;
    return true;
}

void CRunRasterizer::PutLine(uint16_t* runs, int count) {
    const int32_t sx = m_source.x, sy = m_source.y, sw = m_source.dx, sh = m_source.dy;
    // Lines outside the region are counted but not drawn, which keeps the later ones in place.
    if (m_nLine < sy || m_nLine >= sy + sh) {
        ++m_nLine;
        return;
    }
    if (count & 1) runs[count] = 0;
    int32_t row = int32_t((int64_t(m_nLine) * m_n + m_d / 2) / m_d) - m_y0;
    if (row < 0 || row >= m_pHeader->biHeight) return;  // dropped; the line number stays
    ++m_nLine;
    // The bitmap is stored bottom-up, so row 0 is the last one in memory.
    uint8_t* out = m_pBits + size_t(m_nRowSize) * size_t(m_pHeader->biHeight - 1 - row);
    const int32_t limit = m_pHeader->biWidth;
    int32_t p = m_tileX;
    int pairs = (count + 1) / 2;
    const int valid = count + (count & 1);  // the runs, and the 0 stored after an odd count
    int i = 0;
    for (int walked = 0; walked < pairs && i + 1 < valid; ++walked) {
        p += runs[i];
        int32_t black = runs[i + 1];
        if (black == 0) {
            i += 1;
            continue;
        }
        i += 2;
        int32_t start = p, end = p + black;
        p = end;
        if (end <= sx) continue;
        // Runs come in order from left to right, so the rest of the line lies outside too.
        if (start >= sx + sw) break;
        start = std::max(start, sx);
        end = std::min(end, sx + sw);
        int32_t from = int32_t(int64_t(start - sx) * m_n / m_d), to = int32_t(int64_t(end - sx) * m_n / m_d);
        // Keeps thin strokes visible: at 1/4, black from 9 to 11 scales to 2 and 2, and is widened
        // to cover pixel 2.
        if (to == from) to = from + 1;
        from = std::max(from, 0);
        // Clipped after the widening, which could otherwise pass the right edge.
        to = std::min(to, limit);
        // Bits are set and not cleared, so lines that share a row combine their black pixels.
        for (int32_t x = from; x < to; ++x) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

// ---------------------------------------------------------------------------------------------------------

CG4Decoder::~CG4Decoder() {
    CloseFile();
    Release();
}

void CG4Decoder::Release() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
}

// Takes its own copy, so the caller may free `data` afterwards. The old image is released first
// and is gone even if the new one is refused.
bool CG4Decoder::LoadFromMemory(const uint8_t* data, size_t size) {
    Release();
    if (!data || size < 128) return false;
    uint32_t headerLength;
    std::memcpy(&headerLength, data, 4);
    if (headerLength != 128) return false;
    int32_t height = U16(data + 4);
    int32_t width = 8 * int32_t(U16(data + 6));
    // Rounded up, so a partly filled edge tile counts: a width of 1000 gives 2 columns.
    int32_t columns = (width + TILE - 1) / TILE, rows = (height + TILE - 1) / TILE;
    // The directory itself must lie inside the file; tile lengths are checked as they are used.
    if (128 + 4 * int64_t(columns) * rows > int64_t(size)) return false;
    m_pData = static_cast<uint8_t*>(std::malloc(size));
    if (!m_pData) return false;
    std::memcpy(m_pData, data, size);
    m_nSize = size;
    m_nWidth = width;
    m_nHeight = height;
    uint16_t dpi = U16(data + 38);
    // For example 51200 (0xC800) becomes 200, while 600 stays, because swapped it would be 22530.
    if (dpi > 400) {
        // Some writers store it the other way round; swap only when that gives a plausible resolution.
        auto swapped = uint16_t((dpi >> 8) | (dpi << 8));
        if (swapped > 0 && swapped <= 1200) dpi = swapped;
    }
    m_nResolution = dpi;
    m_nTileColumns = columns;
    m_nTileRows = rows;
    m_nDirectoryOffset = 128;
    m_nBitsPerPixel = 1;
    return true;
}

bool CG4Decoder::LoadFromFile(int fd) {
    Release();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 128 || st.st_size > (int64_t(1) << 31)) return false;
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    // pread may return less than asked for, so it repeats; a file that shrinks meanwhile ends in
    // failure. The descriptor's own position does not move.
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

// The descriptor stays with the object until CloseFile, even when loading fails.
bool CG4Decoder::OpenFile(const char* name) {
    CloseFile();
    if (!name) return false;
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    m_fd = fd;
    return LoadFromFile(fd);
}

void CG4Decoder::CloseFile() {
    if (m_fd > 0) ::close(m_fd);
    m_fd = 0;
}

bool CG4Decoder::SetRotation(int degrees) {
    bool changed = degrees != m_nRotation;
    m_nRotation = degrees;
    return changed;
}

bool CG4Decoder::GetInfoValue(int item, int32_t* value) {
    if (!value) return false;
    switch (item) {
        case IMG_INFO_WIDTH:
            *value = m_nWidth;
            return true;
        case IMG_INFO_HEIGHT:
            *value = m_nHeight;
            return true;
        case IMG_INFO_BITS:
            *value = 1;
            return true;
        case IMG_INFO_KIND:
            *value = IMG_KIND_G4;
            return true;
        case IMG_INFO_COLOURS:
            *value = 2;
            return true;
        // A file that states no resolution reports 200.
        case IMG_INFO_RESOLUTION:
            *value = m_nResolution ? m_nResolution : 200;
            return true;
        default:
            return false;
    }
}

bool CG4Decoder::GetInfoText(int item, char* text, size_t size) {
    const char* value = nullptr;
    switch (item) {
        case IMG_INFO_FORMAT:
            value = "JEDMICS C4";
            break;
        case IMG_INFO_COMPRESSION:
            value = "CCITT Group4 facsimile";
            break;
        case IMG_INFO_NONE:
            // Succeeds without touching `text`.
            return true;
        case IMG_INFO_SHORT_NAME:
            value = "C4/Group4";
            break;
        case IMG_INFO_DECODE_TIME:
        case IMG_INFO_DECODE_SPEED:
            value = "unavailable";
            break;
        default:
            return false;
    }
    if (text && size) std::snprintf(text, size, "%s", value);
    return true;
}

// r[1] is the region in the rotated view, r[0] the target whose size limits the bitmap. The pixels
// are decoded in the image's own orientation, and the result carries the angle for the caller to
// apply.
CImageDecoder* CG4Decoder::DecodeRegion(const IMG_RECTS* rects, int n, int d) {
    if (!rects || !m_pData || n <= 0 || d <= 0) return nullptr;
    IMG_RECT source = MapRectToImage(this, rects->r[1]);
    if (d < n) n = d = 1;  // never larger than the image region; the scaled copy enlarges
    int32_t w = std::max(0, std::min(rects->r[0].dx, rects->r[1].dx));
    int32_t h = std::max(0, std::min(rects->r[0].dy, rects->r[1].dy));
    // The sizes are those of the rotated view; a quarter turn exchanges them for the image's
    // orientation.
    if (m_nRotation == 90 || m_nRotation == 270) std::swap(w, h);
    int64_t bytes = int64_t(DibRowSize(w, 1)) * h;
    if (bytes > (int64_t(1) << 30)) return nullptr;
    size_t block = 48;
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, block + size_t(bytes) + 1));
    if (!header) return nullptr;
    header->biSize = 40;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biCompression = BI_RGB;
    header->biSizeImage = uint32_t(bytes);
    header->biClrUsed = 2;
    header->biClrImportant = 2;
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(header) + 40);
    // Index 0 is white, so the zeroed memory is already a blank page.
    table[0] = RGBQUAD{255, 255, 255, 0};
    table[1] = RGBQUAD{0, 0, 0, 0};
    uint8_t* bits = reinterpret_cast<uint8_t*>(header) + block;
    m_nTilesDecoded = 0;
    if (w > 0 && h > 0) {
        CRunRasterizer raster(source, n, d, header, bits);
        CG4LineDecoder lines;
        // The tiles' data follows the directory without a gap.
        size_t offset = size_t(m_nDirectoryOffset) + 4 * size_t(m_nTileColumns) * size_t(m_nTileRows);
        for (int32_t row = 0; row < m_nTileRows; ++row) {
            for (int32_t col = 0; col < m_nTileColumns; ++col) {
                const uint8_t* entry =
                    m_pData + m_nDirectoryOffset + 4 * (size_t(row) * m_nTileColumns + col);
                size_t length = U16(entry + 2);
                size_t start = std::min(offset, m_nSize);
                size_t available = std::min(length, m_nSize - start);  // a length past the end stops there
                // Added for skipped tiles too, since the directory gives lengths and the position
                // is their running sum.
                offset += length;
                IMG_RECT tile{col * TILE, row * TILE, TILE, TILE}, hit;
                IntersectRect(&hit, &tile, &source);
                if (hit.dx == 0 || hit.dy == 0) continue;
                if (lines.Begin(m_pData + start, available, tile.x, tile.y, TILE, TILE, &raster)) {
                    lines.DecodeTile();
                    ++m_nTilesDecoded;
                }
            }
        }
    }
    auto* result = new CDibDecoder;
    // When Attach fails the block still belongs to this method, which frees it.
    if (!result->Attach(header, nullptr, 1)) {
        std::free(header);
        delete result;
        return nullptr;
    }
    result->SetRotation(m_nRotation);
    return result;
}

bool CG4Decoder::Draw(IDibTarget* target, const IMG_RECTS* pairs, int count, int n, int d) {
    if (!pairs || count < 1) return false;
    CImageDecoder* region = DecodeRegion(pairs, n, d);
    if (!region) return false;
    // The region already starts at the wanted corner, so the source rectangle is taken from 0, 0.
    // The first pair alone is drawn, whatever `count` says.
    IMG_RECTS copy{{pairs[0].r[0], IMG_RECT{0, 0, pairs[0].r[0].dx, pairs[0].r[0].dy}}};
    bool ok = region->Render(target, &copy, 1);
    delete region;
    return ok;
}
