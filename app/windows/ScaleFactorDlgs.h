#pragma once

// The two dialogs that state a scale as a drawing length standing for a real length: the scale toolbar's
// custom value and the options page's preset editor. OK is offered only while both lengths are numbers above
// 0 and the title holds no comma, so a record never stores a ratio that is no number or shifted fields.

#include <initializer_list>

#include "platform/ui/Dialog.h"

class QLabel;

class CScaleFactorDlgBase : public CDialog {
public:
    enum : int { kRealLength = 1357, kRealUnit = 1466, kCalculated = 1465, kProblem = 1467 };

    CString m_strTitle, m_strDrawingLength, m_strRealLength, m_strCalculated, m_strRealUnit;
    int m_nRealUnit = -1;

    // The ratio the current lengths give, exactly; 0 while they give none.
    double GetRatio() const { return m_dRatio; }

protected:
    CScaleFactorDlgBase(UINT templateId, QWidget* parent) : CDialog(templateId, parent) {}
    void FillUnitList();
    // Reads the controls and writes the calculated factor; the text stays as it was while the lengths give
    // no ratio, and OK follows whether they do.
    void Recompute();
    // Recomputes whenever one of the edits or the real unit changes, and once now.
    void RecomputeOnChange(std::initializer_list<int> edits);
    bool UpdateData(bool save) override;
    virtual int TitleId() const = 0;
    virtual int DrawingLengthId() const { return 0; }
    virtual double DrawingUnitFactor() = 0;
    virtual const char* CalculatedFormat() const = 0;
    // Why OK is not offered; empty when it is.
    CString Problem() const;

    double m_dRatio = 0.0;
    bool m_bFilling = false;
};

// "Define Custom Scale Factor": one inch of drawing stands for the real length; OK writes the record.
class CDefineCustomScaleFactorDlg : public CScaleFactorDlgBase {
public:
    static constexpr UINT IDD = 748;
    enum : int { kTitle = 1356 };

    // The record is written under "Scale Factors"/`recordKey`.
    explicit CDefineCustomScaleFactorDlg(const CString& recordKey, QWidget* parent = nullptr);

    CString m_strDrawingUnit = "Inches";
    int m_nDrawingUnit = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    int TitleId() const override { return kTitle; }
    double DrawingUnitFactor() override;
    const char* CalculatedFormat() const override { return "%lf"; }

private:
    CString m_strKey;
};

// "Edit Scale Factor": the drawing length is typed in inches; the caller writes the record after OK.
class CEditScaleFactorDlg : public CScaleFactorDlgBase {
public:
    static constexpr UINT IDD = 886;
    enum : int { kTitle = 1398, kDrawingLength = 1358 };

    explicit CEditScaleFactorDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    int TitleId() const override { return kTitle; }
    int DrawingLengthId() const override { return kDrawingLength; }
    double DrawingUnitFactor() override;
    const char* CalculatedFormat() const override { return "%lg"; }
};
