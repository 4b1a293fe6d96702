/*
 * Writes small TIFFs and reads pages back through libtiff alone, so the tests can set the kit
 * against a second reader and writer. The writers throw when the file can't be created, while
 * ReadTiff returns false. Each page's tags are set before its first scanline, because libtiff sets
 * up its encoder from them at that point. One-bit pages are written with a set bit meaning black,
 * and TiffPage::Black turns the stored photometric back into that meaning.
 */
#include "KitFixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kitfix {

void WriteBilevelTiff(const std::filesystem::path& path, const std::vector<BilevelPage>& pages,
                      int compression, int dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write fixture");
    for (const BilevelPage& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        // The whole page goes into a single strip, whatever the compression.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
        if (dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // TIFFWriteScanline takes a buffer that is not const, so each row is copied out of the
        // constant page. Widths round up to bytes: 33 pixels take 5.
        std::vector<std::uint8_t> row((page.width + 7) / 8);
        for (int y = 0; y < page.height; ++y) {
            std::copy_n(page.bits.begin() + static_cast<long>(row.size()) * y, row.size(), row.begin());
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        // Closes this page and begins a blank directory; no tag carries over to the next page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

void WriteRgbTiff(const std::filesystem::path& path, int width, int height, int dpi,
                  std::uint32_t (*colour)(int x, int y)) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write fixture");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = colour(x, y);
            // Splits 0xRRGGBB into the order red, green, blue that an RGB TIFF stores, the reverse
            // of a DIB.
            row[3 * x] = c >> 16 & 0xFF;
            row[3 * x + 1] = c >> 8 & 0xFF;
            row[3 * x + 2] = c & 0xFF;
        }
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

bool TiffPage::Black(int x, int y) const {
    // The leftmost pixel is the highest bit: x = 10 tests mask 0x20 of byte 1. Neither coordinate
    // is checked against the page.
    bool bit = rows[y][x / 8] & (0x80 >> (x % 8));
    return photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
}

bool ReadTiff(const std::filesystem::path& path, TiffPage& page, int directory) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    // Directories count from 0, so the kit's page 2 is directory 1 here.
    if (!TIFFSetDirectory(tif, directory)) {
        TIFFClose(tif);
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, comp = 1, photo = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
    // A missing tag is set to 0 explicitly, because the caller's page may still hold the value of
    // an earlier read.
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xres)) page.xres = 0;
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.yres)) page.yres = 0;
    page.width = static_cast<int>(w);
    page.height = static_cast<int>(h);
    page.bitsPerSample = bps;
    page.samples = spp;
    page.compression = comp;
    page.photometric = photo;
    page.rows.assign(h, std::vector<std::uint8_t>(TIFFScanlineSize(tif)));
    bool ok = true;
    // Rows are read in order, as compressed strips need, and reading stops at the first failure;
    // the page then holds only the rows before it.
    for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(tif, page.rows[y].data(), y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

}  // namespace kitfix
