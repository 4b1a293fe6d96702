#pragma once

#include "platform/ui/Dialog.h"

class CPageNode;

enum : UINT { IDD_ENTER_PASSWORD = 880 };
enum : int { IDC_PASSWORD_PROMPT = 1474, IDC_PASSWORD_ENTRY = 1203 };

// "Enter Password": a masked entry. Without a page, OK is enabled only while the entry is the expected
// password (any entry when that is empty). With a page, OK takes any entry that is not empty, so that a wrong
// password gets its answer ("Incorrect page password") from the caller instead of a button that never wakes.
class CEnterPasswordDlg : public CDialog {
public:
    CEnterPasswordDlg(const CString& expected, CPageNode* page, QWidget* parent = nullptr);

    // The two-line prompt above the entry; set before the dialog runs.
    void SetPrompt(const CString& prompt) { m_strPrompt = prompt; }
    const CString& GetPrompt() const { return m_strPrompt; }
    // The entry as it stood when OK ended the dialog.
    const CString& GetEnteredText() const { return m_strEntered; }

    // Whether the entry opens what is asked for, exact and with case.
    bool Accepts(const CString& entry) const;
    // The rule that enables OK.
    bool EnablesOk(const CString& entry) const;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void OnEntryChanged();

    CString m_strExpected;
    CPageNode* m_pPage;
    CString m_strPrompt;
    CString m_strEntered;
};
