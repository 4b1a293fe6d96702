/*
 * Ties widgets to documents and paints them through a CDC. A view registers with its document in
 * AttachDocument and takes itself off again on a switch or in the destructor. The scrolling kind
 * shifts the painter by the scroll position before OnDraw, and new sizes, positions and widget
 * resizes all pass through Clamp.
 */
#include "platform/ui/View.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/ui/DC.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"

CView::CView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::AttachDocument(CDocument* document) {
    if (m_pDocument == document) return;
    if (m_pDocument) m_pDocument->RemoveView(this);
    m_pDocument = document;
    if (m_pDocument) m_pDocument->AddView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<CMDIChildWnd*>(w)) return f;
    return nullptr;
}

void CView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CDC dc(&painter);
    OnDraw(&dc);
}

CScrollView::CScrollView(QWidget* parent) : CView(parent) {}

void CScrollView::SetScrollSizes(CSize total, CSize, CSize line) {
    m_total = total;
    if (line.cx > 0 && line.cy > 0) m_line = line;
    Clamp();
    update();
}

void CScrollView::ScrollToPosition(CPoint pos) {
    m_pos = pos;
    Clamp();
    update();
}

void CScrollView::Clamp() {
    const CSize client = GetScrollClientSize();
    // The outer max wins when the content is smaller than the client: a total of 200 in a client
    // of 300 gives at most -100, then 0.
    m_pos.x = std::max(0, std::min(m_pos.x, m_total.cx - client.cx));
    m_pos.y = std::max(0, std::min(m_pos.y, m_total.cy - client.cy));
}

void CScrollView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.translate(-m_pos.x, -m_pos.y);
    CDC dc(&painter);
    OnDraw(&dc);
}

void CScrollView::resizeEvent(QResizeEvent* event) {
    Clamp();
    CView::resizeEvent(event);
}

void CScrollView::wheelEvent(QWheelEvent* event) {
    // A delta of 120 is one step of three lines, so with the default line height y drops by 48.
    QPoint steps = event->angleDelta() / 120;
    ScrollToPosition(CPoint(m_pos.x - steps.x() * m_line.cx * 3, m_pos.y - steps.y() * m_line.cy * 3));
    event->accept();
}
