/*
 * Checks the geometry behind drawn shapes: areas and lengths of point lists, joining two lists,
 * rectangles held as closed five-point lists, circles and ellipses, cloud scallops and small
 * vector helpers. List builds inputs from literal coordinates, and Xs reduces a list to its x
 * values so that a join can be compared by order. Tables and loops hold the cases, and the name or
 * index streamed into an expectation tells which row failed.
 */
#include <gtest/gtest.h>

#include "model/library/ArcBlock.h"
#include "model/library/PointListBlock.h"
#include "view/PointGeometry.h"

namespace {

CPointListBlock List(std::initializer_list<CVector3> points) {
    CPointListBlock b;
    for (const CVector3& p : points) b.AddPoint(p);
    return b;
}

TEST(PointGeometry, AreaIgnoresOrientationAndRepeatedClosingPoint) {
    struct Case {
        const char* name;
        CPointListBlock list;
        bool through;
        CVector3 extra;
        double area;
    } cases[] = {
        {"counter-clockwise", List({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), false, {}, 1},
        {"clockwise", List({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), false, {}, 1},
        {"closed", List({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), false, {}, 1},
        {"empty", List({}), false, {}, 0},
        {"one point", List({{3, 4}}), false, {}, 0},
        {"one point through", List({{3, 4}}), true, {7, 1}, 0},
        {"collinear", List({{0, 0}, {1, 1}, {2, 2}}), false, {}, 0},
        {"collinear through cursor", List({{0, 0}, {2, 0}, {4, 0}}), true, {4, 3}, 6},
        {"bow tie", List({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), false, {}, 0},
    };
    // The extra point counts only when through is set: (0,0), (2,0), (4,0) with (4,3) added
    // enclose a triangle of 4 * 3 / 2 = 6. The bow tie gives 0 because its two lobes run in
    // opposite directions and their signed areas cancel.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PolylineArea(c.list, c.through, c.extra), c.area) << c.name;
}

TEST(PointGeometry, LengthsNeverCloseTheList) {
    EXPECT_EQ(PolylineLength(List({{5, 5}})), 0);
    // The last side counts only because the list itself repeats its first point: four sides of 2
    // make 8.
    EXPECT_DOUBLE_EQ(PolylineLength(List({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}})), 8);
    EXPECT_DOUBLE_EQ(PolylineLength(List({{0, 0}, {3, 4}, {3, 4, 12}})), 17);  // z counts
    const CPointListBlock l = List({{0, 0}, {3, 4}});
    EXPECT_DOUBLE_EQ(SegmentLength(l, 0), 5);
    // Two points have one segment, index 0; an index at the last point or below zero gives length
    // 0.
    EXPECT_EQ(SegmentLength(l, 1), 0);
    EXPECT_EQ(SegmentLength(l, -1), 0);
}

std::vector<double> Xs(const CPointListBlock& b) {
    std::vector<double> xs;
    for (const CVector3& p : b.GetPoints()) xs.push_back(p.x);
    return xs;
}

TEST(PointGeometry, JoinAddsAtTheNearerEnd) {
    struct Case {
        const char* name;
        CPointListBlock source;
        std::vector<double> expected;  // x of the destination (10, 20) afterwards
    } cases[] = {
        {"first to first: reversed in front", List({{9, 0}, {1, 0}}), {1, 9, 10, 20}},
        {"first to last: appended", List({{21, 0}, {30, 0}}), {10, 20, 21, 30}},
        {"last to first: in front", List({{1, 0}, {9, 0}}), {1, 9, 10, 20}},
        {"last to last: reversed after", List({{30, 0}, {21, 0}}), {10, 20, 21, 30}},
        {"tie d1 = d2 goes to the front", List({{15, 0}, {15, 50}}), {15, 15, 10, 20}},
        {"empty source", List({}), {10, 20}},
    };
    for (Case& c : cases) {
        CPointListBlock d = List({{10, 0}, {20, 0}});
        // The closest pair of ends decides both side and direction. For a source with x 9, 1 the
        // first point lies 1 away from the destination's first, 10, so the source goes in front
        // turned round, as 1, 9, and the near points become neighbours.
        JoinPointLists(c.source, d);
        EXPECT_EQ(Xs(d), c.expected) << c.name;
    }
    // The tie case keeps the source's order reversed in front (15,50 first).
    CPointListBlock d = List({{10, 0}, {20, 0}});
    JoinPointLists(List({{15, 0}, {15, 50}}), d);
    // Both source points have x 15, so the table above cannot tell their order; only y can.
    EXPECT_EQ(d.GetPoint(0).y, 50);
}

TEST(PointGeometry, RectanglesStartLowerLeftAndRunClockwise) {
    // SetRectPoints overwrites a list that already holds five points, the fifth repeating the
    // first to close the outline.
    CPointListBlock r = List({{}, {}, {}, {}, {}});
    SetRectPoints(r, CVector3(10, 2), CVector3(4, 8));  // bottom-right and top-left given
    const CVector3 expect[5] = {{4, 2}, {4, 8}, {10, 8}, {10, 2}, {4, 2}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.GetPoint(i), expect[i]) << i;

    // One point short of five or one too many: the list must come back unchanged.
    for (int n : {4, 6}) {
        CPointListBlock other;
        for (int i = 0; i < n; ++i) other.AddPoint(CVector3(i, i));
        const std::vector<CVector3> before = other.GetPoints();
        SetRectPoints(other, CVector3(0, 0), CVector3(5, 5));
        EXPECT_EQ(other.GetPoints(), before) << n;
    }
}

TEST(PointGeometry, RectangleFromWindowIsConvertedAndNormalised) {
    // Window y grows downwards; page y upwards.
    auto toPage = [](int x, int y) { return CVector3(x, -y, 0); };
    CPointListBlock r;
    // The list starts empty and gets its five points here. The window corners become (10, -20) and
    // (30, -60) on the page, so the lower left is (10, -60): the corners have to be sorted after
    // the conversion, not before.
    BuildRectFromWindow(r, 10, 20, 30, 60, toPage);
    ASSERT_EQ(r.GetPointCount(), 5);
    EXPECT_EQ(r.GetPoint(0), CVector3(10, -60));
    EXPECT_EQ(r.GetPoint(2), CVector3(30, -20));
    EXPECT_EQ(r.GetPoint(4), r.GetPoint(0));
}

TEST(PointGeometry, MovingACornerKeepsTheRectangleAxisAligned) {
    auto toPage = [](int x, int y) { return CVector3(x, y, 0); };
    // Indices 0 and 4 are one corner stored twice, so moving either must move both; 5 is past the
    // end and must change nothing.
    for (int k = 0; k <= 5; ++k) {
        CPointListBlock r = List({{}, {}, {}, {}, {}});
        SetRectPoints(r, CVector3(0, 0), CVector3(10, 10));
        const std::vector<CVector3> before = r.GetPoints();
        MoveRectCorner(r, k, -3, 15, toPage);
        const auto& p = r.GetPoints();
        if (k == 5) {
            EXPECT_EQ(p, before);
            continue;
        }
        EXPECT_EQ(p[k == 4 ? 0 : k], CVector3(-3, 15)) << k;
        EXPECT_EQ(p[0], p[4]) << k;
        // The two neighbours of the moved corner each follow in one coordinate, which keeps 0-1
        // and 2-3 vertical and 1-2 and 3-0 horizontal.
        EXPECT_EQ(p[0].x, p[1].x) << k;
        EXPECT_EQ(p[0].y, p[3].y) << k;
        EXPECT_EQ(p[1].y, p[2].y) << k;
        EXPECT_EQ(p[2].x, p[3].x) << k;
    }
}

TEST(PointGeometry, CirclesEllipsesAndDegenerateShapes) {
    CArcBlock b;
    // A circle keeps its rim point twice and its centre third, with the full-circle flag off. The
    // radius is the distance from (1, 1) to (4, 5), the root of 9 + 16.
    SetCircleOrEllipse(b, CVector3(1, 1), CVector3(4, 5), true);
    EXPECT_EQ(b.GetFirstPoint(), CVector3(4, 5));
    EXPECT_EQ(b.GetSecondPoint(), CVector3(4, 5));
    EXPECT_EQ(b.GetThirdPoint(), CVector3(1, 1));
    EXPECT_FALSE(b.IsFullCircle());
    EXPECT_DOUBLE_EQ(ArcRadius(b), 5);

    // An ellipse keeps two opposite corners of its box instead, with the flag on: half sizes 3 and
    // 4 about (1, 1) give (-2, -3) and (4, 5), whichever corner was passed.
    SetCircleOrEllipse(b, CVector3(1, 1), CVector3(-2, 5), false);
    EXPECT_EQ(b.GetFirstPoint(), CVector3(-2, -3));
    EXPECT_EQ(b.GetSecondPoint(), CVector3(4, 5));
    EXPECT_TRUE(b.IsFullCircle());

    // The block still carries the flag from the ellipse above, so a shape of no size must also
    // clear it.
    for (bool circle : {true, false}) {
        SetCircleOrEllipse(b, CVector3(2, 3), CVector3(2, 3), circle);
        EXPECT_EQ(b.GetFirstPoint(), CVector3(2, 3));
        EXPECT_EQ(b.GetSecondPoint(), CVector3(2, 3));
        EXPECT_EQ(b.GetThirdPoint(), CVector3(2, 3));
        EXPECT_FALSE(b.IsFullCircle());
    }
}

TEST(PointGeometry, CloudScallopsGrowWithTheSquareRootOfTheSize) {
    EXPECT_NEAR(ComputeCloudFluffRadius(1, 200, 0.25, 6, 400), 2.5, 1e-12);
    // The factors are the rounded decimals written here: an exact 5/3 would differ by about 8e-8
    // and miss the tolerance of 1e-9.
    EXPECT_NEAR(ComputeCloudFluffRadius(1, 200, 0.25, 7, 400), 2.5 * 1.6666667, 1e-9);
    EXPECT_NEAR(ComputeCloudFluffRadius(1, 200, 0.25, 5, 400), 2.5 * 0.6666667, 1e-9);
    EXPECT_NEAR(ComputeCloudFluffRadius(1, 200, 0.25, 6, 1600), 5.0, 1e-12);
}

TEST(PointGeometry, VectorHelpers) {
    // Cosine 0 and sine 1 make a quarter turn clockwise, while Perpendicular turns
    // counter-clockwise; both pass z through.
    EXPECT_EQ(RotateVector(CVector3(1, 2, 3), 0, 1), CVector3(2, -1, 3));
    EXPECT_EQ(Perpendicular(CVector3(1, 2, 3)), CVector3(-2, 1, 3));
    EXPECT_EQ(VectorProduct(CVector3(1, 0, 0), CVector3(0, 1, 0)), CVector3(0, 0, 1));
    // Vectors compare exactly, without a tolerance, so the expected values in these tests must be
    // exact too.
    EXPECT_NE(CVector3(0, 0, 0), CVector3(0, 0, 1e-300));
}

}  // namespace
