#pragma once

// Tiled printing: a large page cut into a grid of sheet-sized tiles. All lengths in one unit (page units
// at the page's unturned position), the image from (0, 0) to (width, height) with y growing downwards.

#include <QRectF>
#include <vector>

struct CTileGrid {
    double imageWidth = 0, imageHeight = 0;
    double tileWidth = 0, tileHeight = 0;
    // The grid moved right by offsetX and up by offsetY from the image's top left corner.
    double offsetX = 0, offsetY = 0;
    int rows = 1, columns = 1;

    // The rows and columns the image needs; 0 when the tile has no size.
    int NeededRows() const;
    int NeededColumns() const;
    // Rows and columns entered by the user: kept up to what the image needs, 0 or less become 1.
    void SetRows(int entered);
    void SetColumns(int entered);
    // The tiles in print order: row by row from the top, each row from the left; a further column or row
    // only while the last tile leaves part of the image beyond it.
    std::vector<QRectF> Tiles() const;
    // The grid centred on the image along one axis (it overhangs equally when wider).
    void CentreHorizontally() { offsetX = (imageWidth - columns * tileWidth) * 0.5; }
    void CentreVertically() { offsetY = (imageHeight - rows * tileHeight) * -0.5; }
};
