/*
 * Checks page list parsing, the print loops, job names, tile layout and the PDF and lp devices.
 * The parsing, loop, name and tile tests are mostly tables of inputs and expected results and
 * touch no files. The device tests write into a temporary folder and judge the outcome from
 * outside: Shell runs pdfimages, pdftotext and pdftoppm on the finished PDF, and a small script
 * stands in for lp. Those PDF tools must be on the PATH for the embedding test to pass.
 */
#include <gtest/gtest.h>

#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "printing/PageList.h"
#include "printing/PdfPrintDevice.h"
#include "printing/PrintLoops.h"
#include "printing/PrintNames.h"
#include "printing/RecordingPrintDevice.h"
#include "printing/StoredFax.h"
#include "printing/Tiles.h"

namespace {

// Gives back the command's standard output only, so callers add 2>&1 where an error message should
// show up in a failed check. The exit status is dropped and a failed popen gives an empty string,
// so a test has to judge the text or the files produced.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Join(const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

// A 1-bit Group 4 TIFF of one strip: a black frame and a black square at the top left.
void WriteG4(const std::string& path, int w, int h) {
    // ASSERT macros need a function returning void, and a failure here leaves only this helper;
    // the calling test carries on.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With this photometric value a 0 bit is white, so a cleared row is blank paper and only black
    // pixels have to be set.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Rows per strip equal to the height keeps the whole image in one strip, which the PDF test
    // relies on when it compares strips[0] with the embedded stream.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
    std::vector<unsigned char> row(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < w; ++x) {
            const bool black = x < 4 || y < 4 || x >= w - 4 || y >= h - 4 || (x < w / 2 && y < h / 2);
            // The leftmost pixel is the high bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte
            // 1.
            if (black) row[size_t(x / 8)] |= 0x80 >> (x % 8);
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
}

}  // namespace

// Order and repeats are kept, a range may run downwards, and an open end reaches to page 1 or to
// the last page. A range is cut to the page count, but a single number is not: "0, 99" comes
// through whole, and the print loop test below shows such numbers being skipped there.
TEST(PageList, NamesThePagesInTheOrderWritten) {
    const struct {
        const char* text;
        int count;
        const char* pages;
    } cases[] = {
        {"3, 1, 3", 10, "3,1,3"},
        {"0, 99", 10, "0,99"},
        {"7 -12", 20, "7,8,9,10,11,12"},
        {"12-7", 20, "12,11,10,9,8,7"},
        {"5-", 7, "5,6,7"},
        {"-3", 10, "1,2,3"},
        {"1-5000", 10, "1,2,3,4,5,6,7,8,9,10"},
        {"", 10, ""},
        {" , ", 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Join(ParsePageList(c.text, c.count)), c.pages) << c.text;
    // A long range is a real one: it is no longer dropped.
    EXPECT_EQ(ParsePageList("2-1500", 2000).size(), 1499u);
    EXPECT_EQ(ParsePageList("1-1000", 1200).back(), 1000);
    // Only digits, commas, dashes and blanks.
    EXPECT_EQ(FindBadPageListCharacter("1;2"), 1);
    // The result is the zero-based position of the offending character, or -1 when the text is
    // acceptable; blanks count, as they are characters too.
    EXPECT_EQ(FindBadPageListCharacter("1, 3, 7-12"), -1);
    EXPECT_EQ(FindBadPageListCharacter("1,a"), 2);
}

TEST(PrintLoops, PagesCopiesAndPassesComeInTheirOrder) {
    const struct {
        std::vector<int> list;  // empty: every page
        int count;
        // The first flag reverses the order and the number is the copies. With the last flag set
        // the whole list is repeated with one copy each time; without it each page is asked for
        // once with the full number of copies.
        CPrintLoopOptions options;
        const char* printed;  // page:copies
    } cases[] = {
        {{3, 1, 3}, 10, {false, 1, false}, "3:1 1:1 3:1"},
        {{0, 99}, 10, {false, 1, false}, ""},
        {{1, 2, 3}, 10, {true, 1, false}, "3:1 2:1 1:1"},
        {{1, 2}, 10, {false, 3, true}, "1:1 2:1 1:1 2:1 1:1 2:1"},
        {{1, 2}, 10, {false, 3, false}, "1:3 2:3"},
        {{}, 3, {true, 1, false}, "3:1 2:1 1:1"},
    };
    for (const auto& c : cases) {
        std::string printed;
        auto print = [&](int n, int copies) {
            printed += (printed.empty() ? "" : " ") + std::to_string(n) + ":" + std::to_string(copies);
            return true;
        };
        if (c.list.empty())
            EXPECT_TRUE(PrintAllPageNumbers(c.count, c.options, print));
        else
            EXPECT_TRUE(PrintPageNumbers(c.list, c.count, c.options, print));
        EXPECT_EQ(printed, c.printed);
    }
    // A page that ends the run in the first of three passes stops every pass.
    int calls = 0;
    // The callback accepts page 1 and refuses page 2. Three passes over two pages would make six
    // calls, so a count of 2 shows that the second pass never began.
    EXPECT_FALSE(PrintPageNumbers({1, 2}, 5, {false, 3, true}, [&](int, int) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(PrintLoops, FivePagesAtTwoByTwoMakeTwoSheets) {
    // A sheet holds 2 x 2 = 4 pages. The S callback runs when a page needs a new sheet, the E
    // callback when the fourth place has been filled.
    CThumbnailSheets sheets(2, 2);
    std::string seq;
    for (int page = 1; page <= 5; ++page) {
        sheets.Place([&] { return seq += "S", true; });
        seq += std::to_string(page);
        sheets.Advance([&] { return seq += "E", true; });
    }
    // Page 5 leaves its sheet partly filled, so Advance does not end it; Finish has to, which
    // gives the last E.
    sheets.Finish([&] { return seq += "E", true; });
    EXPECT_EQ(seq, "S1234ES5E");
}

TEST(PrintLoops, TheZoomIsTheSmallestRenderingAtLeastAsWideAsThePrint) {
    // Widths halve from 6400 at index 0.
    auto width = [](int i) { return i > 10 ? 6 : 6400 >> i; };
    // Target 1000 gives index 2, as 6400 >> 2 = 1600 is wide enough and the next, 800, is not.
    // 7000 is wider than the largest rendering and settles for index 0. Target 1 gives 11, one
    // past the 10 handed in, which is why the width function also answers above 10.
    const struct {
        int target, index;
    } cases[] = {{6400, 0}, {5000, 0}, {3200, 1}, {1000, 2}, {800, 3}, {7000, 0}, {1, 11}};
    for (const auto& c : cases) EXPECT_EQ(ChooseZoomIndex(c.target, 10, width), c.index) << c.target;
}

TEST(PrintNames, TitlesBecomeNamesWithoutFolders) {
    // Slashes turn into underscores and the leading dots go; a title with nothing left, such as
    // "..", falls back to "Page".
    EXPECT_EQ(SafePrintJobName("../../etc/passwd"), "_.._etc_passwd");
    EXPECT_EQ(SafePrintJobName("A-101 Floor Plan"), "A-101 Floor Plan");
    EXPECT_EQ(SafePrintJobName(""), "Page");
    EXPECT_EQ(SafePrintJobName(".."), "Page");
}

TEST(PdfPrintDevice, AStoredGroup4StripIsEmbeddedAsStoredAndTextStaysText) {
    QTemporaryDir dir;
    const std::string tiff = dir.filePath("sheet.tif").toStdString();
    WriteG4(tiff, 400, 300);
    CStoredFaxImage stored;
    ASSERT_TRUE(ReadStoredFax(tiff, 1, stored));
    ASSERT_EQ(stored.strips.size(), 1u);

    CPrintPaper paper;
    // Matches the 100 dpi of the TIFF, so 400 x 300 pixels fill a 400 x 300 rectangle one to one.
    paper.dpi = 100;
    CPdfPrintDevice device(paper, dir.filePath("out.pdf"));
    for (int job = 0; job < 2; ++job) {
        ASSERT_TRUE(device.StartDoc("Sheet", 1));
        ASSERT_TRUE(device.StartPage());
        QPainter* p = device.Painter();
        p->setClipRect(QRectF(50, 50, 400, 300));
        EXPECT_TRUE(device.DrawStoredFax(stored, QRectF(50, 50, 400, 300)));
        // The clip ends at y = 350, so it has to be lifted before the banner is drawn at y = 500.
        p->setClipping(false);
        p->setFont(QFont("DejaVu Sans", 12));
        p->drawText(60, 500, "Banner text 42");
        ASSERT_TRUE(device.EndPage());
        ASSERT_TRUE(device.EndDoc()) << device.LastError().toStdString();
    }
    // One file per job, the second numbered beside the first.
    ASSERT_EQ(device.WrittenFiles().size(), 2u);
    EXPECT_EQ(device.WrittenFiles()[1], dir.filePath("out_2.pdf"));
    const std::string pdf = device.WrittenFiles()[0].toStdString();
    const std::string list = Shell("pdfimages -list '" + pdf + "' 2>&1");
    EXPECT_NE(list.find("ccitt"), std::string::npos) << list;
    // The width and height columns of the pdfimages listing, with the spacing that tool prints.
    EXPECT_NE(list.find("400   300"), std::string::npos) << list;
    EXPECT_NE(Shell("pdftotext '" + pdf + "' - 2>&1").find("Banner text 42"), std::string::npos);
    // The embedded stream is the strip's bytes.
    Shell("cd '" + dir.path().toStdString() + "' && pdfimages -ccitt '" + pdf + "' img");
    std::ifstream in(dir.filePath("img-000.ccitt").toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string(stored.strips[0].data.begin(), stored.strips[0].data.end()));
    // Rendered, the square shows black at the top left of the placement and white beyond it.
    Shell("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + dir.filePath("shot").toStdString() + "'");
    QImage shot(dir.filePath("shot.pgm"));
    ASSERT_FALSE(shot.isNull());
    // The black square covers 50 to 250 across and 50 to 200 down, so (100, 100) lies inside it.
    // (350, 300) lies beyond it but within the frame, which ends at 450 and 350. The limits 60 and
    // 200 leave room for rendering differences.
    EXPECT_LT(qGray(shot.pixel(100, 100)), 60);
    EXPECT_GT(qGray(shot.pixel(350, 300)), 200);
}

TEST(PdfPrintDevice, AnAbortedJobLeavesNoFileAndAJobThatCannotStartSaysWhy) {
    QTemporaryDir dir;
    CPrintPaper paper;
    CPdfPrintDevice device(paper, dir.filePath("out.pdf"));
    ASSERT_TRUE(device.StartDoc("Sheet", 1));
    ASSERT_TRUE(device.StartPage());
    device.Painter()->drawLine(0, 0, 100, 100);
    device.AbortDoc();
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
    // also fail the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The destination's folder is a regular file.
    std::ofstream(dir.filePath("plain").toStdString()) << "x";
    CPdfPrintDevice blocked(paper, dir.filePath("plain") + "/out.pdf");
    EXPECT_FALSE(blocked.StartDoc("Sheet", 1));
    EXPECT_NE(blocked.LastError().indexOf("is not a folder"), -1) << blocked.LastError().toStdString();
}

TEST(Tiles, TheGridCoversTheImageRowByRowAndKeepsToWhatTheUserEntered) {
    const struct {
        double w, h, tw, th, ox, oy;
        int enteredRows;  // 0: as many as needed
    } cases[] = {
        {36, 48, 8.5, 11, 0, 0, 0},  {48, 36, 8.5, 11, 0, 0, 0}, {8, 10, 8.5, 11, 0, 0, 0},
        {36, 48, 8.5, 11, -2, 1, 0}, {36, 48, 8.5, 11, 0, 0, 2}, {30, 20, 10, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CTileGrid g;
        g.imageWidth = c.w, g.imageHeight = c.h, g.tileWidth = c.tw, g.tileHeight = c.th;
        g.offsetX = c.ox, g.offsetY = c.oy;
        // The counts depend on the sizes and offsets, so those are set first. In the 30 x 20 case
        // this gives 4 columns and 3 rows, yet Tiles makes 3 x 2, since the last ones would start
        // exactly at the image's edge.
        g.rows = g.NeededRows(), g.columns = g.NeededColumns();
        if (c.enteredRows) g.SetRows(c.enteredRows);
        // Computed here: tiles start at the offsets; a further column or row only while image is left.
        int columns = 1, rows = 1;
        while (c.ox + columns * c.tw < c.w && columns < g.columns) ++columns;
        while (-c.oy + rows * c.th < c.h && rows < g.rows) ++rows;
        const std::vector<QRectF> tiles = g.Tiles();
        ASSERT_EQ(int(tiles.size()), rows * columns) << c.w << "x" << c.h;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col) {
                // Indexing by r * columns + col also proves the print order, not just the set of
                // tiles.
                const QRectF& t = tiles[size_t(r * columns + col)];
                EXPECT_DOUBLE_EQ(t.left(), c.ox + col * c.tw);
                EXPECT_DOUBLE_EQ(t.top(), -c.oy + r * c.th);
            }
        if (c.enteredRows) {
            EXPECT_EQ(rows, c.enteredRows);
        }
    }
    // A page that fits one sheet is one tile; rows entered beyond the need are lowered, 0 becomes 1.
    CTileGrid one;
    one.imageWidth = 8, one.imageHeight = 10, one.tileWidth = 8.5, one.tileHeight = 11;
    EXPECT_EQ(one.NeededRows(), 1);
    one.SetRows(7);
    EXPECT_EQ(one.rows, 1);
    one.SetRows(0);
    EXPECT_EQ(one.rows, 1);
    // Centred, a grid wider than the image overhangs it equally.
    CTileGrid wide;
    wide.imageWidth = 20, wide.imageHeight = 10, wide.tileWidth = 8.5, wide.tileHeight = 11;
    wide.columns = wide.NeededColumns();
    wide.CentreHorizontally();
    EXPECT_LT(wide.offsetX, 0);
    // Three columns of 8.5 make 25.5 over an image of 20, so the offset is -2.75 and the right
    // side overhangs by -2.75 + 25.5 - 20 = 2.75.
    EXPECT_DOUBLE_EQ(wide.offsetX + wide.columns * wide.tileWidth - wide.imageWidth, -wide.offsetX);
}

TEST(LpPrintDevice, AFileAndAJobReachLpAsArgumentsOfTheirOwn) {
    QTemporaryDir dir;
    // A recording lp first on the PATH: one argument a line.
    const QString log = dir.filePath("args.txt");
    {
        std::ofstream lp(dir.filePath("lp").toStdString());
        lp << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.toStdString() << "'; done\n";
    }
    QFile::setPermissions(dir.filePath("lp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH belongs to the whole process, so the old value is kept and put back at the end for the
    // tests that follow.
    qputenv("PATH", dir.path().toUtf8() + ":" + path);
    // Blanks, a semicolon and $( ) would be split or run if the command went through a shell; here
    // the path must arrive as one logged line.
    const QString odd = dir.filePath("-spec; rm -rf x $(y).pdf");
    std::ofstream(odd.toStdString()) << "%PDF-1.4";
    QString error;
    EXPECT_TRUE(CLpPrintDevice::PrintFile("Plotter", odd, error)) << error.toStdString();
    // Reading also deletes the log, because the script appends; otherwise the second call would
    // still see the first call's arguments.
    auto lines = [&] {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        const QStringList l = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        f.remove();
        return l;
    };
    EXPECT_EQ(lines(), (QStringList{"-d", "Plotter", "--", odd}));

    // A job: the PDF goes to lp with the copies and the page's name as the title.
    CPrintPaper paper;
    CLpPrintDevice device(paper, "Plotter", dir.filePath("job.pdf"));
    ASSERT_TRUE(device.StartDoc("A-101 Floor Plan", 3));
    ASSERT_TRUE(device.StartPage());
    ASSERT_TRUE(device.EndPage());
    ASSERT_TRUE(device.EndDoc()) << device.LastError().toStdString();
    const QStringList job = lines();
    // Seven known arguments and the path of the temporary PDF, whose name is not fixed and is
    // therefore checked only for being gone.
    ASSERT_EQ(job.size(), 8);
    EXPECT_EQ(job.mid(0, 7), (QStringList{"-d", "Plotter", "-n", "3", "-t", "A-101 Floor Plan", "--"}));
    EXPECT_FALSE(QFileInfo::exists(job[7]));  // the job's temporary file is gone once lp has it

    // Without lp the reason is given.
    qputenv("PATH", dir.filePath("nothing").toUtf8());
    EXPECT_FALSE(CLpPrintDevice::PrintFile("", odd, error));
    EXPECT_NE(error.indexOf("lp command could not be started"), -1) << error.toStdString();
    qputenv("PATH", path);
}
