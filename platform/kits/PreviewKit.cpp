/*
 * Loads, reduces and writes one-bit pages, keeping them packed at eight pixels a byte from end to
 * end. A page is decoded by libtiff straight into the rows of a CKitBilevelImage and brought to
 * one form, 1 = black with white padding, which the block counters then rely on. The reduction
 * picks a counter by factor, gathers the black pixels of one row of blocks at a time and compares
 * each sum with a single limit. CKitPreviewWriter must be used in the order Open, AddPage for each
 * promised page, then Commit. Failures come back as codes, and a failed load leaves its image
 * empty.
 */
#include "platform/kits/PreviewKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffReader.h"
#include "platform/kits/TiffWriter.h"

namespace {

// A page of more pixels than this is refused before anything is decoded (about 1 GB packed).
constexpr std::uint64_t kMaxBilevelPixels = 8ull * 1024 * 1024 * 1024;

// The table is built on the first call and shared afterwards. Each entry is its lowest bit plus
// the entry for the value halved, so the loop must run upwards: t[13] = 1 + t[6] = 1 + 2 = 3.
const std::array<std::uint8_t, 256>& BitCounts() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i & 1) + t[i / 2]);
        return t;
    }();
    return table;
}

// Black pixels among bits [from, to) of a packed row.
std::uint32_t CountBits(const std::uint8_t* row, std::size_t from, std::size_t to,
                        const std::array<std::uint8_t, 256>& counts) {
    // The range must hold at least one bit, since to - 1 names the last one. For bits 3 to 11,
    // first is 0, last is 1, head is 0x1F and tail is 0xE0, which gives 5 + 3 = 8 bits looked at.
    std::size_t first = from >> 3, last = (to - 1) >> 3;
    std::uint8_t head = static_cast<std::uint8_t>(0xFF >> (from & 7));
    std::uint8_t tail = static_cast<std::uint8_t>(0xFF << (7 - ((to - 1) & 7)));
    // When the range lies inside one byte both masks apply to it together; adding two masked
    // counts would count that byte twice.
    if (first == last) return counts[row[first] & head & tail];
    std::uint32_t n = counts[row[first] & head] + counts[row[last] & tail];
    for (std::size_t i = first + 1; i < last; ++i) n += counts[row[i]];
    return n;
}

// Factor 8, the common one: each block is one byte of eight rows. Eight bytes are counted at once, each
// byte's count kept in its own byte of a word (at most 64 over the eight rows, so no lane overflows).
void CountByteBlocks(const CKitBilevelImage& source, int firstRow, int columns,
                     std::vector<std::uint64_t>& out, const std::array<std::uint8_t, 256>& counts) {
    // Only whole groups of eight blocks go through the word path; with 21 columns, two words cover
    // 16 blocks and the last five are counted through the table.
    const std::size_t words = static_cast<std::size_t>(columns) / 8;
    std::vector<std::uint64_t> lanes(words, 0);
    std::fill(out.begin(), out.end(), 0);
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t* row = source.Row(firstRow + k);
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t x;
            // memcpy allows a load from any byte address, as rows are not aligned to eight bytes.
            std::memcpy(&x, row + 8 * w, 8);
            // The sums grow from pairs of bits to nibbles to bytes, all eight bytes side by side.
            // A byte of 0xFF becomes 0xAA (2 in each pair), then 0x44 (4 in each nibble), then 8.
            x = x - ((x >> 1) & 0x5555555555555555ull);
            x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
            lanes[w] += (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        }
        for (std::size_t bx = words * 8; bx < static_cast<std::size_t>(columns); ++bx)
            out[bx] += counts[row[bx]];
    }
    // Lane j of a word holds the byte at offset j (the rows are read as little-endian words).
    static_assert(std::endian::native == std::endian::little);
    // Unpacking waits until all eight rows are summed, and it assigns where the loop above adds,
    // so the two must cover separate columns.
    for (std::size_t w = 0; w < words; ++w)
        for (int j = 0; j < 8; ++j) out[8 * w + j] = (lanes[w] >> (8 * j)) & 0xFF;
}

// Black pixels of the 4 x 4 blocks of rows firstRow .. firstRow + 3, for blocks 0 .. columns - 1: each byte
// holds two blocks, counted a word (sixteen blocks) at a time in byte lanes that cannot overflow (at most
// 16).
void CountNibbleBlocks(const CKitBilevelImage& source, int firstRow, int columns,
                       std::vector<std::uint64_t>& out, const std::array<std::uint8_t, 256>& counts) {
    // One word holds sixteen blocks here, so 37 columns make two words and leave five blocks for
    // the table.
    const std::size_t words = static_cast<std::size_t>(columns) / 16;
    std::vector<std::uint64_t> high(words, 0), low(words, 0);
    std::fill(out.begin(), out.end(), 0);
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* row = source.Row(firstRow + k);
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t x;
            std::memcpy(&x, row + 8 * w, 8);
            x = x - ((x >> 1) & 0x5555555555555555ull);
            x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
            // The summing stops at nibbles, because a nibble is one block's share of the row. The
            // halves go to separate lanes so that each has a full byte to grow in: four rows of 4
            // reach 16, which a nibble could not hold.
            high[w] += (x >> 4) & 0x0F0F0F0F0F0F0F0Full;
            low[w] += x & 0x0F0F0F0F0F0F0F0Full;
        }
        for (std::size_t bx = words * 16; bx < static_cast<std::size_t>(columns); ++bx) {
            const std::uint8_t b = row[bx >> 1];
            // The most significant bit is the leftmost pixel, so an even block is the high nibble
            // and an odd one the low nibble.
            out[bx] += counts[bx & 1 ? b & 0x0F : b >> 4];
        }
    }
    static_assert(std::endian::native == std::endian::little);
    for (std::size_t w = 0; w < words; ++w)
        for (int j = 0; j < 8; ++j) {
            // Byte j of word w holds blocks 16w + 2j and 16w + 2j + 1, the left one from the high
            // lanes. Byte 3 of word 1, for example, fills columns 22 and 23.
            out[16 * w + 2 * j] = (high[w] >> (8 * j)) & 0xFF;
            out[16 * w + 2 * j + 1] = (low[w] >> (8 * j)) & 0xFF;
        }
}

// Strips are decoded straight into the rows they cover.
int ReadBilevelStrips(TIFF* tif, uint32_t height, std::size_t stride, CKitBilevelImage& image,
                      const bool& failed) {
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // libtiff reports a huge default when the tag is absent, meaning one strip for the whole page;
    // limiting it to the height gives that case real row numbers.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
        // The product is taken in 64 bits so that it cannot wrap, and a strip starting below the
        // page ends the loop before Row is asked for a row that does not exist.
        const uint64_t firstRow = static_cast<uint64_t>(s) * rowsPerStrip;
        if (firstRow >= height) break;
        // The last strip may be short: 100 rows in strips of 32 are read as 32, 32, 32 and 4.
        const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - firstRow);
        std::uint8_t* into = image.Row(static_cast<int>(firstRow));
        const tmsize_t want = static_cast<tmsize_t>(rows * stride);
        // A strip must yield exactly the bytes asked for. The flag is a reference, so it is read
        // afresh after each decode and can stop the load even when the byte count is right.
        if (TIFFReadEncodedStrip(tif, s, into, want) != want || failed) return KIT_ERR_FILE_FORMAT;
    }
    return KIT_SUCCESS;
}

// Tiles are a multiple of 16 pixels wide, so each starts on a byte of its rows.
int ReadBilevelTiles(TIFF* tif, uint32_t width, uint32_t height, std::size_t stride, CKitBilevelImage& image,
                     const bool& failed) {
    // Starting from zero means that a missing tag ends in the refusal below.
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileSize = TIFFTileSize(tif);
    // The tile size must equal its packed rows exactly, because the copy below steps through the
    // buffer by tileWidth / 8. A 256 x 256 tile must therefore be 32 x 256 = 8192 bytes.
    if (tileWidth == 0 || tileWidth % 8 != 0 || tileHeight == 0 ||
        tileSize != static_cast<tmsize_t>(tileWidth / 8) * tileHeight)
        return KIT_ERR_FILE_FORMAT;
    std::vector<std::uint8_t> tile;
    try {
        tile.resize(static_cast<std::size_t>(tileSize));
    } catch (const std::bad_alloc&) {
        return KIT_ERR_NO_MEMORY;
    }
    for (uint32_t ty = 0; ty < height; ty += tileHeight)
        for (uint32_t tx = 0; tx < width; tx += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) != tileSize || failed) return KIT_ERR_FILE_FORMAT;
            // Tiles at the right edge reach past the page, so the copy is cut at the end of the
            // row. For a width of 300 the stride is 38, and the second 256-pixel tile starts at
            // byte 32 and gives 6 bytes.
            const std::size_t bytes = std::min<std::size_t>(tileWidth / 8, stride - tx / 8);
            for (uint32_t r = 0; r < tileHeight && ty + r < height; ++r)
                std::memcpy(image.Row(static_cast<int>(ty + r)) + tx / 8,
                            tile.data() + static_cast<std::size_t>(r) * (tileWidth / 8), bytes);
        }
    return KIT_SUCCESS;
}

}  // namespace

// ---- CKitBilevelImage -------------------------------------------------------------------------------------

int CKitBilevelImage::Create(int width, int height) {
    // Emptying first means that every failure below leaves an image of no size. The resolution is
    // not touched here or in Free, so callers set it themselves.
    Free();
    if (width <= 0 || height <= 0) return KIT_ERR_BAD_PARAMETER;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxBilevelPixels)
        return KIT_ERR_NO_MEMORY;
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    try {
        // The size fields are set only after the allocation succeeds, so they never describe rows
        // that are not there. The zero fill is what makes the new image white.
        m_bits.assign(stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        Free();
        return KIT_ERR_NO_MEMORY;
    }
    m_width = width;
    m_height = height;
    m_stride = stride;
    return KIT_SUCCESS;
}

void CKitBilevelImage::Free() {
    m_width = m_height = 0;
    m_stride = 0;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity
    // of a large page.
    std::vector<std::uint8_t>().swap(m_bits);
}

// ---- reading ----------------------------------------------------------------------------------------------

int KitLoadBilevelPage(const std::string& path, int page, CKitBilevelImage& image) {
    image.Free();
    if (access(path.c_str(), R_OK) != 0) return KIT_ERR_FILE_NOT_FOUND;
    // Declared before the TIFF handle so that it outlives it; the opener is given its address, and
    // the strip and tile readers check it after each decode.
    bool failed = false;
    KitTiffPtr tif = KitOpenTiffForReading(path, &failed);
    if (!tif) return KIT_ERR_FILE_FORMAT;
    KitTiffPageHeader header;
    if (const int rc = KitReadTiffPageHeader(tif.get(), page, header); rc != KIT_SUCCESS) return rc;
    if (header.bitsPerSample != 1 || header.samplesPerPixel != 1) return KIT_ERR_FILE_FORMAT;
    const uint16_t photometric = header.photometric, unit = header.unit;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        return KIT_ERR_FILE_FORMAT;
    const uint32_t width = header.width, height = header.height;
    int rc = image.Create(static_cast<int>(width), static_cast<int>(height));
    if (rc != KIT_SUCCESS) return rc;
    // libtiff's idea of a row must match the image's stride, because strips are decoded straight
    // into the image with no copy between.
    if (static_cast<std::size_t>(TIFFScanlineSize64(tif.get())) != image.GetBytesPerLine()) {
        image.Free();
        return KIT_ERR_FILE_FORMAT;
    }
    auto toDpi = [unit](float v) {
        // Written as !(v > 0) so that NaN is refused too, and the upper limit keeps the conversion
        // to int in range. 118.11 dots per centimetre becomes 299.9994 and rounds to 300.
        if (!(v > 0) || v > 1e6f) return 0;
        return static_cast<int>((unit == RESUNIT_CENTIMETER ? v * 2.54 : v) + 0.5);
    };
    image.SetResolution(toDpi(header.xres), toDpi(header.yres));

    const std::size_t stride = image.GetBytesPerLine();
    rc = TIFFIsTiled(tif.get()) ? ReadBilevelTiles(tif.get(), width, height, stride, image, failed)
                                : ReadBilevelStrips(tif.get(), height, stride, image, failed);
    if (rc != KIT_SUCCESS) {
        image.Free();
        return rc;
    }
    // In this interpretation 0 is black, so the bits are inverted. This has to come before the
    // padding is cleared, since inverting turns zero padding into black.
    if (photometric == PHOTOMETRIC_MINISBLACK) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            std::uint8_t* row = image.Row(y);
            for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        }
    }
    // Bits past the width are padding; keep them white so a row can be counted byte by byte.
    if (const int spare = static_cast<int>(stride * 8 - width)) {
        // A width of 13 has a stride of 2 and 3 spare bits, so keep is 0xF8 and the last byte
        // retains its five real pixels.
        const auto keep = static_cast<std::uint8_t>(0xFF << spare);
        for (int y = 0; y < image.GetHeight(); ++y) image.Row(y)[stride - 1] &= keep;
    }
    return KIT_SUCCESS;
}

// ---- block reduction --------------------------------------------------------------------------------------

int KitReduceByBlockCount(const CKitBilevelImage& source, int factor, int threshold, CKitBilevelImage& out) {
    // source and out must be different images, as out is emptied before source is looked at.
    out.Free();
    if (factor < 1 || threshold < 0 || threshold > 100 || source.GetWidth() <= 0)
        return KIT_ERR_BAD_PARAMETER;
    const int width = static_cast<int>(static_cast<double>(source.GetWidth()) / factor + 0.5);
    const int height = static_cast<int>(static_cast<double>(source.GetHeight()) / factor + 0.5);
    if (width <= 0 || height <= 0) return KIT_ERR_BAD_PARAMETER;
    int rc = out.Create(width, height);
    if (rc != KIT_SUCCESS) return rc;

    // Whole blocks only, so these can be one less than the result's size. A width of 2550 at
    // factor 4 gives 638 result columns but 637 blocks.
    const int columns = source.GetWidth() / factor;
    const int rows = source.GetHeight() / factor;
    const double f = factor;
    // Factor 4 with threshold 30 gives 4.8, rounded to 5 of 16 pixels. The minimum of 1 keeps a
    // threshold of 0 from turning entirely white blocks black.
    auto needed = static_cast<std::uint64_t>(f * f * threshold * 0.01 + 0.5);
    if (needed == 0) needed = 1;
    const auto& counts = BitCounts();
    std::vector<std::uint64_t> blockCounts(static_cast<std::size_t>(columns));
    for (int by = 0; by < rows; ++by) {
        std::fill(blockCounts.begin(), blockCounts.end(), 0);
        if (factor == 8) {
            CountByteBlocks(source, by * 8, columns, blockCounts, counts);
        } else if (factor == 4) {
            CountNibbleBlocks(source, by * 4, columns, blockCounts, counts);
        } else {
            // Other factors may have blocks that straddle bytes, so each is counted by bit range;
            // at factor 3, block 2 covers bits 6 to 8.
            for (int k = 0; k < factor; ++k) {
                const std::uint8_t* row = source.Row(by * factor + k);
                for (int bx = 0; bx < columns; ++bx) {
                    const std::size_t from = static_cast<std::size_t>(bx) * factor;
                    blockCounts[bx] += CountBits(row, from, from + factor, counts);
                }
            }
        }
        std::uint8_t* dest = out.Row(by);
        // Only black pixels are written; the rest depend on Create having left the row white.
        for (int bx = 0; bx < columns; ++bx)
            if (blockCounts[bx] >= needed) dest[bx >> 3] |= static_cast<std::uint8_t>(0x80 >> (bx & 7));
    }
    return KIT_SUCCESS;
}

int KitBitmapToBilevel(const CKitBitmap& bitmap, CKitBilevelImage& out) {
    out.Free();
    if (!bitmap.IsAllocated()) return KIT_ERR_NO_BITMAP;
    int rc = out.Create(bitmap.GetWidth(), bitmap.GetHeight());
    if (rc != KIT_SUCCESS) return rc;
    out.SetResolution(bitmap.GetXResolution(), bitmap.GetYResolution());
    if (bitmap.GetBitsPerPixel() == 1) {
        // The same packing; the padding bits past the width are kept white.
        const std::size_t stride = out.GetBytesPerLine();
        const int spare = static_cast<int>(stride * 8 - static_cast<std::size_t>(bitmap.GetWidth()));
        // With no spare bits keep is 0xFF and the mask changes nothing.
        const auto keep = static_cast<std::uint8_t>(0xFF << spare);
        for (int y = 0; y < bitmap.GetHeight(); ++y) {
            std::memcpy(out.Row(y), bitmap.Row(y), stride);
            out.Row(y)[stride - 1] &= keep;
        }
        return KIT_SUCCESS;
    }
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const std::uint32_t c = bitmap.GetPixelColor(x, y);
            // The weights add up to 256, so the shift brings the sum back to 0 to 255. A colour of
            // 0xFF0000 gives 19635 >> 8 = 76 and turns black, while 0x00FF00 gives 149 and stays
            // white.
            const std::uint32_t luminance =
                ((c >> 16 & 0xFF) * 77 + (c >> 8 & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
            if (luminance < 128) out.SetBlack(x, y);
        }
    out.SetResolution(bitmap.GetXResolution(), bitmap.GetYResolution());
    return KIT_SUCCESS;
}

// ---- writing ----------------------------------------------------------------------------------------------

int CKitPreviewWriter::Open(const std::string& path, int pageCount) {
    // Any file still in progress is given up first, so one writer can be opened again for another
    // target.
    Abandon();
    if (path.empty() || pageCount < 1) return KIT_ERR_BAD_PARAMETER;
    const int rc = m_file.Open(path);
    if (rc != KIT_SUCCESS) return rc;
    m_pageCount = pageCount;
    m_written = 0;
    return KIT_SUCCESS;
}

int CKitPreviewWriter::AddPage(const CKitBilevelImage& image) {
    TIFF* t = m_file.Tiff();
    // Pages beyond the promised count are refused before anything is written, because earlier
    // pages already carry that count in their tags.
    if (!t || m_written >= m_pageCount) return KIT_ERR_BAD_PARAMETER;
    const int width = image.GetWidth(), height = image.GetHeight();
    if (width <= 0 || height <= 0) {
        m_file.Fail();
        return KIT_ERR_BAD_PARAMETER;
    }
    // libtiff needs the size and coding before the first row. They are set again for each page,
    // since TIFFWriteDirectory closes the page and starts a fresh directory.
    m_file.SetBilevelFields(width, height);
    if (m_pageCount > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Page numbers in this tag start at 0, so the first of three pages is recorded as 0 of 3.
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(m_written),
                     static_cast<uint16_t>(m_pageCount));
    }
    m_file.SetResolution(image.GetXResolution(), image.GetYResolution());
    for (int y = 0; y < height && !m_file.Failed(); ++y) m_file.WriteRow(image.Row(y), y);
    if (!m_file.Failed() && !TIFFWriteDirectory(t)) m_file.Fail();
    ++m_written;
    return m_file.Failed() ? KIT_ERR_FILE_WRITE : KIT_SUCCESS;
}

int CKitPreviewWriter::Commit() {
    // The file is told whether every promised page was added; with 3 promised and 2 added it gets
    // false.
    return m_file.Commit(m_written == m_pageCount);
}

void CKitPreviewWriter::Abandon() {
    m_file.Abandon();
}

int KitCopyFileAtomically(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return KIT_ERR_FILE_NOT_FOUND;
    std::string temp;
    // The temporary file sits beside the target because rename replaces a file in one step only
    // within a single filesystem.
    const int out = KitMakeTempBeside(target, temp);
    if (out < 0) {
        close(in);
        return KIT_ERR_FILE_WRITE;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is repeated; it is neither an error nor the end of the
        // file.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        // write may take less than it was given. If 40000 of 65536 bytes go out, the next turn
        // sends the remaining 25536 from where it stopped.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
        if (!ok) break;
    }
    close(in);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (ok && fsync(out) != 0) ok = false;
    // close can still report a delayed write error, so its result counts. It runs after a failed
    // copy as well, to release the descriptor.
    if (close(out) != 0) ok = false;
    // After a failure the rename is never tried, and the temporary file is removed whichever step
    // went wrong.
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return KIT_ERR_FILE_WRITE;
    }
    return KIT_SUCCESS;
}
