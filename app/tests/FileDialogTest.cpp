/*
 * Drives the file dialogs with scripted answers instead of a user. A test queues names, type picks
 * and message replies on a CTestAnswerer, puts it in force with CScopedAnswerer, runs DoModal,
 * then compares the dialog's getters with what the answerer recorded. Answers have to be queued
 * before DoModal, because a dialog that finds none left ends as cancelled. Type picks count from 0
 * while GetFilterIndex counts from 1, so pick 4 reads back as 5. The last test sends the same kind
 * of script through the frame's document host.
 */
#include <gtest/gtest.h>

#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/FileDialogs.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// The Save As filter of a document, in its entry order.
const char* kSaveAsFilter =
    "Formatted for ZemReader (*.zemFR)|*.zemFR|Formatted for ZemTakeOff (*.zemTK)|*.zemTK|Formatted for "
    "ZemMarkUp (*.zemMU)|*.zemMU|Zembrix Author (*.zemEV)|*.zemEV|ZEMML (*.xml)|*.xml|Tarnwell (*.twd)|*.twd|"
    "Secure ZemReader (*.zemFR)|*.zemFR|Zembrix Project (*.zemFR)|*.zemFR||";

// Builds a path in the test folder but creates nothing there; a test that needs the file to exist
// writes it first.
CString Temp(const char* name) {
    return CString((zem::testing::TestEnvironment::TempFolder() / name).string());
}

}  // namespace

TEST(FileDialog, SaveAsGivesTheTypedNameTheExtensionOfThePickedType) {
    // type is the 0-based entry of kSaveAsFilter that gets picked. Only the last extension is
    // exchanged, so plan.old.zemFR with entry 5 becomes plan.old.twd, and a name without an
    // extension gains one. Entries 0, 6 and 7 share *.zemFR. An index outside the list, 8 or -1,
    // gives .zemEV, and an empty name becomes the bare extension.
    struct Case {
        const char* typed;
        int type;
        const char* expected;
    } cases[] = {
        {"D:\\A\\job.zemFR", 4, "D:\\A\\job.xml"},
        {"D:\\A\\job.zemFR", 0, "D:\\A\\job.zemFR"},
        {"D:\\A\\job.xml", 1, "D:\\A\\job.zemTK"},
        {"D:\\A\\job", 2, "D:\\A\\job.zemMU"},
        {"/jobs/job.zemFR", 3, "/jobs/job.zemEV"},
        {"C:\\Jobs\\plan.old.zemFR", 5, "C:\\Jobs\\plan.old.twd"},
        {"/jobs/job.twd", 6, "/jobs/job.zemFR"},
        {"/jobs/job.twd", 7, "/jobs/job.zemFR"},
        {"/jobs/job.twd", 8, "/jobs/job.zemEV"},
        {"/jobs/job.twd", -1, "/jobs/job.zemEV"},
        {"", 4, ".xml"},
    };
    for (const Case& c : cases) {
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        // The final false cancels the dialog after the type was picked, so the renaming is seen on
        // its own, without a name being accepted.
        answerer.QueueFileChoice({c.typed, {c.type}, false});
        CTW2FileDialog dialog(nullptr, false, "zemFR", c.typed, OFN_HIDEREADONLY, kSaveAsFilter);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // One type pick records one name, so a second entry here would mean that the name was
        // rewritten twice.
        ASSERT_EQ(answerer.namesAfterTypeChange.size(), 1u);
        EXPECT_EQ(answerer.namesAfterTypeChange[0], c.expected) << c.typed << " " << c.type;
    }
}

TEST(FileDialog, SaveAsReturnsTheReExtendedNameAndTheChosenEntry) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CString typed = Temp("job.zemFR");
    // Two picks in a row: entry 2 is *.zemMU and entry 4 is *.xml. The last one decides, so
    // job.zemFR comes back as job.xml and the filter index as 4 + 1 = 5.
    answerer.QueueFileChoice({typed, {2, 4}, true});
    CTW2FileDialog dialog(nullptr, false, "zemFR", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter);
    dialog.SetTitle("Save Zembrix Project As");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), Temp("job.xml"));
    EXPECT_EQ(dialog.GetFilterIndex(), 5);
    EXPECT_EQ(dialog.GetFileName(), "job.xml");
    EXPECT_EQ(dialog.GetFileExt(), "xml");
    EXPECT_EQ(dialog.GetFileTitle(), "job");
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_FALSE(answerer.fileDialogs[0].open);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Save Zembrix Project As");
    EXPECT_EQ(answerer.fileDialogs[0].filter, kSaveAsFilter);
    // The overwrite prompt is switched on, so this also relies on no job.xml lying in the test
    // folder.
    EXPECT_TRUE(answerer.messages.empty());
}

// The table covers a default extension given with its dot, which is not doubled, and a null one,
// which leaves the name bare. The dot in /jobs.2026/plan belongs to the folder, so the name still
// counts as having no extension.
TEST(FileDialog, DefaultExtensionGoesOnlyOnANameWithoutOne) {
    struct Case {
        const char* typed;
        const char* defaultExt;
        const char* expected;
    } cases[] = {
        {"plan", "zemFR", "plan.zemFR"},   {"plan", ".zemFR", "plan.zemFR"},
        {"plan.twd", "zemFR", "plan.twd"}, {"plan.v2.xml", "zemFR", "plan.v2.xml"},
        {"plan", nullptr, "plan"},         {"/jobs.2026/plan", "zemFR", "/jobs.2026/plan.zemFR"},
    };
    for (const Case& c : cases) {
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        answerer.QueueFileAnswer(c.typed);
        CFileDialog dialog(false, c.defaultExt, nullptr, OFN_HIDEREADONLY, "All files (*.*)|*.*||");
        ASSERT_EQ(dialog.DoModal(), IDOK) << c.typed;
        EXPECT_EQ(dialog.GetPathName(), c.expected) << c.typed;
    }
}

TEST(FileDialog, ReplacingAnExistingFileIsAskedAndNoAsksForAnotherName) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CString existing = Temp("bid.zemFR");
    // The file must be on disk before the dialog runs, or the question about replacing it would
    // not come up.
    zem::testing::WriteFile(existing.str(), "kept");
    // The replies pair up in order: the name, No, the same name again, Yes. That makes two dialogs
    // and two messages for a single DoModal.
    answerer.QueueFileAnswer(existing);
    answerer.QueueMessageAnswer(IDNO);
    answerer.QueueFileAnswer(existing);
    answerer.QueueMessageAnswer(IDYES);
    CFileDialog dialog(false, "zemFR", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveAsFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), existing);
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_NE(answerer.messages[0].text.Find("already exists"), -1);
    EXPECT_EQ(answerer.fileDialogs.size(), 2u);
    EXPECT_EQ(answerer.fileDialogs[1].initial, existing);  // asked again with the name kept

    // No, and no further answer: the dialog ends as cancelled and names nothing.
    answerer.QueueFileAnswer(existing);
    answerer.QueueMessageAnswer(IDNO);
    CFileDialog again(false, "zemFR", nullptr, OFN_OVERWRITEPROMPT, kSaveAsFilter);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_TRUE(again.GetPathName().IsEmpty());
    // Even after the earlier Yes the content is unchanged: the dialog just settles the name, and
    // writing is left to its caller.
    EXPECT_EQ(zem::testing::ReadFile(existing.str()), "kept");
}

TEST(FileDialog, OpenDialogTakesWebAddressesAndNamesItsLabel) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.QueueFileAnswer("https://plans.example.com/bid/set.zemFR");
    // OFN_FILEMUSTEXIST is set although the address is no file on disk. It has to come back
    // unchanged and without a message, so the existence check must not be applied to web
    // addresses.
    CTwdFileOpenDialog dialog(true, "zemFR", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                              "Batch Files|*.txt|All files (*.*)|*.*||");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "https://plans.example.com/bid/set.zemFR");
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_TRUE(answerer.fileDialogs[0].open);
    EXPECT_EQ(answerer.fileDialogs[0].nameLabel, "Filename/URL:");
    EXPECT_TRUE(answerer.messages.empty());

    // A missing file is refused with a message and asked for again.
    CString real = Temp("run.txt");
    zem::testing::WriteFile(real.str(), "CloseDoc\n");
    // Both names serve one DoModal: the first is refused, the second is taken when the dialog asks
    // again. The message count of 1 below holds because the web address above raised none.
    answerer.QueueFileAnswer(Temp("missing.txt"));
    answerer.QueueFileAnswer(real);
    CTwdFileOpenDialog second(true, nullptr, nullptr, OFN_FILEMUSTEXIST, "All files (*.*)|*.*||");
    ASSERT_EQ(second.DoModal(), IDOK);
    EXPECT_EQ(second.GetPathName(), real);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("File not found."), -1);
}

TEST(FileDialog, RememberingDialogKeepsTheLastPickedType) {
    const char* filter = "Images|*.tif|Documents|*.zemFR|All files (*.*)|*.*||";
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.QueueFileAnswer("/jobs/a.tif");
    CZembrixFileDialog untouched(true, nullptr, nullptr, 0, filter);
    ASSERT_EQ(untouched.DoModal(), IDOK);
    // -1 with an empty text means that the type was never changed, which differs from picking the
    // first entry, index 0.
    EXPECT_EQ(untouched.GetTypeIndexChosen(), -1);
    EXPECT_TRUE(untouched.GetTypeTextChosen().IsEmpty());

    // Picks entry 2 and then entry 1; the later one is remembered, as index 1 with the text
    // Documents, while GetFilterIndex gives 2.
    answerer.QueueFileChoice({"/jobs/a.zemFR", {2, 1}, true});
    CZembrixFileDialog picked(true, nullptr, nullptr, 0, filter);
    ASSERT_EQ(picked.DoModal(), IDOK);
    EXPECT_EQ(picked.GetTypeIndexChosen(), 1);
    EXPECT_EQ(picked.GetTypeTextChosen(), "Documents");
    EXPECT_EQ(picked.GetFilterIndex(), 2);

    // A cancelled dialog keeps what the user picked in it.
    answerer.QueueFileChoice({"", {0}, false});
    CZembrixFileDialog cancelled(true, nullptr, nullptr, 0, filter);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetTypeIndexChosen(), 0);
    EXPECT_EQ(cancelled.GetTypeTextChosen(), "Images");
}

TEST(FileDialog, TheFrameServesTheDocumentsFileQuestionsThroughTheseDialogs) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The host is built on the frame of p, so it is declared after p and destroyed before it.
    CFrameDocumentHost host(*p.frame);

    CString path = Temp("bid.zemFR");
    int entry = 1;
    // The empty name leaves the suggested bid.zemFR in place, and picking entry 4 turns it into
    // bid.xml.
    answerer.QueueFileChoice({"", {4}, true});
    ASSERT_TRUE(host.ChooseDocumentFile(false, "Save Zembrix Project As", kSaveAsFilter, "zemFR", path, entry,
                                        nullptr));
    EXPECT_EQ(path, Temp("bid.xml"));
    EXPECT_EQ(entry, 5);
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_EQ(answerer.fileDialogs[0].initial, Temp("bid.zemFR"));
    // entry is 1-based on the way in and out: the 1 passed in opens the dialog at type 0, and pick
    // 4 returns as 5.
    EXPECT_EQ(answerer.fileDialogs[0].typeIndex, 0);

    CString address;
    int none = 0;
    answerer.QueueFileAnswer("http://plans.example.com/a.zemFR");
    ASSERT_TRUE(host.ChooseDocumentFile(true, "Open", "All files (*.*)|*.*||", "", address, none, nullptr));
    EXPECT_EQ(address, "http://plans.example.com/a.zemFR");
    // Index 1, since the answerer goes on counting from the Save As dialog above. The label shows
    // that opening through the host offers web addresses too.
    EXPECT_EQ(answerer.fileDialogs[1].nameLabel, "Filename/URL:");

    // No answer is queued for this call, so the dialog is cancelled; the host must then return
    // false and leave the caller's path alone.
    CString cancelled = "kept";
    EXPECT_FALSE(
        host.ChooseDocumentFile(true, "Open", "All files (*.*)|*.*||", "", cancelled, none, nullptr));
    EXPECT_EQ(cancelled, "kept");
}
