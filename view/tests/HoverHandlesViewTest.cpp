// The handles that show while the mouse rests on an editable entity, on the real view: a blank E-size
// sheet at 50 dots per inch shown one to one, QTest-style mouse moves, checked in the grabbed pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <memory>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// 44 * 50 = 2200 by 34 * 50 = 1700 pixels: the same resolution goes into the TIFF and into
// OpenInView, so changing kDpi alone keeps the sheet at 44 by 34 inches.
constexpr int kDpi = 50, kW = 44 * kDpi, kH = 34 * kDpi;

// Limits instead of one exact colour. The blank white sheet passes the red and green limits and
// fails on blue, so bare paper does not count as a handle.
bool Yellow(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
}

class HoverHandlesViewTest : public ::testing::Test {
protected:
    // The document is opened with no host installed, and the recording host comes in afterwards. A
    // fatal failure inside OpenInView ends the setup here, before the null page pointer could be
    // used.
    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "hover";
        fs::create_directories(folder);
        WriteG4Tiff((folder / "h101.tif").string(), TestPage::Blank(kW, kH), kDpi);
        const std::string path = (folder / "sheet.zemFR").string();
        WriteDocumentOfImage(path, (folder / "h101.tif").string());
        WriteProfileString("Screen Options", "Zoom Scale 200", "YES");
        WriteProfileInt("Magnifier Options", "Enable Magnifier", 0);
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(path, 900, 700, kDpi, doc, view, page));
        page->SetScale(1.0);
        SetDocumentHost(&host);
        DocumentZoom(doc.get())->SetZoom(0, -1, 1000, 800);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
    }
    // The view goes before the document it shows. The host pointer is global and points into this
    // fixture, so it must be cleared before the fixture is destroyed.
    void TearDown() override {
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
    }
    // Adds an entity to the layer the view targets on this page, with points in page units. A
    // closed outline has to repeat its first point, and the caller gets a borrowed pointer.
    CEntity* AddPoints(int type, std::initializer_list<std::pair<double, double>> points) {
        CEntity* e = doc->NewEntity(type, view->GetTargetLayer(page));
        auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        for (auto [x, y] : points) list->AddPoint(CVector3(x, y));
        view->update();
        return e;
    }
    // PageToWindow counts a positive offset in and the widget's own pixels do not, so just the
    // positive part is taken off: with x_off 30, window x 500 becomes 470, with x_off -20 it stays
    // 500.
    QPoint Client(const CVector3& v) {
        const MapState st = view->GetMapState();
        const CPoint w = view->PageToWindow(v);
        return QPoint(w.x - std::max(0, st.x_off), w.y - std::max(0, st.y_off));
    }
    // sendEvent delivers the event before it returns, so the view has handled the move when the
    // next line runs. The modifier travels in the event, and no real key need be held.
    void Move(QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, keys);
        QApplication::sendEvent(view.get(), &move);
    }
    QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Whether the handle colour shows beside every one of the points (the handle is four pixels wide).
    int YellowAt(const QImage& shot, const std::vector<CVector3>& points) {
        // The result is a count: two line ends with handles give 2. The sample lies one pixel
        // right of and below the point, and must fall inside the grabbed image.
        int shown = 0;
        for (const CVector3& v : points) shown += Yellow(shot.pixel(Client(v) + QPoint(1, 1)));
        return shown;
    }

    RecordingHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
};

}  // namespace

TEST_F(HoverHandlesViewTest, ALineUnderTheNavigateToolShowsItsHandlesUntilTheMouseLeavesIt) {
    const std::vector<CVector3> ends{CVector3(18, -15), CVector3(22, -17)};
    AddPoints(kLine, {{18, -15}, {22, -17}});
    ASSERT_EQ(doc->GetCurrentTool(), 0);
    // An empty spot gives the reference picture. The check after it proves that the line's own
    // ends are not yellow without a hover.
    Move(QPoint(40, 40));
    const QImage before = Grab();
    ASSERT_EQ(YellowAt(before, ends), 0);

    Move(Client(CVector3(20, -16)));  // the middle of the line
    const QImage over = Grab();
    EXPECT_EQ(YellowAt(over, ends), 2);
    EXPECT_EQ(doc->GetCurrentTool(), 0);  // the hover changes no tool
    // Moving along the line keeps them; they are not drawn twice over.
    Move(Client(CVector3(21, -16.5)));
    EXPECT_EQ(YellowAt(Grab(), ends), 2);

    Move(QPoint(40, 40));  // off every entity
    const QImage after = Grab();
    // Compares an 11 by 11 pixel square round each end with the picture from before the hover,
    // which is wider than the four pixel handle, so a leftover edge of one would show.
    for (const CVector3& v : ends)
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                const QPoint p = Client(v) + QPoint(dx, dy);
                ASSERT_EQ(after.pixel(p), before.pixel(p)) << p.x() << "," << p.y();
            }
}

TEST_F(HoverHandlesViewTest, ASketchShowsNoHandlesAndAnotherToolShowsThemOnlyWithCtrl) {
    const std::vector<CVector3> sketch{CVector3(16, -12), CVector3(17, -12), CVector3(18, -12)};
    CEntity* s = AddPoints(kSketch, {{16, -12}, {17, -12}, {18, -12}});
    const QPoint onSketch = Client(CVector3(16.5, -12));
    int part = 0;
    const int hit = view->HitTestEntityForEdit(s, view->PageToWindow(CVector3(16.5, -12)), &part);
    // Without this check the test could pass simply because the cursor missed the sketch.
    ASSERT_TRUE(hit == 1 || hit == 3) << hit;  // the sketch is under the cursor, as a line would be
    Move(onSketch);
    EXPECT_EQ(YellowAt(Grab(), sketch), 0);

    const std::vector<CVector3> corners{CVector3(20, -20), CVector3(23, -20), CVector3(23, -22),
                                        CVector3(20, -22)};
    AddPoints(kRectangle, {{20, -20}, {23, -20}, {23, -22}, {20, -22}, {20, -20}});
    doc->SetCurrentTool(16);
    ASSERT_EQ(doc->GetCurrentTool(), 16);
    const QPoint onEdge = Client(CVector3(21.5, -20));
    // Leaving for an empty spot first makes the next move a fresh arrival on the edge. The second
    // round repeats the same path, with Ctrl as the one difference.
    Move(QPoint(40, 40));
    Move(onEdge);
    EXPECT_EQ(YellowAt(Grab(), corners), 0);
    Move(QPoint(40, 40));
    Move(onEdge, Qt::ControlModifier);
    EXPECT_EQ(YellowAt(Grab(), corners), 4);
    EXPECT_EQ(doc->GetCurrentTool(), 16);
    // Ctrl is still down here, so it is leaving the edge that takes the handles away, not letting
    // go of the key.
    Move(QPoint(40, 40), Qt::ControlModifier);
    EXPECT_EQ(YellowAt(Grab(), corners), 0);
}
