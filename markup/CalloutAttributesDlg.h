#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CLayer;
class QComboBox;
class QLineEdit;

// "Edit Callout Attributes" on a layer: the text, border and arrow that the layer's new callouts get.
// Nothing is written before OK; a layer with a password is left as it is, and the user is told.
class CEditCalloutAttributesDlg : public CDialog {
public:
    static constexpr UINT IDD = 984;
    enum : int {
        kText = 1292,
        kHeight = 1101,
        kHeightSpin = 1003,
        kWidthEqualsHeight = 1295,
        kWidth = 1089,
        kWidthSpin = 1008,
        kSpacing = 1012,
        kSpacingSpin = 1013,
        kTextColor = 1262,
        kBackgroundOn = 1878,
        kBackColor = 1263,
        kBorder = 1469,
        kFont = 1468,
        kBold = 1044,
        kItalic = 1005,
        kUnderline = 1006,
        kHead = 1493,
        kLineWidth = 1711,
        kLineWidthSpin = 1733,
        kFilled = 1736,
        kArrowSize = 1712,
        kArrowSizeSpin = 1734,
        kTransparent = 1478,
        kArrowColor = 1884,
    };
    explicit CEditCalloutAttributesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    CLayer* m_pLayer = nullptr;

    double m_height = 0.25, m_width = 0.25, m_spacing = 1.75;
    bool m_bWidthEqualsHeight = true, m_bBackground = true, m_bFilled = true, m_bTransparent = false;
    unsigned m_nTextColor = 0, m_nBackColor = 0xFFFFFF, m_nArrowColor = 255;
    int m_nBorder = 1, m_nHead = 7, m_nLineWidth = 0, m_nArrowSize = 300;
    std::string m_font = "Arial";

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void Spin(int edit, double& value, int step);
    bool m_bInitialized = false;
    bool m_bFilling = false;
};
