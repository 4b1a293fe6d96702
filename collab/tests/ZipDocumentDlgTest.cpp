// The Zip Document dialog through its controls.
#include <gtest/gtest.h>

#include <QRadioButton>

#include "collab/ZipDocumentDlg.h"
#include "platform/ui/TestAnswerer.h"
#include "platform/ui/UiService.h"

namespace {

// Installs the answerer for the length of one test and removes it before the fixture, which owns
// it, is destroyed.
class ZipDocumentDlgTest : public ::testing::Test {
protected:
    void SetUp() override { CUiService::Instance().InstallAnswerer(&answerer); }
    void TearDown() override { CUiService::Instance().InstallAnswerer(nullptr); }
    CTestAnswerer answerer;
};

bool Enabled(CZipDocumentDlg& dlg, int id) {
    return dlg.GetDlgItem(id)->isEnabled();
}

}  // namespace

TEST_F(ZipDocumentDlgTest, WithoutSelectedPagesSelectedPagesIsGreyAndAllPagesChosen) {
    // With no pages selected, a proposal of 1 (selected pages) cannot stand and becomes 2 (all
    // pages), while 0 (index only) is kept. With 3 selected, the proposal stays as it is.
    const struct {
        int selected;
        int proposed;
        int chosen;
    } cases[] = {{0, 1, 2}, {0, 0, 0}, {3, 1, 1}, {3, 2, 2}};
    for (const auto& c : cases) {
        CZipDocumentDlg dlg(c.selected);
        dlg.m_strZipFile = "/jobs/plans.zip";
        // The members must be filled before EnsureInitialized, which carries them into the
        // controls.
        dlg.m_nWhichPages = c.proposed;
        dlg.EnsureInitialized();
        EXPECT_EQ(dlg.windowTitle(), "Zip Zembrix Document");
        EXPECT_EQ(Enabled(dlg, CZipDocumentDlg::kSelectedPages), c.selected > 0);
        // The order matters: an index in this array is the value m_nWhichPages has for that
        // button.
        const int ids[3] = {CZipDocumentDlg::kIndexOnly, CZipDocumentDlg::kSelectedPages,
                            CZipDocumentDlg::kAllPages};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(dlg.IsDlgButtonChecked(ids[i]) != 0, i == c.chosen) << i;
        EXPECT_EQ(dlg.GetDlgItemText(CZipDocumentDlg::kZipFile), "/jobs/plans.zip");
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.m_nWhichPages, c.chosen);
    }
}

TEST_F(ZipDocumentDlgTest, BrowseReExtendsTheChosenFileAsAZip) {
    // Only an extension of the file name itself is replaced: the dot in the folder "v1.2" is left
    // alone, and a name without an extension gains one.
    const std::pair<const char*, const char*> cases[] = {
        {"/jobs/plan.txt", "/jobs/plan.zip"},
        {"/jobs/plan", "/jobs/plan.zip"},
        {"/jobs/v1.2/plan.zip", "/jobs/v1.2/plan.zip"},
    };
    for (const auto& [chosen, zip] : cases) {
        CZipDocumentDlg dlg(1);
        dlg.m_strZipFile = "/jobs/old.zip";
        dlg.m_nWhichPages = 1;
        dlg.EnsureInitialized();
        // Differs from m_strZipFile on purpose, to show that the browser starts from what the user
        // typed and not from the member's older value.
        dlg.SetDlgItemText(CZipDocumentDlg::kZipFile, "/jobs/typed.zip");
        answerer.QueueFileAnswer(chosen);
        dlg.ClickButton(CZipDocumentDlg::kBrowse);
        // An assertion that ends the test, because back() on an empty list is undefined.
        ASSERT_FALSE(answerer.fileDialogs.empty());
        EXPECT_EQ(answerer.fileDialogs.back().filter, CZipDocumentDlg::kFilter);
        EXPECT_EQ(answerer.fileDialogs.back().initial, "/jobs/typed.zip");
        EXPECT_EQ(dlg.GetDlgItemText(CZipDocumentDlg::kZipFile), zip);
        dlg.ClickButton(IDOK);
        EXPECT_EQ(dlg.m_strZipFile, zip);
    }
    // A cancelled browser leaves the name as typed.
    CZipDocumentDlg dlg(0);
    dlg.m_strZipFile = "/jobs/old.zip";
    dlg.EnsureInitialized();
    // No file answer is queued, which here stands for a cancelled browser.
    dlg.ClickButton(CZipDocumentDlg::kBrowse);
    EXPECT_EQ(dlg.GetDlgItemText(CZipDocumentDlg::kZipFile), "/jobs/old.zip");
}
