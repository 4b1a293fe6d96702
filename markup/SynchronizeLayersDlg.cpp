/*
 * Asks for a range of pages and a range of layers with two sets of three radio buttons. The
 * choices live in m_nPages and m_nLayers as positions in the id tables, and UpdateData moves them
 * between members and buttons in both directions. A caller may preset them before the dialog opens
 * and reads them after OK.
 */
#include "markup/SynchronizeLayersDlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

namespace {
// The order is fixed: a button's position in its table is the value stored in the member.
constexpr int kPageIds[3] = {CSynchronizeLayersDlg::kCurrentPage, CSynchronizeLayersDlg::kSelectedPages,
                             CSynchronizeLayersDlg::kAllPages};
constexpr int kLayerIds[3] = {CSynchronizeLayersDlg::kCurrentLayer, CSynchronizeLayersDlg::kSelectedLayers,
                              CSynchronizeLayersDlg::kAllLayers};
}  // namespace

bool CSynchronizeLayersDlg::OnInitDialog() {
    setWindowTitle("Synchronize Layers");
    auto* layout = new QVBoxLayout(this);
    auto group = [this, layout](const char* title, const int* ids, const char* const* texts) {
        auto* box = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(box);
        // Each box has its own button group, so choosing a page range leaves the layer range
        // alone.
        auto* buttons = new QButtonGroup(box);
        for (int i = 0; i < 3; ++i) {
            auto* radio = new QRadioButton(texts[i], box);
            buttons->addButton(radio);
            inner->addWidget(RegisterControl(ids[i], radio));
        }
        layout->addWidget(box);
    };
    static const char* const kPageTexts[3] = {"Current Page", "Selected Pages", "All Pages"};
    static const char* const kLayerTexts[3] = {"Current Layer", "Selected Layers", "All Layers"};
    group("Pages", kPageIds, kPageTexts);
    group("Layers", kLayerIds, kLayerTexts);
    layout->addLayout(MakeOkCancelRow());
    // Has to follow the creation of the buttons, which it checks by id.
    UpdateData(false);
    return true;
}

bool CSynchronizeLayersDlg::UpdateData(bool save) {
    for (auto [member, ids] : {std::pair<int*, const int*>{&m_nPages, kPageIds}, {&m_nLayers, kLayerIds}}) {
        for (int i = 0; i < 3; ++i) {
            if (save) {
                // With no button checked, the member keeps its earlier value.
                if (IsDlgButtonChecked(ids[i]) == BST_CHECKED) *member = i;
            } else {
                CheckDlgButton(ids[i], *member == i ? BST_CHECKED : BST_UNCHECKED);
            }
        }
    }
    return true;
}

void CSynchronizeLayersDlg::OnOK() {
    // Reads the buttons before the base class ends the dialog; OnCancel isn't overridden, so
    // cancelling doesn't pass through here.
    UpdateData(true);
    CDialog::OnOK();
}
