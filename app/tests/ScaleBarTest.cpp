// The scale toolbar of the program as the user works it: picking a preset or a unit converts the page the
// user looks at (its scale, its unit and every entity on it), the toolbar and the information window show
// the result, and the toolbar follows the page shown and a hotspot that sets the scale.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
#include "platform/ui/TestAnswerer.h"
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
        // The bar on a row of its own, so that its boxes show rather than fold into the row's overflow.
        frame->addToolBarBreak(Qt::TopToolBarArea);
        frame->addToolBar(Qt::TopToolBarArea, bar.GetBar()->GetToolBar());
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

}  // namespace
