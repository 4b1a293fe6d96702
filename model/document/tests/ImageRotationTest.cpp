// The rotation bookkeeping of colour PDF pages converted with the colour setting: a confirmed save turns the
// page's cached image file by a change of rotation the view did not turn it for, once, and records the new
// base; "No" turns nothing the view did not turn.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "imaging/storage/ImageRecord.h"
#include "model/document/Authentication.h"
#include "model/document/tests/DocSaveTestSupport.h"
#include "platform/base/Profile.h"
#include "platform/testing/PdfFixture.h"

namespace {

// A 144 x 72 point PDF page: blue, a red square in its top left corner.
std::string Pdf() {
    return zem::testing::MakePdf({{144, 72, "0 0 1 rg 0 0 144 72 re f 1 0 0 rg 0 48 24 24 re f"}});
}

struct Turned {
    uint32_t width = 0, height = 0;
    bool redTopRight = false, redTopLeft = false;
};

Turned Inspect(const std::string& path) {
    Turned t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    std::vector<uint32_t> px(size_t(t.width) * t.height);
    if (TIFFReadRGBAImageOriented(tif, t.width, t.height, px.data(), ORIENTATION_TOPLEFT, 0)) {
        auto red = [&](uint32_t x, uint32_t y) {
            return TIFFGetR(px[y * t.width + x]) > 200 && TIFFGetB(px[y * t.width + x]) < 50;
        };
        t.redTopLeft = red(2, 2);
        t.redTopRight = red(t.width - 3, 2);
    }
    TIFFClose(tif);
    return t;
}

class ImageRotation : public DocFileTest {};

}  // namespace

TEST_F(ImageRotation, AConfirmedSaveTurnsTheConvertedColourPageOnceAndNoTurnsNothing) {
    const fs::path pdf = zem::testing::WriteFile(dir / "plans.pdf", Pdf());
    WriteProfileInt("PDF Options", "Do Dither", 2);  // converted in colour
    WriteProfileInt("PDF Options", "Low Res", 30);
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* page = root->InsertNewPage(position, kPdfTiffPageKind, "Plan", kInsertLastChild);
    page->SetImageFile("plans.pdf;PG1", false);
    doc.m_strPath = (dir / "set.zemFR").c_str();
    doc.GetDocumentModel()->SetPath((dir / "set.zemFR").string());
    doc.ClearEngineState();
    doc.SetLoaded(true);
    doc.ShowPage(page);
    IMAGE_POINTER* ip = AppData(page)->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(ip->kind, IMAGE_KIND_PDF);
    std::string named = doc.MapToLocalPath("plans.pdf;PG1").str();
    int number = 0;
    const std::string cached = GetCachedPageImageFileName(named, number);
    Turned before = Inspect(cached);
    ASSERT_EQ(before.width, 60u);
    ASSERT_TRUE(before.redTopLeft);

    // Turned right and saved with Yes: a quarter turn clockwise, as the PDF page loading turns code 1.
    page->SetRotation(1);
    doc.MarkModified(true);
    answerer.QueueMessageAnswer(IDYES);
    ASSERT_TRUE(doc.SaveModified());
    Turned after = Inspect(cached);
    EXPECT_EQ(after.width, 30u);
    EXPECT_EQ(after.height, 60u);
    EXPECT_TRUE(after.redTopRight);
    EXPECT_EQ(AppData(page)->storedRotation, 1);

    // Saved again without a change of rotation: nothing turns a second time.
    doc.MarkModified(true);
    ASSERT_TRUE(doc.OnFileSave());
    EXPECT_EQ(Inspect(cached).width, 30u);

    // Turned once more and closed with No: the file stays as it was saved.
    page->SetRotation(2);
    doc.MarkModified(true);
    answerer.QueueMessageAnswer(IDNO);
    ASSERT_TRUE(doc.SaveModified());
    const Turned kept = Inspect(cached);
    EXPECT_EQ(kept.width, 30u);
    EXPECT_TRUE(kept.redTopRight);

    // The angles of the rotation codes.
    EXPECT_EQ(RotationCodeAngle(1), 9000);
    EXPECT_EQ(RotationCodeAngle(2), 18000);
    EXPECT_EQ(RotationCodeAngle(3), -9000);
    EXPECT_EQ(RotationCodeAngle(7), 0);
}
