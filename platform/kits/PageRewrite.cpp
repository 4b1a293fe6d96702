/*
 * Changes one page of an image file and writes the file back in the format it had. KitRewritePage
 * first checks that the format and the file allow writing, then loads the page, hands it to the
 * caller's change function and saves the result. In a TIFF the changed page is encoded anew while
 * the other pages are copied as coded data, without a decoding loss; other formats use the
 * bitmap's own save. A page travels as a CKitPageImage, whose bilevel flag tells whether its
 * packed bits or its bitmap hold the picture. Saving comes last, so an earlier failure writes
 * nothing.
 */
#include "platform/kits/PageRewrite.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/Cpus.h"
#include "platform/kits/TiffReader.h"
#include "platform/kits/TiffWriter.h"

namespace {

// Gives the last extension with its dot, so "SCAN.TIF" yields ".tif" and a name without a dot
// yields an empty string. The cast to unsigned char matters because tolower is undefined for
// negative char values.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The kit reports TIFF under three codes depending on depth and coding, so a test for
// KIT_FORMAT_TIFF alone would miss the fax-coded files.
bool IsTiffFormat(int format) {
    return format == KIT_FORMAT_TIFF || format == KIT_FORMAT_TIFF_G4 || format == KIT_FORMAT_TIFF_CCITT;
}

// Codings libtiff writes as well as reads; a page in another one cannot be written back as it was.
bool IsWritableCoding(int compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_LZW:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_JPEG:
            return true;
        // Old-style JPEG ends up here too: libtiff can decode it but has no encoder for it.
        default:
            return false;
    }
}

int WriteProtection(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return KIT_ERR_FILE_NOT_FOUND;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent path; its folder is the current directory.
    const char* dir = folder.empty() ? "." : folder.c_str();
    struct stat folderInfo {};
    // The file is replaced by a rename, so both the file and its folder must allow writing; a file or
    // folder without any write permission counts as read-only for every user, the superuser too.
    if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0 || stat(dir, &folderInfo) != 0 ||
        (folderInfo.st_mode & 0222) == 0 || access(dir, W_OK) != 0)
        return KIT_ERR_WRITE_PROTECTED;
    return KIT_SUCCESS;
}

// Leptonica's one-bit pictures hold 1 for black too, in 32-bit words of native order.
PIX* BilevelToPix(const CKitBilevelImage& image) {
    PIX* pix = pixCreateNoInit(image.GetWidth(), image.GetHeight(), 1);
    if (!pix) return nullptr;
    // Leptonica pads each row to a whole 32-bit word, so its rows can be longer than the kit's. A
    // page 40 pixels wide takes 8 bytes a row there, though 5 bytes hold its pixels.
    const std::size_t wplBytes = static_cast<std::size_t>(pixGetWpl(pix)) * 4;
    auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix));
    const std::size_t stride = image.GetBytesPerLine();
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* line = data + wplBytes * static_cast<std::size_t>(y);
        std::memcpy(line, image.Row(y), stride);
        // The picture was created without clearing its memory, so the padding would otherwise hold
        // random bits, which a rotation working on whole words could bring into view.
        std::memset(line + stride, 0, wplBytes - stride);
    }
    // The rows were copied as bytes with the leftmost pixel first, while Leptonica expects that
    // pixel in the top bit of a word. On a little-endian machine the bytes 80 00 00 00 read as
    // 0x00000080; the swap makes that 0x80000000. On a big-endian machine the call does nothing.
    pixEndianByteSwap(pix);
    return pix;
}

// The reverse of BilevelToPix. It swaps the words of `pix` in place, so the picture is no longer
// in Leptonica's order afterwards and should only be destroyed.
int PixToBilevel(PIX* pix, CKitBilevelImage& image) {
    const int rc = image.Create(pixGetWidth(pix), pixGetHeight(pix));
    if (rc != KIT_SUCCESS) return rc;
    pixEndianByteSwap(pix);
    const std::size_t wplBytes = static_cast<std::size_t>(pixGetWpl(pix)) * 4;
    const auto* data = reinterpret_cast<const std::uint8_t*>(pixGetData(pix));
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(image.Row(y), data + wplBytes * static_cast<std::size_t>(y), image.GetBytesPerLine());
    // Clears the unused bits at the end of each row, so that no stray black lies beyond the width.
    // With 13 pixels in 2 bytes, 3 bits are spare and the mask is 0xF8, which keeps the upper 5
    // bits of the last byte.
    if (const int spare = static_cast<int>(image.GetBytesPerLine() * 8 - image.GetWidth())) {
        const auto keep = static_cast<std::uint8_t>(0xFF << spare);
        for (int y = 0; y < image.GetHeight(); ++y) image.Row(y)[image.GetBytesPerLine() - 1] &= keep;
    }
    return KIT_SUCCESS;
}

// pixDestroy takes the address of the pointer and nulls it; here that is only the deleter's own
// copy.
struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixHolder = std::unique_ptr<PIX, PixDeleter>;

// Copies the fields of the current directory of `in` that describe its pixels and their coding, then its
// strips or tiles as they are coded.
bool CopyDirectoryRaw(TIFF* in, TIFF* out) {
    uint32_t width = 0, height = 0;
    // Photometric is read below without a default, so a page that lacks the tag keeps the
    // min-is-white value set here.
    uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
    // The compression goes in before the predictor, fax options and JPEG tables: libtiff knows
    // those tags only once their codec has been selected.
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    // The tags are grouped by the type libtiff stores their value through: 16-bit, 32-bit, float,
    // then string. A tag put in the wrong group would make TIFFGetField write through a pointer of
    // the wrong size.
    for (ttag_t tag : {TIFFTAG_FILLORDER, TIFFTAG_ORIENTATION, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT,
                       TIFFTAG_PREDICTOR, TIFFTAG_SAMPLEFORMAT, TIFFTAG_THRESHHOLDING})
        if (TIFFGetField(in, tag, &u16)) TIFFSetField(out, tag, u16);
    for (ttag_t tag : {TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS, TIFFTAG_SUBFILETYPE})
        if (TIFFGetField(in, tag, &u32)) TIFFSetField(out, tag, u32);
    for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        if (TIFFGetField(in, tag, &f)) TIFFSetField(out, tag, f);
    char* text = nullptr;
    for (ttag_t tag : {TIFFTAG_PAGENAME, TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_SOFTWARE,
                       TIFFTAG_DATETIME, TIFFTAG_ARTIST})
        if (TIFFGetField(in, tag, &text) && text) TIFFSetField(out, tag, text);
    uint16_t pageNumber = 0, pageCount = 0;
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &pageNumber, &pageCount))
        TIFFSetField(out, TIFFTAG_PAGENUMBER, pageNumber, pageCount);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // The length of the colour map follows from the bits per sample, 256 entries a channel at 8
    // bits, so that field has to be set on the output first.
    if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint32_t tablesCount = 0;
    void* tables = nullptr;
    // Strips of a JPEG page may leave out their quantization and Huffman tables and rely on this
    // shared tag; copied without it, they could not be decoded.
    if (compression == COMPRESSION_JPEG && TIFFGetField(in, TIFFTAG_JPEGTABLES, &tablesCount, &tables))
        TIFFSetField(out, TIFFTAG_JPEGTABLES, tablesCount, tables);

    const bool tiled = TIFFIsTiled(in);
    if (tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &th);
        TIFFSetField(out, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(out, TIFFTAG_TILELENGTH, th);
    } else {
        // Strip and tile sizes must match the source exactly, because the coded blocks are carried
        // over one for one and a reader finds the rows of each block from these values.
        uint32_t rows = height;
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
    }
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t* byteCounts = nullptr;
    if (!TIFFGetField(in, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &byteCounts) ||
        !byteCounts)
        return false;
    std::vector<std::uint8_t> buffer;
    for (uint32_t i = 0; i < count; ++i) {
        const auto size = static_cast<tmsize_t>(byteCounts[i]);
        if (size < 0) return false;
        // One buffer serves all blocks and is resized to each block's coded length. A short read
        // or write ends the copy with false, so a truncated source page is not passed on as a
        // whole one.
        buffer.resize(static_cast<std::size_t>(size));
        const tmsize_t got = tiled ? TIFFReadRawTile(in, i, buffer.data(), size)
                                   : TIFFReadRawStrip(in, i, buffer.data(), size);
        if (got != size) return false;
        const tmsize_t put = tiled ? TIFFWriteRawTile(out, i, buffer.data(), size)
                                   : TIFFWriteRawStrip(out, i, buffer.data(), size);
        if (put != size) return false;
    }
    return TIFFWriteDirectory(out) != 0;
}

// Rows of a Group 4 strip of a rewritten page: a page of up to 16 M pixels stays in one strip, as it was;
// a larger one gets strips of at least 1024 rows, about sixteen of them, to be coded on several threads.
uint32_t Group4StripRows(uint32_t width, uint32_t height) {
    // The limit is inclusive: 4096 by 4096 pixels is exactly 2^24 and stays in one strip. At 5000
    // by 4000 a sixteenth would be 250 rows, so the minimum of 1024 applies and gives four strips,
    // the last of 928 rows. At 20000 by 30000 the strips have 1875 rows and there are sixteen.
    if (uint64_t(width) * height <= (uint64_t(1) << 24)) return height;
    return std::min(height, std::max<uint32_t>(1024, (height + 15) / 16));
}

// Writes the changed page in the coding its page had (Group 4 when that coding is not one of the writer's).
bool WriteChangedPage(TIFF* in, TIFF* out, const CKitPageImage& image) {
    uint16_t compression = COMPRESSION_CCITTFAX4;
    // `in` must stand on the page being replaced: its coding, texts, page number and subfile type
    // are taken from there, while size, resolution and pixels come from `image`.
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    if (!IsWritableCoding(compression)) compression = COMPRESSION_CCITTFAX4;
    const uint32_t width = static_cast<uint32_t>(image.GetWidth());
    const uint32_t height = static_cast<uint32_t>(image.GetHeight());
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Rows are written from the top down as they lie in memory, so the tag says top-left whatever
    // the old page had.
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const int xdpi = image.GetXResolution(), ydpi = image.GetYResolution();
    // Resolution is written only when both directions are known; otherwise the new page carries no
    // resolution tags.
    if (xdpi > 0 && ydpi > 0) {
        TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(xdpi));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(ydpi));
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    char* text = nullptr;
    for (ttag_t tag : {TIFFTAG_PAGENAME, TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION})
        if (TIFFGetField(in, tag, &text) && text) TIFFSetField(out, tag, text);
    uint16_t pageNumber = 0, pageCount = 0;
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &pageNumber, &pageCount))
        TIFFSetField(out, TIFFTAG_PAGENUMBER, pageNumber, pageCount);
    uint32_t subfile = 0;
    if (TIFFGetField(in, TIFFTAG_SUBFILETYPE, &subfile)) TIFFSetField(out, TIFFTAG_SUBFILETYPE, subfile);

    if (image.bilevel) {
        // One-bit codings only; a one-bit page never was JPEG or predicted.
        if (compression == COMPRESSION_JPEG) compression = COMPRESSION_CCITTFAX4;
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        uint32_t options = 0;
        if (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &options))
            TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, options);
        const bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                         compression == COMPRESSION_CCITTRLE;
        // A fax page takes all its rows in one strip by default; for Group 4 the value is replaced
        // below. TIFFDefaultStripSize works from the fields already set, so width, depth and
        // compression have to come before it.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, fax ? height : TIFFDefaultStripSize(out, 0));
        if (compression == COMPRESSION_CCITTFAX4 && height > 0) {
            // The kit's own coder, about twice libtiff's speed on these pages, in strips coded side by side:
            // a Group 4 strip depends on its own rows only, and one strip of a large page was a third of a
            // second on one core.
            const uint32_t rowsPerStrip = Group4StripRows(width, height);
            const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            std::vector<std::vector<std::uint8_t>> coded(strips);
            // Strips are handed out through this counter, so each is coded by one thread only and
            // its result goes into its own slot of `coded`. No lock is needed, since `coded` has
            // its full size before the threads start.
            std::atomic<uint32_t> next{0};
            std::atomic<bool> failed{false};
            const auto code = [&] {
                for (uint32_t s = next++; s < strips && !failed; s = next++) {
                    const uint32_t top = s * rowsPerStrip;
                    if (!KitCodeGroup4Strip(image.bits.Row(static_cast<int>(top)),
                                            image.bits.GetBytesPerLine(), static_cast<int>(width),
                                            static_cast<int>(std::min(rowsPerStrip, height - top)), coded[s]))
                        failed = true;
                }
            };
            // The calling thread codes too, so the helper loop starts at 1 and a page of one strip
            // starts no thread at all.
            const int threads = static_cast<int>(std::min<uint32_t>(strips, std::min(UsableCpuCount(), 8)));
            std::vector<std::thread> helpers;
            try {
                for (int t = 1; t < threads; ++t) helpers.emplace_back(code);
            } catch (const std::system_error&) {
                // Fewer helpers: this thread codes what they leave.
            }
            code();
            // The threads use locals of this function by reference, so all of them are joined
            // before any return. After the join, `coded` and `failed` can be read without a race.
            for (std::thread& t : helpers) t.join();
            if (failed) return false;
            // Coding may finish in any order, but the strips are written by this thread alone and
            // in sequence, since a TIFF handle must not be used by several threads at once.
            for (uint32_t s = 0; s < strips; ++s)
                if (TIFFWriteRawStrip(out, s, coded[s].data(), static_cast<tmsize_t>(coded[s].size())) < 0)
                    return false;
            return TIFFWriteDirectory(out) != 0;
        }
        for (uint32_t y = 0; y < height; ++y)
            if (TIFFWriteScanline(out, const_cast<std::uint8_t*>(image.bits.Row(static_cast<int>(y))), y, 0) <
                0)
                return false;
        return TIFFWriteDirectory(out) != 0;
    }
    const CKitBitmap& bitmap = image.bitmap;
    const bool colour = bitmap.GetBitsPerPixel() == 24;
    // The fax codings hold one bit per pixel only. If the change turned a fax page into grey or
    // colour, it is stored as LZW, which loses nothing.
    if (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
        compression == COMPRESSION_CCITTRLE)
        compression = COMPRESSION_LZW;
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
        // Lets the rows be handed over as RGB while the codec converts them to the YCbCr announced
        // above. It is a setting of the JPEG codec, so the compression has to be set first.
        if (colour) TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // With the usual halved chroma, JPEG codes blocks of 16 rows, and libtiff wants the strip
        // height to be a multiple of that.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 16u);
    } else {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    }
    // GetPixelColor resolves palettes and the bitmap's blue-green-red order, so the rows built
    // here are plain RGB or grey. An 8-bit bitmap is therefore written as grey, not with its
    // palette.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (colour ? 3 : 1));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = bitmap.GetPixelColor(static_cast<int>(x), static_cast<int>(y));
            if (colour) {
                row[3 * x] = static_cast<std::uint8_t>(c >> 16);
                row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(c);
            } else {
                // The weights add up to 100, so white stays 255 and pure red becomes 255 * 30 /
                // 100 = 76.
                row[x] = static_cast<std::uint8_t>(
                    ((c >> 16 & 255) * 30 + (c >> 8 & 255) * 59 + (c & 255) * 11) / 100);
            }
        }
        if (TIFFWriteScanline(out, row.data(), y, 0) < 0) return false;
    }
    return TIFFWriteDirectory(out) != 0;
}

// Walks the directories of the old file in order and writes one new page for each. `page` counts
// from 1 and `d` from 0: for page 2 of 3, directories 0 and 2 are copied raw and directory 1 is
// encoded from `image`.
int RewriteTiff(const std::string& path, int page, const CKitPageImage& image) {
    KitTiffPtr in = KitOpenTiffForReading(path);
    if (!in) return KIT_ERR_FILE_FORMAT;
    CKitTiffFile file;
    int rc = file.Open(path);
    if (rc != KIT_SUCCESS) return rc;
    const tdir_t count = TIFFNumberOfDirectories(in.get());
    for (tdir_t d = 0; d < count; ++d) {
        if (!TIFFSetDirectory(in.get(), d)) return KIT_ERR_FILE_FORMAT;
        const bool ok = static_cast<int>(d) + 1 == page ? WriteChangedPage(in.get(), file.Tiff(), image)
                                                        : CopyDirectoryRaw(in.get(), file.Tiff());
        if (!ok) {
            // Marks the output as failed and leaves the loop, so that Commit below still runs and
            // its result is what the caller gets.
            file.Fail();
            break;
        }
    }
    return file.Commit(true);
}

}  // namespace

int KitCheckRewritable(const std::string& path) {
    const std::string ext = LowerExtension(path);
    // Judged by name first: the kit reads these through other readers and has no writer for them.
    if (ext == ".pdf" || ext == ".c4" || ext == ".cal" || ext == ".rst" || ext == ".zsd" || ext == ".rle")
        return KIT_ERR_NOT_WRITABLE_FORMAT;
    // Without a page argument this describes page 1, so for a TIFF it is the first page's coding
    // that decides.
    KitFileInfo info;
    const int rc = KitGetFileInfo(path, info);
    if (rc == KIT_ERR_FILE_FORMAT) {
        // Formats only the image input reads (CALS, C4, run-length rasters) are told apart from broken files
        // by their being there and readable at all.
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && st.st_size > 0 ? KIT_ERR_NOT_WRITABLE_FORMAT : rc;
    }
    if (rc != KIT_SUCCESS) return rc;
    switch (info.format) {
        case KIT_FORMAT_TIFF:
        case KIT_FORMAT_TIFF_G4:
        case KIT_FORMAT_TIFF_CCITT:
            return IsWritableCoding(info.compression) ? KIT_SUCCESS : KIT_ERR_NOT_WRITABLE_FORMAT;
        case KIT_FORMAT_PNG:
        case KIT_FORMAT_JPEG:
        case KIT_FORMAT_BMP:
            return KIT_SUCCESS;
        default:
            return KIT_ERR_NOT_WRITABLE_FORMAT;
    }
}

int KitLoadPageImage(const std::string& path, int page, CKitPageImage& image) {
    // Starts from an empty image, so nothing of a page loaded earlier into the same object
    // remains, the bilevel flag included.
    image = CKitPageImage{};
    KitFileInfo info;
    int rc = KitGetFileInfo(path, info, page);
    if (rc != KIT_SUCCESS) return rc;
    if (IsTiffFormat(info.format) && info.bitsPerPixel == 1) {
        image.bilevel = true;
        return KitLoadBilevelPage(path, page, image.bits);
    }
    rc = image.bitmap.Load(path, page, KIT_DEPTH_AS_STORED);
    // The loaded bitmap may turn out to be one-bit although the file information gave another
    // depth. It is then moved into the packed form, so that a one-bit TIFF page reaches the caller
    // in `bits` on either path. The resolution is carried over explicitly and the bitmap freed.
    if (rc == KIT_SUCCESS && image.bitmap.GetBitsPerPixel() == 1 && IsTiffFormat(info.format)) {
        image.bilevel = true;
        rc = KitBitmapToBilevel(image.bitmap, image.bits);
        image.bits.SetResolution(image.bitmap.GetXResolution(), image.bitmap.GetYResolution());
        image.bitmap.Free();
    }
    return rc;
}

int KitRotatePageImage(CKitPageImage& image, int hundredthsOfDegree) {
    if (hundredthsOfDegree % 9000 != 0) return KIT_ERR_BAD_PARAMETER;
    // Brings any multiple of a quarter turn into 0 to 3. C++ keeps the sign in a remainder, hence
    // the added 4: -9000 gives -1, then 3, and 45000 gives 5, then 1.
    const int quarter = ((hundredthsOfDegree / 9000) % 4 + 4) % 4;
    if (quarter == 0) return KIT_SUCCESS;
    if (!image.bilevel) return image.bitmap.Rotate(hundredthsOfDegree);
    if (image.bits.GetWidth() <= 0) return KIT_ERR_NO_BITMAP;
    // The resolution is read now because `bits` is freed before the turned page is built. A
    // failure after that point leaves the image without its picture, so the caller must not go on
    // using it.
    const int xdpi = image.bits.GetXResolution(), ydpi = image.bits.GetYResolution();
    PixHolder pix(BilevelToPix(image.bits));
    if (!pix) return KIT_ERR_NO_MEMORY;
    // The packed copy goes before the turned one is made, so that at most two pages are held at once.
    image.bits.Free();
    // Leptonica's quarter is clockwise, as ours.
    PixHolder turned(pixRotateOrth(pix.get(), quarter));
    // The unturned picture is released before PixToBilevel allocates the result, for the same
    // limit of two pages.
    pix.reset();
    if (!turned) return KIT_ERR_NO_MEMORY;
    const int rc = PixToBilevel(turned.get(), image.bits);
    if (rc != KIT_SUCCESS) return rc;
    // A half turn keeps the axes; a quarter turn exchanges them. A page of 200 by 100 dots per
    // inch becomes 100 by 200 and so keeps its proportions in print.
    if (quarter == 2)
        image.bits.SetResolution(xdpi, ydpi);
    else
        image.bits.SetResolution(ydpi, xdpi);
    return KIT_SUCCESS;
}

// A `page` below 1 is taken as page 1. The format is checked before write protection, so a
// read-only file in a format that cannot be written reports the format.
int KitRewritePage(const std::string& path, int page, const std::function<int(CKitPageImage&)>& change) {
    int rc = KitCheckRewritable(path);
    if (rc != KIT_SUCCESS) return rc;
    rc = WriteProtection(path);
    if (rc != KIT_SUCCESS) return rc;
    KitFileInfo info;
    rc = KitGetFileInfo(path, info, std::max(page, 1));
    if (rc != KIT_SUCCESS) return rc;
    CKitPageImage image;
    rc = KitLoadPageImage(path, std::max(page, 1), image);
    if (rc != KIT_SUCCESS) return rc;
    // Any result other than KIT_SUCCESS from `change` is returned as it is and nothing is written,
    // so the function can also use its own code to call the rewrite off.
    rc = change(image);
    if (rc != KIT_SUCCESS) return rc;
    if (IsTiffFormat(info.format)) return RewriteTiff(path, std::max(page, 1), image);
    // Single-page pictures: saved in their format at their depth.
    const int bpp = image.bitmap.GetBitsPerPixel();
    // JPEG has no one-bit form, so a one-bit bitmap is saved there at 8 bits; the other formats
    // keep the depth the bitmap has after the change.
    return image.bitmap.SaveAs(path, info.format, info.format == KIT_FORMAT_JPEG && bpp == 1 ? 8 : bpp);
}
