#pragma once

// "Edit Symbol": one entry of the counting symbol list, its symbol text (at most five characters) and its
// description, with the symbol shown in the symbol face.

#include "platform/ui/Dialog.h"

class CEditSymbolDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 674 };
    enum Control { kSymbol = 591, kFontName = 1261, kAppearance = 1265, kDescription = 1257 };
    static constexpr int kMaxSymbolLength = 5;

    explicit CEditSymbolDlg(QWidget* parent = nullptr);

    CString m_strSymbol;
    CString m_strDescription;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void OnSymbolTyped();
};
