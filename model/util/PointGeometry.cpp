/*
 * Measures distances and angles, moves points onto lines, builds bounding boxes and decides
 * whether a point lies in a polygon. The angles come from side lengths by the law of cosines. The
 * polygon test starts with a cheap box check and then walks the edges, adding up signed angles.
 * That walk needs the first point repeated at the end, which only IsPointInPointVector supplies
 * itself. Nothing is kept between calls.
 */
#include "model/util/PointGeometry.h"

#include <algorithm>
#include <cmath>

using zem_geometry::kPi;
using zem_geometry::kTwoPi;
using zem_geometry::kVertexTolerance;

CVector3 ConstrainOrthogonal(const CVector3& a, const CVector3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    // With a (0, 0) and b (3, 1), |dy| = 1 is not greater than |dx| = 3, so b lands on the
    // horizontal at (3, 0). z is taken from b either way.
    if (std::fabs(dy) > std::fabs(dx)) return {a.x, b.y, b.z};
    return {b.x, a.y, b.z};
}

CVector3 ProjectPointOnLine(const CVector3& l0, const CVector3& l1, const CVector3& q) {
    const CVector3 u = CVector3(l1.x - l0.x, l1.y - l0.y, l1.z - l0.z).Normalize();
    // The signed distance of the foot from l0 along the unit direction u. It is not limited to the
    // stretch between l0 and l1: for the line (0, 0, 0)-(2, 0, 0) and q (5, 3, 0), t is 5 and the
    // foot is (5, 0, 0).
    const double t = u.x * (q.x - l0.x) + u.y * (q.y - l0.y) + u.z * (q.z - l0.z);
    return {l0.x + u.x * t, l0.y + u.y * t, l0.z + u.z * t};
}

double Distance2D(const CVector3& a, const CVector3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

// The angle between the sides a and b of a triangle whose third side is c.
double LawOfCosines(double a, double b, double c) {
    // Sides a and b must not be zero. Rounding can push k just past 1 or -1 for a flat triangle,
    // where acos would return NaN, hence the two limits below.
    const double k = (a * a + b * b - c * c) / (2 * a * b);
    if (k >= 1) return 0.0;
    if (k <= -1) return kPi;
    return std::acos(k);
}

}  // namespace

double AngleAtVertex(const CVector3& a, const CVector3& v, const CVector3& b) {
    const double sa = Distance2D(a, v);
    const double sb = Distance2D(v, b);
    if (sa == 0 || sb == 0) return 0.0;
    return LawOfCosines(sa, sb, Distance2D(b, a));
}

double AngleFromHorizontal(const CVector3& a, const CVector3& b) {
    const double length = Distance2D(a, b);
    if (length == 0) return 0.0;
    // A point one unit to the right of a, so the triangle a, b, unit has the wanted angle at a and
    // a side of length 1.
    const CVector3 unit(a.x + 1, a.y, a.z);
    const double k = (length * length + 1 - Distance2D(b, unit) * Distance2D(b, unit)) / (2 * length);
    if (k >= 1) return 0.0;
    if (k <= -1) return kPi;
    const double angle = std::acos(k);
    // acos only covers 0 to pi, so a b below a is mirrored: for a (0, 0) and b (0, -2), k is 0,
    // the angle pi/2, and the result 3/2 pi.
    return b.y - a.y < 0 ? kTwoPi - angle : angle;
}

namespace {

template <typename Pick>
CVector3 Box(const CVector3* points, int count, Pick pick) {
    // Callers pass counts of zero and null pointers on purpose; points[0] may only be read after
    // this check.
    if (!points || count <= 0) return {};
    CVector3 box = points[0];
    for (int i = 1; i < count; ++i) {
        box.x = pick(box.x, points[i].x);
        box.y = pick(box.y, points[i].y);
        box.z = pick(box.z, points[i].z);
    }
    return box;
}

double Smaller(double current, double v) {
    return v < current ? v : current;
}
double Larger(double current, double v) {
    return v > current ? v : current;
}

int Clamped(int count, size_t size) {
    // A negative count becomes 0 before the unsigned comparison; converted directly, -1 would turn
    // into a huge value and select the full size.
    return static_cast<int>(std::min<size_t>(count < 0 ? 0 : count, size));
}

}  // namespace

CVector3 BoundingBoxMin(const CVector3* points, int count) {
    return Box(points, count, Smaller);
}
CVector3 BoundingBoxMax(const CVector3* points, int count) {
    return Box(points, count, Larger);
}

CVector3 BoundingBoxMin(const std::vector<CVector3>& points, int count) {
    return Box(points.data(), Clamped(count, points.size()), Smaller);
}
CVector3 BoundingBoxMax(const std::vector<CVector3>& points, int count) {
    return Box(points.data(), Clamped(count, points.size()), Larger);
}
CVector3 BoundingBoxMin(const CPoint3DArray& points, int count) {
    return Box(points.GetData(), Clamped(count, static_cast<size_t>(points.GetSize())), Smaller);
}
CVector3 BoundingBoxMax(const CPoint3DArray& points, int count) {
    return Box(points.GetData(), Clamped(count, static_cast<size_t>(points.GetSize())), Larger);
}

namespace {

// Steps 2 and 3 of the test, after the bounding box: the signed sum of the angles under which P sees
// the edges.
bool WindingTest(const CVector3* pts, int n, const CVector3& p) {
    double sum = 0.0;
    double firstCross = 0.0;
    bool haveFirstCross = false;
    for (int i = 0; i < n; ++i) {
        const CVector3& v0 = pts[i];
        const CVector3& v1 = pts[i + 1];
        const double d0x = v0.x - p.x, d0y = v0.y - p.y;
        const double d1x = v1.x - p.x, d1y = v1.y - p.y;
        // Comes before the on-edge test, so a point level with an end of this edge is inside even
        // when it lies on the edge: p (2, 0) on (0, 0)-(4, 0) returns true here.
        if (std::fabs(d0x) < kVertexTolerance || std::fabs(d0y) < kVertexTolerance) return true;
        if (std::fabs(d1x) < kVertexTolerance || std::fabs(d1y) < kVertexTolerance) return true;
        const double w = d0x * d1y - d1x * d0y;
        if (std::fabs(w) < kVertexTolerance) {
            // On the edge itself P is outside. On the edge's extension (a concave polygon's edge can point
            // through its inside) the edge subtends no angle and decides nothing.
            if (d0x * d1x + d0y * d1y <= 0) return false;
            continue;
        }
        if (!haveFirstCross) {
            firstCross = w;
            haveFirstCross = true;
        }
        const double angle = AngleAtVertex(v0, p, v1);
        // Only the sign relative to the first usable edge counts, so clockwise and
        // counterclockwise polygons work alike. Seen from inside a square the four angles add up
        // to 2 pi; from outside they cancel to about 0.
        sum += (w * firstCross >= 0) ? angle : -angle;
    }
    return sum > kVertexTolerance || sum < -kVertexTolerance;
}

bool OutsideBox(const CVector3* pts, int n, const CVector3& p) {
    const CVector3 lo = BoundingBoxMin(pts, n);
    const CVector3 hi = BoundingBoxMax(pts, n);
    return p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y;
}

}  // namespace

bool IsPointInPolygon(const CVector3* points, int edgeCount, const CVector3& p) {
    if (!points || edgeCount < 1) return false;
    if (OutsideBox(points, edgeCount, p)) return false;
    return WindingTest(points, edgeCount, p);
}

bool IsPointInPointVector(const std::vector<CVector3>& points, int edgeCount, const CVector3& p) {
    if (points.empty()) return false;
    std::vector<CVector3> closed(points);
    if (closed.front().x != closed.back().x || closed.front().y != closed.back().y) {
        closed.push_back(closed.front());
        // The closing point adds an edge: an open square of 4 points given with 3 edges becomes 5
        // points and 4 edges.
        ++edgeCount;
    }
    // An edge count beyond the points given would walk past the copy's end.
    edgeCount = std::min(edgeCount, static_cast<int>(closed.size()) - 1);
    if (edgeCount < 1) return false;
    if (OutsideBox(closed.data(), edgeCount, p)) return false;
    return WindingTest(closed.data(), edgeCount, p);
}

bool IsPointInPointArray(const CPoint3DArray& points, const CVector3& p) {
    return IsPointInPolygon(points.GetData(), points.GetSize() - 1, p);
}
