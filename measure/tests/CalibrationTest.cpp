/*
 * Calibrates a small drawn page and checks its scale, markup and quantities after each step.
 * DrawnPage places a line and a rectangle over known pixels and hands the line to a CCalibration,
 * which changes the page at once; the tests then type lengths, change units, save or cancel.
 * Expected positions come from the same pixels at the page's current scale, and the quantities are
 * read from the rows CTakeoffWriter writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/Calibration.h"
#include "measure/Takeoff.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/MeasureTestSupport.h"
#include "measure/tests/RecordingGrid.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"

using namespace measure;

namespace {

// Pixels per image inch, so the 800-pixel lines below are 2 inches long.
constexpr double kDpi = 400;

// Empty answers are enough: the markup holds no arcs, and the cells compared are plain decimal
// figures.
class NoServices : public ITakeoffServices {
public:
    std::string FeetInches(double) const override { return {}; }
    std::string Bearing(const CVector3&, const CVector3&) const override { return {}; }
    void ArcToPolyline(const CEntity&, CPointListBlock&) const override {}
};

// A page whose markup was drawn on the image: pixel (x, y) lies at (x, -y) / 400 * scale.
struct DrawnPage {
    CPageNode page{kPageKind, ""};
    CPointListBlock* line = nullptr;
    CPointListBlock* rectangle = nullptr;
    CEntity* lineEntity = nullptr;
    CEntity* rectangleEntity = nullptr;
    // Line points, then rectangle points, as drawn; the tests compare against them after a refusal
    // or a cancel.
    std::vector<CVector3> original;

    DrawnPage(const char* unit, double scale, std::vector<CVector3> linePixels) {
        // Unit lookups read the settings, so the tables must be there before a calibration is
        // opened.
        measure_test::WriteDefaultUnitTables();
        page.SetImageResolution(kDpi);
        // The scale has to be set before the first point is added, because At multiplies by it.
        page.SetScale(scale);
        page.SetLinearUnitName(unit);
        page.SetAreaUnitName(std::string("Sq. ") + unit);
        CLayer* layer = page.AddLayer("Takeoff", true, 0);
        lineEntity = layer->NewEntity(kLine);
        line = static_cast<CPointListBlock*>(lineEntity->NewBlock(kPointListBlock));
        for (const CVector3& p : linePixels) line->AddPoint(At(p.x, p.y));
        lineEntity->SetCreationScale(0);  // plain markup: no scale of its own
        rectangleEntity = layer->NewEntity(kRectangle);
        rectangleEntity->SetCreationScale(0);
        rectangle = static_cast<CPointListBlock*>(rectangleEntity->NewBlock(kPointListBlock));
        // The first corner is repeated to close the outline, which the row still reports as 4
        // sides. It measures 1200 by 400 pixels, or 3 by 1 image inches.
        for (CVector3 p : {CVector3{400, 400}, {1600, 400}, {1600, 800}, {400, 800}, {400, 400}})
            rectangle->AddPoint(At(p.x, p.y));
        original = Points();
    }
    // Image y runs down and page y runs up, hence the sign. The page's current scale is used, so
    // after a calibration the same pixel yields the place where the markup should now lie.
    CVector3 At(double px, double py) const {
        return {px / kDpi * page.GetScale(), -py / kDpi * page.GetScale()};
    }
    std::vector<CVector3> Points() const {
        std::vector<CVector3> all = line->GetPoints();
        all.insert(all.end(), rectangle->GetPoints().begin(), rectangle->GetPoints().end());
        return all;
    }
    // The calibration works on this page itself, so the DrawnPage has to outlive it.
    CCalibration Open() {
        CCalibration c(page);
        c.TakeLine(line->GetPoint(0), line->GetPoint(1));
        return c;
    }
    // The rectangle's perimeter and area cells of the information window.
    std::vector<std::string> RectangleRow() {
        measure_test::RecordingGrid grid;
        grid.ClearGrid();
        NoServices services;
        CTakeoffOptions options;
        // Without the line section the rectangle's row is the one at index 2.
        options.lineInfo = false;
        CTakeoffWriter(grid, page, options, {}, services)
            .Write({lineEntity, rectangleEntity}, [](const CEntity*) { return false; });
        return grid.Row(2);
    }
};

TEST(Calibration, TypingTheLinesLengthScalesThePageAndKeepsTheMarkupOnTheImage) {
    DrawnPage p("Feet", 1.0, {{100, 100}, {900, 100}});  // 800 pixels: 2 feet at scale 1
    CCalibration c = p.Open();
    EXPECT_EQ(c.LengthText(CCalibration::kTotal, false), "2.000000");
    ASSERT_TRUE(c.TypeLength(CCalibration::kTotal, 10));
    EXPECT_DOUBLE_EQ(p.page.GetScale(), 10.0 / 2.0);
    // Each point is still over the same pixel at the new scale.
    EXPECT_EQ(p.line->GetPoint(1).x, p.At(900, 100).x);
    EXPECT_EQ(p.rectangle->GetPoint(2).y, p.At(1600, 800).y);
    // At scale 5 the 3 by 1 inch rectangle is 15 by 5 feet, which makes a perimeter of 40 and an
    // area of 75.
    const double w = 1200 / kDpi * 5, h = 400 / kDpi * 5;
    EXPECT_EQ(p.RectangleRow(), (std::vector<std::string>{"2-Takeoff", "4", FormatC("%0.5lf", 2 * (w + h)),
                                                          FormatC("%0.5lf", w * h)}));
    // Literal figures pin the computed expectations, so a mistake in w or h cannot pass unnoticed.
    EXPECT_EQ(FormatC("%0.5lf", 2 * (w + h)), "40.00000");
    EXPECT_EQ(FormatC("%0.5lf", w * h), "75.00000");
    EXPECT_EQ(c.LengthText(CCalibration::kTotal, false), "10.000000");
    // The line is level, so its horizontal part equals its total length.
    EXPECT_EQ(c.LengthText(CCalibration::kHorizontal, false), "10.000000");
    EXPECT_EQ(c.OneInchText(), "5.000000");

    c.SetCorrectionDegrees(90);
    EXPECT_DOUBLE_EQ(p.page.GetCoordinateRotation(), M_PI / 2);  // kept in radians
    EXPECT_DOUBLE_EQ(c.GetCorrectionDegrees(), 90);
    ASSERT_TRUE(c.ChangeUnit(0));  // to inches: the lengths read twelve times more
    // 10 feet read as 10 * 0.3048 / 0.0254 = 120 inches.
    EXPECT_EQ(c.LengthText(CCalibration::kTotal, false), FormatC("%lf", 10 * 0.3048 / 0.0254));
    ASSERT_TRUE(c.TypeOneInch(4));
    // The length of one image inch is the page scale itself, in the current unit.
    EXPECT_DOUBLE_EQ(p.page.GetScale(), 4.0);

    // One cancel has to undo everything above: the typed length, the angle, the unit and the
    // one-inch value.
    c.Cancel();
    const CPageMeasureFields& saved = c.Saved();
    EXPECT_EQ(p.page.GetScale(), saved.scale);
    EXPECT_EQ(p.page.GetCoordinateRotation(), 0.0);
    EXPECT_EQ(p.page.GetLinearUnitName(), "Feet");
    EXPECT_EQ(p.page.GetAreaUnitName(), "Sq. Feet");
    EXPECT_EQ(p.page.GetPrimaryConversion(), saved.areaFactor);
    EXPECT_EQ(p.page.GetPrimarySecondaryConversion(), saved.secondaryLinearFactor);
    const std::vector<CVector3> back = p.Points();
    ASSERT_EQ(back.size(), p.original.size());
    for (size_t i = 0; i < back.size(); ++i) {
        // The coordinates were multiplied several times on the way there and back, so rounding is
        // allowed for here, while the scale must return exactly.
        EXPECT_NEAR(back[i].x, p.original[i].x, 1e-12) << i;
        EXPECT_NEAR(back[i].y, p.original[i].y, 1e-12) << i;
    }
}

TEST(Calibration, MarkupStampedWithThePageScaleMeasuresInTheCalibratedScale) {
    // New markup carries the page's scale of the moment as its own; it must follow every later change of
    // the page's scale or unit, else a calibration would leave the quantities of what was drawn before it.
    DrawnPage p("Feet", 1.0, {{100, 100}, {900, 100}});
    // Equal to the page's scale, as for newly drawn markup; the constructor had set 0, meaning no
    // scale of its own.
    p.lineEntity->SetCreationScale(1.0);
    p.rectangleEntity->SetCreationScale(1.0);
    CCalibration c = p.Open();
    ASSERT_TRUE(c.TypeLength(CCalibration::kTotal, 10));
    EXPECT_EQ(p.rectangleEntity->GetCreationScale(), 5.0);
    EXPECT_EQ(p.RectangleRow()[2], "40.00000");
    EXPECT_EQ(p.RectangleRow()[3], "75.00000");
    ASSERT_TRUE(c.ChangeUnit(0));  // inches: the same rectangle, twelve times the figures
    // 40 feet become 480 inches.
    EXPECT_EQ(p.RectangleRow()[2], FormatC("%0.5lf", 40.0 * 0.3048 / 0.0254));
    // Markup made at a scale of its own (twice the page's) keeps that proportion through the calibration.
    p.rectangleEntity->SetCreationScale(2 * p.page.GetScale());
    ASSERT_TRUE(c.TypeOneInch(p.page.GetScale() * 3));
    // The page grows three times and the rectangle's own scale stays twice the page's, so 480
    // becomes 2 * 3 * 480 = 2880.
    EXPECT_EQ(p.RectangleRow()[2], FormatC("%0.5lf", 2 * 3 * 40.0 * 0.3048 / 0.0254));
    c.Cancel();
    EXPECT_EQ(p.page.GetScale(), 1.0);
    EXPECT_DOUBLE_EQ(p.lineEntity->GetCreationScale(), 1.0);
    // The rectangle was set to twice the page's scale, so with the page back at 1 it ends at 2,
    // not at the 1 it began with.
    EXPECT_DOUBLE_EQ(p.rectangleEntity->GetCreationScale(), 2.0);
}

TEST(Calibration, SignsAreForDisplayAndUnusableInputChangesNothing) {
    struct Case {
        std::vector<CVector3> line;
        CCalibration::Length box;
        double typed;
        double scale;   // 0: refused
        bool negative;  // the signed text of the box
    };
    // Each accepted case has a 2-foot part along its box, so typing 10 gives scale 5 whatever the
    // signs. The refused ones have no length along the box, or a typed value that is zero or not
    // finite.
    const Case cases[] = {
        {{{900, 100}, {100, 100}}, CCalibration::kHorizontal, 10, 5, true},    // drawn right to left
        {{{100, 100}, {100, 900}}, CCalibration::kVertical, 10, 5, true},      // drawn down the image
        {{{100, 100}, {900, 100}}, CCalibration::kHorizontal, -10, 5, false},  // a typed sign
        {{{100, 100}, {100, 900}}, CCalibration::kHorizontal, 10, 0, false},   // no horizontal part
        {{{100, 100}, {900, 100}}, CCalibration::kTotal, 0, 0, false},
        {{{100, 100}, {900, 100}}, CCalibration::kTotal, std::nan(""), 0, false},
        {{{100, 100}, {900, 100}}, CCalibration::kTotal, HUGE_VAL, 0, false},
    };
    for (const Case& k : cases) {
        DrawnPage p("Feet", 1.0, k.line);
        CCalibration c = p.Open();
        // Drawing leftwards or down the image makes the signed text negative, while the unsigned
        // text never shows a minus.
        EXPECT_EQ(c.LengthText(k.box, true).front() == '-', k.negative);
        EXPECT_NE(c.LengthText(k.box, false).front(), '-');
        const bool changed = c.TypeLength(k.box, k.typed);
        EXPECT_EQ(changed, k.scale != 0) << k.typed;
        EXPECT_EQ(p.page.GetScale(), k.scale != 0 ? k.scale : 1.0) << k.typed;
        if (!changed) {
            // Compared exactly: a refused value must not even multiply the points by 1 with
            // rounding.
            EXPECT_EQ(p.Points(), p.original);
        }
    }
    DrawnPage p("Feet", 1.0, {{100, 100}, {900, 100}});
    CCalibration noLine(p.page);
    EXPECT_FALSE(noLine.TypeLength(CCalibration::kTotal, 3));
    // The return value matters here, because RescalePage would take 0 as 1.0 and the page's scale
    // would look unchanged.
    EXPECT_FALSE(noLine.TypeOneInch(0));
    EXPECT_FALSE(noLine.TypeOneInch(std::nan("")));
    EXPECT_EQ(p.page.GetScale(), 1.0);
}

TEST(Calibration, SavingKeepsTheExactScaleNotItsText) {
    // A page in miles: one image inch is a tiny number of miles, far below the six decimals shown.
    DrawnPage p("Miles", 0.0254 / 1609.344, {{0, 0}, {400, 0}});
    CCalibration c = p.Open();
    // The line spans one image inch, so the typed length becomes the scale itself. Going through
    // the six-decimal text would leave only 0.001235.
    ASSERT_TRUE(c.TypeLength(CCalibration::kTotal, 0.00123456789));
    c.Save();
    EXPECT_DOUBLE_EQ(p.page.GetScale(), 0.00123456789);
    EXPECT_NE(FormatC("%lf", p.page.GetScale()), FormatC("%.15lf", p.page.GetScale()));
    EXPECT_DOUBLE_EQ(p.line->GetPoint(1).x, 0.00123456789);
}

TEST(Calibration, TheTypedAngleTurnsTheCorrectionWithinOneTurn) {
    DrawnPage p("Feet", 1.0, {{0, 0}, {400, 0}});
    CCalibration c = p.Open();
    struct Case {
        double before, after, degrees;
    };
    // One calibration serves all four cases, yet the turns do not add up: each result is after
    // minus before, brought into 0 to 360. So 10 - 40 = -30 gives 330, where adding to the earlier
    // 30 would give 0, and a full turn gives 0.
    for (Case k : {Case{10, 40, 30}, Case{40, 10, 330}, Case{0, 360, 0}, Case{5, 5, 0}}) {
        c.TurnBy(k.before, k.after);
        EXPECT_NEAR(c.GetCorrectionDegrees(), k.degrees, 1e-9) << k.before << " " << k.after;
        EXPECT_NEAR(p.page.GetCoordinateRotation(), k.degrees * M_PI / 180, 1e-12);
    }
}

}  // namespace
