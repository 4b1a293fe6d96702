/*
 * Checks jumps from one document to another and the history that lets the user go back. Leaving a
 * document pushes an entry with its page, its visited pages and its address onto a string stack;
 * going back pops entries, parses one and rebuilds the visits in the reopened document. The stack
 * and the entry format are checked alone first. The jumps then run in a real main frame, with
 * documents whose page tree and history pane are simple recorders, so a test can read which page
 * was shown.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/frame/StringStack.h"
#include "app/tests/AppTestSupport.h"
#include "model/document/TW2Doc1.h"
#include "model/document/tests/NullPageTree.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

TEST(StringStack, PushPopAndRecent) {
    // Pop on an empty stack returns 0 and leaves the output string as it was.
    CStringStack stack;
    CString out = "untouched";
    EXPECT_EQ(stack.Pop(out), 0);
    EXPECT_EQ(out, "untouched");
    for (const char* s : {"A", "B", "C", "D", "E"}) stack.Push(s);
    EXPECT_EQ(stack.GetCount(), 5);

    CStringArray recent;
    // CopyRecent keeps the stack's order, oldest first: the last two of A to E come out as D, E.
    // Asking for 9 yields the 5 there are, and asking for 0 empties the array left from the call
    // before.
    EXPECT_EQ(stack.CopyRecent(recent, 2), 2);
    ASSERT_EQ(recent.GetSize(), 2);
    EXPECT_EQ(recent[0], "D");
    EXPECT_EQ(recent[1], "E");
    EXPECT_EQ(stack.CopyRecent(recent, 9), 5);
    EXPECT_EQ(recent[0], "A");
    EXPECT_EQ(stack.CopyRecent(recent, 0), 0);
    EXPECT_TRUE(recent.IsEmpty());

    // Pop returns the count that remains and Push the new count, so after E goes (4 left) F makes
    // it 5 and lands at index 4.
    EXPECT_EQ(stack.Pop(out), 4);
    EXPECT_EQ(out, "E");
    EXPECT_EQ(stack.Push("F"), 5);
    EXPECT_EQ(stack.GetAt(4), "F");
}

TEST(JumpEntry, FormatAndParse) {
    CJumpEntry e{12, {3, 7}, "/jobs/Tower/plans.zemFR"};
    EXPECT_EQ(e.Format(), "12|3|7|*/jobs/Tower/plans.zemFR");
    struct Case {
        const char* text;
        int page;
        std::vector<int> visits;
        const char* address;
    };
    // The first * ends the numbers, so a | inside the address stays part of it. A page that is not
    // a number reads as 0, and the | before the * may be missing.
    const Case cases[] = {
        {"12|3|7|*/jobs/Tower/plans.zemFR", 12, {3, 7}, "/jobs/Tower/plans.zemFR"},
        {"-1|*http://hub/x|y.zemFR", -1, {}, "http://hub/x|y.zemFR"},
        {"x|4|*a.zemFR", 0, {4}, "a.zemFR"},
        {"5*b", 5, {}, "b"},
    };
    for (const Case& c : cases) {
        CJumpEntry p = CJumpEntry::Parse(c.text);
        EXPECT_EQ(p.page, c.page) << c.text;
        EXPECT_EQ(p.visits, c.visits) << c.text;
        EXPECT_EQ(p.address, c.address) << c.text;
    }
}

namespace {

// A history pane as a plain list, newest last.
class ListHistory : public IHistoryPane {
public:
    // The pages belong to the document's model; this list just points at them.
    std::vector<CPageNode*> entries;
    void Clear() override { entries.clear(); }
    void AddEntry(CPageNode* page) override { entries.push_back(page); }
    // Hands out the newest entry first: pages visited as 3, 7 come back as 7, 3, although a
    // recorded jump must list them as 3|7. On an empty list the output pointer is left alone.
    bool TakeLastEntry(CPageNode*& entry) override {
        if (entries.empty()) return false;
        entry = entries.back();
        entries.pop_back();
        return true;
    }
    int GetEntryTitles(std::vector<CString>&, int) override { return 0; }
    void GoToEntry(int) override {}
    void Forward() override {}
    void Back() override {}
};

class SelectingTree : public NullPageTree {
public:
    // The last page the program asked the tree to show; the tests read it to see where a jump
    // landed.
    CPageNode* selected = nullptr;
    void SelectPageItem(CPageNode* page, int) override { selected = page; }
};

// A document of 20 pages for every file that exists; a missing file does not open.
class JumpDoc : public CTW2Doc1 {
public:
    ListHistory history;
    SelectingTree tree;
    JumpDoc() {
        m_pHistory = &history;
        m_pPageTree = &tree;
    }
    // The history and tree are members of this class and are destroyed before the base class's
    // destructor runs, so the base pointers are cleared to keep it from reaching dead objects.
    ~JumpDoc() override {
        m_pHistory = nullptr;
        m_pPageTree = nullptr;
    }
    // What the file contains does not matter, just that it exists. Returning false before any page
    // is made is how a missing jump target shows up.
    bool OnOpenDocument(const CString& path) override {
        if (!fs::is_regular_file(path.str())) return false;
        CPageNode* root = GetDocumentModel()->CreateRoot();
        for (int i = 0; i < 20; ++i) {
            CPageNode* position = nullptr;
            root->InsertNewPage(position, kPageKind, "Page " + std::to_string(i + 1), kInsertLastChild);
        }
        m_strPath = path;
        return true;
    }
    // Page numbers here are indexes in the model, where the first page is 1.
    CPageNode* Page(int n) { return GetDocumentModel()->GetPageByIndex(n); }
    int Number(CPageNode* p) { return GetDocumentModel()->GetPageIndex(p); }
};

// The program with the document class's template as its only one, as the program has it.
class JumpTest : public ::testing::Test {
protected:
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
    CTarnwell2App app;
    // Member order matters: MakeFrame needs a constructed app, and the reference below binds to
    // the frame held here. Destruction runs the other way, so the frame goes before the app.
    std::unique_ptr<CMainFrame> framePtr = MakeFrame(app);
    CMainFrame& frame = *framePtr;
    CDocTemplate* jumps = nullptr;
    fs::path dir = zem::testing::TestEnvironment::Root() / "Jobs" / "Tower";

    static std::unique_ptr<CMainFrame> MakeFrame(CTarnwell2App& app) {
        EXPECT_TRUE(CTarnwell2App::LoadResources());
        app.WriteStartupDefaults();
        auto frame = std::make_unique<CMainFrame>();
        app.m_pMainWnd = frame.get();
        EXPECT_TRUE(frame->Create());
        return frame;
    }
    JumpTest() {
        jumps = app.AddDocTemplate(std::make_unique<CDocTemplate>(
            177, [] { return std::make_unique<JumpDoc>(); }, [](CMDIFrameWnd*) { return new CMDIChildWnd; },
            [] { return new CPlainView; }));
        jumps->SetMainFrame(framePtr.get());
        framePtr->show();
    }
    // Runs before the members are destroyed, so the documents and their windows close while the
    // frame and app still exist.
    ~JumpTest() override { jumps->CloseAllDocuments(true); }

    fs::path File(const std::string& name) { return zem::testing::WriteFile(dir / name, "doc"); }
    JumpDoc* Open(const fs::path& path) {
        auto* doc = dynamic_cast<JumpDoc*>(jumps->OpenDocumentFile(CString(path.string())));
        // OpenJumpTarget takes no document argument, so the source has to be the active window
        // before it is called.
        if (doc) frame.MDIClient()->setActiveSubWindow(doc->GetFirstView()->GetParentFrame());
        return doc;
    }
    int OpenCount() const { return jumps->GetDocumentCount(); }
    JumpDoc* Find(const fs::path& p) {
        return dynamic_cast<JumpDoc*>(frame.FindOpenDocument(CString(p.string())));
    }
};

}  // namespace

TEST_F(JumpTest, LeavingADocumentRecordsItsPageAndVisits) {
    fs::path a = File("A.zemFR"), b = File("B.zemFR");
    JumpDoc* doc = Open(a);
    ASSERT_TRUE(doc);
    doc->AddHistoryEntry(doc->Page(3));
    doc->AddHistoryEntry(doc->Page(7));
    doc->SetCurrentPage(doc->Page(12));
    // The page wanted in the target is set on the source document. The jump uses it up, which is
    // why it reads -1 afterwards.
    doc->m_nJumpPageId = 4;
    // FALSE for the third argument keeps the source open; the tests that pass TRUE expect it to
    // close.
    frame.JumpToDocument(doc, "B.zemFR", FALSE, TRUE);
    EXPECT_TRUE(doc->history.entries.empty());
    ASSERT_EQ(frame.GetJumpHistory().GetCount(), 1);
    EXPECT_EQ(frame.GetJumpHistory().GetAt(0), "12|3|7|*" + CString(a.string()));
    EXPECT_EQ(doc->m_nJumpPageId, -1);
    EXPECT_TRUE(doc->m_strJumpDocument.IsEmpty());
    // The target, taken from the source's folder, shows the page asked for.
    JumpDoc* target = Find(b);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Number(target->tree.selected), 4);
    EXPECT_TRUE(Find(a));  // not closed
}

TEST_F(JumpTest, UnsavedWorkIsAskedAboutAndCancelKeepsEverything) {
    fs::path a = File("A.zemFR");
    File("B.zemFR");
    JumpDoc* doc = Open(a);
    doc->SetModifiedFlag(true);
    answerer.QueueMessageAnswer(IDCANCEL);
    frame.JumpToDocument(doc, "B.zemFR", TRUE, TRUE);
    ASSERT_EQ(answerer.messages.size(), 1u);
    // The low four bits of a message box type hold its button set; the mask drops the icon and
    // other flags.
    EXPECT_EQ(answerer.messages[0].type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(OpenCount(), 1);
    EXPECT_EQ(Find(a), doc);
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 0);

    // "No" leaves without saving: the source closes once the target is open.
    answerer.QueueMessageAnswer(IDNO);
    frame.JumpToDocument(doc, "B.zemFR", TRUE, TRUE);
    EXPECT_FALSE(Find(a));
    EXPECT_TRUE(Find(dir / "B.zemFR"));
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 1);
}

TEST_F(JumpTest, AnOpenTargetIsReusedNotClosed) {
    fs::path a = File("A.zemFR"), b = File("B.zemFR");
    JumpDoc* source = Open(a);
    JumpDoc* target = Open(b);
    target->SetModifiedFlag(true);  // unsaved work in the target must survive the jump
    source->m_nJumpPageId = 9;
    // Two documents are open before the jump and one after it: the source closes, while the target
    // keeps its object and its modified flag, and no question is asked about it.
    frame.JumpToDocument(source, CString(b.string()), TRUE, FALSE);
    EXPECT_EQ(OpenCount(), 1);
    EXPECT_EQ(Find(b), target);
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(target->Number(target->tree.selected), 9);
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(JumpTest, MissingTargetsAreLookedForUnderTheOtherExtensions) {
    struct Case {
        const char* target;
        std::vector<const char*> files;
        const char* opened;  // null: not opened
    };
    // Where two files could match, the row fixes which one wins: plans.zemEV before plans.zem, and
    // plans.TWD before plans.zemTK. A .pdf target has no other extension to try.
    const Case cases[] = {
        {"plans.twd", {"plans.zemFR"}, "plans.zemFR"},
        {"plans.twd", {"plans.zemMU"}, "plans.zemMU"},
        {"plans.TWD", {"plans.zemEV", "plans.zem"}, "plans.zemEV"},
        {"plans.zemFR", {"plans.twd"}, "plans.twd"},
        {"plans.zemFR", {"plans.TWD", "plans.zemTK"}, "plans.TWD"},
        {"plans.zemTK", {"plans.zemFR"}, "plans.zemFR"},
        {"plans.pdf", {"plans.zemFR"}, nullptr},
        {"Sheets/A101.zemFR", {"Sheets/A101.zemFR"}, "Sheets/A101.zemFR"},  // the case is kept
    };
    for (const Case& c : cases) {
        // Files from an earlier row could satisfy a later one: plans.zemFR from the first row
        // might be opened where the second expects plans.zemMU.
        fs::remove_all(dir);
        answerer.messages.clear();
        for (const char* f : c.files) File(f);
        JumpDoc* from = Open(File("from.zemFR"));
        ASSERT_TRUE(from);
        from->m_strJumpDocument = c.target;
        from->m_nJumpPageId = 2;
        BOOL ok = frame.OpenJumpTarget(TRUE, TRUE);
        EXPECT_EQ(ok != FALSE, c.opened != nullptr) << c.target;
        if (c.opened) {
            JumpDoc* opened = Find(dir / c.opened);
            ASSERT_TRUE(opened) << c.target;
            EXPECT_EQ(opened->m_strPath, CString((dir / c.opened).string())) << c.target;
            EXPECT_EQ(opened->Number(opened->tree.selected), 2) << c.target;
            EXPECT_FALSE(Find(dir / "from.zemFR")) << c.target;
        } else {
            ASSERT_EQ(answerer.messages.size(), 1u) << c.target;
            EXPECT_EQ(answerer.messages[0].text,
                      CString("Couldn't open ") + c.target + "\nJump to Document Aborted!");
        }
        // The target of a successful row is still open here. Left open, it could be found again by
        // a later row that uses the same name.
        jumps->CloseAllDocuments(false);
    }
}

TEST_F(JumpTest, JumpTargetOfAMaximisedWindowOpensBeforeTheOldOneCloses) {
    File("B.zemFR");
    JumpDoc* from = Open(File("A.zemFR"));
    CMDIChildWnd* child = from->GetFirstView()->GetParentFrame();
    child->MDIMaximize();
    from->m_strJumpDocument = "missing.zemFR";
    // The failed jump has to leave the source open, because the second jump below starts from the
    // same document.
    EXPECT_FALSE(frame.OpenJumpTarget(TRUE, TRUE));
    // Nothing recorded or closed when the target failed.
    EXPECT_EQ(Find(dir / "A.zemFR"), from);
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 0);

    from->m_strJumpDocument = "B.zemFR";
    EXPECT_TRUE(frame.OpenJumpTarget(TRUE, TRUE));
    EXPECT_FALSE(Find(dir / "A.zemFR"));
    JumpDoc* b = Find(dir / "B.zemFR");
    ASSERT_TRUE(b);
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 1);
    // Page -1 shows the first page.
    EXPECT_EQ(b->Number(b->tree.selected), 1);
}

TEST_F(JumpTest, TheOpenJumpTargetCommandOpensThePendingJumpAndClosesTheOldDocument) {
    File("B.zemFR");
    JumpDoc* from = Open(File("A.zemFR"));
    ASSERT_TRUE(from);
    from->m_strJumpDocument = "B.zemFR";
    from->m_nJumpPageId = 2;
    // The command has the same outcome as OpenJumpTarget(TRUE, TRUE): the source closes and one
    // entry is recorded.
    EXPECT_TRUE(frame.ExecuteCommand(34003));
    JumpDoc* b = Find(dir / "B.zemFR");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Number(b->tree.selected), 2);
    EXPECT_FALSE(Find(dir / "A.zemFR"));
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 1);
}

TEST_F(JumpTest, JumpingBackRebuildsTheVisitsAndAFailedJumpRestoresTheHistory) {
    std::vector<fs::path> files;
    for (const char* n : {"A.zemFR", "B.zemFR", "C.zemFR", "D.zemFR", "E.zemFR"}) files.push_back(File(n));
    CStringStack& history = frame.GetJumpHistory();
    // Entries are pushed oldest first in the text form CJumpEntry writes, so index 0 of the recent
    // entries is E and index 1 is D.
    history.Push("1|*" + CString(files[0].string()));
    history.Push("2|*" + CString(files[1].string()));
    history.Push("3|*" + CString(files[2].string()));
    history.Push("6|4|5|*" + CString(files[3].string()));
    history.Push("9|*" + CString(files[4].string()));
    JumpDoc* current = Open(File("now.zemFR"));
    ASSERT_TRUE(current);

    frame.JumpToRecentEntry(1);  // pops E and D, jumps to D
    JumpDoc* d = Find(files[3]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Number(d->tree.selected), 6);
    ASSERT_EQ(d->history.entries.size(), 2u);
    EXPECT_EQ(d->Number(d->history.entries[0]), 4);
    EXPECT_EQ(d->Number(d->history.entries[1]), 5);
    // A, B and C remain. The document that was left, now.zemFR, adds no entry when jumping back.
    EXPECT_EQ(history.GetCount(), 3);
    EXPECT_FALSE(Find(dir / "now.zemFR"));

    // With C's file gone the jump fails and the history is as it was.
    fs::remove(files[2]);
    // Entry 0 is now C. Its entry must be back on top after the failure, and D, the document the
    // jump started from, must stay open.
    frame.JumpToRecentEntry(0);
    ASSERT_EQ(history.GetCount(), 3);
    EXPECT_EQ(history.GetAt(2), "3|*" + CString(files[2].string()));
    EXPECT_EQ(Find(files[3]), d);
}

TEST_F(JumpTest, ProjectsDialogJumpsWithoutADocument) {
    fs::path a = File("A.zemFR");
    // Stands in for the projects dialog: it fills in the chosen path and answers OK. No document
    // is open to leave, so the history stays empty.
    frame.SetDocServiceDialogs({.collabProjects = [&](CString& s) {
        s = a.string();
        return IDOK;
    }});
    frame.OnManageProjects();
    EXPECT_TRUE(Find(a));
    EXPECT_EQ(frame.GetJumpHistory().GetCount(), 0);

    // Without a document the pending jump is the target.
    jumps->CloseAllDocuments(false);
    // With no document open, the frame's own pending name and page take the place of the source
    // document's fields. An empty name makes the jump fail.
    frame.m_strPendingJump.Empty();
    EXPECT_FALSE(frame.OpenJumpTarget(FALSE, FALSE));
    frame.m_strPendingJump = CString(a.string());
    frame.m_nPendingJumpPage = 3;
    EXPECT_TRUE(frame.OpenJumpTarget(FALSE, FALSE));
    JumpDoc* opened = Find(a);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Number(opened->tree.selected), 3);
}
