/*
 * Builds small bitmap files byte by byte in memory and checks what CDib makes of them. BitmapFile
 * supplies most of the input, so a test can state a header field that disagrees with the pixels
 * behind it. The bytes go through a stream or a block of memory into a CDib, whose sizes, tables
 * and bits are then compared with what went in. An attached block starts at the information
 * header, so the 14 bytes of the file header are left out there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "imaging/decoders/Dib.h"

namespace {
// A bitmap file by hand: file header, information header of the given size, colour table and bits.
std::string BitmapFile(int headerSize, int width, int height, int bits, int entries, uint32_t sizeImage,
                       const std::string& pixels) {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s += static_cast<char>(v);
        s += static_cast<char>(v >> 8);
    };
    std::string f = "BM";
    u32(f, 0);
    u32(f, 0);
    // Where the bits start: with a 40-byte header and 2 colours this is 14 + 40 + 8 = 62.
    u32(f, static_cast<uint32_t>(14 + headerSize + 4 * entries));
    std::string h;
    u32(h, static_cast<uint32_t>(headerSize));
    u32(h, static_cast<uint32_t>(width));
    u32(h, static_cast<uint32_t>(height));
    u16(h, 1);
    u16(h, static_cast<uint16_t>(bits));
    u32(h, 0);
    u32(h, sizeImage);
    u32(h, 2835);
    u32(h, 2835);
    u32(h, 0);
    u32(h, 0);
    // The fields above come to 40 bytes, so a header size of 12 cuts them off after the height,
    // while 40 keeps them whole.
    h.resize(static_cast<size_t>(headerSize), '\0');
    f += h;
    // Entries are stored blue, green, red, zero. Entry 1 is 1, 1, 254, 0 and is expected back as
    // Rgb{254, 1, 1}.
    for (int i = 0; i < entries; ++i) f += std::string{char(i), char(i), char(255 - i), 0};
    return f + pixels;
}
}  // namespace

TEST(Dib, ReadsA1BitFileWithComputedRowsAndWritesItBackTheSame) {
    // 33 pixels of 1 bit need 5 bytes, padded to 8.
    const std::string pixels(8 * 3, '\x5a');
    // The header states an image size of 0, so the 24 bytes expected below must come from 3 rows
    // of 8.
    const std::string file = BitmapFile(40, 33, 3, 1, 2, 0, pixels);
    std::istringstream in(file);
    CDib dib;
    ASSERT_TRUE(dib.ReadBitmapFile(in)) << dib.GetLastError();
    EXPECT_EQ(dib.GetRowBytes(), 8);
    EXPECT_EQ(dib.GetImageSize(), 24u);
    EXPECT_EQ(dib.GetColorTableEntries(), 2);
    ASSERT_EQ(dib.GetPalette().size(), 2u);
    EXPECT_EQ(dib.GetPalette()[1], (CDib::Rgb{254, 1, 1}));

    std::ostringstream out;
    ASSERT_TRUE(dib.WriteBitmapFile(out));
    const std::string written = out.str();
    EXPECT_EQ(written.substr(2, 4), std::string(4, '\0'));  // the file size field
    EXPECT_EQ(written.substr(6), file.substr(6));
    std::istringstream again(written);
    CDib back;
    ASSERT_TRUE(back.ReadBitmapFile(again));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetBits()), back.GetImageSize()), pixels);
}

TEST(Dib, RefusesWhatIsNoWindowsBitmap) {
    // Rows of 4 pixels at 24 bits take 12 bytes, so 4 rows need 48 and the case with 47 is one
    // byte short.
    const std::string cases[] = {
        BitmapFile(12, 4, 4, 24, 0, 0, std::string(48, '\0')),  // the older header
        "PK" + BitmapFile(40, 4, 4, 24, 0, 0, std::string(48, '\0')).substr(2),
        BitmapFile(40, 4, 4, 24, 0, 0, std::string(47, '\0')),          // bits cut short
        BitmapFile(40, 20000, 20000, 24, 0, 0, std::string(64, '\0')),  // 1.2 GB of rows promised
        "BM\0\0",
    };
    for (const std::string& file : cases) {
        std::istringstream in(file);
        CDib dib;
        EXPECT_FALSE(dib.ReadBitmapFile(in));
        EXPECT_EQ(dib.GetLastError(), "Read error");
        EXPECT_TRUE(dib.IsEmpty());
    }
    CDib missing;
    EXPECT_FALSE(missing.ReadBitmapFile(std::string("/nonexistent/OEMLOGO.bmp")));
}

TEST(Dib, TrueColourHasNoColourTableButAHalftonePalette) {
    CDib dib(5, 2, 24);
    EXPECT_EQ(dib.GetColorTableEntries(), 0);
    // 5 pixels take 15 bytes, padded to 16. The size is already there although AllocateBits has
    // not been called.
    EXPECT_EQ(dib.GetImageSize(), 2u * 16u);
    EXPECT_FALSE(dib.MakePalette());
    EXPECT_TRUE(dib.MakeHalftonePalette());
    EXPECT_EQ(dib.GetPalette().size(), 216u);

    CDib indexed(4, 4, 8);
    EXPECT_EQ(indexed.GetColorTableEntries(), 256);
    EXPECT_FALSE(indexed.MakeHalftonePalette());
    EXPECT_TRUE(indexed.MakePalette());
}

TEST(Dib, SavingToAPathReplacesTheFileOnlyWhenTheWriteWorks) {
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::string path = dir + "/dib-test.bmp";
    CDib dib(3, 3, 8);
    ASSERT_TRUE(dib.AllocateBits());
    dib.SetColorTableEntry(7, {1, 2, 3});
    dib.GetBitsForWriting()[0] = 7;
    ASSERT_TRUE(dib.WriteBitmapFile(path));
    CDib back;
    ASSERT_TRUE(back.ReadBitmapFile(path));
    EXPECT_EQ(back.GetColorTable()[7], (CDib::Rgb{1, 2, 3}));
    EXPECT_EQ(back.GetBits()[0], 7);

    // An empty bitmap cannot be written, and the attempt has to leave the file saved above
    // readable.
    CDib empty;
    EXPECT_FALSE(empty.WriteBitmapFile(path));
    EXPECT_EQ(empty.GetLastError(), "write error");
    CDib still;
    EXPECT_TRUE(still.ReadBitmapFile(path));
}

TEST(Dib, AttachedMemoryIsCheckedAndItsBitsFollowTheTable) {
    const std::string file = BitmapFile(40, 2, 2, 8, 256, 0, std::string(8, '\x09'));
    std::vector<uint8_t> block(file.begin() + 14, file.end());
    CDib dib;
    ASSERT_TRUE(dib.AttachMemory(block.data(), block.size(), false));
    // Equal addresses show that the bits are used in place, not copied. The header's 40 bytes and
    // 256 entries of 4 bytes come first.
    EXPECT_EQ(dib.GetBits(), block.data() + 40 + 1024);
    EXPECT_EQ(dib.GetBits()[0], 9);
    // Rows of 2 bytes are padded to 4, so 2 rows need all 8 bytes and a block one byte shorter is
    // refused.
    EXPECT_FALSE(dib.AttachMemory(block.data(), block.size() - 1, false));
    EXPECT_EQ(dib.GetLastError(), "AttachMemory error");
}

// An uncompressed header that states fewer image bytes than its rows take, or a size that only fits in 32
// bits by wrapping, never lets the rows be read past the memory given.
TEST(Dib, ImageSizesAreTheRowsTheHeaderDeclaresInSixtyFourBits) {
    struct {
        const char* what;
        int width, height, bits;
        uint32_t sizeImage;
        size_t pixelBytes;
        bool attached;
        // Compared only when the block is attached, so the 0 of the refused cases is not looked
        // at.
        size_t imageSize;
    } const cases[] = {
        {"stated 4 for 100 rows of 100", 100, 100, 8, 4, 4, false, 0},
        {"stated 4 with every row there", 100, 100, 8, 4, 10000, true, 10000},
        {"65536 x 65536 wraps to 0", 65536, 65536, 8, 0, 64, false, 0},
        {"stated larger than the rows", 4, 4, 8, 64, 64, true, 64},
    };
    for (const auto& c : cases) {
        const std::string file =
            BitmapFile(40, c.width, c.height, c.bits, 256, c.sizeImage, std::string(c.pixelBytes, '\x01'));
        // Passed with true and not deleted here, whereas the block passed with false in the test
        // above stays with its vector.
        auto* block = new uint8_t[file.size() - 14];
        std::memcpy(block, file.data() + 14, file.size() - 14);
        CDib dib;
        EXPECT_EQ(dib.AttachMemory(block, file.size() - 14, true), c.attached) << c.what;
        if (c.attached) {
            EXPECT_EQ(dib.GetImageSize(), c.imageSize) << c.what;
        }
    }
}
