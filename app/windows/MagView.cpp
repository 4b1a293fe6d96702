/*
 * Hands the painting of the magnifier pane to an installed painter, along with the frame's current
 * view, and turns a left click into a tool change on the frame's current document. Both callbacks
 * are static and shared by all panes; a call is skipped while its callback, view or document is
 * missing.
 */
#include "app/windows/MagView.h"

#include <QMouseEvent>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"

namespace {
// Built on first use, so a painter can be installed even during static initialisation.
CMagView::Painter& ThePainter() {
    static CMagView::Painter painter;
    return painter;
}
CMagView::ToolSetter& TheToolSetter() {
    static CMagView::ToolSetter setter;
    return setter;
}
}  // namespace

CMagView::CMagView(QWidget* parent) : CView(parent) {}
CMagView::~CMagView() = default;

void CMagView::SetPainter(Painter painter) {
    ThePainter() = std::move(painter);
}
void CMagView::SetToolSetter(ToolSetter setter) {
    TheToolSetter() = std::move(setter);
}

CMainFrame* CMagView::Frame() const {
    if (m_pFrame) return m_pFrame;
    CTarnwell2App* app = GetApp();
    return app ? app->GetMainFrame() : nullptr;
}

void CMagView::OnDraw(CDC* dc) {
    CMainFrame* frame = Frame();
    CView* view = frame ? frame->GetCurrentView() : nullptr;
    // Set only around the painter call, which can fetch it through GetPaintDC.
    m_pPaintDC = dc;
    if (view && ThePainter()) ThePainter()(*view, *this);
    m_pPaintDC = nullptr;
}

void CMagView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        CMainFrame* frame = Frame();
        CDocument* document = frame ? frame->GetCurrentDocument() : nullptr;
        if (document && TheToolSetter()) TheToolSetter()(*document, kMagnifierTool);
    }
    CView::mousePressEvent(event);
}
