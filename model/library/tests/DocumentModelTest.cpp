/*
 * Builds page trees from flat lists of kinds, titles and indents, then checks the model's answers
 * about positions, ids, titles and counts, often against a fresh walk by CPageIterator. Positions
 * count from 1 in the order of that walk: a page, then its children, then its next sibling. The
 * larger tests change the tree or the ids between lookups, so an answer kept from before the
 * change would show as a mismatch. Each test makes its own model, so nothing passes from one to
 * the next.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "model/library/tests/ModelTestSupport.h"

using zem::testing::EmptyDocument;
using zem::testing::Page;
using zem::testing::Titles;

// A page lands under the latest folder with a smaller indent: B and C (2) go under A (1), D (1)
// goes back to the root, and F (3) goes under E (1) although nothing stands between them. The root
// ends with A, D, E and G.
TEST(CDocumentModel, AddPageAtIndentRebuildsFoldersFromAFlatList) {
    auto model = EmptyDocument();
    model->AddPageAtIndent(Page(kFolderKind, "A", 1));
    model->AddPageAtIndent(Page(kPageKind, "B", 2));
    model->AddPageAtIndent(Page(kPageKind, "C", 2));
    model->AddPageAtIndent(Page(kPageKind, "D", 1));
    model->AddPageAtIndent(Page(kFolderKind, "E", 1));
    model->AddPageAtIndent(Page(kPageKind, "F", 3));  // indents may skip levels
    model->AddPageAtIndent(Page(kPageKind, "G", 0));  // 0 or less goes under the root

    const CPageNode* root = model->GetRoot();
    ASSERT_EQ(root->GetChildCount(), 4);
    const CPageNode* a = model->FindPageByTitle("A");
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(model->FindPageByTitle("B")->GetParent(), a);
    EXPECT_EQ(model->FindPageByTitle("D")->GetParent(), root);
    EXPECT_EQ(model->FindPageByTitle("F")->GetParent(), model->FindPageByTitle("E"));
    EXPECT_EQ(model->FindPageByTitle("G")->GetParent(), root);
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
    for (CPageIterator it(model.get()); CPageNode* p = it.Current(); it.Next())
        EXPECT_EQ(p->GetDocument(), model.get());
}

namespace {

// root -> {A -> {A1, A2 -> {A2a}}, B}
std::unique_ptr<CDocumentModel> SampleTree() {
    // The walk gives A 1, A1 2, A2 3, A2a 4 and B 5, the positions that the tests using this tree
    // start from.
    auto model = EmptyDocument();
    for (auto [kind, title, indent] :
         {std::tuple{1, "A", 1}, {0, "A1", 2}, {1, "A2", 2}, {0, "A2a", 3}, {0, "B", 1}})
        model->AddPageAtIndent(Page(kind, title, indent));
    return model;
}

}  // namespace

TEST(CPageIterator, WalksPagesBeforeTheirChildrenAndChildrenBeforeSiblings) {
    auto model = SampleTree();
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"A", "A1", "A2", "A2a", "B"}));

    CPageIterator it(model.get());
    it.Next().Next();
    EXPECT_EQ(it.Current()->GetTitle(), "A2");
    EXPECT_EQ(it.Restart()->GetTitle(), "A");
    it.Next().Next().Next().Next();
    // PostIncrement steps the iterator but returns a copy standing where it was, so the copy still
    // shows B while the original has run off the end to null.
    CPageIterator before = it.PostIncrement();
    EXPECT_EQ(before.Current()->GetTitle(), "B");
    EXPECT_EQ(it.Current(), nullptr);
    EXPECT_EQ(before.PostIncrement().Current()->GetTitle(), "B");
}

TEST(CPageIterator, EndsAfterTheLastNestedPageOrOnAnEmptyDocument) {
    auto nested = EmptyDocument();
    nested->AddPageAtIndent(Page(kFolderKind, "F", 1));
    nested->AddPageAtIndent(Page(kFolderKind, "G", 2));
    // H is the last page and the deepest, so after it the walk must climb past G and F, which have
    // no further siblings, and stop.
    nested->AddPageAtIndent(Page(kPageKind, "H", 3));
    EXPECT_EQ(Titles(*nested), (std::vector<std::string>{"F", "G", "H"}));

    auto lone = EmptyDocument();
    lone->AddPageAtIndent(Page(kFolderKind, "only", 1));
    EXPECT_EQ(Titles(*lone), std::vector<std::string>{"only"});

    auto empty = EmptyDocument();
    EXPECT_EQ(CPageIterator(empty.get()).Current(), nullptr);
    // A model made directly has no root, while one from EmptyDocument has a root without pages.
    // The iterator must start at null for both.
    CDocumentModel noRoot;
    EXPECT_EQ(CPageIterator(&noRoot).Current(), nullptr);
}

TEST(CDocumentModel, PageQueriesByPositionIdTitleAndImage) {
    auto model = SampleTree();
    EXPECT_EQ(model->GetPageCount(), 5);
    EXPECT_FALSE(model->IsEmpty());
    // Positions outside 1 to 5 fall back to the first page, so a caller can't test a range by
    // looking for null. An empty document has no first page and does give null, as checked below.
    for (int n : {0, -1, 6}) EXPECT_EQ(model->GetPageByIndex(n)->GetTitle(), "A") << n;
    EXPECT_EQ(model->GetPageByIndex(4)->GetTitle(), "A2a");
    CPageNode* b = model->FindPageByTitle("B");
    EXPECT_EQ(model->GetPageIndex(b), 5);
    CPageNode free(kPageKind, "free");
    EXPECT_EQ(model->GetPageIndex(&free), -1);
    EXPECT_EQ(model->GetPageIndex(nullptr), -1);

    // B gets id 7 before A1 does, so the result shows that place in the tree decides, not the
    // order in which ids were set.
    b->SetId(7);
    model->FindPageByTitle("A1")->SetId(7);  // the first in document order wins
    EXPECT_EQ(model->FindPageById(7)->GetTitle(), "A1");
    EXPECT_EQ(model->FindPageById(8), nullptr);
    EXPECT_EQ(model->FindPageById(kNoPageId), nullptr);

    b->SetImageFile("sheets\\B.tif;PG2", false);
    EXPECT_EQ(model->FindPageByImageFile("sheets\\B.tif;PG2"), b);
    EXPECT_EQ(model->FindPageByImageFile("sheets\\b.tif;PG2"), nullptr);
    EXPECT_EQ(model->FindPageByImageFile(""), nullptr);
    EXPECT_EQ(model->FindPageByTitle(""), nullptr);

    auto empty = EmptyDocument();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->GetPageByIndex(1), nullptr);
    CDocumentModel noRoot;
    EXPECT_EQ(noRoot.GetPageCount(), 0);
    // A model without a root counts 0 pages and still isn't empty by this answer, so IsEmpty can't
    // stand in for a page count of 0.
    EXPECT_FALSE(noRoot.IsEmpty());
}

// A page's index asked in any order, and after the pages around the last answer moved or went, is its
// place in a walk; a page of another document or of none has no index here.
TEST(CDocumentModel, PageIndexesAgreeWithAWalkInAnyOrderOfAsking) {
    auto model = EmptyDocument();
    // Makes four folders of nine pages each: i of 0, 10, 20 and 30 gives a folder at indent 1, the
    // rest go in at indent 2. Title Pn therefore starts at position n + 1.
    for (int i = 0; i < 40; ++i)
        model->AddPageAtIndent(
            Page(i % 10 == 0 ? kFolderKind : kPageKind, "P" + std::to_string(i), i % 10 ? 2 : 1));
    auto other = SampleTree();
    // The walk is taken afresh on each call, so the expected positions follow whatever was done to
    // the tree before. A failed ASSERT_LT leaves the lambda, not the test, and keeps walk[n]
    // within bounds.
    auto expectWalk = [&](const std::vector<std::size_t>& order, const char* when) {
        std::vector<CPageNode*> walk;
        for (CPageIterator it(model.get()); CPageNode* p = it.Current(); it.Next()) walk.push_back(p);
        for (std::size_t n : order) {
            ASSERT_LT(n, walk.size());
            EXPECT_EQ(model->GetPageIndex(walk[n]), int(n) + 1) << when << " " << n;
        }
    };
    auto upTo = [](std::size_t count) {
        std::vector<std::size_t> order(count);
        for (std::size_t n = 0; n < count; ++n) order[n] = n;
        return order;
    };
    const std::vector<std::size_t> forward = upTo(40), backward(forward.rbegin(), forward.rend());
    // Repeats, single steps both ways and long jumps would expose an index wrongly carried over
    // from the previous question.
    const std::vector<std::size_t> twice = {5, 5, 6, 6, 4, 7, 0, 39, 38};
    expectWalk(forward, "forward");
    expectWalk(backward, "backward");
    expectWalk(twice, "repeated");
    // The last answer was page 38: the one after it moves to the front, then the one before it goes.
    CPageNode* p39 = model->GetPageByIndex(40);
    CPageNode* p38 = model->GetPageByIndex(39);
    EXPECT_EQ(model->GetPageIndex(p38), 39);
    // P39 goes from position 40 to 1 and pushes P38 from 39 to 40. Position 39 is then P37, and
    // deleting it brings P38 back to 39, so the answer for P38 must change twice although P38
    // itself is not touched.
    ASSERT_TRUE(p39->MoveTo(model->GetPageByIndex(1), kInsertBefore));
    EXPECT_EQ(model->GetPageIndex(p39), 1);
    EXPECT_EQ(model->GetPageIndex(p38), 40);
    model->GetPageByIndex(39)->RemoveAndDelete();
    EXPECT_EQ(model->GetPageIndex(p38), 39);
    expectWalk(upTo(39), "after the changes");
    for (CPageIterator it(other.get()); CPageNode* p = it.Current(); it.Next())
        EXPECT_EQ(model->GetPageIndex(p), -1) << p->GetTitle();
    // The walk now begins P39, P0, P1, so position 3 is P1. DetachFromParent hands ownership to
    // the test, and the page lives on outside the model.
    std::unique_ptr<CPageNode> taken = model->GetPageByIndex(3)->DetachFromParent();  // a page, not a folder
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(model->GetPageIndex(taken.get()), -1);
    EXPECT_EQ(model->GetPageCount(), 38);
    expectWalk(upTo(38), "after a page left");
}

TEST(CDocumentModel, QueriesFollowChangesOfTheTree) {
    auto model = SampleTree();
    CPageNode* a2 = model->FindPageByTitle("A2");
    CPageNode* b = model->FindPageByTitle("B");
    EXPECT_EQ(model->GetPageIndex(b), 5);
    // The order becomes B, A, A1, A2, A2a, so a new last child of A2 takes position 6.
    ASSERT_TRUE(b->MoveTo(model->FindPageByTitle("A"), kInsertBefore));
    EXPECT_EQ(model->GetPageIndex(b), 1);
    CPageNode* pos = nullptr;
    CPageNode* added = a2->InsertNewPage(pos, kPageKind, "new", kInsertLastChild);
    EXPECT_EQ(model->GetPageIndex(added), 6);
    // A lookup of kNoPageId gives null, so this match also shows that the inserted page received a
    // real id.
    EXPECT_EQ(model->FindPageById(added->PeekId()), added);
    added->SetId(99);
    EXPECT_EQ(model->FindPageById(99), added);
    // Deletes A2a and the new page, leaving four. The pointer added dangles from here on, so the
    // last lookup goes by the number 99.
    a2->DeleteChildren();
    EXPECT_EQ(model->GetPageCount(), 4);
    EXPECT_EQ(model->FindPageById(99), nullptr);
}

TEST(CDocumentModel, CollectPagesSkipsIdZeroInTheMap) {
    auto model = SampleTree();
    model->FindPageByTitle("A")->SetId(0);
    model->FindPageByTitle("A1")->SetId(4);
    std::vector<CPageNode*> list;
    std::map<std::uint32_t, CPageNode*> map;
    // The list takes the five pages whatever their ids, so A with id 0 is in the list but not in
    // the map.
    model->CollectPages(&list, &map);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(map.count(0), 0u);
    EXPECT_EQ(map.at(4)->GetTitle(), "A1");
    EXPECT_EQ(map.at(kNoPageId)->GetTitle(), "A2");  // pages without id go under -1, the first wins
    model->CollectPages(nullptr, nullptr);
}

TEST(CDocumentModel, PageIdRangeAndEnsure) {
    auto model = SampleTree();
    // With no ids set the range comes back reversed, minimum above maximum, so callers must be
    // ready for that.
    EXPECT_EQ(model->GetMinPageId(), 0xFFFFFFFFu);
    EXPECT_EQ(model->GetMaxPageId(), 1u);
    model->FindPageByTitle("A2")->SetId(30);
    model->FindPageByTitle("B")->SetId(12);
    EXPECT_EQ(model->GetMinPageId(), 12u);
    EXPECT_EQ(model->GetMaxPageId(), 30u);
    // A2 and B already have ids, so A, A1 and A2a take 1, 2 and 3. SetId(30) did not push the
    // counter on, which is why the next id is 4.
    model->EnsurePageIds();
    EXPECT_EQ(model->FindPageByTitle("A")->PeekId(), 1u);  // in document order
    EXPECT_EQ(model->FindPageByTitle("A1")->PeekId(), 2u);
    EXPECT_EQ(model->FindPageByTitle("A2a")->PeekId(), 3u);
    EXPECT_EQ(model->GetNextPageId(), 4u);
    EXPECT_EQ(model->FindPageByTitle("A")->GetId(), 1u);
    CPageNode free(kPageKind, "");
    EXPECT_EQ(free.GetId(), kNoPageId);  // detached pages take no id
}

TEST(CDocumentModel, ResolveRelativePath) {
    CDocumentModel model;
    model.SetPath("D:\\docs\\plans.zemFR");
    const struct {
        const char* path;
        // With 1, a ".." step goes between the document's folder and the path and stays unresolved
        // in the result.
        int parent;
        const char* expected;
    } cases[] = {
        {"", 0, ""},
        {"C:\\x.tif", 0, "C:\\x.tif"},
        {"img\\x.tif", 0, "D:\\docs\\img\\x.tif"},
        {"img\\x.tif", 1, "D:\\docs\\..\\img\\x.tif"},
        {"\\img\\x.tif", 0, "D:\\docs\\img\\x.tif"},
    };
    // A path with a drive comes back as it is. One that begins with a backslash is still joined to
    // the document's folder, without doubling the separator, whereas the leading slash in the
    // second set below makes a path absolute.
    for (const auto& c : cases) EXPECT_EQ(model.ResolveRelativePath(c.path, c.parent), c.expected) << c.path;

    model.SetPath("/home/u/jobs/plans.zemFR");
    EXPECT_EQ(model.ResolveRelativePath("img/x.tif", 0), "/home/u/jobs/img/x.tif");
    EXPECT_EQ(model.ResolveRelativePath("/srv/x.tif", 0), "/srv/x.tif");
    EXPECT_EQ(model.ResolveRelativePath("sub/a:b.tif", 0),
              "/home/u/jobs/sub/a:b.tif");  // a colon inside a Linux name
}

TEST(CDocumentModel, ClearKeepsTheTextsAndResetsTheRest) {
    auto model = SampleTree();
    // The title reaches the root and is also held by the model: after Clear the root is gone, yet
    // GetTitle still answers.
    model->SetTitle("Job");
    EXPECT_EQ(model->GetRoot()->GetTitle(), "Job");
    model->SetPath("/x/y.zemFR");
    model->SetFormat(2, 2011);
    model->SetInitialPage(3);
    model->SetProjectString("P-7::site");
    EXPECT_EQ(model->GetProjectId(), "P-7");
    model->Clear();
    EXPECT_EQ(model->GetRoot(), nullptr);
    EXPECT_EQ(model->GetPageCount(), 0);
    int type = -1, code = -1;
    model->GetFormat(type, code);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(model->GetInitialPage(), -1);
    EXPECT_EQ(model->GetTitle(), "Job");
    EXPECT_EQ(model->GetPath(), "/x/y.zemFR");
}

// Lookups in a large document with ids that repeat, collide in any table and are missing on some pages
// agree with a plain walk of the pages, before and after the tree changes.
TEST(CDocumentModel, LookupsInALargeDocumentAgreeWithAWalk) {
    auto model = EmptyDocument();
    // The ids are (i % 1900) * 1024 + 1, so i = 1 and i = 1901 both give 1025, and the low ten
    // bits are the same throughout.
    for (int i = 0; i < 3000; ++i) {
        CPageNode* page =
            model->AddPageAtIndent(Page(i % 100 == 0 ? kFolderKind : kPageKind, "P", i % 100 ? 2 : 1));
        // Ids alike in their low bits, repeated ones, and pages without any.
        page->SetId(i % 7 == 3 ? kNoPageId : static_cast<std::uint32_t>((i % 1900) * 1024 + 1));
    }
    // The second round checks the tree left by the first. Fifteen of the thirty folders go per
    // round, so there is a first page for each removal; once i = 1 is gone, i = 1901 becomes the
    // first page with id 1025.
    for (int round = 0; round < 2; ++round) {
        std::vector<CPageNode*> walk;
        for (CPageIterator it(model.get()); CPageNode* p = it.Current(); it.Next()) walk.push_back(p);
        ASSERT_EQ(model->GetPageCount(), int(walk.size()));
        std::map<std::uint32_t, CPageNode*> first;
        for (std::size_t n = 0; n < walk.size(); ++n) {
            EXPECT_EQ(model->GetPageIndex(walk[n]), int(n) + 1);
            // emplace does not overwrite, so the first page in the walk stays for a repeated id,
            // the one FindPageById must return.
            if (walk[n]->PeekId() != kNoPageId) first.emplace(walk[n]->PeekId(), walk[n]);
        }
        for (const auto& [id, page] : first) ASSERT_EQ(model->FindPageById(id), page) << id;
        for (std::uint32_t absent : {0u, 2u, 1025u * 3000u, kNoPageId})
            EXPECT_EQ(model->FindPageById(absent), nullptr) << absent;
        // A change of the tree: the first half's folders go, so other pages become the first of their ids.
        for (int f = 0; f < 15; ++f) model->GetPageByIndex(1)->RemoveAndDelete();
    }
}

// Ids changed one at a time between lookups (repeated ids, ids going and coming back, ids handed out on
// request) are found as a walk of the pages finds them.
TEST(CDocumentModel, LookupsAfterEachIdChangeAgreeWithAWalk) {
    auto model = EmptyDocument();
    std::vector<CPageNode*> pages;
    for (int i = 0; i < 300; ++i) {
        CPageNode* page =
            model->AddPageAtIndent(Page(i % 30 == 0 ? kFolderKind : kPageKind, "P", i % 30 ? 2 : 1));
        page->SetId(static_cast<std::uint32_t>(i % 40 + 1));
        pages.push_back(page);
    }
    // Fresh ids start at 1000, clear of the 1 to 45 that SetId uses below.
    model->SetNextPageId(1000);
    // The reference answer is a plain search. It reads ids with PeekId because GetId could hand
    // out new ones while looking.
    auto firstByWalk = [&](std::uint32_t id) -> CPageNode* {
        for (CPageIterator it(model.get()); CPageNode* p = it.Current(); it.Next())
            if (p->PeekId() == id) return p;
        return nullptr;
    };
    // A fixed seed with plain remainders repeats the same run, so a reported step can be replayed.
    std::mt19937 random(3);
    for (int step = 0; step < 3000; ++step) {
        CPageNode* page = pages[random() % pages.size()];
        const std::uint32_t old = page->PeekId();
        const int choice = static_cast<int>(random() % 10);
        if (choice == 0) {
            page->SetId(kNoPageId);
        } else if (choice == 1 && old == kNoPageId) {
            page->GetId();  // a fresh id from the counter
        } else {
            page->SetId(static_cast<std::uint32_t>(random() % 45 + 1));
        }
        // Both sides of the change are checked: the old id may have lost its first holder, so a
        // later page or none must answer, and the new id may have gained an earlier one.
        for (std::uint32_t id : {old, page->PeekId()}) {
            if (id != kNoPageId) {
                ASSERT_EQ(model->FindPageById(id), firstByWalk(id)) << "step " << step;
            }
        }
        if (step % 100 == 0) {
            for (std::uint32_t id = 1; id <= 46; ++id)
                ASSERT_EQ(model->FindPageById(id), firstByWalk(id)) << "step " << step << " id " << id;
        }
    }
    EXPECT_EQ(model->FindPageById(kNoPageId), nullptr);
}
