// Texts that earlier programs stored in Windows-1252, opened through the program: the view shows the
// characters they stand for, exactly as it shows the same title stored in UTF-8.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/tests/DocFixture.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;
using zem::fixture::Bytes;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

constexpr int kWidth = 640, kHeight = 360;

// A document of one folder, written byte by byte as an earlier program wrote it.
std::string HandWrittenDocument(const std::string& title, const std::string& folder) {
    Bytes b;
    b.Raw("ZX2000NULL").Tag("InPg").I32(1).Tag("PgZm").I32(0);
    b.Tag("DTtl").Text(title).Tag("nPag").U32(1);
    b.Tag("PTtl").Text(folder).Tag("BTCL").U32(0).Tag("PgID").U32(1).Opt(".Fld", 1);
    b.Tag("nLay").U32(3);
    b.Tag("Layr").Byte(1).Text("Hotspots").Tag("Ents").U32(0);
    b.Tag("Layr").Byte(1).Text("Foreground").Tag("Ents").U32(0);
    b.Tag("Layr").Byte(0).Text("Printer Extents").Tag("Ents").U32(0);
    b.Tag(".---").U32(0).Tag(".---").U32(0);
    return b.str();
}

// The same document as this program writes it.
std::string SavedDocument(const fs::path& path, const std::string& title, const std::string& folder) {
    CDocumentModel model;
    EXPECT_EQ(model.NewDocument(), ZV_OK);
    model.SetTitle(title);
    auto page = std::make_unique<CPageNode>(kFolderKind, folder);
    EXPECT_NE(model.GetRoot()->InsertPage(page, kInsertLastChild), nullptr);
    EXPECT_EQ(model.Save(path.string().c_str(), 2, 2011, nullptr, false, false), ZV_OK);
    return path.string();
}

struct Shown {
    std::string documentTitle;
    std::string pageTitle;
    QImage pixels;
};

// Opens the file as the program does and grabs the window.
Shown OpenAndGrab(const std::string& path) {
    RegisterPageDataFactories();
    CTW2Doc1 doc;
    Shown shown;
    EXPECT_TRUE(doc.OnOpenDocument(path.c_str())) << path;
    CTW2View1 view;
    view.AttachDocument(&doc);
    view.resize(kWidth, kHeight);
    view.OnSize(kWidth, kHeight);
    view.OnInitialUpdate();
    shown.documentTitle = doc.GetDocumentTitle().str();
    if (CPageNode* page = doc.GetCurrentPage()) shown.pageTitle = page->GetTitle();
    shown.pixels = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    view.AttachDocument(nullptr);
    return shown;
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST(StoredTextView, AFolderTitleStoredInWindows1252ShowsItsCharacters) {
    const fs::path folder = TestEnvironment::TempFolder() / "stored-text";
    fs::create_directories(folder);
    const std::string title = "Pl\xC3\xA4ne \xC2\xBD";  // "Pläne ½"
    const std::string heading =
        "Geb\xC3\xA4ude 45\xC2\xB0 \xE2\x80\x93 \xC3\xA9t\xC3\xA9";  // "Gebäude 45° – été"

    const std::string old =
        WriteFile((folder / "old.zemFR").string(),
                  HandWrittenDocument("Pl\xE4ne \xBD", "Geb\xE4ude 45\xB0 \x96 \xE9t\xE9"))
            .string();
    const Shown fromOld = OpenAndGrab(old);
    EXPECT_EQ(fromOld.documentTitle, title);
    EXPECT_EQ(fromOld.pageTitle, heading);

    const Shown fromOurs = OpenAndGrab(SavedDocument(folder / "ours.zemFR", title, heading));
    EXPECT_EQ(fromOurs.documentTitle, title);
    ASSERT_EQ(fromOurs.pixels.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(DifferingPixels(fromOld.pixels, fromOurs.pixels), 0);

    // The window does show the title: one other character changes the picture.
    const Shown other = OpenAndGrab(SavedDocument(
        folder / "other.zemFR", title, "Geb\xC3\xBCude 45\xC2\xB0 \xE2\x80\x93 \xC3\xA9t\xC3\xA9"));
    EXPECT_GT(DifferingPixels(fromOurs.pixels, other.pixels), 0);
}

}  // namespace
