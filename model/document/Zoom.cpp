/*
 * Converts zoom indexes to integer scales on a 71-step ladder and keeps the view and scale records
 * of a page in agreement with them. The ladder functions hold no state; the page functions write
 * into the page's view data, while canvas size and scroll ranges stay in CZoom. A change runs from
 * the fit limits of set_max_zoom to CalcZoom, which clamps the index and derives the sizes, then
 * to CheckOffRange, which needs those sizes to place the offsets, and ends in set_scroll.
 * ShownPageData is the gate: when it returns null, its callers leave the page records alone.
 */
#include "model/document/Zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "imaging/storage/ImageRecord.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"

namespace {

// Row k is n / 1024 in lowest terms, n the whole number nearest 1024 * 2^(-k/71); rows 15, 50 and
// 61 are rounded down (884, 628, 564). Stored documents and every zoom of the view depend on these
// exact values, so they are written out rather than computed.
constexpr ZOOM_LADDER_ROW kLadder[CZoom::kLadderRows] = {
    {0, 1},    {9, 507},  {8, 251},  {9, 497},  {10, 985}, {10, 975}, {9, 483}, {8, 239},  {10, 947},
    {9, 469},  {10, 929}, {7, 115},  {10, 911}, {9, 451},  {10, 893}, {8, 221}, {8, 219},  {10, 867},
    {10, 859}, {10, 851}, {9, 421},  {9, 417},  {9, 413},  {9, 409},  {9, 405}, {9, 401},  {9, 397},
    {10, 787}, {10, 779}, {8, 193},  {8, 191},  {10, 757}, {10, 749}, {9, 371}, {10, 735}, {7, 91},
    {10, 721}, {9, 357},  {10, 707}, {8, 175},  {10, 693}, {9, 343},  {7, 85},  {10, 673}, {9, 333},
    {8, 165},  {9, 327},  {10, 647}, {10, 641}, {10, 635}, {8, 157},  {9, 311}, {7, 77},   {9, 305},
    {8, 151},  {10, 599}, {10, 593}, {10, 587}, {10, 581}, {4, 9},    {9, 285}, {8, 141},  {10, 559},
    {9, 277},  {8, 137},  {10, 543}, {9, 269},  {8, 133},  {10, 527}, {9, 261}, {10, 517},
};

// Clamps instead of wrapping, so 3000000000 becomes 2147483647 and an oversized length never turns
// negative.
int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

ZOOM_LADDER_ROW CZoom::LadderRow(int row) {
    return row >= 0 && row < kLadderRows ? kLadder[row] : kLadder[0];
}

ZOOM_SCALE CZoom::ScaleForIndex(int index) {
    ZOOM_SCALE scale{0, 1, 0};
    if (index >= 0) {
        // Whole halvings go to octave and the remainder picks the row. Index 72 gives octave 1 and
        // row 1, 507 / 2^9, so a length of 1000 becomes 507000 >> 10 = 495.
        const ZOOM_LADDER_ROW row = kLadder[index % kLadderRows];
        scale.octave = index / kLadderRows;
        scale.multiplier = row.multiplier;
        scale.shift = row.shift;
        return scale;
    }
    // -index in 64 bits: INT_MIN has no positive int.
    const int64_t n = -static_cast<int64_t>(index);
    int64_t q = n / kLadderRows;
    const int k = static_cast<int>(n % kLadderRows);
    int64_t multiplier = 1;
    int32_t shift = 0;
    // An enlargement borrows the row from the far end of the table and drops one from its shift,
    // which doubles it. Index -1 uses row 70, 517 / 2^10, as 517 / 2^9, or about 1.0098. With k =
    // 0 the factor is a pure power of two.
    if (k != 0) {
        const ZOOM_LADDER_ROW row = kLadder[kLadderRows - k];
        multiplier = row.multiplier;
        shift = row.shift - 1;
    }
    // Past 32 bits the doubling is taken out of the fraction shift first, and what is left saturates:
    // no screen shows such enlargements, but a wrapped multiplier would turn them into reductions.
    if (q > 20 || (multiplier << q) > std::numeric_limits<int32_t>::max()) {
        // Each doubling removed from the shift leaves the factor unchanged. Index -1492 has q = 21
        // and 517 / 2^9; cancelling 9 leaves 517 << 12 = 2117632 with shift 0. The q > 20 test
        // comes first in the condition so that a huge q is never used as a shift count there.
        const int64_t cancel = std::min<int64_t>(q, shift);
        q -= cancel;
        shift -= static_cast<int32_t>(cancel);
        multiplier = q > 31 ? std::numeric_limits<int64_t>::max() : multiplier << q;
        q = 0;
    }
    scale.multiplier = Saturate(multiplier << q);
    scale.shift = shift;
    return scale;
}

int32_t CZoom::ScaleLength(int32_t v, const ZOOM_SCALE& scale) {
    const int64_t product = static_cast<int64_t>(v) * scale.multiplier;
    // The sum is taken in 64 bits because the caller may pass any scale record.
    const int64_t shift = static_cast<int64_t>(scale.shift) + scale.octave;
    if (shift <= 0) return Saturate(product);
    // Shifting a 64-bit value by 64 or more is undefined, so the result that the shift approaches
    // is returned directly: 0, or -1 for a negative product because the shift rounds downwards.
    if (shift >= 63) return product < 0 ? -1 : 0;
    return Saturate(product >> shift);  // arithmetic, as the display has always rounded
}

int32_t CZoom::ScaleByIndex(int32_t v, int index) {
    return ScaleLength(v, ScaleForIndex(index));
}

double CZoom::IndexToFactor(int index) {
    const ZOOM_SCALE scale = ScaleForIndex(index);
    return std::ldexp(static_cast<double>(scale.multiplier), -(scale.shift + scale.octave));
}

int CZoom::FactorToIndex(double factor) {
    // Written as a negated comparison so that NaN fails it too. Infinity also ends here.
    if (!(factor > 0) || !std::isfinite(factor)) return kMaxFitIndex;
    const double estimate = -std::log2(factor) * kLadderRows;
    if (estimate > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    if (estimate < std::numeric_limits<int>::min() / 2) return std::numeric_limits<int>::min() / 2;
    // The table's rounding moves a factor by well under half a step, but the neighbours decide.
    const int guess = static_cast<int>(std::lround(estimate));
    int best = guess;
    // Errors are compared as logarithms, so being a given ratio too large counts the same as being
    // that ratio too small. On a tie the rounded guess stays.
    double bestError = std::fabs(std::log(IndexToFactor(guess) / factor));
    for (int candidate : {guess - 1, guess + 1}) {
        const double error = std::fabs(std::log(IndexToFactor(candidate) / factor));
        if (error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

// --- the zoom of a page

namespace {
// The width and line count of a page's loaded image; false without one.
bool ImageSize(const CPageViewData* data, int& w, int& h) {
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    if (!ip) return false;
    w = ip->width;
    h = ip->line_count;
    return true;
}

bool IsQuarterTurn(int rotation) {
    return rotation == 1 || rotation == 3;
}
}  // namespace

CPageViewData* CZoom::ShownPageData(CPageNode* page) const {
    // The test concerns the current page even when another page is passed in.
    if (!m_pDoc || !m_pDoc->IsCurrentPageShown()) return nullptr;
    return AppData(page ? page : m_pDoc->GetCurrentPage());
}

void CZoom::SetCanvasSize(const CRect& rect) {
    // The right and bottom edges are taken as width and height, so the rectangle has to start at
    // 0, 0.
    const bool changed = rect.right != m_nCanvasWidth || rect.bottom != m_nCanvasHeight;
    m_nCanvasWidth = rect.right;
    m_nCanvasHeight = rect.bottom;
    int w = 0, h = 0;
    CPageViewData* data = ShownPageData(nullptr);
    if (changed && ImageSize(data, w, h)) {
        // A page shown whole stays whole: when the window shrinks its old fit index would crop it.
        const bool fitted = data->ViewInfo()[0] == data->largestZoomIndex;
        // The fitted state is read before this call because the comparison needs the old limit;
        // the index is then moved to the limit found afterwards.
        m_pDoc->set_max_zoom(w, h);
        if (fitted) data->ViewInfo()[0] = data->largestZoomIndex;
        restore_zoom();
    }
}

void CZoom::calc_zoom_stuff() {
    if (CPageViewData* data = ShownPageData(nullptr)) CalcZoom(data);
}

void CZoom::CalcZoom(CPageViewData* data) {
    int* view = data->ViewInfo();
    int* scale = data->Scale();
    int z = view[0];
    const IMAGE_POINTER* ip = data->GetImagePointer();
    if (z < data->smallestZoomIndex)
        z = data->smallestZoomIndex;
    else if (z > data->largestZoomIndex)
        z = data->largestZoomIndex;
    else if (ip && ip->kind == IMAGE_KIND_C4 && z < 0)
        z = 0;  // C4 tiles are never enlarged
    // The clamped index is written back, so later comparisons with the limits see the index that
    // is really in effect.
    view[0] = z;
    const ZOOM_SCALE s = ScaleForIndex(z);
    scale[0] = s.octave;
    scale[1] = s.multiplier;
    scale[2] = s.shift;
    int w = 0, h = 0;
    // Without a view or an image the full sizes keep their previous values, and the visible sizes
    // below are still taken from them.
    if (m_pDoc->GetView() && ImageSize(data, w, h)) {
        int xs = ScaleLength(w, s);
        int ys = ScaleLength(h, s);
        // A 1000 x 600 image at index 71 measures 500 x 300, and 300 x 500 after a quarter turn.
        // On a 400 x 400 canvas its visible part is then 300 x 400.
        if (IsQuarterTurn(view[4])) std::swap(xs, ys);
        scale[3] = xs;
        scale[4] = ys;
    }
    scale[5] = std::min(m_nCanvasWidth, scale[3]);
    scale[6] = std::min(m_nCanvasHeight, scale[4]);
}

void CZoom::check_off_range() {
    if (CPageViewData* data = ShownPageData(nullptr)) CheckOffRange(data);
}

void CZoom::CheckOffRange(CPageViewData* data) {
    int* view = data->ViewInfo();
    const int* scale = data->Scale();
    int& x = view[2];
    int& y = view[3];
    // Offsets and sizes stay well inside 32 bits (the sizes saturate), so the sums are taken wide.
    if (int64_t(x) + scale[5] > scale[3]) x = scale[3] - scale[5];
    if (int64_t(y) + scale[6] > scale[4]) y = scale[4] - scale[6];
    // This follows the pull-back from the far edge, so the near edge wins if both limits apply.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // A negative offset centres an image smaller than the canvas: 300 visible pixels on a canvas
    // of 400 give -50, a margin of 50 on the left. A second run resets -50 to 0 and arrives at -50
    // again.
    if (x == 0 && scale[5] < m_nCanvasWidth) x = (scale[5] - m_nCanvasWidth) / 2;
    if (y == 0 && scale[6] < m_nCanvasHeight) y = (scale[6] - m_nCanvasHeight) / 2;
    set_scroll();
}

void CZoom::set_scroll() {
    const CPageViewData* data = ShownPageData(nullptr);
    if (!m_bScrollBars || !data) return;
    const int* scale = const_cast<CPageViewData*>(data)->Scale();
    // The range is a tenth of the hidden length, at least 2: a width of 1500 with 500 visible
    // gives 100.
    const int h = std::max<int64_t>(2, (int64_t(scale[3]) - scale[5]) / 10);
    const int v = std::max<int64_t>(2, (int64_t(scale[4]) - scale[6]) / 10);
    if (h != m_nScrollRangeX) m_nScrollRangeX = h;
    if (v != m_nScrollRangeY) m_nScrollRangeY = v;
}

bool CZoom::ClientToImage(int cx, int cy, int& x, int& y) const {
    CPageViewData* data = ShownPageData(nullptr);
    int w = 0, h = 0;
    if (!ImageSize(data, w, h)) return false;
    const int* view = data->ViewInfo();
    const int* scale = data->Scale();
    // A multiplier of 0 means that no scale has been computed yet, and it is the divisor below.
    if (scale[1] <= 0) return false;
    // Back through the scale: display distance * 2^shift / multiplier.
    const int shift = std::min(scale[0] + scale[2], 40);
    // The division truncates, so a round trip can lose a pixel: at index 72, 1000 is shown at 495,
    // which comes back as 506880 / 507 = 999.
    auto unscale = [&](int64_t d) { return (d << shift) / scale[1]; };
    const int64_t px = unscale(int64_t(cx) + view[2]);
    const int64_t py = unscale(int64_t(cy) + view[3]);
    int64_t ix = px, iy = py;
    // Undoes the turn and must stay the inverse of the switch in SetZoom. With h = 600 and
    // rotation 1, image point (10, 20) is shown at (580, 10), and this gives back (10, 600 - 580).
    switch (view[4]) {
        case 1:
            ix = py;
            iy = h - px;
            break;
        case 2:
            ix = w - px;
            iy = h - py;
            break;
        case 3:
            ix = w - py;
            iy = px;
            break;
        default:
            break;
    }
    // Points in the margin land on the nearest edge pixel. The inner max keeps the bounds in order
    // for an empty image.
    x = static_cast<int>(std::clamp<int64_t>(ix, 0, std::max(0, w - 1)));
    y = static_cast<int>(std::clamp<int64_t>(iy, 0, std::max(0, h - 1)));
    return true;
}

void CZoom::SetZoom(int zoom, int rotation, int x, int y, CPageNode* page) {
    CPageViewData* data = ShownPageData(page);
    if (!data) return;
    int* view = data->ViewInfo();
    // The old state is saved before anything is written: it decides below whether the offsets can
    // be kept.
    const int z0 = view[0], x0 = view[2], y0 = view[3], r0 = view[4];
    const bool wasValid = view[1] != 0;
    const bool centred = x != -1 && y != -1;
    // The centre has to be read while the old scale, offsets and rotation still stand.
    if (wasValid && !centred && m_pDoc->GetView())
        ClientToImage(m_nCanvasWidth / 2, m_nCanvasHeight / 2, x, y);
    int w = 0, h = 0;
    const bool hasImage = ImageSize(data, w, h);
    if (rotation >= 0) {
        // Both limits are saved because set_max_zoom may move them for the turned page.
        const int oldMin = data->smallestZoomIndex;
        const int oldMax = data->largestZoomIndex;
        view[4] = rotation;
        data->GetSecondViewRecord()[4] = rotation;
        data->GetThirdViewRecord()[4] = rotation;
        if (hasImage) {
            m_pDoc->set_max_zoom(w, h);
            // A page shown whole, or at its closest, stays so after the turn.
            if (view[0] == oldMin)
                view[0] = data->smallestZoomIndex;
            else if (view[0] == oldMax)
                view[0] = data->largestZoomIndex;
        }
    }
    // An explicit index overrides the one kept through the turn; CalcZoom then brings it into
    // range.
    if (zoom != kKeepZoom) view[0] = zoom;
    CalcZoom(data);
    // A page not yet valid and given no centre starts from these zeros.
    view[2] = view[3] = 0;
    if (wasValid || centred) {
        // With zoom and rotation unchanged the old offsets return exactly; deriving them from the
        // centre would let rounding shift the page.
        if (view[0] == z0 && view[4] == r0 && !centred) {
            view[2] = x0;
            view[3] = y0;
        } else if (x != -1 && y != -1) {
            int px = x, py = y;
            switch (view[4]) {
                case 1:
                    px = h - y;
                    py = x;
                    break;
                case 2:
                    px = w - x;
                    py = h - y;
                    break;
                case 3:
                    px = y;
                    py = w - x;
                    break;
                default:
                    break;
            }
            const ZOOM_SCALE s{data->Scale()[0], data->Scale()[1], data->Scale()[2]};
            // Half the visible size is taken off to put the point in the middle: image column 1000
            // at index 71 lies at 500, and with 400 visible the offset is 300. CheckOffRange
            // corrects results beyond an edge.
            view[2] = static_cast<int>(int64_t(ScaleLength(px, s)) - data->Scale()[5] / 2);
            view[3] = static_cast<int>(int64_t(ScaleLength(py, s)) - data->Scale()[6] / 2);
        }
    }
    CheckOffRange(data);
    if (wasValid && view[0] == z0 && view[2] == x0 && view[3] == y0 && view[4] == r0) return;
    view[1] = 1;
}

void CZoom::restore_zoom() {
    CPageViewData* data = ShownPageData(nullptr);
    int w = 0, h = 0;
    if (!data) return;
    // The limits come first because CalcZoom clamps against them.
    if (ImageSize(data, w, h)) m_pDoc->set_max_zoom(w, h);
    CalcZoom(data);
    CheckOffRange(data);
    data->ViewInfo()[1] = 1;
}

int CZoom::ZoomToFitDimension(int mode) {
    CPageViewData* data = ShownPageData(nullptr);
    int W = 0, H = 0;
    if (!data || !ImageSize(data, W, H)) return 0;
    int* view = data->ViewInfo();
    const int x0 = view[2], y0 = view[3], z0 = view[0];
    // The second pass starts from the index and offsets that the first one left.
    for (int pass = 0; pass < 2; ++pass) {
        int w = W, h = H;
        if (mode == 1) {
            // The side shown vertically always fits, so only the shown width decides.
            if (IsQuarterTurn(view[4]))
                w = 5;
            else
                h = 5;
        }
        int cx = -1, cy = -1;
        if (view[0] == data->largestZoomIndex) {
            // Picks the image corner that the rotation shows at the top left. For rotation 1 that
            // is (1, H - 1), which the turn moves to (1, 1).
            static const int kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            const int r = view[4] & 3;
            cx = kCorner[r][0] ? W - 1 : 1;
            cy = kCorner[r][1] ? H - 1 : 1;
        }
        m_pDoc->ZoomToFit(w, h, cx, cy);
        // Backs off six steps from the index found after the fit, about 6% smaller, which leaves a
        // margin around the page.
        SetZoom(view[0] + 6, -1, -1, -1);
    }
    return std::abs(view[2] - x0) < 6 && std::abs(view[3] - y0) < 6 && std::abs(view[0] - z0) < 2 ? 0 : 1;
}

void CZoom::RotatePage(bool right, CPageNode* page) {
    if (!page && m_pDoc) page = m_pDoc->GetCurrentPage();
    CPageViewData* data = AppData(page);
    if (!page || !data) return;
    // Left is three quarter turns right, which avoids a negative remainder: from 0 it gives 3.
    const int r = ((page->GetRotation() & 3) + (right ? 1 : 3)) % 4;
    page->SetRotation(r);
    auto setDisplayRotation = [data](int rotation) {
        data->ViewInfo()[4] = rotation;
        data->GetSecondViewRecord()[4] = rotation;
        data->GetThirdViewRecord()[4] = rotation;
    };
    // Colour pages made from a PDF are turned in their image file, so their display stays upright.
    const CPageViewData* current = m_pDoc ? m_pDoc->GetCurrentPageViewData() : nullptr;
    const IMAGE_POINTER* ip = current ? current->GetImagePointer() : nullptr;
    if (page->IsZembrixPdfPage() && ip && ip->bits_per_pixel > 1) {
        setDisplayRotation(0);
        return;
    }
    if (m_pDoc && page == m_pDoc->GetCurrentPage())
        SetZoom(kKeepZoom, r, -1, -1);
    else
        setDisplayRotation(r);
}
