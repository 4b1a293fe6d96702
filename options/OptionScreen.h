#pragma once

// The "Screen" page of the options sheet: which toolbars and docking bars the frame shows, and how the page
// view zooms, scrolls and pages.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class COptionScreen : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 583 };
    enum Control {
        kFile = 1006,
        kView = 1009,
        kNavigation = 1010,
        kMeasure = 1011,
        kSelection = 1014,
        kHotspots = 1012,
        kTakeOff = 1013,
        kMarkUp = 1023,
        kPrint = 1020,
        kScaleBar = 1017,
        kAuthentication = 1024,
        kStatusBar = 1007,
        kExplorer = 1015,
        kInfoWindow = 1016,
        kScrollBars = 1002,
        kWheelZoom = 1005,
        kZoomOnCenter = 1000,
        kCrosshairs = 1001,
        kSkipMissing = 1003,
        kZoom200 = 1018,
        kCombine = 1004,
        kAutoScroll = 1019,
        kIndent = 1021,
        kIndentSpin = 1022,
        kGlobalZoom = 1608,
        kWatermark = 1333,
        kAll = 1086,
        kNone = 1087,
        kDefault = 1088,
    };
    // Each bar's box and its "Toolbar Visibility" key.
    struct Bar {
        int id;
        const char* key;
    };
    static const Bar kBars[14];

    explicit COptionScreen(std::unique_ptr<IScreenOptionsHost> host);
    ~COptionScreen() override;

    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    void SetAllBars(bool on);
    void DefaultConfiguration();
    void StepIndent(int step);
    void UpdateEnables();

    std::unique_ptr<IScreenOptionsHost> m_pHost;
    bool m_bReady = false;
    bool m_bDefaultChosen = false;  // "Default Configuration" is written with the others on OK
};
