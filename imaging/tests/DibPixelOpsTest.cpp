/*
 * Checks the pixel operations that paint a mono mask, draw circles and single pixels, and copy
 * between bitmaps, with attention to clipping. Each test builds small zeroed bitmaps with the
 * local Dib helper, runs an operation on the raw packed memory, and reads the result back by line
 * and column counted from the top left. Counting the changed pixels as well as checking the
 * expected ones catches stray writes inside the picture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/render/DibPixelOps.h"
#include "imaging/render/DibSectionFills.h"

namespace {

// Holds header, colour table and pixels in one block. The view points into bytes, so the vector
// must not be resized, and a copied Dib would still view the original's memory.
struct Dib {
    std::vector<uint8_t> bytes;
    DIB_VIEW v;
    Dib(int width, int height, int bits) {
        const int colors = bits == 1 ? 2 : bits == 8 ? 256 : 0;
        // Rows are padded to whole 32-bit words: 9 pixels at 24 bits are 216 bits, which gives 7
        // words or 28 bytes.
        const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
        bytes.assign(40 + 4 * size_t(colors) + stride * size_t(height), 0);
        auto put32 = [&](int at, uint32_t value) { std::memcpy(&bytes[size_t(at)], &value, 4); };
        put32(0, 40);
        put32(4, uint32_t(width));
        put32(8, uint32_t(height));
        bytes[12] = 1;
        bytes[14] = uint8_t(bits);
        put32(32, uint32_t(colors));
        ReadDibView(bytes.data(), v);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* Row(int line) { return v.pixels + v.stride * size_t(v.height - 1 - line); }
    // The leftmost pixel is the highest bit: x = 9 is mask 0x40 of byte 1.
    bool Bit(int line, int x) { return Row(line)[x / 8] & (0x80 >> (x % 8)); }
    void SetBit(int line, int x) { Row(line)[x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

}  // namespace

TEST(DibPixelOps, IronPaintsWhereTheMonoBitIsClearAndClipsAtEveryEdge) {
    Dib mono(10, 3, 1);
    // All ones except a hole at (line 1, x 2..4) and at x 9 of line 0.
    for (int line = 0; line < 3; ++line)
        for (int x = 0; x < 10; ++x)
            if (!(line == 1 && x >= 2 && x <= 4) && !(line == 0 && x == 9)) mono.SetBit(line, x);
    struct Case {
        int x, y;
        std::vector<std::pair<int, int>> painted;
    } cases[] = {
        {0, 0, {{1, 2}, {1, 3}, {1, 4}, {0, 9}}},
        {3, 2, {{3, 5}, {3, 6}, {3, 7}}},  // the hole at x 9 lands past the right edge
        {-3, -1, {{0, 0}, {0, 1}}},        // clipped at the left and top
        {8, 3, {{4, 10}, {4, 11}}},        // clipped at the right and bottom (12 x 5 page)
    };
    for (const auto& c : cases) {
        Dib page(12, 5, 8);
        ASSERT_TRUE(iron_mono_dib(mono.data(), page.data(), c.x, c.y, 7));
        int count = 0;
        for (int line = 0; line < 5; ++line)
            for (int x = 0; x < 12; ++x) count += page.Row(line)[x] == 7;
        EXPECT_EQ(count, int(c.painted.size())) << c.x << "," << c.y;
        for (auto [line, x] : c.painted) EXPECT_EQ(page.Row(line)[x], 7) << line << "," << x;
    }
    // A 1-bit destination is refused even though its size would do.
    Dib wrong(4, 4, 1);
    EXPECT_FALSE(iron_mono_dib(mono.data(), wrong.data(), 0, 0, 1));
}

TEST(DibPixelOps, CircleAndPixelStayInsideTheBitmap) {
    Dib rgb(9, 9, 24);
    FillDibCircle(rgb.data(), 4, 4, 2, 0x00112233);
    int filled = 0;
    for (int line = 0; line < 9; ++line)
        for (int x = 0; x < 9; ++x) {
            // The colour word has red in its low byte while pixels store blue first, so 0x00112233
            // appears as 0x11, 0x22, 0x33.
            const uint8_t* p = rgb.Row(line) + 3 * x;
            const bool on = p[0] == 0x11 && p[1] == 0x22 && p[2] == 0x33;
            const int dx = x - 4, dy = line - 4;
            EXPECT_EQ(on, dx * dx + dy * dy <= 6) << line << "," << x;  // (2 + 0.5)^2
            filled += on;
        }
    // The 5 x 5 square around the centre loses its four corners, whose squared distance is 8.
    EXPECT_EQ(filled, 21);
    FillDibCircle(rgb.data(), 0, 0, 40, 0);  // far larger than the bitmap: clipped, no overrun
    Dib one(8, 2, 1);
    SetDibPixel(one.data(), 7, 1, 0);
    SetDibPixel(one.data(), 8, 1, 0);  // outside: ignored
    SetDibPixel(one.data(), 0, -1, 0);
    // Colour 0 sets the bit, because a set bit means black in these 1-bit bitmaps.
    EXPECT_TRUE(one.Bit(1, 7));
    EXPECT_EQ(one.Row(1)[0], 0x01);
    EXPECT_EQ(one.Row(0)[0], 0x00);
}

TEST(DibPixelOps, CopiesBetweenEqualDepthsAtAnyOffset) {
    for (int bits : {1, 8, 24}) {
        Dib src(5, 2, bits), dst(6, 3, bits);
        // A recognisable source: pixel (line, x) "on" when x == line + 1.
        for (int line = 0; line < 2; ++line) {
            const int x = line + 1;
            if (bits == 1)
                src.SetBit(line, x);
            else
                std::memset(src.Row(line) + x * (bits / 8), 0xAB, size_t(bits / 8));
        }
        // At 1 bit an offset of 3 is not byte-aligned, so the bits must be shifted. The marks at
        // (0, 1) and (1, 2) move to (1, 4) and (2, 5), while source columns 3 and 4 fall past the
        // right edge.
        ASSERT_TRUE(CopyDibPixels(src.data(), dst.data(), 3, 1));
        auto on = [&](int line, int x) {
            return bits == 1 ? dst.Bit(line, x) : dst.Row(line)[x * (bits / 8)] == 0xAB;
        };
        EXPECT_TRUE(on(1, 4)) << bits;
        EXPECT_TRUE(on(2, 5)) << bits;
        int count = 0;
        for (int line = 0; line < 3; ++line)
            for (int x = 0; x < 6; ++x) count += on(line, x);
        EXPECT_EQ(count, 2) << bits;
        // Having nothing to copy counts as success; false is expected below for differing depths.
        EXPECT_TRUE(CopyDibPixels(src.data(), dst.data(), -10, 0));  // entirely outside: nothing
    }
    Dib a(2, 2, 8), b(2, 2, 24);
    EXPECT_FALSE(CopyDibPixels(a.data(), b.data(), 0, 0));
}
