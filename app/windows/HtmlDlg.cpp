/*
 * Hosts an HTML control in a window whose rectangle is kept in the profile between uses. The
 * constructor creates the control without a parent; OnInitDialog puts it in the placeholder's
 * position, restores the rectangle and opens the address. The menu commands go through Place,
 * which works out a rectangle from the anchor window or the stored values. Closing by either route
 * ends in SavePositionAndDestroy, which writes the rectangle and schedules the deletion.
 */
#include "app/windows/HtmlDlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "app/windows/HtmlCtrl.h"
#include "platform/base/Profile.h"

namespace {
constexpr const char* kSection = "Html Dlg";
}

CHtmlDlg::CHtmlDlg(const CString& url, QWidget* parent)
    : CDialog(IDD, parent), m_pCtrl(new CHtmlCtrl), m_strUrl(url) {
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    RegisterControl(IDC_HTML_PLACE, new QLabel(this));
    OnCommand(ID_HTML_MAXIMIZED, [this] { Place(Placement::Maximized); });
    OnCommand(ID_HTML_OPTIMIZED, [this] { Place(Placement::Optimized); });
    OnCommand(ID_HTML_MINIMIZE, [this] { Place(Placement::Minimize); });
    OnCommand(ID_HTML_RESTORE, [this] { Place(Placement::Restore); });
}

CHtmlDlg::~CHtmlDlg() {
    // Until ReplaceStaticControl gives the control a parent, nothing else owns it. Afterwards Qt
    // deletes it along with the dialog.
    if (!m_pCtrl->parent()) delete m_pCtrl;
    if (m_onDestroyed) m_onDestroyed();
}

// The edges are exclusive, while QRect's corner points are inclusive, hence the -1: left 100 and
// right 700 give a width of 600. A top of 100 with a bottom of 300 moves the bottom to 500.
QRect CHtmlDlg::InitialRect(int top, int bottom, int left, int right) {
    top = std::clamp(top, 0, 400);
    bottom = std::min(std::max(bottom, top + 400), 1600);
    left = std::clamp(left, 0, 400);
    right = std::min(std::max(right, left + 400), 1600);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect CHtmlDlg::PlacementRect(Placement placement, const QRect& r, const QRect& stored) {
    switch (placement) {
        case Placement::Maximized:
        case Placement::Optimized: {
            // The top sixth of the page stays visible above the window.
            const int top = r.top() + r.height() / 6;
            return QRect(r.left(), top, r.width(), r.top() + r.height() - top);
        }
        case Placement::Minimize:
            return QRect(r.left(), r.top() + r.height() - 8, 8, 8);
        case Placement::Restore:
            return stored;
        case Placement::Other:
            break;
    }
    // This null rectangle is invalid, so Place leaves the window where it is.
    return QRect();
}

bool CHtmlDlg::OnInitDialog() {
    m_bInitialized = true;
    setWindowTitle(QString::fromUtf8(m_strUrl.GetString()));
    m_pCtrl->ReplaceStaticControl(IDC_HTML_PLACE, this);
    const QRect rect =
        InitialRect(GetProfileInt(kSection, "Top", 100), GetProfileInt(kSection, "Bottom", 500),
                    GetProfileInt(kSection, "Left", 100), GetProfileInt(kSection, "Tight", 700));
    setGeometry(rect);
    raise();
    SizeControl(rect.width() - 8, rect.height() - 27);
    OpenUrl(m_strUrl);
    return true;
}

void CHtmlDlg::OpenUrl(const CString& url) {
    m_strUrl = url;
    if (url.IsEmpty())
        m_pCtrl->home();
    else
        m_pCtrl->Navigate(url);
}

QRect CHtmlDlg::AnchorRect() const {
    // Without an anchor the placements are worked out from the window's own rectangle. The
    // anchor's corner is mapped to screen coordinates because a top-level window is positioned in
    // those.
    if (!m_pAnchor) return geometry();
    return QRect(m_pAnchor->mapToGlobal(QPoint(0, 0)), m_pAnchor->size());
}

void CHtmlDlg::SizeControl(int width, int height) {
    if (!m_bInitialized) return;
    // A zero stands for the window's current size.
    if (width == 0) width = this->width();
    if (height == 0) height = this->height();
    m_pCtrl->setGeometry(1, 1, width - 1, height - 1);
}

void CHtmlDlg::Place(Placement placement) {
    // The anchor's rectangle also supplies the defaults for values not yet stored.
    const QRect anchor = AnchorRect();
    const int defTop = anchor.top() + anchor.height() / 6;
    const QRect stored(
        QPoint(GetProfileInt(kSection, "Left", anchor.left()), GetProfileInt(kSection, "Top", defTop)),
        QPoint(GetProfileInt(kSection, "Tight", anchor.left() + anchor.width()) - 1,
               GetProfileInt(kSection, "Bottom", anchor.top() + anchor.height()) - 1));
    const QRect rect = PlacementRect(placement, anchor, stored);
    if (rect.isValid()) setGeometry(rect);
    if (placement != Placement::Restore && placement != Placement::Other)
        SizeControl(width() - 8, height() - 27);
    else
        SizeControl(width(), height());
    // The page may lay itself out for the new size.
    if (m_bInitialized && placement != Placement::Restore) m_pCtrl->reload();
}

void CHtmlDlg::SavePositionAndDestroy() {
    // A second close request before the deferred deletion must not store and schedule again.
    if (m_bDestroying) return;
    m_bDestroying = true;
    const QRect r = geometry();
    WriteProfileInt(kSection, "Top", r.top());
    WriteProfileInt(kSection, "Bottom", r.top() + r.height());
    WriteProfileInt(kSection, "Left", r.left());
    // \"Tight\" is the key of the right edge. OnInitDialog and Place read the same spelling, so
    // changing it in one place would lose the stored value.
    WriteProfileInt(kSection, "Tight", r.left() + r.width());
    hide();
    // The call can come from one of the window's own event handlers, so deletion waits for the
    // event loop.
    deleteLater();
}

void CHtmlDlg::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt does not close the window on its own.
    event->ignore();
    SavePositionAndDestroy();
}

void CHtmlDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos());
}

void CHtmlDlg::ShowContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    const std::pair<const char*, UINT> items[] = {{"Maximized", ID_HTML_MAXIMIZED},
                                                  {"Minimize", ID_HTML_MINIMIZE},
                                                  {"Optimized", ID_HTML_OPTIMIZED},
                                                  {"Restore", ID_HTML_RESTORE}};
    for (const auto& [text, id] : items)
        connect(menu.addAction(text), &QAction::triggered, this, [this, id = id] { OnCmdMsg(id, nullptr); });
    menu.exec(globalPos);
}
