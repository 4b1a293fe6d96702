#pragma once

// The "TakeOff" page of the tool sheet: the default line, fill and polygon attributes of the takeoff tools
// and the editing switches of annotations.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class COptionsAnnotation : public CPropertyPage {
public:
    enum {
        IDD = 553,
        kSynchronize = 1857,
        kDoubleClick = 1853,
        kRClickEdit = 1851,
        kRClickSelect = 1852,
        kAngleLock = 1850,
        kSegmentLengths = 1622,
        kLineColor = 1084,
        kFillColor = 1090,
        kFill = 1019,
        kTransparent = 1477,
        kStyleButton = 1717,
        kStyleSpin = 1716,
        kStyleName = 1720,
        kWidth = 1027,
        kWidthSpin = 1014,
        kSides = 210,
        kSize = 1018,
        kDigitize = 1296,
        kHorizontal = 1297,
    };

    explicit COptionsAnnotation(std::unique_ptr<ITakeOffOptionsHost> host);
    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    void SetStyle(int style);
    void OnWidthChanged();

    std::unique_ptr<ITakeOffOptionsHost> m_pHost;
    int m_nStyle = 0;
    bool m_bReady = false;
};
