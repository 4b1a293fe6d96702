/*
 * Serves zipping and publishing from the main program by registering itself as the packaging host
 * for as long as it lives. Busy and cancel states are kept in the application object, so long work
 * calls PumpEvents to let a close request arrive and then reads IsCancelRequested. The Ask methods
 * run modal dialogs and write the caller's values back only on OK.
 */
#include "app/frame/FramePackagingHost.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "app/frame/DesktopLauncher.h"
#include "app/startup/Tarnwell2App.h"
#include "collab/PublishDocumentDlg.h"
#include "collab/ZipDocumentDlg.h"
#include "pages/UtilityDialogs.h"

CFramePackagingHost::CFramePackagingHost() {
    SetPackagingHost(this);
}

CFramePackagingHost::~CFramePackagingHost() {
    // Clears the registration only while it still points here, so a host registered later stays in
    // place.
    if (GetPackagingHost() == this) SetPackagingHost(nullptr);
}

void CFramePackagingHost::SetBusy(bool on) {
    if (CTarnwell2App* app = GetApp()) app->SetBusy(on);
}

bool CFramePackagingHost::IsCancelRequested() const {
    const CTarnwell2App* app = GetApp();
    // Without an application object the answer is false, so work simply runs on.
    return app && app->IsCancelRequested();
}

void CFramePackagingHost::ClearCancel() {
    if (CTarnwell2App* app = GetApp()) app->ClearCancel();
}

void CFramePackagingHost::PumpEvents() {
    // Closing the main window arrives here while the work blocks the user-interface thread.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Both references go in as the dialog's starting values; a cancelled dialog leaves them unchanged.
bool CFramePackagingHost::AskZipDocument(int selectedCount, CString& zipFile, int& whichPages) {
    CZipDocumentDlg dialog(selectedCount);
    dialog.m_strZipFile = zipFile;
    dialog.m_nWhichPages = whichPages;
    if (dialog.DoModal() != IDOK) return false;
    zipFile = dialog.m_strZipFile;
    whichPages = dialog.m_nWhichPages;
    return true;
}

bool CFramePackagingHost::AskDestinationDirectory(const CString& message, CString& directory) {
    CDestinationDirectoryDlg dialog(directory);
    dialog.m_strMessage = message;
    if (dialog.DoModal() != IDOK) return false;
    directory = dialog.m_strDirectory;
    return true;
}

CString CFramePackagingHost::GetDesktopFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

bool CFramePackagingHost::AskPublish(const CString& documentPath, CPublishSettings& settings) {
    CPublishDocumentDlg dialog(documentPath);
    dialog.m_settings = settings;
    if (dialog.DoModal() != IDOK) return false;
    settings = dialog.m_settings;
    return true;
}

void CFramePackagingHost::OpenAddress(const CString& url) {
    // An address that IsOpenableAddress refuses is dropped, and the caller gets no result.
    if (IsOpenableAddress(url)) DesktopLauncher().OpenUrl(url);
}
