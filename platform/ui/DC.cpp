/*
 * Carries the drawing calls of a classic device context over to a QPainter. Pens, brushes and
 * fonts are built as Qt objects, and selecting one copies it into the context and, if there is a
 * painter, onto that too. Text colours, background mode, alignment and the current position stay
 * in the context and are read when something is drawn, while the raster mode is pushed to the
 * painter as a composition mode. SaveDC and RestoreDC keep a stack of this state apart from the
 * painter's own save and restore, which the drawing calls use for short-lived changes. CImageDC
 * supplies a painter of its own on an image.
 */
#include "platform/ui/DC.h"

#include <QFontMetrics>
#include <cmath>
#include <numbers>

#include "platform/ui/Fonts.h"

namespace {
// The bytes are read as UTF-8 up to the first zero byte.
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}

// The pen is the source and the pixels already there are the destination. With R2_XORPEN, drawing
// the same shape twice brings the old pixels back. R2_COPYPEN has no case of its own and gets
// SourceOver, the mode a new painter starts with.
QPainter::CompositionMode RopMode(int rop) {
    switch (rop) {
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        case R2_BLACK:
            return QPainter::CompositionMode_Clear;
        case R2_NOP:
            return QPainter::CompositionMode_Destination;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

// SRCCOPY takes the default: SourceOver blends by alpha, so transparent pixels of the image leave
// the target as it was.
QPainter::CompositionMode BltMode(UINT rop) {
    switch (rop) {
        case SRCINVERT:
            return QPainter::RasterOp_SourceXorDestination;
        case SRCAND:
            return QPainter::RasterOp_SourceAndDestination;
        case SRCPAINT:
            return QPainter::RasterOp_SourceOrDestination;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}
}  // namespace

bool CPen::CreatePen(int style, int width, COLORREF color) {
    m_bNull = style == PS_NULL;
    m_pen = QPen(ToQColor(color));
    // Width 0 is the one-pixel cosmetic pen of the framework.
    m_pen.setWidth(width <= 0 ? 0 : width);
    // A cosmetic pen ignores the painter's scale. Under a scale of 3, width 1 still draws one
    // pixel, while width 2 is scaled to 6.
    m_pen.setCosmetic(width <= 1);
    Qt::PenStyle qs = Qt::SolidLine;
    switch (style) {
        case PS_DASH:
            qs = Qt::DashLine;
            break;
        case PS_DOT:
            qs = Qt::DotLine;
            break;
        case PS_DASHDOT:
            qs = Qt::DashDotLine;
            break;
        case PS_DASHDOTDOT:
            qs = Qt::DashDotDotLine;
            break;
        case PS_NULL:
            qs = Qt::NoPen;
            break;
        default:
            break;
    }
    m_pen.setStyle(qs);
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF color) {
    m_brush = QBrush(ToQColor(color));
    return true;
}

bool CBrush::CreateHatchBrush(int hatch, COLORREF color) {
    Qt::BrushStyle s = Qt::HorPattern;
    switch (hatch) {
        case HS_VERTICAL:
            s = Qt::VerPattern;
            break;
        case HS_FDIAGONAL:
            s = Qt::FDiagPattern;
            break;
        case HS_BDIAGONAL:
            s = Qt::BDiagPattern;
            break;
        case HS_CROSS:
            s = Qt::CrossPattern;
            break;
        case HS_DIAGCROSS:
            s = Qt::DiagCrossPattern;
            break;
        default:
            break;
    }
    m_brush = QBrush(ToQColor(color), s);
    return true;
}

CBrush CBrush::Null() {
    CBrush b;
    b.m_brush = QBrush(Qt::NoBrush);
    return b;
}

bool CFont::CreateFont(int height, int width, int escapement, int /*orientation*/, int weight, bool italic,
                       bool underline, bool strikeOut, const CString& face) {
    QString name = Q(face);
    m_bSymbol = IsSymbolFont(name);
    m_font = QFont(MapFontFamily(name));
    int h = std::abs(height);
    // A positive height includes the internal leading; the em is about 80 percent of the cell.
    if (height > 0) h = std::max(1, h * 4 / 5);
    // Height 20 gives 20 * 4 / 5 = 16 pixels and height -20 gives 20. Height 0 falls back to 12,
    // since QFont takes no pixel size of zero.
    m_font.setPixelSize(h > 0 ? h : 12);
    // The natural character width is taken as half the pixel size, and the stretch is a percentage
    // of it. With h = 20, width 10 gives 100 (unchanged) and width 15 gives 150. Width 0 leaves
    // the font's own proportions, and h > 0 guards the division.
    if (width > 0 && h > 0) m_font.setStretch(std::clamp(width * 200 / h, 25, 400));
    // Zero or a negative weight means normal (400); other values are held within 100 to 900.
    m_font.setWeight(static_cast<QFont::Weight>(std::clamp(weight <= 0 ? FW_NORMAL : weight, 100, 900)));
    m_font.setItalic(italic);
    m_font.setUnderline(underline);
    m_font.setStrikeOut(strikeOut);
    m_nEscapement = escapement;
    return true;
}

bool CFont::CreatePointFont(int tenthsOfPoint, const CString& face) {
    QString name = Q(face);
    m_bSymbol = IsSymbolFont(name);
    m_font = QFont(MapFontFamily(name));
    // 105 becomes 10.5 points. The size is left in points here, so pixelSize() answers -1 for such
    // a font, which is why Unshared has a branch for each kind of size.
    m_font.setPointSizeF(tenthsOfPoint / 10.0);
    m_nEscapement = 0;
    return true;
}

CFont CFont::Unshared() const {
    CFont copy(*this);
    // A change of size gives the copy storage of its own; the size and the set attributes go back.
    if (m_font.pixelSize() > 0) {
        // QFont ignores a size equal to the one it has, so the detour over another size is what
        // forces the detach: 16 goes to 17 and back to 16.
        copy.m_font.setPixelSize(m_font.pixelSize() + 1);
        copy.m_font.setPixelSize(m_font.pixelSize());
    } else if (m_font.pointSizeF() > 0) {
        copy.m_font.setPointSizeF(m_font.pointSizeF() + 1);
        copy.m_font.setPointSizeF(m_font.pointSizeF());
    }
    // The size setters mark the size as set explicitly. Putting the mask back keeps the copy
    // inheriting the same attributes as the original.
    copy.m_font.setResolveMask(m_font.resolveMask());
    return copy;
}

// The painter is borrowed and must outlive its use here. It may be null: selections and measuring
// still work, while drawing calls do nothing or report failure. The font is taken over from the
// painter, but the pen and brush are replaced by this context's defaults.
CDC::CDC(QPainter* painter) : m_painter(painter) {
    if (m_painter) {
        m_font = m_painter->font();
        m_painter->setPen(m_pen);
        m_painter->setBrush(m_brush);
    }
}

void CDC::ApplyRop() {
    if (m_painter) m_painter->setCompositionMode(RopMode(m_nRop2));
}

void CDC::SelectObject(const CPen& pen) {
    m_pen = pen.IsNull() ? QPen(Qt::NoPen) : pen.Get();
    if (m_painter) m_painter->setPen(m_pen);
}

void CDC::SelectObject(const CBrush& brush) {
    m_brush = brush.Get();
    if (m_painter) m_painter->setBrush(m_brush);
}

// Escapement and the symbol flag have no place in a QFont, so they travel beside it; TextOut turns
// by the one and TextFor converts by the other.
void CDC::SelectObject(const CFont& font) {
    m_font = font.Get();
    m_nEscapement = font.GetEscapement();
    m_bSymbol = font.IsSymbol();
    if (m_painter) m_painter->setFont(m_font);
}

// Like the other setters below, this returns the old value so that a caller can put it back. The
// painter is not told, because the text calls read the colour when they draw.
COLORREF CDC::SetTextColor(COLORREF color) {
    return std::exchange(m_textColor, color);
}
COLORREF CDC::SetBkColor(COLORREF color) {
    return std::exchange(m_bkColor, color);
}
int CDC::SetBkMode(int mode) {
    return std::exchange(m_nBkMode, mode);
}
UINT CDC::SetTextAlign(UINT align) {
    return std::exchange(m_nAlign, align);
}

int CDC::SetROP2(int mode) {
    int old = std::exchange(m_nRop2, mode);
    ApplyRop();
    return old;
}

CPoint CDC::MoveTo(int x, int y) {
    return std::exchange(m_pos, CPoint(x, y));
}

// Starts at the position left by MoveTo or the previous LineTo and moves it to the new end, so
// successive calls form a connected path. Without a painter the position stays put.
bool CDC::LineTo(int x, int y) {
    if (!m_painter) return false;
    m_painter->drawLine(m_pos.x, m_pos.y, x, y);
    m_pos = CPoint(x, y);
    return true;
}

bool CDC::Polyline(const CPoint* points, int count) {
    if (!m_painter || !points || count < 2) return false;
    std::vector<QPoint> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x, points[i].y);
    m_painter->drawPolyline(pts.data(), count);
    return true;
}

// Qt closes the outline from the last point to the first. With the odd-even rule, areas that a
// self-crossing outline covers twice stay unfilled.
bool CDC::Polygon(const CPoint* points, int count) {
    if (!m_painter || !points || count < 2) return false;
    std::vector<QPoint> pts;
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x, points[i].y);
    m_painter->drawPolygon(pts.data(), count, Qt::OddEvenFill);
    return true;
}

bool CDC::Rectangle(int x1, int y1, int x2, int y2) {
    if (!m_painter) return false;
    // The framework's rectangle excludes its right and bottom edges; Qt's outline includes them.
    int inset = m_pen.style() == Qt::NoPen ? 0 : 1;
    // For (0, 0, 10, 10) with a pen the QRect is 9 wide and its one-pixel outline covers columns 0
    // to 9. Without a pen there is no outline to add that column, so the full width of 10 is
    // filled.
    m_painter->drawRect(QRect(x1, y1, x2 - x1 - inset, y2 - y1 - inset));
    return true;
}

bool CDC::Ellipse(int x1, int y1, int x2, int y2) {
    if (!m_painter) return false;
    int inset = m_pen.style() == Qt::NoPen ? 0 : 1;
    m_painter->drawEllipse(QRect(x1, y1, x2 - x1 - inset, y2 - y1 - inset));
    return true;
}

// Turns the two rays from the centre into a start angle and a span in degrees. In a box from (0,
// 0) to (100, 100), start (100, 50) is 0 and end (50, 0) is 90, so the span is 90; swapped, 0 - 90
// = -90 becomes 270. Equal rays give 360, the whole ellipse.
QPointF CDC::ArcAngles(const QRectF& box, CPoint start, CPoint end) const {
    QPointF c = box.center();
    // Screen y grows downwards; angles are counter-clockwise as seen on screen.
    double a0 = std::atan2(c.y() - start.y, start.x - c.x()) * 180.0 / std::numbers::pi;
    double a1 = std::atan2(c.y() - end.y, end.x - c.x()) * 180.0 / std::numbers::pi;
    double span = a1 - a0;
    while (span <= 0) span += 360.0;
    return {a0, span};
}

bool CDC::Arc(int x1, int y1, int x2, int y2, CPoint start, CPoint end) {
    if (!m_painter) return false;
    QRectF box(QPointF(x1, y1), QPointF(x2, y2));
    QPointF a = ArcAngles(box, start, end);
    // Qt counts arc angles in sixteenths of a degree: 90 degrees are passed as 1440.
    m_painter->drawArc(box, static_cast<int>(std::lround(a.x() * 16)),
                       static_cast<int>(std::lround(a.y() * 16)));
    return true;
}

bool CDC::Pie(int x1, int y1, int x2, int y2, CPoint start, CPoint end) {
    if (!m_painter) return false;
    QRectF box(QPointF(x1, y1), QPointF(x2, y2));
    QPointF a = ArcAngles(box, start, end);
    m_painter->drawPie(box, static_cast<int>(std::lround(a.x() * 16)),
                       static_cast<int>(std::lround(a.y() * 16)));
    return true;
}

// Measuring and drawing both go through this conversion, so the widths belong to the characters
// that are really drawn.
QString CDC::TextFor(const CString& text) const {
    QString t = Q(text);
    return m_bSymbol ? SymbolFontToUnicode(t) : t;
}

CSize CDC::GetTextExtent(const CString& text) const {
    // Measured from the font alone, so it answers without a painter too. The escapement is not
    // taken into account.
    QFontMetrics fm(m_font);
    QString t = TextFor(text);
    return CSize(fm.horizontalAdvance(t), fm.height());
}

bool CDC::TextOut(int x, int y, const CString& text) {
    if (!m_painter) return false;
    QString t = TextFor(text);
    QFontMetrics fm(m_font);
    // The width and the ascent are measured only where the alignment or the opaque box needs them: a
    // measure lays the text out once more.
    const bool opaque = m_nBkMode == OPAQUE;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so centring is compared against its full
    // mask and tested first; otherwise centred text would count as right-aligned.
    const bool centred = (m_nAlign & TA_CENTER) == TA_CENTER, right = !centred && (m_nAlign & TA_RIGHT);
    const int w = opaque || centred || right ? fm.horizontalAdvance(t) : 0;
    double dx = 0, dy = 0;
    if (centred)
        dx = -w / 2.0;
    else if (right)
        dx = -w;
    // TA_BASELINE (24) likewise contains TA_BOTTOM (8) and has to be tested first. Qt draws from
    // the baseline, so dy is its distance below y: with ascent 12 and descent 3, top alignment
    // gives 12 and bottom alignment -3.
    if ((m_nAlign & TA_BASELINE) == TA_BASELINE)
        dy = 0;
    else if (m_nAlign & TA_BOTTOM)
        dy = -fm.descent();
    else
        dy = fm.ascent();
    m_painter->save();
    m_painter->setCompositionMode(RopMode(m_nRop2));
    m_painter->translate(x, y);
    // The origin was moved to (x, y) first, so the text turns about its anchor and the alignment
    // offsets turn with it. Qt rotates clockwise for positive angles, hence the sign: 900 becomes
    // -90 degrees and the text reads upwards.
    if (m_nEscapement) m_painter->rotate(-m_nEscapement / 10.0);
    if (m_nBkMode == OPAQUE)
        m_painter->fillRect(QRectF(dx, dy - fm.ascent(), w, fm.height()), ToQColor(m_bkColor));
    // The painter holds the selected font already (see SelectObject): set again, it would be looked up
    // once more.
    if (m_painter->font() != m_font) m_painter->setFont(m_font);
    m_painter->setPen(ToQColor(m_textColor));
    m_painter->drawText(QPointF(dx, dy), t);
    m_painter->restore();
    return true;
}

// Lays text out within a rectangle, independently of the SetTextAlign mode, the escapement and the
// current position. Returns the height of the text, or 0 if it should draw but has no painter.
int CDC::DrawText(const CString& text, CRect& rect, UINT format) {
    QString t = TextFor(text);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    // This QRect constructor takes the last pixel as inside, while right and bottom of a CRect lie
    // outside: left 0 and right 10 become columns 0 to 9.
    QRect r(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    QFontMetrics fm(m_font);
    QRect bound = fm.boundingRect(r, flags, t);
    // Only measures: the rectangle keeps its top left corner and shrinks or grows to the text.
    // This comes before the painter check, so it works without one.
    if (format & DT_CALCRECT) {
        rect.right = rect.left + bound.width();
        rect.bottom = rect.top + bound.height();
        return bound.height();
    }
    if (!m_painter) return 0;
    m_painter->save();
    m_painter->setFont(m_font);
    m_painter->setPen(ToQColor(m_textColor));
    if (m_nBkMode == OPAQUE) m_painter->fillRect(bound, ToQColor(m_bkColor));
    m_painter->drawText(r, flags, t);
    m_painter->restore();
    return bound.height();
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
    if (m_painter)
        m_painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void CDC::FillRect(const CRect& rect, const CBrush& brush) {
    if (m_painter) m_painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), brush.Get());
}

// The pen of width 0 marks one device pixel at any scale. The result is the colour asked for, not
// one read back from the target.
COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!m_painter) return color;
    m_painter->save();
    m_painter->setPen(QPen(ToQColor(color), 0));
    m_painter->drawPoint(x, y);
    m_painter->restore();
    return color;
}

// The source part is scaled to the destination if their sizes differ. The mode set by SetROP2 does
// not apply here, and the restore brings it back.
bool CDC::DrawImage(const QImage& image, const CRect& dest, const CRect& source, UINT rop) {
    if (!m_painter || image.isNull()) return false;
    m_painter->save();
    m_painter->setCompositionMode(BltMode(rop));
    m_painter->drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), image,
                         QRect(source.left, source.top, source.Width(), source.Height()));
    m_painter->restore();
    return true;
}

void CDC::DrawEdgeRaised(const CRect& rect) {
    if (!m_painter || rect.Width() < 2 || rect.Height() < 2) return;
    m_painter->save();
    // The edge keeps its fixed colours even while an XOR or similar mode is selected.
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // r and b are the last column and row inside the rectangle. In each ring the dark lines are
    // drawn after the light ones, so they own the top right and bottom left corners.
    const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
    auto line = [&](int x1, int y1, int x2, int y2, QRgb c) {
        m_painter->setPen(QPen(QColor(c), 0));
        m_painter->drawLine(x1, y1, x2, y2);
    };
    // Outer: light top-left, dark bottom-right; inner: white and grey.
    line(l, t, r, t, qRgb(0xDF, 0xDF, 0xDF));
    line(l, t, l, b, qRgb(0xDF, 0xDF, 0xDF));
    line(l, b, r, b, qRgb(0x3F, 0x3F, 0x3F));
    line(r, t, r, b, qRgb(0x3F, 0x3F, 0x3F));
    line(l + 1, t + 1, r - 1, t + 1, qRgb(0xFF, 0xFF, 0xFF));
    line(l + 1, t + 1, l + 1, b - 1, qRgb(0xFF, 0xFF, 0xFF));
    line(l + 1, b - 1, r - 1, b - 1, qRgb(0x7F, 0x7F, 0x7F));
    line(r - 1, t + 1, r - 1, b - 1, qRgb(0x7F, 0x7F, 0x7F));
    m_painter->restore();
}

// Returns the depth of the stack, 1 for the first save, which is the number RestoreDC expects. The
// painter's clip and transform and the printing flag are not part of the state.
int CDC::SaveDC() {
    m_saved.push_back({m_pen, m_brush, m_font, m_nEscapement, m_bSymbol, m_textColor, m_bkColor, m_nBkMode,
                       m_nRop2, m_nAlign, m_pos});
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int saved) {
    // -1 restores the most recent state, like the framework.
    if (saved < 0) saved = static_cast<int>(m_saved.size());
    if (saved <= 0 || saved > static_cast<int>(m_saved.size())) return false;
    // Copied out before the resize destroys the entry. Going back to a level drops it and the
    // later ones: after three saves, RestoreDC(1) empties the stack.
    State s = m_saved[static_cast<size_t>(saved - 1)];
    m_saved.resize(static_cast<size_t>(saved - 1));
    m_pen = s.pen;
    m_brush = s.brush;
    m_font = s.font;
    m_nEscapement = s.escapement;
    m_bSymbol = s.symbol;
    m_textColor = s.textColor;
    m_bkColor = s.bkColor;
    m_nBkMode = s.bkMode;
    m_nRop2 = s.rop2;
    m_nAlign = s.align;
    m_pos = s.pos;
    // Only what changed goes back to the painter: setting a font or a mode is not free.
    if (m_painter) {
        if (m_painter->pen() != m_pen) m_painter->setPen(m_pen);
        if (m_painter->brush() != m_brush) m_painter->setBrush(m_brush);
        if (m_painter->font() != m_font) m_painter->setFont(m_font);
        if (m_painter->compositionMode() != RopMode(m_nRop2)) ApplyRop();
    }
    return true;
}

// The holder is the first base, so the painter exists before CDC receives its pointer and is
// destroyed after CDC. The image must outlive this object.
CImageDC::CImageDC(QImage& image)
    : CImagePainterHolder{std::make_unique<QPainter>(&image)}, CDC(m_own.get()) {}

CImageDC::~CImageDC() {
    if (m_own) m_own->end();
}
