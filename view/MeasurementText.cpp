/*
 * Turns lengths, areas and arcs into the strings shown beside a measurement. Every number ends up
 * in FormatC, directly or through FormatFeetInches, so the decimal point is the same everywhere.
 * The unit names, factors and flags come from a CPageUnits copy, and its linear unit name decides
 * between feet-inches and decimal text. Lengths are taken in the primary linear unit, and
 * secondary values are derived from them by multiplication.
 */
#include "view/MeasurementText.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "view/SurveyBearing.h"

namespace {
constexpr double kPi = 3.1415926535898;
CVector3 Diff(const CVector3& a, const CVector3& b) {
    return a.Subtract(b.x, b.y, b.z);
}
}  // namespace

std::string FormatC(const char* format, ...) {
    // The readouts and the stored texts always use a decimal point.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // uselocale switches the calling thread alone, so other threads keep their locale; the old one
    // must be put back before every return.
    const locale_t old = uselocale(cLocale);
    va_list args, copy;
    va_start(args, format);
    // The first vsnprintf uses up its va_list, so it works on a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    if (needed >= 0 && size_t(needed) < sizeof small) {
        out.assign(small, size_t(needed));
    } else if (needed >= 0) {
        // needed leaves out the terminating zero. A text of 255 characters still fits the small
        // buffer; one of 256 comes here, is given room for the zero and is then cut back. A
        // negative result leaves the string empty.
        out.resize(size_t(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(needed));
    }
    va_end(args);
    uselocale(old);
    return out;
}

CPageUnits CPageUnits::FromPage(const CPageNode* page) {
    CPageUnits u;
    if (!page) return u;
    u.linear = page->GetLinearUnitName();
    u.secondaryLinear = page->GetSecondaryLinearUnitName();
    u.area = page->GetAreaUnitName();
    u.secondaryArea = page->GetSecondaryAreaUnitName();
    u.displaySecondary = page->GetDsFlag();
    u.areaFactor = page->GetPrimaryConversion();
    u.secondaryAreaFactor = page->GetSecondaryConversion();
    u.secondaryLinearFactor = page->GetPrimarySecondaryConversion();
    u.scale = page->GetScale();
    u.usePageScale = page->GetUsePageScale();
    return u;
}

std::string FormatFeetInches(double x, int d) {
    if (d <= 0) d = 16;
    int feet = int(x);
    const double r = (x - feet) * 12;
    int inches = int(r);
    int numerator = int(d * (r - inches) + 0.5);
    // Rounding can fill a whole inch, and that inch a whole foot: 5.999 feet gives 11 inches and
    // 16/16, which carries to 12 inches and then to 6'-0".
    if (numerator == d) {
        ++inches;
        numerator = 0;
    }
    if (inches == 12) {
        ++feet;
        inches = 0;
    }
    if (numerator == 0) return FormatC("%d'-%d\"", feet, inches);
    // Halves the fraction down to its lowest terms: 12/16 becomes 6/8, then 3/4.
    while (numerator % 2 == 0 && d > 2) {
        numerator /= 2;
        d /= 2;
    }
    return FormatC("%d'-%d %d/%d\"", feet, inches, numerator, d);
}

std::string CMeasurementText::Length(double v) const {
    if (m_units.IsFeetInches()) return FormatFeetInches(v, 16) + " ";
    return FormatC("%lf %s", v, m_units.linear.c_str());
}

std::string CMeasurementText::SecondaryLength(double v) const {
    // The text brings its own leading comma, so callers can append it without testing whether a
    // secondary unit is shown.
    if (!m_units.ShowsSecondaryLinear()) return {};
    const double s = v * m_units.secondaryLinearFactor;
    if (m_units.secondaryLinear == "Feet-Inches") return ", " + FormatFeetInches(s, 16) + " ";
    return FormatC(", %lf %s", s, m_units.secondaryLinear.c_str());
}

std::string CMeasurementText::Measurement(const std::string& prefix, double s, double a, int mode,
                                          double t) const {
    if (mode != 0 && mode != 1) return {};
    std::string out = prefix;
    if (!prefix.empty()) out += ", ";
    if (s > 0) out += "Segment Length = " + Length(s) + SecondaryLength(s);
    if (mode == 1) return out;
    if (t > 0) {
        if (s > 0) out += ", ";
        out += "Total Length = " + Length(t) + SecondaryLength(t);
    }
    out += FormatC(", Area = %lf %s", a * m_units.areaFactor, m_units.area.c_str());
    // Starts again from the unconverted area: the linear factor squared, then the secondary area
    // factor. With a linear factor of 12 and an area factor of 1, an area of 2 gives 288.
    if (m_units.ShowsSecondaryArea())
        out += FormatC(
            ", %lf %s",
            a * m_units.secondaryLinearFactor * m_units.secondaryLinearFactor * m_units.secondaryAreaFactor,
            m_units.secondaryArea.c_str());
    return out;
}

std::string CMeasurementText::Arc(const CVector3& p1, const CVector3& p2, const CVector3& c) const {
    const CVector3 r1 = Diff(p1, c);
    const double radius = std::sqrt(r1.x * r1.x + r1.y * r1.y + r1.z * r1.z);
    const double begin = std::atan2(p1.y - c.y, p1.x - c.x);
    double end = std::atan2(p2.y - c.y, p2.x - c.x);
    // The arc runs counter-clockwise from p1 to p2. A start at 90 degrees and an end at 0 becomes
    // 90 to 360, a sweep of 270; equal angles make a full turn. The ending angle printed below can
    // therefore exceed 180.
    if (!(end > begin)) end += 6.2831853071796;
    const double length = (end - begin) * radius;
    // Like Length, but without the space after a feet-inches text.
    auto plain = [this](double v) {
        return m_units.IsFeetInches() ? FormatFeetInches(v, 16)
                                      : FormatC("%lf %s", v, m_units.linear.c_str());
    };
    auto secondary = [this](double v) -> std::string {
        if (!m_units.ShowsSecondaryLinear()) return {};
        const double s = v * m_units.secondaryLinearFactor;
        if (m_units.secondaryLinear == "Feet-Inches") return ", " + FormatFeetInches(s, 16);
        return FormatC(", %lf %s", s, m_units.secondaryLinear.c_str());
    };
    std::string out = "Arc Length = " + plain(length) + secondary(length);
    const CVector3 chord = Diff(p1, p2);
    // When the ends coincide, the tangents are left out.
    if (std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z) > 1e-6) {
        auto tangent = [&](const CVector3& p) {
            CVector3 u = Diff(p, c);
            const double len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
            if (len > 0) u = CVector3(u.x / len, u.y / len, u.z / len);
            // The unit radius turned a quarter counter-clockwise and set off from the centre: with
            // c at the origin and p at (5, 0), the result is (0, 1).
            return CVector3(c.x - u.y, c.y + u.x, c.z + u.z);
        };
        const CSurveyBearing bearing(m_bSurvey);
        out += bearing.FormatBearing(c, tangent(p1), ", Starting Tangent: ", false, false);
        out += bearing.FormatBearing(c, tangent(p2), ", Ending Tangent: ", false, false);
    }
    out += ", Radius = " + plain(radius) + secondary(radius);
    out += FormatC(", Beginning Angle = %lf", begin * 180 / kPi);
    out += FormatC(", Ending Angle = %lf", end * 180 / kPi);
    return out;
}

std::string CMeasurementText::SegmentLabel(double length, const CEntity* entity) const {
    const double objectScale = entity ? entity->GetCreationScale() : 0.0;
    // Converts from the scale the entity was created at to the page's: 10 at scale 2 on a page of
    // scale 4 reads 5. The last test also keeps the division from zero.
    if (objectScale > 0 && !m_units.usePageScale && m_units.scale != 0)
        length = length * objectScale / m_units.scale;
    if (m_units.IsFeetInches()) return FormatFeetInches(length, 16);
    // The format is itself formatted first: a precision of 2 builds "%0.2lf".
    const std::string format = FormatC("%%0.%dlf", m_nPrecision);
    return FormatC(format.c_str(), length);
}
