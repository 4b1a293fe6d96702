/*
 * Measures and edits point lists and arc blocks, changing the blocks' own points in place.
 * SegmentLength is the base of both the polyline length and the cloud radius. Rectangles are five
 * points running lower-left, upper-left, upper-right, lower-right and lower-left again; Normalise
 * sets up that order, and MoveRectCorner relies on neighbouring indices being neighbouring
 * corners.
 */
#include "view/PointGeometry.h"

#include <cmath>
#include <vector>

#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "view/TW2View1.h"

namespace {
double Distance(const CVector3& a, const CVector3& b) {
    return CVector3(a.x - b.x, a.y - b.y, a.z - b.z).Length();
}

// Replaces the points by their bounding box, so it doesn't matter in which order or orientation
// the corners arrive. Needs at least five points, and sets z to 0.
void Normalise(std::vector<CVector3>& p) {
    double xl = p[0].x, xh = p[0].x, yl = p[0].y, yh = p[0].y;
    for (const CVector3& v : p) {
        xl = std::min(xl, v.x), xh = std::max(xh, v.x);
        yl = std::min(yl, v.y), yh = std::max(yh, v.y);
    }
    p[0] = CVector3(xl, yl, 0);
    p[1] = CVector3(xl, yh, 0);
    p[2] = CVector3(xh, yh, 0);
    p[3] = CVector3(xh, yl, 0);
    p[4] = p[0];
}
}  // namespace

double PolylineArea(const CPointListBlock& list, bool closeThrough, const CVector3& extra) {
    const std::vector<CVector3>& p = list.GetPoints();
    const size_t n = p.size();
    if (n == 0) return 0;
    double sum = 0;
    // Shoelace sum in x and y. The square (0,0), (0,2), (2,2), (2,0) adds up to -8, hence an area
    // of 4; the sign only tells the direction. A list that already repeats its first point gets a
    // closing term of zero. Where a line crosses itself, loops of opposite direction cancel.
    for (size_t i = 0; i + 1 < n; ++i) sum += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    const CVector3& last = p[n - 1];
    if (closeThrough) {
        sum += last.x * extra.y - extra.x * last.y;
        sum += extra.x * p[0].y - p[0].x * extra.y;
    } else {
        sum += last.x * p[0].y - p[0].x * last.y;
    }
    return std::fabs(sum / 2);
}

double SegmentLength(const CPointListBlock& list, int i) {
    const std::vector<CVector3>& p = list.GetPoints();
    // The sign test must stay: -1 cast to size_t and increased by one wraps to 0 and would pass
    // the second test.
    if (i < 0 || size_t(i) + 1 >= p.size()) return 0;
    return Distance(p[size_t(i) + 1], p[size_t(i)]);
}

double PolylineLength(const CPointListBlock& list) {
    double total = 0;
    for (int i = list.GetPointCount() - 2; i >= 0; --i) total += SegmentLength(list, i);
    return total;
}

void JoinPointLists(const CPointListBlock& source, CPointListBlock& destination) {
    const std::vector<CVector3> s = source.GetPoints();  // a copy: source and destination may be one list
    if (s.empty()) return;
    std::vector<CVector3>& d = destination.GetPoints();
    if (d.empty()) {
        d = s;
        return;
    }
    const double dist[4] = {Distance(s.front(), d.front()), Distance(s.front(), d.back()),
                            Distance(s.back(), d.front()), Distance(s.back(), d.back())};
    int best = 0;
    // The strict comparison keeps the lower index on a tie, so joining front to front wins over an
    // equal distance elsewhere.
    for (int k = 1; k < 4; ++k)
        if (dist[k] < dist[best]) best = k;
    switch (best) {
        case 0:
            // Reversed, so that the two near ends meet: S = A, B and D = C, E with A nearest to C
            // give B, A, C, E. Both meeting points are kept, even when they coincide.
            d.insert(d.begin(), s.rbegin(), s.rend());
            break;  // S reversed, then D
        case 1:
            d.insert(d.end(), s.begin(), s.end());
            break;
        case 2:
            d.insert(d.begin(), s.begin(), s.end());
            break;  // S, then D
        default:
            d.insert(d.end(), s.rbegin(), s.rend());
            break;
    }
}

void SetRectPoints(CPointListBlock& list, const CVector3& a, const CVector3& b) {
    std::vector<CVector3>& p = list.GetPoints();
    if (p.size() != 5) return;
    p[0] = a;
    p[1] = CVector3(a.x, b.y, 0);
    p[2] = b;
    p[3] = CVector3(b.x, a.y, 0);
    p[4] = a;
    Normalise(p);
}

void BuildRectFromWindow(CPointListBlock& list, int left, int top, int right, int bottom,
                         const WindowToPageFn& toPage) {
    std::vector<CVector3> r = {toPage(left, bottom), toPage(left, top), toPage(right, top),
                               toPage(right, bottom), toPage(left, bottom)};
    // Normalised before it is added, because the list may already hold other points.
    Normalise(r);
    for (const CVector3& v : r) list.AddPoint(v);
}

void MoveRectCorner(CPointListBlock& list, int k, int x, int y, const WindowToPageFn& toPage) {
    std::vector<CVector3>& p = list.GetPoints();
    if (k < 0 || k > 4 || p.size() < 5) return;
    const CVector3 P = toPage(x, y);
    switch (k) {
        // Corner 0 shares its x with corner 1 and its y with corner 3; the other cases follow the
        // same pattern. Points 0 and 4 are written together to keep the outline closed. Moving
        // corner 1 of the box (0,0)-(4,3) to (1,5) gives the box (1,0)-(4,5).
        case 0:
        case 4:
            p[0] = p[4] = P;
            p[1].x = P.x;
            p[3].y = P.y;
            break;
        case 1:
            p[1] = P;
            p[0].x = p[4].x = P.x;
            p[2].y = P.y;
            break;
        case 2:
            p[2] = P;
            p[3].x = P.x;
            p[1].y = P.y;
            break;
        case 3:
            p[3] = P;
            p[2].x = P.x;
            p[0].y = p[4].y = P.y;
            break;
    }
}

void SetCircleOrEllipse(CArcBlock& block, const CVector3& c, const CVector3& q, bool circle) {
    const double d = Distance(q, c);
    // The block's third stored flag marks an ellipse.
    if (d == 0) {
        block.SetFirstPoint(c);
        block.SetSecondPoint(c);
        block.SetThirdPoint(c);
        block.SetFullCircle(false);
    } else if (circle) {
        // A circle is stored as an arc that starts and ends at q, with its centre as the third
        // point.
        block.SetFirstPoint(q);
        block.SetSecondPoint(q);
        block.SetThirdPoint(c);
        block.SetFullCircle(false);
    } else {
        const double dx = std::fabs(q.x - c.x), dy = std::fabs(q.y - c.y);
        // An ellipse is stored as two opposite corners of its box: c = (5,5) and q = (7,6) give
        // (3,4) and (7,6). SetFullCircle(true) is what tells it from a circle.
        block.SetFirstPoint(CVector3(c.x - dx, c.y - dy, 0));
        block.SetSecondPoint(CVector3(c.x + dx, c.y + dy, 0));
        block.SetThirdPoint(c);
        block.SetFullCircle(true);
    }
}

// This is the radius for a circle; for an ellipse it is half the diagonal of the box.
double ArcRadius(const CArcBlock& block) {
    return Distance(block.GetFirstPoint(), block.GetThirdPoint());
}

double ComputeCloudFluffRadius(double pageScale, double resolution, double h, int style, double L) {
    double hh = h;
    if (style == 5) hh = h * 0.6666667;
    if (style == 7) hh = h * 1.6666667;
    if (pageScale == 0) return 0;
    // A negative ratio counts as 0, which keeps the square root from giving NaN. Scale 1,
    // resolution 100, h 0.25, style 6 and L 4 give 0.125.
    const double ratio = L / pageScale;
    return pageScale * hh * resolution * 0.01 * std::sqrt(ratio > 0 ? ratio : 0) * 0.25;
}

double GetCloudFluffRadius(CEntity* entity, CTW2View1* view, const CPointListBlock& frame) {
    if (!entity) return 0;
    double pageScale = 1.0;
    double resolution = 100;
    CTW2Doc1* doc = view ? view->GetDocument() : nullptr;
    if (doc && doc->GetCurrentPage()) pageScale = doc->GetCurrentPage()->GetScale();
    CPageNode* page = entity->GetLayer() ? entity->GetLayer()->GetPage() : nullptr;
    if (doc && page) {
        int w = 0, h = 0, dpi = 0;
        if (doc->GetPageImageSize(page, w, h, dpi) && dpi > 0) resolution = dpi;
    }
    // Two adjacent sides stand for the whole rectangle: 6 by 2 gives an L of 4.
    const double L = 2 * (SegmentLength(frame, 0) + SegmentLength(frame, 1)) / 4;
    const double h = view ? view->Settings().cloudFluffRadius : 0.25;
    return ComputeCloudFluffRadius(pageScale, resolution, h, entity->GetShapeCode(), L);
}

// With c and s as cosine and sine, this turns clockwise in the y-up page; z is kept.
CVector3 RotateVector(const CVector3& v, double c, double s) {
    return CVector3(c * v.x + s * v.y, c * v.y - s * v.x, v.z);
}

CVector3 Perpendicular(const CVector3& v) {
    return RotateVector(v, 0, -1);
}

CVector3 VectorProduct(const CVector3& v, const CVector3& a) {
    return CVector3(v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x);
}
