// Cloud borders: scalloped outlines generated around lines, rectangles, arcs and texts.

#include <algorithm>
#include <cmath>

#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "view/DrawMath.h"
#include "view/EntityDraw.h"
#include "view/PointGeometry.h"

using namespace drawmath;

namespace {

// The three style words that mean a scalloped border; SetEntityLineStyle sends these to
// UpdateEntityBorder, and any other style removes a border instead.
bool IsCloudStyle(int s) {
    return s == 5 || s == 6 || s == 7;
}

// Even-odd test: counts the edges met by a ray from p towards larger x. An edge counts only if its
// ends lie on different sides of p.y, so horizontal edges drop out before the division, and a
// corner shared by two edges is not counted twice.
bool Inside(const std::vector<CVector3>& poly, const CVector3& p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const CVector3 &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Counter-clockwise from the x axis, 0 to 2 pi.
double Direction(const CVector3& from, const CVector3& to) {
    // atan2 gives values down to -pi, so a direction straight down, -pi/2, comes out as 3 pi/2.
    double a = std::atan2(to.y - from.y, to.x - from.x);
    if (a < 0) a += kPi + kPi;
    return a;
}

// The point list blocks of an entity in order; an arrow block (a polyline's or a sketch's points, drawn
// markup keeps them so) counts among them.
CPointListBlock* NthPointList(CEntity* e, int n) {
    // n counts from 1, in block order. A missing block gives null, which callers test for.
    return dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock, n));
}

}  // namespace

bool CircleIntersection(const CVector3& a, double ra, const CVector3& b, double rb, CVector3& p,
                        CVector3& q) {
    const double d = (b - a).Length();
    // Equal centres have no single pair of crossings.
    if (d == 0 || ra <= 0 || d > ra + rb || d < std::abs(ra - rb)) return false;
    const CVector3 u = (b - a) * (1.0 / d);
    const CVector3 n(u.y, -u.x, 0);
    const double c = (d * d + ra * ra - rb * rb) / (2 * ra * d);
    // For touching circles rounding can push c slightly past 1; the clamp keeps the square root
    // from giving NaN.
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    p = a + u * (ra * c) + n * (ra * s);
    q = a + u * (ra * c) - n * (ra * s);
    return true;
}

// Places circles of one radius R along the outline and joins the arcs between their outer
// crossings. The outline should end on its first point, because the corner test and the ring of
// centres both wrap around. Returns the number of border points; 0 means nothing was built, and
// the old points are gone by then.
int BuildCloudOutline(const std::vector<CVector3>& pts, CPointListBlock& border,
                      const std::function<double(double)>& radiusFor, double pageScale, bool merge) {
    border.GetPoints().clear();
    const int m = static_cast<int>(pts.size());
    if (m < 2) return 0;
    double total = 0;
    for (int i = 0; i + 1 < m; ++i) total += (pts[size_t(i + 1)] - pts[size_t(i)]).Length();
    // The mean segment length, from which radiusFor derives the radius. A single segment is given
    // as 1 whatever its length.
    const double L = m - 1 < 2 ? 1 : total / (m - 1);
    if (L == 0) return 0;
    const double R = radiusFor(L);
    if (!(R > 0) || !std::isfinite(R)) return 0;
    // The sign of the summed cross products at the corners tells which way the outline runs; the
    // block after the loop adds the corner where the last segment meets the first.
    double turn = 0;
    for (int i = 0; i + 2 < m; ++i) {
        const CVector3 e1 = pts[size_t(i + 1)] - pts[size_t(i)], e2 = pts[size_t(i + 2)] - pts[size_t(i + 1)];
        turn += e1.x * e2.y - e1.y * e2.x;
    }
    if (m >= 3) {
        const CVector3 e1 = pts[size_t(m - 1)] - pts[size_t(m - 2)], e2 = pts[1] - pts[0];
        turn += e1.x * e2.y - e1.y * e2.x;
    }
    const bool clockwise = turn < 0;

    std::vector<CVector3> centres;
    for (int i = 0; i < m - 1;) {
        int j = i + 1;
        // Short segments are joined until the chord reaches R / 2 or the points run out, so a
        // finely divided curve does not get a circle at every point.
        if (merge)
            while ((pts[size_t(j)] - pts[size_t(i)]).Length() < R / 2 && j != m - 1) ++j;
        const CVector3 chord = pts[size_t(j)] - pts[size_t(i)];
        const double d = chord.Length();
        if (d > 0) {
            // Steps are about 1.35 R, with at least two to a chord. For d = 10 and R = 1 the
            // quotient 7.4 gives 7 steps of 1.43. With three or more steps the spacing stays below
            // 1.8 R, so neighbouring circles on a chord cross.
            int k = static_cast<int>(d / R / 1.35);
            if (k < 3) k = 2;
            const CVector3 dir = chord * (1.0 / d);
            for (int t = 0; t < k; ++t) {
                // t stops short of the chord's end, which is the start of the next chord and would
                // otherwise be placed twice.
                const CVector3 c = pts[size_t(i)] + dir * (d / k * t);
                if (centres.empty() || (c - centres.back()).Length() > 0) centres.push_back(c);
            }
        }
        i = j;
    }
    while (centres.size() > 1 && (centres.front() - centres.back()).Length() == 0) centres.pop_back();
    const int n = static_cast<int>(centres.size());
    if (n < 2) return 0;
    // Radii below 0.2 use the 0.002 floor, so tiny bumps are not split ever finer. A page scale of
    // 0 is taken as 1 to avoid the division by zero.
    const double tolerance = std::max(R * 0.01, 0.002) / (pageScale != 0 ? pageScale : 1.0);
    for (int v = 0; v < n; ++v) {
        // A clockwise outline is visited backwards, so the bumps follow one another
        // counter-clockwise in either case.
        const int i = clockwise ? n - 1 - v : v;
        const CVector3& c = centres[size_t(i)];
        // Neighbours in the order of the visit.
        const int step = clockwise ? -1 : 1;
        // Adding n before the remainder keeps the index from going negative at the ends of the
        // ring.
        const CVector3& prev = centres[size_t((i - step + n) % n)];
        const CVector3& next = centres[size_t((i + step + n) % n)];
        CVector3 p, q;
        if (!CircleIntersection(c, R, prev, R, p, q)) continue;
        const bool pin = Inside(pts, p), qin = Inside(pts, q);
        // The arc must start at the crossing outside the outline, so that the bump points
        // outwards. A line closed back on itself encloses nothing and its turn is 0: then q here
        // and p for the end both lie right of the travel, which puts bumps along both sides.
        const CVector3 s = pin ? q : qin ? p : (clockwise ? p : q);
        if (!CircleIntersection(c, R, next, R, p, q)) continue;
        const bool pin2 = Inside(pts, p), qin2 = Inside(pts, q);
        const CVector3 e = pin2 ? q : qin2 ? p : (clockwise ? q : p);
        // Starting 0.2 radians early carries the arc a little past the crossing with the previous
        // circle. The start angle can therefore be as low as -0.2.
        ArcParamsToPolyline(border, pageScale, c, R, Direction(c, s) - 0.2, Direction(c, e), tolerance);
    }
    return border.GetPointCount();
}

// Builds, refreshes or removes the border block of an entity, copying colours and width from its
// main block each time. A style of -5 keeps the border's present cloud style, or takes 6 if it has
// none. Returns the border's point count, and 0 after a removal or when there is nothing to do.
int UpdateEntityBorder(CEntity* entity, double fluff, CDrawHost& host, bool create, bool remove, int style) {
    if (!entity) return 0;
    const int type = entity->GetType();
    CEntityBlock* main = nullptr;
    CPointListBlock* border = nullptr;
    switch (type) {
        case kLine:
        case kPolyline:
        case kRectangle:
        case kSketch:
            // Here the first point list is the shape itself and the border is the second; arcs and
            // texts keep their shape in another kind of block, so their first point list is the
            // border.
            main = NthPointList(entity, 1);
            border = NthPointList(entity, 2);
            break;
        case kArc:
            main = entity->GetBlock(kArcBlock);
            border = NthPointList(entity, 1);
            break;
        case kText:
            main = entity->GetBlock(kTextBlock);
            border = NthPointList(entity, 1);
            break;
        case kArrow:
            main = entity->GetBlock(kTextBlock);
            border = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock, 3));
            break;
        default:
            return 0;
    }
    if (!main) return 0;
    if (!border) {
        if (!create) return 0;
        border = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
        border->SetStyleWord(style == -5 ? 6 : style);
    } else if (remove) {
        entity->DeleteBlock(border);
        // Takes back the -2 that the refresh below puts on the main block while a border stands in
        // for its line.
        if (auto* list = dynamic_cast<CPointListBlock*>(main)) list->SetStyleWord(0);
        if (auto* arc = dynamic_cast<CArcBlock*>(main)) arc->SetStyleWord(0);
        return 0;
    }
    const int useStyle =
        style == -5 ? (IsCloudStyle(border->GetStyleWord()) ? border->GetStyleWord() : 6) : style;
    border->SetDrawCode(-1);
    border->SetEntity(entity);
    std::vector<CVector3> outline;
    // The frame of a text has few, meaningful corners, so its segments are not joined.
    bool merge = type != kText && type != kArrow;
    double base = fluff;
    if (auto* list = dynamic_cast<CPointListBlock*>(main)) {
        border->SetStrokeColor(list->GetStrokeColor());
        border->SetFillColor(list->GetFillColor());
        border->SetFilled(list->GetFill());
        border->SetStrokeWidth(list->GetStrokeWidth());
        // SetEntityLineStyle reads -2 as a sign that the entity has a border.
        list->SetStyleWord(-2);
        outline = list->GetPoints();
        if (!outline.empty() && outline.back() != outline.front()) outline.push_back(outline.front());
    } else if (auto* arc = dynamic_cast<CArcBlock*>(main)) {
        border->SetStrokeColor(arc->GetStrokeColor());
        border->SetFillColor(arc->GetFillColor());
        border->SetFilled(arc->GetFill());
        border->SetStrokeWidth(arc->GetStrokeWidth());
        arc->SetStyleWord(-2);
        CPointListBlock tmp;
        CPageNode* page = host.CurrentPage();
        const double sweep = arc->IsFullCircle() ? kPi + kPi : arc->GetSweepAngle();
        // The count grows with the sweep: a full circle gives 12, a quarter circle 3, and a very
        // small arc still 1.
        ArcToPolylineWithCount(*arc, tmp, page ? page->GetScale() : 1.0,
                               std::max(1, static_cast<int>(2 * sweep)));
        outline = tmp.GetPoints();
        // An end within 1e-9 of the start is replaced by an exact copy of it; an open arc is
        // closed by its chord.
        if (outline.size() > 1 && (outline.back() - outline.front()).Length() < 1e-9) outline.pop_back();
        if (!outline.empty()) outline.push_back(outline.front());
        base = fluff * 2;
    } else if (auto* text = dynamic_cast<CTextBlock*>(main)) {
        const unsigned bg = static_cast<unsigned>(text->GetBackgroundColor());
        if (type == kArrow) {
            if (auto* outlineBlock = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock, 2))) {
                border->SetStrokeColor(outlineBlock->GetStrokeColor());
                border->SetStrokeWidth(outlineBlock->GetStrokeWidth());
            }
        } else {
            border->SetStrokeColor(text->GetForegroundColor());
            border->SetStrokeWidth(-2.0);
        }
        // The low 24 bits are the colour; bit 0x40000000 in the same word turns the fill off.
        border->SetFillColor(static_cast<int>(bg & 0xFFFFFF));
        border->SetFilled(!(bg & 0x40000000u));
        // The layout has to come before the frame is read on the next line.
        LayOutTextEntity(*text, host);
        outline.assign(text->GetFrame(), text->GetFrame() + 5);
    }
    border->SetStyleWord(useStyle);
    // The entity's own page decides the scale and resolution; the host's current page serves only
    // an entity without a layer.
    CPageNode* page = entity->GetLayer() ? entity->GetLayer()->GetPage() : host.CurrentPage();
    const double pageScale = page ? page->GetScale() : 1.0;
    const double resolution = page && page->GetImageResolution() > 0 ? page->GetImageResolution() : 200;
    return BuildCloudOutline(
        outline, *border,
        [&](double L) { return ComputeCloudFluffRadius(pageScale, resolution, base, useStyle, L); },
        pageScale, merge);
}

// Cloud styles return the border's point count. Otherwise 0 means handled, -2 a text without a
// border, and -3 no entity or a type that takes no line style.
int SetEntityLineStyle(CEntity* entity, double fluff, CDrawHost& host, int style) {
    if (!entity) return -3;
    const int type = entity->GetType();
    const bool lineLike = type == kPolyline || type == kLine || type == kSketch || type == kRectangle;
    CPointListBlock* first = NthPointList(entity, 1);
    const bool bordered =
        std::any_of(entity->GetBlocks().begin(), entity->GetBlocks().end(), [](const auto& b) {
            auto* p = dynamic_cast<const CPointListBlock*>(b.get());
            return p && (IsCloudStyle(p->GetStyleWord()) || p->GetStyleWord() == -2);
        });
    // Style -1 needs at least three points; a two-point line gets 0 instead.
    auto penStyle = [&](CPointListBlock* list) {
        return style == -1 && list && list->GetPointCount() < 3 ? 0 : style;
    };
    if (IsCloudStyle(style)) return UpdateEntityBorder(entity, fluff, host, true, false, style);
    if (!bordered) {
        if (lineLike && first) {
            first->SetStyleWord(penStyle(first));
            return 0;
        }
        if (type == kArc) {
            if (auto* arc = dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock))) arc->SetStyleWord(style);
            return 0;
        }
        return type == kText ? -2 : -3;
    }
    if (lineLike) {
        // The border goes first, then the shape's own style replaces the -2 mark.
        if (CPointListBlock* second = NthPointList(entity, 2)) entity->DeleteBlock(second);
        if (first) first->SetStyleWord(penStyle(first));
    } else if (type == kText) {
        if (first) entity->DeleteBlock(first);
    } else if (type == kArc) {
        if (first) entity->DeleteBlock(first);
        if (auto* arc = dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock))) arc->SetStyleWord(style);
    }
    return 0;
}
