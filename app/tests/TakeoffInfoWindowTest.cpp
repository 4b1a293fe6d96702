// The takeoff quantities of the page the user looks at, in the real information window of the program:
// shown with the page, switched to the spreadsheet format by its command, and exported.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/tests/DrawingProgram.h"
#include "app/windows/InfoView.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using measure::FormatC;

namespace {

using info_grid::Cell;

// Saves a small drawing whose quantities can be worked out by hand, and keeps the ids of the
// entities because the information window starts its row labels with them. The path is the same
// for each object, so a later fixture saves over an earlier one.
struct TakeoffDocument {
    fs::path path = zem::testing::TestEnvironment::Root() / "takeoff.zemFR";
    int square = 0, line = 0, arc = 0;
    explicit TakeoffDocument(const char* linearUnit = "Feet") {
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kPageKind, "Ground floor", kInsertLastChild);
        page->SetLinearUnitName(linearUnit);
        page->SetAreaUnitName("Sq. Feet");
        CLayer* layer = page->AddLayer("Walls", true, 0);
        CEntity* s = layer->NewEntity(kPolyline);
        auto* sp = static_cast<CPointListBlock*>(s->NewBlock(kPointListBlock));
        // A closed square: the fifth point repeats the first. The count column shows its 4 sides,
        // not its 5 points, with a length of 4 * 10 = 40 and an area of 10 * 10 = 100.
        for (CVector3 v : {CVector3{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}})
            sp->AddPoint(v);
        square = s->GetId();
        CEntity* small = layer->NewEntity(kPolyline);
        auto* smallPoints = static_cast<CPointListBlock*>(small->NewBlock(kPointListBlock));
        // Left open: the last point does not return to the first. Its 3 sides give a length of 5 +
        // 5 + 5 = 15, while the area is still that of the closed shape, 5 * 5 = 25.
        for (CVector3 v : {CVector3{20, 0, 0}, {25, 0, 0}, {25, 5, 0}, {20, 5, 0}}) smallPoints->AddPoint(v);
        CEntity* l = layer->NewEntity(kLine);
        auto* lp = static_cast<CPointListBlock*>(l->NewBlock(kPointListBlock));
        // From (-6, -8) to (-3, -4) is 3 across and 4 up, so the length is 5. Coordinates below
        // zero make sure that differences are measured, not positions.
        lp->AddPoint({-6, -8, 0});
        lp->AddPoint({-3, -4, 0});
        line = l->GetId();
        CEntity* a = layer->NewEntity(kArc);
        auto* ab = static_cast<CArcBlock*>(a->NewBlock(kArcBlock));
        // The third point is the centre, with the other two at distance 1 on the axes. That makes
        // a quarter circle of radius 1 and length pi / 2.
        ab->SetFirstPoint({1, 0, 0});
        ab->SetSecondPoint({0, 1, 0});
        ab->SetThirdPoint({0, 0, 0});
        arc = a->GetId();
        // A symbol counts as often as its Qty says, and once without one: the doors give 3 + 1 = 4
        // and the window 2.
        for (const char* t : {"Door <Qty=3>", "Window <Qty=2>", "Door"})
            static_cast<CTextBlock*>(layer->NewEntity(kSymbol)->NewBlock(kTextBlock))->SetText(t);
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
};

TEST(TakeoffInfoWindow, ThePageShowsItsQuantitiesAndTheSpreadsheetFormatSumsThem) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    // With the arc area off, the arc rows are expected to hold the length in column 1 and the
    // radius in column 2.
    WriteProfileInt("Info Window", "Show Arc Area", 0);
    TakeoffDocument fixture;

    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing(fixture.path.string().c_str());
    ASSERT_NE(doc, nullptr);
    auto* info = dynamic_cast<CInfoView*>(doc->GetInfoView());
    ASSERT_NE(info, nullptr);
    // The bar has to be visible with its first tab in front before the update is asked for; a
    // hidden information window is not filled, as the end of this test shows.
    p.frame->ShowControlBar(&p.frame->InfoBar(), true);
    p.frame->InfoBar().GetTabControl()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(GetDocumentHost()->IsBarVisible(DocBar::InfoBar));
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->UpdateInfoWindow();

    // The row numbers below follow from the fixture: heading in row 1, the two polylines in 2 and
    // 3, their totals in 4. Another entity in the fixture would push the later rows down.
    EXPECT_EQ(Cell(info, 1, 0), "Polyline");
    EXPECT_EQ(Cell(info, 1, 2), "Feet");
    EXPECT_EQ(Cell(info, 2, 0), FormatC("%d-Walls", fixture.square));
    EXPECT_EQ(Cell(info, 2, 1), "4");
    EXPECT_EQ(Cell(info, 2, 2), FormatC("%0.5lf", 40.0));
    EXPECT_EQ(Cell(info, 2, 3), FormatC("%0.5lf", 100.0));
    EXPECT_EQ(Cell(info, 4, 0), "Totals");
    EXPECT_EQ(Cell(info, 4, 2), FormatC("%0.5lf", 40.0 + 15.0));  // the open chain of the small one: 15
    EXPECT_EQ(Cell(info, 4, 3), FormatC("%0.5lf", 100.0 + 25.0));
    EXPECT_EQ(Cell(info, 5, 0), "Total Polylines");
    EXPECT_EQ(Cell(info, 8, 0), FormatC("%d-Walls", fixture.line));
    // Length, rise and run of the line, in this order.
    EXPECT_EQ(Cell(info, 8, 1), FormatC("%0.5lf", 5.0));
    EXPECT_EQ(Cell(info, 8, 2), FormatC("%0.5lf", 4.0));
    EXPECT_EQ(Cell(info, 8, 3), FormatC("%0.5lf", 3.0));
    EXPECT_EQ(Cell(info, 12, 1), "Circ. Feet");
    EXPECT_EQ(Cell(info, 13, 1), FormatC("%0.5lf", M_PI / 2));
    EXPECT_EQ(Cell(info, 13, 2), FormatC("%0.5lf", 1.0));
    EXPECT_EQ(Cell(info, 18, 0), "Door Total");
    EXPECT_EQ(Cell(info, 18, 1), "4");
    EXPECT_EQ(Cell(info, 19, 0), "Window Total");
    EXPECT_EQ(Cell(info, 19, 1), "2");

    // SpreadSheet Format, as its command switches it.
    ASSERT_TRUE(view->OnCmdMsg(33970, nullptr));
    // References are relative to the cell itself: from row 4, R[-2] to R[-1] are rows 2 and 3, the
    // two polylines. The single line further down gives a range that begins and ends in the same
    // row.
    EXPECT_EQ(Cell(info, 4, 2), "=sum(R[-2]C:R[-1]C)");
    EXPECT_EQ(Cell(info, 9, 1), "=sum(R[-1]C:R[-1]C)");
    // Here the three symbols have rows of their own, 18 to 20. From row 21 and column 2 the
    // formula compares the names in column 3 with "Door" and adds up the quantities in column 2.
    EXPECT_EQ(Cell(info, 21, 2), "=sumif(R[-3]C[1]:R[-1]C[1],\"Door\",R[-3]C:R[-1]C)");

    // Keeps a picture for a person to look at when the variable names a folder; the result of the
    // test does not depend on it.
    if (const char* keep = std::getenv("ZEM_KEEP_SHOTS"))
        p.frame->grab().save(QString(keep) + "/takeoff-spreadsheet.png");

    // Export All, read back by a spreadsheet that recomputes the sums.
    std::vector<std::string> opened;
    // Takes the place of opening the exported file in another program and notes its path.
    // Returning true reports the opening as done.
    CInfoView::SetFileOpener([&opened](const CString& path) {
        opened.push_back(path.str());
        return true;
    });
    ASSERT_TRUE(info->OnCmdMsg(CInfoView::ID_INFO_EXPORT_ALL, nullptr));
    // The hook refers to the local vector, so it has to be taken out before that goes away.
    CInfoView::SetFileOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    const fs::path recomputed = zem::testing::TestEnvironment::TempFolder() / "recomputed.csv";
    // Gnumeric's converter works out the formulas and writes plain values. The quotes keep paths
    // with blanks together, and since its output is thrown away, the exit status is what reports a
    // failure.
    const std::string command =
        "ssconvert --recalc '" + opened[0] + "' '" + recomputed.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::vector<std::string>> sheet;
    std::istringstream lines(zem::testing::ReadFile(recomputed));
    for (std::string line; std::getline(lines, line);) {
        // getline cuts at the line feed and leaves the carriage return of a CR LF ending on the
        // last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, ',');)
            fields.push_back(f.size() >= 2 && f.front() == '"' && f.back() == '"' ? f.substr(1, f.size() - 2)
                                                                                  : f);
        sheet.push_back(fields);
    }
    // The rows by their labels: the first "Totals" is the polylines', the second the lines'.
    const auto find = [&sheet](const std::string& label, int nth) {
        // nth is lowered only on rows whose label matches, because && stops before it otherwise.
        // With nth = 1, the first match compares 1 with 0 and goes on, and the second compares 0
        // with 0 and is returned.
        for (size_t r = 0; r < sheet.size(); ++r)
            if (!sheet[r].empty() && sheet[r][0] == label && nth-- == 0) return r;
        return sheet.size();
    };
    const auto number = [&sheet](size_t row, size_t column) {
        // A row that was not found arrives as sheet.size() and gives NaN. NaN equals nothing and
        // is near nothing, so the check fails without reading outside the sheet.
        return row < sheet.size() && column < sheet[row].size() ? std::stod(sheet[row][column])
                                                                : std::nan("");
    };
    const size_t polylines = find("Totals", 0), lineTotals = find("Totals", 1);
    EXPECT_DOUBLE_EQ(number(polylines, 1), 4 + 3);
    EXPECT_NEAR(number(polylines, 2), 40.0 + 15.0, 1e-9);
    EXPECT_NEAR(number(polylines, 3), 100.0 + 25.0, 1e-9);
    EXPECT_NEAR(number(lineTotals, 1), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(number(find("Door Total", 0), 2), 3 + 1);
    EXPECT_DOUBLE_EQ(number(find("Window Total", 0), 2), 2);

    // The same command switches back, and the cell shows the sum itself again: 40 + 15 = 55.
    ASSERT_TRUE(view->OnCmdMsg(33970, nullptr));
    EXPECT_EQ(Cell(info, 4, 2), FormatC("%0.5lf", 55.0));

    // A hidden information window is left as it is.
    p.frame->ShowControlBar(&p.frame->InfoBar(), false);
    QCoreApplication::processEvents();
    // Emptied first, so that a cell still empty after the update proves that the hidden window was
    // passed over.
    info->ClearGrid();
    view->UpdateInfoWindow();
    EXPECT_EQ(Cell(info, 1, 0), "");
}

// The fields of one line of a separated-values file, quotes taken off.
std::vector<std::string> CsvFields(const std::string& line) {
    // Starts with one empty field, so an empty line yields one field and a line ending in a comma
    // yields a last empty one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one character, and the second of the pair is
        // skipped. The cell "40'-0""" is read as 40'-0" this way: the pair gives the inch mark and
        // the last quote closes the field.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Export All as the user chooses it, then the file as gnumeric reads it with every formula recomputed.
std::vector<std::vector<std::string>> ExportAndRecompute(CInfoView* info, std::string& exported) {
    std::vector<std::string> opened;
    CInfoView::SetFileOpener([&opened](const CString& path) {
        opened.push_back(path.str());
        return true;
    });
    EXPECT_TRUE(info->OnCmdMsg(CInfoView::ID_INFO_EXPORT_ALL, nullptr));
    CInfoView::SetFileOpener(nullptr);
    // Without exactly one exported file there is nothing to read. The empty sheet stops the caller
    // at its own check, and `exported` is left untouched.
    if (opened.size() != 1) return {};
    exported = opened[0];
    const fs::path recomputed = zem::testing::TestEnvironment::TempFolder() / "recomputed.csv";
    const std::string command =
        "ssconvert --recalc '" + opened[0] + "' '" + recomputed.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::vector<std::string>> sheet;
    std::istringstream lines(zem::testing::ReadFile(recomputed));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        sheet.push_back(CsvFields(line));
    }
    return sheet;
}

TEST(TakeoffInfoWindow, AnExportInEitherFootUnitAddsUpInDecimalFeetBesideTheShownText) {
    struct Case {
        const char* unit;
        bool feetInches;
    };
    // The whole program is started anew for each unit. Its objects are local to the loop body, so
    // the first program is gone before the second fixture is saved over the same file.
    for (const Case c : {Case{"Feet-Inches", true}, Case{"Feet", false}}) {
        SCOPED_TRACE(c.unit);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        WriteProfileInt("General", "Suppress Validation", 1);
        WriteProfileInt("Info Window", "Show Arc Area", 0);
        TakeoffDocument fixture(c.unit);
        DrawingProgram p;
        CTW2Doc1* doc = p.OpenDrawing(fixture.path.string().c_str());
        ASSERT_NE(doc, nullptr);
        auto* info = dynamic_cast<CInfoView*>(doc->GetInfoView());
        ASSERT_NE(info, nullptr);
        p.frame->ShowControlBar(&p.frame->InfoBar(), true);
        p.frame->InfoBar().GetTabControl()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->OnCmdMsg(33970, nullptr));  // SpreadSheet Format
        // The window shows the page's unit as it is.
        EXPECT_EQ(Cell(info, 1, 2), c.unit);
        if (c.feetInches) {
            EXPECT_EQ(Cell(info, 2, 2), "40'-0\"");
        }

        std::string path;
        const auto sheet = ExportAndRecompute(info, path);
        ASSERT_FALSE(sheet.empty());
        EXPECT_EQ(fs::path(path).filename(), "Info.csv");
        const auto find = [&sheet](const std::string& label, int nth) {
            for (size_t r = 0; r < sheet.size(); ++r)
                if (!sheet[r].empty() && sheet[r][0] == label && nth-- == 0) return r;
            return sheet.size();
        };
        const auto text = [&sheet](size_t row, size_t column) {
            return row < sheet.size() && column < sheet[row].size() ? sheet[row][column]
                                                                    : std::string("<none>");
        };
        // Accepts a cell only if the whole of it is a number. From 40'-0" strtod reads 40 and
        // stops at the foot mark, so the result is NaN; this is how a length exported as text
        // instead of decimal feet is noticed.
        const auto number = [&](size_t row, size_t column) {
            const std::string t = text(row, column);
            char* end = nullptr;
            const double v = std::strtod(t.c_str(), &end);
            return end && *end == 0 && !t.empty() ? v : std::nan("");
        };
        // Feet and inches take a column of their own for their text: the columns right of a length move
        // one along.
        const size_t w = c.feetInches ? 1 : 0;
        // Rows are found by their labels, because the export is checked by content and not by the
        // window's row numbers. Values of the first entity stand one row below the heading.
        const size_t heading = find("Polyline", 0), polylines = find("Totals", 0);
        EXPECT_EQ(text(heading, 2), "Feet");
        if (c.feetInches) {
            EXPECT_EQ(text(heading, 3), "Feet-Inches");
        }
        EXPECT_EQ(text(heading, 3 + w), "Sq. Feet");
        EXPECT_NEAR(number(heading + 1, 2), 40.0, 1e-9);
        if (c.feetInches) {
            EXPECT_EQ(text(heading + 1, 3), "40'-0\"");
        }
        EXPECT_DOUBLE_EQ(number(polylines, 1), 4 + 3);
        EXPECT_NEAR(number(polylines, 2), 40.0 + 15.0, 1e-9);
        // The area lies to the right of one length, so it moves by one column: from 3 to 4 with
        // feet and inches.
        EXPECT_NEAR(number(polylines, 3 + w), 100.0 + 25.0, 1e-9);

        // The line: length, rise and run each a number, and their sum.
        const size_t line = find("Line", 0), lineTotals = find("Totals", 1);
        EXPECT_NEAR(number(line + 1, 1), 5.0, 1e-9);
        EXPECT_NEAR(number(line + 1, 2 + w), 4.0, 1e-9);
        // Two lengths stand to the left of the run, and each brings its own text column in feet
        // and inches. Length, rise and run are then in columns 1, 3 and 5, and in columns 1, 2 and
        // 3 with plain feet.
        EXPECT_NEAR(number(line + 1, 3 + 2 * w), 3.0, 1e-9);
        EXPECT_NEAR(number(lineTotals, 1), 5.0, 1e-9);
        // The arc's length and radius, summed.
        const size_t arcTotals = find("Totals", 2);
        EXPECT_EQ(text(find("Arc", 0), 1), "Circ. Feet");
        // pi / 2 has no exact decimal form, unlike the other figures, so the wider tolerance
        // allows for the digits lost in the written file.
        EXPECT_NEAR(number(arcTotals, 1), M_PI / 2, 1e-4);
        EXPECT_NEAR(number(arcTotals, 2 + w), 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(number(find("Door Total", 0), 2), 3 + 1);
    }
}

}  // namespace

namespace {

TEST(ScaleBarToggle, CtrlAltSHidesAndShowsTheScaleToolbar) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    WriteProfileInt("General", "Suppress Validation", 1);
    TakeoffDocument fixture;
    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing(fixture.path.string().c_str());
    ASSERT_NE(doc, nullptr);
    QWidget* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QCoreApplication::processEvents();
    // The two key presses are checked as hide and then show, which holds only if the toolbar is
    // visible to begin with.
    ASSERT_TRUE(p.frame->ScaleBar().IsVisible());

    // Sent to the drawing view and not to the frame, so the test covers the way from the focused
    // view to the frame's toolbar.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.frame->ScaleBar().IsVisible());
    // The choice is stored as soon as the toolbar changes, not at the end of the program. The
    // fallback of -1 would show a setting that was not written.
    EXPECT_EQ(GetProfileInt("Settings", "Display Scale Bar", -1), 0);

    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.frame->ScaleBar().IsVisible());
    EXPECT_EQ(GetProfileInt("Settings", "Display Scale Bar", -1), 1);
}

}  // namespace
