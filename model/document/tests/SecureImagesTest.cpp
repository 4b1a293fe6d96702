// Secured page images: the file layout against a second implementation, the reader through the page
// display, the writer's guarantees, the "Make Secure Document" dialog and securing pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/tests/ImagingTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/document/SecureDocumentDlg.h"
#include "model/document/SecureImages.h"
#include "model/document/tests/ShowPageTestSupport.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using showpage::ShowPageFixture;
using namespace zem::imaging_test;

namespace {

std::string Bytes(const fs::path& path) {
    return zem::testing::ReadFile(path);
}

fs::path G4File(const fs::path& path, const Picture& picture) {
    TiffOptions options;
    options.compression = 4;
    zem::imaging_test::WriteTiff(path, {picture}, options);
    return path;
}

// A page tree that also answers which pages are selected.
class SelectingTree : public FakePageTree, public IPageTreeSelection {
public:
    using FakePageTree::FakePageTree;
    void GetSelectedPages(std::vector<CPageNode*>& pages) const override { pages = chosen; }
    std::vector<CPageNode*> chosen;
};

class SecureImages : public ShowPageFixture {
protected:
    void SetUp() override {
        ShowPageFixture::SetUp();
        doc->m_strPath = (jobs / "set.zemFR").c_str();
        doc->m_pPageTree = &tree;
    }
    void TearDown() override {
        doc->m_pPageTree = nullptr;
        SetSecuredImageKeySource(nullptr);
        ShowPageFixture::TearDown();
    }
    IMAGE_POINTER* Shown(CPageNode* page) {
        doc->ShowPage(page);
        return AppData(page)->GetImagePointer();
    }
    Picture Pixels(IMAGE_POINTER* ip) { return RenderLines(*doc->GetEngine()->GetFeb(), ip); }

    std::vector<std::string> log;
    SelectingTree tree{&log};
};

}  // namespace

// A file put together byte by byte by the Python implementation shows the pixels libtiff decodes from its
// source, carries its constraints to the page, and is what this program's writer makes with that key.
TEST_F(SecureImages, AFileBuiltFromTheLayoutShowsWhatLibtiffDecodes) {
    const Picture drawing = MakeDrawing(333, 210, 7, 30);
    const fs::path source = G4File(jobs / "sheet.tif", drawing);
    const fs::path secured = jobs / "sheet.zsd";
    const std::string command = std::string("python3 '") + ZEM_SOURCE_DIR +
                                "/scripts/keystream-check.py' --zsd '" + source.string() + "' 3FA9C07D 3 '" +
                                secured.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string tiff = Bytes(source);
    const auto ours =
        MakeSecuredImageBytes(reinterpret_cast<const uint8_t*>(tiff.data()), tiff.size(), 3, "3FA9C07D");
    EXPECT_EQ(std::string(ours.begin(), ours.end()), Bytes(secured));

    CPageNode* page = PageWithImage(1, "sheet.zsd");
    IMAGE_POINTER* ip = Shown(page);
    ASSERT_NE(ip, nullptr) << answerer.messages.size();
    EXPECT_EQ(Pixels(ip), ReadTiffWithLibtiff(source, 0));
    EXPECT_TRUE(doc->MustPrintBanner(page));
    EXPECT_FALSE(doc->IsPrintingProhibited(page));

    // The next page is a plain TIFF: it is read from its own file, not from the secured image.
    const Picture other = MakeDrawing(120, 90, 3, 20);
    G4File(jobs / "plain.tif", other);
    IMAGE_POINTER* plain = Shown(PageWithImage(2, "plain.tif"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Pixels(plain), other);
    EXPECT_FALSE(doc->MustPrintBanner(Page(*doc, 2)));
}

// Securing n bytes gives n + 138; securing the secured file again with the same word changes nothing, and
// with another word only the constraint block changes.
TEST_F(SecureImages, SecuringKeepsTheImageAndOnlyTheBlockChangesWithTheWord) {
    const fs::path source = G4File(jobs / "a.tif", MakeDrawing(200, 150, 1, 25));
    const std::string tiff = Bytes(source);
    const fs::path target = jobs / "a.zsd";
    ASSERT_EQ(SecureImageFile(*doc, source.string(), target.string(), SECURED_IMAGE | SECURED_NO_PRINT),
              static_cast<long long>(tiff.size() + 138));
    const std::string first = Bytes(target);
    ASSERT_EQ(first.substr(0, 2), "zx");
    CSecuredImageContent content;
    ASSERT_TRUE(ReadSecuredImageBytes(reinterpret_cast<const uint8_t*>(first.data()), first.size(), content));
    EXPECT_EQ(std::string(content.tiff.begin(), content.tiff.end()), tiff);
    EXPECT_EQ(content.word, SECURED_IMAGE | SECURED_NO_PRINT);

    ASSERT_GT(SecureImageFile(*doc, target.string(), target.string(), SECURED_IMAGE | SECURED_NO_PRINT), 0);
    EXPECT_EQ(Bytes(target), first);
    ASSERT_GT(SecureImageFile(*doc, target.string(), target.string(), SECURED_IMAGE | SECURED_BANNER), 0);
    const std::string second = Bytes(target);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second.substr(0, 10), first.substr(0, 10));  // the key
    EXPECT_EQ(second.substr(138), first.substr(138));      // the image
    EXPECT_NE(second.substr(10, 128), first.substr(10, 128));

    // Not a Group 4 TIFF: -1; no key to be had: -2; neither writes anything.
    const fs::path plain = ::WriteTiff("plain.tif", 16, 16, 100);
    EXPECT_EQ(SecureImageFile(*doc, plain.string(), (jobs / "plain.zsd").string(), 1), -1);
    SetSecuredImageKeySource([] { return std::string(); });
    EXPECT_EQ(SecureImageFile(*doc, source.string(), (jobs / "b.zsd").string(), 1), -2);
    EXPECT_FALSE(fs::exists(jobs / "plain.zsd"));
    EXPECT_FALSE(fs::exists(jobs / "b.zsd"));
}

// Damaged secured files give the image load error, read nothing outside their bytes (the sanitizer
// watches), and leave the page as it was.
TEST_F(SecureImages, DamagedSecuredFilesFailTheLoadAndLeaveThePage) {
    const fs::path source = G4File(jobs / "good.tif", MakeDrawing(100, 80, 5, 20));
    const std::string tiff = Bytes(source);
    auto secure = [](const std::string& image) {
        auto b = MakeSecuredImageBytes(reinterpret_cast<const uint8_t*>(image.data()), image.size(), 1,
                                       "0123ABCD");
        return std::string(b.begin(), b.end());
    };
    const std::string good = secure(tiff);
    // The first two directory entries, the width and the length, made enormous: libtiff writes them as
    // SHORT, so they become LONG, or only their low half would count.
    std::string hugeSizes = tiff;
    const uint32_t ifd =
        uint8_t(tiff[4]) | uint8_t(tiff[5]) << 8 | uint8_t(tiff[6]) << 16 | uint32_t(uint8_t(tiff[7])) << 24;
    for (uint32_t entry = ifd + 2; entry < ifd + 2 + 24; entry += 12) {
        hugeSizes[entry + 2] = 4;
        hugeSizes[entry + 3] = 0;
        for (int i = 0; i < 4; ++i) hugeSizes[entry + 8 + i] = char(0xFF);
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // the message shown, where one is pinned
    };
    const Case cases[] = {
        {"short", good.substr(0, 137), nullptr},
        {"header only", good.substr(0, 138), nullptr},
        {"truncated image", good.substr(0, 138 + tiff.size() / 3), nullptr},
        {"payload no tiff", secure(std::string(4000, 'Q')), nullptr},
        {"huge sizes", secure(hugeSizes), "Unsupported header information"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("bad-") + std::to_string(&c - cases) + ".zsd";
        zem::testing::WriteFile(jobs / name, c.bytes);
        CPageNode* page = PageWithImage(2, name);
        answerer.messages.clear();
        EXPECT_EQ(Shown(page), nullptr);
        ASSERT_FALSE(answerer.messages.empty());
        EXPECT_EQ(answerer.messages.back().caption, "Error");
        if (c.why) {
            const std::string text = answerer.messages.back().text.str();
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
        EXPECT_EQ(page->GetImageFile(false), name);
        EXPECT_FALSE(doc->MustPrintBanner(page));
    }
    // Without "zx" the file is no secured image at all: it fails as any file that is no image.
    for (const std::string& bytes : {std::string(), "zy" + good.substr(2)}) {
        zem::testing::WriteFile(jobs / "nozx.zsd", bytes);
        EXPECT_EQ(Shown(PageWithImage(3, "nozx.zsd")), nullptr);
        EXPECT_FALSE(doc->LastImageError().empty());
    }
}

struct DialogCase {
    const char* name;
    int banner;  // "Make SIF" values; -1 leaves the value unset
    int noPrint;
    bool selection;
    int click;  // the check box clicked after opening, 0 for none
    CSecureOptions expected;
};

class SecureDialog : public SecureImages, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(SecureDialog, StartsFromTheSettingsAndKeepsBannerAndNoPrintApart) {
    const DialogCase& c = GetParam();
    if (c.banner >= 0) WriteProfileInt("Make SIF", "Banner", c.banner);
    if (c.noPrint >= 0) WriteProfileInt("Make SIF", "No Print", c.noPrint);
    if (c.selection) tree.chosen = {Page(*doc, 2)};
    CMakeSecureDocumentDlg dialog(doc.get());
    answerer.AnswerDialog(CMakeSecureDocumentDlg::IDD, [&](CDialog& d) {
        if (c.click) d.GetDlgItemAs<QCheckBox>(c.click)->click();
        return IDOK;
    });
    ASSERT_EQ(CUiService::Instance().RunModal(dialog), IDOK);
    EXPECT_EQ(dialog.m_options.banner, c.expected.banner);
    EXPECT_EQ(dialog.m_options.noPrint, c.expected.noPrint);
    EXPECT_EQ(dialog.m_options.whichPages, c.expected.whichPages);
    EXPECT_EQ(dialog.m_options.deleteOriginals, 0);
    // The settings are only read.
    EXPECT_EQ(GetProfileInt("Make SIF", "Banner", -1), c.banner);
    EXPECT_EQ(GetProfileInt("Make SIF", "No Print", -1), c.noPrint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureDialog,
    ::testing::Values(
        DialogCase{"Defaults", -1, -1, false, 0, {1, 0, 1, 0}},
        DialogCase{"NoPrintSetClearsBanner", -1, 1, true, 0, {0, 1, 0, 0}},
        DialogCase{
            "TickingNoPrintClearsBanner", 1, 0, true, CMakeSecureDocumentDlg::IDC_NO_PRINT, {0, 1, 0, 0}},
        DialogCase{
            "TickingBannerClearsNoPrint", 0, 1, false, CMakeSecureDocumentDlg::IDC_BANNER, {1, 0, 1, 0}},
        DialogCase{"BothMayBeClear", 1, 0, false, CMakeSecureDocumentDlg::IDC_BANNER, {0, 0, 1, 0}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Command 34193 over the selected pages: every page then names a secured file that reads back, two
// pages of one multi-page file share one, two sources with one stem get two names, a conversion copy
// never stays behind, and originals go only when no page names them any more.
TEST_F(SecureImages, SecuringSelectedPagesRepointsThemAndRemovesOnlyUnusedOriginals) {
    doc = MakeDocument(5);
    doc->GetDocumentModel()->SetPath((jobs / "set.zemFR").string());
    doc->m_strPath = (jobs / "set.zemFR").c_str();
    doc->ClearEngineState();
    doc->SetLoaded(true);
    doc->SetView(&view);
    doc->m_pPageTree = &tree;
    Zoom()->SetCanvasSize(CRect(0, 0, 900, 700));
    G4File(jobs / "plan.tif", MakeDrawing(90, 60, 1, 20));
    TiffOptions g4;
    zem::imaging_test::WriteTiff(jobs / "book.tif", {MakeDrawing(50, 40, 2, 20), MakeDrawing(50, 40, 3, 20)},
                                 g4);
    TiffOptions packbits;
    packbits.compression = 32773;
    zem::imaging_test::WriteTiff(jobs / "plan.tiff", {MakeDrawing(70, 50, 4, 20)}, packbits);
    PageWithImage(1, "plan.tif");
    PageWithImage(2, "book.tif;PG1");
    PageWithImage(3, "book.tif;PG2");
    PageWithImage(4, "plan.tiff");
    PageWithImage(5, "missing.tif");
    tree.chosen = {Page(*doc, 1), Page(*doc, 2), Page(*doc, 4), Page(*doc, 5)};
    answerer.AnswerDialog(CMakeSecureDocumentDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CMakeSecureDocumentDlg::IDC_DELETE_ORIGINALS, 1);
        return IDOK;
    });
    ASSERT_TRUE(doc->OnCmdMsg(34193, nullptr));

    EXPECT_EQ(Page(*doc, 1)->GetImageFile(false), "plan.zsd");
    EXPECT_EQ(Page(*doc, 2)->GetImageFile(false), "book.zsd;PG1");
    EXPECT_EQ(Page(*doc, 3)->GetImageFile(false), "book.tif;PG2");  // not chosen
    EXPECT_EQ(Page(*doc, 4)->GetImageFile(false), "plan.1.zsd");
    EXPECT_EQ(Page(*doc, 5)->GetImageFile(false), "missing.tif");
    EXPECT_FALSE(fs::exists(jobs / "plan.tif"));
    EXPECT_FALSE(fs::exists(jobs / "plan.tiff"));
    EXPECT_TRUE(fs::exists(jobs / "book.tif"));  // page 3 still shows it
    EXPECT_TRUE(doc->IsModified());
    for (const auto& entry : fs::recursive_directory_iterator(CPlatformDirs::TempFolder().str()))
        EXPECT_NE(entry.path().extension(), ".tmpTIF") << entry.path();
    // The converted page shows its one-bit pixels from the secured file; the banner came with it.
    IMAGE_POINTER* ip = Shown(Page(*doc, 4));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(Pixels(ip), MakeDrawing(70, 50, 4, 20));
    EXPECT_TRUE(doc->MustPrintBanner(Page(*doc, 4)));
    // Each page of the multi-page file shows its own page from the secured file.
    IMAGE_POINTER* first = Shown(Page(*doc, 2));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pixels(first), MakeDrawing(50, 40, 2, 20));
    IMAGE_POINTER* second = Shown(PageWithImage(3, "book.zsd;PG2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Pixels(second), MakeDrawing(50, 40, 3, 20));
    // One page could not be secured, and the user is told; then the save reminder (not shown here).
    bool told = false;
    for (const auto& m : answerer.messages) told = told || m.text.Find("could not be secured") >= 0;
    EXPECT_TRUE(told);
}
