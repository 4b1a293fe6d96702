/*
 * Checks when the markup revision count read by GetMarkupRevision must move and when it must stand
 * still. The first test walks a table of named changes, runs each on a freshly built page and
 * expects a higher count afterwards. The second makes a row of calls on one page and on a block
 * outside it, and expects the same count at the end. The count is reached through free functions,
 * not through a page, so building a fixture moves it too; both tests therefore read their starting
 * value only after the set-up is done.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/library/ModelRevision.h"
#include "model/library/tests/ModelTestSupport.h"

using zem::testing::Page;

namespace {

// A page with a user layer holding one entity with a block of every kind.
struct Fixture {
    // Owns everything the raw pointers below refer to. Those pointers are only views into the
    // tree, so they go stale as soon as a change deletes the layer, the entity or a block.
    std::unique_ptr<CPageNode> page = Page(kPageKind, "P");
    CLayer* layer = nullptr;
    CEntity* entity = nullptr;
    CPointListBlock* list = nullptr;
    CArrowBlock* arrow = nullptr;
    CTextBlock* text = nullptr;
    CArcBlock* arc = nullptr;
    CActionBlock* action = nullptr;
    CImageBlock* image = nullptr;
    CAttachmentBlock* attachment = nullptr;
    Fixture() {
        page->AddLayer("Hotspots", true, kHotspotsItem);
        // Flags of 0 make this a user layer, unlike the hotspots and printer extents layers, which
        // carry their own flag. The layer and entity rows of the table work on this one.
        layer = page->AddLayer("Markup", true, 0);
        entity = layer->NewEntity(kPolyline);
        // The cast is not checked at run time. It holds only as long as the kind passed to
        // NewBlock belongs to the class named in the cast, so the two must be changed together,
        // here and for the blocks below.
        list = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
        // Two points give the rows that set or remove index 0 something to work on, and make a
        // point count of 1 a real change from 2.
        list->AddPoint({0, 0});
        list->AddPoint({1, 1});
        arrow = static_cast<CArrowBlock*>(entity->NewBlock(kArrowBlock));
        text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
        // Starts as "a" so that the row that sets "b" changes the text and does not just repeat
        // it.
        text->SetText("a");
        arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
        action = static_cast<CActionBlock*>(entity->NewBlock(kActionBlock));
        image = static_cast<CImageBlock*>(entity->NewBlock(kImageBlock));
        attachment = static_cast<CAttachmentBlock*>(entity->NewBlock(kAttachmentBlock));
    }
};

// One row of the table. The name appears only in the failure message, and is the one thing that
// tells a reader which row failed.
struct Mutation {
    const char* name;
    // Gets the whole fixture by reference, so a row can reach the page, the layer, the entity or
    // any block, and may destroy parts of it.
    std::function<void(Fixture&)> apply;
};

}  // namespace

// A picture kept of the markup is good while the count stands: so every way of changing what is drawn
// must move it.
TEST(MarkupRevision, EveryChangeOfTheMarkupModelMovesTheCount) {
    // The table is kept by hand: a new setter is not covered until it gets a row. A row should use
    // a value that differs from what the fixture holds, because setting an equal value need not
    // count, as the repeated direction in the next test shows.
    const std::vector<Mutation> mutations = {
        {"point list: add point",
         [](Fixture& f) {
             f.list->AddPoint({2, 2});
         }},
        {"point list: set point", [](Fixture& f) { f.list->SetPoint(0, 3, 3, 0); }},
        {"point list: insert point",
         [](Fixture& f) {
             f.list->InsertPoint({4, 4}, 0);
         }},
        {"point list: remove point", [](Fixture& f) { f.list->RemovePoint(0); }},
        {"point list: point count", [](Fixture& f) { f.list->SetPointCount(1); }},
        {"point list: points by reference", [](Fixture& f) { f.list->GetPoints().clear(); }},
        {"point list: close", [](Fixture& f) { f.list->ClosePolygon(); }},
        {"point list: fill", [](Fixture& f) { f.list->SetFilled(true); }},
        {"point list: outline", [](Fixture& f) { f.list->SetStroked(false); }},
        {"point list: stroke colour", [](Fixture& f) { f.list->SetStrokeColor(5); }},
        {"point list: fill colour", [](Fixture& f) { f.list->SetFillColor(5); }},
        {"point list: style", [](Fixture& f) { f.list->SetStyleWord(2); }},
        {"point list: markers", [](Fixture& f) { f.list->SetMarkerStyle(3); }},
        {"point list: width", [](Fixture& f) { f.list->SetStrokeWidth(-3); }},
        {"point list: move", [](Fixture& f) { f.list->MoveBy(1, 0, 0); }},
        {"point list: assign", [](Fixture& f) { f.list->Assign(CPointListBlock()); }},
        {"arrow: ends", [](Fixture& f) { f.arrow->SetArrowType(3); }},
        {"arrow: style", [](Fixture& f) { f.arrow->SetArrowStyle(7); }},
        {"arrow: size", [](Fixture& f) { f.arrow->SetArrowSize(1); }},
        {"arrow: scale", [](Fixture& f) { f.arrow->ScaleBy(2, 2, 1, 0, 0, 0); }},
        {"text: text", [](Fixture& f) { f.text->SetText("b"); }},
        {"text: anchor",
         [](Fixture& f) {
             f.text->SetAnchor({1, 1});
         }},
        {"text: height", [](Fixture& f) { f.text->SetCharHeight(1); }},
        {"text: width", [](Fixture& f) { f.text->SetCharWidth(1); }},
        {"text: spacing", [](Fixture& f) { f.text->SetLineSpacing(2); }},
        {"text: justification", [](Fixture& f) { f.text->SetJustification(3); }},
        {"text: colour", [](Fixture& f) { f.text->SetForegroundColor(4); }},
        {"text: background", [](Fixture& f) { f.text->SetBackgroundColor(4); }},
        {"text: angle", [](Fixture& f) { f.text->SetAngle(900); }},
        {"text: weight", [](Fixture& f) { f.text->SetWeight(700); }},
        {"text: box", [](Fixture& f) { f.text->SetBoxFlag(true); }},
        {"text: italic", [](Fixture& f) { f.text->SetItalic(true); }},
        {"text: underline", [](Fixture& f) { f.text->SetUnderline(true); }},
        {"text: strike-out", [](Fixture& f) { f.text->SetStrikeOut(true); }},
        {"text: font", [](Fixture& f) { f.text->SetFontName("Courier"); }},
        {"text: new direction",
         [](Fixture& f) {
             f.text->SetDirection({0, 1});
         }},
        {"text: new up vector",
         [](Fixture& f) {
             f.text->SetUpVector({1, 0});
         }},
        {"text: rotate", [](Fixture& f) { f.text->RotateBy(0, 1); }},
        {"arc: first point",
         [](Fixture& f) {
             f.arc->SetFirstPoint({2, 0});
         }},
        {"arc: second point",
         [](Fixture& f) {
             f.arc->SetSecondPoint({0, 2});
         }},
        {"arc: centre",
         [](Fixture& f) {
             f.arc->SetThirdPoint({1, 1});
         }},
        {"arc: colour", [](Fixture& f) { f.arc->SetStrokeColor(1); }},
        {"arc: width", [](Fixture& f) { f.arc->SetStrokeWidth(2); }},
        {"arc: full circle", [](Fixture& f) { f.arc->SetFullCircle(true); }},
        {"arc: normal", [](Fixture& f) { f.arc->SetArcParam(4, -1); }},
        {"arc: mirror", [](Fixture& f) { f.arc->NegateX(); }},
        {"arc: end snapped onto the begin",
         [](Fixture& f) {
             // Puts the second point a billionth away from (1, 0), close enough for the sweep
             // calculation to snap it.
             f.arc->SetSecondPoint({1 + 1e-9, 0});
             NoteMarkupChange();
             // Read after the setter and after NoteMarkupChange, so the check below sees only what
             // GetSweepAngle does. The loop's own check could not show this, since the setter
             // alone already moves the count.
             const std::uint64_t before = GetMarkupRevision();
             // The angle is thrown away; what matters is that this getter can alter the arc, and
             // has to count when it does.
             f.arc->GetSweepAngle();
             // A failing ASSERT returns from this lambda only, so the loop goes on with the
             // remaining rows.
             ASSERT_NE(GetMarkupRevision(), before);
         }},
        {"image: file", [](Fixture& f) { f.image->SetImageFile("x.png"); }},
        {"image: colour", [](Fixture& f) { f.image->SetColor(3); }},
        {"attachment: data", [](Fixture& f) { f.attachment->SetData("ab", 2); }},
        {"attachment: position",
         [](Fixture& f) {
             f.attachment->SetPosition({5, 5});
         }},
        {"attachment: name", [](Fixture& f) { f.attachment->SetFileName("a.txt"); }},
        {"action: target", [](Fixture& f) { f.action->SetTargetPage(f.page.get()); }},
        {"action: command", [](Fixture& f) { f.action->SetCommandText("c"); }},
        {"entity: new block", [](Fixture& f) { f.entity->NewBlock(kPointListBlock); }},
        {"entity: delete block", [](Fixture& f) { f.entity->DeleteBlock(f.list); }},
        {"entity: delete all blocks", [](Fixture& f) { f.entity->DeleteAllBlocks(); }},
        {"entity: id", [](Fixture& f) { f.entity->SetId(99); }},
        {"entity: move", [](Fixture& f) { f.entity->MoveBy(1, 1, 0); }},
        {"entity: delete", [](Fixture& f) { f.entity->Delete(); }},
        {"entity: detach", [](Fixture& f) { f.entity->DetachFromLayer(); }},
        {"layer: new entity", [](Fixture& f) { f.layer->NewEntity(kLine); }},
        {"layer: remove entity", [](Fixture& f) { f.layer->RemoveEntity(f.entity); }},
        {"layer: delete all", [](Fixture& f) { f.layer->DeleteAllEntities(); }},
        {"layer: visibility", [](Fixture& f) { f.layer->SetVisible(false); }},
        {"layer: name", [](Fixture& f) { f.layer->SetName("N"); }},
        {"layer: flags", [](Fixture& f) { f.layer->SetFlags(kPrinterExtentsItem); }},
        {"layer: flag attribute", [](Fixture& f) { f.layer->SetFlagAttribute(kAttrFill, true); }},
        {"layer: colour attribute", [](Fixture& f) { f.layer->SetColorAttribute(kAttrLineColor, 1); }},
        {"layer: style attribute", [](Fixture& f) { f.layer->SetStyleAttribute(kAttrLineWidth, 9); }},
        {"layer: size attribute", [](Fixture& f) { f.layer->SetSizeAttribute(kAttrTextHeight, 1); }},
        {"layer: font attribute", [](Fixture& f) { f.layer->SetTextAttribute(kAttrFontName, "Courier"); }},
        {"layer: rotate entities", [](Fixture& f) { f.layer->RotateEntities(0, 1); }},
        {"page: add layer", [](Fixture& f) { f.page->AddLayer("More", true, 0); }},
        {"page: remove layer", [](Fixture& f) { f.page->RemoveItem(f.layer); }},
        {"page: swap items", [](Fixture& f) { f.page->SwapItems(0, 1); }},
        {"page: delete items", [](Fixture& f) { f.page->DeleteItems(); }},
        {"page: scale", [](Fixture& f) { f.page->SetScale(48); }},
        {"page: resolution", [](Fixture& f) { f.page->SetImageResolution(200); }},
        {"page: own colours", [](Fixture& f) { f.page->SetUseOwnColors(true); }},
        {"page: image file", [](Fixture& f) { f.page->SetImageFile("b.tif", false); }},
    };
    for (const Mutation& m : mutations) {
        // Each row needs its own fixture: rows such as deleting all blocks or all page items leave
        // nothing usable for the next one. It must also be built before the count is read, because
        // adding layers, entities, blocks and points moves the count by itself.
        Fixture f;
        const std::uint64_t before = GetMarkupRevision();
        m.apply(f);
        // EXPECT, not ASSERT, so one run reports every row that fails. The count has to grow, not
        // merely differ.
        EXPECT_GT(GetMarkupRevision(), before) << m.name;
    }
}

// What the drawing sets on its own (the mode word, the layout's results, a picture's handle) and blocks
// that belong to no entity leave the count alone, or a kept picture would never be used.
TEST(MarkupRevision, RunTimeStateAndLooseBlocksLeaveTheCountAlone) {
    Fixture f;
    // Sets the direction and up vector to known values before the count is read. The same calls
    // further down are then pure repeats.
    f.text->SetDirection({1, 0});
    f.text->SetUpVector({0, 1});
    const std::uint64_t before = GetMarkupRevision();
    // The list belongs to an entity on a layer, so this call must be ignored for what it sets, not
    // because the block is loose.
    f.list->SetDrawCode(-2);
    f.text->SetCachedWord(-1);
    f.text->SetWorkFlag(true);
    f.text->SetPitchAndFamily(0x22);
    // Writes straight through the reference that GetFrame returns. Unlike GetPoints in the table
    // above, handing out this reference must not count.
    f.text->GetFrame()[0] = CVector3(1, 2);
    // Equal to the value set before the count was read. Only a new direction counts, as the {0, 1}
    // row of the table shows; the up vector below follows the same rule.
    f.text->SetDirection({1, 0});
    f.text->SetUpVector({0, 1});
    // The counterpart of SetImageFile, which does count: the handle may come and go while the
    // image stays the same.
    f.image->SetPicture(42);
    // Made on the stack and not through NewBlock, so it has no entity. Adding a point, setting the
    // stroke colour and taking the points by reference all count on a block that has one.
    CPointListBlock loose;
    loose.AddPoint({1, 1});
    loose.SetStrokeColor(3);
    loose.GetPoints().push_back({2, 2});
    // One check covers all the calls since the count was read. A failure does not say which call
    // moved it; to find out, repeat the check between them.
    EXPECT_EQ(GetMarkupRevision(), before);
}
