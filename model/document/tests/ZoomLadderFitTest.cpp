#include <gtest/gtest.h>

#include "imaging/input/ImageIO.h"
#include "model/document/tests/ShowPageTestSupport.h"

namespace showpage {
namespace {

class ZoomLadderFit : public ShowPageFixture {
protected:
    CPageNode* ShowImage(int w, int h) {
        EXPECT_TRUE(WriteG4Page(jobs / "page.tif", w, h, 300));
        CPageNode* page = PageWithImage(1, "page.tif");
        EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF_G4);
        return page;
    }
    // The first index at which w x h fits the 900 x 700 view, from the ladder alone.
    static int FirstFit(int w, int h) {
        int i = 0;
        while (CZoom::ScaleByIndex(w, i) > 900 || CZoom::ScaleByIndex(h, i) > 700) ++i;
        return i;
    }
};

TEST_F(ZoomLadderFit, FitIndexFollowsTheViewAndTheRotation) {
    CPageNode* page = ShowImage(720, 540);
    CPageViewData* data = AppData(page);
    struct Case {
        int rotation;
        int canvasW, canvasH;
        int want;
    };
    const Case cases[] = {
        {0, 900, 700, 281},  // 463 x 694; at 280 the height is 701
        {1, 900, 700, 255},  // turned: 896 x 597
        {3, 900, 700, 255},
        {2, 900, 700, 281},
        {0, 0, 0, CZoom::kMaxFitIndex},  // a view too small for any index
    };
    for (const Case& c : cases) {
        Zoom()->SetCanvasSize(CRect(0, 0, c.canvasW, c.canvasH));
        data->ViewInfo()[4] = c.rotation;
        doc->set_max_zoom(7200, 10800);
        EXPECT_EQ(data->largestZoomIndex, c.want) << c.rotation << " " << c.canvasW;
    }
}

TEST_F(ZoomLadderFit, LowestIndexFollowsZoomScale200) {
    CPageNode* page = ShowImage(720, 540);
    doc->set_max_zoom(720, 540);
    EXPECT_EQ(AppData(page)->smallestZoomIndex, 0);
    WriteProfileString("Screen Options", "Zoom Scale 200", "yes");
    doc->set_max_zoom(720, 540);
    EXPECT_EQ(AppData(page)->smallestZoomIndex, -71);
    // Enlarging goes no further than the lowest index.
    Zoom()->SetZoom(-500, -1, -1, -1);
    EXPECT_EQ(AppData(page)->ViewInfo()[0], -71);
    EXPECT_EQ(AppData(page)->Scale()[3], 1440);
}

TEST_F(ZoomLadderFit, ZoomToFitCentresTheAreaAtTheFirstIndexThatHoldsIt) {
    CPageNode* page = ShowImage(4000, 3000);
    doc->ZoomToFit(1200, 500, 2000, 1500);
    const int want = FirstFit(1200, 500);
    EXPECT_EQ(ViewOf(page)[0], want);
    int x = 0, y = 0;
    ASSERT_TRUE(Zoom()->ClientToImage(450, 350, x, y));
    EXPECT_NEAR(x, 2000, 3);
    EXPECT_NEAR(y, 1500, 3);
}

TEST_F(ZoomLadderFit, ZoomToImageRectMovesARectangleBackInsideTheImage) {
    CPageNode* page = ShowImage(4000, 3000);
    // 100 pixels past the right edge: moved 50 left and cut to the edge, 1950 wide.
    doc->ZoomToImageRect(2100, 1000, 2000, 100);
    EXPECT_EQ(ViewOf(page)[0], FirstFit(1950, 100));
    EXPECT_NE(FirstFit(1950, 100), FirstFit(2000, 100));

    // Inside the image the rectangle's centre comes to the middle of the view.
    doc->ZoomToImageRect(1000, 1000, 1800, 1000);
    EXPECT_EQ(ViewOf(page)[0], FirstFit(1800, 1000));
    int x = 0, y = 0;
    ASSERT_TRUE(Zoom()->ClientToImage(450, 350, x, y));
    EXPECT_NEAR(x, 1900, 3);
    EXPECT_NEAR(y, 1500, 3);

    // Negative corners and empty sizes are made usable rather than refused.
    doc->ZoomToImageRect(-50, -50, 0, -4);
    EXPECT_EQ(ViewOf(page)[0], AppData(page)->smallestZoomIndex);
}

TEST_F(ZoomLadderFit, TurningAPageShownWholeKeepsItWhole) {
    CPageNode* page = ShowImage(1800, 1400);
    ASSERT_EQ(ViewOf(page)[0], AppData(page)->largestZoomIndex);
    Zoom()->SetZoom(CZoom::kKeepZoom, 1, -1, -1);
    EXPECT_EQ(ViewOf(page)[4], 1);
    EXPECT_EQ(ViewOf(page)[0], AppData(page)->largestZoomIndex);
    EXPECT_LE(ScaleOf(page)[3], 900);
    EXPECT_LE(ScaleOf(page)[4], 700);
    EXPECT_EQ(ScaleOf(page)[4], CZoom::ScaleByIndex(1800, ViewOf(page)[0]));
}

TEST_F(ZoomLadderFit, RotatingTurnsTheShownPageAndStoresTheTurn) {
    CPageNode* page = ShowImage(1800, 1400);
    Zoom()->RotatePage(true);
    EXPECT_EQ(page->GetRotation(), 1);
    EXPECT_EQ(ViewOf(page)[4], 1);
    EXPECT_EQ(ScaleOf(page)[3], CZoom::ScaleByIndex(1400, ViewOf(page)[0]));
    Zoom()->RotatePage(false);
    Zoom()->RotatePage(false);
    EXPECT_EQ(page->GetRotation(), 3);
    EXPECT_EQ(AppData(page)->GetSecondViewRecord()[4], 3);

    // A page not on display only records the turn.
    CPageNode* other = Page(*doc, 2);
    Zoom()->RotatePage(true, other);
    EXPECT_EQ(other->GetRotation(), 1);
    EXPECT_EQ(ViewOf(other)[4], 1);
    EXPECT_EQ(ViewOf(page)[4], 3);
}

TEST_F(ZoomLadderFit, FitWidthFillsTheViewWidth) {
    CPageNode* page = ShowImage(1800, 4000);
    EXPECT_EQ(Zoom()->ZoomToFitDimension(1), 1);
    // Six steps smaller than the first index at which the width fits.
    int fit = 0;
    while (CZoom::ScaleByIndex(1800, fit) > 900) ++fit;
    EXPECT_EQ(ViewOf(page)[0], fit + 6);
    EXPECT_EQ(ViewOf(page)[2], (ScaleOf(page)[3] - 900) / 2);  // a little narrower: centred
}

}  // namespace
}  // namespace showpage
