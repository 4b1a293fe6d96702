/*
 * Keeps the tree of items that stands for a document's pages, and the selection made in it.
 * CPageTreeItems owns the items and offers walks over them in depth-first or visible order;
 * CPageTreeSelection stores its marks in the items themselves and finds the selected ones with
 * those walks. The selection has two modes: in single mode the caret is the selection, in multiple
 * mode the marks are. It holds plain pointers to the items, so it must be Reset when the tree is
 * cleared.
 */
#include "pages/PageTreeItems.h"

#include <algorithm>
#include <unordered_set>

#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

bool CPageTreeItem::IsFolder() const {
    return node && (node->GetKind() == 1 || node->GetKind() == 8);
}

CPageTreeItem* CPageTreeItems::Insert(CPageNode* node, CPageTreeItem* parent) {
    auto item = std::make_unique<CPageTreeItem>();
    item->node = node;
    // Taken before the item is moved into its owner, as the unique_ptr is empty afterwards.
    CPageTreeItem* raw = item.get();
    ++m_count;
    if (!m_root) {
        item->expanded = true;
        m_root = std::move(item);
        return raw;
    }
    if (!parent) parent = m_root.get();
    item->parent = parent;
    // The walks find siblings through this number, so it must equal the index in the children.
    // Appending keeps that true; an insertion in the middle or a removal would have to renumber
    // the later siblings.
    item->row = static_cast<int>(parent->children.size());
    parent->children.push_back(std::move(item));
    return raw;
}

void CPageTreeItems::Clear() {
    m_root.reset();
    m_count = 0;
}

// Goes to the first child if there is one, otherwise climbs until an item has a next sibling. Null
// after the last item, when the climb reaches the root.
CPageTreeItem* CPageTreeItems::GetNextItemInOrder(const CPageTreeItem* item) {
    if (!item) return nullptr;
    if (!item->children.empty()) return item->children.front().get();
    for (const CPageTreeItem* at = item; at->parent; at = at->parent) {
        const auto& siblings = at->parent->children;
        if (size_t(at->row + 1) < siblings.size()) return siblings[size_t(at->row + 1)].get();
    }
    return nullptr;
}

CPageTreeItem* CPageTreeItems::GetPrevItemInOrder(const CPageTreeItem* item, bool allowRoot) {
    if (!item || !item->parent) return nullptr;
    // A first child is preceded by its parent, but the root is given back only when the caller
    // allows it.
    if (item->row == 0) return item->parent->parent || allowRoot ? item->parent : nullptr;
    // Otherwise the predecessor is the deepest last descendant of the sibling before, whether or
    // not that sibling is expanded.
    CPageTreeItem* at = item->parent->children[size_t(item->row - 1)].get();
    while (!at->children.empty()) at = at->children.back().get();
    return at;
}

CPageTreeItem* CPageTreeItems::GetLastItem() const {
    if (!m_root || m_root->children.empty()) return nullptr;
    CPageTreeItem* at = m_root.get();
    while (!at->children.empty()) at = at->children.back().get();
    return at;
}

// Like GetNextItemInOrder, but goes down only into expanded items.
CPageTreeItem* CPageTreeItems::GetNextVisible(const CPageTreeItem* item) {
    if (!item) return nullptr;
    if (item->expanded && !item->children.empty()) return item->children.front().get();
    for (const CPageTreeItem* at = item; at->parent; at = at->parent) {
        const auto& siblings = at->parent->children;
        if (size_t(at->row + 1) < siblings.size()) return siblings[size_t(at->row + 1)].get();
    }
    return nullptr;
}

CPageTreeItem* CPageTreeItems::ItemOf(const CPageNode* page) const {
    if (!m_root || !page) return nullptr;
    if (page == m_root->node) return m_root.get();
    const CPageViewData* data = GetPageViewData(page);
    auto* item = data ? static_cast<CPageTreeItem*>(data->treeItem) : nullptr;
    // The page data may still name an item of an earlier fill.
    return item && item->node == page ? item : nullptr;
}

// ---------------------------------------------------------------------------------------------------------

void CPageTreeSelection::Reset() {
    // Touches no item, only the pointers, so it can also be called when the items are already
    // gone. The model stays set.
    m_pCaret = m_pAnchor = m_pPosition = nullptr;
    m_nLastKeyFlags = 0;
    m_bMulti = false;
}

void CPageTreeSelection::MarkItem(CPageTreeItem* item, bool on) {
    if (item) item->marked = on;
}

// During multiple selection only the caret pointer moves and the marks stay as they are.
void CPageTreeSelection::SetCaret(CPageTreeItem* item) {
    if (m_pCaret && m_pCaret != item && !m_bMulti) m_pCaret->marked = false;
    m_pCaret = item;
    if (item && !m_bMulti) item->marked = true;
}

// Ctrl adds or removes one item, Shift marks a range from the anchor, and a plain click goes back
// to a single item. Clicks that are ignored return early and leave the remembered key flags alone,
// so they do not end a run of Shift clicks.
bool CPageTreeSelection::SelectItemMulti(CPageTreeItem* item, int keyFlags, bool hitOnItem) {
    const CPageTreeItem* root = m_items.Root();
    bool ctrl = (keyFlags & kKeyCtrl) != 0, shift = (keyFlags & kKeyShift) != 0;
    // With the caret on the root the keys are dropped and the click selects a single item.
    if ((ctrl || shift) && m_pCaret == root) ctrl = shift = false;
    if (!item || !hitOnItem || ((ctrl || shift) && item == root)) return m_bMulti;
    if (ctrl) {
        CPageTreeItem* previous = m_pCaret;
        if (!item->marked) {
            const bool previousMarked = previous && previous->marked;
            // Set directly and not through SetCaret, which in single mode would take the mark from
            // the old caret.
            m_pCaret = item;
            item->marked = true;
            if (previous && previous != item && previousMarked) previous->marked = true;
            m_bMulti = true;
        } else if (m_bMulti) {
            // The caret moves to the item just unmarked, so in multiple mode the caret may be an
            // item that is not selected.
            m_pCaret = item;
            item->marked = false;
        } else {
            m_bMulti = true;
        }
    } else if (shift) {
        // The anchor is taken only at the first Shift click of a run. With the caret on page 3,
        // Shift on page 6 marks 3 to 6, and a further Shift on page 1 marks 1 to 3.
        if (!(m_nLastKeyFlags & kKeyShift)) m_pAnchor = m_pCaret;
        if (!m_pAnchor) return false;
        // Must come before SetCaret: it turns multiple mode off, and only then does SetCaret
        // unmark the old caret.
        ClearMultiSelection();
        SetCaret(item);  // the old caret loses the mark the clearing gave it
        SelectRange(m_pAnchor, item);
        m_bMulti = true;
    } else {
        ClearMultiSelection();
        SetCaret(item);
    }
    m_nLastKeyFlags = keyFlags;
    return m_bMulti;
}

void CPageTreeSelection::SelectRange(CPageTreeItem* a, CPageTreeItem* b) {
    if (!a || !b) return;
    // The walk only goes forward, so the earlier page has to come first; otherwise it would miss
    // the end and mark everything visible after the start. Without a model the caller must pass
    // the two in order.
    if (m_pModel && m_pModel->GetPageIndex(a->node) > m_pModel->GetPageIndex(b->node)) std::swap(a, b);
    for (CPageTreeItem* at = a; at; at = CPageTreeItems::GetNextVisible(at)) {
        at->marked = true;
        if (at == b) break;
    }
}

// Removes the marks from the whole tree, collapsed parts included, and then gives the caret its
// mark back, as single mode expects.
void CPageTreeSelection::ClearMultiSelection() {
    for (CPageTreeItem* at = m_items.Root(); at; at = CPageTreeItems::GetNextItemInOrder(at))
        at->marked = false;
    m_bMulti = false;
    if (m_pCaret) m_pCaret->marked = true;
}

void CPageTreeSelection::SelectAll() {
    CPageTreeItem* root = m_items.Root();
    // Starts behind the root, which therefore gets no mark, and includes items under collapsed
    // folders.
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(root); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        at->marked = true;
    m_bMulti = true;
}

void CPageTreeSelection::SelectNone() {
    ClearMultiSelection();
    if (m_pCaret) m_pCaret->marked = false;
}

CPageTreeItem* CPageTreeSelection::GetFirstSelectedItem() const {
    // In single mode the caret is returned without a look at its mark.
    if (!m_bMulti) return m_pCaret;
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(m_items.Root()); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        if (at->marked) return at;
    return nullptr;
}

CPageTreeItem* CPageTreeSelection::GetNextSelectedItem(const CPageTreeItem* item) const {
    if (!m_bMulti) return nullptr;  // only the caret is selected
    for (CPageTreeItem* at = CPageTreeItems::GetNextItemInOrder(item); at;
         at = CPageTreeItems::GetNextItemInOrder(at))
        if (at->marked) return at;
    return nullptr;
}

CPageTreeItem* CPageTreeSelection::GetPrevSelectedItem(const CPageTreeItem* item) const {
    if (!m_bMulti) return nullptr;
    for (CPageTreeItem* at = CPageTreeItems::GetPrevItemInOrder(item, true); at;
         at = CPageTreeItems::GetPrevItemInOrder(at, true))
        if (at->marked) return at;
    return nullptr;
}

int CPageTreeSelection::GetSelectedCount() const {
    int n = 0;
    for (const CPageTreeItem* at = GetFirstSelectedItem(); at; at = GetNextSelectedItem(at)) ++n;
    return n;
}

CPageNode* CPageTreeSelection::GetFirstSelected() {
    m_pPosition = GetFirstSelectedItem();
    return m_pPosition ? m_pPosition->node : nullptr;
}

// Without a position it starts at the first selected page, so a call after the end begins anew.
// GetPrevSelected stays at null instead.
CPageNode* CPageTreeSelection::GetNextSelected() {
    if (!m_pPosition) return GetFirstSelected();
    m_pPosition = GetNextSelectedItem(m_pPosition);
    return m_pPosition ? m_pPosition->node : nullptr;
}

CPageNode* CPageTreeSelection::GetLastSelected() {
    CPageTreeItem* last = nullptr;
    // Leaves the position on the last selected item, from where GetPrevSelected walks back.
    for (CPageTreeItem* at = GetFirstSelectedItem(); at; at = GetNextSelectedItem(at)) last = at;
    m_pPosition = last;
    return last ? last->node : nullptr;
}

CPageNode* CPageTreeSelection::GetPrevSelected() {
    if (!m_pPosition) return nullptr;
    m_pPosition = GetPrevSelectedItem(m_pPosition);
    return m_pPosition ? m_pPosition->node : nullptr;
}

int CPageTreeSelection::GetSelectedPageIndexes(std::vector<int>& list) const {
    // Indexes already in the list count as seen: they are not added again, but they are part of
    // the returned count.
    std::unordered_set<int> seen(list.begin(), list.end());
    auto add = [&](const CPageTreeItem* item) {
        const int index = m_pModel && item ? m_pModel->GetPageIndex(item->node) : -1;
        if (index < 0 || !seen.insert(index).second) return false;
        list.push_back(index);
        return true;
    };
    for (const CPageTreeItem* at = GetFirstSelectedItem(); at; at = GetNextSelectedItem(at)) {
        // A folder whose index is already listed is not walked again. If folder 2 holds pages 3
        // and 4 and page 3 is marked too, the folder adds 2, 3 and 4, and page 3 is then passed
        // over.
        if (!add(at) || !at->IsFolder()) continue;
        // Every level below the folder.
        const CPageTreeItem* end = at;
        for (const CPageTreeItem* d = CPageTreeItems::GetNextItemInOrder(at); d;
             d = CPageTreeItems::GetNextItemInOrder(d)) {
            bool inside = false;
            for (const CPageTreeItem* p = d->parent; p; p = p->parent)
                if (p == end) inside = true;
            // Depth-first order keeps a folder's descendants together, so the first item outside
            // ends the walk.
            if (!inside) break;
            add(d);
        }
    }
    return static_cast<int>(list.size());
}
