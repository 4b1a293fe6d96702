// My Projects on a projects root the test builds: what is listed, opening, and renaming through the
// dialog's buttons, checked on disk and in the open document's path.
#include <gtest/gtest.h>

#include <QListWidget>

#include "collab/MyProjectsDlg.h"
#include "pages/SmallDialogs.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// Gives each test a projects root on disk and a scripted answerer that stands in for the user in
// message boxes and nested dialogs. The helpers work through the dialog's real list control.
class MyProjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CUiService::Instance().InstallAnswerer(&answerer);
        root = zem::testing::TestEnvironment::Root() / "Projects";
        // Each folder stands for one listing rule: an ordinary project with a subfolder, a dot
        // inside the name, a leading dot, two documents in one folder, no document, and a name
        // that a rename can collide with.
        WriteFile(root / "Old" / "Old.zemFR", "old document");
        WriteFile(root / "Old" / "sheets" / "A101.tif", "sheet");
        WriteFile(root / "Job.2" / "Job.zemFR", "dotted folder");
        WriteFile(root / ".hidden" / "H.zemFR", "hidden");
        WriteFile(root / "Two" / "B.zemFR", "b");
        WriteFile(root / "Two" / "a.zemFR", "a");
        WriteFile(root / "Empty" / "readme.txt", "no document");
        WriteFile(root / "Taken" / "Taken.zemFR", "taken");
    }
    // The answerer is a member of the fixture, so it must be uninstalled before the fixture is
    // destroyed, or the service would keep a dangling pointer.
    void TearDown() override { CUiService::Instance().InstallAnswerer(nullptr); }
    std::vector<std::string> Listed(CMyProjectsDlg& d) {
        std::vector<std::string> names;
        auto* list = d.GetDlgItemAs<QListWidget>(CMyProjectsDlg::kList);
        for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
        return names;
    }
    // Selects by text, since row numbers shift with the listing. A name that is not listed leaves
    // the selection unchanged.
    void Select(CMyProjectsDlg& d, const std::string& name) {
        auto* list = d.GetDlgItemAs<QListWidget>(CMyProjectsDlg::kList);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString() == name) list->setCurrentRow(i);
    }
    // Must be called before the click on Rename, because the name dialog opens inside that click
    // and is answered there.
    void AnswerName(const char* name) {
        answerer.AnswerDialog(CEnterStringDlg::IDD, [name](CDialog& d) {
            d.SetDlgItemText(CEnterStringDlg::kEdit, name);
            return IDOK;
        });
    }

    CTestAnswerer answerer;
    fs::path root;
    CString openPath;
};

}  // namespace

TEST_F(MyProjectsTest, ListsFoldersWithoutADotThatHoldADocument) {
    CMyProjectsDlg dlg(root.c_str());
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.windowTitle(), "My Zembrix Projects");
    EXPECT_EQ(dlg.GetDlgItemText(CMyProjectsDlg::kRoot), root.c_str());
    // "Job.2", ".hidden" and "Empty" are left out. The folder "Two" shows up as "a", so an entry
    // carries its document's name and not its folder's; "a" is taken there although "B" comes
    // first in plain byte order.
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"a", "Old", "Taken"}));
    // Nothing is selected yet, so the three buttons that act on a project must be disabled.
    for (int id : {CMyProjectsDlg::kOpen, CMyProjectsDlg::kRename, CMyProjectsDlg::kDelete})
        EXPECT_FALSE(dlg.GetDlgItem(id)->isEnabled()) << id;
    Select(dlg, "Old");
    EXPECT_TRUE(dlg.GetDlgItem(CMyProjectsDlg::kOpen)->isEnabled());
    dlg.ClickButton(CMyProjectsDlg::kOpen);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(dlg.m_strDocPath, (root / "Old" / "Old.zemFR").c_str());

    // A root without any folders must give an empty list and not an error.
    const fs::path bare = zem::testing::TestEnvironment::Root() / "bare";
    fs::create_directories(bare);
    CMyProjectsDlg none(bare.c_str());
    none.EnsureInitialized();
    EXPECT_TRUE(Listed(none).empty());
}

TEST_F(MyProjectsTest, RenameMovesTheFolderAndTheDocumentAndTheOpenDocumentFollows) {
    openPath = (root / "Old" / "Old.zemFR").c_str();
    CMyProjectsDlg dlg(root.c_str());
    // Both callbacks are set before EnsureInitialized, because the starting selection is taken
    // from the open document's path.
    dlg.openDocumentPath = [this] { return openPath; };
    dlg.setOpenDocumentPath = [this](const CString& path) { openPath = path; };
    dlg.EnsureInitialized();
    // The list is "a", "Old", "Taken", so the open document's project is at index 1.
    EXPECT_EQ(dlg.GetSelection(), 1) << "the open document's project comes selected";
    AnswerName("New");
    dlg.ClickButton(CMyProjectsDlg::kRename);
    // The folder and the document inside it both take the new name, while other content such as
    // the sheet moves along unchanged.
    EXPECT_EQ(ReadFile(root / "New" / "New.zemFR"), "old document");
    EXPECT_EQ(ReadFile(root / "New" / "sheets" / "A101.tif"), "sheet");
    EXPECT_FALSE(fs::exists(root / "Old"));
    EXPECT_EQ(openPath, (root / "New" / "New.zemFR").c_str());
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"a", "New", "Taken"}));
    EXPECT_TRUE(answerer.messages.empty());
}

// Refused names and an existing folder change nothing on disk and leave the open document's path.
TEST_F(MyProjectsTest, RefusedRenamesChangeNothing) {
    // Each name is paired with a fragment of the message it must bring up. "Taken" collides with
    // an existing project; the others are empty, contain a path separator or name the parent
    // folder.
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"Taken", "is already used by another Zembrix Project!"},
                 {"", "without"},
                 {"../Escape", "without"},
                 {"a/b", "without"},
                 {"..", "without"}};
    for (const auto& c : cases) {
        openPath = (root / "Old" / "Old.zemFR").c_str();
        // Cleared for each case, so that the count of one below covers this rename alone. A new
        // dialog is built each time too, so no state carries over from the case before.
        answerer.messages.clear();
        CMyProjectsDlg dlg(root.c_str());
        dlg.openDocumentPath = [this] { return openPath; };
        dlg.setOpenDocumentPath = [this](const CString& path) { openPath = path; };
        dlg.EnsureInitialized();
        Select(dlg, "Old");
        AnswerName(c.name);
        dlg.ClickButton(CMyProjectsDlg::kRename);
        ASSERT_EQ(answerer.messages.size(), 1u) << c.name;
        EXPECT_NE(answerer.messages[0].text.str().find(c.says), std::string::npos)
            << answerer.messages[0].text;
        EXPECT_EQ(ReadFile(root / "Old" / "Old.zemFR"), "old document") << c.name;
        EXPECT_EQ(ReadFile(root / "Taken" / "Taken.zemFR"), "taken");
        // "../Escape" taken literally would move the project beside the root, so that place is
        // checked as well.
        EXPECT_FALSE(fs::exists(root.parent_path() / "Escape"));
        EXPECT_EQ(openPath, (root / "Old" / "Old.zemFR").c_str());
    }
}
