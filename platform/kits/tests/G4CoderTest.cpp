// Group 4 strips coded on our own, put together into a page and read back by libtiff: every pixel as it
// was, for the run lengths and codes a page can call for.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KitFixtures.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The function black is asked twice for each pixel, once to build the rows and once to check the
// decoded page, so it must give the same answer for the same x and y.
struct Pattern {
    const char* name;
    int width, height;
    std::function<bool(int x, int y)> black;
};

// The casts make the products unsigned, where overflow wraps by definition. The value depends on x
// and y alone, so every run tests the same picture.
std::uint32_t Noise(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A grey ramp dithered by error diffusion: the dense dots of a converted grey field.
std::vector<bool> DitheredRamp(int w, int h) {
    std::vector<bool> out(static_cast<std::size_t>(w) * h);
    // Two rows of carried error, each with a spare cell at both ends: pixel x keeps its error at x
    // + 1, so next[x] and now[x + 2] stay in range at the edges.
    std::vector<int> err(static_cast<std::size_t>(w + 2) * 2, 0);
    for (int y = 0; y < h; ++y) {
        // The two halves swap roles by the parity of y, so what row 0 wrote as next is what row 1
        // reads as now.
        int* now = err.data() + (y & 1) * (w + 2);
        int* next = err.data() + ((y + 1) & 1) * (w + 2);
        // This half still holds the errors of an earlier row and must be cleared before new ones
        // are added.
        std::fill(next, next + w + 2, 0);
        for (int x = 0; x < w; ++x) {
            // Errors are kept in sixteenths (7 + 3 + 5 + 1). With no other error, x = 400 of 800
            // gives 127, black, and passes on 889; the next pixel gets 127 + 55 = 182 and turns
            // white.
            const int v = 255 * x / w + now[x + 1] / 16;
            const bool b = v < 128;
            const int e = v - (b ? 0 : 255);
            now[x + 2] += e * 7;
            next[x] += e * 3;
            next[x + 1] += e * 5;
            next[x + 2] += e;
            out[static_cast<std::size_t>(y) * w + x] = b;
        }
    }
    return out;
}

}  // namespace

TEST(G4Coder, StripsCodedHereDecodeWithLibtiffToTheSamePixels) {
    const std::vector<bool> ramp = DitheredRamp(800, 60);
    const Pattern patterns[] = {
        {"white", 100, 10, [](int, int) { return false; }},
        {"black", 100, 10, [](int, int) { return true; }},
        {"noise", 257, 40, [](int x, int y) { return Noise(x, y) % 2 == 0; }},
        {"dithered ramp", 800, 60, [&](int x, int y) { return ramp[static_cast<std::size_t>(y) * 800 + x]; }},
        {"lines", 1000, 30, [](int x, int y) { return x % 7 == 3 || y % 11 == 0 || x == y; }},
        {"checkerboard", 64, 16, [](int x, int y) { return (x + y) % 2 == 1; }},
        // Runs beyond 2560 and between the make-up codes, of both colours, in rows of their own.
        {"long runs", 9000, 12,
         [](int x, int y) {
             const int edges[] = {1, 63, 64, 1727, 1792, 2559, 2560, 2561, 2623, 2624, 5200, 8999};
             // One edge for each of the 12 rows, so the height must match the table. Even rows
             // start black and odd rows white: row 3 has 1727 white pixels, then black to the end.
             const int edge = edges[y];
             return (x < edge) == (y % 2 == 0);
         }},
        {"one column", 1, 9, [](int, int y) { return y % 3 == 0; }},
        {"thirteen", 13, 25, [](int x, int y) { return Noise(x + 5, y) % 3 == 0; }},
    };
    const fs::path folder = zem::testing::TestEnvironment::TempFolder();
    for (const Pattern& p : patterns) {
        // Rows are padded to whole bytes: a width of 257 takes 33. The leftmost pixel is the top
        // bit and black is 1, so x = 9 sets 0x40 in the second byte.
        const std::size_t stride = (static_cast<std::size_t>(p.width) + 7) / 8;
        std::vector<std::uint8_t> rows(stride * p.height, 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.black(x, y)) rows[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        // No height here is a multiple of 7, so the first round ends in a short strip (10 rows
        // give 7 and 3). The second codes the page as one strip.
        for (int strip : {7, p.height}) {
            SCOPED_TRACE(std::string(p.name) + ", strips of " + std::to_string(strip) + " rows");
            const fs::path path = folder / "coded.tif";
            CKitTiffFile file;
            ASSERT_EQ(file.Open(path.string()), KIT_SUCCESS);
            file.SetBilevelFields(p.width, p.height);
            // The reader works out from this field how many rows a strip holds, so it must agree
            // with the row counts coded below.
            TIFFSetField(file.Tiff(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(strip));
            // Each strip is coded from its own rows alone, because a reader decodes it without the
            // strip before it.
            for (int top = 0, s = 0; top < p.height; top += strip, ++s) {
                std::vector<std::uint8_t> coded;
                ASSERT_TRUE(KitCodeGroup4Strip(rows.data() + top * stride, stride, p.width,
                                               std::min(strip, p.height - top), coded));
                ASSERT_TRUE(file.WriteRawStrip(s, coded));
            }
            ASSERT_EQ(file.Commit(true), KIT_SUCCESS);
            kitfix::TiffPage page;
            ASSERT_TRUE(kitfix::ReadTiff(path, page));
            ASSERT_EQ(page.width, p.width);
            ASSERT_EQ(page.height, p.height);
            EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
            // Mismatches are counted and checked once, since a bad code could otherwise report
            // 108000 pixels one by one.
            int wrong = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) wrong += page.Black(x, y) != p.black(x, y);
            EXPECT_EQ(wrong, 0);
        }
    }
}
