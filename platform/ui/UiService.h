#pragma once

#include <memory>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CDialog;
class QWidget;

// What the program asks of the user, all in one place: message boxes, file and folder choices and modal
// dialogs. Tests install an answerer in its place, so nothing is ever shown and every question is recorded.
class IUiAnswerer {
public:
    virtual ~IUiAnswerer() = default;
    virtual int OnMessageBox(const CString& text, const CString& caption, UINT type) = 0;
    virtual int OnModalDialog(CDialog& dialog) = 0;
    // The chosen path, or empty for Cancel.
    virtual CString OnFileDialog(bool open, const CString& title, const CString& filter,
                                 const CString& initial) = 0;
    virtual CString OnFolderDialog(const CString& title, const CString& initial) = 0;
    virtual void OnBeep() {}
};

class CUiService {
public:
    static CUiService& Instance();

    static constexpr const char* kCaption = "Zembrix 6";

    // The answerer stays installed until the returned guard (or an explicit Install(nullptr)) ends it.
    void InstallAnswerer(IUiAnswerer* answerer) { m_answerer = answerer; }
    IUiAnswerer* Answerer() const { return m_answerer; }

    int MessageBox(const CString& text, UINT type = MB_OK | MB_ICONEXCLAMATION,
                   const CString& caption = kCaption);
    int RunModal(CDialog& dialog);
    // Filters in the framework's form: "Name|*.a; *.b|Other|*.c||".
    CString GetOpenFileName(const CString& title, const CString& filter, const CString& initial = CString());
    CString GetSaveFileName(const CString& title, const CString& filter, const CString& initial = CString());
    CString BrowseForFolder(const CString& title, const CString& initial = CString());
    void WarningTone();

    void SetDialogParent(QWidget* parent) { m_parent = parent; }
    QWidget* DialogParent() const { return m_parent; }

private:
    IUiAnswerer* m_answerer = nullptr;
    QWidget* m_parent = nullptr;
};

// The framework's message box: caption "Zembrix 6", an exclamation and its tone unless the type names an
// icon.
int AfxMessageBox(const CString& text, UINT type = MB_OK);

// Turns a filter in the framework's form into Qt's ("Name (*.a *.b);;Other (*.c)").
CString QtFilterFromFrameworkFilter(const CString& filter);
