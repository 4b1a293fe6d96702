#pragma once

#include "platform/base/String.h"
#include "platform/ui/Dialog.h"

// "Create Image": a blank sheet of a size and resolution carrying a banner text, written to an image name.
class CCreateImageDlg : public CDialog {
public:
    static constexpr UINT IDD = 862;
    enum : int {
        kBanner = 1569,
        kHeight = 1572,
        kImageName = 1568,
        kResolution = 1570,
        kWidth = 1571,
        kReplace = 1573
    };
    CCreateImageDlg(const CString& imagePath, QWidget* parent = nullptr);

    CString m_strBanner;
    int m_nHeight = 0;
    CString m_strImageName;
    int m_nResolution = 0;
    int m_nWidth = 0;
    bool m_bReplace = false;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
};
