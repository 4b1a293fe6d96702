/*
 * Translates rectangles and points from view pixels to raster pixels, and adds a bit formatter and
 * a prefix-code lookup. The mapping functions clip in view pixels first and then divide the zoom
 * out through FloorDiv and CeilDiv. They work in 64 bits, so multiplying a coordinate difference
 * by a scale is not cut to 32 bits. A scale with a part that is not positive gives empty
 * rectangles or the point -1, -1.
 */
#include "imaging/decoders/DecoderHelpers.h"

#include <algorithm>

namespace {

// floor(a / b) and ceil(a / b) for b > 0, for either sign of a.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Plain division rounds towards 0, so -7 / 4 is -1; -((7 + 3) / 4) gives the floor, -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

bool UsableScale(const IMG_SCALE& s) {
    return s.x > 0 && s.y > 0;
}

// Intersection as half-open spans; empty (all 0) when they do not overlap.
IMG_RECT Clip(const IMG_RECT& a, const IMG_RECT& b) {
    int64_t x0 = std::max<int64_t>(a.x, b.x), y0 = std::max<int64_t>(a.y, b.y);
    int64_t x1 = std::min<int64_t>(int64_t(a.x) + a.dx, int64_t(b.x) + b.dx);
    int64_t y1 = std::min<int64_t>(int64_t(a.y) + a.dy, int64_t(b.y) + b.dy);
    if (a.dx <= 0 || a.dy <= 0 || b.dx <= 0 || b.dy <= 0 || x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// The raster's extent in view pixels.
IMG_RECT ScaledBounds(const IMG_VIEW& v) {
    // Rounded up so that a partly covered last view pixel counts: 101 raster pixels at scale 1 to
    // 2 take 51 view pixels.
    int64_t w = CeilDiv(int64_t(std::max(v.width, 0)) * v.scale.x, v.scale.y);
    int64_t h = CeilDiv(int64_t(std::max(v.height, 0)) * v.scale.x, v.scale.y);
    return {v.originX, v.originY, int32_t(std::min<int64_t>(w, INT32_MAX)),
            int32_t(std::min<int64_t>(h, INT32_MAX))};
}

// A clipped view rectangle in raster pixels, its ends rounded outwards and kept inside the raster.
IMG_RECT ToRaster(const IMG_VIEW& v, const IMG_RECT& d) {
    // At 3 view pixels for 2 raster pixels and origin 0, view columns 4 up to 7 become floor(8 /
    // 3) = 2 up to ceil(14 / 3) = 5, so partly covered raster pixels are included.
    int64_t x0 = FloorDiv((int64_t(d.x) - v.originX) * v.scale.y, v.scale.x);
    int64_t y0 = FloorDiv((int64_t(d.y) - v.originY) * v.scale.y, v.scale.x);
    int64_t x1 = CeilDiv((int64_t(d.x) + d.dx - v.originX) * v.scale.y, v.scale.x);
    int64_t y1 = CeilDiv((int64_t(d.y) + d.dy - v.originY) * v.scale.y, v.scale.x);
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, v.width);
    y1 = std::min<int64_t>(y1, v.height);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

}  // namespace

const char* FormatBits(uint32_t value, int n) {
    // 32 digits, 8 blanks and the terminator.
    static char text[32 + 8 + 1];
    n = std::clamp(n, 0, 32);
    char* out = text;
    for (int i = 0; i < n; ++i) {
        *out++ = (value >> i) & 1 ? '1' : '0';
        // A full group gets its blank even at the end of the text: value 5 with n 4 gives "1010 ".
        if (i % 4 == 3) *out++ = ' ';
    }
    *out = '\0';
    return text;
}

const IMG_CODE* FindCode(const IMG_CODE* table, int count, uint32_t value) {
    if (!table || count <= 0) return table;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // Each entry is compared under its own mask, so codes of different lengths share one
        // table. With codes 000, 100, 110 under masks 100, 110, 111, the value 101 is cut to 100
        // and matches the second.
        uint32_t masked = value & table[mid].mask;
        if (masked == table[mid].code) return table + mid;
        if (masked < table[mid].code)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return table + count;
}

int CompleteRects(IMG_RECTS* pairs, int count, const IMG_VIEW& view) {
    if (!pairs || count <= 0) return 0;
    int left = 0;
    for (int i = 0; i < count; ++i) {
        IMG_RECT& dst = pairs[i].r[0];
        IMG_RECT& src = pairs[i].r[1];
        if (!UsableScale(view.scale)) {
            dst = src = {0, 0, 0, 0};
            continue;
        }
        // With a 100 by 100 clip at 0, 0 and a 40 by 40 raster at 2 to 1 and origin 0, an empty
        // destination becomes 80 by 80 and its source 40 by 40.
        if (dst.dx <= 0 || dst.dy <= 0) dst = view.clip;
        dst = Clip(Clip(dst, view.clip), ScaledBounds(view));
        src = ToRaster(view, dst);
        if (src.dx == 0)
            dst = {0, 0, 0, 0};
        else
            ++left;
    }
    return left;
}

void MapViewPoint(const IMG_VIEW& view, int32_t x, int32_t y, int32_t* rasterX, int32_t* rasterY) {
    int64_t rx = -1, ry = -1;
    const IMG_RECT& c = view.clip;
    bool inClip =
        x >= c.x && y >= c.y && int64_t(x) < int64_t(c.x) + c.dx && int64_t(y) < int64_t(c.y) + c.dy;
    if (inClip && UsableScale(view.scale)) {
        // Rounding down keeps a point just left of the raster outside: at origin 10 and scale 2 to
        // 1, x 9 gives -1, where plain division would give 0.
        int64_t px = FloorDiv((int64_t(x) - view.originX) * view.scale.y, view.scale.x);
        int64_t py = FloorDiv((int64_t(y) - view.originY) * view.scale.y, view.scale.x);
        if (px >= 0 && py >= 0 && px < view.width && py < view.height) {
            rx = px;
            ry = py;
        }
    }
    if (rasterX) *rasterX = int32_t(rx);
    if (rasterY) *rasterY = int32_t(ry);
}

IMG_RECT MapClippedRect(const IMG_VIEW& view, const IMG_RECT& rect, int degrees) {
    if (!UsableScale(view.scale)) return {0, 0, 0, 0};
    IMG_RECT r = ToRaster(view, Clip(Clip(rect, view.clip), ScaledBounds(view)));
    if (r.dx == 0) return r;
    // The shown raster is the image turned: for 90 and 270 its width is the image's height.
    bool quarter = degrees == 90 || degrees == 270;
    int32_t w = quarter ? view.height : view.width;
    int32_t h = quarter ? view.width : view.height;
    // For 90 degrees, a 100 by 50 image is shown 50 by 100, so w is 100. The shown rectangle 0, 0,
    // 10, 20 becomes x = 100 - 0 - 20 = 80, y = 0, with its sides swapped to 20 by 10.
    switch (degrees) {
        case 90:
            return {w - r.y - r.dy, r.x, r.dy, r.dx};
        case 180:
            return {w - r.x - r.dx, h - r.y - r.dy, r.dx, r.dy};
        case 270:
            return {r.y, h - r.x - r.dx, r.dy, r.dx};
        default:
            return r;
    }
}
