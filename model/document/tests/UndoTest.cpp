/*
 * Checks a document's undo and redo lists. Changes made through the document, or noted with one of
 * the Record calls, go on the undo list; ExecuteLast reverts the latest one and puts its
 * counterpart on the other list. Changes made directly on a layer or page record nothing. The
 * tests use this to prepare pages without leaving a transaction and, towards the end, to remove
 * objects that older transactions still refer to.
 */
#include "DocumentTestSupport.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"

namespace {

// Pages count from 1, and child pages follow their parent. The list therefore shows the order but
// not the nesting, which a test has to check through GetParent.
std::vector<std::string> Titles(CTW2Doc1& doc) {
    std::vector<std::string> titles;
    CDocumentModel* model = doc.GetDocumentModel();
    for (int i = 1; i <= model->GetPageCount(); ++i) titles.push_back(model->GetPageByIndex(i)->GetTitle());
    return titles;
}

// With a CCmdUI the command only reports its menu state; with nullptr, as elsewhere in these
// tests, it is carried out.
CString MenuText(CTW2Doc1& doc, UINT id) {
    CCmdUI ui(id);
    doc.OnCmdMsg(id, &ui);
    return ui.m_strText;
}

}  // namespace

TEST_F(DocumentTest, UndoAndRedoOfOneAddedEntity) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    EXPECT_EQ(MenuText(*doc, ID_EDIT_UNDO_DOC), "Nothing to Undo\tCtrl+Z");
    CEntity* e = doc->NewEntity(kPolyline, layer);
    EXPECT_EQ(MenuText(*doc, ID_EDIT_UNDO_DOC), "Undo Add Polyline\tCtrl+Z");

    // Clearing the mark first shows that undoing is itself a change that needs saving.
    doc->MarkModified(false);  // saved
    ASSERT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    EXPECT_EQ(layer->GetEntityCount(), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(MenuText(*doc, ID_EDIT_REDO_DOC), "Redo Add Polyline\tCtrl+Y");
    CCmdUI ui(ID_EDIT_UNDO_DOC);
    doc->OnCmdMsg(ID_EDIT_UNDO_DOC, &ui);
    EXPECT_FALSE(ui.m_bEnabled);

    // The redo command has a second id that works on the same list.
    doc->OnCmdMsg(ID_EDIT_REDO_CONTEXT, nullptr);
    ASSERT_EQ(layer->GetEntityCount(), 1);
    EXPECT_EQ(layer->GetEntity(0), e);  // the same object comes back
    EXPECT_EQ(doc->GetRedoList().GetCount(), 0);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Add Polyline");
}

TEST_F(DocumentTest, UndoOnAnEmptyListSaysSoAndBeeps) {
    auto doc = MakeDocument(1);
    EXPECT_EQ(doc->GetUndoList().ExecuteLast(), 0);
    EXPECT_EQ(host.status[0], "Nothing to undo!");
    // Checked before the redo list is tried, so this beep belongs to the undo list.
    EXPECT_EQ(answerer.beeps, 1);
    doc->GetRedoList().ExecuteLast();
    EXPECT_EQ(host.status[0], "Nothing to redo!");
}

TEST_F(DocumentTest, MaximumTransactions) {
    // A stored maximum below 50 is raised to 50, so 10, 0 and -5 all give 50, while 60 is kept.
    struct Case {
        int stored;
        int maximum;
    } cases[] = {{10, 50}, {0, 50}, {-5, 50}, {60, 60}};
    for (const Case& c : cases) {
        WriteProfileInt("Undo", "Maximum Transactions", c.stored);
        // The maximum is taken from the profile when the list is made, so the value has to be
        // written first.
        CUndoManager list;
        EXPECT_EQ(list.GetMaximum(), c.maximum) << c.stored;
    }
    WriteProfileInt("Undo", "Maximum Transactions", 50);
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    CEntity* first = doc->NewEntity(kLine, layer);
    // One line and 50 texts make 51 records for 50 places, so the oldest one has to go.
    for (int i = 0; i < 50; ++i) doc->NewEntity(kText, layer);
    CUndoManager& undo = doc->GetUndoList();
    ASSERT_EQ(undo.GetCount(), 50);
    EXPECT_EQ(undo.GetTransactionName(0), "Add Text");  // the Line's record went first
    while (undo.GetCount() > 0) undo.ExecuteLast();
    // The line can no longer be undone and stays in the layer when the 50 texts have been taken
    // out.
    EXPECT_TRUE(layer->HoldsEntity(first));
    EXPECT_EQ(layer->GetEntityCount(), 1);
}

TEST_F(DocumentTest, ANewUserActionEmptiesTheRedoList) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    for (int i = 0; i < 3; ++i) doc->NewEntity(kLine, layer);
    // Two of the three lines are undone. The one left and the text added later make the two
    // entities at the end.
    doc->GetUndoList().ExecuteLast();
    doc->GetUndoList().ExecuteLast();
    ASSERT_EQ(doc->GetRedoList().GetCount(), 2);  // holding two removed lines
    doc->NewEntity(kText, layer);
    EXPECT_EQ(doc->GetRedoList().GetCount(), 0);  // and freeing them (the leak checker watches)
    EXPECT_EQ(layer->GetEntityCount(), 2);
}

TEST_F(DocumentTest, MoveUndoneAndRedone) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->SetCurrentPage(page);
    // Made directly on the layer, so the move will be the only transaction.
    CEntity* e = UserLayer(page)->NewEntity(kPoint);
    static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock))->AddPoint({1, 1, 0});
    auto at = [e] { return static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetPoint(0); };
    AppData(page)->AddToSelection(e);
    const CVector3 offset{2, 3, 0};
    // Recording only notes the offset; MoveSelection below does the moving. Undo has to take the
    // point from (3, 4) back to (1, 1).
    ASSERT_NE(doc->GetUndoList().RecordMoveSelection(offset, TRUE), nullptr);
    AppData(page)->MoveSelection(2, 3, 0);
    doc->GetUndoList().ExecuteLast();
    EXPECT_DOUBLE_EQ(at().x, 1);
    EXPECT_DOUBLE_EQ(at().y, 1);
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Move Annotations");
    doc->GetRedoList().ExecuteLast();
    EXPECT_DOUBLE_EQ(at().x, 3);
    EXPECT_DOUBLE_EQ(at().y, 4);
}

TEST_F(DocumentTest, PageDeletionComesBackInPlace) {
    auto doc = MakeDocument(4);  // Page 1 .. Page 4
    CPageNode* p1 = Page(*doc, 1);
    CPageNode* p3 = Page(*doc, 3);
    CPageNode* p4 = Page(*doc, 4);
    CPageNode* position = nullptr;
    CPageNode* child = p4->InsertNewPage(position, kPageKind, "Child", kInsertLastChild);
    doc->SetCurrentPage(p3);

    std::vector<CDeletedPage> removed;
    // Page 1 and Page 3 are top pages and the third is a child of Page 4, so both kinds of place
    // have to be restored.
    for (CPageNode* p : {p1, p3, child}) {  // each recorded as it is taken out
        CPageNode* parent = p->GetParent();
        CPageNode* previous = p->GetPreviousSibling();
        // The parent and the previous sibling were read while the page was still in the tree. For
        // Page 1 there is no previous sibling, which puts it first again.
        removed.push_back({p->DetachFromParent(), parent, previous});
    }
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 2", "Page 4"}));
    // The detached pages are in no tree now, so the list is moved in and the transaction keeps
    // them for the undo.
    doc->GetUndoList().RecordDeletePages(p1, std::move(removed), TRUE);
    EXPECT_EQ(doc->GetCurrentPage(), nullptr);  // it left the document
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Delete Pages");

    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4", "Child"}));
    EXPECT_EQ(child->GetParent(), p4);
    // Page 3 was current before the deletion, but undo goes to the page handed to
    // RecordDeletePages.
    EXPECT_EQ(doc->GetCurrentPage(), p1);
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Delete Pages");

    // The second round shows that the places are still right after a redo.
    doc->GetRedoList().ExecuteLast();  // delete again, then undo once more
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 2", "Page 4"}));
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc).size(), 5u);
}

TEST_F(DocumentTest, InsertedPagesUndoneAndRedone) {
    auto doc = MakeDocument(2);
    doc->SetCurrentPage(Page(*doc, 1));
    CPageNode* position = nullptr;
    CPageNode* added = Page(*doc, 2)->InsertNewPage(position, kPageKind, "New", kInsertAfter);
    doc->GetUndoList().RecordInsertPages(Page(*doc, 1), {added}, TRUE);
    // The new page is current when it is taken out, so undo has to find another one: the page
    // given to RecordInsertPages.
    doc->SetCurrentPage(added);
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 1", "Page 2"}));
    EXPECT_EQ(doc->GetCurrentPage(), Page(*doc, 1));
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Insert Pages");
    doc->GetRedoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 1", "Page 2", "New"}));
}

TEST_F(DocumentTest, PageOrderRestored) {
    auto doc = MakeDocument(3);
    // Has to come before the moves, because it keeps the order that undo returns to.
    doc->GetUndoList().RecordPageOrder(TRUE);
    // This gives Page 2, Page 3, Page 1, so in the next line index 1 means Page 2 and index 2
    // means Page 3.
    Page(*doc, 1)->MoveTo(Page(*doc, 3), kInsertAfter);
    Page(*doc, 1)->MoveTo(Page(*doc, 2), kInsertLastChild);  // Page 2 into Page 3
    ASSERT_EQ(Titles(*doc), (std::vector<std::string>{"Page 3", "Page 2", "Page 1"}));
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
    // The titles alone would not show whether Page 2 had left Page 3 again.
    EXPECT_EQ(Page(*doc, 2)->GetParent(), doc->GetDocumentModel()->GetRoot());
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Arrange Pages");
    doc->GetRedoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 3", "Page 2", "Page 1"}));

    // A page count that no longer matches drops the transaction without effect.
    doc->GetUndoList().RecordPageOrder(TRUE);
    CPageNode* position = nullptr;
    // The record knows three pages and there are four now.
    doc->GetDocumentModel()->GetRoot()->InsertNewPage(position, kPageKind, "Late", kInsertLastChild);
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc).back(), "Late");
    // A dropped transaction leaves nothing to redo either.
    EXPECT_EQ(doc->GetRedoList().GetCount(), 0);
}

TEST_F(DocumentTest, PageJumpGoesBackAndForth) {
    auto doc = MakeDocument(2);
    FakeView view;
    doc->SetView(&view);
    doc->SetCurrentPage(Page(*doc, 1));
    // Only the first page gets a label. The name of the jump to Page 2 below has two spaces where
    // its label would stand.
    AppData(Page(*doc, 1))->pageLabel = "A1";
    doc->GetUndoList().RecordPageJump(TRUE);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Jump from Page A1 Page 1");
    doc->SetCurrentPage(Page(*doc, 2));
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(doc->GetCurrentPage(), Page(*doc, 1));
    EXPECT_FALSE(doc->IsModified());  // a jump changes nothing that is saved
    EXPECT_EQ(view.shown, Page(*doc, 1));
    // The counterpart is named after the page that was current when the jump was undone.
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Jump to Page  Page 2");
    doc->GetRedoList().ExecuteLast();
    EXPECT_EQ(doc->GetCurrentPage(), Page(*doc, 2));
    doc->SetView(nullptr);
}

TEST_F(DocumentTest, DeletedEntitiesNamedByKind) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    std::vector<CDeletedEntity> one;
    // The entity is taken out of its layer first and noted together with it, so that undo knows
    // where to put it back.
    one.push_back({layer->NewEntity(kNote)->DetachFromLayer(), layer});
    doc->GetUndoList().RecordDeleteEntities(std::move(one), TRUE);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Delete Note");
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(doc->GetRedoList().GetTransactionName(0), "Delete Note");  // redoing deletes it again
    EXPECT_EQ(layer->GetEntityCount(), 1);
    EXPECT_EQ(doc->GetRedoList().Dump(), "Redo 1\r\n0 5 Delete Note\r\n");
}

// --- structural changes that record nothing

TEST_F(DocumentTest, UndoSkipsEntitiesDeletedBehindItsBack) {
    auto doc = MakeDocument(1);
    CLayer* layer = UserLayer(Page(*doc, 1));
    doc->NewEntity(kLine, layer);
    // The two lines inside the group form one transaction, so undo meets a group as well as single
    // records.
    doc->BeginUndoGroup();
    doc->NewEntity(kLine, layer);
    doc->NewEntity(kLine, layer);
    doc->EndUndoGroup();
    CEntity* moved = doc->NewEntity(kText, layer);
    doc->GetUndoList().RecordMoveEntity(moved, {1, 1, 0}, TRUE);
    // Four transactions now refer to entities that are gone: a line, the group, the text and its
    // move.
    layer->DeleteAllEntities();  // records nothing
    // No transaction knows this line, so undoing everything must leave it alone, even if it
    // happens to get the address of a deleted entity.
    CEntity* fresh = layer->NewEntity(kLine);
    while (doc->GetUndoList().GetCount() > 0) doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(layer->GetEntityCount(), 1);
    EXPECT_TRUE(layer->HoldsEntity(fresh));
}

TEST_F(DocumentTest, UndoAfterTheLayerWasDeletedDropsItsEntities) {
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    CLayer* layer = UserLayer(page);
    CPageViewData* data = AppData(page);
    data->AddToSelection(layer->NewEntity(kLine));
    // Unlike a deletion on the layer, this one is recorded, so the line waits in the undo list for
    // its layer.
    data->DeleteSelection();
    doc->NewEntity(kText, layer);
    page->DeleteItemAt(3);             // the layer goes, recording nothing
    doc->GetUndoList().ExecuteLast();  // the text's layer is gone
    doc->GetUndoList().ExecuteLast();  // so is the line's
    // Undo must not bring the deleted layer back to find a place for the line.
    EXPECT_EQ(page->GetItemCount(), 3);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}

// Puts four kinds of transaction on the list and then deletes the pages they depend on.
TEST_F(DocumentTest, UndoAfterPagesWereDeletedBehindItsBack) {
    auto doc = MakeDocument(3);
    doc->SetCurrentPage(Page(*doc, 2));
    doc->GetUndoList().RecordPageJump(TRUE);
    doc->GetUndoList().RecordPageOrder(TRUE);
    CPageNode* position = nullptr;
    CPageNode* added = Page(*doc, 3)->InsertNewPage(position, kPageKind, "New", kInsertAfter);
    doc->GetUndoList().RecordInsertPages(Page(*doc, 2), {added}, TRUE);
    CEntity* e = doc->NewEntity(kLine, UserLayer(Page(*doc, 2)));
    ASSERT_NE(e, nullptr);
    Page(*doc, 2)->RemoveAndDelete();  // a page operation that records nothing
    added->RemoveAndDelete();
    // The current page was just deleted, so the document has to drop its pointer to it before it
    // is used again.
    doc->CheckCurrentPages();
    EXPECT_EQ(doc->GetCurrentPage(), nullptr);
    // The menu still offers the record; that its line is gone comes out only when it is carried
    // out.
    EXPECT_EQ(MenuText(*doc, ID_EDIT_UNDO_DOC), "Undo Add Line\tCtrl+Z");
    while (doc->GetUndoList().GetCount() > 0) doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{"Page 1", "Page 3"}));
    // The jump led back to Page 2, which no longer exists, so no page becomes current.
    EXPECT_EQ(doc->GetCurrentPage(), nullptr);
}

TEST_F(DocumentTest, PurgeDropsWhatNoLongerExists) {
    auto doc = MakeDocument(2);
    CLayer* first = UserLayer(Page(*doc, 1));
    doc->NewEntity(kLine, first);
    doc->NewEntity(kLine, UserLayer(Page(*doc, 2)));
    doc->SetCurrentPage(Page(*doc, 1));
    doc->GetUndoList().RecordPageJump(TRUE);
    // Of the three records, the first line and the jump depend on Page 1. Purging leaves the line
    // on the other page.
    Page(*doc, 1)->RemoveAndDelete();
    doc->PurgeUndoHistory();
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Add Line");
    doc->ClearUndoHistory();
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}
