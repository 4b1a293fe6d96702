// Arcs, circles and ellipses as polylines, their drawing, three-point arcs and regular polygons.

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/DrawMath.h"
#include "view/EntityDraw.h"

using namespace drawmath;

namespace {

constexpr double kTwoPi = kPi + kPi;
// However fine the tolerance, a curve never takes more chords than this.
constexpr int kMaxArcSegments = 20000;

// Appends the points of a sweep that starts at angle a0, in radians, and returns how many were
// added. A count of 1 or more fixes the number of chords; otherwise the step decides. A sweep of
// pi/2 with a step of 0.1 gives 15.7, so 16 chords and 17 points.
int EmitArc(CPointListBlock& list, double step, const CVector3& c, double rx, double ry, double a0,
            double sweep, int count) {
    // A negative or non-finite sweep adds nothing, so callers must bring the end angle past the
    // start first.
    if (!std::isfinite(sweep) || !std::isfinite(a0) || sweep < 0) return 0;
    int n = 0;
    if (count >= 1) {
        n = std::min(count, kMaxArcSegments);
    } else {
        const double segments = sweep / step;
        // The limit is applied before the cast, because converting a non-finite or too large
        // double to int is undefined.
        n = std::isfinite(segments) ? static_cast<int>(std::min(segments, double(kMaxArcSegments - 1))) + 1
                                    : 1;
    }
    const double d = sweep / n;
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + d * i;
        list.AddPoint(CVector3(c.x + std::cos(t) * rx, c.y + std::sin(t) * ry, 0));
    }
    return n + 1;
}

double PageScaleOf(CDrawHost& host) {
    CPageNode* page = host.CurrentPage();
    return page ? page->GetScale() : 1.0;
}

}  // namespace

// The largest angle whose chord stays within k * t of a circle of radius r, from r * (1 - cos(step
// / 2)) = k * t. With r = 1 and k * t = 0.01 the step is about 0.283, which makes 23 chords for a
// full turn.
double ArcStepAngle(double r, double t, double k) {
    if (r == 0) return kTwoPi / 3;
    const double step = 2 * std::acos(1 - k * t / r);
    // The negated test also catches the NaN that acos returns when k * t exceeds 2r. A step of
    // zero would make the chord count infinite, so it too falls back to a third of a turn.
    if (!(step <= kTwoPi / 3) || step <= 0) return kTwoPi / 3;
    return step;
}

// The third point is the centre. For a full circle the second point's offset from it holds the two
// semi-axes; for an arc the first point sets the radius and start angle, and the second gives only
// the end direction.
int ArcToPolylineWithCount(const CArcBlock& arc, CPointListBlock& list, double pageScale, int count) {
    const CVector3 c = arc.GetThirdPoint();
    if (arc.IsFullCircle()) {
        const double rx = arc.GetSecondPoint().x - c.x, ry = arc.GetSecondPoint().y - c.y;
        // A turned or mirrored ellipse can hold negative semi-axes: the step follows the larger size.
        const double r = std::max(std::abs(rx), std::abs(ry));
        return EmitArc(list, ArcStepAngle(r, arc.GetTolerance(), pageScale), c, rx, ry, 0, kTwoPi, count);
    }
    const CVector3 s = arc.GetFirstPoint(), e = arc.GetSecondPoint();
    const double r = (s - c).Length();
    const double a0 = std::atan2(s.y - c.y, s.x - c.x);
    double a1 = std::atan2(e.y - c.y, e.x - c.x);
    // Ends that coincide, measured against the radius, mean a whole turn; otherwise the sweep
    // would be about zero.
    if (r != 0 && (e - s).Length() / r < 1e-6) a1 = a0 + kTwoPi;
    // atan2 jumps at 180 degrees: from 170 to -170 the end becomes 190, a sweep of 20.
    if (a1 < a0) a1 += kTwoPi;
    return EmitArc(list, ArcStepAngle(r, arc.GetTolerance(), pageScale), c, r, r, a0, a1 - a0, count);
}

// Angles are in radians. Only one turn is added, so an end more than a turn below the start still
// gives a negative sweep and no points.
int ArcParamsToPolyline(CPointListBlock& list, double pageScale, const CVector3& centre, double radius,
                        double start, double end, double tolerance) {
    if (end < start) end += kTwoPi;
    return EmitArc(list, ArcStepAngle(radius, tolerance, pageScale), centre, radius, radius, start,
                   end - start, 0);
}

void DrawArcBlock(CArcBlock& block, CDC* dc, CDrawHost& host) {
    CEntity* e = block.GetEntity();
    CLayer* layer = e ? e->GetLayer() : nullptr;
    // The layer's attributes are written into the block itself and stay there after drawing. This
    // happens before the test of dc, so a call with a null dc still updates the block.
    if (host.synchronize && layer && !layer->HasPassword() && !e->IsHotspotNoteOrAttachment()) {
        int stroke = layer->GetColorAttribute(kAttrLineColor);
        if (layer->GetFlagAttribute(kAttrUnderForeground)) stroke |= 0x8000000;
        block.SetStrokeColor(stroke);
        block.SetFillColor(layer->GetColorAttribute(kAttrFillColor));
        block.SetStroked(layer->GetFlagAttribute(kAttrDrawLines));
        block.SetFilled(layer->GetFlagAttribute(kAttrFill));
        block.SetStrokeWidth(-std::abs(layer->GetStyleAttribute(kAttrLineWidth)));
        block.SetStyleWord(layer->GetStyleAttribute(kAttrLineStyle));
    }
    if (!dc) return;
    const int mode = block.GetDrawCode();
    if (block.GetStrokeColor() < 0 && mode != -2 && mode != -4 &&
        static_cast<COLORREF>(mode) != host.background) {
        // The raised round button of a round hotspot.
        const CPoint c = host.PageToWindow(block.GetThirdPoint());
        const CPoint f = host.PageToWindow(block.GetFirstPoint());
        const int R = static_cast<int>(std::hypot(double(f.x - c.x), double(f.y - c.y)));
        const CRect q(c.x - R, c.y - R, c.x + R, c.y + R);
        // Draws one ring, inset by d, as two half pies split along the diagonal: one colour for
        // the upper left, the other for the lower right. Two rings, light above and dark below,
        // give the raised edge.
        auto pie = [&](int d, COLORREF upper, COLORREF lower) {
            const CRect b(q.left + d, q.top + d, q.right - d, q.bottom - d);
            const CPoint ur(b.right, b.top), ll(b.left, b.bottom);
            dc->SelectObject(CPen(PS_SOLID, 1, upper));
            dc->Pie(b.left, b.top, b.right, b.bottom, ur, ll);
            dc->SelectObject(CPen(PS_SOLID, 1, lower));
            dc->Pie(b.left, b.top, b.right, b.bottom, ll, ur);
        };
        dc->SaveDC();
        dc->SelectObject(CBrush::Null());
        pie(1, 0xFFFFFF, 0x3F3F3F);
        pie(2, 0xDFDFDF, 0x7F7F7F);
        dc->SelectObject(CBrush(0xBFBFBF));
        dc->SelectObject(CPen(PS_SOLID, 1, 0xBFBFBF));
        // The grey face goes on last, so it covers the diagonal lines that the pies leave across
        // the middle.
        dc->Ellipse(q.left + 3, q.top + 3, q.right - 3, q.bottom - 3);
        dc->RestoreDC(-1);
        return;
    }
    {
        // A curve wholly outside the window is not tessellated.
        const CVector3 c = block.GetThirdPoint();
        const double r = block.IsFullCircle() ? std::max(std::abs(block.GetSecondPoint().x - c.x),
                                                         std::abs(block.GetSecondPoint().y - c.y))
                                              : (block.GetFirstPoint() - c).Length();
        // For a partial arc this is the box of its whole circle, so the test may keep an arc that
        // is out of sight but does not drop one for its missing part.
        if (!MayShow(host,
                     {host.PageToWindow(CVector3(c.x - r, c.y - r)),
                      host.PageToWindow(CVector3(c.x + r, c.y + r))},
                     8))
            return;
    }
    CPointListBlock temp;
    ArcToPolylineWithCount(block, temp, PageScaleOf(host), 0);
    temp.SetStrokeColor(block.GetStrokeColor());
    temp.SetStyleWord(block.GetStyleWord());
    temp.SetStrokeWidth(block.GetStrokeWidth());
    temp.SetStroked(block.IsStroked());
    temp.SetFilled(block.GetFill());
    temp.SetFillColor(block.GetFillColor());
    temp.SetDrawCode(mode);
    temp.SetEntity(e);
    std::vector<CPoint> pts;
    const std::vector<CVector3>& points = std::as_const(temp).GetPoints();
    pts.reserve(points.size());
    for (const CVector3& p : points) pts.push_back(host.PageToWindow(p));
    // When printing, a single point beyond 65535 drops the whole curve.
    if (dc->IsPrinting() &&
        std::any_of(pts.begin(), pts.end(), [](CPoint p) { return p.x > 65535 || p.y > 65535; }))
        return;
    DrawPointListShape(temp, pts, dc, host);
}

// The centre is where the perpendicular bisectors of p1-p2 and p2-p3 meet. For (1,0), (0,1),
// (-1,0) that is (0,0).
bool SetArcFromThreePoints(CArcBlock& arc, const CVector3& p1, const CVector3& p2, const CVector3& p3) {
    arc.SetFirstPoint(p1);
    arc.SetSecondPoint(p3);
    const CVector3 m1 = p1 + (p2 - p1) * 0.5, m2 = p2 + (p3 - p2) * 0.5;
    const CVector3 n1 = TurnLeft((p2 - p1).Normalize()), n2 = TurnLeft((p3 - p2).Normalize());
    const double c = Dot(n1, n2);
    // Parallel bisectors never meet, and c * c - 1 would divide by zero below. On this return the
    // end points are already set but the centre is not.
    if (std::abs(std::abs(c) - 1) < 1e-9) return false;
    const double t = Dot(m2 - m1, n2 * c - n1) / (c * c - 1);
    const double u = Dot(m1 - m2, n1 * c - n2) / (c * c - 1);
    const CVector3 centre = ((m1 + n1 * t) + (m2 + n2 * u)) * 0.5;
    arc.SetThirdPoint(centre);
    const double a0 = std::atan2(p1.y - centre.y, p1.x - centre.x);
    double a1 = std::atan2(p3.y - centre.y, p3.x - centre.x);
    double am = std::atan2(p2.y - centre.y, p2.x - centre.x);
    if (a1 < a0) a1 += kTwoPi;
    if (am < a0) am += kTwoPi;
    // Arcs run from the first point to the second by increasing angle. If p2 is not on that way
    // round, the ends are swapped: with p1 at 0, p3 at 180 and p2 at 270 degrees, the arc must
    // start at p3.
    if (am > a1) {
        arc.SetFirstPoint(p3);
        arc.SetSecondPoint(p1);
    }
    return true;
}

void BuildRegularPolygon(CPointListBlock& list, const CVector3& c, const CVector3& q, double r, int n,
                         bool flatBottom) {
    if (n < 3) return;
    if (!(r > 0)) r = (q - c).Length();
    // A flat bottom centres an edge on 270 degrees: for n = 4 the corners start at 315 and end at
    // 225. The point q then has no say in the direction.
    const double start = flatBottom ? (180.0 / n + 270) * kPi / 180 : std::atan2(q.y - c.y, q.x - c.x);
    const double step = kTwoPi / n;
    if (list.GetPointCount() < n + 1) list.SetPointCount(n + 1);
    for (int i = 0; i < n; ++i)
        list.SetPoint(i, c.x + r * std::cos(start + step * i), c.y + r * std::sin(start + step * i), 0);
    const CVector3 first = list.GetPoint(0);
    // The first corner is repeated exactly as point n, which closes the outline without a rounding
    // gap.
    list.SetPoint(n, first.x, first.y, first.z);
}
