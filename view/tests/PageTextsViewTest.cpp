// The texts the view shows in place of a page it cannot show, the preview watermark, and seals.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <memory>

#include "ViewTestSupport.h"
#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/DC.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::view_test;
using zem::testing::TestEnvironment;
namespace fs = std::filesystem;

namespace {

// OpenDocumentOf gives the view this client size, and the pixel loops run to the same bounds, so a
// grabbed image must be exactly 700 x 500. Two of the tests also make their page this size, so
// that at 1:1 the page covers the window.
constexpr int kViewW = 700, kViewH = 500;

// A blank single-page Group 3 TIFF.
void WriteG3Tiff(const std::string& path, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE returns from this helper only, which is why the helper must return void. After a
    // failure here the calling test still runs on to its next statement.
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // One bit per pixel, rounded up to whole bytes: 400 pixels take (400 + 7) / 8 = 50 bytes.
    // Under MINISWHITE a zero bit is white, so a zeroed row is blank.
    std::vector<uint8_t> row(size_t((width + 7) / 8), 0);
    for (int y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    TIFFClose(tif);
}

// The member order matters: members are destroyed in reverse, so the view goes before the document
// it was attached to by plain pointer.
struct Opened {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTW2View1> view;
};

// Saves a document of one page on the image with the real writer and opens it in a view.
Opened OpenDocumentOf(const std::string& image, const std::string& reference) {
    // The document is saved beside the image under a fixed name, so each test works in a folder of
    // its own; two tests sharing one would overwrite each other's file.
    const fs::path documentPath = fs::path(image).parent_path() / "set.zemFR";
    {
        CPageNode* page = nullptr;
        auto made = MakeDocumentWithImage(image, &page);
        // The document is built on an image that exists, and only then is the page's reference
        // replaced. With a reference to a file that was never written, the saved document names a
        // missing image.
        page->SetImageFile(reference, false);
        EXPECT_TRUE(made->SaveToFile(documentPath.string().c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    }
    RegisterPageDataFactories();
    Opened o;
    o.doc = std::make_unique<CTW2Doc1>();
    EXPECT_TRUE(o.doc->OnOpenDocument(documentPath.string().c_str()));
    o.view = std::make_unique<CTW2View1>();
    o.view->AttachDocument(o.doc.get());
    o.view->resize(kViewW, kViewH);
    // Qt holds back the resize event of a widget that has not been shown, so the size is passed on
    // by hand, before the first update.
    o.view->OnSize(kViewW, kViewH);
    o.view->OnInitialUpdate();
    return o;
}

QImage Grab(CTW2View1& view) {
    // grab() renders the widget without a window on screen. The fixed format makes shots
    // comparable with the reference images, which are also RGB32, and sets the alpha byte of each
    // pixel to 0xFF.
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The band along the top of the window as the view's device context writes the text at (20, 20).
QImage ReferenceBand(const QImage& shot, const std::string& text) {
    QImage ref(shot.width(), 60, QImage::Format_RGB32);
    // The background is taken from the shot at (4, 4), above and to the left of text starting at
    // (20, 20). The comparison therefore does not depend on the window colour, but it does require
    // the band to hold nothing except the text.
    ref.fill(shot.pixel(4, 4));
    CImageDC dc(ref);
    dc.TextOut(20, 20, CString(text));
    return ref;
}

TEST(PageTextsView, AMultiPageGroupThreeFileMadeWithTiffcpSaysItIsNotCompatible) {
    const fs::path folder = TestEnvironment::TempFolder() / "g3";
    fs::create_directories(folder);
    WriteG3Tiff((folder / "one.tif").string(), 400, 300);
    WriteG3Tiff((folder / "two.tif").string(), 400, 300);
    const std::string multi = (folder / "multi.tif").string();
    // This needs the tiffcp tool on the search path. QProcess::execute returns -2 if the program
    // cannot be started and -1 if it crashes, so either one stops the test here.
    ASSERT_EQ(QProcess::execute("tiffcp", {QString::fromStdString((folder / "one.tif").string()),
                                           QString::fromStdString((folder / "two.tif").string()),
                                           QString::fromStdString(multi)}),
              0);
    Opened o = OpenDocumentOf(multi, multi);
    CPageNode* page = o.doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    if (o.doc->IsCurrentPageShown()) GTEST_SKIP() << "this build shows multi-page Group 3 files";
    const QImage shot = Grab(*o.view);
    const std::string expected = "'" + page->GetImageFile(false) + "' is multi-page group 3, not compatible.";
    EXPECT_EQ(shot.copy(0, 0, shot.width(), 60), ReferenceBand(shot, expected));
}

TEST(PageTextsView, AMissingFileAndALockedPageSayWhy) {
    const fs::path folder = TestEnvironment::TempFolder() / "missing";
    fs::create_directories(folder);
    TestPage blank;
    blank.width = 400, blank.height = 300;
    // One entry per pixel, 400 * 300 = 120000, all zero for a white page.
    blank.black.assign(size_t(400) * 300, 0);
    const std::string image = WriteG4Tiff((folder / "a101.tif").string(), blank, 100);
    const std::string gone = (folder / "gone.tif").string();
    Opened o = OpenDocumentOf(image, gone);
    ASSERT_FALSE(o.doc->IsCurrentPageShown());
    const QImage shot = Grab(*o.view);
    EXPECT_EQ(
        shot.copy(0, 0, shot.width(), 60),
        ReferenceBand(shot, "Image file '" + o.doc->GetCurrentPage()->GetImageFile(false) + "' is missing."));
    // The same page with its file present but locked by a password.
    CPageNode* page = o.doc->GetCurrentPage();
    // Pointing the page back at the image that exists takes the missing-file case out of play, so
    // the next text can only come from the flag set below.
    page->SetImageFile(image, false);
    AppData(page)->flags |= 8;
    // An error text left on the document would win over the password text, as the last check of
    // this test shows.
    o.doc->SetLastImageError("");
    EXPECT_EQ(DiagnosePage(o.doc.get(), page, 1, false).topLeft.str(),
              "Image file '" + image + "' is password protected!");
    // A reader's own error comes with the reference.
    o.doc->SetLastImageError("cannot be decoded");
    EXPECT_EQ(DiagnosePage(o.doc.get(), page, 1, false).topLeft.str(), "'" + image + "' cannot be decoded");
}

TEST(PageTextsView, APdfPageTooBigToRenderSaysSoInThreeLines) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* pdf = root->InsertNewPage(position, kPdfTiffPageKind, "", kInsertLastChild);
    pdf->SetImageFile("plans.pdf;PG3", false);
    // No view is opened and no plans.pdf is written. The last argument alone brings out the
    // resolution texts: with false, as in the final check, pdfText stays empty.
    const CPageDiagnostic d = DiagnosePage(&doc, pdf, 1, true);
    EXPECT_EQ(d.pdfText.str(),
              "This page cannot be rendered\nat the current resolution.\nTry a lower resolution.");
    EXPECT_EQ(d.topLeft.str(),
              "plans.pdf;PG3 cannot be rendered at the current resolution. Try a lower resolution.");
    EXPECT_TRUE(DiagnosePage(&doc, pdf, 1, false).pdfText.IsEmpty());
}

// A shown page of an external document carries its title over the top quarter of the window, inverted,
// and leaves the rest of the window as the page alone shows it.
TEST(PageTextsView, AnExternalDocumentShowsItsTitleInTheTopQuarter) {
    const fs::path folder = TestEnvironment::TempFolder() / "external";
    fs::create_directories(folder);
    TestPage blank;
    blank.width = 700, blank.height = 500;
    blank.black.assign(size_t(700) * 500, 0);
    const std::string image = WriteG4Tiff((folder / "other.tif").string(), blank, 100);
    Opened o = OpenDocumentOf(image, image);
    ASSERT_TRUE(o.doc->IsCurrentPageShown());
    // Taken before the page changes kind, so that the title is the only difference between the two
    // shots.
    const QImage plain = Grab(*o.view);
    CPageNode* page = o.doc->GetCurrentPage();
    page->SetKind(kExternalDocumentKind);
    page->SetTitle("Other Set");
    const QImage shot = Grab(*o.view);
    QImage ref(kViewW, kViewH / 4, QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        CImageDC dc(ref);
        o.view->DrawOverlayText(&dc, CString(page->GetDisplayTitle(false)), 255, 8,
                                CRect(0, 0, kViewW, kViewH / 4));
    }
    int marked = 0, mismatches = 0, below = 0;
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            // Turns the black-on-white reference into an XOR mask: white paper gives 0, a black
            // letter gives 0xFFFFFF. The final AND drops the alpha byte so that the XOR below
            // leaves alpha alone. Rows from 500 / 4 = 125 down get a zero mask and must equal the
            // plain shot.
            const QRgb mark = y < kViewH / 4 ? (ref.pixel(x, y) ^ 0xFFFFFFu) & 0xFFFFFFu : 0;
            marked += mark != 0;
            mismatches += shot.pixel(x, y) != (plain.pixel(x, y) ^ mark);
            // The mismatch count already covers these rows; counting them apart shows whether a
            // failure lies below the title band.
            below += y >= kViewH / 4 && shot.pixel(x, y) != plain.pixel(x, y);
        }
    EXPECT_GT(marked, 200);  // the title's letters
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(below, 0);
}

TEST(PageTextsView, PreviewModeShowsTheFaintWatermark) {
    const fs::path folder = TestEnvironment::TempFolder() / "preview";
    fs::create_directories(folder);
    TestPage blank;
    blank.width = 700, blank.height = 500;
    blank.black.assign(size_t(700) * 500, 0);
    const std::string image = WriteG4Tiff((folder / "a101.tif").string(), blank, 100);
    Opened o = OpenDocumentOf(image, image);
    ASSERT_TRUE(o.doc->IsCurrentPageShown());
    const QImage normal = Grab(*o.view);
    o.view->SetDisplayMode(2);
    // The page stands for its own preview here: shown in the preview mode, at the zoom it had.
    AppData(o.doc->GetCurrentPage())->shownModes |= 2;
    // SetDisplayMode leaves 0xFFFF here to have the zoom worked out again. Index 0 is 1:1; at
    // another zoom the pixels could not be matched one for one with the normal shot.
    AppData(o.doc->GetCurrentPage())->viewInfo[0] = 0;
    const QImage preview = Grab(*o.view);
    // What the watermark adds: "Preview" at shade 31 over white is grey 224, through the whole window.
    QImage ref(kViewW, kViewH, QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        CImageDC dc(ref);
        o.view->DrawOverlayText(&dc, "Preview", 31, 4, CRect(-1, -1, -1, -1));
    }
    // The watermark is combined by XOR: every pixel of the window is the page's XOR the watermark's.
    int marked = 0, mismatches = 0;
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            // For a letter pixel of grey 224 each channel gives 0xE0 ^ 0xFF = 0x1F, that is 31,
            // and white gives 0. Alpha is forced to 0xFF, so an unmarked pixel is exactly
            // 0xFF000000; it is masked off again before the XOR. On the white page 0xFF ^ 0x1F is
            // 0xE0, the 224 counted further down.
            const QRgb mark = (ref.pixel(x, y) ^ 0xFFFFFFu) | 0xFF000000u;
            marked += mark != 0xFF000000u;
            if (preview.pixel(x, y) != (normal.pixel(x, y) ^ (mark & 0xFFFFFFu))) ++mismatches;
        }
    EXPECT_GT(marked, 1000);
    EXPECT_EQ(mismatches, 0);
    int faint = 0;  // shade 31 over white: grey 224 inside the letters
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) faint += preview.pixel(x, y) == qRgb(224, 224, 224);
    EXPECT_GT(faint, 500);
    EXPECT_EQ(ref.pixel(ref.width() / 2, 5), qRgb(255, 255, 255));
    o.view->SetDisplayMode(1);
    AppData(o.doc->GetCurrentPage())->viewInfo[0] = 0;
}

TEST(Seals, ASealLoadsThroughTheSignatureObjectReaderWhateverTheCaseOfItsExtension) {
    // Loading takes the key from this profile entry, so it has to equal the key given to the
    // writer below.
    WriteProfileString("Seals", "Signature Key", "5A6B7C8D");
    // Unequal sides, so that swapped width and height would show in the checks.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    CBinaryDocFormat::SignatureObject object;
    object.identity = "ID-00001";
    object.name = "P. Engineer";
    object.image.assign(png.begin(), png.end());
    const std::string path = (TestEnvironment::TempFolder() / "stamp.DSO").string();
    auto writer = CreateDocFormat(DOC_TYPE_ZX2000, 2099, "5A6B7C8D");
    // The cast is unchecked and relies on CreateDocFormat returning a CBinaryDocFormat for this
    // document type.
    static_cast<CBinaryDocFormat*>(writer.get())->WriteSignatureObject(path.c_str(), object);
    CImageBlock seal;
    seal.SetImageFile(path);
    ASSERT_TRUE(LoadImageBlockPicture(seal, nullptr));
    EXPECT_EQ(GetPictureWidth(seal), 6);
    EXPECT_EQ(GetPictureHeight(seal), 4);
    // Read with another key, the file gives no picture.
    WriteProfileString("Seals", "Signature Key", "00000000");
    // A fresh block, so the picture already loaded into the first one cannot affect the result.
    CImageBlock other;
    other.SetImageFile(path);
    EXPECT_FALSE(LoadImageBlockPicture(other, nullptr));
}

TEST(PageStamp, APrintProhibitedPageIsStampedAndTheImageLeftAsItWasAroundTheText) {
    RegisterPageDataFactories();
    CTW2View1 view;
    QImage paper(1700, 2200, QImage::Format_RGB32);
    // Slightly off white on purpose: ANDing with white keeps 250, while an opaque white box
    // painted over the sheet would turn the corners to 255.
    paper.fill(qRgb(250, 250, 250));
    {
        CImageDC dc(paper);
        // Marks the image's device context as a printer's, so the stamp is drawn as for paper. The
        // view has no document attached here.
        dc.SetPrinting(true);
        view.DrawPageStamp("Printing of\r\nplan.tif\r\nis prohibited!", &dc, 0, -1);
    }
    // Three lines, dark in the middle third of the page; the corners untouched (white ANDs to nothing).
    int dark = 0;
    // Samples every fourth pixel both ways, so 500 dark samples stand for roughly 500 * 16 = 8000
    // dark pixels.
    for (int y = 0; y < paper.height(); y += 4)
        for (int x = 0; x < paper.width(); x += 4) dark += qRed(paper.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
    EXPECT_EQ(paper.pixel(2, 2), qRgb(250, 250, 250));
    EXPECT_EQ(paper.pixel(1697, 2197), qRgb(250, 250, 250));
}

}  // namespace
