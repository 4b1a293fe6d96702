/*
 * Checks that vector arithmetic returns new values, that Length is Euclidean and that Normalize
 * returns a zero vector unchanged.
 */
#include <gtest/gtest.h>

#include "model/library/Vector3.h"

TEST(CVector3, ArithmeticLeavesTheOperandUnchanged) {
    const CVector3 p(1, 2, 3);
    EXPECT_EQ(p.Add(1, 1, 1), CVector3(2, 3, 4));
    EXPECT_EQ(p.Subtract(1, 2, 3), CVector3(0, 0, 0));
    EXPECT_EQ(p.Scale(-1), CVector3(-1, -2, -3));
    EXPECT_EQ(p, CVector3(1, 2, 3));
    EXPECT_DOUBLE_EQ(CVector3(1, 2, 2).Length(), 3.0);
}

TEST(CVector3, NormalizeKeepsTheZeroVector) {
    EXPECT_EQ(CVector3(0, 0, 0).Normalize(), CVector3(0, 0, 0));
    // The length is 5, so the components become 3/5 and 4/5.
    const CVector3 n = CVector3(3, 4, 0).Normalize();
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0.8);
    EXPECT_DOUBLE_EQ(n.z, 0.0);
    CVector3 c(5, 6, 7);
    c.Clear();
    EXPECT_EQ(c, CVector3());
}
