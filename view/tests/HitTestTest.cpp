// Hit tests over a fixed mapping: page point (x, y) is window pixel (100 x, 1000 - 100 y), the trap
// radius 5 pixels, so the segment tolerance is 0.05 page units.

#include <gtest/gtest.h>

#include <cmath>

#include "DrawTestSupport.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "view/HitTest.h"

using zem::draw_test::CFakeHost;

namespace {

CPointListBlock* Square(CEntity& e, bool filled, int style = 0) {
    auto* b = static_cast<CPointListBlock*>(e.NewBlock(kPointListBlock));
    for (auto [x, y] : {std::pair{1.0, 1.0}, {3.0, 1.0}, {3.0, 3.0}, {1.0, 3.0}, {1.0, 1.0}})
        b->AddPoint(CVector3(x, y));
    b->SetFilled(filled);
    b->SetStyleWord(style);
    return b;
}

CPoint W(double x, double y) {
    return CPoint(int(std::lround(x * 100)), int(std::lround(1000 - y * 100)));
}

}  // namespace

TEST(HitTest, PointListsByDistanceFromVerticesEdgesAndInside) {
    CFakeHost host;
    CHitContext hit{host};
    hit.trapRadius = 5;
    CEntity open(kRectangle), filled(kRectangle);
    Square(open, false);
    Square(filled, true);
    const double t = hit.trapRadius * host.OutputScale();
    struct Case {
        double x, y;
        bool openHit, filledHit;
    } cases[] = {
        {2, 2, false, true},                // the middle
        {1 + 0.03, 1 + 0.04, true, true},   // 5 pixels from a corner: 3*3 + 4*4 = 25
        {1 + 0.06, 1 + 0.06, false, true},  // 72 > 25, and farther than 0.05 from both edges
        {2, 1 + 0.9 * t, true, true},       // within the tolerance of the bottom edge
        {2, 1 - t - 0.01, false, false},    // just beyond it, outside
        {3.5, 1, false, false},             // on the edge's line beyond its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const CPoint w = W(c.x, c.y);
        EXPECT_EQ(HitTestEntity(open, w.x, w.y, hit) != nullptr, c.openHit);
        EXPECT_EQ(HitTestEntity(filled, w.x, w.y, hit) != nullptr, c.filledHit);
    }
}

TEST(HitTest, SegmentSearchPassesOverZeroLengthSegments) {
    CFakeHost host;
    CHitContext hit{host};
    CPointListBlock list;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}}) list.AddPoint(CVector3(x, y));
    EXPECT_EQ(FindSegmentNear(CVector3(1, 0.02), list, hit), 1);  // the second segment; the first is empty
    EXPECT_EQ(FindSegmentNear(CVector3(1, 0.2), list, hit), -2);
    EXPECT_EQ(FindVertexNear(CVector3(0.02, 0.03), list, hit), 0);
    CPointListBlock one;
    one.AddPoint(CVector3(0, 0));
    EXPECT_EQ(FindSegmentNear(CVector3(0, 0), one, hit), -1);
}

TEST(HitTest, EllipsesAndRoundHotspots) {
    CFakeHost host;
    CHitContext hit{host};
    // An ellipse 4 wide and 2 high about (5, 5): its second point is the box corner.
    CEntity ellipse(kArc);
    auto* e = static_cast<CArcBlock*>(ellipse.NewBlock(kArcBlock));
    e->SetThirdPoint(CVector3(5, 5));
    e->SetFirstPoint(CVector3(7, 6));
    e->SetSecondPoint(CVector3(7, 6));
    e->SetFullCircle(true);
    const CPoint inside = W(5, 5), onOutline = W(7, 5), outsideButInCircle = W(5, 6.8);
    EXPECT_EQ(HitTestEntity(ellipse, inside.x, inside.y, hit),
              nullptr);  // an unfilled ellipse: only near its outline
    EXPECT_NE(HitTestEntity(ellipse, onOutline.x, onOutline.y, hit), nullptr);
    EXPECT_EQ(HitTestEntity(ellipse, outsideButInCircle.x, outsideButInCircle.y, hit), nullptr);
    e->SetFilled(true);
    EXPECT_NE(HitTestEntity(ellipse, inside.x, inside.y, hit), nullptr);

    CEntity round(kRoundHotspot);
    auto* r = static_cast<CArcBlock*>(round.NewBlock(kArcBlock));
    r->SetThirdPoint(CVector3(5, 5));
    r->SetFirstPoint(CVector3(6, 5));
    r->SetSecondPoint(CVector3(6, 5));
    const CPoint justOut = W(6.04, 5), farOut = W(6.2, 5);
    EXPECT_NE(HitTestEntity(round, justOut.x, justOut.y, hit), nullptr);
    EXPECT_EQ(HitTestEntity(round, farOut.x, farOut.y, hit), nullptr);
    EXPECT_TRUE(HitTestHotspotEntity(round, CVector3(5.5, 5.5), hit));
    EXPECT_FALSE(HitTestHotspotEntity(round, CVector3(6.01, 5), hit));
}

TEST(HitTest, RectangleSelectionAndEditParts) {
    CFakeHost host;
    CHitContext hit{host};
    CEntity square(kPolyline);
    Square(square, false);
    const CPoint a = W(0.5, 3.5), b = W(3.5, 0.5), cut = W(2, 0.5);
    EXPECT_NE(HitTestEntityInRect(square, a.x, a.y, b.x, b.y, hit), nullptr);
    EXPECT_EQ(HitTestEntityInRect(square, a.x, a.y, cut.x, cut.y, hit), nullptr);  // cuts through it
    CEntity attachment(kAttachment);
    static_cast<CAttachmentBlock*>(attachment.NewBlock(kAttachmentBlock))->SetPosition(CVector3(2, 2));
    EXPECT_EQ(HitTestEntityInRect(attachment, a.x, a.y, b.x, b.y, hit), nullptr);
    const CPoint icon = W(2, 2);
    EXPECT_NE(HitTestEntity(attachment, icon.x + 10, icon.y + 20, hit),
              nullptr);  // the icon reaches 12 further down
    EXPECT_EQ(HitTestEntity(attachment, icon.x + 16, icon.y, hit), nullptr);  // its right edge is outside

    int index = -9;
    EXPECT_EQ(HitTestEntityForEdit(square, CVector3(3.01, 3.01), hit, index), 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(HitTestEntityForEdit(square, CVector3(2, 3.02), hit, index), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(HitTestEntityForEdit(square, CVector3(2, 2), hit, index), 0);
    // A medium cloud's outline is never grabbed by a vertex.
    CEntity cloud(kPolyline);
    Square(cloud, false, 6);
    EXPECT_EQ(HitTestEntityForEdit(cloud, CVector3(3.01, 3.01), hit, index), 0);
    EXPECT_EQ(HitTestEntityForEdit(cloud, CVector3(2, 3.02), hit, index), 1);
}
