#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// A window manager's icon, three buttons and the borders of its title bar, with some room to spare.
constexpr int kTitleBarRoom = 120;
// Taken when no framed window tells the frame yet (before the first window is mapped).
constexpr QMargins kUsualFrame(4, 30, 4, 4);

bool Framed(const QWidget& w) {
    return w.isWindow() && !(w.windowFlags() & Qt::FramelessWindowHint) && w.windowType() != Qt::Popup &&
           w.windowType() != Qt::ToolTip && w.windowType() != Qt::SplashScreen;
}

QMargins MappedFrame(const QWidget& w) {
    if (!w.isVisible()) return {};
    const QRect inner = w.geometry(), outer = w.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QScreen* ScreenOf(const QWidget& w) {
    if (QScreen* s = QGuiApplication::screenAt(w.frameGeometry().center())) return s;
    if (QWidget* parent = w.parentWidget())
        if (QScreen* s = parent->window()->screen()) return s;
    if (QScreen* s = w.screen()) return s;
    return QGuiApplication::primaryScreen();
}

}  // namespace

int TitleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

QRect FitFrameInside(const QRect& frame, const QRect& area) {
    QRect r = frame;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

QMargins EstimatedFrameMargins(const QWidget& window) {
    if (!Framed(window)) return {};
    if (QMargins own = MappedFrame(window); !own.isNull()) return own;
    if (const QWidget* parent = window.parentWidget())
        if (QMargins m = MappedFrame(*parent->window()); !m.isNull()) return m;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && Framed(*other))
            if (QMargins m = MappedFrame(*other); !m.isNull()) return m;
    return kUsualFrame;
}

void WidenForTitle(QWidget& window) {
    if (!Framed(window) || window.windowTitle().isEmpty()) return;
    QScreen* screen = ScreenOf(window);
    const QMargins frame = EstimatedFrameMargins(window);
    int need = TitleBarWidth(window.windowTitle());
    if (screen) need = std::min(need, screen->availableGeometry().width() - frame.left() - frame.right());
    need = std::min(need, window.maximumWidth());
    // Only as it opens: the user may still make it narrower.
    if (window.width() < need) window.resize(need, window.height());
}

void KeepOnScreen(QWidget& window) {
    if (!window.isWindow()) return;
    QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QMargins m = EstimatedFrameMargins(window);
    // A window's pos() is its frame's top left.
    const QRect frame(window.pos(), window.size().grownBy(m));
    const QRect fitted = FitFrameInside(frame, screen->availableGeometry());
    QRect placed = fitted;
    if (fitted.size() != frame.size()) {
        // Never below what its layout needs: squeezed controls would lie over each other. A window that
        // still does not fit keeps its title bar on the screen.
        window.resize(fitted.size().shrunkBy(m));
        placed =
            FitFrameInside(QRect(fitted.topLeft(), window.size().grownBy(m)), screen->availableGeometry());
    }
    if (placed.topLeft() != frame.topLeft()) {
        // A dialog that Qt centred keeps being centred when shown again.
        const bool moved = window.testAttribute(Qt::WA_Moved);
        window.move(placed.topLeft());
        window.setAttribute(Qt::WA_Moved, moved);
    }
}
