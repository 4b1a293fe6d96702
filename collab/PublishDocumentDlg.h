#pragma once

#include "model/document/PackagingHost.h"
#include "platform/ui/Dialog.h"

// "Publish Document": the FTP server, the login, the root directory on the server and the web address
// the document is opened from. OK needs a server, a user name and a password.
class CPublishDocumentDlg : public CDialog {
public:
    static constexpr UINT IDD = 906;
    static constexpr int kServer = 1685, kPort = 276, kPassive = 1768, kUserName = 1505, kPassword = 1203,
                         kRootDir = 1507, kUrl = 1207, kOpenUrl = 1769;

    CPublishDocumentDlg(const CString& documentPath, QWidget* parent = nullptr);

    CPublishSettings m_settings;  // filled by the caller, read after OK

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void OnChange();

    CString m_strDocumentPath;
    bool m_bFilling = false;
};
