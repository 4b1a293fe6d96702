#include "model/library/DocumentModel.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "model/library/ActionBlock.h"
#include "model/library/Layer.h"
#include "model/library/LibraryLock.h"
#include "model/library/ModelRevision.h"
#include "model/library/PageIterator.h"
#include "model/library/PathParts.h"

CSignatureList* MakeSignatureListFor(CDocumentModel* model);  // ModelSignatures.cpp

// The pages in document order with their positions and the first page of each id, rebuilt after any
// change of the tree or of an id, so that lookups in loops stay linear in the document.
namespace {

// A hash table in one array (open addressing, linear probing): a lookup costs one cache miss where a map
// of nodes costs two, and filling it allocates once. The key `Empty` marks a free slot and is never
// stored.
template <class Key, class Value, Key Empty>
class FlatTable {
public:
    void Reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        if (capacity <= m_slots.size()) return;
        std::vector<Slot> old(capacity, Slot{Empty, Value{}});
        old.swap(m_slots);
        m_shift = 64;
        for (std::size_t c = capacity; c > 1; c /= 2) --m_shift;
        m_size = 0;
        for (const Slot& slot : old)
            if (slot.key != Empty) Emplace(slot.key, slot.value);
    }
    // The value stored under the key, and whether it was stored now; an existing value is kept.
    std::pair<Value*, bool> Emplace(Key key, Value value) {
        if (key == Empty) return {nullptr, false};
        if (2 * (m_size + 1) > m_slots.size()) Reserve(m_size + 1 > 8 ? 2 * (m_size + 1) : 8);
        for (std::size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.key == key) return {&slot.value, false};
            if (slot.key == Empty) {
                slot = Slot{key, value};
                ++m_size;
                return {&slot.value, true};
            }
        }
    }
    Value* FindMutable(Key key) { return const_cast<Value*>(Find(key)); }
    const Value* Find(Key key) const {
        if (key == Empty || m_slots.empty()) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.key == key) return &slot.value;
            if (slot.key == Empty) return nullptr;
        }
    }

private:
    struct Slot {
        Key key;
        Value value;
    };
    std::size_t Home(Key key) const {
        if constexpr (std::is_pointer_v<Key>) {
            const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
            return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> m_shift);
        } else {
            // Page ids are mostly handed out one after another: kept in order they are looked up in
            // order without a miss each; the high bits folded in spread ids that differ only there.
            const std::uint64_t bits = static_cast<std::uint64_t>(key);
            return static_cast<std::size_t>(bits ^ (bits >> 11) ^ (bits >> 22)) & (m_slots.size() - 1);
        }
    }
    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    int m_shift = 64;
};

}  // namespace

struct CDocumentModel::PageIndex {
    // The first position of an id and how many pages carry it; a count of 0 is an id no page has now.
    struct IdEntry {
        int first;
        int count;
    };
    std::uint64_t epoch = 0;
    std::vector<CPageNode*> pages;
    std::vector<std::uint32_t> ids;  // the id of each position, read without visiting the pages
    FlatTable<const CPageNode*, int, nullptr> position;
    FlatTable<std::uint32_t, IdEntry, kNoPageId> firstById;
};

// The resolution of hotspot actions in one walk: each action is looked up and given its target while
// the walk holds it, and listed at its target after the walk, page by page in document order.
struct CDocumentModel::LinkWalk {
    std::vector<CPageNode*> pages;
    // The first page of each id with its position: while the ids are small and dense (as the counter
    // hands them out) those up to the largest at the start in an array, any others in a table (ids
    // handed out during the walk are added there). The page is kept beside its position, so that an
    // action whose target stays costs one look at the array.
    struct First {
        CPageNode* page = nullptr;
        std::size_t at = 0;
    };
    std::vector<First> denseFirst;
    FlatTable<std::uint32_t, First, kNoPageId> sparseFirst;
    // Per position: the links the page had before the walk (read when the walk first targets it) and
    // those the walk gave it.
    std::vector<std::uint32_t> listed, added;
    bool listedRead = false;                                        // every page's links read at the start
    std::vector<std::pair<std::uint32_t, CActionBlock*>> deferred;  // target position, action
    std::vector<std::pair<CActionBlock*, CPageNode*>> relinked;     // a target already, another now
    bool kept = false;  // an action with a target that stays: it is counted as a change, as before

    const First* FindFirst(std::uint32_t id) const {
        if (id < denseFirst.size()) return denseFirst[id].page ? &denseFirst[id] : nullptr;
        return sparseFirst.Find(id);
    }
    void AddFirst(std::uint32_t id, std::size_t at) {
        if (id == kNoPageId) return;
        First* first = nullptr;
        if (id < denseFirst.size()) {
            first = &denseFirst[id];
        } else {
            auto [entry, inserted] = sparseFirst.Emplace(id, First{});
            first = entry;
        }
        if (first && (!first->page || first->at > at)) *first = First{pages[at], at};
    }
    // Fetches what the action will look up, a little ahead of it.
    void Prefetch(const CActionBlock* action) const {
        const auto id = static_cast<std::uint32_t>(action->GetActionValue());
        if (action->GetActionType() == 2 && id < denseFirst.size()) __builtin_prefetch(&denseFirst[id]);
    }
};

CDocumentModel::CDocumentModel() {
    ResetFields();
    m_signatures.reset(MakeSignatureListFor(this));
}

CDocumentModel::~CDocumentModel() {
    Clear();
    m_pendingActions.clear();
    m_folderStack.clear();
    m_signatures.reset();
}

int CDocumentModel::Clear() {
    m_root.reset();
    NoteTreeChanged();
    ResetFields();
    return 0;
}

void CDocumentModel::ResetFields() {
    m_fileType = 0;
    m_headerCode = 0;
    m_initialPage = -1;
    m_hasPreviews = false;
    m_currentNode = nullptr;
    m_folderStack.clear();  // it would point into the tree that went
    {
        std::lock_guard<std::mutex> hold(LibraryLock());
        m_nextPageId = 1;
    }
    m_headerRevision = 1;
    m_pendingActions.clear();
}

CPageNode* CDocumentModel::CreateRoot() {
    m_root.reset();
    m_root = std::make_unique<CPageNode>(kFolderKind, "");
    m_root->SetIndent(0);
    m_root->SetDocumentRecursive(this);
    m_currentNode = m_root.get();
    m_folderStack.clear();
    NoteTreeChanged();
    return m_root.get();
}

std::unique_ptr<CPageNode> CDocumentModel::ReleaseRoot() {
    NoteTreeChanged();
    if (m_currentNode) m_currentNode = nullptr;
    m_folderStack.clear();
    return std::move(m_root);
}

void CDocumentModel::SetTitle(const std::string& title) {
    m_title = title;
    if (m_root) m_root->SetTitle(title);
}

std::string CDocumentModel::GetProjectId() const {
    const std::size_t cut = m_projectString.find("::");
    return cut == std::string::npos ? m_projectString : m_projectString.substr(0, cut);
}

std::uint32_t CDocumentModel::GetNextPageId() const {
    std::lock_guard<std::mutex> hold(LibraryLock());
    return m_nextPageId;
}

void CDocumentModel::SetNextPageId(std::uint32_t next) {
    std::lock_guard<std::mutex> hold(LibraryLock());
    m_nextPageId = next;
}

// --- identifiers

std::uint32_t CDocumentModel::AllocatePageId(CPageNode* page) {
    std::uint32_t id;
    {
        std::lock_guard<std::mutex> hold(LibraryLock());
        id = m_nextPageId++;
        page->m_id = id;
    }
    NotePageIdChanged(page, kNoPageId);
    return id;
}

std::uint32_t CDocumentModel::GetMaxPageId() const {
    std::uint32_t largest = 1;
    for (CPageNode* page : Index().pages)
        if (page->PeekId() != kNoPageId) largest = std::max(largest, page->PeekId());
    return largest;
}

std::uint32_t CDocumentModel::GetMinPageId() const {
    std::uint32_t smallest = kNoPageId;
    for (CPageNode* page : Index().pages)
        if (page->PeekId() != kNoPageId) smallest = std::min(smallest, page->PeekId());
    return smallest;
}

void CDocumentModel::EnsurePageIds() {
    const std::vector<CPageNode*> pages = Index().pages;
    for (CPageNode* page : pages)
        if (page->PeekId() == kNoPageId) AllocatePageId(page);
}

void CDocumentModel::OffsetPageIds(std::uint32_t delta) {
    // Every original id maps to its new one in one pass, so an action is never moved twice; pages
    // without id stay without (EnsurePageIds gives them fresh ones).
    std::vector<CActionBlock*> actions;
    CollectIdLinkedActions(actions);
    const std::vector<CPageNode*> pages = Index().pages;
    std::unordered_map<std::uint32_t, std::uint32_t> moved;
    for (CPageNode* page : pages)
        if (page->PeekId() != kNoPageId) moved.emplace(page->PeekId(), page->PeekId() + delta);
    for (CActionBlock* action : actions) {
        auto it = moved.find(static_cast<std::uint32_t>(action->GetActionValue()));
        if (it != moved.end()) action->SetActionValue(static_cast<int>(it->second));
    }
    for (CPageNode* page : pages)
        if (page->PeekId() != kNoPageId) page->SetId(page->PeekId() + delta);
}

// --- queries

const CDocumentModel::PageIndex& CDocumentModel::Index() const {
    const std::uint64_t epoch = m_treeEpoch.load(std::memory_order_relaxed);
    if (m_index && m_index->epoch == epoch) return *m_index;
    auto index = std::make_unique<PageIndex>();
    index->epoch = epoch;
    if (m_root) {
        // The last index's size is a good guess for this one's: rebuilding after a small change then
        // never grows the tables step by step.
        const std::size_t expected = m_index ? m_index->pages.size() + 16 : 0;
        index->pages.reserve(expected);
        index->ids.reserve(expected);
        index->position.Reserve(expected);
        index->firstById.Reserve(expected);
        // The last index's order is mostly this one's: its pages are fetched a little ahead of the walk,
        // which otherwise waits for each page's memory in turn. (A prefetch never faults, so pages
        // that went since are harmless.)
        const std::vector<CPageNode*> none;
        const std::vector<CPageNode*>& before = m_index ? m_index->pages : none;
        constexpr std::size_t kAhead = 8;
        for (CPageIterator it(this); CPageNode* page = it.Current(); it.Next()) {
            const std::size_t next = index->pages.size();
            if (next + kAhead < before.size()) __builtin_prefetch(&before[next + kAhead]->m_id);
            const int at = static_cast<int>(next);
            index->position.Emplace(page, at);
            auto [entry, added] = index->firstById.Emplace(page->PeekId(), {at, 1});
            if (entry && !added) ++entry->count;
            index->pages.push_back(page);
            index->ids.push_back(page->PeekId());
        }
    }
    m_index = std::move(index);
    return *m_index;
}

void CDocumentModel::NotePageIdChanged(const CPageNode* page, std::uint32_t oldId) {
    // A page that changes its id leaves the order of the tree as it was: the index follows the one id
    // instead of being rebuilt, which would walk every page for one change. Only where the first page
    // of the old id goes while others keep it is the next one unknown; then the index is rebuilt.
    const std::uint64_t epoch = m_treeEpoch.load(std::memory_order_relaxed);
    const std::uint32_t newId = page->PeekId();
    if (newId == oldId) return;
    PageIndex* index = m_index.get();
    const int* at = index && index->epoch == epoch ? index->position.Find(page) : nullptr;
    PageIndex::IdEntry* old = at && oldId != kNoPageId ? index->firstById.FindMutable(oldId) : nullptr;
    if (!at || (oldId != kNoPageId && (!old || old->count <= 0)) ||
        (old && (old->first == *at) != (old->count == 1))) {
        NoteTreeChanged();
        return;
    }
    index->ids[static_cast<std::size_t>(*at)] = newId;
    if (old && --old->count == 0) old->first = -1;
    if (newId == kNoPageId) return;
    auto [entry, added] = index->firstById.Emplace(newId, {*at, 1});
    if (!entry) {
        NoteTreeChanged();
        return;
    }
    if (added) return;
    if (entry->count <= 0) {
        *entry = {*at, 1};
    } else {
        ++entry->count;
        entry->first = std::min(entry->first, *at);
    }
}

bool CDocumentModel::IsEmpty() const {
    return m_root && m_root->GetChildPages().empty();
}

int CDocumentModel::GetPageCount() const {
    return m_root ? static_cast<int>(Index().pages.size()) : 0;
}

CPageNode* CDocumentModel::GetPageByIndex(int n) const {
    if (!m_root) return nullptr;
    const auto& pages = Index().pages;
    if (pages.empty()) return nullptr;
    if (n < 1 || n > static_cast<int>(pages.size())) return pages.front();
    return pages[static_cast<std::size_t>(n - 1)];
}

int CDocumentModel::GetPageIndex(const CPageNode* page) const {
    if (!page || !m_root) return -1;
    const PageIndex& index = Index();
    // Pages are mostly asked for in document order: the entry after the last answer is tried first, a
    // read of the next entry of the list where the table would cost a miss in a large document. The
    // entry itself confirms the guess, so a guess from an older index is harmless.
    const int last = m_lastPosition.load(std::memory_order_relaxed);
    int at = -1;
    for (const int guess : {last + 1, last})
        if (guess >= 0 && static_cast<std::size_t>(guess) < index.pages.size() &&
            index.pages[static_cast<std::size_t>(guess)] == page) {
            at = guess;
            break;
        }
    if (at < 0) {
        const int* found = index.position.Find(page);
        if (!found) return -1;
        at = *found;
    }
    m_lastPosition.store(at, std::memory_order_relaxed);
    return at + 1;
}

CPageNode* CDocumentModel::FindPageById(std::uint32_t id) const {
    // A page without identifier has no identifier -1 to be found by.
    if (!m_root || id == kNoPageId) return nullptr;
    const auto& index = Index();
    const PageIndex::IdEntry* found = index.firstById.Find(id);
    return found && found->count > 0 ? index.pages[static_cast<std::size_t>(found->first)] : nullptr;
}

CPageNode* CDocumentModel::FindPageByImageFile(const std::string& text) const {
    if (text.empty() || !m_root) return nullptr;
    for (CPageNode* page : Index().pages)
        if (page->GetImageFile(false) == text) return page;
    return nullptr;
}

CPageNode* CDocumentModel::FindPageByTitle(const std::string& text) const {
    if (text.empty() || !m_root) return nullptr;
    for (CPageNode* page : Index().pages)
        if (page->GetDisplayTitle(false) == text) return page;
    return nullptr;
}

void CDocumentModel::CollectPages(std::vector<CPageNode*>* list,
                                  std::map<std::uint32_t, CPageNode*>* map) const {
    if ((!list && !map) || !m_root) return;
    const PageIndex& index = Index();
    if (list) list->insert(list->end(), index.pages.begin(), index.pages.end());
    if (map)
        for (std::size_t i = 0; i < index.pages.size(); ++i)
            if (index.ids[i] != 0) map->emplace(index.ids[i], index.pages[i]);
}

int CDocumentModel::GetMaxNoteNumber() const {
    int largest = 0;
    if (m_root)
        for (CPageNode* page : Index().pages) largest = std::max(largest, page->GetMaxNoteNumber());
    return largest;
}

// --- flat page lists

int CDocumentModel::GetOpenFolderIndent() const {
    const CPageNode* open = m_currentNode ? m_currentNode : m_root.get();
    return open ? open->GetIndent() : 0;
}

CPageNode* CDocumentModel::AddPageAtIndent(std::unique_ptr<CPageNode> page) {
    if (!page) return nullptr;
    if (!m_currentNode) m_currentNode = m_root.get();
    if (!m_currentNode) throw ZV_ERR_INTERNAL;
    while (m_currentNode->GetIndent() >= page->GetIndent() && !m_folderStack.empty()) {
        m_currentNode = m_folderStack.back();
        m_folderStack.pop_back();
    }
    CPageNode* added = m_currentNode->InsertPage(page, kInsertLastChild);
    if (!added) throw ZV_ERR_ARGUMENT;
    added->SetDocumentRecursive(this);
    if (added->IsFolderLike()) {
        m_folderStack.push_back(m_currentNode);
        m_currentNode = added;
    }
    return added;
}

void CDocumentModel::BeginLinkWalk(LinkWalk& walk, bool readListed) const {
    if (!m_root) return;
    const PageIndex& index = Index();
    walk.pages = index.pages;
    std::uint32_t largest = 0;
    for (std::uint32_t id : index.ids)
        if (id != kNoPageId) largest = std::max(largest, id);
    // The array while the ids are dense enough (at most a quarter of its entries used); else the table.
    const std::size_t n = walk.pages.size();
    if (largest < 4 * n + 64)
        walk.denseFirst.assign(std::size_t(largest) + 1, LinkWalk::First{});
    else
        walk.sparseFirst.Reserve(n);
    for (std::size_t i = 0; i < n; ++i) walk.AddFirst(index.ids[i], i);
    walk.listed.assign(n, 0);
    if (readListed) {
        // In page order, each page fetched a few ahead, where reading them as their actions come would
        // wait for each in random order.
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(&walk.pages[i + kAhead]->m_incomingLinks);
            walk.listed[i] = static_cast<std::uint32_t>(walk.pages[i]->m_incomingLinks.size());
        }
        walk.listedRead = true;
    }
    walk.added.assign(n, 0);
}

void CDocumentModel::LinkAction(LinkWalk& walk, CActionBlock* action) {
    if (action->GetDocumentFlag()) return;
    auto target = [&walk](CActionBlock* a, CPageNode* page, std::size_t at, int value) {
        if (a->m_targetPage) {
            if (a->m_targetPage != page)
                walk.relinked.emplace_back(a, page);
            else
                walk.kept = true;
            return;
        }
        a->m_targetPage = page;
        a->m_targetValue = value;
        if (walk.added[at] == 0 && !walk.listedRead)
            walk.listed[at] = static_cast<std::uint32_t>(page->m_incomingLinks.size());
        a->m_linkSlot = walk.listed[at] + walk.added[at]++;
        walk.deferred.emplace_back(static_cast<std::uint32_t>(at), a);
    };
    const int value = action->GetActionValue();
    if (action->GetActionType() == 1) {
        if (value < 0 || static_cast<std::size_t>(value) >= walk.pages.size()) return;
        const auto at = static_cast<std::size_t>(value);
        CPageNode* page = walk.pages[at];
        const bool hadId = page->PeekId() != kNoPageId;
        target(action, page, at, static_cast<int>(page->GetId()));
        action->SetActionType(2);
        if (!hadId) walk.AddFirst(page->PeekId(), at);
    } else if (action->GetActionType() == 2) {
        if (const LinkWalk::First* first = walk.FindFirst(static_cast<std::uint32_t>(value)))
            target(action, first->page, first->at, value);
    }
}

void CDocumentModel::FinishLinkWalk(LinkWalk& walk) {
    const std::vector<CPageNode*>& pages = walk.pages;
    // Grouped by target, each group in the order of the walk, which is the order of the slots given.
    if (!walk.deferred.empty()) {
        std::vector<std::uint32_t> groupStart(pages.size() + 1, 0);
        for (const auto& d : walk.deferred) ++groupStart[d.first + 1];
        for (std::size_t i = 0; i < pages.size(); ++i) groupStart[i + 1] += groupStart[i];
        std::vector<CActionBlock*> grouped(walk.deferred.size());
        {
            std::vector<std::uint32_t> next(groupStart.begin(), groupStart.end() - 1);
            for (const auto& d : walk.deferred) grouped[next[d.first]++] = d.second;
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i + 8 < pages.size() && walk.added[i + 8]) __builtin_prefetch(&pages[i + 8]->m_incomingLinks);
            if (!walk.added[i]) continue;
            std::vector<CActionBlock*>& links = pages[i]->m_incomingLinks;
            links.insert(links.end(), grouped.begin() + groupStart[i], grouped.begin() + groupStart[i + 1]);
        }
    }
    // Setting a target an action has already changes nothing but the markup's revision.
    if (walk.kept) NoteMarkupChange();
    for (const auto& [action, page] : walk.relinked) action->SetTargetPage(page);
}

void CDocumentModel::ResolvePendingActions() {
    // The first page of each id and its position; ids handed out on the way are added, so the result
    // is the one a fresh lookup would give. An action without a target yet is listed at its new target
    // after the walk: listing it at once would visit the target pages in random order, which in a
    // large document costs a cache miss per action. Its place in the list is known beforehand (the
    // page's links so far plus those given to it before in this walk).
    LinkWalk walk;
    BeginLinkWalk(walk, true);
    walk.deferred.reserve(m_pendingActions.size());
    // The actions lie apart in memory: each is fetched two steps before its lookup is, and that one
    // a few actions before it is needed.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = m_pendingActions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 * kAhead < count) __builtin_prefetch(m_pendingActions[i + 2 * kAhead]);
        if (i + kAhead < count) walk.Prefetch(m_pendingActions[i + kAhead]);
        LinkAction(walk, m_pendingActions[i]);
    }
    FinishLinkWalk(walk);
    m_pendingActions.clear();
}

namespace {
template <class Layers>
void ForEachLayer(const CPageNode* page, Layers each) {
    for (const auto& item : page->GetItems())
        if (item->GetKind() == kLayerItem) each(static_cast<const CLayer&>(*item));
}

template <class Visit>
void ForEachHotspotAction(const std::vector<CPageNode*>& pages, Visit visit) {
    // The walk goes from page to items to entities to actions, which in a large document lie apart in
    // memory: each level is fetched for a page a step or two before the walk reads it, so that the walk
    // does not wait for each in turn.
    constexpr std::size_t kEntitiesAhead = 16;
    const std::size_t n = pages.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(&pages[i + 8]->GetItems());
        if (i + 4 < n) __builtin_prefetch(pages[i + 4]->GetItems().data());
        if (i + 2 < n)
            for (const auto& item : pages[i + 2]->GetItems()) __builtin_prefetch(item.get());
        if (i + 1 < n)
            ForEachLayer(pages[i + 1], [](const CLayer& layer) {
                const auto& entities = layer.GetEntities();
                if (!entities.empty()) __builtin_prefetch(entities.data());
                if (entities.size() > 8) __builtin_prefetch(entities.data() + 8);
            });
        ForEachLayer(pages[i], [&visit](const CLayer& layer) {
            const auto& entities = layer.GetEntities();
            const std::size_t count = entities.size();
            for (std::size_t e = 0; e < count && e < kEntitiesAhead; ++e)
                __builtin_prefetch(entities[e].get());
            for (std::size_t e = 0; e < count; ++e) {
                if (e + kEntitiesAhead < count) __builtin_prefetch(entities[e + kEntitiesAhead].get());
                if (e + 4 < count)
                    if (const CActionBlock* ahead = entities[e + 4]->GetActionBlock()) {
                        __builtin_prefetch(ahead);
                        __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
                    }
                const CEntity& entity = *entities[e];
                if (entity.IsHotspot())
                    if (CActionBlock* action = entity.GetActionBlock()) visit(action);
            }
        });
    }
}
}  // namespace

void CDocumentModel::CollectHotspotActions() {
    // The actions are resolved in the order the walk finds them, as resolving the whole list afterwards
    // would, but a little behind the walk: an action is fetched as it is found, what it looks up some
    // actions later, and it is resolved some actions after that, when both are at hand.
    m_pendingActions.clear();
    LinkWalk walk;
    BeginLinkWalk(walk, false);  // mostly targets kept: a page is read only when an action is new to it
    constexpr std::size_t kStep = 8;
    constexpr std::size_t kRing = 2 * kStep;
    CActionBlock* ring[kRing] = {};
    std::size_t found = 0;
    ForEachHotspotAction(walk.pages, [&](CActionBlock* a) {
        __builtin_prefetch(a);
        __builtin_prefetch(reinterpret_cast<const char*>(a) + 64);
        if (found >= kStep) walk.Prefetch(ring[(found - kStep) % kRing]);
        if (found >= kRing) LinkAction(walk, ring[found % kRing]);
        ring[found++ % kRing] = a;
    });
    for (std::size_t i = found > kRing ? found - kRing : 0; i < found; ++i) LinkAction(walk, ring[i % kRing]);
    FinishLinkWalk(walk);
}

void CDocumentModel::CollectIdLinkedActions(std::vector<CActionBlock*>& list) const {
    if (!m_root) return;
    ForEachHotspotAction(Index().pages, [&list](CActionBlock* a) {
        if (a->GetActionType() == 2) list.push_back(a);
    });
}

void CDocumentModel::DeletePageHashRecords() {
    if (!m_root) return;
    for (CPageNode* page : Index().pages) page->DeleteHashRecords();
}

std::string CDocumentModel::ResolveRelativePath(const std::string& path, int parent) const {
    if (path.empty()) return path;
    const CPathParts parts(path);
    if (!parts.drive.empty() || path[0] == '/') return path;  // a drive, or an absolute path of this system
    const CPathParts document(m_path);
    const std::string folder = document.Folder();
    if (folder.empty()) return path;  // a document never saved has no folder to resolve against
    const char sep = m_path.find('\\') != std::string::npos ? '\\' : '/';
    std::string result = folder;
    if (parent > 0) result += std::string(1, sep) + "..";
    if (path[0] != '\\') result += sep;
    return result + path;
}
