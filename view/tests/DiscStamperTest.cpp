#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>
#include <vector>

#include "platform/ui/DC.h"
#include "view/DiscStamper.h"

namespace {

QImage Noise(int w, int h, unsigned seed, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image;
}

struct Disc {
    COLORREF color;
    int x, y, across;
};

// The discs drawn one by one through the device context, as the view drew them.
void DrawEach(QImage& image, QPoint shift, const std::vector<Disc>& discs) {
    QPainter painter(&image);
    painter.translate(shift);
    CDC dc(&painter);
    dc.SetROP2(R2_MASKPEN);
    for (const Disc& d : discs) {
        dc.SelectObject(CPen(PS_NULL, 0, d.color));
        dc.SelectObject(CBrush(d.color));
        dc.Ellipse(d.x, d.y, d.x + d.across, d.y + d.across);
    }
}

}  // namespace

// Stamped discs give the pixels the engine gives, over a picture of noise, at every size the stamper
// keeps, in several colours, partly outside the picture, with the painter moved.
TEST(CDiscStamper, StampsThePixelsTheEngineFills) {
    const QPoint shifts[] = {{0, 0}, {-37, 11}, {5, -300}};
    const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 16, 25, 40, 101, 300, 511, 512};
    const COLORREF colors[] = {0x0000FF, 0xFF0000, 0xFFFFFF, 0x000000, 0x123456};
    std::mt19937 random(5);
    for (const QPoint shift : shifts) {
        std::vector<Disc> discs;
        for (int across : sizes)
            for (COLORREF color : colors)
                for (int k = 0; k < 3; ++k) {
                    // Some boxes reach past every side of the picture.
                    const int x = int(random() % 700) - 250 - shift.x();
                    const int y = int(random() % 600) - 250 - shift.y();
                    discs.push_back({color, x, y, across});
                }
        QImage drawn = Noise(211, 173, 9);
        QImage stamped = drawn.copy();
        DrawEach(drawn, shift, discs);
        {
            QPainter painter(&stamped);
            painter.translate(shift);
            CDC dc(&painter);
            dc.SetROP2(R2_MASKPEN);
            CDiscStamper stamper(&painter);
            ASSERT_TRUE(stamper.Usable());
            for (const Disc& d : discs) ASSERT_TRUE(stamper.Stamp(d.color, d.x, d.y, d.across)) << d.across;
        }
        ASSERT_EQ(stamped.size(), drawn.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) differing += drawn.pixel(x, y) != stamped.pixel(x, y);
        EXPECT_EQ(differing, 0) << "shift " << shift.x() << "," << shift.y();
        EXPECT_NE(drawn, Noise(211, 173, 9));  // the discs changed the picture
    }
}

// Where the engine could fill otherwise, or a write could miss the painter's picture, the stamper
// declines and leaves the picture alone.
TEST(CDiscStamper, DeclinesWhereItCouldDiffer) {
    enum Case { kScaled, kHalfPixel, kClipped, kSmoothed, kOtherMode, kOtherFormat, kTooLarge, kEmpty };
    for (Case c : {kScaled, kHalfPixel, kClipped, kSmoothed, kOtherMode, kOtherFormat, kTooLarge, kEmpty}) {
        QImage image =
            Noise(64, 64, 3, c == kOtherFormat ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        const QImage before = image.copy();
        bool stampedAny = false;
        {
            QPainter painter(&image);
            CDC dc(&painter);
            dc.SetROP2(c == kOtherMode ? R2_XORPEN : R2_MASKPEN);
            if (c == kScaled) painter.scale(2, 2);
            if (c == kHalfPixel) painter.translate(0.5, 0);
            if (c == kClipped) painter.setClipRect(0, 0, 10, 10);
            if (c == kSmoothed) painter.setRenderHint(QPainter::Antialiasing);
            CDiscStamper stamper(&painter);
            const bool usable = c == kTooLarge || c == kEmpty;
            EXPECT_EQ(stamper.Usable(), usable) << c;
            stampedAny = stamper.Stamp(0x0000FF, 4, 4, c == kTooLarge ? 513 : c == kEmpty ? 0 : 20);
        }
        EXPECT_FALSE(stampedAny) << c;
        EXPECT_EQ(image, before) << c;
    }
}
