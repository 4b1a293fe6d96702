#pragma once

// The program's own Print dialog: the pages, copies, collation and order, the print scale, what is shown
// or printed with the page, and a preview of the current page on its paper.

#include <functional>
#include <vector>

#include "platform/ui/Dialog.h"

class CTW2Doc1;
class QComboBox;

// The preview's geometry: paper, image and printer extents in preview pixels.
struct CPrintPreviewGeometry {
    QRectF paper, image, extents;
};

class CPrintDlg : public CDialog {
public:
    enum { IDD = 759 };
    enum : int {
        kAll = 1382,
        kCurrent = 1383,
        kBookmarked = 1389,
        kSelected = 1390,
        kPages = 1384,
        kPageList = 1385,
        kCopies = 1386,
        kCopiesSpin = 1381,
        kCollate = 1387,
        kReverse = 1388,
        kScale = 1028,
        kApplyToAll = 1553,
        kShowPrintArea = 1541,
        kShowBanner = 1542,
        kPrintHotspots = 1543,
        kPrintSetup = 1544,
        kScaledImage = 1545,
        kPaper = 1546,
        kPrintable = 1547,
        kWidth = 1089,
        kHeight = 1101,
        kPreview = 1379
    };
    enum Range { kRangeAll, kRangeCurrent, kRangeBookmarked, kRangeSelected, kRangePages };

    CPrintDlg(CTW2Doc1* document, QWidget* parent = nullptr);

    void SetPageCount(int count) { m_nPageCount = count; }
    // 1 Current, 2 Bookmarked, 3 Selected, 4 Pages, any other All.
    void SetRange(int kind);

    // What OK chose.
    Range GetRange() const { return m_range; }
    const std::vector<int>& GetPageList() const { return m_pageList; }
    int GetCopies() const { return m_nCopies; }
    bool GetCollate() const { return m_bCollate; }
    bool GetReverse() const { return m_bReverse; }
    // 0.0 each page's own scale, -1.0 fit every page, above 0 that scale.
    double GetRunScale() const;

    // The preview as last laid out (empty when there was nothing to show).
    const CPrintPreviewGeometry& GetPreviewGeometry() const { return m_geometry; }
    // Lays the preview out in a widget of that size; false without a shown page with a print area.
    bool LayOutPreview(QSize size);

    // Runs the Print Setup of the host and the view's Show Print Area command; set by the view.
    std::function<void()> showPrintArea;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnPageListChanged();
    void OnScaleChosen(int index);
    void OnScaleEdited();
    void UpdateSizes();

    CTW2Doc1* m_pDoc;
    int m_nPageCount = 0;
    Range m_range = kRangeCurrent;
    std::vector<int> m_pageList;
    int m_nCopies = 1;
    bool m_bCollate = false, m_bReverse = false;
    int m_nScaleIndex = -1;
    bool m_bApplyToAll = false;
    double m_dTypedScale = 0;
    int m_nPreviewMode = 0;
    bool m_bFilling = false;
    // What Cancel puts back: the page's print scale and print area as the dialog found them.
    double m_dSavedScale = 1.0;
    std::vector<std::vector<double>> m_savedArea;
    CPrintPreviewGeometry m_geometry;
    QComboBox* m_pScale = nullptr;
};
