/*
 * Makes test input for the imaging code and turns results back into a form that can be compared
 * pixel by pixel. That common form is Picture, one value per pixel with the top row first and 1
 * for black. Pictures are drawn from a seed, written and read with libtiff, or recovered from a
 * DIB or a line table. MakeC4 cuts a page into tiles and codes them through G4Tile, which writes a
 * TIFF and takes back its raw strips. BitWriter and T4Code instead put code streams together by
 * hand from the run tables.
 */
#include "ImagingTestSupport.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "imaging/decoders/MhTables.h"
#include "platform/testing/TestEnvironment.h"

namespace zem::imaging_test {

// Compares addresses, so an equal copy of a listed image does not count as being on the page.
bool RecordingHost::IsOnCurrentPage(const IMAGE_POINTER* r) const {
    return std::find(onPage.begin(), onPage.end(), r) != onPage.end();
}

Picture MakeDrawing(int width, int height, unsigned seed, int density) {
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
    std::mt19937 rng(seed);
    // Treats a range below 1 as 1, which avoids a remainder by zero and then gives 0.
    auto rnd = [&](int n) { return int(rng() % unsigned(std::max(n, 1))); };
    // Fills from x0, y0 up to but not including x1, y1, clipped to the picture. Shapes may
    // therefore start or end outside it, and a box whose end is not past its start draws nothing.
    auto box = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) p.At(x, y) = 1;
    };
    for (int i = 0; i < density; ++i) {
        int x = rnd(width), y = rnd(height), t = 1 + rnd(4);
        switch (rnd(5)) {
            case 0:
                box(x, y, x + rnd(width / 2 + 1), y + t);
                break;
            case 1:
                box(x, y, x + t, y + rnd(height / 2 + 1));
                break;
            case 2:
                // A diagonal stroke of 40 steps, each one row high and t pixels wide.
                for (int k = 0; k < 40; ++k) box(x + k, y + k, x + k + t, y + k + 1);
                break;
            // The draws go into named values first: the order in which a call's arguments are evaluated is
            // the compiler's choice, and the picture must not depend on it.
            case 3: {
                const int w = 1 + rnd(30);
                const int h = 1 + rnd(30);
                box(x, y, x + w, y + h);
                break;
            }
            default:
                for (int k = 0; k < 30; ++k) {
                    const int x0 = x + rnd(60);
                    const int y0 = y + rnd(60);
                    const int x1 = x + rnd(60) + 1;
                    const int y1 = y + rnd(60) + 1;
                    box(x0, y0, x1, y1);
                }
        }
    }
    // Edge cases: a black first column and last column on some rows.
    for (int y = 0; y < height; y += 7) p.At(0, y) = 1;
    for (int y = 3; y < height; y += 11) p.At(width - 1, y) = 1;
    return p;
}

void WriteTiff(const std::filesystem::path& path, const std::vector<Picture>& pages, const TiffOptions& o) {
    // In libtiff's modes "wb" writes big-endian and "wl" little-endian files, whatever the
    // machine's own order.
    TIFF* tif = TIFFOpen(path.c_str(), o.bigEndian ? "wb" : "wl");
    if (!tif) throw std::runtime_error("libtiff cannot write " + path.string());
    for (const Picture& pic : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(pic.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(pic.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, o.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, o.photometric);
        TIFFSetField(tif, TIFFTAG_FILLORDER, o.fillOrder);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, o.xResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, o.xResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, o.resolutionUnit);
        // Without a given strip height the whole picture becomes one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(o.rowsPerStrip > 0 ? o.rowsPerStrip : pic.height));
        if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<uint8_t> row(size_t((pic.width + 7) / 8));
        for (int y = 0; y < pic.height; ++y) {
            // Bits are only ever set below, so the row has to be cleared before each line. The
            // padding bits at its end stay 0.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < pic.width; ++x) {
                bool black = pic.At(x, y) != 0;
                // With photometric 0 a set bit means black; otherwise it means white.
                // ReadTiffWithLibtiff undoes the same choice.
                bool bit = o.photometric == 0 ? black : !black;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (bit) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) throw std::runtime_error("scanline");
        }
        // Ends this page and starts the next, so it has to follow the page's last scanline.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// Directories count from 0. The pixels are unpacked one bit at a time, so the file must hold 1 bit
// per pixel.
Picture ReadTiffWithLibtiff(const std::filesystem::path& path, int directory) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) throw std::runtime_error("libtiff cannot read " + path.string());
    TIFFSetDirectory(tif, uint16_t(directory));
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    Picture p{int(w), int(h), std::vector<uint8_t>(size_t(w) * h)};
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) throw std::runtime_error("libtiff scanline");
        for (uint32_t x = 0; x < w; ++x) {
            bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
            p.At(int(x), int(y)) = uint8_t(photometric == 0 ? bit : !bit);
        }
    }
    TIFFClose(tif);
    return p;
}

// Returns the strips of the first directory still compressed, one after the other.
std::vector<uint8_t> ReadRawStrips(const std::filesystem::path& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) throw std::runtime_error("libtiff cannot read " + path.string());
    std::vector<uint8_t> all;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        std::vector<uint8_t> strip(size_t(TIFFRawStripSize(tif, s)));
        TIFFReadRawStrip(tif, s, strip.data(), tmsize_t(strip.size()));
        all.insert(all.end(), strip.begin(), strip.end());
    }
    TIFFClose(tif);
    return all;
}

bool Pixel1(const BITMAPINFOHEADER* h, const uint8_t* bits, int x, int y) {
    // DIB rows run from the bottom up, so with a height of 3 the top line, y = 0, is stored as row
    // 2. This needs a positive biHeight.
    const uint8_t* row = bits + size_t(DibRowSize(h->biWidth, 1)) * size_t(h->biHeight - 1 - y);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Takes the bits as they are, without consulting a colour table: a set bit becomes 1.
Picture FromDib(const BITMAPINFOHEADER* h, const uint8_t* bits) {
    Picture p{h->biWidth, h->biHeight, std::vector<uint8_t>(size_t(h->biWidth) * size_t(h->biHeight))};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.At(x, y) = Pixel1(h, bits, x, y);
    return p;
}

// Each call overwrites the same tile.tif in the temporary folder, and the coding is that of the
// default TiffOptions.
std::vector<uint8_t> G4Tile(const Picture& tile) {
    auto path = zem::testing::TestEnvironment::TempFolder() / "tile.tif";
    WriteTiff(path, {tile}, {});
    return ReadRawStrips(path);
}

// Lays out a 128-byte header, a directory of 4 bytes per tile, then the coded tiles row by row. A
// page of 600 by 600 gives 2 by 2 tiles and a 16-byte directory, so the data starts at 144.
// Numbers are copied in the machine's own byte order.
std::string MakeC4(const Picture& page, uint16_t dpi, std::vector<uint16_t>* lengths) {
    int cols = (page.width + 511) / 512, rows = (page.height + 511) / 512;
    std::string header(128, '\0');
    uint32_t h128 = 128;
    std::memcpy(header.data(), &h128, 4);
    // The width is stored in whole bytes, so a page width that is no multiple of 8 loses its last
    // pixels in the header.
    uint16_t height = uint16_t(page.height), widthBytes = uint16_t(page.width / 8);
    std::memcpy(header.data() + 4, &height, 2);
    std::memcpy(header.data() + 6, &widthBytes, 2);
    std::memcpy(header.data() + 38, &dpi, 2);
    std::string directory, data;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Tiles are full size even at the right and bottom edges; what lies beyond the page
            // stays 0, white.
            Picture tile{512, 512, std::vector<uint8_t>(512 * 512, 0)};
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    int px = c * 512 + x, py = r * 512 + y;
                    if (px < page.width && py < page.height) tile.At(x, y) = page.At(px, py);
                }
            std::vector<uint8_t> coded = G4Tile(tile);
            // The directory has 16 bits for a length, so a coded tile must stay below 65536 bytes.
            uint16_t len = uint16_t(coded.size());
            if (lengths) lengths->push_back(len);
            directory += std::string(2, '\0');
            directory.append(reinterpret_cast<const char*>(&len), 2);
            data.append(reinterpret_cast<const char*>(coded.data()), coded.size());
        }
    return header + directory + data;
}

std::vector<uint16_t> LineElements(CFeb& feb, const LINE_IMAGE* image, int k) {
    // The end of line k is the start of line k + 1, so the table needs one entry more than there
    // are lines.
    int32_t from = image->line_table[k], to = image->line_table[k + 1];
    std::vector<uint16_t> out = ReadLine(&feb, image, k);
    // An empty result is fine for a line without bytes, but an error when the table gives it a
    // length.
    if (out.empty() && to > from) throw std::runtime_error("line outside the buffer");
    return out;
}

Picture RenderLines(CFeb& feb, const LINE_IMAGE* image) {
    Picture p{image->width, image->line_count,
              std::vector<uint8_t>(size_t(image->width) * size_t(std::max(0, image->line_count)))};
    for (int y = 0; y < image->line_count; ++y) {
        std::vector<uint16_t> e = LineElements(feb, image, y);
        // Elements are the columns where the colour changes, starting with white. In a width of
        // 20, the elements 5, 9, 20 make columns 5 to 8 black.
        int colour = 0, x = 0;
        for (uint16_t v : e) {
            int end = std::min<int>(v, image->width);
            if (colour)
                for (int i = x; i < end; ++i) p.At(i, y) = 1;
            // An element that lies before the previous one paints nothing and does not move x
            // back, but the colour still changes.
            x = std::max(x, end);
            colour ^= 1;
        }
    }
    return p;
}

// Characters other than 0 and 1 are skipped, so codes can be written with spaces between them.
BitWriter& BitWriter::Bits(const std::string& text) {
    for (char c : text)
        if (c == '0' || c == '1') m_bits.push_back(c == '1');
    return *this;
}

std::string T4Code(int colour, int run) {
    const ::T4Code* codes = colour ? kT4BlackCodes : kT4WhiteCodes;
    int count = colour ? kT4BlackCodeCount : kT4WhiteCodeCount;
    for (int i = 0; i < count; ++i) {
        if (codes[i].index >= 104) continue;
        if (kMhRunTable[codes[i].index] == run) {
            std::string s;
            // Writes exactly length bits, highest first, which keeps leading zeros: code 7 of
            // length 4 becomes "0111".
            for (int b = codes[i].length - 1; b >= 0; --b) s += ((codes[i].code >> b) & 1) ? '1' : '0';
            return s;
        }
    }
    throw std::runtime_error("no code for run");
}

// Splits a run into the pieces that have codes. 5200 becomes 2560, 2560, 64 and 16. The last piece
// below 64 is written even when it is 0, so a run of 64 is followed by the code for 0.
BitWriter& BitWriter::Run(int colour, int run) {
    while (run >= 2560) {
        Bits(T4Code(colour, 2560));
        run -= 2560;
    }
    if (run >= 64) {
        Bits(T4Code(colour, run / 64 * 64));
        run %= 64;
    }
    return Bits(T4Code(colour, run));
}

std::vector<uint8_t> BitWriter::Bytes() const {
    // Rounds up to whole bytes and leaves the unused low bits 0, so 10 bits give 2 bytes with 6
    // zero bits at the end.
    std::vector<uint8_t> out((m_bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < m_bits.size(); ++i)
        if (m_bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

}  // namespace zem::imaging_test
