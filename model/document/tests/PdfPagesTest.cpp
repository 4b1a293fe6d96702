// Page image files and PDF pages: accepted copies of unaccepted images in the image cache, page names as
// titles, PDF sizes and conversions with their settings, reloading, and the viewer's arguments. Fixtures
// are made with libtiff, tiffcp and tiffset, and checked with tiffinfo, tiffdump and pdfinfo.
#include <sys/stat.h>

#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DocSaveTestSupport.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/ExternalLauncher.h"
#include "platform/kits/ImageKit.h"

namespace {

using zem::testing::Quote;
using zem::testing::Tool;

void WritePdf(const fs::path& path, int pages, QPageSize size) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(size);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) writer.newPage();
        painter.fillRect(QRect(72, 72, 144, 144), Qt::black);
    }
}

class RecordingLauncher : public IExternalLauncher {
public:
    bool RunProgram(const CString& program, const std::vector<CString>& arguments) override {
        std::string line = program.str();
        for (const CString& a : arguments) line += "|" + a.str();
        runs.push_back(line);
        return true;
    }
    bool Open(const CString& path) override {
        opened.push_back(path.str());
        return true;
    }
    CString FindProgram(const CString&) override { return {}; }
    std::vector<std::string> runs, opened;
};

}  // namespace

TEST_F(DocFileTest, AGroup3SheetIsShownFromAnAcceptedCopyInTheCacheAndTheFileStaysAsItWas) {
    // 64 x 32 pixels at 200 x 100 dots per inch, coded Group 3 by tiffcp.
    const fs::path g4 = dir / "g4.tif", fax = dir / "fax.tif";
    WriteG4Tiff(g4, 1);
    Tool("tiffcp -c g3 " + Quote(g4) + " " + Quote(fax));
    Tool("tiffset -s 283 100 " + Quote(fax));
    ASSERT_NE(Tool("tiffinfo " + Quote(fax)).find("CCITT Group 3"), std::string::npos);
    const std::string before = zem::testing::ReadFile(fax);

    auto doc = MakeSheets(1);
    CString why;
    ASSERT_TRUE(doc->ConvertImageToAccepted(fax.c_str(), &why)) << why.str();
    const std::string copy = CTW2Doc1::AcceptedImageCopy(fax.string());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.rfind(ImageCacheFolder(), 0), 0u) << "the copy lives in the image cache";
    const std::string info = Tool("tiffinfo " + Quote(copy));
    EXPECT_NE(info.find("Image Width: 64 Image Length: 64"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_EQ(zem::testing::ReadFile(fax), before);
    EXPECT_FALSE(doc->IsPageImageAccepted(fax.c_str()));
    EXPECT_TRUE(doc->IsPageImageAccepted(copy.c_str()));

    // The offer asks once for a page; No leaves the file unaccepted, and it is not asked again.
    const fs::path other = dir / "other-fax.tif";
    fs::copy_file(fax, other);
    doc->m_nImageConversion = -1;
    answerer.QueueMessageAnswer(IDNO);
    EXPECT_EQ(doc->OfferImageConversion(Page(*doc, 1), other.c_str()), 0);
    EXPECT_EQ(doc->OfferImageConversion(Page(*doc, 1), other.c_str()), 0);
    EXPECT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("is NOT an image format accepted by Zembrix!"), -1);
    doc->m_nImageConversion = 1;
    EXPECT_EQ(doc->OfferImageConversion(Page(*doc, 1), other.c_str()), 1);
    EXPECT_FALSE(CTW2Doc1::AcceptedImageCopy(other.string()).empty());

    // A file of two pages is not converted; nor is one whose pages cannot be counted.
    const fs::path two = dir / "two.tif", twoFax = dir / "two-fax.tif";
    WriteG4Tiff(two, 2);
    Tool("tiffcp -c g3 " + Quote(two) + " " + Quote(twoFax));
    EXPECT_FALSE(doc->ConvertImageToAccepted(twoFax.c_str(), &why));
    EXPECT_EQ(why.str(), "only a file of one page can be converted.");
    zem::testing::WriteFile(dir / "broken.tif", "II*\0garbage");
    EXPECT_FALSE(doc->ConvertImageToAccepted((dir / "broken.tif").c_str(), &why));
    EXPECT_TRUE(CTW2Doc1::AcceptedImageCopy(twoFax.string()).empty());
}

TEST_F(DocFileTest, GoingToAGroup3SheetOffersItsConversionOnceAndThenShowsTheCopy) {
    const fs::path g4 = dir / "g4.tif", fax = dir / "sheets" / "s2.tif";
    fs::create_directories(fax.parent_path());
    WriteG4Tiff(g4, 1);
    Tool("tiffcp -c g3 " + Quote(g4) + " " + Quote(fax));
    const std::string before = zem::testing::ReadFile(fax);
    const fs::path saved = dir / "plans.zemFR";
    WriteDocument(saved, 2);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(saved.c_str()));
    ASSERT_TRUE(answerer.messages.empty());
    doc.m_nImageConversion = -1;
    CImageIO* io = doc.GetEngine()->GetImageIO();

    // Declined: the sheet shows from its own file, and the question is not asked again for it.
    answerer.QueueMessageAnswer(IDNO);
    doc.ShowPage(Page(doc, 2));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("The image sheets/s2.tif\r\nis NOT an image format"), -1)
        << answerer.messages[0].text.str();
    EXPECT_EQ(io->DetectedType(), IMAGE_TYPE_TIFF_G3);
    doc.ShowPage(Page(doc, 1));
    doc.ShowPage(Page(doc, 2));
    EXPECT_EQ(answerer.messages.size(), 1u);
    EXPECT_TRUE(CTW2Doc1::AcceptedImageCopy(fax.string()).empty());

    // Accepted on another sheet naming the same file: the Group 4 copy in the cache is what shows.
    Page(doc, 1)->SetImageFile("sheets/s2.tif", false);
    answerer.QueueMessageAnswer(IDYES);
    doc.ShowPage(Page(doc, 1));
    EXPECT_EQ(answerer.messages.size(), 2u);
    EXPECT_FALSE(CTW2Doc1::AcceptedImageCopy(fax.string()).empty());
    EXPECT_EQ(io->DetectedType(), IMAGE_TYPE_TIFF_G4);
    EXPECT_NE(AppData(Page(doc, 1))->GetImagePointer(), nullptr);
    EXPECT_EQ(zem::testing::ReadFile(fax), before);
    // An accepted file is made current without a question.
    Page(doc, 1)->SetImageFile("g4.tif", false);
    doc.ShowPage(Page(doc, 1));
    EXPECT_EQ(answerer.messages.size(), 2u);
}

TEST_F(DocFileTest, PageNamesOfAMultiPageTiffBecomeTheTitlesUpToTheFirstPageWithout) {
    const fs::path tiff = dir / "named.tif";
    WriteG4Tiff(tiff, 3);
    Tool("tiffset -d 0 -s 285 'A-101 Floor Plan' " + Quote(tiff));
    Tool("tiffset -d 1 -s 285 'A-201 Elevations' " + Quote(tiff));
    ASSERT_NE(Tool("tiffdump " + Quote(tiff)).find("PageName (285) ASCII"), std::string::npos);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(tiff.c_str()));
    EXPECT_EQ(Titles(doc),
              (std::vector<std::string>{"A-101 Floor Plan", "A-201 Elevations", "named.tif Pg.   3"}));

    // A page name is a title: bounded, and cut at a line break.
    Tool("tiffset -d 0 -s 285 '" + std::string(400, 'x') + "' " + Quote(tiff));
    Tool("printf 'Two\\nlines' > " + Quote(dir / "name.txt") + " && tiffset -d 1 -sf 285 " +
         Quote(dir / "name.txt") + " " + Quote(tiff));
    doc.TitlePagesFromTiffPageNames(tiff.c_str(), 1, -1);
    EXPECT_EQ(Page(doc, 1)->GetTitle(), std::string(255, 'x'));
    EXPECT_EQ(Page(doc, 2)->GetTitle(), "Two");
}

TEST_F(DocFileTest, APdfPageConvertsWithTheResolutionItsAreaCallsForAndReloadsWithNewSettings) {
    const fs::path pdf = dir / "plans.pdf";
    WritePdf(pdf, 2, QPageSize(QPageSize::Letter));
    EXPECT_NE(Tool("pdfinfo " + Quote(pdf)).find("612 x 792 pts"), std::string::npos);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(pdf.c_str()));
    ASSERT_EQ(doc.GetDocumentModel()->GetPageCount(), 2);
    CPageNode* second = Page(doc, 2);
    EXPECT_TRUE(doc.IsZembrixPdfPage(second));
    double w = 0, h = 0;
    EXPECT_EQ(doc.GetPageSize(second, w, h, 0), 1);
    EXPECT_DOUBLE_EQ(w, 8.5);
    EXPECT_DOUBLE_EQ(h, 11.0);

    // 93.5 square inches: "Low Res". "Do Dither" 7 counts as 1 (dithered black and white).
    WriteProfileInt("PDF Options", "Low Res", 100);
    WriteProfileInt("PDF Options", "Do Dither", 7);
    doc.ShowPage(second);
    std::string file = pdf.string();
    int n = 2;
    const std::string converted = GetCachedPageImageFileName(file, n);
    ASSERT_TRUE(fs::exists(converted));
    EXPECT_NE(Tool("tiffinfo " + Quote(converted)).find("Image Width: 850 Image Length: 1100"),
              std::string::npos);
    EXPECT_EQ(doc.GetPageImageBitsPerPixel(second), 1);

    // Reloading throws the image away and converts it with what the settings say now.
    WriteProfileInt("PDF Options", "Low Res", 50);
    WriteProfileInt("PDF Options", "Do Dither", 2);
    EXPECT_TRUE(doc.ReloadPdfPageOf(second));
    EXPECT_NE(Tool("tiffinfo " + Quote(converted)).find("Image Width: 425 Image Length: 550"),
              std::string::npos);
    EXPECT_EQ(doc.GetPageImageBitsPerPixel(second), 24);
    // Nothing of the program's lies beside the user's PDF.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("plans.pdf."), std::string::npos) << e.path();
}

TEST_F(DocFileTest, APdfInAReadOnlyFolderShowsAndNothingIsWrittenBesideIt) {
    const fs::path folder = dir / "read-only";
    fs::create_directories(folder);
    const fs::path pdf = folder / "sheet.pdf";
    WritePdf(pdf, 1, QPageSize(QPageSize::Letter));
    ::chmod(folder.c_str(), 0555);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(pdf.c_str()));
    doc.ShowPage(Page(doc, 1));
    EXPECT_TRUE(doc.m_strPdfConversionFailure.IsEmpty()) << doc.m_strPdfConversionFailure.str();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(names, std::vector<std::string>{"sheet.pdf"});
}

TEST_F(DocFileTest, TheViewerGetsThePageAndThePathAsArgumentsOfTheirOwn) {
    RecordingLauncher launcher;
    SetExternalLauncher(&launcher);
    auto doc = MakeSheets(1);
    doc->m_strPath = (dir / "job.zemFR").c_str();
    Page(*doc, 1)->SetKind(kPdfTiffPageKind);
    Page(*doc, 1)->SetImageFile("specs/Div \"03\" ; rm -rf.pdf;PG4", false);
    WriteProfileString("PDF Options", "Viewer Command", "okular --page %p");
    EXPECT_TRUE(doc->OpenPdfPageInViewer(Page(*doc, 1)));
    const std::string path = (dir / "specs" / "Div \"03\" ; rm -rf.pdf").string();
    EXPECT_EQ(launcher.runs, std::vector<std::string>{"okular|--page|4|" + path});
    // Without a configured viewer the desktop opens the file.
    WriteProfileString("PDF Options", "Viewer Command", "");
    EXPECT_TRUE(doc->OpenPdfPageInViewer(Page(*doc, 1)));
    EXPECT_EQ(launcher.opened, std::vector<std::string>{path});
    SetExternalLauncher(nullptr);

    EXPECT_EQ(doc->FindOrAddPassword("first"), 0);
    EXPECT_EQ(doc->FindOrAddPassword("second"), 1);
    EXPECT_EQ(doc->FindOrAddPassword("first"), 0);
    EXPECT_EQ(doc->m_pagePasswords.GetSize(), 2);
    EXPECT_TRUE(doc->IsInPasswordList("second"));
    EXPECT_FALSE(doc->IsInPasswordList("Second"));
}

// With the desktop's own opener: a viewer that cannot be started, or an opener that finds none, is named
// with its reason; one that starts is handed the file and says nothing.
TEST_F(DocFileTest, APdfPageThatNoViewerCanShowSaysWhyAndOneThatOpensSaysNothing) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path handed = dir / "handed.txt";
    auto opener = [&](int code) {
        const fs::path script = bin / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > " << Quote(handed.string()) << "\nexit "
                              << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    };
    auto doc = MakeSheets(1);
    doc->m_strPath = (dir / "job.zemFR").c_str();
    Page(*doc, 1)->SetKind(kPdfTiffPageKind);
    Page(*doc, 1)->SetImageFile("specs/plan.pdf;PG2", false);
    const std::string pdf = (dir / "specs" / "plan.pdf").string();
    fs::create_directories(dir / "specs");
    std::ofstream(pdf) << "%PDF-1.4\n";  // the launcher hands on only a file that is there
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    struct Case {
        const char* viewer;  // "PDF Options"/"Viewer Command"
        int openerCode;      // -1: no opener on the path
        const char* says;    // the message after "No viewer could be started for <pdf>: ", empty for none
    };
    const Case cases[] = {
        {"", 3, "no program for it is set up on this desktop (xdg-open ended with 3)."},
        {"", 4, "the program set up for it failed (xdg-open ended with 4)."},
        {"", -1, "xdg-open cannot be started ("},
        {"no-such-pdf-viewer --page %p", 0,
         "the viewer no-such-pdf-viewer named in the PDF options cannot be started."},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viewer) + " " + std::to_string(c.openerCode));
        fs::remove(bin / "xdg-open");
        fs::remove(handed);
        if (c.openerCode >= 0) opener(c.openerCode);
        if (c.openerCode < 0) ::setenv("PATH", bin.string().c_str(), 1);
        WriteProfileString("PDF Options", "Viewer Command", c.viewer);
        answerer.messages.clear();
        const bool opened = doc->OpenPdfPageInViewer(Page(*doc, 1));
        if (c.openerCode < 0) ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
        EXPECT_EQ(opened, *c.says == 0);
        if (*c.says == 0) {
            EXPECT_TRUE(answerer.messages.empty());
            EXPECT_EQ(zem::testing::ReadFile(handed), pdf);
            continue;
        }
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(
            answerer.messages[0].text.str().rfind("No viewer could be started for " + pdf + ": " + c.says, 0),
            0u)
            << answerer.messages[0].text.str();
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    WriteProfileString("PDF Options", "Viewer Command", "");
}

TEST_F(DocFileTest, ADocumentOpenedByARelativePathShowsItsFullSizeSheetsWithoutAskingToConvertThem) {
    // A full-size 8800 x 6800 Group 4 sheet written by the program's own writer, and a Group 3 sheet,
    // beside a document that is opened by a path relative to the working folder, as a command line gives
    // it. Resolving a sheet's reference twice must not put the folder in front of it twice.
    const fs::path folder = dir / "relative";
    fs::create_directories(folder / "sheets");
    constexpr int kWidth = 8800, kHeight = 6800;
    constexpr std::size_t kStride = kWidth / 8;
    std::vector<std::uint8_t> bits(kStride * kHeight, 0);
    for (int y = 0; y < kHeight; y += 400) std::fill_n(bits.begin() + y * kStride, kStride, 0xFF);
    const fs::path sheet = folder / "sheets" / "s1.tif", fax = folder / "sheets" / "s2.tif";
    ASSERT_EQ(KitWriteG4Tiff(sheet.string(), kWidth, kHeight, 200, 200, bits.data(), kStride), KIT_SUCCESS);
    const std::string info = Tool("tiffinfo " + Quote(sheet));
    ASSERT_NE(info.find("Image Width: 8800 Image Length: 6800"), std::string::npos) << info;
    ASSERT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    const fs::path small = dir / "small.tif";
    WriteG4Tiff(small, 1);
    Tool("tiffcp -c g3 " + Quote(small) + " " + Quote(fax));
    WriteDocument(folder / "plans.zemFR", 2);

    const fs::path was = fs::current_path();
    fs::current_path(dir);
    CTW2Doc1 doc;
    const bool opened = doc.OnOpenDocument("relative/plans.zemFR");
    fs::current_path(was);
    ASSERT_TRUE(opened);
    doc.m_nImageConversion = -1;
    const CString once = doc.GetAbsolutePath("sheets/s1.tif");
    EXPECT_EQ(fs::path(once.str()), sheet);
    EXPECT_EQ(doc.GetAbsolutePath(once), once);
    EXPECT_TRUE(doc.IsPageImageAccepted(once));
    EXPECT_TRUE(doc.IsPageImageAccepted("sheets/s1.tif"));

    // Shown: the full-size sheet asks nothing; the Group 3 one is still offered for conversion.
    doc.ShowPage(Page(doc, 1));
    EXPECT_TRUE(answerer.messages.empty());
    ASSERT_NE(AppData(Page(doc, 1))->GetImagePointer(), nullptr);
    EXPECT_EQ(AppData(Page(doc, 1))->GetImagePointer()->width, kWidth);
    EXPECT_EQ(doc.GetEngine()->GetImageIO()->DetectedType(), IMAGE_TYPE_TIFF_G4);
    answerer.QueueMessageAnswer(IDNO);
    doc.ShowPage(Page(doc, 2));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("The image sheets/s2.tif\r\nis NOT an image format"), -1)
        << answerer.messages[0].text.str();
}
