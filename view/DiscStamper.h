#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/DC.h"

class QPainter;

// Fills discs into the picture a painter draws on, each exactly as CDC::Ellipse fills it with a null pen,
// a solid brush and R2_MASKPEN, without a call into the paint engine for each. Qt's raster engine fills an
// unsmoothed ellipse of a whole-pixel box by rows that depend only on the box's size, so the rows are
// found once for each size and colour by letting the engine fill that ellipse into a small picture of
// white (what it leaves there is the colour it masks with), and then masked into the picture at each
// box. Only where the painter draws straight into a picture of 32-bit pixels of its own, moved by whole
// pixels, unclipped and unsmoothed, with R2_MASKPEN; elsewhere Stamp declines and the caller draws.
class CDiscStamper {
public:
    explicit CDiscStamper(QPainter* painter);

    bool Usable() const { return m_pixels != nullptr; }
    // The disc in the box (x, y) to (x + across, y + across) in the painter's coordinates; false when
    // the caller must draw it (the stamper is not usable, or the size is not one it keeps).
    bool Stamp(COLORREF color, int x, int y, int across);

private:
    struct Row {
        int dy, x0, x1;  // inclusive, from the box's corner
    };
    struct Shape {
        bool usable = false;
        std::uint32_t mask = 0xFFFFFFFFu;
        std::vector<Row> rows;
    };
    const Shape& ShapeOf(COLORREF color, int across);

    std::uint8_t* m_pixels = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0, m_height = 0;
    int m_dx = 0, m_dy = 0;
    std::map<std::pair<COLORREF, int>, Shape> m_shapes;
};
