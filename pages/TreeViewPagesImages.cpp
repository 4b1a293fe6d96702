// The page tree's commands on page images and page protection: Change Image, Create Image, the editing
// switch, downloading the images of a remote document ahead of time, and protecting pages with a password.
#include <filesystem>
#include <system_error>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UnprotectPagesDlg.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/CreateImageDlg.h"
#include "pages/SmallDialogs.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/UiService.h"

namespace {

// Each number here has its case in OnImageCommand; one added without a case there would come back
// as not handled.
enum : UINT {
    ID_TOGGLE_EDITING = 32771,
    ID_DOWNLOAD_SELECTED = 34005,
    ID_DOWNLOAD_BOOKMARKED = 34035,
    ID_CHANGE_IMAGE = 34092,
    ID_CREATE_IMAGE = 34111,
    ID_PROTECT = 34173,
    ID_UNPROTECT = 34174,
};

// Label and patterns alternate between single bars, semicolons part the patterns of one entry, and
// the double bar at the end closes the list. An entry added without both halves would shift every
// later pair.
constexpr const char* kImageFilter =
    "All image files|*.cal; *.gp4; *.c4; *.tif; *.jpg; *.bmp; *.rst; *.zsd|CALS (*.cal; *.rst)|*.cal; "
    "*.rst|TIFF (Fax Encoded) (*.gp4)|*.gp4|C4 JEDMICS (*.c4)|*.c4|TIFF (1 bit or grayscale) "
    "(*.tif)|*.tif|JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp|Zembrix Secure Document (*.zsd)|*.zsd|All files "
    "(*.*)|*.*||";

// Does nothing for an empty name or a document without an engine or image reader, so callers hand
// over the results of their path lookups unchecked.
void ForgetImageName(CTW2Doc1& doc, const std::string& name) {
    if (CImageIO* io = doc.GetEngine() ? doc.GetEngine()->GetImageIO() : nullptr)
        if (!name.empty()) io->DeleteImagePointerByName(name.c_str());
}

}  // namespace

// True means that the number belongs to this group, even when the user then cancels the dialog it
// opened; false leaves the command to the caller.
bool CTreeViewPages::OnImageCommand(UINT id) {
    switch (id) {
        case ID_TOGGLE_EDITING:
            m_bEditable = !m_bEditable;
            return true;
        case ID_CHANGE_IMAGE:
            OnChangeImage();
            return true;
        case ID_CREATE_IMAGE:
            OnCreateImage();
            return true;
        case ID_DOWNLOAD_SELECTED:
            OnDownloadSelectedPages();
            return true;
        case ID_DOWNLOAD_BOOKMARKED:
            m_pDocument->DownloadPageImages(2);
            return true;
        case ID_PROTECT:
            OnProtectSelectedPages();
            return true;
        case ID_UNPROTECT: {
            CUnprotectPagesDlg dialog(m_pDocument);
            std::vector<CPageNode*> pages;
            GetSelectedPages(pages);
            dialog.SetSelectedPages(std::move(pages));
            CUiService::Instance().RunModal(dialog);
            Repaint();
            return true;
        }
        default:
            return false;
    }
}

// Works on the caret item, not on the marked ones, and leaves the root alone because it has no
// parent.
void CTreeViewPages::OnChangeImage() {
    CFileDialogRequest request;
    request.open = true;
    request.filter = kImageFilter;
    CFileDialogState state;
    if (!CUiService::Instance().RunFileDialog(request, state) || state.fileName.IsEmpty()) return;
    CString path = state.fileName;
    m_pDocument->ImportFileIntoProject(path, false, true);
    CPageTreeItem* caret = m_selection.GetCaret();
    if (!caret || !caret->parent || !caret->node) return;
    CPageNode* page = caret->node;
    // The old name has to be read before SetImageFile replaces it. It is dropped twice, as stored
    // in the page and as resolved to a file, because an image may be held under either form.
    const std::string old = page->GetImageFile(false);
    ForgetImageName(*m_pDocument, old);
    ForgetImageName(*m_pDocument, m_pDocument->ResolveImageFile(CString(old.c_str()), "", true).str());
    page->SetImageFile(m_pDocument->GetRelativePath(path).str(), true);
    m_pDocument->ShowPage(page);
    // Only the print area follows the new image: banners and the other entities of the layer stay.
    if (CEntity* area = page->GetPrintAreaEntity()) area->Delete();
    if (CPageViewData* data = AppData(page)) data->UpdatePrintArea(false);
    m_pDocument->m_nPagesChanged = 1;
    m_pDocument->MarkModified(true);
    Repaint();
}

// The page must already name an image: that name, made absolute, is what the dialog starts from.
// Without one the command ends silently.
void CTreeViewPages::OnCreateImage() {
    CPageTreeItem* caret = m_selection.GetCaret();
    CPageNode* page = caret && caret->parent ? caret->node : nullptr;
    if (!page || page->GetImageFile(false).empty()) return;
    const CString reference(page->GetImageFile(false).c_str());
    std::string full = m_pDocument->GetAbsolutePath(reference).str();
    for (char& c : full)
        if (c == '\\') c = '/';
    CCreateImageDlg dialog{CString(full.c_str())};
    // Zero stands when the size of the present image cannot be read; width and height then keep
    // the values the dialog gave itself.
    dialog.m_nResolution = 0;
    int width = 0, height = 0, resolution = 0;
    if (m_pDocument->GetPageImageSize(page, width, height, resolution)) {
        dialog.m_nWidth = width;
        dialog.m_nHeight = height;
        dialog.m_nResolution = resolution;
    }
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // The existence check and the writing both use the name without its page suffix. The name as
    // the dialog returned it is still needed below, where both forms are forgotten.
    const std::string target = CPageNode::StripPageSuffix(dialog.m_strImageName.str());
    std::error_code ec;
    if (!dialog.m_bReplace && std::filesystem::exists(target, ec)) {
        // Nothing is written over a file the user did not say may be replaced.
        if (IDocumentHost* host = GetDocumentHost())
            host->SetStatusText(CString((target + " exists!").c_str()), 0, 256);
        return;
    }
    m_pDocument->CreateTextPageImage(CString(target.c_str()), dialog.m_nWidth, dialog.m_nHeight,
                                     dialog.m_nResolution, 1, dialog.m_strBanner,
                                     m_pDocument->GetDefaultTextHeight(), 0);
    // Images held under the new names and the old one are dropped, and the page's view data lets
    // go of its picture, before ShowPage. In another order the page could be drawn from what was
    // in memory before the file was written.
    ForgetImageName(*m_pDocument, target);
    ForgetImageName(*m_pDocument, dialog.m_strImageName.str());
    if (CPageImageViewData* image = GetPageImageAppData(page->GetPageImage()))
        image->AttachImage(nullptr, false);
    ForgetImageName(*m_pDocument, m_pDocument->ResolveImageFile(reference, "", true).str());
    m_pDocument->ShowPage(page);
}

// A marked root without a multiple selection stands for the whole document, which is confirmed
// first and asked for with 3. A No downloads nothing; it does not fall back to the selected pages,
// which are asked for with 1.
void CTreeViewPages::OnDownloadSelectedPages() {
    CPageTreeItem* root = m_items.Root();
    if (root && root->marked && !m_selection.IsMultiSelection()) {
        const int answer = CUiService::Instance().MessageBox(
            "Download all images in this document?", MB_YESNO | MB_ICONQUESTION, "Confirm download document");
        if (answer == IDYES) m_pDocument->DownloadPageImages(3);
        return;
    }
    m_pDocument->DownloadPageImages(1);
}

// No page is touched until both entries are there and equal, so a cancel at either dialog leaves
// the document as it was.
void CTreeViewPages::OnProtectSelectedPages() {
    CEnterStringDlg entry("", "Enter a Password", this, true);
    if (CUiService::Instance().RunModal(entry) != IDOK || entry.m_strText.IsEmpty()) return;
    // Typed unseen, so typed twice: a slip would lock the pages with a password nobody knows.
    CEnterStringDlg confirm("", "Confirm the Password", this, true);
    if (CUiService::Instance().RunModal(confirm) != IDOK) return;
    if (confirm.m_strText != entry.m_strText) {
        CUiService::Instance().MessageBox("The two passwords differ; no page was protected.",
                                          MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int protectedPages = 0;
    for (CPageTreeItem* item = m_selection.GetFirstSelectedItem(); item;
         item = m_selection.GetNextSelectedItem(item)) {
        CPageNode* page = item->node;
        // Pages locked by a signature are passed over and not counted. With three pages selected
        // and one locked, two get the password and the count is 2; with all of them locked it
        // stays 0, and the password is neither stored nor the document marked as modified.
        if (!page || m_pDocument->IsPageSignatureLocked(page)) continue;
        page->AddPassword(entry.m_strText.str());
        ++protectedPages;
    }
    if (protectedPages == 0) return;
    // Known for this session and remembered as a hash, so that the user who set it is not asked again.
    m_pDocument->FindOrAddPassword(entry.m_strText);
    m_pDocument->StorePagePassword(entry.m_strText);
    m_pDocument->MarkModified(true);
    Repaint();
}
