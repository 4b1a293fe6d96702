/*
 * Drives the image input path from a file on disk to a loaded record. Small builders write TIFF,
 * CALS, PDF and C4 files into the test folder. A test opens one with OpenImage, which detects its
 * type and may rewrite the path string, then passes the same string to LoadImageRecord and
 * compares the record's pixels, size and resolution with the source picture. The Input fixture
 * joins the image reader to a line store and to a host that records messages, so refusals can be
 * checked by text, failure code and record count.
 */
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/decoders/ImageDecoder.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "platform/kits/ImageKit.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace zem::imaging_test;
using zem::testing::TestEnvironment;

namespace {

// Host that records what the reader reports instead of showing it. Each channel has its own list,
// so a test can check that a text went to the status line, a message box or the log.
// LastImageError, which the tests also read, comes from the base class.
class InputHost : public IImageInputHost {
public:
    void ShowStatusMessage(const std::string& text) override { status.push_back(text); }
    bool IsDocumentLoaded() const override { return loaded; }
    // Caption and text are joined into one string, so a box captioned "Error" with the text "Image
    // is uncompressed" is compared as "Error: Image is uncompressed".
    void ShowMessageBox(const std::string& text, const std::string& caption) override {
        boxes.push_back(caption + ": " + text);
    }
    void ResetShownPage() override { ++shownPageResets; }
    void WriteLog(const std::string& line) override { log.push_back(line); }
    // Counts the call and then lets the base class do the real conversion, so a test gets a usable
    // page image and can still tell whether a second load converted again.
    int ConvertPdfPage(const std::string& pdf, int page, const std::string& image) override {
        ++conversions;
        return IImageInputHost::ConvertPdfPage(pdf, page, image);
    }
    // Matches a whole message anywhere in the list, whatever its age. A test that needs a message
    // to be absent, or to come from one particular file, has to clear the list first.
    bool HasStatus(const std::string& text) const {
        return std::find(status.begin(), status.end(), text) != status.end();
    }

    std::vector<std::string> status, boxes, log;
    bool loaded = false;
    int shownPageResets = 0;
    int conversions = 0;
};

// The member order matters: feb is given the host's address and io the addresses of both, and
// members are built in the order they are declared. They are destroyed in reverse, so io goes
// while the objects it points to still exist.
struct Input {
    InputHost host;
    CFeb feb{&host};
    CImageIO io{&host, &feb};
    Input() {
        // A fixed answer of 2^40 keeps the results from depending on how much memory the test
        // machine has free.
        io.SetMemoryProbe([] { return int64_t(1) << 40; });
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failure here is recorded and the test runs on.
        EXPECT_TRUE(io.init_storage());
    }
    // Takes the path by value because OpenImage may change its page suffix; the load then gets the
    // changed string and the caller's copy stays as it was. The outcome of the open is not checked
    // here, so a refused file shows up as a null record.
    IMAGE_POINTER* Load(std::string path, int mode = OPEN_IMAGE_SHOWING_PAGE) {
        io.OpenImage(path, mode, false);
        return io.LoadImageRecord(path, false);
    }
};

// Tests rely on a name giving the same path again later: page4.tif is written through Tiff and
// read back through Tmp. Reusing a name for other contents would overwrite the earlier file.
fs::path Tmp(const std::string& name) {
    return TestEnvironment::TempFolder() / name;
}

// The same size and seed give the same picture, so an expectation can call this again instead of
// keeping a copy of what was written.
Picture Drawing(int w, int h, unsigned seed) {
    return MakeDrawing(w, h, seed, 3);
}

// Sets the compression and resolution and leaves the other options at their defaults: one strip
// per page, little-endian, white coded as zero. Tests that read the raw strip as a single Group 4
// stream depend on the one strip.
fs::path Tiff(const std::string& name, const std::vector<Picture>& pages, int compression, float dpi = 200) {
    TiffOptions o;
    o.compression = compression;
    o.xResolution = dpi;
    fs::path p = Tmp(name);
    WriteTiff(p, pages, o);
    return p;
}

// A TIFF whose only directory names itself as the next one.
fs::path LoopingTiff() {
    fs::path p = Tiff("loop.tif", {Drawing(16, 8, 1)}, 4);
    std::string bytes = zem::testing::ReadFile(p);
    uint32_t ifd;
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. They are copied in the
    // machine's own byte order, which fits the little-endian file on a little-endian machine.
    std::memcpy(&ifd, bytes.data() + 4, 4);
    uint16_t entries;
    std::memcpy(&entries, bytes.data() + ifd, 2);
    // A directory is a 2-byte count, 12 bytes per entry and then the 4-byte offset of the next
    // directory. With 10 entries that offset sits at ifd + 122. Storing ifd there makes the chain
    // return to its start, so a reader that follows it without a check would not end.
    std::memcpy(bytes.data() + ifd + 2 + 12 * entries, &ifd, 4);
    return zem::testing::WriteFile(p, bytes);
}

// A CALS type 1 raster: 128-byte header records, Group 4 data from 2048 on.
fs::path Cals(const std::string& name, const std::string& rtype, const std::string& pelcnt,
              const std::string& dpi, const std::vector<uint8_t>& g4) {
    // Filling the header with spaces first gives the unused records their blank padding. The
    // records are 128 bytes long, so 768, 1024 and 1152 are the starts of records 6, 8 and 9,
    // counted from 0.
    std::string header(2048, ' ');
    // Replaces as many characters as it writes, so the header stays 2048 bytes long and the image
    // data after it keeps its place.
    auto record = [&](int at, const std::string& text) { header.replace(size_t(at), text.size(), text); };
    record(0, "srcdocid: NONE");
    record(768, "rtype: " + rtype);
    record(1024, "rpelcnt: " + pelcnt + "\n");
    record(1152, "rdensty: " + dpi);
    return zem::testing::WriteFile(Tmp(name), header + std::string(g4.begin(), g4.end()));
}

// Builds a two-page PDF: page one is w by h points, page two is 72 by 72, and both draw the same
// content stream. Object n is objs[n - 1], so the references such as "3 0 R" depend on the order
// of this list.
std::string MakePdf(double w, double h, const std::string& content, bool locked) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
            "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>"};
    // Must stay the sixth object, because the trailer names it as 6 0 R. The O and U entries are
    // filler of 64 hex digits, which is 32 bytes each.
    if (locked)
        objs.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'A') + "> /U <" +
                       std::string(64, '5') + "> >>");
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < objs.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table has
        // to point at the first byte of "n 0 obj".
        at.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // The table also counts the free entry 0, hence the + 1: five objects give "0 6".
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t a : at) {
        char line[24];
        // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the letter n, a space and the newline. The buffer of 24 holds that and the terminating
        // zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R";
    if (locked)
        out += " /Encrypt 6 0 R /ID [<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]";
    return out + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Returns a pointer into the record's own pixels, to be used while the record exists. Rows are
// stored bottom-up, so in a picture of 5 rows y = 0 is stored row 4. The step along a row is in
// whole bytes, which suits 24 and 32 bits per pixel but not packed bilevel data.
const uint8_t* DibPixel(const IMAGE_POINTER* ip, int x, int y) {
    KitDibInfo info;
    auto* dib = static_cast<const uint8_t*>(ip->pixels);
    EXPECT_TRUE(KitReadDibInfo(dib, 1u << 30, info));
    return dib + info.headerSize + info.stride * size_t(info.height - 1 - y) +
           size_t(x) * (info.bitsPerPixel / 8);
}

}  // namespace

// The rows also pin where letter case counts: "bM" and "%pdF" are still recognised, while "zx200"
// is a secured image and "ZX200" is not recognised at all.
TEST(InputDetection, FirstBytesDecideTheType) {
    struct Case {
        std::vector<uint8_t> bytes;
        int type;
        bool scrambled;
    } cases[] = {
        {{0x80, 0x00, 'I', 'I', 0}, IMAGE_TYPE_C4, false},
        {{'i', 'i', 42, 0, 8}, IMAGE_TYPE_TIFF, false},
        {{'M', 'm', 0, 42, 0}, IMAGE_TYPE_TIFF, false},
        {{'z', 'x', '2', '0', '0'}, IMAGE_TYPE_SECURED, false},
        {{'Z', 'X', '2', '0', '0'}, IMAGE_TYPE_UNRECOGNISED, false},
        {{'Z', 'x', 'D', 's', 'O'}, IMAGE_TYPE_SIGNATURE, false},
        {{'s', 'r', 'c', 'd', 'o'}, IMAGE_TYPE_CALS, false},
        {{'b', 'M', 0, 0, 0}, IMAGE_TYPE_BITMAP, false},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0}, IMAGE_TYPE_JPEG, false},
        {{'%', 'p', 'd', 'F', '-'}, IMAGE_TYPE_PDF, false},
        {{'T', 'W', 'D', 'O', 'C'}, IMAGE_TYPE_DOCUMENT, false},
        {{'t', 'w', 'e', 'n', 'c'}, IMAGE_TYPE_DOCUMENT, true},
        {{'T', 'W', 'D', 'P', 'T'}, IMAGE_TYPE_POINTER_DOCUMENT, false},
        {{0x89, 'P', 'N', 'G', 13}, IMAGE_TYPE_UNRECOGNISED, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the test fails if DetectImageType
        // leaves the flag untouched, even for a type where scrambling plays no part.
        bool scrambled = !c.scrambled;
        EXPECT_EQ(DetectImageType(c.bytes.data(), 5, &scrambled), c.type)
            << int(c.bytes[0]) << int(c.bytes[1]);
        EXPECT_EQ(scrambled, c.scrambled);
    }
}

TEST(InputOpenImage, OpenFailuresLeaveTextsAndNoType) {
    Input in;
    // The suffix is there to show that both messages name the bare path, without ";PG2".
    std::string missing = Tmp("none.tif").string() + ";PG2";
    in.io.OpenImage(missing, OPEN_IMAGE_PLAIN, false);
    EXPECT_EQ(in.io.DetectedType(), -1);
    EXPECT_EQ(in.host.LastImageError(), "Cannot open file: " + Tmp("none.tif").string());
    EXPECT_TRUE(in.host.HasStatus("The file \"" + Tmp("none.tif").string() + "\" cannot be opened."));

    std::string shortFile = zem::testing::WriteFile(Tmp("four.tif"), "II*\0");
    in.io.OpenImage(shortFile, OPEN_IMAGE_PLAIN, false);
    EXPECT_EQ(in.io.DetectedType(), -1);
    EXPECT_EQ(in.host.LastImageError(), "File read error:" + shortFile);

    std::string text = zem::testing::WriteFile(Tmp("a.txt"), "hello world");
    in.io.OpenImage(text, OPEN_IMAGE_PLAIN, false);
    EXPECT_EQ(in.host.LastImageError(), "Unrecognized file type: " + text);

    std::string loop = LoopingTiff();
    in.io.OpenImage(loop, OPEN_IMAGE_PLAIN, false);  // must end, and refuse the file
    EXPECT_EQ(in.io.DetectedType(), -1);
    EXPECT_TRUE(in.host.HasStatus("Unsupported header information"));
}

// Without page information in the path, showing a page leaves the path alone and warns, while
// adding a page appends ";PG1". A number past the end, such as ;PG5 in a file of three pages,
// gives its own type and reports page 3, and ;PG0 counts as page 1.
TEST(InputOpenImage, MultiPageTiffPagesAndSuffixes) {
    Input in;
    std::string path = Tiff("three.tif", {Drawing(40, 20, 1), Drawing(48, 24, 2), Drawing(56, 28, 3)}, 4);
    struct Case {
        std::string suffix;
        int mode, type, page;
        std::string after;
    } cases[] = {
        {";PG5", OPEN_IMAGE_PLAIN, IMAGE_TYPE_PAGE_BEYOND_FILE, 3, ";PG5"},
        {";PG2", OPEN_IMAGE_PLAIN, IMAGE_TYPE_TIFF_G4, 2, ";PG2"},
        {";PG0", OPEN_IMAGE_PLAIN, IMAGE_TYPE_TIFF_G4, 1, ";PG0"},
        {"", OPEN_IMAGE_SHOWING_PAGE, IMAGE_TYPE_TIFF_G4, 1, ""},
        {"", OPEN_IMAGE_ADDING_PAGE, IMAGE_TYPE_TIFF_G4, 1, ";PG1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix + " mode " + std::to_string(c.mode));
        // The warning from the showing-page row would otherwise still be in the list for the
        // adding-page row, which expects none.
        in.host.status.clear();
        std::string p = path + c.suffix;
        in.io.OpenImage(p, c.mode, true);
        EXPECT_EQ(in.io.DetectedType(), c.type);
        EXPECT_EQ(in.io.Page(), c.page);
        EXPECT_EQ(in.io.PageCount(), 3);
        EXPECT_TRUE(in.io.IsMultiPage());
        EXPECT_EQ(p, path + c.after);
        EXPECT_EQ(
            in.host.HasStatus("Warning: A this is a multi-page TIFF that was added to the TWD as a single "
                              "page. Showing first image only."),
            c.mode == OPEN_IMAGE_SHOWING_PAGE);
    }
    // The three pages differ in size, so the width of 48 already proves that the second page was
    // loaded, not the one of 40 or of 56.
    IMAGE_POINTER* ip = in.Load(path + ";PG2");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->width, 48);
    EXPECT_EQ(RenderLines(in.feb, ip), Drawing(48, 24, 2));
}

// The width of 33 is not a multiple of 8. A row takes 5 bytes, so a width worked out from the row
// length would come out as 40 and fail.
TEST(InputOpenImage, TiffKindsAndTheirInformation) {
    Input in;
    struct Case {
        fs::path path;
        int type, width, bpp;
    } cases[] = {
        {Tiff("g4.tif", {Drawing(33, 9, 1)}, 4), IMAGE_TYPE_TIFF_G4, 33, 1},
        {Tiff("pb.tif", {Drawing(33, 9, 1)}, 32773), IMAGE_TYPE_TIFF_PACKBITS, 33, 1},
        {Tiff("mh.tif", {Drawing(33, 9, 1)}, 2), IMAGE_TYPE_TIFF, 33, 1},
        {Tiff("g3.tif", {Drawing(33, 9, 1)}, 3), IMAGE_TYPE_TIFF_G3, 33, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        std::string p = c.path;
        in.io.OpenImage(p, OPEN_IMAGE_PLAIN, true);
        EXPECT_EQ(in.io.DetectedType(), c.type);
        EXPECT_EQ(in.io.Width(), c.width);
        EXPECT_EQ(in.io.BitsPerPixel(), c.bpp);
        EXPECT_FALSE(in.io.IsMultiPage());
        // A file with a single page reports page 0, whereas a multi-page file counts from 1.
        EXPECT_EQ(in.io.Page(), 0);
    }
    // The list is not cleared between the rows, so the message left by g3.tif can be looked up
    // after the loop.
    EXPECT_TRUE(in.host.HasStatus("Fasimile group 3 is used"));
}

TEST(InputLoad, BilevelTiffPagesLoadWithTheirResolution) {
    Input in;
    Picture page = MakeDrawing(300, 120, 5, 4);
    // One picture in three codings has to give the same pixels each time. The compression number
    // goes into the file name, which keeps the files apart and lets page4.tif be found again
    // further down.
    for (int compression : {4, 2, 32773}) {
        SCOPED_TRACE(compression);
        IMAGE_POINTER* ip =
            in.Load(Tiff("page" + std::to_string(compression) + ".tif", {page}, compression, 400));
        ASSERT_NE(ip, nullptr);
        EXPECT_EQ(ip->loaded, 1);
        EXPECT_EQ(ip->dpi, 400);
        EXPECT_EQ(ip->line_count, 120);
        EXPECT_EQ(RenderLines(in.feb, ip), page);
    }
    // No resolution in the file: 300 with a warning.
    TiffOptions o;
    o.xResolution = 0;
    WriteTiff(Tmp("nores.tif"), {page}, o);
    IMAGE_POINTER* ip = in.Load(Tmp("nores.tif"));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->dpi, 300);
    EXPECT_TRUE(
        in.host.HasStatus("Warning: Image resolution not found in image header, 300 dpi will be assumed "
                          "for the purpose of measuring."));
    // Asking for the resolution alone must agree with a full load, including the fallback of 300.
    // The second query names a file that is not the last one opened, so it may not answer from the
    // current record.
    EXPECT_EQ(in.io.GetImageResolution(Tmp("nores.tif")), 300);
    EXPECT_EQ(in.io.GetImageResolution(Tmp("page4.tif")), 400);
}

// Fax-coded pages that code black as zero load black on white, as libtiff reads them.
TEST(InputLoad, BlackIsZeroFaxPagesShowBlackOnWhite) {
    for (int compression : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTRLE, COMPRESSION_PACKBITS}) {
        Input in;
        TiffOptions o;
        o.compression = compression;
        o.photometric = PHOTOMETRIC_MINISBLACK;
        // 70 lines in strips of 16 make five strips, the last with 6 lines, so the joining of
        // strips and a short last strip are covered too.
        o.rowsPerStrip = 16;
        fs::path path = Tmp("black_is_zero_" + std::to_string(compression) + ".tif");
        WriteTiff(path, {MakeDrawing(300, 70, 12, 25)}, o);
        IMAGE_POINTER* ip = in.Load(path.string());
        ASSERT_NE(ip, nullptr) << compression << ": " << in.io.LastFailureReason();
        // The expected pixels come from libtiff reading the same file, so the check compares two
        // readers and does not depend on how WriteTiff turns picture values into bits.
        EXPECT_EQ(RenderLines(in.feb, ip), ReadTiffWithLibtiff(path, 0)) << compression;
    }
}

TEST(InputLoad, RefusedTiffShowsItsErrorAndLeavesNoRecord) {
    Input in;
    IMAGE_POINTER* ip = in.Load(Tiff("raw.tif", {Drawing(16, 4, 1)}, 1));
    EXPECT_EQ(ip, nullptr);
    // Comparing the whole list also proves that exactly one box was shown.
    EXPECT_EQ(in.host.boxes, (std::vector<std::string>{"Error: Image is uncompressed"}));
    EXPECT_EQ(in.host.LastImageError(), "Error loading image.");
    EXPECT_EQ(in.io.CountImagePointers(), 0);
    EXPECT_EQ(in.host.shownPageResets, 1);

    // A secured image needs the document's reader; a host without one cannot open the file.
    std::string secured = zem::testing::WriteFile(Tmp("page.zsd"), "zx2011 scrambled bytes");
    EXPECT_EQ(in.Load(secured), nullptr);
    // The box of the first refusal is still in the list, so only the newest entry is looked at.
    EXPECT_EQ(in.host.boxes.back(), "Error: Cannot open file,\n" + secured);
    // The status line puts its own prefix before what it is given.
    EXPECT_EQ(in.host.status.back(), "Secured page images are shown only inside a document.");
    EXPECT_EQ(in.io.LastFailure(), IMAGE_FAILED_READ);
}

TEST(InputLoad, ColourJpegAndBitmapPicturesBecomePackedDibs) {
    Input in;
    PIX* pix = pixCreate(12, 5, 32);
    // Red marks the left half and blue the top two rows. The top left pixel is therefore red 250,
    // blue 240 and the bottom right one red 0, blue 10, so a flipped image or swapped channels
    // would fail, even within the tolerance of 40 allowed for JPEG.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) pixSetRGBPixel(pix, x, y, x < 6 ? 250 : 0, 0, y < 2 ? 240 : 10);
    // The TIFF row below expects these 150 dpi back, while the JPEG and bitmap rows expect 75
    // although they are written from the same picture.
    pixSetResolution(pix, 150, 150);
    fs::path tif = Tmp("colour.tif"), jpg = Tmp("colour.jpg"), bmp = Tmp("colour.bmp");
    ASSERT_EQ(pixWrite(tif.c_str(), pix, IFF_TIFF_LZW), 0);
    ASSERT_EQ(pixWrite(jpg.c_str(), pix, IFF_JFIF_JPEG), 0);
    ASSERT_EQ(pixWrite(bmp.c_str(), pix, IFF_BMP), 0);
    pixDestroy(&pix);

    struct Case {
        fs::path path;
        int type, kind, dpi, tolerance;
    } cases[] = {
        {tif, IMAGE_TYPE_COLOUR, IMAGE_KIND_COLOUR, 150, 0},
        {jpg, IMAGE_TYPE_JPEG, IMAGE_KIND_JPEG, 75, 40},  // lossy
        {bmp, IMAGE_TYPE_BITMAP, IMAGE_KIND_BITMAP, 75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        std::string p = c.path;
        // The two steps are called directly instead of through Load, so that the detected type and
        // depth can be checked between them.
        in.io.OpenImage(p, OPEN_IMAGE_SHOWING_PAGE, true);
        ASSERT_EQ(in.io.DetectedType(), c.type);
        EXPECT_EQ(in.io.BitsPerPixel(), 24);
        IMAGE_POINTER* ip = in.io.LoadImageRecord(p, false);
        ASSERT_NE(ip, nullptr);
        EXPECT_EQ(ip->kind, c.kind);
        EXPECT_EQ(ip->dpi, c.dpi);
        EXPECT_EQ(ip->width, 12);
        EXPECT_EQ(ip->line_count, 5);
        // A colour record keeps its picture in pixels and has no line table, which is why the
        // checks below go through DibPixel and not RenderLines.
        EXPECT_EQ(ip->lines, nullptr);
        const uint8_t* topLeft = DibPixel(ip, 0, 0);  // blue, green, red
        EXPECT_NEAR(topLeft[2], 250, c.tolerance);
        EXPECT_NEAR(topLeft[0], 240, c.tolerance);
        const uint8_t* bottomRight = DibPixel(ip, 11, 4);
        EXPECT_NEAR(bottomRight[2], 0, c.tolerance);
        EXPECT_NEAR(bottomRight[0], 10, c.tolerance);
    }
    EXPECT_EQ(in.io.GetImageResolution(jpg), 75);
    EXPECT_EQ(in.io.GetImageResolution(tif), 150);

    // A colour TIFF without a resolution is measured at 300 dpi, with the warning.
    fs::path nores = Tmp("nores-colour.tif");
    // Written with libtiff directly, because WriteTiff takes bilevel pictures. No resolution tag
    // is set, which is the point of this part.
    TIFF* t = TIFFOpen(nores.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One row is 4 pixels of 3 samples, so 12 bytes, and the same buffer serves both rows.
    uint8_t rgb[12] = {};
    TIFFWriteScanline(t, rgb, 0, 0);
    TIFFWriteScanline(t, rgb, 1, 0);
    TIFFClose(t);
    // Cleared so that the warning checked below can only come from this colour file.
    in.host.status.clear();
    IMAGE_POINTER* ip = in.Load(nores);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->kind, IMAGE_KIND_COLOUR);
    EXPECT_EQ(ip->dpi, 300);
    EXPECT_TRUE(
        in.host.HasStatus("Warning: Image resolution not found in image header, 300 dpi will be assumed "
                          "for the purpose of measuring."));
}

TEST(InputLoad, CalsRasters) {
    Input in;
    Picture page = MakeDrawing(64, 32, 9, 4);
    // The TIFF has a single strip, so its raw data is one unbroken Group 4 stream of 32 lines and
    // can be placed behind a CALS header as it is.
    std::vector<uint8_t> g4 = ReadRawStrips(Tiff("src.tif", {page}, 4));
    std::string cals = Cals("a.cal", "1", "64,32", "0200", g4);
    in.io.OpenImage(cals, OPEN_IMAGE_SHOWING_PAGE, true);
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_CALS);
    EXPECT_EQ(in.io.Width(), 64);
    IMAGE_POINTER* ip = in.io.LoadImageRecord(cals, false);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->dpi, 200);
    EXPECT_EQ(RenderLines(in.feb, ip), page);
    EXPECT_EQ(in.io.GetImageResolution(cals), 200);

    struct Bad {
        std::string rtype, pelcnt, status;
    } bad[] = {
        {"2", "64,32", "Does not support tiled CALS raster"},
        {"1", "64 32", ""},        // no comma
        {"1", "999999,32", ""},    // wider than a line can hold
        {"1", "64,99999999", ""},  // a line table no file needs
        {"1", "-5,32", ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.pelcnt);
        // Cleared for every row, because the check below compares the whole list with exactly one
        // box.
        in.host.boxes.clear();
        in.host.status.clear();
        std::string p = Cals("bad.cal", b.rtype, b.pelcnt, "0200", g4);
        in.io.OpenImage(p, OPEN_IMAGE_SHOWING_PAGE, false);
        EXPECT_EQ(in.io.LoadImageRecord(p, false), nullptr);
        EXPECT_EQ(in.host.boxes, (std::vector<std::string>{"Error: Unsupported header information"}));
        // An empty status means that the row makes no claim about the status line, not that the
        // line must stay empty.
        if (!b.status.empty()) {
            EXPECT_TRUE(in.host.HasStatus(b.status));
        }
    }
}

TEST(InputLoad, PdfPagesAreConvertedOnce) {
    Input in;
    // The content fills a black square of 72 points at the left of a page 144 points wide. At 200
    // dpi the page is 400 pixels wide and the square covers the first 200, so x = 10 is black and
    // x = 390 is white.
    std::string pdf =
        zem::testing::WriteFile(Tmp("plans.pdf"), MakePdf(144, 72, "0 g 0 0 72 72 re f", false));
    std::string page = pdf + ";PG1";
    in.io.OpenImage(page, OPEN_IMAGE_SHOWING_PAGE, true);
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_PDF);
    EXPECT_EQ(in.io.PageCount(), 2);
    IMAGE_POINTER* ip = in.io.LoadImageRecord(page, false);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->kind, IMAGE_KIND_PDF);
    EXPECT_EQ(ip->page, 1);
    EXPECT_EQ(ip->dpi, 200);  // 2 square inches: the low resolution
    EXPECT_EQ(ip->width, 400);
    // The name function takes both arguments by reference and may change them, so it gets copies
    // and pdf stays usable below.
    std::string cut = pdf;
    int number = 1;
    EXPECT_TRUE(fs::exists(GetCachedPageImageFileName(cut, number)));
    EXPECT_FALSE(fs::exists(pdf + ".0001.tif"));  // nothing beside the user's file
    Picture shown = RenderLines(in.feb, ip);
    EXPECT_EQ(shown.At(10, 10), 1);
    EXPECT_EQ(shown.At(390, 10), 0);
    EXPECT_EQ(in.io.GetImageResolution(page), 200);

    // Without this the second load could be answered by the record still in memory, and the
    // conversion count would say nothing about the converted file on disk.
    in.io.DeleteAllImagePointers();
    in.io.OpenImage(page, OPEN_IMAGE_SHOWING_PAGE, false);
    ASSERT_NE(in.io.LoadImageRecord(page, false), nullptr);
    EXPECT_EQ(in.host.conversions, 1);  // the converted page already existed

    std::string locked = zem::testing::WriteFile(Tmp("locked.pdf"), MakePdf(72, 72, "", true));
    std::string lockedPage = locked + ";PG1";
    in.io.OpenImage(lockedPage, OPEN_IMAGE_SHOWING_PAGE, false);
    // A locked PDF still opens as a PDF; the refusal comes with the load.
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_PDF);
    // The record loaded above is still held, so the count is compared with its earlier value and
    // not with zero.
    int before = in.io.CountImagePointers();
    EXPECT_EQ(in.io.LoadImageRecord(lockedPage, false), nullptr);
    EXPECT_EQ(in.host.boxes.back(),
              "Error: This PDF file is password protected.\n\nIt cannot be converted to Zembrix format!");
    EXPECT_EQ(in.io.CountImagePointers(), before);
}

TEST(InputLoad, FileThatIsNoC4RasterIsRefused) {
    Input in;
    // The length of 2 is given because the text holds a zero byte, which would otherwise end it.
    // Those two bytes are enough to be taken for C4, but the 200 zeros after them do not make a
    // valid raster.
    std::string c4 =
        zem::testing::WriteFile(Tmp("page.c4"), std::string("\x80\x00", 2) + std::string(200, '\0'));
    // The message names the file, never the page suffix of the record.
    std::string named = c4 + ";PG1";
    in.io.OpenImage(named, OPEN_IMAGE_SHOWING_PAGE, false);
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_C4);
    EXPECT_EQ(in.io.LoadImageRecord(named, false), nullptr);
    EXPECT_EQ(in.host.boxes, (std::vector<std::string>{"Error: error 3,\n" + c4}));
    EXPECT_EQ(in.io.LastFailure(), IMAGE_FAILED_DAMAGED);
    EXPECT_EQ(in.io.CountImagePointers(), 0);
    // With the last argument true the open also reads the image information, so it finds out what
    // the plain open above left to the load, and the type changes from C4 to unrecognised.
    in.io.OpenImage(c4, OPEN_IMAGE_SHOWING_PAGE, true);  // no information to be had either
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_UNRECOGNISED);
}

// Path and page are both input and output. The suffix is cut from the path, and page 0 means "take
// it from the suffix, or 1 if there is none". Any other page wins over the suffix: ";PG3" with
// page 7 gives ".0007.tif". The number is padded to four digits.
TEST(InputPdfNames, ConvertedImageNames) {
    struct Case {
        std::string path;
        int page;
        std::string name, cut;
        int pageAfter;
    } cases[] = {
        {"plans.pdf;PG3", 0, "plans.pdf.0003.tif", "plans.pdf", 3},
        {"plans.pdf;PG3", 7, "plans.pdf.0007.tif", "plans.pdf", 7},
        {"plans.pdf", 0, "plans.pdf.0001.tif", "plans.pdf", 1},
        {"C:\\Jobs\\x.pdf;PG12", 0, "C:\\Jobs\\x.pdf.0012.tif", "C:\\Jobs\\x.pdf", 12},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        int page = c.page;
        EXPECT_EQ(GetPageImageFileName(path, page), c.name);
        EXPECT_EQ(path, c.cut);
        EXPECT_EQ(page, c.pageAfter);
    }
    EXPECT_EQ(ImageLoaderErrorText(-4), "Error number 12");
    EXPECT_EQ(ImageLoaderErrorText(12), "Buffer Overrun");
}

TEST(InputLoad, C4PagesOpenAndShowTheirPixels) {
    Input in;
    // 1200 by 700 needs 3 by 2 tiles of 512, with 176 columns used in the last tile across and 188
    // rows in the last one down, so partly filled tiles are covered. The width is a multiple of 8
    // because MakeC4 takes it in whole bytes.
    Picture page = MakeDrawing(1200, 700, 4, 30);
    // The dpi of 0 leaves the header without a resolution. C4 then falls back to 200, unlike the
    // 300 used for TIFF.
    std::string c4 = zem::testing::WriteFile(Tmp("page.c4"), MakeC4(page, 0));
    in.io.OpenImage(c4, OPEN_IMAGE_SHOWING_PAGE, true);
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_C4);
    EXPECT_EQ(in.io.Width(), 1200);
    EXPECT_EQ(in.io.Height(), 700);
    IMAGE_POINTER* ip = in.io.LoadImageRecord(c4, false);
    ASSERT_NE(ip, nullptr) << in.io.LastFailureReason();
    EXPECT_EQ(ip->kind, IMAGE_KIND_C4);
    EXPECT_EQ(ip->dpi, 200);
    EXPECT_TRUE(
        in.host.HasStatus("Warning: Image resolution not found in image header, 200 dpi will be assumed "
                          "for the purpose of measuring."));
    EXPECT_EQ(ip->width, 1200);
    EXPECT_EQ(ip->line_count, 700);
    EXPECT_EQ(ip->lines, nullptr);  // decoded on demand
    ASSERT_NE(ip->decoder, nullptr);
    EXPECT_EQ(in.io.GetImageResolution(c4), 200);
    EXPECT_TRUE(in.host.boxes.empty());

    // What the repaint engine asks of the record: the whole page at 1:1, and a part of it turned.
    IMG_RECTS whole{{IMG_RECT{0, 0, 1200, 700}, IMG_RECT{0, 0, 1200, 700}}};
    IMG_SCALE one{1, 1};
    CImageDecoder* shown = img_decode(ip->decoder, &whole, &one);
    ASSERT_NE(shown, nullptr);
    // The cast is needed to reach Bits() and relies on the decoded part being a CDibDecoder.
    EXPECT_EQ(FromDib(shown->GetBitmapInfo(), static_cast<CDibDecoder*>(shown)->Bits()), page);
    // img_decode returns a decoder of its own that the caller has to free; the one in the record
    // is left alone.
    img_free(shown);

    std::string dense = zem::testing::WriteFile(Tmp("dense.c4"), MakeC4(page, 400));
    EXPECT_EQ(in.io.GetImageResolution(dense), 400);
}

namespace {

// A little-endian one-strip TIFF with its directory before the strip, which claims `declared` bytes.
std::string OneStripTiff(int width, int height, int compression, const std::vector<uint8_t>& strip,
                         uint32_t declared) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // 8 bytes of header, 2 of entry count, 8 entries of 12 and 4 for the next directory put the
    // strip at 110. Adding an entry means changing the 8 here and the count written below.
    const uint32_t stripAt = 8 + 2 + 8 * 12 + 4;
    // TIFF wants the entries in rising tag order. Type 3 is a 16-bit value and type 4 a 32-bit
    // one; writing both as 32-bit little-endian numbers leaves a short value in the first two
    // bytes of the field, where a reader looks for it.
    const Entry entries[] = {{256, 3, 1, uint32_t(width)},
                             {257, 3, 1, uint32_t(height)},
                             {258, 3, 1, 1},
                             {259, 3, 1, uint32_t(compression)},
                             {262, 3, 1, 0},
                             {273, 4, 1, stripAt},
                             {278, 3, 1, uint32_t(height)},
                             {279, 4, 1, declared}};
    std::string s = "II";
    auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    put16(42);
    put32(8);
    put16(8);
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        put32(e.value);
    }
    // A next-directory offset of 0 ends the chain, so the file has one page.
    put32(0);
    return s + std::string(strip.begin(), strip.end());
}

// Keeps the first bytes of a file to imitate one that was cut off; a length beyond the end keeps
// all of it.
std::string Cut(const std::string& path, size_t keep) {
    return zem::testing::ReadFile(path).substr(0, keep);
}

}  // namespace

// Every refusal says why, in words the user reads after the file's name; a damaged image is never called a
// file of unknown type.
TEST(InputFailures, EachRefusalNamesItsReason) {
    const Picture drawing = MakeDrawing(200, 100, 8, 20);
    const fs::path g4 = Tiff("whole.tif", {drawing}, 4);
    const std::string g4Bytes = zem::testing::ReadFile(g4);
    const std::vector<uint8_t> strip = ReadRawStrips(g4);
    // The cut-off rows need to know where the directory starts. Keeping ifd bytes ends the file
    // just before it, and ifd + 2 + 12 * 3 keeps the count and three entries.
    uint32_t ifd;
    std::memcpy(&ifd, g4Bytes.data() + 4, 4);
    // The wrapped.bmp row declares 1048576 x 1024 pixels of 4 bytes, which is 2^32 bytes and
    // becomes 0 in a 32-bit size, so a size check done in 32 bits would let it pass. In
    // version43.tif the "+" is byte 43 in place of the "*", which is 42.
    struct Case {
        const char* name;
        std::string bytes;  // the file's contents; "-" for no file at all
        std::string suffix;
        int failure;
        std::string reason;
    } const cases[] = {
        {"missing.tif", "-", "", IMAGE_FAILED_MISSING, "the file does not exist"},
        {"empty.tif", "", "", IMAGE_FAILED_EMPTY, "the file is empty"},
        {"short.tif", "II*", "", IMAGE_FAILED_EMPTY, "the file is too short to be an image"},
        {"letter.tif", "Dear sir, this is no image.", "", IMAGE_FAILED_UNKNOWN_KIND,
         "it is not an image of a kind this program shows"},
        {"no_directory.tif", Cut(g4, ifd), "", IMAGE_FAILED_DAMAGED,
         "the image is damaged: the file ends before its first directory"},
        {"cut_directory.tif", Cut(g4, ifd + 2 + 12 * 3), "", IMAGE_FAILED_DAMAGED,
         "the image is damaged: the file ends inside its directory"},
        {"broken_g4.tif", OneStripTiff(64, 16, 4, std::vector<uint8_t>(20, 0x02), 20), "",
         IMAGE_FAILED_DAMAGED, "the image is damaged: its coded data is broken"},
        {"short_g4.tif",
         OneStripTiff(200, 100, 4, std::vector<uint8_t>(strip.begin(), strip.begin() + strip.size() / 2),
                      uint32_t(strip.size())),
         "", IMAGE_FAILED_DAMAGED, "the image is damaged: its Group 4 data ends before the last line"},
        {"lzw.tif", zem::testing::ReadFile(Tiff("lzw_source.tif", {drawing}, COMPRESSION_LZW)), "",
         IMAGE_FAILED_UNSUPPORTED, "unsupported compression 5"},
        {"version43.tif", "II+" + g4Bytes.substr(3), "", IMAGE_FAILED_UNSUPPORTED,
         "unsupported TIFF version (only version 42 is read)"},
        {"two_pages.tif", zem::testing::ReadFile(Tiff("two_source.tif", {drawing, drawing}, 4)), ";PG5",
         IMAGE_FAILED_MISSING, "the image has no page 5; it has 2"},
        {"tiled.cal", zem::testing::ReadFile(Cals("tiled_source.cal", "2", "200,100", "200", strip)), "",
         IMAGE_FAILED_UNSUPPORTED, "tiled CALS rasters (type 2) are not supported"},
        {"short.cal",
         zem::testing::ReadFile(Cals("short_source.cal", "1", "200,100", "200",
                                     std::vector<uint8_t>(strip.begin(), strip.begin() + strip.size() / 3))),
         "", IMAGE_FAILED_DAMAGED, "the image is damaged: its Group 4 data ends before the last line"},
        {"wrapped.bmp",
         "BM" + std::string("\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\0\x10\0\0\x04\0\0\x01\0\x20\0", 28) +
             std::string(24, '\0') + std::string(64, '\x11'),
         "", IMAGE_FAILED_TOO_LARGE,
         "the image is too large: the bitmap declares 1048576 x 1024 pixels of 32 bits, more than an image "
         "may hold"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so that no failure code or reason is carried over from the
        // row before.
        Input in;
        fs::path file = Tmp(c.name);
        // The "-" row depends on no other test writing a file of that name into the folder.
        if (c.bytes != "-") zem::testing::WriteFile(file, c.bytes);
        std::string path = file.string() + c.suffix;
        in.io.OpenImage(path, OPEN_IMAGE_SHOWING_PAGE, true);
        // A negative type means that the open has already refused the file, and its failure is the
        // one checked below. Otherwise the open let it through, and the load has to refuse it.
        if (in.io.DetectedType() >= 0) {
            EXPECT_EQ(in.io.LoadImageRecord(path, false), nullptr) << c.name;
        }
        EXPECT_EQ(in.io.LastFailure(), c.failure) << c.name << ": " << in.io.LastFailureReason();
        EXPECT_EQ(in.io.LastFailureReason(), c.reason) << c.name;
        // The user reads the reason after the file's name, so a reason that held the name would
        // show it twice.
        EXPECT_EQ(in.io.LastFailureReason().find(c.name), std::string::npos) << c.name;
    }
}

TEST(InputFailures, AFileThatMayNotBeReadSaysSo) {
    // Root can read a file whatever its permissions are, so the refusal could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Input in;
    fs::path file = Tiff("locked.tif", {Drawing(16, 8, 1)}, 4);
    fs::permissions(file, fs::perms::none);
    std::string path = file.string();
    in.io.OpenImage(path, OPEN_IMAGE_SHOWING_PAGE, true);
    // Restored before the checks, so that the file does not stay unreadable for a later run that
    // writes it again.
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(in.io.DetectedType(), IMAGE_TYPE_UNRECOGNISED);
    EXPECT_EQ(in.io.LastFailure(), IMAGE_FAILED_NO_PERMISSION);
    EXPECT_EQ(in.io.LastFailureReason(), "permission to read the file is denied");
}

// A PDF page whose converted copy cannot be read names the PDF: the converted copy is the program's own file.
TEST(InputFailures, MessagesNameThePdfNotItsConvertedCopy) {
    Input in;
    std::string pdf = zem::testing::WriteFile(Tmp("sheets.pdf"), MakePdf(72, 72, "", false));
    std::string page = pdf + ";PG1";
    std::string converted = pdf;
    // Page 0 with no suffix must give the name used for page 1, the page opened below; otherwise
    // the folder would not be in the way.
    int number = 0;
    converted = GetCachedPageImageFileName(converted, number);
    fs::create_directories(converted);  // in the way of the copy
    in.io.OpenImage(page, OPEN_IMAGE_SHOWING_PAGE, false);
    ASSERT_EQ(in.io.DetectedType(), IMAGE_TYPE_PDF);
    EXPECT_EQ(in.io.LoadImageRecord(page, false), nullptr);
    // The box names the PDF the user chose, while the reason below describes the folder that
    // stands in place of the converted copy.
    EXPECT_EQ(in.host.boxes, (std::vector<std::string>{"Error: Cannot open file,\n" + pdf}));
    EXPECT_EQ(in.io.LastFailureReason(), "it is a folder, not a file");
}
