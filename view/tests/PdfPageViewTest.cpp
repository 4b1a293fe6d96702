// A PDF opened through the program's open path and shown in a page view: its pages are converted into
// the program's image cache, never beside the user's file, and a conversion that fails says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "view/TW2View1.h"
#include "platform/testing/PdfFixture.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

// A one-page PDF of 2 x 1 inches whose content is the given drawing operators (points, y up).
std::string Pdf(const std::string& content) {
    return zem::testing::MakePdf({{144, 72, content}});
}

// A black square on the left half, or on the right half.
const std::string kLeftSquare = "0 g 10 10 52 52 re f";
const std::string kRightSquare = "0 g 82 10 52 52 re f";

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

bool IsBlack(QRgb c) {
    return qRed(c) < 64 && qGreen(c) < 64 && qBlue(c) < 64;
}
bool IsWhite(QRgb c) {
    return qRed(c) > 192 && qGreen(c) > 192 && qBlue(c) > 192;
}

struct Opened {
    CTW2Doc1 doc;
    CTW2View1 view;
    bool ok = false;
    explicit Opened(const fs::path& pdf) {
        RegisterPageDataFactories();
        ok = doc.OnOpenDocument(pdf.string().c_str());
        view.AttachDocument(&doc);
        view.resize(500, 300);
        view.OnSize(500, 300);
        view.OnInitialUpdate();
    }
    // The page pixel (PDF page at 200 dots per inch: 400 x 200) as the view shows it.
    QRgb At(int ix, int iy) {
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const CPageViewData* data = AppData(doc.GetCurrentPage());
        int32_t wx = 0, wy = 0;
        view.GetMapper()->ImageToWindow(nullptr, ix, iy, wx, wy);
        return shot.pixel(wx - std::max(0, data->viewInfo[2]), wy - std::max(0, data->viewInfo[3]));
    }
};

}  // namespace

// Opened from a folder that must not be written (made read-only here): the page shows, its converted
// image is in the cache, and the folder holds exactly what it held before.
TEST(PdfPageView, APdfPageIsConvertedIntoTheImageCacheAndShownWithoutTouchingItsFolder) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const fs::path folder = TestEnvironment::Root() / "drawings";
    fs::create_directories(folder);
    const fs::path pdf = folder / "plans.pdf";
    zem::testing::WriteFile(pdf, Pdf(kLeftSquare));
    ::chmod(folder.c_str(), 0555);
    const std::set<std::string> before = Listing(folder);
    {
        Opened o(pdf);
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.doc.GetDocumentModel()->GetPageCount(), 1);
        ASSERT_TRUE(o.doc.IsCurrentPageShown());
        EXPECT_TRUE(IsBlack(o.At(100, 100)));  // inside the square
        EXPECT_TRUE(IsWhite(o.At(300, 100)));
        EXPECT_TRUE(answerer.messages.empty());
    }
    EXPECT_EQ(Listing(folder), before);
    std::string cut = pdf.string();
    int page = 1;
    const fs::path converted = GetCachedPageImageFileName(cut, page);
    EXPECT_TRUE(fs::is_regular_file(converted));
    EXPECT_EQ(converted.parent_path().parent_path(), TestEnvironment::ProgramFolder() / "cache");
    EXPECT_TRUE(fs::is_regular_file(converted.parent_path() / kImageCacheMarker));
    ::chmod(folder.c_str(), 0755);
}

// The PDF changed after its page was converted: the next showing converts it again.
TEST(PdfPageView, AChangedPdfIsConvertedAgain) {
    const fs::path pdf = TestEnvironment::Root() / "plans.pdf";
    zem::testing::WriteFile(pdf, Pdf(kLeftSquare));
    {
        Opened o(pdf);
        ASSERT_TRUE(o.doc.IsCurrentPageShown());
        EXPECT_TRUE(IsBlack(o.At(100, 100)));
    }
    zem::testing::WriteFile(pdf, Pdf(kRightSquare + "\n"));  // another size, too
    {
        Opened o(pdf);
        ASSERT_TRUE(o.doc.IsCurrentPageShown());
        EXPECT_TRUE(IsWhite(o.At(100, 100)));
        EXPECT_TRUE(IsBlack(o.At(300, 100)));
    }
}

// A conversion that fails tells what failed and why: a file that only begins like a PDF, and a page
// image that cannot be written because its cache folder cannot be made.
TEST(PdfPageView, AFailedConversionSaysWhatFailedAndWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        bool blockCache;
        std::string message;  // after the PDF's path
    } cases[] = {
        {"broken.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nendobj\n", false,
         " cannot be read: it is damaged or it is not a PDF file."},
        {"blocked.pdf", Pdf(kLeftSquare), true,
         " cannot be converted: its page image cannot be written into the image cache in " +
             (TestEnvironment::ProgramFolder() / "cache").string() + " (the folder cannot be made)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        const fs::path pdf = zem::testing::WriteFile(TestEnvironment::Root() / c.name, c.bytes);
        if (c.blockCache) {
            // A file where the PDF's cache folder would go.
            const fs::path folder = fs::path(ImageCacheFolderFor(pdf.string())).parent_path();
            fs::remove_all(folder);
            zem::testing::WriteFile(folder, "in the way");
        }
        Opened o(pdf);
        ASSERT_TRUE(o.ok);
        EXPECT_FALSE(o.doc.IsCurrentPageShown());
        ASSERT_EQ(answerer.messages.size(), 1u);
        const std::string prefix = c.blockCache ? "Page 1 of the PDF file " : "The PDF file ";
        EXPECT_EQ(answerer.messages.back().text.str(), prefix + pdf.string() + c.message);
    }
}
