// One repaint of a 1920 x 1080 view of an E-size 400 dpi drawing (14400 x 19200), built straight into line
// records: at fit, 1:4 and 1:1, unturned and turned a quarter, plain and scaled to grey.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/g4_pages.h"
#include "imaging/render/DibSectionFills.h"
#include "imaging/render/Repaint.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"

namespace {

// The client size, the clip limits and the Frame buffer all come from these two numbers. The fit
// factors in BM_Repaint are literals chosen for this window, so a new view size needs new factors
// there.
constexpr int kViewW = 1920, kViewH = 1080;

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// Stands in for the view that CRepaint asks about its page. BM_Repaint fills the fields before it
// constructs the CRepaint, and the getters hand out pointers to those same fields, so the repaint
// works on the live values and not on copies.
class BenchView : public IRepaintHost {
public:
    IMAGE_POINTER* GetPageImage() override { return image; }
    ViewInfo* GetViewInfo() override { return &view; }
    Scale* GetScale() override { return &scale; }
    int GetRotation() override { return rotation; }
    CImageStorage* GetStorage() override { return storage; }
    // The whole page is one item; CountImageItems has to give the same count as this list.
    std::vector<REPAINT_ITEM> GetImageItems() override { return {REPAINT_ITEM{image, true, true, 0}}; }
    int CountImageItems() override { return 1; }
    bool ScaleToGray() override { return gray; }
    PLIX_POINT ClientSize() override { return PLIX_POINT{kViewW, kViewH}; }
    PLIX_POINT ImageToWindow(PLIX_POINT p) override { return p; }
    bool GetReductionsFlag() override { return reductions; }
    void SetReductionsFlag(bool on) override { reductions = on; }

    CImageStorage* storage = nullptr;
    IMAGE_POINTER* image = nullptr;
    ViewInfo view{1, 0, 0, 0, 0};
    Scale scale{};
    int rotation = 0;
    bool gray = false;
    // Starts false for each case because BenchView is built anew, while the page storage is shared
    // by all cases.
    bool reductions = false;
};

// The window's 24-bit frame the bands are copied into, as the view's image would take them.
class Frame : public IRepaintDevice {
public:
    Frame() : pixels(size_t(kViewW) * kViewH * 3) {}
    bool IsPrinting() const override { return false; }
    PLIX_RECT GetClipBox() const override { return clip; }
    PLIX_POINT GetViewportOrigin() const override { return origin; }
    // Fills are dropped, so the frame holds only what SetDIBitsToDevice copies.
    void FillRect(const PLIX_RECT&, uint32_t) override {}
    // Copies one band into the frame, clipped to the window. The origin is added first, which
    // turns scrolled page coordinates into window coordinates. A band that can't be read or isn't
    // 24-bit is skipped without a message.
    void SetDIBitsToDevice(int32_t x, int32_t y, const void* dib) override {
        DIB_VIEW v;
        if (!ReadDibView(static_cast<uint8_t*>(const_cast<void*>(dib)), v) || v.bits != 24) return;
        x += origin.x;
        y += origin.y;
        for (int32_t j = 0; j < v.height; ++j) {
            const int32_t wy = y + j;
            if (wy < 0 || wy >= kViewH) continue;
            // Only the overlap with the window is copied. A band at x = -10 gives x0 = 0, and the
            // copy then starts 10 pixels, or 30 bytes, into the source row.
            const int32_t x0 = std::max(0, x), x1 = std::min(kViewW, x + v.width);
            if (x1 <= x0) continue;
            // The source rows are taken from the last to the first, so the band's top row comes
            // from the end of its pixels. Source rows are v.stride bytes apart; frame rows are
            // packed at kViewW * 3 bytes with no padding.
            std::memcpy(&pixels[(size_t(wy) * kViewW + size_t(x0)) * 3],
                        v.pixels + v.stride * size_t(v.height - 1 - j) + size_t(x0 - x) * 3,
                        size_t(x1 - x0) * 3);
        }
    }
    PLIX_RECT clip{0, 0, kViewW, kViewH};
    PLIX_POINT origin{0, 0};
    std::vector<uint8_t> pixels;
};

// The drawing in storage, built once. The members are declared in the order they depend on each
// other: feb takes the address of quiet, and storage takes both.
struct Page {
    QuietHost quiet;
    CFeb feb{&quiet};
    CImageStorage storage{&quiet, &feb};
    IMAGE_POINTER* image = nullptr;

    Page() {
        // A fixed answer of 2^40 keeps the machine's free memory out of the measurement. It is set
        // before init_storage runs.
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        storage.init_storage();
        const zem::bench::PackedPage p = zem::bench::MakeEsizePage(true, 4001u);
        image = storage.make_ip();
        image->width = p.width;
        image->line_count = p.height;
        image->bits_per_pixel = 1;
        image->kind = IMAGE_KIND_TIFF_G4;
        // The size fields are filled in before the image is handed over here. The loop below
        // writes entries up to index line_count, one more than there are rows.
        image->line_table = storage.AllocateLineTable(image);
        image->line_table[0] = 0;
        std::vector<uint16_t> runs;
        // Each row becomes the x positions where the colour changes, starting from white and
        // closed by the page width. An 8-pixel row 00111000 gives 2, 5, 8; a row that starts black
        // begins with 0; a blank row holds just the width. Positions are 16-bit, so the page must
        // stay narrower than 65,536 pixels.
        for (int y = 0; y < p.height; ++y) {
            runs.clear();
            const uint8_t* row = p.bits.data() + size_t(y) * size_t(p.rowBytes);
            bool black = false;
            for (int x = 0; x < p.width; ++x) {
                bool b = (row[x >> 3] >> (7 - (x & 7))) & 1;
                if (b != black) {
                    runs.push_back(uint16_t(x));
                    black = b;
                }
            }
            runs.push_back(uint16_t(p.width));
            // Rows go in as pieces of at most 15,000 entries, 30,000 bytes each.
            for (size_t off = 0; off < runs.size(); off += 15000)
                feb.insert_FEB(image->lines, runs.data() + off,
                               int(std::min<size_t>(15000, runs.size() - off) * 2));
            // Read after row y has been inserted, so the rows must be added in order, top to
            // bottom.
            image->line_table[y + 1] = feb.seek_FEB(image->lines, -2);
        }
        image->lines_done = image->line_count;
    }
};

// Built on the first call and shared by all cases, so the slow row conversion happens once and
// outside the timed loop.
Page& ThePage() {
    static Page page;
    return page;
}

enum Zoom { kFit, kQuarter, kFull };

// Times one repaint for one combination of zoom, rotation and grey. It works out the displayed
// size, places the page in the window, paints twice untimed and then measures.
void BM_Repaint(benchmark::State& state) {
    const Zoom zoom = Zoom(state.range(0));
    const int rotation = int(state.range(1));
    const bool gray = state.range(2) != 0;
    Page& page = ThePage();
    BenchView view;
    view.storage = &page.storage;
    view.image = page.image;
    view.rotation = rotation;
    view.gray = gray;
    const bool turned = rotation & 1;
    // The zoom ladder's factors for this page: fit into the window, 1:4, 1:1.
    if (zoom == kFit)
        view.scale = turned ? Scale{3, 154, 8, 0, 0, 0, 0} : Scale{4, 230, 8, 0, 0, 0, 0};
    else
        view.scale = Scale{zoom == kQuarter ? 2 : 0, 1, 0, 0, 0, 0, 0};
    // The displayed size is size * multiplier >> (octave + shift). For the unturned fit, 14400 *
    // 230 >> 12 is 808 and 19200 * 230 >> 12 is 1078, which fits into 1080 rows.
    const int s = view.scale.octave + view.scale.shift;
    const int32_t uw = int32_t((int64_t(page.image->width) * view.scale.multiplier) >> s);
    const int32_t vh = int32_t((int64_t(page.image->line_count) * view.scale.multiplier) >> s);
    // An odd number of quarter turns swaps the displayed width and height.
    view.scale.x_ss = turned ? vh : uw;
    view.scale.y_ss = turned ? uw : vh;
    view.scale.visible_width = std::min(kViewW, view.scale.x_ss);
    view.scale.visible_height = std::min(kViewH, view.scale.y_ss);

    Frame frame;
    // Sets offset, clip and origin for one axis so that clip plus origin always spans 0 to the
    // window size. A width of 808 in 1920 gives offset -556 and clip 0 to 1920; a width of 3600
    // gives offset 840, clip 840 to 2760 and origin -840.
    auto place = [&](int32_t size, int32_t window, int32_t& off, int32_t& lo, int32_t& hi, int32_t& origin) {
        if (size < window) {  // centred
            off = -(window - size) / 2;
            lo = 0, hi = window, origin = 0;
        } else {  // scrolled to the middle of the page
            off = (size - window) / 2;
            lo = off, hi = off + window, origin = -off;
        }
    };
    place(view.scale.x_ss, kViewW, view.view.x_off, frame.clip.left, frame.clip.right, frame.origin.x);
    place(view.scale.y_ss, kViewH, view.view.y_off, frame.clip.top, frame.clip.bottom, frame.origin.y);
    CRepaint repaint(&view, &page.storage);
    repaint.SetRampMultiplier(1.2);
    repaint.Repaint(frame);  // makes the reduced copies the zoom needs, as the first paint does
    repaint.Repaint(frame);
    for (auto _ : state) {
        repaint.Repaint(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["display_w"] = view.scale.x_ss;
    state.counters["display_h"] = view.scale.y_ss;
}

// Twelve cases: three zooms, two rotations, grey off and on. The order of the lists must match the
// state.range indexes read in BM_Repaint.
BENCHMARK(BM_Repaint)
    ->ArgNames({"zoom", "rot", "gray"})
    ->ArgsProduct({{kFit, kQuarter, kFull}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
