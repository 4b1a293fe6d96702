#pragma once

#include "platform/base/String.h"

// The values of "Publish Document", as "FTP Options" keeps them (the password in the secret store).
struct CPublishSettings {
    CString server;  // name or address, optionally ":port"
    int port = 21;
    CString userName;
    CString password;
    CString rootDirectory;
    CString url;
    bool passive = false;
    bool openUrl = false;
};

// What zipping, unzipping and publishing ask of the program around the document: the application's busy
// and cancel flags, the dialogs of packaging, and the desktop. The frame installs one; without it the
// document zips and unzips on its own, asks nothing and cannot be cancelled.
class IPackagingHost {
public:
    virtual ~IPackagingHost() = default;

    // The application's busy flag: while it is set, closing the main window only asks for a cancel.
    virtual void SetBusy(bool on) = 0;
    virtual bool IsCancelRequested() const = 0;
    virtual void ClearCancel() = 0;
    // Lets the waiting window events run during long work on the user-interface thread.
    virtual void PumpEvents() = 0;

    // "Zip Zembrix Document": the zip file name and the pages to zip (0 index only, 1 selected pages,
    // 2 all pages) come in as proposed and go out as chosen; false for Cancel.
    virtual bool AskZipDocument(int selectedCount, CString& zipFile, int& whichPages) = 0;
    // "Destination Directory" with its message: the folder comes in as proposed and goes out as chosen;
    // false for Cancel.
    virtual bool AskDestinationDirectory(const CString& message, CString& directory) = 0;
    // The user's desktop folder.
    virtual CString GetDesktopFolder() const = 0;

    // "Publish Document" for the document's path: the settings come in as stored and go out as confirmed;
    // false for Cancel.
    virtual bool AskPublish(const CString& /*documentPath*/, CPublishSettings& /*settings*/) { return false; }
    // Hands a web address to the desktop's browser.
    virtual void OpenAddress(const CString& /*url*/) {}
    // A certificate file to trust for FTP over TLS instead of the system's (tests); empty: the system's.
    virtual CString GetFtpCertificates() const { return CString(); }
};

IPackagingHost* GetPackagingHost();
void SetPackagingHost(IPackagingHost* host);
