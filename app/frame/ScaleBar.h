#pragma once

// The controls of the scale toolbar "ScaleBar": the current page's scale as text, the scale presets with a
// custom value, and the linear units. Choosing a preset or a unit converts the page and every entity on it,
// so the markup stays where it was on the image. The frame owns the toolbar; this gives its boxes their work.

#include <QFont>
#include <QString>
#include <vector>

#include "measure/UnitsOfMeasure.h"
#include "platform/ui/ControlBar.h"

class CCmdUI;
class CMainFrame;
class CPageNode;
class CTW2Doc1;
class QComboBox;
class QLabel;
class QWidget;

class CScaleBar {
public:
    static constexpr const char* kCustomSuffix = " (Custom)";
    // The custom value's record has a key of its own, so that it never reads a preset that was removed.
    static constexpr const char* kCustomRecordKey = "Custom Button";

    // Puts the three controls into the toolbar's places of their ids, fills them and selects the first
    // preset.
    bool CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font);

    // A preset as the scale lists read it (title and ratio), for the bar and the options page.
    static measure::CScaleFactorEntry ReadScaleEntry(int preset) {
        return measure::ReadScaleFactorEntry(preset);
    }

    void FillLinearUnits();
    void FillScaleButtons();
    // The scale text of the current page's scale, and the matching preset and unit selected.
    void ShowScale(double scale);
    // The position of the first entry whose ratio matches the page scale, else the custom entry's; -1
    // without a current page.
    int SelectScaleEntry(double scale);
    // The user's choice of an entry of the scale box.
    void OnScaleSelChange();
    // The real length unit (sixth field) of an entry's record; empty when it has none.
    CString GetScaleEntryUnit(int entry) const;
    void OnUnitSelChange();
    // "Define Custom Scale Factor" for the custom entry, whose text and ratio take the dialog's on OK.
    // False when it was cancelled.
    bool DefineCustomValue(QWidget* parent);
    QString GetCustomEntryText() const;
    double GetCustomEntryRatio() const;
    // Converts the current page to the linear unit at `index` of the unit table (-1: the unit box's choice).
    // False when there is no page or the unit has no usable factor (the status bar says so).
    bool ApplyLinearUnit(int index);
    void OnUsePageScale();
    void OnUpdateUsePageScale(CCmdUI* ui);
    // "Organize Scales" over the stored presets, then the scale box is filled again.
    void OrganizeScales(QWidget* parent);

    CToolBar* GetBar() const { return m_pBar; }
    QComboBox* GetScaleBox() const { return m_pScales; }
    QComboBox* GetUnitBox() const { return m_pUnits; }
    QLabel* GetScaleTextLabel() const { return m_pText; }
    CString GetScaleText() const;
    double GetEntryRatio(int entry) const;

private:
    CTW2Doc1* CurrentDocument() const;
    int CustomEntry() const;
    int PresetCount() const;

    CMainFrame* m_pFrame = nullptr;
    CToolBar* m_pBar = nullptr;
    QComboBox* m_pScales = nullptr;
    QComboBox* m_pUnits = nullptr;
    QLabel* m_pText = nullptr;
    std::vector<double> m_ratios;
};
