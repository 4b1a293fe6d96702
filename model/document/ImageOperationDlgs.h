#pragma once

// The dialogs of the page image operations: previews (774), branding (844) and burning (855). What they
// compute lives in plain functions beside them, so that it is tested without a window.

#include "platform/base/String.h"
#include "platform/ui/Dialog.h"

class QSlider;

// Divisor and fraction of a preview size index 0 to 11.
int PreviewSizeDivisor(int sizeIndex);
double PreviewSizeFraction(int sizeIndex);
// The share of black a block needs for a darkness (0 Light 25 %, 1 Medium 12 %, 2 Heavy any black pixel).
int PreviewDarknessPercent(int darkness);

// "Generate Preview Images": which pages, how small, how dark.
class CGeneratePreviewsDlg : public CDialog {
public:
    static constexpr UINT IDD = 774;
    enum : int {
        kCurrentPage = 1448,
        kSelectedPages = 1449,
        kBookmarkedPages = 1087,
        kAllPages = 1086,
        kSlider = 1450,
        kPercent = 1641,
        kSliderSize = 1642,
        kFullSize = 1643,
        kResolution = 1429,
        kLight = 1451,
        kMedium = 1208,
        kHeavy = 1207,
    };
    CGeneratePreviewsDlg(int imageResolution, QWidget* parent = nullptr);

    int m_nScope = 0;     // 0 current, 1 selected, 2 bookmarked, 3 all
    int m_nSlider = 4;    // size index 0 to 10
    int m_nDarkness = 0;  // 0 light, 1 medium, 2 heavy
    int m_nFullSize = 0;  // 1: "Full Size"
    int m_nImageResolution;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void ShowSliderSize();
    void ShowFullSize();
    void ResolutionEdited();
    QSlider* m_pSlider = nullptr;
    bool m_bShowing = false;
};

// The height fraction the brand command uses: not a number or below 0.005 becomes 0.005 (the smallest the
// dialog shows sensibly), above 0.1 becomes 0.1.
double BrandHeightFraction(const CString& text);
// The field's own rule: 0.001 to 0.1, shown as "%0.3lf".
CString ClampBrandHeightField(double value);
// Places 0 to 8 from the digits of a "Location" text (other characters are ignored).
void ParseBrandLocations(const CString& text, bool places[9]);
CString FormatBrandLocations(const bool places[9]);

// "Brand Images": the text, its height, the pages and the places.
class CBrandImagesDlg : public CDialog {
public:
    static constexpr UINT IDD = 844;
    enum : int {
        kText = 1527,
        kHeight = 1525,
        kSpin = 1526,
        kCurrentPage = 1546,
        kAllPages = 1520,
        kSelectedPages = 1521,
    };
    static constexpr int kPlaceIds[9] = {1547, 1548, 1549, 1522, 1524, 1529, 1523, 1528, 1530};
    explicit CBrandImagesDlg(QWidget* parent = nullptr);

    CString m_strText;
    CString m_strHeight;
    int m_nPages = 0;  // 0 current, 1 all, 2 selected
    bool m_places[9] = {};
    // Moves the height by spin steps of 0.001 (a positive step lowers it, as the arrows of the field do).
    void Spin(int steps);

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    bool m_bInitialized = false;
};

// "Burn Annotations": the pages and which of their markup.
class CBurnAnnotationsDlg : public CDialog {
public:
    static constexpr UINT IDD = 855;
    enum : int {
        kCurrentPage = 1546,
        kAllPages = 1520,
        kSelectedPages = 1521,
        kSelectedAnnotations = 1522,
        kAllOnPage = 1547,
    };
    explicit CBurnAnnotationsDlg(QWidget* parent = nullptr);
    int m_nPages = 0;        // 0 current, 1 all, 2 selected
    int m_nAnnotations = 0;  // 0 selected, 1 all on page

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
};
