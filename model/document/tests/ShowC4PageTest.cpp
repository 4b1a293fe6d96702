// A JEDMICS C4 page shown through the document: the page image input opens it with its decoder, and the
// region the repaint engine asks for holds the page's pixels.
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/input/ImageIO.h"
#include "model/document/tests/ShowPageTestSupport.h"

namespace showpage {
namespace {

// The Group 4 data libtiff codes for one 512 x 512 tile, black where `black` says.
template <typename Black>
std::vector<uint8_t> CodedTile(const fs::path& scratch, Black black) {
    TIFF* tif = TIFFOpen(scratch.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 512);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 512);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 512);
    std::vector<uint8_t> row(64);
    for (int y = 0; y < 512; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < 512; ++x)
            if (black(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(scratch.c_str(), "r");
    std::vector<uint8_t> coded(size_t(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, coded.data(), tmsize_t(coded.size()));
    TIFFClose(tif);
    return coded;
}

// A C4 file of 1024 x 512 pixels (two tiles) at 300 dpi with a black bar across both tiles.
bool BlackBar(int x, int y) {
    return y >= 100 && y < 140 && x >= 300 && x < 800;
}

std::string MakeC4Page(const fs::path& scratch) {
    std::string header(128, '\0');
    const uint32_t length = 128;
    const uint16_t height = 512, widthBytes = 1024 / 8, dpi = 300;
    std::memcpy(header.data(), &length, 4);
    std::memcpy(header.data() + 4, &height, 2);
    std::memcpy(header.data() + 6, &widthBytes, 2);
    std::memcpy(header.data() + 38, &dpi, 2);
    std::string directory, data;
    for (int column = 0; column < 2; ++column) {
        std::vector<uint8_t> tile =
            CodedTile(scratch, [&](int x, int y) { return BlackBar(512 * column + x, y); });
        const uint16_t size = uint16_t(tile.size());
        directory += std::string(2, '\0');
        directory.append(reinterpret_cast<const char*>(&size), 2);
        data.append(tile.begin(), tile.end());
    }
    return header + directory + data;
}

using ShowC4PageTest = ShowPageFixture;

TEST_F(ShowC4PageTest, APageOfAC4FileIsShownWithItsPixels) {
    const fs::path file = jobs / "sheets" / "A201.c4";
    fs::create_directories(file.parent_path());
    zem::testing::WriteFile(file, MakeC4Page(root / "tile.tif"));
    CPageNode* page = PageWithImage(1, "sheets\\A201.c4");

    EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_C4);

    const IMAGE_POINTER* ip = AppData(page)->GetImagePointer();
    ASSERT_NE(ip, nullptr) << doc->LastImageError();
    EXPECT_EQ(ip->kind, IMAGE_KIND_C4);
    EXPECT_EQ(ip->width, 1024);
    EXPECT_EQ(ip->line_count, 512);
    EXPECT_EQ(ip->dpi, 300);
    EXPECT_DOUBLE_EQ(page->GetImageResolution(), 300);
    EXPECT_TRUE(doc->IsCurrentPageShown());
    EXPECT_TRUE(answerer.messages.empty());

    IMG_RECTS whole{{IMG_RECT{0, 0, 1024, 512}, IMG_RECT{0, 0, 1024, 512}}};
    IMG_SCALE one{1, 1};
    CImageDecoder* region = img_decode(ip->decoder, &whole, &one);
    ASSERT_NE(region, nullptr);
    const BITMAPINFOHEADER* h = region->GetBitmapInfo();
    ASSERT_NE(h, nullptr);
    const uint8_t* bits = static_cast<CDibDecoder*>(region)->Bits();
    const int64_t stride = DibRowSize(h->biWidth, 1);
    int wrong = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint8_t* row = bits + stride * (h->biHeight - 1 - y);
            const bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (black != BlackBar(x, y)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    img_free(region);
}

}  // namespace
}  // namespace showpage
