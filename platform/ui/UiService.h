#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CDialog;
class QWidget;

// The live controls of a file dialog while it is up: the file type box (its 0-based selection, -1 for
// none, and the text of that entry) and the file name box.
struct CFileDialogState {
    int typeIndex = -1;
    CString typeText;
    CString fileName;
    // Every file chosen in a dialog that lets several be chosen, in the dialog's order (the first is also
    // fileName).
    std::vector<CString> fileNames;
};

// One file question in full, as the program's file dialogs put it.
struct CFileDialogRequest {
    bool open = true;
    CString title;
    CString filter;     // the framework's form: "Name|*.a; *.b|Other|*.c||"
    CString initial;    // initial file name
    int typeIndex = 0;  // the type entry selected at first, 0-based
    CString nameLabel;  // text of the file name label; empty keeps the standard one
    // Runs whenever the user picks another file type, after the state has the new selection; it may
    // rewrite the file name box.
    std::function<void(CFileDialogState&)> onTypeChange;
    // Several existing files may be chosen at once (open dialogs only).
    bool multiSelect = false;
};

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
    // The full file question: fills the state as the user leaves it; false for Cancel. The default asks
    // OnFileDialog for the name and leaves the file type as it was.
    virtual bool OnFileDialogEx(const CFileDialogRequest& request, CFileDialogState& state);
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
    // The full file question; `state` comes back as the user left the dialog. False for Cancel.
    bool RunFileDialog(const CFileDialogRequest& request, CFileDialogState& state);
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
// The entry names of a filter in the framework's form, in order ("Name|*.a|Other|*.c||" gives Name, Other).
CStringArray FilterEntryNames(const CString& filter);
