#pragma once

#include "platform/ui/Dialog.h"

// The message with a "Don't show this message again." box: OK alone (kind 0) or YES and NO.
class CMessageDlg : public CDialog {
public:
    CMessageDlg(const CString& text, int kind, QWidget* parent = nullptr);

    bool IsDontShowChecked() const { return m_bDontShow; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void TakeCheck();
    CString m_strText;
    int m_nKind;
    bool m_bDontShow = false;
};
