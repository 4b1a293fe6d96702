// Copies of the current page's selected markup on other pages (one undo step per command), deleting the
// selections of the pages the tree selects, and fetching page images of a remote document ahead of time.
#include <algorithm>
#include <vector>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

namespace {

// Takes the current page's selection to other pages, or back onto the same page, through
// CopyEntityToPage of the page's view data. The copy commands work from a list copied beforehand
// and put their changes between BeginUndoGroup and EndUndoGroup, so both calls have to stay
// paired. DownloadPageImages is separate: it gathers a list of pages, resolves their images while
// watching for Escape, and locates the images again at the end.
std::vector<CEntity*> SelectionOf(CPageNode* page) {
    const CPageViewData* data = GetPageViewData(page);
    return data ? data->selection : std::vector<CEntity*>();
}

}  // namespace

void CTW2Doc1::OnCopyEntitiesToBookmarkedPages() {
    CPageViewData* source = GetCurrentPageViewData();
    if (!source) return;
    const std::vector<CEntity*> selection = SelectionOf(m_pCurrentPage);
    CTypedPtrArray<CPtrArray, CPageNode*> pages;
    GetBookmarkedPages(pages);
    BeginUndoGroup();
    for (int i = 0; i < pages.GetSize(); ++i) {
        // The current page is passed over even if bookmarked, because with a zero offset its
        // copies would lie exactly on the originals.
        if (pages[i] == m_pCurrentPage) continue;
        for (CEntity* entity : selection)
            source->CopyEntityToPage(entity, pages[i], CVector3(0, 0, 0), nullptr);
    }
    EndUndoGroup();
    MarkModified(true);
}

void CTW2Doc1::CopySelectionToSelectedPages(bool selectCopies) {
    CPageViewData* source = GetCurrentPageViewData();
    if (!source) return;
    const std::vector<CEntity*> selection = SelectionOf(m_pCurrentPage);
    BeginUndoGroup();
    for (CPageNode* page : GetTreeSelectedPages()) {
        // A node without a parent is the root of the tree and receives no copies.
        if (page == m_pCurrentPage || !page->GetParent()) continue;
        for (CEntity* entity : selection) {
            CEntity* copy = source->CopyEntityToPage(entity, page, CVector3(0, 0, 0), nullptr);
            // CopyEntityToPage may return null, so the result is tested before it joins the
            // selection of the page it was copied to.
            if (copy && selectCopies)
                if (CPageViewData* data = AppData(page)) data->AddToSelection(copy);
        }
    }
    EndUndoGroup();
    MarkModified(true);
}

void CTW2Doc1::OnCopyEntitiesToThisPage() {
    CPageViewData* source = GetCurrentPageViewData();
    if (!source) return;
    int width = 0, height = 0, resolution = 0;
    if (!GetPageImageSize(m_pCurrentPage, width, height, resolution) || resolution <= 0) return;
    // Shifts the copies by two hundredths of the page so they do not hide the originals. An image
    // of 3300 by 2550 pixels at resolution 300 gives 0.22 in x and -0.17 in y. A resolution of
    // zero was refused above, as it is the divisor.
    const CVector3 offset(0.02 * width / resolution, -0.02 * height / resolution, 0);
    const std::vector<CEntity*> selection = SelectionOf(m_pCurrentPage);
    BeginUndoGroup();
    for (CEntity* entity : selection) {
        CLayer* layer = entity->GetLayer();
        // The copy stays on the original's layer if that layer belongs to this page; otherwise
        // null leaves the choice to CopyEntityToPage.
        source->CopyEntityToPage(entity, m_pCurrentPage, offset,
                                 layer && layer->GetPage() == m_pCurrentPage ? layer : nullptr);
    }
    EndUndoGroup();
    MarkModified(true);
    if (m_pView) m_pView->Repaint();
}

void CTW2Doc1::DeleteSelectionOnSelectedPages() {
    for (CPageNode* page : GetTreeSelectedPages())
        if (CPageViewData* data = AppData(page)) data->DeleteSelection();
}

// The set selects the pages: 0 the current one, 1 those selected in the tree, 2 the bookmarked
// ones, other values the whole document. The result adds up downloaded page images and entity
// files, not pages.
int CTW2Doc1::DownloadPageImages(int set) {
    IDocumentHost* host = GetDocumentHost();
    SetBusyCursor(true);
    BeginEscapeWatch();
    m_strDownloadList.Empty();
    std::vector<CPageNode*> pages;
    if (set == 0) {
        if (m_pCurrentPage) pages.push_back(m_pCurrentPage);
    } else if (set == 1) {
        pages = GetTreeSelectedPages();
    } else if (set == 2) {
        CTypedPtrArray<CPtrArray, CPageNode*> bookmarked;
        GetBookmarkedPages(bookmarked);
        for (int i = 0; i < bookmarked.GetSize(); ++i) pages.push_back(bookmarked[i]);
    } else {
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    }
    int total = 0;
    const int n = static_cast<int>(pages.size());
    for (int k = 1; k <= n; ++k) {
        // Escape is looked at between pages, so what was fetched before it stays counted.
        if (CheckEscape()) break;
        CPageNode* page = pages[size_t(k - 1)];
        if (!page->GetParent()) continue;
        CString progress;
        if (set == 0)
            progress = CString(page->GetDisplayTitle(true).c_str());
        else
            progress.Format("Downloading image %d of %d", k, n);
        if (!CheckPagePassword(page)) continue;
        const std::string reference = page->GetImageFile(false);
        // The counter is a member that is read back after ResolveImageFile; without the reset,
        // downloads of the previous page would be counted again.
        m_nPageDownloads = 0;
        if (!reference.empty()) ResolveImageFile(CString(reference.c_str()), progress, true);
        total += m_nPageDownloads;
        if (m_nPageDownloads > 0) m_strDownloadList += CString(reference.c_str()) + "\r\n";
        if (CPageViewData* data = AppData(page)) total += data->DownloadEntityFiles();
    }
    // Copied before the watch ends, so that the final message does not depend on what
    // EndEscapeWatch does to the flag.
    const bool aborted = m_bEscapePressed;
    EndEscapeWatch();
    LocateImages();
    if (host) host->SetStatusText(aborted ? "Download aborted by user." : "Download complete.", 0, 256);
    SetBusyCursor(false);
    return total;
}
