// The sample document through the real open path into a view: fitted whole, then zoomed in, the window
// shows the sheet's lines where the sheet file has them.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <string>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "tools/SampleDocument.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;
using zem::view_test::TestPage;

namespace {

// The sheet as libtiff decodes it: the honest record of where its lines are.
bool DecodeSheet(const fs::path& path, TestPage& page) {
    TIFF* tif = TIFFOpen(path.string().c_str(), "r");
    if (!tif) return false;
    uint32_t w = 0, h = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    page.width = int(w);
    page.height = int(h);
    page.black.assign(size_t(w) * h, 0);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        ok = TIFFReadScanline(tif, row.data(), y, 0) >= 0;
        for (uint32_t x = 0; x < w && ok; ++x) {
            const bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            page.black[size_t(y) * w + x] = (photometric == PHOTOMETRIC_MINISWHITE) == bit;
        }
    }
    TIFFClose(tif);
    return ok;
}

bool IsBlack(QRgb c) {
    return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64;
}
bool IsWhite(QRgb c) {
    return qRed(c) > 192 && qGreen(c) > 192 && qBlue(c) > 192;
}

TEST(SampleDocumentView, TheSampleFitsAndZoomedInShowsItsLinesWhereTheSheetHasThem) {
    constexpr int kDpi = 50, kWidth = 800, kHeight = 600;
    const fs::path path = TestEnvironment::Root() / "sample" / "Sample.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(path.string(), {kDpi}, error)) << error;

    WriteProfileString("Screen Options", "Zoom Scale 200", "YES");  // zooming beyond 1:1 is allowed
    WriteProfileString("Sbar Visibility", "ScrollBars", "YES");
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.string().c_str()));
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.resize(kWidth, kHeight);
    view.OnSize(kWidth, kHeight);
    view.OnInitialUpdate();
    CPageNode* page = doc.GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(doc.IsCurrentPageShown());
    TestPage sheet;
    ASSERT_TRUE(DecodeSheet(path.parent_path() / page->GetImageFile(true), sheet));
    CPageViewData* data = AppData(page);
    CZoom* zoom = zem::view_test::DocumentZoom(&doc);
    ASSERT_NE(zoom, nullptr);

    // Fitted whole: the sheet fills the window in one direction and is centred in the other.
    zoom->ZoomToFitDimension(0);
    view.OnUpdate(nullptr, 0);
    const int shownW = data->scaleRecord[3], shownH = data->scaleRecord[4];
    EXPECT_LE(shownW, kWidth);
    EXPECT_LE(shownH, kHeight);
    EXPECT_TRUE(shownW >= kWidth - 2 || shownH >= kHeight - 2) << shownW << " x " << shownH;
    QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int32_t left = 0, top = 0;
    ASSERT_TRUE(view.GetMapper()->ImageToWindow(nullptr, 0, 0, left, top));
    EXPECT_NEAR(left, (kWidth - shownW) / 2, 1);
    EXPECT_NEAR(top, (kHeight - shownH) / 2, 1);
    bool ink = false;
    for (int y = top + 1; y < top + shownH - 1 && !ink; ++y)
        for (int x = left + 1; x < left + shownW - 1 && !ink; ++x) ink = IsBlack(shot.pixel(x, y));
    EXPECT_TRUE(ink);  // the reduced sheet still shows its drawing

    // Zoomed in on the line nearest the sheet's middle, to one and then to two window pixels per sheet
    // pixel: every window pixel is the sheet pixel the mapping names.
    int cx = -1, cy = -1;
    for (int r = 0; r < sheet.height / 2 && cx < 0; ++r)
        for (int x = sheet.width / 2 - r; x <= sheet.width / 2 + r && cx < 0; ++x)
            if (sheet.At(x, sheet.height / 2 + r) || sheet.At(x, sheet.height / 2 - r))
                cx = x, cy = sheet.At(x, sheet.height / 2 + r) ? sheet.height / 2 + r : sheet.height / 2 - r;
    ASSERT_GE(cx, 0);
    // The sheet's own pixels: the cover's hotspot outline and review markup are drawn over them, left out
    // here.
    page->GetHotspotsLayer()->SetVisible(false);
    if (CLayer* review = page->FindLayerByName("Review")) review->SetVisible(false);
    for (int index : {0, -CZoom::kLadderRows}) {
        SCOPED_TRACE(index);
        zoom->SetZoom(index, -1, cx, cy);
        view.OnUpdate(nullptr, 0);
        ASSERT_EQ(data->viewInfo[0], index);
        EXPECT_EQ(data->scaleRecord[3], index == 0 ? sheet.width : sheet.width * 2);
        shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The scroll bars take their room beside the sheet: what is left shows nothing but the sheet.
        const int cw = view.GetCanvasWidth(), ch = view.GetCanvasHeight();
        EXPECT_LT(cw, kWidth);
        EXPECT_LT(ch, kHeight);
        int mismatches = 0, blacks = 0, whites = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                int32_t ix = 0, iy = 0;
                ASSERT_TRUE(view.GetMapper()->ClientToImage(x, y, ix, iy, false));
                const bool black = sheet.At(ix, iy);
                const QRgb got = shot.pixel(x, y);
                if (black ? !IsBlack(got) : !IsWhite(got)) ++mismatches;
                (black ? blacks : whites)++;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(blacks, 0);
        EXPECT_GT(whites, 0);
        // The line zoomed on lies under the middle of what the bars leave.
        int32_t ix = 0, iy = 0;
        ASSERT_TRUE(view.GetMapper()->ClientToImage(cw / 2, ch / 2, ix, iy, false));
        EXPECT_LE(std::abs(ix - cx), 1);
        EXPECT_LE(std::abs(iy - cy), 1);
    }
}

}  // namespace
