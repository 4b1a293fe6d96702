#pragma once

// File > Print Thumbnails: which pages, the paper's orientation and the rows and columns of pages on a
// sheet (1 to 20 each).

#include "platform/ui/Dialog.h"

class CPrintThumbnailsDlg : public CDialog {
public:
    enum { IDD = 839 };
    enum : int {
        kAll = 1382,
        kSelected = 1390,
        kPortrait = 1456,
        kLandscape = 1457,
        kRows = 1510,
        kColumns = 1512
    };
    explicit CPrintThumbnailsDlg(QWidget* parent = nullptr);

    bool SelectedOnly() const { return m_bSelected; }
    bool Landscape() const { return m_bLandscape; }
    int Rows() const { return m_nRows; }
    int Columns() const { return m_nColumns; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool m_bSelected = false, m_bLandscape = false;
    int m_nRows = 2, m_nColumns = 2;
};
