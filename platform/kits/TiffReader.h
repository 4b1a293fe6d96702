#pragma once

// Reading TIFF pages for the kit: libtiff opened without its messages, and one page's header. Kit-internal.

#include <cstdint>
#include <memory>
#include <string>

struct tiff;

struct KitTiffCloser {
    void operator()(tiff* tif) const;
};
using KitTiffPtr = std::unique_ptr<tiff, KitTiffCloser>;

// libtiff's errors are not shown; each one sets *failed when it is given.
KitTiffPtr KitOpenTiffForReading(const std::string& path, bool* failed = nullptr);

struct KitTiffPageHeader {
    int pageCount = 0;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitsPerSample = 1, samplesPerPixel = 1;
    std::uint16_t compression = 1;  // COMPRESSION_NONE when the page does not say
    std::uint16_t photometric = 0;  // PHOTOMETRIC_MINISWHITE when the page does not say
    std::uint16_t unit = 2;         // RESUNIT_INCH when the page does not say
    float xres = 0, yres = 0;       // 0 when the page does not say
};

// Chooses the page (1 is the first) and reads its header. A KIT_ result: KIT_ERR_PAGE_NOT_FOUND outside
// the file's pages, KIT_ERR_FILE_FORMAT for a page without a size that fits an int.
int KitReadTiffPageHeader(tiff* tif, int page, KitTiffPageHeader& header);
