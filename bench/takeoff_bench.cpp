// The information window's takeoff refresh and one calibration keystroke on a busy E-size page, with the
// rows written into the real information window grid.
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Measure.h"
#include "app/windows/InfoView.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "app/windows/OptionsUnitsOfMeasure.h"
#include "measure/Calibration.h"
#include "measure/Takeoff.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/MeasureTestSupport.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

using namespace zem::bench;

namespace {

// Is both the real window grid and the pane the takeoff writer fills. Each override names
// CInfoView:: in its call, since the plain name would find the override itself and recurse without
// end.
class Grid : public CInfoView, public IInfoPane {
public:
    void ClearGrid() override { CInfoView::ClearGrid(); }
    void SetCell(const CString& t, bool s, bool b, bool i, bool u) override {
        CInfoView::SetCell(t, s, b, i, u);
    }
    void NextRow(int n) override { CInfoView::NextRow(n); }
    void SetFormulaCell(const CString& t) override { CInfoView::SetFormulaCell(t); }
    void SetExportedCell(const CString& t, const CString& e, bool b) override {
        CInfoView::SetExportedCell(t, e, b);
    }
};

// Gives the two text formats as empty strings, so their cost stays out of the measured time; arcs
// are still turned into points.
class Services : public measure::ITakeoffServices {
public:
    std::string FeetInches(double) const override { return {}; }
    std::string Bearing(const CVector3&, const CVector3&) const override { return {}; }
    // The third point is the centre and the first sets the radius: centre (5, -1) and first point
    // (6, -1) give 1. The loop adds 65 points, from angle 0 in steps of pi/128 up to pi/2. The
    // entity must hold an arc block.
    void ArcToPolyline(const CEntity& arc, CPointListBlock& points) const override {
        auto* b = static_cast<CArcBlock*>(arc.GetBlock(kArcBlock));
        const CVector3 c = b->GetThirdPoint(), a = b->GetFirstPoint();
        const double r = std::hypot(a.x - c.x, a.y - c.y);
        for (int i = 0; i <= 64; ++i)
            points.AddPoint({c.x + r * std::cos(i * M_PI / 128), c.y + r * std::sin(i * M_PI / 128), 0});
    }
};

// 36 x 48 inches at 400 dpi, in feet at 1/4" = 1' (scale 4).
struct BusyPage {
    CPageNode page{kPageKind, ""};
    std::vector<CEntity*> measured;
    CPointListBlock* line = nullptr;
    BusyPage(int symbols, int kinds, int polylines, int arcs, int lines) {
        page.SetImageResolution(400);
        page.SetScale(4);
        page.SetLinearUnitName("Feet");
        page.SetAreaUnitName("Sq. Feet");
        CLayer* layer = page.AddLayer("Takeoff", true, 0);
        for (int i = 0; i < symbols; ++i) {
            CEntity* e = layer->NewEntity(kSymbol);
            auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
            // With 50 kinds, item 49 is "Item 49 <Qty=2>" and item 99 is "Item 49 <Qty=1>". main
            // adds up the same 1 + i % 3 for its check, so the two must change together.
            t->SetText(measure::FormatC("Item %02d <Qty=%d>", i % kinds, 1 + i % 3));
            measured.push_back(e);
        }
        for (int i = 0; i < polylines; ++i) {
            CEntity* e = layer->NewEntity(kPolyline);
            auto* p = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
            // Forty to a row, each a closed 2 x 3 rectangle clear of its neighbours: polyline 41
            // starts at (3.5, -7). Its length is 2 + 3 + 2 + 3 = 10 feet, which the totals check
            // in main relies on.
            const double x = (i % 40) * 3.5, y = -(i / 40) * 7.0;
            for (CVector3 v : {CVector3{x, y}, {x + 2, y}, {x + 2, y - 3}, {x, y - 3}, {x, y}})
                p->AddPoint(v);
            measured.push_back(e);
        }
        for (int i = 0; i < arcs; ++i) {
            CEntity* e = layer->NewEntity(kArc);
            auto* a = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
            a->SetThirdPoint({double(i), -1.0});
            a->SetFirstPoint({i + 1.0, -1.0});
            a->SetSecondPoint({i - 1.0, -1.0});
            measured.push_back(e);
        }
        for (int i = 0; i < lines; ++i) {
            CEntity* e = layer->NewEntity(kLine);
            auto* p = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
            p->AddPoint({0, -0.1 * i});
            p->AddPoint({2, -0.1 * i});
            // Keeps the first line for the calibration to take; with lines = 0 it stays null, so
            // such a page cannot be calibrated through it.
            if (!line) line = p;
            measured.push_back(e);
        }
    }
    void Refresh(Grid& grid) {
        // Emptied first, because the grid is used again for each run and for both pages; rows left
        // over would spoil the lookups in main.
        grid.ClearGrid();
        Services services;
        measure::CTakeoffWriter(grid, page, {}, {}, services).Write(measured, [](const CEntity*) {
            return false;
        });
    }
};

std::string Text(Grid& g, int row, int column) {
    // Qt gives null for a cell that was never filled or lies outside the table. That becomes an
    // empty text, so a missing row fails the comparison in main instead of crashing.
    QTableWidgetItem* item = g.GetGrid()->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

// "Whole Document" on the options page: 1,000 pages, each with 20 lines, given Feet and 1/4" = 1'.
Stats WholeDocumentApply(double& seconds) {
    measure_test::WriteDefaultUnitTables();
    const char* presets[] = {
        "1\" = 1\",   1.0,1,Inches,  1.0,Inches",     "1/16\" = 1',192.0, 0.0625,Inches, 1.0,Feet",
        "3/32\" = 1',128.0,0.09375,Inches, 1.0,Feet", "1/8\" = 1', 96.0, 0.125 ,Inches, 1.0,Feet",
        "3/16\" = 1',64.0, 0.1875,Inches, 1.0,Feet",  "1/4\" = 1', 48.0, 0.25  ,Inches, 1.0,Feet"};
    WriteProfileInt("Scale Factors", "Number of Buttons", 6);
    for (int i = 0; i < 6; ++i)
        WriteProfileString("Scale Factors", measure::FormatC("Button%d", i).c_str(), presets[i]);
    CTW2Doc1 doc;
    CDocumentModel* model = doc.GetDocumentModel();
    CPageNode* root = model->CreateRoot();
    CPageNode* position = nullptr;
    for (int k = 0; k < 1000; ++k) {
        CPageNode* page =
            root->InsertNewPage(position, kPageKind, measure::FormatC("Sheet %d", k), kInsertLastChild);
        position = page;
        page->SetImageResolution(400);
        CLayer* layer = page->AddLayer("Takeoff", true, 0);
        for (int i = 0; i < 20; ++i) {
            auto* p = static_cast<CPointListBlock*>(layer->NewEntity(kLine)->NewBlock(kPointListBlock));
            p->AddPoint({0, -0.5 * i});
            p->AddPoint({12, -0.5 * i});
        }
    }
    COptionsContext context;
    context.document = &doc;
    COptionsUnitsOfMeasure options(context);
    options.EnsureInitialized();
    options.GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryLinear)->setCurrentIndex(2);
    options.GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kPrimaryArea)->setCurrentIndex(2);
    // Positions count from 0, so 5 is the last of the six presets above, 1/4" = 1'. Its 48 inches
    // to the inch are 4 feet, the scale the check below looks for.
    options.GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kScales)->setCurrentIndex(5);
    options.GetDlgItemAs<QComboBox>(COptionsUnitsOfMeasure::kApplyTo)->setCurrentIndex(1);
    // Each repetition applies the same choice to the same document, so a converted page must keep
    // its size: a line scaled twice would be 12 x 4 x 4 = 192 long and fail the check.
    const Stats apply = Time(kRepetitions, [&] { options.OnApply(); });
    // Every page is in feet at 4 feet to the image inch, its 12-inch lines now 48 feet long.
    for (int k = 1; k <= 1000; ++k) {
        CPageNode* page = model->GetPageByIndex(k);
        // The cast rests on the Takeoff layer, added last, being the page's last item. Its front
        // entity is the line made with i = 0, and point 1 is that line's far end.
        const auto* layer = static_cast<const CLayer*>(page->GetItems().back().get());
        const auto* line =
            static_cast<const CPointListBlock*>(layer->GetEntities().front()->GetBlock(kPointListBlock));
        if (page->GetLinearUnitName() != "Feet" || std::fabs(page->GetScale() - 4.0) > 1e-12 ||
            std::fabs(line->GetPoint(1).x - 48.0) > 1e-9)
            Fail("page " + std::to_string(k) + " was not converted");
    }
    seconds = apply.median / 1000.0;
    return apply;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The options page writes its settings: into a folder of the benchmark's own, not the user's.
    char settings[] = "/tmp/takeoff-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so settings has to be a writable array. The variable
    // below is set before any settings are written, so that they land in this folder.
    if (!mkdtemp(settings)) Fail("no settings folder");
    setenv("XDG_CONFIG_HOME", settings, 1);
    QApplication app(argc, argv);
    std::printf("takeoff_bench, load average %s\n", LoadAverage().c_str());

    BusyPage busy(5000, 50, 1000, 200, 0);
    Grid grid;
    const Stats refresh = Time(kRepetitions, [&] { busy.Refresh(grid); });
    // The check: the polyline totals and the last item's count are what the page holds.
    if (Text(grid, 1002, 0) != "Totals" || Text(grid, 1002, 2) != measure::FormatC("%0.5lf", 1000 * 10.0))
        Fail("polyline totals " + Text(grid, 1002, 2));
    int expected = 0;
    // Adds the quantities of items 49, 99, ... 4999, which run 2, 1, 3, 2, 1, 3 and so on: 33
    // rounds of 6 plus a last 2 make 200.
    for (int i = 49; i < 5000; i += 50) expected += 1 + i % 3;
    bool found = false;
    for (int r = 0; r < grid.GetGrid()->rowCount() && !found; ++r)
        if (Text(grid, r, 0) == "Item 49 Total") found = Text(grid, r, 1) == std::to_string(expected);
    if (!found) Fail("the last item's count");
    Print("information window refresh, 6,200 measured entities", refresh);

    BusyPage calibrated(3000, 50, 3000, 1000, 3000);
    measure::CCalibration calibration(calibrated.page);
    calibration.TakeLine(calibrated.line->GetPoint(0), calibrated.line->GetPoint(1));
    double typed = 8.0;
    const Stats keystroke = Time(kRepetitions, [&] {
        // A new length on every run, 9 first, then 10, so that each keystroke changes the scale;
        // the same value again could leave nothing to rescale.
        typed += 1.0;
        if (!calibration.TypeLength(measure::CCalibration::kTotal, typed))
            Fail("the typed length was refused");
        calibrated.Refresh(grid);
    });
    // Measured after the last run, the line must show the last length typed, so errors that build
    // up over the repeated rescaling are caught too.
    if (std::fabs(calibration.Measure(measure::CCalibration::kTotal, false) - typed) > 1e-9)
        Fail("the line does not measure what was typed");
    Print("calibration keystroke, 10,000 entities, with refresh", keystroke);

    double seconds = 0;
    const Stats whole = WholeDocumentApply(seconds);
    Print("Whole Document apply, 1,000 pages", whole);
    std::filesystem::remove_all(settings);

    // The goal is given twice in each row, as text and as the comparison in milliseconds (10 s is
    // 10000); change both together.
    Row("Whole Document apply of a unit and a preset, 1,000 pages", Ms(whole.median), "", "", "< 10 s",
        whole.median < 10000);
    Row("information window refresh, 5,000 symbols of 50 kinds, 1,000 polylines, 200 arcs",
        Ms(refresh.median), "", "", "< 50 ms", refresh.median < 50);
    Row("calibration keystroke, 10,000 entities, rescale and refresh", Ms(keystroke.median), "", "",
        "< 30 ms", keystroke.median < 30);
    return 0;
}
