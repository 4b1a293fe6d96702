// The scale toolbar of the program as the user works it: picking a preset or a unit converts the page the
// user looks at (its scale, its unit and every entity on it), the toolbar and the information window show
// the result, and the toolbar follows the page shown and a hotspot that sets the scale.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/frame/FrameDocumentHost.h"
#include "app/frame/ScaleBar.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/DrawingProgram.h"
#include "app/windows/InfoView.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/OptionsUnitsOfMeasure.h"
#include "app/windows/ScaleFactorDlgs.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"
#include "view/CalibrationDlg.h"
#include "view/MeasurementText.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

constexpr double kInch = 0.0254, kFoot = 0.3048;

// A blank sheet of 8.5 by 11 inches at 100 dpi, shared by the pages.
std::string WriteSheet() {
    const std::string path = (TestEnvironment::Root() / "blank.tif").string();
    const int w = 850, h = 1100;
    CKitTiffWriter writer;
    EXPECT_EQ(writer.Open(path, CKitTiffWriter::Bilevel, w, h, 100, 100), KIT_SUCCESS);
    std::vector<std::uint8_t> row(size_t((w + 7) / 8), 0);
    for (int y = 0; y < h; ++y) EXPECT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    EXPECT_EQ(writer.Commit(), KIT_SUCCESS);
    return path;
}

// Three sheets: "Plan" in inches at scale 1 with a 10 by 10 square and a hotspot that sets feet at a scale of
// 2, "Site" in feet at scale 4, "Detail" in meters at scale 0.5.
struct ScaleDocument {
    fs::path path = TestEnvironment::Root() / "scales.zemFR";
    ScaleDocument() {
        const std::string sheet = WriteSheet();
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* position = nullptr;
        struct Sheet {
            const char* title;
            const char* unit;
            const char* area;
            double scale;
        };
        for (const Sheet& s :
             {Sheet{"Plan", "Inches", "Sq. Inches", 1.0}, Sheet{"Site", "Feet", "Sq. Feet", 4.0},
              Sheet{"Detail", "Meters", "Sq. Meters", 0.5}}) {
            CPageNode* page = root->InsertNewPage(position, kPageKind, s.title, kInsertLastChild);
            page->SetImageFile(sheet, false);
            page->SetLinearUnitName(s.unit);
            page->SetAreaUnitName(s.area);
            page->SetScale(s.scale);
            position = page;
            if (std::string(s.title) != "Plan") continue;
            page->SetUsePageScale(true);  // the page scale measures the markup, not the scale it was drawn at
            CEntity* square = page->AddLayer("Walls", true, 0)->NewEntity(kPolyline);
            auto* points = static_cast<CPointListBlock*>(square->NewBlock(kPointListBlock));
            for (CVector3 v : {CVector3{1, -1, 0}, {11, -1, 0}, {11, -11, 0}, {1, -11, 0}, {1, -1, 0}})
                points->AddPoint(v);
            // The hotspot covers inches 5 to 7 of the sheet's top row.
            CEntity* hotspot = page->GetHotspotsLayer()->NewEntity(kRectangularHotspot);
            auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
            for (CVector3 v : {CVector3{5, -0.2, 0}, {7, -0.2, 0}, {7, -0.8, 0}, {5, -0.8, 0}, {5, -0.2, 0}})
                outline->AddPoint(v);
            auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
            action->SetProgramCommand(3);
            action->SetReferenceText("Feet");
            action->SetZoomCorner1({0, 0, 2.0});
        }
        EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
};

struct Answered {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
};

struct ScaleProgram : Answered, DrawingProgram {
    ScaleDocument fixture;
    CTW2Doc1* doc = nullptr;
    CTW2View1* view = nullptr;
    CInfoView* info = nullptr;
    CScaleBar& bar;

    ScaleProgram() : bar(frame->ScaleBarControls()) {
        RegisterPageDataFactories();
        doc = OpenDrawing(fixture.path.string().c_str());
        if (!doc) return;
        view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
        info = dynamic_cast<CInfoView*>(doc->GetInfoView());
        frame->ShowControlBar(&frame->InfoBar(), true);
        frame->InfoBar().GetTabControl()->setCurrentIndex(0);
        // A window shown on the small offscreen screen is cut to its width; the toolbars are laid out
        // for a window of the usual size.
        frame->resize(1200, 900);
        Settle();
        if (view) view->setFocus();
        Settle();
    }
    ~ScaleProgram() {
        if (doc) doc->MarkModified(false);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    CPageNode* Page(int n) const { return doc->GetDocumentModel()->GetPageByIndex(n); }
    CPointListBlock* Square() const {
        for (const auto& item : Page(1)->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get()); layer && layer->GetName() == "Walls")
                return static_cast<CPointListBlock*>(layer->GetEntities().front()->GetBlock(kPointListBlock));
        return nullptr;
    }
    std::string Text() const { return bar.GetScaleTextLabel()->text().toStdString(); }
    std::string Unit() const { return bar.GetUnitBox()->currentText().toStdString(); }
    std::string Cell(int row, int column) const {
        QTableWidgetItem* item = info->GetGrid()->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    // Opens the box's list with a click and walks it with the keys to the entry, as the user picks it (a
    // click on the list right after it opened would be taken as the end of the opening click).
    void Pick(QComboBox* box, int entry) {
        ASSERT_TRUE(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton);
        Settle();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < entry; ++i) QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        ASSERT_FALSE(list->isVisible());
    }
    void Pick(QComboBox* box, const char* text) { Pick(box, box->findText(text)); }
    // Next Page or Previous Page from the View menu.
    void Turn(bool next) {
        QAction* item = MenuItem(*frame, "&View", next ? 32793 : 32794);
        ASSERT_NE(item, nullptr);
        item->trigger();
        Settle();
    }
};

TEST(ScaleBar, APresetThenAUnitConvertThePageAndTheToolbarAndInformationWindowShowIt) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    ASSERT_NE(p.info, nullptr);
    ASSERT_EQ(p.doc->GetCurrentPage(), p.Page(1));
    CPointListBlock* square = p.Square();
    ASSERT_NE(square, nullptr);
    // The shown page in inches at scale 1: the first preset, 1" = 1".
    EXPECT_EQ(p.Text(), " 1\" = 1");
    EXPECT_EQ(p.bar.GetScaleBox()->currentIndex(), 0);
    EXPECT_EQ(p.Unit(), "Inches");

    // 1/4" = 1': the ratio 48 in inches, then the preset's own unit, feet.
    p.Pick(p.bar.GetScaleBox(), "1/4\" = 1'");
    CPageNode* page = p.Page(1);
    const double scale = 48 * kInch / kFoot;  // 4 feet to the inch
    EXPECT_DOUBLE_EQ(page->GetScale(), 48 * (kInch / kFoot));
    EXPECT_EQ(page->GetLinearUnitName(), "Feet");
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet");
    EXPECT_DOUBLE_EQ(page->GetPrimaryConversion(), 1.0);
    EXPECT_NEAR(square->GetPoint(1).x, 11 * 48 * (kInch / kFoot), 1e-12);
    EXPECT_NEAR(square->GetPoint(2).y, -11 * 48 * (kInch / kFoot), 1e-12);
    EXPECT_EQ(p.Text(), " 1\" = 4");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1/4\" = 1'");
    EXPECT_EQ(p.Unit(), "Feet");
    EXPECT_EQ(p.Cell(1, 0), "Polyline");
    EXPECT_EQ(p.Cell(1, 2), "Feet");
    EXPECT_EQ(p.Cell(1, 3), "Sq. Feet");
    EXPECT_EQ(p.Cell(2, 2), FormatC("%0.5lf", 4 * 10 * scale));
    EXPECT_EQ(p.Cell(2, 3), FormatC("%0.5lf", 10 * scale * 10 * scale));
    EXPECT_TRUE(p.doc->IsModified());

    // Meters from the unit box: the same image inch, now in meters; the preset still matches.
    p.Pick(p.bar.GetUnitBox(), "Meters");
    const double metres = scale * kFoot;
    EXPECT_DOUBLE_EQ(page->GetScale(), 48 * (kInch / kFoot) * (kFoot / 1.0));
    EXPECT_EQ(page->GetLinearUnitName(), "Meters");
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Meters");
    EXPECT_NEAR(square->GetPoint(1).x, 11 * metres, 1e-12);
    EXPECT_EQ(p.Text(), FormatC(" 1\" = %0.5lg", metres));
    EXPECT_EQ(p.Text(), " 1\" = 1.2192");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1/4\" = 1'");
    EXPECT_EQ(p.Cell(1, 2), "Meters");
    EXPECT_EQ(p.Cell(1, 3), "Sq. Meters");
    EXPECT_EQ(p.Cell(2, 2), FormatC("%0.5lf", 40 * metres));
    EXPECT_EQ(p.Cell(2, 3), FormatC("%0.5lf", 100 * metres * metres));

    // Feet-Inches: the text in feet, inches and sixteenths.
    p.Pick(p.bar.GetUnitBox(), "Feet-Inches");
    EXPECT_NEAR(page->GetScale(), 4.0, 1e-12);
    EXPECT_EQ(p.Text(), " 1\" = " + FormatFeetInches(page->GetScale(), 16));
    EXPECT_NE(p.Text().find('\''), std::string::npos);
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet");

    // A scale no preset has selects the custom entry.
    p.bar.ShowScale(3.3);
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1.0 (Custom)");
}

TEST(ScaleBar, ACustomValueIsDefinedInItsDialogAndAppliedInItsUnit) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    std::vector<std::string> shown;
    p.answerer.AnswerDialog(CDefineCustomScaleFactorDlg::IDD, [&shown](CDialog& d) {
        shown.push_back(d.GetDlgItemText(CDefineCustomScaleFactorDlg::kTitle).str());
        shown.push_back(d.GetDlgItemText(CDefineCustomScaleFactorDlg::kRealLength).str());
        d.SetDlgItemText(CDefineCustomScaleFactorDlg::kTitle, "");
        d.SetDlgItemText(CDefineCustomScaleFactorDlg::kRealLength, "10");
        auto* unit = d.GetDlgItemAs<QComboBox>(CDefineCustomScaleFactorDlg::kRealUnit);
        unit->setCurrentIndex(unit->findText("Feet"));
        // 1" = 10 feet is 120, with six decimals.
        EXPECT_EQ(d.GetDlgItemText(CDefineCustomScaleFactorDlg::kCalculated).str(), "120.000000");
        return IDOK;
    });
    QComboBox* box = p.bar.GetScaleBox();
    p.Pick(box, "Define Custom Value");
    // It starts from the custom entry: its text less " (Custom)" and its ratio.
    ASSERT_EQ(shown, (std::vector<std::string>{"1.0", "1"}));
    EXPECT_EQ(box->currentText().toStdString(), "120 (Custom)");
    EXPECT_EQ(box->findText("120 (Custom)"), box->count() - 2);
    CPageNode* page = p.Page(1);
    EXPECT_EQ(page->GetLinearUnitName(), "Feet");
    EXPECT_DOUBLE_EQ(page->GetScale(), 120 * kInch / kFoot);
    EXPECT_EQ(p.Text(), " 1\" = 10");
    EXPECT_EQ(GetProfileString("Scale Factors", CScaleBar::kCustomRecordKey, "").str(),
              ",120.000000,1.0,Inches,10,Feet");

    // A scale no preset has keeps the custom entry with its text.
    p.bar.ShowScale(3.3);
    EXPECT_EQ(box->currentText().toStdString(), "120 (Custom)");

    // Removing the last preset leaves its record beyond the count; the custom entry does not take its unit.
    WriteProfileString("Scale Factors", "Button20", "Last,48.0,0.25,Inches,1.0,Feet");
    ASSERT_EQ(p.app.DeleteScaleButton(20), 20);
    ASSERT_NE(GetProfileString("Scale Factors", "Button20", "").str(), "");
    WriteProfileString("Scale Factors", CScaleBar::kCustomRecordKey, "");
    p.bar.FillScaleButtons();
    ASSERT_EQ(box->count(), 22);
    p.Pick(box, "1.0 (Custom)");
    EXPECT_EQ(page->GetLinearUnitName(), "Inches");  // the first unit, as for a custom value not yet defined
    EXPECT_DOUBLE_EQ(page->GetScale(), 1.0);
    EXPECT_EQ(p.Text(), " 1\" = 1");
}

TEST(ScaleBar, TheToolbarFollowsThePageShownAndAHotspotThatSetsTheScale) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    p.Turn(true);
    ASSERT_EQ(p.doc->GetCurrentPage(), p.Page(2));
    EXPECT_EQ(p.Text(), " 1\" = 4");
    EXPECT_EQ(p.Unit(), "Feet");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1/4\" = 1'");
    p.Turn(true);
    ASSERT_EQ(p.doc->GetCurrentPage(), p.Page(3));
    EXPECT_EQ(p.Text(), " 1\" = 0.5");
    EXPECT_EQ(p.Unit(), "Meters");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1.0 (Custom)");  // 19.685...: no preset

    // Back on the plan, a click on its hotspot sets feet, then the scale 2.
    p.Turn(false);
    p.Turn(false);
    ASSERT_EQ(p.doc->GetCurrentPage(), p.Page(1));
    EXPECT_EQ(p.Text(), " 1\" = 1");
    ASSERT_TRUE(p.view->OnCmdMsg(32811, nullptr));  // the select tool, which performs hotspots
    ASSERT_EQ(p.doc->GetCurrentTool(), 0);
    const MapState st = p.view->GetMapState();
    const CPoint on = p.view->PageToWindow(CVector3(6, -0.5));
    const QPoint click(on.x - std::max(0, st.x_off), on.y - std::max(0, st.y_off));
    QMouseEvent move(QEvent::MouseMove, QPointF(click), QPointF(p.view->mapToGlobal(click)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.view, &move);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, click);
    p.Settle();
    CPageNode* page = p.Page(1);
    EXPECT_EQ(page->GetLinearUnitName(), "Feet");
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet");
    EXPECT_DOUBLE_EQ(page->GetScale(), 2.0);
    // Inches to feet divides the square by 12, the scale 2 after 1/12 multiplies it by 24.
    EXPECT_NEAR(p.Square()->GetPoint(1).x, 11 * (kInch / kFoot) * (2.0 / (kInch / kFoot)), 1e-12);
    EXPECT_EQ(p.Text(), " 1\" = 2");
    EXPECT_EQ(p.Unit(), "Feet");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1/2\" = 1'");
    EXPECT_EQ(p.Cell(1, 2), "Feet");
    EXPECT_EQ(p.Cell(2, 2), FormatC("%0.5lf", 40 * 2.0));
    EXPECT_EQ(p.Cell(2, 3), FormatC("%0.5lf", 100 * 4.0));
}

TEST(ScaleBar, UsePageScaleTurnsThePageFlagOverAndRecordsIt) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    auto* button = p.bar.GetBar()->GetToolBar()->findChild<QToolButton*>("btn34047");
    ASSERT_NE(button, nullptr);
    for (bool expected : {false, true}) {
        QTest::mouseClick(button, Qt::LeftButton);
        p.Settle();
        EXPECT_EQ(p.Page(1)->GetUsePageScale(), expected);
        EXPECT_EQ(GetProfileInt("Units of Measure", "Use Page Scale", -1), expected ? 1 : 0);
    }
}

TEST(ScaleBar, OrganizingThePresetsRefillsTheScaleBox) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    p.answerer.AnswerDialog(COrganizeScalesDlg::IDD, [](CDialog& d) {
        d.ClickButton(COrganizeScalesDlg::kMoveDown);  // the first preset after the second
        return IDOK;
    });
    p.bar.OrganizeScales(p.frame.get());
    QComboBox* box = p.bar.GetScaleBox();
    EXPECT_EQ(box->itemText(0).toStdString(), "1/16\" = 1'");
    EXPECT_EQ(box->itemText(1).toStdString(), "1\" = 1\"");
    EXPECT_DOUBLE_EQ(p.bar.GetEntryRatio(0), 192.0);
    EXPECT_EQ(box->count(), 23);
    EXPECT_EQ(box->currentIndex(), 1);  // the plan, 1" = 1", keeps its preset
}

namespace {

// A line of two image inches on the plan, to calibrate against.
void DrawCalibrationLine(CPageNode* page) {
    CEntity* line = page->AddLayer("Measure", true, 0)->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({1, -13, 0});
    points->AddPoint({3, -13, 0});
}

void Retype(QLineEdit* edit, const char* text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

COptionsUnitsOfMeasure* UnitsPage(CDialog& sheet) {
    return dynamic_cast<COptionsUnitsOfMeasure*>(static_cast<CPropertySheet&>(sheet).GetActivePage());
}

}  // namespace

TEST(ScaleBar, TheToolbarTextFollowsACalibrationAsItIsTypedSavedAndCancelled) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    CPageNode* page = p.Page(1);
    DrawCalibrationLine(page);
    QAction* calibrate = MenuItem(*p.frame, "&Tools", 33934);
    ASSERT_NE(calibrate, nullptr);

    calibrate->trigger();
    CCalibrationDlg* dlg = p.view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "2.000000");
    // Ten inches for the two-inch line: one inch of the image is five.
    Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kTotal), "10");
    p.Settle();
    EXPECT_DOUBLE_EQ(page->GetScale(), 5.0);
    EXPECT_EQ(p.Text(), " 1\" = 5");
    Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kOneInch), "2.5");
    p.Settle();
    EXPECT_EQ(p.Text(), " 1\" = 2.5");
    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    DrawingProgram::DeleteClosed();
    p.Settle();
    EXPECT_DOUBLE_EQ(page->GetScale(), 1.0);
    EXPECT_EQ(p.Text(), " 1\" = 1");
    EXPECT_EQ(p.bar.GetScaleBox()->currentIndex(), 0);

    calibrate->trigger();
    dlg = p.view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kTotal), "96");  // 1" = 48": the 1/4" = 1' preset
    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(CCalibrationDlg::kSave), Qt::LeftButton);
    DrawingProgram::DeleteClosed();
    p.Settle();
    EXPECT_EQ(p.view->GetCalibrationDlg(), nullptr);
    EXPECT_DOUBLE_EQ(page->GetScale(), 48.0);
    EXPECT_EQ(p.Text(), " 1\" = 48");
    EXPECT_EQ(p.bar.GetScaleBox()->currentText().toStdString(), "1/4\" = 1'");
}

TEST(ScaleBar, APresetPickedWhileCalibratingIsMeasuredAgainFromTheLine) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    CPageNode* page = p.Page(1);
    DrawCalibrationLine(page);
    ASSERT_TRUE(p.view->OnCmdMsg(33920, nullptr));
    CCalibrationDlg* dlg = p.view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "2.000000");

    // 1/4" = 1' converts the page to feet at four feet to the inch: the line is eight feet long now.
    p.Pick(p.bar.GetScaleBox(), "1/4\" = 1'");
    ASSERT_EQ(page->GetLinearUnitName(), "Feet");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "8.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "8.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kOneInch).str(), "4.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotalLabel).str(), "Total Feet");
    EXPECT_EQ(dlg->GetDlgItemAs<QComboBox>(CCalibrationDlg::kUnitList)->currentText().toStdString(), "Feet");
    // Typing goes on from the line as the page has it: ten feet for its eight.
    Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kTotal), "10");
    p.Settle();
    EXPECT_DOUBLE_EQ(page->GetScale(), 4 * 10.0 / 8);
    EXPECT_EQ(p.Text(), " 1\" = 5");
    // Cancel gives back the page as the dialog found it, toolbar and all.
    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    DrawingProgram::DeleteClosed();
    p.Settle();
    EXPECT_DOUBLE_EQ(page->GetScale(), 1.0);
    EXPECT_EQ(page->GetLinearUnitName(), "Inches");
    EXPECT_NEAR(p.Square()->GetPoint(1).x, 11.0, 1e-12);
    EXPECT_EQ(p.Text(), " 1\" = 1");
    EXPECT_EQ(p.Unit(), "Inches");
}

TEST(ScaleBar, TheOptionsPageEditsPresetsInTheScaleDialogsAndTheToolbarFollows) {
    WriteProfileInt("General", "Suppress Validation", 1);
    ScaleProgram p;
    ASSERT_NE(p.view, nullptr);
    const int presets = GetProfileInt("Scale Factors", "Number of Buttons", 0);
    QComboBox* toolbarBox = p.bar.GetScaleBox();
    int shown = 0;
    std::vector<std::string> organizeTitles;
    p.answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& sheet) {
        COptionsUnitsOfMeasure* page = UnitsPage(sheet);
        if (!page) return IDCANCEL;
        ++shown;
        using P = COptionsUnitsOfMeasure;
        auto* scales = page->GetDlgItemAs<QComboBox>(P::kScales);
        const auto click = [page](int id) {
            QTest::mouseClick(page->GetDlgItemAs<QPushButton>(id), Qt::LeftButton);
        };

        // "Add Scale" in "Edit Scale Factor": one inch for twenty feet.
        p.answerer.AnswerDialog(CEditScaleFactorDlg::IDD, [](CDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "Edit Scale Factor");
            QTest::keyClicks(d.GetDlgItemAs<QLineEdit>(CEditScaleFactorDlg::kTitle), "1\" = 20'");
            QTest::keyClicks(d.GetDlgItemAs<QLineEdit>(CEditScaleFactorDlg::kDrawingLength), "1");
            QTest::keyClicks(d.GetDlgItemAs<QLineEdit>(CEditScaleFactorDlg::kRealLength), "20");
            auto* unit = d.GetDlgItemAs<QComboBox>(CEditScaleFactorDlg::kRealUnit);
            unit->setCurrentIndex(unit->findText("Feet"));
            EXPECT_EQ(d.GetDlgItemText(CEditScaleFactorDlg::kCalculated).str(), "240");
            return IDOK;
        });
        const std::string chosen = scales->currentText().toStdString();
        click(P::kAddScale);
        EXPECT_EQ(GetProfileString("Scale Factors", FormatC("Button%d", presets).c_str(), "").str(),
                  "1\" = 20',240,1,Inches,20,Feet");
        // Listed, not chosen: OK must not apply a preset the user did not pick.
        EXPECT_EQ(scales->itemText(presets).toStdString(), "1\" = 20'");
        EXPECT_EQ(scales->currentText().toStdString(), chosen);
        scales->setCurrentIndex(presets);
        EXPECT_EQ(toolbarBox->itemText(presets).toStdString(), "1\" = 20'");
        EXPECT_DOUBLE_EQ(p.bar.GetEntryRatio(presets), 240.0);

        // "Edit Scale" starts from the record; a cancelled dialog leaves it.
        std::vector<std::string> fields;
        p.answerer.AnswerDialog(CEditScaleFactorDlg::IDD, [&fields](CDialog& d) {
            for (int id : {int(CEditScaleFactorDlg::kTitle), int(CEditScaleFactorDlg::kDrawingLength),
                           int(CEditScaleFactorDlg::kRealLength)})
                fields.push_back(d.GetDlgItemText(id).str());
            fields.push_back(
                d.GetDlgItemAs<QComboBox>(CEditScaleFactorDlg::kRealUnit)->currentText().toStdString());
            return IDCANCEL;
        });
        click(P::kEditScale);
        EXPECT_EQ(fields, (std::vector<std::string>{"1\" = 20'", "1", "20", "Feet"}));
        EXPECT_EQ(GetProfileString("Scale Factors", FormatC("Button%d", presets).c_str(), "").str(),
                  "1\" = 20',240,1,Inches,20,Feet");

        // "Organize" is the toolbar's: both boxes show the new order.
        p.answerer.AnswerDialog(COrganizeScalesDlg::IDD, [](CDialog& d) {
            d.ClickButton(COrganizeScalesDlg::kMoveDown);
            return IDOK;
        });
        scales->setCurrentIndex(0);
        click(P::kOrganize);
        EXPECT_EQ(scales->itemText(0).toStdString(), "1/16\" = 1'");
        EXPECT_EQ(scales->itemText(1).toStdString(), "1\" = 1\"");
        EXPECT_EQ(toolbarBox->itemText(0).toStdString(), "1/16\" = 1'");

        // "Define Custom Value" with Apply: ten feet to the inch, for the page in inches.
        p.answerer.AnswerDialog(CDefineCustomScaleFactorDlg::IDD, [](CDialog& d) {
            d.SetDlgItemText(CDefineCustomScaleFactorDlg::kTitle, "Ten feet");
            d.SetDlgItemText(CDefineCustomScaleFactorDlg::kRealLength, "10");
            auto* unit = d.GetDlgItemAs<QComboBox>(CDefineCustomScaleFactorDlg::kRealUnit);
            unit->setCurrentIndex(unit->findText("Feet"));
            return IDOK;
        });
        scales->setCurrentIndex(0);
        for (int i = 1; i < scales->count(); ++i) QTest::keyClick(scales, Qt::Key_Down);
        EXPECT_EQ(scales->currentText().toStdString(), "Define Custom Value");
        return IDOK;
    });
    p.frame->ShowOptionsSheet(8, true, 0);
    p.Settle();
    ASSERT_EQ(shown, 1);
    CPageNode* page = p.Page(1);
    EXPECT_EQ(page->GetLinearUnitName(), "Inches");
    EXPECT_DOUBLE_EQ(page->GetScale(), 120.0);
    EXPECT_NEAR(p.Square()->GetPoint(1).x, 11 * 120.0, 1e-9);
    EXPECT_EQ(p.Text(), " 1\" = 120");
    EXPECT_EQ(toolbarBox->currentText().toStdString(), "Ten feet (Custom)");
    EXPECT_EQ(GetProfileString("Scale Factors", CScaleBar::kCustomRecordKey, "").str(),
              "Ten feet,120.000000,1.0,Inches,10,Feet");
}

TEST(ScaleBar, ItsBoxesShowInTheDefaultLayoutAtNormalWindowSizes) {
    WriteProfileInt("General", "Suppress Validation", 1);
    Answered answered;
    ScaleDocument fixture;
    for (QSize size : {QSize(1200, 900), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        DrawingProgram p;
        p.frame->resize(size);
        CTW2Doc1* doc = p.OpenDrawing(fixture.path.string().c_str());
        ASSERT_NE(doc, nullptr);
        p.frame->ShowControlBar(&p.frame->InfoBar(), true);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        dynamic_cast<CTW2View1*>(doc->GetFirstView())->setFocus();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        CScaleBar& bar = p.frame->ScaleBarControls();
        ASSERT_TRUE(p.frame->ScaleBar().IsVisible());
        const QImage shot = p.frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QWidget* boxes[] = {bar.GetScaleBox(), bar.GetScaleTextLabel(), bar.GetUnitBox()};
        for (const QWidget* box : boxes) {
            SCOPED_TRACE(box->objectName().toStdString());
            // Not folded into the row's overflow, and wholly inside the frame.
            ASSERT_TRUE(box->isVisible());
            const QRect at(box->mapTo(p.frame.get(), QPoint(0, 0)), box->size());
            ASSERT_TRUE(p.frame->rect().contains(at));
            // Its text is painted: dark pixels inside its rectangle.
            int dark = 0;
            for (int y = at.top(); y <= at.bottom(); ++y)
                for (int x = at.left(); x <= at.right(); ++x) {
                    const QRgb c = shot.pixel(x * shot.width() / p.frame->width(),
                                              y * shot.height() / p.frame->height());
                    if (qGray(c) < 100) ++dark;
                }
            EXPECT_GT(dark, 0);
        }
        EXPECT_EQ(bar.GetScaleTextLabel()->text().toStdString(), " 1\" = 1");
        EXPECT_EQ(bar.GetUnitBox()->currentText().toStdString(), "Inches");
    }
}

}  // namespace
