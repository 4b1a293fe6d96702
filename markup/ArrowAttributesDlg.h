#pragma once

#include <functional>

#include "platform/ui/Dialog.h"

class CColorSwatch;
class QSlider;

// "Arrow Attributes": head and shaft size, line width, arrow size, colour, filled, transparent and
// multi-vertex, for one arrow (entity mode) or as a layer's defaults.
class CArrowAttributesDlg : public CDialog {
public:
    static constexpr UINT IDD = 981;
    enum : int {
        kHead = 1493,
        kShaft = 1494,
        kShaftLabel = 1870,
        kFilled = 1736,
        kLineWidth = 1711,
        kLineWidthSpin = 1733,
        kTransparent = 1478,
        kMultiVertex = 1737,
        kSize = 1712,
        kSizeSpin = 1734,
        kPreview = 1735,
    };
    explicit CArrowAttributesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    // The values: from the style word (head, shaft, width, filled, multi-vertex), the colour word and the
    // size as shown (image pixels). Entity mode keeps the arrow's kind: multi-vertex cannot be changed.
    void SetValues(int styleWord, unsigned colorWord, int size, bool entityMode);
    int StyleWord() const;  // PackArrowStyle of the values

    int m_nHead = 7, m_nShaft = 8, m_nLineWidth = 0, m_nSize = 300;
    bool m_bFilled = true, m_bMultiVertex = false, m_bTransparent = false;
    unsigned m_nColor = 255;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void Refresh();
    bool m_bEntityMode = false;
    bool m_bInitialized = false;
    CColorSwatch* m_pPreview = nullptr;
};
