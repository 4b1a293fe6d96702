#pragma once

#include <vector>

#include "platform/ui/Dialog.h"

class CActionBlock;
class CEntity;
class CTW2Doc1;

// One line of the scale list: a "Scale Factors"/"Button%d" setting ("title,factor", or a title "a : b"
// whose factor is b / a).
struct CScaleButton {
    CString title;
    double factor = 1.0;
};
CScaleButton ReadScaleButton(const std::string& setting);
// The list of every scale button of the settings, in order.
std::vector<CScaleButton> ReadScaleButtons();

// What the action dialog's boxes say.
struct CHotspotActionChoices {
    bool jumpWithin = false, jumpDocument = false, initialPage = false;
    bool runCommand = false, playSound = false, execute = false;
    int commandChoice = -1;  // 0 toggle the Document Explorer, 1 exit, 2 set the measurement scale
    int scaleChoice = -1;
    CString documentPath, pageNumber, command, sound;
};
// The boxes of an existing action.
CHotspotActionChoices ReadActionChoices(const CActionBlock& block);
// Stores the boxes into the action. A jump within this document keeps its target: the jump and zoom
// window sets it.
void ApplyActionChoices(const CHotspotActionChoices& choices, const std::vector<double>& scaleFactors,
                        CActionBlock& block);

// "Define Hotspot Action": the kind of action of a hotspot and its files. Apply (also Enter) stores it;
// when the action jumps within this document the caller then opens the jump and zoom window.
class CDefineHotspotActionDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 745;
    enum : int {
        kJumpWithin = 374,
        kJumpDocument = 373,
        kInitialPage = 375,
        kPageNumber = 1318,
        kDocumentPath = 1312,
        kBrowseDocument = 1314,
        kRunCommand = 371,
        kCommand = 1315,
        kBrowseCommand = 1317,
        kPlaySound = 372,
        kSound = 1309,
        kBrowseSound = 1311,
        kExecute = 376,
        kCommandList = 1464,
        kScaleList = 1467,
        kRepeat = 432,
        kChangeSizeColor = 434,
        kAutoActivate = 1308,
        kApply = 3,
    };
    CDefineHotspotActionDlg(CTW2Doc1* document, CEntity* hotspot, QWidget* parent = nullptr);

    bool m_bEdit = false;
    CHotspotActionChoices m_choices;
    // How the dialog ended with OK: Apply with a jump within this document (the caller opens the jump and
    // zoom window), "Change Size && Color" (the caller opens the colour dialog), or neither.
    bool m_bDefineJump = false;
    bool m_bChangeSizeColor = false;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;  // Apply

private:
    void FollowBoxes();
    void Browse(int edit, int box, const char* title, const char* filter);
    CTW2Doc1* m_pDocument;
    CEntity* m_pHotspot;
    std::vector<double> m_scaleFactors;
};
