/*
 * Checks the bitmap code of CPlix: blocks are created in memory, filled, stretched, inverted or
 * searched for colours, and the bytes and return values are compared with ones worked out by hand.
 * The reading tests build bitmap files field by field with Le16 and Le32, write them to the
 * temporary folder and load them through ReadDibFile, with good headers as well as ones that have
 * to be refused. DibPtr owns the blocks, and H and Row give typed access to them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ImagingTestSupport.h"
#include "imaging/render/Plix.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Blocks from CreateDib and ReadDibFile are released with free, so both have to hand out memory
// from the malloc family; memory from new[] would not match this deleter.
struct Freer {
    void operator()(void* p) const { std::free(p); }
};
using DibPtr = std::unique_ptr<void, Freer>;

const BITMAPINFOHEADER* H(const DibPtr& d) {
    return static_cast<const BITMAPINFOHEADER*>(d.get());
}

// Rows are stored bottom up, so y counted from the top is turned round: in a picture 2 rows high,
// y = 0 lies one row size past the start of the pixels and y = 1 at the start. y has to stay
// within 0 to biHeight - 1, as nothing checks it.
uint8_t* Row(const DibPtr& d, int y) {
    const BITMAPINFOHEADER* h = H(d);
    return const_cast<uint8_t*>(DibBits(d.get())) +
           size_t(DibRowSize(h->biWidth, h->biBitCount)) * (h->biHeight - 1 - y);
}

TEST(PlixTest, CreateDibKinds) {
    CPlix plix(nullptr);
    EXPECT_EQ(plix.CreateDib(4, 10, 10, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(plix.CreateDib(8, 10, 10, false, nullptr, nullptr), nullptr);
    DibPtr mono(plix.CreateDib(1, 33, 2, false, nullptr, nullptr));
    ASSERT_TRUE(mono);
    // 40 bytes of header and two 4-byte colours come before the pixels; with 256 colours the same
    // sum below is 40 + 1024 = 1064.
    EXPECT_EQ(DibBits(mono.get()) - static_cast<uint8_t*>(mono.get()), 48);
    auto* table = reinterpret_cast<const RGBQUAD*>(static_cast<uint8_t*>(mono.get()) + 40);
    EXPECT_EQ(table[0].rgbRed, 255);
    EXPECT_EQ(table[1].rgbRed, 0);
    EXPECT_EQ(H(mono)->biSizeImage, 16u);  // 33 pixels take 8 bytes a row
    DibPtr grey(plix.CreateDib(8, 4, 4, true, nullptr, nullptr));
    EXPECT_EQ(DibBits(grey.get()) - static_cast<uint8_t*>(grey.get()), 1064);
    EXPECT_EQ(H(grey)->biClrImportant, 256u);
    // The palette starts with two 16-bit words, here 0x0300 and 256 in little-endian order, so
    // entry i begins at byte 4 + 4 * i. Its red comes first, whereas an RGBQUAD keeps red third,
    // so reading 200 back as rgbRed shows that the channels were reordered.
    uint8_t entries[4 + 1024] = {0, 3, 0, 1};
    entries[4 + 4 * 7] = 200;  // entry 7 red
    DibPtr pal(plix.CreateDib(8, 4, 4, false, nullptr, entries));
    EXPECT_EQ(reinterpret_cast<const RGBQUAD*>(static_cast<uint8_t*>(pal.get()) + 40)[7].rgbRed, 200);
    EXPECT_EQ(H(pal)->biClrImportant, 167u);
}

TEST(PlixTest, StretchRowsRepeatsAndSkips) {
    CPlix plix(nullptr);
    DibPtr small(plix.CreateDib(24, 50, 50, false, nullptr, nullptr));
    DibPtr large(plix.CreateDib(24, 200, 200, false, nullptr, nullptr));
    // The pattern sits in the first byte of a pixel. Adding 50 * (y % 3) tells neighbouring source
    // rows apart, and the largest value, 49 + 100 = 149, still fits in a byte.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) Row(small, y)[3 * x] = uint8_t(x + 50 * (y % 3));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) Row(large, y)[3 * x] = uint8_t(x);
    DibPtr out(plix.CreateDib(24, 100, 100, false, nullptr, nullptr));
    PLIX_RECT clip{0, 0, 100, 100};
    EXPECT_EQ(plix.StretchDib(nullptr, out.get(), clip, {0, 0}, 0, 0, 100, 100, small.get(), 0, 0, 50, 50),
              100);
    EXPECT_EQ(Row(out, 7)[3 * 9], uint8_t(4 + 50 * 0));  // source (4, 3): rows and columns twice each
    EXPECT_EQ(Row(out, 6)[3 * 8], uint8_t(4 + 50 * 0));
    EXPECT_EQ(Row(out, 2)[3 * 2], uint8_t(1 + 50 * 1));
    EXPECT_EQ(plix.StretchDib(nullptr, out.get(), clip, {0, 0}, 0, 0, 100, 100, large.get(), 0, 0, 200, 200),
              100);
    EXPECT_EQ(Row(out, 0)[0], 0);
    EXPECT_EQ(Row(out, 0)[3], 2);  // every second pixel, starting with the first
    PLIX_RECT miss{150, 150, 160, 160};
    // Header plus 100 rows of 300 bytes, as 3 * 100 is already a multiple of four. The copy proves
    // that a clip outside the target leaves the block as it was.
    std::vector<uint8_t> before(static_cast<uint8_t*>(out.get()),
                                static_cast<uint8_t*>(out.get()) + 40 + 30000);
    EXPECT_EQ(plix.StretchDib(nullptr, out.get(), miss, {0, 0}, 0, 0, 100, 100, small.get(), 0, 0, 50, 50),
              0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<uint8_t*>(out.get())));
}

TEST(PlixTest, ColourDepthPairs) {
    CPlix plix(nullptr);
    RGBQUAD table[256] = {};
    // An RGBQUAD lists blue, green, red, which is also the byte order of a 24-bit pixel, so the
    // second pixel must hold 10, 20, 30 in bytes 3 to 5.
    table[5] = RGBQUAD{10, 20, 30, 0};
    DibPtr eight(plix.CreateDib(8, 2, 1, false, table, nullptr));
    Row(eight, 0)[1] = 5;
    DibPtr rgb(plix.CreateDib(24, 2, 1, false, nullptr, nullptr));
    std::memset(Row(rgb, 0), 0, 6);
    PLIX_RECT clip{0, 0, 2, 1};
    EXPECT_EQ(plix.StretchRows(rgb.get(), clip, {0, 0}, 0, 0, 2, 1, eight.get(), 0, 0, 2, 1), 1);
    EXPECT_EQ(Row(rgb, 0)[3], 10);
    EXPECT_EQ(Row(rgb, 0)[4], 20);
    EXPECT_EQ(Row(rgb, 0)[5], 30);
    EXPECT_EQ(plix.StretchRows(eight.get(), clip, {0, 0}, 0, 0, 2, 1, rgb.get(), 0, 0, 2, 1), 0);
}

TEST(PlixTest, NearestPaletteIndex) {
    RGBQUAD grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    EXPECT_EQ(CPlix::NearestPaletteIndex(RGB(255, 255, 255), grey), 255);
    RGBQUAD t[256];
    for (auto& e : t) e = RGBQUAD{0, 0, 0, 0};
    // Reds 100 and 120 are both 10 away from the 110 asked for below and the other entries are
    // white, far off, so the result shows that a tie goes to the lower index.
    t[3] = RGBQUAD{0, 0, 100, 0};
    t[7] = RGBQUAD{0, 0, 120, 0};
    for (int i = 0; i < 256; ++i)
        if (i != 3 && i != 7) t[i] = RGBQUAD{255, 255, 255, 0};
    EXPECT_EQ(CPlix::NearestPaletteIndex(RGB(110, 0, 0), t), 3);
}

TEST(PlixTest, InvertMonoDib) {
    CPlix plix(nullptr);
    DibPtr mono(plix.CreateDib(1, 9, 1, false, nullptr, nullptr));
    std::memset(Row(mono, 0), 0x0F, 4);
    EXPECT_EQ(CPlix::InvertMonoDib(mono.get()), 1);
    EXPECT_EQ(Row(mono, 0)[0], 0xF0);
    EXPECT_EQ(Row(mono, 0)[3], 0xF0);  // padding too
    DibPtr rgb(plix.CreateDib(24, 1, 1, false, nullptr, nullptr));
    EXPECT_EQ(CPlix::InvertMonoDib(rgb.get()), 0);
}

// Copies the number's bytes as they lie in memory, which gives the little-endian fields of the
// bitmap format on a little-endian machine.
std::string Le32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string Le16(uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

TEST(PlixTest, ReadDibFileHeadersAndChecks) {
    CPlix plix(nullptr);
    auto dir = zem::testing::TestEnvironment::TempFolder();
    // An info header without the 14-byte file header, 1 bit, 2 colours, 8 x 2.
    std::string info = Le32(40) + Le32(8) + Le32(2) + Le16(1) + Le16(1) + Le32(0) + Le32(0) + Le32(0) +
                       Le32(0) + Le32(2) + Le32(0) + Le32(0xFFFFFF) + Le32(0) +
                       std::string("\x81\0\0\0\x42\0\0\0", 8);
    DibPtr bare(plix.ReadDibFile(zem::testing::WriteFile(dir / "bare.dib", info).c_str()));
    ASSERT_TRUE(bare);
    // The first row in the file is the bottom one and stays first in memory; the second starts
    // four bytes on, since a row of 8 one-bit pixels is padded to 4 bytes.
    EXPECT_EQ(DibBits(bare.get())[0], 0x81);
    EXPECT_EQ(DibBits(bare.get())[4], 0x42);
    // A core header: 12 bytes, three-byte colour entries.
    std::string core = "BM" + Le32(0) + Le32(0) + Le32(14 + 12 + 6) + Le32(12) + Le16(8) + Le16(1) + Le16(1) +
                       Le16(1) + std::string("\x01\x02\x03\x04\x05\x06", 6) + std::string("\xAA\0\0\0", 4);
    DibPtr c(plix.ReadDibFile(zem::testing::WriteFile(dir / "core.bmp", core).c_str()));
    ASSERT_TRUE(c);
    // The core header is turned into a 40-byte info header, so callers deal with one layout. Its
    // three-byte colours gain a zero fourth byte on the way.
    EXPECT_EQ(H(c)->biSize, 40u);
    EXPECT_EQ(H(c)->biWidth, 8);
    auto* t = reinterpret_cast<const uint8_t*>(c.get()) + 40;
    EXPECT_EQ(std::vector<int>(t, t + 8), std::vector<int>({1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(DibBits(c.get())[0], 0xAA);
    // Run-length compressed, colours beyond the depth, rows missing: refused.
    std::string rle = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(8) + Le32(2) + Le16(1) + Le16(8) +
                      Le32(1) + Le32(4) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + std::string(4, '\0');
    EXPECT_EQ(plix.ReadDibFile(zem::testing::WriteFile(dir / "rle.bmp", rle).c_str()), nullptr);
    std::string colours = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(8) + Le32(2) + Le16(1) +
                          Le16(1) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(100000) + Le32(0);
    EXPECT_EQ(plix.ReadDibFile(zem::testing::WriteFile(dir / "colours.bmp", colours).c_str()), nullptr);
    std::string shortRows = info.substr(0, info.size() - 4);
    EXPECT_EQ(plix.ReadDibFile(zem::testing::WriteFile(dir / "short.dib", shortRows).c_str()), nullptr);
    // A header that claims gigabytes of rows in a tiny file is refused before any block grows.
    std::string huge = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(20000) + Le32(20000) + Le16(1) +
                       Le16(24) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) +
                       std::string(16, '\0');
    EXPECT_EQ(plix.ReadDibFile(zem::testing::WriteFile(dir / "huge.bmp", huge).c_str()), nullptr);
}

// Sizes a header declares are multiplied out in 64 bits: the ones that wrap in 32 bits to a small or empty
// pixel block are refused, as is one larger than the data that follows it.
TEST(PlixTest, DeclaredSizesBeyondTheLimitsOrTheDataAreRefused) {
    // One wrapping size would even match its file in 32 bits: 65537 pixels of 4 bytes make rows of
    // 262148 bytes, and 16384 of them are 2^32 + 65536 bytes, which wraps to exactly the 65536
    // bytes present. 20000 x 20000 x 24 is 1.2 billion bytes, below the size limit, so it fails
    // for its missing data instead.
    struct Case {
        const char* what;
        int32_t width, height;
        uint16_t bits;
        size_t pixelBytes;  // bytes of rows that follow the header
        int result;
    } const cases[] = {
        {"1048576 x 1024 x 32 wraps to 0", 1048576, 1024, 32, 64, PLIX_READ_TOO_LARGE},
        {"65536 x 65536 x 8 wraps to 0", 65536, 65536, 8, 64, PLIX_READ_TOO_LARGE},
        {"1048576 x 1048576 x 1 wraps to 0", 1048576, 1048576, 1, 64, PLIX_READ_TOO_LARGE},
        {"65537 x 16384 x 32 wraps to 64 KiB", 65537, 16384, 32, 65536, PLIX_READ_TOO_LARGE},
        {"20000 x 20000 x 24 in a small file", 20000, 20000, 24, 64, PLIX_READ_SHORT},
        {"16 x 4 x 24 one row short", 16, 4, 24, 48 * 3, PLIX_READ_SHORT},
        {"16 x 4 x 24 whole", 16, 4, 24, 48 * 4, PLIX_READ_OK},
    };
    auto dir = zem::testing::TestEnvironment::TempFolder();
    for (const Case& c : cases) {
        std::string file = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(c.width)) +
                           Le32(uint32_t(c.height)) + Le16(1) + Le16(c.bits) + Le32(0) + Le32(0) + Le32(0) +
                           Le32(0) + Le32(0) + Le32(0) + std::string(c.pixelBytes, '\x11');
        CPlix plix(nullptr);
        DibPtr dib(plix.ReadDibFile(zem::testing::WriteFile(dir / "sized.bmp", file).c_str()));
        EXPECT_EQ(plix.LastReadResult(), c.result) << c.what;
        if (c.result == PLIX_READ_OK) {
            ASSERT_TRUE(dib) << c.what;
            EXPECT_EQ(H(dib)->biSizeImage, uint32_t(c.pixelBytes)) << c.what;
            EXPECT_TRUE(plix.LastReadError().empty());
            continue;
        }
        EXPECT_FALSE(dib) << c.what;
        EXPECT_FALSE(plix.LastReadError().empty()) << c.what;
        if (c.result == PLIX_READ_TOO_LARGE) {
            EXPECT_NE(plix.LastReadError().find(std::to_string(c.width) + " x " + std::to_string(c.height)),
                      std::string::npos)
                << plix.LastReadError();
        }
    }
}

}  // namespace
