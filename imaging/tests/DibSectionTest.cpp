#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/render/DibSectionFills.h"
#include "imaging/render/DibSectionPainter.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"

namespace {

// A packed DIB: 40-byte header, grey colour table for 1 and 8 bits, zeroed pixels.
std::vector<uint8_t> MakeDib(int width, int height, int bits) {
    int colors = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    std::vector<uint8_t> dib(40 + 4 * colors + stride * height, 0);
    auto put32 = [&](int at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = uint8_t(bits);
    put32(32, uint32_t(colors));
    for (int i = 0; i < colors; ++i) {
        uint8_t g = colors == 2 ? uint8_t(i ? 0 : 255) : uint8_t(i);  // 1-bit bands: 1 is black
        dib[40 + 4 * i] = dib[40 + 4 * i + 1] = dib[40 + 4 * i + 2] = g;
    }
    return dib;
}

struct Dib {
    std::vector<uint8_t> bytes;
    DIB_VIEW v;
    Dib(int w, int h, int bits) : bytes(MakeDib(w, h, bits)) { ReadDibView(bytes.data(), v); }
    uint8_t* data() { return bytes.data(); }
    // Byte `i` of line `line` (counted from the top).
    uint8_t& At(int line, size_t i) { return v.pixels[v.stride * size_t(v.height - 1 - line) + i]; }
    bool Bit(int line, int x) { return At(line, size_t(x / 8)) & (0x80 >> (x % 8)); }
};

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

}  // namespace

TEST(DibSectionFills, RowFillsClipAndSetBitsMostSignificantFirst) {
    Dib one(20, 2, 1);
    CDibSpanFill f;
    f.SetRowTarget(one.data(), 1);
    f.FillRowSpan(3, 19, 0);
    EXPECT_EQ(one.At(1, 0), 0x1F);
    EXPECT_EQ(one.At(1, 1), 0xFF);
    EXPECT_EQ(one.At(1, 2), 0xE0);
    f.FillRowSpan(18, 400, 0);  // stops at the width: the padding stays clear
    EXPECT_EQ(one.At(1, 2), 0xF0);
    EXPECT_EQ(one.At(1, 3), 0);
    f.FillRowSpan(10, 5, 0);  // start beyond end: nothing
    EXPECT_EQ(one.At(0, 0), 0);

    Dib rgb(5, 3, 24);
    f.SetRowTarget(rgb.data(), 0);
    f.FillRowSpan(-2, 2, 0x2336699);  // a colour word: red 0x99, green 0x66, blue 0x33
    EXPECT_EQ(rgb.At(0, 0), 0x33);
    EXPECT_EQ(rgb.At(0, 1), 0x66);
    EXPECT_EQ(rgb.At(0, 2), 0x99);
    EXPECT_EQ(rgb.At(0, 5), 0x99);
    EXPECT_EQ(rgb.At(0, 6), 0);

    f.SetRowTarget(rgb.data(), 3);  // outside: fills do nothing until a valid target is set
    EXPECT_FALSE(f.RowValid());
    f.FillRowSpan(0, 5, 0xFFFFFF);
    for (uint8_t b : std::vector<uint8_t>(rgb.v.pixels, rgb.v.pixels + rgb.v.stride * 3 - 1))
        if (b != 0 && b != 0x33 && b != 0x66 && b != 0x99) ADD_FAILURE() << "stray write";
}

TEST(DibSectionFills, ColumnFillsIncludingOneBitBands) {
    Dib grey(4, 6, 8);
    CDibSpanFill f;
    f.SetColumnTarget(grey.data(), 2);
    f.FillColumnSpan(1, 3, 200);
    EXPECT_EQ(grey.At(0, 2), 0);
    EXPECT_EQ(grey.At(1, 2), 200);
    EXPECT_EQ(grey.At(2, 2), 200);
    EXPECT_EQ(grey.At(3, 2), 0);

    // A monochrome page turned by a quarter paints its runs down the columns.
    Dib one(12, 5, 1);
    f.SetColumnTarget(one.data(), 9);
    f.FillColumnSpan(-4, 3, 0);
    EXPECT_TRUE(one.Bit(0, 9));
    EXPECT_TRUE(one.Bit(2, 9));
    EXPECT_FALSE(one.Bit(3, 9));
    EXPECT_FALSE(one.Bit(0, 8));
    f.SetColumnTarget(one.data(), 12);
    EXPECT_FALSE(f.ColumnValid());
    f.FillColumnSpan(0, 5, 0);
    EXPECT_FALSE(one.Bit(4, 11));

    // The renderers' shared target behaves the same.
    SetColumnTarget(one.data(), 0);
    FillColumnBits(4, 99);
    EXPECT_TRUE(one.Bit(4, 0));
}

TEST(DibSectionFills, RectangleFills) {
    CDibSpanFill f;
    Dib rgb(3, 2, 24);
    f.dib_fill_rect_color(rgb.data(), 0, 0, 3, 2, 0x2ffffff);
    EXPECT_EQ(rgb.At(1, 11), 255);  // one memory fill: the padding too
    f.dib_fill_rect_color(rgb.data(), 0, 0, 3, 2, 0x2808080);
    EXPECT_EQ(rgb.At(0, 0), 128);
    EXPECT_EQ(rgb.At(0, 11), 128);
    f.dib_fill_rect_color(rgb.data(), 0, 0, 3, 2, 0x20000ff);  // pixel by pixel, padding untouched
    EXPECT_EQ(rgb.At(0, 0), 0);
    EXPECT_EQ(rgb.At(0, 2), 255);
    EXPECT_EQ(rgb.At(0, 11), 128);

    Dib grey(6, 4, 8);
    f.dib_fill_rect_color(grey.data(), 2, 1, 99, 3, 0x2c0c0c0);
    EXPECT_EQ(grey.At(1, 2), 192);
    EXPECT_EQ(grey.At(2, 5), 192);
    EXPECT_EQ(grey.At(0, 2), 0);
    EXPECT_EQ(grey.At(1, 1), 0);

    Dib one(16, 3, 1);
    f.dib_fill_rect_color(one.data(), 0, 0, 16, 3, 0);
    EXPECT_EQ(one.At(2, 1), 0xFF);
    f.dib_fill_rect_color(one.data(), 4, 1, 12, 2, 0xFFFFFF);  // white really clears
    EXPECT_EQ(one.At(1, 0), 0xF0);
    EXPECT_EQ(one.At(1, 1), 0x0F);
    EXPECT_EQ(one.At(0, 0), 0xFF);
    f.dib_fill_rect_color(nullptr, 0, 0, 1, 1, 0);
    f.dib_fill_rect_color(one.data(), 16, 0, 20, 3, 0xFFFFFF);  // outside: nothing
    EXPECT_EQ(one.At(0, 1), 0xFF);
}

namespace {

struct PainterFixture {
    QuietHost host;
    CFeb feb{&host};
    CImageStorage storage{&host, &feb};
    CDibSectionPainter painter{&storage};
    std::vector<std::string> messages;
    IMAGE_POINTER* ip = nullptr;

    PainterFixture() {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        EXPECT_TRUE(storage.init_storage());
        painter.SetMessageBox([this](const std::string& m) { messages.push_back(m); });
    }
    ~PainterFixture() {
        if (ip) storage.delete_ip(ip);
    }
    // An 8-bit image record whose lines buffer holds the given PackBits bytes.
    IMAGE_POINTER* Image(const char* name, int width, int height, const std::vector<uint8_t>& packed) {
        if (ip) storage.delete_ip(ip);
        ip = storage.make_ip();
        std::snprintf(ip->name, sizeof ip->name, "%s", name);
        ip->width = width;
        ip->line_count = height;
        ip->bits_per_pixel = 8;
        if (!packed.empty()) {
            EXPECT_EQ(feb.insert_FEB(ip->lines, packed.data(), int(packed.size())), 0);
        }
        return ip;
    }
};

// Literal rows: each row one literal packet.
std::vector<uint8_t> Literal(const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& r : rows) {
        out.push_back(uint8_t(r.size() - 1));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

}  // namespace

TEST(DibSectionPainter, PackBitsRowsAndRotations) {
    PainterFixture fx;
    // Row 0: repeat 7 three times (ends exactly at the width), row 1: -128 is skipped, then literals.
    fx.Image("a.tif", 3, 2, {0xFE, 7, 0x80, 0x02, 1, 2, 3});
    DIB_PAINT_VIEW view;
    view.x_ss = 3;
    view.y_ss = 2;
    std::vector<uint8_t> out(8 * 3, 0);
    DIB_PAINT_TARGET t{out.data(), 8, 3, 8, 8, false};
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 3, 2, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 11), (std::vector<uint8_t>{1, 2, 3}));

    // Image 3 x 2: a b c / d e f. Each rotation's section, read from the top-left.
    fx.Image("b.tif", 3, 2, Literal({{'a', 'b', 'c'}, {'d', 'e', 'f'}}));
    struct Case {
        int rotation, w, h;
        std::string rows;
    } cases[] = {
        {0, 3, 2, "abcdef"},
        {1, 2, 3, "dae bfc"},
        {2, 3, 2, "fedcba"},
        {3, 2, 3, "cfbead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        view.rotation = c.rotation;
        view.x_ss = c.w;
        view.y_ss = c.h;
        ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, c.w, c.h, 0), 0);
        ASSERT_EQ(fx.painter.SectionWidth(), c.w);
        std::string got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) got += char(fx.painter.SectionPixel(x, y));
        std::string want = c.rows;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(got, want);
    }

    // A literal packet that runs past its row is cut at the row's end; the rest is skipped.
    fx.Image("c.tif", 2, 2, {0x04, 1, 2, 3, 4, 5, 0x01, 8, 9});
    view.rotation = 0;
    view.x_ss = 2;
    view.y_ss = 2;
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 2, 2, 0), 0);
    EXPECT_EQ(fx.painter.SectionPixel(1, 0), 2);
    EXPECT_EQ(fx.painter.SectionPixel(0, 1), 8);
    EXPECT_EQ(fx.painter.SectionPixel(1, 1), 9);
}

TEST(DibSectionPainter, DecodesOnceAndStretchesOnlyTheVisiblePart) {
    PainterFixture fx;
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 4; ++y)
        rows.push_back({uint8_t(10 * y), uint8_t(10 * y + 1), uint8_t(10 * y + 2), uint8_t(10 * y + 3)});
    fx.Image("grey.tif", 4, 4, Literal(rows));
    DIB_PAINT_VIEW view;
    view.x_ss = 8;  // shown twice as large
    view.y_ss = 8;
    std::vector<uint8_t> out(4 * 4 * 3, 0);
    DIB_PAINT_TARGET t{out.data(), 4, 4, 12, 24, true};
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 4, 4, 0), 0);
    auto pixel = [&](int x, int y) { return out[size_t(3 - y) * 12 + size_t(3 * x)]; };
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(3, 0), 1);
    EXPECT_EQ(pixel(2, 3), 11);

    view.x_off = -4;  // scrolled: the window shows page pixels 4 to 7
    view.y_off = -6;
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 4, 4, 0x123456), 0);
    EXPECT_EQ(pixel(0, 0), 32);
    EXPECT_EQ(pixel(3, 1), 33);
    EXPECT_EQ(pixel(0, 2), 0x12);  // below the page: the background (blue byte of 0x123456)
    EXPECT_EQ(fx.painter.DecodeCount(), 1);

    // A huge zoom needs no bitmap of the display size: only the window's pixels are made.
    view.x_ss = 4 << 20;
    view.y_ss = 4 << 20;
    view.x_off = -(4 << 20) + 4;
    view.y_off = 0;
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 4, 4, 0x123456), 0);
    EXPECT_EQ(pixel(3, 3), 3);
    EXPECT_EQ(fx.painter.DecodeCount(), 1);
}

TEST(DibSectionPainter, SectionThatCannotBeMadeFillsTheBackground) {
    PainterFixture fx;
    fx.Image("huge.tif", 60000, 60000, {});
    DIB_PAINT_VIEW view;
    view.x_ss = 100;
    view.y_ss = 100;
    std::vector<uint8_t> out(16, 0);
    DIB_PAINT_TARGET t{out.data(), 4, 4, 4, 8, false};
    EXPECT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 4, 4, 0xFFFFFF), -1);
    EXPECT_EQ(fx.messages, (std::vector<std::string>{"Error creating bitmap for this image"}));
    EXPECT_EQ(out[15], 255);
    // The name was forgotten, so the next paint tries again.
    EXPECT_EQ(fx.painter.Paint(fx.ip, view, 0, 0, 0, 0, t, 0, 0, 4, 4, 0), -1);
    EXPECT_EQ(fx.messages.size(), 2u);
}

TEST(DibSectionPainter, PrintingTakesTheSourceRectangle) {
    PainterFixture fx;
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 4; ++y)
        rows.push_back({uint8_t(10 * y), uint8_t(10 * y + 1), uint8_t(10 * y + 2), uint8_t(10 * y + 3)});
    fx.Image("print.tif", 4, 4, Literal(rows));
    DIB_PAINT_VIEW view;
    view.x_ss = 2;
    view.y_ss = 2;
    view.x_off = -100;  // the screen offset plays no part on paper
    view.printing = true;
    std::vector<uint8_t> out(6 * 3, 0);
    DIB_PAINT_TARGET t{out.data(), 6, 3, 6, 8, false};
    // The section's right half of its top two rows fills the 2 x 2 display, drawn at (3, 1).
    ASSERT_EQ(fx.painter.Paint(fx.ip, view, 2, 0, 4, 2, t, 3, 1, 5, 3, 0), 0);
    EXPECT_EQ(out[6 * 1 + 3], 2);
    EXPECT_EQ(out[6 * 1 + 4], 3);
    EXPECT_EQ(out[6 * 2 + 4], 13);
    EXPECT_EQ(out[6 * 1 + 2], 0);  // outside the rectangle: untouched
}
