/*
 * Shows one document window in the MDI area, keeps its title in step with the document and hands
 * its normal geometry on to later windows through the profile. The first show event places the
 * window from the saved rectangle; after that, move, resize and show events record the geometry in
 * m_normal, which the destructor writes out. Title changes run through OnUpdateFrameTitle, where
 * m_bSettingTitle keeps the frame's own change from starting another round.
 */
#include "app/frame/ChildFrame.h"

#include <QEvent>
#include <QMdiArea>
#include <algorithm>

#include "platform/base/Profile.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

CChildFrame::CChildFrame(QWidget* parent) : CMDIChildWnd(parent) {}

CChildFrame::~CChildFrame() {
    SaveNormalGeometry();
}

CMDIChildWnd* CChildFrame::Make(CMDIFrameWnd*) {
    return new CChildFrame;
}

CString CChildFrame::GetFrameTitle() const {
    CDocument* doc = GetActiveDocument();
    if (!doc) return CString(windowTitle().toUtf8().constData());
    int windows = 0;
    int mine = 0;
    for (CView* v : doc->Views()) {
        CMDIChildWnd* frame = v->GetParentFrame();
        if (!frame) continue;
        // Views without a frame take no number. With three framed views and this frame holding the
        // second, mine is 2 and the title ends in ":2"; mine stays 0 when no view sits in this
        // frame, and the plain title is used.
        ++windows;
        if (frame == this) mine = windows;
    }
    if (windows <= 1 || mine == 0) return doc->GetTitle();
    return StringPrintf("%s:%d", doc->GetTitle().c_str(), mine);
}

void CChildFrame::OnUpdateFrameTitle() {
    QString title = QString::fromUtf8(GetFrameTitle().c_str());
    if (windowTitle() == title) return;
    m_bSettingTitle = true;
    setWindowTitle(title);
    m_bSettingTitle = false;
}

// The document sets its title straight on its windows; the window number is put back on here.
void CChildFrame::changeEvent(QEvent* event) {
    CMDIChildWnd::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && !m_bSettingTitle) OnUpdateFrameTitle();
}

bool CChildFrame::IsMaximizedPlacement(const CString& placement) {
    return placement.CompareNoCase("MAXIMIZED") == 0;
}

CRect CChildFrame::KeepWithin(const CRect& window, const CRect& area) {
    CRect w = window;
    // The window is cut to fit rather than moved, unless it starts past the right or bottom edge.
    // In an 800 x 600 area a window from (700, 500) to (1000, 700) ends at (800, 600), while one
    // starting at (900, 50) is first shifted to (0, 0) with its size kept.
    if (w.left >= area.right || w.top >= area.bottom) w.OffsetRect(area.left - w.left, area.top - w.top);
    if (w.right > area.right) {
        w.right = area.right;
        if (w.bottom > area.bottom) w.bottom = area.bottom;
    } else if (w.bottom > area.bottom) {
        w.bottom = area.bottom;
    }
    return w;
}

void CChildFrame::ApplyPlacement(const CString& placement) {
    if (IsMaximizedPlacement(placement)) {
        showMaximized();
        return;
    }
    showNormal();
    QWidget* area = parentWidget();  // the MDI area's viewport
    if (!area) return;
    QRect g = geometry();
    // QRect::right() and bottom() lie one pixel inside the edge, so the exclusive edges CRect
    // works with are built from the width and height.
    CRect window(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    CRect free(0, 0, area->width(), area->height());
    CRect placed = KeepWithin(window, free);
    if (placed == window) return;
    setGeometry(placed.left, placed.top, placed.Width(), placed.Height());
    raise();
}

bool CChildFrame::IsUsableSize(QSize size) {
    return size.width() >= kUsableWidth && size.height() >= kUsableHeight;
}

void CChildFrame::NoteNormalGeometry() {
    if (!m_bPlaced || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
    // A minimised window's title bar is resized before its state says so: it is no place to come back to.
    if (!IsUsableSize(size())) return;
    m_normal = geometry();
}

void CChildFrame::moveEvent(QMoveEvent* event) {
    CMDIChildWnd::moveEvent(event);
    NoteNormalGeometry();
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    CMDIChildWnd::resizeEvent(event);
    NoteNormalGeometry();
}

void CChildFrame::showEvent(QShowEvent* event) {
    if (!m_bPlaced && parentWidget()) {
        // Placed before the first display, so that a later restore from maximised comes back here too.
        m_bPlaced = true;
        const QSize area = parentWidget()->size();
        QRect g = SavedNormalGeometry();
        // A 900 x 600 area gives 600 x 400; a 300 x 300 area would give 200 x 200 and is raised to
        // 320 x 240.
        if (!IsUsableSize(g.size()))
            g = QRect(0, 0, std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 240));
        g.setSize(g.size().expandedTo(minimumSizeHint()));
        // A place remembered on a larger screen is brought into the area.
        if (!area.isEmpty()) {
            const CRect kept =
                KeepWithin(CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()),
                           CRect(0, 0, area.width(), area.height()));
            g = QRect(kept.left, kept.top, kept.Width(), kept.Height());
        }
        setGeometry(g);
    }
    CMDIChildWnd::showEvent(event);
    NoteNormalGeometry();
}

void CChildFrame::SaveNormalGeometry() const {
    // A window that was never shown normal still has an empty m_normal, so it leaves the saved
    // values of an earlier window alone.
    if (!IsUsableSize(m_normal.size())) return;
    WriteProfileInt("View", "Normal Left", m_normal.left());
    WriteProfileInt("View", "Normal Top", m_normal.top());
    WriteProfileInt("View", "Normal Width", m_normal.width());
    WriteProfileInt("View", "Normal Height", m_normal.height());
}

QRect CChildFrame::SavedNormalGeometry() {
    const int w = GetProfileInt("View", "Normal Width", 0), h = GetProfileInt("View", "Normal Height", 0);
    // Entries not yet written read as 0 and give an empty rectangle, which showEvent rejects as
    // unusable.
    if (w <= 0 || h <= 0) return QRect();
    return QRect(GetProfileInt("View", "Normal Left", 0), GetProfileInt("View", "Normal Top", 0), w, h);
}
