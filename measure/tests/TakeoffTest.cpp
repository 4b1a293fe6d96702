/*
 * Checks the takeoff writer against shapes whose lengths, areas and counts can be worked out by
 * hand. KnownPage draws the shapes and collects them in drawing order, CTakeoffWriter groups them
 * by kind and writes rows into a RecordingGrid, and the tests read those rows back. FakeServices
 * stands between writer and page view with simple, recognisable answers. Expected row numbers
 * depend on the shapes and their order, so adding one to KnownPage shifts the rows that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/Takeoff.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/RecordingGrid.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"

using namespace measure;
using measure_test::RecordingGrid;

namespace {

// Shared by the fake tessellation and the error bound in the arc test, which must agree.
constexpr int kArcSteps = 32;

// The page view's services with a plain tessellation whose step the tests know.
class FakeServices : public ITakeoffServices {
public:
    // The wrapper marks values that went through this service, so a cell reading FI(5) differs
    // from a plainly formatted 5.
    std::string FeetInches(double feet) const override { return FormatC("FI(%g)", feet); }
    std::string Bearing(const CVector3& a, const CVector3& b) const override {
        return FormatC("to %g,%g", b.x - a.x, b.y - a.y);
    }
    // The first point is the start, the second the end and the third the centre. The radius is
    // measured from the start alone.
    void ArcToPolyline(const CEntity& arc, CPointListBlock& points) const override {
        auto* b = static_cast<CArcBlock*>(arc.GetBlock(kArcBlock));
        const CVector3 a = b->GetFirstPoint(), c = b->GetThirdPoint(), e = b->GetSecondPoint();
        const double r = std::hypot(a.x - c.x, a.y - c.y);
        const double a0 = std::atan2(a.y - c.y, a.x - c.x);
        double a1 = std::atan2(e.y - c.y, e.x - c.x);
        // The sweep runs counterclockwise. An end angle at or below the start gets a full turn
        // added: from 0 to -90 degrees becomes 0 to 270.
        if (a1 <= a0) a1 += 2 * M_PI;
        // Both ends are included, giving 33 points for 32 chords.
        for (int i = 0; i <= kArcSteps; ++i) {
            const double t = a0 + (a1 - a0) * i / kArcSteps;
            points.AddPoint({c.x + r * std::cos(t), c.y + r * std::sin(t), 0});
        }
    }
    bool CountingSymbolDescription(const std::string& text, std::string& description) const override {
        // The match is exact, so "# <Qty=4>" resolves only if the caller takes the quantity off
        // first.
        if (text != "#") return false;
        description = "Item";
        return true;
    }
};

// A page in feet at scale 1 with the shapes whose quantities are known.
struct KnownPage {
    CPageNode page{kPageKind, ""};
    CLayer* layer = nullptr;
    std::vector<CEntity*> measured;
    int square = 0, scaledSquare = 0, line = 0, arc = 0, ellipse = 0;

    KnownPage() {
        page.SetLinearUnitName("Feet");
        page.SetAreaUnitName("Sq. Feet");
        layer = page.AddLayer("Walls", true, 0);
        // Five points with the last on the first make 4 sides, a length of 40 and an area of 100.
        // A creation scale of 0 leaves these at the page's scale, while the same square with 2 is
        // measured by its own.
        square = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 0)->GetId();
        scaledSquare = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 2)->GetId();
        Polyline({{5, 5, 0}}, 0);  // one point: counted, no row
        CEntity* l = Add(kLine);
        auto* lp = static_cast<CPointListBlock*>(l->NewBlock(kPointListBlock));
        lp->AddPoint({1, 1, 0});
        lp->AddPoint({4, 5, 0});
        line = l->GetId();
        // A quarter of the unit circle. The next entity has the full flag and half axes 3 and 2.
        arc = Arc({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, false)->GetId();
        ellipse = Arc({3, 0, 0}, {3, 2, 0}, {0, 0, 0}, true)->GetId();
        // These are created straight after the ellipse, and the spreadsheet test counts on their
        // ids following its id in sequence.
        for (const char* t : {"#", "# <Qty=4>", "Door <Qty=3>", "#"}) {
            CEntity* s = Add(kSymbol);
            static_cast<CTextBlock*>(s->NewBlock(kTextBlock))->SetText(t);
        }
    }
    CEntity* Add(int type) {
        CEntity* e = layer->NewEntity(type);
        measured.push_back(e);
        return e;
    }
    CEntity* Polyline(std::vector<CVector3> pts, double objectScale) {
        CEntity* e = Add(kPolyline);
        e->SetCreationScale(objectScale);
        auto* p = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        for (const CVector3& v : pts) p->AddPoint(v);
        return e;
    }
    CEntity* Arc(CVector3 a, CVector3 b, CVector3 c, bool full) {
        CEntity* e = Add(kArc);
        auto* block = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
        block->SetFirstPoint(a);
        block->SetSecondPoint(b);
        block->SetThirdPoint(c);
        block->SetFullCircle(full);
        return e;
    }
    RecordingGrid Write(CTakeoffOptions options = {}, CTakeoffModes modes = {}) {
        RecordingGrid grid;
        grid.ClearGrid();
        FakeServices services;
        CTakeoffWriter writer(grid, page, options, modes, services);
        // The second argument tells which entities are selected; here that is the line, whose row
        // is then expected in bold, italic and underline.
        writer.Write(measured, [this](const CEntity* e) { return e->GetId() == line; });
        return grid;
    }
};

std::string Q(double v) {
    return FormatC("%0.5lf", v);
}
std::string Label(int id) {
    return FormatC("%d-Walls", id);
}
using Row = std::vector<std::string>;

TEST(Takeoff, KnownGeometryGivesKnownQuantities) {
    KnownPage p;
    const RecordingGrid g = p.Write();

    EXPECT_EQ(g.Row(1), (Row{"Polyline", "Sides", "Feet", "Sq. Feet"}));
    EXPECT_EQ(g.Row(2), (Row{Label(p.square), "4", Q(40), Q(100)}));
    // Object scale 2 on a page at scale 1: lengths twice, areas four times.
    EXPECT_EQ(g.Row(3), (Row{Label(p.scaledSquare), "4", Q(80), Q(400)}));
    EXPECT_EQ(g.Row(4), (Row{"Totals", "8", Q(40 + 80), Q(100 + 400)}));
    // The one-point polyline counts here, but it has no row and adds nothing to the sums above.
    EXPECT_EQ(g.Row(5), (Row{"Total Polylines", "3"}));

    EXPECT_EQ(g.Row(7), (Row{"Line", "Feet", "Rise", "Run", "Bearing"}));
    // From (1, 1) to (4, 5) the run is 3, the rise 4 and the length 5.
    EXPECT_EQ(g.Row(8), (Row{Label(p.line), Q(5), Q(4), Q(3), "to 3,4"}));
    EXPECT_EQ(g.Row(9), (Row{"Totals", Q(5)}));
    EXPECT_TRUE(g.At(9, 0)->scroll);
    const measure_test::GridCell* selected = g.At(8, 0);
    EXPECT_TRUE(selected->bold && selected->italic && selected->underline);
    EXPECT_FALSE(g.At(2, 0)->bold);

    EXPECT_EQ(g.Row(12), (Row{"Arc", "Circ. Feet", "Radius Feet", "Sq. Feet"}));
    const Row quarter = g.Row(13);
    ASSERT_EQ(quarter.size(), 4u);
    EXPECT_EQ(quarter[1], Q(M_PI / 2));
    EXPECT_EQ(quarter[2], Q(1));
    // The polygon of kArcSteps chords misses (sweep - n sin(sweep / n)) / 2 of the segment.
    const double step = (M_PI / 2) / kArcSteps;
    const double missing = (M_PI / 2 - kArcSteps * std::sin(step)) / 2;
    // The area is the segment between arc and chord: the quarter sector, pi / 4, less the triangle
    // of 0.5, about 0.2854. With 32 chords the shortfall is about 0.0003.
    EXPECT_NEAR(std::stod(quarter[3]), M_PI / 4 - 0.5, missing + 1e-5);
    // Chords lie inside the arc, so the polygon may not be larger than the segment; the 1e-5
    // allows for rounding to five decimals.
    EXPECT_GT(M_PI / 4 - 0.5 - std::stod(quarter[3]), -1e-5);
    // The ellipse with half axes 3 and 2: its own perimeter and pi * rx * ry.
    const Row ellipse = g.Row(14);
    ASSERT_EQ(ellipse.size(), 4u);
    const double h = 1.0 / 25;  // ((3 - 2) / (3 + 2))^2
    // This is Ramanujan's approximation for the perimeter of an ellipse, with h = 0.04 for these
    // axes.
    EXPECT_EQ(ellipse[1], Q(M_PI * 5 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)))));
    EXPECT_NEAR(std::stod(ellipse[1]), 15.8654395, 1e-5);  // the ellipse's perimeter, by series
    EXPECT_EQ(ellipse[3], Q(6 * M_PI));
    EXPECT_EQ(g.Row(16), (Row{"Total Arcs", "2"}));

    EXPECT_EQ(g.Row(18), (Row{"Item", "Symbol"}));
    // "#" is the counting symbol "Item"; the quantity is the entity's own, also for a symbol not listed.
    EXPECT_EQ(g.Row(19), (Row{"Item Total", "6"}));
    EXPECT_EQ(g.Row(20), (Row{"Door Total", "3"}));
    EXPECT_TRUE(g.At(20, 1)->scroll);
    EXPECT_EQ(g.LastRow(), 20);
}

TEST(Takeoff, SpreadsheetFormatSumsTheRowsAboveIt) {
    KnownPage p;
    CTakeoffModes modes;
    modes.spreadsheet = true;
    const RecordingGrid g = p.Write({}, modes);
    // Seen from row 4 the references reach rows 2 and 3, the two polylines that have rows.
    EXPECT_EQ(g.Row(4), (Row{"Totals", "=sum(R[-2]C:R[-1]C)", "=sum(R[-2]C:R[-1]C)", "=sum(R[-2]C:R[-1]C)"}));
    EXPECT_EQ(g.Row(9), (Row{"Totals", "=sum(R[-1]C:R[-1]C)"}));
    EXPECT_FALSE(g.At(9, 0)->scroll);
    EXPECT_EQ(g.Row(18), (Row{"Item", "Symbol", "Quantity", "Symbol"}));
    EXPECT_EQ(g.Row(20), (Row{FormatC("%d-Walls", p.ellipse + 2), "Item <Qty=4>", "4", "Item"}));
    EXPECT_EQ(g.Row(21), (Row{FormatC("%d-Walls", p.ellipse + 3), "Door", "3", "Door"}));
    // The formula stands in the quantity column and C[1] is the item column beside it. From row 23
    // it covers the symbol rows 19 to 22; the next total is one row lower and uses -5 to -2, which
    // keeps this total out of its range.
    EXPECT_EQ(g.Row(23), (Row{"Item Total", "6", "=sumif(R[-4]C[1]:R[-1]C[1],\"Item\",R[-4]C:R[-1]C)"}));
    EXPECT_EQ(g.Row(24), (Row{"Door Total", "3", "=sumif(R[-5]C[1]:R[-2]C[1],\"Door\",R[-5]C:R[-2]C)"}));
}

TEST(Takeoff, SecondaryUnitsAndFeetInches) {
    KnownPage p;
    p.page.SetLinearUnitName("Feet-Inches");
    p.page.SetDsFlag(true);
    p.page.SetSecondaryLinearUnitName("Inches");
    p.page.SetSecondaryAreaUnitName("Sq. Feet");  // same as primary: no secondary area
    // Secondary lengths are the primary ones times 12: 5, 4 and 3 feet become 60, 48 and 36
    // inches.
    p.page.SetPrimarySecondaryConversion(12);
    CTakeoffOptions options;
    options.polylineSides = false;
    options.arcInfo = options.symbolInfo = options.polylineInfo = false;
    const RecordingGrid g = p.Write(options);
    EXPECT_EQ(g.Row(1), (Row{"Line", "Feet-Inches", "Rise", "Run", "Inches", "Rise", "Run", "Bearing"}));
    EXPECT_EQ(g.Row(2), (Row{Label(p.line), "FI(5)", "FI(4)", "FI(3)", Q(60), Q(48), Q(36), "to 3,4"}));
    // Rise and run are not totalled, but their empty cells keep the secondary total under its own
    // heading.
    EXPECT_EQ(g.Row(3), (Row{"Totals", "FI(5)", "", "", Q(60)}));
}

TEST(Takeoff, EmptyPagesAndShortPolylinesWriteNoTotals) {
    KnownPage p;
    RecordingGrid g = p.Write({}, {});
    std::vector<CEntity*> onlyOnePoint;
    for (CEntity* e : p.measured)
        if (e->GetType() == kPolyline &&
            static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPointCount() == 1)
            onlyOnePoint.push_back(e);
    // Clearing also sets the row back to 1, so the row numbers below start afresh.
    g.ClearGrid();
    FakeServices services;
    CTakeoffWriter writer(g, p.page, {}, {}, services);
    writer.Write(onlyOnePoint, [](const CEntity*) { return false; });
    EXPECT_EQ(g.Row(1), (Row{"Polyline", "Sides", "Feet", "Sq. Feet"}));
    EXPECT_EQ(g.LastRow(), 1);
    g.ClearGrid();
    writer.Write({}, [](const CEntity*) { return false; });
    // With no entities not even a heading is written, unlike the one-point polyline above.
    EXPECT_TRUE(g.cells.empty());
}

TEST(Takeoff, SymbolQuantitiesComeFromTheEntitysOwnText) {
    FakeServices services;
    struct Case {
        const char* text;
        const char* shown;
        const char* item;
        int quantity;
    };
    // Without a tag the quantity is 1, with an empty one 0, and a negative number is kept. The
    // shown text keeps the tag for the counting symbol and loses it for other names.
    const Case cases[] = {
        {"#", "Item", "Item", 1},
        {"# <Qty=7>", "Item <Qty=7>", "Item", 7},
        {"Valve <Qty=4>", "Valve", "Valve", 4},
        {"Valve <Qty=>", "Valve", "Valve", 0},
        {"Valve <Qty=-2>", "Valve", "Valve", -2},
        {"Valve", "Valve", "Valve", 1},
    };
    for (const Case& c : cases) {
        const CSymbolQuantity q = ResolveSymbolText(c.text, services);
        EXPECT_EQ(q.shown, c.shown) << c.text;
        EXPECT_EQ(q.item, c.item) << c.text;
        EXPECT_EQ(q.quantity, c.quantity) << c.text;
    }
}

}  // namespace
