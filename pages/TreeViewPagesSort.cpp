// Sorting the Document Explorer: the whole document or the selected folder, by title or by file, with the
// Sort Pages dialog or the stored Quick Sort choice. The document's pages are sorted, then the tree is
// rebuilt from them.
#include <QScrollBar>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/PageSort.h"
#include "pages/SortPagesDlg.h"
#include "pages/TreeViewPages.h"
#include "pages/UserSort.h"
#include "pages/UserSortDlg.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

void CTreeViewPages::SortPages(int mode) {
    // What directory opening and the batch commands ask for: the whole tree.
    SortPages(mode, false);
}

void CTreeViewPages::SortPages(int method, bool selectedOnly) {
    if (!m_pDocument) return;
    CDocumentModel* model = m_pDocument->GetDocumentModel();
    if (!model || model->GetPageCount() < 2) return;
    // One step takes the whole sort back, also when nothing moved (the user asked for a sort).
    m_pDocument->GetUndoList().RecordPageOrder(TRUE);
    CPageNode* start = model->GetRoot();
    if (selectedOnly)
        if (CPageTreeItem* first = m_selection.GetFirstSelectedItem(); first && first->node)
            start = first->node;
    std::vector<CPageNode*> selected;
    GetSelectedPages(selected);
    const bool multi = m_selection.IsMultiSelection();
    CPageNode* current = m_pDocument->GetCurrentPage();
    if (SortPageChildren(start, method) > 0) {
        m_pDocument->m_nPagesChanged = 1;
        m_pDocument->MarkModified(true);
        m_pDocument->RebuildPageTree();
        ReselectPages(selected);
        m_selection.SetMultiSelection(multi);
    }
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    if (current && m_pDocument->IsPageInDocument(current)) {
        SetCurrentItem(current);
        EnsurePageVisible(current);
    }
    m_pTree->horizontalScrollBar()->setValue(0);
    Repaint();
}

void CTreeViewPages::OnSort() {
    CSortPagesDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    SortPages(dialog.Method(), dialog.m_nPagesToSort == 1);
}

void CTreeViewPages::OnQuickSort() {
    const int basis = GetProfileInt("Quick Sort", "Basis", 0) == 1 ? 1 : 0;
    const int direction = GetProfileInt("Quick Sort", "Direction", 0) == 1 ? 1 : 0;
    SortPages(basis * 2 + direction, GetProfileInt("Quick Sort", "Pages To Sort", 0) == 1);
}

void CTreeViewPages::OnUserSort() {
    if (!m_pDocument) return;
    const std::string path = UserSortListPath();
    CUserSortDlg dialog(path, window());
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    const std::vector<std::string> items = ReadUserSortList(path);
    if (items.empty()) return;
    CDocumentModel* model = m_pDocument->GetDocumentModel();
    if (!model || model->IsEmpty()) return;
    // One step takes the whole regrouping back, also when nothing moved.
    m_pDocument->GetUndoList().RecordPageOrder(TRUE);
    CPageNode* current = m_pDocument->GetCurrentPage();
    if (UserSortPages(*model, items) > 0) {
        m_pDocument->m_nPagesChanged = 1;
        m_pDocument->MarkModified(true);
        if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
        m_pDocument->RebuildPageTree();
    }
    if (current && m_pDocument->IsPageInDocument(current)) {
        SetCurrentItem(current);
        EnsurePageVisible(current);
    }
    m_pTree->horizontalScrollBar()->setValue(0);
    Repaint();
}
