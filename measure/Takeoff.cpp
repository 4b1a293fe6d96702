/*
 * Measures a page's entities and writes the results into a grid, section by section. Write runs
 * the sections in a fixed order; the polyline, line and arc sections clear the shared running
 * totals, let a row method write an entity and add to them, and then write a totals row. Lengths
 * and areas are summed in the page's primary linear unit and converted only as a cell is written.
 * Heading, entity and totals cells must be written in the same order under the same options, since
 * only that order puts a value under its heading.
 */
#include "measure/Takeoff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "measure/UnitsOfMeasure.h"
#include "model/document/DocumentHost.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"

namespace measure {

namespace {

constexpr double kPi = 3.1415926535898;
// ResolveSymbolText skips this mark with a literal 6, its length, so the two have to change
// together.
constexpr const char* kQuantitySuffix = " <Qty=";

double Distance(const CVector3& a, const CVector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double Length(const std::vector<CVector3>& p) {
    double total = 0;
    for (size_t i = 1; i < p.size(); ++i) total += Distance(p[i], p[i - 1]);
    return total;
}

// The area enclosed by the points, closed from the last back to the first.
double Area(const std::vector<CVector3>& p) {
    if (p.size() < 3) return 0;
    // The shoelace sum over x and y; z plays no part. For (0,0), (4,0), (4,3) the terms are 0, 12
    // and 0, which gives 6. The winding direction only changes the sign, which fabs drops, and an
    // outline that repeats its first point at the end adds a term of zero.
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const CVector3& a = p[i];
        const CVector3& b = p[(i + 1) % p.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum / 2);
}

// The leading whole number of a text, with an optional sign; 0 without digits.
int LeadingInteger(const std::string& s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    // Held at 2^31 after each digit, so a long run of digits cannot overflow; the clamp below then
    // brings the result within an int.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 31);
    v = negative ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
}

bool Flag(const char* key, int fallback) {
    return GetProfileInt("Info Window", key, fallback) != 0;
}

}  // namespace

// A key missing from the profile takes the default given here: the scale column, the contiguous
// section and the rows for single symbols are off, the rest on. The precision is taken as stored;
// the writer's constructor and Q clamp it to 0 to 15.
CTakeoffOptions CTakeoffOptions::FromSettings() {
    CTakeoffOptions o;
    o.polylineInfo = Flag("Show Polyline Info", 1);
    o.polylineSides = Flag("Show Polyline Sides", 1);
    o.polylinePerimeter = Flag("Show Polyline Perimeter", 1);
    o.polylineArea = Flag("Show Polyline Area", 1);
    o.lineInfo = Flag("Show Line Info", 1);
    o.lineLength = Flag("Show Line Length", 1);
    o.lineRiseRun = Flag("Show Line RiseRun", 1);
    o.lineBearing = Flag("Show Line Bearing", 1);
    o.arcInfo = Flag("Show Arc Info", 1);
    o.arcCircumference = Flag("Show Arc Circumference", 1);
    o.arcRadius = Flag("Show Arc Radius", 1);
    o.arcArea = Flag("Show Arc Area", 1);
    o.symbolInfo = Flag("Show Count Symbol Info", 1);
    o.countItems = Flag("Show Count Items", 0);
    o.showLayer = Flag("Show Layer", 1);
    o.showScale = Flag("Show Scale", 0);
    o.contiguousInfo = Flag("Show Contiguous Info", 0);
    o.precision = GetProfileInt("Info Window", "Precision", 5);
    return o;
}

// For "Valve <Qty=12>" with the description "Gate valve", shown is "Gate valve <Qty=12>", item is
// "Gate valve" and quantity is 12. A name without a description stays as it is, and shown then
// carries no quantity mark. Text without the mark leaves quantity at the type's default.
CSymbolQuantity ResolveSymbolText(const std::string& text, const ITakeoffServices& services) {
    CSymbolQuantity q;
    const size_t p = text.find(kQuantitySuffix);
    const std::string cut = text.substr(0, p);
    const std::string suffix = p == std::string::npos ? std::string() : text.substr(p);
    std::string description;
    q.shown = services.CountingSymbolDescription(cut, description) ? description + suffix : cut;
    q.item = q.shown.substr(0, q.shown.find(kQuantitySuffix));
    // The count belongs to the entity's own text, whatever the symbol list makes of its name.
    if (p != std::string::npos) {
        const size_t from = p + 6;
        // The last character, the closing bracket, is left off before the number is read; the size
        // test keeps that subtraction from wrapping.
        q.quantity = text.size() > from ? LeadingInteger(text.substr(from, text.size() - 1 - from)) : 0;
    }
    return q;
}

double EllipsePerimeter(double rx, double ry) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx + ry == 0) return 0;
    // Ramanujan's approximation. A circle has h = 0 and gives the usual 2 pi r; with one axis at
    // zero h is 1, and half axes 3 and 0 give about 11.995 where the true value is 12.
    const double h = (rx - ry) * (rx - ry) / ((rx + ry) * (rx + ry));
    return M_PI * (rx + ry) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

CTakeoffWriter::CTakeoffWriter(IInfoPane& grid, const CPageNode& page, CTakeoffOptions options,
                               CTakeoffModes modes, const ITakeoffServices& services)
    : m_grid(grid), m_page(page), m_options(options), m_modes(modes), m_services(services) {
    const bool ds = page.GetDsFlag();
    // Secondary columns appear only when the page's flag is set and the unit names differ; length
    // and area are decided apart, so one may have a second column without the other.
    m_sl = ds && page.GetSecondaryLinearUnitName() != page.GetLinearUnitName();
    m_sa = ds && page.GetSecondaryAreaUnitName() != page.GetAreaUnitName();
    m_primaryFI = page.GetLinearUnitName() == "Feet-Inches";
    m_secondaryFI = page.GetSecondaryLinearUnitName() == "Feet-Inches";
    m_quantityFormat = FormatC("%%0.%dlf", std::clamp(m_options.precision, 0, 15));
}

void CTakeoffWriter::Cell(const std::string& text, bool bold, bool scroll) {
    m_grid.SetCell(CString(text), scroll, bold, false, false);
}

void CTakeoffWriter::Label(const std::string& text, bool selected) {
    m_grid.SetCell(CString(text), false, selected, selected, selected);
}

void CTakeoffWriter::NextRow(int n) {
    m_grid.NextRow(n);
}

std::string CTakeoffWriter::Q(double v) const {
    // The same digits as the "%0.Nlf" format, without printf's cost on thousands of cells.
    char buffer[64];
    if (std::isfinite(v)) {
        // With 15 decimals the buffer still holds more than 40 digits before the point. A larger
        // value makes to_chars report an error and, like an infinity or NaN, goes through FormatC
        // instead.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed,
                                             std::clamp(m_options.precision, 0, 15));
        if (ec == std::errc()) return std::string(buffer, end);
    }
    return FormatC(m_quantityFormat.c_str(), v);
}

// In feet and inches the grid shows the text from FeetInches while the export gets v as a plain
// number; other units write just the number. Without a format the number follows the precision
// setting.
void CTakeoffWriter::LengthCell(double v, bool feetInches, const char* format) {
    const std::string number = format ? FormatC(format, v) : Q(v);
    if (feetInches)
        m_grid.SetExportedCell(CString(m_services.FeetInches(v)), CString(number), false);
    else
        Cell(number);
}

void CTakeoffWriter::PrimaryCell(double v, const char* format) {
    LengthCell(v, m_primaryFI, format);
}

void CTakeoffWriter::SecondaryCell(double v, const char* format) {
    LengthCell(v, m_secondaryFI, format);
}

void CTakeoffWriter::UnitHeader(const std::string& prefix, bool secondary) {
    const std::string unit = secondary ? m_page.GetSecondaryLinearUnitName() : m_page.GetLinearUnitName();
    // Feet and inches count in feet: a spreadsheet gets the feet as numbers under a "Feet" heading.
    if (secondary ? m_secondaryFI : m_primaryFI)
        m_grid.SetExportedCell(CString(prefix + unit), CString(prefix + "Feet"), true);
    else
        Cell(prefix + unit, true);
}

void CTakeoffWriter::RiseRunHeader(const std::string& name, bool secondary) {
    if (secondary ? m_secondaryFI : m_primaryFI)
        m_grid.SetExportedCell(CString(name), CString(name + " Feet"), true);
    else
        Cell(name, true);
}

// In spreadsheet mode v is not used: the cell holds a formula over the rows above instead.
void CTakeoffWriter::LengthTotal(double v, bool secondary, int rows) {
    if (m_modes.spreadsheet)
        m_grid.SetFormulaCell(CString(Sum(rows)));
    else if (secondary)
        SecondaryCell(v);
    else
        PrimaryCell(v);
}

void CTakeoffWriter::Total(const std::string& value, int rows) {
    if (m_modes.spreadsheet)
        m_grid.SetFormulaCell(CString(Sum(rows)));
    else
        Cell(value);
}

std::string CTakeoffWriter::Sum(int rows) const {
    // For 3 rows this gives "=sum(R[-3]C:R[-1]C)", the three cells straight above. The entity rows
    // must stand directly over the totals row, and rows must count the rows written, not the
    // entities met.
    return FormatC("=sum(R[%d]C:R[-1]C)", -rows);
}

double CTakeoffWriter::RatioOf(double objectScale) const {
    const double s = m_page.GetScale();
    // An object scale of 20 on a page at scale 10 gives 2. An unset object scale, a page that
    // imposes its own scale, or a page scale that is zero, negative or not finite leaves the
    // measurement as it is.
    if (objectScale > 0 && !m_page.GetUsePageScale() && std::isfinite(s) && s > 0) return objectScale / s;
    return 1.0;
}

std::string CTakeoffWriter::EntityLabel(const CEntity& e) const {
    std::string suffix;
    if (m_options.showLayer) suffix = "-" + (e.GetLayer() ? e.GetLayer()->GetName() : std::string());
    return FormatC("%d%s", e.GetId(), suffix.c_str());
}

// Returns the number of rows written, 0 or 1, which the caller adds up for the range of the sum
// formulas. With fewer than two points nothing is written and no total changes.
int CTakeoffWriter::AddPolylineInfoRow(const std::string& label, const CPointListBlock& points,
                                       double objectScale, bool selected) {
    const int n = points.GetPointCount();
    const int sides = n < 2 ? 0 : n - 1;
    if (sides == 0) return 0;
    const double r = RatioOf(objectScale);
    const double length = Length(points.GetPoints()) * r;
    // A ratio of 2 doubles a length but makes an area four times as large, so the area takes it
    // twice.
    const double area = Area(points.GetPoints()) * r * r;
    // The totals add unrounded values, so the totals row can differ in its last digit from the sum
    // of the rounded rows above it.
    m_nSidesTotal += sides;
    m_dLengthTotal += length;
    m_dAreaTotal += area;
    const double f = m_page.GetPrimarySecondaryConversion();
    Row();
    Label(label, selected);
    if (m_options.polylineSides) Cell(FormatC("%d", sides));
    if (m_options.polylinePerimeter) {
        PrimaryCell(length);
        if (m_sl) SecondaryCell(length * f);
    }
    if (m_options.polylineArea) {
        Cell(Q(area * m_page.GetPrimaryConversion()));
        // f turns a primary length into a secondary one, so an area needs it twice before the
        // secondary area factor applies: with f at 12, an area of 2 becomes 288.
        if (m_sa) Cell(Q(area * m_page.GetSecondaryConversion() * f * f));
    }
    if (m_options.showScale) Cell(Q(objectScale));
    return 1;
}

int CTakeoffWriter::AddLineInfoRow(const std::string& label, const CPointListBlock& points,
                                   double objectScale, bool selected) {
    if (points.GetPointCount() != 2) return 0;
    const CVector3 p1 = points.GetPoint(0), p2 = points.GetPoint(1);
    const double r = RatioOf(objectScale);
    const double length = Distance(p2, p1) * r;
    // Rise and run carry no sign. From (1,2) to (4,6) at equal z, run is 3, rise 4 and length 5; a
    // ratio of 2 makes them 6, 8 and 10.
    const double rise = std::fabs(p2.y - p1.y) * r;
    const double run = std::fabs(p2.x - p1.x) * r;
    m_dLengthTotal += length;
    const double f = m_page.GetPrimarySecondaryConversion();
    Row();
    Label(label, selected);
    if (m_options.lineLength) PrimaryCell(length);
    if (m_options.lineRiseRun) {
        PrimaryCell(rise);
        PrimaryCell(run);
    }
    if (m_sl) {
        if (m_options.lineLength) SecondaryCell(length * f);
        if (m_options.lineRiseRun) {
            SecondaryCell(rise * f);
            SecondaryCell(run * f);
        }
    }
    if (m_options.lineBearing) Cell(m_services.Bearing(p1, p2));
    if (m_modes.coordinates) {
        for (const CVector3& p : {m_services.AdjustPoint(p1), m_services.AdjustPoint(p2)}) {
            Cell(FormatC("%0.4lf", p.x));
            Cell(FormatC("%0.4lf", p.y));
        }
    }
    if (m_options.showScale) Cell(Q(objectScale));
    return 1;
}

int CTakeoffWriter::AddArcInfoRow(const std::string& label, const CEntity& arc, const CArcBlock& block,
                                  double objectScale, bool selected) {
    const CVector3 a = block.GetFirstPoint(), b = block.GetSecondPoint(), c = block.GetThirdPoint();
    double radius = 0, length = 0, area = 0;
    if (block.IsFullCircle()) {
        // Circles and ellipses keep their half axes in the second point, about the centre.
        const double rx = std::fabs(b.x - c.x), ry = std::fabs(b.y - c.y);
        // An ellipse has no single radius, so the larger half axis is reported: half axes 3 and 2
        // give radius 3 and an area of 6 pi.
        radius = std::max(rx, ry);
        length = EllipsePerimeter(rx, ry);
        area = M_PI * rx * ry;
    } else {
        radius = Distance(a, c);
        const double start = std::atan2(a.y - c.y, a.x - c.x);
        const double end = std::atan2(b.y - c.y, b.x - c.x);
        // atan2 yields angles from -pi to pi, so an arc that passes the jump ends at a smaller
        // angle than it starts. From pi/2 to -pi/2 the sweep is -pi/2 + 2 pi - pi/2 = pi. Equal
        // angles count as a whole turn, not as nothing.
        const double sweep = end > start ? end - start : end + 2 * kPi - start;
        length = radius * sweep;
        // The outline is built only when an area column will show it; otherwise area stays 0 here
        // and the area total below is not touched.
        if (m_options.arcArea) {
            CPointListBlock polygon;
            m_services.ArcToPolyline(arc, polygon);
            area = Area(polygon.GetPoints());
        }
    }
    const double r = RatioOf(objectScale);
    length *= r;
    radius *= r;
    area *= r * r;
    m_dLengthTotal += length;
    m_dRadiusTotal += radius;
    const double f = m_page.GetPrimarySecondaryConversion();
    Row();
    Label(label, selected);
    if (m_options.arcCircumference) {
        PrimaryCell(length);
        if (m_sl) SecondaryCell(length * f);
    }
    if (m_options.arcRadius) {
        PrimaryCell(radius);
        if (m_sl) SecondaryCell(radius * f);
    }
    if (m_options.arcArea) {
        m_dAreaTotal += area;
        Cell(Q(area * m_page.GetPrimaryConversion()));
        if (m_sa) Cell(Q(area * m_page.GetSecondaryConversion() * f * f));
    }
    if (m_options.showScale) Cell(Q(objectScale));
    return 1;
}

// Each point takes a row, numbered from 1. Only the first carries the label; the others get an
// empty cell so that number, X and Y stay in their columns.
void CTakeoffWriter::AddCoordinateInfoRows(const std::string& label, const CPointListBlock& points,
                                           bool selected) {
    for (int k = 1; k <= points.GetPointCount(); ++k) {
        const CVector3 p = m_services.AdjustPoint(points.GetPoint(k - 1));
        Row();
        if (k == 1)
            Label(label, selected);
        else
            Cell("");
        Cell(FormatC("%d", k));
        Cell(FormatC("%lf", p.x));
        Cell(FormatC("%lf", p.y));
    }
}

// Adds a name to items the first time it is met, which fixes the order of the item totals. The
// symbol's own row is written only when single items are shown or in spreadsheet mode, where the
// sumif formulas read it. The 1 returned counts the symbol, which equals a written row in the mode
// that uses the count.
int CTakeoffWriter::AddSymbolInfoRow(const std::string& label, const CEntity&, const CTextBlock& text,
                                     std::vector<std::string>& items, bool selected) {
    const CSymbolQuantity q = ResolveSymbolText(text.GetText(), m_services);
    if (std::find(items.begin(), items.end(), q.item) == items.end()) items.push_back(q.item);
    if (m_options.countItems || m_modes.spreadsheet) {
        Row();
        Label(label, selected);
        Cell(q.shown);
        if (m_modes.spreadsheet) {
            Cell(FormatC("%d", q.quantity));
            Cell(q.item);
        }
        if (m_modes.coordinates) {
            const CVector3 p = m_services.AdjustPoint(text.GetAnchor());
            Cell(FormatC("%0.4lf", p.x));
            Cell(FormatC("%0.4lf", p.y));
        }
    }
    return 1;
}

void CTakeoffWriter::AddContiguousBoundaryInfo() {
    CPointListBlock joined;
    // Joins what is selected, not the measured list. With nothing joined the section is left out,
    // heading included.
    const int k = m_services.JoinSelectedEntities(joined);
    if (k == 0) return;
    const double length = Length(joined.GetPoints());
    const double area = Area(joined.GetPoints());
    const double f = m_page.GetPrimarySecondaryConversion();
    NextRow(2);
    Cell("Contiguous Boundary Data", true);
    Row();
    Cell("Segments", true);
    UnitHeader("", false);
    if (m_sl) UnitHeader("", true);
    Cell(m_page.GetAreaUnitName(), true);
    if (m_sa) Cell(m_page.GetSecondaryAreaUnitName(), true);
    Row();
    Cell(FormatC("%d", k));
    PrimaryCell(length, "%lf");
    if (m_sl) SecondaryCell(length * f, "%lf");
    Cell(FormatC("%lf", area * m_page.GetPrimaryConversion()));
    if (m_sa) Cell(FormatC("%lf", area * m_page.GetSecondaryConversion() * f * f));
}

void CTakeoffWriter::WritePolylines(const std::vector<CEntity*>& measured,
                                    const std::function<bool(const CEntity*)>& sel) {
    // The running totals are members shared with the lines and arcs, so a section that did not
    // clear them would start from an earlier one's sums.
    m_nSidesTotal = 0;
    m_dLengthTotal = m_dAreaTotal = m_dRadiusTotal = 0;
    int entities = 0, rows = 0;
    bool heading = false;
    for (CEntity* e : measured) {
        if ((e->GetType() != kPolyline && e->GetType() != kRectangle) || e->GetShapeBlock(false)) continue;
        // This counts what Total Polylines reports, rows only what produced a row. A polyline with
        // a single point raises the first but not the second.
        ++entities;
        if (!heading) {
            heading = true;
            Cell("Polyline", true);
            if (m_options.polylineSides) Cell("Sides", true);
            if (m_options.polylinePerimeter) {
                UnitHeader("", false);
                if (m_sl) UnitHeader("", true);
            }
            if (m_options.polylineArea) {
                Cell(m_page.GetAreaUnitName(), true);
                if (m_sa) Cell(m_page.GetSecondaryAreaUnitName(), true);
            }
            if (m_options.showScale) Cell("Object Scale", true);
        }
        if (auto* points = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock, 1)))
            rows += AddPolylineInfoRow(EntityLabel(*e), *points, e->GetCreationScale(), sel(e));
    }
    // Without rows there are no totals: a sum formula for 0 rows would start at R[0] and take in
    // its own cell.
    if (rows >= 1) {
        const double f = m_page.GetPrimarySecondaryConversion();
        Row();
        Cell("Totals", true);
        if (m_options.polylineSides) Total(FormatC("%d", m_nSidesTotal), rows);
        if (m_options.polylinePerimeter) {
            LengthTotal(m_dLengthTotal, false, rows);
            if (m_sl) LengthTotal(m_dLengthTotal * f, true, rows);
        }
        if (m_options.polylineArea) {
            Total(Q(m_dAreaTotal * m_page.GetPrimaryConversion()), rows);
            if (m_sa) Total(Q(m_dAreaTotal * m_page.GetSecondaryConversion() * f * f), rows);
        }
        Row();
        Cell("Total Polylines", true);
        Cell(FormatC("%d", entities));
    }
    if (m_modes.coordinates) {
        bool block = false;
        for (CEntity* e : measured) {
            if (e->GetType() != kPolyline && e->GetType() != kRectangle) continue;
            if (!block) {
                block = true;
                NextRow(2);
                for (const char* h : {"Polyline", "Coordinate", "X", "Y"}) Cell(h, true);
            }
            if (auto* points = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock, 1)))
                AddCoordinateInfoRows(FormatC("%d", e->GetId()), *points, false);
        }
        // Whenever a heading was written the coordinate table exists too, as its test of the
        // entities is the wider one, so the gap after it serves for both.
        if (block) NextRow(2);
    } else if (heading) {
        NextRow(2);
    }
}

void CTakeoffWriter::WriteLines(const std::vector<CEntity*>& measured,
                                const std::function<bool(const CEntity*)>& sel) {
    m_nSidesTotal = 0;
    m_dLengthTotal = m_dAreaTotal = m_dRadiusTotal = 0;
    int entities = 0, rows = 0;
    bool heading = false;
    for (CEntity* e : measured) {
        if (e->GetType() != kLine || e->GetShapeBlock(false)) continue;
        ++entities;
        if (!heading) {
            heading = true;
            Cell("Line", true);
            if (m_options.lineLength) UnitHeader("", false);
            if (m_options.lineRiseRun) {
                RiseRunHeader("Rise", false);
                RiseRunHeader("Run", false);
            }
            if (m_sl) {
                if (m_options.lineLength) UnitHeader("", true);
                if (m_options.lineRiseRun) {
                    RiseRunHeader("Rise", true);
                    RiseRunHeader("Run", true);
                }
            }
            if (m_options.lineBearing) Cell(m_modes.survey ? "Bearing" : "Azimuth", true);
            if (m_modes.coordinates)
                for (const char* h : {"X1", "Y1", "X2", "Y2"}) Cell(h, true);
            if (m_options.showScale) Cell("Object Scale", true);
        }
        if (auto* points = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock, 1)))
            rows += AddLineInfoRow(EntityLabel(*e), *points, e->GetCreationScale(), sel(e));
    }
    if (rows >= 1) {
        const bool s = m_modes.spreadsheet;
        Row();
        Cell("Totals", true, !s);
        if (m_options.lineLength) {
            LengthTotal(m_dLengthTotal, false, rows);
            // Rise and run get no totals. The two empty cells stand under them so that the
            // secondary length lands in its own column; without a secondary unit nothing follows
            // and they are not needed.
            if (m_sl) {
                if (m_options.lineRiseRun) {
                    Cell("");
                    Cell("");
                }
                LengthTotal(m_dLengthTotal * m_page.GetPrimarySecondaryConversion(), true, rows);
            }
        }
        Row();
        Cell("Total Lines", true);
        Cell(FormatC("%d", entities));
    }
    if (heading) NextRow(2);
}

void CTakeoffWriter::WriteArcs(const std::vector<CEntity*>& measured,
                               const std::function<bool(const CEntity*)>& sel) {
    m_nSidesTotal = 0;
    m_dLengthTotal = m_dAreaTotal = m_dRadiusTotal = 0;
    int entities = 0, rows = 0;
    bool heading = false;
    for (CEntity* e : measured) {
        if (e->GetType() != kArc || e->GetShapeBlock(false)) continue;
        ++entities;
        if (!heading) {
            heading = true;
            Cell("Arc", true);
            if (m_options.arcCircumference) {
                UnitHeader("Circ. ", false);
                if (m_sl) UnitHeader("Circ. ", true);
            }
            if (m_options.arcRadius) {
                UnitHeader("Radius ", false);
                if (m_sl) UnitHeader("Radius ", true);
            }
            if (m_options.arcArea) {
                Cell(m_page.GetAreaUnitName(), true);
                if (m_sa) Cell(m_page.GetSecondaryAreaUnitName(), true);
            }
            if (m_options.showScale) Cell("Object Scale", true);
        }
        // An arc entity without an arc block still counts in Total Arcs but adds no row and
        // nothing to the sums.
        if (auto* block = dynamic_cast<CArcBlock*>(e->GetBlock(kArcBlock, 1)))
            rows += AddArcInfoRow(EntityLabel(*e), *e, *block, e->GetCreationScale(), sel(e));
    }
    if (rows >= 1) {
        const double f = m_page.GetPrimarySecondaryConversion();
        Row();
        Cell("Totals", true);
        if (m_options.arcCircumference) {
            LengthTotal(m_dLengthTotal, false, rows);
            if (m_sl) LengthTotal(m_dLengthTotal * f, true, rows);
        }
        if (m_options.arcRadius) {
            LengthTotal(m_dRadiusTotal, false, rows);
            if (m_sl) LengthTotal(m_dRadiusTotal * f, true, rows);
        }
        if (m_options.arcArea) {
            Total(Q(m_dAreaTotal * m_page.GetPrimaryConversion()), rows);
            if (m_sa) Total(Q(m_dAreaTotal * m_page.GetSecondaryConversion() * f * f), rows);
        }
        Row();
        Cell("Total Arcs", true);
        Cell(FormatC("%d", entities));
    }
    if (heading) NextRow(2);
}

void CTakeoffWriter::WriteSymbols(const std::vector<CEntity*>& measured,
                                  const std::function<bool(const CEntity*)>& sel) {
    std::vector<std::string> items;
    int rows = 0;
    bool heading = false;
    for (CEntity* e : measured) {
        if (e->GetType() != kSymbol) continue;
        if (!heading) {
            heading = true;
            Cell("Item", true);
            Cell("Symbol", true);
            if (m_modes.spreadsheet) {
                Cell("Quantity", true);
                Cell("Symbol", true);
            }
            if (m_modes.coordinates) {
                Cell("X", true);
                Cell("Y", true);
            }
        }
        if (auto* text = dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock, 1)))
            rows += AddSymbolInfoRow(EntityLabel(*e), *e, *text, items, sel(e));
    }
    // Every item's sum in one pass over the symbols, not one pass per item.
    std::vector<int> sums(items.size(), 0);
    for (CEntity* e : measured) {
        if (e->GetType() != kSymbol) continue;
        auto* text = dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock, 1));
        if (!text) continue;
        // Resolved as in AddSymbolInfoRow, so each name matches an entry the first loop put in
        // items.
        const CSymbolQuantity q = ResolveSymbolText(text->GetText(), m_services);
        const auto it = std::find(items.begin(), items.end(), q.item);
        if (it != items.end()) sums[size_t(it - items.begin())] += q.quantity;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& name = items[i];
        Row();
        Cell(name + " Total", true);
        Cell(FormatC("%d", sums[i]), false, true);
        if (m_modes.spreadsheet && rows >= 1) {
            std::string quoted;
            // A quote inside a formula's text is written twice; a name such as 3" pipe would
            // otherwise end the text early.
            for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            // Each item row stands one lower than the one before, so its offsets reach one further
            // up to hit the same symbol rows. With 4 symbols, item 0 covers R[-4] to R[-1] and
            // item 1 covers R[-5] to R[-2]. The formula is the third cell of its row, so C is the
            // quantity column and C[1] the item name beside it.
            const int a = -(rows + int(i)), b = -(int(i) + 1);
            m_grid.SetFormulaCell(CString(
                FormatC("=sumif(R[%d]C[1]:R[%d]C[1],\"%s\",R[%d]C:R[%d]C)", a, b, quoted.c_str(), a, b)));
        }
    }
    if (heading) NextRow(2);
}

void CTakeoffWriter::Write(const std::vector<CEntity*>& measured,
                           const std::function<bool(const CEntity*)>& isSelected) {
    // An empty list writes nothing at all, not even the contiguous boundary, which is built from
    // the selection.
    if (measured.empty()) return;
    // A section's heading starts in the current row, so the NextRow(2) that ends the section
    // before it is what keeps the two apart.
    if (m_options.polylineInfo) WritePolylines(measured, isSelected);
    if (m_options.lineInfo) WriteLines(measured, isSelected);
    if (m_options.arcInfo) WriteArcs(measured, isSelected);
    if (m_options.symbolInfo) WriteSymbols(measured, isSelected);
    if (m_options.contiguousInfo) AddContiguousBoundaryInfo();
}

}  // namespace measure
