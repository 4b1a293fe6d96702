#pragma once

// File > Set Margins (34002): a modeless dialog of the page view that shows how the current page lies on
// the printer's paper (paper, maximum print area, clip region and image) and sets the four margins.

#include <array>
#include <string>

#include "platform/ui/Dialog.h"

class CEntity;
class CTW2Doc1;
class CTW2View1;

// The current page's print area read for the dialog. Lengths are in print units (page units times the
// print scale P; one printed inch is S print units, S the page scale).
struct CPrintMargins {
    enum Side { kLeft, kRight, kTop, kBottom };
    CEntity* area = nullptr;
    double P = 1, S = 1;
    double paperWidth = 0, paperHeight = 0;   // inches
    double offsetX = 0, offsetY = 0;          // inches: the maximum print area is centred on the paper
    std::array<double, 4> maxArea{}, clip{};  // x0, y0, x1, y1
    std::string paperText;

    // False without a print area on the current page, or before the page has been shown.
    bool Read(CTW2Doc1& doc);
    // The paper outline: the maximum print area widened by the offsets.
    std::array<double, 4> Paper() const;
    // The margin of a side in inches, as the box shows it.
    double Margin(Side side) const;
    // Sets a side's clip edge |inches| inside the paper edge and writes the clip region to the page.
    void SetMargin(Side side, double inches);
    void WriteClip();
};

class CSetPrintMarginsDlg : public CDialog {
public:
    enum { IDD = 757 };
    enum : int {
        kScale = 1028,
        kLeft = 1045,
        kRight = 1011,
        kTop = 1377,
        kBottom = 1378,
        kPaperText = 1380,
        kPreview = 1379,
        kLockMargins = 1534
    };

    CSetPrintMarginsDlg(CTW2Doc1* document, CTW2View1* view);

    // Redraws the preview and the margin texts from the page (the view calls it when the print area moves).
    void Refresh();
    // The print area as last read (for the preview).
    const CPrintMargins& Margins() const { return m_margins; }
    bool HasPrintArea() const { return m_bRead; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void OnChangeMargin(int id);
    void OnLockMargins();
    void UpdateMarginTexts();

    CTW2Doc1* m_pDocument;
    CTW2View1* m_pView;
    CPrintMargins m_margins;
    bool m_bRead = false;
    bool m_bWriting = false;  // the boxes are being filled: their change signals are not typing
};
