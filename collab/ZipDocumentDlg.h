#pragma once

#include "platform/ui/Dialog.h"

// "Zip Zembrix Document": the zip file's name and which pages go into it. The caller fills the members
// before DoModal and reads them after OK.
class CZipDocumentDlg : public CDialog {
public:
    static constexpr UINT IDD = 944;
    static constexpr int kZipFile = 1781, kBrowse = 1686;
    static constexpr int kIndexOnly = 1780, kSelectedPages = 1449, kAllPages = 1086;
    static constexpr const char* kFilter = "Zip files|*.zip|All files (*.*)|*.*||";

    CZipDocumentDlg(int selectedCount, QWidget* parent = nullptr);

    int m_nWhichPages = -1;  // 0 index only, 1 selected pages, 2 all pages
    CString m_strZipFile;
    int m_nSelectedCount = 0;

    // The name a browsed file gives the zip: its folder and name with ".zip".
    static CString AsZipName(const CString& chosen);

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void OnBrowse();
};
