/*
 * Repaints pages through CRepaint into a recording canvas and compares the pixels with references
 * computed the slow way, with Leptonica or with another path of the renderer. An Engine ties
 * together storage, a TestHost that answers from public fields, and the renderer; a test adds
 * images, sets the scale, builds a Canvas for the window area, calls Repaint and reads the canvas.
 * The order matters, as SetScale works from the size of the first image added. Some tests flip
 * settings that outlive an Engine (thread limit, grey paths, item masks) and put them back before
 * their checks.
 */
#include "imaging/render/Repaint.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/render/Blocks.h"
#include "imaging/render/DibSectionFills.h"
#include "imaging/render/DisplaySettings.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

namespace {

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

using Bits = std::vector<std::vector<uint8_t>>;  // [y][x], 1 black

// Builds a page with runs of many lengths: strokes of 1 to 40 pixels across or down, cut at the
// edges, then single dots at about one place in fifty. The same seed gives the same page, so a
// failure can be repeated.
Bits MakePage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bits b(size_t(h), std::vector<uint8_t>(size_t(w), 0));
    for (int n = 0; n < (w + h) / 3; ++n) {
        int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        int len = 1 + int(rng() % 40);
        bool across = rng() % 2;
        for (int i = 0; i < len; ++i) {
            int xx = across ? x + i : x, yy = across ? y : y + i;
            if (xx < w && yy < h) b[size_t(yy)][size_t(xx)] = 1;
        }
    }
    for (int i = 0; i < w * h / 50; ++i) b[rng() % unsigned(h)][rng() % unsigned(w)] = 1;
    for (int x = 0; x < w; ++x) b[0][size_t(x)] = 1;  // a run that starts at the span's left edge
    return b;
}

struct Engine;

// Plays the window: the renderer asks, and the answers are the public fields below, which a test
// sets before Repaint. What the renderer writes back, such as the reductions flag, lands in the
// same fields and can be checked afterwards.
class TestHost : public IRepaintHost {
public:
    explicit TestHost(CImageStorage* s) : storage(s) {}
    IMAGE_POINTER* GetPageImage() override { return image; }
    ViewInfo* GetViewInfo() override { return &view; }
    Scale* GetScale() override { return &scale; }
    int GetRotation() override { return rotation; }
    void SetZoomKeepingCentre(int) override { ++zoomsKept; }
    CImageStorage* GetStorage() override { return storage; }
    std::vector<REPAINT_ITEM> GetImageItems() override { return items; }
    bool ScaleToGray() override { return gray; }
    PLIX_POINT ClientSize() override { return client; }
    // Widens to 64 bits before multiplying, as 20000 * 160000 does not fit in 32. A negative
    // scroll offset belongs to a centred page and counts as 0 here, so the margin is not part of
    // the result. Divides by the image's size and therefore needs image set.
    PLIX_POINT ImageToWindow(PLIX_POINT p) override {
        return PLIX_POINT{int32_t(int64_t(p.x) * scale.x_ss / image->width) - std::max(view.x_off, 0),
                          int32_t(int64_t(p.y) * scale.y_ss / image->line_count) - std::max(view.y_off, 0)};
    }
    // Hands out print as it stands; the field has no initial value, so a printing test fills it
    // before Repaint.
    bool GetPrintArea(REPAINT_PRINT_AREA& a) override {
        a = print;
        return true;
    }
    bool GetReductionsFlag() override { return reductions; }
    void SetReductionsFlag(bool on) override { reductions = on; }
    uint32_t DefaultForeground() override { return foreground; }
    uint32_t DefaultBackground() override { return background; }

    CImageStorage* storage;
    IMAGE_POINTER* image = nullptr;
    ViewInfo view{1, 0, 0, 0, 0};
    Scale scale{0, 1, 0, 0, 0, 0, 0};
    int rotation = 0;
    int zoomsKept = 0;
    std::vector<REPAINT_ITEM> items;
    bool gray = false;
    PLIX_POINT client{0, 0};
    REPAINT_PRINT_AREA print;
    bool reductions = false;
    uint32_t foreground = 0, background = 0xffffff;
};

// A window of logical coordinates [left, left + width) x [top, top + height), colour words per pixel.
class Canvas : public IRepaintDevice {
public:
    Canvas(int32_t l, int32_t t, int32_t w, int32_t h) : left(l), top(t), width(w), height(h) {
        px.assign(size_t(w) * size_t(h), 0x123456);
    }
    bool IsPrinting() const override { return printing; }
    PLIX_RECT GetClipBox() const override { return PLIX_RECT{left, top, left + width, top + height}; }
    PLIX_POINT GetViewportOrigin() const override { return origin; }
    // Clips to the canvas and drops the top byte of the colour word, so that a colour carrying
    // something there compares equal to the plain one.
    void FillRect(const PLIX_RECT& r, uint32_t c) override {
        for (int32_t y = std::max(r.top, top); y < std::min(r.bottom, top + height); ++y)
            for (int32_t x = std::max(r.left, left); x < std::min(r.right, left + width); ++x)
                At(x, y) = c & 0xffffff;
    }
    // Counts the band before clipping, so bands tells how many the renderer sent even if parts
    // fall outside the canvas. Band row 0 is the top one, while the DIB stores its rows bottom up,
    // hence v.height - 1 - j.
    void SetDIBitsToDevice(int32_t x, int32_t y, const void* dib) override {
        DIB_VIEW v;
        ASSERT_TRUE(ReadDibView(static_cast<uint8_t*>(const_cast<void*>(dib)), v));
        ++bands;
        for (int32_t j = 0; j < v.height; ++j)
            for (int32_t i = 0; i < v.width; ++i) {
                if (x + i < left || x + i >= left + width || y + j < top || y + j >= top + height) continue;
                const uint8_t* row = v.pixels + v.stride * size_t(v.height - 1 - j);
                At(x + i, y + j) = ColorAt(v, row, i);
            }
    }
    // The bytes are copied, so a test can look at the band after Repaint has returned without
    // relying on the renderer's buffer. The length is 40 bytes of header, 2 or 256 colours of 4
    // bytes for 1 or 8 bits, and biSizeImage, which must be filled in. In placements the right and
    // bottom fields hold the width and height.
    void StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, const void* dib) override {
        const auto* bh = static_cast<const BITMAPINFOHEADER*>(dib);
        size_t bytes = 40 + (bh->biBitCount == 1 ? 8 : bh->biBitCount == 8 ? 1024 : 0) + bh->biSizeImage;
        printed.emplace_back(static_cast<const uint8_t*>(dib), static_cast<const uint8_t*>(dib) + bytes);
        placements.push_back(PLIX_RECT{x, y, w, h});
    }
    // A DIB stores blue first, while a colour word has red in its low byte, so the bytes are read
    // back to front. For 1 bit the colour table is not looked at: a set bit counts as black.
    static uint32_t ColorAt(const DIB_VIEW& v, const uint8_t* row, int32_t i) {
        if (v.bits == 24) return RGB(row[3 * i + 2], row[3 * i + 1], row[3 * i]);
        if (v.bits == 8) {
            const uint8_t* e = v.table + 4 * row[i];
            return RGB(e[2], e[1], e[0]);
        }
        return (row[i >> 3] >> (7 - (i & 7))) & 1 ? 0 : 0xffffff;
    }
    uint32_t& At(int32_t x, int32_t y) { return px[size_t(y - top) * size_t(width) + size_t(x - left)]; }

    int32_t left, top, width, height;
    std::vector<uint32_t> px;
    bool printing = false;
    PLIX_POINT origin{0, 0};
    int bands = 0;
    std::vector<std::vector<uint8_t>> printed;
    std::vector<PLIX_RECT> placements;
};

// The members are built in this order, later ones taking pointers to earlier ones, and torn down
// in reverse. The destructor body runs before that, which lets delete_ip return the images while
// storage still exists.
struct Engine {
    QuietHost quiet;
    CFeb feb{&quiet};
    CImageStorage storage{&quiet, &feb};
    TestHost host{&storage};
    CRepaint repaint{&host, &storage};
    Engine() {
        // The probe answers 2^40 whatever the machine has, so the results don't depend on its
        // memory.
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        EXPECT_TRUE(storage.init_storage());
    }
    ~Engine() {
        for (auto& item : host.items)
            if (item.image) storage.delete_ip(item.image);
    }

    IMAGE_POINTER* AddLineImage(const Bits& b, uint32_t color, bool foreground) {
        IMAGE_POINTER* ip = storage.make_ip();
        EXPECT_NE(ip, nullptr);
        ip->width = int32_t(b[0].size());
        ip->line_count = int32_t(b.size());
        ip->bits_per_pixel = 1;
        ip->kind = IMAGE_KIND_TIFF_G4;
        ip->line_table = storage.AllocateLineTable(ip);
        ip->line_table[0] = 0;
        for (size_t y = 0; y < b.size(); ++y) {
            std::vector<uint16_t> runs;
            uint8_t black = 0;
            for (size_t x = 0; x < b[y].size(); ++x)
                if (b[y][x] != black) {
                    runs.push_back(uint16_t(x));
                    black = b[y][x];
                }
            runs.push_back(uint16_t(b[y].size()));
            EXPECT_TRUE(AppendLine(&feb, ip, int(y), runs.data(), runs.size()));
        }
        ip->lines_done = ip->line_count;
        host.items.push_back(REPAINT_ITEM{ip, true, foreground, color});
        if (!host.image) host.image = ip;
        return ip;
    }

    // Works out the display size as page size * multiplier / 2^(octave + shift), rounded down, and
    // swaps the sides for a quarter turn. With 203 x 157, multiplier 5 and shift 3 that is 1015 >>
    // 3 = 126 by 785 >> 3 = 98, or 98 x 126 turned. The client area is set to the same size, so
    // the page fills the window and no margins appear unless a test changes client.
    void SetScale(int octave, int multiplier, int shift, int rotation) {
        const IMAGE_POINTER* ip = host.image;
        const int s = octave + shift;
        host.scale.octave = octave;
        host.scale.multiplier = multiplier;
        host.scale.shift = shift;
        int64_t uw = (int64_t(ip->width) * multiplier) >> s, vh = (int64_t(ip->line_count) * multiplier) >> s;
        bool across = rotation == 1 || rotation == 3;
        host.scale.x_ss = int32_t(across ? vh : uw);
        host.scale.y_ss = int32_t(across ? uw : vh);
        host.scale.visible_width = host.scale.x_ss;
        host.scale.visible_height = host.scale.y_ss;
        host.rotation = rotation;
        host.client = PLIX_POINT{host.scale.x_ss, host.scale.y_ss};
    }
};

// Unturned display coordinates of a turned display pixel.
void Unturn(int rot, int32_t x, int32_t y, int32_t x_ss, int32_t y_ss, int64_t& u, int64_t& v) {
    // Rotation 1 turns the page clockwise: with x_ss = 98 the display's top right pixel (97, 0)
    // maps to u = 0, v = 0, the start of the page. The - 1 keeps the result within 0 to x_ss - 1.
    switch (rot) {
        case 1:
            u = y, v = x_ss - 1 - x;
            break;
        case 2:
            u = x_ss - 1 - x, v = y_ss - 1 - y;
            break;
        case 3:
            u = y_ss - 1 - y, v = x;
            break;
        default:
            u = x, v = y;
            break;
    }
}

// What the page display must show: display row v shows source lines [D(v), D(v + 1)) (at least one), the
// last row also every line l with floor(l k) = v, and a black source pixel p covers display columns
// [floor(p k), ceil((p + 1) k)).
std::vector<uint8_t> Reference(const Bits& b, int s, int64_t m, int64_t uw, int64_t vh) {
    const int64_t W = int64_t(b[0].size()), H = int64_t(b.size());
    std::vector<uint8_t> out(size_t(uw * vh), 0);
    for (int64_t v = 0; v < vh; ++v) {
        int64_t lo = (v << s) / m, hi = std::max(((v + 1) << s) / m, lo + 1);
        for (int64_t l = hi; v == vh - 1 && l < H && ((l * m) >> s) == v; ++l) hi = l + 1;
        for (int64_t l = lo; l < std::min(hi, H); ++l)
            for (int64_t p = 0; p < W; ++p) {
                if (!b[size_t(l)][size_t(p)]) continue;
                // A black pixel marks each column it touches, so none is lost when shrinking: at
                // 3/8, pixel 2 runs from 0.75 to 1.125 and blackens columns 0 and 1.
                int64_t a = (p * m) >> s, e = ((p + 1) * m + (int64_t(1) << s) - 1) >> s;
                for (int64_t u = a; u < std::min(e, uw); ++u) out[size_t(v * uw + u)] = 1;
            }
    }
    return out;
}

struct MonoCase {
    const char* name;
    int width, height, octave, multiplier, shift;
};

class RepaintMonoTest : public ::testing::TestWithParam<std::tuple<MonoCase, int>> {};

// Paints a page in one rotation and compares the canvas pixel by pixel with Reference, reached
// through Unturn. The reference is computed in unturned coordinates, where uw runs along the
// page's lines and vh across them, which is why x_ss and y_ss trade places for quarter turns.
TEST_P(RepaintMonoTest, PaintsTheReferenceInEveryRotation) {
    const auto [c, rot] = GetParam();
    Engine e;
    const Bits page = MakePage(c.width, c.height, unsigned(c.width * 7 + rot));
    const uint32_t ink = RGB(200, 10, 30);
    e.AddLineImage(page, ink, true);
    e.SetScale(c.octave, c.multiplier, c.shift, rot);
    const int32_t x_ss = e.host.scale.x_ss, y_ss = e.host.scale.y_ss;
    Canvas canvas(0, 0, x_ss, y_ss);
    e.repaint.Repaint(canvas);

    const bool across = rot == 1 || rot == 3;
    const int64_t uw = across ? y_ss : x_ss, vh = across ? x_ss : y_ss;
    const std::vector<uint8_t> ref = Reference(page, c.octave + c.shift, c.multiplier, uw, vh);
    int wrong = 0;
    for (int32_t y = 0; y < y_ss; ++y)
        for (int32_t x = 0; x < x_ss; ++x) {
            int64_t u, v;
            Unturn(rot, x, y, x_ss, y_ss, u, v);
            uint32_t want = ref[size_t(v * uw + u)] ? ink : 0xffffff;
            if (canvas.At(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << c.name << " rot " << rot << " at " << x << "," << y << " got " << std::hex
                              << canvas.At(x, y);
        }
    EXPECT_EQ(wrong, 0);
    // Bands follow one another in the direction of successive page lines, which is the display's x
    // axis after a quarter turn; rounding up counts a last, partial band.
    const int64_t along = across ? x_ss : y_ss;
    EXPECT_EQ(canvas.bands, int((along + REPAINT_BAND - 1) / REPAINT_BAND));
    EXPECT_TRUE(e.host.reductions);  // a complete repaint with nothing pending
    // From 1:4 on, the reduced copy is read, and must give the same pixels as the image.
    if (c.octave >= 2) {
        EXPECT_NE(e.host.image->quarter, nullptr);
    }
}

TEST(RepaintTest, BorderOnThePageLastLineShowsInTheLastDisplayRow) {
    // The page's last line falls into the last display row (floor((H - 1) k) = rows - 1) though the row's
    // own lines [D(r), D(r + 1)) end before it: read from the page (3/8) and from its 1/4 copy (5/64).
    const MonoCase cases[] = {{"page", 40, 11, 1, 3, 2}, {"quarter_copy", 300, 90, 3, 5, 3}};
    for (const MonoCase& c : cases)
        for (int rot = 0; rot < 4; ++rot) {
            SCOPED_TRACE(testing::Message() << c.name << " rot " << rot);
            Engine e;
            Bits page(size_t(c.height), std::vector<uint8_t>(size_t(c.width), 0));
            std::fill(page.back().begin(), page.back().end(), 1);
            const uint32_t ink = RGB(200, 10, 30);
            e.AddLineImage(page, ink, true);
            e.SetScale(c.octave, c.multiplier, c.shift, rot);
            const int32_t x_ss = e.host.scale.x_ss, y_ss = e.host.scale.y_ss;
            const bool across = rot == 1 || rot == 3;
            const int64_t vh = across ? x_ss : y_ss;
            ASSERT_EQ((int64_t(c.height - 1) * c.multiplier) >> (c.octave + c.shift), vh - 1);
            Canvas canvas(0, 0, x_ss, y_ss);
            e.repaint.Repaint(canvas);
            int black = 0, wrong = 0;
            for (int32_t y = 0; y < y_ss; ++y)
                for (int32_t x = 0; x < x_ss; ++x) {
                    int64_t u, v;
                    Unturn(rot, x, y, x_ss, y_ss, u, v);
                    const bool last = v == vh - 1;
                    black += last && canvas.At(x, y) == ink;
                    wrong += canvas.At(x, y) != (last ? ink : 0xffffffu);
                }
            EXPECT_EQ(black, across ? y_ss : x_ss);
            EXPECT_EQ(wrong, 0);
        }
}

// The factors are multiplier / 2^(octave + shift): 5/8 for "fit", 3/8 for "fit_octave", 5/2 for
// "zoomed_in", 1/16 for "sixteenth". From octave 2 on the test also expects the reduced copy, so
// both sources are covered.
const MonoCase kMonoCases[] = {
    {"one_to_one", 203, 157, 0, 1, 0}, {"quarter", 203, 157, 2, 1, 0}, {"fit", 203, 157, 0, 5, 3},
    {"fit_octave", 301, 233, 1, 3, 2}, {"zoomed_in", 61, 47, 0, 5, 1}, {"sixteenth", 400, 352, 4, 1, 0},
    {"bands", 40, 2300, 0, 1, 0},
};

// Seven cases in four rotations make 28 tests. The names come out like fit_r1; GoogleTest takes
// letters, digits and underscores there and wants them unique, so a new case needs a name of that
// kind.
INSTANTIATE_TEST_SUITE_P(Cases, RepaintMonoTest,
                         ::testing::Combine(::testing::ValuesIn(kMonoCases), ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_r" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(RepaintTest, DisplayPositionsBeyondSixteenBitsArePainted) {
    // An 20000-pixel line zoomed in eight times is 160000 display pixels wide.
    Engine e;
    Bits page(4, std::vector<uint8_t>(20000, 0));
    // Eight display pixels to a page pixel put the mark at columns 18755 * 8 = 150040 up to 18760
    // * 8 = 150080 and in rows 8 to 15, far past 65535 across.
    for (int x = 18755; x < 18760; ++x) page[1][size_t(x)] = 1;
    e.AddLineImage(page, 0, true);
    e.SetScale(0, 8, 0, 0);
    ASSERT_EQ(e.host.scale.x_ss, 160000);
    Canvas canvas(150000, 0, 100, 32);
    // Scroll offset and viewport origin describe the same position with opposite signs and have to
    // agree; the canvas holds the 100 columns from there on.
    e.host.view.x_off = 150000;
    canvas.origin = PLIX_POINT{-150000, 0};
    e.repaint.Repaint(canvas);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 150000; x < 150100; ++x) {
            bool black = y >= 8 && y < 16 && x >= 150040 && x < 150080;
            ASSERT_EQ(canvas.At(x, y), black ? 0u : 0xffffffu) << x << "," << y;
        }
    EXPECT_EQ(e.host.view.x_off, 150000);  // follows the scroll position
}

TEST(RepaintTest, CentredPageGetsContrastMargins) {
    Engine e;
    e.AddLineImage(MakePage(50, 40, 3), 0, true);
    e.SetScale(0, 1, 0, 0);
    e.host.client = PLIX_POINT{90, 40};
    // A 50-pixel page in a 90-pixel window leaves 40, half on each side, which the view states as
    // a negative offset of 20.
    e.host.view.x_off = -20;
    Canvas canvas(0, 0, 90, 40);
    e.repaint.Repaint(canvas);
    for (int32_t y = 0; y < 40; ++y) {
        EXPECT_EQ(canvas.At(5, y), 0x808080u);
        EXPECT_EQ(canvas.At(75, y), 0x808080u);
    }
    // The page's first line is black across its width, starting at window x 20.
    EXPECT_EQ(canvas.At(20, 0), 0u);
    EXPECT_EQ(canvas.At(69, 0), 0u);
    EXPECT_EQ(canvas.At(70, 0), 0x808080u);
}

TEST(RepaintTest, NothingIsDrawnWithoutAPageImage) {
    Engine e;
    Canvas canvas(0, 0, 4, 4);
    e.repaint.Repaint(canvas);
    EXPECT_EQ(canvas.bands, 0);
    EXPECT_EQ(canvas.px[0], 0x123456u);
}

TEST(RepaintTest, PrintedMonoPageUsesOneBitBandsInEveryRotation) {
    for (int rot = 0; rot < 4; ++rot) {
        Engine e;
        Bits page(30, std::vector<uint8_t>(20, 0));
        for (int x = 0; x < 5; ++x) page[2][size_t(x)] = 1;
        e.AddLineImage(page, 0, true);
        e.SetScale(0, 1, 0, rot);
        e.host.print = REPAINT_PRINT_AREA{{0, 0, 20, 30}, {0, 0, 0, 0}, 200, 300};
        // The image sides are swapped for quarter turns, as the printed picture is then 30 wide
        // and 20 high.
        if (rot % 2) e.host.print.imageRect = PLIX_RECT{0, 0, 30, 20};
        Canvas printer(0, 0, 1, 1);
        printer.printing = true;
        e.repaint.Repaint(printer);
        ASSERT_EQ(printer.printed.size(), 1u) << rot;
        DIB_VIEW v;
        ASSERT_TRUE(ReadDibView(printer.printed[0].data(), v));
        EXPECT_EQ(v.bits, 1);
        int black = 0;
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x)
                black += Canvas::ColorAt(v, v.pixels + v.stride * size_t(v.height - 1 - y), x) == 0;
        EXPECT_EQ(black, 5) << "rotation " << rot;
    }
}

// A packed DIB of 8 or 24 bits with a known pixel pattern.
void* MakePixels(int bpp, int w, int h) {
    // The CPlix is gone when the function returns, but the block stays valid and passes to the
    // caller, which hangs it on an image. With the grey table an 8-bit value g stands for the
    // colour g, g, g. The pattern changes in both directions and wraps at 256. PixelOf repeats the
    // formulas, so the two have to change together.
    CPlix plix(nullptr);
    void* dib = plix.CreateDib(bpp, w, h, true, nullptr, nullptr);
    DIB_VIEW v;
    ReadDibView(static_cast<uint8_t*>(dib), v);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = v.pixels + v.stride * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (bpp == 8) {
                row[x] = uint8_t(x * 7 + y * 13);
            } else {
                row[3 * x] = uint8_t(x * 5);
                row[3 * x + 1] = uint8_t(y * 9);
                row[3 * x + 2] = uint8_t(x + y);
            }
        }
    }
    return dib;
}

uint32_t PixelOf(int bpp, int x, int y) {
    if (bpp == 8) {
        uint8_t g = uint8_t(x * 7 + y * 13);
        return RGB(g, g, g);
    }
    return RGB(uint8_t(x + y), uint8_t(y * 9), uint8_t(x * 5));
}

struct PixelCase {
    int bpp;
    int kind;
    int multiplier;  // display = image * multiplier / 2
    bool printing;
};

class RepaintPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(RepaintPixelTest, StretchesTheImageIntoTheBand) {
    const PixelCase c = GetParam();
    Engine e;
    IMAGE_POINTER* ip = e.storage.make_ip();
    ip->width = 40;
    ip->line_count = 30;
    ip->bits_per_pixel = c.bpp;
    ip->kind = c.kind;
    ip->pixels = MakePixels(c.bpp, 40, 30);
    e.host.items.push_back(REPAINT_ITEM{ip, true, true, 0});
    e.host.image = ip;
    e.host.rotation = 1;  // pixel images are shown unturned
    // The shift of 1 supplies the division by 2, so multiplier 2 is full size, 4 double and 1
    // half.
    e.SetScale(0, c.multiplier, 1, 0);
    const int32_t x_ss = e.host.scale.x_ss, y_ss = e.host.scale.y_ss;
    Canvas canvas(0, 0, x_ss, y_ss);
    std::vector<uint32_t> got;
    int32_t gw = x_ss, gh = y_ss;
    if (c.printing) {
        canvas.printing = true;
        // The printable width is 420 - 10 - 10 = 400. The band keeps the display size, 20 x 15 at
        // multiplier 1, and the printer call is given the larger area to stretch it into.
        e.host.print = REPAINT_PRINT_AREA{{0, 0, 40, 30}, {10, 10, 10, 10}, 420, 320};
        e.repaint.Repaint(canvas);
        ASSERT_EQ(canvas.printed.size(), 1u);
        DIB_VIEW v;
        ASSERT_TRUE(ReadDibView(canvas.printed[0].data(), v));
        ASSERT_EQ(v.width, x_ss);
        ASSERT_EQ(v.height, y_ss);
        for (int32_t y = 0; y < y_ss; ++y)
            for (int32_t x = 0; x < x_ss; ++x)
                got.push_back(Canvas::ColorAt(v, v.pixels + v.stride * size_t(v.height - 1 - y), x));
        EXPECT_EQ(canvas.placements[0].left, 10);
        EXPECT_EQ(canvas.placements[0].right, 400);  // the printable width
    } else {
        e.repaint.Repaint(canvas);
        got = canvas.px;
    }
    EXPECT_EQ(e.host.view.rotation, 0);
    for (int32_t y = 0; y < gh; ++y)
        for (int32_t x = 0; x < gw; ++x) {
            // Nearest pixel, rounded down: at multiplier 4 the display columns 2 and 3 both show
            // column 1, at multiplier 1 column 3 shows column 6.
            int sx = x * 2 / c.multiplier, sy = y * 2 / c.multiplier;
            ASSERT_EQ(got[size_t(y) * size_t(gw) + size_t(x)], PixelOf(c.bpp, sx, sy)) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepaintPixelTest,
    ::testing::Values(PixelCase{24, IMAGE_KIND_COLOUR, 2, false}, PixelCase{24, IMAGE_KIND_JPEG, 1, false},
                      PixelCase{8, IMAGE_KIND_COLOUR, 4, false}, PixelCase{24, IMAGE_KIND_COLOUR, 1, true},
                      PixelCase{8, IMAGE_KIND_BITMAP, 1, true}, PixelCase{24, IMAGE_KIND_COLOUR, 2, true}));

TEST(RepaintTest, ColourOperationsFollowTheirColumns) {
    Engine e;
    DISPINFO di{};
    // Without a page image the host's default colours come back, so these two checks have to stand
    // before AddLineImage.
    EXPECT_EQ(e.repaint.GetForegroundColor(&di), 0u);  // no current page
    EXPECT_EQ(e.repaint.GetBackgroundColor(&di), 0xffffffu);
    e.AddLineImage(MakePage(8, 8, 1), 0, true);
    di.mono = 1;
    EXPECT_EQ(e.repaint.GetForegroundColor(&di), PALETTE_BLACK);
    di.mono = 0;
    di.options[4] = 1;
    EXPECT_EQ(e.repaint.GetBackgroundColor(&di), PALETTE_WHITE);
    EXPECT_EQ(e.repaint.GetBackgroundColor(nullptr), 0xffffffu);
    EXPECT_EQ(e.repaint.GetContrastColor(&di), PALETTE_GREY);
}

// The grey a pixel over `covered` black source pixels gets, as the ramp steps from white to black.
uint8_t RampValue(int covered, int levels, double multiplier) {
    // Sixteen levels give steps of 15.9375, so 8 covered pixels give 255 - 127.5 = 127.5, cut to
    // 127. The step is taken off one at a time, as a ramp steps, because a single multiplication
    // could round differently and miss by one after the cut. Counts beyond levels stay at the last
    // value.
    double value = 255, step = 255.0 / levels * multiplier;
    for (int j = 0; j < std::min(covered, levels); ++j) value = std::clamp(value - step, 0.0, 255.0);
    return uint8_t(value);
}

class RepaintGrayTest : public ::testing::TestWithParam<int> {};

TEST_P(RepaintGrayTest, AveragesBlackCoverageInEveryRotation) {
    const int rot = GetParam();
    Engine e;
    const Bits page = MakePage(160, 1200, 11);  // 40 x 300 display pixels of 4 x 4 source pixels each
    e.AddLineImage(page, 0, true);
    e.host.gray = true;
    e.SetScale(2, 1, 0, rot);
    const int32_t x_ss = e.host.scale.x_ss, y_ss = e.host.scale.y_ss;
    Canvas canvas(0, 0, x_ss, y_ss);
    e.repaint.Repaint(canvas);
    for (int32_t y = 0; y < y_ss; ++y)
        for (int32_t x = 0; x < x_ss; ++x) {
            int64_t u, v;
            Unturn(rot, x, y, x_ss, y_ss, u, v);
            int covered = 0;
            for (int64_t l = 4 * v; l < 4 * v + 4; ++l)
                for (int64_t p = 4 * u; p < 4 * u + 4; ++p) covered += page[size_t(l)][size_t(p)];
            const uint8_t g = RampValue(covered, 16, 1.0);
            ASSERT_EQ(canvas.At(x, y), RGB(g, g, g)) << "rot " << rot << " at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Rotations, RepaintGrayTest, ::testing::Values(0, 1, 2, 3));

// The grey page as the renderer defines it, counted pixel by pixel on the bitmap: per band, the walk starts
// at source (trunc(U0 fx), trunc(V0 fy)); band line i reads the source lines its accumulator passes and
// output pixel k the source columns [trunc(k fx), trunc((k + 1) fx)) from there. From 1:16 on the 1/4 copy
// (black wherever a 4 x 4 block has black) is the source. Returns colour words of the window area.
std::vector<uint32_t> GrayReference(const Bits& page, const Scale& sc, int rot, PLIX_RECT area) {
    Bits src = page;
    // Octave 4 is the first to pass this test. The copy's sides are rounded up, so pixels left
    // over at the right and bottom edges still have a cell, and a single black pixel makes its
    // cell black.
    if (sc.octave - 1 > 2) {
        const size_t w = (page[0].size() + 3) / 4, h = (page.size() + 3) / 4;
        src.assign(h, std::vector<uint8_t>(w, 0));
        for (size_t y = 0; y < page.size(); ++y)
            for (size_t x = 0; x < page[0].size(); ++x) src[y / 4][x / 4] |= page[y][x];
    }
    const int64_t sw = int64_t(src[0].size()), sh = int64_t(src.size());
    const bool across = rot == 1 || rot == 3;
    // Taken from the real sizes and not from the zoom numbers: 301 pixels shown on 112 give
    // 2.6875, though the zoom 3/8 alone would give 2.667. The rounding of the display size is
    // thereby spread over the page.
    const double fx = double(sw) / (across ? sc.y_ss : sc.x_ss),
                 fy = double(sh) / (across ? sc.x_ss : sc.y_ss);
    // Whole parts are multiplied, so 2.69 by 2.68 gives 4 levels although a pixel may cover up to
    // 3 x 3. The min with levels further down keeps such counts at the darkest value.
    const int levels = std::max(1, int(fx) * int(fy));
    const int32_t aw = area.right - area.left, ah = area.bottom - area.top;
    std::vector<uint32_t> out(size_t(aw) * size_t(ah), 0);
    const int32_t along = across ? aw : ah;
    // The walk starts anew in each band, with its start cut to a whole source line, so the band
    // size affects the pixels and the reference has to use the renderer's.
    for (int32_t b0 = 0; b0 < along; b0 += REPAINT_BAND) {
        const int32_t b1 = std::min(along, b0 + REPAINT_BAND);
        const int32_t X = area.left + (across ? b0 : 0), Y = area.top + (across ? 0 : b0);
        const int64_t w = across ? b1 - b0 : aw, h = across ? ah : b1 - b0;
        int64_t U0, V0;
        // Finds the smallest unturned u and v inside the band. For rotation 1, v falls as x grows,
        // so the smallest belongs to the right-most column X + w - 1: x_ss - 1 - (X + w - 1) =
        // x_ss - (X + w).
        switch (rot) {
            case 1:
                U0 = Y, V0 = sc.x_ss - (X + w);
                break;
            case 2:
                U0 = sc.x_ss - (X + w), V0 = sc.y_ss - (Y + h);
                break;
            case 3:
                U0 = sc.y_ss - (Y + h), V0 = X;
                break;
            default:
                U0 = X, V0 = Y;
                break;
        }
        const int64_t gx0 = int64_t(double(U0) * fx), gy0 = int64_t(double(V0) * fy);
        const int64_t n = across ? h : w, lines = across ? w : h;
        double accumulator = double(gy0);
        int64_t current = gy0;
        for (int64_t i = 0; i < lines; ++i) {
            // The fraction carries over from line to line: with fy = 2.678 the sums 2.678, 5.356,
            // 8.034 let the band lines take 2, 3 and 3 source lines. Within a band no line is
            // skipped or counted twice, as each step starts where the last ended.
            accumulator += fy;
            const int64_t first = current, m = int64_t(accumulator - double(current));
            current += m;
            for (int64_t k = 0; k < n; ++k) {
                int64_t c = 0;
                for (int64_t l = first; l < std::min(first + m, sh); ++l)
                    for (int64_t p = gx0 + int64_t(fx * double(k));
                         p < gx0 + int64_t(fx * double(k + 1)) && p < sw; ++p)
                        c += src[size_t(l)][size_t(p)];
                int32_t x, y;  // the band pixel, as the renderer walks band lines and pixels
                switch (rot) {
                    case 1:
                        x = int32_t(w - 1 - i), y = int32_t(k);
                        break;
                    case 2:
                        x = int32_t(w - 1 - k), y = int32_t(h - 1 - i);
                        break;
                    case 3:
                        x = int32_t(i), y = int32_t(h - 1 - k);
                        break;
                    default:
                        x = int32_t(k), y = int32_t(i);
                        break;
                }
                const uint8_t g = RampValue(int(std::min<int64_t>(c, levels)), levels, 1.0);
                out[size_t(Y - area.top + y) * size_t(aw) + size_t(X - area.left + x)] = RGB(g, g, g);
            }
        }
    }
    return out;
}

struct GrayCase {
    const char* name;
    int width, height, octave, multiplier, shift;
    PLIX_RECT clip;  // window area painted, inside the displayed page; empty: all of it
};

class RepaintGrayReferenceTest : public ::testing::TestWithParam<std::tuple<GrayCase, int>> {};

TEST_P(RepaintGrayReferenceTest, MatchesTheCountedCoverage) {
    const auto [c, rot] = GetParam();
    Engine e;
    const Bits page = MakePage(c.width, c.height, unsigned(c.height * 3 + rot));
    e.AddLineImage(page, 0, true);
    e.host.gray = true;
    e.SetScale(c.octave, c.multiplier, c.shift, rot);
    const Scale sc = e.host.scale;
    PLIX_RECT area = c.clip.right > 0 ? c.clip : PLIX_RECT{0, 0, sc.x_ss, sc.y_ss};
    // A quarter turn swaps the display's sides, so the clip is swapped too and stays inside: {7,
    // 11, 41, 60} becomes {11, 7, 60, 41} on a display of 70 x 50.
    if (rot == 1 || rot == 3)
        area = c.clip.right > 0 ? PLIX_RECT{area.top, area.left, area.bottom, area.right} : area;
    Canvas canvas(area.left, area.top, area.right - area.left, area.bottom - area.top);
    e.repaint.Repaint(canvas);
    const std::vector<uint32_t> want = GrayReference(page, sc, rot, area);
    int wrong = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (canvas.px[i] != want[i] && ++wrong <= 5)
            ADD_FAILURE() << c.name << " rot " << rot << " at " << i % size_t(canvas.width) << ","
                          << i / size_t(canvas.width) << " got " << std::hex << canvas.px[i] << " want "
                          << want[i];
    EXPECT_EQ(wrong, 0);
}

const GrayCase kGrayCases[] = {
    {"fractional", 301, 233, 1, 3, 2, {0, 0, 0, 0}},       // 2.67 source pixels a display pixel
    {"fit", 640, 900, 3, 5, 3, {0, 0, 0, 0}},              // 12.8, the full page read
    {"fit_scrolled", 640, 900, 3, 5, 3, {7, 11, 41, 60}},  // a part of it: spans start inside lines
    {"quarter_copy", 900, 700, 4, 7, 3, {0, 0, 0, 0}},     // 1/4 copy read from 1:16 on
    {"bands", 120, 8400, 2, 1, 0, {0, 0, 0, 0}},           // more than one band
    {"bands_scrolled", 120, 8400, 2, 1, 0, {3, 900, 27, 1500}},
    // Whole 2 and 4 source pixels a display pixel (1:2 and 1:4) are counted from rows of bits: spans that
    // start off a 64-pixel word, widths that end inside one.
    {"half", 301, 233, 1, 1, 0, {0, 0, 0, 0}},
    {"half_scrolled", 700, 500, 1, 1, 0, {5, 7, 301, 190}},
    {"quarter_scrolled", 1000, 900, 2, 1, 0, {9, 13, 201, 150}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepaintGrayReferenceTest,
                         ::testing::Combine(::testing::ValuesIn(kGrayCases), ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_r" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(RepaintTest, PixelsDoNotDependOnTheNumberOfThreads) {
    // Plain and grey, every rotation, read from the page and from its 1/4 copy, with one thread and with
    // several: the same pixels.
    const Bits page = MakePage(600, 3000, 5);
    // At both octaves a plain repaint is expected to use the 1/4 copy, while grey still reads the
    // page, as GrayReference has it, so the gray loop is what covers the two sources.
    struct Zoom {
        int octave, multiplier, shift;
    } zooms[] = {{2, 1, 0}, {3, 5, 3}};
    for (const Zoom& z : zooms)
        for (int rot = 0; rot < 4; ++rot)
            for (bool gray : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "octave " << z.octave << " rot " << rot << " gray " << gray);
                std::vector<uint32_t> painted[2];
                for (int run = 0; run < 2; ++run) {
                    SetRenderThreadLimit(run == 0 ? 1 : RENDER_THREADS);
                    Engine e;
                    e.AddLineImage(page, RGB(20, 40, 200), true);
                    e.host.gray = gray;
                    e.SetScale(z.octave, z.multiplier, z.shift, rot);
                    Canvas canvas(0, 0, e.host.scale.x_ss, e.host.scale.y_ss);
                    e.repaint.Repaint(canvas);
                    painted[run] = canvas.px;
                }
                // The limit is not tied to the Engine and would outlive it, so it goes back before
                // the next pass and before a check can fail.
                SetRenderThreadLimit(RENDER_THREADS);
                EXPECT_TRUE(painted[0] == painted[1]);
            }
}

// A part of a crop of the benchmark's pages (testdata/pages), read by Leptonica; empty when unreadable.
Bits CropOfBenchPage(const char* kind, int x, int y, int w, int h) {
    // Cuts a part out of the page and trims it where the page ends, so the result can be smaller
    // than asked for. Leptonica keeps rows in 32-bit words, pixGetWpl of them a row, and
    // GET_DATA_BIT picks the bit counted from the left. An unreadable file gives an empty bitmap,
    // which callers check before they use its first row.
    const std::string path = std::string(ZEM_SOURCE_DIR) + "/testdata/pages/" + kind + "-crop-g4.tif";
    PIX* pix = pixRead(path.c_str());
    if (!pix) return {};
    w = std::min(w, int(pixGetWidth(pix)) - x);
    h = std::min(h, int(pixGetHeight(pix)) - y);
    Bits b(size_t(h), std::vector<uint8_t>(size_t(w), 0));
    for (int j = 0; j < h; ++j) {
        const l_uint32* line = pixGetData(pix) + size_t(y + j) * size_t(pixGetWpl(pix));
        for (int i = 0; i < w; ++i) b[size_t(j)][size_t(i)] = uint8_t(GET_DATA_BIT(line, x + i));
    }
    pixDestroy(&pix);
    return b;
}

TEST(RepaintTest, FastGrayCountingGivesTheReferencePixels) {
    // The counting by rows of bits (1:2, 1:4) and by summed depths (other factors) against the plain
    // weighted edges: a dense page (most offsets carry an edge), a sparse one, all white, all black and
    // parts of the benchmark's pages, whole and scrolled so that spans start and end inside words.
    Bits dense = MakePage(707, 1210, 11);
    std::mt19937 rng(3);
    for (int i = 0; i < 707 * 1210 / 4; ++i) dense[rng() % 1210u][rng() % 707u] ^= 1;
    const Bits white(301, std::vector<uint8_t>(263, 0)), black(301, std::vector<uint8_t>(263, 1));
    const struct {
        const char* name;
        Bits page;
    } pages[] = {
        {"dense", dense},
        {"sparse", MakePage(707, 1210, 12)},
        {"white", white},
        {"black", black},
        {"bench dense", CropOfBenchPage("dense", 301, 97, 803, 611)},
        {"bench light", CropOfBenchPage("light", 0, 900, 1400, 420)},
    };
    struct Zoom {
        int octave, multiplier, shift;
    } zooms[] = {{1, 1, 0}, {2, 1, 0}, {1, 3, 2}, {3, 5, 3}, {4, 7, 3}};
    // The painted window: its left and top edges and how far short of the page's right and bottom it
    // stops, in display pixels; a part of 0 is the page's whole extent.
    const struct {
        int leftPart, topPart, right, bottom;
    } windows[] = {{0, 0, 0, 0}, {5, 7, 3, 2}, {3, 11, 1, 5}};
    for (const auto& pg : pages) {
        ASSERT_FALSE(pg.page.empty()) << pg.name << ": the crop cannot be read";
        for (const Zoom& z : zooms)
            for (int rot = 0; rot < 4; ++rot)
                for (const auto& win : windows) {
                    SCOPED_TRACE(testing::Message() << pg.name << " octave " << z.octave << " x "
                                                    << z.multiplier << " >> " << z.shift << " rot " << rot
                                                    << " window " << win.leftPart << "," << win.topPart);
                    // The fast path, the reference, and the fast path without the byte shuffles.
                    std::vector<uint32_t> painted[3];
                    for (int run = 0; run < 3; ++run) {
                        SetGrayReferencePath(run == 1);
                        SetGrayByteShuffles(run != 2);
                        Engine e;
                        e.AddLineImage(pg.page, RGB(20, 40, 200), true);
                        e.host.gray = true;
                        // Three channels apart, so that a pixel's bytes in the wrong order show.
                        e.host.foreground = RGB(20, 40, 200);
                        e.host.background = RGB(250, 235, 205);
                        e.SetScale(z.octave, z.multiplier, z.shift, rot);
                        const Scale& sc = e.host.scale;
                        // At 1:2 and unturned, a 707 x 1210 page shows as 353 x 605. The window
                        // {5, 7, 3, 2} then starts at 353 / 5 = 70 and 605 / 7 = 86 and ends at
                        // 350 and 603, so its source columns 140 and 700 both lie inside a
                        // 64-pixel word.
                        const PLIX_RECT area{win.leftPart ? sc.x_ss / win.leftPart : 0,
                                             win.topPart ? sc.y_ss / win.topPart : 0, sc.x_ss - win.right,
                                             sc.y_ss - win.bottom};
                        Canvas canvas(area.left, area.top, area.right - area.left, area.bottom - area.top);
                        e.repaint.Repaint(canvas);
                        painted[run] = canvas.px;
                    }
                    // Both switches outlive the Engine and are reset before the assertions, since
                    // a failing ASSERT leaves the function at once.
                    SetGrayReferencePath(false);
                    SetGrayByteShuffles(true);
                    for (int run : {0, 2}) {
                        ASSERT_EQ(painted[run].size(), painted[1].size());
                        size_t wrong = 0;
                        for (size_t i = 0; i < painted[1].size(); ++i)
                            wrong += painted[run][i] != painted[1][i];
                        EXPECT_EQ(wrong, 0u) << (run == 0 ? "fast path" : "fast path without byte shuffles");
                    }
                }
    }
}

TEST(RepaintTest, GrayAtHalfAndQuarterIsLeptonicasScaleToGrayOnTheBenchPages) {
    // Every display pixel's level (its black source pixels) against pixScaleToGray2 and 4 of the same
    // pixels, in every rotation and from an origin off the 64-pixel words.
    for (const char* kind : {"dense", "light"}) {
        const Bits page = CropOfBenchPage(kind, 0, 0, 1400, 1700);
        ASSERT_FALSE(page.empty()) << kind << ": the crop cannot be read";
        const int w = int(page[0].size()), h = int(page.size());
        // Leptonica gets the same cropped bits that go into the Engine, so that the comparison is
        // about the scaling alone. pixCreate starts with a cleared image, so setting the black
        // pixels is enough.
        PIX* pix = pixCreate(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (page[size_t(y)][size_t(x)]) pixSetPixel(pix, x, y, 1);
        for (int factor : {2, 4}) {
            PIX* grey = factor == 4 ? pixScaleToGray4(pix) : pixScaleToGray2(pix);
            ASSERT_NE(grey, nullptr);
            const int levels = factor * factor;
            for (int rot = 0; rot < 4; ++rot) {
                SCOPED_TRACE(testing::Message() << kind << " 1:" << factor << " rot " << rot);
                Engine e;
                e.AddLineImage(page, 0, true);
                e.host.gray = true;
                e.SetScale(factor == 4 ? 2 : 1, 1, 0, rot);
                const Scale& sc = e.host.scale;
                const PLIX_RECT area{13, 7, sc.x_ss, sc.y_ss};
                Canvas canvas(area.left, area.top, area.right - area.left, area.bottom - area.top);
                e.repaint.Repaint(canvas);
                int wrong = 0;
                for (int32_t y = area.top; y < area.bottom; ++y)
                    for (int32_t x = area.left; x < area.right; ++x) {
                        int32_t u, v;  // the unturned display pixel
                        switch (rot) {
                            case 1:
                                u = y, v = sc.x_ss - 1 - x;
                                break;
                            case 2:
                                u = sc.x_ss - 1 - x, v = sc.y_ss - 1 - y;
                                break;
                            case 3:
                                u = sc.y_ss - 1 - y, v = x;
                                break;
                            default:
                                u = x, v = y;
                                break;
                        }
                        l_uint32 g = 0;
                        pixGetPixel(grey, u, v, &g);
                        // Both greys are turned back into counts before comparing, as the two may
                        // cut fractions differently. One black pixel out of 4 gives 191.25, stored
                        // here as 191, and 64 * 4 / 255 = 1.004 rounds to 1; a stored 192 gives
                        // the same count. With 16 levels a step is almost 16 greys, so being off
                        // by one does not change the count.
                        const int theirs = int(std::lround((255.0 - g) * levels / 255.0));
                        const int ours =
                            int(std::lround((255.0 - (canvas.At(x, y) & 0xff)) * levels / 255.0));
                        if (ours != theirs && ++wrong <= 5)
                            ADD_FAILURE()
                                << "at " << x << "," << y << " ours " << ours << " Leptonica " << theirs;
                    }
                EXPECT_EQ(wrong, 0);
            }
            pixDestroy(&grey);
        }
        pixDestroy(&pix);
    }
}

TEST(RepaintTest, GrayCoverageBeyondItsLevelsIsClampedToTheForeground) {
    // 60.5 source pixels a display pixel: trunc(60.5)^2 = 3600 levels, yet a pixel may cover 61 x 61.
    Engine e;
    Bits page(242, std::vector<uint8_t>(242, 1));
    e.AddLineImage(page, 0, true);
    e.host.gray = true;
    e.SetScale(5, 1, 0, 0);
    // SetScale leaves 242 >> 5 = 7 display pixels; 4 is forced afterwards to get the fraction, 242
    // / 4 = 60.5. Calling SetScale later would undo this.
    e.host.scale.x_ss = e.host.scale.y_ss = 4;
    e.host.scale.visible_width = e.host.scale.visible_height = 4;
    Canvas canvas(0, 0, 4, 4);
    e.repaint.Repaint(canvas);
    for (uint32_t c : canvas.px) EXPECT_EQ(c, 0u);
}

TEST(RepaintTest, GrayIsOffAtFullSizeAndWhenPrinting) {
    Engine e;
    Bits page(8, std::vector<uint8_t>(8, 0));
    page[3][3] = 1;
    e.AddLineImage(page, 0, true);
    e.host.gray = true;
    // Grey is asked for in both halves. At 1:1 there is nothing to average, so the single black
    // pixel comes out black; the second half uses 1:2, so there it is printing that turns grey
    // off. Gray() is read after each Repaint, as it tells what that one used.
    e.SetScale(0, 1, 0, 0);
    Canvas canvas(0, 0, 8, 8);
    e.repaint.Repaint(canvas);
    EXPECT_EQ(e.repaint.Gray(), 0);
    EXPECT_EQ(canvas.At(3, 3), 0u);
    e.SetScale(1, 1, 0, 0);
    Canvas printer(0, 0, 1, 1);
    printer.printing = true;
    e.host.print = REPAINT_PRINT_AREA{{0, 0, 8, 8}, {0, 0, 0, 0}, 8, 8};
    e.repaint.Repaint(printer);
    EXPECT_EQ(e.repaint.Gray(), 0);
}

TEST(RepaintTest, SecondImageShowsThroughWhereTheUpperHasNoBlack) {
    Engine e;
    Bits lower(8, std::vector<uint8_t>(8, 1)), upper(8, std::vector<uint8_t>(8, 0));
    // At 1:2 this 4 x 2 block fills display pixels (0, 0) and (1, 0) completely, 4 black pixels of
    // 4 each, so both come out at the darkest level.
    for (int x = 0; x < 4; ++x) upper[0][size_t(x)] = upper[1][size_t(x)] = 1;
    e.AddLineImage(upper, 0, true);
    e.AddLineImage(lower, RGB(0, 0, 255), false);  // drawn first: items are rendered last to first
    e.host.gray = true;
    e.SetScale(1, 1, 0, 0);
    Canvas canvas(0, 0, 4, 4);
    e.repaint.Repaint(canvas);
    EXPECT_EQ(canvas.At(0, 0), 0u);              // the upper image's grey over full coverage
    EXPECT_EQ(canvas.At(3, 3), RGB(0, 0, 255));  // the lower image's black runs
}

// The items of a band marked together and written in one pass paint what they paint written one by one,
// where they overlap too, in every rotation, in bands of both directions and where the items' sizes differ.
TEST(RepaintTest, ItemsMarkedTogetherPaintAsItemByItem) {
    // The page a sparse grid, so that the items below it show at every zoom.
    Bits page(1300, std::vector<uint8_t>(1100, 0));
    for (size_t y = 0; y < page.size(); ++y)
        for (size_t x = 0; x < page[y].size(); ++x) page[y][x] = y % 97 == 5 || x % 89 == 3;
    // The small page is 900 x 1000 against 1100 x 1300, so near the right and bottom edges one
    // item ends while the others go on.
    Bits dense = MakePage(1100, 1300, 12), small = MakePage(900, 1000, 13);
    for (size_t y = 0; y < dense.size() / 2; y += 3)  // dense over the top half only
        for (size_t x = (y / 3) % 5; x < dense[y].size(); x += 7) dense[y][x] = 1;
    const uint32_t red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const struct { int octave, multiplier, shift; } zooms[] = {{0, 1, 0}, {2, 1, 0}, {4, 7, 3}};
    for (const auto& z : zooms)
        for (int rot = 0; rot < 4; ++rot) {
            SCOPED_TRACE(testing::Message() << "octave " << z.octave << " x " << z.multiplier << " >> "
                                            << z.shift << " rot " << rot);
            std::vector<uint32_t> painted[2];
            for (int run = 0; run < 2; ++run) {
                SetItemMasksTogether(run == 0);
                Engine e;
                e.AddLineImage(page, 0, true);
                e.AddLineImage(dense, red, false);
                e.AddLineImage(small, blue, false);
                e.SetScale(z.octave, z.multiplier, z.shift, rot);
                Canvas canvas(0, 0, e.host.scale.x_ss, e.host.scale.y_ss);
                e.repaint.Repaint(canvas);
                painted[run] = canvas.px;
            }
            // Put back before the assertions, so that a failure doesn't change how later tests
            // paint.
            SetItemMasksTogether(true);
            ASSERT_EQ(painted[0].size(), painted[1].size());
            size_t wrong = 0;
            for (size_t i = 0; i < painted[0].size(); ++i) wrong += painted[0][i] != painted[1][i];
            EXPECT_EQ(wrong, 0u);
            // Guards against a pass that proves nothing: each of the three items must have left
            // its colour in the picture.
            for (uint32_t colour : {0u, red, blue})
                EXPECT_NE(std::count(painted[1].begin(), painted[1].end(), colour), 0) << std::hex << colour;
        }
}

}  // namespace
