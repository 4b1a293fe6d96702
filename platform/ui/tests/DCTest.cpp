/*
 * Checks drawing through a device context by painting on a white image in memory and reading its
 * pixels back: XOR pens, the edges of rectangles, turned text and the direction of arcs. The last
 * test covers the mapping of symbol characters and font family names.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/DC.h"
#include "platform/ui/Fonts.h"

namespace {
QImage White(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}
// Counts the pixels with a grey value below 128. QRect's right() and bottom() are inclusive, hence
// the <=: QRect(110, 100, 80, 22) covers x from 110 to 189.
int DarkPixels(const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}
}  // namespace

TEST(DC, XorDrawnTwiceLeavesTheImageAsItWas) {
    QImage img = White(40, 40);
    {
        CImageDC dc(img);
        dc.FillSolidRect(CRect(0, 0, 20, 40), RGB(10, 200, 30));
    }
    const QImage before = img.copy();
    {
        CImageDC dc(img);
        dc.SetROP2(R2_XORPEN);
        // XOR with white flips every colour bit: the filled half (10, 200, 30) becomes (245, 55,
        // 225), and white becomes black.
        dc.SelectObject(CPen(PS_SOLID, 3, RGB(255, 255, 255)));
        dc.MoveTo(2, 2);
        dc.LineTo(37, 30);
        EXPECT_NE(img, before);  // the mark shows ...
        // LineTo has moved the current position to (37, 30), so the start must be set again to
        // cover the same pixels.
        dc.MoveTo(2, 2);
        dc.LineTo(37, 30);
    }
    EXPECT_EQ(img, before);  // ... and the second pass takes it away
}

TEST(DC, RectangleExcludesRightAndBottomEdge) {
    QImage img = White(20, 20);
    {
        CImageDC dc(img);
        dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.SelectObject(CBrush::Null());
        dc.Rectangle(2, 2, 10, 10);
    }
    // The outline covers 2 to 9 on both axes; 10 stays white, and the null brush leaves the inside
    // white.
    EXPECT_EQ(qGray(img.pixel(2, 2)), 0);
    EXPECT_EQ(qGray(img.pixel(9, 9)), 0);
    EXPECT_EQ(qGray(img.pixel(10, 10)), 255);
    EXPECT_EQ(qGray(img.pixel(5, 5)), 255);
}

TEST(DC, EscapementTurnsText) {
    auto draw = [](int escapement) {
        QImage img = White(200, 200);
        CImageDC dc(img);
        CFont font;
        // Escapement counts in tenths of a degree, so 900 is 90 degrees.
        font.CreateFont(-20, 0, escapement, escapement, FW_BOLD, false, false, false, "Arial");
        dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(100, 100, "WWWWW");
        return img;
    };
    QImage flat = draw(0);
    QImage up = draw(900);  // a quarter turn counter-clockwise: the text runs upwards from (100, 100)
    EXPECT_GT(DarkPixels(flat, QRect(110, 100, 80, 22)), 50);
    EXPECT_EQ(DarkPixels(flat, QRect(95, 10, 30, 85)), 0);
    EXPECT_GT(DarkPixels(up, QRect(100, 10, 24, 85)), 50);
    EXPECT_EQ(DarkPixels(up, QRect(130, 100, 60, 22)), 0);
}

TEST(DC, ArcRunsCounterClockwiseFromStartToEnd) {
    QImage img = White(60, 60);
    {
        CImageDC dc(img);
        dc.SelectObject(CPen(PS_SOLID, 2, RGB(0, 0, 0)));
        // From the right-hand point to the top: the upper right quarter only.
        dc.Arc(10, 10, 50, 50, CPoint(60, 30), CPoint(30, 0));
    }
    // The last two points of Arc give directions from the centre (30, 30) and need not lie on the
    // curve: (60, 30) points right, (30, 0) points up.
    EXPECT_GT(DarkPixels(img, QRect(31, 8, 22, 22)), 5);
    EXPECT_EQ(DarkPixels(img, QRect(5, 32, 50, 25)), 0);
    EXPECT_EQ(DarkPixels(img, QRect(5, 5, 22, 25)), 0);
}

TEST(Fonts, SymbolTextAndFamilies) {
    EXPECT_EQ(SymbolFontToUnicode(QString::fromUtf8("ab#\u00a7\u00aa")), QString::fromUtf8("αβ#♣♠"));
    EXPECT_EQ(MapFontFamily("ms sans serif"), "DejaVu Sans");
    EXPECT_EQ(MapFontFamily("Arial"), "Liberation Sans");
    // A family without a mapping comes back unchanged.
    EXPECT_EQ(MapFontFamily("Some Face"), "Some Face");
}
