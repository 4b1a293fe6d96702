#pragma once

// IDD 930 "Make Secure Document": which pages, and the constraints their secured images carry.

#include "model/document/SecureImages.h"
#include "platform/ui/Dialog.h"

class CMakeSecureDocumentDlg : public CDialog {
public:
    enum : int {
        IDD = 930,
        IDC_SELECTED_PAGES = 1521,
        IDC_ALL_PAGES = 1520,
        IDC_BANNER = 1360,
        IDC_NO_PRINT = 1757,
        IDC_DELETE_ORIGINALS = 1218,
    };
    CMakeSecureDocumentDlg(CTW2Doc1* doc, QWidget* parent = nullptr);
    void OnBanner();
    void OnNoPrint();

    CTW2Doc1* m_pDoc;
    CSecureOptions m_options;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
};
