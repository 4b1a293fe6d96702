// The entities in progress: one block per drawing, each with its page scale.

#include <gtest/gtest.h>

#include "model/document/PendingEntities.h"
#include "model/library/ArcBlock.h"
#include "model/library/PointListBlock.h"

TEST(PendingEntities, EntriesAndScalesStayPaired) {
    CPendingEntities pending;
    EXPECT_EQ(pending.CreateForTool(25, 1.0), nullptr);  // counting makes no entry
    EXPECT_EQ(pending.GetCount(), 0);
    EXPECT_FALSE(pending.RemoveAll());
    auto* line = dynamic_cast<CPointListBlock*>(pending.CreateForTool(22, 2.0));
    auto* arc = dynamic_cast<CArcBlock*>(pending.CreateForTool(27, 3.0));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->GetFirstPoint(), CVector3(1, 0, 0));
    EXPECT_EQ(arc->GetThirdPoint(), CVector3(0, 0, 0));
    ASSERT_NE(pending.CreateForTool(38, 4.0), nullptr);
    pending.SetLastScale(5.0);
    EXPECT_EQ(pending.GetScaleAt(2), 5.0);
    pending.RemoveLast();
    EXPECT_EQ(pending.GetCount(), 2);
    EXPECT_EQ(pending.GetLast(), arc);
    EXPECT_EQ(pending.GetScaleAt(1), 3.0);
    EXPECT_EQ(pending.GetScaleAt(2), 0.0);
    EXPECT_TRUE(pending.RemoveAll());
    EXPECT_EQ(pending.GetCount(), 0);
    EXPECT_EQ(pending.GetScaleAt(0), 0.0);
    pending.RemoveLast();  // nothing to remove
}

TEST(PendingEntities, CopyingAndTurning) {
    CPendingEntities pending;
    auto* list = static_cast<CPointListBlock*>(pending.CreateForTool(18, 1.0));
    list->AddPoint(CVector3(2, 1));
    pending.CreateForTool(11, 1.0);
    CPointListBlock copy;
    EXPECT_FALSE(pending.CopyEntryTo(-1, &copy));  // the last entry is an arc
    EXPECT_TRUE(pending.CopyEntryTo(0, &copy));
    EXPECT_EQ(copy.GetPoints(), list->GetPoints());
    EXPECT_FALSE(pending.CopyEntryTo(2, &copy));
    EXPECT_FALSE(pending.CopyEntryTo(-2, &copy));
    // A quarter turn (cos 0, sin 1) turns what is being drawn with the page.
    EXPECT_EQ(pending.TransformAll(CVector3(0, 1, 0), CVector3()), 2);
    EXPECT_NEAR(list->GetPoint(0).x, 1, 1e-12);
    EXPECT_NEAR(list->GetPoint(0).y, -2, 1e-12);
    EXPECT_EQ(pending.ScaleAll(CVector3(2, 2, 1), CVector3()), 2);
    EXPECT_NEAR(list->GetPoint(0).y, -4, 1e-12);
}
