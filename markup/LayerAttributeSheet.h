#pragma once

// The layer attribute sheet and the set-all dialog: editing the attributes of the current page's layers one
// tab each, or switching two of their flags for the whole page or the whole document at once.

#include "platform/ui/Dialog.h"

class CListViewLayers;
class CTW2Doc1;

// The sheet's own id (it has no dialog template).
constexpr UINT IDD_LAYER_ATTRIBUTE_SHEET = 65011;

// Runs the sheet for the document's current page, opened on the layer of the row (-1: the active layer).
// Without a usable layer a new one is added first. True when the sheet ended with OK.
bool ShowLayerAttributes(CListViewLayers& pane, int row);

// "Set All Layer Attributes": "Use Layer Attributes" and "Save Attributes When Saving Document", each on,
// off or left unchanged, for every layer of the current page or of every page.
class CSetAllLayerAttributesDlg : public CDialog {
public:
    static constexpr UINT IDD = 873;
    static constexpr int kCurrentPage = 1546, kAllPages = 1520, kUseAttributes = 1598, kSaveAttributes = 1599;
    explicit CSetAllLayerAttributesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    CTW2Doc1* m_pDocument = nullptr;
    int m_nPages = 0;  // 0 current page, 1 all pages
    int m_nUse = 2;    // 0 off, 1 on, 2 unchanged
    int m_nSave = 2;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
};
