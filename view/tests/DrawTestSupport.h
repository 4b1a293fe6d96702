/*
 * Stands in for the screen when markup drawing is tested. Drawing code asks CFakeHost for
 * positions, selection and visibility and draws into CRecordingDC, which stores each recorded call
 * as an Op together with the pen, brush and raster mode current at that moment. A test then reads
 * ops, or picks one kind with Of, and compares coordinates worked out from the fixed mapping.
 */
#pragma once

// A device context that records what the markup drawing asks of it, and a drawing host with a fixed
// mapping: one page unit is 100 pixels, y up, the page origin at window (0, 1000).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/EntityDraw.h"

namespace zem::draw_test {

// How points is filled depends on what: every vertex for polylines and polygons, both ends for a
// line, the anchor for text, and two opposite corners for images, ellipses, pies and edges.
struct Op {
    std::string what;  // "polyline", "polygon", "text", "image", "ellipse", "pie", "edge", "line"
    std::vector<CPoint> points;
    COLORREF pen = 0;
    int penWidth = 0;
    Qt::PenStyle penStyle = Qt::SolidLine;
    COLORREF brush = 0;
    bool nullBrush = false;
    int rop = R2_COPYPEN;
    COLORREF textColor = 0;
    std::string text;
    // The raster operation handed to DrawImage, apart from rop, which is the mode set by SetROP2.
    UINT blit = 0;
};

class CRecordingDC : public CDC {
public:
    CRecordingDC() : CDC(nullptr) {}
    std::vector<Op> ops;

    // The mode is kept here as well because Record reads m_rop; without this override each Op
    // would report R2_COPYPEN.
    int SetROP2(int mode) override {
        const int old = m_rop;
        m_rop = mode;
        CDC::SetROP2(mode);
        return old;
    }
    bool Polyline(const CPoint* p, int n) override { return Record("polyline", p, n); }
    bool Polygon(const CPoint* p, int n) override { return Record("polygon", p, n); }
    bool LineTo(int x, int y) override {
        // MoveTo returns the position it leaves, which is where the line starts, and makes the
        // line's end the current position for the next LineTo.
        const CPoint from = MoveTo(x, y);
        const CPoint pts[2] = {from, CPoint(x, y)};
        return Record("line", pts, 2);
    }
    bool TextOut(int x, int y, const CString& text) override {
        const CPoint p(x, y);
        // Record has to run first: it appends the Op that the next two lines complete through
        // ops.back().
        Record("text", &p, 1);
        ops.back().text = text.str();
        ops.back().textColor = GetTextColor();
        return true;
    }
    bool DrawImage(const QImage&, const CRect& d, const CRect&, UINT rop) override {
        const CPoint pts[2] = {CPoint(d.left, d.top), CPoint(d.right, d.bottom)};
        Record("image", pts, 2);
        ops.back().blit = rop;
        return true;
    }
    bool Ellipse(int x1, int y1, int x2, int y2) override {
        const CPoint pts[2] = {CPoint(x1, y1), CPoint(x2, y2)};
        return Record("ellipse", pts, 2);
    }
    bool Pie(int x1, int y1, int x2, int y2, CPoint, CPoint) override {
        const CPoint pts[2] = {CPoint(x1, y1), CPoint(x2, y2)};
        return Record("pie", pts, 2);
    }
    void DrawEdgeRaised(const CRect& r) override {
        const CPoint pts[2] = {CPoint(r.left, r.top), CPoint(r.right, r.bottom)};
        Record("edge", pts, 2);
    }
    // Returns copies in drawing order, so the result stays valid when more is drawn.
    std::vector<Op> Of(const std::string& what) const {
        std::vector<Op> out;
        for (const Op& o : ops)
            if (o.what == what) out.push_back(o);
        return out;
    }

private:
    // Copies the drawing state at once, since the caller may select another pen or brush straight
    // afterwards.
    bool Record(const char* what, const CPoint* p, int n) {
        Op o;
        o.what = what;
        o.points.assign(p, p + n);
        const QPen& pen = GetCurrentPen();
        o.pen = FromQColor(pen.color());
        o.penWidth = pen.width();
        o.penStyle = pen.style();
        o.brush = FromQColor(GetCurrentBrush().color());
        o.nullBrush = GetCurrentBrush().style() == Qt::NoBrush;
        o.rop = m_rop;
        ops.push_back(o);
        return true;
    }
    int m_rop = R2_COPYPEN;
};

// Every character advances half the font's height.
class CFixedMetrics : public ITextMetrics {
public:
    int TextWidth(const CFontSpec& f, const std::string& text) override {
        // Multiplies before halving: three characters at height 15 give 45 / 2 = 22. The sign of
        // the height is ignored, and length is counted in bytes.
        return static_cast<int>(text.size()) * std::abs(f.height) / 2;
    }
};

class CFakeHost : public CDrawHost {
public:
    // Page (2, 3) becomes window (200, 700), rounded to the nearest pixel; WindowToPage turns it
    // back.
    CPoint PageToWindow(const CVector3& p) const override {
        return CPoint(static_cast<int>(std::lround(p.x * 100)),
                      static_cast<int>(std::lround(1000 - p.y * 100)));
    }
    CVector3 WindowToPage(CPoint p) const override { return CVector3(p.x / 100.0, (1000 - p.y) / 100.0, 0); }
    double OutputScale() const override { return 0.01; }
    int ScaleToDisplay(int v) const override { return v; }
    double ScaleToImage(double d) const override { return d; }
    CPageNode* CurrentPage() const override { return page; }
    CRect ClientRect() const override { return CRect(0, 0, 2000, 2000); }
    ITextMetrics& Metrics() override { return metrics; }
    bool IsSelected(const CEntity* e) const override {
        for (auto* s : selected)
            if (s == e) return true;
        return false;
    }
    bool IsHidden(const CEntity* e) const override {
        for (auto* h : hidden)
            if (h == e) return true;
        return false;
    }
    // With visible unset the answer is false and r stays as it was.
    bool VisibleRect(CRect& r) const override {
        if (!visible) return false;
        r = *visible;
        return true;
    }
    bool CountingSymbolText(int n, std::string& text) const override {
        // Numbers run from 1 to symbols.size(); outside that range text is left alone.
        if (n < 1 || n > static_cast<int>(symbols.size())) return false;
        text = symbols[size_t(n - 1)];
        return true;
    }
    CPageNode* page = nullptr;
    // Plain pointers compared by address; the test keeps the entities alive.
    std::vector<const CEntity*> selected, hidden;
    std::vector<std::string> symbols;  // the application's counting symbols, 1-based
    std::optional<CRect> visible;      // the window area shown, when drawing outside it may be left out
    CFixedMetrics metrics;
};

}  // namespace zem::draw_test
