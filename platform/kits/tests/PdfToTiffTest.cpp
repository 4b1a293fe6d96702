/*
 * Runs the PDF page converter on small PDFs built in memory and reads the written TIFFs back to
 * check size, resolution, coding and single pixels. Some tests go through the request and result
 * structures, where page numbers start at 1; the others drive a converter object that is opened,
 * configured and then told to convert a page counted from 0. The last test sets the output against
 * dithers worked out here from a rendering by the external pdftoppm program, so that tool must be
 * installed. Input and output share the test's temporary folder.
 */
#include "platform/kits/PdfToTiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

#include "KitFixtures.h"
#include "platform/kits/ImageKit.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

// Page 1: 2 x 1 inches, its left half black. Page 2: 1 x 1.5 inches, a 50% grey square over all of it.
// Page 3: 1 x 2 inches turned a quarter (shown 2 x 1), black on its bottom half before turning.
fs::path TwoInchPdf() {
    // PDF units are 1/72 inch with the origin at the bottom left, so 144 x 72 is 2 x 1 inches and
    // the rectangle 0 0 72 72 covers the left half of page 1 but the bottom half of page 3.
    std::string pdf = kitfix::MakePdf({{144, 72, "0 0 0 rg 0 0 72 72 re f"},
                                       {72, 108, "0.5 g 0 0 72 108 re f"},
                                       {72, 144, "0 g 0 0 72 72 re f", 90}});
    return zem::testing::WriteFile(TestEnvironment::TempFolder() / "plans.pdf", pdf);
}

// The image path is built from the PDF path and the page, for example plans.pdf.0001.tif, so two
// conversions of the same page write to the same file. With lowRes 50 and highRes 100, the dpi in
// a result shows which of the two was picked.
PdfPageRequest Request(const fs::path& pdf, int page, int mode) {
    PdfPageRequest r;
    r.pdfPath = pdf;
    r.pageNumber = page;
    r.imagePath = pdf.string() + ".000" + std::to_string(page) + ".tif";
    r.lowRes = 50;
    r.highRes = 100;
    r.doDither = mode;
    return r;
}

}  // namespace

TEST(PdfToTiff, PageCountCutsTheSuffixAndIsZeroWhenUnknown) {
    auto pdf = TwoInchPdf();
    EXPECT_EQ(GetFilePageCount(pdf), 3);
    EXPECT_EQ(GetFilePageCount(pdf.string() + ";PG2"), 3);
    EXPECT_EQ(GetFilePageCount((TestEnvironment::TempFolder() / "none.pdf").string()), 0);
    // A valid header with no document behind it must count as unreadable, not as a document with
    // some default page count.
    auto junk = zem::testing::WriteFile(TestEnvironment::TempFolder() / "junk.pdf", "%PDF-1.4\nnothing here");
    EXPECT_EQ(GetFilePageCount(junk), 0);
    auto locked = zem::testing::WriteFile(TestEnvironment::TempFolder() / "locked.pdf",
                                          kitfix::MakePdf({{72, 72, ""}}, true));
    // The count alone cannot tell a locked file from a missing or broken one, since each gives 0.
    // Only Open reports the password, which is why it is asked separately below.
    EXPECT_EQ(GetFilePageCount(locked), 0);
    CPdfToTiff converter;
    EXPECT_EQ(converter.Open(locked), PDF_PASSWORD_PROTECTED);
}

TEST(PdfToTiff, BlackAndWhitePageBecomesGroup4TiffAtTheChosenResolution) {
    auto pdf = TwoInchPdf();
    PdfPageRequest r = Request(pdf, 1, 0);
    PdfPageResult out = ConvertPdfPageWithConverter(r);
    // A fatal check, because the file read further down exists only if the conversion succeeded.
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(out.pageCount, 3);
    EXPECT_DOUBLE_EQ(out.widthInches, 2.0);
    EXPECT_DOUBLE_EQ(out.heightInches, 1.0);
    EXPECT_EQ(out.dpi, 50);  // 2 square inches are below the threshold

    kitfix::TiffPage page;
    ASSERT_TRUE(kitfix::ReadTiff(r.imagePath, page));
    // 2 x 1 inches at 50 dpi give 100 x 50 pixels, and the black half ends at x = 50.
    EXPECT_EQ(page.width, 100);
    EXPECT_EQ(page.height, 50);
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
    EXPECT_FLOAT_EQ(page.xres, 50);
    EXPECT_TRUE(page.Black(0, 0));
    // The columns tested, 48 and 52, keep clear of the edge at 50, so a rounding difference of one
    // pixel there does not matter.
    EXPECT_TRUE(page.Black(48, 49));
    EXPECT_FALSE(page.Black(52, 0));
    EXPECT_FALSE(page.Black(99, 49));

    // Above the threshold the high resolution is used; a given resolution always wins.
    r.threshold = 1;
    // The threshold is an area in square inches: the page has 2, which is more than 1, so highRes
    // is taken.
    EXPECT_EQ(ConvertPdfPageWithConverter(r).dpi, 100);
    r.resolution = 30;
    out = ConvertPdfPageWithConverter(r);
    EXPECT_EQ(out.dpi, 30);
    ASSERT_TRUE(kitfix::ReadTiff(r.imagePath, page));
    // 2 inches at 30 dpi are 60 pixels, which also shows that the second and third conversions
    // replaced the first file.
    EXPECT_EQ(page.width, 60);
}

TEST(PdfToTiff, PageRotationIsApplied) {
    auto pdf = TwoInchPdf();
    PdfPageRequest r = Request(pdf, 3, 0);
    PdfPageResult out = ConvertPdfPageWithConverter(r);
    ASSERT_EQ(out.result, 1);
    // The sheet is 1 inch wide before turning, so 2.0 shows that the reported size is that of the
    // turned page.
    EXPECT_DOUBLE_EQ(out.widthInches, 2.0);
    kitfix::TiffPage page;
    ASSERT_TRUE(kitfix::ReadTiff(r.imagePath, page));
    EXPECT_EQ(page.width, 100);
    EXPECT_EQ(page.height, 50);
    // Turned clockwise, the bottom half lands on the left.
    EXPECT_TRUE(page.Black(5, 25));
    EXPECT_FALSE(page.Black(95, 25));
}

TEST(PdfToTiff, DitherModesAndColour) {
    auto pdf = TwoInchPdf();
    // The page is 1 x 1.5 inches, so at 50 dpi it has 50 x 75 = 3750 pixels. Both dithering modes
    // must turn about half of them black; the tolerance of 0.06 allows roughly 1650 to 2100.
    for (int mode : {1, 3, 0}) {
        SCOPED_TRACE(mode);
        PdfPageRequest r = Request(pdf, 2, mode);
        ASSERT_EQ(ConvertPdfPageWithConverter(r).result, 1);
        kitfix::TiffPage page;
        ASSERT_TRUE(kitfix::ReadTiff(r.imagePath, page));
        ASSERT_EQ(page.width, 50);
        ASSERT_EQ(page.height, 75);
        int black = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) black += page.Black(x, y);
        // Without dithering, an even grey falls wholly on one side of the cut. Which side depends
        // on how 50% grey is rounded, so the test accepts all white or all black but no mixture.
        double share = black / double(page.width * page.height);
        if (mode == 0)
            EXPECT_TRUE(share == 0.0 || share == 1.0);  // plain threshold: one colour
        else
            EXPECT_NEAR(share, 0.5, 0.06);
    }

    PdfPageRequest colour = Request(pdf, 1, 2);
    PdfPageResult out = ConvertPdfPageWithConverter(colour);
    ASSERT_EQ(out.result, 1);
    // The result reports the mode really used, which can differ from the one requested, as the
    // next conversion shows.
    EXPECT_EQ(out.doDither, 2);
    KitFileInfo info;
    ASSERT_EQ(KitGetFileInfo(colour.imagePath, info), KIT_SUCCESS);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.xResolution, 50);

    // Too little memory for twice the colour raster: black and white dithered instead.
    colour.availableMemory = 2 * 50 * 50 * 2 * 3 - 1;
    // Page 1 at 50 dpi has 100 x 50 = 5000 pixels, or 15000 bytes at three per pixel. Twice that
    // is 30000, and the request allows 29999, one byte too few for colour.
    out = ConvertPdfPageWithConverter(colour);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(out.doDither, 1);
    ASSERT_EQ(KitGetFileInfo(colour.imagePath, info), KIT_SUCCESS);
    EXPECT_EQ(info.bitsPerPixel, 1);
    // A mode outside 0 to 3 counts as 1.
    colour.doDither = 9;
    EXPECT_EQ(ConvertPdfPageWithConverter(colour).doDither, 1);
}

TEST(PdfToTiff, FailuresKeepAnExistingImage) {
    auto pdf = TwoInchPdf();
    // The document has three pages, so page 7 can be opened for but not converted.
    PdfPageRequest r = Request(pdf, 7, 0);
    auto old = zem::testing::WriteFile(r.imagePath, "older conversion");
    PdfPageResult out = ConvertPdfPageWithConverter(r);
    // The result is -1 for a failed conversion of a readable PDF, and convertResult then gives the
    // reason.
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.convertResult, PDF_CONVERT_BAD_PAGE);
    EXPECT_EQ(zem::testing::ReadFile(old), "older conversion");

    // Back to a page that exists, so that the missing output folder is the only thing that can
    // fail.
    r = Request(pdf, 1, 0);
    r.imagePath = (TestEnvironment::TempFolder() / "missing folder" / "x.tif").string();
    out = ConvertPdfPageWithConverter(r);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.convertResult, PDF_CONVERT_WRITE_FAILED);
    // This value is filled in even though the image could not be written.
    EXPECT_DOUBLE_EQ(out.magic, 49.0 * 49.0 * 2.0);

    r.pdfPath = (TestEnvironment::TempFolder() / "none.pdf").string();
    // The output folder is still missing here, yet the result is 0 and not -1: a PDF that cannot
    // be opened is reported before writing matters.
    EXPECT_EQ(ConvertPdfPageWithConverter(r).result, 0);
    auto locked = zem::testing::WriteFile(TestEnvironment::TempFolder() / "locked.pdf",
                                          kitfix::MakePdf({{72, 72, ""}}, true));
    r.pdfPath = locked;
    // For a locked file the result carries the same code that Open returns.
    EXPECT_EQ(ConvertPdfPageWithConverter(r).result, PDF_PASSWORD_PROTECTED);
}

TEST(PdfToTiff, BandsJoinSeamlessly) {
    // Diagonal strokes and a grey field cross every band boundary; rendering in bands of 7 rows must give
    // the same page as rendering it whole.
    auto pdf = zem::testing::WriteFile(TestEnvironment::TempFolder() / "bands.pdf",
                                       kitfix::MakePdf({{72, 72,
                                                         "0 g 2 w 0 0 m 72 72 l S 0 72 m 72 0 l S "
                                                         "0.6 g 10 10 30 50 re f 0 g 60 5 4 60 re f"}}));
    // These numbers only select a setup below: 0 is one bit with a plain cut, 1 is one bit with
    // error diffusion, 2 is 24-bit colour. Diffusion is the most demanding, since the error left
    // by one band has to reach the next.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::string names[2] = {(TestEnvironment::TempFolder() / "whole.tif").string(),
                                (TestEnvironment::TempFolder() / "banded.tif").string()};
        // Each pass has its own converter, so the band limit set in the second cannot affect the
        // first. All other settings must stay equal, or the comparison would say nothing about
        // bands.
        for (int i = 0; i < 2; ++i) {
            CPdfToTiff converter;
            ASSERT_EQ(converter.Open(pdf), 1);
            converter.SetResolution(100);
            converter.SetBitDepth(mode == 2 ? 24 : 1);
            converter.SetOutputKind(mode == 2 ? 4 : 3);
            converter.SetDither(mode == 1, mode == 1 ? PDF_DITHER_DIFFUSION : PDF_DITHER_NONE);
            if (i == 1) converter.SetBandPixels(100 * 7);
            // Pages count from 0 here, unlike pageNumber in a request.
            ASSERT_EQ(converter.ConvertPage(0, names[i]), PDF_CONVERT_OK);
        }
        kitfix::TiffPage whole, banded;
        ASSERT_TRUE(kitfix::ReadTiff(names[0], whole));
        ASSERT_TRUE(kitfix::ReadTiff(names[1], banded));
        EXPECT_EQ(whole.width, 100);
        EXPECT_EQ(whole.rows, banded.rows);
    }
}

namespace {

// A PGM (P5, 8 bits) as pdftoppm writes it.
bool ReadPgm(const fs::path& path, int& width, int& height, std::vector<std::uint8_t>& grey) {
    const std::string bytes = zem::testing::ReadFile(path);
    int maxval = 0, used = 0;
    // %n stores how many characters were read and is not counted in the return value, so 3 means
    // the whole header matched. A header with a comment line, or another maximum than 255, is
    // refused.
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &used) != 3 || maxval != 255)
        return false;
    // Exactly one whitespace character separates the header from the pixels. For a 100 x 100 page
    // the header ends after 14 characters, so the pixels start at 15; skipping more could swallow
    // pixels whose value happens to be a space or newline.
    const std::size_t at = static_cast<std::size_t>(used) + 1;
    // A file cut short is refused before the copy below could run past its end.
    if (bytes.size() < at + static_cast<std::size_t>(width) * height) return false;
    grey.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at) + width * height);
    return true;
}

}  // namespace

TEST(PdfToTiff, EachDitherIsThatOfTheGreyPagePdftoppmRendersPixelForPixel) {
    // Greys from light to dark, pure black strokes across them, and white, on a page rendered in bands of
    // three rows: the one-bit page must be the textbook dither of poppler's own grey rendering (pdftoppm
    // without smoothing), the Floyd-Steinberg error carried across every band.
    const std::string content =
        "0.9 g 0 0 72 18 re f 0.7 g 0 18 72 18 re f 0.5 g 0 36 72 18 re f 0.3 g 0 54 72 10 re f "
        "0 g 3 w 0 0 m 72 72 l S 36 0 m 36 72 l S 1 g 20 20 10 10 re f";
    const fs::path pdf =
        zem::testing::WriteFile(TestEnvironment::TempFolder() / "greys.pdf", kitfix::MakePdf({{72, 72, content}}));
    const fs::path stem = TestEnvironment::TempFolder() / "greys-peer";
    // -singlefile keeps the page number out of the name, so the output is the stem plus .pgm. With
    // both kinds of smoothing off, edges get no in-between greys that the converter would have to
    // reproduce.
    ASSERT_EQ(std::system(("pdftoppm -gray -r 100 -aa no -aaVector no -singlefile '" + pdf.string() + "' '" +
                           stem.string() + "'")
                              .c_str()),
              0);
    int w = 0, h = 0;
    std::vector<std::uint8_t> grey;
    ASSERT_TRUE(ReadPgm(stem.string() + ".pgm", w, h, grey));
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 100);

    // The textbook forms: Floyd-Steinberg in sixteenths, the 8 x 8 Bayer pattern, the mid-grey threshold.
    std::vector<bool> diffused(grey.size()), patterned(grey.size()), cut(grey.size());
    {
        // The extra row lets the last line push its error downwards without a bounds check; those
        // shares are never read.
        std::vector<int> error(grey.size() + w + 2, 0);  // sixteenths, one row of room
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                // The shares are summed in sixteenths and divided once per pixel, truncating
                // towards zero. If the first two pixels are 128, the first stays white with an
                // error of -127 and passes on -889; -889 / 16 is -55, so the second becomes 73 and
                // turns black.
                const int v = grey[i] + error[i] / 16;
                const bool black = v < 128;
                const int e = v - (black ? 0 : 255);
                // Shares that would leave the page sideways are dropped. Without these checks,
                // index i + 1 at the right edge would be the first pixel of the next row.
                if (x + 1 < w) error[i + 1] += e * 7;
                if (x > 0) error[i + w - 1] += e * 3;
                error[i + w] += e * 5;
                if (x + 1 < w) error[i + w + 1] += e;
                diffused[i] = black;
            }
    }
    static const int bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The thresholds run from 0 * 4 + 2 = 2 to 63 * 4 + 2 = 254, so pure black always
            // comes out black and pure white always white. The pattern is anchored to the page, so
            // a new band must not restart it at its own first row.
            patterned[y * w + x] = grey[y * w + x] < bayer[y & 7][x & 7] * 4 + 2;
            // The cut is strict: 127 becomes black and 128 stays white.
            cut[y * w + x] = grey[y * w + x] < 128;
        }

    const struct {
        bool on;
        int method;
        const std::vector<bool>* want;
    } modes[] = {{true, PDF_DITHER_DIFFUSION, &diffused}, {true, PDF_DITHER_ORDERED, &patterned},
                 {false, PDF_DITHER_NONE, &cut}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.method);
        const std::string out = (TestEnvironment::TempFolder() / "greys.tif").string();
        CPdfToTiff converter;
        ASSERT_EQ(converter.Open(pdf.string()), 1);
        converter.SetResolution(100);
        converter.SetDither(m.on, m.method);
        converter.SetBandPixels(100 * 3 * 16);
        ASSERT_EQ(converter.ConvertPage(0, out), PDF_CONVERT_OK);
        kitfix::TiffPage page;
        ASSERT_TRUE(kitfix::ReadTiff(out, page));
        ASSERT_EQ(page.width, w);
        ASSERT_EQ(page.height, h);
        EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
        // Mismatches are counted and checked once, so a wrong dither gives one number and not
        // thousands of failures.
        int wrong = 0, black = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                wrong += page.Black(x, y) != (*m.want)[y * w + x];
                black += page.Black(x, y);
            }
        EXPECT_EQ(wrong, 0);
        // Two blank pages would also agree, so at least a tenth of the 10000 pixels must be black.
        EXPECT_GT(black, 1000);
    }
}
