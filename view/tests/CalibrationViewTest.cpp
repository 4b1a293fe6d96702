// The page view's calibration dialog fed by the distance tool's lines, and the proportional corner of image
// overlays, on a real view driven by commands and QTest events.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ViewTestSupport.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/MeasureTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "view/CalibrationDlg.h"
#include "view/OverlayCorner.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 50, kW = 22 * kDpi, kH = 17 * kDpi;

class CalibrationViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = TestEnvironment::TempFolder() / "calibration";
        fs::create_directories(folder);
        folder_ = folder;
        TestPage blank = TestPage::Blank(kW, kH);
        blank.Box(10, 10, 20, 20);
        WriteG4Tiff((folder / "plan.tif").string(), blank, kDpi);
        const std::string documentPath = (folder / "plan.zemFR").string();
        WriteDocumentOfImage(documentPath, (folder / "plan.tif").string());
        measure_test::WriteDefaultUnitTables();
        SetDocumentHost(nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenInView(documentPath, 800, 600, kDpi, doc, view, page));
        page->SetScale(1.0);
        SetDocumentHost(&host);
        DocumentZoom(doc.get())->SetZoom(0, -1, kW / 2, kH / 2);
        view->OnUpdate(nullptr, 0);
        view->UpdateVisibleArea();
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        SetDocumentHost(nullptr);
    }

    fs::path folder_;
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    RecordingHost host;
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
    CPageNode* page = nullptr;
};

}  // namespace

TEST_F(CalibrationViewTest, TheOpenDialogTakesEachLineTheDistanceToolFinishes) {
    ASSERT_TRUE(view->OnCmdMsg(33920, nullptr));
    CCalibrationDlg* dlg = view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    // Nothing measured yet.
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.str(), "Create a line to begin calibration.");

    ASSERT_TRUE(view->OnCmdMsg(32804, nullptr));
    ASSERT_EQ(doc->GetCurrentTool(), 18);
    // 400 window pixels one to one at 50 dots per inch: 8 inches, then a 3-4-5 line of 150 by 200 pixels.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "8.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "8.000000");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(520, 300));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(670, 100));
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "5.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "3.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kVertical).str(), "4.000000");
    EXPECT_EQ(answerer.messages.size(), 1u);

    // The vertical part is 40 feet: the page's scale becomes 10 and the correction box stays as it was.
    auto* vertical = dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kVertical);
    QTest::keyClick(vertical, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(vertical, "40");
    EXPECT_DOUBLE_EQ(page->GetScale(), 10.0);
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "50.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kCorrection).str(), "0.000000");
    EXPECT_EQ(page->GetCoordinateRotation(), 0.0);

    // A scale set elsewhere (the scale toolbar's preset) moves the markup; the dialog, asked to show the
    // line again, measures it where it now is.
    ASSERT_TRUE(measure::RescalePage(*page, 20.0));
    ASSERT_TRUE(dlg->CalibrateFromLine(false));
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "100.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kOneInch).str(), "20.000000");
}

TEST_F(CalibrationViewTest, SignsShowOnRequestAndAFeetInchesPageGetsItsUnitBack) {
    page->SetLinearUnitName("Feet-Inches");
    page->SetAreaUnitName("Sq. Feet");
    page->SetScale(1.0 / 12);  // one image inch is an inch
    ASSERT_TRUE(view->OnCmdMsg(32804, nullptr));
    // 600 pixels right to left: 12 image inches, one foot.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 300));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    ASSERT_TRUE(view->OnCmdMsg(33920, nullptr));
    CCalibrationDlg* dlg = view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotalLabel).str(), "Total Feet");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "1.000000");
    // On its box: the check box takes clicks on its box and its text only.
    QTest::mouseClick(dlg->GetDlgItemAs<QCheckBox>(CCalibrationDlg::kShowSigns), Qt::LeftButton,
                      Qt::NoModifier, QPoint(8, 10));
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "-1.000000");
    // A positive length for a line drawn leftwards still gives a positive scale.
    auto* horizontal = dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kHorizontal);
    QTest::keyClick(horizontal, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(horizontal, "20");
    EXPECT_DOUBLE_EQ(page->GetScale(), 20.0 / 12);
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "20.000000");
    EXPECT_EQ(page->GetLinearUnitName(), "Feet-Inches");
    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page->GetScale(), 1.0 / 12);
    EXPECT_EQ(page->GetLinearUnitName(), "Feet-Inches");
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet");
}

TEST_F(CalibrationViewTest, AnOverlayCornerKeepsTheProportionsOfItsBitmap) {
    QImage bitmap(200, 100, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    const std::string file = (folder_ / "stamp.png").string();
    ASSERT_TRUE(bitmap.save(QString::fromStdString(file)));
    CImageBlock block;
    block.SetImageFile(file);
    ASSERT_TRUE(LoadImageBlockPicture(block, doc.get()));
    CImageBlock unloaded;

    // The fixed corner is (100, 100). The view's rule is checked with the bitmap above (or none, for a
    // picture of no width or height); the rule itself with the picture's sides as given, which may be
    // stored bottom up.
    struct Case {
        int turns;  // quarter turns to the right before the drag
        bool shift, ctrl;
        int pictureW, pictureH;
        CPoint drag;
        int expectedX;
    };
    const Case cases[] = {
        {0, false, false, 200, 100, {130, 160}, 220},  // 60 high: 120 wide
        {0, false, false, 200, 100, {70, 160}, -20},   // left of the fixed corner
        {0, true, false, 200, 100, {130, 160}, 130},   // Shift lets the corner go free
        {0, false, true, 200, 100, {130, 160}, 130},
        {0, false, false, 0, 0, {130, 160}, 130},    // no bitmap, no proportions
        {0, false, false, 200, 0, {130, 160}, 130},  // no height: the corner stays
        {1, false, false, 200, 100, {130, 160}, 130},  // a quarter turn swaps the sides
        {3, false, false, 200, -100, {130, 160}, 130},  // a picture stored bottom up
        {3, false, false, 200, 100, {130, 160}, 130},
    };
    int turned = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag.x << " turns " << c.turns << " " << c.pictureW << "x"
                                        << c.pictureH << (c.shift ? " shift" : "") << (c.ctrl ? " ctrl" : ""));
        if (!c.shift && !c.ctrl) {
            const CPoint p =
                OverlayCornerKeepingRatio(c.drag.x, c.drag.y, 100, 100, c.pictureW, c.pictureH, c.turns);
            EXPECT_EQ(p.x, c.expectedX);
            EXPECT_EQ(p.y, c.drag.y);
        }
        const bool loaded = c.pictureW == 200 && c.pictureH == 100;
        if (!loaded && c.pictureW * c.pictureH != 0) continue;  // no such bitmap for the view
        for (; turned < c.turns; ++turned) ASSERT_TRUE(view->OnCmdMsg(33807, nullptr));
        host.shift = c.shift;
        host.ctrl = c.ctrl;
        const CPoint before = view->GetLastConstrainedPoint();
        const CPoint got = view->KeepAspectRatio(c.drag.x, c.drag.y, 100, 100, loaded ? &block : &unloaded);
        EXPECT_EQ(got.x, c.expectedX);
        EXPECT_EQ(got.y, c.drag.y);
        const bool constrained = !c.shift && !c.ctrl && loaded;
        EXPECT_EQ(view->GetLastConstrainedPoint().x, constrained ? got.x : before.x);
    }
}
