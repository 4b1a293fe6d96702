/*
 * Checks the conversions between image pixels, display pixels, window and client positions and
 * page units against values worked out by separate arithmetic. A MapState, usually built by Shown
 * for one zoom rung and rotation, reaches CDisplayMapper through FixedHost; the page, polar and
 * XOR colour functions are called without a host. Round trips allow for the pixels lost to
 * truncation, while the edge, centring and no-page tests expect exact numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "view/DisplayMapper.h"

namespace {

// GetMapState returns a copy of state as it stands at the call, so a test sets up the mapper by
// editing the public field. Left as constructed, state stands for no shown page.
class FixedHost : public IDisplayMapperHost {
public:
    MapState GetMapState() const override { return state; }
    MapState state;
};

// Zoom indexes at both ends of the ladder and in between: (index, octave, multiplier, fraction shift).
struct Rung {
    // The zoom factor is multiplier / 2^(octave + shift): {22, 0, 413, 9} is 413 / 512, about
    // 0.81, and {71, 1, 1, 0} is exactly one half. The index itself takes no part in the
    // arithmetic here.
    int index, octave, multiplier, shift;
};
const Rung kRungs[] = {
    {-71, 0, 2, 0}, {-22, 0, 641, 9}, {0, 0, 1, 0},      {1, 0, 507, 9},     {22, 0, 413, 9},
    {71, 1, 1, 0},  {142, 2, 1, 0},   {400, 5, 527, 10}, {780, 10, 517, 10},
};

// Builds the state of a W x H page on a canvas. For 14400 x 19200 at one half the scaled size is
// 7200 x 9600; rotation 1 swaps it to 9600 x 7200, and on a 1920 x 1080 canvas the offsets become
// (9600 - 1920) / 3 = 2560 and (7200 - 1080) / 3 = 2040.
MapState Shown(const Rung& r, int rotation, int W, int H, int canvasW, int canvasH) {
    MapState st;
    st.shown = true;
    st.zoom = r.index;
    st.valid = 1;
    st.rotation = rotation;
    st.width = W;
    st.height = H;
    st.canvasWidth = canvasW;
    st.canvasHeight = canvasH;
    st.scale = Scale{r.octave, r.multiplier, r.shift, 0, 0, 0, 0};
    const int s = r.octave + r.shift;
    // Multiply first, shift last, so that the fraction is cut only once: 14400 at 413 / 512 is
    // 5947200 >> 9 = 11615.
    const int32_t w = int32_t((int64_t(W) * r.multiplier) >> s),
                  h = int32_t((int64_t(H) * r.multiplier) >> s);
    st.scale.x_ss = (rotation & 1) ? h : w;
    st.scale.y_ss = (rotation & 1) ? w : h;
    st.scale.visible_width = std::min(canvasW, st.scale.x_ss);
    st.scale.visible_height = std::min(canvasH, st.scale.y_ss);
    // Scrolled into the page where it is larger than the canvas, centred where it is smaller.
    st.x_off = st.scale.x_ss > canvasW ? (st.scale.x_ss - canvasW) / 3 : (st.scale.x_ss - canvasW) / 2;
    // The sign carries the meaning: a positive offset is scrolling, a negative one centring. The
    // tests separate the two with max(0, offset) and min(0, offset).
    st.y_off = st.scale.y_ss > canvasH ? (st.scale.y_ss - canvasH) / 3 : (st.scale.y_ss - canvasH) / 2;
    return st;
}

double Factor(const Rung& r) {
    return double(r.multiplier) / std::ldexp(1.0, r.octave + r.shift);
}

// Window positions hold the centring shift but not the scrolling, so only the negative part of an
// offset enters the expected value. The way back may miss by the image pixels one display pixel
// covers: 2 at one half, and 63 for {400, 5, 527, 10}, where 32768 / 527 is 62.2.
TEST(DisplayMapper, ImageToWindowAndBackForEveryZoomAndRotation) {
    const int W = 14400, H = 19200;
    for (const Rung& r : kRungs) {
        for (int rot = 0; rot < 4; ++rot) {
            FixedHost host;
            host.state = Shown(r, rot, W, H, 1920, 1080);
            CDisplayMapper mapper(&host);
            // One display pixel covers up to 1 / factor image pixels.
            const int tolerance = std::max(1, int(std::ceil(1.0 / Factor(r))));
            const int32_t points[][2] = {{5000, 7000}, {123, 456}, {W - 10, H - 20}, {W / 2, 10}};
            for (const auto& p : points) {
                int32_t wx = 0, wy = 0, ix = 0, iy = 0;
                ASSERT_TRUE(mapper.ImageToWindow(nullptr, p[0], p[1], wx, wy));
                // The turned point scaled, shifted by a centring offset.
                int32_t tx = p[0], ty = p[1];
                TurnImagePoint(rot, W, H, tx, ty);
                const MapState& st = host.state;
                EXPECT_EQ(wx, mapper.ScaleToDisplay(tx) - std::min(0, st.x_off));
                EXPECT_EQ(wy, mapper.ScaleToDisplay(ty) - std::min(0, st.y_off));
                ASSERT_TRUE(mapper.WindowToImage(wx, wy, ix, iy, false));
                EXPECT_LE(std::abs(ix - p[0]), tolerance) << "zoom " << r.index << " rot " << rot;
                EXPECT_LE(std::abs(iy - p[1]), tolerance) << "zoom " << r.index << " rot " << rot;
                // A client point maps like its window point.
                int32_t cx = 0, cy = 0;
                // Taking off the scrolled part turns a window position into a client one. Points
                // scrolled out past the left or top edge are skipped.
                const int32_t clientX = wx - std::max(0, st.x_off), clientY = wy - std::max(0, st.y_off);
                if (clientX >= 1 && clientY >= 1) {
                    ASSERT_TRUE(mapper.ClientToImage(clientX, clientY, cx, cy, false));
                    EXPECT_EQ(cx, ix);
                    EXPECT_EQ(cy, iy);
                }
            }
        }
    }
}

TEST(DisplayMapper, ScalesAtTheLadderEndsWithoutOverflow) {
    struct Case {
        Rung rung;
        int64_t v;
    } cases[] = {
        {{4, 0, 985, 10}, 3000000},    // v * multiplier passes 2^31
        {{-71, 0, 2, 0}, 1500000000},  // the double-size display of a huge page stays positive
        {{780, 10, 517, 10}, 5000},    // the window position shifted left by 20 bits
        {{780, 10, 517, 10}, 1900},   {{710, 10, 1, 0}, 40000},
    };
    for (const Case& c : cases) {
        FixedHost host;
        host.state = Shown(c.rung, 0, 100, 100, 10, 10);
        CDisplayMapper mapper(&host);
        const int s = c.rung.octave + c.rung.shift;
        // The products stay far below 2^53, so double holds them exactly and floor agrees with a
        // right shift. 3000000 * 985 / 1024 gives 2885742.
        const double exact = std::floor(double(c.v) * c.rung.multiplier / std::ldexp(1.0, s));
        // Doubling 1500000000 would give 3000000000, so the expected value stops at the largest
        // 32-bit integer.
        const int64_t expectDisplay = int64_t(std::min(exact, 2147483647.0));
        EXPECT_EQ(mapper.ScaleToDisplay(c.v), expectDisplay) << c.rung.index;
        // Display pixel v covers the image pixels from a up to b, and the expected answer is the
        // middle. For {710, 10, 1, 0} and v = 40000, a is 40960000, b is 40961024 and mid is
        // 40960512.
        const double a = std::floor(std::ldexp(double(c.v), s) / c.rung.multiplier);
        const double b = std::floor(std::ldexp(double(c.v + 1), s) / c.rung.multiplier);
        const double mid = a + std::floor((b - a) / 2);
        if (mid < 2147483647.0) {
            EXPECT_EQ(mapper.ScaleToImage(c.v), int64_t(mid)) << c.rung.index;
        }
        EXPECT_GT(mapper.ScaleToImage(c.v), 0);
    }
}

TEST(DisplayMapper, HalfSizeMapsToTheMiddleOfTheSpan) {
    FixedHost host;
    host.state = Shown({71, 1, 1, 0}, 0, 4000, 4000, 800, 600);
    host.state.x_off = host.state.y_off = 0;
    CDisplayMapper mapper(&host);
    // Display pixel 10 covers image pixels 20 and 21, from 10 << 1 up to 11 << 1, so the middle is
    // 20 + (22 - 20) / 2 = 21.
    EXPECT_EQ(mapper.ScaleToImage(10), 21);
    // A multiplier of 0 counts as 1.
    host.state.scale.multiplier = 0;
    EXPECT_EQ(mapper.ScaleToImage(10), 21);
}

TEST(DisplayMapper, OneToOneIsTheIdentity) {
    FixedHost host;
    host.state = Shown({0, 0, 1, 0}, 0, 5000, 5000, 800, 600);
    // Positive offsets mean a scrolled page, which must leave window positions unchanged.
    host.state.x_off = 40, host.state.y_off = 7;
    CDisplayMapper mapper(&host);
    for (int32_t v : {1, 17, 600, 4999}) {
        int32_t wx, wy, ix, iy;
        mapper.ImageToWindow(nullptr, v, v, wx, wy);
        EXPECT_EQ(wx, v);
        EXPECT_EQ(wy, v);
        mapper.WindowToImage(v, v, ix, iy, false);
        EXPECT_EQ(ix, v);
        EXPECT_EQ(iy, v);
    }
}

TEST(DisplayMapper, CentredPageStartsAtMinusTheOffset) {
    FixedHost host;
    host.state = Shown({0, 0, 1, 0}, 0, 600, 400, 1920, 1080);
    ASSERT_LT(host.state.x_off, 0);
    ASSERT_LT(host.state.y_off, 0);
    CDisplayMapper mapper(&host);
    // Starting at -5 proves that the zeros below were written. The offsets are (600 - 1920) / 2 =
    // -660 and (400 - 1080) / 2 = -340, so image pixel (0, 0) lies at window (660, 340).
    int32_t wx, wy, ix = -5, iy = -5;
    mapper.ImageToWindow(nullptr, 0, 0, wx, wy);
    EXPECT_EQ(wx, -host.state.x_off);
    EXPECT_EQ(wy, -host.state.y_off);
    mapper.WindowToImage(wx, wy, ix, iy, false);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 0);
}

TEST(DisplayMapper, WindowEdgeRules) {
    FixedHost host;
    host.state = Shown({0, 0, 1, 0}, 0, 5000, 5000, 800, 600);
    host.state.x_off = host.state.y_off = 0;
    CDisplayMapper mapper(&host);
    int32_t ix, iy;
    mapper.WindowToImage(0, 0, ix, iy, false);  // x of 0 always becomes 1, y only with clamping
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(iy, 0);
    mapper.WindowToImage(0, 0, ix, iy, true);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(iy, 1);
    // Clamping keeps the point on the canvas.
    mapper.WindowToImage(5000, 5000, ix, iy, true);
    // The clamp stops two short of the canvas size: 800 - 2 and 600 - 2.
    EXPECT_EQ(ix, 798);
    EXPECT_EQ(iy, 598);
    EXPECT_TRUE(mapper.IsPointInImage(1, 1));
    EXPECT_FALSE(mapper.IsPointInImage(0, 5));
    EXPECT_FALSE(mapper.IsPointInImage(799, 5));
}

TEST(DisplayMapper, NothingWithoutAShownPage) {
    FixedHost host;
    CDisplayMapper mapper(&host);
    // Recognisable values show that a refused conversion leaves its outputs untouched.
    int32_t wx = 77, wy = 78;
    EXPECT_FALSE(mapper.ImageToWindow(nullptr, 1, 2, wx, wy));
    EXPECT_FALSE(mapper.WindowToImage(1, 2, wx, wy, true));
    EXPECT_EQ(wx, 77);
    EXPECT_EQ(wy, 78);
    EXPECT_EQ(mapper.ScaleToDisplay(100), -1);
    EXPECT_EQ(mapper.ScaleToImage(100), -1);
    EXPECT_FALSE(mapper.IsPointInImage(5, 5));
}

TEST(DisplayMapper, PagePointsKeepTheirPlaceForEveryRotation) {
    for (int rot = 0; rot < 4; ++rot) {
        // The first measure may be 0, and the way back must still find the pixel.
        for (double sc : {0.0, 1.0, 48.0}) {
            PageMeasure m{sc, 400, rot, 14400, 19200};
            for (auto [ix, iy] : {std::pair{100, 200}, std::pair{14000, 19000}, std::pair{0, 0}}) {
                const CVector3 p = ImagePixelToPage(m, ix, iy, true);
                int32_t bx = 0, by = 0;
                PageToImagePixel(m, p, bx, by);
                EXPECT_LE(std::abs(bx - ix), 1) << rot << " " << sc;
                EXPECT_LE(std::abs(by - iy), 1) << rot << " " << sc;
                EXPECT_EQ(p.z, 0);
            }
        }
    }
    // The bottom-left pixel is the origin of the page as shown.
    PageMeasure m{2, 200, 0, 1000, 800};
    const CVector3 corner = AdjustPointForRotation(m, ImagePixelToPage(m, 0, 800, true));
    EXPECT_NEAR(corner.x, 0, 1e-12);
    EXPECT_NEAR(corner.y, 0, 1e-12);
}

TEST(DisplayMapper, PolarAnglesInAllFourQuadrants) {
    struct Case {
        double dx, dy, angle;
    } cases[] = {{1, 0, 0}, {1, 1, 45}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {1, -1, 315}};
    for (const Case& c : cases) {
        double length, angle, dx, dy;
        // Angles are in degrees from 0 up to 360, so (1, -1) is 315 and not -45. ToPolar returns
        // the length before the angle, while FromPolar takes the angle first.
        CDisplayMapper::ToPolar(c.dx, c.dy, length, angle);
        EXPECT_NEAR(angle, c.angle, 1e-9);
        CDisplayMapper::FromPolar(angle, length, dx, dy);
        EXPECT_NEAR(dx, c.dx, 1e-9);
        EXPECT_NEAR(dy, c.dy, 1e-9);
    }
}

TEST(DisplayMapper, XorColourOnTrueColourAndPaletteDisplays) {
    EXPECT_EQ(XorPenColor(0x0000FF, 0xFFFFFF, nullptr), 0x2FFFF00u);
    uint8_t palette[256 * 3] = {};
    // Entry 9 XOR white gives the zoom box colour exactly.
    palette[9 * 3] = 0x00, palette[9 * 3 + 1] = 0xFF, palette[9 * 3 + 2] = 0xFF;
    // Without a palette the result is the XORed colour with 2 in its top byte; with one it is the
    // matching entry's index with 1 there. Entry 9 holds 0xFFFF00 as a COLORREF, and 0xFFFF00 XOR
    // 0xFFFFFF is 0x0000FF.
    EXPECT_EQ(XorPenColor(0x0000FF, 0xFFFFFF, palette), 0x1000009u);
}

}  // namespace
