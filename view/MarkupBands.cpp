#include "view/MarkupBands.h"

#include <QFontMetrics>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

CMarkupRecorder::CMarkupRecorder() : CDC(nullptr) {
    m_calls.reserve(4096);
    m_points.reserve(16384);
}

CMarkupRecorder::~CMarkupRecorder() = default;

void CMarkupRecorder::Keep(Kind kind, std::initializer_list<int> values, int top, int bottom, int ref) {
    Call c{kind, {0, 0, 0, 0, 0, 0, 0, 0, 0}, top, bottom, ref};
    int i = 0;
    for (int v : values) c.v[i++] = v;
    m_calls.push_back(c);
    if (kind >= kFirstDrawing) ++m_drawing;
}

int CMarkupRecorder::PenReach() const {
    const QPen& pen = GetCurrentPen();
    // Caps and joins reach beyond the half width; a margin of a whole width and two pixels holds them.
    return pen.style() == Qt::NoPen ? 2 : 2 * std::max(1, pen.width()) + 2;
}

void CMarkupRecorder::KeepShape(Kind kind, int x1, int y1, int x2, int y2, int extra) {
    const int reach = PenReach() + extra;
    Keep(kind, {x1, y1, x2, y2}, std::min(y1, y2) - reach, std::max(y1, y2) + reach);
}

// A pen or brush like the one kept last is kept once: the bands then leave their painter's as it is.
void CMarkupRecorder::SelectObject(const CPen& pen) {
    CDC::SelectObject(pen);
    if (m_pens.empty() || m_pens.back().IsNull() != pen.IsNull() || m_pens.back().Get() != pen.Get())
        m_pens.push_back(pen);
    Keep(kPen, {}, 1, 0, int(m_pens.size()) - 1);
}

void CMarkupRecorder::SelectObject(const CBrush& brush) {
    CDC::SelectObject(brush);
    if (m_brushes.empty() || m_brushes.back().Get() != brush.Get()) m_brushes.push_back(brush);
    Keep(kBrush, {}, 1, 0, int(m_brushes.size()) - 1);
}

void CMarkupRecorder::SelectObject(const CFont& font) {
    CDC::SelectObject(font);
    // Texts of one look make a font each: kept once, a band looks each of them up once.
    m_now.font = -1;
    for (int i : m_recentFonts) {
        const CFont& f = m_fonts[size_t(i)];
        if (f.GetEscapement() == font.GetEscapement() && f.IsSymbol() == font.IsSymbol() &&
            f.Get() == font.Get()) {
            m_now.font = i;
            break;
        }
    }
    if (m_now.font < 0) {
        m_fonts.push_back(font);
        m_now.font = int(m_fonts.size()) - 1;
        if (m_recentFonts.size() == 8) m_recentFonts.erase(m_recentFonts.begin());
        m_recentFonts.push_back(m_now.font);
    }
    Keep(kFont, {}, 1, 0, m_now.font);
}

COLORREF CMarkupRecorder::SetTextColor(COLORREF color) {
    Keep(kTextColor, {int(color)});
    return CDC::SetTextColor(color);
}

COLORREF CMarkupRecorder::SetBkColor(COLORREF color) {
    Keep(kBkColor, {int(color)});
    return CDC::SetBkColor(color);
}

int CMarkupRecorder::SetBkMode(int mode) {
    Keep(kBkMode, {mode});
    m_now.bkMode = mode;
    return CDC::SetBkMode(mode);
}

int CMarkupRecorder::SetROP2(int mode) {
    Keep(kRop, {mode});
    return CDC::SetROP2(mode);
}

UINT CMarkupRecorder::SetTextAlign(UINT align) {
    Keep(kAlign, {int(align)});
    m_now.align = align;
    return CDC::SetTextAlign(align);
}

bool CMarkupRecorder::LineTo(int x, int y) {
    // The current position is where the line starts: it is kept with the line.
    const CPoint from = MoveTo(x, y);
    KeepShape(kLine, from.x, from.y, x, y);
    return true;
}

bool CMarkupRecorder::Polyline(const CPoint* points, int count) {
    if (!points || count < 2) return false;
    int top = points[0].y, bottom = top;
    for (int i = 0; i < count; ++i) top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
    const int reach = PenReach();
    Keep(kPolyline, {count}, top - reach, bottom + reach, int(m_points.size()));
    m_points.insert(m_points.end(), points, points + count);
    return true;
}

bool CMarkupRecorder::Polygon(const CPoint* points, int count) {
    if (!points || count < 2) return false;
    int top = points[0].y, bottom = top;
    for (int i = 0; i < count; ++i) top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
    const int reach = PenReach();
    Keep(kPolygon, {count}, top - reach, bottom + reach, int(m_points.size()));
    m_points.insert(m_points.end(), points, points + count);
    return true;
}

bool CMarkupRecorder::Rectangle(int x1, int y1, int x2, int y2) {
    KeepShape(kRectangle, x1, y1, x2, y2);
    return true;
}

bool CMarkupRecorder::Ellipse(int x1, int y1, int x2, int y2) {
    KeepShape(kEllipse, x1, y1, x2, y2);
    return true;
}

bool CMarkupRecorder::Arc(int x1, int y1, int x2, int y2, CPoint start, CPoint end) {
    const int reach = PenReach();
    Keep(kArc, {x1, y1, x2, y2, start.x, start.y, end.x, end.y}, std::min(y1, y2) - reach,
         std::max(y1, y2) + reach);
    return true;
}

bool CMarkupRecorder::Pie(int x1, int y1, int x2, int y2, CPoint start, CPoint end) {
    const int reach = PenReach();
    Keep(kPie, {x1, y1, x2, y2, start.x, start.y, end.x, end.y}, std::min(y1, y2) - reach,
         std::max(y1, y2) + reach);
    return true;
}

bool CMarkupRecorder::TextOut(int x, int y, const CString& text) {
    const CFont* font = m_now.font >= 0 ? &m_fonts[size_t(m_now.font)] : nullptr;
    int top = 0, bottom = 0;
    if (font && font->GetEscapement() == 0) {
        // An upright text and its opaque box take the font's ascent and descent about the reference
        // point as the alignment places them; the margin holds glyphs that reach past the font's lines.
        auto [ascent, descent] = FontLines(m_now.font);
        const int margin = (ascent + descent) / 4 + 3;
        if ((m_now.align & TA_BASELINE) == TA_BASELINE)
            top = y - ascent, bottom = y + descent;
        else if (m_now.align & TA_BOTTOM)
            top = y - ascent - descent, bottom = y;
        else
            top = y, bottom = y + ascent + descent;
        top -= margin, bottom += margin;
    } else {
        // A turned text (or one in the context's own font) lies within its width and a few of its
        // heights all round.
        const int pixels = font ? font->Get().pixelSize() : 0;
        int reach = pixels > 0 ? 3 * pixels : 3 * std::abs(GetTextExtent(CString("X")).cy);
        if (font) reach += std::abs(GetTextExtent(text).cx);
        reach += 4;
        top = y - reach, bottom = y + reach;
    }
    // A turned opaque box is filled as a slanted outline, whose edge pixels depend on the rows the
    // painting is cut at: a window with one is drawn in one piece.
    if (font && font->GetEscapement() % 3600 != 0 && m_now.bkMode == OPAQUE) m_onePiece = true;
    Keep(kTextOut, {x, y}, top, bottom, int(m_texts.size()));
    m_texts.push_back(text);
    return true;
}

std::pair<int, int> CMarkupRecorder::FontLines(int font) {
    if (m_fontLines.size() < m_fonts.size()) m_fontLines.resize(m_fonts.size(), {-1, 0});
    std::pair<int, int>& lines = m_fontLines[size_t(font)];
    if (lines.first < 0) {
        const QFontMetrics metrics(m_fonts[size_t(font)].Get());
        lines = {std::max(0, metrics.ascent()), std::max(0, metrics.descent())};
    }
    return lines;
}

int CMarkupRecorder::DrawText(const CString& text, CRect& rect, UINT format) {
    CRect measured = rect;
    const int height = CDC::DrawText(text, measured, format | DT_CALCRECT);
    if (format & DT_CALCRECT) {
        rect = measured;
        return height;
    }
    // The text's box is aligned within the rectangle but may be larger than it.
    const int reach = std::abs(measured.Height()) + 4;
    Keep(kDrawText, {rect.left, rect.top, rect.right, rect.bottom, int(format)},
         std::min(rect.top, rect.bottom) - reach, std::max(rect.top, rect.bottom) + reach,
         int(m_texts.size()));
    m_texts.push_back(text);
    return height;
}

void CMarkupRecorder::FillSolidRect(const CRect& rect, COLORREF color) {
    Keep(kFillSolid, {rect.left, rect.top, rect.right, rect.bottom, int(color)},
         std::min(rect.top, rect.bottom) - 1, std::max(rect.top, rect.bottom) + 1);
}

void CMarkupRecorder::FillRect(const CRect& rect, const CBrush& brush) {
    m_brushes.push_back(brush);
    Keep(kFillBrush, {rect.left, rect.top, rect.right, rect.bottom}, std::min(rect.top, rect.bottom) - 1,
         std::max(rect.top, rect.bottom) + 1, int(m_brushes.size()) - 1);
}

COLORREF CMarkupRecorder::SetPixel(int x, int y, COLORREF color) {
    Keep(kPixel, {x, y, int(color)}, y - 1, y + 1);
    return color;
}

bool CMarkupRecorder::DrawImage(const QImage& image, const CRect& dest, const CRect& source, UINT rop) {
    if (image.isNull()) return false;
    Keep(kImage,
         {dest.left, dest.top, dest.right, dest.bottom, source.left, source.top, source.right, source.bottom,
          int(rop)},
         std::min(dest.top, dest.bottom) - 1, std::max(dest.top, dest.bottom) + 1, int(m_images.size()));
    m_images.push_back(image);
    return true;
}

void CMarkupRecorder::DrawEdgeRaised(const CRect& rect) {
    Keep(kEdge, {rect.left, rect.top, rect.right, rect.bottom}, std::min(rect.top, rect.bottom) - 1,
         std::max(rect.top, rect.bottom) + 1);
}

int CMarkupRecorder::SaveDC() {
    Keep(kSave, {});
    m_saved.push_back(m_now);
    return CDC::SaveDC();
}

bool CMarkupRecorder::RestoreDC(int saved) {
    Keep(kRestore, {saved});
    const int n = saved < 0 ? int(m_saved.size()) : saved;
    if (n > 0 && n <= int(m_saved.size())) {
        m_now = m_saved[size_t(n - 1)];
        m_saved.resize(size_t(n - 1));
    }
    return CDC::RestoreDC(saved);
}

void CMarkupRecorder::Replay(QImage& bitmap, CPoint origin, int bands) const {
    if (m_drawing == 0 || bitmap.isNull()) return;
    const int rows = bitmap.height();
    bands = m_onePiece ? 1 : std::clamp(bands, 1, rows);
    if (bands == 1) {
        ReplayBand(bitmap, origin, 0, rows - 1);
        return;
    }
    // Each band paints through an image of its own over the whole bitmap, clipped to its rows: lines are
    // cut at the bitmap's edges as in one painting (an image of the band's rows alone would cut them at
    // the band's edges, and a cut line may step a pixel aside).
    uchar* bits = bitmap.bits();
    const int width = bitmap.width();
    const qsizetype stride = bitmap.bytesPerLine();
    const QImage::Format format = bitmap.format();
    auto paint = [&, rows](int band) {
        const int from = int(int64_t(rows) * band / bands), to = int(int64_t(rows) * (band + 1) / bands);
        if (to <= from) return;
        QImage whole(bits, width, rows, stride, format);
        ReplayBand(whole, origin, from, to - 1);
    };
    // Bands are taken in turn by this thread and by threads of Qt's own pool: texts are drawn there with
    // the fonts of those threads, which Qt lets go of when its threads end (threads of other pools would
    // keep them past the program's end). A band taken is finished before this call returns; a helper that
    // starts after every band was taken touches nothing but the shared count, which outlives this call.
    struct Turns {
        std::atomic<int> next{0}, done{0};
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto turns = std::make_shared<Turns>();
    const std::function<void(int)> work = paint;
    auto take = [bands](const std::shared_ptr<Turns>& t, const std::function<void(int)>* job) {
        for (int band = t->next++; band < bands; band = t->next++) {
            (*job)(band);
            if (++t->done == bands) {
                std::lock_guard<std::mutex> lock(t->mutex);
                t->finished.notify_all();
            }
        }
    };
    // (Past the program's end there is no pool: this thread makes every band.)
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = pool ? std::min(bands, std::max(1, pool->maxThreadCount())) - 1 : 0;
    for (int i = 0; i < helpers; ++i) pool->start([turns, take, job = &work] { take(turns, job); });
    take(turns, &work);
    std::unique_lock<std::mutex> lock(turns->mutex);
    turns->finished.wait(lock, [&] { return turns->done.load() == bands; });
}

namespace {

// What a device context holds: pens, brushes and fonts by their index in the kept calls' stores (-1: the
// context's own at its start), the rest by value.
struct DcState {
    int pen = -1, brush = -1, font = -1;
    COLORREF textColor = RGB(0, 0, 0), bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE, rop = R2_COPYPEN;
    UINT align = TA_LEFT | TA_TOP;
};

}  // namespace

void CMarkupRecorder::ReplayBand(QImage& image, CPoint origin, int firstRow, int lastRow) const {
    QPainter painter(&image);
    if (firstRow > 0 || lastRow < image.height() - 1)
        painter.setClipRect(QRect(0, firstRow, image.width(), lastRow - firstRow + 1));
    painter.translate(-origin.x, -origin.y);
    CDC dc(&painter);
    // The context's start, to go back to when a call wants its own font again.
    dc.SaveDC();
    const int lo = origin.y + firstRow, hi = origin.y + lastRow;
    // The state calls only say what is due; the band's context is brought to it just before a drawing
    // call it makes, so the calls of the rest of the window cost nothing here. Fonts are copied for the
    // band (see CFont::Unshared) when one of its texts first needs them.
    DcState due, held;
    std::vector<DcState> saved;
    const CPen ownPen;  // the context's own pen and brush, as it starts with them
    const CBrush ownBrush;
    std::vector<std::optional<CFont>> copies(m_fonts.size());
    auto bring = [&](bool withFont) {
        if (withFont && due.font != held.font) {
            if (due.font < 0) {
                dc.RestoreDC(1);
                dc.SaveDC();
                held = DcState();
            } else {
                std::optional<CFont>& copy = copies[size_t(due.font)];
                if (!copy) copy = m_fonts[size_t(due.font)].Unshared();
                dc.SelectObject(*copy);
                held.font = due.font;
            }
        }
        if (due.pen != held.pen) dc.SelectObject(due.pen < 0 ? ownPen : m_pens[size_t(due.pen)]);
        if (due.brush != held.brush) dc.SelectObject(due.brush < 0 ? ownBrush : m_brushes[size_t(due.brush)]);
        if (due.textColor != held.textColor) dc.SetTextColor(due.textColor);
        if (due.bkColor != held.bkColor) dc.SetBkColor(due.bkColor);
        if (due.bkMode != held.bkMode) dc.SetBkMode(due.bkMode);
        if (due.rop != held.rop) dc.SetROP2(due.rop);
        if (due.align != held.align) dc.SetTextAlign(due.align);
        const int font = held.font;
        held = due;
        if (!withFont) held.font = font;
    };
    for (const Call& c : m_calls) {
        if (c.kind >= kFirstDrawing) {
            if (c.top <= c.bottom && (c.bottom < lo || c.top > hi)) continue;
            bring(c.kind == kTextOut || c.kind == kDrawText);
        }
        const int* v = c.v;
        switch (c.kind) {
            case kPen:
                due.pen = c.ref;
                break;
            case kBrush:
                due.brush = c.ref;
                break;
            case kFont:
                due.font = c.ref;
                break;
            case kTextColor:
                due.textColor = COLORREF(v[0]);
                break;
            case kBkColor:
                due.bkColor = COLORREF(v[0]);
                break;
            case kBkMode:
                due.bkMode = v[0];
                break;
            case kRop:
                due.rop = v[0];
                break;
            case kAlign:
                due.align = UINT(v[0]);
                break;
            case kSave:
                saved.push_back(due);
                break;
            case kRestore: {
                // As the context does: -1 the latest, n the nth; any other number leaves all as it is.
                const int n = v[0] < 0 ? int(saved.size()) : v[0];
                if (n > 0 && n <= int(saved.size())) {
                    due = saved[size_t(n - 1)];
                    saved.resize(size_t(n - 1));
                }
                break;
            }
            case kLine:
                dc.MoveTo(v[0], v[1]);
                dc.LineTo(v[2], v[3]);
                break;
            case kPolyline:
                dc.Polyline(m_points.data() + c.ref, v[0]);
                break;
            case kPolygon:
                dc.Polygon(m_points.data() + c.ref, v[0]);
                break;
            case kRectangle:
                dc.Rectangle(v[0], v[1], v[2], v[3]);
                break;
            case kEllipse:
                dc.Ellipse(v[0], v[1], v[2], v[3]);
                break;
            case kArc:
                dc.Arc(v[0], v[1], v[2], v[3], CPoint(v[4], v[5]), CPoint(v[6], v[7]));
                break;
            case kPie:
                dc.Pie(v[0], v[1], v[2], v[3], CPoint(v[4], v[5]), CPoint(v[6], v[7]));
                break;
            case kTextOut:
                dc.TextOut(v[0], v[1], m_texts[size_t(c.ref)]);
                break;
            case kDrawText: {
                CRect r(v[0], v[1], v[2], v[3]);
                dc.DrawText(m_texts[size_t(c.ref)], r, UINT(v[4]));
                break;
            }
            case kFillSolid:
                dc.FillSolidRect(CRect(v[0], v[1], v[2], v[3]), COLORREF(v[4]));
                break;
            case kFillBrush:
                dc.FillRect(CRect(v[0], v[1], v[2], v[3]), m_brushes[size_t(c.ref)]);
                break;
            case kPixel:
                dc.SetPixel(v[0], v[1], COLORREF(v[2]));
                break;
            case kImage:
                dc.DrawImage(m_images[size_t(c.ref)], CRect(v[0], v[1], v[2], v[3]),
                             CRect(v[4], v[5], v[6], v[7]), UINT(v[8]));
                break;
            case kEdge:
                dc.DrawEdgeRaised(CRect(v[0], v[1], v[2], v[3]));
                break;
        }
    }
}
