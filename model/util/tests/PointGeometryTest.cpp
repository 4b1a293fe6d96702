#include "model/util/PointGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zem_geometry::kPi;
using zem_geometry::kTwoPi;

void ExpectPoint(const CVector3& actual, const CVector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(PointGeometry, ConstrainOrthogonalPicksTheNearerAxis) {
    ExpectPoint(ConstrainOrthogonal({0, 0, 0}, {3, 3, 5}), {3, 0, 5});  // a tie goes horizontal
    ExpectPoint(ConstrainOrthogonal({0, 0, 0}, {1, 4, 0}), {0, 4, 0});
    ExpectPoint(ConstrainOrthogonal({2, 2, 9}, {7, 3, 1}), {7, 2, 1});
}

TEST(PointGeometry, ProjectPointOnLine) {
    ExpectPoint(ProjectPointOnLine({0, 0, 0}, {10, 0, 0}, {4, 7, 0}), {4, 0, 0});
    ExpectPoint(ProjectPointOnLine({0, 0, 0}, {2, 2, 0}, {2, 0, 0}), {1, 1, 0});
    ExpectPoint(ProjectPointOnLine({1, 2, 3}, {1, 2, 3}, {8, 8, 8}), {1, 2, 3});  // coinciding line points
}

TEST(PointGeometry, DistanceIgnoresZ) {
    EXPECT_DOUBLE_EQ(Distance2D({0, 0, 100}, {3, 4, -7}), 5.0);
}

TEST(PointGeometry, AngleAtVertex) {
    EXPECT_EQ(AngleAtVertex({1, 1, 0}, {1, 1, 0}, {5, 0, 0}), 0.0);
    EXPECT_EQ(AngleAtVertex({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), kPi);
    EXPECT_EQ(AngleAtVertex({2, 0, 0}, {0, 0, 0}, {5, 0, 0}), 0.0);
    EXPECT_NEAR(AngleAtVertex({1, 0, 0}, {0, 0, 0}, {0, 3, 0}), kPi / 2, 1e-12);
}

TEST(PointGeometry, AngleFromHorizontalCoversTheFullTurn) {
    struct {
        CVector3 a, b;
        double angle;
    } cases[] = {
        {{0, 0, 0}, {0, -1, 0}, kTwoPi - std::acos(0.0)},
        {{0, 0, 0}, {-1, 0, 0}, kPi},
        {{3, 3, 0}, {3, 3, 0}, 0.0},
        {{0, 0, 0}, {5, 0, 0}, 0.0},
        {{1, 1, 0}, {2, 2, 0}, kPi / 4},
        {{1, 1, 0}, {0, 0, 0}, kTwoPi - 3 * kPi / 4},
    };
    for (const auto& c : cases) {
        double angle = AngleFromHorizontal(c.a, c.b);
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.b.x << "," << c.b.y;
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, kTwoPi);
    }
}

TEST(PointGeometry, BoundingBoxesOverTheFirstCountPoints) {
    const std::vector<CVector3> pts = {{1, 5, 2}, {-3, 7, 0}, {4, -1, 9}, {100, 100, 100}};
    CPoint3DArray arr;
    for (const auto& p : pts) arr.Add(p);

    ExpectPoint(BoundingBoxMin(pts.data(), 3), {-3, -1, 0});
    ExpectPoint(BoundingBoxMax(pts.data(), 3), {4, 7, 9});
    ExpectPoint(BoundingBoxMin(pts, 3), {-3, -1, 0});
    ExpectPoint(BoundingBoxMax(pts, 3), {4, 7, 9});
    ExpectPoint(BoundingBoxMin(arr, 3), {-3, -1, 0});
    ExpectPoint(BoundingBoxMax(arr, 3), {4, 7, 9});
    ExpectPoint(BoundingBoxMax(pts, 1), {1, 5, 2});

    // No points, or a count beyond the list: nothing is read past the end.
    ExpectPoint(BoundingBoxMin(std::vector<CVector3>{}, 4), {0, 0, 0});
    ExpectPoint(BoundingBoxMax(CPoint3DArray{}, 1), {0, 0, 0});
    ExpectPoint(BoundingBoxMax(pts.data(), 0), {0, 0, 0});
    ExpectPoint(BoundingBoxMax(pts, 99), {100, 100, 100});
}

std::vector<CVector3> Square() {
    return {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
}

std::vector<CVector3> Concave() {
    return {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 5, 0}, {0, 10, 0}, {0, 0, 0}};
}

// All three forms agree on every case.
void ExpectInside(const std::vector<CVector3>& closed, const CVector3& p, bool inside) {
    const int n = static_cast<int>(closed.size()) - 1;
    CPoint3DArray arr;
    for (const auto& v : closed) arr.Add(v);
    EXPECT_EQ(IsPointInPolygon(closed.data(), n, p), inside) << p.x << "," << p.y;
    EXPECT_EQ(IsPointInPointVector(closed, n, p), inside) << p.x << "," << p.y;
    EXPECT_EQ(IsPointInPointArray(arr, p), inside) << p.x << "," << p.y;
    // Without its closing point the vector form closes the polygon itself.
    std::vector<CVector3> open(closed.begin(), closed.end() - 1);
    EXPECT_EQ(IsPointInPointVector(open, n - 1, p), inside) << p.x << "," << p.y;
}

TEST(PointInPolygon, Square) {
    ExpectInside(Square(), {5, 5, 0}, true);
    ExpectInside(Square(), {10, 5, 0}, true);   // x equals a vertex's
    ExpectInside(Square(), {11, 5, 0}, false);  // outside the bounding box
    ExpectInside(Square(), {5, 0, 0}, true);    // y equals a vertex's
    ExpectInside(Square(), {2.5, 7.5, 0}, true);
}

TEST(PointInPolygon, ConcaveFollowsTheVertexRule) {
    // Outside the polygon but its x equals that of the vertex (5,5): counted as inside.
    ExpectInside(Concave(), {5, 8, 0}, true);
    ExpectInside(Concave(), {2, 3, 0}, true);
    ExpectInside(Concave(), {4, 8, 0}, false);      // inside the notch
    ExpectInside(Concave(), {7.5, 7.5, 0}, false);  // on an edge
}

TEST(PointInPolygon, PointOnTheExtensionOfAnEdgeIsStillInside) {
    // (8,2) lies on the line through the edge (5,5)-(0,10), well inside the polygon.
    ExpectInside(Concave(), {8, 2, 0}, true);
    ExpectInside(Concave(), {8.5, 1.5, 0}, true);
}

TEST(PointInPolygon, TriangleInsideAndOutside) {
    const std::vector<CVector3> tri = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}};
    ExpectInside(tri, {2, 3, 0}, true);
    ExpectInside(tri, {8, 7, 0}, false);  // inside the box, beyond the hypotenuse
}

TEST(PointInPolygon, DegenerateListsAreOutside) {
    const std::vector<CVector3> none;
    EXPECT_FALSE(IsPointInPolygon(nullptr, 4, {1, 1, 0}));
    EXPECT_FALSE(IsPointInPolygon(Square().data(), 0, {5, 5, 0}));
    EXPECT_FALSE(IsPointInPointVector(none, 3, {1, 1, 0}));
    EXPECT_FALSE(IsPointInPointArray(CPoint3DArray{}, {1, 1, 0}));
    // An edge count larger than the points given stops at the last point.
    EXPECT_TRUE(IsPointInPointVector(Square(), 40, {5, 5, 0}));
}

}  // namespace
