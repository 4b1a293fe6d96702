// Hotspot menus of the page tree: the command and the batch form make one undoable run of menus over the
// chosen folders.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "imaging/input/ImageIO.h"
#include "imaging/storage/ImageStorage.h"
#include "markup/CreateHotspotMenusDlg.h"
#include "markup/CreateMenuPagesDlg.h"
#include "markup/HotspotMenus.h"
#include "model/document/DocEngine.h"
#include "model/document/InsertFiles.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Fills chosen folders with hotspot menus, and draws text images that serve as the folders' own
// pages. For hotspots, a dialog edits a sample on the current page, then the shared builder runs
// once per start item and reaches the document only through this host class. The menu page command
// takes its sizes from the profile after its dialog closes, then walks the selected pages, writing
// each image before the page refers to it. Both commands need a document and mark it modified.
class CDocumentMenuHost : public IHotspotMenuHost {
public:
    explicit CDocumentMenuHost(CTW2Doc1& doc) : m_doc(doc) {}
    bool IsPageShown(CPageNode* page) override { return m_doc.IsPageShownInActiveView(page); }
    // Pixels over dpi give inches: 2550 by 3300 at 300 dpi becomes 8.5 by 11. On false the outputs
    // are left untouched, and the dpi test also keeps the division from a zero divisor.
    bool GetPageSize(CPageNode* page, double& w, double& h, double& resolution) override {
        int pw = 0, ph = 0, dpi = 0;
        if (!m_doc.GetPageImageSize(page, pw, ph, dpi) || dpi <= 0) return false;
        w = double(pw) / dpi, h = double(ph) / dpi, resolution = dpi;
        return true;
    }
    int GetRotation(CPageNode* page) override {
        CPageViewData* data = AppData(page);
        return data ? data->GetRotation() : 0;
    }
    // The new hotspot takes its type and style from the sample but goes on the target page's own
    // layer. The result can be null, so callers must check it.
    CEntity* NewHotspot(CPageNode* page, const CEntity& sample) override {
        CEntity* e = m_doc.NewEntity(sample.GetType(), page->GetHotspotsLayer());
        if (e) CopySampleStyle(*e, sample);
        return e;
    }
    void LayOut(CEntity* e) override {
        if (m_doc.GetView()) m_doc.GetView()->LayOutText(e);
    }
    // The document lets go of the entity while it still exists; after Delete the pointer must not
    // be used.
    void RemoveHotspot(CEntity* e) override {
        m_doc.RemovePendingEntity(e);
        e->Delete();
    }
    void Status(const CString& text) override {
        if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text, 0, 256);
    }

private:
    CTW2Doc1& m_doc;
};

}  // namespace

void CTreeViewPages::CreateHotspotMenus(bool batch, CPageTreeItem* startItem) {
    CTW2Doc1* doc = m_pDocument;
    if (!doc) return;
    CPageNode* current = doc->GetCurrentPage();
    if (!doc->IsCurrentPageShown() || !current) {
        if (!batch)
            CUiService::Instance().MessageBox(
                "There is no image file associated with this folder!\nThe Create Hotspot Menu function "
                "requires an image\nfile for each folder!  Function aborted!",
                MB_OK);
        return;
    }
    // The sample lives on the current page while the dialog is open; it is never recorded for undo.
    CEntity* sample = current->GetHotspotsLayer()->NewEntity(kLabeledHotspot);
    CCreateHotspotMenusDlg dlg(doc, batch, this);
    // The dialog needs both the sample and the edit callback before Run, and the sample must
    // outlive it.
    dlg.m_pSample = sample;
    // "Change Color && Style" edits the sample in the page view's text editor.
    if (IDocumentView* view = doc->GetView())
        dlg.m_editSample = [view](CEntity* entity) { view->EditEntityAt(entity, 0, 0); };
    if (dlg.Run() == IDOK) {
        doc->m_nPagesChanged = 1;
        doc->MarkModified(true);
        // An item passed in wins; otherwise a batch run starts at the first top-level item, and
        // failing that at the first selected one. If none is found the list stays empty and no
        // menu is built.
        CPageTreeItem* start = startItem;
        if (!start && batch && m_items.Root() && !m_items.Root()->children.empty())
            start = m_items.Root()->children.front().get();
        if (!start) start = m_selection.GetFirstSelectedItem();
        // The root is replaced by its children, so starting there with three folders gives three
        // separate builds.
        std::vector<CPageTreeItem*> items;
        if (start && start == m_items.Root())
            for (const auto& child : start->children) items.push_back(child.get());
        else if (start)
            items.push_back(start);
        // The sample's style, copied out so that the sample itself can go first.
        CEntity style(kLabeledHotspot);
        CopySampleStyle(style, *sample);
        sample->Delete();
        sample = nullptr;
        // Opened after the sample is deleted and before the first build, so the group spans the
        // builds of every item.
        doc->BeginUndoGroup();
        CDocumentMenuHost host(*doc);
        for (CPageTreeItem* item : items)
            if (item->node) BuildHotspotMenu(item->node, item->node, dlg.m_options, style, host);
        if (IDocumentHost* h = GetDocumentHost()) h->SetStatusText("", 0, 256);
    }
    // Reached with a sample only when the dialog was not accepted; the OK branch has already
    // deleted it and cleared the pointer.
    if (sample) sample->Delete();
    doc->EndUndoGroup();
    if (doc->GetView()) doc->GetView()->Repaint();
}

void CTreeViewPages::OnUpdateMenuPages() {
    CTW2Doc1* doc = m_pDocument;
    if (!doc) return;
    CCreateMenuPagesDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    // A stored resolution outside the range is pulled to its nearest end: 72 becomes 100 and 1200
    // becomes 600.
    const int R = std::clamp(GetProfileInt("Menu Pages", "Resolution", 100), 100, 600);
    // Sizes are stored as text in inches and cut to whole pixels: "8.5" at 100 gives 850. Text
    // that does not start with a number gives 0.
    auto pixels = [R](const char* key, const char* fallback) {
        return int(std::atof(GetProfileString("Menu Pages", key, fallback).c_str()) * R);
    };
    const int width = pixels("Page Width", "8.5"), height = pixels("Page Height", "11.0");
    const int textHeight = pixels("Text Height", "1.0"), top = pixels("Margin Top", "0.5");
    IDocumentHost* host = GetDocumentHost();
    auto status = [host](const CString& text) {
        if (host) host->SetStatusText(text, 0, 256);
    };
    std::vector<CPageNode*> pages;
    GetSelectedPages(pages);
    const size_t n = pages.size();
    if (host) host->SetStatusProgress(0);
    status("Updating menu pages...");
    int shown = 0;
    for (size_t k = 1; k <= n; ++k) {
        // Counted before any page is skipped, so the bar still reaches the end: three pages give
        // 33, 66 and 100.
        const int percent = int(k * 100 / std::max<size_t>(n, 1));
        if (percent > shown && host) host->SetStatusProgress(shown = percent);
        CPageNode* page = pages[k - 1];
        if (!page || page->GetKind() != kFolderKind || !page->GetParent()) continue;
        std::string reference = page->GetImageFile(false);
        // A folder without an image gets a file name derived from its title, which the page takes
        // on only once the image is written.
        const bool made = reference.empty();
        if (made) reference = MenuPageFileName(page->GetDisplayTitle(true));
        const CString path = doc->GetAbsolutePath(reference.c_str());
        std::string text = page->GetDisplayTitle(true);
        // A backslash followed by the letter n, typed in a title, becomes a real line break in the
        // drawn text.
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
            text.replace(at, 2, "\n");
        CPageViewData* data = AppData(page);
        status(CString("Updating ") + (data ? data->GetPageLabel() : CString()) + ". " + text.c_str());
        // A file the program did not make as this folder's menu page is replaced only when the user agrees.
        std::error_code ec;
        // The tests run left to right, so the question appears only for an existing file whose
        // name differs from the one the title gives now. With ec, a failed lookup counts as no
        // file instead of throwing.
        if (!made && std::filesystem::exists(NativeSeparators(path.str()), ec) &&
            fs::path(reference).filename().string() != MenuPageFileName(page->GetDisplayTitle(true)) &&
            CUiService::Instance().MessageBox(CString("The folder \"") + page->GetTitle().c_str() +
                                                  "\" already has the image\r\n" + path +
                                                  "\r\n\r\nReplace it with a menu page?",
                                              MB_YESNO | MB_ICONQUESTION) != IDYES)
            continue;
        if (!doc->CreateTextPageImage(NativeSeparators(path.str()).c_str(), width, height, R, 1, text.c_str(),
                                      textHeight, top))
            continue;  // the writer has said why; the page keeps its reference
        page->SetImageFile(reference, true);
        // Uses the same native path as the writer, and comes before ShowPage so that the page is
        // not shown from an image held for the old file.
        if (CDocEngine* engine = doc->GetEngine())
            if (CImageIO* io = engine->GetImageIO())
                io->DeleteImagePointerByName(NativeSeparators(path.str()).c_str());
        doc->MarkModified(true);
        if (page == doc->GetCurrentPage()) doc->ShowPage(page);
    }
    status("Menu page update is complete.");
    if (host) host->SetStatusProgress(-1);
}
