// Feet-inches, readouts and bearings, with the feet-inches and DMS values checked against GNU units.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "view/MeasurementText.h"
#include "view/SurveyBearing.h"

namespace {

// GNU units' answer for a conversion into a list of units ("1;0.8749992"), parts as numbers.
std::vector<double> Units(const std::string& have, const std::string& want) {
    // The single quotes keep the shell from taking the semicolons of a want such as "ft;in" as the
    // ends of commands.
    const std::string command = "units -t '" + have + "' '" + want + "' 2>/dev/null";
    // A pipe that cannot be opened, or a run without output, leaves the text empty and the padding
    // below then gives zeros for each wanted unit. A caller therefore has to check HaveUnits
    // first, or it would compare against zeros.
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) pclose(pipe);
    std::vector<double> parts;
    std::stringstream ss(out);
    // stod stops at the first character that is no part of the number, so the line feed after the
    // last part does no harm.
    for (std::string piece; std::getline(ss, piece, ';');) parts.push_back(std::stod(piece));
    // units leaves out trailing parts that are zero.
    while (!parts.empty() && parts.size() < size_t(std::count(want.begin(), want.end(), ';') + 1))
        parts.push_back(0);
    return parts;
}

// A trial conversion is run, as the shell gives a status other than zero when it cannot find the
// program.
bool HaveUnits() {
    return std::system("units -t '1 ft' in >/dev/null 2>&1") == 0;
}

// The expected text from units' feet and inches, the inches rounded to sixteenths (halves up).
std::string Exact(double v) {
    char buf[64];
    // Fifteen significant digits hand units nearly the whole double. std::to_string would keep six
    // decimals and turn 2.9999999 into 3.000000, which loses the rounding case under test.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string FeetInchesFromUnits(double feet) {
    const std::vector<double> p = Units(Exact(feet) + " ft", "ft;in");
    int f = int(std::lround(p.at(0)));
    // The small 1e-9 lets a half that decimal printing left a hair short still go up. 7.25 ft and
    // 1/32 inch is 7 ft 3.03125 in, so 48.5 sixteenths become 49, written 3 1/16.
    long sixteenths = std::lround(std::floor(p.at(1) * 16 + 0.5 + 1e-9));
    // Rounding can fill the foot: 2.9999999 ft is 2 ft and 11.9999988 in, which round to 192
    // sixteenths, so the text must be 3'-0" and not 2'-12".
    if (sixteenths >= 12 * 16) {
        ++f;
        sixteenths -= 12 * 16;
    }
    const long inches = sixteenths / 16;
    long n = sixteenths % 16, d = 16;
    // A whole inch has to return here, because the halving loop below would never end with n at
    // zero. Otherwise 14/16 is halved once to 7/8.
    if (n == 0) return std::to_string(f) + "'-" + std::to_string(inches) + "\"";
    while (n % 2 == 0) n /= 2, d /= 2;
    return std::to_string(f) + "'-" + std::to_string(inches) + " " + std::to_string(n) + "/" +
           std::to_string(d) + "\"";
}

}  // namespace

TEST(MeasurementText, FeetInchesAgreeWithUnits) {
    if (!HaveUnits()) GTEST_SKIP() << "GNU units is not installed";
    // The cases of the rules plus a carry of an inch into the foot and a plain value.
    for (double feet :
         {5.5, 1.0729166, 0.99, 2.9999999, 0.0, 1.0 / 64, 7.25 + 1.0 / 32 / 12, 12.34567, 0.5}) {
        SCOPED_TRACE(feet);
        EXPECT_EQ(FormatFeetInches(feet, 16), FeetInchesFromUnits(feet));
    }
    // These texts are written out by hand, so they do not depend on the arithmetic of
    // FeetInchesFromUnits.
    EXPECT_EQ(FormatFeetInches(1.0729166, 16), "1'-0 7/8\"");
    EXPECT_EQ(FormatFeetInches(2.9999999, 16), "3'-0\"");
    EXPECT_EQ(FormatFeetInches(0.5 / 12, 16), "0'-0 1/2\"");  // eight sixteenths reduced
}

// Mode 0 writes the area even when it is zero, but a length or a total only when it is not. Mode 1
// stops after the segment, and mode 7 gives no text even for a length of 3.
TEST(MeasurementText, ReadoutPartsByMode) {
    CPageUnits feet;
    feet.linear = "Feet";
    feet.area = "Sq. Feet";
    const CMeasurementText t(feet, false);
    struct Case {
        std::string prefix;
        double s, a;
        int mode;
        double total;
        std::string want;
    } cases[] = {
        {"", 0, 0, 1, 0, ""},
        {"", 0, 0, 0, 0, ", Area = 0.000000 Sq. Feet"},
        {"X", 3, 0, 1, 0, "X, Segment Length = 3.000000 Feet"},
        {"Azimuth: 90.00", 5, 6, 0, 12,
         "Azimuth: 90.00, Segment Length = 5.000000 Feet, Total Length = 12.000000 Feet, Area = 6.000000 Sq. "
         "Feet"},
        {"", 3, 0, 7, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(t.Measurement(c.prefix, c.s, c.a, c.mode, c.total), c.want);

    // Feet and inches: the segment part ends in a blank; secondary units only when they differ.
    CPageUnits fi;
    fi.linear = "Feet-Inches";
    fi.area = "Sq. Feet";
    fi.displaySecondary = true;
    fi.secondaryLinear = "Meters";
    // The factor multiplies the length in primary units: 1.0729166 ft times 0.3048 is 0.327025 m.
    fi.secondaryLinearFactor = 0.3048;
    fi.secondaryArea = "Sq. Feet";
    EXPECT_EQ(CMeasurementText(fi, false).Measurement("", 1.0729166, 2, 0, 0),
              "Segment Length = 1'-0 7/8\" , 0.327025 Meters, Area = 2.000000 Sq. Feet");
}

TEST(MeasurementText, NumbersKeepTheDecimalPointInAnyLocale) {
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = had ? had : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // No German locale on the machine: one is compiled into the test's own folder.
        const std::string folder = (zem::testing::TestEnvironment::TempFolder() / "locales").string();
        const std::string make = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                 "/de_DE.UTF-8' >/dev/null 2>&1";
        // The C library looks for locales in LOCPATH, so the second setlocale below can find the
        // one just compiled.
        if (std::system(make.c_str()) == 0) setenv("LOCPATH", folder.c_str(), 1);
    }
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Without a comma really in force the comparison at the end would pass and prove nothing.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    CPageUnits u;
    const std::string text = CMeasurementText(u, false).Measurement("", 2.5, 0, 1, 0);
    // The text is made under the comma locale, and the old locale returns before the check, so
    // that a failing check does not leave the comma to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "Segment Length = 2.500000 Inches");
}

TEST(MeasurementText, ArcReadout) {
    CPageUnits u;
    const CMeasurementText t(u, false);
    const double pi = 3.1415926535898;
    const CVector3 c(0, 0);
    // 350 to 10 degrees: a sweep of 20 degrees, beginning written as -10.
    const CVector3 p1(std::cos(-10 * pi / 180) * 2, std::sin(-10 * pi / 180) * 2);
    const CVector3 p2(std::cos(10 * pi / 180) * 2, std::sin(10 * pi / 180) * 2);
    const std::string text = t.Arc(p1, p2, c);
    // rfind from position 0 asks whether the text starts with these words. The length is the
    // radius 2 times 20 degrees in radians, 0.349066.
    EXPECT_EQ(text.rfind("Arc Length = 0.698132 Inches", 0), 0u) << text;
    EXPECT_NE(text.find(", Radius = 2.000000 Inches, Beginning Angle = -10.000000, Ending Angle = 10.000000"),
              std::string::npos)
        << text;
    // A full circle has no tangents.
    const std::string full = t.Arc(CVector3(1, 0), CVector3(1, 0), c);
    EXPECT_EQ(full.find("Tangent"), std::string::npos);
    // Equal begin and end points count as a whole turn, not as an arc of no length: 2 pi times the
    // radius 1.
    EXPECT_EQ(full.rfind("Arc Length = 6.283185 Inches", 0), 0u) << full;
}

TEST(SurveyBearing, AzimuthsAndQuadrants) {
    const CSurveyBearing az(false), survey(true);
    const CVector3 o(0, 0);
    // Azimuths run clockwise from north, which is +y, and due north is written as 360.00 rather
    // than 0.00.
    EXPECT_EQ(az.FormatBearing(o, CVector3(0, 1), "", false, false), "360.00");
    EXPECT_EQ(az.FormatBearing(o, CVector3(1, 0), "", false, false), "90.00");
    EXPECT_EQ(az.FormatBearing(o, CVector3(0, -1), "", false, false), "180.00");
    EXPECT_EQ(az.FormatBearing(o, CVector3(-1, 0), "", false, false), "270.00");
    // The literal is split after the degree sign because a hex escape takes in every hex digit
    // that follows, and the 0 of the minutes would become part of it.
    EXPECT_EQ(survey.FormatBearing(o, CVector3(0, 1), "", false, false),
              "N0\xC2\xB0"
              "0'0\"E");
    EXPECT_EQ(survey.FormatBearing(o, CVector3(1, 1), "", false, false),
              "N45\xC2\xB0"
              "0'0\"E");
    EXPECT_EQ(survey.FormatBearing(o, CVector3(-1, 1), "", false, false),
              "N45\xC2\xB0"
              "0'0\"W");
    EXPECT_EQ(survey.FormatBearing(o, CVector3(1, -1), "", false, false),
              "S45\xC2\xB0"
              "0'0\"E");
}

TEST(SurveyBearing, DegreesMinutesSecondsAgreeWithUnitsAndNeverShowSixty) {
    if (!HaveUnits()) GTEST_SKIP() << "GNU units is not installed";
    for (double deg : {45.5041666667, 12.999999, 0.0166666, 89.9999, 33.3333333, 7.25}) {
        SCOPED_TRACE(deg);
        const std::vector<double> p = Units(Exact(deg) + " deg", "deg;arcmin;arcsec");
        // Everything is summed in whole seconds before it is split again, so a rounded 60 carries
        // upward: 12.999999 degrees is 12, 59 and 59.9964, in all 46800 seconds, or 13 degrees
        // 0'0".
        long total = std::lround(p.at(0)) * 3600 + std::lround(p.at(1)) * 60 + std::lround(p.at(2));
        const std::string want = std::to_string(total / 3600) + "\xC2\xB0" + std::to_string(total / 60 % 60) +
                                 "'" + std::to_string(total % 60) + "\"";
        const std::string got = CSurveyBearing::FormatDegreesMinutesSeconds(deg, false);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.find("60"), std::string::npos);
    }
    EXPECT_EQ(CSurveyBearing::FormatDegreesMinutesSeconds(45.5041666667, true), " 45\xC2\xB0 30' 15\" ");
}

// The angle returned runs counter-clockwise from east, unlike an azimuth: S 10 W is 270 - 10 =
// 260, and N 12 30' E is 90 - 12.5 = 77.5.
TEST(SurveyBearing, ParsesWhatUsersType) {
    struct Case {
        const char* text;
        bool ok;
        double angle;
    } cases[] = {
        {"N 45d 30m 15s E", true, 90 - 45.50416666666667},
        {"n45d30m15se", true, 90 - 45.50416666666667},
        {"NE 45 30 15", true, 90 - 45.50416666666667},
        {"S 10D W", true, 260},
        {"N45E", true, 90},
        {"N", true, 90},
        {"S", true, 270},
        {"E10D N", false, 0},
        {"", false, 0},
        {"N45D", false, 0},
        {"N 12\xC2\xB0 30' E", true, 77.5},
        {"SW 5 30", true, 264.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so an accepted bearing that left the angle unset would fail the
        // comparison.
        double d = -1, m = -1, s = -1, angle = -1;
        EXPECT_EQ(CSurveyBearing::ParseBearing(c.text, d, m, s, angle), c.ok);
        // For refused text the angle in the table is only a filler, so just the return value
        // counts.
        if (c.ok) {
            EXPECT_NEAR(angle, c.angle, 1e-9);
        }
    }
}
