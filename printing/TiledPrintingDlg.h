#pragma once

// File > Tiled Printing: the current page at a print scale cut into sheet-sized tiles, previewed over the
// image and printed one job per tile. The dialog changes nothing on the page: the grid is its own, and
// printing puts the page's print area back after the last tile.

#include <functional>

#include "platform/ui/Dialog.h"
#include "printing/Tiles.h"

class QComboBox;

// The page as the dialog needs it: its size in page units at its unturned position, page units per inch,
// and the printable part of the paper in inches for each orientation.
struct CTilePage {
    double width = 0, height = 0;
    double unitsPerInch = 1;
    double printableWidth = 8.5, printableHeight = 11;  // portrait
    int orientation = 1;                                // 1 portrait, 2 landscape
    double printScale = 1.0;
};

class CTiledPrintingDlg : public CDialog {
public:
    enum { IDD = 794 };
    enum : int {
        kScale = 1028,
        kPortrait = 1456,
        kLandscape = 1457,
        kRows = 1483,
        kRowsSpin = 1484,
        kColumns = 1485,
        kColumnsSpin = 1486,
        kLeft = 1045,
        kHorzCenter = 1013,
        kRight = 1011,
        kUp = 1455,
        kVertCenter = 1458,
        kDown = 1454,
        kPreview = 1379
    };

    CTiledPrintingDlg(const CTilePage& page, QWidget* parent = nullptr);

    const CTileGrid& Grid() const { return m_grid; }
    double PrintScale() const { return m_page.printScale; }
    int Orientation() const { return m_page.orientation; }

    // Prints the tiles at the scale; false when a tile was cancelled or failed (the rest is not printed).
    std::function<bool(const std::vector<QRectF>& tiles, double printScale, int orientation)> printTiles;
    // Turns the printer's paper (1 portrait, 2 landscape); gives the orientation the printer took.
    std::function<int(int orientation)> setOrientation;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Recompute(bool resetOffsets);
    void ShowGrid();
    void OnScaleText();

    CTilePage m_page;
    CTileGrid m_grid;
    QComboBox* m_pScale = nullptr;
    bool m_bFilling = false;
};
