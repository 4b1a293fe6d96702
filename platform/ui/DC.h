#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

// Pen styles, brush hatches, background modes, raster operations and text alignment of the device context.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
enum : int {
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};
enum : UINT { TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : UINT {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
// Raster operations of image copies.
enum : UINT { SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046 };

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    bool CreatePen(int style, int width, COLORREF color);
    const QPen& Get() const { return m_pen; }
    bool IsNull() const { return m_bNull; }

private:
    QPen m_pen{Qt::black};
    bool m_bNull = false;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    bool CreateSolidBrush(COLORREF color);
    bool CreateHatchBrush(int hatch, COLORREF color);
    static CBrush Null();
    const QBrush& Get() const { return m_brush; }

private:
    QBrush m_brush{Qt::white};
};

class CFont {
public:
    // Height in logical units: negative gives the character height, positive the cell height. Escapement in
    // tenths of a degree, counter-clockwise.
    bool CreateFont(int height, int width, int escapement, int orientation, int weight, bool italic,
                    bool underline, bool strikeOut, const CString& face);
    bool CreatePointFont(int tenthsOfPoint, const CString& face);
    const QFont& Get() const { return m_font; }
    int GetEscapement() const { return m_nEscapement; }
    bool IsSymbol() const { return m_bSymbol; }
    // The same font with storage of its own: a copy that another thread may draw with while this one is
    // in use (copies share the font's lazily filled caches otherwise).
    CFont Unshared() const;

private:
    QFont m_font;
    int m_nEscapement = 0;
    bool m_bSymbol = false;
};

inline QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF FromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

// A device context on a QPainter: the same calls draw on a window (inside its paint event), an image or a
// printer. Objects selected into it are copied, so the caller's objects may go away.
class CDC {
public:
    explicit CDC(QPainter* painter);
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() const { return m_painter; }

    virtual void SelectObject(const CPen& pen);
    virtual void SelectObject(const CBrush& brush);
    virtual void SelectObject(const CFont& font);
    virtual COLORREF SetTextColor(COLORREF color);
    virtual COLORREF SetBkColor(COLORREF color);
    virtual int SetBkMode(int mode);
    virtual int SetROP2(int mode);
    int GetROP2() const { return m_nRop2; }
    virtual UINT SetTextAlign(UINT align);

    CPoint MoveTo(int x, int y);
    virtual bool LineTo(int x, int y);
    virtual bool Polyline(const CPoint* points, int count);
    virtual bool Polygon(const CPoint* points, int count);
    virtual bool Rectangle(int x1, int y1, int x2, int y2);
    virtual bool Ellipse(int x1, int y1, int x2, int y2);
    // Counter-clockwise from the ray through start to the ray through end, on the ellipse in the rectangle.
    virtual bool Arc(int x1, int y1, int x2, int y2, CPoint start, CPoint end);
    virtual bool Pie(int x1, int y1, int x2, int y2, CPoint start, CPoint end);
    virtual bool TextOut(int x, int y, const CString& text);
    virtual int DrawText(const CString& text, CRect& rect, UINT format);
    virtual CSize GetTextExtent(const CString& text) const;
    virtual void FillSolidRect(const CRect& rect, COLORREF color);
    virtual void FillRect(const CRect& rect, const CBrush& brush);
    virtual COLORREF SetPixel(int x, int y, COLORREF color);
    // Copies an image with one of the raster operations (XOR and the others need an image target).
    virtual bool DrawImage(const QImage& image, const CRect& dest, const CRect& source, UINT rop = SRCCOPY);

    // A raised three-dimensional edge around the rectangle (the button look of hotspots).
    virtual void DrawEdgeRaised(const CRect& rect);

    // A printer's device context draws for paper: markup rules differ (hotspots, coordinate limits).
    bool IsPrinting() const { return m_bPrinting; }
    void SetPrinting(bool printing) { m_bPrinting = printing; }
    // The pen and brush now selected, as the markup drawing decides them.
    const QPen& GetCurrentPen() const { return m_pen; }
    const QBrush& GetCurrentBrush() const { return m_brush; }
    COLORREF GetTextColor() const { return m_textColor; }

    virtual int SaveDC();
    virtual bool RestoreDC(int saved);

private:
    struct State {
        QPen pen;
        QBrush brush;
        QFont font;
        int escapement;
        bool symbol;
        COLORREF textColor, bkColor;
        int bkMode, rop2;
        UINT align;
        CPoint pos;
    };
    void ApplyRop();
    QString TextFor(const CString& text) const;
    QPointF ArcAngles(const QRectF& box, CPoint start, CPoint end) const;  // start angle, span (degrees)

    QPainter* m_painter;
    QPen m_pen{Qt::black};
    QBrush m_brush{Qt::white};
    QFont m_font;
    int m_nEscapement = 0;
    bool m_bSymbol = false;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    int m_nRop2 = R2_COPYPEN;
    UINT m_nAlign = TA_LEFT | TA_TOP;
    CPoint m_pos;
    bool m_bPrinting = false;
    std::vector<State> m_saved;
};

struct CImagePainterHolder {
    std::unique_ptr<QPainter> m_own;
};

// A device context that draws on an image it holds a painter on (burning, previews, XOR marks).
class CImageDC : private CImagePainterHolder, public CDC {
public:
    explicit CImageDC(QImage& image);
    ~CImageDC() override;
};
