#include "model/library/DocumentModel.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <mutex>
#include <unordered_map>

#include "model/library/ActionBlock.h"
#include "model/library/Layer.h"
#include "model/library/LibraryLock.h"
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
    FlatTable<const CPageNode*, int, nullptr> position;
    FlatTable<std::uint32_t, IdEntry, kNoPageId> firstById;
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
    PageIndex::IdEntry* old =
        at && oldId != kNoPageId ? index->firstById.FindMutable(oldId) : nullptr;
    if (!at || (oldId != kNoPageId && (!old || old->count <= 0)) ||
        (old && (old->first == *at) != (old->count == 1))) {
        NoteTreeChanged();
        return;
    }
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
    const auto& index = Index();
    const int* at = index.position.Find(page);
    return at ? *at + 1 : -1;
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
    for (CPageNode* page : Index().pages) {
        if (list) list->push_back(page);
        if (map && page->PeekId() != 0) map->emplace(page->PeekId(), page);
    }
}

int CDocumentModel::GetMaxNoteNumber() const {
    int largest = 0;
    if (m_root)
        for (CPageNode* page : Index().pages) largest = std::max(largest, page->GetMaxNoteNumber());
    return largest;
}

// --- flat page lists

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

void CDocumentModel::ResolvePendingActions() {
    const std::vector<CPageNode*> pages = m_root ? Index().pages : std::vector<CPageNode*>();
    // The first page of each id and its position; ids handed out on the way are added, so the result
    // is the one a fresh lookup would give.
    FlatTable<std::uint32_t, std::size_t, kNoPageId> firstById;
    firstById.Reserve(pages.size() + m_pendingActions.size());
    for (std::size_t i = 0; i < pages.size(); ++i) firstById.Emplace(pages[i]->PeekId(), i);
    // An action without a target yet is listed at its new target after the walk, page by page in
    // document order: listing it at once would visit the target pages in random order, which in a
    // large document costs a cache miss per action. Its place in the list is known beforehand (the
    // page's links so far plus those given to it before in this walk).
    std::vector<std::uint32_t> listed(pages.size()), added(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        listed[i] = static_cast<std::uint32_t>(pages[i]->m_incomingLinks.size());
    std::vector<std::pair<std::uint32_t, CActionBlock*>> deferred;  // target position, action
    deferred.reserve(m_pendingActions.size());
    std::vector<std::pair<CActionBlock*, CPageNode*>> relinked;  // actions that had a target already
    auto target = [&](CActionBlock* action, std::size_t at, int value) {
        if (action->m_targetPage) {
            relinked.emplace_back(action, pages[at]);
            return;
        }
        action->m_targetPage = pages[at];
        action->m_targetValue = value;
        action->m_linkSlot = listed[at] + added[at]++;
        deferred.emplace_back(static_cast<std::uint32_t>(at), action);
    };
    for (CActionBlock* action : m_pendingActions) {
        if (action->GetDocumentFlag()) continue;
        const int value = action->GetActionValue();
        if (action->GetActionType() == 1) {
            if (value < 0 || static_cast<std::size_t>(value) >= pages.size()) continue;
            const auto at = static_cast<std::size_t>(value);
            const bool hadId = pages[at]->PeekId() != kNoPageId;
            target(action, at, static_cast<int>(pages[at]->GetId()));
            action->SetActionType(2);
            if (!hadId) {
                auto [first, inserted] = firstById.Emplace(pages[at]->PeekId(), at);
                if (first && !inserted && *first > at) *first = at;
            }
        } else if (action->GetActionType() == 2) {
            if (const std::size_t* at = firstById.Find(static_cast<std::uint32_t>(value)))
                target(action, *at, value);
        }
    }
    // Grouped by target, each group in the order of the walk, which is the order of the slots given.
    std::vector<std::uint32_t> groupStart(pages.size() + 1, 0);
    for (const auto& d : deferred) ++groupStart[d.first + 1];
    for (std::size_t i = 0; i < pages.size(); ++i) groupStart[i + 1] += groupStart[i];
    std::vector<CActionBlock*> grouped(deferred.size());
    {
        std::vector<std::uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (const auto& d : deferred) grouped[next[d.first]++] = d.second;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!added[i]) continue;
        std::vector<CActionBlock*>& links = pages[i]->m_incomingLinks;
        links.insert(links.end(), grouped.begin() + groupStart[i], grouped.begin() + groupStart[i + 1]);
    }
    for (const auto& [action, page] : relinked) action->SetTargetPage(page);
    m_pendingActions.clear();
}

namespace {
template <class Visit>
void ForEachHotspotAction(const std::vector<CPageNode*>& pages, Visit visit) {
    for (CPageNode* page : pages)
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() != kLayerItem) continue;
            for (const auto& entity : static_cast<const CLayer&>(*item).GetEntities())
                if (entity->IsHotspot())
                    if (auto* action = static_cast<CActionBlock*>(entity->GetBlock(kActionBlock)))
                        visit(action);
        }
}
}  // namespace

void CDocumentModel::CollectHotspotActions() {
    m_pendingActions.clear();
    if (m_root)
        ForEachHotspotAction(Index().pages, [this](CActionBlock* a) { m_pendingActions.push_back(a); });
    ResolvePendingActions();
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
