/*
 * Checks what a save writes and what it must leave alone when it fails, using real files in a test
 * folder. A test builds or opens a document, queues the answers for the file dialog and the
 * message boxes, runs the save and then probes the file's header or opens the file again. Answers
 * are queued ahead, so their order must match the order in which the save asks. Write failures are
 * brought about from outside the document code, by a file size limit, a record lock or a read-only
 * folder. After such a failure the document must still be modified and the old file unchanged.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "DocSaveTestSupport.h"
#include "formats/DocFormat.h"
#include "foundation/ErrorCodes.h"
#include "platform/ui/WinApp.h"

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores.
struct FormatCase {
    const char* name;
    const char* chosen;  // the name given in the save dialog
    const char* file;    // the file written, "" for none
    int code;            // header code read back
    int type = DOC_TYPE_ZX2000;
};

class SaveAsFormatTest : public DocFileTest, public ::testing::WithParamInterface<FormatCase> {};

// The extension of the chosen name picks the format. The result is probed by its header and then
// opened again, so a right header over unreadable pages would fail too.
TEST_P(SaveAsFormatTest, WritesTheFormatOfTheChosenEntryOrSaysWhyNot) {
    const FormatCase& c = GetParam();
    auto doc = MakeSheets(2);
    answerer.QueueFileAnswer((dir / c.chosen).c_str());
    const bool written = *c.file != 0;
    const fs::path path = dir / (written ? c.file : c.chosen);
    EXPECT_EQ(doc->OnFileSaveAs() != FALSE, written);
    EXPECT_EQ(fs::exists(path), written);
    if (written) {
        int type = 0, code = 0;
        ASSERT_EQ(ProbeDocumentFile(path.c_str(), type, code), ZV_OK);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(code, c.code);
        // Both m_strPath and GetPathName have to follow the save, or a later File Save would go by
        // a name that is out of date.
        EXPECT_EQ(doc->m_strPath, path.c_str());
        EXPECT_EQ(doc->GetPathName(), path.c_str());
        EXPECT_FALSE(doc->IsModified());
        CTW2Doc1 reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
        EXPECT_EQ(Titles(reopened), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
        if (c.type == DOC_TYPE_ZX2000) {
            EXPECT_EQ(reopened.GetDocumentModel()->GetVersion(), "6.02");
        }
    } else {
        // The library's reason is shown; the document keeps its name and its changes.
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_NE(answerer.messages[0].text.Find(ErrorCodeText(ZV_ERR_NOT_SUPPORTED).c_str()), -1);
        EXPECT_TRUE(doc->m_strPath.IsEmpty());
        EXPECT_TRUE(doc->IsModified());
    }
}

// The codes 2011, 2012 and 2013 tell reader, take-off and mark-up files apart. A name without an
// extension falls back to the reader format: "plain" becomes "plain.zemFR" with code 2011.
INSTANTIATE_TEST_SUITE_P(
    Entries, SaveAsFormatTest,
    ::testing::Values(FormatCase{"ZemReader", "a.zemFR", "a.zemFR", 2011},
                      FormatCase{"ZemTakeOff", "a.zemTK", "a.zemTK", 2012},
                      FormatCase{"ZemMarkUp", "a.zemMU", "a.zemMU", 2013},
                      FormatCase{"ZemAuthor", "a.zemEV", "a.zemEV", 0},
                      FormatCase{"NoExtensionGetsZemReader", "plain", "plain.zemFR", 2011},
                      FormatCase{"Xml", "a.xml", "a.xml", 0, DOC_TYPE_ZEMML},
                      FormatCase{"Tarnwell", "a.twd", "a.twd", 1, DOC_TYPE_TWENC}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// File Save may change the format and the name. A take-off file with code 2012 is saved as
// job.zemFR with code 2011, the document goes on under the new name, and job.zemTK stays as it
// was.
TEST_F(DocFileTest, FileSaveOfATakeOffDocumentWritesAReaderFileBesideIt) {
    const fs::path old = dir / "job.zemTK";
    // WriteDocument returns the bytes it wrote, which the last line compares with the old file.
    const std::string before = WriteDocument(old, 2, 2012);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(old.c_str()));
    doc.MarkModified(true);
    ASSERT_TRUE(doc.OnFileSave());
    const fs::path now = dir / "job.zemFR";
    int type = 0, code = 0;
    ASSERT_EQ(ProbeDocumentFile(now.c_str(), type, code), ZV_OK);
    EXPECT_EQ(code, 2011);
    EXPECT_EQ(doc.GetPathName(), now.c_str());
    EXPECT_EQ(zem::testing::ReadFile(old), before);
}

TEST_F(DocFileTest, FileSaveWithoutAUsableFileRunsSaveAs) {
    // Never saved: the save dialog comes up; Cancel writes nothing.
    auto fresh = MakeSheets(1);
    // No file answer is queued, and the dialog takes that as Cancel.
    EXPECT_FALSE(fresh->OnFileSave());
    EXPECT_TRUE(fresh->IsModified());

    // Read-only: Save As under another name.
    const fs::path locked = dir / "locked.zemFR";
    const std::string bytes = WriteDocument(locked, 1);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(locked.c_str()));
    doc.MarkModified(true);
    const fs::path copy = dir / "unlocked.zemFR";
    // File Save finds the file without write permission and turns to the save dialog, which gets
    // this name.
    answerer.QueueFileAnswer(copy.c_str());
    ASSERT_TRUE(doc.OnFileSave());
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(zem::testing::ReadFile(locked), bytes);
    EXPECT_EQ(doc.m_strPath, copy.c_str());
}

TEST_F(DocFileTest, ConvertToCurrentWritesAReaderDocument) {
    auto doc = MakeSheets(1);
    // The fifth argument is the flag that differs from the other direct saves in these tests. It
    // overrides both the XML type and the ending asked for: instead of x.xml the save writes
    // x.zemFR with code 2011.
    ASSERT_TRUE(doc->SaveToFile((dir / "x.xml").c_str(), DOC_TYPE_ZEMML, 0, FALSE, TRUE, TRUE, FALSE));
    EXPECT_FALSE(fs::exists(dir / "x.xml"));
    int type = 0, code = 0;
    ASSERT_EQ(ProbeDocumentFile((dir / "x.zemFR").c_str(), type, code), ZV_OK);
    EXPECT_EQ(type, DOC_TYPE_ZX2000);
    EXPECT_EQ(code, 2011);
    EXPECT_EQ(files.reminders, 1);
}

TEST_F(DocFileTest, SaveAsIntoAnotherFolderKeepsRelativeImagesFound) {
    const fs::path home = dir / "job";
    fs::create_directories(home / "sheets");
    // The image is never shown. It only has to exist, so that fs::equivalent can compare two ways
    // of reaching it at the end.
    zem::testing::WriteFile(home / "sheets" / "s1.tif", "x");
    auto doc = MakeSheets(1);
    ASSERT_TRUE(doc->SaveToFile((home / "job.zemFR").c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    // The sheets folder lies beside the document, so the reference needs no step upwards.
    EXPECT_EQ(Page(*doc, 1)->GetImageFile(false), "sheets/s1.tif");

    // A folder that does not exist yet is made; the page still names the same file.
    const fs::path elsewhere = dir / "new" / "deeper" / "job.zemFR";
    answerer.QueueFileAnswer(elsewhere.c_str());
    ASSERT_TRUE(doc->OnFileSaveAs());
    EXPECT_TRUE(fs::exists(elsewhere));
    // The reference is made relative to the new place and still names the same file.
    EXPECT_EQ(Page(*doc, 1)->GetImageFile(false), "../../job/sheets/s1.tif");
    CTW2Doc1 reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(elsewhere.c_str()));
    // This compares the files themselves, not the spelling of their paths, and so proves that the
    // saved reference can be followed from the new folder.
    EXPECT_TRUE(fs::equivalent(elsewhere.parent_path() / Page(reopened, 1)->GetImageFile(false),
                               home / "sheets" / "s1.tif"));
}

// Writes fail once a file would grow past a few bytes, even for a privileged user.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process at the first write past the limit. While it is ignored,
    // the write returns an error instead, which is what the save has to cope with. The signal is
    // therefore dealt with before the limit goes down.
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        // Only the soft limit is lowered. It may be raised again up to the hard limit without
        // privileges, while a lowered hard limit could not be.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit goes back before the signal handler, so there is no moment with a low limit and a
    // deadly signal. Both hold for the whole process, other files written meanwhile included, so
    // an object of this class should live just as long as the one save it is meant for.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// Two saves fail in a row, File Save over the old file and Save As into a new folder, and a third
// one succeeds. The title "Changed" has to survive both failures in memory and reach the file in
// the end.
TEST_F(DocFileTest, FailedSaveLeavesTheOldFileThePathAndTheImagePaths) {
    const fs::path home = dir / "job";
    const fs::path path = home / "job.zemFR";
    fs::create_directories(home);
    auto doc = MakeSheets(2);
    // A first good save gives the document its name and the file whose bytes must survive.
    ASSERT_TRUE(doc->SaveToFile(path.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    const std::string before = zem::testing::ReadFile(path);
    Page(*doc, 1)->SetTitle("Changed");
    doc->MarkModified(true);

    {  // File Save over the old file
        FileSizeLimit limit;
        EXPECT_FALSE(doc->OnFileSave());
    }
    EXPECT_EQ(zem::testing::ReadFile(path), before);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find(ErrorCodeText(ZV_ERR_WRITE).c_str()), -1);

    // Save As elsewhere: neither the name nor the rebased image paths stay behind.
    const fs::path other = dir / "other" / "job.zemFR";
    answerer.QueueFileAnswer(other.c_str());
    {
        FileSizeLimit limit;
        EXPECT_FALSE(doc->OnFileSaveAs());
    }
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(doc->m_strPath, path.c_str());
    EXPECT_EQ(doc->GetPathName(), path.c_str());
    // For the folder "other" the reference would have become ../job/sheets/s1.tif. Left like that
    // after the failure, it would be wrong the next time the document is saved in its old place.
    EXPECT_EQ(Page(*doc, 1)->GetImageFile(false), "sheets/s1.tif");
    // The model has a path of its own, which has to be put back along with the two names of the
    // document.
    EXPECT_EQ(doc->GetDocumentModel()->GetPath(), path.c_str());
    EXPECT_EQ(doc->GetLastSaveError(), ZV_ERR_WRITE);

    // And the next save that can write, writes.
    ASSERT_TRUE(doc->OnFileSave());
    CTW2Doc1 reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
    EXPECT_EQ(Page(reopened, 1)->GetTitle(), "Changed");
}

// The answer goes to the question about saving, and saveFails puts the size limit around the whole
// call. mayClose is the expected return value of SaveModified.
struct PromptCase {
    const char* name;
    int answer;
    bool saveFails;
    bool mayClose;
    bool written;
    int rotations;
};

class SavePromptTest : public DocFileTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(SavePromptTest, AnswerDecidesWhatIsWrittenAndWhetherTheWindowCloses) {
    const PromptCase& c = GetParam();
    int rotations = 0;
    // Counts the calls of the hook: once for a save that worked, not at all for No, Cancel or a
    // failed save.
    DocFileServices().saveImageRotations = [&](CTW2Doc1&) { ++rotations; };
    auto doc = MakeSheets(1);
    const fs::path path = dir / "prompt.zemFR";
    // The document has a name but no file yet, so Yes can save without a dialog and the file's
    // existence shows whether it did.
    doc->m_strPath = path.c_str();
    answerer.QueueMessageAnswer(c.answer);
    bool mayClose;
    if (c.saveFails) {
        FileSizeLimit limit;
        mayClose = doc->SaveModified();
    } else {
        mayClose = doc->SaveModified();
    }
    EXPECT_EQ(mayClose, c.mayClose);
    EXPECT_EQ(answerer.messages[0].text, "Do you want to save the changes to\n" + doc->m_strPath + "?");
    EXPECT_EQ(fs::exists(path), c.written);
    // Only a written file clears the modified state. After No the window may close, but the
    // document still counts as changed.
    EXPECT_EQ(doc->IsModified(), !c.written);
    EXPECT_EQ(rotations, c.rotations);
}

// Yes with a failing save must keep the window open just as Cancel does, or the changes would be
// lost with it. No lets it close with nothing written.
INSTANTIATE_TEST_SUITE_P(Answers, SavePromptTest,
                         ::testing::Values(PromptCase{"Yes", IDYES, false, true, true, 1},
                                           PromptCase{"YesButTheSaveFails", IDYES, true, false, false, 0},
                                           PromptCase{"No", IDNO, false, true, false, 0},
                                           PromptCase{"Cancel", IDCANCEL, false, false, false, 0}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DocFileTest, CloseAllKeepsEveryDocumentWhoseSaveDidNotHappen) {
    // Three modified documents: Yes (saved), Cancel, Yes with the save dialog cancelled.
    auto saved = MakeSheets(1);
    saved->m_strPath = (dir / "one.zemFR").c_str();
    auto cancelled = MakeSheets(1);
    cancelled->m_strPath = (dir / "two.zemFR").c_str();
    auto unnamed = MakeSheets(1);
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueMessageAnswer(IDCANCEL);
    // This Yes goes to the document without a name, which needs the save dialog. No file answer is
    // queued, so the dialog is cancelled and the document counts as not saved.
    answerer.QueueMessageAnswer(IDYES);
    // The calls run in the order in which the answers were queued.
    EXPECT_TRUE(saved->QuerySaveForCloseAll());
    EXPECT_FALSE(cancelled->QuerySaveForCloseAll());
    EXPECT_FALSE(unnamed->QuerySaveForCloseAll());
    EXPECT_EQ(answerer.messages[1].text,
              "Do you want to save the changes to\r\n" + cancelled->m_strPath + "\r\nNOW?");
    EXPECT_TRUE(fs::exists(dir / "one.zemFR"));
    EXPECT_FALSE(fs::exists(dir / "two.zemFR"));
    EXPECT_TRUE(unnamed->IsModified());
}

// The question about the old file comes up when only the extension changes, here from job.zemTK to
// job.zemFR. The second save takes the new name "copy", and job.zemFR stays where it is without a
// question.
TEST_F(DocFileTest, DeleteOriginalRemovesTheOldFileOnlyAfterTheNewOneIsWritten) {
    WriteProfileInt("File Save", "Delete Original", 1);
    const fs::path old = dir / "job.zemTK";
    WriteDocument(old, 1, 2012);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(old.c_str()));
    answerer.QueueFileAnswer((dir / "job.zemFR").c_str());
    // Agrees to the deletion, which the profile setting above has turned on.
    answerer.QueueMessageAnswer(IDYES);
    ASSERT_TRUE(doc.OnFileSaveAs());
    EXPECT_TRUE(Asked("Saving as\n  "));
    EXPECT_TRUE(fs::exists(dir / "job.zemFR"));
    EXPECT_FALSE(fs::exists(old));

    // Another name: nothing is asked, nothing deleted.
    answerer.messages.clear();
    answerer.QueueFileAnswer((dir / "copy.zemFR").c_str());
    ASSERT_TRUE(doc.OnFileSaveAs());
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(fs::exists(dir / "job.zemFR"));
}

TEST_F(DocFileTest, DisabledSaveAsWritesNothing) {
    files.restricted = true;
    auto doc = MakeSheets(1);
    // A name is queued all the same, so a Save As that overlooked the restriction would write
    // x.zemFR and fail the test.
    answerer.QueueFileAnswer((dir / "x.zemFR").c_str());
    EXPECT_FALSE(doc->OnFileSaveAs());
    EXPECT_TRUE(Asked("The File SaveAs function has been disabled!"));
    EXPECT_FALSE(fs::exists(dir / "x.zemFR"));
    CCmdUI ui(ID_FILE_SAVE_AS);
    // TRUE says only that the document handled the command's update; whether the menu entry can be
    // used is in ui.
    ASSERT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE_AS, &ui));
    EXPECT_FALSE(ui.m_bEnabled);
}

// The two answers are given in this order: first whether to repair the identifiers, then whether
// to save.
struct PageIdSaveCase {
    const char* name;
    int repair;
    int save;
    bool written;
    bool repaired;
};

class PageIdSaveTest : public DocFileTest, public ::testing::WithParamInterface<PageIdSaveCase> {};

TEST_P(PageIdSaveTest, BadIdentifiersAreOfferedForRepairBeforeTheWrite) {
    const PageIdSaveCase& c = GetParam();
    files.checkPageIds = true;
    auto doc = MakeSheets(2);
    // Gives both pages the same identifier, which is the fault that the check has to find.
    Page(*doc, 2)->SetId(Page(*doc, 1)->PeekId());
    answerer.QueueMessageAnswer(c.repair);
    answerer.QueueMessageAnswer(c.save);
    const fs::path path = dir / "ids.zemFR";
    EXPECT_EQ(doc->SaveToFile(path.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE) != FALSE, c.written);
    ASSERT_EQ(answerer.messages.size(), 2u);
    // The second question says in which state the pages would be saved, so its wording depends on
    // the first answer.
    EXPECT_EQ(answerer.messages[1].text.Find(c.repair == IDYES ? "repaired" : "UN-repaired") > 0, true);
    EXPECT_EQ(fs::exists(path), c.written);
    // The repair takes place on the first answer and stays, even when the save is then declined,
    // as the row RepairNotSave expects.
    EXPECT_EQ(Page(*doc, 2)->PeekId() != Page(*doc, 1)->PeekId(), c.repaired);
}

INSTANTIATE_TEST_SUITE_P(Answers, PageIdSaveTest,
                         ::testing::Values(PageIdSaveCase{"RepairAndSave", IDYES, IDYES, true, true},
                                           PageIdSaveCase{"RepairNotSave", IDYES, IDNO, false, true},
                                           PageIdSaveCase{"SaveUnrepaired", IDNO, IDYES, true, false}),
                         [](const ::testing::TestParamInfo<PageIdSaveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DocFileTest, TheTypePickedInTheDialogDecidesTheFormat) {
    auto doc = MakeSheets(1);
    // The name has no extension, so the entry picked in the dialog supplies it: "pick" becomes
    // pick.zemTK with code 2012.
    answerer.QueueFileChoice({(dir / "pick").c_str(), {1}, true});  // "Formatted for ZemTakeOff"
    ASSERT_TRUE(doc->OnFileSaveAs());
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Save Zembrix Project As");
    EXPECT_EQ(FilterEntryNames(answerer.fileDialogs[0].filter).GetSize(), 7);
    int type = 0, code = 0;
    ASSERT_EQ(ProbeDocumentFile((dir / "pick.zemTK").c_str(), type, code), ZV_OK);
    EXPECT_EQ(code, 2012);

    // A secure document is signed first: leaving the signature dialog writes nothing.
    answerer.QueueFileChoice({(dir / "secure.zemFR").c_str(), {6}, true});
    EXPECT_FALSE(doc->OnFileSaveAs());
    EXPECT_TRUE(Asked("Save As Aborted!"));
    EXPECT_FALSE(fs::exists(dir / "secure.zemFR"));
    // The abandoned save must not rename the document, which keeps the name of the save before it.
    EXPECT_EQ(doc->m_strPath, (dir / "pick.zemTK").c_str());
}

// Signatures limit the choice to the reader format. The dialog offers a single entry instead of
// the usual seven, and the name given as signed.zemTK is written as signed.zemFR with code 2011.
TEST_F(DocFileTest, ADocumentWithItsOwnSignaturesIsSavedForTheReaderOnly) {
    DocFileServices().hasOwnedSignatures = [](CTW2Doc1&) { return true; };
    auto doc = MakeSheets(1);
    answerer.QueueFileAnswer((dir / "signed.zemTK").c_str());
    ASSERT_TRUE(doc->OnFileSaveAs());
    EXPECT_EQ(FilterEntryNames(answerer.fileDialogs[0].filter).GetSize(), 1);
    int type = 0, code = 0;
    ASSERT_EQ(ProbeDocumentFile((dir / "signed.zemFR").c_str(), type, code), ZV_OK);
    EXPECT_EQ(code, 2011);
    EXPECT_FALSE(fs::exists(dir / "signed.zemTK"));
}

TEST_F(DocFileTest, SavingThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    const fs::path real = dir / "archive" / "tower.zemFR";
    fs::create_directories(real.parent_path());
    WriteDocument(real, 2);
    const fs::path link = dir / "tower.zemFR";
    // The link's target is relative and is compared as text further down, so a save that made the
    // link anew with a full path would be noticed.
    fs::create_symlink("archive/tower.zemFR", link);

    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(link.c_str()));
    Page(doc, 2)->SetTitle("Sheet 2, revised");
    doc.MarkModified(true);
    ASSERT_TRUE(doc.OnFileSave());
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "archive/tower.zemFR");
    // The document stays under the name it was opened by, not that of the file behind the link.
    EXPECT_EQ(doc.m_strPath, link.c_str());
    // This local count hides the fixture's member of the same name for the rest of the test.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(real.parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // the file itself, no temporary beside it

    CTW2Doc1 reopened;
    // Opened by its real path, to show that the change arrived in the file the link leads to.
    ASSERT_TRUE(reopened.OnOpenDocument(real.c_str()));
    EXPECT_EQ(Titles(reopened), (std::vector<std::string>{"Sheet 1", "Sheet 2, revised"}));
}

struct RefusedSaveCase {
    const char* name;
    bool asRootToo;      // the obstacle stands in root's way as well
    const char* reason;  // after the library's text; "%s" is the document's folder, "%f" its file
};

class RefusedSaveTest : public DocFileTest, public ::testing::WithParamInterface<RefusedSaveCase> {};

// Puts one obstacle in the way of a File Save, removes it again and only then looks at the
// results. The message has to be complete and exact, from the file's name to the reason.
TEST_P(RefusedSaveTest, SaysWhyAndKeepsTheOldFileByteForByte) {
    const RefusedSaveCase& c = GetParam();
    if (!c.asRootToo && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path folder = dir / "job";
    const fs::path path = folder / "job.zemFR";
    fs::create_directories(folder);
    auto doc = MakeSheets(2);
    ASSERT_TRUE(doc->SaveToFile(path.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE));
    const std::string before = zem::testing::ReadFile(path);
    Page(*doc, 1)->SetTitle("Changed");
    doc->MarkModified(true);

    // A lock by record (as office programs take them) belongs to a process and never stands in its own
    // way: another process holds it.
    pid_t child = -1;
    // The child's id stays -1 when no process is started, and the clean-up goes by that.
    int ready[2] = {-1, -1};
    // The row's name picks the obstacle. Renaming that row in the table without changing this line
    // would send it into the branch for read-only folders.
    if (std::string(c.name) == "LockedByAnotherProgram") {
        // Through the pipe the parent waits until the lock is held. Without it the save could run
        // first and succeed.
        ASSERT_EQ(::pipe(ready), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A shared lock needs a file opened for reading, no more.
            const int fd = ::open(path.c_str(), O_RDONLY);
            // Start and length stay 0, which locks the whole file however long it is.
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            // An assertion that failed in the child would not be seen by the parent's test, so the
            // result travels through the pipe as one character. The child then sleeps, because the
            // lock ends with its process.
            const char ok = ::fcntl(fd, F_SETLKW, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, '1');
    } else {
        // The folder can still be read and entered, but nothing in it can be created, renamed or
        // deleted. The document file keeps its own permissions, so the folder alone is the
        // obstacle.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }

    // A check that does not leave the function, so the child and the folder are always cleaned up
    // below.
    EXPECT_FALSE(doc->OnFileSave());
    // The child does not end by itself. Killing it frees the lock, and waiting for it leaves no
    // dead process behind.
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Write permission comes back before the first ASSERT below could leave the test, so the
    // folder can be removed afterwards.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(zem::testing::ReadFile(path), before);
    EXPECT_TRUE(doc->IsModified());
    // The test folder is known only at run time, so the table has placeholders that are filled in
    // here, one of each kind at most.
    std::string reason = c.reason;
    if (const size_t at = reason.find("%s"); at != std::string::npos) reason.replace(at, 2, folder.string());
    if (const size_t at = reason.find("%f"); at != std::string::npos) reason.replace(at, 2, path.string());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              "Unable to save\n\n" + path.string() + "\n\n" + ErrorCodeText(ZV_ERR_WRITE) + "\n" + reason);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedSaveTest,
    ::testing::Values(RefusedSaveCase{"LockedByAnotherProgram", true,
                                      "The file %f is locked by another program."},
                      RefusedSaveCase{"ReadOnlyFolder", false,
                                      "The folder %s is read-only: you may not write files there."}),
    [](const ::testing::TestParamInfo<RefusedSaveCase>& info) { return std::string(info.param.name); });
