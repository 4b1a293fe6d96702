// The mouse tools on the real view: an E-size sheet at 50 dots per inch (page units inches) shown one to
// one, driven by menu commands and QTest mouse events, checked in the status bar, the grabbed pixels and
// the saved document.

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <functional>
#include <memory>

#include "ViewTestSupport.h"
#include "markup/CalloutAttributesDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/util/PointGeometry.h"
#include "pages/SmallDialogs.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "view/EntityDraw.h"
#include "view/HandleEditing.h"
#include "view/OverlayCorner.h"
#include "view/PointGeometry.h"
#include "view/SurveyBearing.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 50, kW = 44 * kDpi, kH = 34 * kDpi;
constexpr int kViewW = 900, kViewH = 700;

// A blank sheet with small black squares on a 100-pixel grid, so that a move of the page shows.
TestPage GridPage() {
    TestPage page;
    page.width = kW, page.height = kH;
    page.black.assign(size_t(kW) * kH, 0);
    for (int y = 50; y + 6 < kH; y += 100)
        for (int x = 50; x + 6 < kW; x += 100) page.Box(x + (y / 100) % 7, y, x + (y / 100) % 7 + 6, y + 6);
    // A frame on the right and bottom edges, to see whether the scroll bars hide them.
    page.Box(kW - 3, 0, kW, kH);
    page.Box(0, kH - 3, kW, kH);
    return page;
}

class MouseToolsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "mouse";
        fs::create_directories(folder);
        WriteG4Tiff((folder / "e101.tif").string(), GridPage(), kDpi);
        documentPath = (folder / "sheet.zemFR").string();
        WriteDocumentOfImage(documentPath, (folder / "e101.tif").string());
        WriteProfileString("Screen Options", "Zoom Scale 200", "YES");
        WriteProfileInt("Units of Measure Options", "Cursor Type", 1);
        WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
        Open();
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
    }
    void Open() {
        view.reset();
        doc.reset();
        // The host records the status bar; it comes after the opening, which would otherwise show the
        // page through a page tree of its own.
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(documentPath, kViewW, kViewH, kDpi, doc, view, page));
        page->SetScale(1.0);
        SetDocumentHost(&host);
    }
    // One window pixel per image pixel, the image point (ix, iy) in the middle of the window.
    void OneToOne(int ix, int iy) {
        DocumentZoom(doc.get())->SetZoom(0, -1, ix, iy);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
    }
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    CPoint Offsets() const {
        const MapState st = view->GetMapState();
        return CPoint(std::max(0, st.x_off), std::max(0, st.y_off));
    }
    // The page point of the image pixel under a client point.
    CVector3 PageAt(QPoint p) {
        const CPoint off = Offsets();
        const CPoint ip = view->WindowToImage(CPoint(p.x() + off.x, p.y() + off.y));
        return view->ImageToPage(ip.x, ip.y, true);
    }
    void Click(QPoint p) { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, p); }
    // A move with the buttons held, as the window system delivers it.
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }
    static bool Reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
    int CountRed(const QImage& shot, QRect area) {
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
                if (Reddish(shot.pixel(x, y))) ++n;
        return n;
    }

    // Measure Area on the triangle A, B, C (3 and 4 inches of leg), the cursor back at A; returns the
    // status text the move left.
    std::string MeasureTriangle(QPoint a, QPoint b, QPoint c) {
        EXPECT_TRUE(view->OnCmdMsg(32798, nullptr));
        EXPECT_EQ(doc->GetCurrentTool(), 22);
        Click(a);
        Click(b);
        Click(c);
        Move(a);
        return host.status[0];
    }

    std::string documentPath;
    RecordingHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
};

}  // namespace

TEST_F(MouseToolsViewTest, MeasureAreaReadsOutTheTriangleAndADoubleClickMakesOnePolyline) {
    OneToOne(1000, 800);
    const QPoint a(200, 300), b(350, 300), c(350, 500);  // 150 and 200 pixels: 3 and 4 inches
    const std::string status = MeasureTriangle(a, b, c);
    EXPECT_TRUE(host.visible[DocBar::InfoBar]);  // the measuring commands show the information window
    // From C back to A: 3 inches left, 4 up, N 36°52'12" W by hand.
    EXPECT_EQ(status,
              "Bearing: N36\xC2\xB0"
              "52'12\"W, Segment Length = 5.000000 Inches, Total Length = 12.000000 Inches, "
              "Area = 6.000000 Sq. Inches, 4 Vertices");
    // The rubber band from C to the cursor and the cursor text above and right of it show.
    const QImage shot = Grab();
    EXPECT_GT(CountRed(shot, QRect(272, 396, 6, 8)), 0) << "rubber band";
    EXPECT_GT(CountRed(shot, QRect(a.x() + 6, a.y() - 30, 220, 26)), 10) << "cursor text";
    EXPECT_EQ(CountRed(shot, QRect(a.x() - 90, a.y() - 30, 60, 26)), 0);  // nothing left of the cursor
    if (const char* keep = std::getenv("ZEM_KEEP_SHOTS")) shot.save(QString(keep) + "/measure-area.png");

    // The double click on the last vertex finishes: one Polyline, and its release adds nothing.
    ASSERT_TRUE(EntitiesOfType(page, kPolyline).empty());
    const int undoBefore = doc->GetUndoList().GetCount();
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, c);
    const std::vector<CEntity*> lines = EntitiesOfType(page, kPolyline);
    ASSERT_EQ(lines.size(), 1u);
    auto* list = dynamic_cast<CPointListBlock*>(lines[0]->GetBlock(kPointListBlock));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetPointCount(), 3);
    const CVector3 pa = PageAt(a), pc = PageAt(c);
    EXPECT_EQ(list->GetPoint(0), pa);
    EXPECT_EQ(list->GetPoint(2), pc);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    auto* pending = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    EXPECT_TRUE(!pending || pending->GetPointCount() == 0);

    // The points survive a save and reopen.
    ASSERT_TRUE(doc->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    const std::vector<CVector3> saved = list->GetPoints();
    // One Undo takes the polyline away.
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kPolyline).empty());
    Open();
    const std::vector<CEntity*> reopened = EntitiesOfType(page, kPolyline);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(dynamic_cast<CPointListBlock*>(reopened[0]->GetBlock(kPointListBlock))->GetPoints(), saved);
}

TEST_F(MouseToolsViewTest, TheReadoutWhileMovingIsWhatTheClickThereStores) {
    // With the magnifier on and the page zoomed out, the vertex goes through the magnified square: the
    // readout before the click and the polyline after it must still measure to the same point.
    WriteProfileInt("Magnifier Options", "Enable Magnifier", 1);
    struct Case {
        int zoom, rotation;
    };
    for (const Case c : {Case{0, 0}, Case{60, 0}, Case{142, 0}, Case{201, 0}, Case{142, 1}, Case{201, 2}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " rotation " << c.rotation);
        Open();
        page->SetLinearUnitName("Feet-Inches");
        page->SetAreaUnitName("Sq. Feet");
        for (int i = 0; i < c.rotation; ++i) view->OnCmdMsg(33807, nullptr);  // turn right
        page->SetScale(60.1504);                                              // 1" = 5'-0 1/8"
        DocumentZoom(doc.get())->SetZoom(c.zoom, -1, kW / 2, kH / 2);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
        ASSERT_TRUE(view->OnCmdMsg(32798, nullptr));
        const QPoint a(203, 301), b(517, 303), d(519, 467);
        Click(a);
        Move(b);
        const std::string toB = host.status[0];
        Click(b);
        Move(d);
        const std::string toD = host.status[0];
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, d);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, d);
        const std::vector<CEntity*> lines = EntitiesOfType(page, kPolyline);
        ASSERT_EQ(lines.size(), 1u);
        const std::vector<CVector3> p =
            dynamic_cast<CPointListBlock*>(lines[0]->GetBlock(kPointListBlock))->GetPoints();
        ASSERT_EQ(p.size(), 3u);
        // What the stored polyline says of each side, in the words of the readout.
        const auto side = [&](const CVector3& from, const CVector3& to) {
            const std::string bearing =
                CSurveyBearing(true).FormatBearing(from, to, "Bearing: ", false, false);
            return view
                ->FormatMeasurementText(CString(bearing), std::hypot(to.x - from.x, to.y - from.y), 0, 1, 0)
                .str();
        };
        EXPECT_EQ(toB.substr(0, toB.find(", Total")), side(p[0], p[1]));
        EXPECT_EQ(toD.substr(0, toD.find(", Total")), side(p[1], p[2]));
        EXPECT_EQ(p[0], PageAt(a));
        EXPECT_EQ(p[2], PageAt(d));
    }
}

TEST_F(MouseToolsViewTest, FinishedMeasurementsShowOverBlackWallsUnlessTheirLayerHasALookOfItsOwn) {
    OneToOne(1000, 800);
    // A black wall the measurements run along.
    const QPoint a(200, 300), b(500, 300), c(500, 450);
    struct Case {
        int layerColour;  // -1: the layer as it comes
        int colour;
        double width;  // 1: the layer's own, not looked at
    };
    for (const Case k : {Case{-1, 255, -2.0}, Case{0xFF0000, 0xFF0000, 1.0}}) {
        SCOPED_TRACE(k.layerColour);
        Open();
        OneToOne(1000, 800);
        if (k.layerColour >= 0) view->GetTargetLayer(page)->SetColorAttribute(8, k.layerColour);
        // Measure Distance, then Measure Polyline.
        ASSERT_TRUE(view->OnCmdMsg(32804, nullptr));
        Click(a);
        Click(b);
        ASSERT_TRUE(view->OnCmdMsg(32798, nullptr));
        Click(a);
        Click(b);
        Click(c);
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, c);
        const std::vector<CEntity*> lines = EntitiesOfType(page, kLine),
                                    polylines = EntitiesOfType(page, kPolyline);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(polylines.size(), 1u);
        for (CEntity* e : {lines[0], polylines[0]}) {
            auto* list = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetStrokeColor() & 0xFFFFFF, k.colour);
            if (k.width != 1.0) {
                EXPECT_EQ(list->GetStrokeWidth(), k.width);
            }
        }
        if (k.layerColour < 0) {
            // Drawn red at two pixels: the vertical side, away from the line along the top, shows.
            view->repaint();
            EXPECT_GT(CountRed(Grab(), QRect(c.x() - 2, 360, 5, 40)), 40);
        }
    }
}

TEST_F(MouseToolsViewTest, OnAPageTurnedAQuarterTheReadoutIsInFeetAndInches) {
    page->SetLinearUnitName("Feet-Inches");
    page->SetAreaUnitName("Sq. Feet");
    page->SetScale(1.0 / 12);        // one inch of the image is an inch: 1/12 of a foot
    view->OnCmdMsg(33807, nullptr);  // turn right
    ASSERT_EQ(AppData(page)->GetRotation(), 1);
    page->SetScale(1.0 / 12);
    OneToOne(1000, 800);
    const QPoint a(200, 300), b(350, 300), c(350, 500);
    const std::string status = MeasureTriangle(a, b, c);
    const CVector3 pa = PageAt(a), pc = PageAt(c);
    const std::string bearing = CSurveyBearing(true).FormatBearing(pc, pa, "Bearing: ", false, false);
    EXPECT_EQ(status, bearing +
                          ", Segment Length = 0'-5\" , Total Length = 1'-0\" , Area = 0.041667 Sq. Feet, "
                          "4 Vertices");
}

TEST_F(MouseToolsViewTest, ADoubleClickWithTheCalloutToolLeavesNoStrayStart) {
    OneToOne(1000, 800);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(CEditCalloutAttributesDlg::IDD, [](CDialog&) { return IDOK; });
    doc->ShowToolbarsForTool(46);
    Click(QPoint(200, 300));
    Click(QPoint(300, 260));
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 260));
    const std::vector<CEntity*> arrows = EntitiesOfType(page, kArrow);
    ASSERT_EQ(arrows.size(), 1u);
    auto* shaft = dynamic_cast<CArrowBlock*>(arrows[0]->GetBlock(kArrowBlock));
    ASSERT_NE(shaft, nullptr);
    EXPECT_EQ(shaft->GetPointCount(), 2);
    // The next callout has not begun at the double-click point.
    auto* next = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    EXPECT_TRUE(!next || next->GetPointCount() == 0);
    // The finished callout opened the callout dialog once, and kept its text.
    EXPECT_EQ(answerer.dialogs, std::vector<UINT>{CEditCalloutAttributesDlg::IDD});
    EXPECT_NE(arrows[0]->GetBlock(kTextBlock), nullptr);
}

TEST_F(MouseToolsViewTest, AWheelNotchZoomsTwentyTwoStepsAboutTheCursorAndSmallDeltasAddUp) {
    OneToOne(1100, 850);
    const QPoint at(300, 250);
    const CPoint pixelBefore = view->WindowToImage(CPoint(at.x() + Offsets().x, at.y() + Offsets().y));
    const int before = AppData(page)->ViewInfo()[0];
    view->OnMouseWheel(Qt::NoModifier, 120, CPoint(at.x(), at.y()));
    EXPECT_EQ(AppData(page)->ViewInfo()[0], before - 22);
    const CPoint pixelAfter = view->WindowToImage(CPoint(at.x() + Offsets().x, at.y() + Offsets().y));
    EXPECT_NEAR(pixelAfter.x, pixelBefore.x, 1);
    EXPECT_NEAR(pixelAfter.y, pixelBefore.y, 1);
    // A touchpad's small deltas: nothing until they reach one notch.
    for (int i = 0; i < 3; ++i) view->OnMouseWheel(Qt::NoModifier, -30, CPoint(at.x(), at.y()));
    EXPECT_EQ(AppData(page)->ViewInfo()[0], before - 22);
    view->OnMouseWheel(Qt::NoModifier, -30, CPoint(at.x(), at.y()));
    EXPECT_EQ(AppData(page)->ViewInfo()[0], before);
    // With Alt the wheel scrolls instead.
    view->OnMouseWheel(Qt::AltModifier, -120, CPoint(at.x(), at.y()));
    EXPECT_EQ(AppData(page)->ViewInfo()[0], before);
}

TEST_F(MouseToolsViewTest, WheelAndMinusStopAtTheWholePageAndTheReadoutFollowsTheWheel) {
    const QPoint at(300, 250);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    };
    auto readout = [&] {
        const CVector3 p = view->AdjustPointForRotation(PageAt(at));
        char x[32], y[32];
        std::snprintf(x, sizeof x, "%0.7g", p.x);
        std::snprintf(y, sizeof y, "%0.7g", p.y);
        return std::pair<std::string, std::string>(x, y);
    };
    struct Way {
        const char* name;
        std::function<void()> out;
    };
    const Way ways[] = {{"wheel", [&] { wheel(-120); }}, {"minus", [&] { view->OnCmdMsg(32858, nullptr); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        OneToOne(1100, 850);
        Move(at);
        const std::pair<std::string, std::string> close = {host.status[2], host.status[3]};
        for (int i = 0; i < 12; ++i) way.out();
        const MapState st = view->GetMapState();
        EXPECT_EQ(st.zoom, AppData(page)->largestZoomIndex);
        // The whole page is in the window, and it is not shown smaller than that.
        EXPECT_LE(st.scale.x_ss, st.canvasWidth);
        EXPECT_LE(st.scale.y_ss, st.canvasHeight);
        EXPECT_TRUE(st.scale.x_ss > st.canvasWidth * 9 / 10 || st.scale.y_ss > st.canvasHeight * 9 / 10);
        const QImage whole = Grab();
        way.out();
        EXPECT_EQ(Grab(), whole);
        if (std::string(way.name) == "wheel") {
            // The page moved under the resting cursor: the panes say where the cursor is now.
            EXPECT_NE(std::make_pair(host.status[2], host.status[3]), close);
            EXPECT_EQ(std::make_pair(host.status[2], host.status[3]), readout());
        }
    }
}

TEST_F(MouseToolsViewTest, PanToolAndRightDragMoveThePageByExactlyTheDragAndTheScrollBarsFollow) {
    OneToOne(1100, 850);
    struct Drag {
        int command;
        Qt::MouseButton button;
    };
    for (Drag d : {Drag{33933, Qt::LeftButton}, Drag{32811, Qt::RightButton}}) {
        SCOPED_TRACE(d.command);
        view->OnCmdMsg(d.command, nullptr);
        const QImage before = Grab();
        const CPoint offBefore = Offsets();
        const QPoint from(500, 400), to(430, 340);  // 70 left, 60 up
        QTest::mousePress(view.get(), d.button, Qt::NoModifier, from);
        Move(to, d.button);
        QTest::mouseRelease(view.get(), d.button, Qt::NoModifier, to);
        EXPECT_EQ(Offsets().x, offBefore.x + 70);
        EXPECT_EQ(Offsets().y, offBefore.y + 60);
        const QImage after = Grab();
        // What showed at (x, y) now shows at (x - 70, y - 60).
        int same = 0, compared = 0;
        for (int y = 100; y < 600; y += 7)
            for (int x = 100; x < 800; x += 7, ++compared)
                if (after.pixel(x - 70, y - 60) == before.pixel(x, y)) ++same;
        EXPECT_EQ(same, compared);
        auto bars = view->findChildren<QScrollBar*>();
        ASSERT_EQ(bars.size(), 2);
        for (QScrollBar* bar : bars) {
            EXPECT_TRUE(bar->isVisibleTo(view.get()));
            EXPECT_EQ(bar->value(), bar->orientation() == Qt::Horizontal ? Offsets().x : Offsets().y);
        }
    }
    // The scroll bar moves the page too.
    auto bars = view->findChildren<QScrollBar*>();
    QScrollBar* h = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
    h->setValue(h->value() + 40);
    EXPECT_EQ(Offsets().x, h->value());
}

TEST_F(MouseToolsViewTest, TheScrollBarsTakeTheirRoomBesideThePageAndCoverNoneOfIt) {
    OneToOne(1100, 850);
    auto bars = view->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    QScrollBar* h = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
    QScrollBar* v = h == bars[0] ? bars[1] : bars[0];
    ASSERT_TRUE(h->isVisibleTo(view.get()));
    ASSERT_TRUE(v->isVisibleTo(view.get()));
    // Scrolled to the far corner with the bars themselves.
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    const QImage shot = Grab();
    const int left = v->geometry().left(), top = h->geometry().top();
    EXPECT_EQ(view->GetCanvasWidth(), left);
    EXPECT_EQ(view->GetCanvasHeight(), top);
    // The page's last columns and rows show just before the bars: its right and bottom frame is black
    // and the grid's white lies beside it.
    for (int y : {100, 300, 500}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(qGray(shot.pixel(left - 1, y)), 0);
        EXPECT_EQ(qGray(shot.pixel(left - 3, y)), 0);
        EXPECT_GT(qGray(shot.pixel(left - 5, y)), 200);
    }
    for (int x : {100, 400, 700}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(qGray(shot.pixel(x, top - 1)), 0);
        EXPECT_GT(qGray(shot.pixel(x, top - 5)), 200);
    }
    const CPoint last = view->WindowToImage(CPoint(Offsets().x + left - 1, Offsets().y + top - 1));
    EXPECT_EQ(last.x, kW - 1);
    EXPECT_EQ(last.y, kH - 1);
    // The whole sheet fits: no bars, and the page has the whole window.
    DocumentZoom(doc.get())->SetZoom(AppData(page)->largestZoomIndex, -1, kW / 2, kH / 2);
    view->OnUpdate(nullptr, 0);
    view->UpdateVisibleArea();
    EXPECT_FALSE(h->isVisibleTo(view.get()));
    EXPECT_FALSE(v->isVisibleTo(view.get()));
    EXPECT_EQ(view->GetCanvasWidth(), kViewW);
    EXPECT_EQ(view->GetCanvasHeight(), kViewH);
}

TEST_F(MouseToolsViewTest, TheRectangleToolTakesTwoCornersWithARubberBandBetweenAndOneUndoTakesItAway) {
    OneToOne(1000, 800);
    ASSERT_TRUE(view->OnCmdMsg(32822, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 23);
    const QPoint a(200, 300), b(350, 400);  // 3 by 2 inches
    Click(a);
    Move(b);
    // The rubber rectangle runs from the first corner to the cursor, in the measuring colour.
    QImage shot = Grab();
    EXPECT_GT(CountRed(shot, QRect(220, 298, 100, 5)), 50) << "top edge";
    EXPECT_GT(CountRed(shot, QRect(348, 320, 5, 60)), 30) << "right edge";
    EXPECT_EQ(CountRed(shot, QRect(400, 420, 100, 100)), 0) << "nothing beyond the cursor";
    ASSERT_TRUE(EntitiesOfType(page, kRectangle).empty());
    const int undoBefore = doc->GetUndoList().GetCount();
    Click(b);
    const std::vector<CEntity*> made = EntitiesOfType(page, kRectangle);
    ASSERT_EQ(made.size(), 1u);
    auto* list = dynamic_cast<CPointListBlock*>(made[0]->GetBlock(kPointListBlock));
    ASSERT_NE(list, nullptr);
    const CPoint off = Offsets();
    const CVector3 pa = view->WindowToPage(a.x() + off.x, a.y() + off.y);
    const CVector3 pb = view->WindowToPage(b.x() + off.x, b.y() + off.y);
    EXPECT_NEAR(pb.x - pa.x, 3.0, 1e-9);
    EXPECT_NEAR(pa.y - pb.y, 2.0, 1e-9);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const CVector3& v : list->GetPoints()) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    EXPECT_DOUBLE_EQ(minX, pa.x);
    EXPECT_DOUBLE_EQ(maxX, pb.x);
    EXPECT_DOUBLE_EQ(minY, pb.y);
    EXPECT_DOUBLE_EQ(maxY, pa.y);
    EXPECT_EQ(list->GetPoint(0), list->GetPoint(list->GetPointCount() - 1));  // closed
    // The rubber band is gone; moving on draws no new one.
    Move(QPoint(500, 500));
    shot = Grab();
    EXPECT_EQ(CountRed(shot, QRect(360, 410, 140, 90)), 0);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kRectangle).empty());
}

TEST_F(MouseToolsViewTest, ARectangularHotspotOfFixedSizeSitsOnTheClickWithAnEmptyAction) {
    OneToOne(1000, 800);
    WriteProfileString("Hotspot Options", "Rect X Fixed", "yes");
    WriteProfileString("Hotspot Options", "Rect X Value", "2.0");
    WriteProfileString("Hotspot Options", "Rect Y Value", "1.0");
    struct Case {
        const char* yFixed;
        double height;  // page units; the rectangle's lower-left corner is the click when fixed in y,
                        // its upper-left one otherwise
    };
    // The action dialog opens on the new hotspot; Apply with nothing ticked leaves its action empty.
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(745, [](CDialog&) { return 3; });
    for (Case c : {Case{"YES", 1.0}, Case{"NO", 0.0}}) {
        SCOPED_TRACE(c.yFixed);
        answerer.dialogs.clear();
        WriteProfileString("Hotspot Options", "Rect Y Fixed", c.yFixed);
        ASSERT_TRUE(view->OnCmdMsg(32807, nullptr));
        ASSERT_EQ(doc->GetCurrentTool(), 10);
        const QPoint p(300, 300);
        Click(p);
        Click(p);
        const std::vector<CEntity*> made = EntitiesOfType(page, kRectangularHotspot);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_NE(made[0]->GetBlock(kActionBlock), nullptr);
        auto* list = dynamic_cast<CPointListBlock*>(made[0]->GetBlock(kPointListBlock));
        ASSERT_NE(list, nullptr);
        const CPoint off = Offsets();
        const CVector3 at = view->WindowToPage(p.x() + off.x, p.y() + off.y);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const CVector3& v : list->GetPoints()) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        EXPECT_DOUBLE_EQ(minX, at.x);
        EXPECT_NEAR(maxX - minX, 2.0, 1e-9);
        EXPECT_NEAR(maxY - minY, c.height, 1e-9);
        EXPECT_DOUBLE_EQ(c.height > 0 ? minY : maxY, at.y);
        EXPECT_EQ(answerer.dialogs, std::vector<UINT>{745});
        auto* action = dynamic_cast<CActionBlock*>(made[0]->GetBlock(kActionBlock));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->GetActionType(), 0);
        EXPECT_FALSE(action->GetZoomFlag());
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(EntitiesOfType(page, kRectangularHotspot).empty());
    }
}

TEST_F(MouseToolsViewTest, CircleArcAndRoundHotspotToolsTakeTheirCentreThenTheirPoints) {
    OneToOne(1000, 800);
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    const QPoint centre(400, 400), begin(500, 400), third(400, 350);  // a radius of 2 inches

    // The circle follows the cursor after the centre, then the second click makes it.
    ASSERT_TRUE(view->OnCmdMsg(33945, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 27);
    Click(centre);
    Move(begin);
    const QImage shot = Grab();
    EXPECT_GT(CountRed(shot, QRect(395, 296, 10, 8)), 0) << "top of the circle";
    EXPECT_GT(CountRed(shot, QRect(296, 395, 8, 10)), 0) << "left of the circle";
    EXPECT_EQ(CountRed(shot, QRect(360, 360, 80, 30)), 0) << "inside";
    const int undoBefore = doc->GetUndoList().GetCount();
    Click(begin);
    std::vector<CEntity*> made = EntitiesOfType(page, kArc);
    ASSERT_EQ(made.size(), 1u);
    auto* arc = dynamic_cast<CArcBlock*>(made[0]->GetBlock(kArcBlock));
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->GetThirdPoint(), page_at(centre));
    EXPECT_EQ(arc->GetFirstPoint(), page_at(begin));
    EXPECT_EQ(arc->GetSecondPoint(), page_at(begin));
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(doc->GetInProgressEntities().IsEmpty());
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kArc).empty());

    // Centre, begin, end: the third click gives the end's direction, at the begin's distance.
    ASSERT_TRUE(view->OnCmdMsg(33947, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 26);
    Click(centre);
    Click(begin);
    EXPECT_TRUE(EntitiesOfType(page, kArc).empty());
    Click(third);
    made = EntitiesOfType(page, kArc);
    ASSERT_EQ(made.size(), 1u);
    arc = dynamic_cast<CArcBlock*>(made[0]->GetBlock(kArcBlock));
    const CVector3 c = page_at(centre), end = arc->GetSecondPoint();
    EXPECT_NEAR(end.x, c.x, 1e-9);
    EXPECT_NEAR(end.y, c.y + 2.0, 1e-9);
    EXPECT_NEAR(arc->GetSweepAngle(), M_PI / 2, 1e-9);  // a quarter, counter-clockwise from the begin

    // A round hotspot of fixed diameter is placed by one click.
    WriteProfileString("Hotspot", "Auto Define Action", "NO");
    WriteProfileString("Hotspot Options", "Diameter Fixed", "YES");
    WriteProfileString("Hotspot Options", "Diameter Value", "1.0");
    ASSERT_TRUE(view->OnCmdMsg(32806, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 11);
    Click(centre);
    made = EntitiesOfType(page, kRoundHotspot);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0]->GetBlock(kActionBlock), nullptr);
    arc = dynamic_cast<CArcBlock*>(made[0]->GetBlock(kArcBlock));
    EXPECT_EQ(arc->GetThirdPoint(), c);
    EXPECT_NEAR(arc->GetFirstPoint().x - c.x, 0.5, 1e-9);
}

TEST_F(MouseToolsViewTest, TheArrowToolPlacesTheArrowAtTheFirstClickAndItsHeadFollowsToTheSecond) {
    OneToOne(1000, 800);
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    ASSERT_TRUE(view->OnCmdMsg(34188, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 42);
    const QPoint a(200, 330), b(400, 330);
    const QImage before = Grab();
    const int undoBefore = doc->GetUndoList().GetCount();
    Click(a);
    Move(b);
    std::vector<CEntity*> made = EntitiesOfType(page, kArrow);
    ASSERT_EQ(made.size(), 1u);
    auto* shaft = dynamic_cast<CArrowBlock*>(made[0]->GetBlock(kArrowBlock));
    ASSERT_NE(shaft, nullptr);
    EXPECT_EQ(shaft->GetPoint(0), page_at(a));
    EXPECT_EQ(shaft->GetPoint(1), page_at(b));  // the head follows the cursor
    // The arrow shows between the two points and nowhere past the cursor.
    const QImage shot = Grab();
    auto changed = [&](QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += shot.pixel(x, y) != before.pixel(x, y);
        return n;
    };
    EXPECT_GT(changed(QRect(230, 325, 140, 10)), 50);
    EXPECT_EQ(changed(QRect(420, 300, 100, 60)), 0);
    const QPoint c(400, 230);
    Move(c);
    Click(c);
    made = EntitiesOfType(page, kArrow);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(shaft->GetPoint(1), page_at(c));
    auto* outline = dynamic_cast<CPointListBlock*>(made[0]->GetBlock(kPointListBlock, 2));
    ASSERT_NE(outline, nullptr);
    EXPECT_GT(outline->GetPointCount(), 2);
    // Moving on leaves the placed arrow alone; one Undo takes it away.
    Move(QPoint(600, 600));
    EXPECT_EQ(shaft->GetPoint(1), page_at(c));
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kArrow).empty());
    // An Undo between the two clicks takes the half-placed arrow; the cursor and the next click then
    // touch nothing that is gone.
    Click(a);
    ASSERT_EQ(EntitiesOfType(page, kArrow).size(), 1u);
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    Move(b);
    Click(b);
    EXPECT_TRUE(EntitiesOfType(page, kArrow).empty());
}

TEST_F(MouseToolsViewTest, ZoomToolClicksAndDrags) {
    view->OnCmdMsg(32815, nullptr);
    ASSERT_EQ(doc->GetCurrentTool(), 13);
    // The tool's prompt promises a factor of two for a click, and the click keeps it.
    ASSERT_EQ(host.statusResource, 13);  // "Click to zoom up by 2, drag to zoom area, Ctrl to zoom down by 2"
    DocumentZoom(doc.get())->SetZoom(80, -1, 1100, 850);
    view->OnUpdate(nullptr, 0);
    const int start = AppData(page)->ViewInfo()[0];
    const int width = view->GetMapState().scale.x_ss;
    struct Step {
        Qt::KeyboardModifiers keys;
        int index;  // the zoom index after the click, from the start
    };
    for (Step step : {Step{Qt::NoModifier, -CZoom::kLadderRows}, Step{Qt::ControlModifier, 0},
                      Step{Qt::ControlModifier | Qt::ShiftModifier, 1}, Step{Qt::ShiftModifier, 0}}) {
        SCOPED_TRACE(int(step.keys));
        QTest::mouseClick(view.get(), Qt::LeftButton, step.keys, QPoint(450, 350));
        EXPECT_EQ(AppData(page)->ViewInfo()[0], start + step.index);
        if (step.index == -CZoom::kLadderRows) {
            EXPECT_NEAR(view->GetMapState().scale.x_ss, 2 * width, 2);
        }
    }
    // Holding Ctrl makes the zoom-out tool, letting go the zoom-in tool again.
    QTest::keyPress(view.get(), Qt::Key_Control);
    EXPECT_EQ(doc->GetCurrentTool(), 14);
    QTest::keyRelease(view.get(), Qt::Key_Control);
    EXPECT_EQ(doc->GetCurrentTool(), 13);
    // From further out, a drag zooms to its rectangle: in further than a click.
    DocumentZoom(doc.get())->SetZoom(120, -1, 1100, 850);
    view->OnUpdate(nullptr, 0);
    const int beforeDrag = AppData(page)->ViewInfo()[0];
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    Move(QPoint(420, 390), Qt::LeftButton);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 390));
    EXPECT_LT(AppData(page)->ViewInfo()[0], beforeDrag - 22);
}

TEST_F(MouseToolsViewTest, AClickOnAHotspotThatJumpsWithAZoomShowsTheZoomedPart) {
    DocumentZoom(doc.get())->ZoomToFitDimension(0);
    view->OnUpdate(nullptr, 0);
    // A rectangular hotspot from (4, -4) to (10, -10) inches whose action zooms to image pixels
    // (1200, 600) - (1600, 900) of this page.
    CEntity* hotspot = page->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
    auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{4.0, -4.0}, {10.0, -4.0}, {10.0, -10.0}, {4.0, -10.0}, {4.0, -4.0}})
        outline->AddPoint(CVector3(x, y));
    auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
    action->SetTargetPage(page);
    action->SetZoomFlag(true);
    action->SetZoomCorner1(CVector3(1200, 600, 0));
    action->SetZoomCorner2(CVector3(400, 300, 0));
    const CPoint off = Offsets();
    const CPoint on = view->PageToWindow(CVector3(7, -7));
    const QPoint click(on.x - off.x, on.y - off.y);
    view->OnCmdMsg(32811, nullptr);
    ASSERT_EQ(doc->GetCurrentTool(), 0);
    Move(click);
    Click(click);
    // The window now shows the rectangle: its middle at the window's middle, all of it inside.
    const CPoint o = Offsets();
    const CPoint mid = view->WindowToImage(CPoint(kViewW / 2 + o.x, kViewH / 2 + o.y));
    EXPECT_NEAR(mid.x, 1400, 8);
    EXPECT_NEAR(mid.y, 750, 8);
    const CPoint corner = view->WindowToImage(CPoint(o.x, o.y));
    EXPECT_LE(corner.x, 1200);
    EXPECT_LE(corner.y, 600);
    EXPECT_GT(corner.x, 1000);  // and not much more: the view zoomed in
}

TEST_F(MouseToolsViewTest, HideRevealDeleteAlignAndSpaceFromTheirCommands) {
    OneToOne(1100, 850);
    WriteProfileInt("User Info", "Layer Prefix", 2);
    WriteProfileString("User Info", "User Initials", "AB");
    // Two markup layers already, both locked, so none is active: new markup goes to "AB-Layer 3".
    while (page->CountMarkupLayers() < 2) page->AddLayer("Other", true, 0);
    ASSERT_EQ(page->CountMarkupLayers(), 2);
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            if (layer != page->GetHotspotsLayer() && layer != page->GetPrinterExtentsLayer())
                layer->SetTextAttribute(21, "secret");
    page->SetActiveLayer(nullptr);
    ASSERT_EQ(page->GetActiveLayer(), nullptr);
    CLayer* target = view->GetTargetLayer(page);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetName(), "AB-Layer 3");

    // Three texts at x 0, 5 and 9 and y 1, 2, 3.
    std::vector<CEntity*> texts;
    for (auto [x, y] : {std::pair{0.0, -1.0}, {5.0, -2.0}, {9.0, -3.0}}) {
        CEntity* t = doc->NewEntity(kText, target);
        auto* b = static_cast<CTextBlock*>(t->NewBlock(kTextBlock));
        b->SetText("T");
        b->SetAnchor(CVector3(x, y));
        texts.push_back(t);
    }
    CPageViewData* data = AppData(page);
    auto anchor = [](CEntity* e) { return static_cast<CTextBlock*>(e->GetBlock(kTextBlock))->GetAnchor(); };
    auto select = [&](std::vector<CEntity*> list) {
        data->ClearSelection();
        for (CEntity* e : list) data->AddToSelection(e);
    };
    auto undo = [&] { EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr)); };

    // Spacing: the middle text goes to the middle, and Undo puts it back.
    select({texts[0], texts[1], texts[2]});
    EXPECT_TRUE(view->OnCmdMsg(34163, nullptr));
    EXPECT_DOUBLE_EQ(anchor(texts[1]).x, 4.5);
    EXPECT_DOUBLE_EQ(anchor(texts[1]).y, -2.0);
    undo();
    EXPECT_DOUBLE_EQ(anchor(texts[1]).x, 5.0);

    // Aligning on the first one's x, undone one move at a time.
    EXPECT_TRUE(view->OnCmdMsg(34161, nullptr));
    EXPECT_DOUBLE_EQ(anchor(texts[1]).x, 0.0);
    EXPECT_DOUBLE_EQ(anchor(texts[2]).x, 0.0);
    undo();
    undo();
    EXPECT_DOUBLE_EQ(anchor(texts[1]).x, 5.0);
    EXPECT_DOUBLE_EQ(anchor(texts[2]).x, 9.0);
    EXPECT_TRUE(view->OnCmdMsg(34162, nullptr));
    EXPECT_DOUBLE_EQ(anchor(texts[2]).y, -1.0);
    undo();
    undo();

    // Too few for spacing: refused in the status bar, nothing moves.
    select({texts[0], texts[1]});
    EXPECT_TRUE(view->OnCmdMsg(34163, nullptr));
    EXPECT_EQ(host.status[0], "Select at least THREE annotations!");
    EXPECT_DOUBLE_EQ(anchor(texts[1]).x, 5.0);

    // Hide takes the selected texts out of the selection and fades them; Reveal All brings them back.
    select({texts[0]});
    EXPECT_TRUE(view->OnCmdMsg(34147, nullptr));
    EXPECT_TRUE(data->FindInSecondList(texts[0], false));
    EXPECT_EQ(data->GetSelectionCount(), 0);
    undo();  // the hidden text is back in view and selected
    EXPECT_FALSE(data->FindInSecondList(texts[0], false));
    EXPECT_TRUE(data->IsSelected(texts[0]));
    EXPECT_TRUE(view->OnCmdMsg(34147, nullptr));
    EXPECT_TRUE(view->OnCmdMsg(34149, nullptr));
    EXPECT_FALSE(data->FindInSecondList(texts[0], false));
    EXPECT_TRUE(data->IsSelected(texts[0]));
    undo();  // Reveal All undone: hidden again
    EXPECT_TRUE(data->FindInSecondList(texts[0], false));
    EXPECT_FALSE(data->IsSelected(texts[0]));

    // Delete is one undo step.
    select({texts[1], texts[2]});
    EXPECT_TRUE(view->OnCmdMsg(33980, nullptr));
    EXPECT_EQ(EntitiesOfType(page, kText).size(), 1u);
    undo();
    EXPECT_EQ(EntitiesOfType(page, kText).size(), 3u);
}

namespace {
class PrintScaleHost : public RecordingHost {
public:
    void ShowPrintScale(const CString& text) override { shown.push_back(text.str()); }
    std::vector<std::string> shown;
};
}  // namespace

TEST_F(MouseToolsViewTest, APrintAreaCornerDraggedOntoTheOppositeSideKeepsTheLastPrintScale) {
    PrintScaleHost printHost;
    SetDocumentHost(&printHost);
    OneToOne(1100, 850);
    // A print area from (20, -16) to (24, -19) inches, print scale 2.
    CEntity* area = page->GetPrinterExtentsLayer()->NewEntity(kRectangle);
    auto* rect = static_cast<CPointListBlock*>(area->NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{20.0, -19.0}, {20.0, -16.0}, {24.0, -16.0}, {24.0, -19.0}, {20.0, -19.0}})
        rect->AddPoint(CVector3(x, y));
    AppData(page)->SetPrintScale(2.0);
    doc->ShowToolbarsForTool(35);
    const CPoint off = Offsets();
    auto client = [&](double x, double y) {
        const CPoint w = view->PageToWindow(CVector3(x, y));
        return QPoint(w.x - off.x, w.y - off.y);
    };
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, client(24, -16));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, client(24, -16));
    Move(client(22, -17));  // half the width: twice the scale
    ASSERT_FALSE(printHost.shown.empty());
    EXPECT_EQ(printHost.shown.back(), "4.000000");
    Move(client(20, -17.5));  // onto the opposite corner's x
    EXPECT_EQ(printHost.shown.back(), "4.000000");
    for (const std::string& s : printHost.shown) EXPECT_EQ(s.find("inf"), std::string::npos) << s;
    SetDocumentHost(&host);
}

TEST_F(MouseToolsViewTest, CrosshairsReachAcrossTheWholeWindowAndCoordinatesGoToTheirPanes) {
    WriteProfileString("Screen Options", "Crosshairs", "YES");
    OneToOne(1100, 850);
    const QPoint at(200, 310);
    Move(at);
    const QImage shot = Grab();
    auto grey = [](QRgb c) { return qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128; };
    EXPECT_TRUE(grey(shot.pixel(kViewW - 30, at.y())));  // far right, beyond any fixed length
    EXPECT_TRUE(grey(shot.pixel(at.x(), kViewH - 30)));
    EXPECT_TRUE(grey(shot.pixel(2, at.y())));
    // The page point as the coordinate panes show it (from the page's lower-left corner).
    const CVector3 p = view->AdjustPointForRotation(PageAt(at));
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%0.7g", p.x);
    std::snprintf(y, sizeof y, "%0.7g", p.y);
    EXPECT_EQ(host.status[2], x);
    EXPECT_EQ(host.status[3], y);
    WriteProfileString("Screen Options", "Crosshairs", "NO");
}

TEST_F(MouseToolsViewTest, HoldingTheButtonTakesTheCursorTextAwayButKeepsTheRubberBand) {
    for (int cursorType : {1, 2}) {
        SCOPED_TRACE(cursorType);
        WriteProfileInt("Units of Measure Options", "Cursor Type", cursorType);
        Open();
        OneToOne(1000, 800);
        MeasureTriangle(QPoint(200, 300), QPoint(350, 300), QPoint(350, 500));
        auto count = [&](int kind) {
            int n = 0;
            for (const COverlayItem& item : view->GetOverlay()) n += item.kind == kind;
            return n;
        };
        EXPECT_EQ(count(COverlayItem::kReadout), 1);
        EXPECT_EQ(count(COverlayItem::kXorLine), 1);
        Move(QPoint(220, 320), Qt::LeftButton);
        EXPECT_EQ(count(COverlayItem::kReadout), 0);
        EXPECT_EQ(count(COverlayItem::kXorLine), 1);
        Move(QPoint(240, 320));
        EXPECT_EQ(count(COverlayItem::kReadout), 1);
        EXPECT_EQ(count(COverlayItem::kXorLine), 1);
    }
}

TEST_F(MouseToolsViewTest, TheKeyThatLocksTheAngleCanBeChosen) {
    OneToOne(1000, 800);
    struct Case {
        const char* setting;
        Qt::KeyboardModifiers keys;
        bool locked;
    } cases[] = {{"Alt", Qt::AltModifier, true},
                 {"Meta", Qt::AltModifier, false},
                 {"Meta", Qt::MetaModifier, true},
                 {"Alt", Qt::NoModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << int(c.keys));
        WriteProfileString("Screen Options", "Alt Modifier", c.setting);
        view->OnCmdMsg(32811, nullptr);
        view->OnCmdMsg(32798, nullptr);
        Click(QPoint(200, 300));
        QTest::mouseClick(view.get(), Qt::LeftButton, c.keys, QPoint(300, 320));
        auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetPointCount(), 2);
        EXPECT_EQ(list->GetPoint(1).y == list->GetPoint(0).y, c.locked);
    }
    WriteProfileString("Screen Options", "Alt Modifier", "Alt");
}

TEST_F(MouseToolsViewTest, SelectObjectsPicksByRectangleAndByClickThenHideHidesThem) {
    OneToOne(1000, 800);
    CLayer* layer = view->GetTargetLayer(page);
    auto line = [&](double x0, double y0, double x1, double y1) {
        CEntity* e = doc->NewEntity(kLine, layer);
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kArrowBlock));
        b->AddPoint(CVector3(x0, y0));
        b->AddPoint(CVector3(x1, y1));
        return e;
    };
    const CPoint off = Offsets();
    auto client = [&](double x, double y) {
        const CPoint w = view->PageToWindow(CVector3(x, y));
        return QPoint(w.x - off.x, w.y - off.y);
    };
    const QPoint middle = client(20, -16);
    CEntity* inside = line(19, -15, 21, -15);
    CEntity* across = line(19, -17, 40, -17);  // reaches out of the rectangle
    ASSERT_TRUE(view->OnCmdMsg(33938, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 16);
    CPageViewData* data = AppData(page);
    const QPoint from = middle - QPoint(120, 120), to = middle + QPoint(120, 120);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
    Move(to, Qt::LeftButton);
    bool rubber = false;
    for (const COverlayItem& item : view->GetOverlay()) rubber |= item.kind == COverlayItem::kHotspotRect;
    EXPECT_TRUE(rubber);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_TRUE(data->IsSelected(inside));
    EXPECT_FALSE(data->IsSelected(across));
    EXPECT_TRUE(view->GetOverlay().empty());
    // Shift and a click on the long line add it.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, client(30, -17));
    EXPECT_TRUE(data->IsSelected(across));
    EXPECT_EQ(data->GetSelectionCount(), 2);
    EXPECT_TRUE(view->OnCmdMsg(34147, nullptr));
    EXPECT_EQ(data->GetSelectionCount(), 0);
    EXPECT_TRUE(data->FindInSecondList(inside, false) && data->FindInSecondList(across, false));
}

TEST_F(MouseToolsViewTest, SketchesAndHighlightsBecomeEntitiesAtEachRelease) {
    OneToOne(1000, 800);
    // A line sketch follows the held button, then becomes one Sketch.
    doc->ShowToolbarsForTool(38);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    for (int i = 1; i <= 5; ++i) Move(QPoint(200 + 30 * i, 200 + 10 * i), Qt::LeftButton);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 250));
    std::vector<CEntity*> sketches = EntitiesOfType(page, kSketch);
    ASSERT_EQ(sketches.size(), 1u);
    EXPECT_GE(static_cast<CPointListBlock*>(sketches[0]->GetBlock(kPointListBlock))->GetPointCount(), 5);
    // A straight highlight from press to release, transparent by its colour's bit 27.
    doc->ShowToolbarsForTool(40);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 400));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 410));
    std::vector<CEntity*> highlights = EntitiesOfType(page, kHighlight);
    ASSERT_EQ(highlights.size(), 1u);
    auto* list = static_cast<CPointListBlock*>(highlights[0]->GetBlock(kPointListBlock));
    ASSERT_EQ(list->GetPointCount(), 2);
    EXPECT_EQ(list->GetPoint(0), PageAt(QPoint(200, 400)));
    EXPECT_NE(list->GetStrokeColor() & 0x08000000, 0);
    EXPECT_LT(list->GetStrokeWidth(), 0);  // window pixels
}

TEST_F(MouseToolsViewTest, MoveDragsTheSelectionAndOneUndoPutsItBack) {
    OneToOne(1000, 800);
    CLayer* layer = view->GetTargetLayer(page);
    CEntity* e = doc->NewEntity(kLine, layer);
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kArrowBlock));
    b->AddPoint(CVector3(19, -15));
    b->AddPoint(CVector3(21, -15));
    const CPoint off = Offsets();
    const CPoint on = view->PageToWindow(CVector3(20, -15));
    const QPoint press(on.x - off.x, on.y - off.y);
    ASSERT_TRUE(view->OnCmdMsg(32912, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 20);
    const int undoBefore = doc->GetUndoList().GetCount();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
    Move(press + QPoint(25, 0), Qt::LeftButton);
    Move(press + QPoint(50, -100), Qt::LeftButton);  // 1 inch right, 2 up
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(50, -100));
    EXPECT_NEAR(b->GetPoint(0).x, 20, 1e-9);
    EXPECT_NEAR(b->GetPoint(0).y, -13, 1e-9);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_NEAR(b->GetPoint(0).x, 19, 1e-9);
    EXPECT_NEAR(b->GetPoint(0).y, -15, 1e-9);
}

TEST_F(MouseToolsViewTest, PrintViewWindowTakesTheWindowAsThePrintAreaAndHandsItToPrinting) {
    OneToOne(1000, 800);
    CEntity* area = page->GetPrinterExtentsLayer()->NewEntity(kRectangle);
    auto* rect = static_cast<CPointListBlock*>(area->NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{1.0, -33.0}, {1.0, -30.0}, {4.0, -30.0}, {4.0, -33.0}, {1.0, -33.0}})
        rect->AddPoint(CVector3(x, y));
    EXPECT_TRUE(view->OnCmdMsg(34154, nullptr));
    // The print area now lies where the window looks, around image pixel (1000, 800): 20, -16 inches.
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) cx += rect->GetPoint(i).x / 4, cy += rect->GetPoint(i).y / 4;
    EXPECT_NEAR(cx, 20, 2.5);
    EXPECT_NEAR(cy, -16, 2.5);
    // Handed to printing: without a print host the run says there is nothing to print to.
    EXPECT_EQ(host.status[0], "There is nothing to print to.");
}

TEST_F(MouseToolsViewTest, TheThreePointArcRunsThroughItsClicksAndCollinearClicksMakeNothing) {
    OneToOne(1000, 800);
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    ASSERT_TRUE(view->OnCmdMsg(33946, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 15);
    // Three points of the circle of radius 100 pixels (2 inches) about (400, 400).
    const QPoint p1(300, 400), p2(400, 300), p3(500, 400);
    Click(p1);
    Click(p2);
    Move(p3);
    // The arc through the two clicks and the cursor shows before the third click.
    QImage shot = Grab();
    EXPECT_GT(CountRed(shot, QRect(326, 326, 5, 5)), 0) << "on the arc between the first two points";
    EXPECT_GT(CountRed(shot, QRect(469, 326, 5, 5)), 0) << "on the arc towards the cursor";
    EXPECT_EQ(CountRed(shot, QRect(380, 380, 40, 40)), 0) << "nothing at the centre";
    ASSERT_TRUE(EntitiesOfType(page, kArc).empty());
    const int undoBefore = doc->GetUndoList().GetCount();
    Click(p3);
    std::vector<CEntity*> made = EntitiesOfType(page, kArc);
    ASSERT_EQ(made.size(), 1u);
    auto* arc = dynamic_cast<CArcBlock*>(made[0]->GetBlock(kArcBlock));
    ASSERT_NE(arc, nullptr);
    const CVector3 c = page_at(QPoint(400, 400));
    EXPECT_NEAR(arc->GetThirdPoint().x, c.x, 1e-9);
    EXPECT_NEAR(arc->GetThirdPoint().y, c.y, 1e-9);
    EXPECT_NEAR(ArcRadius(*arc), 2.0, 1e-9);
    // The half circle over the top, from the right end round to the left one.
    EXPECT_NEAR(arc->GetSweepAngle(), M_PI, 1e-9);
    EXPECT_EQ(host.status[0],
              view->FormatArcText(arc->GetFirstPoint(), arc->GetSecondPoint(), arc->GetThirdPoint()).str());
    EXPECT_NE(host.status[0].find("Arc"), std::string::npos) << host.status[0];
    EXPECT_TRUE(doc->GetInProgressEntities().IsEmpty());
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(answerer.messages.empty());

    // Three clicks on one line: told so, and neither an arc nor an undo step is left.
    for (QPoint p : {QPoint(200, 600), QPoint(300, 600), QPoint(450, 600)}) Click(p);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Not possible to construct arc\nfrom collinear points!");
    EXPECT_EQ(EntitiesOfType(page, kArc).size(), 1u);
    EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
    EXPECT_TRUE(doc->GetInProgressEntities().IsEmpty());
    // The next three clicks make the next arc.
    for (QPoint p : {p1, p2, p3}) Click(p + QPoint(0, 150));
    EXPECT_EQ(EntitiesOfType(page, kArc).size(), 2u);
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_TRUE(EntitiesOfType(page, kArc).empty());
}

TEST_F(MouseToolsViewTest, TheEllipseIsCentredOnTheFirstClickAndFollowsTheCursorToTheSecond) {
    OneToOne(1000, 800);
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    struct Case {
        Qt::KeyboardModifiers keys;
        double rx, ry;  // inches
    };
    // From the centre to (500, 350): 2 inches right and 1 up; Shift makes the circle through that point.
    for (Case k : {Case{Qt::NoModifier, 2.0, 1.0}, Case{Qt::ShiftModifier, std::sqrt(5.0), std::sqrt(5.0)}}) {
        SCOPED_TRACE(int(k.keys));
        ASSERT_TRUE(view->OnCmdMsg(32826, nullptr));
        ASSERT_EQ(doc->GetCurrentTool(), 17);
        const QImage before = Grab();
        const int undoBefore = doc->GetUndoList().GetCount();
        const QPoint centre(400, 400), corner(500, 350);
        Click(centre);
        std::vector<CEntity*> made = EntitiesOfType(page, kArc);
        ASSERT_EQ(made.size(), 1u);
        auto* arc = dynamic_cast<CArcBlock*>(made[0]->GetBlock(kArcBlock));
        ASSERT_NE(arc, nullptr);
        QMouseEvent move(QEvent::MouseMove, QPointF(corner), QPointF(view->mapToGlobal(corner)), Qt::NoButton,
                         Qt::NoButton, k.keys);
        QApplication::sendEvent(view.get(), &move);
        // The ellipse follows the cursor: its right end and its top show, its middle stays as it was.
        const QImage shot = Grab();
        auto changed = [&](QRect area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) n += shot.pixel(x, y) != before.pixel(x, y);
            return n;
        };
        const int rx = int(std::lround(k.rx * kDpi)), ry = int(std::lround(k.ry * kDpi));
        EXPECT_GT(changed(QRect(centre.x() + rx - 3, centre.y() - 3, 7, 7)), 0) << "right end";
        EXPECT_GT(changed(QRect(centre.x() - 3, centre.y() - ry - 3, 7, 7)), 0) << "top";
        EXPECT_EQ(changed(QRect(centre.x() - 20, centre.y() - 8, 40, 16)), 0) << "middle";
        QTest::mouseClick(view.get(), Qt::LeftButton, k.keys, corner);
        made = EntitiesOfType(page, kArc);
        ASSERT_EQ(made.size(), 1u);
        const CVector3 c = page_at(centre);
        EXPECT_EQ(arc->GetThirdPoint(), c);
        auto radii = [&] {
            // An ellipse keeps a corner of its box; a circle a point on it.
            if (k.rx != k.ry)
                return std::pair{std::abs(arc->GetSecondPoint().x - c.x),
                                 std::abs(arc->GetSecondPoint().y - c.y)};
            return std::pair{ArcRadius(*arc), ArcRadius(*arc)};
        };
        EXPECT_NEAR(radii().first, k.rx, 1e-9);
        EXPECT_NEAR(radii().second, k.ry, 1e-9);
        // Moving on leaves it; one Undo takes it away.
        Move(QPoint(700, 600));
        EXPECT_NEAR(radii().first, k.rx, 1e-9);
        EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(EntitiesOfType(page, kArc).empty());
    }
}

TEST_F(MouseToolsViewTest, ThePolygonToolBuildsARegularPolygonFromItsCentre) {
    OneToOne(1000, 800);
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    const QPoint centre(400, 400), corner(500, 400);  // 2 inches right of the centre
    struct Case {
        const char* size;
        Qt::KeyboardModifiers keys;
        int clicks;     // a fixed size with Ctrl needs only the centre
        double radius;  // inches
        bool flatBottom;
    };
    for (Case k :
         {Case{"0.0", Qt::NoModifier, 2, 2.0, false}, Case{"1.5", Qt::ControlModifier, 1, 1.5, true}}) {
        SCOPED_TRACE(k.size);
        WriteProfileInt("Annotation", "Polygon Sides", 4);
        WriteProfileString("Annotation", "Polygon Size", k.size);
        ASSERT_TRUE(view->OnCmdMsg(32823, nullptr));
        ASSERT_EQ(doc->GetCurrentTool(), 21);
        const int undoBefore = doc->GetUndoList().GetCount();
        QTest::mouseClick(view.get(), Qt::LeftButton, k.keys, centre);
        if (k.clicks == 2) {
            Move(corner);
            QTest::mouseClick(view.get(), Qt::LeftButton, k.keys, corner);
        }
        std::vector<CEntity*> made = EntitiesOfType(page, kPolyline);
        ASSERT_EQ(made.size(), 1u);
        auto* list = dynamic_cast<CPointListBlock*>(made[0]->GetBlock(kPointListBlock));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetPointCount(), 5);  // four corners, closed
        const CVector3 c = page_at(centre);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(Distance2D(list->GetPoint(i), c), k.radius, 1e-9) << i;
        EXPECT_EQ(list->GetPoint(0), list->GetPoint(4));
        if (k.flatBottom) {
            EXPECT_NEAR(list->GetPoint(3).y, list->GetPoint(0).y, 1e-9);  // the bottom side lies flat
            EXPECT_LT(list->GetPoint(0).y, c.y);
        } else {
            EXPECT_NEAR(list->GetPoint(0).x, page_at(corner).x, 1e-9);  // a corner on the second click
            EXPECT_NEAR(list->GetPoint(0).y, c.y, 1e-9);
        }
        // The polygon shows on the page.
        const QImage shot = Grab();
        const CPoint w = view->PageToWindow(list->GetPoint(0)), v = view->PageToWindow(list->GetPoint(1));
        const QPoint mid((w.x + v.x) / 2 - off.x, (w.y + v.y) / 2 - off.y);
        int dark = 0;
        for (int y = mid.y() - 2; y <= mid.y() + 2; ++y)
            for (int x = mid.x() - 2; x <= mid.x() + 2; ++x) dark += qGray(shot.pixel(x, y)) < 200;
        EXPECT_GT(dark, 0) << "the first side";
        EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(EntitiesOfType(page, kPolyline).empty());
    }
    WriteProfileString("Annotation", "Polygon Size", "0.0");
    WriteProfileInt("Annotation", "Polygon Sides", 3);
}

TEST_F(MouseToolsViewTest, AnImageOverlayTakesItsSecondCornerFromTheDragInThePicturesProportions) {
    OneToOne(1000, 800);
    // A blue picture of 200 by 100 pixels.
    const std::string picture = (TestEnvironment::TempFolder() / "mouse" / "overlay.png").string();
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString(picture)));
    const CPoint off = Offsets();
    auto page_at = [&](QPoint p) { return view->WindowToPage(p.x() + off.x, p.y() + off.y); };
    struct Case {
        const char* name;
        Qt::KeyboardModifiers keys;
        QPoint second;
        QPoint farCorner;  // of the rectangle from (200, 200)
    };
    const Case cases[] = {
        // The height of the drag decides, the width follows the picture: 100 high, 200 wide.
        {"plain drag", Qt::NoModifier, QPoint(300, 300), QPoint(400, 300)},
        {"plain drag up and left", Qt::NoModifier, QPoint(150, 150), QPoint(100, 150)},
        {"Shift frees the corner", Qt::ShiftModifier, QPoint(300, 300), QPoint(300, 300)},
        // An undragged click: the picture at its own size.
        {"click", Qt::NoModifier, QPoint(200, 200), QPoint(400, 300)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto image = std::make_shared<CImageBlock>();
        image->SetImageFile(picture);
        ASSERT_TRUE(LoadImageBlockPicture(*image, doc.get()));
        view->SetPendingImage(image);
        doc->ShowToolbarsForTool(33);
        ASSERT_EQ(doc->GetCurrentTool(), 33);
        const QPoint first(200, 200);
        Click(first);
        QMouseEvent move(QEvent::MouseMove, QPointF(k.second), QPointF(view->mapToGlobal(k.second)),
                         Qt::NoButton, Qt::NoButton, k.keys);
        QApplication::sendEvent(view.get(), &move);
        if (k.second != first) {
            // The rubber band runs to the corner the overlay will take.
            bool band = false;
            for (const COverlayItem& item : view->GetOverlay())
                if (item.kind == COverlayItem::kHotspotRect)
                    band = item.values[2] == k.farCorner.x() + off.x &&
                           item.values[3] == k.farCorner.y() + off.y;
            EXPECT_TRUE(band);
        }
        const int undoBefore = doc->GetUndoList().GetCount();
        QTest::mouseClick(view.get(), Qt::LeftButton, k.keys, k.second);
        std::vector<CEntity*> made = EntitiesOfType(page, kImageOverlay);
        ASSERT_EQ(made.size(), 1u);
        ASSERT_NE(made[0]->GetBlock(kImageBlock), nullptr);
        auto* list = dynamic_cast<CPointListBlock*>(made[0]->GetBlock(kPointListBlock));
        ASSERT_NE(list, nullptr);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const CVector3& v : list->GetPoints()) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        const CVector3 a = page_at(first), b = page_at(k.farCorner);
        EXPECT_NEAR(minX, std::min(a.x, b.x), 1e-9);
        EXPECT_NEAR(maxX, std::max(a.x, b.x), 1e-9);
        EXPECT_NEAR(minY, std::min(a.y, b.y), 1e-9);
        EXPECT_NEAR(maxY, std::max(a.y, b.y), 1e-9);
        EXPECT_GT(maxX - minX, 0.5);  // never a corner at (-1, -1) or a sliver
        EXPECT_EQ(doc->GetCurrentTool(), 0);
        EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore + 1);
        // The picture shows inside the rectangle.
        const QImage shot = Grab();
        const QPoint inside((first.x() + k.farCorner.x()) / 2, (first.y() + k.farCorner.y()) / 2);
        const QRgb c = shot.pixel(inside);
        EXPECT_TRUE(qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) << std::hex << c;
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(EntitiesOfType(page, kImageOverlay).empty());
    }
    // Without a picture chosen nothing is placed.
    doc->ShowToolbarsForTool(33);
    Click(QPoint(200, 200));
    Click(QPoint(300, 300));
    EXPECT_TRUE(EntitiesOfType(page, kImageOverlay).empty());
    EXPECT_EQ(host.status[0], "No overlay image is chosen: nothing was placed.");
}

TEST_F(MouseToolsViewTest, MovePrintAreaDragsThePrintAreaWithTheMouse) {
    OneToOne(1000, 800);
    CEntity* area = page->GetPrinterExtentsLayer()->NewEntity(kRectangle);
    auto* rect = static_cast<CPointListBlock*>(area->NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{17.0, -18.0}, {17.0, -14.0}, {22.0, -14.0}, {22.0, -18.0}, {17.0, -18.0}})
        rect->AddPoint(CVector3(x, y));
    struct Case {
        int tool;
        Qt::KeyboardModifiers keys;  // the print area tool moves the area with Alt held
    };
    for (Case c : {Case{37, Qt::NoModifier}, Case{35, Qt::AltModifier}}) {
        SCOPED_TRACE(c.tool);
        const std::vector<CVector3> before = rect->GetPoints();
        doc->ShowToolbarsForTool(c.tool);
        ASSERT_EQ(doc->GetCurrentTool(), c.tool);
        doc->MarkModified(false);
        const QPoint from(400, 400);
        auto move = [&](QPoint to, Qt::MouseButtons held) {
            QMouseEvent e(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton, held,
                          c.keys);
            QApplication::sendEvent(view.get(), &e);
        };
        QTest::mousePress(view.get(), Qt::LeftButton, c.keys, from);
        move(from + QPoint(20, -10), Qt::LeftButton);
        move(from + QPoint(50, -100), Qt::LeftButton);  // 1 inch right, 2 up
        QTest::mouseRelease(view.get(), Qt::LeftButton, c.keys, from + QPoint(50, -100));
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(rect->GetPoint(i).x, before[size_t(i)].x + 1, 1e-9) << i;
            EXPECT_NEAR(rect->GetPoint(i).y, before[size_t(i)].y + 2, 1e-9) << i;
        }
        EXPECT_TRUE(doc->IsModified());
        // A move without the button leaves it where it is.
        move(QPoint(600, 600), Qt::NoButton);
        EXPECT_NEAR(rect->GetPoint(0).x, before[0].x + 1, 1e-9);
        EXPECT_EQ(page->GetPrintAreaEntity(), area);
    }
}

TEST_F(MouseToolsViewTest, AClipFrameMovedOffThePageWithTheMoveToolComesBackOntoIt) {
    OneToOne(1000, 800);
    // The print area: its clip frame inside its paper, near the sheet's left edge.
    CEntity* area = page->GetPrinterExtentsLayer()->NewEntity(kRectangle);
    auto* clip = static_cast<CPointListBlock*>(area->NewBlock(kPointListBlock));
    auto* paper = static_cast<CPointListBlock*>(area->NewBlock(kPointListBlock));
    auto box = [](CPointListBlock* b, double l, double bottom, double r, double t) {
        for (auto [x, y] : {std::pair{l, bottom}, {l, t}, {r, t}, {r, bottom}, {l, bottom}})
            b->AddPoint(CVector3(x, y));
    };
    box(clip, 2, -18, 8, -14);
    box(paper, 1, -19, 9, -13);
    ASSERT_EQ(page->GetPrintAreaEntity(), area);
    page->GetPrinterExtentsLayer()->SetVisible(true);  // as showing the print area leaves it
    OneToOne(300, 800);
    ASSERT_TRUE(view->OnCmdMsg(32912, nullptr));
    const CPoint off = Offsets();
    const CPoint on = view->PageToWindow(CVector3(5, -14));  // on the clip frame's top edge
    const QPoint press(on.x - off.x, on.y - off.y);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(host.status[0],
              "Click-Drag to MOVE both, Ctrl+Click-Drag  to MOVE ONLY Printer Extents, Shift+Click-Drag  to "
              "MOVE ONLY Clip Frame");
    Move(press + QPoint(-75, 0), Qt::LeftButton);
    Move(press + QPoint(-150, 0), Qt::LeftButton);  // 3 inches left: the clip frame from -1 to 5
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(-150, 0));
    double minX = 1e9, maxX = -1e9;
    for (const CVector3& v : clip->GetPoints()) minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    EXPECT_NEAR(minX, 0.0, 1e-9);  // back on the sheet
    EXPECT_NEAR(maxX, 5.0, 1e-9);
    EXPECT_NEAR(paper->GetPoint(0).x, -2.0, 1e-9);  // the paper moved with it
}

TEST_F(MouseToolsViewTest, APointZoomClickLeavesItsMarkerWhereTheUserClicked) {
    OneToOne(1000, 800);
    doc->ShowToolbarsForTool(12);
    ASSERT_EQ(doc->GetCurrentTool(), 12);
    const QImage before = Grab();
    const QPoint at(300, 320);
    Click(at);
    ASSERT_TRUE(view->GetPointZoomPoint().has_value());
    EXPECT_EQ(*view->GetPointZoomPoint(), PageAt(at));
    const QImage shot = Grab();
    int changed = 0;
    for (int y = at.y() - 12; y <= at.y() + 12; ++y)
        for (int x = at.x() - 12; x <= at.x() + 12; ++x) changed += shot.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, 10);
    int far = 0;
    for (int y = 500; y < 600; ++y)
        for (int x = 600; x < 700; ++x) far += shot.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(far, 0);
    // No page is the map of that point: no Choose Map window.
    EXPECT_EQ(view->GetChooseMapDlg(), nullptr);
    // The next click moves the marker, into the map outline of the page (a closed square around it): the
    // Choose Map window offers the page.
    const CVector3 a = PageAt(QPoint(550, 500)), b = PageAt(QPoint(650, 600));
    page->SetMapOutline(
        {CVector3(a.x, a.y), CVector3(b.x, a.y), CVector3(b.x, b.y), CVector3(a.x, b.y), CVector3(a.x, a.y)});
    Click(QPoint(600, 550));
    EXPECT_EQ(*view->GetPointZoomPoint(), PageAt(QPoint(600, 550)));
    CChooseMapDlg* maps = view->GetChooseMapDlg();
    ASSERT_NE(maps, nullptr);
    EXPECT_TRUE(maps->isVisible());
    auto* list = maps->GetDlgItemAs<QListWidget>(CChooseMapDlg::kPages);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), page->GetDisplayTitle(false));
    EXPECT_EQ(maps->GetSelectedPage(), page);
    // Outside the outline again: the window stays as it was; the points of a page without an outline
    // never count.
    std::vector<int> found;
    view->FindPagesContainingPoint(PageAt(at).x, PageAt(at).y, found);
    EXPECT_TRUE(found.empty());
    view->FindPagesContainingPoint(PageAt(QPoint(600, 550)).x, PageAt(QPoint(600, 550)).y, found);
    EXPECT_EQ(found, std::vector<int>{0});
}

TEST_F(MouseToolsViewTest, BurningASealAlwaysAsksEvenWhenTheQuestionWasSwitchedOff) {
    OneToOne(1000, 800);
    WriteProfileInt("Seals", "Burn", 0);
    WriteProfileInt("ZemMessage", "Confirm Seal Placement", 1);  // "do not ask again" from an earlier answer
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(CApplyToPagesDlg::IDD, [](CDialog&) { return IDOK; });
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        answerer.messages.clear();
        answerer.QueueMessageAnswer(answer);
        doc->ShowToolbarsForTool(44);
        ASSERT_EQ(doc->GetCurrentTool(), 44);
        const int undoBefore = doc->GetUndoList().GetCount();
        Click(QPoint(300, 300));
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_NE(answerer.messages[0].text.str().find("PERMANENTLY modify these images"), std::string::npos);
        EXPECT_NE(answerer.messages[0].text.str().find("UNDO IS NOT POSSIBLE!"), std::string::npos);
        EXPECT_EQ(doc->GetCurrentTool(), 0);
        EXPECT_TRUE(EntitiesOfType(page, kImageOverlay).empty());
        EXPECT_EQ(doc->GetUndoList().GetCount(), undoBefore);
        if (answer == IDYES) {
            EXPECT_EQ(host.status[0], "No seal was placed: there is no seal picture.");
        }
    }
    WriteProfileInt("ZemMessage", "Confirm Seal Placement", 0);
}

TEST_F(MouseToolsViewTest, ArrowKeysScrollOnlyAPageLargerThanWhatTheScrollBarsLeave) {
    struct Case {
        bool fit;
        bool larger;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.fit);
        if (c.fit) {
            DocumentZoom(doc.get())->SetZoom(AppData(page)->largestZoomIndex, -1, kW / 2, kH / 2);
            view->OnUpdate(nullptr, 0);
            view->UpdateVisibleArea();
        } else {
            OneToOne(1000, 800);
        }
        EXPECT_EQ(view->IsPageLargerThanWindow(), c.larger);
        const MapState st = view->GetMapState();
        EXPECT_EQ(c.larger,
                  st.scale.x_ss > view->GetCanvasWidth() || st.scale.y_ss > view->GetCanvasHeight());
        const CPoint before = Offsets();
        const QImage shot = Grab();
        QTest::keyClick(view.get(), Qt::Key_Right);
        EXPECT_EQ(Offsets().x, before.x + (c.larger ? 50 : 0));
        EXPECT_EQ(Offsets().y, before.y);
        if (!c.larger) {
            EXPECT_EQ(Grab(), shot);
        }
    }
}

namespace {
class NoteWindowHost : public RecordingHost {
public:
    bool OpenNoteWindow(CTW2Doc1*, CEntity*) override { return true; }
    void RepositionNoteWindows(CTW2Doc1*, const std::vector<CEntity*>& notes) override {
        moved.push_back(notes);
    }
    std::vector<std::vector<CEntity*>> moved;
};
}  // namespace

TEST_F(MouseToolsViewTest, AZoomKeepsTheTextFrameItsSizeOnThePageAndMovesTheOpenNoteWindows) {
    NoteWindowHost notes;
    SetDocumentHost(&notes);
    OneToOne(1000, 800);
    WriteProfileString("MarkUp Tools", "TextWidth", "5.100000");
    WriteProfileString("MarkUp Tools", "TextHeight", "1.000000");
    CEntity* note = doc->NewEntity(kNote, view->GetTargetLayer(page));
    static_cast<CActionBlock*>(note->NewBlock(kActionBlock))->SetProgramCommand(4);
    ASSERT_TRUE(doc->ExecuteHotspotAction(note));
    ASSERT_TRUE(doc->IsNoteWindowOpen(note));
    doc->SetCurrentTool(24);
    // The frame follows the cursor for markup of the settings' look, not of the layer's own.
    if (CLayer* active = page->GetActiveLayer()) active->SetFlagAttribute(kAttrUseLayerAttributes, false);
    auto frameWidth = [&] {
        view->ClearOverlay();
        view->MoveTextPlacementBox(300, 300, false);
        for (const COverlayItem& item : view->GetOverlay())
            if (item.kind == COverlayItem::kHotspotRect) return item.values[2] - item.values[0];
        return -1;
    };
    // Zoom Out 20% and In 20% through their commands: the frame is 5.1 inches wide at every zoom, and
    // the setting stays as the user left it.
    for (UINT command : {32858u, 32858u, 32857u, 32857u}) {
        SCOPED_TRACE(command);
        const size_t movedBefore = notes.moved.size();
        ASSERT_TRUE(view->OnCmdMsg(command, nullptr));
        const double s = view->GetOutputScale(1);
        ASSERT_GT(s, 0);
        const int pixels = int(5.1 / s + 0.5);
        EXPECT_EQ(frameWidth(), pixels / 2 * 2);  // drawn about its middle
        EXPECT_EQ(GetProfileString("MarkUp Tools", "TextWidth", "").str(), "5.100000");
        ASSERT_GT(notes.moved.size(), movedBefore);
        EXPECT_EQ(notes.moved.back(), std::vector<CEntity*>{note});
    }
    view->ClearOverlay();
    SetDocumentHost(&host);
}

TEST(VertexInsertTest, AShiftClickInsertsBetweenTheHitVertexAndTheNeighbourTowardsTheClick) {
    const std::vector<CVector3> line = {CVector3(0, 0), CVector3(10, 0), CVector3(20, 0)};
    struct Case {
        int hit;
        CVector3 q;
        int expected;
    } cases[] = {
        {0, CVector3(3, 0.5), 1},  // between the first two
        {0, CVector3(-3, 0), 0},   // before the first
        {2, CVector3(25, 0), 3},   // after the last
        {2, CVector3(17, 0), 2},   // between the last two
        {1, CVector3(12, 0), 2},   // the following neighbour is nearer
        {1, CVector3(8, 0), 1},    // the preceding one is
        {1, CVector3(10, 5), 1},   // equally near: before the hit vertex
        {3, CVector3(0, 0), -1},   // no such vertex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.q.x << "," << c.q.y);
        EXPECT_EQ(VertexInsertIndex(line, c.hit, c.q), c.expected);
    }
    EXPECT_EQ(VertexInsertIndex({CVector3(4, 4)}, 0, CVector3(9, 9)), 1);
}

TEST_F(MouseToolsViewTest, EditingAPolylineInPlaceDragsInsertsAndDeletesItsVertices) {
    OneToOne(1000, 800);
    CEntity* e = doc->NewEntity(kPolyline, view->GetTargetLayer(page));
    auto* list = static_cast<CPointListBlock*>(e->NewBlock(kArrowBlock));
    for (auto [x, y] : {std::pair{18.0, -15.0}, {20.0, -15.0}, {22.0, -17.0}}) list->AddPoint(CVector3(x, y));
    const CPoint off = Offsets();
    auto client = [&](const CVector3& v) {
        const CPoint w = view->PageToWindow(v);
        return QPoint(w.x - off.x, w.y - off.y);
    };
    ASSERT_TRUE(view->StartHandleEditing(e));
    ASSERT_EQ(doc->GetCurrentTool(), 29);
    // Yellow handles on the vertices.
    QImage shot = Grab();
    for (int i = 0; i < 3; ++i) {
        const QRgb c = shot.pixel(client(list->GetPoint(i)) + QPoint(1, 1));
        EXPECT_TRUE(qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60) << i << " " << std::hex << c;
    }
    // The middle vertex dragged 1 inch up.
    const QPoint middle = client(list->GetPoint(1));
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, middle);
    Move(middle + QPoint(0, -20), Qt::LeftButton);
    Move(middle + QPoint(0, -50), Qt::LeftButton);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, -50));
    ASSERT_EQ(list->GetPointCount(), 3);
    EXPECT_NEAR(list->GetPoint(1).x, 20, 1e-9);
    EXPECT_NEAR(list->GetPoint(1).y, -14, 1e-9);
    EXPECT_EQ(list->GetPoint(0), CVector3(18, -15));
    // The line and the handle show where the vertex went, not where it was.
    shot = Grab();
    const QRgb moved = shot.pixel(client(list->GetPoint(1)) + QPoint(1, 1));
    EXPECT_TRUE(qRed(moved) > 200 && qGreen(moved) > 200 && qBlue(moved) < 60) << std::hex << moved;
    EXPECT_GT(qGray(shot.pixel(middle + QPoint(30, 30))), 200);
    // Shift and a click beside the first vertex, towards the second: a new second vertex there.
    const QPoint beside = client(CVector3(18.05, -14.98));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ShiftModifier, beside);
    ASSERT_EQ(list->GetPointCount(), 4);
    EXPECT_NEAR(list->GetPoint(1).x, 18.06, 0.03);
    EXPECT_NEAR(list->GetPoint(2).y, -14, 1e-9);
    // Alt and a click on the last vertex takes it away.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::AltModifier, client(list->GetPoint(3)));
    ASSERT_EQ(list->GetPointCount(), 3);
    EXPECT_EQ(list->GetPoint(2), CVector3(20, -14));
    EXPECT_EQ(doc->GetCurrentTool(), 29);
    // A click away from every handle ends the editing; the handles go.
    Click(QPoint(700, 600));
    EXPECT_EQ(doc->GetCurrentTool(), 0);
    EXPECT_FALSE(view->IsEditingInPlace());
    bool handles = false;
    for (const COverlayItem& item : view->GetOverlay()) handles |= item.kind == COverlayItem::kHandle;
    EXPECT_FALSE(handles);
    EXPECT_EQ(list->GetPointCount(), 3);
}

TEST_F(MouseToolsViewTest, DraggedCornersKeepAClosedPolygonClosedAndAnOverlayInProportion) {
    OneToOne(1000, 800);
    CLayer* layer = view->GetTargetLayer(page);
    const CPoint off = Offsets();
    auto client = [&](const CVector3& v) {
        const CPoint w = view->PageToWindow(v);
        return QPoint(w.x - off.x, w.y - off.y);
    };
    auto drag = [&](QPoint from, QPoint to, Qt::KeyboardModifiers keys) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, keys);
        QApplication::sendEvent(view.get(), &move);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
    };
    // A closed triangle: its last vertex is its first, and both follow the drag.
    CEntity* triangle = doc->NewEntity(kPolyline, layer);
    auto* t = static_cast<CPointListBlock*>(triangle->NewBlock(kArrowBlock));
    for (auto [x, y] : {std::pair{18.0, -15.0}, {22.0, -15.0}, {20.0, -18.0}, {18.0, -15.0}})
        t->AddPoint(CVector3(x, y));
    ASSERT_TRUE(view->StartHandleEditing(triangle));
    const QPoint corner = client(t->GetPoint(0));
    drag(corner, corner + QPoint(-50, 0), Qt::NoModifier);
    EXPECT_EQ(t->GetPoint(0), CVector3(17, -15));
    EXPECT_EQ(t->GetPoint(3), CVector3(17, -15));
    view->EndInPlaceEdit(0);

    // A picture of 200 by 100 as an overlay of 4 by 2 inches: its corner follows the drag's height.
    const std::string picture = (TestEnvironment::TempFolder() / "mouse" / "edited.png").string();
    QImage green(200, 100, QImage::Format_RGB32);
    green.fill(QColor(0, 160, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(picture)));
    CEntity* overlay = doc->NewEntity(kImageOverlay, layer);
    auto* r = static_cast<CPointListBlock*>(overlay->NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{10.0, -12.0}, {10.0, -10.0}, {14.0, -10.0}, {14.0, -12.0}, {10.0, -12.0}})
        r->AddPoint(CVector3(x, y));
    static_cast<CImageBlock*>(overlay->NewBlock(kImageBlock))->SetImageFile(picture);
    struct Case {
        Qt::KeyboardModifiers keys;
        double right;  // x of the dragged corner after a drag to (15, -13)
    };
    for (Case c : {Case{Qt::NoModifier, 16.0}, Case{Qt::ShiftModifier, 15.0}}) {
        SCOPED_TRACE(int(c.keys));
        SetRectPoints(*r, CVector3(10, -12), CVector3(14, -10));
        ASSERT_TRUE(view->StartHandleEditing(overlay));
        // The lower-right corner down to 3 inches high: 6 wide in proportion, or just where Shift puts it.
        const CVector3 lowerRight(14, -12);
        drag(client(lowerRight), client(CVector3(15, -13)), c.keys);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const CVector3& v : r->GetPoints()) {
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        EXPECT_NEAR(minX, 10, 1e-9);
        EXPECT_NEAR(maxY, -10, 1e-9);
        EXPECT_NEAR(minY, -13, 1e-9);
        EXPECT_NEAR(maxX, c.right, 1e-9);
        // The picture fills the new rectangle.
        const QImage shot = Grab();
        const QRgb inside = shot.pixel(client(CVector3(c.right - 0.3, -12.7)));
        EXPECT_TRUE(qGreen(inside) > 120 && qRed(inside) < 60) << std::hex << inside;
        view->EndInPlaceEdit(0);
    }
}

TEST_F(MouseToolsViewTest, TheHandlesOfArcsCirclesEllipsesAndArrowsFollowTheDrag) {
    OneToOne(1000, 800);
    CLayer* layer = view->GetTargetLayer(page);
    const CPoint off = Offsets();
    auto client = [&](const CVector3& v) {
        const CPoint w = view->PageToWindow(v);
        return QPoint(w.x - off.x, w.y - off.y);
    };
    auto drag = [&](const CVector3& from, const CVector3& to) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, client(from));
        Move(client(to), Qt::LeftButton);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, client(to));
    };
    const CVector3 c(20, -15);
    auto arcOf = [&](CVector3 first, CVector3 second, bool ellipse) {
        CEntity* e = layer->NewEntity(kArc);  // outside undo: each case takes its arc away again
        auto* a = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
        a->SetFirstPoint(first);
        a->SetSecondPoint(second);
        a->SetThirdPoint(c);
        a->SetFullCircle(ellipse);
        return std::pair{e, a};
    };
    struct Case {
        const char* name;
        CVector3 first, second;
        bool ellipse;
        CVector3 grab, dropAt;  // the handle picked and where it goes
        CVector3 firstAfter, secondAfter;
        CVector3 onOutline;  // a point the drawn outline now passes through
    };
    const Case cases[] = {
        // A circle's point sets its radius.
        {"circle", CVector3(22, -15), CVector3(22, -15), false, CVector3(22, -15), CVector3(23, -15),
         CVector3(23, -15), CVector3(23, -15), CVector3(23, -15)},
        // A quarter arc's end slides along the circle to make a half.
        {"arc end", CVector3(22, -15), CVector3(20, -13), false, CVector3(20, -13), CVector3(17, -15),
         CVector3(22, -15), CVector3(18, -15), CVector3(18, -15)},
        {"arc begin", CVector3(22, -15), CVector3(20, -13), false, CVector3(22, -15), CVector3(20, -19),
         CVector3(20, -17), CVector3(20, -13), CVector3(20, -17)},
        // An ellipse's corner sets its box about the centre.
        {"ellipse", CVector3(18, -16), CVector3(22, -14), true, CVector3(22, -14), CVector3(23, -13),
         CVector3(17, -17), CVector3(23, -13), CVector3(23, -15)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto [entity, arc] = arcOf(k.first, k.second, k.ellipse);
        ASSERT_TRUE(view->StartHandleEditing(entity));
        drag(k.grab, k.dropAt);
        EXPECT_NEAR(arc->GetFirstPoint().x, k.firstAfter.x, 1e-9);
        EXPECT_NEAR(arc->GetFirstPoint().y, k.firstAfter.y, 1e-9);
        EXPECT_NEAR(arc->GetSecondPoint().x, k.secondAfter.x, 1e-9);
        EXPECT_NEAR(arc->GetSecondPoint().y, k.secondAfter.y, 1e-9);
        EXPECT_EQ(arc->GetThirdPoint(), c);
        EXPECT_EQ(doc->GetCurrentTool(), 29);
        // The outline shows through the handle's new place.
        view->EndInPlaceEdit(0);
        const QImage shot = Grab();
        int dark = 0;
        const QPoint at = client(k.onOutline);
        for (int y = at.y() - 2; y <= at.y() + 2; ++y)
            for (int x = at.x() - 2; x <= at.x() + 2; ++x) dark += qGray(shot.pixel(x, y)) < 200;
        EXPECT_GT(dark, 0);
        entity->Delete();
    }
    // The centre is no handle: a press there ends the editing and moves nothing.
    auto [entity, arc] = arcOf(CVector3(22, -15), CVector3(20, -13), false);
    ASSERT_TRUE(view->StartHandleEditing(entity));
    drag(c, CVector3(21, -16));
    EXPECT_EQ(arc->GetThirdPoint(), c);
    EXPECT_EQ(arc->GetSecondPoint(), CVector3(20, -13));
    EXPECT_FALSE(view->IsEditingInPlace());

    // An arrow's head follows its end, and its head is built there.
    ASSERT_TRUE(view->OnCmdMsg(34188, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 42);
    Click(client(CVector3(10, -25)));
    Click(client(CVector3(14, -25)));
    std::vector<CEntity*> arrows = EntitiesOfType(page, kArrow);
    ASSERT_EQ(arrows.size(), 1u);
    auto* shaft = dynamic_cast<CArrowBlock*>(arrows[0]->GetBlock(kArrowBlock));
    auto* outline = dynamic_cast<CPointListBlock*>(arrows[0]->GetBlock(kPointListBlock, 2));
    ASSERT_TRUE(shaft && outline);
    ASSERT_TRUE(view->StartHandleEditing(arrows[0]));
    drag(CVector3(14, -25), CVector3(14, -22));
    EXPECT_EQ(shaft->GetPoint(1), CVector3(14, -22));
    // The drawn outline is the one of the arrow's new ends, not the one it had.
    CPointListBlock expected;
    BuildArrowOutline(expected, shaft->GetPoint(0), shaft->GetPoint(1), shaft->GetArrowStyle(),
                      shaft->GetArrowSize());
    EXPECT_EQ(outline->GetPoints(), expected.GetPoints());
}

TEST_F(MouseToolsViewTest, TheMagnifiedSquareOfAPressPlacesTheVertexWhereTheReleasePointsInIt) {
    WriteProfileInt("Magnifier Options", "Enable Magnifier", 1);
    WriteProfileInt("Magnifier Options", "Window Size", 100);
    WriteProfileInt("Magnifier Options", "Magnification", 50);
    Open();
    // The whole sheet in the window: the square shows the page twice as close.
    DocumentZoom(doc.get())->SetZoom(AppData(page)->largestZoomIndex, -1, kW / 2, kH / 2);
    view->OnUpdate(nullptr, 0);
    view->UpdateVisibleArea();
    ASSERT_TRUE(view->OnCmdMsg(32798, nullptr));
    const QPoint p(400, 300);
    const QImage before = Grab();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, p);
    // A black frame of 100 pixels around the press while the button is held.
    QImage held = Grab();
    for (int y = p.y() - 40; y <= p.y() + 40; y += 10) {
        SCOPED_TRACE(y);
        EXPECT_EQ(qGray(held.pixel(p.x() - 50, y)), 0);
        EXPECT_EQ(qGray(held.pixel(p.x() + 49, y)), 0);
    }
    EXPECT_EQ(held.pixel(p.x() - 53, p.y() - 20), before.pixel(p.x() - 53, p.y() - 20));
    // Released 10 pixels right of the press: the vertex lies right of the pixel under the press, by less
    // than 10 window pixels of this zoom.
    const CPoint off = Offsets();
    const CPoint under = view->WindowToImage(CPoint(p.x() + off.x, p.y() + off.y));
    const MapState st = view->GetMapState();
    const double perPixel = double(kW) / st.scale.x_ss;
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, p + QPoint(10, 0));
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetPointCount(), 1);
    const CVector3 underPage = view->ImageToPage(under.x, under.y, true);
    const double moved = (list->GetPoint(0).x - underPage.x) * kDpi;  // image pixels
    EXPECT_GT(moved, 2);
    EXPECT_LT(moved, 10 * perPixel);
    EXPECT_NEAR(list->GetPoint(0).y, underPage.y, perPixel / kDpi);  // within the window pixel pressed
    // The square is gone with the release.
    held = Grab();
    EXPECT_EQ(held.pixel(p.x() - 50, p.y() - 20), before.pixel(p.x() - 50, p.y() - 20));
    // A release outside the square adds no vertex.
    const QPoint q(600, 400);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, q);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, q + QPoint(60, 0));
    EXPECT_EQ(list->GetPointCount(), 1);
    WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
}

TEST_F(MouseToolsViewTest, AShapeLeftAfterItsFirstClickDrawsAndTheNextToolStartsAfresh) {
    OneToOne(1000, 800);
    for (UINT command : {32826u, 32823u}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(view->OnCmdMsg(command, nullptr));
        const QImage before = Grab();
        Click(QPoint(400, 400));
        const QImage shot = Grab();  // a shape of no size yet
        int changed = 0;
        for (int y = 300; y < 500; ++y)
            for (int x = 300; x < 500; ++x) changed += shot.pixel(x, y) != before.pixel(x, y);
        EXPECT_LT(changed, 200);
        // Another tool, then the same again: the next click starts a new shape.
        ASSERT_TRUE(view->OnCmdMsg(32811, nullptr));
        ASSERT_TRUE(view->OnCmdMsg(command, nullptr));
        Click(QPoint(600, 400));
        Click(QPoint(650, 400));
        const int type = command == 32826u ? kArc : kPolyline;
        const std::vector<CEntity*> made = EntitiesOfType(page, type);
        ASSERT_EQ(made.size(), 2u);
        Grab();
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
        EXPECT_TRUE(EntitiesOfType(page, type).empty());
    }
}
