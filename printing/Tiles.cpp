/*
 * Works out how many tiles an image needs and lays them out. The needed counts cap what SetRows
 * and SetColumns accept, and Tiles then walks the grid from the stored counts and offsets.
 */
#include "printing/Tiles.h"

#include <cmath>

int CTileGrid::NeededRows() const {
    if (!(tileHeight > 0)) return 0;
    // An exact fit counts one more: height 20, offset 0 and tile 10 give trunc(2) + 1 = 3, while
    // Tiles stops after two rows because nothing is left beyond the second.
    return static_cast<int>(std::trunc((imageHeight + offsetY) / tileHeight)) + 1;
}

int CTileGrid::NeededColumns() const {
    if (!(tileWidth > 0)) return 0;
    return static_cast<int>(std::trunc((imageWidth - offsetX) / tileWidth)) + 1;
}

void CTileGrid::SetRows(int entered) {
    const int needed = NeededRows();
    rows = entered <= 0 ? 1 : entered <= needed ? entered : needed;
}

void CTileGrid::SetColumns(int entered) {
    const int needed = NeededColumns();
    columns = entered <= 0 ? 1 : entered <= needed ? entered : needed;
}

std::vector<QRectF> CTileGrid::Tiles() const {
    std::vector<QRectF> tiles;
    if (!(tileWidth > 0) || !(tileHeight > 0)) return tiles;
    double x = offsetX, y = -offsetY;
    int column = 1, row = 1;
    for (;;) {
        tiles.emplace_back(x, y, tileWidth, tileHeight);
        if (x + tileWidth < imageWidth && column < columns) {
            ++column;
            x += tileWidth;
        } else if (y + tileHeight < imageHeight && row < rows) {
            column = 1;
            ++row;
            x = offsetX;
            y += tileHeight;
        } else {
            break;
        }
        if (tiles.size() > 10000) break;  // no paper is that small
    }
    return tiles;
}
