// The last part of the view's first display of a document: bars, special documents, the command-line
// actions and the page a jump asked for.
#include <cstdlib>
#include <filesystem>

#include "foundation/LogFile.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/Profile.h"
#include "platform/ui/WinApp.h"
#include "resources/CommandIds.h"
#include "view/TW2View1.h"

namespace {

// Gives one field more than there are tildes, so the result is never empty and empty fields are
// kept: "a~~b" becomes "a", "" and "b", and an empty text becomes one empty field.
std::vector<std::string> SplitAtTilde(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find('~', start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return fields;
        start = at + 1;
    }
}

// The document's path name comes first, and m_strPath stands in while that is empty.
CString DocumentFile(CTW2Doc1* doc) {
    return doc->GetPathName().IsEmpty() ? doc->m_strPath : doc->GetPathName();
}

}  // namespace

const char* const CTW2View1::kPreviewIntroduction =
    "This document contains low resolution \"Preview\" images.  "
    "These images will download quickly because they are small.  "
    "You can use Zembrix to locate the pages that are of interest to you.  "
    "As you identify each page you would like to have in high resolution "
    "you can click on the icon to the left of the page title in the Document Explorer to toggle the "
    "bookmark.  "
    "When you have identified all of the pages you want in high resolution, select \"Copy Document for "
    "Off-line viewing...\" under \"File\" on the menu to download the high resolution images.  "
    "Or you can click \"PV\" on the toolbar to view the high resolution images now.";

CString CTW2View1::HistoryEntryText(CTW2Doc1* doc, CPageNode* page) {
    if (!page) return CString();
    const std::string title = page->GetDisplayTitle(false);
    if (!title.empty()) return CString(title);
    // The number the document records for the page once it is shown (its position, from 0), plus 1: the
    // number that is recorded before the page is shown belongs to the page being left.
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    // Without a model the number falls back to 0.
    return StringPrintf("Page %d", model ? model->GetPageIndex(page) : 0);
}

int CTW2View1::MarkOrderingBookmarks(CTW2Doc1* doc, const CString& text) {
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    if (!model) return 0;
    const std::vector<std::string> fields = SplitAtTilde(text.str());
    // Only the first eight characters of the first field are compared, without regard to case, so
    // "Bookmarks~3" is accepted as well. Any other text marks nothing.
    if (fields.empty() || fields[0].size() < 8 || !EqualsNoCase(fields[0].substr(0, 8), "BOOKMARK")) return 0;
    const int count = model->GetPageCount();
    int marked = 0;
    for (size_t i = 1; i < fields.size(); ++i) {
        // With five pages, "BOOKMARK~2~9~x~5" marks pages 2 and 5 and returns 2: 9 is out of
        // range, and atoi turns "x" into 0, which is below 1. A number given twice is counted
        // twice.
        const int k = std::atoi(fields[i].c_str());
        if (k < 1 || k > count) continue;
        CPageViewData* data = AppData(model->GetPageByIndex(k));
        if (!data) continue;
        data->SetBookmarked(1);
        data->orderMarked = 1;
        ++marked;
    }
    return marked;
}

// Handles at most one kind of document: ordering is tested before collaboration, and each returns
// at its end, so the toolbar update and the preview message are reached only by the rest.
void CTW2View1::ShowSpecialDocument(CTW2Doc1* doc, IDocumentHost* host) {
    if (doc->m_bOrdering) {
        if (host) host->ShowOrderMenu();
        // The bookmarks are set before the tree is repainted, so that the repaint can show them.
        MarkOrderingBookmarks(doc, doc->m_strBookmarks);
        if (IPageTreePane* tree = doc->GetPageTreeView()) tree->Repaint();
        // The introduction comes up as long as the stored value is 0. Only OK stores the check
        // box, so leaving the dialog another way keeps the old setting and it appears again next
        // time.
        if (GetProfileInt("ZemMessage", "ZemPlans Introduction", 0) == 0 && host) {
            bool dontShowAgain = false;
            if (host->ShowOrderPagesInfo(dontShowAgain) == IDOK)
                WriteProfileInt("ZemMessage", "ZemPlans Introduction", dontShowAgain ? 1 : 0);
        }
        return;
    }
    if (doc->m_bCollab) {
        // From here on everything goes through the host, so a view without one has nothing to do.
        if (!host) return;
        if (doc->CheckReferencedFiles() == 0) {
            if (host->GetPendingOrderCount() < 1)
                host->ShowOrderMenuForDocument();
            else
                host->PostFrameCommand(ID_LATEST_VERSION_OF_ALL_PAGES);
        } else {
            host->PostFrameCommand(ID_UPDATE_PAGES_I_HAVE);
        }
        return;
    }
    if (host) host->UpdateToolbarVisibility();
    if (doc->m_bRemote && m_nDisplayMode == 2 && host)
        host->MessageWithCheck(kPreviewIntroduction, "Preview Introduction", 0);
}

// Runs the requested actions in a fixed order: previews, page list, the .zemFR copy, printing. A
// failed export or save is logged and the next action still gets its turn.
void CTW2View1::RunCommandLineActions(CTW2Doc1* doc, IDocumentHost* host) {
    if (!host) return;
    const CDocumentActions actions = host->GetDocumentActions();
    // Each action runs whatever the one before it achieved; the program ends afterwards in any case.
    if (actions.preview)
        doc->GeneratePreviews(actions.previewPages, actions.previewSizeStep, actions.previewWeight);
    if (actions.exportPageList) {
        IPageTreePane* tree = doc->GetPageTreeView();
        if (tree) tree->SelectAll();
        // The tree tells why a write failed; this line says that the run's export did not happen.
        if (!tree)
            CLogFile::WriteLine("/exportpagelist: the document has no page tree to export.");
        else if (!tree->ExportPageList())
            CLogFile::WriteLine("/exportpagelist: the page list could not be written.");
    }
    if (actions.saveAsZemFR) {
        const CString file = DocumentFile(doc);
        if (file.IsEmpty()) {
            CLogFile::WriteLine("/SaveAsZemFR: the document has no file to be saved beside.");
        } else {
            const CString target = CSplitPath(file).WithExtension(".zemFR");
            // Unattended: no questions; the writer reports its own failures and leaves any old file whole.
            if (!doc->SaveToFile(target.c_str(), 2, 2011, FALSE, FALSE, FALSE, FALSE))
                CLogFile::WriteLine(("/SaveAsZemFR: could not save " + target).c_str());
        }
    }
    if (actions.print) PrintDocument(1);
    // The exit is posted only when some action was asked for, so an ordinary opening leaves the
    // program running.
    if (actions.Any()) host->PostFrameCommand(ID_APP_EXIT);
    // Clearing the actions keeps them from running again for the next document that is displayed.
    host->ClearDocumentActions();
}

void CTW2View1::MarkCurrentItemInTree(CTW2Doc1* doc) {
    if (IPageTreePane* tree = doc->GetPageTreeView(); tree && doc->GetCurrentPage())
        tree->SetCurrentItem(doc->GetCurrentPage());
}

void CTW2View1::TakePendingRequests(CTW2Doc1* doc, IDocumentHost* host) {
    if (!host) return;
    if (host->GetPendingOrderCount() > 0) {
        // The count is reset before the command is posted, so a second call does not post the same
        // order again.
        host->SetPendingOrderCount(0);
        host->PostFrameCommand(ID_PROCESS_PENDING_ORDER);
    }
    CString text;
    const int n = host->TakePendingPage(text);
    // Below 1 means that no page was asked for. Page numbers count from 1 here, as they do for the
    // ordering bookmarks.
    if (n < 1) return;
    CDocumentModel* model = doc->GetDocumentModel();
    CPageNode* page = model ? model->GetPageByIndex(n) : nullptr;
    if (!page) return;
    doc->ShowPage(page);
    IPageTreePane* tree = doc->GetPageTreeView();
    if (tree) tree->EnsurePageVisible(page);
    // While printing, the page is shown and selected in the tree, but the other views, the info
    // window and the layer list are left alone.
    if (!m_bPrinting) {
        doc->UpdateAllViews(nullptr);
        UpdateInfoWindow();
        // The layer list is filled again only when the page differs from the one the document
        // holds as previous.
        if (page != doc->GetPreviousPage()) doc->FillLayerList(page);
    }
    MarkCurrentItemInTree(doc);
}
