#pragma once

// The markup of a screen drawn in two steps: the layers' walk runs once on this thread against a device
// context that keeps every call it is given, in order; the calls are then made again on real device
// contexts over bands of rows of the window's bitmap, one band per thread. The walk is where the model is
// read (and, for texts and layer attributes, written), so it stays on one thread; the bands share nothing
// but the kept calls, which they only read. Each band makes the drawing calls whose extent reaches its
// rows, in their order, each in the state it was made in, so every pixel gets the calls that reach it as
// one painting would give them. Each band paints over the whole bitmap clipped to its rows, so that lines
// are cut at the bitmap's edges as in one painting.

#include <QImage>
#include <QPen>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/DC.h"

class CMarkupRecorder : public CDC {
public:
    CMarkupRecorder();
    ~CMarkupRecorder() override;

    void SelectObject(const CPen& pen) override;
    void SelectObject(const CBrush& brush) override;
    void SelectObject(const CFont& font) override;
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF SetBkColor(COLORREF color) override;
    int SetBkMode(int mode) override;
    int SetROP2(int mode) override;
    UINT SetTextAlign(UINT align) override;
    bool LineTo(int x, int y) override;
    bool Polyline(const CPoint* points, int count) override;
    bool Polygon(const CPoint* points, int count) override;
    bool Rectangle(int x1, int y1, int x2, int y2) override;
    bool Ellipse(int x1, int y1, int x2, int y2) override;
    bool Arc(int x1, int y1, int x2, int y2, CPoint start, CPoint end) override;
    bool Pie(int x1, int y1, int x2, int y2, CPoint start, CPoint end) override;
    bool TextOut(int x, int y, const CString& text) override;
    int DrawText(const CString& text, CRect& rect, UINT format) override;
    void FillSolidRect(const CRect& rect, COLORREF color) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    COLORREF SetPixel(int x, int y, COLORREF color) override;
    bool DrawImage(const QImage& image, const CRect& dest, const CRect& source, UINT rop) override;
    void DrawEdgeRaised(const CRect& rect) override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;

    // How many drawing calls were kept.
    size_t DrawingCalls() const { return m_drawing; }

    // Makes the kept calls on `bitmap`, whose pixel (0, 0) shows logical point `origin`, in bands of rows
    // on the renderer's threads; with `bands` 1, or when a kept call must be drawn in one piece, on this
    // thread alone.
    void Replay(QImage& bitmap, CPoint origin, int bands) const;

private:
    enum Kind : int {
        kPen,
        kBrush,
        kFont,
        kTextColor,
        kBkColor,
        kBkMode,
        kRop,
        kAlign,
        kSave,
        kRestore,
        kFirstDrawing,
        kLine = kFirstDrawing,
        kPolyline,
        kPolygon,
        kRectangle,
        kEllipse,
        kArc,
        kPie,
        kTextOut,
        kDrawText,
        kFillSolid,
        kFillBrush,
        kPixel,
        kImage,
        kEdge,
    };
    struct Call {
        Kind kind;
        int v[9];
        // Drawing calls: the logical rows they can touch (inclusive); every row when top > bottom.
        int top, bottom;
        int ref;  // points, pens, brushes, fonts, texts or images: the first index in its store
    };
    void Keep(Kind kind, std::initializer_list<int> values, int top = 1, int bottom = 0, int ref = -1);
    void KeepShape(Kind kind, int x1, int y1, int x2, int y2, int extra = 0);
    int PenReach() const;
    std::pair<int, int> FontLines(int font);
    void ReplayBand(QImage& image, CPoint origin, int firstRow, int lastRow) const;

    std::vector<Call> m_calls;
    std::vector<CPoint> m_points;
    std::vector<CPen> m_pens;
    std::vector<CBrush> m_brushes;
    std::vector<CFont> m_fonts;
    std::vector<CString> m_texts;
    std::vector<QImage> m_images;
    size_t m_drawing = 0;
    // What the texts' extents depend on: the font selected now (-1 the context's own), the background
    // mode and the alignment, and those the saved states hold.
    struct TextState {
        int font = -1, bkMode = OPAQUE;
        UINT align = TA_LEFT | TA_TOP;
    };
    TextState m_now;
    std::vector<TextState> m_saved;
    std::vector<std::pair<int, int>> m_fontLines;  // each kept font's ascent and descent, once asked
    std::vector<int> m_recentFonts;                // the last fonts kept, to find a font selected again
    bool m_onePiece = false;                       // a call whose pixels depend on where the window is cut
};
