/*
 * Checks the kit's picture functions against files it did not make: fixtures come from libtiff,
 * Leptonica or tiffcp, and saved TIFFs are read back with libtiff or tiffinfo. Expected values are
 * worked out from the generators here, so a change to Quadrants, WriteLeptonica or Sheet moves the
 * numbers in the tests. The tests go from header data through packed DIBs and CKitBitmap to
 * rotating and saving whole files. Rows run from the top in CKitBitmap and from the bottom in a
 * DIB, while pages count from 1. Failures are checked by exact code, and where a file already
 * exists its bytes must survive.
 */
#include "platform/kits/ImageKit.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <filesystem>

#include "KitFixtures.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

// The names lie flat in one folder, so two fixtures of one test need different names. The test
// that counts files after a save also needs this folder to hold nothing else.
fs::path Tmp(const char* name) {
    return TestEnvironment::TempFolder() / name;
}

// The corners have four different colours, so a flip, a turn or a swap of red and blue shows in a
// single pixel. It is passed as a plain function pointer to WriteRgbTiff, so it can't carry
// captured state.
std::uint32_t Quadrants(int x, int y) {
    // red top-left, green top-right, blue bottom-left, white bottom-right of a 8 x 6 picture
    if (y < 3) return x < 4 ? 0xFF0000 : 0x00FF00;
    return x < 4 ? 0x0000FF : 0xFFFFFF;
}

// A picture written by Leptonica: 32-bit colour (or 8-bit grey) with a resolution.
fs::path WriteLeptonica(const char* name, int format, int depth, int dpi) {
    // Expected values follow from these formulas. In colour, (0, 0) is 200, 20, 30 and (9, 6) is
    // 10, 20, 240; in grey a pixel is 20 times its column, at most 180 in column 9, which still
    // fits 8 bits.
    PIX* pix = pixCreate(10, 7, depth);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            if (depth == 32)
                pixSetRGBPixel(pix, x, y, x < 5 ? 200 : 10, 20, y < 3 ? 30 : 240);
            else
                pixSetPixel(pix, x, y, static_cast<l_uint32>(x * 20));
        }
    // A dpi of 0 is Leptonica's value for an unknown resolution, which the BMP case expects to
    // read back as 0.
    pixSetResolution(pix, dpi, dpi);
    fs::path path = Tmp(name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't be
    // used in a function that returns a path.
    EXPECT_EQ(pixWrite(path.c_str(), pix, format), 0);
    pixDestroy(&pix);
    return path;
}

// Keeps a reference to the caller's vector, so the vector must outlive it. The tests build it with
// an empty info and fill that through KitReadDibInfo; At gives no usable address before then.
struct DibPixel {
    const std::vector<std::uint8_t>& dib;
    KitDibInfo info;
    // Pixel (x, y) counted from the top, as blue-green-red or a palette index.
    const std::uint8_t* At(int x, int y) const {
        // Turns a row counted from the top into one counted from the bottom. For the 8 x 6 colour
        // picture with stride 24, At(7, 0) is headerSize + 24 * 5 + 21. The header size has to
        // include the colour table, and the depth must be 8 bits or more, as 1 / 8 would give a
        // step of 0.
        return dib.data() + info.headerSize + info.stride * (info.height - 1 - y) +
               x * (info.bitsPerPixel / 8);
    }
};

}  // namespace

TEST(ImageKitFileInfo, ReportsSizeDepthResolutionAndFormat) {
    auto g4 = Tmp("g4.tif");
    // Three different page sizes show that the page number picks the directory that is measured,
    // while the page count stays 3 whichever page is asked for.
    kitfix::WriteBilevelTiff(g4,
                             {kitfix::BilevelPage::Blank(40, 30), kitfix::BilevelPage::Blank(24, 16),
                              kitfix::BilevelPage::Blank(8, 8)},
                             COMPRESSION_CCITTFAX4, 200);
    auto packbits = Tmp("pb.tif");
    // With dpi 0 no resolution tag is written, and the expected value is 0 rather than a default.
    // The width of 33 leaves a last byte with one used bit.
    kitfix::WriteBilevelTiff(packbits, {kitfix::BilevelPage::Blank(33, 9)}, COMPRESSION_PACKBITS, 0);
    auto rgb = Tmp("rgb.tif");
    kitfix::WriteRgbTiff(rgb, 8, 6, 150, Quadrants);
    auto png = WriteLeptonica("grey.png", IFF_PNG, 8, 96);
    auto jpeg = WriteLeptonica("colour.jpg", IFF_JFIF_JPEG, 32, 72);
    auto bmp = WriteLeptonica("colour.bmp", IFF_BMP, 32, 0);

    // Only the Group 4 file is expected as KIT_FORMAT_TIFF_G4; PackBits and LZW files both count
    // as KIT_FORMAT_TIFF. The colour pictures made at depth 32 are reported as 24 bits.
    struct Case {
        fs::path path;
        int page, format, width, height, bpp, dpi, pages;
    } cases[] = {
        {g4, 1, KIT_FORMAT_TIFF_G4, 40, 30, 1, 200, 3}, {g4, 2, KIT_FORMAT_TIFF_G4, 24, 16, 1, 200, 3},
        {packbits, 1, KIT_FORMAT_TIFF, 33, 9, 1, 0, 1}, {rgb, 1, KIT_FORMAT_TIFF, 8, 6, 24, 150, 1},
        {png, 1, KIT_FORMAT_PNG, 10, 7, 8, 96, 1},      {jpeg, 1, KIT_FORMAT_JPEG, 10, 7, 24, 72, 1},
        {bmp, 1, KIT_FORMAT_BMP, 10, 7, 24, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string() + " page " + std::to_string(c.page));
        // Declared inside the loop so that no field can pass on a value left by the case before.
        KitFileInfo info;
        ASSERT_EQ(KitGetFileInfo(c.path, info, c.page), KIT_SUCCESS);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bitsPerPixel, c.bpp);
        EXPECT_EQ(info.xResolution, c.dpi);
        EXPECT_EQ(info.pageCount, c.pages);
    }
}

TEST(ImageKitFileInfo, FailuresAreNegativeCodes) {
    auto g4 = Tmp("two.tif");
    kitfix::WriteBilevelTiff(g4, {kitfix::BilevelPage::Blank(8, 8), kitfix::BilevelPage::Blank(8, 8)},
                             COMPRESSION_CCITTFAX4, 300);
    // Starts like a little-endian TIFF but leads to no directory, so a check of the first bytes
    // alone would not be enough to refuse it.
    auto junk = zem::testing::WriteFile(Tmp("junk.tif"), "II*\0garbage that is no directory");
    auto text = zem::testing::WriteFile(Tmp("notes.txt"), "just some words");
    KitFileInfo info;
    EXPECT_EQ(KitGetFileInfo(Tmp("missing.tif"), info), KIT_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(KitGetFileInfo(junk, info), KIT_ERR_FILE_FORMAT);
    EXPECT_EQ(KitGetFileInfo(text, info), KIT_ERR_FILE_FORMAT);
    // One past the end of a readable two-page file: this must differ from a format error.
    EXPECT_EQ(KitGetFileInfo(g4, info, 3), KIT_ERR_PAGE_NOT_FOUND);
    // A header claiming 100000 x 100000 pixels is refused before any pixel is decoded.
    auto huge = Tmp("huge.tif");
    TIFF* tif = TIFFOpen(huge.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100000);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // One row to a strip lets the file be closed after a single scanline, so it stays small while
    // its header claims 100000 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    // One row is 100000 * 3 = 300000 bytes, so the whole raster would be 30,000,000,000 bytes,
    // more than a 32-bit size can hold.
    std::vector<std::uint8_t> row(300000, 0);
    TIFFWriteScanline(tif, row.data(), 0, 0);
    TIFFClose(tif);
    std::vector<std::uint8_t> dib;
    EXPECT_EQ(KitLoadPackedDib(huge, dib), KIT_ERR_NO_MEMORY);
    // KitLoadPackedDib does not touch info, so this looks at what the failed calls above left: no
    // width from the two-page file, although its header could be read.
    EXPECT_EQ(info.width, 0);
    EXPECT_STRNE(KitErrorText(KIT_ERR_FILE_FORMAT), KitErrorText(KIT_ERR_FILE_NOT_FOUND));
}

TEST(ImageKitPackedDib, ColourRasterIsBottomUpBlueGreenRed) {
    auto rgb = Tmp("rgb.tif");
    kitfix::WriteRgbTiff(rgb, 8, 6, 300, Quadrants);
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(KitLoadPackedDib(rgb, dib), KIT_SUCCESS);
    DibPixel px{dib, {}};
    // The reader is given the buffer's size as well, and At relies on the offsets it fills in.
    ASSERT_TRUE(KitReadDibInfo(dib.data(), dib.size(), px.info));
    EXPECT_EQ(px.info.width, 8);
    EXPECT_EQ(px.info.height, 6);
    EXPECT_EQ(px.info.bitsPerPixel, 24);
    // 8 pixels * 3 bytes = 24, already a multiple of 4, so these rows have no padding.
    EXPECT_EQ(px.info.stride, 24u);
    // A DIB header holds pixels per metre: 300 / 0.0254 = 11811.02, stored as a whole number.
    EXPECT_EQ(px.info.xPelsPerMeter, 11811);  // 300 dpi
    // The first row in memory is the bottom of the picture.
    EXPECT_EQ(dib[px.info.headerSize + 0], 0xFF);  // blue, bottom-left
    // Red is 0xFF0000, which lies in memory as 0, 0, 0xFF because blue comes first.
    const std::uint8_t* topLeft = px.At(0, 0);
    EXPECT_EQ(topLeft[0], 0);
    EXPECT_EQ(topLeft[1], 0);
    EXPECT_EQ(topLeft[2], 0xFF);
    const std::uint8_t* topRight = px.At(7, 0);
    EXPECT_EQ(topRight[1], 0xFF);
    EXPECT_EQ(topRight[2], 0);
}

TEST(ImageKitPackedDib, FewerThan24BitsBecomeEightBits) {
    auto bilevel = Tmp("one.tif");
    // A row of 12 pixels takes 2 bytes with 4 unused bits. The marks are at the first pixel and at
    // the last one, bit 0x10 of the second byte, so lost or surplus columns would show.
    auto page = kitfix::BilevelPage::Blank(12, 4);
    page.Set(0, 0);
    page.Set(11, 3);
    kitfix::WriteBilevelTiff(bilevel, {page}, COMPRESSION_CCITTFAX4, 200);
    auto png = WriteLeptonica("grey.png", IFF_PNG, 8, 96);

    std::vector<std::uint8_t> dib;
    // KitLoadPackedDib widens one-bit pages to 8 bits, whereas CKitBitmap::Load keeps them at one
    // bit unless asked for KIT_DEPTH_BYTES.
    ASSERT_EQ(KitLoadPackedDib(bilevel, dib), KIT_SUCCESS);
    DibPixel one{dib, {}};
    ASSERT_TRUE(KitReadDibInfo(dib.data(), dib.size(), one.info));
    EXPECT_EQ(one.info.bitsPerPixel, 8);
    EXPECT_EQ(one.info.colorsUsed, 256);
    EXPECT_EQ(one.info.stride, 12u);
    EXPECT_EQ(*one.At(0, 0), 0);  // black is grey 0
    EXPECT_EQ(*one.At(1, 0), 255);
    EXPECT_EQ(*one.At(11, 3), 0);

    std::vector<std::uint8_t> grey;
    ASSERT_EQ(KitLoadPackedDib(png, grey), KIT_SUCCESS);
    DibPixel g{grey, {}};
    ASSERT_TRUE(KitReadDibInfo(grey.data(), grey.size(), g.info));
    EXPECT_EQ(g.info.bitsPerPixel, 8);
    EXPECT_EQ(g.info.stride, 12u);  // 10 pixels padded to 4 bytes
    // Column 3 gives 3 * 20 = 60 in the top row and column 9 gives 180 in the bottom row, so both
    // ends of the raster are checked for a wrong stride or row order.
    EXPECT_EQ(*g.At(3, 0), 60);
    EXPECT_EQ(*g.At(9, 6), 180);
    // 96 / 0.0254 = 3779.53, so this value also shows that the conversion rounds to the nearest
    // number instead of cutting off.
    EXPECT_EQ(g.info.xPelsPerMeter, 3780);  // 96 dpi
}

TEST(ImageKitPackedDib, BrokenDibHeadersAreRefused) {
    CKitBitmap bitmap;
    // Five colour pixels are 15 bytes, padded to 16, so the three rows need 48 bytes and one byte
    // less must be refused.
    ASSERT_EQ(bitmap.Create(5, 3, 24), KIT_SUCCESS);
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(bitmap.ToPackedDib(dib), KIT_SUCCESS);
    KitDibInfo info;
    EXPECT_TRUE(KitReadDibInfo(dib.data(), dib.size(), info));
    EXPECT_FALSE(KitReadDibInfo(dib.data(), dib.size() - 1, info));  // rows cut short
    auto huge = dib;
    // The height is a little-endian number at offset 8. Setting its two low bytes turns 3 into
    // 65535, still positive, so the refusal has to come from comparing 65535 * 16 bytes with the
    // buffer's size.
    huge[8] = 0xFF;
    huge[9] = 0xFF;  // height beyond the data
    EXPECT_FALSE(KitReadDibInfo(huge.data(), huge.size(), info));
    CKitBitmap back;
    // The bitmap has to refuse the same header with an error code before it copies rows that are
    // not there.
    EXPECT_EQ(back.FromPackedDib(huge.data(), huge.size()), KIT_ERR_FILE_FORMAT);
}

TEST(ImageKitBitmap, PackedDibRoundTripAndOneBitSource) {
    // A one-bit DIB with a two-entry palette: black index 0, white index 1.
    std::vector<std::uint8_t> dib(40 + 8 + 4 * 2, 0);
    dib[0] = 40;
    dib[4] = 9;                          // width
    dib[8] = 2;                          // height
    dib[12] = 1;                         // planes
    dib[14] = 1;                         // bits
    dib[32] = 2;                         // colours used
    dib[44] = dib[45] = dib[46] = 0xFF;  // entry 1 white
    dib[48] = 0x7F;                      // bottom row: pixel 0 black, rest white
    dib[52] = 0xFF;
    dib[53] = 0x80;  // top row: all white
    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.FromPackedDib(dib.data(), dib.size()), KIT_SUCCESS);
    // A one-bit DIB is taken in as 8 bits, its pixels looked up in the palette.
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 8);
    // The DIB's first stored row is the bottom one, so the black pixel appears at y = 1.
    EXPECT_EQ(bitmap.GetPixelColor(0, 1), 0u);
    EXPECT_EQ(bitmap.GetPixelColor(1, 1), 0xFFFFFFu);
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), 0xFFFFFFu);

    std::vector<std::uint8_t> again;
    // Writing out and reading in again must keep all 18 pixels; a row flip made in just one
    // direction would show in the black pixel.
    ASSERT_EQ(bitmap.ToPackedDib(again), KIT_SUCCESS);
    CKitBitmap copy;
    ASSERT_EQ(copy.FromPackedDib(again.data(), again.size()), KIT_SUCCESS);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(copy.GetPixelColor(x, y), bitmap.GetPixelColor(x, y));
}

TEST(ImageKitBitmap, LoadsPicturesHeldInMemory) {
    auto png = WriteLeptonica("sig.png", IFF_PNG, 32, 0);
    // The encoded file is held as raw bytes, and LoadMemory gets no file name, so the format has
    // to be found from the content.
    std::string bytes = zem::testing::ReadFile(png);
    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.LoadMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              KIT_SUCCESS);
    EXPECT_EQ(bitmap.GetWidth(), 10);
    EXPECT_EQ(bitmap.GetHeight(), 7);
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), 0xC8141Eu);  // 200, 20, 30
    // Column 9 has red 10 and row 6 has blue 240: 0x0A, 0x14, 0xF0. Together with the first corner
    // this covers both branches of each formula in WriteLeptonica.
    EXPECT_EQ(bitmap.GetPixelColor(9, 6), 0x0A14F0u);
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(bitmap.LoadMemory(junk, sizeof junk), KIT_ERR_FILE_FORMAT);
}

TEST(ImageKitBitmap, CopyRectClipsAndResizeAverages) {
    CKitBitmap page;
    // Create has to give white pixels: the test blackens even columns and expects the untouched
    // ones to be 0xFF.
    ASSERT_EQ(page.Create(8, 8, 24), KIT_SUCCESS);
    // Black columns 0, 2, 4, 6: every 2 x 2 block is half black.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; x += 2) std::fill_n(page.Row(y) + 3 * x, 3, 0);
    page.Row(7)[3 * 7] = 0x11;  // a mark in the bottom-right corner (blue byte)

    CKitBitmap corner;
    // The rectangle reaches to 16 in an 8 x 8 picture and is cut to columns and rows 6 and 7. The
    // piece's (1, 1) is therefore the page's (7, 7), where only the blue byte was changed.
    ASSERT_EQ(page.CopyRect(6, 6, 10, 10, corner), KIT_SUCCESS);
    EXPECT_EQ(corner.GetWidth(), 2);
    EXPECT_EQ(corner.GetHeight(), 2);
    EXPECT_EQ(corner.GetPixelColor(1, 1), 0xFFFF11u);
    // Column 8 is just past the last one, so nothing is left after clipping, and that is an error
    // rather than an empty bitmap.
    EXPECT_EQ(page.CopyRect(8, 0, 2, 2, corner), KIT_ERR_BAD_PARAMETER);

    CKitBitmap small;
    ASSERT_EQ(small.Create(4, 4, 8), KIT_SUCCESS);
    // The target's own size and depth decide the result. Each grey pixel averages a 2 x 2 block of
    // two black and two white pixels: 510 / 4 = 127.5, rounded up to 128, or 0x80. The pixels read
    // lie in row 0, away from the blue mark.
    ASSERT_EQ(page.ResizeInto(small), KIT_SUCCESS);
    EXPECT_EQ(small.GetPixelColor(0, 0), 0x808080u);
    EXPECT_EQ(small.GetPixelColor(3, 0), 0x808080u);

    // Width grows from 4 to 8 while height shrinks from 4 to 2. Column 7 copies source column 3,
    // and rows 0 and 1 average to the same 0x80.
    ASSERT_EQ(small.Resize(8, 2), KIT_SUCCESS);  // enlarging copies the covering pixel
    EXPECT_EQ(small.GetWidth(), 8);
    EXPECT_EQ(small.GetPixelColor(7, 0), 0x808080u);
}

TEST(ImageKitBitmap, SavesOnePageGroup4TiffReadByLibtiff) {
    CKitBitmap canvas;
    ASSERT_EQ(canvas.Create(50, 20, 24), KIT_SUCCESS);
    // A painter draws into the plain pixel buffer: a dark red bar in rows 5 to 9 from x = 10.
    for (int y = 5; y < 10; ++y)
        for (int x = 10; x < 50; ++x) {
            // The bytes of a pixel run blue, green, red, so offset 2 is red. At 0x60 with no green
            // or blue the bar is dark enough to become black in the one-bit file.
            canvas.Row(y)[3 * x + 2] = 0x60;
            canvas.Row(y)[3 * x + 1] = canvas.Row(y)[3 * x] = 0;
        }
    canvas.Row(0)[0] = canvas.Row(0)[1] = canvas.Row(0)[2] = 0xC0;  // light grey stays white
    // Two unequal values, so that an exchange of the horizontal and vertical resolution would be
    // noticed.
    canvas.SetXResolution(200);
    canvas.SetYResolution(100);
    // The target already exists with other content, so the save has to replace a file, not just
    // create one.
    auto path = zem::testing::WriteFile(Tmp("BlankPage.TIF"), "an older file");
    canvas.SetFileName(path);
    // Without an argument the path given to SetFileName is used.
    ASSERT_EQ(canvas.SaveG4Tiff(), KIT_SUCCESS);

    kitfix::TiffPage page;
    ASSERT_TRUE(kitfix::ReadTiff(path, page));
    EXPECT_EQ(page.width, 50);
    EXPECT_EQ(page.height, 20);
    EXPECT_EQ(page.bitsPerSample, 1);
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
    EXPECT_FLOAT_EQ(page.xres, 200);
    EXPECT_FLOAT_EQ(page.yres, 100);
    EXPECT_FALSE(page.Black(0, 0));
    // The next pixels test the bar's edges: column 9 is outside and 10 inside, row 9 is the last
    // one inside and 10 is outside. Column 49 is the last of the picture, beside the padding bits
    // of its row.
    EXPECT_FALSE(page.Black(9, 5));
    EXPECT_TRUE(page.Black(10, 5));
    EXPECT_TRUE(page.Black(49, 9));
    EXPECT_FALSE(page.Black(49, 10));
    KitFileInfo info;
    ASSERT_EQ(KitGetFileInfo(path, info), KIT_SUCCESS);
    EXPECT_EQ(info.format, KIT_FORMAT_TIFF_G4);
    EXPECT_EQ(info.pageCount, 1);
    // No temporary file is left beside it.
    int files = 0;
    // Hidden files are counted too, so a leftover whose name starts with a dot would raise the
    // number above 1.
    for (const auto& entry : fs::directory_iterator(path.parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(ImageKitBitmap, FailedSaveLeavesTheOldFile) {
    auto path = zem::testing::WriteFile(Tmp("keep.tif"), "the previous page");
    CKitBitmap empty;
    // With no pixels to save, the call must fail before it opens or empties the target.
    EXPECT_EQ(empty.SaveG4Tiff(path), KIT_ERR_NO_BITMAP);
    CKitBitmap canvas;
    ASSERT_EQ(canvas.Create(4, 4), KIT_SUCCESS);
    // The folder is missing, so the write itself fails; this has another code than the missing
    // bitmap.
    EXPECT_EQ(canvas.SaveG4Tiff((Tmp("no such folder") / "x.tif").string()), KIT_ERR_FILE_WRITE);
    EXPECT_EQ(zem::testing::ReadFile(path), "the previous page");
    EXPECT_EQ(canvas.Create(0, 4), KIT_ERR_BAD_PARAMETER);
    EXPECT_EQ(canvas.Create(4, 4, 16), KIT_ERR_BAD_PARAMETER);
}

TEST(ImageKitFiles, RotatesFilesInPlaceAndReadsPageNames) {
    auto one = Tmp("turn.tif");
    auto page = kitfix::BilevelPage::Blank(30, 10);
    page.Set(0, 0);  // top-left
    kitfix::WriteBilevelTiff(one, {page}, COMPRESSION_CCITTFAX4, 200);
    // Angles are in hundredths of a degree. A clockwise quarter turn moves (x, y) to (height - 1 -
    // y, x), so in this 30 x 10 page (0, 0) goes to (9, 0).
    ASSERT_EQ(KitRotateImageFile(one, 9000), KIT_SUCCESS);  // a quarter clockwise: top-left goes top-right
    kitfix::TiffPage turned;
    ASSERT_TRUE(kitfix::ReadTiff(one, turned));
    EXPECT_EQ(turned.width, 10);
    EXPECT_EQ(turned.height, 30);
    EXPECT_EQ(turned.compression, COMPRESSION_CCITTFAX4);
    EXPECT_TRUE(turned.Black(9, 0));
    EXPECT_FALSE(turned.Black(0, 0));

    auto rgb = Tmp("turn-rgb.tif");
    kitfix::WriteRgbTiff(rgb, 8, 6, 150, Quadrants);
    // A half turn moves (x, y) to (7 - x, 5 - y): the size stays, and opposite corners change
    // places.
    ASSERT_EQ(KitRotateImageFile(rgb, 18000), KIT_SUCCESS);
    CKitBitmap back;
    ASSERT_EQ(back.Load(rgb), KIT_SUCCESS);
    EXPECT_EQ(back.GetPixelColor(0, 0), 0xFFFFFFu);  // the white bottom-right quadrant is now top-left
    EXPECT_EQ(back.GetPixelColor(7, 5), 0xFF0000u);
    // 4500 is 45 degrees, which is no whole number of quarter turns.
    EXPECT_EQ(KitRotateImageFile(rgb, 4500), KIT_ERR_BAD_PARAMETER);
    auto two = Tmp("two.tif");
    kitfix::WriteBilevelTiff(two, {page, page}, COMPRESSION_CCITTFAX4, 200);
    std::string before = zem::testing::ReadFile(two);
    // KitRotateImageFile refuses a file of several pages and must leave its bytes alone; turning
    // one page of such a file is done through KitRewritePage.
    EXPECT_EQ(KitRotateImageFile(two, 9000), KIT_ERR_BAD_PARAMETER);
    EXPECT_EQ(zem::testing::ReadFile(two), before);

    TIFF* tif = TIFFOpen(Tmp("named.tif").c_str(), "w");
    // The second page gets no name tag at all, because the empty string skips the call that sets
    // it.
    for (const char* name : {"A-101 Floor plan", ""}) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        if (*name) TIFFSetField(tif, TIFFTAG_PAGENAME, name);
        std::uint8_t row = 0;
        TIFFWriteScanline(tif, &row, 0, 0);
        // Ends the page and starts an empty directory, which is why each round sets all tags
        // again.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    std::string name;
    EXPECT_TRUE(KitReadTiffPageName(Tmp("named.tif"), 1, name));
    EXPECT_EQ(name, "A-101 Floor plan");
    // False stands for two cases, a page without a name and, on the next line, a page that does
    // not exist.
    EXPECT_FALSE(KitReadTiffPageName(Tmp("named.tif"), 2, name));
    EXPECT_FALSE(KitReadTiffPageName(Tmp("named.tif"), 3, name));

    CKitBitmap canvas;
    ASSERT_EQ(canvas.Create(4, 4), KIT_SUCCESS);
    canvas.SetFileName(Tmp("saved.tif"));
    // Save refuses JPEG here, while SaveAs writes it in the next test, so the two can't be
    // exchanged freely.
    EXPECT_EQ(canvas.Save(KIT_FORMAT_JPEG, 24), KIT_ERR_BAD_PARAMETER);
    EXPECT_EQ(canvas.Save(KIT_FORMAT_TIFF_G4, 1), KIT_SUCCESS);
}

TEST(ImageKitSave, APictureIsSavedInItsOwnFormatAndAReadOnlyFileIsToldApart) {
    // Pairs the format Leptonica writes with the one the kit should report. The TIFF is Zip coded,
    // so it counts as plain KIT_FORMAT_TIFF and not as Group 4.
    const struct {
        const char* name;
        int leptonica;
        int format;
    } cases[] = {{"own.png", IFF_PNG, KIT_FORMAT_PNG}, {"own.bmp", IFF_BMP, KIT_FORMAT_BMP},
                 {"own.tif", IFF_TIFF_ZIP, KIT_FORMAT_TIFF}, {"own.jpg", IFF_JFIF_JPEG, KIT_FORMAT_JPEG}};
    for (const auto& c : cases) {
        const fs::path path = WriteLeptonica(c.name, c.leptonica, 32, 150);
        KitFileInfo before;
        ASSERT_EQ(KitGetFileInfo(path.string(), before), KIT_SUCCESS) << c.name;
        CKitBitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.string()), KIT_SUCCESS) << c.name;
        // The quarter turn changes 10 x 7 into 7 x 10, so the sizes checked below prove that the
        // file was really written again.
        ASSERT_EQ(bitmap.Rotate(9000), KIT_SUCCESS);
        ASSERT_EQ(bitmap.SaveAs(path.string(), before.format, before.bitsPerPixel), KIT_SUCCESS) << c.name;
        KitFileInfo after;
        ASSERT_EQ(KitGetFileInfo(path.string(), after), KIT_SUCCESS) << c.name;
        EXPECT_EQ(after.format, before.format) << c.name;
        EXPECT_EQ(after.width, 7) << c.name;
        EXPECT_EQ(after.height, 10) << c.name;
        // Nothing of the temporary file is left beside it.
        for (const auto& e : fs::directory_iterator(path.parent_path()))
            EXPECT_EQ(e.path().filename().string().rfind("." + std::string(c.name) + ".", 0), std::string::npos);
    }
    const fs::path locked = WriteLeptonica("locked.png", IFF_PNG, 32, 150);
    const std::string bytes = zem::testing::ReadFile(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.Load(locked.string()), KIT_SUCCESS);
    // On POSIX a rename over a file needs write access to its folder, not to the file. A save
    // through a temporary file must therefore look at the file's own permissions to refuse here.
    EXPECT_EQ(bitmap.SaveAs(locked.string(), KIT_FORMAT_PNG, 24), KIT_ERR_WRITE_PROTECTED);
    EXPECT_EQ(bitmap.SaveG4Tiff(locked.string()), KIT_ERR_WRITE_PROTECTED);
    EXPECT_EQ(zem::testing::ReadFile(locked), bytes);
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
}

namespace {

using zem::testing::Quote;
using zem::testing::Tool;

// A one-bit sheet with a frame, a diagonal and a block, different on each page.
kitfix::BilevelPage Sheet(int width, int height, int page) {
    // BilevelPage::Set checks no bounds, so the sheet must be at least 20 high and 10 * page + 7
    // wide. On page 2 the block fills columns 20 to 26 of rows 10 to 19, clear of the diagonal,
    // which is at columns 10 to 19 there.
    auto sheet = kitfix::BilevelPage::Blank(width, height);
    for (int x = 0; x < width; ++x) sheet.Set(x, 0), sheet.Set(x, height - 1);
    for (int y = 0; y < height; ++y) sheet.Set(0, y), sheet.Set(width - 1, y);
    for (int i = 0; i < std::min(width, height); ++i) sheet.Set(i, i);
    for (int y = 10; y < 20; ++y)
        for (int x = 10 * page; x < 10 * page + 7; ++x) sheet.Set(x, y);
    return sheet;
}

}  // namespace

TEST(ImageKitBitmap, PageNOfAOneBitFileLoadsInOneBitWhateverItsCoding) {
    // Three pages written by libtiff, put together and recoded by tiffcp; page 2 is asked for.
    const int w = 61, h = 45;
    const std::vector<kitfix::BilevelPage> pages = {Sheet(w, h, 1), Sheet(w, h, 2), Sheet(w, h, 3)};
    const fs::path source = Tmp("three.tif");
    kitfix::WriteBilevelTiff(source, pages, COMPRESSION_NONE, 300);
    // The last two entries vary the layout instead of the coding. Strips of 7 rows cut 45 rows
    // into six full strips and one of 3; tiles of 16 x 16 make 4 across and 3 down, with the right
    // and bottom ones only partly used.
    const struct {
        const char* name;
        const char* options;
        const char* coding;  // as tiffinfo names it
    } codings[] = {{"g4", "-c g4", "CCITT Group 4"},
                   {"g3", "-c g3", "CCITT Group 3"},
                   {"packbits", "-c packbits", "PackBits"},
                   {"lzw", "-c lzw", "LZW"},
                   {"strips", "-c none -r 7", "None"},
                   {"tiled", "-c none -t -w 16 -l 16", "None"}};
    for (const auto& c : codings) {
        SCOPED_TRACE(c.name);
        const fs::path file = Tmp((std::string(c.name) + ".tif").c_str());
        Tool("tiffcp " + std::string(c.options) + " " + Quote(source) + " " + Quote(file));
        const std::string info = Tool("tiffinfo " + Quote(file));
        // Makes sure that tiffcp really produced this coding; otherwise the load could pass
        // without having tried it.
        ASSERT_NE(info.find(std::string("Compression Scheme: ") + c.coding), std::string::npos) << info;

        CKitBitmap bitmap;
        ASSERT_EQ(bitmap.Load(file.string(), 2), KIT_SUCCESS);
        EXPECT_EQ(bitmap.GetBitsPerPixel(), 1);
        EXPECT_EQ(bitmap.GetWidth(), w);
        EXPECT_EQ(bitmap.GetHeight(), h);
        EXPECT_EQ(bitmap.GetStride(), 8);  // 61 bits padded to 4 bytes
        EXPECT_EQ(bitmap.GetXResolution(), 300);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Page 2 is pages[1], with 8 bytes to a row and the leftmost pixel in the highest
                // bit. For x = 20 that is byte 2, shifted right by 3.
                const bool black = (pages[1].bits[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
                // Differences are counted, so a bad decode gives one failed check instead of up to
                // 2745.
                wrong += bitmap.GetPixelColor(x, y) != (black ? 0u : 0xFFFFFFu);
            }
        EXPECT_EQ(wrong, 0);
        // Asked for in bytes, the same page is 8-bit grey.
        CKitBitmap bytes;
        ASSERT_EQ(bytes.Load(file.string(), 2, KIT_DEPTH_BYTES), KIT_SUCCESS);
        EXPECT_EQ(bytes.GetBitsPerPixel(), 8);
        EXPECT_EQ(bytes.GetPixelColor(20, 10), 0u);
        // Column 15 lies between the diagonal and the block on page 2 but inside the block on page
        // 1, so it also shows that the right page was read.
        EXPECT_EQ(bytes.GetPixelColor(15, 10), 0xFFFFFFu);
    }
    CKitBitmap none;
    EXPECT_EQ(none.Load(Tmp("g4.tif").string(), 4), KIT_ERR_PAGE_NOT_FOUND);
}

TEST(ImageKitBitmap, AOneBitBitmapIsCutTurnedResizedAndSavedWithoutLeavingOneBit) {
    const int w = 61, h = 45;
    const fs::path file = Tmp("sheet.tif");
    kitfix::WriteBilevelTiff(file, {Sheet(w, h, 2)}, COMPRESSION_CCITTFAX4, 200);
    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.Load(file.string()), KIT_SUCCESS);
    ASSERT_EQ(bitmap.GetBitsPerPixel(), 1);

    CKitBitmap piece;
    // Column 18 is not on a byte boundary, so the bits have to be shifted by 2 and not just
    // copied. Piece pixel (x, y) is sheet pixel (18 + x, 9 + y).
    ASSERT_EQ(bitmap.CopyRect(18, 9, 12, 4, piece), KIT_SUCCESS);
    EXPECT_EQ(piece.GetBitsPerPixel(), 1);
    EXPECT_EQ(piece.GetPixelColor(1, 1), 0xFFFFFFu);  // (19, 10): left of the block
    EXPECT_EQ(piece.GetPixelColor(2, 1), 0u);         // (20, 10): its first column
    EXPECT_EQ(piece.GetPixelColor(8, 1), 0u);         // (26, 10): its last column
    EXPECT_EQ(piece.GetPixelColor(9, 1), 0xFFFFFFu);  // (27, 10): right of it

    // Works on a copy because the unturned bitmap is the reference for every comparison that
    // follows.
    CKitBitmap turned = bitmap;
    ASSERT_EQ(turned.Rotate(9000), KIT_SUCCESS);
    EXPECT_EQ(turned.GetBitsPerPixel(), 1);
    ASSERT_EQ(turned.GetWidth(), h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += turned.GetPixelColor(h - 1 - y, x) != bitmap.GetPixelColor(x, y);
    EXPECT_EQ(wrong, 0);

    // Doubled in height (an unequal resolution made equal): every row twice, still one bit.
    CKitBitmap tall = bitmap;
    ASSERT_EQ(tall.Resize(w, 2 * h), KIT_SUCCESS);
    EXPECT_EQ(tall.GetBitsPerPixel(), 1);
    wrong = 0;
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < w; ++x) wrong += tall.GetPixelColor(x, y) != bitmap.GetPixelColor(x, y / 2);
    EXPECT_EQ(wrong, 0);

    // Saved as Group 4 and as PNG, the pixels come back as they were, at one bit.
    const fs::path g4 = Tmp("again.tif"), png = Tmp("again.png");
    ASSERT_EQ(bitmap.SaveG4Tiff(g4.string()), KIT_SUCCESS);
    ASSERT_EQ(bitmap.SaveAs(png.string(), KIT_FORMAT_PNG, 1), KIT_SUCCESS);
    // tiffinfo reads the saved file independently, so an error shared by the kit's own reader and
    // writer can't hide.
    const std::string info = Tool("tiffinfo " + Quote(g4));
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    for (const fs::path& saved : {g4, png}) {
        CKitBitmap back;
        ASSERT_EQ(back.Load(saved.string()), KIT_SUCCESS) << saved;
        EXPECT_EQ(back.GetBitsPerPixel(), 1) << saved;
        wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += back.GetPixelColor(x, y) != bitmap.GetPixelColor(x, y);
        EXPECT_EQ(wrong, 0) << saved;
    }
    // The packed DIB of a one-bit bitmap is one bit with a white-black table.
    std::vector<std::uint8_t> dib;
    ASSERT_EQ(bitmap.ToPackedDib(dib), KIT_SUCCESS);
    KitDibInfo dibInfo;
    ASSERT_TRUE(KitReadDibInfo(dib.data(), dib.size(), dibInfo));
    EXPECT_EQ(dibInfo.bitsPerPixel, 1);
    EXPECT_EQ(dibInfo.colorsUsed, 2);
    CKitBitmap fromDib;
    ASSERT_EQ(fromDib.FromPackedDib(dib.data(), dib.size()), KIT_SUCCESS);
    // The first block column and the white pixel left of it show that the table's order is
    // honoured on the way back; reading it the other way round would swap the two.
    EXPECT_EQ(fromDib.GetPixelColor(20, 10), 0u);
    EXPECT_EQ(fromDib.GetPixelColor(19, 10), 0xFFFFFFu);
}
