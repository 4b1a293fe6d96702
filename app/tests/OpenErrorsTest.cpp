// Files that cannot be opened, through the program's own open path (the started application, its document
// template, document and page view): the message box says why, in the program's words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// The program as it runs after start-up, with nothing shown.
struct StartedProgram {
    // Members are built in this order and destroyed in reverse, so scope goes before the answerer
    // it was given. The destructor body runs before either of them goes, so ExitInstance still
    // finds the answerer in place.
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    StartedProgram() {
        // Everything from here to the hooks has to be set before InitInstance, which is the call
        // that starts the program with these settings. The last hook returns a size through its
        // reference arguments, 1600 by 1200, so the result does not hang on the real screen.
        app.SetCpuMeasureMilliseconds(5);
        app.SetCommandLineArguments({"/nosplash"});
        app.SetStartupHooks({nullptr, [] { return 15; }, [](int) {},
                             [](int& w, int& h) {
                                 w = 1600;
                                 h = 1200;
                             }});
        EXPECT_TRUE(app.InitInstance());
    }
    // Shutting down in the destructor means it also happens when an ASSERT leaves a test early.
    ~StartedProgram() { app.ExitInstance(); }
};

// Builds a document with the given number of pages in memory, saves it and returns the saved
// bytes, so that a case can store them under another name or cut them short. With pages = 3 the
// pages are "Sheet 1" to "Sheet 3" and point at sheets/s1.tif to sheets/s3.tif; those images are
// not created here.
std::string TaggedDocument(int pages) {
    CDocumentModel model;
    EXPECT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* position = nullptr;
    for (int i = 1; i <= pages; ++i) {
        CPageNode* page = model.GetRoot()->InsertNewPage(position, kPageKind, "Sheet " + std::to_string(i),
                                                         kInsertLastChild);
        page->SetImageFile("sheets/s" + std::to_string(i) + ".tif", false);
    }
    // The scratch file lies in the root and not in the "jobs" folder the cases open from. The next
    // call uses the same path again, which does no harm because the bytes are returned as a
    // string.
    const fs::path path = TestEnvironment::Root() / "made.zemFR";
    EXPECT_EQ(model.Save(path.c_str(), DOC_TYPE_ZX2000, 2011, "", false, false), ZV_OK);
    return ReadFile(path);
}

// A Group 4 sheet (or one of another coding) written by libtiff; `damageStrip` overwrites the middle of its
// coded data.
std::string G4Sheet(bool damageStrip, int compression = COMPRESSION_CCITTFAX4) {
    // This is a fixed scratch path that the next call writes again; callers work with the returned
    // bytes and not with the file.
    const fs::path path = TestEnvironment::Root() / "made.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    const int width = 512, height = 256;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip holds the whole image, so offsets[0] and counts[0] further down cover all of the
    // coded data.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // At one bit a pixel, 512 pixels take 64 bytes.
    std::vector<unsigned char> row(width / 8);
    for (int y = 0; y < height; ++y) {
        // A byte gets 0x3C, four black pixels in its middle, where x * 7 + y divides by 5, and is
        // white elsewhere. Row 0 has marks at bytes 0, 5, 10 and so on, row 1 at bytes 2, 7, 12.
        // The shift from row to row gives the coder real transitions to write instead of a blank
        // sheet.
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>((x * 7 + y) % 5 ? 0 : 0x3C);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // Writing the directory flushes the strip and fixes its place in the file. libtiff then starts
    // a new, empty directory, so the first one has to be selected again before its strip offsets
    // and byte counts can be asked for.
    TIFFWriteDirectory(tif);
    TIFFSetDirectory(tif, 0);
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    // The two arrays belong to libtiff and go away with TIFFClose, so the numbers are copied out
    // before it.
    const uint64_t at = offsets ? offsets[0] : 0, count = counts ? counts[0] : 0;
    TIFFClose(tif);
    std::string bytes = ReadFile(path);
    // The damage is done on the bytes in memory after closing, so the header and directory stay
    // intact and the fault shows up first when the strip is decoded. The middle half is cleared:
    // with a count of 400, bytes 100 to 299 of the strip become zero while the first and last
    // hundred keep their codes.
    if (damageStrip) {
        EXPECT_GT(count, 16u);
        for (uint64_t i = at + count / 4; i < at + count * 3 / 4; ++i)
            bytes[i] = 0;  // no code of Group 4 is all zeros
    }
    return bytes;
}

// The sheet recoded in 64 x 64 tiles by tiffcp, as tiled scans come.
std::string TiledSheet() {
    // The sheet passes through a file of its own because tiffcp works from path to path; the tool
    // has to be installed where the tests run. 512 by 256 pixels in tiles of 64 by 64 give 8 by 4,
    // so 32 tiles.
    const fs::path strips = WriteFile(TestEnvironment::Root() / "strips.tif", G4Sheet(false));
    const fs::path tiles = TestEnvironment::Root() / "tiles.tif";
    zem::testing::Tool("tiffcp -c none -t -w 64 -l 64 " + zem::testing::Quote(strips) + " " +
                       zem::testing::Quote(tiles));
    return ReadFile(tiles);
}

// A grey sheet of 16 bits a sample, written by libtiff.
std::string SixteenBitSheet() {
    const fs::path path = TestEnvironment::Root() / "deep.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    // EXPECT_NE records the failure but does not stop, so the function returns here before libtiff
    // is handed a null pointer.
    if (!tif) return std::string();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 20);
    // One row of 40 samples, all of the same grey, is written 20 times. The picture does not
    // matter, since the expected message is about the 16 bits a sample.
    std::vector<uint16_t> row(40, 30000);
    for (uint32_t y = 0; y < 20; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
    return ReadFile(path);
}

// One file that must fail to open, together with the text the user should read.
struct OpenErrorCase {
    const char* name;
    const char* file;
    // Makes the bytes of the file; a null pointer makes the test create a folder of that name
    // instead. It is a plain function pointer, so the lambdas in the table cannot capture
    // anything.
    std::string (*content)();
    const char* says;  // the whole message, or its start when it ends in a blank; %s is the folder
    // False for a case that depends on file permissions, which do not hold root back; the test
    // skips it when it runs as root.
    bool asRootToo;
};

class OpenErrorTest : public ::testing::TestWithParam<OpenErrorCase> {};

}  // namespace

// Puts the file in place first, then starts the program and opens it. A refused file must give a
// null document, leave no document open and raise exactly one message box, whose text is compared
// with the case's.
TEST_P(OpenErrorTest, TheMessageSaysWhy) {
    const OpenErrorCase& c = GetParam();
    if (!c.asRootToo && ::geteuid() == 0) GTEST_SKIP() << "root reads files it has no permission for";
    const fs::path folder = TestEnvironment::Root() / "jobs";
    const fs::path path = folder / c.file;
    if (c.content)
        WriteFile(path, c.content());
    else
        fs::create_directories(path);
    // The case is known by its name, so renaming it in the table alone would leave the file
    // readable and the test would fail.
    const bool noPermission = std::string(c.name) == "NoPermission";
    if (noPermission) fs::permissions(path, fs::perms::none);
    StartedProgram program;
    EXPECT_EQ(program.app.OpenDocumentFile(CString(path.string())), nullptr);
    // The rights come back before the ASSERT below, which can leave the function, so that no
    // unreadable file stays behind in the test folder.
    if (noPermission) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(program.app.CountOpenDocuments(), 0);
    // This must be an ASSERT, because messages[0] is read further down.
    ASSERT_EQ(program.answerer.messages.size(), 1u);
    std::string says = c.says;
    // Replaces all the %s marks, since a text may name the folder twice, as the one for Job.des
    // does. The search starts from the front again after each replacement, so it ends on condition
    // that the folder's own path holds no %s.
    for (size_t at; (at = says.find("%s")) != std::string::npos;) says.replace(at, 2, folder.string());
    const std::string text = program.answerer.messages[0].text.str();
    // A text that ends in a blank is a beginning: what follows it, such as a byte position or a
    // decoder's reason, is left open, but the message must still end as a sentence with a full
    // stop. Other texts must match completely.
    if (says.back() == ' ') {
        EXPECT_EQ(text.substr(0, says.size()), says) << text;
        EXPECT_EQ(text.back(), '.') << text;
    } else {
        EXPECT_EQ(text, says);
    }
}

// The last argument turns a case's name into the end of the test's name, as in
// Files/OpenErrorTest.TheMessageSaysWhy/Empty. googletest therefore needs the names to be unique
// and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenErrorTest,
    ::testing::Values(
        OpenErrorCase{"MissingDocumentOfAPointer", "link.zemFR",
                      [] { return std::string("ZEMPT gone-sheets.zemFR\r\n"); },
                      "Unable to Open\n\n%s/gone-sheets.zemFR\n\nThe file does not exist.", true},
        OpenErrorCase{"NoPermission", "locked.zemFR", [] { return TaggedDocument(2); },
                      "Unable to Open\n\n%s/locked.zemFR\n\nYou have no permission to read it.", false},
        OpenErrorCase{"Empty", "empty.zemFR", [] { return std::string(); },
                      "Unable to Open\n\n%s/empty.zemFR\n\nThe file is empty.", true},
        OpenErrorCase{
            "Truncated", "cut.zemFR",
            [] {
                // Multiplying before dividing keeps the cut at two thirds to within a byte. The
                // expected text says the break falls in page 2 of 3, so a change to what
                // TaggedDocument stores, or to the fraction, can move it into another page.
                const std::string whole = TaggedDocument(3);
                return whole.substr(0, whole.size() * 2 / 3);
            },
            "Unable to Open\n\n%s/cut.zemFR\n\nThe document is damaged: it breaks off in page 2 of 3 "
            "(at byte ",
            true},
        OpenErrorCase{"CutLineDocument", "cut.twd",
                      [] {
                          return std::string(
                              "TWDOC;VERZX2000.1.0;JUMP1 Set\na.tif A\nb.tif B\n;ENDOFBLOCK\n"
                              ";HOTSPOTBLOCK\nENTRY 1\n1;1;5;5 ;JUMP 2\n");
                      },
                      "Unable to Open\n\n%s/cut.twd\n\nThe document is damaged: it breaks off in line 7: the "
                      "block \";HOTSPOTBLOCK\" that begins in line 5 has no \";ENDOFBLOCK\".",
                      true},
        OpenErrorCase{"ScrambledLineDocumentOfRandomBytes", "noise.twd",
                      [] {
                          // After the five signature letters come 400 bytes from a generator with
                          // a fixed seed, so each run gets the same noise. Unsigned arithmetic
                          // wraps at 32 bits, and bits 16 to 23 are taken: the first step gives x
                          // = 3554416254 and the byte 0xDC.
                          std::string bytes = "TWENC";
                          unsigned x = 12345;
                          for (int i = 0; i < 400; ++i) {
                              x = x * 1103515245u + 12345u;
                              bytes += static_cast<char>((x >> 16) & 0xFF);
                          }
                          return bytes;
                      },
                      "Unable to Open\n\n%s/noise.twd\n\nThe document is damaged: line ", true},
        OpenErrorCase{
            "BidSetWithoutItsDataFile", "Job.des",
            [] { return std::string("\"A101.TIF\",\"First\",\"x\",\"B\\\\PLANS.DOC\"\n;END\n;END\n;END\n"); },
            "Unable to Open\n\n%s/Job.des\n\nIt cannot be opened: its data file \"%s/Job_1.DAT\" is "
            "missing.",
            true},
        OpenErrorCase{"ShorterThanAnyDocument", "tiny.zemFR", [] { return std::string("ZX2000NULL"); },
                      "Unable to Open\n\n%s/tiny.zemFR\n\nIt could not be read: Could not read file.", true},
        OpenErrorCase{
            "WrongSignature", "other.zemFR", [] { return std::string("ZQ2000 2011 something else"); },
            "Zembrix does not recognize this file type.\n\n%s/other.zemFR\n\nIt is neither a Zembrix "
            "document nor a page image.",
            true},
        OpenErrorCase{"DamagedTiffDirectory", "sheet.tif",
                      [] {
                          // Bytes 4 to 7 of a TIFF header hold the offset of the first directory.
                          // With three of them set to 0x7F the offset is at least 0x7F7F7F, over
                          // eight million, in either byte order, while even the uncoded pixels of
                          // this sheet take just 16384 bytes.
                          std::string bytes = G4Sheet(false);
                          bytes[4] = bytes[5] = bytes[6] =
                              static_cast<char>(0x7F);  // the directory lies nowhere
                          return bytes;
                      },
                      "Unable to Open\n\n%s/sheet.tif\n\nThe image is damaged: the file ends before its "
                      "first directory.",
                      true},
        OpenErrorCase{
            "CutBeforeItsDirectory", "cut.tif", [] { return G4Sheet(false).substr(0, 40); },
            "Unable to Open\n\n%s/cut.tif\n\nThe image is damaged: the file ends before its first directory.",
            true},
        OpenErrorCase{
            "TiledTiff", "tiled.tif", TiledSheet,
            "Unable to Open\n\n%s/tiled.tif\n\nThe image is stored in a way Zembrix cannot show: its "
            "pixels are kept in tiles, not in strips.",
            true},
        OpenErrorCase{"SixteenBitTiff", "deep.tif", SixteenBitSheet,
                      "Unable to Open\n\n%s/deep.tif\n\nThe image is stored in a way Zembrix cannot show: "
                      "unsupported bits per sample (16).",
                      true},
        OpenErrorCase{"DamagedG4Strip", "strip.tif", [] { return G4Sheet(true); },
                      "Unable to Open\n\n%s/strip.tif\n\nThe image is damaged: ", true},
        OpenErrorCase{"UnsupportedCompression", "lzw.tif", [] { return G4Sheet(false, COMPRESSION_LZW); },
                      "Unable to Open\n\n%s/lzw.tif\n\nThe image is stored in a way Zembrix cannot show: "
                      "unsupported compression 5.",
                      true},
        OpenErrorCase{"Folder", "sheets.zemFR", nullptr,
                      "Unable to Open\n\n%s/sheets.zemFR\n\nIt is a folder, not a file.", true}),
    [](const ::testing::TestParamInfo<OpenErrorCase>& info) { return std::string(info.param.name); });

// Opening a document must start the timing again: the stopwatch is started at 1000, the document
// is opened at 1600, and the elapsed time is then counted from 1600.
TEST(Opening, StartsTheApplicationsStopwatch) {
    StartedProgram program;
    // The clock lambda holds this variable by reference, so assigning to it moves the program's
    // time without any waiting.
    long long now = 1000;
    program.app.SetClock([&now] { return CTarnwell2App::ClockReading{now, 0}; });
    program.app.StartTiming();
    now = 1600;
    const fs::path path = TestEnvironment::Root() / "plans.zemFR";
    WriteFile(path, TaggedDocument(1));
    ASSERT_NE(program.app.OpenDocumentFile(CString(path.string())), nullptr);
    // Had the opening not restarted the stopwatch, this would read 600.
    EXPECT_EQ(program.app.GetElapsedSeconds(), 0);
    now = 1607;
    EXPECT_EQ(program.app.GetElapsedSeconds(), 7);
}

// Starts the program by hand because StartedProgram has fixed arguments, and this test needs the
// path among them before InitInstance runs.
TEST(Opening, AFileNamedOnTheCommandLineThatDoesNotExistStartsANewDocumentAndSaysSo) {
    const fs::path path = TestEnvironment::Root() / "jobs" / "Missing.zemFR";
    // Just the folder is made; the file itself has to be missing.
    fs::create_directories(path.parent_path());
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    app.SetCpuMeasureMilliseconds(5);
    app.SetCommandLineArguments({"/nosplash", CString(path.string())});
    app.SetStartupHooks({nullptr, [] { return 15; }, [](int) {},
                         [](int& w, int& h) {
                             w = 1600;
                             h = 1200;
                         }});
    ASSERT_TRUE(app.InitInstance());
    // Lets events that start-up left in the queue run before the state of the program is read.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The new, empty document keeps the path, so that a save creates the file; the status bar says so.
    ASSERT_EQ(app.CountOpenDocuments(), 1);
    // Unlike the cases above, a missing file named at start-up raises no message box; the status
    // bar text checked below is the whole notice.
    EXPECT_TRUE(answerer.messages.empty());
    ASSERT_NE(app.GetMainFrame(), nullptr);
    EXPECT_EQ(app.GetMainFrame()->GetStatusBarActive().GetPaneText(0).str(),
              "The file " + path.string() +
                  " does not exist yet: a new document was started, and saving it creates the file.");
    // Starting the document must not create the file; that is left to a save.
    EXPECT_FALSE(fs::exists(path));
    app.ExitInstance();
}
