/*
 * Builds and paints the small controls and runs the colour dialog. The swatch and the style
 * preview keep only the value last set and schedule a repaint, so the drawing happens later in
 * paintEvent. The numbers 0-7 carry the line style through both the preview and LineStyleName, so
 * the pen table, the scallop cases and the name table must stay in step.
 */
#include "markup/MarkupControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "markup/ColorChooserDlg.h"
#include "platform/ui/UiService.h"

CSpinButton::CSpinButton(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pUp = new QToolButton(this);
    m_pUp->setObjectName("up");
    m_pUp->setArrowType(Qt::UpArrow);
    m_pUp->setFixedSize(16, 11);
    m_pDown = new QToolButton(this);
    m_pDown->setObjectName("down");
    m_pDown->setArrowType(Qt::DownArrow);
    m_pDown->setFixedSize(16, 11);
    layout->addWidget(m_pUp);
    layout->addWidget(m_pDown);
    connect(m_pUp, &QToolButton::clicked, this, [this] { emit Stepped(1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { emit Stepped(-1); });
}

CColorSwatch::CColorSwatch(QWidget* parent) : QToolButton(parent) {
    setFixedSize(32, 20);
}

void CColorSwatch::SetColor(unsigned word) {
    m_nColor = word;
    update();
}

void CColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    // The word is unpacked from its low byte up: 0x00FFFF gives red 255, green 255, blue 0, which
    // is yellow.
    p.fillRect(r, QColor(int(m_nColor & 0xFF), int(m_nColor >> 8 & 0xFF), int(m_nColor >> 16 & 0xFF)));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Grey above and left with white below and right makes the sunken look; the white lines come
    // last and so take the two shared corners.
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

CLineStylePreview::CLineStylePreview(QWidget* parent) : QWidget(parent) {
    setFixedSize(90, 20);
}

void CLineStylePreview::SetStyle(int style, bool framed) {
    m_nStyle = style;
    m_bFramed = framed;
    update();
}

void CLineStylePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    if (m_bFramed) {
        p.setPen(Qt::black);
        // A one-pixel outline falls one pixel beyond the rectangle's right and bottom, so it is
        // shrunk to stay inside the widget.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    const int mid = r.center().y();
    if (m_nStyle >= 5 && m_nStyle <= 7) {
        // Scallops of 2, 4 or 6 pixels along the middle.
        const int step = m_nStyle == 5 ? 2 : m_nStyle == 6 ? 4 : 6;
        const int from = r.left() + (m_nStyle == 7 ? 12 : 8);
        const int to = r.right() - (m_nStyle == 5 ? 12 : 16);
        QPainterPath path(QPointF(from, mid));
        // Only whole scallops are drawn. At width 90, style 7 runs from 12 towards 73 in steps of
        // 6, giving ten scallops that end at 72.
        for (int x = from; x + step <= to; x += step)
            path.quadTo(QPointF(x + step / 2.0, mid - step), QPointF(x + step, mid));
        p.setPen(QPen(Qt::black, 0));
        p.drawPath(path);
        return;
    }
    static const Qt::PenStyle kPens[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // The range test guards the table index; a style outside 0-7, such as -1 or 8, falls back to a
    // solid line. Pen width 0 draws one pixel wide at any scale.
    p.setPen(QPen(Qt::black, 0, m_nStyle >= 0 && m_nStyle <= 4 ? kPens[m_nStyle] : Qt::SolidLine));
    p.drawLine(r.left() + 8, mid, r.right() - 8, mid);
}

const char* LineStyleName(int style) {
    static const char* const kNames[8] = {"Solid",        "Dash",        "Dot",          "Dash-Dot",
                                          "Dash-Dot-Dot", "Small Cloud", "Medium Cloud", "Large Cloud"};
    return style >= 0 && style <= 7 ? kNames[style] : "";
}

bool ChooseColorWord(QWidget* parent, unsigned& word) {
    CColorChooserDlg dialog(word, parent);
    // The caller's word is written only after OK, so cancelling keeps the old colour.
    if (CUiService::Instance().RunModal(dialog) != IDOK) return false;
    word = dialog.GetColor();
    return true;
}
