/*
 * Declares a property page that owns its host through a unique_ptr and treats OK as the same step
 * as Apply. Controls are addressed by numeric id, single ones from the enum and related ones from
 * small arrays that are picked by index.
 */
#pragma once

// The "Image" page: the grey ramp of reduced bilevel images, converting other image formats on loading,
// and how seal images are placed.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class QSlider;

class COptionsScaleToGray : public CPropertyPage {
public:
    enum {
        IDD = 846,
        kEnable = 1019,
        kSkew = 1532,
        kSkewText = 1533,
        kForeground = 1325,
        kBackground = 1326,
        kLight = 1011,
        kMiddle = 1012,
        kDark = 1013,
        kConvertColor = 1849,
        kSealFile = 1748,
        kSelectImage = 1747,
        kSealSize = 1749,
        kConfirm = 1755,
    };
    // The position carries the meaning, not the id: "never" is 1653 and stands before "always",
    // 1651, so sorting the ids would swap these two choices.
    static constexpr int kConversion[3] = {1650, 1653, 1651};  // ask, never, always
    static constexpr int kHowToGet[2] = {1746, 1750};
    static constexpr int kDate[3] = {1752, 1753, 1754};
    static constexpr int kBurn[2] = {1751, 1756};

    COptionsScaleToGray(std::unique_ptr<IImageOptionsHost> host, bool selectSeal);
    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    void ShowRamp();
    void SelectSeal();
    void SwitchSealKind(bool burn);
    void UpdateEnables();

    std::unique_ptr<IImageOptionsHost> m_pHost;
    QSlider* m_pSkew = nullptr;
    unsigned m_nForeground = 0, m_nBackground = 0xFFFFFF;
    bool m_bSelectSeal = false;
    bool m_bReady = false;
};
