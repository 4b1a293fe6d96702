#pragma once

// Generates the E-size benchmark pages (14400 x 19200, 400 dpi) as TIFFs with libtiff: a dense drawing (grid,
// many lines, hatched areas, lettering-like specks standing for text and scanner noise) and a light one
// (border, a few lines, sparse specks), Group 4 in one strip, and the same pixels as Modified Huffman and
// PackBits in libtiff's default strips (about 8 KB each). Used by the benchmarks; not run by the tests.

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zem::bench {

struct PackedPage {
    int width, height, rowBytes;
    std::vector<uint8_t> bits;  // 1 black, most significant bit first
    PackedPage(int w, int h) : width(w), height(h), rowBytes((w + 7) / 8), bits(size_t(rowBytes) * h, 0) {}
    void Span(int y, int x0, int x1) {
        if (y < 0 || y >= height) return;
        x0 = std::max(0, x0);
        x1 = std::min(width, x1);
        uint8_t* row = bits.data() + size_t(y) * size_t(rowBytes);
        for (int x = x0; x < x1; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    void Box(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) Span(y, x0, x1);
    }
};

inline PackedPage MakeEsizePage(bool dense, unsigned seed) {
    PackedPage p(14400, 19200);
    std::mt19937 rng(seed);
    auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
    // Border and title block.
    p.Box(200, 200, 14200, 212);
    p.Box(200, 18988, 14200, 19000);
    p.Box(200, 200, 212, 19000);
    p.Box(14188, 200, 14200, 19000);
    p.Box(10000, 17000, 14200, 17008);
    int lines = dense ? 30000 : 1500;
    for (int i = 0; i < lines; ++i) {
        int x = rnd(14000) + 200, y = rnd(18800) + 200, t = 1 + rnd(dense ? 6 : 3), len = 50 + rnd(3000);
        if (rnd(2))
            p.Box(x, y, x + len, y + t);
        else
            p.Box(x, y, x + t, y + len);
    }
    if (dense) {
        for (int g = 400; g < 14000; g += 400) p.Box(g, 212, g + 1, 18988);
        for (int h = 0; h < 60; ++h) {  // hatched areas
            int x = rnd(12000) + 300, y = rnd(17000) + 300, w = 300 + rnd(1200), hh = 300 + rnd(1200);
            for (int yy = y; yy < y + hh; ++yy)
                for (int k = (yy % 24) - 24; k < w; k += 24) p.Span(yy, x + k, x + k + 3);
        }
        for (int i = 0; i < 400000; ++i) {  // lettering
            int x = rnd(14000) + 200, y = rnd(18800) + 200;
            p.Box(x, y, x + 2 + rnd(6), y + 2 + rnd(10));
        }
    } else {
        for (int i = 0; i < 20000; ++i) {
            int x = rnd(14000) + 200, y = rnd(18800) + 200;
            p.Box(x, y, x + 2 + rnd(5), y + 2 + rnd(8));
        }
    }
    return p;
}

inline void WriteTiff(const std::filesystem::path& path, const PackedPage& p, int compression,
                      float dpi = 400.0f) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Group 4 in one strip; the others in libtiff's default strips of about 8 KB, as most writers make them.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 compression == COMPRESSION_CCITTFAX4 ? uint32_t(p.height) : TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (int y = 0; y < p.height; ++y) {
        auto* row = const_cast<uint8_t*>(p.bits.data() + size_t(y) * size_t(p.rowBytes));
        if (TIFFWriteScanline(tif, row, uint32_t(y), 0) < 0) throw std::runtime_error("scanline");
    }
    TIFFClose(tif);
}

// Makes the page once per folder and returns its path; compression 4 (Group 4), 2 (Modified Huffman) or
// 32773 (PackBits).
inline std::filesystem::path BenchFolder() {
    auto dir = std::filesystem::temp_directory_path() / "zembrix-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

inline const char* CodingName(int compression) {
    return compression == COMPRESSION_CCITTFAX4  ? "g4"
           : compression == COMPRESSION_CCITTRLE ? "mh"
                                                 : "packbits";
}

inline std::filesystem::path EsizePage(bool dense, int compression = COMPRESSION_CCITTFAX4) {
    auto path = BenchFolder() /
                ((dense ? "esize-dense-" : "esize-light-") + std::string(CodingName(compression)) + ".tif");
    if (!std::filesystem::exists(path)) {
        auto tmp = path;
        tmp += ".part";
        WriteTiff(tmp, MakeEsizePage(dense, dense ? 4001u : 4002u), compression);
        std::filesystem::rename(tmp, path);
    }
    return path;
}

}  // namespace zem::bench
