/*
 * Tests the tiled G4 decoder, the line decoder beneath it and the bitmap class that holds their
 * output, using pictures, code strings and bitmap files built in memory. File-based tests write
 * their bytes to the temporary folder and open them through the public entry points, so header
 * checks and decoding run as in real use. Region decodes are compared with a plain reference
 * reduction that works on unpacked pixels. The bitmap tests build packed bitmaps by hand, attach
 * them to a decoder, and examine the copied, enlarged or rotated result bit by bit. Decoders,
 * regions and rotated blocks are released by the test that obtained them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ImagingTestSupport.h"
#include "imaging/decoders/G4LineDecoder.h"
#include "imaging/decoders/ImageDecoder.h"
#include "platform/testing/TestEnvironment.h"

using namespace zem::imaging_test;

namespace {

std::filesystem::path Temp(const std::string& name) {
    return zem::testing::TestEnvironment::TempFolder() / name;
}

// A packed 1-bit bitmap (white 0, black 1) of the picture.
struct Dib {
    // Header, colour table and rows share this one allocation. bits() works out its offset from
    // the header, so the header must be filled in before bits() is called.
    std::vector<uint8_t> block;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
    uint8_t* bits() { return block.data() + DibHeaderBlockSize(header()); }
};

// Pixels start at zero, which is white at 1 bit because entry 0 of the table is white. At 8 bits
// the table entries stay zero, so all of them are black.
Dib MakeDib(int width, int height, int bpp, uint32_t clrUsed = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bpp);
    h.biClrUsed = clrUsed;
    // Measured on the local header because the block is still empty; clrUsed has to be set by now,
    // as the size of the colour table can depend on it.
    size_t block = DibHeaderBlockSize(&h);
    Dib d;
    d.block.assign(block + size_t(DibRowSize(width, bpp)) * size_t(height), 0);
    std::memcpy(d.block.data(), &h, 40);
    if (bpp == 1) {
        auto* t = reinterpret_cast<RGBQUAD*>(d.block.data() + 40);
        t[0] = RGBQUAD{255, 255, 255, 0};
        t[1] = RGBQUAD{0, 0, 0, 0};
    }
    return d;
}

void SetPixel1(Dib& d, int x, int y) {
    uint8_t* row =
        d.bits() + size_t(DibRowSize(d.header()->biWidth, 1)) * size_t(d.header()->biHeight - 1 - y);
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// The reduction the region decoder promises: every black run of a tile's line lands on row
// (y * n + d / 2) / d - y0 and covers columns (start - sx) * n / d up to (end - sx) * n / d, at least one.
Picture Reduce(const Picture& page, const IMG_RECT& s, int n, int d, int w, int h) {
    Picture out{w, h, std::vector<uint8_t>(size_t(w) * size_t(h), 0)};
    int y0 = (s.y * n + d / 2) / d;
    for (int y = s.y; y < s.y + s.dy; ++y) {
        int row = (y * n + d / 2) / d - y0;
        if (row < 0 || row >= h) continue;
        for (int x = s.x; x < s.x + s.dx;) {
            if (!page.At(x, y)) {
                ++x;
                continue;
            }
            // Splitting changes the result when reducing. At 1/4 with s.x = 0, a run 510-514 taken
            // whole covers column 127 only, while its halves 510-512 and 512-514 cover 127 and
            // 128. The x == start test lets a run begin on a tile edge; without it the loop would
            // not advance there.
            int start = x;
            // Tiles are decoded one by one, so a run is split at every tile edge.
            while (x < s.x + s.dx && page.At(x, y) && (x == start || x % 512 != 0)) ++x;
            // At 1/4 with s.x = 0, a run 100-101 gives 25 to 25 and is widened to 25-26, so thin
            // lines survive.
            int from = (start - s.x) * n / d, to = (x - s.x) * n / d;
            if (to == from) to = from + 1;
            // The clip to w matters for the last source columns: 1000 columns at 3/7 make w = 428,
            // and a pixel at offset 999 maps to column 428, just outside.
            for (int c = from; c < std::min(to, w); ++c) out.At(c, row) = 1;
        }
    }
    return out;
}

class C4Test : public ::testing::Test {
protected:
    // Each call overwrites the same file. The result is empty when img_open refuses the bytes,
    // which is what the header checks rely on; otherwise img_free releases the decoder when the
    // pointer goes out of scope.
    std::unique_ptr<CImageDecoder, void (*)(CImageDecoder*)> Open(const std::string& bytes) {
        auto path = zem::testing::WriteFile(Temp("page.c4"), bytes);
        return {img_open(path.c_str()), img_free};
    }
};

TEST_F(C4Test, RegionDecodeMatchesThePictureAtFullSizeAndReduced) {
    Picture page = MakeDrawing(1200, 700, 5, 50);
    auto c4 = Open(MakeC4(page, 300));
    ASSERT_TRUE(c4);
    EXPECT_EQ(img_get_value(c4.get(), 3), 1200);
    EXPECT_EQ(img_get_value(c4.get(), 4), 700);
    EXPECT_EQ(img_get_value(c4.get(), 1), IMG_KIND_G4);
    struct Case {
        IMG_RECT source;
        int n, d;
    } cases[] = {{{0, 0, 1200, 700}, 1, 1},
                 {{100, 37, 900, 600}, 1, 1},
                 {{0, 0, 1200, 700}, 1, 4},
                 {{33, 500, 1000, 150}, 3, 7},
                 {{0, 0, 1200, 700}, 4, 1}};
    for (const auto& c : cases) {
        int n = c.n, d = c.d;
        // A region is at most as large as its source, so the 4/1 case expects 1200 x 700, not 4800
        // x 2800.
        int w = std::min(c.source.dx * n / d, c.source.dx), h = std::min(c.source.dy * n / d, c.source.dy);
        IMG_RECTS rects{{IMG_RECT{0, 0, w, h}, c.source}};
        IMG_SCALE scale{n, d};
        std::unique_ptr<CImageDecoder, void (*)(CImageDecoder*)> region(img_decode(c4.get(), &rects, &scale),
                                                                        img_free);
        ASSERT_TRUE(region);
        BITMAPINFOHEADER* hdr = region->GetBitmapInfo();
        ASSERT_NE(hdr, nullptr);
        EXPECT_EQ(hdr->biWidth, w);
        EXPECT_EQ(hdr->biHeight, h);
        // With an enlarging scale the region holds the source pixels unscaled, so the reference is
        // taken at 1:1. Only the local copies change; the failure message still prints the scale
        // from the case.
        if (d < n) n = d = 1;
        Picture expect = Reduce(page, c.source, n, d, w, h);
        Picture got = FromDib(hdr, static_cast<CDibDecoder*>(region.get())->Bits());
        // Stops after five wrong pixels, since one shifted row would otherwise report hundreds.
        int shown = 0;
        for (int y = 0; y < h && shown < 5; ++y)
            for (int x = 0; x < w && shown < 5; ++x)
                if (got.At(x, y) != expect.At(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got.At(x, y)) << " case "
                                  << c.n << "/" << c.d;
                    ++shown;
                }
    }
}

TEST_F(C4Test, TilesOutsideTheRegionAreNotRead) {
    Picture page = MakeDrawing(1536, 1024, 8, 30);
    auto c4 = Open(MakeC4(page, 200));
    ASSERT_TRUE(c4);
    auto* g4 = static_cast<CG4Decoder*>(c4.get());
    // Tiles are 512 pixels square: 1536 / 512 = 3 columns and 1024 / 512 = 2 rows.
    EXPECT_EQ(g4->TileColumns(), 3);
    EXPECT_EQ(g4->TileRows(), 2);
    IMG_RECTS rects{{IMG_RECT{0, 0, 100, 100}, IMG_RECT{600, 10, 100, 100}}};
    IMG_SCALE scale{1, 1};
    CImageDecoder* region = img_decode(c4.get(), &rects, &scale);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(g4->TilesDecoded(), 1);
    img_free(region);
    // An empty source decodes no tile and gives a bitmap without columns.
    IMG_RECTS none{{IMG_RECT{0, 0, 100, 100}, IMG_RECT{0, 0, 0, 100}}};
    region = img_decode(c4.get(), &none, &scale);
    ASSERT_NE(region, nullptr);
    // Reading 0 after the earlier decode gave 1 shows that the count restarts with each region.
    EXPECT_EQ(g4->TilesDecoded(), 0);
    EXPECT_EQ(region->GetBitmapInfo()->biWidth, 0);
    img_free(region);
}

TEST_F(C4Test, ResolutionAndHeaderChecks) {
    Picture page{512, 512, std::vector<uint8_t>(512 * 512, 0)};
    // A stored 0 falls back to 200. Two values are byte-swapped: 51200 is 0xC800, which swaps to
    // 0x00C8 = 200, and 0x5802 swaps to 0x0258 = 600.
    struct {
        uint16_t stored;
        int32_t dpi;
    } cases[] = {{0, 200}, {200, 200}, {400, 400}, {51200, 200}, {600, 600}, {1200, 1200}, {0x5802, 600}};
    for (const auto& c : cases) {
        auto c4 = Open(MakeC4(page, c.stored));
        ASSERT_TRUE(c4);
        EXPECT_EQ(img_get_value(c4.get(), 2), c.dpi) << c.stored;
    }
    std::string bad = MakeC4(page, 200);
    bad[0] = 127;
    EXPECT_FALSE(Open(bad));
    EXPECT_FALSE(Open(bad.substr(0, 100)));
    auto c4 = Open(MakeC4(page, 200));
    EXPECT_EQ(img_get_value(c4.get(), 0), 0);
    EXPECT_EQ(img_get_value(c4.get(), 6), 0);
    EXPECT_EQ(img_get_value(nullptr, 1), 0);
    EXPECT_EQ(img_set_color(c4.get(), 1, RGB(255, 0, 0)), 0u);
    char text[32];
    ASSERT_TRUE(c4->GetInfoText(IMG_INFO_FORMAT, text, sizeof(text)));
    EXPECT_STREQ(text, "JEDMICS C4");
    // A buffer of 4 holds three characters and the terminator, so the name is cut rather than
    // written past the end.
    ASSERT_TRUE(c4->GetInfoText(IMG_INFO_SHORT_NAME, text, 4));
    EXPECT_STREQ(text, "C4/");
}

TEST_F(C4Test, DamagedTilesStopWithoutReadingOutside) {
    Picture page = MakeDrawing(1024, 512, 3, 40);
    std::vector<uint16_t> lengths;
    std::string file = MakeC4(page, 200, &lengths);
    // The last tile claims more bytes than the file has; the first one's data is cut in half.
    uint16_t huge = 65000;
    // The tile index starts at byte 128 with four bytes a tile, the length in the last two. Byte
    // 134 is therefore the second tile's length, and with two tiles the data starts at 128 + 2 * 4
    // = 136.
    std::memcpy(file.data() + 128 + 4 + 2, &huge, 2);
    // Overwrites the second half of the first tile's codes and leaves the file's length as it was.
    // Row 0 is coded at the front of the tile, before the damage, so it can still be compared.
    for (size_t i = 136 + lengths[0] / 2u; i < 136u + lengths[0]; ++i) file[i] = char(0xA5);
    auto c4 = Open(file);
    ASSERT_TRUE(c4);
    IMG_RECTS rects{{IMG_RECT{0, 0, 1024, 512}, IMG_RECT{0, 0, 1024, 512}}};
    IMG_SCALE scale{1, 1};
    CImageDecoder* region = img_decode(c4.get(), &rects, &scale);
    ASSERT_NE(region, nullptr);
    Picture got = FromDib(region->GetBitmapInfo(), static_cast<CDibDecoder*>(region)->Bits());
    // The first rows of the damaged tile still decode.
    for (int x = 0; x < 512; ++x) EXPECT_EQ(got.At(x, 0), page.At(x, 0));
    img_free(region);
}

// A sink that keeps the run lists of a tile.
class KeepRuns : public CRunSink {
public:
    // Copies the values so that the lists can be compared after the decoder has finished.
    void PutLine(uint16_t* runs, int count) override { lines.emplace_back(runs, runs + count); }
    bool BeginTile(int32_t, int32_t, int32_t, int32_t) override { return true; }
    std::vector<std::vector<uint16_t>> lines;
};

TEST(G4LineDecoderTest, RunListsOfHandCodedLines) {
    struct Case {
        const char* name;
        std::string bits;
        int width;
        // Each list holds run lengths, not positions, alternating from white and adding up to the
        // width. In the first case 001 announces a white and a black run, 00110101 is white 0, 011
        // is black 4, and the final 1 runs white to the edge: 0, 4, 4, 0.
        std::vector<std::vector<uint16_t>> lines;
    } cases[] = {
        // A line starting black gets a white run of 0; two end-of-line codes are passed over.
        {"starts black", "001 00110101 011 1 000000000001 000000000001", 8, {{0, 4, 4, 0}}},
        // VR(3) past the width: the run that runs past it is taken back and the line completed.
        {"past the width", "0000011", 8, {{8, 0}}},
        {"all white then end", "1 1", 8, {{8, 0}, {8, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = BitWriter().Bits(c.bits).Bytes();
        KeepRuns sink;
        CG4LineDecoder decoder;
        ASSERT_TRUE(decoder.Begin(bytes.data(), bytes.size(), 0, 0, c.width, 4, &sink));
        decoder.DecodeTile();
        EXPECT_EQ(sink.lines, c.lines) << c.name;
    }
}

TEST(DibTest, ScaledCopyRoutines) {
    // Enlarging a 3-pixel row to 7 pixels covers 0-1, 2-3 and 4-6.
    for (int which = 0; which < 3; ++which) {
        Dib src = MakeDib(3, 1, 1);
        SetPixel1(src, which, 0);
        CDibDecoder dib;
        ASSERT_TRUE(dib.Attach(src.header(), src.bits(), 0));
        Dib dst = MakeDib(7, 1, 1);
        // Source pixel i covers columns i * 7 / 3 up to (i + 1) * 7 / 3, so the edges fall at 0,
        // 2, 4 and 7 and the last pixel gets the extra column.
        IMG_RECTS r{{IMG_RECT{0, 0, 7, 1}, IMG_RECT{0, 0, 3, 1}}};
        ASSERT_EQ(dib.CopyScaled(dst.header(), dst.bits(), &r, 0, 0), 1);
        std::string got;
        for (int x = 0; x < 7; ++x) got += Pixel1(dst.header(), dst.bits(), x, 0) ? '1' : '0';
        EXPECT_EQ(got, std::vector<std::string>({"1100000", "0011000", "0000111"})[size_t(which)]);
    }
    Dib src = MakeDib(4, 4, 1);
    CDibDecoder dib;
    ASSERT_TRUE(dib.Attach(src.header(), src.bits(), 0));
    Dib dst = MakeDib(8, 8, 1);
    // Eight rows of 4 bytes, since rows are padded to 32 bits. The mixed pattern reveals both bits
    // wrongly set and bits wrongly cleared.
    std::fill(dst.bits(), dst.bits() + 32, 0x5A);
    std::vector<uint8_t> before = dst.block;
    // A destination smaller than its source is refused with 0; this routine copies or enlarges.
    IMG_RECTS smaller{{IMG_RECT{0, 0, 2, 2}, IMG_RECT{0, 0, 4, 4}}};
    EXPECT_EQ(dib.CopyScaled(dst.header(), dst.bits(), &smaller, 0, 0), 0);
    IMG_RECTS same{{IMG_RECT{2, 2, 4, 4}, IMG_RECT{0, 0, 4, 4}}};
    EXPECT_EQ(dib.CopyScaled(dst.header(), dst.bits(), &same, 0, 0), 1);  // white source: nothing changes
    EXPECT_EQ(dst.block, before);
    Dib eight = MakeDib(4, 4, 8);
    // Enlarging works into 1-bit bitmaps only here; an 8-bit destination is refused, although it
    // is accepted when both rectangles have the same size.
    IMG_RECTS enlargeInto8{{IMG_RECT{0, 0, 4, 4}, IMG_RECT{0, 0, 2, 2}}};
    EXPECT_EQ(dib.CopyScaled(eight.header(), eight.bits(), &enlargeInto8, 0, 0), 0);
}

TEST(DibTest, EnlargingWritesOnlyTheRectanglesSpan) {
    Dib src = MakeDib(2, 2, 1);
    SetPixel1(src, 0, 0);
    CDibDecoder dib;
    ASSERT_TRUE(dib.Attach(src.header(), src.bits(), 0));
    Dib dst = MakeDib(16, 8, 1);
    // The rectangle spans columns 4 to 11, so it starts and ends inside a byte. These two marks
    // share those bytes and would be lost if whole bytes were written.
    SetPixel1(dst, 0, 1);   // left of the rectangle
    SetPixel1(dst, 15, 1);  // right of it
    IMG_RECTS r{{IMG_RECT{4, 0, 8, 8}, IMG_RECT{0, 0, 2, 2}}};
    ASSERT_EQ(dib.CopyScaled(dst.header(), dst.bits(), &r, 0, 0), 1);
    Picture p = FromDib(dst.header(), dst.bits());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Two source pixels over 8 columns and 8 rows make blocks of 4 x 4, and the black one
            // at (0, 0) lands on columns 4-7, rows 0-3.
            bool inBlock = x >= 4 && x < 8 && y < 4;
            bool marks = (x == 0 || x == 15) && y == 1;
            EXPECT_EQ(p.At(x, y), inBlock || marks ? 1 : 0) << x << "," << y;
        }
}

TEST(DibTest, ColoursIntoEightAndTwentyFourBits) {
    Dib src = MakeDib(2, 1, 1);
    SetPixel1(src, 1, 0);
    CDibDecoder dib;
    ASSERT_TRUE(dib.Attach(src.header(), src.bits(), 0));
    // SetColor returns the colour it replaces, here the black of entry 1. A 1-bit bitmap has
    // entries 0 and 1, so index 2 gives 0.
    EXPECT_EQ(dib.SetColor(1, RGB(255, 0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(dib.SetColor(2, RGB(1, 2, 3)), 0u);
    Dib rgb = MakeDib(2, 1, 24);
    IMG_RECTS r{{IMG_RECT{0, 0, 2, 1}, IMG_RECT{0, 0, 2, 1}}};
    ASSERT_EQ(dib.CopyScaled(rgb.header(), rgb.bits(), &r, 0, 0), 1);
    // Pixels are stored blue, green, red, so the second pixel occupies bytes 3 to 5. The first is
    // white in the source and keeps the destination's 0, which shows that white is not painted.
    EXPECT_EQ(rgb.bits()[3], 0);    // blue
    EXPECT_EQ(rgb.bits()[5], 255);  // red
    EXPECT_EQ(rgb.bits()[0], 0);
    Dib pal = MakeDib(2, 1, 8, 3);
    ASSERT_EQ(dib.CopyScaled(pal.header(), pal.bits(), &r, 0, 0), 1);
    EXPECT_EQ(pal.bits()[1], 3);  // no entry is red: the colours-used count
    EXPECT_EQ(pal.bits()[0], 0);
}

TEST(DibTest, RotatedCopies) {
    // 10 x 3, one black pixel at (1, 0) and one at (9, 2).
    Dib d = MakeDib(10, 3, 1);
    SetPixel1(d, 1, 0);
    SetPixel1(d, 9, 2);
    EXPECT_EQ(MakeRotatedDib(IMG_RECT{0, 0, 10, 3}, 0, d.bits(), d.header()), nullptr);
    struct Case {
        int degrees;
        int w, h;
        std::vector<std::pair<int, int>> black;
    } cases[] = {
        {180, 10, 3, {{8, 2}, {0, 0}}}, {90, 3, 10, {{0, 8}, {2, 0}}}, {270, 3, 10, {{2, 1}, {0, 9}}}};
    for (const auto& c : cases) {
        // The result is one block, header first and rows after the colour table, which the caller
        // releases with std::free. At 90 degrees (x, y) moves to (y, 9 - x), so (1, 0) lands on
        // (0, 8); at 270 it moves to (2 - y, x), giving (2, 1).
        BITMAPINFOHEADER* r = MakeRotatedDib(IMG_RECT{0, 0, 10, 3}, c.degrees, d.bits(), d.header());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->biWidth, c.w) << c.degrees;
        EXPECT_EQ(r->biHeight, c.h) << c.degrees;
        Picture p = FromDib(r, reinterpret_cast<uint8_t*>(r) + DibHeaderBlockSize(r));
        int count = 0;
        for (int v : p.px) count += v;
        // With exactly two black pixels in total, finding both at their expected places proves
        // that no others were set.
        EXPECT_EQ(count, 2) << c.degrees;
        for (auto [x, y] : c.black) EXPECT_EQ(p.At(x, y), 1) << c.degrees << " " << x << "," << y;
        std::free(r);
    }
}

TEST(DibTest, BitmapFilesAreCheckedBeforeUse) {
    // Builds a file header of 14 bytes and an info header of 40, so offset 54 means that the rows
    // follow at once with no colour table. An 8-pixel row at 1 bit takes 4 bytes after padding:
    // two rows fit the 8 data bytes, while 20 rows would need 80.
    auto bmp = [](int width, int height, int bpp, uint32_t compression, uint32_t offset, size_t dataBytes,
                  uint32_t table) {
        std::string s = "BM";
        auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
        put32(0);
        put32(0);
        put32(offset);
        put32(40);
        put32(uint32_t(width));
        put32(uint32_t(height));
        put16(1);
        put16(uint16_t(bpp));
        put32(compression);
        put32(0);
        put32(0);
        put32(0);
        put32(0);
        put32(0);
        s += std::string(table, '\x7F');
        s += std::string(dataBytes, '\x81');
        return s;
    };
    struct Case {
        const char* what;
        std::string file;
        bool ok;
    } cases[] = {
        {"plain 1-bit without colour table", bmp(8, 2, 1, 0, 54, 8, 0), true},
        {"RLE8", bmp(8, 2, 8, 1, 54 + 1024, 8, 1024), false},
        {"RLE4", bmp(8, 2, 4, 2, 54 + 64, 8, 64), false},
        {"bits offset past the end", bmp(8, 2, 1, 0, 100000, 8, 0), false},
        {"rows missing", bmp(8, 20, 1, 0, 54, 8, 0), false},
        {"colours used above the depth", bmp(8, 2, 1, 0, 54, 8, 0), true},
    };
    for (const auto& c : cases) {
        auto path = zem::testing::WriteFile(Temp("f.bmp"), c.file);
        // The test opens and closes the descriptor itself; the queries further down run after the
        // close, so they must work from what was loaded.
        int fd = ::open(path.c_str(), O_RDONLY);
        CDibDecoder dib;
        EXPECT_EQ(dib.LoadFromFile(fd), c.ok) << c.what;
        ::close(fd);
        if (std::string(c.what) == "RLE8") {
            EXPECT_STREQ(dib.LastError(), "Run-length compressed bitmaps are not supported.");
        }
        if (c.ok) {
            int32_t colours = 0;
            ASSERT_TRUE(dib.GetInfoValue(IMG_INFO_COLOURS, &colours));
            // The header's colours-used field is 0, so the count comes from the depth: 1 bit gives
            // 2.
            EXPECT_EQ(colours, 2);
            char text[64];
            dib.GetInfoText(IMG_INFO_DECODE_TIME, text, sizeof(text));
            EXPECT_STREQ(text, "unavailable");
        }
    }
}

TEST(FrameworkTest, RectangleHelpers) {
    CDibDecoder d;
    d.m_nWidth = 100;
    d.m_nHeight = 50;
    IMG_RECT r{10, 5, 20, 8};
    struct {
        int rotation;
        IMG_RECT expect;
    } cases[] = {{0, {10, 5, 20, 8}}, {90, {87, 10, 8, 20}}, {180, {70, 37, 20, 8}}, {270, {5, 20, 8, 20}}};
    // The expected values follow from the 100 x 50 size. At 90 degrees x is 100 - 5 - 8 = 87 and y
    // is the old x; at 180 the corner is 100 - 10 - 20 = 70 and 50 - 5 - 8 = 37; at 270 x is the
    // old y and y is 50 - 10 - 20 = 20.
    for (const auto& c : cases) {
        d.m_nRotation = c.rotation;
        IMG_RECT m = MapRectToImage(&d, r);
        EXPECT_EQ(std::vector<int>({m.x, m.y, m.dx, m.dy}),
                  std::vector<int>({c.expect.x, c.expect.y, c.expect.dx, c.expect.dy}))
            << c.rotation;
    }
    IMG_RECT a{0, 0, 10, 10}, b{5, 5, 10, 10}, out;
    IntersectRect(&out, &a, &b);
    EXPECT_EQ(std::vector<int>({out.x, out.y, out.dx, out.dy}), std::vector<int>({5, 5, 5, 5}));
    IMG_RECT far{50, 50, 1, 1};
    IntersectRect(&out, &a, &far);
    // Rectangles that do not meet give a width of 0, not a negative one.
    EXPECT_EQ(out.dx, 0);
}

}  // namespace

namespace {

// Found by the bitmap fuzzer: an 8-bit file that claims 206 colours but stores no table.
TEST(DibTest, EightBitIndexBeyondTheStoredTable) {
    std::string s = "BM";
    auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    put32(0);
    put32(0);
    // The rows are said to start at 54, directly after the headers, which leaves no room for the
    // 206 colours claimed below.
    put32(54);
    put32(40);
    put32(3);
    put32(2);
    put16(1);
    put16(8);
    for (int i = 0; i < 4; ++i) put32(0);
    put32(206);
    put32(0);
    // Three 8-bit pixels are padded to 4 bytes a row, so two rows take 8 bytes, and each pixel has
    // index 255.
    s += std::string(8, '\xFF');
    auto path = zem::testing::WriteFile(Temp("idx.bmp"), s);
    int fd = ::open(path.c_str(), O_RDONLY);
    CDibDecoder dib;
    ASSERT_TRUE(dib.LoadFromFile(fd));
    ::close(fd);
    int index = -1, red = -1;
    // The lookup must succeed and report red as 0 for an index without a table entry. Null is
    // accepted for the components the caller does not want.
    EXPECT_TRUE(dib.GetPixel(2, 1, &index, &red, nullptr, nullptr));
    EXPECT_EQ(index, 255);
    EXPECT_EQ(red, 0);
}

}  // namespace
