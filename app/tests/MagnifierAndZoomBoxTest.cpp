// The magnifier pane and the navigation tool's zoom rectangle on the sample document in the frame: the
// pane shows the page rendered at the magnifier's zoom index around its point, Insert turns the magnifier
// on and off, and a dragged rectangle zooms the view to the dragged area.
#include <gtest/gtest.h>

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "app/tests/SampleProgram.h"
#include "app/windows/MagView.h"
#include "model/document/Zoom.h"
#include "platform/ui/DC.h"
#include "view/NavigationZoom.h"

namespace {

CMagView* MagPane(SampleProgram& p) {
    for (CMagView* pane : p.frame->findChildren<CMagView*>())
        if (pane->isVisible()) return pane;
    return nullptr;
}

// The image pixel under a point of the view's window.
CPoint ImageAt(CTW2View1* view, int wx, int wy) {
    int ix = 0, iy = 0;
    view->GetMapper()->WindowToImage(wx, wy, ix, iy, true);
    return CPoint(ix, iy);
}

}  // namespace

TEST(MagnifierPane, ThePaneShowsThePageRenderedAtTheMagnifiersIndexAroundItsPoint) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.host.ShowBar(DocBar::MagnifierBar, true);
    p.Settle();
    CMagView* pane = MagPane(p);
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->width(), 20);
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    const IMAGE_POINTER* ip = data->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    const int W = ip->width, H = ip->line_count;
    const int largest = data->largestZoomIndex;

    // Around the key plan of the cover sheet.
    int cx = 0, cy = 0;
    ASSERT_TRUE(p.view->GetMapper()->ImageToWindow(nullptr, W * 70 / 100, H * 32 / 100, cx, cy));
    const CPoint centre(cx, cy);
    p.view->SetMagnifierCentre(centre);
    const CPoint image = ImageAt(p.view, centre.x, centre.y);
    const int viewBefore[5] = {data->viewInfo[0], data->viewInfo[1], data->viewInfo[2], data->viewInfo[3],
                               data->viewInfo[4]};
    pane->repaint();
    const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_RGB888);
    // The borrowed zoom was given back.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(data->viewInfo[i], viewBefore[i]) << i;

    // The same picture through the view's own painting at the computed index and offsets.
    const int z = std::max(1, int(largest * 0.15));
    const int xss = CZoom::ScaleByIndex(W, z), yss = CZoom::ScaleByIndex(H, z);
    const int a = int(double(xss) * image.x / W), b = int(double(yss) * image.y / H);
    const int w = pane->width(), h = pane->height();
    CZoom* zoom = GetNavigationZoom(p.doc);
    ASSERT_NE(zoom, nullptr);
    zoom->SetZoom(z, -1, -1, -1);
    p.view->UpdateVisibleArea();  // the scroll bars of the closer zoom take their room first
    ASSERT_EQ(data->scaleRecord[3], xss);
    data->viewInfo[2] = a - w / 2;
    data->viewInfo[3] = b - h / 2;
    ASSERT_GE(data->viewInfo[2], 0);
    ASSERT_GE(data->viewInfo[3], 0);
    p.view->repaint();
    const QImage reference = p.view->GetPageBitmap().convertToFormat(QImage::Format_RGB888);
    int differing = 0, dark = 0;
    // The view shows as much of the picture as it is large.
    for (int y = 0; y < std::min(h, reference.height()); ++y)
        for (int x = 0; x < std::min(w, reference.width()); ++x) {
            differing += shot.pixel(x, y) != reference.pixel(x, y);
            dark += qGray(shot.pixel(x, y)) < 128;
        }
    EXPECT_EQ(differing, 0);

    EXPECT_GT(dark, 0) << "the sheet's lines are in the pane";
}

TEST(MagnifierPane, MappingThroughTheMagnifiedPictureFollowsEachRotation) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    const IMAGE_POINTER* ip = data->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    const int W = ip->width, H = ip->line_count;
    CZoom* zoom = GetNavigationZoom(p.doc);
    constexpr int kSide = 200;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE("rotation " + std::to_string(r));
        const CPoint c(p.view->width() / 2, p.view->height() / 2);
        const CPoint image = ImageAt(p.view, c.x, c.y);
        const int z = std::max(1, int(data->largestZoomIndex * 0.5));
        const bool across = (data->viewInfo[4] & 1) != 0;
        const int xss = CZoom::ScaleByIndex(across ? H : W, z), yss = CZoom::ScaleByIndex(across ? W : H, z);
        // A release on the press gives the pixel under the press itself; one off it moves by the magnified
        // picture's steps, turned with the page.
        const double sx = double(across ? H : W) / xss, sy = double(across ? W : H) / yss;
        for (const CPoint d : {CPoint(0, 0), CPoint(30, -20), CPoint(-100, 100)}) {
            const CPoint got = p.view->DrawMagnifiedImage(c.x, c.y, -1, -1, c.x + d.x, c.y + d.y, kSide,
                                                          kSide, 0.5, false, nullptr, false);
            int du = d.x, dv = d.y;
            if (r == 1) du = d.y, dv = -d.x;
            if (r == 2) du = -d.x, dv = -d.y;
            if (r == 3) du = -d.y, dv = d.x;
            const CPoint want(image.x + int(std::lround(du * sx)), image.y + int(std::lround(dv * sy)));
            EXPECT_EQ(got.x, want.x) << d.x << "," << d.y;
            EXPECT_EQ(got.y, want.y) << d.x << "," << d.y;
        }
        const CPoint outside = p.view->DrawMagnifiedImage(c.x, c.y, -1, -1, c.x + kSide / 2 + 1, c.y, kSide,
                                                          kSide, 0.5, false, nullptr, false);
        EXPECT_EQ(outside.x, -1);
        EXPECT_EQ(outside.y, -1);
        zoom->RotatePage(true, p.doc->GetCurrentPage());
        p.Settle();
    }
}

TEST(MagnifierPane, InsertWithTheMagnifierToolTurnsItOnAndOffAndTheArrowsStayWithinTheirRange) {
    SampleProgram p;
    ASSERT_NE(p.view, nullptr);
    p.doc->ShowToolbarsForTool(36);
    ASSERT_TRUE(p.view->IsMagnifierEnabled());
    QTest::keyClick(p.view, Qt::Key_Insert);
    EXPECT_FALSE(p.view->IsMagnifierEnabled());
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(), "Magnifier OFF");
    QTest::keyClick(p.view, Qt::Key_Insert);
    EXPECT_TRUE(p.view->IsMagnifierEnabled());
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(), "Magnifier ON");
    for (int i = 0; i < 20; ++i) QTest::keyClick(p.view, Qt::Key_Down);
    EXPECT_NEAR(p.view->GetMagnification(), 0.01, 1e-9);
    for (int i = 0; i < 120; ++i) QTest::keyClick(p.view, Qt::Key_Up);
    EXPECT_NEAR(p.view->GetMagnification(), 1.0, 1e-9);
}

namespace {
void Drag(QWidget* view, QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}
}  // namespace

TEST(ZoomBox, ADragWithTheNavigationToolZoomsToTheDraggedAreaButNotBeyondTheClosestZoom) {
    SampleProgram p(40);  // large enough that a third of the window is above the minimum rectangle
    ASSERT_NE(p.view, nullptr);
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    ASSERT_EQ(p.doc->GetCurrentTool(), 0);
    ASSERT_EQ(data->viewInfo[0], data->largestZoomIndex) << "the sheet is first shown whole";
    const int whole = data->viewInfo[0];

    // Ten pixels are not a drag; the view keeps its zoom.
    Drag(p.view, QPoint(100, 100), QPoint(110, 110));
    p.Settle();
    EXPECT_EQ(data->viewInfo[0], whole);

    // A drag over the middle third: the view zooms in and the area's centre comes to the window's centre.
    const QPoint from(p.view->width() / 3, p.view->height() / 3),
        to(2 * p.view->width() / 3, 2 * p.view->height() / 3);
    const CPoint target = ImageAt(p.view, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    Drag(p.view, from, to);
    p.Settle();
    const int zoomed = data->viewInfo[0];
    EXPECT_LT(zoomed, whole);
    EXPECT_GT(zoomed, whole - 71 * 2) << "about three times closer, not more";
    const CPoint middle = ImageAt(p.view, p.view->GetCanvasWidth() / 2 + std::max(0, data->viewInfo[2]),
                                  p.view->GetCanvasHeight() / 2 + std::max(0, data->viewInfo[3]));
    // A window pixel at the new zoom covers this many image pixels.
    const int tolerance = 2 + CZoom::ScaleByIndex(1 << 16, -zoomed) / (1 << 16);
    EXPECT_NEAR(middle.x, target.x, tolerance);
    EXPECT_NEAR(middle.y, target.y, tolerance);

    // At the closest zoom a drag zooms nothing.
    QTest::keyClick(p.view, Qt::Key_F5);
    p.Settle();
    ASSERT_EQ(data->viewInfo[0], data->smallestZoomIndex);
    Drag(p.view, from, to);
    p.Settle();
    EXPECT_EQ(data->viewInfo[0], data->smallestZoomIndex);
}

// Closer than the magnifier would show it, the view itself is the better picture: a polyline press (no
// target of its own) maps straight to the pixel under it and nothing is borrowed, while the pane is still
// drawn.
TEST(MagnifierPane, APressCloserThanTheMagnifierMapsToThePixelUnderItAndThePaneIsStillDrawn) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    QTest::keyClick(p.view, Qt::Key_F5);  // the closest zoom, below any magnifier index
    p.Settle();
    CPageViewData* data = AppData(p.doc->GetCurrentPage());
    ASSERT_LT(data->viewInfo[0], std::max(1, int(data->largestZoomIndex * 0.15)));
    const int zoomBefore = data->viewInfo[0], scaleBefore = data->scaleRecord[3];
    const CPoint c(p.view->width() / 2 + std::max(0, data->viewInfo[2]),
                   p.view->height() / 2 + std::max(0, data->viewInfo[3]));
    const CPoint got = p.view->DrawMagnifiedImage(c.x, c.y, -1, -1, c.x + 30, c.y + 30, 200, 200, 0.15, false,
                                                  nullptr, false);
    const CPoint under = ImageAt(p.view, c.x, c.y);
    EXPECT_EQ(got.x, under.x);
    EXPECT_EQ(got.y, under.y);
    EXPECT_EQ(data->viewInfo[0], zoomBefore);
    EXPECT_EQ(data->scaleRecord[3], scaleBefore);

    // Into a target of its own (the pane) the picture is still drawn, and the zoom given back.
    QImage own(200, 200, QImage::Format_RGB32);
    own.fill(Qt::gray);
    {
        QPainter painter(&own);
        CDC dc(&painter);
        p.view->DrawMagnifiedImage(c.x, c.y, 0, 0, 0, 0, 200, 200, 0.15, true, &dc, true);
    }
    int dark = 0, grey = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            dark += qGray(own.pixel(x, y)) < 128;
            grey += own.pixel(x, y) == QColor(Qt::gray).rgb();
        }
    EXPECT_EQ(grey, 0) << "the whole area was drawn";
    EXPECT_GT(dark, 0) << "the sheet's lines are there";
    EXPECT_EQ(data->viewInfo[0], zoomBefore) << "the borrowed zoom was given back";
    EXPECT_EQ(data->scaleRecord[3], scaleBefore);
}
