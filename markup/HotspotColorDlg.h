#pragma once

#include "platform/ui/Dialog.h"

class CEntity;

// The colour choice of a hotspot colour word: 0 transparent, 1 button, 2-7 user colours 1-6 (the
// nearest by the sum of the red, green and blue differences, the lower one on a tie), 8 default.
int ClassifyHotspotColor(int colorWord, const int userColors[6]);

// "Hotspot Color": the look of the selected hotspot (mode 29) or the defaults of a hotspot tool (10
// rectangular, 11 round, 30 polyline). It only shows and returns values; the page view applies them.
class CHotspotColorDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 593;
    enum : int {
        kTransparent = 523,
        kButton = 617,
        kColor1 = 440,  // to 445
        kDefault = 446,
        kSwatch1 = 1011,  // to 1016, and 1017 the default colour
        kFixed1 = 1319,
        kFixed2 = 1320,
        kSize1 = 1305,
        kSize2 = 1307,
        kThisObject = 1638,
        kAllOnPage = 1639,
        kAllPages = 1640,
        kSelectedPages = 1641,
        kChangeAction = 3,
    };
    // The selected hotspot is read in mode 29 only.
    explicit CHotspotColorDlg(CEntity* selected, QWidget* parent = nullptr);

    int m_nMode = 0;
    int m_nColorChoice = -1;
    CString m_strSize1, m_strSize2;
    bool m_bFixed1 = false, m_bFixed2 = false;
    int m_nApplyTo = 0;
    // "Change Action" closed the dialog: the caller opens the action dialog next.
    bool m_bChangeAction = false;
    int m_colors[7] = {};  // user colours 1-6 and the default colour

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void SetSizeBoxes(const char* first, const char* second);
    CEntity* m_pSelected;
};
