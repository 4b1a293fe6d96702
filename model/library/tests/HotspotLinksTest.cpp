/*
 * Checks how the action of a hotspot is tied to the page it jumps to, and that both ends of the
 * link agree. An action carries a type and a value, where type 1 is a page position and type 2 a
 * page id; resolving turns these into a target pointer and enters the action in the target page's
 * list of incoming links. Most tests build a small document, set page ids first, then resolve
 * through the pending list, the hotspot walk or a direct call. Others break links by retargeting,
 * deleting or copying and look for entries left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "model/library/LibraryLock.h"
#include "model/library/tests/ModelTestSupport.h"

using zem::testing::AddHotspot;
using zem::testing::EmptyDocument;
using zem::testing::Page;

namespace {

// The pages take positions 0, 1 and 2 in the order added and start without an id, so a test that
// needs an id sets it or lets a link hand it out.
std::unique_ptr<CDocumentModel> ThreePages() {
    auto model = EmptyDocument();
    for (const char* t : {"P1", "P2", "P3"}) model->AddPageAtIndent(Page(kPageKind, t));
    return model;
}

}  // namespace

// Five actions cover the outcomes of one resolving run. A position that is found is rewritten as
// an id link, while an action that finds no page keeps its type and value as they were.
TEST(CDocumentModel, ResolvePendingActionsByPositionAndById) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CPageNode* p3 = model->FindPageByTitle("P3");
    p3->SetId(40);
    CActionBlock* byPosition = AddHotspot(*p1, 1, 1);  // 0-based: P2
    CActionBlock* outside = AddHotspot(*p1, 1, 3);
    CActionBlock* byId = AddHotspot(*p1, 2, 40);
    CActionBlock* missing = AddHotspot(*p1, 2, 41);
    // Position 0 would find P1, so the document flag set next is the sole reason this action stays
    // unresolved.
    CActionBlock* otherDocument = AddHotspot(*p1, 1, 0);
    otherDocument->SetDocumentFlag(true);
    for (CActionBlock* a : {byPosition, outside, byId, missing, otherDocument}) model->AddPendingAction(a);

    model->ResolvePendingActions();
    EXPECT_EQ(byPosition->GetTargetPage(), p2);
    EXPECT_EQ(byPosition->GetActionType(), 2);
    // PeekId reads the id without handing one out. GetId would assign one here and hide a resolver
    // that had not.
    EXPECT_NE(p2->PeekId(), kNoPageId);  // the target got an id
    EXPECT_EQ(byPosition->GetActionValue(), static_cast<int>(p2->PeekId()));
    EXPECT_TRUE(p2->HasIncomingLink(byPosition));
    EXPECT_EQ(outside->GetTargetPage(), nullptr);
    EXPECT_EQ(outside->GetActionType(), 1);
    EXPECT_EQ(byId->GetTargetPage(), p3);
    EXPECT_EQ(missing->GetTargetPage(), nullptr);
    EXPECT_EQ(missing->GetActionValue(), 41);
    EXPECT_EQ(otherDocument->GetTargetPage(), nullptr);
    EXPECT_EQ(otherDocument->GetActionType(), 1);
    // The list is emptied even of the three actions that got no target, so a second run does not
    // try them again.
    EXPECT_TRUE(model->GetPendingActions().empty());
}

// The first run gives P2 an id that did not exist when the run began. The second run must look ids
// up afresh or keep its index current, otherwise the later action would find nothing.
TEST(CDocumentModel, AnIdHandedOutWhileResolvingIsFoundByLaterActions) {
    auto model = ThreePages();
    CPageNode* p2 = model->FindPageByTitle("P2");
    CPageNode* p1 = model->FindPageByTitle("P1");
    CActionBlock* first = AddHotspot(*p1, 1, 1);
    model->AddPendingAction(first);
    model->ResolvePendingActions();
    CActionBlock* later = AddHotspot(*p1, 2, static_cast<int>(p2->PeekId()));
    model->AddPendingAction(later);
    model->ResolvePendingActions();
    EXPECT_EQ(later->GetTargetPage(), p2);
}

TEST(CDocumentModel, CollectHotspotActionsResolvesEveryHotspotInDocumentOrder) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p3 = model->FindPageByTitle("P3");
    p3->SetId(9);
    CActionBlock* a = AddHotspot(*p1, 2, 9);
    // A note's action is not a hotspot action.
    CEntity* note = p1->GetLayerAt(3)->NewEntity(kNote);
    // This action has the same type and value as the hotspot's, so it would resolve to P3 if the
    // walk took actions from entities of other kinds.
    auto* noteAction = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
    noteAction->SetActionType(2);
    noteAction->SetActionValue(9);
    model->CollectHotspotActions();
    EXPECT_EQ(a->GetTargetPage(), p3);
    EXPECT_EQ(noteAction->GetTargetPage(), nullptr);
    std::vector<CActionBlock*> linked;
    // Only the hotspot's action may appear, although the note's action is of type 2 as well.
    model->CollectIdLinkedActions(linked);
    EXPECT_EQ(linked, std::vector<CActionBlock*>{a});
}

namespace {

// A document of many hotspots on two layers of each page: links by position (to pages with and without
// ids), by ids that repeat, are missing or lie far apart, to other documents, some with their target
// set already; notes with actions and hotspots with a second action between them.
std::unique_ptr<CDocumentModel> ManyHotspots(bool sparseIds) {
    auto model = EmptyDocument();
    constexpr int kPages = 60;
    std::vector<CPageNode*> pages;
    for (int i = 0; i < kPages; ++i) {
        // Pages 0, 12, 24, 36 and 48 are folders at indent 1, each followed by 11 pages at indent
        // 2, so the walk has to go down into children and come back up.
        CPageNode* page =
            model->AddPageAtIndent(Page(i % 12 == 0 ? kFolderKind : kPageKind, "P", i % 12 ? 2 : 1));
        // Pages 4, 9, 14 and so on get no id. The others repeat after 40 pages: pages 0 and 40
        // both have id 1. With sparse ids page 1 has 100004 and page 38 has 3800115, the highest
        // in use.
        if (i % 5 != 4)
            page->SetId(static_cast<std::uint32_t>(sparseIds ? (i % 40) * 100003 + 1 : i % 40 + 1));
        pages.push_back(page);
    }
    // The fixed seed makes two calls with the same argument build equal documents, which the
    // comparison of two ways of resolving rests on. Another random() call changes every link after
    // it.
    std::mt19937 random(11);
    for (int i = 0; i < kPages; ++i) {
        CLayer* second = pages[i]->AddLayer("More", true, 0);
        for (int h = 0; h < 6; ++h) {
            // This runs for h == 5 too. The hotspot it adds then keeps type 0 and value 0, which
            // names neither a position nor an id, and the link goes to a round hotspot on the
            // second layer instead.
            CActionBlock* a = AddHotspot(*pages[i], 0, 0);
            if (h == 5)
                a = static_cast<CActionBlock*>(second->NewEntity(kRoundHotspot)->NewBlock(kActionBlock));
            const int pick = static_cast<int>(random() % 8);
            const int target = static_cast<int>(random() % kPages);
            // Reading with PeekId matters: GetId would give the page an id and leave no pages
            // without one for position links to meet.
            const std::uint32_t id = pages[target]->PeekId();
            if (pick <= 1) {
                a->SetActionType(1);
                // For target 7 this gives 7 or 67. With 60 pages the second kind runs from 60 to
                // 119.
                a->SetActionValue(pick == 0 ? target : kPages + target);  // the second is past the end
            } else if (pick <= 5 && id != kNoPageId) {
                a->SetActionType(2);
                a->SetActionValue(static_cast<int>(id));
                // The action is already listed at its target before any resolving, so a resolver
                // that simply appends would list it twice.
                if (pick == 5) a->SetTargetPage(model->FindPageById(id));  // already right
            } else if (pick == 6) {
                a->SetActionType(2);
                // In the dense case the values run from 41 to 100, above the highest page id of
                // 39. The test hands out new ids from 100, so a link to 100 may find a page once
                // that id is given away, and the order of resolving counts.
                a->SetActionValue(sparseIds ? 977 : 41 + target);  // no page has it
            } else {
                // Reached for pick 7, and also for picks 2 to 5 when the chosen page has no id to
                // link to.
                a->SetActionType(1);
                a->SetActionValue(target);
                a->SetDocumentFlag(true);
            }
            if (h == 2) {
                // A second action on the same entity. Its id belongs to page 0 and could be
                // resolved, so collecting more than the first action of a hotspot would show up in
                // page 0's incoming links.
                auto* later = static_cast<CActionBlock*>(a->GetEntity()->NewBlock(kActionBlock));
                later->SetActionType(2);
                later->SetActionValue(static_cast<int>(pages[0]->GetId()));
            }
        }
        CEntity* note = second->NewEntity(kNote);
        auto* noteAction = static_cast<CActionBlock*>(note->NewBlock(kActionBlock));
        noteAction->SetActionType(1);
        // Position 0 exists, so this note would gain a target if it were taken for a hotspot.
        noteAction->SetActionValue(0);
    }
    return model;
}

// The hotspot actions of a document in walk order: every hotspot's first action.
std::vector<CActionBlock*> HotspotActionsByWalk(const CDocumentModel& model) {
    std::vector<CActionBlock*> actions;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next())
        for (const auto& item : page->GetItems()) {
            // The kind has to be tested before the cast below, because a page's items are not all
            // layers.
            if (item->GetKind() != kLayerItem) continue;
            for (const auto& entity : static_cast<const CLayer&>(*item).GetEntities())
                if (entity->IsHotspot())
                    if (auto* action = static_cast<CActionBlock*>(entity->GetBlock(kActionBlock)))
                        actions.push_back(action);
        }
    return actions;
}

// Each action resolved by itself, in walk order: a position names the page in the walk (0-based; it
// gets an id), an id names the first page in the walk that has it now.
void ResolveOneByOne(CDocumentModel& model) {
    // The pages are gathered once, since resolving changes ids and links but not the order of the
    // pages. The ids themselves are read anew for each action.
    std::vector<CPageNode*> walk;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) walk.push_back(page);
    for (CActionBlock* action : HotspotActionsByWalk(model)) {
        if (action->GetDocumentFlag()) continue;
        const int value = action->GetActionValue();
        if (action->GetActionType() == 1) {
            // A position past the end leaves the action wholly unchanged, still of type 1.
            if (value < 0 || value >= int(walk.size())) continue;
            // Called for its effect: a page without an id, such as page 4, gets the next free one
            // here, so the order of the actions decides which page receives which id.
            walk[std::size_t(value)]->GetId();
            action->SetTargetPage(walk[std::size_t(value)]);
            action->SetActionType(2);
        } else if (action->GetActionType() == 2) {
            // A plain search that stops at the first match. Id 1 belongs to pages 0 and 40, so the
            // link goes to page 0, and ids handed out earlier in this loop are seen too.
            for (CPageNode* page : walk)
                if (page->PeekId() == static_cast<std::uint32_t>(value)) {
                    action->SetTargetPage(page);
                    break;
                }
        }
    }
}

// What a document's links are, by positions in the walk: each action's type, value and target, and
// each page's id and its incoming links in their order.
std::vector<std::vector<long>> LinkPicture(const CDocumentModel& model) {
    // Pointers differ between two equal documents, so the picture replaces them by positions,
    // which can be compared.
    std::vector<CPageNode*> walk;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) walk.push_back(page);
    std::vector<CActionBlock*> actions = HotspotActionsByWalk(model);
    // An item that is not in the list yields the list's size. An action without a target thus
    // shows 60, and an incoming link from an action that is no hotspot's first shows the number of
    // hotspot actions.
    auto positionOf = [](const auto& list, const auto* item) {
        return long(std::find(list.begin(), list.end(), item) - list.begin());
    };
    std::vector<std::vector<long>> picture;
    for (CActionBlock* a : actions)
        picture.push_back({a->GetActionType(), a->GetActionValue(), positionOf(walk, a->GetTargetPage())});
    for (CPageNode* page : walk) {
        // The incoming links are kept in order rather than sorted, so a resolver that lists the
        // right actions in another order fails the comparison.
        std::vector<long> row = {long(page->PeekId())};
        for (CActionBlock* a : page->GetIncomingLinks()) row.push_back(positionOf(actions, a));
        picture.push_back(row);
    }
    return picture;
}

}  // namespace

// Collecting and resolving every hotspot in one walk gives what resolving them one by one gives, with
// the ids in an array and in a table, the first time and again.
TEST(CDocumentModel, CollectHotspotActionsGivesWhatResolvingOneByOneGives) {
    for (bool sparse : {false, true}) {
        auto collected = ManyHotspots(sparse);
        auto reference = ManyHotspots(sparse);
        // The next id lies above all ids in use, 39 or 3800115 at most, so a new id never repeats
        // one. Both documents need the same start for their new ids to match.
        collected->SetNextPageId(sparse ? 5000000 : 100);
        reference->SetNextPageId(sparse ? 5000000 : 100);
        const auto before = LinkPicture(*collected);
        // If the two documents differed from the start, the comparisons below would mean nothing,
        // so the test stops here.
        ASSERT_EQ(before, LinkPicture(*reference));
        collected->CollectHotspotActions();
        ResolveOneByOne(*reference);
        const auto after = LinkPicture(*collected);
        // Guards against an empty success in which neither way of resolving changed anything.
        EXPECT_NE(after, before) << sparse;
        EXPECT_EQ(after, LinkPicture(*reference)) << sparse;
        // Again: position links became id links, some to an id another page had first.
        collected->CollectHotspotActions();
        // A link to position 40 shows why a second pass can move targets. In the dense case page
        // 40 already has id 1, so the first pass stores type 2 and value 1; the second looks up id
        // 1 and stops at page 0.
        ResolveOneByOne(*reference);
        EXPECT_EQ(LinkPicture(*collected), LinkPicture(*reference)) << sparse;
        // The pending list read by a loader resolves alike.
        auto pending = ManyHotspots(sparse);
        pending->SetNextPageId(sparse ? 5000000 : 100);
        // Queued in walk order, so that new ids are handed out, and incoming links listed, in the
        // same sequence as in the walk.
        for (CActionBlock* a : HotspotActionsByWalk(*pending)) pending->AddPendingAction(a);
        pending->ResolvePendingActions();
        EXPECT_EQ(LinkPicture(*pending), after) << sparse;
    }
}

TEST(CDocumentModel, OffsetPageIdsMovesEachLinkOnceAndLeavesMissingIds) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CPageNode* p3 = model->FindPageByTitle("P3");
    p1->SetId(1);
    // The two ids lie exactly one offset apart, 1 + 2 = 3, so the new id of P1 equals the old id
    // of P2.
    p2->SetId(3);  // p3 has no id
    // Shifting in place would move the link to 1 onto 3 and then again onto 5.
    CActionBlock* toP1 = AddHotspot(*p3, 2, 1);
    CActionBlock* toP2 = AddHotspot(*p3, 2, 3);
    CActionBlock* toNothing = AddHotspot(*p3, 2, 77);
    // Pages go from 1 to 3 and from 3 to 5, and the links follow. The page without an id stays
    // without one, and 77 stays as it is because no page has it.
    model->OffsetPageIds(2);
    EXPECT_EQ(p1->PeekId(), 3u);
    EXPECT_EQ(p2->PeekId(), 5u);
    EXPECT_EQ(p3->PeekId(), kNoPageId);
    EXPECT_EQ(toP1->GetActionValue(), 3);
    EXPECT_EQ(toP2->GetActionValue(), 5);
    EXPECT_EQ(toNothing->GetActionValue(), 77);
}

// The pages are moved, not copied, into a folder named after the arriving document. Their ids rise
// by 41, one more than the highest own id of 40, and links between them must rise by the same
// amount.
TEST(CPageNode, InsertDocumentPagesShiftsTheArrivingIdsPastTheOwnOnes) {
    auto receiving = ThreePages();
    receiving->FindPageByTitle("P3")->SetId(40);
    auto loaded = EmptyDocument();
    loaded->SetTitle("Other");
    loaded->AddPageAtIndent(Page(kPageKind, "Q1"))->SetId(1);
    CPageNode* q2 = loaded->AddPageAtIndent(Page(kPageKind, "Q2"));
    q2->SetId(2);
    CActionBlock* link = AddHotspot(*loaded->FindPageByTitle("Q1"), 2, 2);
    // Resolves the link inside the arriving document first, so that the test also sees its target
    // pointer survive the move.
    loaded->CollectHotspotActions();

    CPageNode* pos = nullptr;
    CPageNode* folder = receiving->FindPageByTitle("P3")->InsertDocumentPages(pos, *loaded, kInsertAfter);
    ASSERT_NE(folder, nullptr);
    // The arriving document gives up its whole tree. The pointers link and q2 stay usable because
    // the receiving document now owns the same objects.
    EXPECT_EQ(loaded->GetRoot(), nullptr);
    EXPECT_EQ(folder->GetTitle(), "Other");
    EXPECT_EQ(folder->GetIndent(), 1);
    EXPECT_EQ(receiving->FindPageByTitle("Q1")->PeekId(), 42u);
    EXPECT_EQ(receiving->FindPageByTitle("Q2")->PeekId(), 43u);
    EXPECT_EQ(link->GetActionValue(), 43);
    EXPECT_EQ(link->GetTargetPage(), q2);
    EXPECT_EQ(q2->GetDocument(), receiving.get());
    // Three own pages, the new folder, Q1 and Q2.
    EXPECT_EQ(receiving->GetPageCount(), 6);

    auto refused = EmptyDocument();
    refused->AddPageAtIndent(Page(kPageKind, "R"));
    // Inserting before the root is turned down with a null result, and the caller's document must
    // then still own its pages.
    EXPECT_EQ(receiving->GetRoot()->InsertDocumentPages(pos, *refused, kInsertBefore), nullptr);
    EXPECT_NE(refused->GetRoot(), nullptr);  // nothing taken from it
}

TEST(CActionBlock, SetTargetPageMovesTheIncomingLink) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CActionBlock* a = AddHotspot(*p1, 0, 0);
    // P1 has no id yet, so setting it as the target hands one out and returns it as the stored
    // value. A page may be the target of its own hotspot.
    const int stored = a->SetTargetPage(p1);
    EXPECT_EQ(stored, static_cast<int>(p1->PeekId()));
    EXPECT_NE(p1->PeekId(), kNoPageId);
    a->SetTargetPage(p2);
    EXPECT_FALSE(p1->HasIncomingLink(a));
    EXPECT_TRUE(p2->HasIncomingLink(a));
    EXPECT_EQ(a->GetTargetPageId(), p2->PeekId());
    // Having no target shows up in two ways: the setter returns -1, while GetTargetPageId answers
    // 0.
    EXPECT_EQ(a->SetTargetPage(nullptr), -1);
    EXPECT_TRUE(p2->GetIncomingLinks().empty());
    EXPECT_EQ(a->GetTargetPageId(), 0u);
}

// The same value means different pages on the two routes. Here 3 is P3, whereas the pending list
// counts from 0 and finds nothing at 3 in a document of three pages.
TEST(CActionBlock, ResolveTargetPageReadsPositionsOneBased) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CActionBlock* a = AddHotspot(*p1, 1, 3);
    EXPECT_EQ(a->ResolveTargetPage(), model->FindPageByTitle("P3"));
    EXPECT_EQ(a->GetActionType(), 2);
    CActionBlock* none = AddHotspot(*p1, 2, -1);
    EXPECT_EQ(none->ResolveTargetPage(), nullptr);  // -1 is no target, not the first page without id
    // An action without an entity has no way to a document, so its position cannot be looked up
    // and the result must be null.
    CActionBlock free;
    free.SetActionType(1);
    EXPECT_EQ(free.ResolveTargetPage(), nullptr);
}

// Adding the block is enough to link it, with no resolving call. The id of P2 and the action's
// type and value therefore have to be set before AddBlock.
TEST(CActionBlock, AddingAnActionToAnEntityOnAPageRegistersItsTarget) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    p2->SetId(5);
    CEntity* hotspot = p1->AddLayer("L", true, 0)->NewEntity(kRectangularHotspot);
    auto action = std::make_unique<CActionBlock>();
    action->SetActionType(2);
    action->SetActionValue(5);
    CActionBlock* added = static_cast<CActionBlock*>(hotspot->AddBlock(std::move(action)));
    EXPECT_EQ(added->GetTargetPage(), p2);
    EXPECT_TRUE(p2->HasIncomingLink(added));
}

TEST(CEntity, DeletingAnyActionUnregistersItFromItsTarget) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CLayer* layer = p1->AddLayer("L", true, 0);
    // Notes and replies are included because their actions can have targets too, even though the
    // hotspot walk passes over them.
    for (int type : {kNote, kNoteReply, kRectangularHotspot}) {
        CEntity* e = layer->NewEntity(type);
        auto* a = static_cast<CActionBlock*>(e->NewBlock(kActionBlock));
        a->SetTargetPage(p2);
        ASSERT_TRUE(p2->HasIncomingLink(a));
        // The block is destroyed here, so the check that follows asks whether the list is empty
        // and leaves the old pointer alone.
        e->DeleteBlock(a);
        EXPECT_TRUE(p2->GetIncomingLinks().empty()) << "type " << type;
        a = static_cast<CActionBlock*>(e->NewBlock(kActionBlock));
        a->SetTargetPage(p2);
        // Second way to lose an action: the whole entity goes, with the action still linked. The
        // list must end up empty just as when the block alone is deleted.
        EXPECT_TRUE(e->Delete());
        EXPECT_TRUE(p2->GetIncomingLinks().empty()) << "type " << type;
    }
}

// The incoming links are what lets a page being deleted find the actions that point at it and
// clear their targets.
TEST(CPageNode, DeletingATargetPageLeavesNoDanglingTarget) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CActionBlock* a = AddHotspot(*p1, 0, 0);
    a->SetTargetPage(model->FindPageByTitle("P3"));
    model->FindPageByTitle("P3")->RemoveAndDelete();
    EXPECT_EQ(a->GetTargetPage(), nullptr);
    EXPECT_EQ(model->GetPageCount(), 2);
}

// Removing links from the middle of a page's list must keep every other one findable, so that deleting
// the page later still reaches each action that jumps to it.
TEST(CPageNode, LinksRemovedFromTheMiddleLeaveTheOthersReachable) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CPageNode* p3 = model->FindPageByTitle("P3");
    std::vector<CActionBlock*> actions;
    for (int i = 0; i < 6; ++i) {
        actions.push_back(AddHotspot(*p1, 0, 0));
        actions.back()->SetTargetPage(p3);
    }
    // Entries 0, 2 and 4 leave in three ways: by a new target, by deletion and by a null target.
    // Entries 1, 3 and 5 remain, and actions[2] must not be used from here on.
    actions[0]->SetTargetPage(p2);
    actions[2]->GetEntity()->DeleteBlock(actions[2]);
    actions[4]->SetTargetPage(nullptr);
    p3->AddIncomingLink(actions[1]);  // listed once only
    p2->AddIncomingLink(actions[3]);  // a page lists only the actions that jump to it
    EXPECT_EQ(p3->GetIncomingLinks().size(), 3u);
    EXPECT_FALSE(p2->HasIncomingLink(actions[3]));
    for (int i : {1, 3, 5}) EXPECT_TRUE(p3->HasIncomingLink(actions[size_t(i)])) << i;
    // Deletion has to reach all three remaining actions. One lost from the list would keep a
    // pointer to a page that no longer exists.
    p3->RemoveAndDelete();
    for (int i : {1, 3, 5}) EXPECT_EQ(actions[size_t(i)]->GetTargetPage(), nullptr) << i;
    EXPECT_EQ(actions[0]->GetTargetPage(), p2);
    EXPECT_TRUE(p2->HasIncomingLink(actions[0]));
}

// Resolving lists every action at its target once, after the links a page had already and with actions
// that had another target moved over; the lists stay consistent for later removals.
TEST(CDocumentModel, ResolvedActionsAreListedAtTheirTargetsOnce) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CPageNode* p3 = model->FindPageByTitle("P3");
    p2->SetId(5);
    p3->SetId(9);
    CActionBlock* before = AddHotspot(*p1, 2, 5);
    before->SetTargetPage(p2);
    struct Case {
        int type, value;
        CPageNode* expected;
    };
    // Four of the six lead to P2: three by id 5 and one by position 1, counted from 0. One leads
    // to P3, and 77 matches no page.
    const Case cases[] = {{2, 5, p2}, {2, 9, p3}, {1, 1, p2}, {2, 5, p2}, {2, 5, p2}, {2, 77, nullptr}};
    std::vector<CActionBlock*> pending;
    for (const Case& c : cases) {
        pending.push_back(AddHotspot(*p1, 0, 0));
        pending.back()->SetActionType(c.type);
        pending.back()->SetActionValue(c.value);
        model->AddPendingAction(pending.back());
    }
    pending[4]->SetTargetPage(p3);  // had another target, and now names page 5
    // Has to follow SetTargetPage, which stores the target's own id, 9, as the value and would
    // overwrite the 5.
    pending[4]->SetActionValue(5);
    model->AddPendingAction(pending[1]);  // named twice
    model->ResolvePendingActions();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        EXPECT_EQ(pending[i]->GetTargetPage(), cases[i].expected) << i;
        if (cases[i].expected) {
            EXPECT_TRUE(cases[i].expected->HasIncomingLink(pending[i])) << i;
            EXPECT_EQ(pending[i]->GetActionValue(), static_cast<int>(cases[i].expected->PeekId())) << i;
        }
    }
    // The earlier link plus pending 0, 2, 3 and 4 make five. P3 has one although pending[1] was
    // queued twice, and pending[4] has left it.
    EXPECT_EQ(p2->GetIncomingLinks().size(), 5u);
    EXPECT_EQ(p3->GetIncomingLinks().size(), 1u);
    // Takes out two entries that came from resolving, one of them between others, to show that the
    // lists built in bulk can still be edited one by one: 5 - 2 = 3.
    pending[0]->GetEntity()->DeleteBlock(pending[0]);
    pending[3]->GetEntity()->DeleteBlock(pending[3]);
    for (CActionBlock* a : {before, pending[2], pending[4]}) EXPECT_TRUE(p2->HasIncomingLink(a));
    EXPECT_EQ(p2->GetIncomingLinks().size(), 3u);
    p2->RemoveAndDelete();
    for (CActionBlock* a : {before, pending[2], pending[4]}) EXPECT_EQ(a->GetTargetPage(), nullptr);
}

TEST(CPageNode, RelinkIncomingLinksListsActionsOfPagesInADocument) {
    auto model = ThreePages();
    CPageNode* p1 = model->FindPageByTitle("P1");
    CPageNode* p2 = model->FindPageByTitle("P2");
    CActionBlock* a = AddHotspot(*p1, 0, 0);
    a->SetTargetPage(p2);
    CEntity* e = AddHotspot(*p1, 0, 0)->GetEntity();
    static_cast<CActionBlock*>(e->GetBlock(kActionBlock))->SetTargetPage(p2);
    // The detached entity has to be held in a variable: it stays alive with its action still aimed
    // at P2, so being off a layer is what keeps it out of the list.
    std::unique_ptr<CEntity> off = e->DetachFromLayer();  // no longer on a layer
    std::vector<CActionBlock*> list;
    model->GetRoot()->RelinkIncomingLinks(list);
    EXPECT_EQ(list, std::vector<CActionBlock*>{a});
}

TEST(LibraryLock, IdentifiersStayUniqueUnderConcurrentUse) {
    auto model = EmptyDocument();
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::unique_ptr<CPageNode>> pages;
    // The pages are made before the threads start, so the threads compete only for ids. Thread t
    // writes to its own slice: thread 3 has pages 1500 to 1999.
    for (int i = 0; i < kThreads * kEach; ++i) pages.push_back(std::make_unique<CPageNode>(kPageKind, ""));
    CPageNode shared(kPageKind, "");
    // Sized in advance, so the outer vector never reallocates while threads append to their own
    // inner ones.
    std::vector<std::vector<int>> entityIds(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                model->AllocatePageId(pages[static_cast<std::size_t>(t * kEach + i)].get());
                entityIds[static_cast<std::size_t>(t)].push_back(shared.NextEntityId(true));
            }
        });
    // The results are read only after all threads have ended, so the checks below need no lock.
    for (auto& th : threads) th.join();
    std::set<std::uint32_t> pageIds;
    for (auto& p : pages) pageIds.insert(p->PeekId());
    // A duplicate would make the set smaller than 4000. The largest id is 4000 and the next one
    // 4001, so no number was skipped past the end either.
    EXPECT_EQ(pageIds.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*pageIds.rbegin(), static_cast<std::uint32_t>(kThreads * kEach));
    EXPECT_EQ(model->GetNextPageId(), static_cast<std::uint32_t>(kThreads * kEach + 1));
    std::set<int> ids;
    for (auto& v : entityIds) ids.insert(v.begin(), v.end());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
    // With false the counter is only read, so this shows the next entity id without using it up.
    EXPECT_EQ(shared.NextEntityId(false), kThreads * kEach + 1);
}

namespace {
// The actions of the hotspots of a page and its subtree, in document order.
void CollectActions(const CPageNode& page, std::vector<CActionBlock*>& list) {
    // Works on a bare page because a copied tree is not held by a document model, which the page
    // iterator needs. Unlike the walk above it does not ask whether an entity is a hotspot, so it
    // suits trees that hold no other entities with actions.
    for (const auto& item : page.GetItems()) {
        if (item->GetKind() != kLayerItem) continue;
        for (const auto& entity : static_cast<const CLayer&>(*item).GetEntities())
            if (auto* action = static_cast<CActionBlock*>(entity->GetBlock(kActionBlock)))
                list.push_back(action);
    }
    // A page's own actions come before those of its children, which gives document order.
    for (const auto& child : page.GetChildPages()) CollectActions(*child, list);
}
}  // namespace

// A copy of a whole tree links its hotspots to the source's pages as copying them one by one would:
// each target lists its own links first, then the copies in the copy's document order, each one
// removable again.
TEST(CPageNode, ACopiedTreeListsItsHotspotsAtTheirTargetsInCopyOrder) {
    auto model = EmptyDocument();
    std::vector<CPageNode*> pages;
    for (int i = 0; i < 12; ++i) {
        auto page = Page(i % 4 == 0 ? kFolderKind : kPageKind, "P" + std::to_string(i), i % 4 ? 2 : 1);
        page->SetId(static_cast<std::uint32_t>(100 + i));
        pages.push_back(model->AddPageAtIndent(std::move(page)));
    }
    // Targets by id (several on one page, in mixed order), by position, and an id no page has.
    const int targets[] = {105, 103, 105, 111, 103, 105, 999, 100, 107, 105};
    for (std::size_t n = 0; n < std::size(targets); ++n) {
        // Steps of 5 through 12 pages put the links on pages 0, 5, 10, 3 and so on, so the order
        // of queuing differs from document order.
        CActionBlock* a = AddHotspot(*pages[(n * 5) % pages.size()], 0, 0);
        a->SetActionType(2);
        a->SetActionValue(targets[n]);
        model->AddPendingAction(a);
    }
    CActionBlock* byPosition = AddHotspot(*pages[2], 0, 0);
    byPosition->SetActionType(1);
    byPosition->SetActionValue(6);
    model->AddPendingAction(byPosition);
    // An id no page has yet, which the copy of a later position link hands out to the page it finds.
    pages[7]->SetId(kNoPageId);
    // Page 7 has just lost id 107, so the link to 107 above finds no page, like the one to 999.
    // The next id handed out will be 500.
    model->SetNextPageId(500);
    CActionBlock* notYet = AddHotspot(*pages[1], 0, 0);
    notYet->SetActionType(2);
    notYet->SetActionValue(500);
    model->AddPendingAction(notYet);
    model->ResolvePendingActions();
    // Not queued, so the original stays a position link and only its copy gets resolved. It sits
    // on page 10, after the link to id 500 on page 1; that earlier copy must still find no page.
    CActionBlock* lateByPosition = AddHotspot(*pages[10], 0, 0);
    lateByPosition->SetActionType(1);
    lateByPosition->SetActionValue(model->GetPageIndex(pages[7]));
    // Taken before copying, both as the expected start of each list and as the state to return to
    // when the copy is gone.
    std::vector<std::vector<CActionBlock*>> own;
    for (CPageNode* p : pages) own.push_back(p->GetIncomingLinks());

    auto copy = std::make_unique<CPageNode>(*model->GetRoot());
    std::vector<CActionBlock*> sources, copies;
    CollectActions(*model->GetRoot(), sources);
    CollectActions(*copy, copies);
    ASSERT_EQ(copies.size(), sources.size());
    for (std::size_t n = 0; n < copies.size(); ++n) {
        // The one pair that differs: the original is still unresolved, while its copy has a
        // target.
        if (sources[n] == lateByPosition) continue;
        EXPECT_EQ(copies[n]->GetTargetPage(), sources[n]->GetTargetPage()) << n;
        EXPECT_EQ(copies[n]->GetActionValue(), sources[n]->GetActionValue()) << n;
    }
    EXPECT_EQ(pages[7]->PeekId(), 500u);
    const auto late = std::find(sources.begin(), sources.end(), lateByPosition) - sources.begin();
    EXPECT_EQ(copies[std::size_t(late)]->GetTargetPage(), pages[7]);
    EXPECT_EQ(copies[std::size_t(late)]->GetActionValue(), 500);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::vector<CActionBlock*> expected = own[i];
        for (CActionBlock* c : copies)
            if (c->GetTargetPage() == pages[i]) expected.push_back(c);
        // Compares order as well as content, so copies listed before the page's own links or in
        // another order fail.
        EXPECT_EQ(pages[i]->GetIncomingLinks(), expected) << i;
        for (CActionBlock* a : expected) EXPECT_TRUE(pages[i]->HasIncomingLink(a)) << i;
    }
    // Destroying the copy must take each copied action off the lists of the source's pages, which
    // live on.
    copy.reset();
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]->GetIncomingLinks(), own[i]) << i;
}
