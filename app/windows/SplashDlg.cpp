/*
 * Renders the SVG once, in the constructor, into a pixmap that paintEvent then merely copies; the
 * name and version lie over it as child labels. The timer and a left click both end in accept(),
 * so the caller gets the same dialog result whichever comes first.
 */
#include "app/windows/SplashDlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

CSplashDlg::CSplashDlg(int milliseconds, QWidget* parent) : QDialog(parent) {
    setObjectName("splash");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSvgRenderer picture(QString(":/zembrix/splash.svg"));
    // Without a usable SVG the window is a plain 560 x 300 coloured ground, so the white labels
    // still show.
    const QSize size = picture.isValid() ? picture.defaultSize() : QSize(560, 300);
    m_picture = QPixmap(size);
    m_picture.fill(QColor(0x1f, 0x3a, 0x5f));
    if (picture.isValid()) {
        QPainter p(&m_picture);
        picture.render(&p);
    }
    setFixedSize(size);

    m_pName = new QLabel("Zembrix", this);
    m_pName->setObjectName("splashName");
    QFont big("DejaVu Sans");
    big.setPixelSize(56);
    big.setBold(true);
    m_pName->setFont(big);
    m_pName->setStyleSheet("color: white; background: transparent;");
    m_pName->adjustSize();
    m_pName->move(32, 226 - m_pName->height());

    // "Version" and the number, centred on (403, 200) with that point on the base line, as far as the
    // picture allows.
    m_pVersion = new QLabel(QString("Version ") + kVersion, this);
    m_pVersion->setObjectName("splashVersion");
    QFont small("DejaVu Sans");
    small.setPixelSize(16);
    m_pVersion->setFont(small);
    m_pVersion->setStyleSheet("color: white; background: transparent;");
    m_pVersion->adjustSize();
    const QFontMetrics m(small);
    // A label 100 wide on a 560-wide picture gets x = min(353, 460) = 353. Subtracting the ascent
    // turns the base line into the label's top edge.
    const int x = std::min(403 - m_pVersion->width() / 2, width() - m_pVersion->width());
    const int y = std::min(200, height() - m.descent()) - m.ascent();
    m_pVersion->move(std::max(0, x), std::max(0, y));

    QTimer::singleShot(milliseconds, this, &QDialog::accept);
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void CSplashDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
}
