#pragma once

#include <functional>

#include "markup/LayerRules.h"
#include "platform/ui/Dialog.h"

class CColorSwatch;
class CLineStylePreview;

// "Annotation Properties": line and fill colours, whether each is drawn, transparency, line width and
// line style (the three clouds among them), kept consistent while the user edits.
class CAnnotationPropertiesDlg : public CDialog {
public:
    static constexpr UINT IDD = 971;
    enum : int {
        kLineSwatch = 1084,
        kFillSwatch = 1090,
        kLineOn = 1020,
        kFillOn = 1019,
        kTransparent = 1477,
        kWidth = 1027,
        kWidthSpin = 1014,
        kStylePreview = 1717,
        kStyleSpin = 1716,
        kStyleName = 1720,
    };
    explicit CAnnotationPropertiesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    void SetAttributes(unsigned lineColor, unsigned fillColor, bool lineOn, bool fillOn, bool transparent,
                       int width, int style);
    // While the cloud tool is current the style spin stays among the clouds.
    void SetCloudTool(bool cloud) { m_bCloudTool = cloud; }
    // Where the dialog goes once it knows its size (the opener centres it on the cursor).
    void SetPlacer(std::function<QPoint(QSize)> placer) { m_placer = std::move(placer); }

    unsigned m_nLineColor = 0, m_nFillColor = 0xDFFFFF;
    bool m_bTransparent = false;
    CLineLook m_look;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void Refresh();

    bool m_bInitialized = false;
    bool m_bCloudTool = false;
    std::function<QPoint(QSize)> m_placer;
    CColorSwatch* m_pLine = nullptr;
    CColorSwatch* m_pFill = nullptr;
    CLineStylePreview* m_pPreview = nullptr;
};
