#pragma once

// The items of a page tree and the tree's own selection: a caret (the item the keys move) and marks (the
// pages chosen for commands). Plain classes, so that the rules are tested without a window.

#include <memory>
#include <vector>

class CDocumentModel;
class CPageNode;

struct CPageTreeItem {
    CPageNode* node = nullptr;
    CPageTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<CPageTreeItem>> children;
    int row = 0;  // position among its parent's children
    bool marked = false;
    bool bold = false;
    bool expanded = false;
    bool checked = false;
    bool IsFolder() const;  // page kinds 1 and 8
};

// The items mirror the document's pages; they never own them.
class CPageTreeItems {
public:
    // The first insertion (parent null) is the root; later ones are appended to their parent (null: the
    // root).
    CPageTreeItem* Insert(CPageNode* node, CPageTreeItem* parent);
    void Clear();
    CPageTreeItem* Root() const { return m_root.get(); }
    int Count() const { return m_count; }

    // Depth-first order, the order of the document's pages.
    static CPageTreeItem* GetNextItemInOrder(const CPageTreeItem* item);
    static CPageTreeItem* GetPrevItemInOrder(const CPageTreeItem* item, bool allowRoot);
    CPageTreeItem* GetLastItem() const;
    // The next item a user sees: items under a collapsed item are skipped.
    static CPageTreeItem* GetNextVisible(const CPageTreeItem* item);
    // The item the page's view data names, when it belongs to this tree.
    CPageTreeItem* ItemOf(const CPageNode* page) const;

private:
    std::unique_ptr<CPageTreeItem> m_root;
    int m_count = 0;
};

// Key flags as mouse messages carry them.
constexpr int kKeyShift = 4;
constexpr int kKeyCtrl = 8;

class CPageTreeSelection {
public:
    explicit CPageTreeSelection(CPageTreeItems& items, CDocumentModel* model = nullptr)
        : m_items(items), m_pModel(model) {}
    void SetModel(CDocumentModel* model) { m_pModel = model; }

    CPageTreeItem* GetCaret() const { return m_pCaret; }
    // Moves the caret as the tree does outside multiple selection: the old caret loses its mark.
    void SetCaret(CPageTreeItem* item);
    bool IsMultiSelection() const { return m_bMulti; }
    void SetMultiSelection(bool on) { m_bMulti = on; }

    // A click on an item with the key flags; hitOnItem tells whether the click hit its icon or label.
    // Returns the multi-selection flag (false also when a Shift-click has no anchor).
    bool SelectItemMulti(CPageTreeItem* item, int keyFlags, bool hitOnItem);
    void SelectRange(CPageTreeItem* a, CPageTreeItem* b);
    void ClearMultiSelection();
    void SelectAll();
    void SelectNone();
    void MarkItem(CPageTreeItem* item, bool on);

    CPageTreeItem* GetFirstSelectedItem() const;
    CPageTreeItem* GetNextSelectedItem(const CPageTreeItem* item) const;
    CPageTreeItem* GetPrevSelectedItem(const CPageTreeItem* item) const;
    int GetSelectedCount() const;
    // The pages with a kept position, in tree order; null at the end.
    CPageNode* GetFirstSelected();
    CPageNode* GetNextSelected();
    CPageNode* GetLastSelected();
    CPageNode* GetPrevSelected();
    // Unique document indexes of the selected pages, a folder's pages included; returns the count.
    int GetSelectedPageIndexes(std::vector<int>& list) const;

    // Forgets every item (the tree is being rebuilt).
    void Reset();

private:
    CPageTreeItems& m_items;
    CDocumentModel* m_pModel;
    CPageTreeItem* m_pCaret = nullptr;
    CPageTreeItem* m_pAnchor = nullptr;
    CPageTreeItem* m_pPosition = nullptr;
    int m_nLastKeyFlags = 0;
    bool m_bMulti = false;
};
