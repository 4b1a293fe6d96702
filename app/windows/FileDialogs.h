#pragma once

#include "platform/base/String.h"
#include "platform/ui/Types.h"

class CTW2Doc1;
class QWidget;
struct CFileDialogState;

// Flags of the framework's file dialog that the program uses.
enum : DWORD {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_EXPLORER = 0x80000,
};

// Controls of the file dialog that the program's dialogs read and write while it is up.
enum : int {
    IDC_FILE_NAME_LABEL = 1090,
    IDC_FILE_TYPE_COMBO = 1136,
    IDC_FILE_NAME_EDIT = 1152,
};

// The framework's file dialog on the UI service: a default extension added to a name typed without one,
// overwrite and file-exists checks by flag, and hooks for initialisation and for every change of type.
class CFileDialog {
public:
    CFileDialog(bool open, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                QWidget* parent = nullptr);
    virtual ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK or IDCANCEL.
    int DoModal();

    CString GetPathName() const { return m_strPathName; }
    CString GetFileName() const;   // name and extension
    CString GetFileExt() const;    // without the dot
    CString GetFileTitle() const;  // name without the extension
    bool IsOpenDialog() const { return m_bOpen; }
    const CString& GetDefaultExtension() const { return m_strDefaultExt; }
    const CString& GetFilter() const { return m_strFilter; }
    DWORD GetFlags() const { return m_dwFlags; }
    // 1-based, as the framework counts filter entries: the entry to select before, the chosen one after.
    int GetFilterIndex() const { return m_nFilterIndex; }
    void SetFilterIndex(int index) { m_nFilterIndex = index; }
    void SetTitle(const CString& title) { m_strTitle = title; }
    const CString& GetTitle() const { return m_strTitle; }

    // The controls, while the dialog is up (and in OnInitDialog): the type box's 0-based selection (-1
    // for none) and its text, and the texts of the name box and its label.
    int GetTypeSelection() const;
    CString GetTypeText() const;
    CString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const CString& text);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnTypeChange() {}
    // Whether the name box may hold a web address, taken as it stands.
    virtual bool AcceptsAddresses() const { return false; }

private:
    CString Complete(const CString& name) const;

    bool m_bOpen;
    CString m_strDefaultExt;  // without the dot
    CString m_strInitialName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CString m_strTitle;
    int m_nFilterIndex = 1;
    CString m_strPathName;
    CString m_strNameLabel;
    CFileDialogState* m_pState = nullptr;
};

// Opens documents, image files and batch files; the name box takes a web address as well.
class CTwdFileOpenDialog : public CFileDialog {
public:
    // The parent is ignored: the dialog has no parent window.
    CTwdFileOpenDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                       const char* filter, QWidget* parent = nullptr);

    static bool IsWebAddress(const CString& text);

protected:
    bool OnInitDialog() override;
    bool AcceptsAddresses() const override { return true; }
};

// The Save As dialog of a document: picking another file type gives the typed name that type's extension.
class CTW2FileDialog : public CFileDialog {
public:
    CTW2FileDialog(CTW2Doc1* document, bool open, const char* defaultExtension, const char* fileName,
                   DWORD flags, const char* filter, QWidget* parent = nullptr);

    CTW2Doc1* GetDocument() const { return m_pDocument; }
    // The extension of a Save As filter entry (0-based, in the order of the Save As filter).
    static const char* ExtensionForType(int index);

protected:
    bool OnInitDialog() override;
    void OnTypeChange() override;

private:
    CTW2Doc1* m_pDocument;  // not owned
};

// A file dialog that remembers the file type the user last picked, for its caller to store.
class CZembrixFileDialog : public CFileDialog {
public:
    CZembrixFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                       const char* filter, QWidget* parent = nullptr);

    const CString& GetTypeTextChosen() const { return m_strTypeText; }
    int GetTypeIndexChosen() const { return m_nTypeIndex; }

protected:
    void OnTypeChange() override;

private:
    CString m_strTypeText;
    int m_nTypeIndex = -1;
};
