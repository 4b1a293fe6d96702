// Sorting, removing, cutting, copying and pasting pages in the Document Explorer, on small documents the
// tests build, with the questions answered by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/TW2DocPageClipboard.h"
#include "model/document/TW2DocRetire.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/PageSort.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace {

std::string Text(const CPageNode* node) {
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " ";
        out += child->GetTitle().empty() ? "-" : child->GetTitle();
        if (child->GetChildCount()) out += "(" + Text(child.get()) + ")";
    }
    return out;
}

CActionBlock* AddJump(CPageNode* on, CPageNode* to) {
    CLayer* layer = on->GetLayerAt(3) ? on->GetLayerAt(3) : on->AddLayer("Markup", true, 0);
    CEntity* hotspot = layer->NewEntity(kRectangularHotspot);
    auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
    action->SetActionType(2);
    action->SetTargetPage(to);
    return action;
}

int HotspotCount(const CPageNode* page) {
    const CLayer* layer = page->GetLayerAt(3);
    return layer ? layer->GetEntityCount() : 0;
}

// A document with its Explorer: root: A, F (folder: F1, F2), B, C.
struct Explorer {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    CTW2Doc1 doc;
    std::unique_ptr<CTreeViewPages> tree;
    CPageNode *a = nullptr, *f = nullptr, *f1 = nullptr, *f2 = nullptr, *b = nullptr, *c = nullptr;
    explicit Explorer(const char* prefix = "") {
        RegisterPageDataFactories();
        CPageNode* root = doc.GetDocumentModel()->CreateRoot();
        doc.ClearEngineState();
        const std::string p = prefix;
        root->InsertNewPage(a, kPageKind, p + "A", kInsertLastChild);
        root->InsertNewPage(f, kFolderKind, p + "F", kInsertLastChild);
        f->InsertNewPage(f1, kPageKind, p + "F1", kInsertLastChild);
        f->InsertNewPage(f2, kPageKind, p + "F2", kInsertLastChild);
        root->InsertNewPage(b, kPageKind, p + "B", kInsertLastChild);
        root->InsertNewPage(c, kPageKind, p + "C", kInsertLastChild);
        for (CPageNode* page : {a, f, f1, f2, b, c}) page->SetImageFile(page->GetTitle() + ".tif", false);
        tree = std::make_unique<CTreeViewPages>(&doc);
        doc.m_pPageTree = tree.get();
        doc.RebuildPageTree();
        doc.NumberPages(true);
    }
    ~Explorer() {
        CPageClipboard::Instance().Clear();
        doc.m_pPageTree = nullptr;
    }
    std::string Text() const { return ::Text(doc.GetDocumentModel()->GetRoot()); }
    CPageTreeItem* Item(CPageNode* page) { return tree->GetItems().ItemOf(page); }
    // A plain click, then Ctrl-clicks.
    void Select(std::initializer_list<CPageNode*> pages) {
        bool first = true;
        for (CPageNode* page : pages) {
            tree->OnLButtonDown(Item(page), first ? 0 : kKeyCtrl, true);
            tree->OnLButtonUp(Item(page), first ? 0 : kKeyCtrl, true);
            first = false;
        }
    }
    void Undo() { doc.GetUndoList().ExecuteLast(); }
};

}  // namespace

TEST(PageSort, KeysCompareCharacterByCharacterWithoutCase) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a", "B", -1},    {"B", "c", -1},   {"Sheet 10", "Sheet 9", -1}, {"", "a", -1},
        {"ABC", "abc", 0}, {"abc", "ab", 1}, {"a_b", "aZ", -1},  // '_' comes before the folded 'z'
    };
    for (const auto& c : cases) {
        const int r = CompareSortKeys(c.a, c.b);
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << c.a << " / " << c.b;
    }
}

TEST(PageSort, SiblingsSortByTitleOrFileAndEqualKeysKeepTheirOrder) {
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    CPageNode *folder = nullptr, *p = nullptr;
    const char* titles[] = {"c", "Sheet 9", "", "a", "Sheet 10", "B"};
    const char* files[] = {"z.tif", "m.tif;PG2", "y.tif", "m.tif;PG10", "a.tif", "Q.tif"};
    for (int i = 0; i < 6; ++i) {
        root->InsertNewPage(p, kPageKind, titles[i], kInsertLastChild);
        p->SetImageFile(files[i], false);
    }
    root->InsertNewPage(folder, kFolderKind, "F", kInsertFirstChild);
    for (const char* t : {"z2", "x1", "X1"}) folder->InsertNewPage(p, kPageKind, t, kInsertLastChild);

    SortPageChildren(root, kSortTitlesAscending);
    EXPECT_EQ(Text(root), "- a B c F(x1 X1 z2) Sheet 10 Sheet 9");
    SortPageChildren(root, kSortTitlesDescending);
    EXPECT_EQ(Text(root), "Sheet 9 Sheet 10 F(z2 x1 X1) c B a -");
    SortPageChildren(root, kSortFilesAscending);
    // The page suffix is part of the key: ";PG10" before ";PG2". The folder has no file.
    EXPECT_EQ(Text(root), "F(z2 x1 X1) Sheet 10 a Sheet 9 B - c");
    // Only a subtree: its siblings stay.
    SortPageChildren(folder, kSortTitlesAscending);
    EXPECT_EQ(Text(root), "F(x1 X1 z2) Sheet 10 a Sheet 9 B - c");
}

// A title of a megabyte, as a damaged or hostile document may hold, shows its start in the tree.
TEST(PageTreeLabels, ALongTitleShowsItsStartEndingInAnEllipsis) {
    Explorer e;
    e.b->SetTitle(std::string(1 << 20, 'w'));
    e.c->SetTitle(std::string(kLongestLabel - 3, 'x'));  // "4. " and the title make exactly the longest label
    e.doc.RebuildPageTree();
    e.doc.NumberPages(true);
    CPageTreeModel& model = e.tree->GetModel();
    const QModelIndex root = model.index(0, 0, {});
    const QString longOne = model.index(2, 0, root).data().toString();
    EXPECT_EQ(longOne.size(), kLongestLabel + 1);
    EXPECT_TRUE(longOne.startsWith("3. www"));
    EXPECT_EQ(longOne.back(), QChar(0x2026));
    const QString fits = model.index(3, 0, root).data().toString();
    EXPECT_EQ(fits, "4. " + QString(kLongestLabel - 3, 'x'));
}

TEST(PageSort, TheTreeSortsTheSelectedFolderOrAllAndOneUndoTakesItBack) {
    Explorer e;
    e.f1->SetTitle("Z1");
    e.a->SetTitle("D");
    const std::string before = e.Text();
    EXPECT_EQ(before, "D F(Z1 F2) B C");
    e.Select({e.f});
    e.tree->SortPages(kSortTitlesAscending, true);
    EXPECT_EQ(e.Text(), "D F(F2 Z1) B C");
    e.tree->SortPages(kSortTitlesAscending, false);
    EXPECT_EQ(e.Text(), "B C D F(F2 Z1)");
    // The tree shows the new order, numbered.
    EXPECT_EQ(e.tree->GetModel().index(0, 0, e.tree->GetModel().index(0, 0, {})).data().toString(), "1. B");
    EXPECT_EQ(e.doc.GetUndoList().GetCount(), 2);
    e.Undo();
    EXPECT_EQ(e.Text(), "D F(F2 Z1) B C");
    e.Undo();
    EXPECT_EQ(e.Text(), before);

    // A page without children: nothing moves, yet the step is recorded.
    e.Select({e.c});
    e.tree->SortPages(kSortTitlesDescending, true);
    EXPECT_EQ(e.Text(), before);
    EXPECT_EQ(e.doc.GetUndoList().GetCount(), 1);

    // Quick Sort never saved: all pages by title, ascending.
    e.tree->OnQuickSort();
    EXPECT_EQ(e.Text(), "B C D F(F2 Z1)");
    WriteProfileInt("Quick Sort", "Direction", 1);
    e.tree->OnQuickSort();
    EXPECT_EQ(e.Text(), "F(Z1 F2) D C B");
    WriteProfileInt("Quick Sort", "Direction", 0);
}

TEST(RemovePages, HotspotsOfOtherPagesGoAfterTheirQuestionAndComeBackWithASecondUndo) {
    Explorer e;
    CActionBlock* fromA = AddJump(e.a, e.b);
    AddJump(e.c, e.b);
    AddJump(e.b, e.b);  // on the page itself: it goes with the page
    const std::uint32_t id = e.b->PeekId();
    e.doc.SetCurrentPage(e.b);

    // Yes to removing, No to the hotspots: B stays, and stays marked.
    e.Select({e.b});
    e.answerer.QueueMessageAnswer(IDYES);
    e.answerer.QueueMessageAnswer(IDNO);
    EXPECT_EQ(e.tree->RemovePages(true, true), 0);
    ASSERT_EQ(e.answerer.messages.size(), 2u);
    EXPECT_EQ(e.answerer.messages[0].caption, "Delete page?");
    EXPECT_EQ(e.answerer.messages[0].text, "Are you sure you want to delete the page\r\n\r\n'3. B'?");
    EXPECT_EQ(e.answerer.messages[1].caption, "Confirm Delete");
    EXPECT_NE(e.answerer.messages[1].text.Find("There are hotspots that refer to this page."), -1);
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");
    EXPECT_TRUE(e.Item(e.b)->marked);

    // Yes and Yes: B and both hotspots go; the current page becomes the one after it.
    e.answerer.QueueMessageAnswer(IDYES);
    e.answerer.QueueMessageAnswer(IDYES);
    EXPECT_EQ(e.tree->RemovePages(true, true), 1);
    EXPECT_EQ(e.Text(), "A F(F1 F2) C");
    EXPECT_EQ(HotspotCount(e.a), 0);
    EXPECT_EQ(HotspotCount(e.c), 0);
    EXPECT_EQ(e.doc.GetCurrentPage(), e.c);
    EXPECT_TRUE(e.doc.IsModified());

    // First undo: the page, with its own hotspot; second: the others'.
    e.Undo();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");
    EXPECT_EQ(HotspotCount(e.a), 0);
    CPageNode* back = e.doc.GetDocumentModel()->FindPageById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(HotspotCount(back), 1);
    e.Undo();
    ASSERT_EQ(HotspotCount(e.a), 1);
    ASSERT_EQ(HotspotCount(e.c), 1);
    auto* restored =
        static_cast<CActionBlock*>(e.a->GetLayerAt(3)->GetEntities().front()->GetBlock(kActionBlock));
    EXPECT_EQ(restored, fromA);
    EXPECT_EQ(restored->GetTargetPage() ? restored->GetTargetPage() : restored->ResolveTargetPage(), back);
}

TEST(RemovePages, AFolderWithTheCurrentPageGoesWholeAndTheFirstPageIsShown) {
    Explorer e;
    e.doc.SetCurrentPage(e.f1);
    e.Select({e.f, e.f2, e.c});  // the folder's own page is in it already
    e.answerer.QueueMessageAnswer(IDYES);
    EXPECT_EQ(e.tree->RemovePages(true, true), 2);
    EXPECT_EQ(e.answerer.messages.front().text, "Delete selected Items?");
    EXPECT_EQ(e.answerer.messages.front().caption, "Are you sure you want to delete all selected items?");
    EXPECT_EQ(e.Text(), "A B");
    EXPECT_EQ(e.doc.GetCurrentPage(), e.a);
    e.Undo();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");
    // With the undo list switched off the pages are freed at once, and nothing keeps pointing at them.
    e.doc.GetUndoList().RecordPageOrder(TRUE);
    e.doc.GetUndoList().SetEnabled(FALSE);
    e.Select({e.f});
    EXPECT_EQ(e.tree->RemovePages(false, true), 1);
    EXPECT_EQ(e.Text(), "A B C");
    e.doc.GetUndoList().SetEnabled(TRUE);
    e.Undo();  // the older step finds its pages gone and leaves the tree as it is
    EXPECT_EQ(e.Text(), "A B C");
    e.f = e.f1 = e.f2 = nullptr;
    // While the document is open for ordering, the Delete key removes nothing and asks nothing.
    e.answerer.messages.clear();
    e.doc.m_bOrdering = TRUE;
    e.Select({e.b});
    e.tree->OnKeyDown(Qt::Key_Delete, Qt::NoModifier, false);
    EXPECT_TRUE(e.answerer.messages.empty());
    EXPECT_EQ(e.Text(), "A B C");
    e.doc.m_bOrdering = FALSE;
    // Only the root selected: nothing is asked or removed.
    e.answerer.messages.clear();
    e.tree->OnSelectNone();
    e.tree->GetSelection().SetCaret(e.tree->GetItems().Root());
    EXPECT_EQ(e.tree->RemovePages(true, true), 0);
    EXPECT_TRUE(e.answerer.messages.empty());
}

TEST(RemovePages, PagesOfAnOwnPdfGoTogetherAndASuppressedQuestionCountsAsYes) {
    Explorer e;
    e.b->SetKind(kPdfTiffPageKind);
    e.b->SetImageFile("plans.pdf;PG1", false);
    e.c->SetKind(kPdfTiffPageKind);
    e.c->SetImageFile("plans.pdf;PG2", false);
    e.a->SetKind(kPdfTiffPageKind);
    e.a->SetImageFile("other plans.pdf;PG1", false);  // contains "plans.pdf" but is another file
    e.doc.RebuildPageTree();
    WriteProfileInt("ZemMessage", "Delete Expanded", 1);
    e.Select({e.b});
    e.answerer.QueueMessageAnswer(IDYES);  // the multi-selection question
    EXPECT_EQ(e.tree->RemovePages(true, true), 2);
    EXPECT_EQ(e.Text(), "A F(F1 F2)");
    WriteProfileInt("ZemMessage", "Delete Expanded", 0);
}

TEST(PageClipboard, ACopiedFolderCarriesItsPagesOnceAndOnePasteInsertsThemAsOneStep) {
    Explorer e;
    AddJump(e.f1, e.f2);
    e.f1->GetId();
    e.Select({e.f, e.f1});
    ASSERT_TRUE(e.tree->CopySelectedPages());
    ASSERT_EQ(CPageClipboard::Instance().GetCount(), 1);
    EXPECT_EQ(CPageClipboard::Instance().GetPages().front()->GetChildCount(), 2);

    e.Select({e.c});
    e.tree->OnPastePages();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C F(F1 F2)");
    CPageNode* copy = e.doc.GetDocumentModel()->GetRoot()->GetChildPages().back().get();
    EXPECT_EQ(copy->GetKind(), kFolderKind);
    EXPECT_EQ(copy->PeekId(), kNoPageId);
    EXPECT_EQ(copy->GetChildPages().front()->PeekId(), kNoPageId);
    EXPECT_EQ(HotspotCount(copy->GetChildPages().front().get()), 1) << "markup travels with the copy";
    EXPECT_EQ(CPageClipboard::Instance().GetCount(), 0);
    // A second paste finds nothing.
    e.tree->OnPastePages();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C F(F1 F2)");
    e.Undo();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");

    // Onto a folder: its first children, in the order copied; the root alone copies nothing.
    e.Select({e.a, e.c});
    ASSERT_TRUE(e.tree->CopySelectedPages());
    e.Select({e.f});
    e.tree->OnPastePages();
    EXPECT_EQ(e.Text(), "A F(A C F1 F2) B C");
    e.tree->OnSelectNone();
    e.tree->GetSelection().SetCaret(e.tree->GetItems().Root());
    EXPECT_FALSE(e.tree->CopySelectedPages());
    EXPECT_EQ(CPageClipboard::Instance().GetCount(), 0);
}

TEST(PageClipboard, ACutIsOneStepAndItsHotspotsFollowThePasteOrAreClearedElsewhere) {
    Explorer e;
    CActionBlock* jump = AddJump(e.a, e.b);
    const std::uint32_t id = e.b->PeekId();
    e.Select({e.b});
    e.tree->OnCommand(34228);  // Cut: no question
    EXPECT_TRUE(e.answerer.messages.empty());
    EXPECT_EQ(e.Text(), "A F(F1 F2) C");
    EXPECT_EQ(HotspotCount(e.a), 1) << "the hotspot waits for the paste";
    EXPECT_EQ(e.doc.GetUndoList().GetCount(), 1);

    // Pasted in the same document, the jump leads to the pasted page.
    e.Select({e.c});
    e.tree->OnCommand(34229);
    EXPECT_EQ(e.Text(), "A F(F1 F2) C B");
    CPageNode* pasted = e.doc.GetDocumentModel()->GetRoot()->GetChildPages().back().get();
    EXPECT_EQ(pasted->PeekId(), id);
    EXPECT_EQ(jump->GetTargetPage(), pasted);

    // Undo the paste, then the cut: the page is back where it was, and the jump finds it.
    e.Undo();
    e.Undo();
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");
    CPageNode* original = e.doc.GetDocumentModel()->FindPageById(id);
    ASSERT_NE(original, nullptr);
    e.doc.ExecuteHotspotAction(jump->GetEntity());
    EXPECT_EQ(jump->GetTargetPage(), original);
    EXPECT_TRUE(original->HasIncomingLink(jump));

    // Cut again and paste into another document: the jump is cleared, never left on the cut page.
    Explorer other("o");
    e.Select({original});
    e.tree->OnCutPages();
    other.Select({other.c});
    other.tree->OnPastePages();
    EXPECT_EQ(other.Text(), "oA oF(oF1 oF2) oB oC B");
    EXPECT_EQ(jump->GetTargetPage(), nullptr);
    EXPECT_EQ(jump->GetActionValue(), -1);
}

namespace {

// 2024-03-05 14:07:09 in the test's time zone.
std::time_t RetireTime() {
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return timegm(&t);
}

// The explorer's document saved in a folder of its own, each page naming its own image file there.
struct Retiring : Explorer {
    std::filesystem::path folder = zem::testing::TestEnvironment::Root() / "retire";
    Retiring() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "sheets");
        doc.m_strPath = (folder / "job.zemFR").string().c_str();
        b->SetTitle("A101 - Replaced 2024 03 01, 10:00:00");
        b->SetImageFile("sheets\\A101.tif", false);
        std::ofstream(folder / "sheets" / "A101.tif") << "sheet A101";
        c->SetImageFile("C.tif", false);
        std::ofstream(folder / "C.tif") << "sheet C";
        doc.RebuildPageTree();
        SetRetireClock([] { return RetireTime(); });
    }
    ~Retiring() {
        SetRetireClock({});
        SetRetireFileMover({});
    }
    void Retire(CPageNode* page) {
        Select({page});
        answerer.QueueMessageAnswer(IDYES);  // the automatic save
        tree->ReplaceRetirePages(true);
    }
};

}  // namespace

TEST(RetirePages, StampsAreMadeFromOneTime) {
    const CRetireStamps s = MakeRetireStamps(RetireTime());
    EXPECT_EQ(s.title, " Retired 2024-03-05 14:07:09");
    EXPECT_EQ(s.folder, "Retired_2024-03-05_14-07-09/");
    EXPECT_EQ(s.replaced, " - Replaced 2024 03 05, 14:07:09");
    EXPECT_EQ(RetireBaseTitle("A101 Pg.   2 - Replaced 2024 03 01, 10:00:00"), "A101");
    EXPECT_EQ(TitleBeforeReplaced("A101 - Replaced 2024 03 01, 10:00:00"), "A101");
}

TEST(RetirePages, TheFileMovesIntoTheDatedFolderAndThePageIntoRetiredPages) {
    Retiring r;
    r.a->SetTitle("Retired Pages Index");  // not the folder: its title only contains the name
    r.Retire(r.b);
    EXPECT_EQ(r.b->GetTitle(), "A101 Retired 2024-03-05 14:07:09");
    EXPECT_EQ(r.b->GetImageFile(false), "Retired_2024-03-05_14-07-09/A101.tif");
    EXPECT_FALSE(std::filesystem::exists(r.folder / "sheets" / "A101.tif"));
    EXPECT_EQ(zem::testing::ReadFile(r.folder / "Retired_2024-03-05_14-07-09" / "A101.tif"), "sheet A101");
    EXPECT_EQ(r.Text(), "Retired Pages Index F(F1 F2) C Retired Pages(A101 Retired 2024-03-05 14:07:09)");

    // The document was saved, as the warning said.
    CDocumentModel saved;
    ASSERT_EQ(saved.Load((r.folder / "job.zemFR").string().c_str(), "", 0), ZV_OK);
    EXPECT_EQ(Text(saved.GetRoot()), r.Text());

    // A later retirement goes first into the same folder.
    SetRetireClock([] { return RetireTime() + 60; });
    r.Retire(r.c);
    EXPECT_EQ(r.Text(),
              "Retired Pages Index F(F1 F2) Retired Pages(C Retired 2024-03-05 14:08:09 "
              "A101 Retired 2024-03-05 14:07:09)");
    EXPECT_TRUE(std::filesystem::exists(r.folder / "Retired_2024-03-05_14-08-09" / "C.tif"));
}

TEST(RetirePages, APageOfAnOwnPdfRetiresWithEveryPageOfItsFileAfterTheWarning) {
    Retiring r;
    // a and c are pages 1 and 2 of set.pdf; f2 is a page of another PDF and stays.
    r.a->SetKind(kPdfTiffPageKind);
    r.a->SetImageFile("set.pdf;PG1", false);
    r.c->SetKind(kPdfTiffPageKind);
    r.c->SetImageFile("set.pdf;PG2", false);
    r.f2->SetKind(kPdfTiffPageKind);
    r.f2->SetImageFile("other.pdf;PG1", false);
    std::ofstream(r.folder / "set.pdf") << "%PDF set";
    std::ofstream(r.folder / "other.pdf") << "%PDF other";
    r.doc.RebuildPageTree();
    r.Select({r.c});
    r.answerer.QueueMessageAnswer(IDYES);  // the warning that all pages of the file go
    r.answerer.QueueMessageAnswer(IDYES);  // the automatic save
    r.tree->ReplaceRetirePages(true);
    ASSERT_FALSE(r.answerer.messages.empty());
    EXPECT_NE(r.answerer.messages[0].text.Find("all of the pages"), -1);
    EXPECT_EQ(r.Text(),
              "F(F1 F2) A101 - Replaced 2024 03 01, 10:00:00 Retired Pages(A Retired 2024-03-05 14:07:09 "
              "C Retired 2024-03-05 14:07:09)");
    EXPECT_EQ(r.a->GetImageFile(false), "Retired_2024-03-05_14-07-09/set.pdf;PG1");
    EXPECT_EQ(r.c->GetImageFile(false), "Retired_2024-03-05_14-07-09/set.pdf;PG2");
    EXPECT_EQ(zem::testing::ReadFile(r.folder / "Retired_2024-03-05_14-07-09" / "set.pdf"), "%PDF set");
    EXPECT_EQ(r.f2->GetImageFile(false), "other.pdf;PG1");
    EXPECT_TRUE(std::filesystem::exists(r.folder / "other.pdf"));
}

// A PDF inserted as a folder retires as one group: its other sheets stay below its first page.
TEST(RetirePages, APdfInsertedAsAFolderRetiresWhole) {
    Retiring r;
    r.f->SetKind(kPdfTiffFolderKind);
    r.f->SetImageFile("set.pdf;PG1", false);
    r.f1->SetKind(kPdfTiffPageKind);
    r.f1->SetImageFile("set.pdf;PG2", false);
    r.f2->SetKind(kPdfTiffPageKind);
    r.f2->SetImageFile("set.pdf;PG3", false);
    std::ofstream(r.folder / "set.pdf") << "%PDF set";
    r.doc.RebuildPageTree();
    r.Select({r.f1});
    r.answerer.QueueMessageAnswer(IDYES);  // the warning that all pages of the file go
    r.answerer.QueueMessageAnswer(IDYES);  // the automatic save
    r.tree->ReplaceRetirePages(true);
    EXPECT_EQ(
        r.Text(),
        "A A101 - Replaced 2024 03 01, 10:00:00 C Retired Pages(F Retired 2024-03-05 14:07:09(F1 Retired "
        "2024-03-05 14:07:09 "
        "F2 Retired 2024-03-05 14:07:09))");
    EXPECT_EQ(r.f1->GetParent(), r.f);
    EXPECT_EQ(r.f->GetKind(), kPdfTiffFolderKind);
}

TEST(RetirePages, AFailedMoveLeavesTitlesReferencesFileAndTreeAsTheyWere) {
    const struct {
        const char* what;
        bool blockFolder;  // a file where the dated folder would go
        int moverError;    // the move itself fails with this
    } cases[] = {{"a file in the folder's place", true, 0}, {"a move that fails", false, EIO}};
    for (const auto& c : cases) {
        Retiring r;
        if (c.blockFolder) std::ofstream(r.folder / "Retired_2024-03-05_14-07-09") << "in the way";
        const int error = c.moverError;
        if (error) SetRetireFileMover([error](const std::string&, const std::string&) { return error; });
        const std::string before = r.Text();
        r.Retire(r.b);
        EXPECT_EQ(r.b->GetTitle(), "A101 - Replaced 2024 03 01, 10:00:00") << c.what;
        EXPECT_EQ(r.b->GetImageFile(false), "sheets\\A101.tif") << c.what;
        EXPECT_EQ(zem::testing::ReadFile(r.folder / "sheets" / "A101.tif"), "sheet A101") << c.what;
        EXPECT_EQ(r.Text(), before) << c.what;
        ASSERT_FALSE(r.answerer.messages.empty());
        const std::string said = r.answerer.messages.back().text.str();
        EXPECT_NE(said.find("An error occured, Error = "), std::string::npos) << said;
        EXPECT_NE(said.find("The retire process has been aborted!"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(r.folder / "job.zemFR")) << "nothing saved: " << c.what;
        if (!c.blockFolder) {
            EXPECT_FALSE(std::filesystem::exists(r.folder / "Retired_2024-03-05_14-07-09"))
                << "the folder made goes";
        }
    }
}

TEST(RetirePages, AFileInUseIsTriedAgainOnRetry) {
    Retiring r;
    int tries = 0;
    SetRetireFileMover([&tries](const std::string& from, const std::string& to) {
        return ++tries == 1 ? EBUSY : MoveFileSafely(from, to);
    });
    r.Select({r.b});
    r.answerer.QueueMessageAnswer(IDYES);
    r.answerer.QueueMessageAnswer(IDRETRY);
    r.tree->ReplaceRetirePages(true);
    EXPECT_EQ(tries, 2);
    EXPECT_NE(r.answerer.messages[1].text.Find("cannot be retired because it is"), -1);
    EXPECT_EQ(r.b->GetImageFile(false), "Retired_2024-03-05_14-07-09/A101.tif");
}

TEST(RetirePages, AReplacingPageTakesThePlaceAndIdentifierOfTheRetiredOne) {
    Retiring r;
    CActionBlock* jump = AddJump(r.a, r.b);
    const std::uint32_t id = r.b->PeekId();
    // The new scan lies outside the document's folder: it is copied in first.
    const std::filesystem::path scan = zem::testing::TestEnvironment::Root() / "scans" / "A101r2.tif";
    std::filesystem::create_directories(scan.parent_path());
    std::ofstream(scan) << "sheet A101 revision 2";
    r.Select({r.b});
    r.answerer.QueueMessageAnswer(IDYES);
    r.answerer.QueueFileAnswer(scan.string().c_str());
    r.tree->ReplaceRetirePages(false);

    EXPECT_EQ(
        r.Text(),
        "A F(F1 F2) A101 - Replaced 2024 03 05, 14:07:09 C Retired Pages(A101 Retired 2024-03-05 14:07:09)");
    CPageNode* replacing = r.doc.GetDocumentModel()->FindPageByTitle("A101 - Replaced 2024 03 05, 14:07:09");
    ASSERT_NE(replacing, nullptr);
    EXPECT_EQ(replacing->PeekId(), id);
    EXPECT_NE(r.b->PeekId(), id);
    EXPECT_EQ(replacing->GetImageFile(false), "A101r2.tif");
    EXPECT_EQ(zem::testing::ReadFile(r.folder / "A101r2.tif"), "sheet A101 revision 2");
    EXPECT_TRUE(std::filesystem::exists(scan)) << "the chosen file stays where it was";
    EXPECT_EQ(jump->GetTargetPage(), replacing) << "the hotspot reaches the new drawing";

    // A page cannot be replaced by its own file, and a folder not at all.
    r.answerer.messages.clear();
    r.Select({replacing});
    r.answerer.QueueMessageAnswer(IDYES);
    r.answerer.QueueFileAnswer((r.folder / "A101r2.tif").string().c_str());
    r.tree->ReplaceRetirePages(false);
    EXPECT_EQ(r.answerer.messages.back().text, "You may not replace a page with itself!");
    r.Select({r.f});
    r.tree->ReplaceRetirePages(false);
    EXPECT_EQ(r.answerer.messages.back().text, "Replace / Retire may not be used on a folder!");
}

TEST(RetirePages, AReplacingScanOverwritesAnOlderFileOfItsNameOnlyWhenTheUserSaysSo) {
    const struct {
        int answer;
        const char* left;  // what the document's folder then holds under the scan's name
    } cases[] = {{IDNO, "an older scan"}, {IDYES, "sheet A101 revision 2"}};
    for (const auto& c : cases) {
        Retiring r;
        const std::filesystem::path scan = zem::testing::TestEnvironment::Root() / "scans" / "A101r2.tif";
        std::filesystem::create_directories(scan.parent_path());
        std::ofstream(scan) << "sheet A101 revision 2";
        std::ofstream(r.folder / "A101r2.tif") << "an older scan";
        r.Select({r.b});
        r.answerer.QueueMessageAnswer(IDYES);  // the automatic save
        r.answerer.QueueFileAnswer(scan.string().c_str());
        r.answerer.QueueMessageAnswer(c.answer);
        r.tree->ReplaceRetirePages(false);
        const auto asked = std::find_if(
            r.answerer.messages.begin(), r.answerer.messages.end(),
            [](const auto& m) { return m.text.Find("Do you want to overwrite the local") != -1; });
        EXPECT_NE(asked, r.answerer.messages.end()) << c.answer;
        EXPECT_EQ(zem::testing::ReadFile(r.folder / "A101r2.tif"), c.left);
        CPageNode* replacing =
            r.doc.GetDocumentModel()->FindPageByTitle("A101 - Replaced 2024 03 05, 14:07:09");
        ASSERT_NE(replacing, nullptr);
        EXPECT_EQ(replacing->GetImageFile(false), "A101r2.tif") << "the copy in the folder either way";
    }
}

TEST(RetirePages, ADocumentNeverSavedMustGetItsPlaceFirst) {
    Explorer e;  // no file yet: the dated folder would have no place
    SetRetireClock([] { return RetireTime(); });
    e.Select({e.b});
    e.answerer.QueueMessageAnswer(IDYES);  // the automatic save; the Save As that follows is cancelled
    e.tree->ReplaceRetirePages(true);
    SetRetireClock({});
    ASSERT_FALSE(e.answerer.messages.empty());
    EXPECT_EQ(e.answerer.messages.back().text, "Replace / Retire aborted!");
    EXPECT_EQ(e.b->GetTitle(), "B");
    EXPECT_EQ(e.Text(), "A F(F1 F2) B C");
}
