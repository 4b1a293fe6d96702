#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CPageNode;
class CTW2Doc1;
class QListWidget;

enum : UINT { IDD_UNPROTECT_PAGES = 910 };
enum : int {
    IDC_UNPROTECT_ALL_FROM_ALL = 1688,
    IDC_UNPROTECT_ALL_FROM_SELECTED = 1689,
    IDC_UNPROTECT_SELECTED_FROM_ALL = 1690,
    IDC_UNPROTECT_SELECTED_FROM_SELECTED = 1691,
    IDC_UNPROTECT_LIST_LABEL = 1693,
    IDC_UNPROTECT_LIST = 1259,
};

// A password the user may remove: one that opens pages for this user (remembered or given in this run).
// The list shows the pages it protects, never the password.
struct CRemovablePassword {
    std::string password;
    std::string label;
};

// The distinct passwords of these pages that the user has given, each labelled by the pages holding it.
std::vector<CRemovablePassword> CollectRemovablePasswords(CTW2Doc1& doc,
                                                          const std::vector<CPageNode*>& pages);
// Removes every password from each page the user has unlocked (null `passwords`), or only the listed
// passwords; locked pages keep theirs. Returns the number of protected pages left as they were.
int RemovePagePasswords(CTW2Doc1& doc, const std::vector<CPageNode*>& pages,
                        const std::vector<std::string>* passwords);

// "Unprotect Pages": removes page passwords from all or the selected pages. All changes are its own.
class CUnprotectPagesDlg : public CDialog {
public:
    CUnprotectPagesDlg(CTW2Doc1* document, QWidget* parent = nullptr);

    // The pages selected in the page tree. The tree pane does not report its selection to the document
    // yet, so the command that opens the dialog hands it in; without it no page counts as selected.
    void SetSelectedPages(std::vector<CPageNode*> pages) { m_selected = std::move(pages); }
    int GetChoice() const { return m_nChoice; }
    // Protected pages that the last OK left alone because their passwords were never given.
    int GetKeptPageCount() const { return m_nKept; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int ChoiceFromButtons() const;
    void OnChoice(int choice);
    void UpdateOkButton(int choice);
    std::vector<CPageNode*> AllPages() const;
    QListWidget* List() const;

    CTW2Doc1* m_pDocument;
    int m_nChoice = -1;
    int m_nKept = 0;
    std::vector<CPageNode*> m_selected;
    std::vector<CRemovablePassword> m_entries;  // behind the list items, by item data
};
