#pragma once

// The dialogs of inserting pages, documents, directories and folders: what to do with a file another page
// already uses, how a new document gets its location, the options of Open Directory, and the kept list
// of folder names.

#include <vector>

#include "platform/ui/Dialog.h"

class CTW2Doc1;
class CTreeViewPages;

class CDuplicateFileReferenceDlg : public CDialog {
public:
    static constexpr UINT IDD = 973;
    static constexpr int kMessage = 1610, kNewName = 591, kSubfolder = 592, kRename = 1852,
                         kNewSubfolder = 1853, kSkipFile = 1854, kSkipAll = 1855, kNameInUse = 1856,
                         kSubfolderInUse = 1857;
    CDuplicateFileReferenceDlg(CTW2Doc1* document, const CString& path, bool singleFile,
                               QWidget* parent = nullptr);

    bool m_bSingleFile;
    CTW2Doc1* m_pDocument;
    CString m_strPath;      // the inserted file
    CString m_strCopyPath;  // the copy made after OK with choice 0 or 1
    CString m_strMessage;
    CString m_strNewName;
    CString m_strSubfolder;
    int m_nChoice = -1;  // 0 rename, 1 new subfolder, 2 don't insert this file, 3 don't insert any

    // The copy each choice would make, and whether it is free (neither referenced nor on disk).
    CString TargetFor(int choice) const;
    bool IsTargetFree(int choice) const;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void Reevaluate();
};

class CProjectLocationMethodDlg : public CDialog {
public:
    static constexpr UINT IDD = 962;
    static constexpr int kProjectsDirectory = 1823, kFirstPageDirectory = 1476, kBrowse = 1484,
                         kProjectsName = 1821, kFirstPageName = 1822;
    explicit CProjectLocationMethodDlg(QWidget* parent = nullptr);

    CString m_strProjectsName;   // 1821, for the projects directory
    CString m_strFirstPageName;  // 1822, for the folder of the first inserted page
    int m_nMethod = -1;          // 0 projects directory, 1 folder of the first page, 2 browse

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void OnMethodChange();
};

class COpenDirectoryOptionsDlg : public CDialog {
public:
    static constexpr UINT IDD = 867;
    static constexpr int kNoMenuPages = 1592, kCreateMenuPages = 1593, kUseFile = 1594, kFile = 1595,
                         kBrowse = 1596, kOverwrite = 1573;
    explicit COpenDirectoryOptionsDlg(QWidget* parent = nullptr);

    bool m_bInitialized = false;
    int m_nMenuPages = 0;  // 0 none, 1 created, 2 the file for all of them
    CString m_strFile;
    bool m_bOverwrite = false;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void UpdateControls();
    void OnBrowse();
};

class CInsertFoldersFromListDlg : public CDialog {
public:
    static constexpr UINT IDD = 883;
    static constexpr int kSaveList = 350, kList = 1619, kAll = 1620, kSelected = 1621, kMenuPages = 1681,
                         kAddFolder = 592, kRemove = 1263, kEditTitle = 591;
    explicit CInsertFoldersFromListDlg(CTreeViewPages* tree, QWidget* parent = nullptr);

    // Asks whether to use the nine default names and writes them on Yes; true when they were written.
    static bool OfferDefaultList();
    // The names of "Folder List" from "Folder0" to "Count" - 1, empty ones left out.
    static std::vector<CString> ReadList();

    CTreeViewPages* m_pTree;
    int m_nScope = 0;  // 0 all, 1 the marked entries
    bool m_bMenuPages = false;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveList();
    void OnAddFolder();
    void OnRemove();
    void OnEditTitle();
};
