/*
 * Declares two pages that follow the same cycle: OnInitDialog loads the controls and sets
 * m_bReady, and OnApply, also reached through OnOK, stores them. Each owns its host and keeps it
 * for the page's life.
 */
#pragma once

// Two small pages: which measurements the information window lists ("Information Window", tool sheet) and
// the quick magnifier's size and strength ("Magnifier").

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class QSlider;

class COptionsInfoWindow : public CPropertyPage {
public:
    enum { IDD = 885, kPrecision = 1618, kPrecisionSpin = 1613, kResizable = 1614 };
    struct Switch {
        int id;
        const char* section;
        const char* key;
        int def;
        const char* caption;
    };
    // The 20 counts the closing row with id 0, so a new switch needs a larger size here and its
    // row before that one.
    static const Switch kSwitches[20];

    explicit COptionsInfoWindow(std::unique_ptr<IInfoOptionsHost> host);
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    std::unique_ptr<IInfoOptionsHost> m_pHost;
    bool m_bReady = false;
};

class COptionsMagnifier : public CPropertyPage {
public:
    enum { IDD = 819, kMagnification = 1493, kWindowSize = 1492, kEnable = 1494 };

    explicit COptionsMagnifier(std::unique_ptr<IInfoOptionsHost> host);
    bool OnApply() override;
    void OnOK() override { OnApply(); }
    void OnCancel() override;

protected:
    bool OnInitDialog() override;

private:
    std::unique_ptr<IInfoOptionsHost> m_pHost;
    QSlider* m_pMagnification = nullptr;
    QSlider* m_pSize = nullptr;
    // The view's magnifier state from before the page turned it on; OnCancel puts it back.
    bool m_bWasOn = false;
    bool m_bReady = false;
};
