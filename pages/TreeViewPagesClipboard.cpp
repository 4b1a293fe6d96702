// Cut, copy and paste of pages in the Document Explorer, within a document and between open documents.
// The page clipboard holds deep copies; a paste inserts copies of them as one "Insert Pages" step and
// empties it. A Cut is one "Delete Pages" step, and the hotspots that jumped to the cut pages follow them
// to where they are pasted.
#include <QScrollBar>

#include "model/document/TW2Doc1.h"
#include "model/document/TW2DocPageClipboard.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"

bool CTreeViewPages::CopySelectedPages(bool cut) {
    if (!m_pDocument) return false;
    CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    if (GetSelectedCount() < 1 || !first || !first->parent) return false;
    // All pages of an own PDF file go together.
    std::vector<CPageTreeItem*> pdfItems;
    for (CPageTreeItem* at = first; at; at = m_selection.GetNextSelectedItem(at))
        if (at->parent && at->node && at->node->IsZembrixPdfPage()) pdfItems.push_back(at);
    for (CPageTreeItem* item : pdfItems) SelectPagesOfSamePdf(item);
    if (!pdfItems.empty()) Repaint();

    CPageClipboard& clipboard = CPageClipboard::Instance();
    clipboard.Clear();
    for (CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at;
         at = m_selection.GetNextSelectedItem(at)) {
        if (!at->parent || !at->node) continue;
        // A page inside a selected folder is already in the folder's copy.
        bool inside = false;
        for (const CPageTreeItem* up = at->parent; up && up->parent && !inside; up = up->parent)
            inside = up->marked;
        if (!inside) clipboard.AddCopyOf(*at->node);
    }
    clipboard.SetSource(m_pDocument, cut);
    return clipboard.GetCount() > 0;
}

void CTreeViewPages::OnCopyPages() {
    CopySelectedPages(false);
}

void CTreeViewPages::OnCutPages() {
    // The hotspots that jump to the cut pages stay: a paste decides where they lead.
    if (CopySelectedPages(true)) RemovePages(false, true, true);
}

void CTreeViewPages::OnPastePages() {
    if (!m_pDocument) return;
    CPageClipboard& clipboard = CPageClipboard::Instance();
    CPageNode* remembered = m_pDocument->GetCurrentPage();
    CPageTreeItem* caret = m_selection.GetCaret();
    if (clipboard.GetCount() == 0 || !caret || !caret->node) return;
    CPageNode* anchor = caret->node;
    const int position =
        !caret->parent || anchor->GetKind() == kFolderKind ? kInsertFirstChild : kInsertAfter;
    // Inserted from the last to the first at one place, they stand in the clipboard's order.
    std::vector<CPageNode*> pasted(static_cast<size_t>(clipboard.GetCount()), nullptr);
    for (int i = clipboard.GetCount() - 1; i >= 0; --i) {
        auto page = std::make_unique<CPageNode>(kPageKind, std::string());
        page->Assign(*clipboard.GetPages()[static_cast<size_t>(i)]);
        pasted[static_cast<size_t>(i)] = anchor->InsertPage(page, position);
    }
    std::vector<CPageNode*> added;
    for (CPageNode* page : pasted)
        if (page) added.push_back(page);
    if (added.empty()) return;
    if (added.size() == pasted.size()) LinkPastedPages(*m_pDocument, pasted);
    m_pDocument->GetUndoList().RecordInsertPages(remembered, added, TRUE);
    m_pDocument->NumberPages(m_nPageNumberMethod != 1);
    m_pDocument->RebuildPageTree();
    if (remembered && m_pDocument->IsPageInDocument(remembered)) SetCurrentItem(remembered);
    ReselectPages(added);
    m_pTree->horizontalScrollBar()->setValue(0);
    SetRedraw(true);
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    clipboard.Clear();
    Repaint();
}
