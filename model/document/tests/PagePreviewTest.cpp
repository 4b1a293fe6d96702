// One page's preview written beside its image: a one-bit page reduced by block counting to its size and
// resolution at the divisor, a JPEG or Windows bitmap copied byte for byte under the preview's name, and a
// full-size preview that is the page file itself. The user's file is never touched.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "DocumentTestSupport.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PreviewKit.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// A 2550 x 3300 one-bit page at 300 dpi: a black frame and a black square, written as Group 4.
void WriteLetterPage(const fs::path& path) {
    CKitBilevelImage page;
    ASSERT_EQ(page.Create(2550, 3300), KIT_SUCCESS);
    page.SetResolution(300, 300);
    for (int i = 0; i < 2550; ++i)
        for (int t = 0; t < 16; ++t) page.SetBlack(i, t), page.SetBlack(i, 3299 - t);
    for (int y = 1000; y < 1400; ++y)
        for (int x = 1000; x < 1400; ++x) page.SetBlack(x, y);
    CKitPreviewWriter writer;
    ASSERT_EQ(writer.Open(path.string(), 1), KIT_SUCCESS);
    ASSERT_EQ(writer.AddPage(page), KIT_SUCCESS);
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

void WritePicture(const fs::path& path, const char* format) {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), format)) << format;
}

class PagePreview : public DocumentTest {};

}  // namespace

TEST_F(PagePreview, ReducedCopiedOrWholeAsTheFileAsks) {
    const fs::path dir = zem::testing::TestEnvironment::Root() / "previews";
    fs::create_directories(dir);
    const struct {
        const char* name;
        int divisor, darkness;
        bool byteCopy;
    } cases[] = {
        {"plan.tif", 8, 2, false},
        {"plan-full.tif", 1, 3, true},
        {"photo.jpg", 8, 0, true},
        {"scan.bmp", 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir / c.name;
        const std::string extension = image.extension().string();
        if (extension == ".tif")
            WriteLetterPage(image);
        else
            WritePicture(image, extension == ".jpg" ? "JPEG" : "BMP");
        const std::string original = zem::testing::ReadFile(image);
        auto doc = MakeDocument(1);
        CPageNode* page = Page(*doc, 1);
        page->SetImageFile(image.string(), false);
        ASSERT_EQ(doc->GeneratePagePreview(page, c.divisor, c.darkness, false, CString()), KIT_SUCCESS);
        const fs::path preview = dir / (image.stem().string() + "pv.gp4");
        ASSERT_TRUE(fs::exists(preview));
        EXPECT_EQ(zem::testing::ReadFile(image), original);
        if (c.byteCopy) {
            EXPECT_EQ(zem::testing::ReadFile(preview), original);
            continue;
        }
        KitFileInfo info;
        ASSERT_EQ(KitGetFileInfo(preview.string(), info), KIT_SUCCESS);
        EXPECT_EQ(info.format, KIT_FORMAT_TIFF_G4);
        EXPECT_EQ(info.width, 319);
        EXPECT_EQ(info.height, 413);
        EXPECT_EQ(info.xResolution, 37);
        CKitBilevelImage reduced;
        ASSERT_EQ(KitLoadBilevelPage(preview.string(), 1, reduced), KIT_SUCCESS);
        EXPECT_TRUE(reduced.IsBlack(150, 150));   // inside the square
        EXPECT_FALSE(reduced.IsBlack(100, 200));  // white paper
        EXPECT_TRUE(reduced.IsBlack(100, 0));     // the frame along the top
        EXPECT_FALSE(reduced.IsBlack(318, 200));  // the column no whole block covers stays white
    }
}
