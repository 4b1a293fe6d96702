#pragma once

// The small question dialogs of the page operations: a line of text, a question with two answers, and
// which pages an operation applies to. Each is run modally and read after it returns.

#include "platform/ui/Dialog.h"

class CEnterStringDlg : public CDialog {
public:
    static constexpr UINT IDD = 884;
    static constexpr int kEdit = 1292;
    static constexpr int kLabel = 1474;  // the caption again above the entry: a cut title bar still says it
    // A masked entry for the callers that ask for a password.
    CEnterStringDlg(const CString& initial, const CString& caption, QWidget* parent = nullptr,
                    bool masked = false);
    CString m_strText;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    CString m_strCaption;
    bool m_bMasked;
};

class CQuestionDlg : public CDialog {
public:
    static constexpr UINT IDD = 845;
    static constexpr int kQuestion = 1529;
    CQuestionDlg(const CString& question, const CString& okText, const CString& cancelText,
                 QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    CString m_strQuestion, m_strOk, m_strCancel;
};

class CApplyToPagesDlg : public CDialog {
public:
    static constexpr UINT IDD = 929;
    static constexpr int kLabel = 1474, kCurrentPage = 1751, kSelectedPages = 1449, kAllPages = 1086;
    explicit CApplyToPagesDlg(int selectedCount, QWidget* parent = nullptr);

    int m_nChoice;  // 0 current page, 1 selected pages, 2 all pages
    CString m_strLabel, m_strAllPages, m_strCurrentPage, m_strSelectedPages, m_strCaption;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    int m_nSelectedCount;
};
