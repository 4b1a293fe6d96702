#pragma once

#include <QMargins>
#include <QRect>

class QString;
class QWidget;

// Where windows may lie: every dialog shows whole on its screen and wide enough to read its title.

// The width a window needs so that its title bar shows the whole title: the title in a bold title font and
// room for the frame's icon and buttons.
int TitleBarWidth(const QString& title);

// A frame moved up and left (or down and right) until it lies inside the area; shrunk only where it is
// larger.
QRect FitFrameInside(const QRect& frame, const QRect& area);

// The frame a window manager puts around the window: the window's own once it has been mapped, else that of
// its parent's window or another framed window, else a usual title bar and border.
QMargins EstimatedFrameMargins(const QWidget& window);

// Widens a framed window (never beyond its screen) until its title fits.
void WidenForTitle(QWidget& window);

// Moves a window so that its frame lies inside the available area of the screen it opens on; one larger
// than the area shrinks, as far as its layout lets it, and keeps its title bar on the screen.
void KeepOnScreen(QWidget& window);
