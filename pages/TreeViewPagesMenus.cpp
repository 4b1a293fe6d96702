// Hotspot menus of the page tree: the command and the batch form make one undoable run of menus over the
// chosen folders.
#include "markup/CreateHotspotMenusDlg.h"
#include "markup/HotspotMenus.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/UiService.h"

namespace {

class CDocumentMenuHost : public IHotspotMenuHost {
public:
    explicit CDocumentMenuHost(CTW2Doc1& doc) : m_doc(doc) {}
    bool IsPageShown(CPageNode* page) override { return m_doc.IsPageShownInActiveView(page); }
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
    CEntity* NewHotspot(CPageNode* page, const CEntity& sample) override {
        CEntity* e = m_doc.NewEntity(sample.GetType(), page->GetHotspotsLayer());
        if (e) CopySampleStyle(*e, sample);
        return e;
    }
    void LayOut(CEntity* e) override {
        if (m_doc.GetView()) m_doc.GetView()->LayOutText(e);
    }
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
    dlg.m_pSample = sample;
    if (dlg.Run() == IDOK) {
        doc->m_nPagesChanged = 1;
        doc->MarkModified(true);
        CPageTreeItem* start = startItem;
        if (!start && batch && m_items.Root() && !m_items.Root()->children.empty())
            start = m_items.Root()->children.front().get();
        if (!start) start = m_selection.GetFirstSelectedItem();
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
        doc->BeginUndoGroup();
        CDocumentMenuHost host(*doc);
        for (CPageTreeItem* item : items)
            if (item->node) BuildHotspotMenu(item->node, item->node, dlg.m_options, style, host);
        if (IDocumentHost* h = GetDocumentHost()) h->SetStatusText("", 0, 256);
    }
    if (sample) sample->Delete();
    doc->EndUndoGroup();
    if (doc->GetView()) doc->GetView()->Repaint();
}
