/*
 * Makes preview images for documents built on the spot and checks them against a simple block
 * count done by the fixtures. The images and the saved document must be on disk before
 * GeneratePreviewImages runs, since it is given nothing but the document's path. The previews
 * appear beside their images as the image's stem followed by "pv.gp4", and are read back with
 * libtiff, compared byte for byte, or loaded by the program's own reader. Two tests go through the
 * command line program instead and compare its whole output, which also names the pages left
 * without a preview.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include "automation/tests/KavotteFixtures.h"
#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/tests/ImagingTestSupport.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using namespace kavfix;
using zem::testing::WriteFile;

// The sizes are asserted first because the loop indexes both pages by the length of the first. An
// ASSERT here leaves this helper and not the calling test, which goes on. Differences are counted
// so that a wrong page gives one message instead of thousands.
void ExpectSamePixels(const Bits& got, const Bits& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    int differing = 0;
    for (std::size_t i = 0; i < got.black.size(); ++i) differing += got.black[i] != want.black[i];
    EXPECT_EQ(differing, 0) << what;
}

// Black in columns 0 to 39 and white from 40 on. At factor 4 the edge falls on a block border (40
// / 4 = 10), so no block mixes the two and the expected preview has no doubtful pixel.
std::uint8_t HalfBlack(int x, int) {
    return x < 40 ? 0 : 255;
}

// The sizes 203 x 157 and 97 x 131 leave a remainder for the factors 8, 3 and 5, so the partial
// blocks at the right and bottom edges are tested too. The two pages of the TIFF differ in size,
// so swapped pages fail at once.
struct Sources {
    Bits single = Bits::Pattern(203, 157, 11);
    Bits first = Bits::Pattern(120, 80, 12);
    Bits second = Bits::Pattern(97, 131, 13);
};

// A document whose pages show a single-page G4 page, page 2 of a two-page TIFF (twice), a grey TIFF, a
// JPEG and a bitmap, a page without an image and images that do not load.
fs::path MakeDocument(const fs::path& job, const Sources& s) {
    // Makes the job folder as well, as the parent of "sheets".
    fs::create_directories(job / "sheets");
    WriteBilevelTiff(job / "A101.tif", {s.single}, COMPRESSION_CCITTFAX4, 400);
    // Unlike A101.tif this one is PackBits at 200 dpi with black as the lowest value, so a reader
    // that ignores the photometric would give an inverted preview.
    WriteBilevelTiff(job / "sheets" / "A102.tif", {s.first, s.second}, COMPRESSION_PACKBITS, 200, true);
    WriteGreyTiff(job / "grey.tif", 80, 64, 300, HalfBlack);
    WritePicture(job / "photo.jpg", 40, 30);
    WritePicture(job / "scan.bmp", 16, 8);
    WriteFile(job / "broken.tif", "II*\0 no image here");
    Doc doc("Previews");
    doc.Add(kPageKind, "Plan", "A101.tif");
    doc.Add(kFolderKind, "Sheets", "");
    // This page and the next name the same image, once with a backslash and once with a slash;
    // both spellings have to lead to the one file in "sheets".
    doc.Add(kPageKind, "Second", "sheets\\A102.tif;PG2", 2);
    doc.Add(kPageKind, "Again", "sheets/A102.tif;PG2", 2);
    doc.Add(kPageKind, "Grey", "grey.tif");
    doc.Add(kPageKind, "Photo", "photo.jpg");
    doc.Add(kPageKind, "Scan", "scan.bmp");
    doc.Add(kPageKind, "Broken", "broken.tif");
    doc.Add(kPageKind, "Gone", "gone.tif");
    // A remote reference to the local machine, so the test needs no outside network.
    doc.Add(kPageKind, "Remote", "https://127.0.0.1:1/A101.tif");
    const fs::path path = job / "Previews.zemFR";
    EXPECT_EQ(doc.Save(path), 0u);
    return path;
}

TEST(KavottePreviews, OneBitPagesAreReducedByCountingTheirBlocks) {
    const Sources s;
    const fs::path job = Folder() / "job";
    const fs::path doc = MakeDocument(job, s);
    Object o;
    // Black pixels needed by max(1, round(f * f * t / 100)): 8/50 needs 32 of 64; 3/0 gives 0 and
    // is raised to 1; 1/100 needs 1 of 1, which keeps the page as it is; 5/12 needs 3 of 25.
    for (const auto& [factor, threshold] :
         std::vector<std::pair<int, int>>{{8, 50}, {3, 0}, {1, 100}, {5, 12}}) {
        uint32_t err = 1;
        EXPECT_EQ(o->GeneratePreviewImages(doc.c_str(), factor, threshold, &err), 0);
        ASSERT_EQ(err, 0u) << factor << " " << threshold;
        const std::string what = std::to_string(factor) + "/" + std::to_string(threshold);
        TiffPage page;
        // The file name doesn't depend on the factor, so every round has to replace the preview of
        // the round before.
        ASSERT_TRUE(ReadTiff(job / "A101pv.gp4", 0, page));
        EXPECT_EQ(page.directories, 1);
        EXPECT_EQ(page.bitsPerSample, 1);
        EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX4);
        // The division is a whole number one: 400 / 3 gives 133, not 133.33.
        EXPECT_FLOAT_EQ(page.xres, float(400 / factor));
        ExpectSamePixels(page.bits, NaiveReduction(s.single, factor, threshold), "A101 " + what);
        // The multi-page image's preview holds its pages in order; the ";PG2" page is page 2.
        ASSERT_TRUE(ReadTiff(job / "sheets" / "A102pv.gp4", 1, page));
        EXPECT_EQ(page.directories, 2);
        EXPECT_FLOAT_EQ(page.yres, float(200 / factor));
        ExpectSamePixels(page.bits, NaiveReduction(s.second, factor, threshold), "A102 page 2 " + what);
        // No page of the document shows page 1 of this image, yet the preview must hold it, or
        // ";PG2" would point at the wrong page of the preview.
        ASSERT_TRUE(ReadTiff(job / "sheets" / "A102pv.gp4", 0, page));
        ExpectSamePixels(page.bits, NaiveReduction(s.first, factor, threshold), "A102 page 1 " + what);
    }
}

TEST(KavottePreviews, GreyPagesAreResizedAndPicturesCopiedUnderThePreviewName) {
    const Sources s;
    const fs::path job = Folder() / "job";
    const fs::path doc = MakeDocument(job, s);
    Object o;
    uint32_t err = 1;
    o->GeneratePreviewImages(doc.c_str(), 4, 50, &err);
    ASSERT_EQ(err, 0u);
    TiffPage grey;
    ASSERT_TRUE(ReadTiff(job / "greypv.gp4", 0, grey));
    EXPECT_EQ(grey.bitsPerSample, 1);
    EXPECT_EQ(grey.compression, COMPRESSION_CCITTFAX4);
    // 80 / 4 = 20 and 64 / 4 = 16, and the density falls likewise from 300 to 75.
    EXPECT_EQ(grey.width, 20);
    EXPECT_EQ(grey.height, 16);
    EXPECT_FLOAT_EQ(grey.xres, 75);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(grey.bits.At(x, y), x < 10) << x << "," << y;
    // The pictures are not reduced: the preview is the same bytes as the JPEG or bitmap, whatever
    // its extension says.
    EXPECT_EQ(Bytes(job / "photopv.gp4"), Bytes(job / "photo.jpg"));
    EXPECT_EQ(Bytes(job / "scanpv.gp4"), Bytes(job / "scan.bmp"));
    EXPECT_FALSE(fs::exists(job / "photopv..jpg"));
    // Images that are broken or missing leave no file, and the result asserted above is still 0:
    // success does not mean that a preview exists for each page.
    EXPECT_FALSE(fs::exists(job / "brokenpv.gp4"));
    EXPECT_FALSE(fs::exists(job / "gonepv.gp4"));
}

// A CALS type 1 raster of the page: its 2048-byte header of records, then the page's Group 4 code.
void WriteCals(const fs::path& path, const Bits& page, int dpi) {
    // The coder gives the bare Group 4 code, so size and density reach the reader through the
    // header alone.
    const std::vector<uint8_t> code = zem::imaging_test::G4Tile({page.width, page.height, page.black});
    WriteFile(path, CalsHeader(page.width, page.height, dpi) + std::string(code.begin(), code.end()));
}

TEST(KavottePreviews, CalsRastersAreReducedToo) {
    const fs::path job = Folder() / "job";
    fs::create_directories(job);
    const Bits page = Bits::Pattern(160, 96, 31);
    WriteCals(job / "sheet.cal", page, 200);
    Doc doc("Cals");
    doc.Add(kPageKind, "Sheet", "sheet.cal");
    ASSERT_EQ(doc.Save(job / "Cals.zemFR"), 0u);
    Object o;
    uint32_t err = 1;
    o->GeneratePreviewImages((job / "Cals.zemFR").c_str(), 8, 50, &err);
    ASSERT_EQ(err, 0u);
    TiffPage preview;
    ASSERT_TRUE(ReadTiff(job / "sheetpv.gp4", 0, preview));
    EXPECT_EQ(preview.compression, COMPRESSION_CCITTFAX4);
    // 200 / 8 = 25; the page itself is 20 x 12 whole blocks of 8.
    EXPECT_FLOAT_EQ(preview.xres, 25);
    ExpectSamePixels(preview.bits, NaiveReduction(page, 8, 50), "CALS");
}

TEST(KavottePreviews, WrongFactorsAndThresholdsReadNoFile) {
    const fs::path job = Folder() / "job";
    const fs::path doc = MakeDocument(job, Sources());
    Object o;
    // One wrong number in each pair; -1 and 101 lie just outside the thresholds 0 and 100, which
    // another test here uses with success.
    for (const auto& [factor, threshold] :
         std::vector<std::pair<int, int>>{{0, 50}, {-8, 50}, {8, -1}, {8, 101}}) {
        uint32_t err = 0;
        // The document does not exist, so an argument error instead of "file not found" shows that
        // the numbers are checked before the file is looked for. The last call of the test proves
        // the contrast with valid numbers.
        o->GeneratePreviewImages((job / "missing.zemFR").c_str(), factor, threshold, &err);
        EXPECT_EQ(err, KAVOTTE_ERR_ARGUMENT) << factor << " " << threshold;
        o->GeneratePreviewImages(doc.c_str(), factor, threshold, &err);
        EXPECT_EQ(err, KAVOTTE_ERR_ARGUMENT);
    }
    EXPECT_FALSE(fs::exists(job / "A101pv.gp4"));
    uint32_t err = 0;
    o->GeneratePreviewImages((job / "missing.zemFR").c_str(), 8, 50, &err);
    EXPECT_EQ(err, 0xE0010002u);
}

TEST(KavottePreviews, AFailedWriteDoesNotStopTheWalkAndIsTheResult) {
    const Sources s;
    const fs::path job = Folder() / "job";
    const fs::path doc = MakeDocument(job, s);
    // An existing preview in the folder about to be locked shows that a failed write neither
    // empties nor removes what was there.
    WriteFile(job / "sheets" / "A102pv.gp4", "the old preview");
    // The call may run in a child process, so its object is made inside it and the error code
    // comes back as the return value; a change to a captured variable could be lost.
    const uint32_t code = WithoutWriteAccess(job / "sheets", [&] {
        Object o;
        uint32_t err = 0;
        o->GeneratePreviewImages(doc.c_str(), 8, 50, &err);
        return err;
    });
    EXPECT_EQ(code, KAVOTTE_ERR_WRITE);
    EXPECT_EQ(Bytes(job / "sheets" / "A102pv.gp4"), "the old preview");
    // The pages after the one that failed have their previews.
    EXPECT_TRUE(fs::exists(job / "greypv.gp4"));
    EXPECT_TRUE(fs::exists(job / "scanpv.gp4"));
}

}  // namespace

namespace {

// Swallows the status messages of the loader classes. They hold a pointer to it, so it must be
// declared before them and outlive them.
class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// The main program's own bilevel TIFF reader takes the previews: the single page, and page 2 of the
// preview of a multi-page image, which a ";PG2" reference shows.
TEST(KavottePreviews, TheProgramsImageReaderLoadsThePreviews) {
    const Sources s;
    const fs::path job = Folder() / "job";
    const fs::path doc = MakeDocument(job, s);
    Object o;
    uint32_t err = 1;
    o->GeneratePreviewImages(doc.c_str(), 8, 50, &err);
    ASSERT_EQ(err, 0u);
    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    // A fixed answer keeps the test independent of the machine's real memory. The shift needs the
    // 64-bit operand, as 1 << 32 does not fit an int.
    storage.SetMemoryProbe([] { return int64_t(1) << 32; });
    storage.init_storage();
    CTiff tiff(&host, &storage);
    CFax fax(&host, &storage);
    // Pages count from 1 here, while ReadTiff counts directories from 0: page 2 is directory 1.
    // The densities are 400 / 8 = 50 and 200 / 8 = 25.
    const struct {
        fs::path file;
        int page;
        Bits expected;
        int dpi;
    } cases[] = {
        {job / "A101pv.gp4", 1, NaiveReduction(s.single, 8, 50), 50},
        {job / "sheets" / "A102pv.gp4", 2, NaiveReduction(s.second, 8, 50), 25},
    };
    for (const auto& c : cases) {
        IMAGE_POINTER* ip = storage.GetImagePointer(c.file.c_str(), true);
        CImageSource source;
        ASSERT_TRUE(source.Open(c.file.string()));
        EXPECT_EQ(LoadBilevelTiffPage(&source, c.page, ip, &tiff, &fax), 0) << c.file;
        EXPECT_EQ(ip->kind, IMAGE_KIND_TIFF_G4);
        EXPECT_EQ(ip->width, c.expected.width);
        EXPECT_EQ(ip->line_count, c.expected.height);
        // Equal to the height only when the decoder got through the whole page, not just its
        // header.
        EXPECT_EQ(ip->lines_done, c.expected.height);
        EXPECT_EQ(ip->dpi, c.dpi);
        // The image pointer came from the storage and goes back to it before the next case.
        storage.DeleteImagePointer(ip);
    }
}

}  // namespace

TEST(KavottePreviews, NoPreviewIsWrittenOutsideTheDocumentsFolderAndEachPageWithoutOneIsNamed) {
    const fs::path job = Folder() / "job";
    const fs::path elsewhere = Folder() / "someone-elses";
    fs::create_directories(job / "sheets");
    fs::create_directories(elsewhere);
    WriteBilevelTiff(job / "sheets" / "A101.tif", {Bits::Pattern(64, 48, 1)}, COMPRESSION_CCITTFAX4, 200);
    WriteBilevelTiff(elsewhere / "B201.tif", {Bits::Pattern(64, 48, 2)}, COMPRESSION_CCITTFAX4, 200);
    // B201 has no preview yet and B202 has one, so both creating and replacing a file outside the
    // folder are covered.
    WriteFile(elsewhere / "B202pv.gp4", "a preview of someone else's");
    WriteBilevelTiff(elsewhere / "B202.tif", {Bits::Pattern(64, 48, 3)}, COMPRESSION_CCITTFAX4, 200);
    // The explicit length of 18 counts the zero byte after "II*"; a string made from the bare
    // literal would end before it.
    WriteFile(job / "broken.tif", std::string("II*\0 no image here", 18));
    // A link inside the folder that leads out of it counts as outside.
    fs::create_directory_symlink(elsewhere, job / "linked");
    Doc doc("Previews");
    doc.Add(kPageKind, "Plan", "sheets/A101.tif");
    doc.Add(kPageKind, "Other", "../someone-elses/B201.tif");
    doc.Add(kPageKind, "Absolute", (elsewhere / "B202.tif").string());
    doc.Add(kPageKind, "Through a link", "linked/B201.tif");
    doc.Add(kPageKind, "Broken", "broken.tif");
    doc.Add(kPageKind, "Gone", "gone.tif");
    const fs::path path = job / "Previews.zemFR";
    ASSERT_EQ(doc.Save(path), 0u);

    const fs::path out = Folder() / "previews.txt";
    // 4 is the factor and 50 the threshold.
    const int status = kavfix::Run({KAVOTTE_COMMAND, "previews", path.string(), "4", "50"}, out.string());
    EXPECT_EQ(status, 0);
    const std::string folder = fs::weakly_canonical(job).string();
    // The lines follow document order and the result comes last. An image path is shown with its
    // ".." folded away but with the link "linked" kept, while the document's folder is shown with
    // its links resolved.
    EXPECT_EQ(Bytes(out), "no preview of \"Other\": " + (elsewhere / "B201.tif").string() +
                              " lies outside the document's folder " + folder + "\n" +
                              "no preview of \"Absolute\": " + (elsewhere / "B202.tif").string() +
                              " lies outside the document's folder " + folder + "\n" +
                              "no preview of \"Through a link\": " + (job / "linked" / "B201.tif").string() +
                              " lies outside the document's folder " + folder + "\n" +
                              "no preview of \"Broken\": " + (job / "broken.tif").string() +
                              " cannot be read as an image\n" + "no preview of \"Gone\": " +
                              (job / "gone.tif").string() + " is not there\n" + "0x00000000 Success\n");
    EXPECT_TRUE(fs::exists(job / "sheets" / "A101pv.gp4"));
    EXPECT_FALSE(fs::exists(elsewhere / "B201pv.gp4"));
    EXPECT_EQ(Bytes(elsewhere / "B202pv.gp4"), "a preview of someone else's");  // never replaced
}

TEST(KavottePreviews, GroupThreeAndLzwPagesGetTheirPreviews) {
    const fs::path job = Folder() / "job";
    fs::create_directories(job);
    // Both codings hold the same sheet, so both previews must equal one and the same reduction: 24
    // x 16 blocks, black from 8 of 16 pixels on.
    const Bits sheet = Bits::Pattern(96, 64, 7);
    WriteBilevelTiff(job / "G3.tif", {sheet}, COMPRESSION_CCITTFAX3, 200);
    WriteBilevelTiff(job / "LZW.tif", {sheet}, COMPRESSION_LZW, 200);
    Doc doc("Codings");
    doc.Add(kPageKind, "Group 3", "G3.tif");
    doc.Add(kPageKind, "LZW", "LZW.tif");
    const fs::path path = job / "Codings.zemFR";
    ASSERT_EQ(doc.Save(path), 0u);
    const fs::path out = Folder() / "previews.txt";
    EXPECT_EQ(kavfix::Run({KAVOTTE_COMMAND, "previews", path.string(), "4", "50"}, out.string()), 0);
    EXPECT_EQ(Bytes(out), "0x00000000 Success\n");  // no page without its preview
    for (const char* name : {"G3", "LZW"}) {
        TiffPage page;
        ASSERT_TRUE(ReadTiff(job / (std::string(name) + "pv.gp4"), 0, page)) << name;
        ExpectSamePixels(page.bits, NaiveReduction(sheet, 4, 50), name);
    }
}
