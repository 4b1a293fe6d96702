#pragma once

#include "platform/ui/Dialog.h"

class CListViewLayers;
class CTW2Doc1;
class QListWidget;

// "Layer Templates": lists the saved templates, restores the chosen ones as new layers on the current page,
// the selected pages or every page, and deletes them.
class CLayerTemplatesDlg : public CDialog {
public:
    static constexpr UINT IDD = 871;
    static constexpr int kList = 1603, kSelectAll = 1606, kSelectNone = 1607, kCurrentPage = 1546,
                         kSelectedPages = 1521, kAllPages = 1520, kRestore = 1604, kDelete = 590;
    explicit CLayerTemplatesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    CTW2Doc1* m_pDocument = nullptr;
    CListViewLayers* m_pPane = nullptr;

    void FillTemplateList();
    // The number of layers added.
    int RestoreTemplates(int scope);
    void DeleteSelected();
    int Scope() const;

protected:
    bool OnInitDialog() override;

private:
    QListWidget* m_pList = nullptr;
};
