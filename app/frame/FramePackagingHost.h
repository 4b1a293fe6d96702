#pragma once

#include "model/document/PackagingHost.h"

// Zipping and publishing as the main program serves them: the application's busy and cancel flags, the
// dialogs of collab/ and the desktop folder.
class CFramePackagingHost : public IPackagingHost {
public:
    CFramePackagingHost();
    ~CFramePackagingHost() override;

    void SetBusy(bool on) override;
    bool IsCancelRequested() const override;
    void ClearCancel() override;
    void PumpEvents() override;
    bool AskZipDocument(int selectedCount, CString& zipFile, int& whichPages) override;
    bool AskDestinationDirectory(const CString& message, CString& directory) override;
    CString GetDesktopFolder() const override;
    bool AskPublish(const CString& documentPath, CPublishSettings& settings) override;
    void OpenAddress(const CString& url) override;
    CString GetFtpCertificates() const override { return m_strCertificates; }
    // A certificate file to trust for FTP over TLS in place of the system's (tests' own servers).
    void SetFtpCertificates(const CString& path) { m_strCertificates = path; }

private:
    CString m_strCertificates;
};
