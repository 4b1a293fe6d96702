#pragma once

// "Measurement Scale and Units", the options page that chooses a page's units and scale preset and applies
// them to the active page, the whole document, the selected pages or the defaults of new pages; it also
// edits the unit tables and the presets (written at once) and holds the survey notation switch and the
// cursor information box.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"

class CTW2Doc1;
class CTW2View1;
class CPageNode;
struct COptionsContext;

// One unit's name and conversion.
class CEditUnitsOfMeasureDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 688, kName = 1282, kConversion = 1283, kLabel = 1284, kPrompt = 1285 };
    explicit CEditUnitsOfMeasureDlg(QWidget* parent = nullptr);

    CString m_strCaption, m_strUnitLabel, m_strPrompt, m_strConversion, m_strUnitName;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
};

class COptionsUnitsOfMeasure : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 684 };
    enum Control {
        kPrimaryLinear = 1273,
        kPrimaryArea = 1274,
        kDisplay = 1279,
        kSecondaryLinear = 1276,
        kSecondaryArea = 1277,
        kAdd = 592,
        kEdit = 591,
        kRemove = 1263,
        kLink = 1468,
        kScales = 34049,
        kAddScale = 1623,
        kEditScale = 1624,
        kRemoveScale = 1625,
        kOrganize = 1626,
        kSurvey = 1008,
        kApplyTo = 1278,
        kCursorNone = 1684,
        kCursorOpaque = 1685,
        kCursorTransparent = 1686,
        kColor = 1262,
        kHeight = 1101,
        kHeightSpin = 1003,
    };
    enum ApplyTo { kActivePage, kWholeDocument, kSelectedPages, kNewPages };

    explicit COptionsUnitsOfMeasure(const COptionsContext& context);

    bool OnApply() override;
    void OnOK() override { OnApply(); }

    // The preset dialogs: edits the six fields of a record (title, ratio, drawing length, its unit, real
    // length, its unit) in place; true on OK. "Edit Scale Factor" unless another is set (null sets it back).
    using ScaleRecordEditor = std::function<bool(std::vector<std::string>& fields, QWidget* parent)>;
    static void SetScaleRecordEditor(ScaleRecordEditor editor);

    // The settings of one page, as Apply gives them to every page it applies to.
    void ApplyToPage(CPageNode& page) const;

    // The spin control's step (delta -1 is the up arrow); kept between 5 and 25.
    void OnHeightSpin(int delta);
    int GetCursorHeight() const { return m_nCursorHeight; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Initialise();
    void Recompute();
    void ReadControls();
    void FillControls();
    void FillScaleBox(int select);
    void OnUnitChosen(int box);
    void OnUnitBoxFocus(int box);
    void DisableUnitButtons();
    bool EditUnit(const char* caption = nullptr);
    void AddUnit();
    void RemoveUnit();
    void AddScale();
    void EditScale();
    void RemoveScale();
    void Organize();
    // Both the toolbar's scale box and this page's, after the presets changed.
    void RefillScaleBoxes(int select);
    // "Define Custom Value" chosen: its dialog gives the custom entry the ratio Apply uses.
    void DefineCustomValue();
    void ChooseColor();
    bool FocusedIsArea() const { return m_nFocused == 1 || m_nFocused == 3; }
    int& FocusedPosition();
    QWidget* FocusedBox() const;

    CTW2Doc1* m_pDocument = nullptr;
    CTW2View1* m_pView = nullptr;
    bool m_bInitialised = false;

    int m_nPrimaryLinear = -1, m_nPrimaryArea = -1, m_nSecondaryLinear = -1, m_nSecondaryArea = -1;
    bool m_bDisplaySecondary = false, m_bLink = true, m_bSurvey = true;
    int m_nApplyTo = kActivePage;
    int m_nCursorType = 0, m_nCursorHeight = 15, m_nCursorColor = 255;
    int m_nFocused = 0;  // 0 primary linear, 1 primary area, 2 secondary linear, 3 secondary area
    int m_nScale = 0;

    std::string m_names[4];                                  // the four chosen unit names
    std::string m_strArea, m_strSecondaryArea, m_strLinear;  // the three conversion texts ("%0.15lf")
    std::vector<std::string> m_linearNames, m_areaNames;
    std::vector<double> m_linearFactors, m_areaFactors;
    std::vector<double> m_scaleRatios;
};
