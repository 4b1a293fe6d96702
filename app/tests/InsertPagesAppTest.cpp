// Inserting into the sample document in the program's own frame, through the Document Explorer's context
// menu: three scanned sheets after a page and back with Ctrl+Z, the nine default folders from the kept list,
// another document as a folder, and a document appended by a batch file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/BatchCommands.h"
#include "app/tests/SampleProgram.h"
#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"
#include "platform/ui/Dialog.h"
#include "resources/BarIds.h"

namespace fs = std::filesystem;

namespace {

using short_outline::Outline;
using short_outline::SavedOutline;

struct Inserting : SampleProgram {
    fs::path folder() const { return fs::path(doc->GetPathName().str()).parent_path(); }
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> texts;
        for (const QModelIndex& i : Rows()) texts.push_back(i.data().toString().toStdString());
        return texts;
    }
    QWidget* Viewport() const { return tree->GetTreeControl()->viewport(); }
};

}  // namespace

TEST(InsertPagesApp, ThreeScannedSheetsGoInAfterAPageAndOneCtrlZTakesThemBack) {
    Inserting p;
    ASSERT_NE(p.tree, nullptr);
    const fs::path scans = zem::testing::TestEnvironment::TempFolder() / "scans";
    fs::create_directories(scans);
    std::vector<CString> files;
    for (const char* name : {"N-101", "N-102", "N-103"}) {
        const fs::path out = scans / (std::string(name) + ".tif");
        const std::string command =
            "tiffcp -c g4 '" + (p.folder() / "Sample_A-101.tif").string() + "' '" + out.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(out.c_str());
    }
    const std::vector<std::string> before = p.RowTexts();
    const std::string outline = Outline(p.doc->GetDocumentModel()->GetRoot());
    p.Click("Cover Sheet");
    p.answerer.QueueFileSelection(files);
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 32773));

    // The rows as the Explorer shows them: the three sheets right after the cover, in the dialog's order.
    std::vector<std::string> rows = p.RowTexts();
    ASSERT_EQ(rows.size(), before.size() + 3);
    auto cover = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
        return r.find("Cover Sheet") != std::string::npos;
    });
    ASSERT_NE(cover, rows.end());
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(cover[i].find("N-10" + std::to_string(i)), std::string::npos) << cover[i];
    EXPECT_GT(p.InkOf("N-102"), 0) << "the row is painted";
    EXPECT_EQ(p.Current().substr(0, 5), "N-101");
    // The files were copied beside the document, and the saved document names them there.
    for (const char* name : {"N-101.tif", "N-102.tif", "N-103.tif"})
        EXPECT_TRUE(fs::exists(p.folder() / name));
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(SavedOutline(p.doc->GetPathName().str()),
              "G-001 N-101 N-102 N-103 Archi(A-101 A-201) Struc(S-101)");
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    EXPECT_EQ(saved.FindPageByTitle("N-102")->GetImageFile(false), "N-102.tif");

    // One Ctrl+Z takes all three back.
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(p.RowTexts(), before);
    EXPECT_EQ(Outline(p.doc->GetDocumentModel()->GetRoot()), outline);
    EXPECT_FALSE(p.RowOf("N-102").isValid());
}

// Of the names chosen, those that make no page are named in one message with the reason; the rest go in.
TEST(InsertPagesApp, ANameThatMakesNoPageIsToldWithItsReason) {
    Inserting p;
    ASSERT_NE(p.tree, nullptr);
    const fs::path scans = zem::testing::TestEnvironment::TempFolder() / "left-out";
    fs::create_directories(scans / "Sheets.tiff");
    const fs::path good = scans / "N-201.tiff";
    const std::string command =
        "tiffcp -c g4 '" + (p.folder() / "Sample_A-101.tif").string() + "' '" + good.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    p.Click("Cover Sheet");
    p.answerer.QueueFileSelection({CString(good.c_str()), CString((scans / "libtiff-testfax4.tiff").c_str()),
                                   CString((scans / "Sheets.tiff").c_str())});
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 32773));
    EXPECT_TRUE(p.RowOf("N-201").isValid());
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    const std::string text = p.answerer.messages[0].text.str();
    EXPECT_EQ(text,
              "These files were not inserted:\r\n\r\nlibtiff-testfax4.tiff: the file does not exist\r\n"
              "Sheets.tiff: it is not a file");
    EXPECT_EQ(text.find("N-201"), std::string::npos);
}

// A new document that gets its first sheet says in the status bar where it was put; its first save names it
// after its file, in the Explorer and in the saved file.
TEST(InsertPagesApp, ANewDocumentSaysWhereItWentAndTakesItsFileNameOnTheFirstSave) {
    Inserting p;
    ASSERT_NE(p.tree, nullptr);
    WriteProfileInt("Project Location Options", "Establish Project Location", 0);
    const fs::path scan = zem::testing::TestEnvironment::TempFolder() / "first" / "N-301.tif";
    fs::create_directories(scan.parent_path());
    const std::string command =
        "tiffcp -c g4 '" + (p.folder() / "Sample_A-101.tif").string() + "' '" + scan.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    p.app.OnFileNew();
    p.Settle();
    auto* fresh = dynamic_cast<CTW2Doc1*>(p.app.GetLastDocument());
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, p.doc);
    EXPECT_EQ(fresh->GetDocumentTitle(), "Untitled document");
    auto* tree = dynamic_cast<CTreeViewPages*>(fresh->GetPageTreeView());
    ASSERT_NE(tree, nullptr);
    QTreeView* control = tree->GetTreeControl();
    QTest::mouseClick(control->viewport(), Qt::LeftButton, Qt::NoModifier,
                      control->visualRect(control->model()->index(0, 0, {})).center());
    p.Settle();
    p.answerer.QueueFileSelection({CString(scan.c_str())});
    tree->OnCommand(32773);
    p.Settle();
    const std::string where = fresh->GetPathName().str();
    ASSERT_FALSE(where.empty());
    const std::string status = p.frame->GetStatusBarActive().GetPaneText(0).str();
    EXPECT_NE(status.find(where), std::string::npos) << status;
    EXPECT_TRUE(fs::exists(fs::path(where).parent_path() / "N-301.tif")) << "the sheet was copied there";

    ASSERT_TRUE(fresh->OnFileSave());
    const std::string name = fs::path(fresh->GetPathName().str()).stem().string();
    EXPECT_EQ(fresh->GetDocumentTitle().str(), name);
    EXPECT_NE(control->model()->index(0, 0, {}).data().toString().toStdString().find(name),
              std::string::npos);
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(fresh->GetPathName().c_str(), "", 0), ZV_OK);
    EXPECT_EQ(saved.GetTitle(), name);
    fresh->MarkModified(false);
}

TEST(InsertPagesApp, TheNineDefaultFoldersGoInFromTheListMarkedAndInOrder) {
    Inserting p;
    ASSERT_NE(p.tree, nullptr);
    WriteProfileInt("Folder List", "Count", 0);
    CString question;
    p.answerer.AnswerDialog(IDD_MESSAGE, [&](CDialog& d) {
        question = d.GetDlgItemText(IDC_MESSAGE_TEXT);
        return int(IDOK);  // "YES"
    });
    int listed = 0;
    p.answerer.AnswerDialog(883, [&](CDialog& d) {
        listed = d.GetDlgItemAs<QListWidget>(1619)->count();
        return int(IDOK);  // "Insert" with the scope "All"
    });
    p.Click("Cover Sheet");
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34150));
    EXPECT_EQ(question, "Your folder list is empty!\n\nDo you want to use the default list?");
    EXPECT_EQ(listed, 9);
    EXPECT_EQ(Outline(p.doc->GetDocumentModel()->GetRoot()),
              "G-001 Gener Civil Envir Geote Archi Struc Mecha Elect Speci Archi(A-101 A-201) Struc(S-101)");
    // The Explorer shows them after the cover, every one marked.
    std::vector<std::string> rows = p.RowTexts();
    auto cover = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
        return r.find("Cover Sheet") != std::string::npos;
    });
    ASSERT_LT(cover - rows.begin() + 9, static_cast<long>(rows.size()));
    EXPECT_NE(cover[1].find("General"), std::string::npos);
    EXPECT_NE(cover[9].find("Specifications"), std::string::npos);
    std::vector<CPageNode*> marked;
    p.tree->GetSelectedPages(marked);
    ASSERT_EQ(marked.size(), 9u);
    EXPECT_EQ(marked.front()->GetTitle(), "General");
    EXPECT_EQ(marked.back()->GetTitle(), "Specifications");
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(Outline(p.doc->GetDocumentModel()->GetRoot()), "G-001 Archi(A-101 A-201) Struc(S-101)");
}

TEST(InsertPagesApp, AnotherDocumentGoesInAsAFolderWithItsPagesReferencedFromHere) {
    Inserting p;
    ASSERT_NE(p.tree, nullptr);
    // A document in a subfolder "plans": no question, its references gain the prefix.
    const fs::path plans = p.folder() / "plans";
    fs::create_directories(plans);
    fs::copy_file(p.folder() / "Sample_A-101.tif", plans / "P1.tif");
    {
        CDocumentModel other;
        CPageNode* root = other.CreateRoot();
        other.SetTitle("Plans Set");
        CPageNode* at = nullptr;
        root->InsertNewPage(at, kPageKind, "P1 Plan", kInsertLastChild)->SetImageFile("P1.tif", false);
        ASSERT_EQ(other.Save((plans / "plans.zemFR").c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    p.Click("Cover Sheet");
    p.answerer.QueueFileAnswer((plans / "plans.zemFR").c_str());
    p.answerer.messages.clear();
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34110));
    EXPECT_TRUE(p.answerer.messages.empty());
    CPageNode* inserted = p.doc->GetDocumentModel()->FindPageByTitle("P1 Plan");
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetImageFile(false), "plans/P1.tif");
    EXPECT_TRUE(p.RowOf("Plans Set").isValid()) << "the folder row";

    // A document elsewhere: No inserts nothing; Yes copies it with its page file into a subfolder first.
    const fs::path away = zem::testing::TestEnvironment::TempFolder() / "elsewhere";
    fs::create_directories(away);
    fs::copy_file(p.folder() / "Sample_A-101.tif", away / "E1.tif");
    {
        CDocumentModel other;
        CPageNode* root = other.CreateRoot();
        other.SetTitle("Eastern Set");
        CPageNode* at = nullptr;
        root->InsertNewPage(at, kPageKind, "E1 Elevation", kInsertLastChild)->SetImageFile("E1.tif", false);
        ASSERT_EQ(other.Save((away / "east.zemFR").c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    p.answerer.QueueMessageAnswer(IDNO);
    p.answerer.QueueFileAnswer((away / "east.zemFR").c_str());
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34110));
    EXPECT_EQ(p.doc->GetDocumentModel()->FindPageByTitle("E1 Elevation"), nullptr);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text, "The document will not be inserted!");

    p.answerer.QueueMessageAnswer(IDYES);
    p.answerer.QueueFileAnswer((away / "east.zemFR").c_str());
    EXPECT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34110));
    CPageNode* copied = p.doc->GetDocumentModel()->FindPageByTitle("E1 Elevation");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetImageFile(false), "east/E1.tif");
    EXPECT_TRUE(fs::exists(p.folder() / "east" / "east.zemFR"));
    EXPECT_TRUE(fs::exists(p.folder() / "east" / "E1.tif"));
    EXPECT_TRUE(p.RowOf("Eastern Set").isValid());
    // No undo step was recorded for an inserted document.
    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel saved;
    ASSERT_EQ(saved.Load(p.doc->GetPathName().c_str(), "", 0), ZV_OK);
    EXPECT_EQ(saved.FindPageByTitle("E1 Elevation")->GetImageFile(false), "east/E1.tif");

    // A batch file's AppendZemDoc inserts the same way, after the caret page.
    // The caret is the folder just inserted, so the document goes in as its first child.
    EXPECT_EQ(Outline(p.doc->GetDocumentModel()->GetRoot()),
              "G-001 Easte(E1 El) Plans(P1 Pl) Archi(A-101 A-201) Struc(S-101)");
    CStringArray listed;
    CAppBatchCommands(p.app, listed).AppendZemDoc(p.doc, (plans / "plans.zemFR").c_str());
    p.Settle();
    EXPECT_EQ(Outline(p.doc->GetDocumentModel()->GetRoot()),
              "G-001 Easte(Plans(P1 Pl) E1 El) Plans(P1 Pl) Archi(A-101 A-201) Struc(S-101)");
}
