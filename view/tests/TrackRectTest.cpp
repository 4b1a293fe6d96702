// The drag tracker's rectangle for a press and an end point: the minimum size, the client's proportions and
// the centred mode.
#include <gtest/gtest.h>

#include "view/TrackRect.h"

TEST(TrackRect, TheRectangleKeepsTheClientsProportionsAndItsMinimumSize) {
    struct Case {
        const char* name;
        CPoint org, end;
        bool centred;
        CRect rect;
    };
    // A client of 400 by 300 and a minimum of 100 by 75 display pixels.
    const Case cases[] = {
        {"a tiny drag gives the minimum", {200, 150}, {205, 152}, false, {200, 150, 300, 225}},
        {"a tiny drag up and left keeps its side", {200, 150}, {195, 148}, false, {200, 150, 100, 75}},
        {"a wide drag grows in height", {10, 10}, {410, 60}, false, {10, 10, 410, 310}},
        {"a tall drag grows in width", {10, 10}, {60, 310}, false, {10, 10, 410, 310}},
        {"centred: 50 right gives 100 wide about the press",
         {200, 150},
         {250, 150},
         true,
         {150, 113, 250, 187}},
        {"centred: 120 right gives 240 wide", {200, 150}, {320, 150}, true, {80, 60, 320, 240}},
    };
    for (const Case& c : cases) {
        const CRect r = ComputeTrackRect(c.org, c.end, 400, 300, 100, 75, c.centred);
        EXPECT_EQ(r.left, c.rect.left) << c.name;
        EXPECT_EQ(r.top, c.rect.top) << c.name;
        EXPECT_EQ(r.right, c.rect.right) << c.name;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.name;
    }
}
