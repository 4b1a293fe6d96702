/*
 * Moves pictures between files, packed DIBs and one in-memory bitmap, and crops, scales, turns and
 * converts that bitmap. Loading reads the header first and checks it against a pixel limit; a
 * one-bit TIFF page then goes through the bilevel reader, and other pictures are decoded into a
 * Leptonica PIX and copied over. A bitmap holds top-down rows padded to four bytes: packed bits
 * with 1 for black, one-byte palette indices, or blue-green-red triples. Conversions build a
 * second bitmap and move it in once it is complete, so a failed conversion leaves the old picture,
 * whereas loading discards it first. Saving goes row by row through the TIFF writer, or through a
 * PIX into a temporary file renamed over the target.
 */
#include "platform/kits/ImageKit.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/kits/PreviewKit.h"
#include "platform/kits/TiffReader.h"
#include "platform/kits/TiffWriter.h"

namespace {

// Both the shortest header accepted and the exact one written. Fields are read up to byte 35, so a
// shorter block must be refused before any of them is touched.
constexpr std::size_t kDibHeaderSize = 40;
// A kit bitmap larger than this is refused rather than attempted (about 1.5 GB of pixels); a one-bit one may
// have more (1 GB packed), as a bilevel page may.
constexpr std::uint64_t kMaxPixels = 512ull * 1024 * 1024;
constexpr std::uint64_t kMaxBilevelPixels = 8ull * 1024 * 1024 * 1024;

// Limits count pixels, not bytes, and 8-bit bitmaps share the 24-bit limit. A sheet of 60000 by
// 60000 is 3.6 billion pixels: allowed at one bit, refused at eight.
std::uint64_t MaxPixels(int bitsPerPixel) {
    return bitsPerPixel == 1 ? kMaxBilevelPixels : kMaxPixels;
}

// The severity is a setting for the whole process, so it also silences Leptonica for other
// callers. The once flag keeps threads that load at the same moment from setting it twice.
void QuietLeptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// pixDestroy drops one reference and nulls the pointer it is given, here the deleter's own copy. A
// PIX handed to a PixPtr must therefore not be destroyed elsewhere as well.
struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica reports a separate format for each TIFF compression. A value left out here would be
// handled as a single-page picture, and its later pages could not be reached.
bool IsTiffFormat(int leptFormat) {
    switch (leptFormat) {
        case IFF_TIFF:
        case IFF_TIFF_PACKBITS:
        case IFF_TIFF_RLE:
        case IFF_TIFF_G3:
        case IFF_TIFF_G4:
        case IFF_TIFF_LZW:
        case IFF_TIFF_ZIP:
        case IFF_TIFF_JPEG:
            return true;
        default:
            return false;
    }
}

// TIFF values are absent because TiffInfo picks among the kit's three TIFF kinds itself.
// KIT_FORMAT_UNKNOWN is not an error: a picture whose header Leptonica can read is still described
// and loaded.
int KitFormatOf(int leptFormat) {
    switch (leptFormat) {
        case IFF_BMP:
            return KIT_FORMAT_BMP;
        case IFF_JFIF_JPEG:
            return KIT_FORMAT_JPEG;
        case IFF_PNG:
            return KIT_FORMAT_PNG;
        case IFF_PNM:
            return KIT_FORMAT_PNM;
        case IFF_GIF:
            return KIT_FORMAT_GIF;
        case IFF_WEBP:
            return KIT_FORMAT_WEBP;
        default:
            return KIT_FORMAT_UNKNOWN;
    }
}

// Opening the file tests permission as well as existence, so a file that may not be read is also
// reported as not found.
bool FileReadable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int RoundDpi(float value, uint16_t unit) {
    // Written as a negated comparison so that NaN is caught along with zero and negatives. The
    // result 0 means the resolution is unknown.
    if (!(value > 0) || !std::isfinite(value)) return 0;
    // A value of 78.74 per centimetre becomes 199.9996 and rounds to 200. Results above a million
    // count as unknown, which also keeps the rounded value inside an int.
    double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return dpi > 1e6 ? 0 : static_cast<int>(std::lround(dpi));
}

int TiffInfo(const std::string& path, KitFileInfo& info, int page) {
    KitTiffPtr tif = KitOpenTiffForReading(path);
    // KitGetFileInfo has already opened the file for reading, so a failure here is put down to its
    // contents.
    if (!tif) return KIT_ERR_FILE_FORMAT;
    KitTiffPageHeader header;
    const int rc = KitReadTiffPageHeader(tif.get(), page, header);
    if (rc != KIT_SUCCESS) return rc;
    const uint32_t width = header.width, height = header.height;
    const uint16_t compression = header.compression;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    // Samples are added into the pixel size: three samples of 8 bits give 24, one sample of 1 bit
    // gives 1.
    info.bitsPerPixel = header.bitsPerSample * header.samplesPerPixel;
    info.compression = compression;
    info.pageCount = header.pageCount;
    info.xResolution = RoundDpi(header.xres, header.unit);
    info.yResolution = RoundDpi(header.yres, header.unit);
    // The two fax kinds need both one bit per pixel and a fax coding. A one-bit page with another
    // compression stays KIT_FORMAT_TIFF, and Load still tries the bilevel reader on it because it
    // tests the depth separately.
    if (info.bitsPerPixel == 1 && compression == COMPRESSION_CCITTFAX4)
        info.format = KIT_FORMAT_TIFF_G4;
    else if (info.bitsPerPixel == 1 &&
             (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTRLE))
        info.format = KIT_FORMAT_TIFF_CCITT;
    else
        info.format = KIT_FORMAT_TIFF;
    return KIT_SUCCESS;
}

// Resolution stored in the header of a BMP file (pixels per metre), as dots per inch.
void BmpResolution(const std::string& path, int& xdpi, int& ydpi) {
    // The file header takes 14 bytes, and the resolution fields sit 24 and 28 bytes into the info
    // header after it, at 38 and 42. Reading 46 bytes just covers both; a shorter file leaves the
    // caller's values alone.
    unsigned char head[46] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head) return;
    auto le32 = [&](int at) {
        return static_cast<int32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
                                    static_cast<uint32_t>(head[at + 3]) << 24);
    };
    int32_t x = le32(38), y = le32(42);
    // One inch is 0.0254 metre: 11811 pixels per metre gives 299.9994, rounded to 300. Each axis
    // is judged on its own, and zero or negative becomes 0.
    xdpi = x > 0 ? static_cast<int>(std::lround(x * 0.0254)) : 0;
    ydpi = y > 0 ? static_cast<int>(std::lround(y * 0.0254)) : 0;
}

void PictureResolution(const std::string& path, int leptFormat, int& xdpi, int& ydpi) {
    // Cleared before anything else, so each early return below reports an unknown resolution
    // rather than a stale one.
    xdpi = ydpi = 0;
    if (leptFormat == IFF_BMP) {
        BmpResolution(path, xdpi, ydpi);
        return;
    }
    if (leptFormat != IFF_JFIF_JPEG && leptFormat != IFF_PNG) return;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    l_int32 x = 0, y = 0;
    l_int32 rc = leptFormat == IFF_PNG ? fgetPngResolution(f, &x, &y) : fgetJpegResolution(f, &x, &y);
    std::fclose(f);
    // Both axes are taken or neither, unlike the BMP case, so a PNG or JPEG never ends up with one
    // known and one unknown.
    if (rc == 0 && x > 0 && y > 0) {
        xdpi = x;
        ydpi = y;
    }
}

// Returns a PIX the caller must own, or null for an unknown format, a failed decode or a page that
// does not exist.
PIX* ReadPix(const std::string& path, int page) {
    QuietLeptonica();
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0) return nullptr;
    // Pages count from 1 in the kit and from 0 in Leptonica.
    if (IsTiffFormat(format)) return pixReadTiff(path.c_str(), page - 1);
    if (page != 1) return nullptr;
    return pixRead(path.c_str());
}

// The weights add up to 256, so a grey maps to itself and white stays 255. Pure red gives 255 * 77
// = 19635, which shifts down to 76.
std::uint32_t Luminance(std::uint32_t rgb) {
    std::uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return (r * 77 + g * 150 + b * 29) >> 8;
}

// Written a byte at a time, low byte first, so neither the machine's byte order nor the alignment
// of the pointer matters.
void PutLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}
std::uint32_t GetLe32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before its shift because 0x80 << 24 does not fit a
    // signed int. Callers cast the result where the field is signed.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Inverse of the conversion used on reading, and rounded so that usual values survive the trip:
// 300 dpi is stored as 11811 and comes back as 300.
int DpiToPelsPerMeter(int dpi) {
    return dpi > 0 ? static_cast<int>(std::lround(dpi / 0.0254)) : 0;
}

}  // namespace

// Returns string literals, which the caller must not free. A code without its own text gets the
// general message rather than null.
const char* KitErrorText(int code) {
    switch (code) {
        case KIT_SUCCESS:
            return "Success";
        case KIT_ERR_NO_MEMORY:
            return "Not enough memory";
        case KIT_ERR_BAD_PARAMETER:
            return "Invalid parameter";
        case KIT_ERR_FILE_NOT_FOUND:
            return "File not found";
        case KIT_ERR_FILE_FORMAT:
            return "Invalid or unsupported file format";
        case KIT_ERR_PAGE_NOT_FOUND:
            return "Page not found";
        case KIT_ERR_WRITE_PROTECTED:
            return "The file is on read-only media or has the Read Only property set";
        case KIT_ERR_FILE_WRITE:
            return "Error writing file";
        case KIT_ERR_NOT_WRITABLE_FORMAT:
            return "The kit cannot write files of this format";
        case KIT_ERR_DISK_FULL:
            return "The disk is full";
        case KIT_ERR_NO_BITMAP:
            return "No bitmap";
        default:
            return "Imaging kit error";
    }
}

// The info is reset first and filled only on success, so after a failure it holds defaults and not
// parts of an earlier file. Pages count from 1.
int KitGetFileInfo(const std::string& path, KitFileInfo& info, int page) {
    info = KitFileInfo{};
    QuietLeptonica();
    if (!FileReadable(path)) return KIT_ERR_FILE_NOT_FOUND;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN) return KIT_ERR_FILE_FORMAT;
    if (IsTiffFormat(format)) {
        int rc = TiffInfo(path, info, page);
        if (rc != KIT_SUCCESS) info = KitFileInfo{};
        return rc;
    }
    // Formats other than TIFF are treated as having one page, so another page number is an error
    // and is not quietly read as page 1.
    if (page != 1) return KIT_ERR_PAGE_NOT_FOUND;
    l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (pixReadHeader(path.c_str(), nullptr, &w, &h, &bps, &spp, &cmap) != 0 || w <= 0 || h <= 0)
        return KIT_ERR_FILE_FORMAT;
    info.format = KitFormatOf(format);
    info.width = w;
    info.height = h;
    // With a palette the sample size is already the index width, so it is not multiplied: an 8-bit
    // palette picture is 8, while three 8-bit samples make 24.
    info.bitsPerPixel = cmap ? bps : bps * spp;
    info.pageCount = 1;
    PictureResolution(path, format, info.xResolution, info.yResolution);
    return KIT_SUCCESS;
}

// Checks a header against the size of its buffer before filling the info. FromPackedDib relies on
// these checks for its own reads from the block, so a relaxed test here must be matched there.
bool KitReadDibInfo(const std::uint8_t* dib, std::size_t size, KitDibInfo& info) {
    info = KitDibInfo{};
    // The size test has to come before the first read, since even the header's length field lies
    // inside the block.
    if (!dib || size < kDibHeaderSize || GetLe32(dib) < kDibHeaderSize) return false;
    std::uint32_t headerSize = GetLe32(dib);
    auto width = static_cast<std::int32_t>(GetLe32(dib + 4));
    auto height = static_cast<std::int32_t>(GetLe32(dib + 8));
    int bits = dib[14] | dib[15] << 8;
    std::uint32_t compression = GetLe32(dib + 16);
    std::uint32_t used = GetLe32(dib + 32);
    // A negative height marks a top-down DIB, and a nonzero compression marks run-length coding or
    // colour masks; neither is accepted, so the rows that pass are plain and bottom-up.
    if (width <= 0 || height <= 0 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // A used count of 0 stands for a full table: at 8 bits, 0 means 256 entries and 16 means just
    // 16. At 24 and 32 bits the maximum is 0, so a header that declares a table there is refused.
    std::uint32_t maxColors = bits <= 8 ? 1u << bits : 0;
    if (used > maxColors) return false;
    std::uint32_t colors = bits <= 8 ? (used ? used : maxColors) : 0;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, rounded up to 8 words or
    // 32 bytes.
    std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    std::uint64_t offset = static_cast<std::uint64_t>(headerSize) + colors * 4ull;
    // Done in 64 bits, where even the largest width and height at 32 bits per pixel stay just
    // below 2^64, so the sum cannot wrap and slip past the test. Spare bytes after the pixels are
    // allowed.
    if (offset + stride * static_cast<std::uint64_t>(height) > size) return false;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = bits;
    info.colorsUsed = static_cast<int>(colors);
    info.xPelsPerMeter = static_cast<std::int32_t>(GetLe32(dib + 24));
    info.yPelsPerMeter = static_cast<std::int32_t>(GetLe32(dib + 28));
    // This is the offset of the pixels, with the colour table counted in: a 40-byte header with
    // 256 entries gives 1064. The start of the table has to be read from the header's own length.
    info.headerSize = static_cast<std::size_t>(offset);
    info.stride = static_cast<std::size_t>(stride);
    return true;
}

// Asking for bytes means a one-bit page arrives as 8-bit grey, so the resulting DIB has 8 or 24
// bits. If loading fails, the caller's vector is left as it was.
int KitLoadPackedDib(const std::string& path, std::vector<std::uint8_t>& dib, int page) {
    CKitBitmap bitmap;
    int rc = bitmap.Load(path, page, KIT_DEPTH_BYTES);
    if (rc != KIT_SUCCESS) return rc;
    return bitmap.ToPackedDib(dib);
}

// ---- CKitBitmap ------------------------------------------------------------------------------------------

int CKitBitmap::Create(int width, int height, int bitsPerPixel) {
    // Freed before the arguments are checked, so a refused request leaves the bitmap empty and not
    // holding its old picture.
    Free();
    if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24))
        return KIT_ERR_BAD_PARAMETER;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MaxPixels(bitsPerPixel))
        return KIT_ERR_NO_MEMORY;
    // In 64 bits: a width within the pixel limit still overflows an int once multiplied by the depth.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    if (stride > INT32_MAX) return KIT_ERR_NO_MEMORY;
    try {
        // White: all ones in bytes, all zeros in one-bit rows (1 = black).
        m_pixels.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height),
                        bitsPerPixel == 1 ? 0x00 : 0xFF);
        m_palette.clear();
        // A grey ramp makes each byte its own grey level until a caller replaces the palette. A
        // 24-bit bitmap keeps an empty palette.
        if (bitsPerPixel == 8)
            for (std::uint32_t i = 0; i < 256; ++i) m_palette.push_back(i << 16 | i << 8 | i);
        if (bitsPerPixel == 1) m_palette = {0xFFFFFFu, 0x000000u};
    } catch (const std::bad_alloc&) {
        Free();
        return KIT_ERR_NO_MEMORY;
    }
    // The dimensions are stored only once the memory is there, so they never describe rows that
    // were not allocated.
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_stride = static_cast<int>(stride);
    return KIT_SUCCESS;
}

// Swapping with an empty vector gives the pixel memory back, where clear would keep the capacity.
// Resolution and file name are not touched.
void CKitBitmap::Free() {
    m_width = m_height = m_bitsPerPixel = m_stride = 0;
    std::vector<std::uint8_t>().swap(m_pixels);
    m_palette.clear();
}

// Gives the colour as 0xRRGGBB with the palette applied. A point outside the bitmap yields 0,
// which cannot be told from black.
std::uint32_t CKitBitmap::GetPixelColor(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const std::uint8_t* row = Row(y);
    // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 1 and is shifted down by
    // 7 - 2 = 5.
    if (m_bitsPerPixel == 1) return m_palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    if (m_bitsPerPixel == 8) return m_palette[row[x]];
    const std::uint8_t* p = row + 3 * x;
    return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

namespace {

// Copies a PIX without taking ownership of it, giving 24 bits for true colour and 8 bits
// otherwise. A null source counts as a failed decode.
int PixToBitmap(PIX* source, CKitBitmap& out) {
    if (!source) return KIT_ERR_FILE_FORMAT;
    int xres = pixGetXRes(source), yres = pixGetYRes(source);
    PIXCMAP* cmap = pixGetColormap(source);
    int depth = pixGetDepth(source);
    PixPtr pix;
    // Depth alone does not decide: a picture with a colormap goes the 8-bit way, and so does
    // 16-bit grey, which is reduced to 8 bits.
    bool colour = depth >= 24 && !cmap;
    if (colour)
        pix.reset(pixConvertTo32(source));
    else
        pix.reset(pixConvertTo8(source, cmap ? 1 : 0));
    if (!pix) return KIT_ERR_NO_MEMORY;
    int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
    int rc = out.Create(width, height, colour ? 24 : 8);
    if (rc != KIT_SUCCESS) return rc;
    out.SetXResolution(xres > 0 ? xres : 0);
    out.SetYResolution(yres > 0 ? yres : 0);
    l_uint32* data = pixGetData(pix.get());
    // Leptonica counts a row in 32-bit words, so its line pointer advances by wpl words and not
    // bytes.
    int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        std::uint8_t* row = out.Row(y);
        if (colour) {
            for (int x = 0; x < width; ++x) {
                // A Leptonica colour pixel is one 32-bit word read by shifts, while the bitmap
                // wants separate bytes with blue first.
                l_uint32 v = line[x];
                row[3 * x] = static_cast<std::uint8_t>(v >> L_BLUE_SHIFT);
                row[3 * x + 1] = static_cast<std::uint8_t>(v >> L_GREEN_SHIFT);
                row[3 * x + 2] = static_cast<std::uint8_t>(v >> L_RED_SHIFT);
            }
        } else {
            // Leptonica packs bytes into words in the machine's order, so on a little-endian
            // machine a plain byte copy would reverse each group of four pixels. The macro picks
            // the right one.
            for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        }
    }
    return KIT_SUCCESS;
}

}  // namespace

namespace {

bool IsTiffKitFormat(int format) {
    return format == KIT_FORMAT_TIFF || format == KIT_FORMAT_TIFF_G4 || format == KIT_FORMAT_TIFF_CCITT;
}

// The dividing line between black and white for palettes and depth changes: 127 is black and 128
// is white. ResizeInto applies the same limit to its averages.
bool IsDark(std::uint32_t rgb) {
    return Luminance(rgb) < 128;
}

// A one-bit page of a TIFF read by libtiff, whatever its coding and photometric interpretation.
int LoadBilevelTiff(const std::string& path, int page, CKitBitmap& out) {
    CKitBilevelImage bits;
    // The reader's code is passed on unchanged because Load treats KIT_ERR_FILE_FORMAT as leave to
    // try Leptonica, and other failures as final.
    int rc = KitLoadBilevelPage(path, page, bits);
    if (rc != KIT_SUCCESS) return rc;
    rc = out.Create(bits.GetWidth(), bits.GetHeight(), 1);
    if (rc != KIT_SUCCESS) return rc;
    // Rows are copied singly because the bitmap pads its own to four bytes, which the source need
    // not do: a row 10 pixels wide needs 2 bytes but takes 4 in the bitmap.
    for (int y = 0; y < bits.GetHeight(); ++y) std::memcpy(out.Row(y), bits.Row(y), bits.GetBytesPerLine());
    out.SetXResolution(bits.GetXResolution());
    out.SetYResolution(bits.GetYResolution());
    return KIT_SUCCESS;
}

// A one-bit picture decoded by Leptonica: without a palette 1 is black; with one, the darker entries are.
int BilevelPixToBitmap(PIX* pix, CKitBitmap& out) {
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    int rc = out.Create(width, height, 1);
    if (rc != KIT_SUCCESS) return rc;
    // Says for each bit value whether it is drawn black. A palette of black then white turns this
    // round, so the clear bits become the black pixels.
    bool black[2] = {false, true};
    if (PIXCMAP* cmap = pixGetColormap(pix)) {
        for (int i = 0; i < 2; ++i) {
            // White is the default, so a palette with a single entry leaves the missing index
            // white.
            l_int32 r = 255, g = 255, b = 255;
            if (i < pixcmapGetCount(cmap)) pixcmapGetColor(cmap, i, &r, &g, &b);
            black[i] = IsDark(static_cast<std::uint32_t>(r) << 16 | g << 8 | b);
        }
    }
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        std::uint8_t* row = out.Row(y);
        // Only black pixels are written; the rest count on Create having filled one-bit rows with
        // zeros for white.
        for (int x = 0; x < width; ++x)
            if (black[GET_DATA_BIT(line, x)]) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    const int xres = pixGetXRes(pix), yres = pixGetYRes(pix);
    out.SetXResolution(xres > 0 ? xres : 0);
    out.SetYResolution(yres > 0 ? yres : 0);
    return KIT_SUCCESS;
}

}  // namespace

int CKitBitmap::Load(const std::string& path, int page, int depth) {
    // The old picture goes first, so it is lost even when the new file turns out to be missing or
    // unreadable.
    Free();
    if (depth != KIT_DEPTH_AS_STORED && depth != KIT_DEPTH_BYTES) return KIT_ERR_BAD_PARAMETER;
    if (!FileReadable(path)) return KIT_ERR_FILE_NOT_FOUND;
    // A header that claims a picture too large to hold is refused before anything is decoded.
    KitFileInfo info;
    int rc = KitGetFileInfo(path, info, page);
    if (rc != KIT_SUCCESS) return rc;
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height);
    const bool bilevel = info.bitsPerPixel == 1;
    // The limit follows the form the page will finally be held in. A one-bit sheet of 30000 by
    // 20000, 600 million pixels, loads as stored but is refused as bytes, where the limit is
    // 536,870,912.
    if (pixels > (bilevel && depth == KIT_DEPTH_AS_STORED ? kMaxBilevelPixels : kMaxPixels))
        return KIT_ERR_NO_MEMORY;
    // A one-bit TIFF page stays packed: an E-size sheet costs its 1-bit size, not eight times it. A coding
    // the one-bit reader does not take (tiles, say) is left to Leptonica.
    rc = KIT_ERR_FILE_FORMAT;
    if (bilevel && IsTiffKitFormat(info.format)) {
        rc = LoadBilevelTiff(path, page, *this);
        // Only a format error falls through to the second decoder. Lack of memory or a missing
        // page would not be cured by decoding again.
        if (rc != KIT_SUCCESS && rc != KIT_ERR_FILE_FORMAT) return rc;
    }
    // Still the format error here if the bilevel reader declined the page or was not tried at all.
    if (rc != KIT_SUCCESS) {
        PixPtr pix(ReadPix(path, page));
        if (!pix) return KIT_ERR_FILE_FORMAT;
        // The decoded depth decides, not the header's, so a one-bit picture of another format also
        // stays packed.
        if (pixGetDepth(pix.get()) == 1) {
            rc = BilevelPixToBitmap(pix.get(), *this);
            if (rc != KIT_SUCCESS) return rc;
        } else {
            PIXCMAP* cmap = pixGetColormap(pix.get());
            std::vector<std::uint32_t> palette;
            if (cmap && pixGetDepth(pix.get()) <= 8) {
                // pixConvertTo8 keeps the file's palette; carry it over.
                PixPtr eight(pixConvertTo8(pix.get(), 1));
                PIXCMAP* cmap8 = eight ? pixGetColormap(eight.get()) : nullptr;
                if (cmap8) {
                    for (int i = 0; i < pixcmapGetCount(cmap8); ++i) {
                        l_int32 r = 0, g = 0, b = 0;
                        pixcmapGetColor(cmap8, i, &r, &g, &b);
                        palette.push_back(static_cast<std::uint32_t>(r) << 16 | g << 8 | b);
                    }
                }
            }
            // This goes through Create, which installs a grey ramp, so the file's palette has to
            // be put in afterwards or it would be overwritten.
            rc = PixToBitmap(pix.get(), *this);
            if (rc != KIT_SUCCESS) return rc;
            if (!palette.empty()) {
                // Padded with black to 256 entries because pixel bytes index the palette
                // unchecked: a 16-colour palette gains 240 entries.
                palette.resize(256, 0);
                m_palette = palette;
            }
        }
    }
    // Done after both decoding routes, so either kind of one-bit page becomes 8-bit grey, with 0
    // for black and 255 for white.
    if (depth == KIT_DEPTH_BYTES && m_bitsPerPixel == 1) {
        rc = ConvertDepth(8);
        if (rc != KIT_SUCCESS) return rc;
    }
    // Set last, on success only; the SaveG4Tiff without a path writes back to this name.
    SetFileName(path);
    return KIT_SUCCESS;
}

// Reads colours through the palette and writes them in the new depth. Going to 8 bits turns them
// into grey on Create's ramp, while asking for the depth already held changes nothing, a colour
// palette included.
int CKitBitmap::ConvertDepth(int bitsPerPixel) {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return KIT_ERR_BAD_PARAMETER;
    if (bitsPerPixel == m_bitsPerPixel) return KIT_SUCCESS;
    CKitBitmap out;
    int rc = out.Create(m_width, m_height, bitsPerPixel);
    if (rc != KIT_SUCCESS) return rc;
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = out.Row(y);
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t c = GetPixelColor(x, y);
            if (bitsPerPixel == 1) {
                // Just the dark pixels are set, as Create starts one-bit rows out white.
                if (IsDark(c)) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            } else if (bitsPerPixel == 8) {
                row[x] = static_cast<std::uint8_t>(Luminance(c));
            } else {
                row[3 * x] = static_cast<std::uint8_t>(c);
                row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
    }
    // Create knows nothing of resolution or name, so without these copies the move below would
    // lose them.
    out.m_xResolution = m_xResolution;
    out.m_yResolution = m_yResolution;
    out.m_fileName = m_fileName;
    *this = std::move(out);
    return KIT_SUCCESS;
}

int CKitBitmap::LoadMemory(const std::uint8_t* data, std::size_t size) {
    Free();
    QuietLeptonica();
    if (!data || size == 0) return KIT_ERR_BAD_PARAMETER;
    // A packed DIB held in memory (no file header) is read directly.
    KitDibInfo dibInfo;
    // The DIB test comes first because such a block has no file header to recognise it by. Data
    // that fails it is taken for an encoded picture and left to Leptonica.
    if (KitReadDibInfo(data, size, dibInfo)) return FromPackedDib(data, size);
    PixPtr pix(pixReadMem(data, size));
    if (!pix) return KIT_ERR_FILE_FORMAT;
    return PixToBitmap(pix.get(), *this);
}

// Widens 1-bit and 4-bit pixels to 8-bit indices and narrows 32 bits to 24, so the result always
// has 8 or 24 bits. The block is only read, and the bitmap keeps its own copy.
int CKitBitmap::FromPackedDib(const std::uint8_t* dib, std::size_t size) {
    Free();
    KitDibInfo info;
    if (!KitReadDibInfo(dib, size, info)) return KIT_ERR_FILE_FORMAT;
    bool colour = info.bitsPerPixel >= 24;
    int rc = Create(info.width, info.height, colour ? 24 : 8);
    if (rc != KIT_SUCCESS) return rc;
    // The colour table follows the header's stated length, which may be more than 40 bytes.
    const std::uint8_t* table = dib + GetLe32(dib);
    if (!colour) {
        // All 256 entries exist even when the file supplies fewer, so an index beyond its table
        // shows black and does not read past the end.
        m_palette.assign(256, 0);
        for (int i = 0; i < info.colorsUsed; ++i) {
            const std::uint8_t* q = table + 4 * i;
            m_palette[i] = static_cast<std::uint32_t>(q[2]) << 16 | q[1] << 8 | q[0];
        }
    }
    // A common 3780 pixels per metre gives 96.01 and becomes 96 dpi.
    m_xResolution = static_cast<int>(std::lround(info.xPelsPerMeter * 0.0254));
    m_yResolution = static_cast<int>(std::lround(info.yPelsPerMeter * 0.0254));
    const std::uint8_t* bits = dib + info.headerSize;
    for (int y = 0; y < m_height; ++y) {
        // DIB rows run from the bottom up. With a height of 3, row 0 of the bitmap comes from
        // stored row 2.
        const std::uint8_t* src = bits + info.stride * static_cast<std::size_t>(m_height - 1 - y);
        std::uint8_t* dst = Row(y);
        switch (info.bitsPerPixel) {
            case 1:
                // Each bit becomes an index of 0 or 1, not a black or white value; the colour
                // table decides how it looks.
                for (int x = 0; x < m_width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 4:
                // Two pixels share a byte, the left one in the high half: 0x3A gives 3 and then
                // 10.
                for (int x = 0; x < m_width; ++x)
                    dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
                break;
            case 8:
                std::memcpy(dst, src, static_cast<std::size_t>(m_width));
                break;
            case 24:
                std::memcpy(dst, src, static_cast<std::size_t>(m_width) * 3);
                break;
            case 32:
                // The first three bytes are already blue, green, red; the fourth is dropped.
                for (int x = 0; x < m_width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
                break;
        }
    }
    return KIT_SUCCESS;
}

int CKitBitmap::ToPackedDib(std::vector<std::uint8_t>& dib) const {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    // Count of table entries to write. The palette must hold at least this many, which Create,
    // Load and FromPackedDib see to.
    std::size_t colors = m_bitsPerPixel == 8 ? 256 : m_bitsPerPixel == 1 ? 2 : 0;
    std::size_t offset = kDibHeaderSize + colors * 4;
    std::size_t image = static_cast<std::size_t>(m_stride) * m_height;
    try {
        // The zero fill matters: it supplies the header fields not written below, compression
        // among them, and the spare fourth byte of each colour entry.
        dib.assign(offset + image, 0);
    } catch (const std::bad_alloc&) {
        return KIT_ERR_NO_MEMORY;
    }
    std::uint8_t* h = dib.data();
    PutLe32(h, kDibHeaderSize);
    PutLe32(h + 4, static_cast<std::uint32_t>(m_width));
    PutLe32(h + 8, static_cast<std::uint32_t>(m_height));
    // The plane count, which the DIB format requires to be 1.
    PutLe16(h + 12, 1);
    PutLe16(h + 14, static_cast<std::uint32_t>(m_bitsPerPixel));
    PutLe32(h + 20, static_cast<std::uint32_t>(image));
    PutLe32(h + 24, static_cast<std::uint32_t>(DpiToPelsPerMeter(m_xResolution)));
    PutLe32(h + 28, static_cast<std::uint32_t>(DpiToPelsPerMeter(m_yResolution)));
    PutLe32(h + 32, static_cast<std::uint32_t>(colors));
    for (std::size_t i = 0; i < colors; ++i) {
        std::uint32_t c = m_palette[i];
        std::uint8_t* q = h + kDibHeaderSize + 4 * i;
        q[0] = static_cast<std::uint8_t>(c);
        q[1] = static_cast<std::uint8_t>(c >> 8);
        q[2] = static_cast<std::uint8_t>(c >> 16);
    }
    // Rows go out in reverse to make the DIB bottom-up. Both sides pad to four bytes in the same
    // way, so whole rows can be copied, padding included.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(h + offset + static_cast<std::size_t>(m_stride) * (m_height - 1 - y), Row(y),
                    static_cast<std::size_t>(m_stride));
    return KIT_SUCCESS;
}

// Clips the rectangle to the bitmap and copies what is left. It works in a separate bitmap until
// the end, so the output may be this same object and stays unchanged on failure.
int CKitBitmap::CopyRect(int left, int top, int width, int height, CKitBitmap& out) const {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    int x0 = std::max(left, 0), y0 = std::max(top, 0);
    // Added in 64 bits because left plus width may exceed an int. With left = -10 and width = 50
    // the copy covers columns 0 to 39 and is 40 wide.
    long long x1 = std::min<long long>(static_cast<long long>(left) + width, m_width);
    long long y1 = std::min<long long>(static_cast<long long>(top) + height, m_height);
    // A rectangle that lies wholly outside is an error, not an empty bitmap.
    if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return KIT_ERR_BAD_PARAMETER;
    CKitBitmap copy;
    int rc = copy.Create(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), m_bitsPerPixel);
    if (rc != KIT_SUCCESS) return rc;
    copy.m_palette = m_palette;
    copy.m_xResolution = m_xResolution;
    copy.m_yResolution = m_yResolution;
    // The left edge may fall inside a byte, so one-bit pixels are moved singly to start at the top
    // bit of the new row.
    if (m_bitsPerPixel == 1) {
        for (int y = 0; y < copy.m_height; ++y) {
            const std::uint8_t* src = Row(y0 + y);
            std::uint8_t* dst = copy.Row(y);
            for (int x = 0; x < copy.m_width; ++x)
                if ((src[(x0 + x) >> 3] >> (7 - ((x0 + x) & 7))) & 1)
                    dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
    } else {
        std::size_t bytes = static_cast<std::size_t>(copy.m_width) * (m_bitsPerPixel / 8);
        for (int y = 0; y < copy.m_height; ++y)
            std::memcpy(copy.Row(y), Row(y0 + y) + static_cast<std::size_t>(x0) * (m_bitsPerPixel / 8), bytes);
    }
    out = std::move(copy);
    return KIT_SUCCESS;
}

// The target must already be created; its size and depth set the result, and its old contents are
// overwritten.
int CKitBitmap::ResizeInto(CKitBitmap& target) const {
    if (!IsAllocated() || !target.IsAllocated()) return KIT_ERR_NO_BITMAP;
    // Each target pixel averages the source pixels it covers (at least one), so shrinking a drawing keeps
    // thin lines as grey rather than dropping them.
    const int tw = target.m_width, th = target.m_height;
    std::vector<int> xs(static_cast<std::size_t>(tw) + 1);
    // Column edges are worked out once for all rows. Shrinking 10 columns to 4 gives the edges 0,
    // 2, 5, 7, 10, so the cells are 2, 3, 2 and 3 wide, with no gap or overlap.
    for (int x = 0; x <= tw; ++x) xs[x] = static_cast<int>(static_cast<long long>(x) * m_width / tw);
    for (int ty = 0; ty < th; ++ty) {
        int sy0 = static_cast<int>(static_cast<long long>(ty) * m_height / th);
        // When enlarging, two neighbouring edges can coincide. Taking at least one source row
        // repeats it and keeps the count from being zero in the division below.
        int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<long long>(ty + 1) * m_height / th));
        std::uint8_t* out = target.Row(ty);
        for (int tx = 0; tx < tw; ++tx) {
            int sx0 = xs[tx], sx1 = std::max(sx0 + 1, xs[tx + 1]);
            std::uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy) {
                const std::uint8_t* row = Row(sy);
                for (int sx = sx0; sx < sx1; ++sx) {
                    // The same lookup as GetPixelColor without its bounds test, since the edges
                    // keep sx and sy inside the source. Averaging palette indices instead of
                    // colours would give meaningless results.
                    std::uint32_t c = m_bitsPerPixel == 1   ? m_palette[(row[sx >> 3] >> (7 - (sx & 7))) & 1]
                                      : m_bitsPerPixel == 8 ? m_palette[row[sx]]
                                                            : (static_cast<std::uint32_t>(row[3 * sx + 2]) << 16 |
                                                               row[3 * sx + 1] << 8 | row[3 * sx]);
                    r += c >> 16 & 0xFF;
                    g += c >> 8 & 0xFF;
                    b += c & 0xFF;
                    ++n;
                }
            }
            // Half the count is added to round to nearest: three white pixels and one black give
            // (765 + 2) / 4 = 191.
            auto avg = [n](std::uint64_t v) { return static_cast<std::uint8_t>((v + n / 2) / n); };
            if (target.m_bitsPerPixel == 24) {
                out[3 * tx] = avg(b);
                out[3 * tx + 1] = avg(g);
                out[3 * tx + 2] = avg(r);
            } else if (target.m_bitsPerPixel == 1) {
                const std::uint32_t grey =
                    Luminance(static_cast<std::uint32_t>(avg(r)) << 16 | avg(g) << 8 | avg(b));
                const auto bit = static_cast<std::uint8_t>(0x80 >> (tx & 7));
                // The target may hold an earlier picture, so the bit has to be cleared for light
                // pixels as well as set for dark ones.
                out[tx >> 3] = grey < 128 ? (out[tx >> 3] | bit) : (out[tx >> 3] & ~bit);
            } else {
                out[tx] = static_cast<std::uint8_t>(
                    Luminance(static_cast<std::uint32_t>(avg(r)) << 16 | avg(g) << 8 | avg(b)));
            }
        }
    }
    // The bytes just written are grey levels, so a palette left over from the target's former
    // contents would recolour them.
    if (target.m_bitsPerPixel == 8)
        for (std::uint32_t i = 0; i < 256; ++i) target.m_palette[i] = i << 16 | i << 8 | i;
    return KIT_SUCCESS;
}

int CKitBitmap::Resize(int width, int height) {
    CKitBitmap target;
    // An empty bitmap has depth 0, which Create would refuse as a bad parameter; using 24 lets
    // ResizeInto answer with KIT_ERR_NO_BITMAP.
    int rc = target.Create(width, height, m_bitsPerPixel ? m_bitsPerPixel : 24);
    if (rc != KIT_SUCCESS) return rc;
    rc = ResizeInto(target);
    if (rc != KIT_SUCCESS) return rc;
    // The dpi is carried over unscaled, so the nominal size in inches changes along with the pixel
    // count.
    target.m_xResolution = m_xResolution;
    target.m_yResolution = m_yResolution;
    target.m_fileName = m_fileName;
    *this = std::move(target);
    return KIT_SUCCESS;
}

int CKitBitmap::SaveG4Tiff() const {
    // Writes to the name kept from loading; a bitmap that never got one fails with
    // KIT_ERR_BAD_PARAMETER.
    return SaveG4Tiff(m_fileName);
}

int CKitBitmap::SaveG4Tiff(const std::string& path) const {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    if (path.empty()) return KIT_ERR_BAD_PARAMETER;
    // One-bit rows already have the layout the writer takes and go out without a copy. Other
    // depths are first reduced to one bit in a separate image, leaving this bitmap as it is.
    if (m_bitsPerPixel == 1)
        return KitWriteG4Tiff(path, m_width, m_height, m_xResolution, m_yResolution, Row(0),
                              static_cast<std::size_t>(m_stride));
    CKitBilevelImage bits;
    const int rc = KitBitmapToBilevel(*this, bits);
    if (rc != KIT_SUCCESS) return rc;
    return KitWriteG4Tiff(path, m_width, m_height, m_xResolution, m_yResolution, bits.Row(0),
                          bits.GetBytesPerLine());
}

int KitWriteG4Tiff(const std::string& path, int width, int height, int xdpi, int ydpi,
                   const std::uint8_t* bits, std::size_t stride) {
    // Each row must hold all its bits: a width of 10 needs at least 2 bytes. A larger stride is
    // fine, as only its start is the next row.
    if (!bits || stride < (static_cast<std::size_t>(width) + 7) / 8) return KIT_ERR_BAD_PARAMETER;
    CKitTiffWriter writer;
    int rc = writer.Open(path, CKitTiffWriter::Bilevel, width, height, xdpi, ydpi);
    if (rc != KIT_SUCCESS) return rc;
    for (int y = 0; y < height; ++y) {
        rc = writer.WriteRow(bits + stride * y);
        if (rc != KIT_SUCCESS) return rc;
    }
    // Reached only after the writer has accepted every row, so a row error returns without
    // committing.
    return writer.Commit();
}

int CKitBitmap::Save(int format, int bitsPerPixel) const {
    // The depth describes the file, not this bitmap, so an 8-bit or 24-bit bitmap is accepted and
    // thresholded on the way out.
    if (format != KIT_FORMAT_TIFF_G4 || bitsPerPixel != 1) return KIT_ERR_BAD_PARAMETER;
    return SaveG4Tiff();
}

// Takes hundredths of a degree, positive clockwise, and allows only whole quarter turns, which
// move pixels without blending them.
int CKitBitmap::Rotate(int hundredthsOfDegree) {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    if (hundredthsOfDegree % 9000 != 0) return KIT_ERR_BAD_PARAMETER;
    // The remainder of a negative number is negative in C++, hence the added 4: -9000 gives -1 and
    // then 3, a turn to the left, while 45000 gives 5 and then 1.
    int quarter = ((hundredthsOfDegree / 9000) % 4 + 4) % 4;
    if (quarter == 0) return KIT_SUCCESS;
    const int bytes = m_bitsPerPixel / 8;
    const bool turned = quarter != 2;
    CKitBitmap out;
    int rc = out.Create(turned ? m_height : m_width, turned ? m_width : m_height, m_bitsPerPixel);
    if (rc != KIT_SUCCESS) return rc;
    // Maps an old position to its new one. Turning a bitmap 3 wide and 2 high clockwise sends its
    // top left pixel to x = 1, y = 0, the top right of the 2 by 3 result.
    auto place = [quarter, this](int x, int y, int& nx, int& ny) {
        switch (quarter) {
            case 1:  // clockwise
                nx = m_height - 1 - y, ny = x;
                break;
            case 2:
                nx = m_width - 1 - x, ny = m_height - 1 - y;
                break;
            default:
                nx = y, ny = m_width - 1 - x;
                break;
        }
    };
    // The depth test in the loop condition means one of these two loops runs and the other is
    // skipped. Here only black pixels are moved onto Create's white rows.
    for (int y = 0; y < m_height && m_bitsPerPixel == 1; ++y) {
        const std::uint8_t* src = Row(y);
        for (int x = 0; x < m_width; ++x) {
            if (!((src[x >> 3] >> (7 - (x & 7))) & 1)) continue;
            int nx, ny;
            place(x, y, nx, ny);
            out.Row(ny)[nx >> 3] |= static_cast<std::uint8_t>(0x80 >> (nx & 7));
        }
    }
    for (int y = 0; y < m_height && m_bitsPerPixel != 1; ++y) {
        const std::uint8_t* src = Row(y);
        for (int x = 0; x < m_width; ++x) {
            int nx, ny;
            place(x, y, nx, ny);
            std::memcpy(out.Row(ny) + static_cast<std::size_t>(nx) * bytes,
                        src + static_cast<std::size_t>(x) * bytes, static_cast<std::size_t>(bytes));
        }
    }
    out.m_palette = m_palette;
    // On a quarter turn the axes change places, so a fax page of 200 by 100 dpi becomes 100 by 200
    // and keeps its proportions.
    out.m_xResolution = turned ? m_yResolution : m_xResolution;
    out.m_yResolution = turned ? m_xResolution : m_yResolution;
    out.m_fileName = m_fileName;
    *this = std::move(out);
    return KIT_SUCCESS;
}

bool KitReadTiffPageName(const std::string& path, int page, std::string& name) {
    name.clear();
    KitTiffPtr tif = KitOpenTiffForReading(path);
    // The page is tested before the cast because directory numbers are unsigned, and page 0 would
    // otherwise wrap to a very large one.
    if (!tif || page < 1 || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page - 1))) return false;
    char* text = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &text) || !text || !*text) return false;
    // A title, so bounded: at most 255 bytes, up to the first line break or control character.
    constexpr size_t kMaxPageName = 255;
    // Compared as unsigned, so bytes above 0x7F, as in accented or UTF-8 text, count as text and
    // not as negative control codes.
    size_t n = 0;
    while (n < kMaxPageName && text[n] && static_cast<unsigned char>(text[n]) >= 0x20) ++n;
    // The text belongs to the open TIFF handle, so it is copied before the handle closes on
    // return.
    name.assign(text, n);
    // A tag that begins with a control character yields nothing usable and is reported as no name.
    if (name.empty()) return false;
    return true;
}

int KitRotateImageFile(const std::string& path, int hundredthsOfDegree) {
    KitFileInfo info;
    int rc = KitGetFileInfo(path, info);
    if (rc != KIT_SUCCESS) return rc;
    // Rewriting a multi-page file from one page would lose the others.
    if (hundredthsOfDegree % 9000 != 0 || info.pageCount > 1) return KIT_ERR_BAD_PARAMETER;
    CKitBitmap bitmap;
    rc = bitmap.Load(path);
    if (rc == KIT_SUCCESS) rc = bitmap.Rotate(hundredthsOfDegree);
    if (rc != KIT_SUCCESS) return rc;
    // The file's depth decides here, not the bitmap's, since Load may have widened the page;
    // SaveG4Tiff takes either form.
    if (info.bitsPerPixel == 1) return bitmap.SaveG4Tiff(path);
    CKitTiffWriter writer;
    rc = writer.Open(path, CKitTiffWriter::Rgb, bitmap.GetWidth(), bitmap.GetHeight(),
                     bitmap.GetXResolution(), bitmap.GetYResolution());
    if (rc != KIT_SUCCESS) return rc;
    // One row buffer serves the whole picture. Pixels above one bit, greys included, are written
    // as RGB with the palette applied.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.GetWidth()) * 3);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            std::uint32_t c = bitmap.GetPixelColor(x, y);
            // The writer's rows start with red, the reverse of the bitmap's own byte order.
            row[3 * x] = static_cast<std::uint8_t>(c >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c);
        }
        rc = writer.WriteRow(row.data());
        if (rc != KIT_SUCCESS) return rc;
    }
    return writer.Commit();
}

// ---- saving in a file's own format -------------------------------------------------------------------------

namespace {

// Builds a PIX of 32, 8 or 1 bits that the caller must own, or null when it cannot be allocated.
PIX* BitmapToPix(const CKitBitmap& bitmap) {
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const bool colour = bitmap.GetBitsPerPixel() == 24;
    const bool bilevel = bitmap.GetBitsPerPixel() == 1;
    PIX* pix = pixCreate(w, h, colour ? 32 : bilevel ? 1 : 8);
    if (!pix) return nullptr;
    pixSetResolution(pix, bitmap.GetXResolution(), bitmap.GetYResolution());
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    if (bilevel) {
        // Leptonica's one-bit pictures also take 1 for black.
        for (int y = 0; y < h; ++y) {
            l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
            const std::uint8_t* row = bitmap.Row(y);
            for (int x = 0; x < w; ++x)
                if ((row[x >> 3] >> (7 - (x & 7))) & 1) SET_DATA_BIT(line, x);
        }
        return pix;
    }
    for (int y = 0; y < h; ++y) {
        l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
        const std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < w; ++x) {
            if (colour) {
                // The bitmap stores blue first, so the arguments are picked in reverse to give
                // red, green, blue.
                composeRGBPixel(row[3 * x + 2], row[3 * x + 1], row[3 * x], &line[x]);
            } else {
                // Through the palette, as grey: the formats written here keep the picture's look.
                const std::uint32_t c = bitmap.Palette().empty() ? row[x] * 0x010101u : bitmap.Palette()[row[x]];
                // These weights add up to 100, so greys and white pass unchanged; a red palette
                // entry gives 255 * 30 / 100 = 76.
                SET_DATA_BYTE(line, x, ((c >> 16 & 255) * 30 + (c >> 8 & 255) * 59 + (c & 255) * 11) / 100);
            }
        }
    }
    return pix;
}

}  // namespace

// A requested depth of 1 thresholds the picture; with another value the file follows the bitmap,
// giving colour for 24 bits and grey for 8 or 1.
int CKitBitmap::SaveAs(const std::string& path, int format, int bitsPerPixel) const {
    if (!IsAllocated()) return KIT_ERR_NO_BITMAP;
    if (format == KIT_FORMAT_TIFF_G4) return bitsPerPixel == 1 ? SaveG4Tiff(path) : KIT_ERR_BAD_PARAMETER;
    int type = 0;
    switch (format) {
        case KIT_FORMAT_PNG:
            type = IFF_PNG;
            break;
        case KIT_FORMAT_JPEG:
            type = IFF_JFIF_JPEG;
            break;
        case KIT_FORMAT_BMP:
            type = IFF_BMP;
            break;
        case KIT_FORMAT_TIFF:
            type = IFF_TIFF_ZIP;
            break;
        default:
            return KIT_ERR_BAD_PARAMETER;
    }
    struct stat existing {};
    // Renaming over a file needs write permission on the directory only, so a read-only target
    // would be replaced without complaint if its mode were not tested here. A target that does not
    // exist yet passes.
    if (stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0) return KIT_ERR_WRITE_PROTECTED;
    // JPEG has no one-bit form.
    if (bitsPerPixel == 1 && format == KIT_FORMAT_JPEG) return KIT_ERR_BAD_PARAMETER;
    PixPtr pix(BitmapToPix(*this));
    if (!pix) return KIT_ERR_NO_MEMORY;
    if (m_bitsPerPixel == 1 && bitsPerPixel != 1) {
        // A one-bit bitmap saved at more bits is written as grey.
        pix.reset(pixConvertTo8(pix.get(), 0));
        if (!pix) return KIT_ERR_NO_MEMORY;
    } else if (bitsPerPixel == 1 && m_bitsPerPixel != 1) {
        // Values below 128 become black, the same limit as IsDark.
        pix.reset(pixConvertTo1(pix.get(), 128));
        if (!pix) return KIT_ERR_BAD_PARAMETER;
    }
    // Written beside the target and renamed over it only when complete.
    std::string temp;
    // The temporary file sits in the target's directory so that the rename stays within one file
    // system, where it replaces the target in a single step.
    const int fd = KitMakeTempBeside(path, temp);
    // The error number must be read before another call can change it; it separates a directory
    // that may not be written from other failures.
    if (fd < 0) return errno == EACCES || errno == EROFS || errno == EPERM ? KIT_ERR_WRITE_PROTECTED : KIT_ERR_FILE_WRITE;
    // The descriptor only served to create the file; pixWrite opens it again by name.
    close(fd);
    const bool written = pixWrite(temp.c_str(), pix.get(), type) == 0;
    // Whether the writing or the renaming failed, the temporary file is removed and the existing
    // target keeps its old contents.
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return KIT_ERR_FILE_WRITE;
    }
    return KIT_SUCCESS;
}
