// The magnifier pane: the page around the magnifier's point, rendered by the page's own repaint engine at
// a borrowed zoom that is given back on every way out.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/render/DibSectionFills.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "platform/ui/DC.h"
#include "view/NavigationZoom.h"
#include "view/TW2View1.h"

namespace {

// The page's zoom records as they were before the magnifier borrowed them; put back when it goes, also
// when the rendering throws.
class CBorrowedZoom {
public:
    // The sizes copied are those of the members below, so a record that grows in the page data
    // must grow here too, or its tail would not be given back.
    explicit CBorrowedZoom(CPageViewData& data) : m_data(data) {
        std::memcpy(m_view, data.viewInfo, sizeof m_view);
        std::memcpy(m_scale, data.scaleRecord, sizeof m_scale);
        m_smallest = data.smallestZoomIndex;
        m_largest = data.largestZoomIndex;
    }
    ~CBorrowedZoom() {
        std::memcpy(m_data.viewInfo, m_view, sizeof m_view);
        std::memcpy(m_data.scaleRecord, m_scale, sizeof m_scale);
        m_data.smallestZoomIndex = m_smallest;
        m_data.largestZoomIndex = m_largest;
    }
    // A copy would put the same records back a second time, perhaps after others had changed them.
    CBorrowedZoom(const CBorrowedZoom&) = delete;
    CBorrowedZoom& operator=(const CBorrowedZoom&) = delete;

private:
    // Held by reference: the page data must outlive this object.
    CPageViewData& m_data;
    int m_view[5];
    int m_scale[7];
    int m_smallest, m_largest;
};

// The colours of a rectangle of a packed bitmap (rows stored bottom-up), top-down; what lies outside the
// bitmap takes the fill colour.
QImage CropDib(const IMAGE_POINTER& ip, const QRect& area, QRgb fill) {
    // A QImage without width or height is null and could not be filled or painted, hence at least
    // one pixel.
    QImage out(std::max(1, area.width()), std::max(1, area.height()), QImage::Format_RGB32);
    out.fill(fill);
    DIB_VIEW v;
    // Missing or unreadable pixels, and the depths not handled below, give a picture of the fill
    // colour alone.
    if (!ip.pixels || !ReadDibView(static_cast<uint8_t*>(ip.pixels), v)) return out;
    if (v.bits != 24 && v.bits != 32 && v.bits != 8) return out;
    // QRect's right and bottom are inclusive, 49 for a height of 50, which is why the loops run
    // with <=.
    const QRect inside = area.intersected(QRect(0, 0, v.width, v.height));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // The first stored row is the lowest: in a bitmap 50 high, y = 0 reads row 49.
        const uint8_t* row = v.pixels + v.stride * size_t(v.height - 1 - y);
        // An area that starts left of the bitmap keeps its margin: with area.left() at -10 and
        // inside.left() at 0, writing starts at column 10.
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y - area.top())) + (inside.left() - area.left());
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (v.bits == 8) {
                const int index = row[x];
                // Table entries are four bytes, blue first. An index beyond the table is shown as
                // a grey of that value.
                const uint8_t* e = index < v.colors ? v.table + size_t(index) * 4 : nullptr;
                *dst++ = e ? qRgb(e[2], e[1], e[0]) : qRgb(index, index, index);
            } else {
                // Three or four bytes per pixel, blue first; the fourth is ignored.
                const uint8_t* s = row + size_t(x) * size_t(v.bits / 8);
                *dst++ = qRgb(s[2], s[1], s[0]);
            }
        }
    }
    return out;
}

}  // namespace

void CTW2View1::UpdateMagnifier() {
    UpdateMagnifier(m_magnifierCentre.x, m_magnifierCentre.y);
}

// Keeps the point and asks the pane to refresh; the rendering itself is done by PaintMagnifier.
// The point is stored even while the pane is hidden, so that the pane starts from the latest one
// when it appears.
void CTW2View1::UpdateMagnifier(int x, int y) {
    m_magnifierCentre = CPoint(x, y);
    IDocumentHost* host = GetDocumentHost();
    if (!host || !host->IsBarVisible(DocBar::MagnifierBar)) return;
    host->RefreshBar(DocBar::MagnifierBar);
}

void CTW2View1::PaintMagnifier(CDC& dc, int w, int h) {
    CPageViewData* data = CurrentData();
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    const int kind = ip ? ip->kind : 0;
    if (kind == 6 || kind == 7 || kind == 14 || (kind == 12 && ip->bits_per_pixel == 24)) {
        dc.FillSolidRect(CRect(0, 0, w, h), 0xFFFFFF);
        dc.TextOut(2, 2, "The magnifier is not enabled for this image format.");
        return;
    }
    // The pane fills its target from (0, 0) and has no use for the image point returned.
    DrawMagnifiedImage(m_magnifierCentre.x, m_magnifierCentre.y, 0, 0, 0, 0, w, h, m_settings.magnification,
                       true, &dc, true);
}

CPoint CTW2View1::DrawMagnifiedImage(int x, int y, int left, int top, int px, int py, int w, int h, double m,
                                     bool draw, CDC* dc, bool direct) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    // Without a page image the probe point comes back as it was given.
    if (!doc || !data || (data->flags & 8) || !ip) return CPoint(px, py);
    if (ip->kind == 12 && ip->bits_per_pixel > 1)
        return DrawMagnifiedPdfImage(x, y, left, top, px, py, w, h, m, draw, dc, direct);
    if (!dc) direct = false;
    // A negative left or top asks for the square to be centred on the point.
    if (left < 0 || top < 0) left = x - w / 2, top = y - h / 2;
    int ix = 0, iy = 0;
    // Mapped before the zoom is borrowed, since x and y belong to the page as the window shows it.
    GetMapper()->WindowToImage(x, y, ix, iy, true);
    if ((!m_settings.magnifierEnabled && !dc) || doc->GetCurrentTool() == 46) return CPoint(ix, iy);
    CZoom* zoom = GetNavigationZoom(doc);
    if (!zoom) return CPoint(ix, iy);

    // From here on each return puts the page's zoom back through the destructor.
    CBorrowedZoom borrowed(*data);
    if (m > 0) {
        // The product is cut to a whole index: a largest index of 300 and m = 0.25 give 75. The
        // lower bound of 1 keeps a tiny m from asking for index 0.
        const int z = std::max(1, int(data->largestZoomIndex * m));
        if (data->viewInfo[0] < z && !dc) return CPoint(ix, iy);
        zoom->SetZoom(z, -1, -1, -1);
    }
    data->viewInfo[2] = data->viewInfo[3] = 0;
    const int xss = data->scaleRecord[3], yss = data->scaleRecord[4];
    const int W = ip->width, H = ip->line_count, r = data->viewInfo[4] & 3;
    const bool across = r == 1 || r == 3;
    if (xss <= 0 || yss <= 0 || W <= 0 || H <= 0) return CPoint(ix, iy);
    // a and b are the image point in scaled pixels, still in the image's own directions. A quarter
    // turn makes xss the scaled line count: with H = 2000 and xss = 500, ix = 400 gives a = 100.
    int a = across ? int(double(xss) * ix / H) : int(double(xss) * ix / W);
    int b = across ? int(double(yss) * iy / W) : int(double(yss) * iy / H);
    const int dx = px - x, dy = py - y;
    // The offset from the centre is turned back into image directions. For r = 2 the order counts:
    // u and v need a and b before those are mirrored for the drawing below.
    int u = a + dx, v = b + dy;
    if (r == 1) u = a + dy, v = b - dx;
    if (r == 2) u = a - dx, v = b - dy, a = xss - a, b = yss - b;
    if (r == 3) u = a - dy, v = b + dx;
    CPoint result(-1, -1);
    if (std::abs(dx) <= w / 2 && std::abs(dy) <= h / 2) {
        // The pixel under the press itself comes back exactly, so that a click stores the point the live
        // readout measured to; a release off it moves by the finer steps of the square. Going through the
        // magnified picture's whole pixels and back lost one or two image pixels.
        const int du = u - (r == 2 ? xss - a : a), dv = v - (r == 2 ? yss - b : b);
        // Image pixels per scaled pixel: a width of 1000 drawn 4000 wide gives 0.25, so du = 10
        // moves the result by 2.5, rounded to 3.
        const double sx = double(across ? H : W) / xss, sy = double(across ? W : H) / yss;
        result = CPoint(ix + int(std::lround(du * sx)), iy + int(std::lround(dv * sy)));
    }
    if (!draw) return result;

    // The picture point at the area's top-left corner.
    int ox = a - w / 2, oy = b - h / 2;
    // The turned page puts the point at (xss - b, a) for r = 1 and at (b, yss - a) for r = 3; half
    // the square is taken off to reach the corner. For r = 2, a and b are mirrored already.
    if (r == 1) ox = xss - w / 2 - b, oy = a - h / 2;
    if (r == 3) ox = b - w / 2, oy = yss - h / 2 - a;
    QImage picture(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    const COLORREF background = PageBackground() & 0xFFFFFF;
    picture.fill(QColor(int(GetRValue(background)), int(GetGValue(background)), int(GetBValue(background))));
    data->viewInfo[2] = ox;
    data->viewInfo[3] = oy;
    RenderPageInto(picture, ViewInfo{data->viewInfo[0], ox, oy, r, 0});
    if (dc) {
        dc->DrawImage(picture, CRect(left, top, left + w, top + h), CRect(0, 0, w, h), SRCCOPY);
        // The pane gets no frame. The size less one keeps a one-pixel outline inside the w by h
        // square.
        if (m > 0 && !direct && dc->GetPainter()) {
            dc->GetPainter()->setPen(Qt::black);
            dc->GetPainter()->setBrush(Qt::NoBrush);
            dc->GetPainter()->drawRect(left, top, w - 1, h - 1);
        }
    }
    return result;
}

CPoint CTW2View1::DrawMagnifiedPdfImage(int x, int y, int left, int top, int px, int py, int w, int h,
                                        double m, bool draw, CDC* dc, bool direct) {
    (void)direct;  // the loaded bitmap is stretched straight into the target
    CPageViewData* data = CurrentData();
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    if (!ip) return CPoint(px, py);
    int ix = 0, iy = 0;
    GetMapper()->WindowToImage(x, y, ix, iy, true);
    if (!m_settings.magnifierEnabled && !dc) return CPoint(ix, iy);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The square's corners show how much of the image it covers now, and m shrinks that part: 400
    // image pixels with m = 0.5 leave 200 to be stretched over the same square. Rotation can
    // reverse the corners, hence std::abs.
    GetMapper()->WindowToImage(x - w / 2, y - h / 2, x0, y0, true);
    GetMapper()->WindowToImage(x + w / 2, y + h / 2, x1, y1, true);
    const int sw = int(std::abs(x1 - x0) * m), sh = int(std::abs(y1 - y0) * m);
    if (draw && dc && dc->GetPainter()) {
        // A target of its own (the pane, a preview) gets the picture where it asks for it; the view
        // centres it on the point.
        if (left < 0 || top < 0) left = x - w / 2, top = y - h / 2;
        // Halving and doubling makes the sizes even, 101 becoming 100, so that the point has as
        // many pixels on one side as on the other.
        const QRect source(ix - sw / 2, iy - sh / 2, sw / 2 * 2, sh / 2 * 2);
        const COLORREF background = PageBackground() & 0xFFFFFF;
        const QImage part =
            CropDib(*ip, source, qRgb(GetRValue(background), GetGValue(background), GetBValue(background)));
        QPainter* painter = dc->GetPainter();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRect(left, top, w / 2 * 2, h / 2 * 2), part);
        painter->setPen(dc->GetCurrentPen());
        painter->setBrush(Qt::NoBrush);
        // The frame lies one pixel outside the picture and hides none of it.
        painter->drawRect(left - 1, top - 1, w / 2 * 2 + 1, h / 2 * 2 + 1);
        painter->restore();
    }
    const int dx = px - x, dy = py - y;
    if (std::abs(dx) > w / 2 || std::abs(dy) > h / 2) return CPoint(-1, -1);
    const int xss = data->scaleRecord[3], yss = data->scaleRecord[4];
    if (xss <= 0 || yss <= 0) return CPoint(ix, iy);
    // With 2000 image pixels drawn over 1000 and m = 0.5, ten pixels off the centre are 10 * 2 *
    // 0.5 = 10 image pixels.
    return CPoint(int(ix + dx * (double(ip->width) / xss) * m),
                  int(iy + dy * (double(ip->line_count) / yss) * m));
}
