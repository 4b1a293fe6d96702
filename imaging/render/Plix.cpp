/*
 * Builds, reads, scales, inverts and draws packed bitmaps, each held as one memory block. The size
 * helpers work out from the header where the colour table ends and the pixel rows begin, and the
 * other routines rely on them for that. Reading goes in two steps: ReadDibHeader checks the header
 * and returns it with its table, then ReadDibFile enlarges that block and reads the rows behind
 * it. Scaling goes through StretchRows, either straight into a caller's bitmap or into a temporary
 * one that is then sent to a device and freed. The outcome of the last read is kept in the object,
 * so it must be asked for before the next read.
 */
#include "imaging/render/Plix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const BITMAPINFOHEADER* Info(const void* dib) {
    return static_cast<const BITMAPINFOHEADER*>(dib);
}

bool IsCore(const void* dib) {
    // A 12-byte header is the old core form, with 16-bit sizes and three-byte colour entries. Its
    // fields lie elsewhere than in the 40-byte header, so this test must come before any field
    // other than biSize is read.
    return Info(dib)->biSize == 12;
}

int BitCount(const void* dib) {
    return IsCore(dib) ? static_cast<const BITMAPCOREHEADER*>(dib)->bcBitCount : Info(dib)->biBitCount;
}

// Depths of 16, 24 and 32 bits give 0, meaning that the depth by itself implies no colour table.
uint32_t ColoursForBits(int bits) {
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

}  // namespace

// A non-zero biClrUsed wins over the depth. A 24-bit bitmap with biClrUsed 16 therefore has 64
// bytes of table before its rows, and ignoring them would shift the picture.
uint32_t CPlix::DibNumColors(const void* dib) {
    if (!dib) return 0;
    if (IsCore(dib)) return ColoursForBits(BitCount(dib));
    if (Info(dib)->biClrUsed) return Info(dib)->biClrUsed;
    return ColoursForBits(Info(dib)->biBitCount);
}

// In bytes: 256 colours take 768 with a core header and 1024 with the longer one.
uint32_t CPlix::PaletteSize(const void* dib) {
    if (!dib) return 0;
    return DibNumColors(dib) * (IsCore(dib) ? 3 : 4);
}

// Needs a real bitmap: PaletteSize accepts null, but biSize is read here without a test.
const uint8_t* DibBits(const void* dib) {
    return static_cast<const uint8_t*>(dib) + Info(dib)->biSize + CPlix::PaletteSize(dib);
}

// Makes header and colour table but leaves the pixels uninitialised, so the caller has to fill
// every row it shows. An 8-bit bitmap needs a source for its colours, taken in the order grey,
// colourTable, paletteEntries. Returns null for 4 bits, for empty sizes and for images above the
// limit.
void* CPlix::CreateDib(int bpp, int32_t width, int32_t height, bool grey, const RGBQUAD* colourTable,
                       const uint8_t* paletteEntries) {
    if (width <= 0 || height <= 0 || bpp == 4) return nullptr;
    if (bpp == 8 && !grey && !colourTable && !paletteEntries) return nullptr;
    uint32_t tableBytes = bpp == 1 ? 8 : bpp == 8 ? 1024 : 0;
    int64_t image = DibRowSize(width, bpp) * height;
    if (image > DIB_MAX_IMAGE_BYTES) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(40 + tableBytes + size_t(image)));
    if (!block) return nullptr;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = uint32_t(image);
    auto* table = reinterpret_cast<RGBQUAD*>(block + 40);
    // Index 0 is white and 1 is black, so a set bit is ink. The one-bit drawing code in the band
    // target relies on the same meaning.
    if (bpp == 1) {
        table[0] = RGBQUAD{255, 255, 255, 0};
        table[1] = RGBQUAD{0, 0, 0, 0};
    } else if (bpp == 8) {
        h.biClrUsed = 256;
        if (grey) {
            h.biClrImportant = 256;
            for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        } else if (colourTable) {
            h.biClrImportant = 167;
            std::memcpy(table, colourTable, 1024);
        } else {
            h.biClrImportant = 167;
            const uint8_t* e = paletteEntries + 4;  // version and count first
            // Entries are stored red first while RGBQUAD is blue first, hence the reversed order.
            // Entry 1 has its red at byte 8 of the buffer and its blue at byte 10.
            for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{e[4 * i + 2], e[4 * i + 1], e[4 * i], 0};
        }
    }
    // The header goes in last because its colour counts are only settled while the table is
    // filled.
    std::memcpy(block, &h, 40);
    return block;
}

// Copies nearest pixels, without blending, for 8 to 8, 8 to 24 and 24 to 24 bits; other pairs
// return 0. An 8 to 8 copy moves the indices as they are, so both tables must agree for the
// colours to stay right.
int32_t CPlix::StretchRows(void* destination, PLIX_RECT clip, PLIX_POINT origin, int32_t out_x, int32_t out_y,
                           int32_t out_w, int32_t out_h, const void* source, int32_t in_x, int32_t in_y,
                           int32_t in_w, int32_t in_h) {
    if (!destination || !source || out_w <= 0 || out_h <= 0 || in_w <= 0 || in_h <= 0) return 0;
    auto* dh = static_cast<BITMAPINFOHEADER*>(destination);
    const BITMAPINFOHEADER* sh = Info(source);
    if (IsCore(source) || IsCore(destination)) return 0;
    int db = dh->biBitCount, sb = sh->biBitCount;
    if ((db != 8 && db != 24) || (sb != 8 && sb != 24) || (sb == 24 && db == 8)) return 0;
    out_x -= origin.x;
    out_y -= origin.y;
    clip.left -= origin.x;
    clip.right -= origin.x;
    clip.top -= origin.y;
    clip.bottom -= origin.y;
    // Only the part that lies inside both bitmaps is touched.
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, dh->biWidth);
    clip.bottom = std::min(clip.bottom, dh->biHeight);
    // Destination over source: with out_w 50 and in_w 100 the factor is 0.5, so destination column
    // 10 reads source column in_x + 20.
    double xscale = double(out_w) / in_w, yscale = double(out_h) / in_h;
    int32_t dRow = DibRowSize(dh->biWidth, db), sRow = DibRowSize(sh->biWidth, sb);
    uint8_t* dbits = static_cast<uint8_t*>(destination) + 40 + PaletteSize(destination);
    const uint8_t* sbits = DibBits(source);
    const auto* stable = reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(source) + 40);
    int32_t walked = 0;
    for (int32_t k = 0; k < out_h; ++k) {
        int32_t i = out_y + k;
        if (i >= clip.bottom) break;
        // Counts the rows above the clip too. A stretch of 100 rows from 0 with a clip of 20 to 30
        // returns 30, though ten rows are copied; StretchDib uses it only as a zero test.
        ++walked;
        if (i < clip.top) continue;
        int32_t sy = in_y + int32_t(k / yscale);
        if (sy < 0 || sy >= sh->biHeight) continue;
        // Rows are stored bottom-up, so display row 0 is the last one in memory, in the
        // destination as well as in the source.
        uint8_t* drow = dbits + size_t(dRow) * size_t(dh->biHeight - 1 - i);
        const uint8_t* srow = sbits + size_t(sRow) * size_t(sh->biHeight - 1 - sy);
        for (int32_t n = 0; n < out_w; ++n) {
            int32_t j = out_x + n;
            if (j >= clip.right) break;
            if (j < clip.left) continue;
            int32_t sx = in_x + int32_t(n / xscale);
            if (sx < 0 || sx >= sh->biWidth) continue;
            if (sb == 8 && db == 8) {
                drow[j] = srow[sx];
            } else if (sb == 8) {
                const RGBQUAD& c = stable[srow[sx]];
                drow[3 * j] = c.rgbBlue;
                drow[3 * j + 1] = c.rgbGreen;
                drow[3 * j + 2] = c.rgbRed;
            } else {
                std::memcpy(drow + 3 * j, srow + 3 * sx, 3);
            }
        }
    }
    return walked;
}

// With lpdib_out the rows go straight into that bitmap and the device is ignored. Otherwise a
// temporary bitmap the size of the clipped part is filled and sent to the device. The clip is
// first cut to the output rectangle, and an empty remainder returns 0.
int32_t CPlix::StretchDib(IDibTarget* device, void* lpdib_out, PLIX_RECT clip, PLIX_POINT origin,
                          int32_t out_x, int32_t out_y, int32_t out_w, int32_t out_h, const void* source,
                          int32_t in_x, int32_t in_y, int32_t in_w, int32_t in_h) {
    if (!source || out_w <= 0 || out_h <= 0 || in_w <= 0 || in_h <= 0) return 0;
    clip.left = std::max(clip.left, out_x);
    clip.right = std::min(clip.right, out_x + out_w);
    clip.top = std::max(clip.top, out_y);
    clip.bottom = std::min(clip.bottom, out_y + out_h);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return 0;
    if (lpdib_out)
        return StretchRows(lpdib_out, clip, origin, out_x, out_y, out_w, out_h, source, in_x, in_y, in_w,
                           in_h);
    if (!device) return 0;
    int32_t w = clip.right - clip.left, h = clip.bottom - clip.top;
    void* temp = CreateDib(Info(source)->biBitCount, w, h, false, nullptr, m_pPaletteEntries);
    // CreateDib refuses 8 bits without colours, which happens when no palette entries are set. The
    // source's own table then takes their place.
    if (!temp && Info(source)->biBitCount == 8)
        temp = CreateDib(8, w, h, false,
                         reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(source) + 40), nullptr);
    if (!temp) return 0;
    // Taking the clip's corner as origin makes pixel (0, 0) of the temporary bitmap show the
    // clip's top left pixel.
    PLIX_POINT corner{clip.left, clip.top};
    int32_t rows =
        StretchRows(temp, clip, corner, out_x, out_y, out_w, out_h, source, in_x, in_y, in_w, in_h);
    int32_t result =
        rows ? SetDibToDevice(device, clip.left - origin.x, clip.top - origin.y, w, h, temp, 0, 0) : 0;
    std::free(temp);
    return result;
}

// Source and target have the same size, so nothing is scaled. The result is 1 even if the device
// or the bitmap is null.
int CPlix::SetDibToDevice(IDibTarget* device, int32_t x, int32_t y, int32_t width, int32_t lines,
                          const void* dib, int32_t sourceX, int32_t sourceY) {
    if (device && dib)
        device->StretchDib(IMG_RECT{x, y, width, lines}, Info(dib), DibBits(dib),
                           IMG_RECT{sourceX, sourceY, width, lines});
    return 1;
}

// Compares by the sum of the three channel differences. The start value 765 is 3 x 255, the
// largest sum possible, and among equally near entries the first wins. The table must hold 256
// entries.
int CPlix::NearestPaletteIndex(COLORREF colour, const RGBQUAD* table) {
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int best = 765, bestIndex = 0;
    for (int i = 0; i < 256; ++i) {
        int d =
            std::abs(r - table[i].rgbRed) + std::abs(g - table[i].rgbGreen) + std::abs(b - table[i].rgbBlue);
        if (d < best) {
            best = d;
            bestIndex = i;
            if (d == 0) break;
        }
    }
    return bestIndex;
}

// Flips the pixel bits and leaves the colour table alone. Padding bits are flipped too, which does
// not show.
int CPlix::InvertMonoDib(void* dib) {
    if (!dib || IsCore(dib) || Info(dib)->biBitCount != 1) return 0;
    const BITMAPINFOHEADER* h = Info(dib);
    auto* bits = const_cast<uint8_t*>(DibBits(dib));
    size_t bytes = size_t(DibRowSize(h->biWidth, 1)) * size_t(std::abs(h->biHeight));
    for (size_t i = 0; i < bytes; ++i) bits[i] = uint8_t(~bits[i]);
    return 1;
}

// Reads in pieces of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464. A short read
// gives 0, but so does a length of 0, so callers must tell the two apart.
uint32_t CPlix::ReadHuge(FILE* file, void* buffer, uint32_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = std::min<uint32_t>(32768, length - done);
        if (std::fread(out + done, 1, piece, file) != piece) return 0;
        done += piece;
    }
    return length;
}

// Returns 0 as soon as a piece is not fully written; the pieces before it may already be in the
// file.
uint32_t CPlix::WriteHuge(FILE* file, const void* buffer, uint32_t length) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = std::min<uint32_t>(32768, length - done);
        if (std::fwrite(in + done, 1, piece, file) != piece) return 0;
        done += piece;
    }
    return length;
}

// Returns null so that a caller can record the reason and leave in one statement. It frees
// nothing; blocks and files must be released before.
void* CPlix::Refuse(int result, const std::string& text) {
    m_nReadResult = result;
    m_strReadError = text;
    return nullptr;
}

// Accepts a stream that stands at a "BM" file header or directly at the bitmap header. The block
// returned has a 40-byte header and four-byte colour entries but no rows, and the stream is left
// where the rows start.
void* CPlix::ReadDibHeader(FILE* file) {
    m_nReadResult = PLIX_READ_UNREAD;
    m_strReadError.clear();
    if (!file) return nullptr;
    long start = std::ftell(file);
    uint8_t fileHeader[14];
    long bitsOffset = -1;
    if (std::fread(fileHeader, 1, 14, file) == 14 && fileHeader[0] == 'B' && fileHeader[1] == 'M') {
        uint32_t off;
        std::memcpy(&off, fileHeader + 10, 4);
        bitsOffset = long(off);
    } else {
        std::fseek(file, start, SEEK_SET);
    }
    BITMAPINFOHEADER h{};
    long headerAt = std::ftell(file);
    // Twelve bytes are enough, since a core header has no more. Reading 40 may then run into its
    // colour table, which is why the core branch seeks back.
    if (std::fread(&h, 1, 40, file) < 12) return nullptr;
    const bool core = h.biSize == 12;
    if (core) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, &h, 12);
        h = BITMAPINFOHEADER{};
        h.biSize = 40;
        h.biWidth = core.bcWidth;
        h.biHeight = core.bcHeight;
        h.biPlanes = core.bcPlanes;
        h.biBitCount = core.bcBitCount;
        h.biClrUsed = h.biClrImportant = ColoursForBits(core.bcBitCount);
        std::fseek(file, headerAt + 12, SEEK_SET);  // back to the end of the core header
    } else if (h.biSize != 40) {
        return nullptr;
    }
    // A broken header never sizes an allocation or leads to reading past the rows.
    if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > 1 << 20 ||
        h.biHeight > 1 << 20 || h.biPlanes != 1)
        return nullptr;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 &&
        h.biBitCount != 32 && h.biBitCount != 16)
        return nullptr;
    // Multiplied out in 64 bits: a declared size that wraps in 32 bits would leave an empty pixel block.
    const int64_t imageBytes = DibRowSize(h.biWidth, h.biBitCount) * h.biHeight;
    if (imageBytes > DIB_MAX_IMAGE_BYTES)
        return Refuse(PLIX_READ_TOO_LARGE, "the bitmap declares " + std::to_string(h.biWidth) + " x " +
                                               std::to_string(h.biHeight) + " pixels of " +
                                               std::to_string(h.biBitCount) +
                                               " bits, more than an image may hold");
    h.biSizeImage = uint32_t(imageBytes);
    uint32_t maxColours = ColoursForBits(h.biBitCount);
    if (h.biClrUsed == 0) h.biClrUsed = maxColours;
    // Without a table implied by the depth up to 256 entries are accepted; otherwise the depth
    // sets the limit, so a 4-bit image declaring 17 is refused.
    if (h.biClrUsed > (maxColours ? maxColours : 256)) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(40 + 4 * size_t(h.biClrUsed)));
    if (!block) return nullptr;
    std::memcpy(block, &h, 40);
    size_t entry = core ? 3 : 4;
    if (h.biClrUsed && std::fread(block + 40, entry, h.biClrUsed, file) != h.biClrUsed) {
        std::free(block);
        return nullptr;
    }
    if (core) {
        // Widen the three-byte entries in place, from the last one down.
        for (int64_t i = int64_t(h.biClrUsed) - 1; i >= 0; --i) {
            uint8_t* from = block + 40 + 3 * i;
            uint8_t* to = block + 40 + 4 * i;
            // The three bytes are held in locals because source and target overlap: entry 1 is
            // read from offset 43 and written from offset 44.
            uint8_t b = from[0], g = from[1], r = from[2];
            to[0] = b;
            to[1] = g;
            to[2] = r;
            to[3] = 0;
        }
    }
    // The offset counts from the file header, not from the start of the stream, so a bitmap that
    // begins later in the stream is read correctly.
    if (bitsOffset >= 0) std::fseek(file, start + bitsOffset, SEEK_SET);
    m_nReadResult = PLIX_READ_OK;
    return block;
}

void* CPlix::ReadDibFile(const char* name) {
    m_nReadResult = PLIX_READ_UNREAD;
    m_strReadError.clear();
    if (!name) return nullptr;
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    void* header = ReadDibHeader(file);
    if (!header) {
        std::fclose(file);
        return nullptr;
    }
    const auto* h = Info(header);
    // The rows must be in the file before a block is grown for them.
    long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    // Checked before the block grows, so a small file that declares a huge image costs no large
    // allocation.
    if (at < 0 || end < at || int64_t(h->biSizeImage) > int64_t(end - at)) {
        std::free(header);
        std::fclose(file);
        return Refuse(PLIX_READ_SHORT, "the bitmap declares more pixel data than the file holds");
    }
    size_t head = 40 + PaletteSize(header);
    auto* block = static_cast<uint8_t*>(std::realloc(header, head + h->biSizeImage));
    // A failed realloc leaves the old block alive, so it is freed here. After a successful one the
    // header pointer and h may be stale, and the code below reads through block instead.
    if (!block) {
        std::free(header);
        std::fclose(file);
        return nullptr;
    }
    if (ReadHuge(file, block + head, Info(block)->biSizeImage) == 0 && Info(block)->biSizeImage != 0) {
        std::free(block);
        std::fclose(file);
        return nullptr;
    }
    std::fclose(file);
    return block;
}

// The turned copy is a new block with width and height exchanged, so its own sizes are used for
// drawing, and it is freed here.
int CPlix::CreateRotatedBitmap(IDibTarget* device, const void* dib, int32_t x, int32_t y, int direction) {
    if (!device || !dib || IsCore(dib)) return 0;
    const BITMAPINFOHEADER* h = Info(dib);
    IMG_RECT whole{0, 0, h->biWidth, h->biHeight};
    int degrees = direction == 3 ? 90 : 270;
    BITMAPINFOHEADER* turned = MakeRotatedDib(whole, degrees, DibBits(dib), h);
    if (!turned) return 0;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(turned) + DibHeaderBlockSize(turned);
    device->StretchDib(IMG_RECT{x, y, turned->biWidth, turned->biHeight}, turned, bits,
                       IMG_RECT{0, 0, turned->biWidth, turned->biHeight});
    std::free(turned);
    return 1;
}
