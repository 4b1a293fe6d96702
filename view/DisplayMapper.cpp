/*
 * Converts points between image pixels, window or client pixels and drawing units, and picks the
 * pen colour for XOR drawing. Towards the window a point is turned, scaled and then shifted by the
 * centring margin; the way back clamps, removes the offset, unscales and unturns, in that order.
 * The mapper keeps only its host pointer and asks for a new MapState in each call that needs one.
 * Results too large for 32 bits saturate instead of wrapping.
 */
#include "view/DisplayMapper.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308;

// The page's first visible pixel in window coordinates: an offset of 30 (scrolled) and one of -30
// (centred) both give 30.
int32_t LowerLimit(int off) {
    return off >= 1 ? off : off < 0 ? -off : 0;
}
// The same edge in client coordinates, where a scrolled page starts at 0 and only a centred one
// has a margin.
int32_t NegativePart(int off) {
    return off < 0 ? -off : 0;
}
}  // namespace

int32_t SaturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Pixel rows and columns turn onto 0 .. H - 1 and 0 .. W - 1, as the repaint engine lays a turned page
// out: a point, a click and the pixel painted under it agree on a turned page too.
void TurnImagePoint(int rotation, int W, int H, int32_t& x, int32_t& y) {
    // Both inputs are copied because x is overwritten before y is computed. With W = 200, H = 100
    // and rotation 1, (10, 20) becomes (79, 10).
    const int32_t ox = x, oy = y;
    switch (rotation) {
        case 1:
            x = H - 1 - oy, y = ox;
            break;
        case 2:
            x = W - 1 - ox, y = H - 1 - oy;
            break;
        case 3:
            x = oy, y = W - 1 - ox;
            break;
        default:
            break;
    }
}

// The exact inverse of TurnImagePoint, with W and H still those of the unturned image: for 200 by
// 100 and rotation 1, (79, 10) gives (10, 20) again.
void UnturnImagePoint(int rotation, int W, int H, int32_t& x, int32_t& y) {
    const int32_t u = x, v = y;
    switch (rotation) {
        case 1:
            x = v, y = H - 1 - u;
            break;
        case 2:
            x = W - 1 - u, y = H - 1 - v;
            break;
        case 3:
            x = W - 1 - v, y = u;
            break;
        default:
            break;
    }
}

namespace {
// (c x + s y, c y - s x)
CVector3 Turn(const CVector3& p, double c, double s) {
    return CVector3(c * p.x + s * p.y, c * p.y - s * p.x, p.z);
}
// Drops the fraction towards zero. NaN becomes 0 and values out of range take the nearest limit,
// since casting either to an integer is undefined.
int32_t Truncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
}  // namespace

// Turns about the origin only, so no page size is needed. It undoes the turn in ImagePixelToPage:
// rotation 1 maps (x, y) to (y, -x) there and back here.
CVector3 UnturnPagePoint(int rotation, const CVector3& p) {
    switch (rotation) {
        case 1:
            return Turn(p, 0, -1);
        case 2:
            return Turn(p, -1, 0);
        case 3:
            return Turn(p, 0, 1);
        default:
            return p;
    }
}

void PageInchesToImagePixel(double resolution, const CVector3& p, int32_t& ix, int32_t& iy) {
    ix = Truncate(p.x * resolution);
    iy = Truncate(-p.y * resolution);
}

// With 10 units to the inch and 200 pixels to the inch, (25, -5) lands on pixel (500, 100). A
// scale of 0 means the point is already in inches; y changes sign because pixels count downwards.
void PageToImagePixel(const PageMeasure& m, const CVector3& p, int32_t& ix, int32_t& iy) {
    const CVector3 q = UnturnPagePoint(m.rotation, p);
    if (m.scale == 0) {
        ix = Truncate(q.x * m.resolution);
        iy = Truncate(-q.y * m.resolution);
    } else {
        ix = Truncate(q.x * m.resolution / m.scale);
        iy = Truncate(-q.y * m.resolution / m.scale);
    }
}

CVector3 ImagePixelToPage(const PageMeasure& m, int32_t ix, int32_t iy, bool turn) {
    // Without a scale the page counts in inches, as the reverse conversion does.
    const double sc = m.scale == 0 ? 1.0 : m.scale;
    // A resolution that is zero or negative counts as 1, which keeps the division defined.
    const double res = m.resolution > 0 ? m.resolution : 1.0;
    CVector3 p(sc * ix / res, -(sc * iy / res), 0);
    if (!turn) return p;
    switch (m.rotation) {
        case 1:
            p = Turn(p, 0, 1);
            break;
        case 2:
            p = Turn(p, -1, 0);
            break;
        case 3:
            p = Turn(p, 0, -1);
            break;
        default:
            break;
    }
    p.z = 0;
    return p;
}

CVector3 AdjustPointForRotation(const PageMeasure& m, const CVector3& p) {
    const double res = m.resolution > 0 ? m.resolution : 1.0;
    // The unturned image's size in drawing units. Each case adds what the turn left negative: at
    // rotation 1 the page spans -h to 0 across and -w to 0 upwards, so h and w are added; at
    // rotation 3 both axes are already positive.
    const double w = m.scale * m.width / res, h = m.scale * m.height / res;
    switch (m.rotation) {
        case 0:
            return CVector3(p.x, p.y + h, 0);
        case 1:
            return CVector3(p.x + h, p.y + w, 0);
        case 2:
            return CVector3(p.x + w, p.y, 0);
        default:
            return p;
    }
}

// Fixed-point scaling: multiplier 3 with a total shift of 2 takes 10 to 30 >> 2 = 7. A shift
// outside 0 to 62 would be undefined, so the bare product is used.
int32_t CDisplayMapper::ScaleWith(const Scale& s, int64_t v) {
    const int shift = s.shift + s.octave;
    const int64_t product = v * int64_t(s.multiplier);
    return SaturateToInt32(shift >= 0 && shift < 63 ? product >> shift : product);
}

// Maps v and v + 1 back and takes the middle. With multiplier 1 and shift 2, display pixel 5
// covers image pixels 20 to 23 and gives 22, which scales to 5 again. A zero multiplier counts as
// 1, and a shift outside 0 to 30 returns v itself.
int32_t CDisplayMapper::ScaleBack(const Scale& s, int64_t v) {
    const int64_t m = s.multiplier == 0 ? 1 : s.multiplier;
    const int shift = s.shift + s.octave;
    if (shift < 0 || shift > 30) return SaturateToInt32(v);
    const int64_t a = (v * (int64_t(1) << shift)) / m;
    const int64_t b = ((v + 1) * (int64_t(1) << shift)) / m;
    return SaturateToInt32(a + (b - a) / 2);
}

int32_t CDisplayMapper::ScaleToDisplay(int64_t v, const Scale* scale) const {
    // A scale passed in is used without asking the host, so it works with no page shown; otherwise
    // -1 stands for no page.
    if (scale) return ScaleWith(*scale, v);
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return -1;
    return ScaleWith(st.scale, v);
}

int32_t CDisplayMapper::ScaleToImage(int64_t v) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return -1;
    return ScaleBack(st.scale, v);
}

bool CDisplayMapper::ImageToWindow(const MapState* context, int32_t ix, int32_t iy, int32_t& wx,
                                   int32_t& wy) const {
    const MapState st = context ? *context : m_pView->GetMapState();
    if (!st.shown) return false;
    // The turn comes before scaling because width and height are in image pixels; ix and iy are
    // copies, so the caller's values stay.
    TurnImagePoint(st.rotation, st.width, st.height, ix, iy);
    int64_t X = ScaleWith(st.scale, ix), Y = ScaleWith(st.scale, iy);
    // Subtracting a negative offset adds the centring margin. Positive offsets are left out, as
    // window coordinates already include the scroll.
    if (st.x_off < 0) X -= st.x_off;
    if (st.y_off < 0) Y -= st.y_off;
    wx = SaturateToInt32(X);
    wy = SaturateToInt32(Y);
    return true;
}

void CDisplayMapper::Clamp(const MapState& st, int32_t lx, int32_t ly, int32_t limitX, int32_t limitY,
                           int32_t& x, int32_t& y, bool clamp) {
    if (clamp) {
        if (x < lx) x = lx;
        // The last visible pixel is allowed, the one after it not: from 30 with a visible width of
        // 400, x stops at 429. The canvas limit follows and wins where it is smaller.
        if (int64_t(x) >= int64_t(lx) + st.scale.visible_width)
            x = SaturateToInt32(int64_t(lx) + st.scale.visible_width - 1);
        if (x > limitX) x = limitX;
        if (y < ly) y = ly;
        if (int64_t(y) >= int64_t(ly) + st.scale.visible_height)
            y = SaturateToInt32(int64_t(ly) + st.scale.visible_height - 1);
        if (y > limitY) y = limitY;
    }
    if (x < 1) x = 1;
    if (clamp && y < 1) y = 1;
}

bool CDisplayMapper::ClampWindowPoint(int32_t& wx, int32_t& wy, bool clamp) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return false;
    // The limit moves with the scroll: a canvas of 800 scrolled by 100 allows up to 898, while
    // ClampClientPoint stays at 798.
    const int32_t limitX = SaturateToInt32(int64_t(st.canvasWidth) - 2 + (st.x_off >= 1 ? st.x_off : 0));
    const int32_t limitY = SaturateToInt32(int64_t(st.canvasHeight) - 2 + (st.y_off >= 1 ? st.y_off : 0));
    Clamp(st, LowerLimit(st.x_off), LowerLimit(st.y_off), limitX, limitY, wx, wy, clamp);
    return true;
}

bool CDisplayMapper::ClampClientPoint(int32_t& cx, int32_t& cy, bool clamp) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return false;
    Clamp(st, NegativePart(st.x_off), NegativePart(st.y_off), st.canvasWidth - 2, st.canvasHeight - 2, cx, cy,
          clamp);
    return true;
}

void CDisplayMapper::ToImage(const MapState& st, int64_t X, int64_t Y, int32_t& ix, int32_t& iy) {
    // Unscaling has to come first, since the turn back works in image pixels.
    int32_t x = ScaleBack(st.scale, X), y = ScaleBack(st.scale, Y);
    UnturnImagePoint(st.rotation, st.width, st.height, x, y);
    ix = x;
    iy = y;
}

bool CDisplayMapper::WindowToImage(int32_t wx, int32_t wy, int32_t& ix, int32_t& iy, bool clamp) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return false;
    ClampWindowPoint(wx, wy, clamp);
    int64_t X = wx, Y = wy;
    if (st.x_off < 0) X += st.x_off;
    if (st.y_off < 0) Y += st.y_off;
    ToImage(st, X, Y, ix, iy);
    return true;
}

bool CDisplayMapper::ClientToImage(int32_t cx, int32_t cy, int32_t& ix, int32_t& iy, bool clamp) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return false;
    ClampClientPoint(cx, cy, clamp);
    // The negative offsets centre the page; the positive ones are the viewport origin of the view's DC.
    ToImage(st, int64_t(cx) + st.x_off, int64_t(cy) + st.y_off, ix, iy);
    return true;
}

bool CDisplayMapper::IsPointInImage(int32_t wx, int32_t wy) const {
    const MapState st = m_pView->GetMapState();
    if (!st.shown) return false;
    const int64_t lx = NegativePart(st.x_off), ly = NegativePart(st.y_off);
    // The point must lie on the page and off the canvas's outermost pixels. An offset of -30 and a
    // visible width of 400 accept 30 to 429.
    return lx <= wx && wx < lx + st.scale.visible_width && ly <= wy && wy < ly + st.scale.visible_height &&
           wx >= 1 && wx <= st.canvasWidth - 2 && wy >= 1 && wy <= st.canvasHeight - 2;
}

void CDisplayMapper::ToPolar(double dx, double dy, double& length, double& angle) {
    length = std::sqrt(dx * dx + dy * dy);
    // A zero length has no direction and gets angle 0. atan2 returns -180 to 180, so -90 becomes
    // 270.
    angle = length == 0 ? 0.0 : std::atan2(dy, dx) * kDegreesPerRadian;
    if (angle < 0) angle += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which has to become 0.
    if (angle >= 360.0) angle -= 360.0;
}

void CDisplayMapper::FromPolar(double angle, double length, double& dx, double& dy) {
    dx = length * std::cos(angle / kDegreesPerRadian);
    dy = length * std::sin(angle / kDegreesPerRadian);
}

uint32_t XorPenColor(uint32_t zoomBox, uint32_t background, const uint8_t* paletteRgb) {
    // Drawing this pen over the background by XOR gives the zoom box colour: 0x0000FF over white
    // needs 0xFFFF00.
    if (!paletteRgb) return ((zoomBox ^ background) & 0xFFFFFF) | 0x2000000;
    const int zr = zoomBox & 0xFF, zg = (zoomBox >> 8) & 0xFF, zb = (zoomBox >> 16) & 0xFF;
    const int br = background & 0xFF, bg = (background >> 8) & 0xFF, bb = (background >> 16) & 0xFF;
    // 765 is the largest possible distance, three channels of 255. The strict comparison below
    // keeps the lowest index among equals, and index 0 if none is closer.
    int best = 0, bestSum = 765;
    for (int i = 0; i < 256; ++i) {
        // XOR on a palette display combines the indexes; the pixel shows the entry of the result.
        const int r = paletteRgb[i * 3] ^ br, g = paletteRgb[i * 3 + 1] ^ bg, b = paletteRgb[i * 3 + 2] ^ bb;
        const int sum = std::abs(r - zr) + std::abs(g - zg) + std::abs(b - zb);
        if (sum < bestSum) {
            bestSum = sum;
            best = i;
            if (sum == 0) break;
        }
    }
    return 0x1000000u | uint32_t(best);
}
