/*
 * Keeps the undo and redo history of a document in two lists of one class, told apart by m_nRole.
 * The Record functions turn live objects into references, a pointer with a serial or id, while
 * deleted pages and entities are owned by the transaction itself. ExecuteLast takes the newest
 * transaction off its list, and Execute carries it out and records the counterpart in the other
 * list with userAction FALSE, so a step can go back and forth. Recorded pointers may outlive their
 * objects and are therefore looked up in a CLiveObjects snapshot before they are followed.
 * PurgeStale applies the same test to drop transactions that have lost their objects.
 */
#include "model/document/UndoManager.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {

// The serial tells this page from a later one that happens to get the same address. 0 stands for a
// page without view data, and IsAlive uses the same 0 when comparing.
CUndoPageRef MakeRef(CPageNode* page) {
    const CPageViewData* data = GetPageViewData(page);
    return {page, data ? data->serial : 0};
}

// The entity must not be null. Its type is copied now because GetTransactionName needs it later,
// when the entity may no longer exist.
CUndoEntityRef MakeRef(CEntity* entity) {
    return {entity, entity->GetId(), entity->GetType()};
}

// What is alive in a document right now. Recorded pointers are only compared with these sets until they
// are found; only then are they followed.
class CLiveObjects {
public:
    // Walks the whole page tree, so one snapshot is built per operation and not per reference.
    // Without a model or root the sets stay empty and nothing counts as alive.
    explicit CLiveObjects(const CDocumentModel* model) {
        if (model && model->GetRoot()) AddSubtree(model->GetRoot());
    }

    // Also called for pages that an undo has just put back, since the snapshot does not follow
    // changes in the document by itself.
    void AddSubtree(CPageNode* page) {
        m_pages.insert(page);
        for (const auto& item : page->GetItems())
            if (item->GetKind() == kLayerItem) {
                auto* layer = static_cast<CLayer*>(item.get());
                m_layers.insert(layer);
                for (const auto& e : layer->GetEntities()) m_entities.insert(e.get());
            }
        for (const auto& child : page->GetChildPages()) AddSubtree(child.get());
    }
    void AddEntity(CEntity* entity) { m_entities.insert(entity); }

    bool IsAlive(const CUndoPageRef& ref) const {
        // The address is looked up before the page is touched, as a page that is gone must not be
        // read. The serial then rules out a new page at an old address.
        if (!ref.page || !m_pages.count(ref.page)) return false;
        const CPageViewData* data = GetPageViewData(ref.page);
        return (data ? data->serial : 0) == ref.serial;
    }
    bool IsAlive(const CUndoEntityRef& ref) const {
        // The same order as for pages: found first, then the id read from the entity and compared.
        return ref.entity && m_entities.count(ref.entity) && ref.entity->GetId() == ref.id;
    }
    bool HasLayer(const CLayer* layer) const { return layer && m_layers.count(layer); }

private:
    std::unordered_set<const CPageNode*> m_pages;
    std::unordered_set<const CLayer*> m_layers;
    std::unordered_set<const CEntity*> m_entities;
};

// Whether an entity of a restored layer may go back: its layer and the layer's page are still there.
bool LayerIsAlive(const CLiveObjects& live, const CUndoAction::EntityOnLayer& e) {
    // The tests run from left to right for a reason: the layer is followed only after it was
    // found. The last one refuses a layer that now belongs to another page.
    return live.HasLayer(e.layer) && live.IsAlive(e.page) && e.layer->GetPage() == e.page.page;
}

CString SingleName(const char* verb, int type) {
    CString name;
    name.Format("%s %s", verb, CEntity::TypeName(type).c_str());
    return name;
}

}  // namespace

// --- CUndoAction

CUndoAction::~CUndoAction() = default;

// Counts the list that the kind fills; the other lists of an action are not looked at. For
// kHiddenList that is the hidden entities without the selection, so 0 is a valid count there.
int CUndoAction::GetObjectCount() const {
    switch (m_nKind) {
        case kInsertPages:
        case kPageJump:
            return static_cast<int>(m_pages.size());
        case kDeletePages:
            return static_cast<int>(m_deletedPages.size());
        case kMoveEntities:
        case kAddEntity:
        case kHiddenList:
            return static_cast<int>(m_entities.size());
        case kEntityLooks:
            return static_cast<int>(m_looks.size());
        case kChangeLayer:
            return static_cast<int>(m_layerMoves.size());
        case kDeleteEntities:
            return static_cast<int>(m_deletedEntities.size());
        case kAddEntities:
            return static_cast<int>(m_addedEntities.size());
        case kPageOrder:
            return static_cast<int>(m_order.size());
        case kPageTitles:
            return static_cast<int>(m_titles.size());
        default:
            return 0;
    }
}

// --- CUndoManager

CUndoManager::CUndoManager() {
    // Stored as an unsigned number: anything below 50, a negative value among them, gives 50.
    const int stored = GetProfileInt("Undo", "Maximum Transactions", 1000);
    m_nMaximum = stored < 50 ? 50 : stored;
    m_bEnabled = GetProfileInt("Undo", "Enable", 1);
}

CUndoManager::~CUndoManager() {
    // Emptied here because RemoveAll keeps a fixed order of destruction, which the vector on its
    // own would not promise.
    RemoveAll();
}

// Index 0 is the oldest transaction. An index outside the list gives null.
CUndoAction* CUndoManager::GetAt(int i) const {
    return i >= 0 && i < GetCount() ? m_actions[static_cast<size_t>(i)].get() : nullptr;
}

CUndoAction* CUndoManager::GetLast() const {
    return m_actions.empty() ? nullptr : m_actions.back().get();
}

// Null as long as no document is set, and callers have to check for that.
CUndoManager* CUndoManager::OtherList() const {
    if (!m_pDocument) return nullptr;
    return m_nRole == kUndoList ? &m_pDocument->GetRedoList() : &m_pDocument->GetUndoList();
}

// The one place where transactions enter a list. A user action clears the redo list, whose steps
// belong to a state that has just been left, and it is refused on the redo list itself. Execute
// passes FALSE and so avoids both. On null the action is destroyed with everything it owns;
// otherwise the returned pointer belongs to the list.
CUndoAction* CUndoManager::Record(std::unique_ptr<CUndoAction> action, BOOL userAction) {
    if (!m_bEnabled) return nullptr;
    if (userAction && m_nRole == kRedoList) return nullptr;
    if (userAction && m_nRole == kUndoList)
        if (CUndoManager* redo = OtherList()) redo->RemoveAll();
    CUndoAction* added = action.get();
    m_actions.push_back(std::move(action));
    // The oldest goes first: with a maximum of 1000 the 1001st entry pushes out number 0. As the
    // maximum is at least 50, the entry just added is never the one removed.
    if (GetCount() > m_nMaximum) m_actions.erase(m_actions.begin());
    return added;
}

// pageToShow is the page to return to when the insertion is undone. Null entries in the list are
// skipped.
CUndoAction* CUndoManager::RecordInsertPages(CPageNode* pageToShow, const std::vector<CPageNode*>& pages,
                                             BOOL userAction) {
    if (pages.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kInsertPages);
    action->m_pageToShow = MakeRef(pageToShow);
    for (CPageNode* p : pages)
        if (p) action->m_pages.push_back(MakeRef(p));
    return Record(std::move(action), userAction);
}

// Takes over pages that were already detached from the tree. Parent and previous sibling are kept
// as references, because they may be gone by the time the pages are put back.
CUndoAction* CUndoManager::RecordDeletePages(CPageNode* pageToShow, std::vector<CDeletedPage> pages,
                                             BOOL userAction) {
    if (pages.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kDeletePages);
    action->m_pageToShow = MakeRef(pageToShow);
    for (CDeletedPage& d : pages) {
        if (!d.page) continue;
        action->m_deletedPages.push_back({std::move(d.page), MakeRef(d.parent), MakeRef(d.previous)});
    }
    // Has to come before Record, which may destroy the action and the pages with it, while the
    // document can still have one of them as its current page.
    if (m_pDocument) m_pDocument->CheckCurrentPages();
    return Record(std::move(action), userAction);  // not recorded: the pages go with the action
}

// The offset is the movement already made. Execute applies its negative on undo, so the positions
// themselves need not be stored.
CUndoAction* CUndoManager::RecordMoveEntities(const std::vector<CEntity*>& entities, const CVector3& offset,
                                              BOOL userAction) {
    if (entities.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kMoveEntities);
    action->m_offset = offset;
    for (CEntity* e : entities)
        if (e) action->m_entities.push_back(MakeRef(e));
    return Record(std::move(action), userAction);
}

CUndoAction* CUndoManager::RecordMoveEntity(CEntity* entity, const CVector3& offset, BOOL userAction) {
    if (!entity) return nullptr;
    return RecordMoveEntities({entity}, offset, userAction);
}

// Works on the selection of the current page and records nothing when there is no page or the
// selection is empty.
CUndoAction* CUndoManager::RecordMoveSelection(const CVector3& offset, BOOL userAction) {
    CPageViewData* data = m_pDocument ? AppData(m_pDocument->GetCurrentPage()) : nullptr;
    if (!data || data->selection.empty()) return nullptr;
    return RecordMoveEntities(data->selection, offset, userAction);
}

// Takes over entities already detached from their layers. The layer's page is recorded along with
// it, so that LayerIsAlive can check both before an entity goes back.
CUndoAction* CUndoManager::RecordDeleteEntities(std::vector<CDeletedEntity> entities, BOOL userAction) {
    if (entities.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kDeleteEntities);
    for (CDeletedEntity& d : entities) {
        if (!d.entity) continue;
        action->m_deletedEntities.push_back(
            {std::move(d.entity), d.layer, MakeRef(d.layer ? d.layer->GetPage() : nullptr)});
    }
    return Record(std::move(action), userAction);  // not recorded: the entities go with the action
}

CUndoAction* CUndoManager::RecordAddEntities(const std::vector<std::pair<CEntity*, CLayer*>>& entities,
                                             BOOL userAction) {
    if (entities.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kAddEntities);
    for (const auto& [e, layer] : entities)
        if (e) action->m_addedEntities.push_back({MakeRef(e), layer});
    return Record(std::move(action), userAction);
}

// The single form keeps its entity in m_entities, while RecordAddEntities fills m_addedEntities.
// Code that looks for additions has to handle both kinds, as Execute and RemoveAddition do.
CUndoAction* CUndoManager::RecordAddEntity(CEntity* entity, BOOL userAction) {
    if (!entity) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kAddEntity);
    action->m_entities.push_back(MakeRef(entity));
    return Record(std::move(action), userAction);
}

// Stores every page the iterator yields, in its order, with its parent. The kinds lie in a
// parallel list, so m_kinds[i] belongs to m_order[i] and the two must be filled together.
CUndoAction* CUndoManager::RecordPageOrder(BOOL userAction) {
    CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    if (!model || model->GetPageCount() == 0) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kPageOrder);
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) {
        action->m_order.emplace_back(MakeRef(page), MakeRef(page->GetParent()));
        action->m_kinds.push_back(page->GetKind());
    }
    return Record(std::move(action), userAction);
}

// To be called after a rename by the user: before holds the old titles, and the pages already
// carry the new ones. If no title changed there is nothing to undo and no transaction is made.
CUndoAction* CUndoManager::RecordPageTitles(const std::vector<std::pair<CPageNode*, std::string>>& before,
                                            BOOL userAction) {
    auto action = std::make_unique<CUndoAction>(CUndoAction::kPageTitles);
    bool differs = false;
    for (const auto& [page, title] : before) {
        if (!page) continue;
        action->m_titles.emplace_back(MakeRef(page), title);
        differs = differs || page->GetTitle() != title;
    }
    // Undo and redo record the titles of the moment, which then differ from what they put in.
    if (action->m_titles.empty() || (userAction && !differs)) return nullptr;
    return Record(std::move(action), userAction);
}

// Empty lists are recorded as well. Undoing the first hide on a page has to bring back a state in
// which nothing was hidden.
CUndoAction* CUndoManager::RecordHiddenList(CPageNode* page, const std::vector<CEntity*>& hidden,
                                            const std::vector<CEntity*>& selection, BOOL userAction) {
    if (!page) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kHiddenList);
    action->m_pages.push_back(MakeRef(page));
    for (CEntity* e : hidden)
        if (e) action->m_entities.push_back(MakeRef(e));
    for (CEntity* e : selection)
        if (e) action->m_selection.push_back(MakeRef(e));
    return Record(std::move(action), userAction);
}

// Each look is a separate copy of an entity that the transaction owns. Pairs lacking the entity or
// the copy are dropped, and with none left nothing is recorded.
CUndoAction* CUndoManager::RecordEntityLooks(std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> looks,
                                             BOOL userAction) {
    if (looks.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kEntityLooks);
    for (auto& [entity, look] : looks)
        if (entity && look) action->m_looks.push_back({MakeRef(entity), std::move(look)});
    if (action->m_looks.empty()) return nullptr;
    return Record(std::move(action), userAction);
}

// In each move, from is the layer to go back to and to is the layer the entity is in now.
CUndoAction* CUndoManager::RecordChangeLayer(const std::vector<CUndoAction::LayerMove>& moves,
                                             BOOL userAction) {
    if (moves.empty()) return nullptr;
    auto action = std::make_unique<CUndoAction>(CUndoAction::kChangeLayer);
    action->m_layerMoves = moves;
    return Record(std::move(action), userAction);
}

// Records the page being left, so it must be called before the current page changes.
CUndoAction* CUndoManager::RecordPageJump(BOOL userAction) {
    auto action = std::make_unique<CUndoAction>(CUndoAction::kPageJump);
    action->m_pages.push_back(MakeRef(m_pDocument ? m_pDocument->GetCurrentPage() : nullptr));
    return Record(std::move(action), userAction);
}

// Discards the newest transaction without carrying it out. The result is the number left, so 0
// means either that the list was empty or that it has just become so.
int CUndoManager::RemoveLast(BOOL /*freeObjects*/) {
    if (m_actions.empty()) return 0;
    m_actions.pop_back();
    return GetCount();
}

// Drops the newest transaction that added this entity and nothing else. An addition of several
// entities stays, since the others still need it. The pointer is only compared, never followed.
bool CUndoManager::RemoveAddition(const CEntity* entity) {
    if (!entity) return false;
    for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
        const CUndoAction& a = **it;
        const bool alone = (a.m_nKind == CUndoAction::kAddEntity && a.m_entities.size() == 1 &&
                            a.m_entities[0].entity == entity) ||
                           (a.m_nKind == CUndoAction::kAddEntities && a.m_addedEntities.size() == 1 &&
                            a.m_addedEntities[0].entity.entity == entity);
        if (alone) {
            // base() of a reverse iterator points one element behind it, so the iterator is
            // advanced first. With three entries and the match at index 2, it.base() is end() and
            // next(it).base() is index 2.
            m_actions.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// Returns how many transactions were discarded.
int CUndoManager::RemoveAll() {
    const int count = GetCount();
    // Newest first: a later transaction may hold pages that an older one names as parents.
    while (!m_actions.empty()) m_actions.pop_back();
    return count;
}

// Carries out the newest transaction and returns how many are left. The transaction is used up
// even if Execute finds nothing it can still do.
int CUndoManager::ExecuteLast() {
    if (m_actions.empty()) {
        if (IDocumentHost* host = GetDocumentHost())
            host->SetStatusText(m_nRole == kUndoList ? "Nothing to undo!" : "Nothing to redo!", 0, 256);
        CUiService::Instance().WarningTone();
        return 0;
    }
    // Taken off the list before it runs, so the action belongs to this call and ends with it,
    // along with whatever Execute did not move out.
    std::unique_ptr<CUndoAction> action = std::move(m_actions.back());
    m_actions.pop_back();
    Execute(*action);
    // Everything but a page jump changes what the document would save.
    if (m_pDocument && action->m_nKind != CUndoAction::kPageJump) m_pDocument->MarkModified(true);
    return GetCount();
}

// Does the reverse of what was recorded and hands the other list a transaction for the way back.
// One function serves undo and redo, because a redo entry is simply the counterpart that an undo
// recorded. Objects that are gone are skipped, and the counterpart names only what was really
// changed.
void CUndoManager::Execute(CUndoAction& action) {
    CTW2Doc1* doc = m_pDocument;
    CUndoManager* other = OtherList();
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    if (!doc || !other || !model) return;
    // Shows the document as it is before the change. Pages and entities put back below must be
    // added by hand, and those taken out still count as alive in it.
    CLiveObjects live(model);
    IDocumentView* view = doc->GetView();
    IPageTreePane* tree = doc->GetPageTreeView();
    // The page tree is rebuilt before the numbering, so that the numbers follow the new set, order
    // or titles of the pages.
    auto renumber = [&] {
        doc->RebuildPageTree();
        doc->NumberPages(tree && tree->GetPageNumberMode() == 2);
    };

    switch (action.m_nKind) {
        case CUndoAction::kInsertPages: {
            std::vector<CDeletedPage> taken;
            for (const CUndoPageRef& ref : action.m_pages) {
                // The root is left in place, since a document without it could not take the other
                // pages back.
                if (!live.IsAlive(ref) || ref.page == model->GetRoot()) continue;
                CPageNode* parent = ref.page->GetParent();
                // Parent and previous sibling have to be read before the page is detached. Taking
                // A and B out of P, A, B records P as the previous sibling of both, because A is
                // already gone when B's turn comes.
                CPageNode* previous = ref.page->GetPreviousSibling();
                std::unique_ptr<CPageNode> owned = ref.page->DetachFromParent();
                if (owned) taken.push_back({std::move(owned), parent, previous});
            }
            CPageNode* current = doc->GetCurrentPage();
            // The page on show may be one of those just taken out, and then it cannot serve as the
            // page to return to.
            if (!doc->IsPageInDocument(current)) current = nullptr;
            other->RecordDeletePages(current, std::move(taken), FALSE);
            renumber();
            // The snapshot still contains the pages just taken out, so the document is asked as
            // well.
            if (live.IsAlive(action.m_pageToShow) && doc->IsPageInDocument(action.m_pageToShow.page)) {
                doc->SetCurrentPage(action.m_pageToShow.page);
                doc->ShowPageInView(action.m_pageToShow.page);
                if (tree) tree->MakeCurrentAndVisible(action.m_pageToShow.page);
            } else {
                doc->CheckCurrentPages();
                if (view) view->Repaint();
            }
            break;
        }
        case CUndoAction::kDeletePages: {
            // The earlier redraw state is kept and handed back at the end, so a tree whose drawing
            // was already off stays off.
            const bool redraw = tree ? tree->SetRedraw(false) : false;
            std::vector<CPageNode*> restored;
            CPageNode* root = model->GetRoot();
            // Goes from last to first to match the recorded neighbours. With A and B both recorded
            // behind P, B is placed behind P and then A behind P, which gives P, A, B again.
            for (auto it = action.m_deletedPages.rbegin(); it != action.m_deletedPages.rend(); ++it) {
                if (!it->page) continue;
                CLayer* active = it->page->GetStoredActiveLayer();
                CPageNode* placed = nullptr;
                const bool parentAlive = live.IsAlive(it->parent);
                // The previous sibling counts only if it is still a child of the recorded parent.
                // If it was moved elsewhere, or there was none, the page becomes the parent's
                // first child.
                if (parentAlive && live.IsAlive(it->previous) &&
                    it->previous.page->GetParent() == it->parent.page)
                    placed = it->previous.page->InsertPage(it->page, kInsertAfter);
                else if (parentAlive)
                    placed = it->parent.page->InsertPage(it->page, kInsertFirstChild);
                // A parent that is gone: the pages come back at the end rather than being lost.
                if (!placed && root) placed = root->InsertPage(it->page, kInsertLastChild);
                // A page that could not be placed stays in the action and ends with it.
                if (!placed) continue;
                placed->SetActiveLayer(active);
                // Pages still to come may name this one as parent or previous sibling, and the
                // page to show may lie in its subtree.
                live.AddSubtree(placed);
                restored.push_back(placed);
            }
            other->RecordInsertPages(doc->GetCurrentPage(), restored, FALSE);
            renumber();
            if (live.IsAlive(action.m_pageToShow)) {
                doc->SetCurrentPage(action.m_pageToShow.page);
                doc->ShowPageInView(action.m_pageToShow.page);
                if (tree) tree->MakeCurrentAndVisible(action.m_pageToShow.page);
            }
            if (tree) {
                tree->DeselectAll();
                // The list was filled from last to first, so it is read backwards to select the
                // pages in their recorded order.
                for (auto it = restored.rbegin(); it != restored.rend(); ++it) tree->AddToSelection(*it);
                tree->SetRedraw(redraw);
            }
            break;
        }
        case CUndoAction::kMoveEntities: {
            // The stored offset is the same in both lists and the role gives the direction: a move
            // by 5 is undone with -5 and redone with 5.
            const double sign = m_nRole == kUndoList ? -1.0 : 1.0;
            std::vector<CEntity*> moved;
            for (const CUndoEntityRef& ref : action.m_entities) {
                if (!live.IsAlive(ref)) continue;
                ref.entity->MoveBy(action.m_offset.x * sign, action.m_offset.y * sign,
                                   action.m_offset.z * sign);
                moved.push_back(ref.entity);
            }
            // The first moved entity stands for all of them in deciding whether the shown page has
            // to be drawn again.
            if (!moved.empty() && moved.front()->GetLayer() &&
                moved.front()->GetLayer()->GetPage() == doc->GetCurrentPage() && view)
                view->Repaint();
            // The counterpart takes over the special name, so the redo list shows the same text as
            // the undo list did. It is null when nothing was moved or recording is off.
            if (CUndoAction* back = other->RecordMoveEntities(moved, action.m_offset, FALSE))
                back->m_strName = action.m_strName;
            break;
        }
        case CUndoAction::kDeleteEntities: {
            std::vector<std::pair<CEntity*, CLayer*>> added;
            for (CUndoAction::EntityOnLayer& e : action.m_deletedEntities) {
                if (!e.entity || !LayerIsAlive(live, e)) continue;  // its layer is gone: it goes too
                // Read before the entity is handed to the layer and set again afterwards, so that
                // it keeps its value whatever adding does to it.
                const double scale = e.entity->GetCreationScale();
                CEntity* back = e.layer->AddEntity(std::move(e.entity));
                back->SetCreationScale(scale);
                live.AddEntity(back);
                // The way back is recorded as kAddEntities even for one entity, so a kAddEntity
                // that was undone and redone returns as a group of one.
                added.emplace_back(back, e.layer);
                if (view && e.layer->GetPage() == doc->GetCurrentPage()) view->DrawEntity(back);
            }
            if (view) view->UpdateInfoWindow();
            other->RecordAddEntities(added, FALSE);
            break;
        }
        case CUndoAction::kAddEntities:
        case CUndoAction::kAddEntity: {
            if (doc->GetCurrentTool() == 29) doc->ShowToolbarsForTool(19);
            // Both kinds are brought into one list of references here, so that the removal below
            // exists only once.
            std::vector<CUndoEntityRef> refs;
            if (action.m_nKind == CUndoAction::kAddEntity)
                refs = action.m_entities;
            else
                for (const auto& e : action.m_addedEntities) refs.push_back(e.entity);
            std::vector<CDeletedEntity> taken;
            for (const CUndoEntityRef& ref : refs) {
                if (!live.IsAlive(ref)) continue;
                // The note window, the remembered entity, the page's view data and the pending
                // list may each refer to the entity. They let go of it before it is detached,
                // because it is destroyed below if the counterpart is not recorded.
                CEntity* e = ref.entity;
                if (view && e->GetType() == kNote) view->CloseNoteWindow(e);
                if (view && view->GetRememberedEntity() == e) view->ForgetRememberedEntity();
                // Read while the entity is still in its layer; the counterpart needs it to put the
                // entity back.
                CLayer* layer = e->GetLayer();
                if (CPageViewData* data = AppData(layer ? layer->GetPage() : nullptr)) data->ForgetEntity(e);
                doc->RemovePendingEntity(e);
                std::unique_ptr<CEntity> owned = e->DetachFromLayer();
                if (owned) taken.push_back({std::move(owned), layer});
            }
            if (view) {
                view->Repaint();
                view->UpdateInfoWindow();
            }
            other->RecordDeleteEntities(std::move(taken), FALSE);
            break;
        }
        case CUndoAction::kPageOrder: {
            // An order fits only the same number of pages. After pages were added or removed the
            // transaction does nothing and leaves no counterpart.
            if (model->GetPageCount() == 0 ||
                model->GetPageCount() != static_cast<int>(action.m_order.size()))
                break;
            // All or nothing: one dead page or parent ends the operation before the tree is
            // touched, and before a counterpart is recorded.
            for (const auto& [page, parent] : action.m_order)
                if (!live.IsAlive(page) || !live.IsAlive(parent) || page.page == model->GetRoot()) return;
            // Records the present order while the tree is still whole.
            other->RecordPageOrder(FALSE);
            CPageNode* remembered = doc->GetCurrentPage();
            // Owns the pages while the tree is taken apart. Their addresses do not change, so the
            // references in m_order stay good and serve as keys.
            std::map<CPageNode*, std::unique_ptr<CPageNode>> loose;
            std::map<CPageNode*, CLayer*> activeLayers;
            // Works backwards, so that with parents recorded ahead of their children a page has
            // lost its children before it is detached itself.
            for (auto it = action.m_order.rbegin(); it != action.m_order.rend(); ++it) {
                CPageNode* page = it->first.page;
                activeLayers[page] = page->GetStoredActiveLayer();
                loose[page] = page->DetachFromParent();
            }
            CPageNode* root = model->GetRoot();
            // Appending in recorded order restores the order among siblings. For A under the root,
            // B under A and C under the root, the root gets A with B inside and then C.
            for (const auto& [page, parent] : action.m_order) {
                std::unique_ptr<CPageNode>& owned = loose[page.page];
                if (!owned) continue;
                CPageNode* placed = parent.page->InsertPage(owned, kInsertLastChild);
                if (!placed && root) placed = root->InsertPage(owned, kInsertLastChild);
                if (placed) placed->SetActiveLayer(activeLayers[page.page]);
            }
            // Last attempt for pages that found no place above. What stays in loose is destroyed
            // at the end of this block.
            for (auto& [page, owned] : loose)
                if (owned && root) root->InsertPage(owned, kInsertLastChild);
            // Set after all pages are placed, so that the recorded kinds stand whatever the
            // insertion did to them.
            for (size_t i = 0; i < action.m_kinds.size() && i < action.m_order.size(); ++i)
                action.m_order[i].first.page->SetKind(action.m_kinds[i]);
            doc->SetCurrentPage(remembered);
            renumber();
            if (tree && remembered) tree->MakeCurrentAndVisible(remembered);
            break;
        }
        case CUndoAction::kPageTitles: {
            // The present titles are collected before the first one is overwritten; they become
            // the transaction for the way back.
            std::vector<std::pair<CPageNode*, std::string>> now;
            for (const auto& [ref, title] : action.m_titles)
                if (live.IsAlive(ref)) now.emplace_back(ref.page, ref.page->GetTitle());
            if (now.empty()) break;
            other->RecordPageTitles(now, FALSE);
            CPageNode* remembered = doc->GetCurrentPage();
            for (const auto& [ref, title] : action.m_titles) {
                if (!live.IsAlive(ref)) continue;
                // The root's title is the document's title and is therefore set through the
                // document.
                if (ref.page == model->GetRoot())
                    doc->SetDocumentTitle(CString(title.c_str()));
                else
                    ref.page->SetTitle(title);
            }
            doc->m_nPagesChanged = 1;
            renumber();
            if (tree && remembered && doc->IsPageInDocument(remembered))
                tree->MakeCurrentAndVisible(remembered);
            if (view) view->Repaint();
            break;
        }
        case CUndoAction::kHiddenList: {
            const CUndoPageRef ref = action.m_pages.empty() ? CUndoPageRef{} : action.m_pages.front();
            // Without a recorded page, or with one that is gone, there is no view data and the
            // transaction ends without effect.
            CPageViewData* data = live.IsAlive(ref) ? AppData(ref.page) : nullptr;
            if (!data) break;
            // Must come before the two lists are cleared, as it reads them directly from the view
            // data.
            other->RecordHiddenList(ref.page, data->hiddenEntities, data->selection, FALSE);
            data->hiddenEntities.clear();
            data->selection.clear();
            // Entities deleted in the meantime are left out, so the lists never receive a dead
            // pointer.
            for (const CUndoEntityRef& e : action.m_entities)
                if (live.IsAlive(e)) data->hiddenEntities.push_back(e.entity);
            for (const CUndoEntityRef& e : action.m_selection)
                if (live.IsAlive(e)) data->selection.push_back(e.entity);
            if (view) view->Repaint();
            break;
        }
        case CUndoAction::kEntityLooks: {
            std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> now;
            for (CUndoAction::EntityLook& l : action.m_looks) {
                if (!live.IsAlive(l.entity) || !l.look) continue;
                CEntity* e = l.entity.entity;
                CLayer* layer = e->GetLayer();
                const double scale = e->GetCreationScale();
                // The copy of the present look has to be made before CopyFrom overwrites it.
                now.emplace_back(e, std::make_unique<CEntity>(*e));
                e->CopyFrom(*l.look);
                // Layer and creation scale belong to the entity in its place and not to the look,
                // so the values from before the copy are put back.
                e->SetLayer(layer);
                e->SetCreationScale(scale);
            }
            other->RecordEntityLooks(std::move(now), FALSE);
            if (view) view->Repaint();
            break;
        }
        case CUndoAction::kChangeLayer: {
            std::vector<CUndoAction::LayerMove> back;
            for (const CUndoAction::LayerMove& m : action.m_layerMoves) {
                if (!live.IsAlive(m.entity) || !live.HasLayer(m.from) || !live.HasLayer(m.to)) continue;
                CEntity* e = m.entity.entity;
                // The entity must still be in the layer the recorded move put it in. If it was
                // moved on since then, it is left where it is.
                if (e->GetLayer() != m.to) continue;
                if (CPageViewData* data = AppData(m.to->GetPage())) data->ForgetEntity(e);
                const double scale = e->GetCreationScale();
                std::unique_ptr<CEntity> owned = m.to->RemoveEntity(e);
                if (!owned) continue;
                m.from->AddEntity(std::move(owned))->SetCreationScale(scale);
                // The layers are swapped for the way back. A move from A to B is undone by going
                // to A and recorded as from B to A, so that redo brings the entity to B again.
                back.push_back({m.entity, m.to, m.from});
            }
            other->RecordChangeLayer(back, FALSE);
            if (view) {
                view->Repaint();
                view->UpdateInfoWindow();
            }
            break;
        }
        case CUndoAction::kPageJump: {
            // Recorded while the page being left is still current: going from page 7 back to page
            // 3 leaves 7 for the redo.
            other->RecordPageJump(FALSE);
            if (tree && doc->GetCurrentPage()) tree->ClearBold(doc->GetCurrentPage());
            const CUndoPageRef ref = action.m_pages.empty() ? CUndoPageRef{} : action.m_pages.front();
            // If the page is gone or is the root the view stays where it is, although the
            // counterpart has been recorded.
            if (live.IsAlive(ref) && ref.page != model->GetRoot()) {
                doc->SetCurrentPage(ref.page);
                doc->ShowPageInView(ref.page);
                if (tree) tree->MakeCurrentAndVisible(ref.page);
            }
            if (tree) tree->Repaint();
            break;
        }
        default:
            break;
    }
}

// Removes dead references from each transaction and drops the transactions that have nothing left
// to act on. Returns the number dropped. Transactions holding deleted pages are always kept,
// because they own their pages and can put them under the root if the parent is gone.
int CUndoManager::PurgeStale() {
    CDocumentModel* model = m_pDocument ? m_pDocument->GetDocumentModel() : nullptr;
    if (!model) return 0;
    CLiveObjects live(model);
    int dropped = 0;
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        CUndoAction& a = **it;
        bool keep = true;
        switch (a.m_nKind) {
            case CUndoAction::kInsertPages:
            case CUndoAction::kPageJump:
                std::erase_if(a.m_pages, [&](const CUndoPageRef& r) { return !live.IsAlive(r); });
                keep = !a.m_pages.empty();
                break;
            case CUndoAction::kHiddenList:
                std::erase_if(a.m_selection, [&](const CUndoEntityRef& r) { return !live.IsAlive(r); });
                std::erase_if(a.m_entities, [&](const CUndoEntityRef& r) { return !live.IsAlive(r); });
                // The page decides here and not the number of entities, since an empty hidden list
                // is a state worth returning to.
                keep = !a.m_pages.empty() && live.IsAlive(a.m_pages.front());
                break;
            case CUndoAction::kMoveEntities:
            case CUndoAction::kAddEntity:
                std::erase_if(a.m_entities, [&](const CUndoEntityRef& r) { return !live.IsAlive(r); });
                keep = !a.m_entities.empty();
                break;
            case CUndoAction::kAddEntities:
                std::erase_if(a.m_addedEntities, [&](const auto& r) { return !live.IsAlive(r.entity); });
                keep = !a.m_addedEntities.empty();
                break;
            case CUndoAction::kDeleteEntities:
                // These entities are owned by the transaction, so removing them here destroys
                // them. Without their layer they have no place to go back to.
                std::erase_if(a.m_deletedEntities, [&](const auto& e) { return !LayerIsAlive(live, e); });
                keep = !a.m_deletedEntities.empty();
                break;
            case CUndoAction::kEntityLooks:
                std::erase_if(a.m_looks, [&](const auto& l) { return !live.IsAlive(l.entity); });
                keep = !a.m_looks.empty();
                break;
            case CUndoAction::kChangeLayer:
                std::erase_if(a.m_layerMoves, [&](const auto& m) {
                    return !live.IsAlive(m.entity) || !live.HasLayer(m.from) || !live.HasLayer(m.to);
                });
                keep = !a.m_layerMoves.empty();
                break;
            case CUndoAction::kPageTitles:
                std::erase_if(a.m_titles, [&](const auto& t) { return !live.IsAlive(t.first); });
                keep = !a.m_titles.empty();
                break;
            case CUndoAction::kPageOrder:
                // The same conditions that Execute sets for an order. A partly valid order is of
                // no use, so this kind is not thinned out but kept or dropped as a whole.
                keep = model->GetPageCount() == static_cast<int>(a.m_order.size());
                for (const auto& [page, parent] : a.m_order)
                    keep = keep && live.IsAlive(page) && live.IsAlive(parent);
                break;
            default:
                break;
        }
        if (keep) {
            ++it;
        } else {
            // erase already returns the next transaction, so the iterator is not advanced a second
            // time.
            it = m_actions.erase(it);
            ++dropped;
        }
    }
    return dropped;
}

CString CUndoManager::GetTransactionName(int index) const {
    return GetTransactionName(GetAt(index), m_nRole, m_pDocument);
}

// Names the user's original step and not the recorded kind. Undoing a deletion puts a kInsertPages
// entry on the redo list, and there it reads "Delete Pages", which is what redo will do.
CString CUndoManager::GetTransactionName(const CUndoAction* action, int role, const CTW2Doc1* document) {
    if (!action) return "";
    const bool undo = role != kRedoList;
    switch (action->m_nKind) {
        case CUndoAction::kInsertPages:
            return undo ? "Insert Pages" : "Delete Pages";
        case CUndoAction::kDeletePages:
            return undo ? "Delete Pages" : "Insert Pages";
        case CUndoAction::kMoveEntities:
            return action->m_strName.empty() ? CString("Move Annotations") : CString(action->m_strName);
        case CUndoAction::kDeleteEntities: {
            const auto& list = action->m_deletedEntities;
            // A single entity is named by its type. It is owned by the transaction and can be
            // asked directly, while an added one is named from the type stored in its reference.
            if (list.size() == 1 && list.front().entity)
                return SingleName(undo ? "Delete" : "Add", list.front().entity->GetType());
            return undo ? "Delete Annotations" : "Add Annotations";
        }
        case CUndoAction::kAddEntities: {
            const auto& list = action->m_addedEntities;
            if (list.size() == 1) return SingleName(undo ? "Add" : "Delete", list.front().entity.type);
            return undo ? "Add Annotations" : "Delete Annotations";
        }
        case CUndoAction::kAddEntity:
            return SingleName(undo ? "Add" : "Delete",
                              action->m_entities.empty() ? 0 : action->m_entities.front().type);
        case CUndoAction::kPageOrder:
            return "Arrange Pages";
        case CUndoAction::kPageTitles:
            return "Rename Pages";
        case CUndoAction::kHiddenList:
            return "Hide or Reveal Annotations";
        case CUndoAction::kEntityLooks:
            return "Synchronize Layers";
        case CUndoAction::kChangeLayer:
            return "Change Layer";
        case CUndoAction::kPageJump: {
            // The page is only read once it is known to be in its document.
            CString label, title;
            const CUndoPageRef ref = action->m_pages.empty() ? CUndoPageRef{} : action->m_pages.front();
            const CPageViewData* data =
                document && document->IsPageInDocument(ref.page) ? GetPageViewData(ref.page) : nullptr;
            // A different serial means another page at the old address, and label and title then
            // stay blank.
            if (data && data->serial == ref.serial) {
                label = data->pageLabel;
                title = ref.page->GetDisplayTitle(false);
            }
            CString name;
            name.Format("Jump %s Page %s %s", undo ? "from" : "to", label.GetString(), title.GetString());
            return name;
        }
        default:
            return "";
    }
}

// Text listing for diagnosis: a heading such as "Undo 3", then one line per transaction from the
// oldest on, with its index, the number of its kind and its name.
CString CUndoManager::Dump() const {
    CString text;
    text.Format(m_nRole == kUndoList ? "Undo %d\r\n" : "Redo %d\r\n", GetCount());
    for (int i = 0; i < GetCount(); ++i)
        text.AppendFormat("%d %d %s\r\n", i, m_actions[static_cast<size_t>(i)]->m_nKind,
                          GetTransactionName(i).GetString());
    return text;
}
