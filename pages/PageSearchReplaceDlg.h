#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CTW2Doc1;
class CTreeViewPages;
class QComboBox;

// "Page Description Search and Replace": replaces a text in the titles of all pages or of the selected
// ones, with a remembered history of the texts searched for and put in their place.
class CPageSearchReplaceDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 826;
    enum : int {
        kFind = 1498,
        kReplace = 1499,
        kAllPages = 1500,
        kSelectedPages = 1501,
        kCopyFileName = 1503,
        kReplaceButton = 3
    };
    CPageSearchReplaceDlg(CTW2Doc1* document, CTreeViewPages* tree, QWidget* parent = nullptr);

    // Reads the controls, keeps the histories and replaces; returns the pages changed. fromReplace: the
    // "Replace" button (which reports a text found nowhere).
    int ApplySearchReplace(bool fromReplace);

    CString m_strFind, m_strReplace;
    int m_nWhichPages = 0;
    bool m_bCopyFileName = true;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CTW2Doc1* m_pDocument;
    CTreeViewPages* m_pTree;
    QComboBox* m_pFind = nullptr;
    QComboBox* m_pReplace = nullptr;
};
