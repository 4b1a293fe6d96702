/*
 * Checks how an entity creates, finds, copies and deletes its blocks, and how the block kinds
 * react to moving, scaling, rotation and division. NewBlock and GetBlock return the base type, so
 * the tests cast the result to the class of the kind they asked for, and the two must agree. Draw
 * hooks and page data factories are shared by the whole process; the tests that set them put them
 * back to null, since a leftover would reach whatever runs later.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ErrorCodes.h"
#include "model/library/tests/ModelTestSupport.h"

namespace {
constexpr double kPi = 3.141592653589793;

void ExpectNear(const CVector3& a, const CVector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}
}  // namespace

TEST(CEntity, TypeNames) {
    const std::pair<int, const char*> cases[] = {
        {0, "???"},    {1, "Line"}, {7, "Note"}, {8, "???"}, {12, "Labeled Hotspot"},
        {18, "Arrow"}, {19, "???"}};
    for (auto [type, name] : cases) EXPECT_EQ(CEntity(type).GetTypeName(), name) << type;
}

TEST(CEntity, BlocksByKindCountArrowsAsPointLists) {
    CEntity arrow(kArrow);
    // An arrow block also answers to kPointListBlock, but a point list does not answer to
    // kArrowBlock. The second argument of GetBlock counts from 1.
    CEntityBlock* head = arrow.NewBlock(kArrowBlock);
    EXPECT_EQ(arrow.GetBlock(kPointListBlock, 1), head);
    EXPECT_EQ(arrow.GetBlock(kArrowBlock, 1), head);
    CEntity polyline(kPolyline);
    polyline.NewBlock(kPointListBlock);
    EXPECT_EQ(polyline.GetBlock(kArrowBlock, 1), nullptr);
    EXPECT_EQ(head->GetEntity(), &arrow);
    // NewBlock throws for these kinds, and the block count of 1 checked afterwards shows that the
    // failed calls added nothing.
    for (int bad : {0, 8, -1}) {
        try {
            arrow.NewBlock(bad);
            ADD_FAILURE() << bad;
        } catch (ZV_ERR code) {
            EXPECT_EQ(code, ZV_ERR_ARGUMENT);
        }
    }
    EXPECT_EQ(arrow.GetBlockCount(), 1);
    // GetFirstBlock sets pos and GetNextBlock goes on from it, so pos needs no start value but the
    // calls must keep this order.
    int pos;
    EXPECT_EQ(arrow.GetFirstBlock(pos), head);
    EXPECT_EQ(arrow.GetNextBlock(pos), nullptr);
}

// The entity's first action follows its blocks as they come and go, as a search of its blocks finds it.
TEST(CEntity, ActionBlockIsTheFirstActionAmongTheBlocks) {
    enum Step { kAddPoints, kAddAction, kDeleteFirstAction, kDeleteLastBlock, kDeleteAll, kCopy };
    // The cases cover an action behind another block, a second action taking over when the first
    // goes, the first staying when a later one goes, and an entity emptied and filled again.
    const std::vector<std::vector<Step>> cases = {
        {kAddPoints, kAddAction},
        {kAddAction, kAddAction, kDeleteFirstAction},
        {kAddAction, kAddPoints, kAddAction, kDeleteFirstAction, kDeleteFirstAction},
        {kAddAction, kAddAction, kDeleteLastBlock},
        {kAddPoints, kAddAction, kAddAction, kDeleteAll, kAddAction},
        {kAddPoints, kAddAction, kAddAction, kCopy},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        auto entity = std::make_unique<CEntity>(kRectangularHotspot);
        for (Step step : cases[c]) {
            if (step == kAddPoints) entity->NewBlock(kPointListBlock);
            if (step == kAddAction) entity->NewBlock(kActionBlock);
            if (step == kDeleteFirstAction) entity->DeleteBlock(entity->GetBlock(kActionBlock));
            if (step == kDeleteLastBlock)
                entity->DeleteBlock(entity->GetBlockAt(entity->GetBlockCount() - 1));
            if (step == kDeleteAll) entity->DeleteAllBlocks();
            // The source entity is destroyed by this assignment, so the copy's action must be its
            // own block and not point back into the old entity.
            if (step == kCopy) entity = std::make_unique<CEntity>(*entity);
            EXPECT_EQ(static_cast<CEntityBlock*>(entity->GetActionBlock()), entity->GetBlock(kActionBlock))
                << "case " << c;
        }
    }
}

TEST(CEntity, CopyFromKeepsTheIdAndTheNewLayerGivesAFreshOne) {
    CPageNode page(kPageKind, "");
    CLayer* layer = page.AddLayer("L", true, 0);
    CEntity* source = layer->NewEntity(kPolyline);
    static_cast<CPointListBlock*>(source->NewBlock(kPointListBlock))->AddPoint({1, 2, 3});
    // The copy keeps the layer pointer but has id -1, and its blocks are its own and point back to
    // it. Handing a copy to AddEntity passes ownership to the layer, which replaces the -1 with 2.
    CEntity copy(*source);
    EXPECT_EQ(copy.GetId(), -1);
    EXPECT_EQ(copy.GetLayer(), layer);
    EXPECT_NE(copy.GetBlock(kPointListBlock), source->GetBlock(kPointListBlock));
    EXPECT_EQ(copy.GetBlock(kPointListBlock)->GetEntity(), &copy);
    CEntity* added = layer->AddEntity(std::make_unique<CEntity>(*source));
    EXPECT_EQ(added->GetId(), 2);
}

TEST(CEntity, DivideByConvertsOnlyPixelPlacedTypes) {
    for (auto [type, divides] : {std::pair{kLine, false},
                                 {kRectangularHotspot, true},
                                 {kNote, true},
                                 {kImageOverlay, true},
                                 {kAttachment, true},
                                 {kText, false}}) {
        CEntity e(type);
        static_cast<CPointListBlock*>(e.NewBlock(kPointListBlock))->AddPoint({200, 400, 0});
        // The entity's type decides, although the block is a point list each time: (200, 400)
        // becomes (1, 2) for the types marked true and stays as it is for the others.
        e.DivideBy(200);
        const CVector3 p = static_cast<CPointListBlock*>(e.GetBlock(kPointListBlock))->GetPoint(0);
        EXPECT_EQ(p, divides ? CVector3(1, 2, 0) : CVector3(200, 400, 0)) << type;
    }
}

TEST(CEntity, ShapeCode) {
    CEntity border(kRectangle);
    // A negative style alone gives code -1; the second list, with style 3, then supplies the code.
    static_cast<CPointListBlock*>(border.NewBlock(kPointListBlock))->SetStyleWord(-2);
    EXPECT_EQ(border.GetShapeCode(), -1);
    EXPECT_EQ(border.GetShapeBlock(true), border.GetBlock(kPointListBlock));
    static_cast<CPointListBlock*>(border.NewBlock(kPointListBlock))->SetStyleWord(3);
    EXPECT_EQ(border.GetShapeCode(), 3);

    CEntity text(kText);
    auto* t = static_cast<CTextBlock*>(text.NewBlock(kTextBlock));
    static_cast<CPointListBlock*>(text.NewBlock(kPointListBlock))->SetStyleWord(3);
    EXPECT_EQ(text.GetShapeCode(), -1);  // with a text only 5, 6 and 7 count
    static_cast<CPointListBlock*>(text.NewBlock(kPointListBlock))->SetStyleWord(6);
    EXPECT_EQ(text.GetShapeCode(), 6);
    EXPECT_EQ(text.GetShapeBlock(false)->GetStyleWord(), 6);
    EXPECT_EQ(text.GetShapeBlock(true), nullptr);
    // These background colours win over the list with style 6, which is still there, while the
    // default background left the 6 in force. The second literal needs the cast because 0x80FFFFFF
    // is too large for a positive int.
    t->SetBackgroundColor(0x04000000);
    EXPECT_EQ(text.GetShapeCode(), -3);
    t->SetBackgroundColor(static_cast<int>(0x80FFFFFFu));
    EXPECT_EQ(text.GetShapeCode(), -4);
    EXPECT_EQ(CEntity(kRectangle).GetNoteSummary(), "");
}

TEST(CEntityBlock, DefaultsOfNewBlocks) {
    // A text entity accepts the other kinds of block too, so one entity serves for all these
    // defaults. Later tests build on them, such as the arc that begins at (1, 0, 0).
    CEntity e(kText);
    auto* text = static_cast<CTextBlock*>(e.NewBlock(kTextBlock));
    EXPECT_EQ(text->GetJustification(), 1);
    EXPECT_EQ(text->GetWeight(), 400);
    EXPECT_EQ(text->GetFontName(), "Arial");
    EXPECT_EQ(text->GetBackgroundColor(), 0x40FFFFFF);
    EXPECT_EQ(text->GetUpVector(), CVector3(0, 1, 0));
    EXPECT_EQ(text->GetCharHeight(), 0.25);
    auto* arc = static_cast<CArcBlock*>(e.NewBlock(kArcBlock));
    EXPECT_TRUE(arc->IsStroked());
    EXPECT_EQ(arc->GetFillColor(), 0xFFFFFF);
    EXPECT_EQ(arc->GetTolerance(), 0.002);
    EXPECT_EQ(arc->GetArcParam(4), 1.0);
    EXPECT_EQ(arc->GetFirstPoint(), CVector3(1, 0, 0));
    auto* arrow = static_cast<CArrowBlock*>(e.NewBlock(kArrowBlock));
    EXPECT_EQ(arrow->GetArrowSize(), 0.3);
    EXPECT_TRUE(arrow->IsStroked());
    auto* attach = static_cast<CAttachmentBlock*>(e.NewBlock(kAttachmentBlock));
    EXPECT_EQ(attach->GetPosition(), CVector3(1, 0, 0));
    EXPECT_TRUE(attach->GetAttachFlag());
    EXPECT_EQ(attach->GetData(), nullptr);
    auto* action = static_cast<CActionBlock*>(e.NewBlock(kActionBlock));
    EXPECT_EQ(action->GetActionType(), 0);
    EXPECT_EQ(action->GetActionValue(), 0);
}

// Every kind with points under one transform: the points it moves and the sizes it scales.
TEST(CEntityBlock, TransformsOfThePointCarryingKinds) {
    CPointListBlock list;
    list.AddPoint({1, 0, 0});
    list.AddPoint({2, 3, 1});
    list.SetStrokeWidth(2);
    list.ScaleBy(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(list.GetPoint(1), CVector3(4, 6, 2));
    EXPECT_EQ(list.GetStrokeWidth(), 4);
    list.SetStrokeWidth(-2);  // device pixels
    // The first three arguments are factors, the last three the point that stays fixed. From (4,
    // 6, 2), x becomes (4 - 1) * 2 + 1 = 7 and y becomes (6 + 1) * 3 - 1 = 20.
    list.ScaleBy(2, 3, 1, 1, -1, 0);
    EXPECT_EQ(list.GetPoint(1), CVector3(7, 20, 2));
    EXPECT_EQ(list.GetStrokeWidth(), -2);
    // The arguments are the cosine and sine, and a positive sine turns clockwise: (x, y) goes to
    // (y, -x), so the first point goes from (3, 2) to (2, -3).
    list.RotateBy(0, 1);
    ExpectNear(list.GetPoint(0), {2, -3, 0});

    CPointListBlock unit;
    unit.AddPoint({1, 0, 0});
    unit.RotateBy(0, 1);
    ExpectNear(unit.GetPoint(0), {0, -1, 0});
    unit.MoveBy(1, 1, 1);
    unit.NegateX();
    unit.NegateY();
    ExpectNear(unit.GetPoint(0), {-1, 0, 1});
    unit.DivideBy(2);
    ExpectNear(unit.GetPoint(0), {-0.5, 0, 0.5});

    CArrowBlock arrow;
    // The size follows the x factor: 0.3 * -2 is -0.6. Doubling is exact in floating point, so the
    // exact comparison holds.
    arrow.ScaleBy(-2, 1, 1, 0, 0, 0);
    EXPECT_EQ(arrow.GetArrowSize(), -0.6);  // scaled even by a negative factor

    CArcBlock arc;
    arc.SetStrokeWidth(1);
    arc.ScaleBy(3, 3, 3, 0, 0, 0);
    EXPECT_EQ(arc.GetFirstPoint(), CVector3(3, 0, 0));
    EXPECT_EQ(arc.GetStrokeWidth(), 3);
    EXPECT_EQ(arc.GetArcParam(4), 1.0);  // the normal is carried, not transformed

    CAttachmentBlock attach;
    attach.MoveBy(1, 2, 0);
    EXPECT_EQ(attach.GetPosition(), CVector3(2, 2, 0));

    // Image and action blocks accept the same calls, so a caller can transform blocks without
    // sorting them by kind. The action's zoom corner stays where it was.
    CImageBlock image;
    image.SetImageFile("a.tif");
    image.MoveBy(1, 1, 1);
    image.ScaleBy(2, 2, 2, 1, 1, 1);
    image.NegateX();
    EXPECT_EQ(image.GetImageFile(), "a.tif");

    CActionBlock action;
    action.SetZoomCorner1({1, 2, 48});
    action.MoveBy(5, 5, 5);
    action.ScaleBy(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(action.GetZoomCorner1(), CVector3(1, 2, 48));
}

TEST(CTextBlock, SetTextNormalisesLineBreaksAndCountsLines) {
    const struct {
        const char* in;
        const char* stored;
        // Breaks at the end add no lines: "A\n\n" counts as one and a lone break as none, while
        // the breaks between A, B and C give 3.
        int lines;
    } cases[] = {{"A\r\nB\rC", "A\nB\nC", 3},
                 {"A\n\n", "A\n\n", 1},
                 {"\r\n", "\n", 0},
                 {"", "", 0},
                 {"one", "one", 1}};
    for (const auto& c : cases) {
        CTextBlock t;
        t.SetText(c.in);
        EXPECT_EQ(t.GetText(), c.stored);
        EXPECT_EQ(t.GetLineCount(), c.lines) << c.stored;
    }
}

TEST(CTextBlock, RotationKeepsTheAngleInItsRange) {
    CTextBlock t;
    t.SetAnchor({1, 0, 0});
    // Angles are in tenths of a degree and fall by 900 with each of these clockwise turns. Four of
    // them reach -3600, which wraps to 0, and the anchor comes back to its start within rounding.
    for (int i = 0; i < 4; ++i) t.RotateBy(std::cos(kPi / 2), std::sin(kPi / 2));
    EXPECT_EQ(t.GetAngle(), 0);
    ExpectNear(t.GetAnchor(), {1, 0, 0});
    t.SetAngle(3500);
    t.RotateBy(std::cos(-kPi / 18 * 2), std::sin(-kPi / 18 * 2));  // +200 tenths, past 3599
    EXPECT_EQ(t.GetAngle(), 100);
    // The negative side wraps with its sign kept: -3500 - 200 is -3700, which becomes -100 and not
    // 3500.
    t.SetAngle(-3500);
    t.RotateBy(std::cos(kPi / 18 * 2), std::sin(kPi / 18 * 2));
    EXPECT_EQ(t.GetAngle(), -100);
}

TEST(CTextBlock, ScaleAndDivide) {
    CTextBlock t;
    t.SetCharWidth(0.5);
    t.ScaleBy(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(t.GetCharHeight(), 0.5);
    EXPECT_EQ(t.GetCharWidth(), 1.0);
    EXPECT_EQ(t.GetLineSpacing(), 1.0);
    CTextBlock zeroWidth;
    zeroWidth.ScaleBy(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(zeroWidth.GetCharWidth(), 0.0);
    t.SetAnchor({4, 8, 0});
    t.GetFrame()[0] = {4, 8, 0};
    // The anchor and the height are divided, 0.5 / 4 = 0.125, but the frame is left alone.
    // GetFrame gives access to the stored corners, which is how the value above was written.
    t.DivideBy(4);
    EXPECT_EQ(t.GetAnchor(), CVector3(1, 2, 0));
    EXPECT_EQ(t.GetFrame()[0], CVector3(4, 8, 0));
    EXPECT_EQ(t.GetCharHeight(), 0.125);
}

TEST(CAttachmentBlock, DataIsOwnedByEachCopy) {
    auto source = std::make_unique<CAttachmentBlock>();
    source->SetData("abc", 3);
    std::unique_ptr<CEntityBlock> copy = source->Clone();
    // Destroying the source before reading shows that the clone holds its own bytes.
    source.reset();
    auto* c = static_cast<CAttachmentBlock*>(copy.get());
    ASSERT_EQ(c->GetDataSize(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->GetData()), 3), "abc");
    c->SetData("xyz", 0);
    EXPECT_EQ(c->GetDataSize(), 0);
    c->SetData(nullptr, 5);
    EXPECT_EQ(c->GetData(), nullptr);
}

TEST(CActionBlock, CloneOfANoteActionHasTargetZeroAndNoLink) {
    CPageNode page(kPageKind, "");
    CLayer* layer = page.AddLayer("L", true, 0);
    CEntity* note = layer->NewEntity(kNote);
    auto* a = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
    a->SetActionValue(12);
    a->SetCommandText("text");
    // This registers the action with the page. The clone of a note's action starts with value 0
    // and no target but keeps the text, so the page still counts one incoming link, the
    // original's.
    a->SetTargetPage(&page);
    std::unique_ptr<CEntityBlock> copy = a->Clone();
    auto* c = static_cast<CActionBlock*>(copy.get());
    EXPECT_EQ(c->GetActionValue(), 0);
    EXPECT_EQ(c->GetText(), "text");
    EXPECT_EQ(c->GetTargetPage(), nullptr);
    EXPECT_EQ(page.GetIncomingLinks().size(), 1u);
    CActionBlock author;
    author.SetDocumentPath("Jane Doe::Structural");
    EXPECT_EQ(author.GetAuthorName(), "Jane Doe");
}

TEST(CArcBlock, SweepAngle) {
    CArcBlock quarter;
    // The arc begins at (1, 0, 0) by default and is measured counterclockwise about the origin: a
    // quarter turn to (0, 1, 0), but three quarters when the two ends are swapped.
    quarter.SetSecondPoint({0, 1, 0});
    EXPECT_NEAR(quarter.GetSweepAngle(), kPi / 2, 1e-12);
    CArcBlock back;
    back.SetFirstPoint({0, 1, 0});
    back.SetSecondPoint({1, 0, 0});
    EXPECT_NEAR(back.GetSweepAngle(), 3 * kPi / 2, 1e-12);
    CArcBlock circle;
    // An end this close to the begin means a full circle, not an empty arc. GetSweepAngle also
    // changes the arc here by moving the end onto the begin, so GetSecondPoint must be read after
    // it.
    circle.SetSecondPoint({1, 1e-8, 0});
    EXPECT_NEAR(circle.GetSweepAngle(), 2 * 3.1415926535898, 1e-12);
    EXPECT_EQ(circle.GetSecondPoint(), CVector3(1, 0, 0));  // snapped onto the begin
    CArcBlock dot;
    dot.SetFirstPoint({0, 0, 0});
    dot.SetSecondPoint({0, 1e-9, 0});
    // Called for its effect on the end point; the angle itself is not checked. The gap of 1e-9 is
    // smaller than the 1e-8 snapped above, so the zero radius is what makes the difference.
    dot.GetSweepAngle();
    EXPECT_EQ(dot.GetSecondPoint(), CVector3(0, 1e-9, 0));  // radius 0 keeps its end
}

TEST(CPointListBlock, EditingHelpers) {
    CPointListBlock b;
    for (CVector3 p : {CVector3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) b.AddPoint(p);
    b.InsertPoint({9, 9, 0}, 3);  // at the count: nothing
    b.RemovePoint(3);
    EXPECT_EQ(b.GetPointCount(), 3);
    b.InsertPoint({5, 5, 0}, 1);
    EXPECT_EQ(b.GetPoint(1), CVector3(5, 5, 0));
    b.RemovePoint(1);
    EXPECT_EQ(b.GetPoint(-1), CVector3());
    // Closing appends the first point again, 3 to 4 points; the second call finds the list closed
    // and adds nothing.
    b.ClosePolygon();
    EXPECT_EQ(b.GetPointCount(), 4);
    b.ClosePolygon();
    EXPECT_EQ(b.GetPointCount(), 4);

    CPointListBlock rect;
    for (CVector3 p : {CVector3{3, 4, 7}, {1, 4, 1}, {1, 2, 0}, {3, 2, 2}, {3, 4, 0}}) rect.AddPoint(p);
    // Rewrites the points in place as a closed rectangle that starts at the smallest x and y and
    // goes by (1, 4), (3, 4) and (3, 2) back to (1, 2). Points 1 and 3 keep their z of 1 and 2,
    // while points 2 and 4 end with the 7 of point 0.
    rect.GetRectBounds();
    const CVector3 expected[] = {{1, 2, 7}, {1, 4, 1}, {3, 4, 7}, {3, 2, 2}, {1, 2, 7}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rect.GetPoint(i), expected[i]) << i;
}

namespace {
int g_drawn = 0;
void CountDraw(CEntityBlock&, CDC*, CTW2View1*) {
    ++g_drawn;
}
}  // namespace

TEST(CEntityBlock, DrawsOnlyThroughTheHookOfItsKind) {
    g_drawn = 0;
    CTextBlock text;
    CActionBlock action;
    text.Draw(nullptr, nullptr);
    EXPECT_EQ(g_drawn, 0);
    // Without hooks Draw did nothing. Now both kinds have one, yet the two calls count 1, so a
    // hook being set does not by itself mean that Draw reaches it.
    SetBlockDrawHook(kTextBlock, CountDraw);
    SetBlockDrawHook(kActionBlock, CountDraw);
    text.Draw(nullptr, nullptr);
    action.Draw(nullptr, nullptr);
    EXPECT_EQ(g_drawn, 1);
    SetBlockDrawHook(kTextBlock, nullptr);
    SetBlockDrawHook(kActionBlock, nullptr);
    SetBlockDrawHook(9, CountDraw);
    EXPECT_EQ(GetBlockDrawHook(9), nullptr);
    EXPECT_STREQ(BlockKindTag(kActionBlock), ".HSA");
}

namespace {
// Records the page it was made for. Clone must use newPage and not its own page, or the data of a
// copy would point at the source and dangle once that is gone.
struct TestPageData : CPageAttachment {
    explicit TestPageData(CPageNode* p) : page(p) {}
    std::unique_ptr<CPageAttachment> Clone(CPageNode* newPage) const override {
        return std::make_unique<TestPageData>(newPage);
    }
    CPageNode* page;
};
struct TestImageData : CPageImageAttachment {
    explicit TestImageData(CPageImage* i) : image(i) {}
    std::unique_ptr<CPageImageAttachment> Clone(CPageImage* newImage) const override {
        return std::make_unique<TestImageData>(newImage);
    }
    CPageImage* image;
};
}  // namespace

TEST(PageAttachment, FactoriesAttachDataAndCopiesCloneIt) {
    SetPageDataFactory(
        [](CPageNode* p) -> std::unique_ptr<CPageAttachment> { return std::make_unique<TestPageData>(p); });
    SetPageImageDataFactory([](CPageImage* i) -> std::unique_ptr<CPageImageAttachment> {
        return std::make_unique<TestImageData>(i);
    });
    CPageNode page(kPageKind, "P");
    page.SetIndent(1);
    CPageNode copy(page);
    // The factories are cleared once both pages exist and before the first ASSERT, which could
    // leave the test early with them still set. Data already attached stays with its page, while
    // the bare page made later gets none.
    SetPageDataFactory(nullptr);
    SetPageImageDataFactory(nullptr);
    ASSERT_NE(AppData(&page), nullptr);
    EXPECT_EQ(static_cast<TestPageData*>(AppData(&page))->page, &page);
    EXPECT_EQ(static_cast<TestPageData*>(AppData(&copy))->page, &copy);
    EXPECT_EQ(static_cast<TestImageData*>(GetPageImageAppData(copy.GetPageImage()))->image,
              copy.GetPageImage());
    CPageNode bare(kPageKind, "");
    EXPECT_EQ(AppData(&bare), nullptr);
    EXPECT_EQ(AppData(nullptr), nullptr);
    EXPECT_EQ(GetPageImageAppData(bare.GetPageImage()), nullptr);
}
