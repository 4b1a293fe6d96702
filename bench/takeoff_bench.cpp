// The information window's takeoff refresh and one calibration keystroke on a busy E-size page, with the
// rows written into the real information window grid.
#include <QApplication>
#include <QTableWidget>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Measure.h"
#include "app/windows/InfoView.h"
#include "measure/Calibration.h"
#include "measure/Takeoff.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/DocumentHost.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

using namespace zem::bench;

namespace {

class Grid : public CInfoView, public IInfoPane {
public:
    void ClearGrid() override { CInfoView::ClearGrid(); }
    void SetCell(const CString& t, bool s, bool b, bool i, bool u) override {
        CInfoView::SetCell(t, s, b, i, u);
    }
    void NextRow(int n) override { CInfoView::NextRow(n); }
    void SetFormulaCell(const CString& t) override { CInfoView::SetFormulaCell(t); }
};

class Services : public measure::ITakeoffServices {
public:
    std::string FeetInches(double) const override { return {}; }
    std::string Bearing(const CVector3&, const CVector3&) const override { return {}; }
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
            t->SetText(measure::FormatC("Item %02d <Qty=%d>", i % kinds, 1 + i % 3));
            measured.push_back(e);
        }
        for (int i = 0; i < polylines; ++i) {
            CEntity* e = layer->NewEntity(kPolyline);
            auto* p = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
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
            if (!line) line = p;
            measured.push_back(e);
        }
    }
    void Refresh(Grid& grid) {
        grid.ClearGrid();
        Services services;
        measure::CTakeoffWriter(grid, page, {}, {}, services).Write(measured, [](const CEntity*) {
            return false;
        });
    }
};

std::string Text(Grid& g, int row, int column) {
    QTableWidgetItem* item = g.GetGrid()->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("takeoff_bench, load average %s\n", LoadAverage().c_str());

    BusyPage busy(5000, 50, 1000, 200, 0);
    Grid grid;
    const Stats refresh = Time(kRepetitions, [&] { busy.Refresh(grid); });
    // The check: the polyline totals and the last item's count are what the page holds.
    if (Text(grid, 1002, 0) != "Totals" || Text(grid, 1002, 2) != measure::FormatC("%0.5lf", 1000 * 10.0))
        Fail("polyline totals " + Text(grid, 1002, 2));
    int expected = 0;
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
        typed += 1.0;
        if (!calibration.TypeLength(measure::CCalibration::kTotal, typed))
            Fail("the typed length was refused");
        calibrated.Refresh(grid);
    });
    if (std::fabs(calibration.Measure(measure::CCalibration::kTotal, false) - typed) > 1e-9)
        Fail("the line does not measure what was typed");
    Print("calibration keystroke, 10,000 entities, with refresh", keystroke);

    Row("information window refresh, 5,000 symbols of 50 kinds, 1,000 polylines, 200 arcs",
        Ms(refresh.median), "", "", "< 50 ms", refresh.median < 50);
    Row("calibration keystroke, 10,000 entities, rescale and refresh", Ms(keystroke.median), "", "",
        "< 30 ms", keystroke.median < 30);
    return 0;
}
