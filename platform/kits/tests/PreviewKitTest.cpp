/*
 * Checks four operations on black and white images: shrinking by counting black pixels per block,
 * loading one page of a TIFF, writing a multi-page Group 4 file, and copying a file over another.
 * The reduction is compared with a slow pixel-by-pixel count kept here as the reference. Loading
 * and writing are checked against files handled through libtiff. The writer must be opened with
 * its page count, given that many pages and then committed; short of that, or when a copy fails,
 * the target must stay as it was.
 */
#include "platform/kits/PreviewKit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <filesystem>
#include <random>

#include "KitFixtures.h"
#include "platform/kits/ImageKit.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

// Creation is checked with EXPECT, because gtest's ASSERT macros cannot be used in a function that
// returns a value. The tests count on a new image being all white.
CKitBilevelImage Image(int w, int h) {
    CKitBilevelImage image;
    EXPECT_EQ(image.Create(w, h), KIT_SUCCESS);
    return image;
}

// Black pixels by a plain count, for checking the byte-wise one.
CKitBilevelImage Naive(const CKitBilevelImage& s, int f, int t) {
    // Sizes round half up: 100 pixels by factor 8 are 12.5, so the result is 13 wide.
    CKitBilevelImage out = Image(int(double(s.GetWidth()) / f + 0.5), int(double(s.GetHeight()) / f + 0.5));
    // The percentage becomes a pixel count, rounded: factor 8 at 50 gives 32 of 64, factor 3 at 33
    // gives 2.97 and so 3 of 9.
    int needed = int(double(f) * f * t * 0.01 + 0.5);
    // With a threshold of 0, or one that rounds to 0, a block still needs one black pixel;
    // otherwise empty blocks would turn black.
    if (needed == 0) needed = 1;
    // Integer division visits only complete blocks. For 100 by 8 that is 0 to 11, so column 12,
    // which exists only through rounding, is never set.
    for (int by = 0; by < s.GetHeight() / f; ++by)
        for (int bx = 0; bx < s.GetWidth() / f; ++bx) {
            int n = 0;
            for (int y = 0; y < f; ++y)
                for (int x = 0; x < f; ++x) n += s.IsBlack(bx * f + x, by * f + y);
            if (n >= needed) out.SetBlack(bx, by);
        }
    return out;
}

// Sizes are compared first, so every position asked for below exists in both images.
bool SamePixels(const CKitBilevelImage& a, const CKitBilevelImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.IsBlack(x, y) != b.IsBlack(x, y)) return false;
    return true;
}

TEST(PreviewKitReduction, HundredSquareByEightAtFifty) {
    CKitBilevelImage source = Image(100, 100);
    // i % 8 and i / 8 fill a block row by row, so 32 pixels are its first four rows. One pixel
    // fewer in the next block tests the threshold from below.
    for (int i = 0; i < 32; ++i) source.SetBlack(i % 8, i / 8);      // block (0, 0): 32 black, the threshold
    for (int i = 0; i < 31; ++i) source.SetBlack(8 + i % 8, i / 8);  // block (1, 0): 31 black
    for (int y = 88; y < 100; ++y)                                   // block (11, 11) and the cut edge
        for (int x = 88; x < 100; ++x) source.SetBlack(x, y);
    CKitBilevelImage out;
    ASSERT_EQ(KitReduceByBlockCount(source, 8, 50, out), KIT_SUCCESS);
    EXPECT_EQ(out.GetWidth(), 13);
    EXPECT_EQ(out.GetHeight(), 13);
    EXPECT_TRUE(out.IsBlack(0, 0));
    EXPECT_FALSE(out.IsBlack(1, 0));
    EXPECT_TRUE(out.IsBlack(11, 11));
    // Pixels 96 to 99 are black in the source, but they form only half a block, so they must not
    // show up in the last row and column.
    for (int i = 0; i < 13; ++i) {
        EXPECT_FALSE(out.IsBlack(12, i)) << i;  // what rounding adds stays white
        EXPECT_FALSE(out.IsBlack(i, 12)) << i;
    }
}

TEST(PreviewKitReduction, AgreesWithANaiveCount) {
    // A fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Factors 4, 8 and 16 line up with byte boundaries while 3, 5, 7 and 25 do not, and widths
    // such as 1003 or 70 end inside a byte. Thresholds 0 and 100 are the two ends of the allowed
    // range.
    const struct {
        int w, h, f, t;
    } cases[] = {
        {100, 100, 8, 50},  {101, 37, 3, 33},  {64, 64, 1, 100},  {64, 64, 1, 0},
        {90, 45, 5, 0},     {77, 91, 7, 100},  {129, 66, 16, 12}, {33, 19, 2, 75},
        {200, 120, 25, 25}, {1003, 41, 8, 50}, {64, 16, 8, 0},    {136, 24, 8, 100},
        {1003, 41, 4, 50},  {64, 16, 4, 0},    {136, 24, 4, 100}, {70, 9, 4, 12},
    };
    for (const auto& c : cases) {
        CKitBilevelImage source = Image(c.w, c.h);
        // The image is made of patches of 9 x 7 pixels whose chance of black is 0, 33, 66 or 99
        // percent, so blocks land on both sides of the thresholds. Even noise would give nearly
        // the same count everywhere.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (rng() % 100 < unsigned((x / 9 + y / 7) % 4 * 33)) source.SetBlack(x, y);
        CKitBilevelImage out;
        ASSERT_EQ(KitReduceByBlockCount(source, c.f, c.t, out), KIT_SUCCESS);
        EXPECT_TRUE(SamePixels(out, Naive(source, c.f, c.t)))
            << c.w << "x" << c.h << " f" << c.f << " t" << c.t;
        if (c.f == 1) {
            EXPECT_TRUE(SamePixels(out, source));  // factor 1 copies bit for bit
        }
    }
}

TEST(PreviewKitReduction, RefusesWhatCannotBeReduced) {
    CKitBilevelImage source = Image(10, 10), out;
    EXPECT_EQ(KitReduceByBlockCount(source, 0, 50, out), KIT_ERR_BAD_PARAMETER);
    EXPECT_EQ(KitReduceByBlockCount(source, 8, -1, out), KIT_ERR_BAD_PARAMETER);
    EXPECT_EQ(KitReduceByBlockCount(source, 8, 101, out), KIT_ERR_BAD_PARAMETER);
    // 10 / 21 + 0.5 is still below 1 and truncates to 0, whereas 10 / 20 + 0.5 is exactly 1.
    EXPECT_EQ(KitReduceByBlockCount(source, 21, 50, out), KIT_ERR_BAD_PARAMETER);  // no pixel left
    EXPECT_EQ(KitReduceByBlockCount(source, 20, 50, out), KIT_SUCCESS);            // 0.5 rounds up to one
    EXPECT_EQ(out.GetWidth(), 1);
}

TEST(PreviewKitLoad, OneBitPagesWhateverTheirCodingAndPhotometric) {
    // The widths 37 and 20 are not multiples of 8, so each row ends in a partly used byte.
    kitfix::BilevelPage a = kitfix::BilevelPage::Blank(37, 21), b = kitfix::BilevelPage::Blank(20, 9);
    a.Set(0, 0);
    a.Set(36, 20);
    a.Set(17, 3);
    b.Set(5, 5);
    for (int compression :
         {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3, COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        const fs::path file = TestEnvironment::TempFolder() / "page.tif";
        kitfix::WriteBilevelTiff(file, {a, b}, compression, 300);
        CKitBilevelImage image;
        ASSERT_EQ(KitLoadBilevelPage(file.string(), 1, image), KIT_SUCCESS) << compression;
        EXPECT_EQ(image.GetWidth(), 37);
        EXPECT_EQ(image.GetXResolution(), 300);
        // Counting the whole page finds stray pixels as well as lost ones; exactly the three set
        // above may be black.
        int black = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) black += image.IsBlack(x, y);
        EXPECT_EQ(black, 3);
        EXPECT_TRUE(image.IsBlack(36, 20));
        // Byte 4 holds pixels 32 to 39, and the width ends at 37, so the three lowest bits are
        // padding.
        EXPECT_EQ(image.Row(0)[4] & 0x07, 0);  // the padding past the width is white
        // The same image object is loaded again, so it has to take on the smaller size of page 2.
        // Pages count from 1 here.
        ASSERT_EQ(KitLoadBilevelPage(file.string(), 2, image), KIT_SUCCESS);
        EXPECT_EQ(image.GetWidth(), 20);
        EXPECT_TRUE(image.IsBlack(5, 5));
        EXPECT_EQ(KitLoadBilevelPage(file.string(), 3, image), KIT_ERR_PAGE_NOT_FOUND);
    }
    // A minimum-is-black page: set bits are white.
    const fs::path inverse = TestEnvironment::TempFolder() / "inverse.tif";
    {
        TIFF* t = TIFFOpen(inverse.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // 0x7F has only its first bit clear, which in this photometric means one black pixel at
        // the left. In memory a set bit is black, so the loader has to invert the row to 0x80.
        std::uint8_t row = 0x7F;
        TIFFWriteScanline(t, &row, 0, 0);
        // Closing writes the TIFF directory, so the file can be loaded only after this.
        TIFFClose(t);
    }
    CKitBilevelImage image;
    ASSERT_EQ(KitLoadBilevelPage(inverse.string(), 1, image), KIT_SUCCESS);
    EXPECT_EQ(image.Row(0)[0], 0x80);
    // A colour page is refused as a wrong format; it is not reduced to black and white.
    kitfix::WriteRgbTiff(TestEnvironment::TempFolder() / "rgb.tif", 4, 4, 0, [](int, int) { return 0u; });
    EXPECT_EQ(KitLoadBilevelPage((TestEnvironment::TempFolder() / "rgb.tif").string(), 1, image),
              KIT_ERR_FILE_FORMAT);
    EXPECT_EQ(KitLoadBilevelPage((TestEnvironment::TempFolder() / "none.tif").string(), 1, image),
              KIT_ERR_FILE_NOT_FOUND);
}

TEST(PreviewKitWriter, PagesInOrderAsGroupFourReadByLibtiff) {
    const fs::path file = TestEnvironment::TempFolder() / "Apv.gp4";
    CKitBilevelImage one = Image(30, 10), two = Image(9, 40);
    one.SetBlack(29, 9);
    // Different values across and down would reveal swapped or merged resolutions.
    one.SetResolution(50, 25);
    two.SetBlack(0, 39);
    CKitPreviewWriter writer;
    ASSERT_EQ(writer.Open(file.string(), 2), KIT_SUCCESS);
    ASSERT_EQ(writer.AddPage(one), KIT_SUCCESS);
    ASSERT_EQ(writer.AddPage(two), KIT_SUCCESS);
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
    kitfix::TiffPage page;
    // The fixture counts pages from 0, unlike KitLoadBilevelPage.
    ASSERT_TRUE(kitfix::ReadTiff(file, page, 0));
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(page.bitsPerSample, 1);
    EXPECT_EQ(page.width, 30);
    EXPECT_FLOAT_EQ(page.xres, 50);
    EXPECT_FLOAT_EQ(page.yres, 25);
    EXPECT_TRUE(page.Black(29, 9));
    EXPECT_FALSE(page.Black(28, 9));
    ASSERT_TRUE(kitfix::ReadTiff(file, page, 1));
    EXPECT_EQ(page.height, 40);
    EXPECT_TRUE(page.Black(0, 39));
    EXPECT_FALSE(kitfix::ReadTiff(file, page, 2));

    // A writer left without its pages leaves the file it would have replaced as it was.
    const auto before = fs::file_size(file);
    // The same writer is opened again after a commit, so no page count may be left over from the
    // first file.
    ASSERT_EQ(writer.Open(file.string(), 2), KIT_SUCCESS);
    ASSERT_EQ(writer.AddPage(one), KIT_SUCCESS);
    // Two pages were announced and one was added, so the commit has to fail.
    EXPECT_EQ(writer.Commit(), KIT_ERR_FILE_WRITE);
    EXPECT_EQ(fs::file_size(file), before);
    // The target must be the only file in the folder. The writer still exists at this point, so
    // the failed commit itself, not the destructor, must have removed any unfinished output.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    // Missing folders are not created for the caller.
    EXPECT_EQ(writer.Open((TestEnvironment::TempFolder() / "no/such/Apv.gp4").string(), 1),
              KIT_ERR_FILE_WRITE);
}

TEST(PreviewKitCopy, CopiesBytesAndReplacesTheTarget) {
    const fs::path from = TestEnvironment::TempFolder() / "photo.jpg",
                   to = TestEnvironment::TempFolder() / "photopv.gp4";
    // The explicit length keeps the bytes after the zero, where a plain literal would end. It must
    // not exceed the length of the literal.
    zem::testing::WriteFile(from, std::string("\xFF\xD8 not really a picture \0 with a zero", 34));
    zem::testing::WriteFile(to, "old");
    ASSERT_EQ(KitCopyFileAtomically(from.string(), to.string()), KIT_SUCCESS);
    EXPECT_EQ(zem::testing::ReadFile(to), zem::testing::ReadFile(from));
    EXPECT_EQ(KitCopyFileAtomically((TestEnvironment::TempFolder() / "none").string(), to.string()),
              KIT_ERR_FILE_NOT_FOUND);
    // The failed copy must neither empty nor delete the target, which still holds the first copy.
    EXPECT_EQ(zem::testing::ReadFile(to), zem::testing::ReadFile(from));
}

}  // namespace
