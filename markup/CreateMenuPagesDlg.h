#pragma once

#include "platform/ui/Dialog.h"

// "Create Menu Pages": the size, resolution, title height and top margin of generated menu pages.
class CCreateMenuPagesDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 903;
    enum : int {
        kPageWidth = 1677,
        kPageHeight = 1102,
        kResolution = 1103,
        kTextHeight = 1087,
        kTopMargin = 1563
    };
    explicit CCreateMenuPagesDlg(QWidget* parent = nullptr);

    CString m_strPageWidth, m_strPageHeight, m_strTextHeight, m_strTopMargin;
    int m_nResolution = 100;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
};

// A menu page's file name from a folder title: "\n" pairs become "_", and what could lead out of the
// document's folder (separators, a drive, "..", control characters) becomes "_" too.
std::string MenuPageFileName(const std::string& title);
