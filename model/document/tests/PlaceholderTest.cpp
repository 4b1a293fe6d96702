/*
 * Checks how a document renders a text page to an image file, and how the size read back from such
 * files sets the default text height. Pages are written with CreateTextPageImage, which answers 1
 * or 0, and the results are judged from the file on disk and the messages the host recorded. The
 * layout tests load the page again and box its black pixels with FindInk, so they depend on where
 * the ink lies and not on exact glyph shapes.
 */
#include <filesystem>

#include "model/document/tests/DocumentTestSupport.h"
#include "platform/kits/ImageKit.h"
#include "platform/testing/TestEnvironment.h"

namespace {
// Only builds the path. BlankPage.TIF is written by two tests at different sizes, so both write it
// before they read it.
std::string Temp(const std::string& name) {
    return (zem::testing::TestEnvironment::TempFolder() / name).string();
}

// The box around the black pixels of rows [top, bottom); empty (right < left) when there are none.
struct Ink {
    // The start values lose to the first pixel found. Both ends are inclusive: a single pixel in
    // column 5 gives left = right = 5.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Any() const { return right >= left; }
};
// A negative toRow means down to the last row. The mask drops the top byte of the colour, so only
// pure black counts as ink. Rows in the result are counted from the top of the bitmap even when a
// band is searched.
Ink FindInk(const CKitBitmap& bitmap, int fromRow = 0, int toRow = -1) {
    Ink ink;
    if (toRow < 0) toRow = bitmap.GetHeight();
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            if ((bitmap.GetPixelColor(x, y) & 0xFFFFFF) == 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}
}  // namespace

class Placeholder : public DocumentTest {};

TEST_F(Placeholder, AMenuPageIsAOneBitGroup4TiffWithTheTitleCentredBelowTheMargin) {
    auto doc = MakeDocument(0);
    const std::string path = Temp("Plans.tif");
    ASSERT_EQ(doc->CreateTextPageImage(path.c_str(), 850, 1100, 100, 1, "Plans", 100, 50), 1);
    KitFileInfo info;
    ASSERT_EQ(KitGetFileInfo(path, info), KIT_SUCCESS);
    EXPECT_EQ(info.format, KIT_FORMAT_TIFF_G4);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.width, 850);
    EXPECT_EQ(info.height, 1100);
    EXPECT_EQ(info.xResolution, 100);
    EXPECT_EQ(info.yResolution, 100);

    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path), KIT_SUCCESS);
    const Ink ink = FindInk(bitmap);
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.top, 50);
    EXPECT_LT(ink.bottom, 50 + 160);  // one line of 100-pixel characters
    EXPECT_GT(ink.bottom - ink.top, 60);
    // Half of the 850 pixel width is 425; the tolerance allows for ink that doesn't fill its
    // character cells evenly.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 425, 6);
    EXPECT_TRUE(host.status.empty());
}

TEST_F(Placeholder, TextWithALineBreakGivesTwoCentredLinesAndNoTextAWhitePage) {
    auto doc = MakeDocument(0);
    const std::string two = Temp("two.tif");
    ASSERT_EQ(doc->CreateTextPageImage(two.c_str(), 600, 800, 100, 1, "Mechanical\r\nM", 60, 40), 1);
    CKitBitmap bitmap;
    ASSERT_EQ(bitmap.Load(two), KIT_SUCCESS);
    const Ink all = FindInk(bitmap);
    ASSERT_TRUE(all.Any());
    // The rows between the lines hold no ink.
    int gap = -1;
    // Stops at the first blank row. This works because the tall letters of "Mechanical" leave no
    // blank row inside the line, not even under the dot of the i.
    for (int y = all.top; y <= all.bottom && gap < 0; ++y)
        if (!FindInk(bitmap, y, y + 1).Any()) gap = y;
    // Without a gap the value stays -1, which FindInk would take as "to the last row".
    ASSERT_GT(gap, 0);
    // all.bottom is inclusive and toRow is exclusive, hence the + 1.
    const Ink first = FindInk(bitmap, all.top, gap), second = FindInk(bitmap, gap, all.bottom + 1);
    EXPECT_NEAR((first.left + first.right) / 2.0, 300, 6);
    EXPECT_NEAR((second.left + second.right) / 2.0, 300, 6);
    // The lone M must be the lower line, which proves the order of the lines.
    EXPECT_LT(second.right - second.left, first.right - first.left);

    const std::string blank = Temp("BlankPage.TIF");
    ASSERT_EQ(doc->CreateTextPageImage(blank.c_str(), 330, 255, 300, 1, "", 0, 0), 1);
    ASSERT_EQ(bitmap.Load(blank), KIT_SUCCESS);
    EXPECT_FALSE(FindInk(bitmap).Any());
}

TEST_F(Placeholder, AnExistingFileIsReplacedWithANoticeUnlessQuiet) {
    auto doc = MakeDocument(0);
    const std::string path = Temp("menu.tif");
    zem::testing::WriteFile(path, "old bytes");
    ASSERT_EQ(doc->CreateTextPageImage(path.c_str(), 200, 100, 100, 0, "", 0, 0), 1);
    EXPECT_EQ(host.status[0], path + " exists!");
    KitFileInfo info;
    // The old bytes were no image, so readable file info proves the replacement.
    EXPECT_EQ(KitGetFileInfo(path, info), KIT_SUCCESS);
    // Cleared so that the quiet call, which again meets an existing file, is judged alone.
    host.status.clear();
    ASSERT_EQ(doc->CreateTextPageImage(path.c_str(), 200, 100, 100, 1, "", 0, 0), 1);
    EXPECT_TRUE(host.status.empty());
}

TEST_F(Placeholder, FailuresSayWhyAndLeaveTheOldFile) {
    auto doc = MakeDocument(0);
    const std::string path = Temp("keep.tif");
    zem::testing::WriteFile(path, "old bytes");
    EXPECT_EQ(doc->CreateTextPageImage(path.c_str(), 0, 100, 100, 1, "x", 10, 0), 0);
    EXPECT_EQ(host.status[0], StringPrintf("Unable to image.\n\nError: %d", KIT_ERR_BAD_PARAMETER));
    EXPECT_EQ(zem::testing::ReadFile(path), "old bytes");

    const std::string nowhere = Temp("missing-folder/page.tif");
    EXPECT_EQ(doc->CreateTextPageImage(nowhere.c_str(), 100, 100, 100, 1, "x", 10, 0), 0);
    // Tests the start of the message only, leaving the error number open. Status isn't cleared
    // after the first failure, so the new message has to take its place in status[0].
    EXPECT_EQ(host.status[0].rfind("Error writing image file: -", 0), 0u) << host.status[0];
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(Placeholder, TheDefaultTextHeightFollowsTheImageThatStandsForThePage) {
    auto doc = MakeDocument(2);
    doc->SetPathName(Temp("job.zemFR").c_str(), false);
    ASSERT_EQ(doc->CreateTextPageImage(Temp("BlankPage.TIF").c_str(), 3300, 2550, 300, 1, "", 0, 0), 1);
    ASSERT_EQ(doc->CreateTextPageImage(Temp("sheet.tif").c_str(), 1200, 1800, 200, 1, "", 0, 0), 1);
    CPageNode* external = Page(*doc, 1);
    external->SetKind(kExternalDocumentKind);
    CPageNode* sheet = Page(*doc, 2);
    sheet->SetImageFile("sheet.tif", false);

    doc->m_pCurrentPage = external;
    int width = 0, height = 0, resolution = 0;
    ASSERT_EQ(doc->GetCurrentPageImageSize(width, height, resolution), 1);
    EXPECT_EQ(width, 3300);
    EXPECT_EQ(height, 2550);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(doc->GetDefaultTextHeight(), -42);  // 2550 / 60 = 42.5

    doc->m_pCurrentPage = sheet;
    EXPECT_EQ(doc->GetDefaultTextHeight(), -40);  // 30 is raised to 40
    doc->m_pCurrentPage = nullptr;
    // With no current page the minimum of 40 applies.
    EXPECT_EQ(doc->GetDefaultTextHeight(), -40);
}

TEST_F(Placeholder, SizeQueriesOfNoFileOrNoImageAnswerZero) {
    auto doc = MakeDocument(0);
    // Nonzero start values tell an untouched output from one set to zero.
    int width = 7, height = 8, resolution = 9;
    EXPECT_EQ(doc->GetImageFileSize("", width, height, resolution), 0);
    EXPECT_EQ(width, 7);  // untouched
    const std::string junk = zem::testing::WriteFile(Temp("junk.tif"), "not an image at all").string();
    EXPECT_EQ(doc->GetImageFileSize(junk.c_str(), width, height, resolution), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(doc->GetImageFileSize(Temp("absent.tif").c_str(), width, height, resolution), 0);
}
