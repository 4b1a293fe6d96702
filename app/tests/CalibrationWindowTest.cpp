// Setting a page's scale in the program's windows: calibrating against a drawn line with the Calibration
// dialog, and giving a whole document a unit and a preset on the "Measurement Scale and Units" options page.
// Both are checked where the user sees them: the dialog's boxes, the information window's cells, the status
// bar, the saved document and the settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "app/tests/DrawingProgram.h"
#include "app/windows/InfoView.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/OptionsUnitsOfMeasure.h"
#include "measure/UnitsOfMeasure.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestAnswerer.h"
#include "view/CalibrationDlg.h"

namespace fs = std::filesystem;
using measure::FormatC;

namespace {

using info_grid::Cell;

// Points come in the order of layers, entities and points. For a page from WriteDrawing, indexes 0
// to 4 are the rectangle and 5 and 6 the line, which the tests rely on. Items that are not layers
// and entities without a point list are passed over. The result is a copy, so it can be kept to
// compare with the page after a change.
std::vector<CVector3> PointsOf(CPageNode* page) {
    std::vector<CVector3> all;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (auto* list = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock)))
                    all.insert(all.end(), list->GetPoints().begin(), list->GetPoints().end());
    return all;
}

// Pages of a 400 dpi drawing at scale 1, each with a line and a rectangle drawn on its image: the line
// 800 pixels long, the rectangle 1200 by 400 pixels.
fs::path WriteDrawing(const char* name, int pages, const char* unit, const char* areaUnit) {
    // Turns image pixels into inches of the image: the 800-pixel line is 2 inches long and the
    // 1200 by 400 rectangle 3 by 1. At scale 1 these are also the lengths in the page's unit,
    // whichever unit that is.
    constexpr double kDpi = 400;
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    CPageNode* position = nullptr;
    for (int k = 1; k <= pages; ++k) {
        CPageNode* page = root->InsertNewPage(position, kPageKind, FormatC("Sheet %d", k), kInsertLastChild);
        position = page;
        page->SetImageResolution(kDpi);
        page->SetLinearUnitName(unit);
        page->SetAreaUnitName(areaUnit);
        CLayer* layer = page->AddLayer("Takeoff", true, 0);
        // Pixel rows count downwards while y on the page grows upwards, hence the minus sign:
        // pixel (400, 1000) becomes (1, -2.5).
        const auto at = [&](double px, double py) { return CVector3{px / kDpi, -py / kDpi, 0}; };
        CEntity* rectangle = layer->NewEntity(kPolyline);
        auto* r = static_cast<CPointListBlock*>(rectangle->NewBlock(kPointListBlock));
        // The first corner is repeated to close the outline, so the rectangle has five points and
        // a page seven in all.
        for (auto [x, y] : {std::pair{400, 1000}, {1600, 1000}, {1600, 1400}, {400, 1400}, {400, 1000}})
            r->AddPoint(at(x, y));
        CEntity* line = layer->NewEntity(kLine);
        auto* l = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
        l->AddPoint(at(100, 200));
        l->AddPoint(at(900, 200));
    }
    const fs::path path = zem::testing::TestEnvironment::Root() / name;
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void.
    EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    return path;
}

// Opens a drawing in the program's window and finds the view and information window that the tests
// read. If opening fails, doc stays null and the other pointers with it, so a test must assert doc
// before it uses anything else.
struct ShownDrawing {
    DrawingProgram p;
    CTW2Doc1* doc = nullptr;
    CTW2View1* view = nullptr;
    CInfoView* info = nullptr;

    explicit ShownDrawing(const fs::path& path) {
        doc = p.OpenDrawing(path.string().c_str());
        if (!doc) return;
        info = dynamic_cast<CInfoView*>(doc->GetInfoView());
        view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
        // The quantities are read from the information window's grid, so its bar is shown, its
        // first tab chosen and waiting events handled before the window is filled.
        p.frame->ShowControlBar(&p.frame->InfoBar(), true);
        p.frame->InfoBar().GetTabControl()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        if (view) view->UpdateInfoWindow();
    }
    // The rectangle's perimeter and area cells, and the line's length: the first and second rows of the
    // layer's entities.
    std::vector<std::string> Quantities() const {
        // Rows are found by the layer's name in column 0 and not by fixed numbers, so other rows
        // in the grid do not disturb the reading.
        std::vector<int> rows;
        for (int r = 0; r < info->GetGrid()->rowCount(); ++r)
            if (Cell(info, r, 0).find("-Takeoff") != std::string::npos) rows.push_back(r);
        // An empty result makes a comparison fail with a readable message, where indexing rows
        // would read past the end.
        if (rows.size() < 2) return {};
        return {Cell(info, rows[0], 2), Cell(info, rows[0], 3), Cell(info, rows[1], 1)};
    }
};

// Ctrl+A selects the old text, so the first key replaces it. The keys arrive one at a time, so a
// box that acts on each change also sees the values in between: "10" passes through "1".
void Retype(QLineEdit* edit, const char* text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Every text a status bar pane shows, as it is painted.
class PaneTexts : public QObject {
public:
    explicit PaneTexts(QLabel* pane) : m_pane(pane) { pane->installEventFilter(this); }
    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Texts are taken at paint time, so one that is replaced before the label is painted is
        // not recorded. A test that finds every progress message here knows that the user could
        // have seen it.
        if (watched == m_pane && event->type() == QEvent::Paint) {
            const std::string t = m_pane->text().toStdString();
            // The same text may be painted several times in a row; repeats are folded into one
            // entry.
            if (texts.empty() || texts.back() != t) texts.push_back(t);
        }
        // False passes the event on, so the label still paints itself.
        return false;
    }

private:
    QLabel* m_pane;
};

}  // namespace

// Follows one calibration through length, rotation and unit, then cancels. The line is 2 inches on
// the image, so a typed length of 10 makes the scale 10 / 2 = 5. Lengths grow by 5 and areas by
// 25: the perimeter goes from 8 to 40 and the area from 3 to 75.
TEST(CalibrationWindow, TypingTheLinesLengthRescalesThePageLiveAndCancelGivesEverythingBack) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    ShownDrawing d(WriteDrawing("calibrate.zemFR", 1, "Feet", "Sq. Feet"));
    ASSERT_NE(d.doc, nullptr);
    ASSERT_NE(d.info, nullptr);
    CPageNode* page = d.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    // Copied before the dialog opens, because calibrating rewrites the points of the page's own
    // entities.
    const std::vector<CVector3> before = PointsOf(page);
    // 800 pixels are 2 feet, the rectangle 3 by 1 feet.
    EXPECT_EQ(d.Quantities(), (std::vector<std::string>{"8.00000", "3.00000", "2.00000"}));

    QAction* calibrate = MenuItem(*d.p.frame, "&Tools", 33934);
    ASSERT_NE(calibrate, nullptr);
    // The dialog is modeless: trigger returns while it is open, so the test works on its boxes
    // directly instead of through an answer handler.
    calibrate->trigger();
    CCalibrationDlg* dlg = d.view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(d.doc->GetCurrentTool(), 18);  // the distance tool, to measure another line
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "2.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kOneInch).str(), "1.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotalLabel).str(), "Total Feet");
    // A second Calibrate while it is open opens nothing more.
    calibrate->trigger();
    EXPECT_EQ(d.view->GetCalibrationDlg(), dlg);

    auto* total = dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kTotal);
    Retype(total, "10");
    EXPECT_DOUBLE_EQ(page->GetScale(), 5.0);
    EXPECT_EQ(total->text().toStdString(), "10");  // the typed box keeps what was typed
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kOneInch).str(), "5.000000");
    // The line is level, so its whole length is horizontal and nothing is left for the vertical.
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kHorizontal).str(), "10.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kVertical).str(), "0.000000");
    // The rectangle drawn before the calibration measures 15 by 5 feet now.
    EXPECT_EQ(d.Quantities(), (std::vector<std::string>{"40.00000", "75.00000", "10.00000"}));
    // The stored points themselves are multiplied, not just the numbers shown. The scale typed on
    // the way, 0.5 for "1", must leave no trace in the final factor of 5.
    const std::vector<CVector3> scaled = PointsOf(page);
    ASSERT_EQ(scaled.size(), before.size());
    for (size_t i = 0; i < scaled.size(); ++i) {
        EXPECT_DOUBLE_EQ(scaled[i].x, before[i].x * 5) << i;
        EXPECT_DOUBLE_EQ(scaled[i].y, before[i].y * 5) << i;
    }

    // The correction is typed in degrees and kept in radians; the options cannot open meanwhile.
    Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kCorrection), "90");
    EXPECT_DOUBLE_EQ(page->GetCoordinateRotation(), M_PI / 2);
    d.p.frame->ShowOptionsSheet(8, true, 0);
    ASSERT_FALSE(answerer.messages.empty());
    EXPECT_EQ(answerer.messages.back().text.str(),
              "The Calibration diaolog box must be closed\nbefore opening the options dialogs!");

    // A unit chosen in the dialog converts the page and the lengths.
    auto* units = dlg->GetDlgItemAs<QComboBox>(CCalibrationDlg::kUnitList);
    // The two key presses below count from this entry, so the test stops if the list starts
    // elsewhere.
    ASSERT_EQ(units->currentText().toStdString(), "Feet");
    QTest::keyClick(units, Qt::Key_Up);  // "Feet-Inches"
    QTest::keyClick(units, Qt::Key_Up);  // "Inches"
    EXPECT_EQ(page->GetLinearUnitName(), "Inches");
    // The 10 feet typed earlier are 120 inches: the length stays the same and its number changes.
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "120.000000");
    EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotalLabel).str(), "Total Inches");

    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(d.view->GetCalibrationDlg(), nullptr);  // closed for the options at once
    DrawingProgram::DeleteClosed();
    // Scale, rotation and units must come back exactly. The points have been through several
    // multiplications, so they are allowed a rounding difference of 1e-12.
    EXPECT_EQ(page->GetScale(), 1.0);
    EXPECT_EQ(page->GetCoordinateRotation(), 0.0);
    EXPECT_EQ(page->GetLinearUnitName(), "Feet");
    EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet");
    EXPECT_EQ(page->GetPrimaryConversion(), 1.0);
    const std::vector<CVector3> back = PointsOf(page);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(back[i].x, before[i].x, 1e-12) << i;
        EXPECT_NEAR(back[i].y, before[i].y, 1e-12) << i;
    }
    EXPECT_EQ(d.Quantities(), (std::vector<std::string>{"8.00000", "3.00000", "2.00000"}));
}

// Calibrates from the one-inch box this time, keeps the result with Save, and then reads the file
// into a fresh model, so that nothing held in memory can hide a value that was not written.
TEST(CalibrationWindow, SaveKeepsTheCalibratedScaleInTheSavedDocument) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    const fs::path path = WriteDrawing("calibrate-save.zemFR", 1, "Feet", "Sq. Feet");
    {
        // The block ends the program's hold on the document before the same path is loaded again
        // below.
        ShownDrawing d(path);
        ASSERT_NE(d.doc, nullptr);
        // The command goes straight to the view here, without the menu item that the test above
        // uses.
        ASSERT_TRUE(d.view->OnCmdMsg(33920, nullptr));
        CCalibrationDlg* dlg = d.view->GetCalibrationDlg();
        ASSERT_NE(dlg, nullptr);
        // One inch of the image is three feet: the 2-inch line is 6 feet long.
        Retype(dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kOneInch), "3");
        EXPECT_EQ(dlg->GetDlgItemText(CCalibrationDlg::kTotal).str(), "6.000000");
        QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(CCalibrationDlg::kSave), Qt::LeftButton);
        DrawingProgram::DeleteClosed();
        EXPECT_EQ(d.view->GetCalibrationDlg(), nullptr);
        EXPECT_EQ(d.Quantities()[2], "6.00000");
        // Must succeed for the rest to mean anything: the path already holds the drawing at scale
        // 1, which would otherwise be read back.
        ASSERT_TRUE(d.doc->SaveToFile(path.string().c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    }
    CDocumentModel reread;
    ASSERT_EQ(reread.Load(path.string().c_str(), "", 0), ZV_OK);
    CPageNode* page = reread.GetPageByIndex(1);
    EXPECT_DOUBLE_EQ(page->GetScale(), 3.0);
    const std::vector<CVector3> points = PointsOf(page);
    ASSERT_EQ(points.size(), 7u);
    // Points 5 and 6 are the ends of the line: 2 inches at 3 feet to the inch are 6 feet.
    EXPECT_DOUBLE_EQ(points[6].x - points[5].x, 6.0);
}

// Applies "Feet" and a preset to three pages at once, then checks the status bar messages, the
// cells of the current page, the saved file and the settings. A quarter inch to the foot makes one
// image inch 4 feet, so the scale becomes 4.
TEST(CalibrationWindow, WholeDocumentGetsTheUnitAndPresetOfTheOptionsPage) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    const fs::path path = WriteDrawing("three.zemFR", 3, "Inches", "Sq. Inches");
    ShownDrawing d(path);
    ASSERT_NE(d.doc, nullptr);
    CDocumentModel* model = d.doc->GetDocumentModel();
    ASSERT_EQ(model->GetPageCount(), 3);
    CPageNode* current = d.doc->GetCurrentPage();

    // Counts the runs of the handler that found the units page. Without it, a sheet that opened on
    // another page or not at all would be harder to tell from settings that were not applied.
    int shown = 0;
    // Registered before the sheet is opened, because ShowOptionsSheet is modal and the handler
    // acts as the user while it runs. Its return value is the button that closes the sheet.
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        auto& sheet = static_cast<CPropertySheet&>(dialog);
        auto* page = dynamic_cast<COptionsUnitsOfMeasure*>(sheet.GetActivePage());
        if (!page) return IDCANCEL;
        ++shown;
        auto* linear = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryLinear);
        EXPECT_EQ(linear->currentText().toStdString(), "Inches");
        QTest::keyClick(linear, Qt::Key_Down);
        QTest::keyClick(linear, Qt::Key_Down);  // "Feet": the linked area unit follows
        EXPECT_EQ(
            page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryArea)->currentText().toStdString(),
            "Sq. Feet");
        auto* scales = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kScales);
        EXPECT_EQ(scales->currentIndex(), 0);  // the page's 1 : 1 is the first preset
        // Five steps down from the first preset. The text is checked afterwards, so a changed
        // preset list shows up here and not as a wrong scale later.
        for (int i = 0; i < 5; ++i) QTest::keyClick(scales, Qt::Key_Down);
        EXPECT_EQ(scales->currentText().toStdString(), "1/4\" = 1'");
        // One step down chooses the whole document; two steps are "Selected Pages" and three "New
        // Pages", as later tests use them.
        QTest::keyClick(page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kApplyTo), Qt::Key_Down);
        // The click is aimed near the corner because mouseClick otherwise takes the widget's
        // centre, which on a wide check box can lie beyond its mark and label.
        QTest::mouseClick(page->GetDlgItemAs<QCheckBox>(COptionsUnitsOfMeasure::kSurvey), Qt::LeftButton,
                          Qt::NoModifier, QPoint(8, 8));
        return IDOK;
    });
    QLabel* pane = d.p.frame->GetStatusBarActive().GetPaneLabel(0);
    ASSERT_NE(pane, nullptr);
    // Starts listening after the document is open, so that messages from opening it are not
    // collected.
    PaneTexts status(pane);
    d.p.frame->ShowOptionsSheet(8, true, 0);
    ASSERT_EQ(shown, 1);

    const std::vector<std::string> pages = {"Setting Scale and Units on page 1",
                                            "Setting Scale and Units on page 2",
                                            "Setting Scale and Units on page 3"};
    std::vector<std::string> progress;
    // The pane also shows other messages, so just the progress texts are kept. The comparison then
    // covers both their number and their order.
    for (const std::string& t : status.texts)
        if (t.rfind("Setting Scale", 0) == 0) progress.push_back(t);
    EXPECT_EQ(progress, pages);
    // Going through all the pages must leave the user on the page that was current before.
    EXPECT_EQ(d.doc->GetCurrentPage(), current);
    // A 2-inch line at a quarter inch to the foot is 8 feet; the rectangle 12 by 4 feet.
    EXPECT_EQ(d.Quantities(), (std::vector<std::string>{"32.00000", "48.00000", "8.00000"}));

    ASSERT_TRUE(d.doc->SaveToFile(path.string().c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    CDocumentModel reread;
    ASSERT_EQ(reread.Load(path.string().c_str(), "", 0), ZV_OK);
    // Every page is checked in the file, since the cells above show the current page alone. The
    // line's 2 inches at scale 4 must be stored as 8.
    for (int k = 1; k <= 3; ++k) {
        CPageNode* page = reread.GetPageByIndex(k);
        EXPECT_EQ(page->GetLinearUnitName(), "Feet") << k;
        EXPECT_EQ(page->GetAreaUnitName(), "Sq. Feet") << k;
        EXPECT_DOUBLE_EQ(page->GetScale(), 4.0) << k;
        EXPECT_DOUBLE_EQ(page->GetPrimaryConversion(), 1.0) << k;
        const std::vector<CVector3> points = PointsOf(page);
        ASSERT_EQ(points.size(), 7u);
        EXPECT_DOUBLE_EQ(points[6].x - points[5].x, 8.0) << k;
    }
    // The page's switches are in the settings, read back through a profile of their own.
    CProfile settings;
    EXPECT_EQ(settings.GetProfileString("General Options", "Survey Notation", "").str(), "NO");
    EXPECT_EQ(settings.GetProfileInt("Units of Measure Options", "Link Linear to Area", -1), 1);
    // The default of -1 tells a missing entry from a stored one.
    EXPECT_EQ(settings.GetProfileInt("Units of Measure Options", "Cursor Height", -1), 15);
}

// The "New Pages" choice writes defaults to the settings and leaves existing pages alone. One page
// is inserted before it, one after, and one with a scale setting that cannot be read.
TEST(CalibrationWindow, NewPagesTakeTheUnitAndPresetAppliedToThem) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    const fs::path path = WriteDrawing("newpages.zemFR", 1, "Inches", "Sq. Inches");
    ShownDrawing d(path);
    ASSERT_NE(d.doc, nullptr);
    // New pages are made through the page tree, the route on which the stored defaults are
    // applied.
    auto* tree = dynamic_cast<CTreeViewPages*>(d.doc->GetPageTreeView());
    ASSERT_NE(tree, nullptr);
    // Before anything is applied to new pages, a new page has the page model's own units.
    const std::vector<CPageNode*> before =
        tree->MakeImageFilePages(nullptr, CString(), "Before", kPageKind, kInsertLastChild, 0);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0]->GetLinearUnitName(), "Inches");
    EXPECT_DOUBLE_EQ(before[0]->GetScale(), 1.0);

    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        auto& sheet = static_cast<CPropertySheet&>(dialog);
        auto* page = dynamic_cast<COptionsUnitsOfMeasure*>(sheet.GetActivePage());
        if (!page) return IDCANCEL;
        auto* linear = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryLinear);
        QTest::keyClick(linear, Qt::Key_Down);
        QTest::keyClick(linear, Qt::Key_Down);  // "Feet", and with it "Sq. Feet"
        auto* scales = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kScales);
        for (int i = 0; i < 5; ++i) QTest::keyClick(scales, Qt::Key_Down);
        EXPECT_EQ(scales->currentText().toStdString(), "1/4\" = 1'");
        auto* apply = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kApplyTo);
        // Three steps down reach "New Pages"; the text is checked because a shorter walk would
        // change pages that exist.
        for (int i = 0; i < 3; ++i) QTest::keyClick(apply, Qt::Key_Down);
        EXPECT_EQ(apply->currentText().toStdString(), "New Pages");
        return IDOK;
    });
    d.p.frame->ShowOptionsSheet(8, true, 0);
    // No page there was changes.
    for (CPageNode* page : {d.doc->GetCurrentPage(), before[0]}) {
        EXPECT_EQ(page->GetLinearUnitName(), "Inches");
        EXPECT_DOUBLE_EQ(page->GetScale(), 1.0);
    }
    // The next page inserted is in feet at a quarter inch to the foot.
    const std::vector<CPageNode*> added =
        tree->MakeImageFilePages(nullptr, CString(), "After", kPageKind, kInsertLastChild, 0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->GetLinearUnitName(), "Feet");
    EXPECT_EQ(added[0]->GetAreaUnitName(), "Sq. Feet");
    EXPECT_DOUBLE_EQ(added[0]->GetScale(), 4.0);
    EXPECT_DOUBLE_EQ(added[0]->GetPrimaryConversion(), 1.0);

    // A setting that does not read as a number leaves the page's own value.
    WriteProfileString("Units of Measure", "Page Scale", "4,0");
    const std::vector<CPageNode*> garbled =
        tree->MakeImageFilePages(nullptr, CString(), "Garbled", kPageKind, kInsertLastChild, 0);
    ASSERT_EQ(garbled.size(), 1u);
    // The unit is still taken from the settings: one unreadable entry does not discard the others.
    // "4,0" must not be read as 4 either, so the scale stays at 1.
    EXPECT_EQ(garbled[0]->GetLinearUnitName(), "Feet");
    EXPECT_DOUBLE_EQ(garbled[0]->GetScale(), 1.0);
}

// A unit is stored as "name,conversion", so a comma in the name would shift the fields. The
// conversion must read as a number above zero, and the name must be neither empty nor
// "<Undefined>", which is refused even with a usable factor.
TEST(CalibrationWindow, TheUnitDialogRefusesAUnitThatWouldBreakTheTable) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    struct Case {
        const char* name;
        const char* conversion;
        bool accepted;
    };
    const Case cases[] = {
        {"Rods", "5.0292", true}, {"Rods, US", "5.0292", false}, {"Rods", "0", false},
        {"Rods", "abc", false},   {"", "5.0292", false},         {"<Undefined>", "1", false},
        {"Rods", "-2", false},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that HasEnded tells about this case's click alone.
        CEditUnitsOfMeasureDlg dlg;
        // Sets the dialog up without running it modally, so its boxes can be filled and OK pressed
        // from here.
        dlg.EnsureInitialized();
        dlg.SetDlgItemText(CEditUnitsOfMeasureDlg::kName, c.name);
        dlg.SetDlgItemText(CEditUnitsOfMeasureDlg::kConversion, c.conversion);
        // Messages pile up over the cases, so the count before the click is the base: a refusal
        // adds exactly one and an accepted unit none.
        const size_t messages = answerer.messages.size();
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.HasEnded(), c.accepted) << c.name << " " << c.conversion;
        EXPECT_EQ(answerer.messages.size(), messages + (c.accepted ? 0 : 1)) << c.name << " " << c.conversion;
    }
}

namespace {

// Edit, Add and Remove work on the unit list that last had the focus, so the tests tell a list
// that it has it. Sending the event directly avoids depending on the test window being active.
// sendEvent delivers before it returns, so the event can live on the stack.
void FocusIn(QWidget* box) {
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(box, &focus);
}

// Opens a new profile for each reading, so the value is the stored one. A missing entry reads as
// empty.
std::string Setting(const char* section, const char* entry) {
    return CProfile().GetProfileString(section, entry, "").str();
}

}  // namespace

// Edits both unit tables and the presets while the sheet is open. Most checks sit inside the
// sheet's handler, before OK is returned, because these edits must reach the settings at once.
// Just the defaults for new pages and the cursor height are checked after the sheet closes.
TEST(CalibrationWindow, TheUnitTablesAndPresetsAreEditedOnThePageAndWrittenAtOnce) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    ShownDrawing d(WriteDrawing("units.zemFR", 1, "Inches", "Sq. Inches"));
    ASSERT_NE(d.doc, nullptr);
    const char* units = "Units of Measure Options";
    // The keys and list positions below assume eight units to begin with: the added one is then
    // key 9 and list index 8.
    ASSERT_EQ(GetProfileInt(units, "Number of Linear Units", 0), 8);
    // Preset keys count from 0, unlike the unit keys, which count from 1, so the next preset is
    // written under this very number.
    const int presets = GetProfileInt("Scale Factors", "Number of Buttons", 0);

    int shown = 0;
    std::string conversionShown;
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        auto* page =
            dynamic_cast<COptionsUnitsOfMeasure*>(static_cast<CPropertySheet&>(dialog).GetActivePage());
        if (!page) return IDCANCEL;
        ++shown;
        using P = COptionsUnitsOfMeasure;
        const auto box = [page](int id) { return page->GetDlgItemAs<QComboBox>(id); };
        const auto click = [page](int id) {
            QTest::mouseClick(page->GetDlgItemAs<QPushButton>(id), Qt::LeftButton);
        };

        // "Sq. Feet" as the primary area unit: with linking the first linear unit holding "Feet" follows.
        FocusIn(box(P::kPrimaryArea));
        QTest::keyClick(box(P::kPrimaryArea), Qt::Key_Down);
        QTest::keyClick(box(P::kPrimaryArea), Qt::Key_Down);
        EXPECT_EQ(box(P::kPrimaryArea)->currentText().toStdString(), "Sq. Feet");
        EXPECT_EQ(box(P::kPrimaryLinear)->currentText().toStdString(), "Feet-Inches");
        // Its conversion is shown in square metres; 1 stores a side of one metre.
        answerer.AnswerDialog(CEditUnitsOfMeasureDlg::IDD, [&](CDialog& unit) {
            // The shown value is the square of the stored side: 0.3048 x 0.3048 = 0.092903 for a
            // square foot. In return, the 1 typed below is stored as its root, 1.000000.
            conversionShown = unit.GetDlgItemText(CEditUnitsOfMeasureDlg::kConversion).str();
            EXPECT_EQ(unit.windowTitle().toStdString(), "Change an Area Unit of Measure");
            unit.SetDlgItemText(CEditUnitsOfMeasureDlg::kConversion, "1");
            return IDOK;
        });
        EXPECT_TRUE(page->IsDlgItemEnabled(P::kEdit));
        click(P::kEdit);
        EXPECT_EQ(conversionShown, "0.092903");
        EXPECT_EQ(Setting(units, "AreaUnits3"), "Sq. Feet,1.000000");
        // The page starts again from the page's units after a unit edit. "Acres" holds no linear unit's
        // name: the linear unit stays.
        EXPECT_EQ(box(P::kPrimaryArea)->currentText().toStdString(), "Sq. Inches");
        // Remembered as a position, so that the check after "Acres" does not depend on which
        // linear unit is chosen.
        const int linear = box(P::kPrimaryLinear)->currentIndex();
        FocusIn(box(P::kPrimaryArea));
        QTest::keyClick(box(P::kPrimaryArea), Qt::Key_Down);
        EXPECT_EQ(box(P::kPrimaryArea)->currentText().toStdString(), "Acres");
        EXPECT_EQ(box(P::kPrimaryLinear)->currentIndex(), linear);

        // A linear unit added and cancelled leaves the table; one added with OK is written at once.
        FocusIn(box(P::kPrimaryLinear));
        // A new handler for the same dialog takes the place of the earlier one, so each is
        // registered just before the click that needs it.
        answerer.AnswerDialog(CEditUnitsOfMeasureDlg::IDD, [](CDialog&) { return IDCANCEL; });
        click(P::kAdd);
        EXPECT_EQ(GetProfileInt(units, "Number of Linear Units", 0), 8);
        EXPECT_EQ(box(P::kPrimaryLinear)->count(), 8);
        answerer.AnswerDialog(CEditUnitsOfMeasureDlg::IDD, [](CDialog& unit) {
            EXPECT_EQ(unit.windowTitle().toStdString(), "Create a new Linear Unit of Measure");
            unit.SetDlgItemText(CEditUnitsOfMeasureDlg::kName, "Rods");
            unit.SetDlgItemText(CEditUnitsOfMeasureDlg::kConversion, "5.0292");
            return IDOK;
        });
        FocusIn(box(P::kPrimaryLinear));
        click(P::kAdd);
        EXPECT_EQ(GetProfileInt(units, "Number of Linear Units", 0), 9);
        EXPECT_EQ(Setting(units, "LinearUnits9"), "Rods,5.0292");
        EXPECT_EQ(box(P::kPrimaryLinear)->itemText(8).toStdString(), "Rods");

        // Removing the third unit moves the later ones down a key; the old last key stays beyond the count.
        FocusIn(box(P::kPrimaryLinear));
        // Starts from the top so that two steps down reach the third unit wherever the list stood
        // before.
        box(P::kPrimaryLinear)->setCurrentIndex(0);
        QTest::keyClick(box(P::kPrimaryLinear), Qt::Key_Down);
        QTest::keyClick(box(P::kPrimaryLinear), Qt::Key_Down);
        EXPECT_EQ(box(P::kPrimaryLinear)->currentText().toStdString(), "Feet");
        // Queued before the click, because the question is asked and answered while the click is
        // still being handled.
        answerer.QueueMessageAnswer(IDYES);
        FocusIn(box(P::kPrimaryLinear));
        click(P::kRemove);
        EXPECT_EQ(answerer.messages.back().text.str(), "Are you sure you want to remove Feet?");
        EXPECT_EQ(GetProfileInt(units, "Number of Linear Units", 0), 8);
        // "Yards" moves from key 4 to 3 and "Rods" from 9 to 8. Key 9 still holds its old text, so
        // a reader must go by the stored count and not by which keys exist.
        EXPECT_EQ(Setting(units, "LinearUnits3"), "Yards,0.914400");
        EXPECT_EQ(Setting(units, "LinearUnits8"), "Rods,5.0292");
        EXPECT_EQ(Setting(units, "LinearUnits9"), "Rods,5.0292");

        // A preset from the scale dialog is written at once and listed, and the choice stays as it was;
        // one with a comma in its title is not written.
        const std::string chosen = box(P::kScales)->currentText().toStdString();
        // Fills the record in place of the scale dialog. The editor is set on the class and not on
        // this page, so it stays in force until it is reset below.
        COptionsUnitsOfMeasure::SetScaleRecordEditor([](std::vector<std::string>& f, QWidget*) {
            f = {"1\" = 20'", "240", "1", "Inches", "20", "Feet"};
            return true;
        });
        click(P::kAddScale);
        EXPECT_EQ(GetProfileInt("Scale Factors", "Number of Buttons", 0), presets + 1);
        EXPECT_EQ(Setting("Scale Factors", FormatC("Button%d", presets).c_str()),
                  "1\" = 20',240,1,Inches,20,Feet");
        EXPECT_EQ(box(P::kScales)->itemText(presets).toStdString(), "1\" = 20'");
        EXPECT_EQ(box(P::kScales)->currentText().toStdString(), chosen);
        COptionsUnitsOfMeasure::SetScaleRecordEditor([](std::vector<std::string>& f, QWidget*) {
            // The record is stored with commas between its fields, so this title would turn six
            // fields into seven. It must cost one message and leave the count as it was.
            f = {"1\" = 20', site", "240", "1", "Inches", "20", "Feet"};
            return true;
        });
        const size_t messages = answerer.messages.size();
        click(P::kAddScale);
        // Takes the replacement away again; otherwise it would remain for later tests in the same
        // process.
        COptionsUnitsOfMeasure::SetScaleRecordEditor(nullptr);
        EXPECT_EQ(answerer.messages.size(), messages + 1);
        EXPECT_EQ(GetProfileInt("Scale Factors", "Number of Buttons", 0), presets + 1);

        // The cursor box's height keeps between 5 and 25 however long its arrows are pressed.
        auto* spin = page->GetDlgItemAs<QSpinBox>(P::kHeightSpin);
        // More presses than the range allows, in both directions: thirty steps down from 25 would
        // end at -5 without the lower limit.
        for (int i = 0; i < 14; ++i) QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(page->GetDlgItemText(P::kHeight).str(), "25");
        for (int i = 0; i < 30; ++i) QTest::keyClick(spin, Qt::Key_Down);
        EXPECT_EQ(page->GetDlgItemText(P::kHeight).str(), "5");
        // Leaves the height at 6, a value away from both limits, which the settings must hold
        // after OK.
        QTest::keyClick(spin, Qt::Key_Up);

        // The defaults of new pages: "Meters" (and with it "Sq. Meters"), applied to no page.
        box(P::kPrimaryLinear)->setCurrentIndex(0);
        // Three steps are enough here, where the full list needs four, because "Feet" has been
        // removed above.
        for (int i = 0; i < 3; ++i) QTest::keyClick(box(P::kPrimaryLinear), Qt::Key_Down);
        EXPECT_EQ(box(P::kPrimaryLinear)->currentText().toStdString(), "Meters");
        EXPECT_EQ(box(P::kPrimaryArea)->currentText().toStdString(), "Sq. Meters");
        for (int i = 0; i < 3; ++i) QTest::keyClick(box(P::kApplyTo), Qt::Key_Down);
        EXPECT_EQ(box(P::kApplyTo)->currentText().toStdString(), "New Pages");
        return IDOK;
    });
    d.p.frame->ShowOptionsSheet(8, true, 0);
    ASSERT_EQ(shown, 1);
    CPageNode* page = d.doc->GetCurrentPage();
    EXPECT_EQ(page->GetLinearUnitName(), "Inches");  // no page changes
    EXPECT_EQ(page->GetScale(), 1.0);
    const char* newPages = "Units of Measure";
    EXPECT_EQ(Setting(newPages, "Primary Linear"), "Meters");
    EXPECT_EQ(Setting(newPages, "Primary Area"), "Sq. Meters");
    EXPECT_EQ(Setting(newPages, "Secondary Linear"), "Inches");
    EXPECT_EQ(Setting(newPages, "Primary Conversion"), "1.000000000000000");
    // The factor from metres to inches, about 39.37, compared with all fifteen decimals as it is
    // written.
    EXPECT_EQ(Setting(newPages, "Primary to Secondary Conversion"), FormatC("%0.15lf", 1.0 / 0.0254));
    // The preset still chosen, 1" = 1", in meters: the scale the active page would have been given.
    EXPECT_EQ(Setting(newPages, "Page Scale"), FormatC("%lf", 0.0254));
    // Stored as a list position counted from 0: with "Feet" gone, "Meters" is the fourth entry.
    EXPECT_EQ(CProfile().GetProfileInt(units, "Primary Linear", -1), 3);
    EXPECT_EQ(CProfile().GetProfileInt(units, "Cursor Height", -1), 6);
}

// The dialog stays tied to the page that was current when it opened. Typing while another page is
// shown must not touch either page, and Cancel must find its way back to the first.
TEST(CalibrationWindow, TheDialogCalibratesOnlyThePageItWasOpenedOn) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    ShownDrawing d(WriteDrawing("two.zemFR", 2, "Feet", "Sq. Feet"));
    ASSERT_NE(d.doc, nullptr);
    CPageNode* first = d.doc->GetDocumentModel()->GetPageByIndex(1);
    CPageNode* second = d.doc->GetDocumentModel()->GetPageByIndex(2);
    // The expectations below name the pages, so the test needs the first one to be current when
    // the dialog opens.
    ASSERT_EQ(d.doc->GetCurrentPage(), first);
    ASSERT_TRUE(d.view->OnCmdMsg(33920, nullptr));
    CCalibrationDlg* dlg = d.view->GetCalibrationDlg();
    ASSERT_NE(dlg, nullptr);
    auto* total = dlg->GetDlgItemAs<QLineEdit>(CCalibrationDlg::kTotal);
    Retype(total, "4");
    EXPECT_DOUBLE_EQ(first->GetScale(), 2.0);
    // On another page the typing changes neither page; Cancel still gives the first page back.
    d.doc->ShowPage(second);
    QCoreApplication::processEvents();
    ASSERT_EQ(d.doc->GetCurrentPage(), second);
    // For the 2-inch line this would mean scale 4, but the dialog's page is no longer shown, so
    // the first page keeps the 2 from before.
    Retype(total, "8");
    EXPECT_DOUBLE_EQ(first->GetScale(), 2.0);
    EXPECT_DOUBLE_EQ(second->GetScale(), 1.0);
    QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    DrawingProgram::DeleteClosed();
    EXPECT_DOUBLE_EQ(first->GetScale(), 1.0);
    EXPECT_DOUBLE_EQ(second->GetScale(), 1.0);
    // Both pages were drawn alike and the second was left alone, so it serves as the reference.
    // The comparison can be exact because scaling by 2 and back loses nothing in binary.
    EXPECT_EQ(PointsOf(first), PointsOf(second));
}

// With a factor of 0 there is nothing to convert by, so applying the unit must change neither
// names, scale nor points, even though the sheet is closed with OK.
TEST(CalibrationWindow, AUnitWithoutAUsableFactorLeavesThePagesAsTheyWere) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    ShownDrawing d(WriteDrawing("broken-unit.zemFR", 2, "Inches", "Sq. Inches"));
    ASSERT_NE(d.doc, nullptr);
    // A table written by an older version, whose feet have no factor.
    WriteProfileString("Units of Measure Options", "LinearUnits3", "Feet,0");
    CPageNode* first = d.doc->GetDocumentModel()->GetPageByIndex(1);
    const std::vector<CVector3> before = PointsOf(first);
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        auto* page =
            dynamic_cast<COptionsUnitsOfMeasure*>(static_cast<CPropertySheet&>(dialog).GetActivePage());
        if (!page) return IDCANCEL;
        auto* linear = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryLinear);
        QTest::keyClick(linear, Qt::Key_Down);
        QTest::keyClick(linear, Qt::Key_Down);
        // The unit is still offered in the list, so it is the applying that has to reject it.
        EXPECT_EQ(linear->currentText().toStdString(), "Feet");
        QTest::keyClick(page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kApplyTo), Qt::Key_Down);
        return IDOK;
    });
    d.p.frame->ShowOptionsSheet(8, true, 0);
    // The first page's points serve for both pages, which were drawn alike. They are compared
    // exactly: the points must be untouched, not scaled there and back.
    for (int k = 1; k <= 2; ++k) {
        CPageNode* page = d.doc->GetDocumentModel()->GetPageByIndex(k);
        EXPECT_EQ(page->GetLinearUnitName(), "Inches") << k;
        EXPECT_EQ(page->GetScale(), 1.0) << k;
        EXPECT_EQ(PointsOf(page), before) << k;
    }
}

TEST(CalibrationWindow, SelectedPagesAreNamedInTheStatusBarAndTheOthersKeepTheirUnits) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    ShownDrawing d(WriteDrawing("selected.zemFR", 3, "Inches", "Sq. Inches"));
    ASSERT_NE(d.doc, nullptr);
    CDocumentModel* model = d.doc->GetDocumentModel();
    IPageTreePane* tree = d.doc->GetPageTreeView();
    ASSERT_NE(tree, nullptr);
    // Clears whatever opening the document selected, so that exactly pages 1 and 3 are selected.
    // The gap between them shows that the page in the middle is left out.
    tree->DeselectAll();
    tree->AddToSelection(model->GetPageByIndex(1));
    tree->AddToSelection(model->GetPageByIndex(3));
    answerer.AnswerDialog(COptionsSheetLauncher::IDD_OPTIONS_SHEET, [&](CDialog& dialog) {
        auto* page =
            dynamic_cast<COptionsUnitsOfMeasure*>(static_cast<CPropertySheet&>(dialog).GetActivePage());
        if (!page) return IDCANCEL;
        auto* linear = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryLinear);
        // Inches, Feet-Inches, Feet, Yards, Meters: four steps from the first entry.
        for (int i = 0; i < 4; ++i) QTest::keyClick(linear, Qt::Key_Down);  // "Meters"
        auto* apply = page->GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kApplyTo);
        QTest::keyClick(apply, Qt::Key_Down);
        QTest::keyClick(apply, Qt::Key_Down);
        EXPECT_EQ(apply->currentText().toStdString(), "Selected Pages");
        return IDOK;
    });
    PaneTexts status(d.p.frame->GetStatusBarActive().GetPaneLabel(0));
    d.p.frame->ShowOptionsSheet(8, true, 0);
    std::vector<std::string> progress;
    for (const std::string& t : status.texts)
        if (t.rfind("Setting Scale", 0) == 0) progress.push_back(t);
    // For selected pages the messages name each page by its title, where the whole document gets
    // page numbers.
    EXPECT_EQ(progress, (std::vector<std::string>{"Setting Scale and Units on page 'Sheet 1'",
                                                  "Setting Scale and Units on page 'Sheet 3'"}));
    // Indexed by page number minus one, since GetPageByIndex counts these pages from 1.
    const char* expected[] = {"Meters", "Inches", "Meters"};
    for (int k = 1; k <= 3; ++k) {
        CPageNode* page = model->GetPageByIndex(k);
        EXPECT_EQ(page->GetLinearUnitName(), expected[k - 1]) << k;
        EXPECT_EQ(page->GetAreaUnitName(), k == 2 ? "Sq. Inches" : "Sq. Meters") << k;
        // The page keeps its scale ratio: one image inch is still an inch, now 0.0254 metres.
        EXPECT_DOUBLE_EQ(page->GetScale(), k == 2 ? 1.0 : 0.0254) << k;
    }
}
