// Removing pages from the Document Explorer: the selected pages and folders with everything below them,
// after a question, with the hotspots of other pages that jump to them. Undo brings the pages back first
// and the hotspots with the next step.
#include <QScrollBar>
#include <algorithm>
#include <set>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/DocFileServices.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/UiService.h"

namespace {

const char* const kDeletePdfQuestion =
    "Some of the pages you have selected belong to a\r\n"
    "Zembrix format PDF!  \r\n\r\n"
    "If you continue with the delete function all of the\r\n"
    "pages associated with these PDF(s) will be deleted!\r\n\r\n"
    "Do you want to continue with the delete function?";

CString PageQuestion(const CString& text) {
    return "Are you sure you want to delete the page\r\n\r\n'" + text + "'?";
}

// The item after the item's subtree, as the user sees the tree: the next sibling of it or of an ancestor.
CPageTreeItem* ItemAfterSubtree(const CPageTreeItem* item) {
    for (const CPageTreeItem* at = item; at && at->parent; at = at->parent) {
        const auto& siblings = at->parent->children;
        if (static_cast<size_t>(at->row + 1) < siblings.size())
            return siblings[static_cast<size_t>(at->row + 1)].get();
    }
    return nullptr;
}

bool InsideAny(const CPageNode* page, const std::set<const CPageNode*>& removed) {
    for (const CPageNode* at = page; at; at = at->GetParent())
        if (removed.count(at)) return true;
    return false;
}

}  // namespace

int CTreeViewPages::RemovePages(bool confirm, bool recordUndo, bool keepIncoming) {
    if (!m_pDocument) return 0;
    CDocumentModel* model = m_pDocument->GetDocumentModel();
    CUiService& ui = CUiService::Instance();
    IDocumentHost* host = GetDocumentHost();

    // Pages of an own PDF file go together: the selection is widened to every page of the file.
    std::vector<CPageTreeItem*> pdfItems;
    for (CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at; at = m_selection.GetNextSelectedItem(at))
        if (at->parent && at->node && at->node->IsZembrixPdfPage()) pdfItems.push_back(at);
    if (!pdfItems.empty()) {
        if (confirm) {
            const int answer = host ? host->MessageWithCheck(kDeletePdfQuestion, "Delete Expanded", 1)
                                    : ui.MessageBox(kDeletePdfQuestion, MB_YESNO | MB_ICONQUESTION);
            // A question the user chose not to see again (or /nomessages) counts as Yes: otherwise the
            // pages of such a file could never be removed again.
            if (answer != IDYES && answer != IDCANCEL) return 0;
        }
        for (CPageTreeItem* item : pdfItems) SelectPagesOfSamePdf(item);
        Repaint();
    }

    std::vector<CPageTreeItem*> items;
    for (CPageTreeItem* at = m_selection.GetFirstSelectedItem(); at; at = m_selection.GetNextSelectedItem(at))
        if (at->parent && at->node) items.push_back(at);
    if (items.empty()) return 0;
    // Every hotspot listed at the page it jumps to, also those not followed yet since the document opened.
    if (!keepIncoming) model->CollectHotspotActions();

    if (confirm) {
        CPageTreeItem* caret = m_selection.GetCaret() ? m_selection.GetCaret() : items.front();
        const CString label(m_model.IndexOf(caret).data().toString().toStdString().c_str());
        CString text, caption;
        if (m_selection.IsMultiSelection()) {
            text = "Delete selected Items?";
            caption = "Are you sure you want to delete all selected items?";
        } else if (caret->IsFolder()) {
            text = "Are you sure you want to delete the folder\r\n\r\n'" + label +
                   "'?\r\n\r\n All items in this folder will also be deleted.";
            caption = "Delete folder?";
        } else {
            text = PageQuestion(label);
            caption = "Delete page?";
        }
        if (ui.MessageBox(text, MB_ICONQUESTION | MB_YESNO, caption) != IDYES) return 0;
    }

    // Note windows show notes of the pages that may go.
    if (CDocFileServices& services = DocFileServices(); services.closeNoteWindows)
        services.closeNoteWindows(*m_pDocument);
    m_pDocument->SetBusyCursor(true);
    CPageNode* const startPage = m_pDocument->GetCurrentPage();
    CPageNode* pageToShow = startPage;
    CPageNode* following = nullptr;
    IDocumentView* view = m_pDocument->GetView();
    CImageIO* io = m_pDocument->GetEngine() ? m_pDocument->GetEngine()->GetImageIO() : nullptr;
    std::vector<CDeletedEntity> hotspots;
    std::vector<CDeletedPage> pages;
    std::set<const CPageNode*> removed;
    std::vector<CPageNode*> kept;
    for (CPageTreeItem* item : items) {
        CPageNode* page = item->node;
        // A page inside a folder removed before it went with the folder.
        if (InsideAny(page, removed)) continue;
        if (!keepIncoming) {
            std::vector<CActionBlock*> links;
            page->RelinkIncomingLinks(links);
            std::vector<CEntity*> entities;
            for (CActionBlock* action : links) {
                CEntity* entity = action->GetEntity();
                CPageNode* on = entity && entity->GetLayer() ? entity->GetLayer()->GetPage() : nullptr;
                // Hotspots on the pages being removed go with their pages.
                if (!on || on == page || page->IsAncestorOf(on)) continue;
                if (std::find(entities.begin(), entities.end(), entity) == entities.end())
                    entities.push_back(entity);
            }
            if (!entities.empty() && confirm) {
                const CString label(m_model.IndexOf(item).data().toString().toStdString().c_str());
                const int answer = ui.MessageBox(
                    "There are hotspots that refer to this page.\nIf you delete this page, all hotspots "
                    "referring "
                    "to it will also be deleted.\n\n" +
                        PageQuestion(label),
                    MB_ICONQUESTION | MB_YESNOCANCEL, "Confirm Delete");
                if (answer == IDCANCEL) break;
                if (answer != IDYES) {
                    kept.push_back(page);
                    continue;
                }
            }
            for (CEntity* entity : entities) {
                CLayer* layer = entity->GetLayer();
                if (view && entity->GetType() == kNote) view->CloseNoteWindow(entity);
                if (view && view->GetRememberedEntity() == entity) view->ForgetRememberedEntity();
                if (CPageViewData* data = AppData(layer->GetPage())) data->ForgetEntity(entity);
                m_pDocument->RemovePendingEntity(entity);
                if (std::unique_ptr<CEntity> owned = entity->DetachFromLayer())
                    hotspots.push_back({std::move(owned), layer});
            }
        }
        if (CPageTreeItem* next = ItemAfterSubtree(item)) following = next->node;
        if (page == pageToShow) pageToShow = following;
        if (io) {
            const std::string file = page->GetImageFile(false);
            if (!file.empty()) {
                io->DeleteImagePointerByName(m_pDocument->GetAbsolutePath(CString(file.c_str())).c_str());
                io->DeleteImagePointerByName(
                    m_pDocument->ResolvePageImagePath(CString(file.c_str()), "", true).c_str());
            }
        }
        CPageNode* parent = page->GetParent();
        CPageNode* previous = page->GetPreviousSibling();
        if (m_pDocument->m_pShowingPage &&
            (m_pDocument->m_pShowingPage == page || page->IsAncestorOf(m_pDocument->m_pShowingPage)))
            m_pDocument->m_pShowingPage = nullptr;
        std::unique_ptr<CPageNode> owned = page->DetachFromParent();
        if (!owned) continue;
        removed.insert(page);
        pages.push_back({std::move(owned), parent, previous});
    }
    // Pages selected after a Cancel stay, and stay marked.
    for (CPageTreeItem* item : items)
        if (!InsideAny(item->node, removed) && std::find(kept.begin(), kept.end(), item->node) == kept.end())
            kept.push_back(item->node);
    m_pDocument->SetBusyCursor(false);

    const int count = static_cast<int>(pages.size());
    const bool anyHotspots = !hotspots.empty();
    m_pDocument->CheckCurrentPages();
    if (recordUndo) {
        // The pages come back with the first undo, the hotspots with the second.
        CUndoManager& undo = m_pDocument->GetUndoList();
        const bool kept = undo.RecordDeleteEntities(std::move(hotspots), TRUE) != nullptr || !anyHotspots;
        // With the undo list switched off the pages are gone at once: the lists must forget them.
        if (!undo.RecordDeletePages(startPage, std::move(pages), TRUE) || !kept)
            m_pDocument->PurgeUndoHistory();
    }
    if (count > 0 || anyHotspots) {
        m_pDocument->m_nPagesChanged = 1;
        m_pDocument->MarkModified(true);
    }
    if (count == 0) {
        SetRedraw(true);
        Repaint();
        return 0;
    }
    m_pDocument->ClearHistory();

    const int h = m_pTree->horizontalScrollBar()->value(), v = m_pTree->verticalScrollBar()->value();
    m_pDocument->RebuildPageTree();
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    if (!following || !m_pDocument->IsPageInDocument(following)) {
        // The last pages went: the page after the first one shown.
        CPageTreeItem* top = CPageTreeModel::ItemAt(m_pTree->indexAt(QPoint(2, 2)));
        if (!top) top = m_items.Root();
        CPageTreeItem* next = top ? CPageTreeItems::GetNextItemInOrder(top) : nullptr;
        following = next ? next->node : nullptr;
    }
    if (!pageToShow) pageToShow = following;
    if (pageToShow && !m_pDocument->IsPageInDocument(pageToShow)) {
        // It lay below a removed folder.
        CPageNode* root = model->GetRoot();
        pageToShow = root && root->GetChildCount() ? root->GetChildPages().front().get() : nullptr;
    }
    if (pageToShow) {
        m_pDocument->SetCurrentPage(pageToShow);
        SelectPageItem(pageToShow, 0);
    } else {
        m_pDocument->SetCurrentPage(nullptr);
        if (view) view->Repaint();
    }
    if (!kept.empty()) {
        m_selection.SelectNone();
        for (CPageNode* page : kept)
            if (CPageTreeItem* item = m_items.ItemOf(page)) m_selection.SelectItemMulti(item, kKeyCtrl, true);
    } else if (CPageTreeItem* item = m_items.ItemOf(following)) {
        m_selection.SetCaret(item);
    }
    SetRedraw(true);
    m_pTree->horizontalScrollBar()->setValue(h);
    m_pTree->verticalScrollBar()->setValue(v);
    Repaint();
    if (!recordUndo) {
        // Nothing holds the pages: they go now, and the lists forget them.
        pages.clear();
        hotspots.clear();
        m_pDocument->PurgeUndoHistory();
    }
    return count;
}
