#pragma once

// The "General" page of the options sheet: the selection radius, image and temporary-object colours, the
// default print scale, the save reminder, the history length, the background picture and the behaviour
// switches.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class QSlider;
class QLabel;

class COptionsGeneral : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 548 };
    enum Control {
        kTrapRadius = 1289,
        kTrapPicture = 1290,
        kOpenFound = 1858,
        kLogFile = 1510,
        kCheckPageIds = 1891,
        kSuppressValidation = 1869,
        kDupPageRefs = 1892,
        kFitToPage = 1471,
        kOneToOne = 1483,
        kOther = 1473,
        kOtherScale = 1769,
        kEscToNav = 1334,
        kInternalWindow = 1646,
        kSingleInstance = 1509,
        kSimpleReport = 1645,
        kSplash = 1507,
        kClickRename = 1508,
        kReloadLast = 1327,
        kImageFile = 1332,
        kBrowse = 1329,
        kShowImage = 1328,
        kForeground = 1325,
        kBackground = 1326,
        kInvert = 1331,
        kMeasureColor = 1017,
        kMeasureWidth = 1258,
        kReminder = 1535,
        kReminderMinutes = 1536,
        kSelectionColor = 1085,
        kHotspotColor = 1019,
        kHistory = 1868,
        kHistorySpin = 1716,
    };

    explicit COptionsGeneral(std::unique_ptr<IGeneralOptionsHost> host);
    ~COptionsGeneral() override;

    bool OnKillActive() override;
    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    void OnOtherScaleChanged();
    void OnHistoryChanged();
    void StepHistory(int step);
    void OnBrowse();
    void OnHotspotSwatch();
    void UpdateEnables();
    void ShowTrapPicture(int position);
    unsigned Swatch(int id) const;
    void SetSwatch(int id, unsigned colour);

    std::unique_ptr<IGeneralOptionsHost> m_pHost;
    QSlider* m_pSlider = nullptr;
    QLabel* m_pPicture = nullptr;
    bool m_bReady = false;  // the edit handlers wait for the page's values
    bool m_bFiltering = false;
};
