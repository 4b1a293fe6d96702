#pragma once

#include "platform/ui/Dialog.h"

class CColorSwatch;

// "Highlight Attributes": the highlighter colour (nine pastel swatches or a custom colour) and its width.
class CHighlightAttributesDlg : public CDialog {
public:
    static constexpr UINT IDD = 980;
    enum : int { kSizeEdit = 1704, kSlider = 1492, kCustom = 1708 };
    // The swatches, row by row, and their colour words (all transparent).
    static constexpr int kSwatchIds[9] = {1699, 1700, 1701, 1460, 1703, 1462, 1705, 1706, 1707};
    static constexpr unsigned kSwatchColors[9] = {0x866FFFF, 0x8FF66FF, 0x8FFFF66, 0x89966FF, 0x899FF66,
                                                  0x8FFCC99, 0x899CCFF, 0x8FF99CC, 0x8CCCCCC};
    explicit CHighlightAttributesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    unsigned m_nColor = 0x866FFFF;
    int m_nSize = 200;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    bool m_bInitialized = false;
    CColorSwatch* m_pCustom = nullptr;
};
