/*
 * Edits layer attributes in two ways. ShowLayerAttributes settles on one layer, opens a sheet with
 * a tab for each layer in a window around it, and after OK synchronizes and repaints.
 * CSetAllLayerAttributesDlg instead writes two flags straight into the layers of one page or of
 * the whole document, with a third check state that leaves a flag alone. Its caller sets
 * m_pDocument before the dialog runs.
 */
#include "markup/LayerAttributeSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "markup/LayerAttributes.h"
#include "markup/LayerRules.h"
#include "markup/LayerSync.h"
#include "markup/ListViewLayers.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiService.h"

bool ShowLayerAttributes(CListViewLayers& pane, int row) {
    CTW2Doc1* doc = pane.GetDocument();
    CPageNode* page = pane.CurrentPage();
    if (!doc || !page) return false;
    CPageItem* requested = nullptr;
    if (row >= 0) {
        requested = pane.ItemAt(row);
    } else {
        // An active layer with a password is not opened this way; the request then falls through
        // to adding a new layer.
        CLayer* active = page->GetActiveLayer();
        if (active && !active->HasPassword()) requested = active;
    }
    if (!requested) requested = pane.AddLayer(false);
    if (!requested) return false;

    // Read after AddLayer, so that a layer just added is in the list.
    const std::vector<CLayer*> layers = UserLayersOf(page);
    const auto at = std::find(layers.begin(), layers.end(), requested);
    const int index = at == layers.end() ? 0 : int(at - layers.begin());
    const CLayerWindow shown = LayerSheetWindow(int(layers.size()), index);
    CPropertySheet sheet("Layer Attributes", IDD_LAYER_ATTRIBUTE_SHEET);
    sheet.setObjectName("layerAttributeSheet");
    // Tabs cover only the window, so a layer's tab number is its index less the window's start:
    // index 12 in a window from 10 is tab 2.
    for (int i = 0; i < shown.count; ++i)
        sheet.AddPage(new CLayerAttributes(layers[size_t(shown.first + i)], doc, &pane));
    if (at != layers.end()) sheet.SetActivePage(index - shown.first);
    if (CUiService::Instance().RunModal(sheet) != IDOK) return false;
    if (GetProfileInt("Synchronize Layers", "Auto", 0) != 0) SynchronizeAllLayers(doc);
    pane.Repaint();
    return true;
}

namespace {
// The position is the value of m_nPages.
constexpr int kPageIds[2] = {CSetAllLayerAttributesDlg::kCurrentPage, CSetAllLayerAttributesDlg::kAllPages};
}

bool CSetAllLayerAttributesDlg::OnInitDialog() {
    // Without a document there is nothing to change, so the dialog cancels itself before building
    // controls.
    if (!m_pDocument) {
        EndDialog(IDCANCEL);
        return false;
    }
    setWindowTitle("Set All Layer Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Pages", this);
    auto* inner = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    const char* texts[2] = {"Current Page", "All Pages"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(texts[i], box);
        group->addButton(radio);
        inner->addWidget(RegisterControl(kPageIds[i], radio));
    }
    layout->addWidget(box);
    for (auto [id, text] :
         {std::pair<int, const char*>{kUseAttributes, "Use Layer Attributes ( else use default attributes )"},
          {kSaveAttributes, "Save Attributes When Saving Document"}}) {
        auto* check = new QCheckBox(text, this);
        // The third state stands for "leave unchanged" and is what both boxes show by default.
        check->setTristate(true);
        layout->addWidget(RegisterControl(id, check));
    }
    layout->addLayout(MakeOkCancelRow());
    UpdateData(false);
    return true;
}

// The check states are stored as they are: 0 unchecked, 1 checked, 2 indeterminate.
bool CSetAllLayerAttributesDlg::UpdateData(bool save) {
    if (save) {
        m_nPages = IsDlgButtonChecked(kAllPages) == BST_CHECKED ? 1 : 0;
        m_nUse = IsDlgButtonChecked(kUseAttributes);
        m_nSave = IsDlgButtonChecked(kSaveAttributes);
    } else {
        for (int i = 0; i < 2; ++i) CheckDlgButton(kPageIds[i], m_nPages == i ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kUseAttributes, m_nUse);
        CheckDlgButton(kSaveAttributes, m_nSave);
    }
    return true;
}

void CSetAllLayerAttributesDlg::OnOK() {
    // The boxes must be read first, since the choice of pages and both flags below come from the
    // members.
    UpdateData(true);
    std::vector<CPageNode*> pages;
    if (m_nPages == 0) {
        // With no current page the list stays empty, and OK just closes the dialog.
        if (CPageNode* page = m_pDocument->GetCurrentPage()) pages.push_back(page);
    } else {
        CPageIterator it(m_pDocument->GetDocumentModel());
        for (CPageNode* page = it.Current(); page; page = it.Next().Current()) pages.push_back(page);
    }
    bool changed = false;
    for (CPageNode* page : pages)
        for (const auto& item : page->GetItems()) {
            // The kind test is what makes the static_cast below valid, as a page's items are not
            // all layers.
            if (item->GetKind() != kLayerItem) continue;
            auto* layer = static_cast<CLayer*>(item.get());
            if (m_nSave != BST_INDETERMINATE) {
                // Compared before the flag is written; afterwards the two would agree and no
                // change would be noticed.
                changed |= layer->GetFlagAttribute(kAttrSaveAttributes) != (m_nSave == BST_CHECKED);
                layer->SetFlagAttribute(kAttrSaveAttributes, m_nSave == BST_CHECKED);
            }
            if (m_nUse != BST_INDETERMINATE) {
                changed |= layer->GetFlagAttribute(kAttrUseLayerAttributes) != (m_nUse == BST_CHECKED);
                layer->SetFlagAttribute(kAttrUseLayerAttributes, m_nUse == BST_CHECKED);
            }
        }
    // The flags are saved with the document, so a change is one to save.
    if (changed) m_pDocument->MarkModified(true);
    CDialog::OnOK();
}
