// One print scale for many pages, and the colour layers command.
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

namespace {
enum : UINT { ID_EDIT_COLOR_LAYERS = 34030 };
}  // namespace

std::function<void(CTW2Doc1&, CPageNode*)>& CTW2Doc1::ColorLayersDialog() {
    static std::function<void(CTW2Doc1&, CPageNode*)> dialog;
    return dialog;
}

void CTW2Doc1::ApplyPrintScaleToAllPages(double scale, bool selectedOnly) {
    IDocumentHost* host = GetDocumentHost();
    std::vector<CPageNode*> pages;
    if (selectedOnly) {
        if (auto* selection = dynamic_cast<IPageTreeSelection*>(m_pPageTree))
            selection->GetSelectedPages(pages);
    } else {
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    }
    CPageNode* current = m_pCurrentPage;
    const int n = static_cast<int>(pages.size());
    bool showedOthers = false;
    for (int k = 1; k <= n; ++k) {
        CPageNode* page = pages[static_cast<size_t>(k - 1)];
        if (page == current && scale != 0) continue;
        ShowStatusMessage("Setting print scale on page %d of %d.", k, n);
        if (host) host->SetStatusProgress(k * 100 / n);
        CPageViewData* data = AppData(page);
        if (!data) continue;
        // The print area is laid out from the page's image: one not loaded yet is shown first.
        if (!data->GetImagePointer()) {
            ShowPage(page);
            showedOthers = showedOthers || page != current;
        }
        // Only the old print area goes: a banner on the layer is the user's.
        if (CEntity* area = page->GetPrintAreaEntity()) area->Delete();
        data->UpdatePrintArea(false, scale == 0 ? -1.0 : scale);
        if (scale != 0) {
            data->SetPrintScale(scale);
            data->UpdatePrintArea(false, scale);
        }
    }
    if (host) host->SetStatusProgress(-1);
    if (current && showedOthers) ShowPage(current);
}

void CTW2Doc1::OnColorLayers() {
    if (!m_pCurrentPage || !IsCurrentPageShown()) return;
    if (ColorLayersDialog()) {
        ColorLayersDialog()(*this, m_pCurrentPage);
        return;
    }
    ShowStatusMessage("%s", "The Color Layers dialog is not available yet.");
}

void CTW2Doc1::RegisterPrintScaleCommands() {
    OnCommand(ID_EDIT_COLOR_LAYERS, [this] { OnColorLayers(); });
    OnUpdateCommand(ID_EDIT_COLOR_LAYERS,
                    [this](CCmdUI* ui) { ui->Enable(m_pCurrentPage && IsCurrentPageShown()); });
}
