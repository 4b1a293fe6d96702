#pragma once

#include "platform/ui/Dialog.h"

// "Synchronize Layers": which pages and which of their layers take their layers' attributes.
class CSynchronizeLayersDlg : public CDialog {
public:
    static constexpr UINT IDD = 874;
    static constexpr int kCurrentPage = 1546, kSelectedPages = 1549, kAllPages = 1520;
    static constexpr int kCurrentLayer = 1547, kSelectedLayers = 1548, kAllLayers = 1521;
    explicit CSynchronizeLayersDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    int m_nPages = 0;   // 0 current page, 1 selected pages, 2 all pages
    int m_nLayers = 0;  // 0 current layer, 1 selected layers, 2 all layers

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
};
