#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "model/document/Zoom.h"

namespace {

// The ladder's rule, independent of the table: n / 1024 in lowest terms with n the nearest whole
// number to 1024 * 2^(-k/71), three rows rounded down.
ZOOM_LADDER_ROW RuleRow(int k) {
    int n = static_cast<int>(std::lround(1024.0 * std::pow(2.0, -k / 71.0)));
    if (k == 15) n = 884;
    if (k == 50) n = 628;
    if (k == 61) n = 564;
    int shift = 10;
    while (shift > 0 && n % 2 == 0) {
        n /= 2;
        --shift;
    }
    return {shift, n};
}

TEST(ZoomLadder, EveryRowFollowsTheRoundingRule) {
    for (int k = 0; k < CZoom::kLadderRows; ++k) {
        const ZOOM_LADDER_ROW want = RuleRow(k);
        const ZOOM_LADDER_ROW got = CZoom::LadderRow(k);
        EXPECT_EQ(got.shift, want.shift) << "row " << k;
        EXPECT_EQ(got.multiplier, want.multiplier) << "row " << k;
    }
}

TEST(ZoomLadder, ScalesLengthsByIndex) {
    struct Case {
        int32_t v;
        int index;
        int32_t want;
    };
    const Case cases[] = {
        {1000, 0, 1000},  {1000, 71, 500},   {1000, 1, 990},     {1000, -71, 2000},
        {1000, -1, 1009}, {1000, 142, 250},  {1000, -142, 4000}, {1000, 72, 1000 * 507 >> 10},
        {7200, 281, 463}, {10800, 281, 694}, {10800, 280, 701},  {-1000, 71, -500},
        {0, -700, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZoom::ScaleByIndex(c.v, c.index), c.want) << c.v << " @ " << c.index;
}

TEST(ZoomLadder, ScaleRecordMatchesTheIndexRule) {
    // 71 is exactly half: multiplier 1, no fraction shift, one octave.
    ZOOM_SCALE s = CZoom::ScaleForIndex(71);
    EXPECT_EQ(s.octave, 1);
    EXPECT_EQ(s.multiplier, 1);
    EXPECT_EQ(s.shift, 0);
    s = CZoom::ScaleForIndex(-71);
    EXPECT_EQ(s.octave, 0);
    EXPECT_EQ(s.multiplier, 2);
    EXPECT_EQ(s.shift, 0);
    s = CZoom::ScaleForIndex(-1);  // row 70 shifted one less
    EXPECT_EQ(s.multiplier, 517);
    EXPECT_EQ(s.shift, 9);
}

TEST(ZoomLadder, FactorsRunDownTheLadderAndBack) {
    for (int index = -300; index <= 900; ++index) {
        const double factor = CZoom::IndexToFactor(index);
        EXPECT_NEAR(std::log2(factor), -index / 71.0, 0.003) << index;
        EXPECT_EQ(CZoom::FactorToIndex(factor), index) << index;
        if (index > -300) {
            EXPECT_LT(factor, CZoom::IndexToFactor(index - 1)) << index;
        }
    }
    EXPECT_EQ(CZoom::FactorToIndex(0.5), 71);
    EXPECT_EQ(CZoom::FactorToIndex(2.0), -71);
    EXPECT_EQ(CZoom::FactorToIndex(1.0), 0);
    EXPECT_EQ(CZoom::FactorToIndex(0.0), CZoom::kMaxFitIndex);
    EXPECT_EQ(CZoom::FactorToIndex(-3.0), CZoom::kMaxFitIndex);
}

// The ends of the ladder and the "no zoom yet" marker must not overflow 32 bits or shift by more
// than the width (the sanitizer catches a wrong shift; the values catch a wrap).
TEST(ZoomLadder, StaysWithin32BitsAtEveryIndex) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int indexes[] = {
        std::numeric_limits<int>::min(), -100000, -2200, -781, -780, -142, 780, 781, CZoom::kNoZoom, 100000,
        std::numeric_limits<int>::max()};
    for (int index : indexes) {
        for (int32_t v : {big, -big, 66000, 1}) {
            const int32_t got = CZoom::ScaleByIndex(v, index);
            const double exact = v * std::pow(2.0, -static_cast<double>(index) / 71.0);
            if (exact >= big) {
                EXPECT_EQ(got, big) << v << " @ " << index;
            } else if (exact <= -big) {
                EXPECT_LE(got, -big) << v << " @ " << index;
            } else {
                EXPECT_NEAR(got, exact, std::fabs(exact) * 0.01 + 1) << v << " @ " << index;
            }
        }
    }
    // A large page at the fit ceiling keeps its sign where 32-bit products wrapped.
    EXPECT_GT(CZoom::ScaleByIndex(2000000000, 780), 0);
    EXPECT_EQ(CZoom::ScaleByIndex(3000000, 1), int32_t(int64_t(3000000) * 507 >> 9));
}

}  // namespace
