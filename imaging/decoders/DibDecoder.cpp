/*
 * Loads an uncompressed bitmap from a file descriptor or attaches one already in memory, answers
 * questions about it, and paints it through a target or straight into another bitmap's bytes.
 * LoadFromFile and Attach both start with Release and finish by deriving the channel masks and
 * caching the size, which the pixel and drawing methods then use. Rows are stored bottom-up while
 * callers count from the top, so row addresses are flipped throughout. Two flags, borrowed and
 * packed, record who owns the memory and whether the bits share the header's block; Release
 * depends on both.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/decoders/ImageDecoder.h"

namespace {

// The table follows the 40-byte header directly, except with BI_BITFIELDS, where three 4-byte
// masks come first and push it to offset 52.
RGBQUAD* ColourTable(BITMAPINFOHEADER* h) {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(h) +
                                      (h->biCompression == BI_BITFIELDS ? 52 : 40));
}

// Loops because pread may deliver fewer bytes than asked. End of file counts as failure, and the
// buffer may then be partly filled. The descriptor's own position is not moved.
bool ReadAt(int fd, int64_t offset, void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = ::pread(fd, out, count, off_t(offset));
        if (n <= 0) return false;
        out += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}

// The leftmost pixel is the high bit of its byte: x = 10 gives byte 1 and mask 0x80 >> 2 = 0x20.
// Neighbouring bits are kept.
void SetBitOn(uint8_t* row, int32_t x) {
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Cuts the value to fit, terminator included. A null or zero-sized buffer is skipped silently, so
// callers still report success.
void WriteText(char* text, size_t size, const char* value) {
    if (text && size) std::snprintf(text, size, "%s", value);
}

}  // namespace

CDibDecoder::~CDibDecoder() {
    Release();
}

// Borrowed pointers are dropped before the calls to free, which do nothing on null. Whatever this
// object owns must therefore come from malloc or calloc.
void CDibDecoder::Release() {
    if (m_bBorrowed) {
        m_pHeader = nullptr;
        m_pBits = nullptr;
        m_bBorrowed = false;
    }
    std::free(m_pHeader);
    m_pHeader = nullptr;
    // Packed bits lie inside the header's block, which has just been freed, so freeing them
    // separately would hand free an address it never gave out.
    if (m_bPacked) {
        m_pBits = nullptr;
        m_bPacked = false;
    }
    std::free(m_pBits);
    m_pBits = nullptr;
    m_nWidth = m_nHeight = 0;
    m_rotatedBounds = IMG_RECT{0, 0, 0, 0};
    m_display = IMG_RECT{0, 0, 0, 0};
}

// Finds where each colour channel sits in a pixel, for GetPixel. The default 16-bit layout is
// 5-5-5: green's mask 0x03E0 gives shift 5 and width 5. m_pHeader must be set before the call.
void CDibDecoder::DeriveMasks() {
    std::memset(m_masks, 0, sizeof(m_masks));
    if (!m_pHeader) return;
    if (m_pHeader->biCompression == BI_BITFIELDS) {
        std::memcpy(m_masks, reinterpret_cast<uint8_t*>(m_pHeader) + 40, 12);
    } else if (m_pHeader->biBitCount == 16) {
        m_masks[0] = 0x7C00;
        m_masks[1] = 0x03E0;
        m_masks[2] = 0x001F;
    }
    for (int i = 0; i < 3; ++i) {
        // Counting trailing zeros of 0 is undefined, so an absent mask gets shift 0.
        m_shifts[i] = m_masks[i] ? __builtin_ctz(m_masks[i]) : 0;
        m_widths[i] = __builtin_popcount(m_masks[i]);
    }
}

// Null bits mean that the pixels follow the header and its table in one block. With owns zero the
// caller must keep the memory alive; otherwise Release frees it.
bool CDibDecoder::Attach(BITMAPINFOHEADER* header, uint8_t* bits, int owns) {
    Release();
    if (!header) return false;
    m_pHeader = header;
    if (bits) {
        m_pBits = bits;
    } else {
        m_bPacked = true;
        m_pBits = reinterpret_cast<uint8_t*>(header) + DibHeaderBlockSize(header);
    }
    if (!IsValid()) {
        // The pointers are dropped without freeing, so after a refusal the memory stays with the
        // caller even when owns was set.
        m_pHeader = nullptr;
        m_pBits = nullptr;
        m_bPacked = false;
        return false;
    }
    m_bBorrowed = owns == 0;
    DeriveMasks();
    m_nWidth = header->biWidth;
    m_nHeight = header->biHeight;
    m_nBitsPerPixel = header->biPlanes * header->biBitCount;
    UpdateRotatedSize();
    return true;
}

// Reads the file header, the information header, the pixels and then the table. Since Release runs
// first, a false return leaves the decoder empty, not holding the previous picture.
bool CDibDecoder::LoadFromFile(int fd) {
    Release();
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    int64_t fileSize = st.st_size;
    uint8_t fileHeader[14];
    BITMAPINFOHEADER info;
    if (!ReadAt(fd, 0, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return false;
    if (!ReadAt(fd, 14, &info, 40)) return false;
    uint32_t bitsOffset;
    std::memcpy(&bitsOffset, fileHeader + 10, 4);
    // Every size a broken file states is checked before it sizes an allocation or a read.
    if (info.biSize < 40 || info.biWidth <= 0 || info.biHeight <= 0 || info.biWidth > 1 << 20 ||
        info.biHeight > 1 << 20 || info.biPlanes != 1)
        return false;
    if (info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4) {
        m_strError = "Run-length compressed bitmaps are not supported.";
        return false;
    }
    if (info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS) return false;
    int bpp = info.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // A table may not claim more entries than the pixels can index: at most 16 for 4 bits. Zero
    // passes.
    if (bpp <= 8 && info.biClrUsed > (1u << bpp)) return false;
    // Computed in 64 bits, because the largest accepted width and height multiply far beyond 32.
    int64_t imageSize = int64_t(DibRowSize(info.biWidth, bpp)) * info.biHeight;
    // The two headers take 14 + 40 = 54 bytes, so pixels cannot start earlier. The offset is
    // compared with the file size first, which keeps the subtraction from going negative.
    if (bitsOffset < 54 || bitsOffset > fileSize || imageSize > fileSize - bitsOffset) return false;
    info.biSizeImage = uint32_t(imageSize);
    auto* bits = static_cast<uint8_t*>(std::malloc(size_t(imageSize)));
    if (!bits || !ReadAt(fd, bitsOffset, bits, size_t(imageSize))) {
        std::free(bits);
        return false;
    }
    size_t block = DibHeaderBlockSize(&info);
    // Room for a full table whatever the header claims, so any 8-bit index finds an entry.
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, std::max<size_t>(block, 52 + 1024)));
    if (!header) {
        std::free(bits);
        return false;
    }
    std::memcpy(header, &info, 40);
    size_t table = block - 40;
    // The table may not run into the pixels: a bits offset of 118 leaves 64 bytes, or 16 entries.
    // Entries that are not read stay zero from calloc.
    if (table > bitsOffset - 54u) table = bitsOffset - 54u;
    if (table > 1024) table = 1024;
    // A failed table read does not fail the load; it counts as having no table.
    if (table && !ReadAt(fd, 54, reinterpret_cast<uint8_t*>(header) + 40, table)) table = 0;
    // Records the entries really read in place of the file's claim, so 64 bytes become 16.
    if (info.biCompression == BI_RGB && bpp <= 8) header->biClrUsed = uint32_t(table / 4);
    // Without a table, a 1-bit picture gets white for index 0 and black for index 1.
    if (bpp == 1 && table == 0) {
        RGBQUAD* t = ColourTable(header);
        t[0] = RGBQUAD{255, 255, 255, 0};
        t[1] = RGBQUAD{0, 0, 0, 0};
        header->biClrUsed = 2;
    }
    m_pHeader = header;
    m_pBits = bits;
    DeriveMasks();
    m_nWidth = header->biWidth;
    m_nHeight = header->biHeight;
    m_nBitsPerPixel = header->biPlanes * header->biBitCount;
    UpdateRotatedSize();
    return true;
}

// Returns whether the angle differs from the previous one. Render reads the angle on each call, so
// the next draw uses it.
bool CDibDecoder::SetRotation(int degrees) {
    bool changed = degrees != m_nRotation;
    m_nRotation = degrees;
    return changed;
}

// Changes one of the two colours of a 1-bit picture and returns the old one; the 0 returned on
// refusal is also the value of black. Entry 1 is the ink that CopyScaled paints with. For a
// borrowed bitmap this writes into the caller's header.
COLORREF CDibDecoder::SetColor(int index, COLORREF colour) {
    if (!IsValid() || m_pHeader->biBitCount != 1 || (index != 0 && index != 1)) return 0;
    RGBQUAD& e = ColourTable(m_pHeader)[index];
    COLORREF old = RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
    e.rgbRed = uint8_t(colour);
    e.rgbGreen = uint8_t(colour >> 8);
    e.rgbBlue = uint8_t(colour >> 16);
    return old;
}

// Answers from the header alone; on false the output is left untouched.
bool CDibDecoder::GetInfoValue(int item, int32_t* value) {
    if (!m_pHeader || !value) return false;
    switch (item) {
        case IMG_INFO_WIDTH:
            *value = m_pHeader->biWidth;
            return true;
        case IMG_INFO_HEIGHT:
            *value = m_pHeader->biHeight;
            return true;
        case IMG_INFO_BITS:
            *value = m_pHeader->biPlanes * m_pHeader->biBitCount;
            return true;
        case IMG_INFO_KIND:
            *value = IMG_KIND_DIB;
            return true;
        case IMG_INFO_COLOURS:
            *value = int32_t(m_pHeader->biClrUsed);
            return true;
        default:
            return false;
    }
}

// True means the item is known, not that text was written: IMG_INFO_NONE leaves the buffer as it
// was.
bool CDibDecoder::GetInfoText(int item, char* text, size_t size) {
    char buffer[64];
    switch (item) {
        case IMG_INFO_FORMAT:
            WriteText(text, size, "Microsoft Windows Bitmap (DIB)");
            return true;
        case IMG_INFO_COMPRESSION: {
            uint32_t c = m_pHeader ? m_pHeader->biCompression : 0;
            WriteText(text, size,
                      c == BI_RLE8   ? "Run Length Encoded (RLE8)"
                      : c == BI_RLE4 ? "Run Length Encoded (RLE4)"
                                     : "none");
            return true;
        }
        case IMG_INFO_NONE:
            return true;
        case IMG_INFO_SHORT_NAME:
            WriteText(text, size, "DIB");
            return true;
        case IMG_INFO_DECODE_TIME:
            if (m_nDecodeMicros == 0) {
                WriteText(text, size, "unavailable");
            } else {
                // Whole seconds, then milliseconds cut off rather than rounded: 1234567
                // microseconds print as "1.234s".
                std::snprintf(buffer, sizeof(buffer), "%ld.%03lds", long(m_nDecodeMicros / 1000000),
                              long(m_nDecodeMicros / 1000 % 1000));
                WriteText(text, size, buffer);
            }
            return true;
        case IMG_INFO_DECODE_SPEED:
            if (m_nDecodeMicros == 0) {
                WriteText(text, size, "unavailable");
            } else {
                // Multiplying by 1000 turns pixels per microsecond into pixels per millisecond:
                // 480000 pixels in 2000 microseconds give 240000. The zero case above avoids a
                // division by zero.
                std::snprintf(buffer, sizeof(buffer), "%g pel/ms",
                              double(m_nPixelsDrawn) * 1000.0 / double(m_nDecodeMicros));
                WriteText(text, size, buffer);
            }
            return true;
        default:
            return false;
    }
}

// Handles 8, 16 and 24 bits and returns false for other depths. Any output pointer may be null,
// and 24-bit pixels leave the index untouched because they have none.
bool CDibDecoder::GetPixel(int x, int y, int* index, int* red, int* green, int* blue) {
    if (!IsValid() || x < 0 || y < 0 || x >= m_rotatedBounds.dx || y >= m_rotatedBounds.dy || x >= m_nWidth ||
        y >= m_nHeight)
        return false;
    int bpp = m_pHeader->biBitCount;
    int32_t rowSize = DibRowSize(m_nWidth, bpp);
    // In a picture 100 rows high, y = 0 reads stored row 99.
    const uint8_t* row = m_pBits + size_t(rowSize) * size_t(m_nHeight - 1 - y);
    auto put = [](int* out, int v) {
        if (out) *out = v;
    };
    if (bpp == 8) {
        int i = row[x];
        const RGBQUAD& e = ColourTable(m_pHeader)[i];
        put(index, i);
        put(red, e.rgbRed);
        put(green, e.rgbGreen);
        put(blue, e.rgbBlue);
        return true;
    }
    if (bpp == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        put(index, v);
        int* outs[3] = {red, green, blue};
        // Each channel is moved down to bit 0 and then up to fill 8 bits from the top. A full
        // 5-bit value of 31 becomes 31 << 3 = 248, as the low bits stay zero.
        for (int c = 0; c < 3; ++c) put(outs[c], int(((v & m_masks[c]) >> m_shifts[c]) << (8 - m_widths[c])));
        return true;
    }
    if (bpp == 24) {
        put(blue, row[3 * x]);
        put(green, row[3 * x + 1]);
        put(red, row[3 * x + 2]);
        return true;
    }
    return false;
}

// Paints the set bits of a 1-bit picture in its ink colour, at equal size or enlarged. The first
// rectangle is the destination and the second the source, both measured from the top. Returns 0
// before anything is written when the request is refused.
int CDibDecoder::CopyScaled(BITMAPINFOHEADER* dh, uint8_t* dbits, const IMG_RECTS* rects, int, int) {
    if (!IsValid() || !dbits || !dh || !rects) return 0;
    const IMG_RECT& d = rects->r[0];
    const IMG_RECT& s = rects->r[1];
    if (d.dx < s.dx || d.dy < s.dy) return 0;
    if (s.x < 0 || s.y < 0 || d.x < 0 || d.y < 0 || s.dx <= 0 || s.dy <= 0) return 0;
    // The sums are widened so that a large position plus size cannot wrap round and pass the test.
    if (int64_t(s.x) + s.dx > m_nWidth || int64_t(s.y) + s.dy > m_nHeight ||
        int64_t(d.x) + d.dx > dh->biWidth || int64_t(d.y) + d.dy > dh->biHeight)
        return 0;
    bool scaled = d.dx > s.dx || d.dy > s.dy;
    // Packs source depth, destination depth and scaling into one number. A 1-bit source
    // contributes 64; destinations of 1, 8 and 24 bits add 2, 16 and 48, and scaling adds 1. The
    // accepted keys therefore allow enlargement into 1 and 24 bits, but 8 bits only at equal size.
    int key = ((m_nBitsPerPixel * 64) & 0x7FF) | ((dh->biBitCount * 2) & 0x3F) | (scaled ? 1 : 0);
    if (key != 66 && key != 67 && key != 80 && key != 112 && key != 113) return 0;
    const RGBQUAD ink = ColourTable(m_pHeader)[1];
    uint8_t index = 0;
    if (dh->biBitCount == 8) {
        // A count of zero stands for a full table of 256. The search takes the first entry with
        // exactly the ink's colour.
        uint32_t used = dh->biClrUsed ? dh->biClrUsed : 256;
        const RGBQUAD* table = ColourTable(dh);
        uint32_t i = 0;
        while (i < used && !(table[i].rgbRed == ink.rgbRed && table[i].rgbGreen == ink.rgbGreen &&
                             table[i].rgbBlue == ink.rgbBlue))
            ++i;
        index = uint8_t(i);
    }
    int32_t srcRow = DibRowSize(m_nWidth, 1), dstRow = DibRowSize(dh->biWidth, dh->biBitCount);
    // Row k counts down from the top of the source rectangle: with height 100 and s.y = 10, k = 0
    // is stored row 89.
    auto srcLine = [&](int32_t k) { return m_pBits + size_t(srcRow) * size_t(m_nHeight - s.y - k - 1); };
    auto dstLine = [&](int32_t y) { return dbits + size_t(dstRow) * size_t(dh->biHeight - y - 1); };
    auto write = [&](uint8_t* row, int32_t x) {
        switch (dh->biBitCount) {
            case 1:
                SetBitOn(row, x);
                break;
            case 8:
                row[x] = index;
                break;
            default:
                row[3 * x] = ink.rgbBlue;
                row[3 * x + 1] = ink.rgbGreen;
                row[3 * x + 2] = ink.rgbRed;
        }
    };
    if (!scaled) {
        for (int32_t k = 0; k < s.dy; ++k) {
            const uint8_t* sr = srcLine(k);
            uint8_t* dr = dstLine(d.y + k);
            for (int32_t i = 0; i < s.dx; ++i)
                if ((sr[(s.x + i) >> 3] >> (7 - ((s.x + i) & 7))) & 1) write(dr, d.x + i);
        }
        return 1;
    }
    for (int32_t k = s.dy - 1; k >= 0; --k) {
        const uint8_t* sr = srcLine(k);
        // Integer division splits the height into adjoining bands without gaps: 3 rows stretched
        // to 7 cover rows 0-1, 2-3 and 4-6. Since shrinking was refused, every band has at least
        // one row. Columns are split the same way below.
        int32_t first = d.y + int32_t(int64_t(k) * d.dy / s.dy);
        int32_t last = d.y + int32_t(int64_t(k + 1) * d.dy / s.dy) - 1;
        uint8_t* dr = dstLine(first);
        for (int32_t i = 0; i < s.dx; ++i) {
            if (!((sr[(s.x + i) >> 3] >> (7 - ((s.x + i) & 7))) & 1)) continue;
            int32_t from = int32_t(int64_t(i) * d.dx / s.dx), to = int32_t(int64_t(i + 1) * d.dx / s.dx) - 1;
            for (int32_t x = from; x <= to; ++x) write(dr, d.x + x);
        }
        // The finished row is repeated below it, over the rectangle's span only.
        for (int32_t y = first + 1; y <= last; ++y) {
            uint8_t* copy = dstLine(y);
            // The copy carries over what the first row held under unset source bits too, so the
            // rest of the band repeats that background instead of keeping its own.
            if (dh->biBitCount == 24) {
                std::memcpy(copy + 3 * d.x, dr + 3 * d.x, size_t(d.dx) * 3);
            } else {
                // Goes bit by bit because the span may begin or end inside a byte whose other
                // pixels must survive. Clearing is needed as well as setting for an exact repeat.
                for (int32_t x = d.x; x < d.x + d.dx; ++x) {
                    bool on = (dr[x >> 3] >> (7 - (x & 7))) & 1;
                    if (on)
                        copy[x >> 3] |= uint8_t(0x80 >> (x & 7));
                    else
                        copy[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
                }
            }
        }
    }
    return 1;
}

// The first rectangle of a pair is the place on the target, the second the part of the picture. A
// pair whose rotated copy cannot be made is skipped and the result is still true.
bool CDibDecoder::Render(IDibTarget* target, const IMG_RECTS* pairs, int count) {
    if (!IsValid() || !target || !pairs) return false;
    for (int i = 0; i < count; ++i) {
        IMG_RECT src = MapRectToImage(this, pairs[i].r[1]);
        if (m_nRotation == 0) {
            // The source rectangle is turned to count from the bottom row: with height 100, bounds
            // starting at 0, src.y = 10 and src.dy = 20, it starts at 70.
            IMG_RECT flipped{src.x, m_nHeight - m_rotatedBounds.y - src.y - src.dy, src.dx, src.dy};
            target->StretchDib(pairs[i].r[0], m_pHeader, m_pBits, flipped);
        } else {
            BITMAPINFOHEADER* turned = MakeRotatedDib(src, m_nRotation, m_pBits, m_pHeader);
            if (!turned) continue;
            // The rotated copy is a single block with its bits behind the header and table. It is
            // freed right after drawing, so the target must not keep the pointers.
            const uint8_t* bits = reinterpret_cast<const uint8_t*>(turned) + DibHeaderBlockSize(turned);
            target->StretchDib(pairs[i].r[0], turned, bits,
                               IMG_RECT{0, 0, turned->biWidth, turned->biHeight});
            std::free(turned);
        }
    }
    return true;
}

// The pixel count is the whole picture's, whatever the rectangles covered or Render returned;
// GetInfoText uses it for the speed.
bool CDibDecoder::Draw(IDibTarget* target, const IMG_RECTS* pairs, int count, int, int) {
    bool ok = Render(target, pairs, count);
    m_nPixelsDrawn = int64_t(m_nWidth) * m_nHeight;
    return ok;
}
