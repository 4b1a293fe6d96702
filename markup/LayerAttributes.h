#pragma once

#include <memory>

#include "platform/ui/PropertySheet.h"

class CLayer;
class CListViewLayers;
class CTW2Doc1;
class QComboBox;

// One layer's attributes page: line and fill, text, counting symbols, highlighter, arrows and the note
// colour. A locked layer's page is read-only and its Apply leaves the layer alone.
class CLayerAttributes : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 869;
    enum : int {
        kName = 1601,
        kLockText = 1694,
        kSaveAttributes = 1602,
        kUseAttributes = 1598,
        kAutoSize = 1469,
        kTransparent = 1477,
        kFillOn = 1019,
        kLineOn = 1020,
        kWidthEqualsHeight = 1295,
        kFillColor = 1090,
        kLineColor = 1084,
        kTextColor = 1358,
        kBackColor = 1263,
        kBackground = 1886,
        kSymbolColor = 1600,
        kStylePreview = 1717,
        kStyleSpin = 1716,
        kStyleName = 1720,
        kLineWidth = 1027,
        kLineWidthSpin = 1014,
        kLeft = 1045,
        kCentre = 1010,
        kRight = 1011,
        kSymbol = 1719,
        kSymbolText = 1718,
        kTextHeight = 1101,
        kTextHeightSpin = 1003,
        kTextWidth = 1089,
        kTextWidthSpin = 1008,
        kSpacing = 1012,
        kSpacingSpin = 1013,
        kSymbolSize = 1236,
        kFont = 1468,
        kHighlightCustom = 1708,
        kHighlightSlider = 1492,
        kHighlightSize = 1704,
        kHead = 1493,
        kShaft = 1494,
        kArrowWidth = 1711,
        kArrowWidthSpin = 1733,
        kFilled = 1736,
        kMultiVertex = 1737,
        kArrowColor = 1735,
        kArrowTransparent = 1478,
        kArrowSize = 1712,
        kArrowSizeSpin = 1734,
        kPastel = 1359,
        kSaveTemplate = 1599,
        kNext = 1605,
        kPrevious = 1606,
        kEditSymbols = 1609,
    };

    CLayerAttributes(CLayer* layer, CTW2Doc1* document, CListViewLayers* pane);
    ~CLayerAttributes() override;

    CLayer* GetLayer() const { return m_pLayer; }
    // The values shown, as a layer that carries them (no entities).
    const CLayer& Values() const { return *m_pValues; }
    void SaveAsLayerTemplate();
    // Another page's "Use Layer Attributes" clicked with Ctrl: this page takes the value and is applied.
    void TakeUseAttributes(bool on);

    bool OnSetActive() override;
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    void LoadFromLayer();
    void Fill();  // values into the controls
    void Take();  // controls into the values
    void Apply();
    void Step(int delta);  // the previous or next page of the sheet, wrapping round

    CLayer* m_pLayer;
    CTW2Doc1* m_pDocument;
    CListViewLayers* m_pPane;
    std::unique_ptr<CLayer> m_pValues;
    bool m_bInitialized = false;
    bool m_bVisited = false;
    bool m_bFilling = false;
};

// Copies the 28 attributes of one layer to another, the password left out.
void CopyLayerAttributes(const CLayer& from, CLayer& to);
