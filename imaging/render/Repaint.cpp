/*
 * Paints the part of a page that a window or printer asks for, strip by strip. Repaint fills the
 * margins around the page, chooses a pixel depth and cuts the area into bands; paint_rect draws
 * each one into a single reused bitmap and sends it out. RenderImage turns the band back into
 * image coordinates, picks a reduced copy if one serves, and hands over to the grey renderer, the
 * 8-bit painter or the run renderer. Runs for 24-bit bands are first marked in bit masks, by
 * several threads, and RunMaskJobs then writes them as colour. The members m_gray, m_deferMasks
 * and m_jobsWaiting carry state between these steps, so paint_rect must set them before it renders
 * items.
 */
#include "imaging/render/Repaint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/render/Blocks.h"
#include "imaging/render/DibSectionFills.h"
#include "imaging/render/DisplaySettings.h"
#include "imaging/storage/ImageStorage.h"

namespace {

// The source lines a display row shows, [lo, hi) within the image's y1, and the first of them still to
// be read when lines up to nextLine were read for the row before.
struct RowSource {
    int64_t lo, hi;
    int32_t first;
    bool past;  // the row lies below the image
};

RowSource SourceOfRow(int64_t row, int s, int64_t m, int64_t y1, int64_t nextLine, int64_t lastRow) {
    RowSource r{};
    // Display row r shows source lines [D(r), D(r + 1)), at least one of them.
    r.lo = (row << s) / m;
    r.past = r.lo >= y1;
    r.hi = std::min<int64_t>(std::max(((row + 1) << s) / m, r.lo + 1), y1);
    // Line D(r + 1) falls into row r itself unless D(r + 1) is exact; below the last row no row shows it,
    // so the last row takes every line that falls into it (a border on the page's last line stays).
    if (row == lastRow) r.hi = std::min<int64_t>(std::max<int64_t>(r.hi, (((row + 1) << s) - 1) / m + 1), y1);
    // Lines already read for the row before are not read again, but at least line hi - 1 stays, so
    // the count hi - first never drops to 0 for a row inside the image.
    const int64_t from = std::max<int64_t>(r.lo, std::min<int64_t>(nextLine, r.hi - 1));
    r.first = int32_t(r.lo < nextLine ? from : r.lo);
    return r;
}

BITMAPINFOHEADER* Header(void* dib) {
    return static_cast<BITMAPINFOHEADER*>(dib);
}

// A scale of exactly 1 / 2^octave: there a reduced copy gives the very pixels of the image it reduces (a
// 4 x 4 block becomes one pixel, black winning), so it is read from 1:4 on instead of from 1:8.
bool ExactPower(const Scale& sc) {
    // The multiplier then cancels the shift and the octave alone sets the scale. Keeping the shift
    // below 30 keeps the power within 32 bits.
    return sc.shift >= 0 && sc.shift < 30 && sc.multiplier == (int32_t(1) << sc.shift);
}

bool IsOneToOne(const Scale& sc) {
    return sc.octave == 0 && sc.multiplier == 1 && sc.shift == 0;
}

// Display distance to image pixels: (d << s) / multiplier, in 64 bits so no zoom overflows it.
int64_t ToImage(int64_t d, int s, int32_t multiplier) {
    // Division rounds toward zero, so callers raise negative distances to 0 first; otherwise
    // positions just left of the image would land on its first pixel.
    return (d << s) / multiplier;
}

// Half the 32-bit range is kept free, so that the sum of two clamped values, such as a position
// and a size, still fits.
int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// Copies a decoded 1-, 8- or 24-bit raster into the band, nearest pixel.
class CBandTarget : public IDibTarget {
public:
    // Keeps a view into the band's memory rather than a copy, so the band has to outlive the
    // target.
    explicit CBandTarget(void* band) { ReadDibView(static_cast<uint8_t*>(band), m_band); }

    // Maps each target pixel back to a source pixel: with 100 target rows for 50 source rows, row
    // 10 reads source row 5. Parts outside the band or the source are skipped and leave the band
    // as it was. Depths other than 1, 8 and 24 return false.
    bool StretchDib(const IMG_RECT& dst, const BITMAPINFOHEADER* header, const uint8_t* bits,
                    const IMG_RECT& src) override {
        if (!header || !bits || dst.dx <= 0 || dst.dy <= 0 || src.dx <= 0 || src.dy <= 0) return false;
        const int sb = header->biBitCount;
        if (sb != 1 && sb != 8 && sb != 24) return false;
        const int32_t sw = header->biWidth, sh = std::abs(header->biHeight);
        const size_t sstride = size_t(DibRowSize(sw, sb));
        const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + 40);
        for (int32_t y = std::max(0, dst.y); y < std::min(m_band.height, dst.y + dst.dy); ++y) {
            int32_t sy = src.y + int32_t(int64_t(y - dst.y) * src.dy / dst.dy);
            if (sy < 0 || sy >= sh) continue;
            // A positive height means rows stored from the bottom up, a negative one from the top
            // down. The band itself is taken as bottom-up.
            const uint8_t* srow = bits + sstride * size_t(header->biHeight > 0 ? sh - 1 - sy : sy);
            uint8_t* drow = m_band.pixels + m_band.stride * size_t(m_band.height - 1 - y);
            for (int32_t x = std::max(0, dst.x); x < std::min(m_band.width, dst.x + dst.dx); ++x) {
                int32_t sx = src.x + int32_t(int64_t(x - dst.x) * src.dx / dst.dx);
                if (sx < 0 || sx >= sw) continue;
                RGBQUAD c;
                if (sb == 1) {
                    // The leftmost pixel is the highest bit of its byte. Going through the table,
                    // instead of assuming black and white, lets a one-bit raster appear in the ink
                    // colour set for it.
                    c = table[(srow[sx >> 3] >> (7 - (sx & 7))) & 1];
                } else if (sb == 8) {
                    c = table[srow[sx]];
                } else {
                    c = RGBQUAD{srow[3 * sx], srow[3 * sx + 1], srow[3 * sx + 2], 0};
                }
                Put(drow, x, c);
            }
        }
        return true;
    }

private:
    void Put(uint8_t* row, int32_t x, RGBQUAD c) {
        if (m_band.bits == 24) {
            row[3 * x] = c.rgbBlue;
            row[3 * x + 1] = c.rgbGreen;
            row[3 * x + 2] = c.rgbRed;
        } else if (m_band.bits == 8) {
            row[x] = uint8_t(NearestDibColorIndex(m_band, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue)));
        } else if (m_band.bits == 1) {
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            // The threshold is half brightness over three channels: grey 127 adds up to 381 and
            // becomes black, grey 128 gives 384 and stays white.
            if (c.rgbRed + c.rgbGreen + c.rgbBlue < 384)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= uint8_t(~bit);
        }
    }
    DIB_VIEW m_band;
};

// Source runs combined for one display line, scaled to display positions. Starts round down and ends round
// up, so every display pixel a black source pixel falls on is black, and a run that shrinks to nothing
// keeps one pixel. `out` holds CRUNCH_MAX_VALUES + 2 values.
int DisplayRuns(const uint16_t* src, int n, int64_t x0, int64_t x1, int64_t dx0, int64_t dx1, int64_t m,
                int s, int32_t* out) {
    // The source values alternate between the start and the end of black runs, in ascending order.
    // With m = 1 and s = 2 the runs 0-5 and 6-9 become 0-2 and 1-3, which are joined to 0-3.
    int values = 0;
    int k = 0;
    int64_t last = dx0;
    // A run that begins at or before the range starts at its left edge, and the next value to
    // handle is then an end.
    if (src[0] <= x0) {
        out[values++] = int32_t(dx0);
        k = 1;
    }
    while (k < n && values < CRUNCH_MAX_VALUES) {
        const int64_t p = std::min<int64_t>(src[k], x1);
        // Odd values are ends and round up, even ones are starts and round down: for s = 2 and m =
        // 1 a run 5-6 becomes 1-2, one pixel.
        int64_t v = k % 2 == 1 ? (p * m + (int64_t(1) << s) - 1) >> s : (p * m) >> s;
        if (k % 2 == 1 && v <= last) v = last + 1;
        // A start that does not lie beyond the previous end removes that end, so the output stays
        // ascending and no pixel is covered twice.
        if (k % 2 == 0 && values > 0 && v <= out[values - 1]) {
            --values;  // joins the previous run
        } else {
            out[values++] = int32_t(v);
        }
        last = v;
        ++k;
        if (p >= x1) break;
    }
    // Closes a run that is still open at the right edge. If it started at the edge itself the run
    // is empty, and the callers drop it with their a < b test.
    if (values % 2 == 1) out[values++] = int32_t(std::max(dx1, last));
    return values;
}

// Atomic because it can be set while another thread is painting.
std::atomic<bool> g_itemMasksTogether{true};

}  // namespace

// When off, RenderMaskedLines runs each item's mask at once instead of waiting for the others.
// Later items lie on top either way.
void SetItemMasksTogether(bool on) {
    g_itemMasksTogether = on;
}

// One image item's black runs for a 24-bit band, marked band line by band line in a mask (columns of a
// turned band), one bit a pixel, each band line in whole words of its own.
struct CRepaint::MaskJob {
    LINE_IMAGE* image = nullptr;
    uint32_t color = 0;
    // Source columns and lines to read, ends excluded, in pixels of the chosen image, which may be
    // a reduced copy.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int s = 0;
    int64_t m = 1, firstRow = 0, lastRow = 0;
    // Image row firstRow + i is drawn on band line line0 + i * step, so the rows ascend even where
    // the band is filled backwards.
    int32_t line0 = 0, step = 1, count = 0;
    // The offset turns display positions along a line into band positions. C is the sum of the
    // span's two ends and serves to mirror a run.
    int64_t offset = 0, spanStart = 0, spanLimit = 0, C = 0;
    bool flip = false, turned = false;
    // A line is a band row, or a band column under a quarter turn, and extent is its length in
    // pixels.
    int32_t lines = 0, extent = 0;
    size_t words = 0;
    int64_t dx0 = 0, dx1 = 0;
    std::vector<uint64_t> mask;
    std::unique_ptr<CLineReader> reader;
    std::vector<int32_t> failedAt;  // by taker: the first line it could not read
    // Set by whichever thread runs out of memory. RunMaskJobs then leaves the whole job out
    // instead of writing a partial mask.
    std::atomic<bool> noMemory{false};

    // Bits [from, to) of one mask line.
    static void MarkBits(uint64_t* bits, int64_t from, int64_t to) {
        // Needs 0 <= from < to, since an empty range would still mark bits. Bit 0 is the first
        // pixel. For 60 to 70 the head covers bits 60 to 63 of word 0 and the tail bits 0 to 5 of
        // word 1.
        const size_t w0 = size_t(from) / 64, w1 = size_t(to - 1) / 64;
        const uint64_t head = ~uint64_t(0) << (from % 64), tail = ~uint64_t(0) >> (63 - (to - 1) % 64);
        if (w0 == w1) {
            bits[w0] |= head & tail;
            return;
        }
        bits[w0] |= head;
        for (size_t w = w0 + 1; w < w1; ++w) bits[w] = ~uint64_t(0);
        bits[w1] |= tail;
    }

    // Band lines [from, to) made from their own source lines into their own mask lines; knowing where the
    // line before a block stopped reading, blocks of lines may be made by several threads, and the mask is
    // the same for any number of them.
    void Mark(int t, int32_t from, int32_t to) {
        try {
            // Buffers belong to the call, so blocks worked on by different threads share no
            // scratch memory.
            CRUNCH_BUFFERS buffers;
            std::vector<uint16_t> source;
            std::vector<int32_t> display;
            CRUNCHREQ req{y0, x0, x1, x0, x1, 1, 0, 0};
            // The call below may pass y0 as the next line, because only hi is used from its result
            // and hi does not depend on that argument.
            int64_t nextLine = y0;
            // Where the block's row before would have left the reading.
            if (firstRow + from - 1 >= 0 && from > 0)
                nextLine = SourceOfRow(firstRow + from - 1, s, m, y1, y0, lastRow).hi;
            int values = 0;
            for (int32_t i = from; i < to; ++i) {
                const int32_t line = line0 + i * step;
                const int64_t row = firstRow + i;
                if (row < 0) continue;
                const RowSource src = SourceOfRow(row, s, m, y1, nextLine, lastRow);
                if (src.past) break;
                const int64_t hi = src.hi;
                // In an enlarged view several rows show the same source line; the values of the
                // row before are then used again without reading. A block that starts in the
                // middle of such a group holds no values yet and has to read.
                if (hi > nextLine || values == 0) {
                    req.line = src.first;
                    const int n = CrunchLinesWith(*reader, &req, image, int(hi - req.line), buffers, source);
                    if (n == 0) {
                        // Each taker has its own slot, so no lock is needed. The smallest index is
                        // kept because one taker may meet failures in several chunks.
                        failedAt[size_t(t)] = std::min(failedAt[size_t(t)], i);
                        return;
                    }
                    nextLine = hi;
                    if (display.size() < size_t(n) + 2) display.resize(size_t(n) + 2);
                    values = DisplayRuns(source.data(), n, x0, x1, dx0, dx1, m, s, display.data());
                }
                // Tested after the reading, so that nextLine and the values stay right for the
                // lines that follow.
                if (line < 0 || line >= lines) continue;
                for (int k = 0; k + 1 < values; k += 2) {
                    int64_t a = display[size_t(k)] - offset, b = display[size_t(k + 1)] - offset;
                    if (flip) {
                        // Mirroring exchanges the two ends: with C = 100 the run 10-30 becomes
                        // 70-90, still with its start first.
                        const int64_t na = C - b, nb = C - a;
                        a = na, b = nb;
                    }
                    // Also cut to the mask's own length, because MarkBits writes without a bounds
                    // test.
                    a = std::max({a, spanStart, int64_t(0)});
                    b = std::min({b, spanLimit, int64_t(extent)});
                    if (a < b) MarkBits(mask.data() + size_t(line) * words, a, b);
                }
            }
        } catch (const std::bad_alloc&) {
            // The exception is turned into a flag here, so that it does not escape from a worker
            // thread.
            noMemory = true;
        }
    }
};

// The two run buffers have room for two values beyond the limit, because DisplayRuns may add a
// closing end after its last value. A null storage gives a null host.
CRepaint::CRepaint(IRepaintHost* view, CImageStorage* storage)
    : m_pView(view),
      m_painter(storage),
      m_pStorage(storage),
      m_crunch(storage),
      m_plix(storage ? storage->Host() : nullptr) {
    m_runs.resize(32000);
    m_coverage.resize(2000);
    m_positions.resize(2000);
    m_widths.resize(2000);
    m_ramp.resize(3 * 512 + 300);
    m_runsCapacity = 32000;
    m_tableCapacity = 2000;
    m_rampCapacity = 512;
    m_sourceRuns.resize(CRUNCH_MAX_VALUES + 2);
    m_displayRuns.resize(CRUNCH_MAX_VALUES + 2);
}

CRepaint::~CRepaint() {
    FreeBuffers();
}

// Swapping with empty vectors returns the memory, which clear() would keep. The capacities and the
// remembered factors are reset with them, so that no state describes tables that are gone. The two
// run buffers of RenderMonoRuns are not released here.
void CRepaint::FreeBuffers() {
    for (auto* v : {&m_runs}) std::vector<uint16_t>().swap(*v);
    std::vector<uint32_t>().swap(m_coverage);
    std::vector<int32_t>().swap(m_positions);
    std::vector<int32_t>().swap(m_widths);
    std::vector<uint8_t>().swap(m_ramp);
    m_jobs.clear();
    m_jobsWaiting = 0;
    m_runsCapacity = m_tableCapacity = m_rampCapacity = 0;
    m_lastFactor = 0;
    m_lastLevels = 0;
    m_builtPixels = -1;
}

// The name field may fill its array without a closing zero, hence the copy that is one character
// longer. An empty name, as in a zeroed DISPINFO, turns tracing off.
void CRepaint::Trace(const DISPINFO* di, const char* text) {
    if (!di || !di->log_name[0]) return;
    char name[sizeof di->log_name + 1];
    std::memcpy(name, di->log_name, sizeof di->log_name);
    name[sizeof di->log_name] = 0;
    if (FILE* f = std::fopen(name, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// The first match decides: no page gives 0, mono gives black, then the page's own colours, then
// options[4] with black, and last the view's default. GetBackgroundColor keeps the same order, so
// the two always come from the same source.
uint32_t CRepaint::GetForegroundColor(const DISPINFO* di) {
    if (!m_pView || !m_pView->GetPageImage()) return 0;
    if (di && di->mono) return PALETTE_BLACK;
    if (m_pView->UsesPageColors()) return m_pView->PageForeground();
    if (di && di->options[4]) return PALETTE_BLACK;
    return m_pView->DefaultForeground();
}

uint32_t CRepaint::GetBackgroundColor(const DISPINFO* di) {
    if (!m_pView || !m_pView->GetPageImage()) return 0xffffff;
    if (di && di->mono) return PALETTE_WHITE;
    if (m_pView->UsesPageColors()) return m_pView->PageBackground();
    if (di && di->options[4]) return PALETTE_WHITE;
    return m_pView->DefaultBackground();
}

// The comparison includes the palette mark, so a plain 0x808080 background does not count as grey
// here.
uint32_t CRepaint::GetContrastColor(const DISPINFO* di) {
    return GetBackgroundColor(di) == PALETTE_GREY ? PALETTE_BLACK : PALETTE_GREY;
}

// Builds at most one reduced copy per call: making the quarter clears the view's flag, which holds
// the sixteenth back until the flag is set again. With needFlag false the quarter is made whatever
// the flag says.
void CRepaint::MakeReductions(IMAGE_POINTER* image, int o, bool needFlag) {
    if (!image || !image->lines || image->bits_per_pixel != 1 || !m_pStorage) return;
    if (needFlag && !m_pView->GetReductionsFlag()) return;
    // An exact power of two counts one octave deeper, so a copy is made from 1:4 on; RenderImage
    // adds the same step when it chooses its source.
    if (!m_gray && m_pView->GetScale() && ExactPower(*m_pView->GetScale())) ++o;
    if (o > 2 && !image->quarter) {
        MakeReducedImage(m_pStorage, &m_crunch, image);
        m_pView->SetReductionsFlag(false);
    }
    if (o > 4 && image->quarter && !image->sixteenth && m_pView->GetReductionsFlag()) {
        MakeReducedImage(m_pStorage, &m_crunch, image);
        m_pView->SetReductionsFlag(false);
    }
}

// Bands are painted in order with one bitmap, and a negative result from paint_rect, such as a
// cancelled print, ends the loop. Along the way the view's rotation and offsets are updated.
void CRepaint::Repaint(IRepaintDevice& dc) {
    if (!m_pView) return;
    IMAGE_POINTER* ip = m_pView->GetPageImage();
    ViewInfo* vi = m_pView->GetViewInfo();
    Scale* sc = m_pView->GetScale();
    if (!ip || !vi || !sc) return;
    // These two kinds are shown unturned, so the rotation is reset here and forced to 0 again
    // further down, after it has been taken from the view.
    if (ip->kind == IMAGE_KIND_JPEG || ip->kind == IMAGE_KIND_BITMAP) {
        vi->rotation = 0;
        m_pView->SetZoomKeepingCentre(0);
    }
    m_printing = dc.IsPrinting();
    const int32_t width = ip->decoder && ip->decoder->m_nWidth > 0 ? ip->decoder->m_nWidth : ip->width;
    const int32_t height =
        ip->decoder && ip->decoder->m_nHeight > 0 ? ip->decoder->m_nHeight : ip->line_count;

    PLIX_RECT area{0, 0, 0, 0};
    REPAINT_PRINT_AREA print;
    if (!m_printing) {
        area = dc.GetClipBox();
    } else {
        if (!m_pView->GetPrintArea(print) || width <= 0 || height <= 0) return;
        // The print area is given as the page is shown: a quarter turn exchanges the image's extents.
        const bool turned =
            (m_pView->GetRotation() & 1) && ip->kind != IMAGE_KIND_JPEG && ip->kind != IMAGE_KIND_BITMAP;
        const double ex = turned ? height : width, ey = turned ? width : height;
        // Converts image units to display units, rounded to the nearest: with x_ss 800 for an
        // extent of 1000, position 500 becomes 400.
        auto sx = [&](int32_t v) { return int32_t(double(v) * sc->x_ss / ex + 0.5); };
        auto sy = [&](int32_t v) { return int32_t(double(v) * sc->y_ss / ey + 0.5); };
        area = PLIX_RECT{sx(print.imageRect.left), sy(print.imageRect.top), sx(print.imageRect.right),
                         sy(print.imageRect.bottom)};
    }

    DISPINFO di{};
    di.method = 3;
    const int32_t options[8] = {1, 1, 1, 1, 0, 0, 1, 1};
    std::memcpy(di.options, options, sizeof options);
    di.scale_to_gray = m_pView->ScaleToGray() ? 1 : 0;
    di.grey8 = ip->bits_per_pixel == 8 && ip->kind != IMAGE_KIND_BITMAP ? 1 : 0;
    const uint8_t* palette = m_pView->PaletteEntries();
    di.palette = palette ? 1 : 0;
    di.width = width;
    di.height = height;
    di.view = vi;
    di.scale = sc;
    vi->rotation = m_pView->GetRotation() & 3;
    if (ip->kind == IMAGE_KIND_JPEG || ip->kind == IMAGE_KIND_BITMAP) vi->rotation = 0;
    const int rot = vi->rotation;

    if (!m_printing) {
        const uint32_t contrast = GetContrastColor(&di);
        const PLIX_POINT client = m_pView->ClientSize();
        // A negative offset is the margin before the page. With x_off -50 and a visible width of
        // 300, the strips 0-50 and 350 to the client edge are filled, and the area is cut to
        // 50-350 so that the bands leave them alone.
        if (vi->x_off < 0) {
            dc.FillRect(PLIX_RECT{0, area.top, -vi->x_off, area.bottom}, contrast);
            area.left = std::max(area.left, -vi->x_off);
            dc.FillRect(PLIX_RECT{-vi->x_off + sc->visible_width, area.top, client.x, area.bottom}, contrast);
            area.right = std::min(area.right, -vi->x_off + sc->visible_width);
        }
        // Uses the area already narrowed from the sides, so the corners are not filled a second
        // time.
        if (vi->y_off < 0) {
            dc.FillRect(PLIX_RECT{area.left, 0, area.right, -vi->y_off}, contrast);
            area.top = std::max(area.top, -vi->y_off);
            dc.FillRect(PLIX_RECT{area.left, -vi->y_off + sc->visible_height, area.right, client.y},
                        contrast);
            area.bottom = std::min(area.bottom, -vi->y_off + sc->visible_height);
        }
    }

    if (area.left < area.right && area.top < area.bottom) {
        int bpp = 24;
        // Grey and palette pages need 8 bits. One bit is enough for mono, or when a single one-bit
        // item is printed; everything else, including overlapping coloured items on paper, takes
        // 24.
        if (di.grey8 || di.palette)
            bpp = 8;
        else if (di.mono || (m_printing && ip->bits_per_pixel == 1 && m_pView->CountImageItems() == 1))
            bpp = 1;
        // Image lines run down the display under a quarter turn, so the bands become vertical
        // strips; each one then still needs only a short range of source lines.
        const bool across = rot == 1 || rot == 3;
        const int32_t bandW = across ? REPAINT_BAND : area.right - area.left;
        const int32_t bandH = across ? area.bottom - area.top : REPAINT_BAND;
        // Made once, in the size of the largest band, and reused. If it fails, the null pointer
        // reaches paint_rect, which returns -1, and the free at the end accepts it.
        void* dib = m_plix.CreateDib(bpp, bandW, bandH, di.grey8 != 0, nullptr, palette);

        // Decoded once for the whole area before the first band; the bands then copy their parts
        // from that result.
        if (ip->decoder) DecodeArea(ip, &di, area, m_printing);

        PLIX_RECT rest = area;
        int result = 0;
        if (!across) {
            // The comparison leaves the last band to the call after the loop: an area of two and a
            // half bands takes two turns here and a half band there.
            while (rest.bottom - rest.top > REPAINT_BAND && result >= 0) {
                result = paint_rect(&dc, dib, &di,
                                    PLIX_RECT{rest.left, rest.top, rest.right, rest.top + REPAINT_BAND});
                if (result < 0) break;
                rest.top += REPAINT_BAND;
                // The number of finished bands gives paint_rect the position on paper.
                ++di.band;
            }
            if (result >= 0) {
                paint_rect(&dc, dib, &di, rest);
                m_pView->SetReductionsFlag(true);
            }
        } else {
            while (rest.right - rest.left > REPAINT_BAND && result >= 0) {
                result = paint_rect(&dc, dib, &di,
                                    PLIX_RECT{rest.left, rest.top, rest.left + REPAINT_BAND, rest.bottom});
                if (result < 0) break;
                rest.left += REPAINT_BAND;
                ++di.band;
            }
            if (result >= 0 && paint_rect(&dc, dib, &di, rest) >= 0) m_pView->SetReductionsFlag(true);
        }

        const PLIX_POINT origin = dc.GetViewportOrigin();
        // Offsets that are not negative are taken from the device's scroll position; negative ones
        // describe margins and are kept.
        if (vi->x_off >= 0) vi->x_off = -origin.x;
        if (vi->y_off >= 0) vi->y_off = -origin.y;
        std::free(dib);
        if (ip->decoded) {
            delete ip->decoded;
            ip->decoded = nullptr;
        }
    }
    // With an update waiting the flag is cleared again, so reductions that depend on it are put
    // off.
    if (m_pView->HasPendingUpdate()) m_pView->SetReductionsFlag(false);
}

// Decodes the area in one go and notes in di where it lies, for CopyDecoded. An earlier result is
// deleted first, since the page owns it. Returns -1 if the scale is unusable or the decoder gives
// nothing.
int CRepaint::DecodeArea(IMAGE_POINTER* ip, DISPINFO* di, PLIX_RECT area, bool printing) {
    delete ip->decoded;
    ip->decoded = nullptr;
    const int rot = di->view->rotation & 3;
    const int degrees = rot == 1 ? 270 : rot == 2 ? 180 : rot == 3 ? 90 : 0;
    ip->decoder->SetRotation(degrees);
    // The scale is d display pixels for W image pixels. Under a quarter turn the image's width
    // runs down the display, so the vertical size applies.
    const int64_t d = degrees == 90 || degrees == 270 ? di->scale->y_ss : di->scale->x_ss;
    const int64_t W = di->width;
    if (d <= 0 || W <= 0) return -1;
    const int64_t w = area.right - area.left, h = area.bottom - area.top;
    int64_t x = area.left, y = area.top;
    // Takes the margin off, because the decoder counts from the page's corner and not from the
    // window's.
    if (!printing && di->view->x_off < 0) x += di->view->x_off;
    if (!printing && di->view->y_off < 0) y += di->view->y_off;
    IMG_RECTS rects{};
    rects.r[0] = IMG_RECT{area.left, area.top, int32_t(w), int32_t(h)};
    // Adding d / 2 rounds to the nearest pixel: with d = 500 and W = 1000, x = 10 gives 10250 /
    // 500 = 20.
    const int64_t sx = (x * W + d / 2) / d, sy = (y * W + d / 2) / d;
    rects.r[1] = IMG_RECT{Clamp32(sx), Clamp32(sy), Clamp32(((x + w) * W + d / 2) / d - sx + 1),
                          Clamp32(((y + h) * W + d / 2) / d - sy + 1)};
    ip->decoded = ip->decoder->DecodeRegion(&rects, Clamp32(d), Clamp32(W));
    if (!ip->decoded) return -1;
    di->dec_src[0] = area.left;
    di->dec_src[1] = area.top;
    di->dec_src[2] = int32_t(w);
    di->dec_src[3] = int32_t(h);
    di->dec_dst[0] = di->dec_dst[1] = 0;
    // The decoder's own result size, should it have cut the region to the image.
    int32_t dw = int32_t(w), dh = int32_t(h);
    if (BITMAPINFOHEADER* bh = ip->decoded->GetBitmapInfo()) {
        dw = bh->biWidth;
        dh = std::abs(bh->biHeight);
    }
    di->dec_dst[2] = dw;
    di->dec_dst[3] = dh;
    return 0;
}

// Finds the band's share of the decoded raster by proportion. If an area 1000 wide was decoded to
// 500 columns, a band that starts 200 into it and is 100 wide reads columns 100 to 150.
void CRepaint::CopyDecoded(IMAGE_POINTER* ip, void* dib, DISPINFO* di, PLIX_RECT band) {
    if (!ip->decoded || di->dec_src[2] <= 0 || di->dec_src[3] <= 0) return;
    int32_t l = band.left, t = band.top;
    int32_t w = std::min(band.right, di->dec_src[0] + di->dec_src[2]) - l;
    int32_t h = std::min(band.bottom, di->dec_src[1] + di->dec_src[3]) - t;
    if (w <= 0 || h <= 0) return;
    IMG_RECTS pair{};
    pair.r[0] = IMG_RECT{0, 0, w, h};
    const int64_t x = int64_t(l - di->dec_src[0]) * di->dec_dst[2] / di->dec_src[2] + di->dec_dst[0];
    const int64_t y = int64_t(t - di->dec_src[1]) * di->dec_dst[3] / di->dec_src[3] + di->dec_dst[1];
    const int64_t x2 = int64_t(l - di->dec_src[0] + w) * di->dec_dst[2] / di->dec_src[2];
    const int64_t y2 = int64_t(t - di->dec_src[1] + h) * di->dec_dst[3] / di->dec_src[3];
    // At least one source pixel, since CBandTarget refuses an empty source and a strongly enlarged
    // band can cover less than one.
    pair.r[1] = IMG_RECT{int32_t(x), int32_t(y), int32_t(std::max<int64_t>(1, x2 - x)),
                         int32_t(std::max<int64_t>(1, y2 - y))};
    if (auto* raster = dynamic_cast<CDibDecoder*>(ip->decoded)) raster->SetColor(1, GetForegroundColor(di));
    CBandTarget target(dib);
    ip->decoded->Render(&target, &pair, 1);
}

// Fills the bitmap for one band and sends it to the device; without a device it is only filled.
// Returns -1 when printing was cancelled or there is no bitmap, and 0 otherwise, also for an empty
// band.
int CRepaint::paint_rect(IRepaintDevice* dc, void* dib, DISPINFO* di, PLIX_RECT band) {
    const bool printing = dc && dc->IsPrinting();
    if (printing && m_pView->PrintCancelled()) return -1;
    if (di->mono) {
        di->scale_to_gray = 0;
        di->options[1] = 0;
    }
    if (!dib) {
        Trace(di, "paint_rect error, method == 3 and no dib\n");
        return -1;
    }
    BITMAPINFOHEADER* bh = Header(dib);
    // One bit cannot hold grey levels. The change is made in di, so it holds for the bands that
    // follow as well.
    if (bh->biBitCount == 1) {
        di->scale_to_gray = 0;
        di->options[1] = 0;
    }
    Trace(di, "paint_rect, display method == 3\n");
    const ViewInfo& vi = *di->view;
    const Scale& sc = *di->scale;
    // The band's corner in page coordinates: with a margin of 50, x_off is -50 and a band that
    // starts at 50 gets X = 0.
    int32_t X = band.left, Y = band.top;
    if (!printing && vi.x_off < 0) X += vi.x_off;
    if (!printing && vi.y_off < 0) Y += vi.y_off;
    const int32_t w = band.right - band.left, h = band.bottom - band.top;
    if (w < 1 || h < 1) {
        Trace(di, "paint_rect, skipping band, outside rect\n");
        return 0;
    }
    const PLIX_RECT rel{0, 0, w, h};
    // Grey is used only on screen and for reduced views, where several image pixels share one
    // display pixel.
    m_gray = di->scale_to_gray && sc.octave != 0 && vi.zoom > 0 && !printing ? 1 : 0;

    IMAGE_POINTER* ip = m_pView->GetPageImage();
    if (!ip) return 0;
    if (ip->lines && ip->bits_per_pixel == 1) MakeReductions(ip, sc.octave - m_gray, false);

    // The band DIB was made for the largest band; this one may be smaller. Its rows stay within the block.
    bh->biWidth = w;
    bh->biHeight = h;
    bh->biSizeImage = uint32_t(DibRowSize(w, bh->biBitCount)) * uint32_t(h);

    const std::vector<REPAINT_ITEM> items = m_pView->GetImageItems();
    bool imageVisible = false;
    for (const auto& item : items)
        if (item.image == ip && item.visible) imageVisible = true;
    // Filling the background is left out only if grey rendering of a single visible item covers
    // the band. With several items, a decoded raster or a view at 1:1, old pixels of the reused
    // bitmap could remain.
    const bool grayFillsAll = m_gray && imageVisible && !IsOneToOne(sc) && !ip->decoded && items.size() <= 1;
    if (!grayFillsAll)
        RendererSpanFill().dib_fill_rect_color(static_cast<uint8_t*>(dib), 0, 0, w, h,
                                               GetBackgroundColor(di));

    Trace(di, "paint_rect, putting stuff on band\n");
    if (ip->pixels) {
        Trace(di, "main feature is a bmp\n");
        const auto* src = static_cast<const BITMAPINFOHEADER*>(ip->pixels);
        const int32_t iw = src->biWidth, ih = std::abs(src->biHeight);
        // On screen both corners of the image are converted, so the stretch keeps the scale of the
        // whole picture and the clip selects the band. Each band thus rounds the same way and no
        // seams appear.
        if (!printing) {
            const PLIX_POINT p0 = m_pView->ImageToWindow(PLIX_POINT{0, 0});
            const PLIX_POINT p1 = m_pView->ImageToWindow(PLIX_POINT{iw, ih});
            const PLIX_POINT org = dc ? dc->GetViewportOrigin() : PLIX_POINT{0, 0};
            // Window to logical coordinates, the band's own frame.
            m_plix.StretchDib(nullptr, dib, band, PLIX_POINT{band.left, band.top}, p0.x - org.x, p0.y - org.y,
                              p1.x - p0.x, p1.y - p0.y, ip->pixels, 0, 0, iw, ih);
        } else if (sc.x_ss > 0 && sc.y_ss > 0) {
            // The part of the image under the band, whatever the display scale.
            const int64_t sx0 = int64_t(band.left) * iw / sc.x_ss, sx1 = int64_t(band.right) * iw / sc.x_ss;
            const int64_t sy0 = int64_t(band.top) * ih / sc.y_ss, sy1 = int64_t(band.bottom) * ih / sc.y_ss;
            m_plix.StretchDib(nullptr, dib, rel, PLIX_POINT{0, 0}, 0, 0, w, h, ip->pixels, int32_t(sx0),
                              int32_t(sy0), int32_t(std::max<int64_t>(1, sx1 - sx0)),
                              int32_t(std::max<int64_t>(1, sy1 - sy0)));
        }
        Trace(di, "done stretchDibing main bmp\n");
        m_pView->SetReductionsFlag(true);
    } else if (ip->lines) {
        const int32_t saved = m_gray;
        // Items that all go through the masks are marked together and written in one pass; any other
        // item writes into the band itself, so the masks are then written item by item, in their order.
        DIB_VIEW view{};
        bool together = !saved && ReadDibView(static_cast<uint8_t*>(dib), view) && view.bits == 24;
        for (const auto& item : items)
            if (item.image && item.image->bits_per_pixel != 1) together = false;
        // Clears the flag on every way out, exceptions included; left set, it would make a later
        // lone item wait for a run that never comes.
        struct Defer {
            bool& on;
            ~Defer() { on = false; }
        } defer{m_deferMasks};
        m_jobsWaiting = 0;
        m_deferMasks = together;
        // Goes from the last item to the first, so the first item in the list is drawn last and
        // lies on top.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!it->image || !(it->visible || m_pView->ShowHiddenItems())) continue;
            // Grey is decided per item: those not marked as foreground are drawn as plain runs in
            // their own colour. The saved value is put back after the loop.
            m_gray = saved && it->foreground ? 1 : 0;
            RenderImage(nullptr, dib, di, it->color, 0, it->image, X, Y, rel);
        }
        m_gray = saved;
        m_deferMasks = false;
        // Runs the queued jobs once all items are in, before any decoded raster is copied on top
        // and before the band is sent.
        if (together) RunMaskJobs(view);
    }
    if (ip->decoded) CopyDecoded(ip, dib, di, band);
    if (di->invert1 && bh->biBitCount == 1) CPlix::InvertMonoDib(dib);
    Trace(di, "paint_rect, done putting stuff on band\n");

    if (!dc) return 0;
    if (!printing) {
        dc->SetDIBitsToDevice(band.left, band.top, dib);
    } else {
        REPAINT_PRINT_AREA pa;
        if (m_pView->GetPrintArea(pa) && di->height > 0) {
            const int32_t pw = pa.pageWidth - pa.margins.left - pa.margins.right;
            const int32_t ph = pa.pageHeight - pa.margins.top - pa.margins.bottom;
            // Under a quarter turn the image's width runs down the page, so it is the extent that
            // the vertical scale refers to.
            const int32_t extentY = (di->view->rotation & 1) ? di->width : di->height;
            const double scaleY = extentY > 0 ? double(sc.y_ss) / extentY : 0;
            const double H = (pa.imageRect.bottom - pa.imageRect.top) * scaleY;
            if (H > 0) {
                // Computed from the band number instead of adding up the earlier heights, so
                // rounding errors do not pile up down the page. If H is 3000 rows on 6000 printer
                // rows, a band of 100 rows becomes 200 high.
                const int32_t destY = pa.margins.top + int32_t(di->band * double(REPAINT_BAND) * ph / H);
                const int32_t destH = int32_t(ph * double(h) / H + 0.5);
                dc->StretchDIBits(pa.margins.left, destY, pw, destH, dib);
            }
        }
    }
    return 0;
}

// Turns grey off for this one item and then restores it, since RenderImage takes the mode from the
// member and not from an argument.
int CRepaint::RenderImageNoGray(IRepaintDevice* dc, void* dib, DISPINFO* di, uint32_t fg, uint32_t bg,
                                IMAGE_POINTER* image, int32_t X, int32_t Y, PLIX_RECT rect) {
    const int32_t saved = m_gray;
    m_gray = 0;
    const int result = RenderImage(dc, dib, di, fg, bg, image, X, Y, rect);
    m_gray = saved;
    return result;
}

// Turns the band back into the image's own orientation, picks the image or a reduced copy to read
// from, and computes the source range under the band. Then it hands over by mode and depth.
// Returns 0 when no part of the image lies under the band, and -1 for input it cannot use.
int CRepaint::RenderImage(IRepaintDevice* dc, void* dib, DISPINFO* di, uint32_t color,
                          uint32_t /*background*/, IMAGE_POINTER* image, int32_t X, int32_t Y,
                          PLIX_RECT rect) {
    if (!image || !di || !di->scale || !di->view) return -1;
    if (di->mono) color = GetForegroundColor(di);
    const Scale& sc = *di->scale;
    // The multiplier is a divisor later on, and the two shifts are added up and applied to 64-bit
    // values, so both are limited here.
    if (sc.multiplier <= 0 || sc.shift < 0 || sc.octave < 0 || sc.shift + sc.octave > 40) return -1;
    MakeReductions(image, sc.octave - m_gray, true);

    const int rot = di->view->rotation & 3;
    const int64_t w = rect.right - rect.left, h = rect.bottom - rect.top;

    // The band's extent in unturned display coordinates (u along the image's width).
    int64_t U0, U1, V0, V1;
    // Half a turn counts from the far edge: with x_ss 1000, a band 200 wide at X = 0 shows columns
    // 800 to 1000 of the unturned display. For quarter turns the band's vertical extent runs along
    // the image's width.
    switch (rot) {
        case 1:
            U0 = Y, U1 = Y + h, V0 = int64_t(sc.x_ss) - (X + w), V1 = int64_t(sc.x_ss) - X;
            break;
        case 2:
            U0 = int64_t(sc.x_ss) - (X + w), U1 = int64_t(sc.x_ss) - X;
            V0 = int64_t(sc.y_ss) - (Y + h), V1 = int64_t(sc.y_ss) - Y;
            break;
        case 3:
            U0 = int64_t(sc.y_ss) - (Y + h), U1 = int64_t(sc.y_ss) - Y, V0 = X, V1 = X + w;
            break;
        default:
            U0 = X, U1 = X + w, V0 = Y, V1 = Y + h;
            break;
    }

    LINE_IMAGE* source = image;
    int o = sc.octave;
    if (!m_gray) {
        // Every step down to a smaller copy takes two octaves off, as the copy is already four
        // times smaller. Octave 5 reads the sixteenth with 1 octave left; an exact octave 2 reads
        // the quarter with none left.
        int reach = o + (ExactPower(sc) ? 1 : 0);
        if (image->quarter && reach > 2) {
            source = image->quarter;
            o -= 2;
            reach -= 2;
            if (image->sixteenth && reach > 2) {
                source = image->sixteenth;
                o -= 2;
            }
        }
    } else {
        // The copy must cover the whole page up to rounding: for a width of 1000 a copy of 250
        // passes, while 249 reaches only 997 and is refused.
        auto fits = [&](const LINE_IMAGE* r) {
            return r && image->width <= 4 * r->width + 1 && image->line_count <= 4 * r->line_count + 1;
        };
        // A 1/16 copy never passes that test against the page's own size, so it is not used here.
        if (sc.octave - 1 > 2 && fits(image->quarter)) source = image->quarter;
        o = source != image ? sc.octave - 2 : sc.octave;
    }
    // One shift for both reductions: a display position shifted left by s and divided by the
    // multiplier gives a source pixel.
    const int s = sc.shift + o;
    const int64_t sw = source->width, sh = source->line_count;
    const int64_t x0 = std::clamp<int64_t>(ToImage(std::max<int64_t>(U0, 0), s, sc.multiplier), 0, sw);
    const int64_t y0 = std::clamp<int64_t>(ToImage(std::max<int64_t>(V0, 0), s, sc.multiplier), 0, sh);
    // Reads somewhat past the right edge of the band, so that a run crossing it is complete; the
    // span limits cut it off again when drawing.
    const int64_t x1 =
        std::clamp<int64_t>(ToImage(std::max<int64_t>(U1 + 10, 0), s, sc.multiplier) + 1, 0, sw);
    const int64_t y1 = std::clamp<int64_t>(ToImage(std::max<int64_t>(V1, 0), s, sc.multiplier) + 1, 0, sh);

    if (m_gray && image->bits_per_pixel == 1 && di->width > 0 && di->height > 0 && sc.x_ss > 0 &&
        sc.y_ss > 0) {
        // The grey renderer steps by the page's own factors; its span starts where they put the band.
        const bool across = rot == 1 || rot == 3;
        const double fx = double(sw) / (across ? sc.y_ss : sc.x_ss),
                     fy = double(sh) / (across ? sc.x_ss : sc.y_ss);
        const int64_t gx0 = std::clamp<int64_t>(int64_t(double(std::max<int64_t>(U0, 0)) * fx), 0, sw);
        const int64_t gy0 = std::clamp<int64_t>(int64_t(double(std::max<int64_t>(V0, 0)) * fy), 0, sh);
        if (gx0 >= sw || gy0 >= sh) return 0;
        return RenderScaleToGray(source, dib, di, o, int32_t(gx0), int32_t(gy0), int32_t(sw), int32_t(sh), X,
                                 Y, rect);
    }
    // The painter does its own scaling and turning and is given the whole image, so the source
    // range computed above is not used here. It needs a bitmap and cannot draw straight to a
    // device.
    if (image->bits_per_pixel == 8) {
        if (!dib) return -1;
        DIB_VIEW band;
        if (!ReadDibView(static_cast<uint8_t*>(dib), band)) return -1;
        DIB_PAINT_VIEW pv;
        pv.x_ss = sc.x_ss;
        pv.y_ss = sc.y_ss;
        // The painter places target pixel (x, y) at page display (x - x_off, y - y_off).
        pv.x_off = -X;
        pv.y_off = -Y;
        pv.rotation = rot;
        DIB_PAINT_TARGET target;
        target.bits = band.pixels;
        target.width = band.width;
        target.height = band.height;
        target.stride = int32_t(band.stride);
        target.bitsPerPixel = band.bits;
        target.bottomUp = true;
        return m_painter.Paint(image, pv, 0, 0, image->width, image->line_count, target, rect.left, rect.top,
                               rect.right, rect.bottom, GetBackgroundColor(di));
    }
    // Nothing of the image lies under the band; this is no error, and the other items still get
    // drawn.
    if (x0 >= x1 || y0 >= y1) return 0;
    if (m_gray)
        return RenderScaleToGray(source, dib, di, o, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), X, Y,
                                 rect);
    return RenderMonoRuns(source, color, dc, dib, di, o, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1),
                          X, Y, rect);
}

// Draws black runs row by row, to the device if one is given and otherwise into the bitmap. The
// geometry is worked out once for each rotation, after which the same loop serves all four.
int CRepaint::RenderMonoRuns(LINE_IMAGE* image, uint32_t color, IRepaintDevice* dc, void* dib, DISPINFO* di,
                             int o, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t X, int32_t Y,
                             PLIX_RECT rect) {
    if (!image || !di || (!dib && !dc)) return -1;
    const Scale& sc = *di->scale;
    DIB_VIEW band{};
    if (dib) {
        if (!ReadDibView(static_cast<uint8_t*>(dib), band)) return -1;
        // An 8-bit band stores indices, so the colour is replaced by its nearest entry once here
        // and not for each span.
        if (band.bits == 8) color = uint32_t(NearestDibColorIndex(band, color));
    }
    const int s = sc.shift + o;
    const int64_t m = sc.multiplier;
    // Runs are combined at source resolution and scaled here, in 32 bits: a display line may be far
    // wider than the 16-bit values of a line image.
    CRUNCHREQ req{y0, x0, x1, x0, x1, 1, 0, 0};
    const int64_t dx1 = (int64_t(x1) * m) >> s;
    const int64_t dx0 = (int64_t(x0) * m) >> s;

    const int rot = di->view->rotation & 3;
    int64_t offset, firstRow;
    int32_t line, step, count;
    // Sets for each rotation which band line gets the first image row and in which direction the
    // next ones follow. For a quarter turn of 1 the rows start at the rightmost column and go
    // left, so that firstRow + i still ascends and lines are read in order.
    switch (rot) {
        case 1:
            offset = int64_t(Y) - rect.top, firstRow = int64_t(sc.x_ss) - (int64_t(X) + rect.right);
            line = rect.right - 1, step = -1, count = rect.right - rect.left;
            break;
        case 2:
            offset = int64_t(sc.x_ss) - (int64_t(rect.right) + X);
            firstRow = int64_t(sc.y_ss) - (int64_t(rect.bottom - rect.top) + Y);
            line = rect.bottom - 1, step = -1, count = rect.bottom - rect.top;
            break;
        case 3:
            offset = int64_t(sc.y_ss) - (int64_t(rect.bottom) + Y), firstRow = X;
            line = rect.left, step = 1, count = rect.right - rect.left;
            break;
        default:
            offset = int64_t(X) - rect.left, firstRow = Y;
            line = rect.top, step = 1, count = rect.bottom - rect.top;
            break;
    }
    const int64_t C = (rot == 2) ? int64_t(rect.left) + rect.right : int64_t(rect.top) + rect.bottom;
    const int64_t lastRow = int64_t(rot == 1 || rot == 3 ? sc.x_ss : sc.y_ss) - 1;
    const int64_t spanLimit = (rot == 0 || rot == 2) ? rect.right : rect.bottom;
    const int64_t spanStart = (rot == 0 || rot == 2) ? rect.left : rect.top;

    // 24-bit bands painted into the band itself go through the mask, line by line on several threads.
    if (!dc && band.bits == 24)
        return RenderMaskedLines(image, color, band, x0, y0, x1, y1, s, m, firstRow, lastRow, line, step,
                                 count, offset, spanStart, spanLimit, C, rot >= 2, rot == 1 || rot == 3);

    int nextLine = y0;
    int values = 0;
    for (int32_t i = 0; i < count; ++i, line += step) {
        const int64_t row = firstRow + i;
        if (row < 0) continue;
        const RowSource src = SourceOfRow(row, s, m, y1, nextLine, lastRow);
        if (src.past) break;
        const int64_t hi = src.hi;
        // Follows the same reading rule as MaskJob::Mark, but in a single sequence: consecutive
        // rows on one source line reuse its values, and a failed read returns -1 and leaves the
        // rows drawn so far.
        if (hi > nextLine || values == 0) {
            req.line = src.first;
            const int n = m_crunch.CrunchLines(&req, image, int(hi - req.line), m_sourceRuns.data());
            if (n == 0) return -1;
            nextLine = int32_t(hi);
            values = DisplayRuns(m_sourceRuns.data(), n, x0, x1, dx0, dx1, m, s, m_displayRuns.data());
        }
        // The fill helpers below are given only a span, so the row or column they write to must be
        // selected first, for each line.
        if (!dc) {
            if (rot == 0 || rot == 2)
                SetRowTarget(static_cast<uint8_t*>(dib), line);
            else
                SetColumnTarget(static_cast<uint8_t*>(dib), line);
        }
        for (int k = 0; k + 1 < values; k += 2) {
            int64_t a = m_displayRuns[size_t(k)] - offset, b = m_displayRuns[size_t(k + 1)] - offset;
            if (rot >= 2) {
                const int64_t na = C - b, nb = C - a;
                a = na, b = nb;
            }
            a = std::max(a, spanStart);
            b = std::min(b, spanLimit);
            if (a >= b) continue;
            if (dc) {
                if (rot == 0 || rot == 2)
                    dc->DrawLine(int32_t(a), line, int32_t(b), line, color);
                else
                    dc->DrawLine(line, int32_t(a), line, int32_t(b), color);
                continue;
            }
            // One-bit bands ignore the colour; a set bit is black through the bitmap's table.
            if (band.bits == 1) {
                if (rot == 0 || rot == 2)
                    FillRowBits(int(a), int(b));
                else
                    FillColumnBits(int(a), int(b));
            } else if (rot == 0 || rot == 2) {
                FillRowSpan(int(a), int(b), color);
            } else {
                FillColumnSpan(int(a), int(b), color);
            }
        }
    }
    return 0;
}

// Records one item's geometry as a job and either leaves it waiting for the rest of the band or
// runs it at once. A job that gets no memory is withdrawn from the list and reported with -1.
int CRepaint::RenderMaskedLines(LINE_IMAGE* image, uint32_t color, const DIB_VIEW& band, int32_t x0,
                                int32_t y0, int32_t x1, int32_t y1, int s, int64_t m, int64_t firstRow,
                                int64_t lastRow, int32_t line0, int32_t step, int32_t count, int64_t offset,
                                int64_t spanStart, int64_t spanLimit, int64_t C, bool flip, bool turned) {
    if (!m_deferMasks) m_jobsWaiting = 0;
    // Job objects are kept from band to band and reused, so their masks need new memory only when
    // they grow. For that reason each field is set again here.
    if (m_jobsWaiting == m_jobs.size()) m_jobs.push_back(std::make_unique<MaskJob>());
    MaskJob& job = *m_jobs[m_jobsWaiting++];
    job.image = image;
    job.color = color;
    job.x0 = x0, job.y0 = y0, job.x1 = x1, job.y1 = y1;
    job.s = s;
    job.m = m, job.firstRow = firstRow, job.lastRow = lastRow;
    job.line0 = line0, job.step = step, job.count = count;
    job.offset = offset, job.spanStart = spanStart, job.spanLimit = spanLimit, job.C = C;
    job.flip = flip, job.turned = turned;
    job.lines = turned ? band.width : band.height;
    job.extent = turned ? band.height : band.width;
    // Rounded up to whole words: 100 pixels take two. Lines never share a word, so threads marking
    // different lines do not disturb each other.
    job.words = size_t(job.extent + 63) / 64;
    job.dx0 = (int64_t(x0) * m) >> s, job.dx1 = (int64_t(x1) * m) >> s;
    job.noMemory = false;
    try {
        job.mask.assign(size_t(std::max(job.lines, 0)) * job.words, 0);
        // The reader makes its marks here, before any thread reads the lines.
        job.reader = std::make_unique<CLineReader>(image);
    } catch (const std::bad_alloc&) {
        --m_jobsWaiting;
        return -1;
    }
    // While items are being collected the job only waits; paint_rect runs the list after the last
    // one.
    if (m_deferMasks && g_itemMasksTogether) return 0;
    return RunMaskJobs(band);
}

// Works in three steps: threads mark all masks, lines from a failed read on are cleared, and
// threads then write the masks into the band. The steps may not overlap, because each reads what
// the one before has finished. Returns -1 if a read or an allocation failed, though what was made
// is still written.
int CRepaint::RunMaskJobs(const DIB_VIEW& band) {
    const size_t jobs = m_jobsWaiting;
    m_jobsWaiting = 0;
    if (jobs == 0) return 0;
    // Every job's band lines in chunks; the chunks of all jobs are taken in turn from one list, so the
    // threads share the items between them when a band has few lines.
    constexpr int32_t kLinesPerThread = 32, kChunk = 16;
    std::vector<int64_t> firstChunk(jobs + 1, 0);
    int64_t lines = 0;
    for (size_t j = 0; j < jobs; ++j) {
        firstChunk[j + 1] = firstChunk[j] + (m_jobs[j]->count + kChunk - 1) / kChunk;
        lines += m_jobs[j]->count;
    }
    const int threads = BlockThreads(lines, kLinesPerThread);
    // One slot for each thread; INT32_MAX stands for no failure.
    for (size_t j = 0; j < jobs; ++j) m_jobs[j]->failedAt.assign(size_t(threads), INT32_MAX);
    RunInChunks(threads, firstChunk[jobs], 1, [&](int t, int64_t from, int64_t to) {
        for (int64_t c = from; c < to; ++c) {
            size_t j = 0;
            while (firstChunk[j + 1] <= c) ++j;
            MaskJob& job = *m_jobs[j];
            const int64_t at = (c - firstChunk[j]) * kChunk;
            job.Mark(t, int32_t(at), int32_t(std::min<int64_t>(job.count, at + kChunk)));
        }
    });
    // A line that could not be read ends the band there, as if the lines were made one after another.
    bool anyFailed = false;
    for (size_t j = 0; j < jobs; ++j) {
        MaskJob& job = *m_jobs[j];
        const int32_t failed = *std::min_element(job.failedAt.begin(), job.failedAt.end());
        if (failed == INT32_MAX) continue;
        anyFailed = true;
        // Other threads may have marked lines after the failed one already, so these are cleared;
        // the picture then does not depend on the number of threads.
        for (int32_t i = failed; i < job.count; ++i) {
            const int32_t line = job.line0 + i * job.step;
            if (line >= 0 && line < job.lines)
                std::fill_n(job.mask.data() + size_t(line) * job.words, job.words, uint64_t(0));
        }
    }
    // The masks written into the band's rows, blocks of rows by several threads. A pixel takes the colour
    // of the last job that marks it, as if each job had been written over the ones before.
    std::vector<const MaskJob*> written;
    // Newest job first, so that the first job to mark a pixel while writing is the one on top.
    for (size_t j = jobs; j-- > 0;) {
        const MaskJob& job = *m_jobs[j];
        // The jobs were made for this band and its rotation, so they share its lines and words.
        if (!job.noMemory) written.push_back(&job);
    }
    const int32_t maskH = band.height;
    // A colour word has red in its low byte while the bitmap stores blue first. The palette mark
    // in the top byte is dropped.
    auto put = [](uint8_t* p, uint32_t color) {
        p[0] = uint8_t(color >> 16);
        p[1] = uint8_t(color >> 8);
        p[2] = uint8_t(color);
    };
    auto flush = [&](int32_t yFrom, int32_t yTo) {
        if (written.empty()) return;
        const size_t words = written[0]->words;
        if (!written[0]->turned) {
            for (int32_t y = yFrom; y < yTo; ++y) {
                uint8_t* row = band.pixels + band.stride * size_t(maskH - 1 - y);
                for (size_t w = 0; w < words; ++w) {
                    // Collects the pixels of this word that upper jobs have already taken, so each
                    // pixel is written once at most.
                    uint64_t covered = 0;
                    for (const MaskJob* job : written) {
                        const uint64_t bits = job->mask[size_t(y) * words + w];
                        // Visits only the set bits: the count of trailing zeros gives the lowest
                        // one, and word & (word - 1) removes it.
                        for (uint64_t word = bits & ~covered; word; word &= word - 1)
                            put(row + 3 * (w * 64 + size_t(__builtin_ctzll(word))), job->color);
                        covered |= bits;
                    }
                }
            }
            return;
        }
        // Column x holds rows in its words: 64 rows at a time, the columns across.
        for (int32_t ty = yFrom - yFrom % 64; ty < yTo; ty += 64) {
            const size_t w = size_t(ty) / 64;
            // A block of rows may begin or end inside a word, so bits of rows that belong to other
            // threads are masked out. Rows 70 to 100 keep bits 6 to 35 of the word that starts at
            // row 64.
            uint64_t keep = ~uint64_t(0);
            if (ty < yFrom) keep &= ~uint64_t(0) << (yFrom - ty);
            if (yTo - ty < 64) keep &= ~(~uint64_t(0) << (yTo - ty));
            for (int32_t x = 0; x < band.width; ++x) {
                uint64_t covered = 0;
                for (const MaskJob* job : written) {
                    const uint64_t bits = job->mask[size_t(x) * words + w] & keep;
                    for (uint64_t word = bits & ~covered; word; word &= word - 1) {
                        const int32_t y = ty + __builtin_ctzll(word);
                        put(band.pixels + band.stride * size_t(maskH - 1 - y) + 3 * size_t(x), job->color);
                    }
                    covered |= bits;
                }
            }
        }
    };
    bool anyNoMemory = false;
    for (size_t j = 0; j < jobs; ++j) anyNoMemory = anyNoMemory || m_jobs[j]->noMemory;
    // Each thread writes its own range of rows and only reads the masks, so no locking is needed.
    RunInBlocks(BlockThreads(maskH, 64), maskH,
                [&](int, int64_t from, int64_t to) { flush(int32_t(from), int32_t(to)); });
    return anyNoMemory || anyFailed ? -1 : 0;
}
