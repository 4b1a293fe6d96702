// View > Preview Mode as the user reaches it: the page view shows the page's preview, the "<name>pv.gp4"
// that the automation library writes beside the page image, and shows the image again when switched back.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/tests/DrawingProgram.h"
#include "formats/DocFormat.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/PageTreeDisplay.h"
#include "platform/kits/PreviewKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

constexpr int kW = 1600, kH = 1000;

// A one-bit sheet, black where `black(x, y)` says.
template <class F>
void WriteSheet(const std::string& path, F black) {
    CKitTiffWriter writer;
    ASSERT_EQ(writer.Open(path, CKitTiffWriter::Bilevel, kW, kH, 200, 200), KIT_SUCCESS);
    std::vector<std::uint8_t> row(size_t((kW + 7) / 8));
    for (int y = 0; y < kH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kW; ++x)
            if (black(x, y)) row[size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        ASSERT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    }
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

// Share of black in the left and the right half of the page as shown: the part of the view that is not
// the grey background.
std::pair<double, double> BlackShares(QWidget* view) {
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shot.pixel(0, 0);
    int x0 = shot.width(), x1 = -1, y0 = shot.height(), y1 = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != background) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 - x0 < 16 || y1 - y0 < 16) return {-1, -1};
    // Away from the edges and the middle, where rounding may put either colour.
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    int left = 0, right = 0, n = 0;
    for (int y = y0 + h / 4; y < y0 + 3 * h / 4; ++y)
        for (int dx = w / 8; dx < w * 3 / 8; ++dx, ++n) {
            left += qGray(shot.pixel(x0 + dx, y)) < 64;
            right += qGray(shot.pixel(x1 - dx, y)) < 64;
        }
    return {double(left) / n, double(right) / n};
}

}  // namespace

TEST(PreviewMode, ShowsThePreviewBesideTheImageAndTheImageAgain) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    QAction* none = MenuItem(*p.frame, "&View", ID_PREVIEW_MODE);
    EXPECT_TRUE(!none || !none->isEnabled());  // no document window

    // The page is white; its preview, reduced 8 times from another sheet, is black on its left half.
    const fs::path sheet = TestEnvironment::Root() / "A101.tif";
    WriteSheet(sheet.string(), [](int, int) { return false; });
    const fs::path other = TestEnvironment::Root() / "half.tif";
    WriteSheet(other.string(), [](int x, int) { return x < kW / 2; });
    CKitBilevelImage source, reduced;
    ASSERT_EQ(KitLoadBilevelPage(other.string(), 1, source), KIT_SUCCESS);
    ASSERT_EQ(KitReduceByBlockCount(source, 8, 50, reduced), KIT_SUCCESS);
    reduced.SetResolution(25, 25);
    CKitPreviewWriter preview;
    ASSERT_EQ(preview.Open((TestEnvironment::Root() / "A101pv.gp4").string(), 1), KIT_SUCCESS);
    ASSERT_EQ(preview.AddPage(reduced), KIT_SUCCESS);
    ASSERT_EQ(preview.Commit(), KIT_SUCCESS);

    CTW2Doc1* doc = p.OpenDrawing(sheet.string().c_str());
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    auto [left, right] = BlackShares(view);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 0.01);
    EXPECT_LT(right, 0.01);

    QAction* mode = MenuItem(*p.frame, "&View", ID_PREVIEW_MODE);
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->isEnabled());
    EXPECT_FALSE(mode->isChecked());
    mode->trigger();
    DrawingProgram::DeleteClosed();
    EXPECT_EQ(view->GetDisplayMode(), 2);
    EXPECT_TRUE(MenuItem(*p.frame, "&View", ID_PREVIEW_MODE)->isChecked());
    std::tie(left, right) = BlackShares(view);
    EXPECT_GT(left, 0.95);
    EXPECT_LT(right, 0.01);

    MenuItem(*p.frame, "&View", ID_PREVIEW_MODE)->trigger();
    DrawingProgram::DeleteClosed();
    EXPECT_EQ(view->GetDisplayMode(), 1);
    EXPECT_FALSE(MenuItem(*p.frame, "&View", ID_PREVIEW_MODE)->isChecked());
    std::tie(left, right) = BlackShares(view);
    EXPECT_LT(left, 0.01);
    EXPECT_LT(right, 0.01);
    EXPECT_TRUE(answerer.messages.empty());
}

TEST(PreviewMode, PagesNotYetShownWhosePreviewExistsCarryNoMissingImageMark) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    // Two sheets with their previews beside them, as the automation library writes them; the document
    // itself was never told that it has previews. A third sheet has none.
    for (const char* name : {"A101", "A102", "A103"}) {
        WriteSheet((TestEnvironment::Root() / (std::string(name) + ".tif")).string(),
                   [](int x, int) { return x < 8; });
    }
    for (const char* name : {"A101", "A102"}) {
        CKitBilevelImage source, reduced;
        ASSERT_EQ(
            KitLoadBilevelPage((TestEnvironment::Root() / (std::string(name) + ".tif")).string(), 1, source),
            KIT_SUCCESS);
        ASSERT_EQ(KitReduceByBlockCount(source, 8, 50, reduced), KIT_SUCCESS);
        CKitPreviewWriter preview;
        ASSERT_EQ(preview.Open((TestEnvironment::Root() / (std::string(name) + "pv.gp4")).string(), 1),
                  KIT_SUCCESS);
        ASSERT_EQ(preview.AddPage(reduced), KIT_SUCCESS);
        ASSERT_EQ(preview.Commit(), KIT_SUCCESS);
    }
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* position = nullptr;
    for (const char* name : {"A101", "A102", "A103"}) {
        CPageNode* page = model.GetRoot()->InsertNewPage(position, kPageKind, name, kInsertLastChild);
        page->SetImageFile(std::string(name) + ".tif", false);
    }
    const fs::path path = TestEnvironment::Root() / "Set.zemFR";
    ASSERT_EQ(model.Save(path.c_str(), DOC_TYPE_ZX2000, 2011, "", false, false), ZV_OK);

    CTW2Doc1* doc = p.OpenDrawing(path.string().c_str());
    ASSERT_NE(doc, nullptr);
    MenuItem(*p.frame, "&View", ID_PREVIEW_MODE)->trigger();
    DrawingProgram::DeleteClosed();
    CPageTreeDisplayState state;
    state.displayMode = 2;
    struct Case {
        const char* title;
        int icon;  // 12: a page shown by its preview; 16: the missing-image cross
    };
    for (const Case& c : {Case{"A102", 12}, Case{"A103", 16}}) {
        CPageNode* page = doc->GetDocumentModel()->FindPageByTitle(c.title);
        ASSERT_NE(page, nullptr) << c.title;
        EXPECT_EQ(GetItemIcon(*page, GetPageViewData(page), false, false, false, state), c.icon) << c.title;
    }
    EXPECT_TRUE(answerer.messages.empty());
}
