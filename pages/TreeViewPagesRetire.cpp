// Retiring and replacing pages from the Document Explorer, and choosing the two pages to compare. A retired
// page keeps its place in the document's history: its title gets the time of retirement, its file moves
// into a dated folder and the page into the top-level folder "Retired Pages". A replacing page takes over
// the retired page's identifier, so that the hotspots that jumped to the old drawing reach the new one.
#include <filesystem>

#include "imaging/input/ImageIO.h"
#include "markup/CompareDlg.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/TW2DocRetire.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

const char* const kPdfRetireWarning =
    "Warning!!!\r\n\r\n"
    "You have selected a page in a Zembrix format PDF    \r\n"
    "to be retired.  If you proceed, all of the pages\r\n"
    "asscociated with this PDF file will be retired!\r\n\r\n"
    "There is NO UNDO for the Retire function!\r\n\r\n"
    "Do you want to proceed with this function?";

const char* const kSaveWarning =
    "WARNING!\r\n\r\n"
    "Use of this function will cause this\r\n"
    "Zembrix document to be automatically saved!\r\n\r\n"
    "Do you want to continue with Replace / Retire?";

const char* const kReplaceFilter =
    "All image files|*.cal; *.gp4; *.c4; *.tif; *.jpg; *.bmp; *.rst; *.zsd|Image Files & External "
    "Documents|*.cal; *.c4; *.tif; *.jpg; *.bmp; *.rst; *.zsd; *.doc; *.rtf; *.htm; *.html; *.xls; *.pdf; "
    "*.dwg|External Documents|*.doc; *.rtf; *.htm; *.html; *.xls; *.pdf; *.dwg|Zembrix Documents as External "
    "Documents|*.zem*; *.twd|CALS (*.cal; *.rst)|*.cal; *.rst|TIFF (*.tif)|*.tif|Zembrix Secure Document "
    "(*.zsd)|*.zsd|Preview Images (*.gp4)|*.gp4|C4 JEDMICS (*.c4)|*.c4|JPEG (*.jpg)|*.jpg|BMP "
    "(*.bmp)|*.bmp|All "
    "files (*.*)|*.*||";

CString InUseText(const std::string& source) {
    return CString("The file\r\n") + source.c_str() +
           "\r\ncannot be retired because it is\r\nin use by another application!\r\n\r\n"
           "In order to retire this page you must\r\nclose the application that is using this file.\r\n\r\n"
           "You may close the other application now,\r\nand then click on \"Retry\", to CONTINUE\r\n"
           "with the Retire process.\r\n\r\nOR\r\n\r\nYou may click on \"Cancel\", to ABORT\r\n"
           "the Retire process for now.";
}

}  // namespace

void CTreeViewPages::ReplaceRetirePages(bool retireOnly) {
    if (!m_pDocument) return;
    CUiService& ui = CUiService::Instance();
    IDocumentHost* host = GetDocumentHost();
    CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    if (!first || !first->parent || !first->node) return;
    CPageNode* page = first->node;
    const int kind = page->GetKind();
    if (!retireOnly && page->IsFolderLike()) {
        const CString text = "Replace / Retire may not be used on a folder!";
        if (host)
            host->MessageWithCheck(text, "Replace/Retire Folder", 0);
        else
            ui.MessageBox(text, MB_OK);
        return;
    }
    if (kind == kPdfTiffPageKind) {
        if (ui.MessageBox(kPdfRetireWarning, MB_YESNO) != IDYES) return;
        OnSelectNone();
        SelectPagesOfSamePdf(first);
        first = m_selection.GetFirstSelectedItem();
        if (!first) return;
        page = first->node;
    } else {
        m_selection.ClearMultiSelection();
        m_selection.SetCaret(first);
    }
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    const std::string base = RetireBaseTitle(page->GetDisplayTitle(false));

    if (GetProfileInt("ZemMessage", "Replace / Retire", 0) == 0) {
        const int answer = host ? host->MessageWithCheck(kSaveWarning, "Replace / Retire", 1)
                                : ui.MessageBox(kSaveWarning, MB_YESNO);
        if (answer != IDYES) {
            ui.MessageBox("Replace / Retire aborted!", MB_OK);
            return;
        }
    }
    // The dated folder lies beside the document file: a document never saved gets its place first.
    if (m_pDocument->GetDocumentBasePath().IsEmpty() && !m_pDocument->OnFileSaveAs()) {
        ui.MessageBox("Replace / Retire aborted!", MB_OK);
        return;
    }
    if (kind == kExternalDocumentKind && page == m_pDocument->GetCurrentPage() && host)
        host->CloseHtmlWindow();
    // The replacing page goes where the page stood: after its previous sibling, else first in its parent.
    // (The item before it in tree order may be the last page inside a preceding folder.)
    CPageNode* previousSibling = page->GetPreviousSibling();
    CPageNode* parent = page->GetParent();

    CString replacement;
    if (!retireOnly) {
        replacement = ui.GetOpenFileName("Replace Page", kReplaceFilter);
        if (replacement.IsEmpty()) return;
        const std::string chosen = fs::weakly_canonical(fs::path(replacement.str())).string();
        const std::string own =
            fs::weakly_canonical(
                fs::path(ResolveNativeFile(CPageNode::StripPageSuffix(page->GetImageFile(false)),
                                           m_pDocument->GetDocumentBasePath().str())))
                .string();
        if (EqualsNoCase(chosen, own)) {
            ui.MessageBox("You may not replace a page with itself!", MB_OK);
            return;
        }
    }

    // Everything is planned before anything changes; the file moves first, and only then the pages.
    const CRetireStamps stamps = MakeRetireStamps(RetireNow());
    const CRetirePlan plan = PlanRetirement(*m_pDocument, pages, stamps);
    std::string why;
    int code = 0;
    const bool moved = MoveRetiredFiles(plan, why, code, [&ui](const std::string& source) {
        return ui.MessageBox(InUseText(source), MB_RETRYCANCEL) == IDRETRY;
    });
    if (!moved) {
        if (why == "in use")
            ui.MessageBox("The retire process has been aborted!", MB_OK);
        else
            ui.MessageBox(CString(StringPrintf("An error occured, Error = %d\r\n\r\n", code).c_str()) +
                              why.c_str() + "\r\n\r\nThe retire process has been aborted!",
                          MB_OK);
        return;
    }
    if (CImageIO* io = m_pDocument->GetEngine() ? m_pDocument->GetEngine()->GetImageIO() : nullptr)
        for (const CRetirePlan::Move& move : plan.moves) io->DeleteImagePointerByName(move.source.c_str());
    CommitRetirement(plan);
    // Retirement is not undone: its titles, references and moved file could not follow an undo.
    if (CPageNode* folder = FindOrCreateRetiredFolder(*m_pDocument)) {
        // Open, so that the user sees the page arrive.
        if (CPageViewData* data = AppData(folder)) data->treeExpanded = 1;
        // A page below another retired page goes with it: the sheets of a PDF stay in their first page.
        auto movesWithAnother = [&](CPageNode* page) {
            for (CPageNode* other : pages)
                if (other != page && other->IsAncestorOf(page)) return true;
            return false;
        };
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if (*it != folder && !(*it)->IsAncestorOf(folder) && !movesWithAnother(*it))
                (*it)->MoveTo(folder, kInsertFirstChild);
    }
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    m_pDocument->RebuildPageTree();

    if (!retireOnly) {
        // A file from elsewhere is copied into the document's folder; a different file of that name there
        // is overwritten only when the user says so. A copy that fails has been reported, and the page then
        // names the file where it lies.
        CString reference = replacement;
        m_pDocument->ImportFileIntoProject(reference, false, true);
        const bool afterSibling = previousSibling && m_pDocument->IsPageInDocument(previousSibling) &&
                                  previousSibling->GetParent() == parent;
        CPageNode* anchor = afterSibling                                      ? previousSibling
                            : parent && m_pDocument->IsPageInDocument(parent) ? parent
                                                                              : nullptr;
        CPageTreeItem* placeItem = anchor ? m_items.ItemOf(anchor) : nullptr;
        const int position = afterSibling ? kInsertAfter : kInsertFirstChild;
        const std::string path = ResolveNativeFile(reference.str(), m_pDocument->GetDocumentBasePath().str());
        int newKind = kind, count = 0;
        if (m_pDocument->DetectImageFileType(CString(path.c_str())) == 12) {
            int pdfPages = 0;
            if (CImageIO* io = m_pDocument->GetEngine() ? m_pDocument->GetEngine()->GetImageIO() : nullptr) {
                io->OpenImageString(path, 0, true);
                pdfPages = io->PageCount();
            }
            if (kind == kExternalDocumentKind || kind == kExternalDocumentFolderKind)
                newKind = kExternalDocumentKind;
            else if (kind == kPdfTiffPageKind || kind == kPdfTiffFolderKind ||
                     GetProfileInt("PDF Options", "Convert", 0) != 0) {
                newKind = kPdfTiffPageKind;
                count = pdfPages;
            } else {
                newKind = kExternalDocumentKind;
            }
        }
        CPageTreeItem* last =
            InsertImageFilePages(placeItem, reference, CString((base + stamps.replaced).c_str()), newKind,
                                 position, nullptr, count);
        if (last && last->node) {
            // The new drawing answers to the old one's identifier.
            const std::uint32_t oldId = page->GetId(), newId = last->node->GetId();
            page->SetId(newId);
            last->node->SetId(oldId);
            m_pDocument->RetargetIncomingLinks(page, last->node);
            m_pDocument->GetDocumentModel()->CollectHotspotActions();
            if (CImageIO* io = m_pDocument->GetEngine() ? m_pDocument->GetEngine()->GetImageIO() : nullptr)
                io->DeleteImagePointerByName(path.c_str());
            GoToItem(m_items.ItemOf(last->node), false, false);
        }
    }
    if (m_nPageNumberMethod != 0) m_pDocument->NumberPages(m_nPageNumberMethod == 2);
    ReselectPages(pages);
    Repaint();
    m_pDocument->OnFileSave();
}

void CTreeViewPages::OnCompare() {
    if (!m_pDocument) return;
    CUiService& ui = CUiService::Instance();
    CPageTreeItem* first = m_selection.GetFirstSelectedItem();
    if (!first || !first->parent || !first->node) {
        ui.MessageBox("Comparison page not specified!", MB_OK);
        return;
    }
    CPageTreeItem* second = m_selection.GetNextSelectedItem(first);
    if (!second) {
        second = FindNextByTitle(CString(first->node->GetDisplayTitle(true).c_str()), first);
        if (!second || second == first || !second->parent) {
            ui.MessageBox("Comparison page not specified!", MB_OK);
            return;
        }
        m_pTree->scrollTo(m_model.IndexOf(second));
        AutoScroll();
        m_selection.MarkItem(second, true);
        Repaint();
    }
    if (m_pCompareDlg) m_pCompareDlg->ClickButton(IDCANCEL);  // one compare at a time
    auto* dlg = new CCompareDlg(first->node, second->node, m_pDocument);
    m_pCompareDlg = dlg;
    dlg->CreateModeless();
}
