// The scale-to-gray renderer of the repaint engine: each display pixel takes a grey between the page
// background and the image colour in proportion to the black source pixels it covers.

#include <algorithm>
#include <cmath>
#include <new>

#include "imaging/render/DibSectionFills.h"
#include "imaging/render/Repaint.h"

namespace {

template <typename T>
bool Grow(std::vector<T>& v, size_t size) {
    if (v.size() >= size) return true;
    try {
        std::vector<T>(size).swap(v);  // old contents are not needed
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

int CRepaint::PrepareGrayTables(int span, int n, int levels, double factor, uint32_t background,
                                uint32_t foreground) {
    if (span < 0 || n < 0 || levels < 1 || !(factor > 0)) return -1;
    if (!Grow(m_runs, size_t(std::max(span, 2)) + 2)) return -1;
    m_runsCapacity = int32_t(m_runs.size());
    if (!Grow(m_coverage, size_t(n) + 1) || !Grow(m_positions, size_t(n) + 1) ||
        !Grow(m_widths, size_t(n) + 1)) {
        m_builtPixels = -1;
        return -1;
    }
    m_tableCapacity = int32_t(m_positions.size());
    if (!Grow(m_ramp, 3 * size_t(levels) + 300)) return -1;
    m_rampCapacity = levels;

    if (factor != m_lastFactor || m_builtPixels < n) {
        m_positions[0] = 0;
        m_widths[0] = 0;
        for (int i = 1; i <= n; ++i) {
            m_positions[size_t(i)] = int32_t(factor * i);
            m_widths[size_t(i)] = m_positions[size_t(i)] - m_positions[size_t(i - 1)];
        }
        m_lastFactor = factor;
        m_builtPixels = n;
    }

    if (levels != m_lastLevels || background != m_lastBackground || foreground != m_lastForeground) {
        double value[3], step[3];
        for (int c = 0; c < 3; ++c) {
            const double b = (background >> (8 * c)) & 0xff, f = (foreground >> (8 * c)) & 0xff;
            value[c] = b;
            step[c] = (b - f) / levels * m_rampMultiplier;
        }
        for (int j = 0; j < levels + 100; ++j) {
            uint8_t* entry = &m_ramp[3 * size_t(j)];
            entry[0] = uint8_t(value[2]);  // blue
            entry[1] = uint8_t(value[1]);
            entry[2] = uint8_t(value[0]);  // red
            if (j < levels)
                for (int c = 0; c < 3; ++c) value[c] = std::clamp(value[c] - step[c], 0.0, 255.0);
        }
        m_lastLevels = levels;
        m_lastBackground = background;
        m_lastForeground = foreground;
    }
    return 0;
}

int CRepaint::RenderScaleToGray(LINE_IMAGE* image, void* dib, DISPINFO* di, int /*octave*/, int32_t x0,
                                int32_t y0, int32_t x1, int32_t y1, int32_t /*X*/, int32_t /*Y*/,
                                PLIX_RECT rect) {
    if (!image || !dib || !di || !di->scale || !di->view) return -1;
    DIB_VIEW band;
    if (!ReadDibView(static_cast<uint8_t*>(dib), band) || band.bits != 24) return -1;
    const Scale& sc = *di->scale;
    const int rot = di->view->rotation & 3;
    const bool across = rot == 1 || rot == 3;
    const int32_t along = across ? sc.y_ss : sc.x_ss, down = across ? sc.x_ss : sc.y_ss;
    if (along <= 0 || down <= 0) return -1;
    // The factors come from the page itself; a reduced copy is 4 times smaller.
    const double reduce = image->width > 0 && di->width > 0 ? double(di->width) / image->width : 1.0;
    const double fx = di->width / reduce / along, fy = di->height / reduce / down;
    const int levels = std::max(1, int(fx) * int(fy));
    const int n = across ? rect.bottom - rect.top : rect.right - rect.left;
    const int lines = across ? rect.right - rect.left : rect.bottom - rect.top;
    if (n <= 0 || lines <= 0) return 0;
    if (PrepareGrayTables(x1 - x0, n, levels, fx, GetBackgroundColor(di), GetForegroundColor(di)) < 0)
        return -1;

    const bool keepLower = m_pView->CountImageItems() >= 2;
    uint16_t* runs = m_runs.data();
    const int32_t* pos = m_positions.data();
    uint32_t* cov = m_coverage.data();
    const int32_t spanEnd = pos[n];
    double accumulator = y0;
    int32_t current = y0;

    for (int i = 0; i < lines; ++i) {
        accumulator += fy;
        const int m = int(accumulator - current);
        std::fill(cov, cov + n, 0u);
        for (int j = 0; j < m; ++j, ++current) {
            if (current >= y1) continue;
            const int got = m_crunch.GetLineRuns(image, current, runs, x0, x1);
            if (got <= 0) continue;
            int k = 0, idx = 0;
            int32_t start = 0;  // source offset from x0 where the black run begins
            if (runs[0] <= x0) {
                start = 0;
                idx = 1;
            } else {
                idx = 0;
            }
            // Walk the pairs; an odd list position begins black at x0.
            bool black = idx == 1;
            for (; idx <= got; ++idx) {
                const int32_t p = idx < got ? std::min<int32_t>(runs[idx], x1) - x0 : spanEnd;
                if (!black) {
                    start = p;
                    black = true;
                    if (start >= spanEnd) break;
                    continue;
                }
                int32_t end = std::min(p, spanEnd);
                black = false;
                if (end <= start) continue;
                // First output pixel of the run, found from the factor and corrected on the table.
                k = std::clamp(int(start / fx), 0, n - 1);
                while (k > 0 && pos[k] > start) --k;
                while (k < n - 1 && pos[k + 1] <= start) ++k;
                for (int32_t a = start; k < n && a < end; ++k) {
                    const int32_t b = std::min(end, pos[k + 1]);
                    if (b > a) cov[k] += uint32_t(b - a);
                    a = b;
                }
                if (idx < got && runs[idx] >= x1) break;
            }
        }

        // Band line i: rows top to bottom (0), columns right to left (1), rows bottom up (2), columns left
        // to right (3).
        int32_t lineIndex = rot == 0   ? rect.top + i
                            : rot == 1 ? rect.right - 1 - i
                            : rot == 2 ? rect.bottom - 1 - i
                                       : rect.left + i;
        const uint8_t* ramp = m_ramp.data();
        const uint32_t top = uint32_t(levels);
        auto pixel = [&](int32_t x, int32_t y) {
            return band.pixels + band.stride * size_t(band.height - 1 - y) + 3 * size_t(x);
        };
        for (int k = 0; k < n; ++k) {
            const uint32_t c = std::min(cov[k], top);  // a pixel never covers more than its levels
            if (c == 0 && keepLower) continue;
            int32_t x, y;
            switch (rot) {
                case 1:
                    x = lineIndex, y = rect.top + k;
                    break;
                case 2:
                    x = rect.right - 1 - k, y = lineIndex;
                    break;
                case 3:
                    x = lineIndex, y = rect.bottom - 1 - k;
                    break;
                default:
                    x = rect.left + k, y = lineIndex;
                    break;
            }
            if (x < 0 || y < 0 || x >= band.width || y >= band.height) continue;
            uint8_t* out = pixel(x, y);
            out[0] = ramp[3 * c];
            out[1] = ramp[3 * c + 1];
            out[2] = ramp[3 * c + 2];
        }
    }
    return 0;
}
