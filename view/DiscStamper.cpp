#include "view/DiscStamper.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {
// The largest box kept: larger discs are few and cost the engine little for each pixel.
constexpr int kLargestAcross = 512;
// Room around the box in the small picture, so that nothing the engine fills is cut off.
constexpr int kMargin = 2;
// Sizes and colours kept at most; beyond, the caller draws.
constexpr std::size_t kMostShapes = 512;
}  // namespace

CDiscStamper::CDiscStamper(QPainter* painter) {
    if (!painter || !painter->isActive()) return;
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    // A picture shared with another would have to be copied before a write, away from the painter.
    if (image->format() != QImage::Format_RGB32 || !image->isDetached()) return;
    if (painter->hasClipping() || painter->testRenderHint(QPainter::Antialiasing) ||
        painter->opacity() != 1.0 || painter->compositionMode() != QPainter::RasterOp_SourceAndDestination)
        return;
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        std::fabs(t.dx()) > 1e6 || std::fabs(t.dy()) > 1e6)
        return;
    m_dx = static_cast<int>(t.dx());
    m_dy = static_cast<int>(t.dy());
    m_width = image->width();
    m_height = image->height();
    m_stride = image->bytesPerLine();
    // constBits: bits() could copy a picture the painter still draws into.
    m_pixels = const_cast<std::uint8_t*>(image->constBits());
}

const CDiscStamper::Shape& CDiscStamper::ShapeOf(COLORREF color, int across) {
    static const Shape none;
    const auto key = std::make_pair(color, across);
    if (auto it = m_shapes.find(key); it != m_shapes.end()) return it->second;
    if (m_shapes.size() >= kMostShapes) return none;
    Shape& shape = m_shapes[key];
    const int side = across + 2 * kMargin;
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(0xFFFFFFFFu);
    {
        QPainter painter(&picture);
        CDC dc(&painter);
        dc.SetROP2(R2_MASKPEN);
        dc.SelectObject(CPen(PS_NULL, 0, color));
        dc.SelectObject(CBrush(color));
        dc.Ellipse(kMargin, kMargin, kMargin + across, kMargin + across);
    }
    bool masked = false;
    for (int y = 0; y < side; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (row[x] == 0xFFFFFFFFu) continue;
            // Every pixel the engine fills must be masked alike, and by the colour alone.
            if (masked && row[x] != shape.mask) return shape;
            masked = true;
            shape.mask = row[x];
            int end = x;
            while (end + 1 < side && row[end + 1] == shape.mask) ++end;
            shape.rows.push_back({y - kMargin, x - kMargin, end - kMargin});
            x = end;
        }
    }
    // Nothing filled (or white, which masks nothing) leaves the picture as it is.
    shape.usable = true;
    return shape;
}

bool CDiscStamper::Stamp(COLORREF color, int x, int y, int across) {
    if (!m_pixels || across < 1 || across > kLargestAcross) return false;
    const Shape& shape = ShapeOf(color, across);
    if (!shape.usable) return false;
    const std::int64_t left = std::int64_t(x) + m_dx, top = std::int64_t(y) + m_dy;
    for (const Row& r : shape.rows) {
        const std::int64_t row = top + r.dy;
        if (row < 0 || row >= m_height) continue;
        const std::int64_t from = std::max<std::int64_t>(0, left + r.x0);
        const std::int64_t to = std::min<std::int64_t>(m_width - 1, left + r.x1);
        auto* pixels = reinterpret_cast<std::uint32_t*>(m_pixels + row * m_stride);
        for (std::int64_t i = from; i <= to; ++i) pixels[i] &= shape.mask;
    }
    return true;
}
