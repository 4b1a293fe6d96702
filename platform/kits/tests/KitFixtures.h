#pragma once

#include "platform/testing/PdfFixture.h"

// Small fixtures made on the spot: TIFFs written with libtiff, pictures written with Leptonica, PDFs
// written by hand.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitfix {

// A one-bit TIFF page: rows of packed bits, 1 = black.
struct BilevelPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;  // (width + 7) / 8 bytes a row
    void Set(int x, int y) {
        bits[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
    }
    static BilevelPage Blank(int w, int h) { return {w, h, std::vector<std::uint8_t>(((w + 7) / 8) * h, 0)}; }
};

// compression: a libtiff COMPRESSION_ value; dpi 0 leaves the resolution out.
void WriteBilevelTiff(const std::filesystem::path& path, const std::vector<BilevelPage>& pages,
                      int compression, int dpi);
// An RGB TIFF of 8 bits a sample, pixel (x, y) = colour(x, y) as 0xRRGGBB.
void WriteRgbTiff(const std::filesystem::path& path, int width, int height, int dpi,
                  std::uint32_t (*colour)(int x, int y));

using zem::testing::MakePdf;
using zem::testing::PdfPage;

// Reads a TIFF's page back with libtiff: size, compression, resolution and black pixels (for one-bit
// pages, PHOTOMETRIC_MINISWHITE: bit set = black) or RGB values.
struct TiffPage {
    int width = 0, height = 0, bitsPerSample = 0, samples = 0, compression = 0, photometric = 0;
    float xres = 0, yres = 0;
    std::vector<std::vector<std::uint8_t>> rows;
    bool Black(int x, int y) const;  // one-bit pages, minimum-is-white
};
bool ReadTiff(const std::filesystem::path& path, TiffPage& page, int directory = 0);

}  // namespace kitfix
