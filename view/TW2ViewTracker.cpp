// The view's mouse as far as the navigation tools' zoom rectangle needs it. The full dispatch of the mouse
// over the tools comes with zoom, pan, measuring and drawing with the mouse in the page view; until then
// the left button goes to the drag tracker under the navigation tools (0, 12, 13 and 14).
#include <QMouseEvent>
#include <QPainter>

#include "model/document/TW2Doc1.h"
#include "view/TW2View1.h"

namespace {
bool IsNavigationTool(int tool) {
    return tool == 0 || tool == 12 || tool == 13 || tool == 14;
}
}  // namespace

void CTW2View1::mousePressEvent(QMouseEvent* event) {
    CTW2Doc1* doc = GetDocument();
    if (event->button() == Qt::LeftButton && doc && IsNavigationTool(doc->GetCurrentTool())) {
        const CPoint off = PositiveOffsets();
        m_pTracker->WindowProc(CTrackRect::LButtonDown, event->pos().x() + off.x, event->pos().y() + off.y);
    }
    CScrollView::mousePressEvent(event);
}

void CTW2View1::mouseMoveEvent(QMouseEvent* event) {
    m_lastMouse = CPoint(event->pos().x(), event->pos().y());
    if (m_pTracker->IsTracking()) {
        const CPoint off = PositiveOffsets();
        m_pTracker->WindowProc(CTrackRect::MouseMove, event->pos().x() + off.x, event->pos().y() + off.y);
    }
    CScrollView::mouseMoveEvent(event);
}

void CTW2View1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pTracker->IsTracking()) {
        const CPoint off = PositiveOffsets();
        m_pTracker->WindowProc(CTrackRect::LButtonUp, event->pos().x() + off.x, event->pos().y() + off.y);
    }
    CScrollView::mouseReleaseEvent(event);
}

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
