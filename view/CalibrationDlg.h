#pragma once

// The modeless "Calibration" dialog of a page view: the user measures a line over a feature of known size
// and types its real horizontal or vertical distance, its length or what one inch of the image stands for;
// the page's scale and its markup follow as the user types. The page's measuring correction and linear
// unit are set here too. The arithmetic is measure::CCalibration's; this is its window.

#include <memory>
#include <string>

#include "platform/ui/Dialog.h"

class CTW2View1;
class CTW2Doc1;
class CPageNode;
class QLineEdit;
class QComboBox;
namespace measure {
class CCalibration;
}

class CCalibrationDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 453 };
    enum Control {
        kOneInch = 115,
        kUnitList = 1392,
        kUnitLabel = 112,
        kHorizontalLabel = 1575,
        kVerticalLabel = 1576,
        kTotalLabel = 1577,
        kHorizontal = 102,
        kVertical = 103,
        kTotal = 104,
        kAngleLabel = 100,
        kAngle = 105,
        kCorrection = 117,
        kShowSigns = 118,
        kSave = 350,
    };

    explicit CCalibrationDlg(CTW2View1* view);
    ~CCalibrationDlg() override;

    // Takes the line (when searching, or when none was taken yet) and fills every text. False when no line
    // could be taken (the user was told why).
    bool CalibrateFromLine(bool search);
    // The page's scale or unit was changed elsewhere (the scale toolbar): the boxes show it, measured
    // again from the line.
    void FollowPageScale();

    CPageNode* GetPage() const { return m_pPage; }
    measure::CCalibration* GetCalibration() const { return m_pCalibration.get(); }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    QLineEdit* AddEdit(int id);
    void FillUnitLabels(const std::string& unitName);
    void FillTexts();
    void FillLengths();  // the line's three lengths in the page's unit
    void SetText(int id, const std::string& text);  // a rewrite of the dialog's own, not typing
    void OnLengthTyped(int id);
    void OnOneInchTyped();
    void OnCorrectionTyped();
    void OnAngleTyped(const QString& now);
    void OnUnitChosen(int position);
    void OnShowSigns();
    void OnSave();
    // What every change of the page's scale or unit is followed by.
    void AfterRescale();
    void ShowScaleOnToolbar() const;
    std::string AngleText() const;
    bool ReadAngle(const std::string& text, double& degrees) const;
    void Close();
    bool PageStillThere() const;
    bool OnItsPage() const;

    CTW2View1* m_pView = nullptr;
    CTW2Doc1* m_pDocument = nullptr;
    CPageNode* m_pPage = nullptr;
    std::unique_ptr<measure::CCalibration> m_pCalibration;
    bool m_bShowSigns = false;
    bool m_bClosing = false;
    std::string m_strAngle;  // the angle box's text before the user's change
    // The page's scale and unit as the dialog last left them; a change made elsewhere (the scale toolbar)
    // moves the markup, so the line is taken again from the page.
    double m_dKnownScale = 0;
    std::string m_strKnownUnit;
    void RememberPage();
};
