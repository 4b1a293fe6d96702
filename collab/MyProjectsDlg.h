#pragma once

#include <functional>
#include <map>

#include "collab/MyProjects.h"
#include "platform/ui/Dialog.h"

// "My Zembrix Projects": the projects below the projects root; opens or renames one.
class CMyProjectsDlg : public CDialog {
public:
    static constexpr UINT IDD = 961;
    static constexpr int kRoot = 1824, kList = 1266, kOpen = 3, kRename = 591, kDelete = 590;

    explicit CMyProjectsDlg(const CString& root, QWidget* parent = nullptr);

    CString m_strDocPath;  // after IDOK: the document to open
    // The application's open document: its path, and how it takes a new one.
    std::function<CString()> openDocumentPath;
    std::function<void(const CString&)> setOpenDocumentPath;

    void RefreshProjectList();
    int GetSelection() const;

protected:
    bool OnInitDialog() override;

private:
    void OnSelChange();
    void OnOpenProject();
    void OnRenameProject();
    void SelectStartingWith(const CString& prefix);

    CString m_strRoot;
    std::map<std::string, std::string> m_mapProjects;
};
