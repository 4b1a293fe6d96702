#pragma once

#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Dialog.h"

class QPrinter;

// Shows a report or a list and lets the user edit it, print it or put it on the clipboard.
class CInformationDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 857;
    enum { IDC_INFO_TEXT = 1552, IDC_INFO_PRINT = 1549, IDC_INFO_COPY = 1550, IDC_INFO_ADD = 1551 };
    static constexpr const char* kAddSeparator = "\n-- -- -- -- -- -- -- --\n";

    explicit CInformationDlg(const CString& text = CString(), QWidget* parent = nullptr);

    void SetText(const CString& text);
    const CString& GetText() const { return m_strText; }

    // The printed lines: the text split at every line break, empty lines left out.
    static std::vector<CString> PrintLines(const CString& text);
    // Prints every line, over as many pages as it takes; asks for a printer when none is given. The dialog
    // then closes, printed or not.
    void OnPrint(QPrinter* printer = nullptr);
    void OnCopy();
    void OnAdd();
    // Pages used by the last print.
    int GetPrintedPages() const { return m_nPrintedPages; }

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save = true) override;

private:
    CString m_strText;
    int m_nPrintedPages = 0;
};
