// Scale-to-grey of a 1920 x 1080 window onto an E-size 400 dpi drawing (14400 x 19200), ours beside
// Leptonica on the same page and to the same output: at 1:4 every window pixel is the share of black among
// its 4 x 4 page pixels (1:2: 2 x 2). Ours paints the window through the repaint engine from the page's line
// lists; Leptonica cuts the window's part out of the packed page and scales it with pixScaleToGray4 (2).
// The grey levels of both are compared pixel by pixel. The view's own repaints are view_bench's.
// Arguments "dense" or "light" and "2" or "4" run only that page and that factor.

#include <leptonica/allheaders.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "imaging/render/Blocks.h"
#include "imaging/render/DibSectionFills.h"
#include "imaging/render/Repaint.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

using namespace zem::bench;

namespace {

// Both sides must stay below the reduced page's size: at 1:4 a 14400 x 19200 page is 3600 x 4800,
// so the scroll offsets computed in main stay positive and Leptonica's box lies wholly on the
// page.
constexpr int kViewW = 1920, kViewH = 1080;

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// Answers the renderer from plain fields that main fills for each page and factor. The storage and
// image pointers are borrowed from Page, which has to outlive the view.
class BenchView : public IRepaintHost {
public:
    IMAGE_POINTER* GetPageImage() override { return image; }
    ViewInfo* GetViewInfo() override { return &view; }
    Scale* GetScale() override { return &scale; }
    int GetRotation() override { return rotation; }
    CImageStorage* GetStorage() override { return storage; }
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
    bool reductions = false;
};

// The window's 24-bit frame the bands are copied into, as the view's image would take them.
class Frame : public IRepaintDevice {
public:
    Frame() : pixels(size_t(kViewW) * kViewH * 3) {}
    bool IsPrinting() const override { return false; }
    PLIX_RECT GetClipBox() const override { return clip; }
    PLIX_POINT GetViewportOrigin() const override { return origin; }
    void FillRect(const PLIX_RECT&, uint32_t) override {}
    // Takes a band whose corner is given in coordinates of the whole reduced page. Adding the
    // viewport origin turns it into a window position, and what falls outside the window is cut
    // off before copying.
    void SetDIBitsToDevice(int32_t x, int32_t y, const void* dib) override {
        DIB_VIEW v;
        // A band of another depth is dropped without a report, so its pixels keep their former
        // values and only the comparison with Leptonica can show the loss.
        if (!ReadDibView(static_cast<uint8_t*>(const_cast<void*>(dib)), v) || v.bits != 24) return;
        x += origin.x;
        y += origin.y;
        // Rows shared among the renderer's threads, as the view's own window picture takes a band.
        RunInBlocks(BlockThreads(v.height, 128), v.height, [&](int, int64_t from, int64_t to) {
            // Different j give different window rows, so threads with separate row ranges write
            // separate parts of pixels and need no lock.
            for (int32_t j = int32_t(from); j < int32_t(to); ++j) {
                const int32_t wy = y + j;
                if (wy < 0 || wy >= kViewH) continue;
                // With x = -10 and a band 100 wide, x0 is 0 and x1 is 90: 90 pixels are copied,
                // starting 30 bytes into the source row.
                const int32_t x0 = std::max(0, x), x1 = std::min(kViewW, x + v.width);
                if (x1 <= x0) continue;
                // The band's rows are stored from the bottom up, the frame's from the top down: in
                // a band 64 high, j = 0 reads stored row 63.
                std::memcpy(&pixels[(size_t(wy) * kViewW + size_t(x0)) * 3],
                            v.pixels + v.stride * size_t(v.height - 1 - j) + size_t(x0 - x) * 3,
                            size_t(x1 - x0) * 3);
            }
        });
    }
    PLIX_RECT clip{0, 0, kViewW, kViewH};
    PLIX_POINT origin{0, 0};
    std::vector<uint8_t> pixels;
};

// Holds one bitmap in two forms, packed bits for Leptonica and run lists for the renderer, so any
// difference in grey comes from the scaling. The members stand in the order they depend on each
// other, since feb takes the address of quiet and storage that of feb.
struct Page {
    QuietHost quiet;
    CFeb feb{&quiet};
    CImageStorage storage{&quiet, &feb};
    IMAGE_POINTER* image = nullptr;

    PIX* pix = nullptr;  // the same pixels for Leptonica
    explicit Page(bool dense) {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        storage.init_storage();
        const zem::bench::PackedPage p = zem::bench::MakeEsizePage(dense, dense ? 4001u : 4002u);
        // pixCreate clears the new image, so the loop needs to set only the black pixels.
        pix = pixCreate(p.width, p.height, 1);
        for (int y = 0; y < p.height; ++y) {
            l_uint32* line = pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix));
            const uint8_t* row = p.bits.data() + size_t(y) * size_t(p.rowBytes);
            // Copied bit by bit because Leptonica keeps its pixels in 32-bit words with the
            // leftmost in the high bit; on a little-endian machine a plain byte copy would swap
            // the pixels within each word.
            for (int x = 0; x < p.width; ++x)
                if ((row[x >> 3] >> (7 - (x & 7))) & 1) SET_DATA_BIT(line, x);
        }
        image = storage.make_ip();
        image->width = p.width;
        image->line_count = p.height;
        image->bits_per_pixel = 1;
        image->kind = IMAGE_KIND_TIFF_G4;
        image->line_table = storage.AllocateLineTable(image);
        image->line_table[0] = 0;
        // A line is the list of columns where the colour changes, starting from white and closed
        // by the width. Black at columns 100 to 149 of a 14400 wide page gives 100, 150, 14400; an
        // empty line gives 14400 alone. The entries have 16 bits, so the width must stay below
        // 65536.
        std::vector<uint16_t> runs;
        for (int y = 0; y < p.height; ++y) {
            runs.clear();
            const uint8_t* row = p.bits.data() + size_t(y) * size_t(p.rowBytes);
            bool black = false;
            for (int x = 0; x < p.width; ++x) {
                bool b = (row[x >> 3] >> (7 - (x & 7))) & 1;
                // As each line starts out white, a black pixel in column 0 records a change at 0,
                // which keeps the alternation of white and black right.
                if (b != black) {
                    runs.push_back(uint16_t(x));
                    black = b;
                }
            }
            runs.push_back(uint16_t(p.width));
            if (!AppendLine(&feb, image, y, runs.data(), runs.size()))
                Fail("the line lists cannot be stored");
        }
        // Set only after the loop, when every line has been appended.
        image->lines_done = image->line_count;
    }
};

// Our grey window and Leptonica's as levels: the count of black page pixels behind each window pixel.
int LevelOfOurs(uint8_t v, int levels) {
    // Turns a grey value back into a count: with 16 levels 255 gives 0, 0 gives 16, and both 191
    // and 192 give 4. One level is about 16 grey steps, so the two libraries may round their greys
    // differently and still agree here.
    return int(std::lround((255.0 - v) * levels / 255.0));
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("scaletogray_bench, load average %s\n", LoadAverage().c_str());
    // A page kind is checked only against "dense" and "light", a factor against all other
    // arguments. With "dense 4" the light page and factor 2 are skipped; with "dense" alone no
    // factor is named, so both run.
    auto wanted = [&](const std::string& what) {
        bool named = false;
        for (int a = 1; a < argc; ++a) {
            const std::string arg = argv[a];
            const bool sameKind = (arg == "dense" || arg == "light") == (what == "dense" || what == "light");
            if (!sameKind) continue;
            named = true;
            if (arg == what) return true;
        }
        return !named;
    };
    for (bool dense : {true, false}) {
        const char* kind = dense ? "dense" : "light";
        if (!wanted(kind)) continue;
        Page page(dense);
        for (int factor : {4, 2}) {
            if (!wanted(std::to_string(factor))) continue;
            BenchView view;
            view.storage = &page.storage;
            view.image = page.image;
            view.gray = true;
            // The first field is 2 for 1:4 and 1 for 1:2, the base-2 logarithm of the factor. The
            // sizes are filled in below.
            view.scale = Scale{factor == 4 ? 2 : 1, 1, 0, 0, 0, 0, 0};
            view.scale.x_ss = page.image->width / factor;
            view.scale.y_ss = page.image->line_count / factor;
            view.scale.visible_width = std::min(kViewW, view.scale.x_ss);
            view.scale.visible_height = std::min(kViewH, view.scale.y_ss);
            Frame frame;
            // Scrolled to the middle of the page.
            view.view.x_off = (view.scale.x_ss - kViewW) / 2;
            view.view.y_off = (view.scale.y_ss - kViewH) / 2;
            // The clip is in reduced page coordinates and the origin is its corner negated. At 1:4
            // the offsets are 840 and 1860, so the clip runs from 840,1860 to 2760,2940 and its
            // first pixel lands at 0,0 of the frame.
            frame.clip = PLIX_RECT{view.view.x_off, view.view.y_off, view.view.x_off + kViewW,
                                   view.view.y_off + kViewH};
            frame.origin = PLIX_POINT{-view.view.x_off, -view.view.y_off};
            CRepaint repaint(&view, &page.storage);
            repaint.SetRampMultiplier(1.0);  // the plain ramp, whose levels can be read back
            repaint.Repaint(frame);

            PIX* grey = nullptr;
            // The same window in page pixels. At 1:4 it starts at 3360,7440 and measures 7680 x
            // 4320; a corner on a multiple of the factor makes both sides average the same cells.
            BOX* box = boxCreate(view.view.x_off * factor, view.view.y_off * factor, kViewW * factor,
                                 kViewH * factor);
            // Frees the previous result first, so repeated runs hold one image and the last one
            // stays in grey for check. The clipping counts as part of Leptonica's time.
            auto peer = [&] {
                pixDestroy(&grey);
                PIX* cut = pixClipRectangle(page.pix, box, nullptr);
                grey = factor == 4 ? pixScaleToGray4(cut) : pixScaleToGray2(cut);
                pixDestroy(&cut);
                if (!grey) Fail("Leptonica failed");
            };
            peer();
            const int levels = factor * factor;
            // Reads frame and grey as they are at the call, so it can follow each way of painting.
            // A grey pixel has three equal bytes, and the first is enough.
            auto check = [&](const char* what) {
                if (int(pixGetWidth(grey)) != kViewW || int(pixGetHeight(grey)) != kViewH)
                    Fail("Leptonica's size");
                for (int y = 0; y < kViewH; ++y)
                    for (int x = 0; x < kViewW; ++x) {
                        l_uint32 g = 0;
                        pixGetPixel(grey, x, y, &g);
                        const int theirs = int(std::lround((255.0 - g) * levels / 255.0));
                        const int ours =
                            LevelOfOurs(frame.pixels[(size_t(y) * kViewW + size_t(x)) * 3], levels);
                        if (ours != theirs)
                            Fail(std::string(what) + ": grey level differs from Leptonica's at " +
                                 std::to_string(x) + "," + std::to_string(y) + ": ours " +
                                 std::to_string(ours) + ", Leptonica " + std::to_string(theirs));
                    }
            };
            check("first paint");
            const Stats p = Time(kRepetitions * 3, peer);
            const Stats o = Time(kRepetitions * 3, [&] { repaint.Repaint(frame); });
            check("pooled");
            // The limit outlasts this measurement, so it is put back afterwards; otherwise the
            // next factor's pooled run would also use one thread.
            SetRenderThreadLimit(1);
            const Stats one = Time(kRepetitions * 3, [&] { repaint.Repaint(frame); });
            check("one thread");
            SetRenderThreadLimit(RENDER_THREADS);
            char label[64];
            std::snprintf(label, sizeof label, "scale-to-grey 1:%d, %s", factor, kind);
            std::printf("%s\n", label);
            Print("  Leptonica clip + pixScaleToGray", p);
            Print("  ours, worker threads", o);
            Print("  ours, one thread", one);
            // The ratio is Leptonica's time over ours, so a value above 1 means ours is faster.
            Row(label, Ms(o.median), Ms(p.median), Ratio(p.median, o.median), ">= 1x Leptonica",
                o.median <= p.median);
            // The ratio is still against Leptonica, but the verdict compares our two runs: with 10
            // ms on one thread, the pooled paint passes up to 10.5 ms.
            Row(std::string(label) + ", one thread", Ms(one.median), Ms(p.median),
                Ratio(p.median, one.median), "threads never slower", o.median <= one.median * 1.05);
            boxDestroy(&box);
            pixDestroy(&grey);
        }
        // Page has no destructor for its PIX, so it is freed here, once both factors are done with
        // it.
        pixDestroy(&page.pix);
    }
    return 0;
}
