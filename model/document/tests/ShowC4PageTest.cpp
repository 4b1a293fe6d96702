// A JEDMICS C4 page shown through the document: the page image input opens it with its decoder, and the
// region the repaint engine asks for holds the page's pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/input/ImageIO.h"
#include "imaging/tests/ImagingTestSupport.h"
#include "model/document/tests/ShowPageTestSupport.h"

namespace showpage {
namespace {

// The page's black bar, across both of its tiles.
bool BlackBar(int x, int y) {
    return y >= 100 && y < 140 && x >= 300 && x < 800;
}

// A C4 file of 1024 x 512 pixels (two tiles) at 300 dpi with the black bar.
std::string MakeC4Page() {
    zem::imaging_test::Picture page{1024, 512, std::vector<uint8_t>(1024 * 512, 0)};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) page.At(x, y) = BlackBar(x, y);
    return zem::imaging_test::MakeC4(page, 300);
}

using ShowC4PageTest = ShowPageFixture;

TEST_F(ShowC4PageTest, APageOfAC4FileIsShownWithItsPixels) {
    const fs::path file = jobs / "sheets" / "A201.c4";
    fs::create_directories(file.parent_path());
    zem::testing::WriteFile(file, MakeC4Page());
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
