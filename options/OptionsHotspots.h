#pragma once

// The "Hotspots" page of the tool sheet: the colour new hotspots take, the seven hotspot colours and two
// hotspot switches.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class COptionsHotspots : public CPropertyPage {
public:
    enum { IDD = 746, kAutoAction = 1006, kShowTransparent = 1005 };
    // The radios of the colour choice 0..8 and the swatches of colours 1..7.
    static constexpr int kChoices[9] = {1330, 617, 440, 441, 442, 443, 444, 445, 446};
    static constexpr int kSwatches[7] = {1011, 1012, 1013, 1014, 1015, 1016, 1017};
    static constexpr int kDefaults[7] = {0x0000FF, 0x00FF00, 0xFFBF7F, 0x7FBFDF,
                                         0xDFDF00, 0xFF3FFF, 0xFFFF00};

    explicit COptionsHotspots(std::unique_ptr<IHotspotOptionsHost> host);
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    std::unique_ptr<IHotspotOptionsHost> m_pHost;
    bool m_bReady = false;
};
