/*
 * Feeds batch text to CBatchRunner and compares the calls it makes on IBatchCommands, in order,
 * with an expected list. RecordingCommands turns recorded calls into strings and keeps just enough
 * state, the current document and its path, for a later line to see what an earlier one did. Batch
 * ties one recorder and one list of saved paths to one runner, so state carries over between lines
 * and between RunText calls of the same test. Line splitting, command matching and print fields
 * are checked directly through static functions, without a recorder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/BatchRunner.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/Document.h"

namespace {

// Records what each line asks of the program. Open and close change the current document as the
// program's would, so that the per-line lookup shows.
class RecordingCommands : public IBatchCommands {
public:
    std::vector<std::string> calls;
    // Null means no document is open, which is how a test starts. Tests that need one from the
    // first line point this at a local CDocument; the recorder does not own it.
    CDocument* current = nullptr;
    // One object serves every OpenDoc and OpenDir, because the tests depend on whether a document
    // is current and not on its contents.
    CDocument opened;
    CString path;
    bool saveSucceeds = true;
    int pumps = 0;
    int quitAtPump = -1;  // the pump that meets the end of the program

    CDocument* GetCurrentDocument() override { return current; }
    void AppendZemDoc(CDocument*, const CString& p) override { Add("AppendZemDoc " + p); }
    CString GetDocFilename(CDocument*) override { return path; }
    void SetDocFilename(CDocument*, const CString& p) override {
        path = p;
        Add("SetDocFilename " + p);
    }
    void SetDocTitle(CDocument*, const CString& t) override { Add("SetDocTitle " + t); }
    void CloseDoc(CDocument*) override {
        current = nullptr;
        Add("CloseDoc");
    }
    void NewDoc(CDocument*) override { Add("NewDoc"); }
    void OpenDoc(const CString& p) override {
        current = &opened;
        Add("OpenDoc " + p);
    }
    // Sets the path as well as the current document, so that a following SaveAsZemFR has a name to
    // work from: "east" gives "east/east.xml", and the save then goes to "east/east.zemFR".
    void OpenDir(const CString& d) override {
        current = &opened;
        path = d + "/" + d + ".xml";
        Add("OpenDir " + d);
    }
    void CreateHotspotMenus(CDocument*) override { Add("CreateHotspotMenus"); }
    // The call is recorded before the result is returned, so a failed save still appears in calls
    // and differs from one that was not attempted.
    bool SaveAsZemFR(CDocument*, const CString& p) override {
        Add("SaveAsZemFR " + p);
        return saveSucceeds;
    }
    void Print(CDocument*, const CBatchPrintJob& job) override {
        Add(StringPrintf("Print %g %d %d %d [%s]", job.scale, job.copies, job.collate, job.reverse,
                         job.pageRanges.c_str()));
    }
    void Report(const CString& text) override { Add("Report " + text); }
    void PostExit() override { Add("PostExit"); }
    // The count goes up before the comparison, so the first call is number 1 and the default of -1
    // is not met.
    bool PumpMessages() override { return ++pumps == quitAtPump; }

private:
    void Add(const CString& s) { calls.push_back(s.str()); }
};

// The runner is built from the two members above it, so it must stay declared last: members are
// constructed in declaration order and destroyed in reverse.
struct Batch {
    RecordingCommands commands;
    CStringArray saved;
    CBatchRunner runner{commands, saved};
};

}  // namespace

// Four texts give the same three lines, so leading, repeated and trailing breaks produce no empty
// entries. In the last check the length 17 is passed explicitly, since a plain literal would
// already end at the embedded zero and the cut would not be tested.
TEST(BatchRunner, LinesSplitAtAnyRunOfLineBreaks) {
    const std::vector<CString> expected = {"OpenDoc,a.zemFR", "SetDocTitle,A", "CloseDoc"};
    for (const char* text :
         {"OpenDoc,a.zemFR\r\nSetDocTitle,A\r\nCloseDoc\r\n", "OpenDoc,a.zemFR\nSetDocTitle,A\nCloseDoc",
          "OpenDoc,a.zemFR\rSetDocTitle,A\rCloseDoc\r",
          "\r\n\r\nOpenDoc,a.zemFR\n\n\nSetDocTitle,A\r\r\nCloseDoc\n\n"})
        EXPECT_EQ(CBatchRunner::SplitLines(text), expected) << text;
    // The text ends at a terminating zero, as the file's text did.
    EXPECT_EQ(CBatchRunner::SplitLines(std::string("CloseDoc\n\0NewDoc\n", 17)),
              std::vector<CString>{"CloseDoc"});
}

// A line matches when it begins with a command word, whatever follows: "CloseDocument" is
// CloseDoc, while "Close" is too short and a leading blank prevents the match. "AppendDocList"
// falls short of AppendDocListAsFolders and gives None.
TEST(BatchRunner, CommandWordsMatchOnTheirOwnLengthIgnoringCase) {
    struct Case {
        const char* line;
        BatchCommand command;
    } cases[] = {
        {"closedoc", BatchCommand::CloseDoc},
        {"CLOSEDOC", BatchCommand::CloseDoc},
        {"CloseDocument", BatchCommand::CloseDoc},
        {"Close", BatchCommand::None},
        {"", BatchCommand::None},
        {"OpenPlans,x.zemFR", BatchCommand::OpenDoc},
        {"openspecs,x", BatchCommand::OpenDoc},
        {"OpenAddenda,x", BatchCommand::OpenDoc},
        {"OpenDirectory,x", BatchCommand::OpenDir},
        {"AppendZemDocument,x", BatchCommand::AppendZemDoc},
        {"AppendDocListAsFolders", BatchCommand::AppendDocListAsFolders},
        {"AppendDocList", BatchCommand::None},
        {"SetDocFilename,x", BatchCommand::SetDocFilename},
        {"SetDocTitle,x", BatchCommand::SetDocTitle},
        {"SetDoc,x", BatchCommand::None},
        {"NewDocument", BatchCommand::NewDoc},
        {"ExitZembrixNow", BatchCommand::ExitZembrix},
        {"SaveAsZemFR,2011", BatchCommand::SaveAsZemFR},
        {"createhotspotmenus", BatchCommand::CreateHotspotMenus},
        {"PRINTER", BatchCommand::Print},
        {" CloseDoc", BatchCommand::None},
    };
    for (const Case& c : cases) EXPECT_EQ(CBatchRunner::MatchCommand(c.line), c.command) << c.line;
}

// A value is taken once its closing comma is seen: "print,0.5" leaves the scale at 0, and
// "print,2,3,0,1" leaves reverse at 0. Empty fields keep their defaults, one copy among them. The
// page ranges are the rest of the line, so "1-3, 7" keeps its comma.
TEST(BatchRunner, PrintFieldsCountOnlyWhenACommaFollows) {
    struct Case {
        const char* line;
        double scale;
        int copies, collate, reverse;
        const char* ranges;
    } cases[] = {
        {"print", 0.0, 1, 0, 0, ""},
        {"print,0.5", 0.0, 1, 0, 0, ""},
        {"print,0.5,", 0.5, 1, 0, 0, ""},
        {"print,0.5,2,1,0,1-3", 0.5, 2, 1, 0, "1-3"},
        {"print,0.5,2,1,0,1-3, 7", 0.5, 2, 1, 0, "1-3, 7"},
        {"print,,,1,1,", 0.0, 1, 1, 1, ""},
        {"print,2,3,0,1", 2.0, 3, 0, 0, ""},
        {"print,-1,0,0,0,2", -1.0, 0, 0, 0, "2"},
    };
    for (const Case& c : cases) {
        CBatchPrintJob job = CBatchPrintJob::FromFields(c.line);
        EXPECT_DOUBLE_EQ(job.scale, c.scale) << c.line;
        EXPECT_EQ(job.copies, c.copies) << c.line;
        EXPECT_EQ(job.collate, c.collate) << c.line;
        EXPECT_EQ(job.reverse, c.reverse) << c.line;
        EXPECT_EQ(job.pageRanges, c.ranges) << c.line;
    }
}

// The first eight lines meet no document and leave no call. "OpenDoc" without a name opens
// nothing; "OpenDoc,,b.zemFR" skips the empty field and opens b.zemFR, after which titles get
// through. Of two arguments the first is used.
TEST(BatchRunner, CommandsThatNeedADocumentWaitForOne) {
    Batch b;
    b.runner.RunText(
        "SetDocTitle,Estimate\nAppendZemDoc,a.zemFR\nCloseDoc\nNewDoc\nCreateHotspotMenus\n"
        "SaveAsZemFR\nprint,1,1,0,0,\nSetDocFilename,x.twd\nOpenDoc\nOpenDoc,,b.zemFR\n"
        "SetDocTitle\nSetDocTitle,,Bid Set\nSetDocTitle,Estimate,ignored\n");
    EXPECT_EQ(b.commands.calls,
              (std::vector<std::string>{"OpenDoc b.zemFR", "SetDocTitle Bid Set", "SetDocTitle Estimate"}));
    EXPECT_EQ(b.commands.pumps, 13);  // after every line, matched or not
}

TEST(BatchRunner, ExitIsPostedAfterEveryLineFromItsOwnOn) {
    Batch b;
    CDocument doc;
    b.commands.current = &doc;
    // PostExit follows the exit line and both lines after it, even the one that matches no
    // command, while commands after the exit line still run.
    b.runner.RunText("SetDocTitle,A\nExitZembrix\nSetDocTitle,B\nnonsense\n");
    EXPECT_EQ(b.commands.calls, (std::vector<std::string>{"SetDocTitle A", "PostExit", "SetDocTitle B",
                                                          "PostExit", "PostExit"}));
    EXPECT_TRUE(b.runner.IsExitRequested());
}

TEST(BatchRunner, TheEndOfTheProgramStopsTheRun) {
    Batch b;
    CDocument doc;
    b.commands.current = &doc;
    // Pump 1 follows the first line and pump 2 the exit line. As the second reports the end, not
    // even that line's PostExit is recorded.
    b.commands.quitAtPump = 2;
    b.runner.RunText("SetDocTitle,A\nExitZembrix\nSetDocTitle,B\nSetDocTitle,C\n");
    EXPECT_EQ(b.commands.calls, (std::vector<std::string>{"SetDocTitle A"}));
    EXPECT_TRUE(b.runner.WasStopped());
    // A stopped runner stays stopped: a further line is refused and leaves no call.
    EXPECT_FALSE(b.runner.RunLine("SetDocTitle,D"));
    EXPECT_EQ(b.commands.calls.size(), 1u);
}

TEST(BatchRunner, SaveAsZemFRSavesBesideTheDocumentAndListsWhatWasSaved) {
    Batch b;
    CDocument doc;
    b.commands.current = &doc;
    // Two dots in the name show that just the last extension is replaced: "plan.old.twd" becomes
    // "plan.old.zemFR".
    b.commands.path = "C:\\Jobs\\plan.old.twd";
    b.runner.RunText(
        "SaveAsZemFR,ignored\nSetDocFilename,/jobs/b/bid.xml\nSaveAsZemFRnow\nAppendDocListAsFolders\n");
    EXPECT_EQ(b.commands.calls, (std::vector<std::string>{
                                    "SaveAsZemFR C:\\Jobs\\plan.old.zemFR", "SetDocFilename /jobs/b/bid.xml",
                                    "SaveAsZemFR /jobs/b/bid.zemFR", "AppendZemDoc C:\\Jobs\\plan.old.zemFR",
                                    "AppendZemDoc /jobs/b/bid.zemFR"}));
    // Stops the test here if the list is short, because the next line reads index 1.
    ASSERT_EQ(b.saved.GetSize(), 2);
    EXPECT_EQ(b.saved[1], "/jobs/b/bid.zemFR");
}

TEST(BatchRunner, AFailedOrImpossibleSaveListsNothing) {
    Batch b;
    CDocument doc;
    b.commands.current = &doc;
    b.commands.path = "/jobs/a.zemEV";
    b.commands.saveSucceeds = false;
    b.runner.RunText("SaveAsZemFR\nSetDocFilename,\nSaveAsZemFR\n");
    EXPECT_EQ(b.saved.GetSize(), 0);
    b.commands.path.Empty();  // an untitled document: nothing to save beside
    // Cleared so that calls[0] is the first call of the second run. One Report and nothing else
    // means that no save was attempted.
    b.commands.calls.clear();
    b.runner.RunText("SaveAsZemFR\n");
    ASSERT_EQ(b.commands.calls.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(b.commands.calls[0].rfind("Report ", 0), 0u);
    EXPECT_EQ(b.saved.GetSize(), 0);
}

TEST(BatchRunner, PrintLineFillsTheJobLikeTheSwitch) {
    Batch b;
    CDocument doc;
    b.commands.current = &doc;
    b.runner.RunText("print,0.5,2,1,0,1-3\n");
    EXPECT_EQ(b.commands.calls, (std::vector<std::string>{"Print 0.5 2 1 0 [1-3]"}));
}

TEST(BatchRunner, DirectoryTreeFileRunsEveryLineInOrder) {
    // What the batch file for a tree of two folders holds.
    Batch b;
    // Each OpenDir changes the path that the next save works from, so the two saves land in
    // different folders although their lines are the same.
    b.runner.RunText(
        "OpenDir,east\r\nCreateHotspotMenus\r\nSaveAsZemFR\r\nCloseDoc\r\n"
        "OpenDir,west\r\nCreateHotspotMenus\r\nSaveAsZemFR\r\nCloseDoc\r\n");
    EXPECT_EQ(b.commands.calls,
              (std::vector<std::string>{"OpenDir east", "CreateHotspotMenus", "SaveAsZemFR east/east.zemFR",
                                        "CloseDoc", "OpenDir west", "CreateHotspotMenus",
                                        "SaveAsZemFR west/west.zemFR", "CloseDoc"}));
    EXPECT_EQ(b.saved.GetSize(), 2);
}

TEST(BatchRunner, MissingFileRunsNothing) {
    Batch b;
    EXPECT_FALSE(b.runner.RunFile(""));
    EXPECT_FALSE(b.runner.RunFile((zem::testing::TestEnvironment::Root() / "none.txt").string().c_str()));
    // Neither failed call reached a line, since the messages are pumped after every line run.
    EXPECT_EQ(b.commands.pumps, 0);
    auto file = zem::testing::TestEnvironment::Root() / "job.txt";
    // The last line has no line break and must run all the same.
    zem::testing::WriteFile(file, "OpenDoc,x.zemFR\nExitZembrix");
    EXPECT_TRUE(b.runner.RunFile(file.string().c_str()));
    EXPECT_EQ(b.commands.calls, (std::vector<std::string>{"OpenDoc x.zemFR", "PostExit"}));
}
