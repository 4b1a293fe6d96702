// The page tree's commands on page images and protection, reached as the user reaches them (the context
// menu, the document window's keys), with the dialogs answered: Protect Selected Pages saved and read back,
// Create Image that never writes over a file unasked, Change Image keeping a banner, the editing switch, a
// read-only folder's message, and the download walk through a fetcher behind the transfer seam.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/tests/SampleProgram.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "pages/CreateImageDlg.h"
#include "pages/SmallDialogs.h"
#include "platform/kits/ImageKit.h"

namespace fs = std::filesystem;

namespace {

struct Commands : SampleProgram {
    std::string Status() { return frame->GetStatusBarActive().GetPaneText(0).str(); }
    CPageNode* Page(const std::string& title) const {
        for (CPageIterator it(doc->GetDocumentModel()); CPageNode* p = it.Current(); it.Next())
            if (p->GetTitle().find(title) != std::string::npos) return p;
        return nullptr;
    }
    fs::path ImageOf(CPageNode* page) const {
        return fs::path(doc->ResolveImageFile(CString(page->GetImageFile(true).c_str()), "", true).str());
    }
    void Show(const std::string& title) {
        DoubleClick(title);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        Click(title);
    }
};

}  // namespace

// The password is typed masked and twice; the page keeps one copy of it however often it is given, the
// document is modified for it, and the saved file carries it. Two different entries protect nothing.
TEST(PageImageCommands, ProtectSelectedPagesIsSavedAndReadBack) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    p.Show("Floor Plan");
    p.doc->MarkModified(false);
    std::vector<std::string> typed;
    size_t next = 0;
    p.answerer.AnswerDialog(CEnterStringDlg::IDD, [&](CDialog& d) {
        auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(CEnterStringDlg::kEdit));
        EXPECT_TRUE(edit && edit->echoMode() == QLineEdit::Password);
        d.SetDlgItemText(CEnterStringDlg::kEdit, typed[next++ % typed.size()].c_str());
        return IDOK;
    });
    typed = {"first", "frist"};
    ASSERT_TRUE(p.ChooseFromContextMenu("Floor Plan", 34173));
    EXPECT_EQ(p.Page("Floor Plan")->GetPasswordCount(), 0);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text, "The two passwords differ; no page was protected.");
    EXPECT_FALSE(p.doc->IsModified());

    typed = {"s3cret"};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(p.ChooseFromContextMenu("Floor Plan", 34173));
    EXPECT_EQ(p.Page("Floor Plan")->GetPasswordCount(), 1);
    EXPECT_EQ(p.Page("Elevations")->GetPasswordCount(), 0);
    EXPECT_TRUE(p.doc->IsModified());
    for (const auto& m : p.answerer.messages) EXPECT_EQ(m.text.str().find("s3cret"), std::string::npos);
    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    int protectedPages = 0;
    for (CPageIterator it(&saved); CPageNode* page = it.Current(); it.Next())
        if (page->GetPasswordCount() > 0) {
            ++protectedPages;
            EXPECT_NE(page->GetTitle().find("Floor Plan"), std::string::npos);
        }
    EXPECT_EQ(protectedPages, 1);
}

// Create Image (Ctrl+Alt+Shift+C in the document window) proposes the page file's own size and resolution;
// with "Replace Existing Image" off it writes nothing and says the file exists, with it ticked it writes a
// blank sheet of that size in place of the page's file.
TEST(PageImageCommands, CreateImageWritesOverAFileOnlyWhenTold) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    p.Show("Floor Plan");
    const fs::path image = p.ImageOf(p.Page("Floor Plan"));
    KitFileInfo before;
    ASSERT_EQ(KitGetFileInfo(image.string(), before), KIT_SUCCESS);
    const std::string original = zem::testing::ReadFile(image);
    bool replace = false;
    p.answerer.AnswerDialog(CCreateImageDlg::IDD, [&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemInt(CCreateImageDlg::kWidth), before.width);
        EXPECT_EQ(d.GetDlgItemInt(CCreateImageDlg::kHeight), before.height);
        EXPECT_EQ(d.GetDlgItemInt(CCreateImageDlg::kResolution), before.xResolution);
        EXPECT_EQ(d.GetDlgItemText(CCreateImageDlg::kBanner), image.stem().string().c_str());
        d.CheckDlgButton(CCreateImageDlg::kReplace, replace ? 1 : 0);
        return IDOK;
    });
    auto press = [&] {
        QTest::keyClick(p.view, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        p.Settle();
    };
    press();
    ASSERT_EQ(p.answerer.dialogs.size(), 1u);
    EXPECT_EQ(p.Status(), image.string() + " exists!");
    EXPECT_EQ(zem::testing::ReadFile(image), original);

    replace = true;
    press();
    ASSERT_EQ(p.answerer.dialogs.size(), 2u);
    EXPECT_NE(zem::testing::ReadFile(image), original);
    KitFileInfo after;
    ASSERT_EQ(KitGetFileInfo(image.string(), after), KIT_SUCCESS);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.xResolution, before.xResolution);
    EXPECT_EQ(after.format, KIT_FORMAT_TIFF_G4);
}

// Change Image gives the page the chosen file and keeps what the user put on its Printer Extents layer.
TEST(PageImageCommands, ChangeImageKeepsTheBanner) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    p.Show("Floor Plan");
    CPageNode* page = p.Page("Floor Plan");
    const fs::path other = p.ImageOf(p.Page("Elevations"));
    const fs::path chosen = other.parent_path() / "Replacement.tif";
    fs::copy_file(other, chosen);
    CLayer* extents = page->GetPrinterExtentsLayer();
    ASSERT_NE(extents, nullptr);
    CEntity* banner = p.doc->NewEntity(kText, extents);
    ASSERT_NE(banner, nullptr);
    const size_t entities = extents->GetEntities().size();
    p.answerer.QueueFileAnswer(chosen.string().c_str());
    ASSERT_TRUE(p.ChooseFromContextMenu("Floor Plan", 34092));
    EXPECT_EQ(fs::path(page->GetImageFile(true)).filename(), "Replacement.tif");
    EXPECT_TRUE(p.doc->IsModified());
    bool kept = false;
    for (const auto& e : extents->GetEntities()) kept = kept || e.get() == banner;
    EXPECT_TRUE(kept);
    EXPECT_GE(extents->GetEntities().size(), entities - (page->GetPrintAreaEntity() ? 0 : 1));
}

// Command 32771 switches the tree's editing off (Delete removes nothing) and on again.
TEST(PageImageCommands, TheEditingSwitchTurnsDeleteOffAndOn) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    p.Click("Elevations");
    const int pages = p.doc->GetDocumentModel()->GetPageCount();
    p.tree->OnCommand(32771);
    EXPECT_FALSE(p.tree->IsEditable());
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Delete);
    p.Settle();
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageCount(), pages);
    p.tree->OnCommand(32771);
    EXPECT_TRUE(p.tree->IsEditable());
}

// Righting a page in a read-only folder says so, and the file and the page stay as they were.
TEST(PageImageCommands, ARightingInAReadOnlyFolderSaysSo) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    p.Show("Floor Plan");
    CPageNode* page = p.Page("Floor Plan");
    page->SetRotation(1);
    const fs::path image = p.ImageOf(page);
    const std::string original = zem::testing::ReadFile(image);
    const fs::path folder = image.parent_path();
    const fs::perms was = fs::status(folder).permissions();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    p.tree->GetTreeControl()->setFocus();
    p.doc->OnRightSelectedImages();
    p.Settle();
    fs::permissions(folder, was);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text,
              "ERROR!  Unable to save file.\n\nBesure this file is on writeable media,\nand does not have "
              "the Read Only property set.");
    EXPECT_EQ(zem::testing::ReadFile(image), original);
    EXPECT_EQ(page->GetRotation(), 1);
    page->SetRotation(0);
}

// The download walk of a document on a server: each page image the fetcher brings is counted and listed;
// a page already in the cache adds nothing; the end says so.
TEST(PageImageCommands, DownloadsGoThroughTheFetcher) {
    Commands p;
    ASSERT_NE(p.doc, nullptr);
    // The server holds the page images; the local folder has none yet.
    const fs::path server = zem::testing::TestEnvironment::Root() / "server";
    fs::create_directories(server);
    std::vector<fs::path> local;
    for (CPageIterator it(p.doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
        const fs::path image = p.ImageOf(page);
        if (page->GetImageFile(true).empty() || !fs::exists(image)) continue;
        fs::rename(image, server / image.filename());
        local.push_back(image);
    }
    ASSERT_EQ(local.size(), 4u);
    std::vector<std::string> asked;
    CTW2Doc1::SetPageImageFetcher([&](const CString& address, const CString& to) {
        asked.push_back(address.str());
        std::error_code ec;
        return fs::copy_file(server / fs::path(to.str()).filename(), to.str(), ec);
    });
    p.doc->m_bRemote = TRUE;
    p.doc->m_strRemoteUrl = "http://127.0.0.1:9/docs/Sample.zemFR";
    const int first = p.doc->DownloadPageImages(3);
    const CString firstList = p.doc->m_strDownloadList;
    const std::string firstStatus = p.Status();
    const int again = p.doc->DownloadPageImages(3);
    const CString secondList = p.doc->m_strDownloadList;
    p.doc->m_bRemote = FALSE;
    CTW2Doc1::SetPageImageFetcher(nullptr);
    // The cover sheet's image is fetched as its page; its hotspots' files come with it as entity files,
    // so every image is there after the walk and fetched once.
    EXPECT_GE(first, 4);
    EXPECT_NE(firstList.str().find("Sample_G-001.tif\r\n"), std::string::npos) << firstList.str();
    for (const fs::path& image : local) EXPECT_TRUE(fs::exists(image)) << image;
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "http://127.0.0.1:9/docs/Sample_A-101.tif"), 1);
    EXPECT_EQ(firstStatus, "Download complete.");
    // Nothing of the pages' own images is fetched twice.
    EXPECT_LE(again, first - 4);
    EXPECT_TRUE(secondList.IsEmpty());
}
