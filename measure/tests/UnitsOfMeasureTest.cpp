/*
 * Checks the unit tables, scale records and page rescaling against worked values, with the GNU
 * units program as an independent reference for the default factors. The UnitsTest cases go
 * through the stored unit tables, which the fixture writes anew before each test, and some then
 * add or change settings for their own purpose. PageWithLine supplies a page with two known
 * points, so that a change of unit or scale can be judged by what it does to the markup as well as
 * to the page's own numbers. The plain TEST cases cover parsing and arithmetic and skip that
 * setup.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "measure/UnitsOfMeasure.h"
#include "measure/tests/MeasureTestSupport.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"

using namespace measure;

namespace {

// GNU units as the outside reference: the value of `expression` in metres.
double UnitsInMetres(const std::string& expression) {
    // The single quotes keep the shell from reading the parentheses in sqrt(acre), so an
    // expression must not hold a single quote itself. Error output is dropped, and a failure shows
    // up as no line to read.
    const std::string command = "units -t --digits 15 '" + expression + "' m 2>/dev/null";
    // pclose is the deleter, so the pipe is closed on each way out, and a null pipe is never
    // handed to it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nan("");
    char line[128] = {};
    // No output becomes NaN, which the caller's isfinite check turns into a message naming the
    // expression.
    if (!std::fgets(line, sizeof line, pipe.get())) return std::nan("");
    return ReadNumber(line);
}

// A page with one layer and one line of two points. The scale is set directly and not through
// RescalePage, so the points start exactly as written here, whatever the scale is.
struct PageWithLine {
    CPageNode page{kPageKind, ""};
    CPointListBlock* points = nullptr;
    PageWithLine(double scale, const char* unit) {
        page.SetScale(scale);
        page.SetLinearUnitName(unit);
        CEntity* line = page.AddLayer("L", true, 0)->NewEntity(kLine);
        points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
        points->AddPoint({3, 4, 0});
        points->AddPoint({-12, 24, 1});
    }
    // Expects both points at f times their starting coordinates. The second point has z = 1 so
    // that a rescale that left z alone would be noticed.
    void ExpectPointsTimes(double f) const {
        EXPECT_DOUBLE_EQ(points->GetPoint(0).x, 3 * f);
        EXPECT_DOUBLE_EQ(points->GetPoint(0).y, 4 * f);
        EXPECT_DOUBLE_EQ(points->GetPoint(1).x, -12 * f);
        EXPECT_DOUBLE_EQ(points->GetPoint(1).y, 24 * f);
        EXPECT_DOUBLE_EQ(points->GetPoint(1).z, 1 * f);
    }
};

class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { measure_test::WriteDefaultUnitTables(); }
};

// The quotient is compared with 1.0, so the tolerance is relative and as strict for millimetres as
// for miles. The factor of an area unit is the side in metres of a square of that area, hence
// sqrt(acre) and not acre.
TEST_F(UnitsTest, DefaultFactorsAgreeWithGnuUnits) {
    struct Case {
        const char* unit;
        bool area;
        const char* expression;  // in GNU units' words: the length, or the side of the square
    };
    const Case cases[] = {
        {"Inches", false, "inch"},     {"Feet-Inches", false, "foot"}, {"Feet", false, "foot"},
        {"Yards", false, "yard"},      {"Meters", false, "meter"},     {"Centimeters", false, "cm"},
        {"Millimeters", false, "mm"},  {"Miles", false, "mile"},       {"Sq. Inches", true, "inch"},
        {"Acres", true, "sqrt(acre)"}, {"Sq. Feet", true, "foot"},     {"Sq. Yards", true, "yard"},
        {"Sq. Meters", true, "meter"}, {"Sq. Miles", true, "mile"},
    };
    for (const Case& c : cases) {
        const double reference = UnitsInMetres(c.expression);
        ASSERT_TRUE(std::isfinite(reference)) << "GNU units did not answer for " << c.expression;
        const CResolvedUnit u = c.area ? ResolveAreaUnit(c.unit) : ResolveLinearUnit(c.unit);
        EXPECT_EQ(u.name, c.unit);
        EXPECT_NEAR(u.factor / reference, 1.0, 1e-9) << c.unit;
    }
}

// Matching goes in steps: the whole name, then an entry that contains the wanted text, then an
// entry contained in it, then entry 0. The whole name has to come first: "feet" must give 2,
// although "Feet-Inches" at index 1 starts with the same word.
TEST_F(UnitsTest, NamesResolveByOneRule) {
    struct Case {
        const char* wanted;
        bool area;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {"feet", false, 2, "Feet"},         // case ignored for the whole name
        {"Inch", false, 0, "Inches"},       // the first entry containing it
        {"Yards long", false, 3, "Yards"},  // the first entry it contains
        {"Furlongs", false, 0, "Inches"},   // nothing matches: the first entry
        {"Sq", true, 0, "Sq. Inches"},     {"sq. feet", true, 2, "Sq. Feet"},
    };
    for (const Case& c : cases) {
        const CResolvedUnit u = c.area ? ResolveAreaUnit(c.wanted) : ResolveLinearUnit(c.wanted);
        EXPECT_EQ(u.index, c.index) << c.wanted;
        EXPECT_EQ(u.name, c.name) << c.wanted;
    }
    // An empty name is a case of its own: it gives "inches" in lower case, not the table's
    // "Inches" that an unmatched name falls back to.
    const CResolvedUnit empty = ResolveLinearUnit("");
    EXPECT_EQ(empty.name, "inches");
    EXPECT_EQ(empty.factor, 0.0254);
}

// A record is split at its commas: the first field is the title, the second the ratio, the last of
// the long form the real unit. A record of a title alone takes the ratio from the title, as "1 :
// 96" gives 96, and one without a usable ratio becomes "1 : 1".
TEST(ScaleFactorEntry, RecordsReadAsTheListsShowThem) {
    struct Case {
        const char* value;
        const char* title;
        double ratio;
        const char* unit;
    };
    const Case cases[] = {
        {"1/4\" = 1', 48.0, 0.25  ,Inches, 1.0,Feet", "1/4\" = 1'", 48.0, "Feet"},
        {"1 : 10,10.0,   1,Inches, 10.0,Inches", "1 : 10", 10.0, "Inches"},
        {"1 : 96", "1 : 96", 96.0, ""},
        {"0 : 96", "1 : 1", 1.0, ""},
        {"1e300 : 1e-300", "1 : 1", 1.0, ""},  // a ratio that is no usable number
        {"abc", "1 : 1", 1.0, ""},
        {"", "1 : 1", 1.0, ""},
        {"Half, 0.5", "Half", 0.5, ""},
    };
    for (const Case& c : cases) {
        const CScaleFactorEntry e = ParseScaleFactorEntry(c.value);
        EXPECT_EQ(e.title, c.title) << c.value;
        EXPECT_DOUBLE_EQ(e.ratio, c.ratio) << c.value;
        EXPECT_EQ(e.realUnit, c.unit) << c.value;
    }
}

TEST_F(UnitsTest, PresetThenItsUnitKeepsTheMarkupOnTheImage) {
    // Preset 5 (48) on a page in inches, then the preset's own unit, feet.
    PageWithLine p(1.0, "Inches");
    // On a page in inches the ratio and the scale are the same number, so 48 gives scale 48 and
    // multiplies the points by 48 / 1.
    ASSERT_TRUE(RescalePage(p.page, ScaleFromRatio(48.0, 0.0254)));
    EXPECT_DOUBLE_EQ(p.page.GetScale(), 48.0);
    p.ExpectPointsTimes(48.0);
    // Set to 1/12 beforehand so that the unit change has something to divide: 1/12 over the length
    // ratio 1/12 leaves 1, checked below.
    p.page.SetPrimarySecondaryConversion(0.0254 / 0.3048);
    // Index 2 is Feet. The scale is multiplied by 0.0254 / 0.3048, so 48 inches become 4 feet per
    // drawing inch, and the points follow by the same factor.
    ASSERT_TRUE(ApplyLinearUnit(p.page, 2));
    EXPECT_DOUBLE_EQ(p.page.GetScale(), 48.0 * 0.0254 / 0.3048);
    EXPECT_NEAR(p.page.GetScale(), 4.0, 1e-12);
    p.ExpectPointsTimes(48.0 * 0.0254 / 0.3048);
    EXPECT_EQ(p.page.GetLinearUnitName(), "Feet");
    EXPECT_EQ(p.page.GetAreaUnitName(), "Sq. Feet");
    EXPECT_DOUBLE_EQ(p.page.GetPrimaryConversion(), std::pow(0.3048 / 0.3048, 2));
    EXPECT_DOUBLE_EQ(p.page.GetPrimarySecondaryConversion(), (0.0254 / 0.3048) / (0.0254 / 0.3048));
    // The ratio does not depend on the unit: 4 * 0.3048 / 0.0254 is 48 again.
    EXPECT_NEAR(RatioFromScale(p.page.GetScale(), 0.3048), 48.0, 1e-12);
}

TEST_F(UnitsTest, LinkedAndUnlinkedUnitChanges) {
    struct Case {
        int link;
        int toIndex;
        const char* areaUnit;
        double areaFactor;
    };
    // r is 1/12, so the unlinked row expects 144, the square inches in a square foot. The linked
    // rows expect 1.0 because the area unit becomes the square of the new length unit.
    const double r = 0.0254 / 0.3048;  // inches to feet
    const Case cases[] = {
        {1, 1, "Sq. Feet", 1.0},  // Feet-Inches is matched as Feet
        {1, 2, "Sq. Feet", 1.0},
        {0, 2, "Sq. Inches", 1.0 / (r * r)},  // the area unit stays, its factor follows the new length
        {1, 4, "Sq. Meters", 1.0},
    };
    for (const Case& c : cases) {
        // The link setting has to be in the profile before ApplyLinearUnit runs.
        WriteProfileInt(kUnitsSection, "Link Linear to Area", c.link);
        PageWithLine p(2.0, "Inches");
        ASSERT_TRUE(ApplyLinearUnit(p.page, c.toIndex));
        const double ratio = 0.0254 / ResolveLinearUnit(ReadLinearUnits()[size_t(c.toIndex)].name).factor;
        EXPECT_DOUBLE_EQ(p.page.GetScale(), 2.0 * ratio) << c.toIndex;
        // The page starts at scale 2.0, yet the points change only by new scale over old scale,
        // which is the ratio of the two units.
        p.ExpectPointsTimes(ratio);
        EXPECT_EQ(p.page.GetAreaUnitName(), c.areaUnit) << c.toIndex;
        EXPECT_NEAR(p.page.GetPrimaryConversion() / c.areaFactor, 1.0, 1e-12) << c.toIndex;
        EXPECT_DOUBLE_EQ(p.page.GetPrimarySecondaryConversion(), 1.0 / ratio);
    }
}

TEST_F(UnitsTest, UnusableFactorsAndScalesNeverReachTheMarkup) {
    WriteProfileInt(kUnitsSection, "Number of Linear Units", 9);
    // The keys count from 1 and the indexes from 0, so LinearUnits9 is index 8. Its factor 0 has
    // to be refused, as have 9, just past the table, and -1.
    WriteProfileString(kUnitsSection, "LinearUnits9", "Broken,0");
    PageWithLine p(2.0, "Inches");
    EXPECT_FALSE(ApplyLinearUnit(p.page, 8));
    EXPECT_FALSE(ApplyLinearUnit(p.page, 9));
    EXPECT_FALSE(ApplyLinearUnit(p.page, -1));
    EXPECT_EQ(p.page.GetScale(), 2.0);
    EXPECT_EQ(p.page.GetLinearUnitName(), "Inches");
    p.ExpectPointsTimes(1.0);

    for (double bad : {-3.0, std::nan(""), HUGE_VAL}) EXPECT_FALSE(RescalePage(p.page, bad));
    p.ExpectPointsTimes(1.0);
    ASSERT_TRUE(RescalePage(p.page, 0.0));  // a new scale of 0 means 1.0
    EXPECT_EQ(p.page.GetScale(), 1.0);
    // Going from scale 2.0 to 1.0 halves the coordinates.
    p.ExpectPointsTimes(0.5);

    // A page stored with scale 0 is taken as 1.0 before it is changed.
    PageWithLine old(0.0, "Inches");
    ASSERT_TRUE(RescalePage(old.page, 5.0));
    EXPECT_EQ(old.page.GetScale(), 5.0);
    old.ExpectPointsTimes(5.0);
    PageWithLine oldUnit(0.0, "Inches");
    ASSERT_TRUE(ApplyLinearUnit(oldUnit.page, 2));
    oldUnit.ExpectPointsTimes(0.0254 / 0.3048);
}

// With the indexes of primary linear, primary area, secondary linear and secondary area units, the
// factors are (pl/pa) squared, (sl/sa) squared and pl/sl. For feet over square inches the first is
// 12 * 12 = 144. An index outside the table must end in factors of 1.0.
TEST_F(UnitsTest, ConversionTextsFromTableIndexes) {
    const double in = 0.0254, ft = 0.3048, acre = 63.6149072340753;
    struct Case {
        int pl, pa, sl, sa;
        double area, secondaryArea, secondaryLinear;
    };
    const Case cases[] = {
        {0, 0, 2, 2, 1.0, 1.0, in / ft},
        {2, 0, 0, 2, (ft / in) * (ft / in), (in / ft) * (in / ft), ft / in},
        {2, 1, 4, 4, (ft / acre) * (ft / acre), 1.0, ft / 1.0},
        {9, 0, 0, 0, 1.0, 1.0, 1.0},  // beyond the table
        {-1, 0, 0, 0, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        const CConversionFactors f = ConversionFactorsFromIndexes(c.pl, c.pa, c.sl, c.sa);
        // The printed texts are compared, so a difference beyond the fifteenth decimal does not
        // count.
        EXPECT_EQ(FormatC("%0.15lf", f.area), FormatC("%0.15lf", c.area)) << c.pl << c.pa;
        EXPECT_EQ(FormatC("%0.15lf", f.secondaryArea), FormatC("%0.15lf", c.secondaryArea)) << c.sl << c.sa;
        EXPECT_EQ(FormatC("%0.15lf", f.secondaryLinear), FormatC("%0.15lf", c.secondaryLinear)) << c.pl;
    }
    // The new-page default of a fresh installation.
    EXPECT_EQ(FormatC("%0.15lf", ConversionFactorsFromIndexes(0, 0, 2, 2).secondaryLinear),
              "0.083333333333333");
}

// Both checks return an empty text for accepted input and a message otherwise. A comma in a name
// would split the stored record in the wrong place. Blanks around a number are allowed, but
// trailing text such as "2x" is not.
TEST(UnitRecords, NamesWithCommasAndUnusableNumbersAreRefused) {
    EXPECT_EQ(CheckRecordName("Chains"), "");
    EXPECT_NE(CheckRecordName("Chains, Gunter"), "");
    EXPECT_NE(CheckRecordName("  "), "");
    EXPECT_EQ(CheckPositiveNumber(" 20.1168 ", "conversion"), "");
    for (const char* bad : {"", "0", "-1", "abc", "1e999", "nan", "2x"})
        EXPECT_NE(CheckPositiveNumber(bad, "conversion"), "") << bad;
}

}  // namespace

namespace {

// Unlike the name lookup above, a link that finds nothing gives -1 and not entry 0: "Furlongs"
// resolves to index 0 there and to -1 here.
TEST_F(UnitsTest, AreaAndLinearChoicesLinkThroughTheirNames) {
    struct Case {
        const char* name;
        bool fromArea;
        int linked;
    };
    const Case cases[] = {
        {"Feet", false, 2},      {"Feet-Inches", false, 2},  // counted in feet: square feet
        {"Meters", false, 4},    {"Miles", false, 7},
        {"Sq. Feet", true, 1},  // "Feet" is first contained in "Feet-Inches"
        {"Sq. Meters", true, 4}, {"Sq. Millimeters", true, 6},
        {"Acres", true, -1},  // no length is an acre: the linear choice stays
        {"Furlongs", false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fromArea ? LinearUnitLinkedTo(c.name) : AreaUnitLinkedTo(c.name), c.linked) << c.name;

    // Only a leading "Sq. " is taken off: a unit named without it is looked for whole.
    WriteProfileInt(kUnitsSection, "Number of Area Units", 9);
    WriteProfileString(kUnitsSection, "AreaUnits9", "Yards Sq. ,0.9144");
    EXPECT_EQ(LinearUnitLinkedTo("Yards Sq. "), -1);
    EXPECT_EQ(LinearUnitLinkedTo("Sq. Yards"), 3);
}

// The ratio is real * realFactor / (drawing * drawingFactor); 0 stands for no ratio, since a
// usable one is positive.
TEST(CalculatedScaleRatio, RealOverDrawingLengthInMetres) {
    struct Case {
        double drawing, drawingFactor, real, realFactor, ratio;
    };
    const Case cases[] = {
        {1.0, 0.0254, 10, 0.3048, 10 * 0.3048 / 0.0254},          // 1" = 10 feet: 120
        {0.25, 0.0254, 1, 0.3048, 1 * 0.3048 / (0.25 * 0.0254)},  // 1/4" = 1': 48
        {2, 0.0254, 1, 0.0254, 0.5},
        {0, 0.0254, 1, 0.3048, 0},  // an unusable length or factor gives no ratio
        {1, 0.0254, -4, 0.3048, 0},
        {1, 0.0254, 1, 0, 0},
        {1, 0.0254, std::nan(""), 0.3048, 0},
        {1e-300, 0.0254, 1e300, 0.3048, 0},  // a ratio beyond the doubles
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CalculatedScaleRatio(c.drawing, c.drawingFactor, c.real, c.realFactor), c.ratio)
            << c.drawing << " " << c.real;
}

}  // namespace

namespace {

// The tolerance is absolute: a millionth of 48 itself would be 4.8e-5 and would let 48 + 2e-6 pass
// as the preset. NaN is close to no entry and so ends at the custom one, index 4.
TEST(MatchingScaleEntry, TheFirstRatioWithinAMillionthElseTheCustomEntry) {
    const std::vector<double> ratios = {1.0, 192.0, 48.0, 48.0, 1.0, 1.0};  // presets, custom, define
    struct Case {
        double pageRatio;
        int entry;
    };
    const Case cases[] = {
        {48.0, 2},       // the first of two equal presets
        {48 + 5e-7, 2},  // a ratio that went through a unit change
        {48 + 2e-6, 4},  // no preset: the custom entry
        {1.0, 0},       {3.3, 4}, {std::nan(""), 4}, {4 * 0.3048 / 0.0254, 2},  // 4 feet to the inch
    };
    for (const Case& c : cases) EXPECT_EQ(MatchingScaleEntry(ratios, c.pageRatio, 4), c.entry) << c.pageRatio;
}

}  // namespace
