// The drag tracker's rectangle over the page; the mouse handlers feed the tracker (view/TW2ViewMouse.cpp).
#include <QMouseEvent>
#include <QPainter>

#include "model/document/TW2Doc1.h"
#include "view/TW2View1.h"

void CTW2View1::ShowTrackerRect(const CRect* rect) {
    m_bTrackerShown = rect != nullptr;
    if (rect) m_trackerRect = *rect;
    update();
}

void CTW2View1::DrawTrackerOverlay(QPainter& painter) {
    if (!m_bTrackerShown) return;
    const CPoint off = PositiveOffsets();
    // The object selection colour against the background, as the rectangle shows on the page.
    const COLORREF c = (m_settings.selectionColor ^ m_settings.backgroundColor) & 0xFFFFFF;
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))));
    painter.setBrush(Qt::NoBrush);
    const CRect& r = m_trackerRect;
    painter.drawRect(QRect(QPoint(std::min(r.left, r.right) - off.x, std::min(r.top, r.bottom) - off.y),
                           QPoint(std::max(r.left, r.right) - off.x, std::max(r.top, r.bottom) - off.y)));
}
