/*
 * Checks how a command id travels from the main frame to the object that handles it, and how the
 * shared QAction of that id gets its enabled state, text and shortcuts. A Chain builds an
 * application, a frame and one open document with its view and child window, and lets chosen
 * members claim the same id. The handlers write a name to a log reached through g_log, so a test
 * can read off who ran and in what order. Further tests cover posted commands, the walk over a
 * template's documents and the recent file list.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <memory>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr UINT kCmd = 32800;
// The handlers capture nothing, so they find the log of the current Chain through this pointer. It
// is set only while a Chain lives, and a later Chain redirects it to its own log.
std::vector<std::string>* g_log = nullptr;

// Every target of the chain can claim kCmd; a test switches claims off to see who is next.
class TestView : public CView {
public:
    void Claim(bool command, bool update) {
        if (command) OnCommand(kCmd, [] { g_log->push_back("view"); });
        if (update)
            OnUpdateCommand(kCmd, [](CCmdUI* ui) {
                g_log->push_back("update view");
                ui->Enable(true);
            });
    }
    void OnDraw(CDC*) override {}
};

class TestDoc : public CDocument {
public:
    void Claim(bool command) {
        if (command) OnCommand(kCmd, [] { g_log->push_back("document"); });
    }
};

class TestChild : public CMDIChildWnd {
public:
    void Claim(bool command) {
        if (command) OnCommand(kCmd, [] { g_log->push_back("child"); });
    }
};

class TestFrame : public CMDIFrameWnd {
public:
    void Claim(bool command, bool update) {
        if (command) OnCommand(kCmd, [] { g_log->push_back("frame"); });
        if (update)
            OnUpdateCommand(kCmd, [](CCmdUI* ui) {
                g_log->push_back("update frame");
                ui->Enable(false);
            });
    }
};

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Test") {}
    void Claim(bool command) {
        if (command) OnCommand(kCmd, [] { g_log->push_back("app"); });
    }
};

// The log is declared first and so is destroyed last, after the frame and the application. The
// three pointers are set by the factories and by opening the document; Chain deletes none of them.
struct Chain {
    std::vector<std::string> log;
    TestApp app;
    TestFrame frame;
    TestView* view = nullptr;
    TestDoc* doc = nullptr;
    TestChild* child = nullptr;

    // claims is a bit mask: 1 view, 2 document, 4 child, 8 frame, 16 application. 6, for example,
    // lets the document and the child claim the command.
    explicit Chain(unsigned claims) {
        g_log = &log;
        auto* tmpl = app.AddDocTemplate(std::make_unique<CDocTemplate>(
            177, [] { return std::make_unique<TestDoc>(); },
            [this](CMDIFrameWnd*) { return child = new TestChild; }, [this] { return view = new TestView; }));
        tmpl->SetMainFrame(&frame);
        // Opening runs the factories above, which fill in view and child, so the Claim calls have
        // to come after it. The cast holds because the template's document factory makes nothing
        // but TestDoc.
        doc = static_cast<TestDoc*>(app.OpenDocumentFile(""));
        view->Claim(claims & 1, false);
        doc->Claim(claims & 2);
        child->Claim(claims & 4);
        frame.Claim(claims & 8, false);
        app.Claim(claims & 16);
    }
    ~Chain() { g_log = nullptr; }
};

}  // namespace

TEST(CommandRouting, FirstTargetInOrderViewDocumentChildFrameApp) {
    struct Case {
        unsigned claims;
        const char* expected;
    };
    // Each of the first five cases drops the front claimant of the one before: 31 is all five, 30
    // lacks the view, 28 also lacks the document. 6 checks that the document beats the child when
    // nothing behind them claims.
    const Case cases[] = {{31, "view"},  {30, "document"}, {28, "child"},
                          {24, "frame"}, {16, "app"},      {6, "document"}};
    for (const Case& c : cases) {
        Chain s(c.claims);
        ASSERT_NE(s.doc, nullptr);
        EXPECT_TRUE(s.frame.ExecuteCommand(kCmd));
        // Exactly one entry shows that routing stops at the first handler, even for 31 where five
        // could answer.
        ASSERT_EQ(s.log.size(), 1u) << c.claims;
        EXPECT_EQ(s.log[0], c.expected) << c.claims;
    }
    Chain none(0);
    EXPECT_FALSE(none.frame.ExecuteCommand(kCmd));
    EXPECT_TRUE(none.log.empty());
}

TEST(CommandRouting, UpdateHandlersEnableAndCheckTheSharedAction) {
    // With 8 the frame handles the command, which alone would leave it enabled, so the disabled
    // state below must come from the update handler.
    Chain s(8);
    s.frame.Claim(false, true);  // the frame greys the command out
    QAction* action = s.frame.GetCommandAction(kCmd);
    EXPECT_FALSE(s.frame.UpdateCommand(kCmd));
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(s.log, std::vector<std::string>{"update frame"});

    // A view's update handler comes first and wins.
    s.log.clear();
    // The frame's update handler stays registered. A lone "update view" entry therefore shows that
    // the search ends at the view and the frame cannot disable the action again.
    s.view->Claim(false, true);
    EXPECT_TRUE(s.frame.UpdateCommand(kCmd));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(s.log, std::vector<std::string>{"update view"});
}

TEST(CommandRouting, WithoutUpdateHandlerOnlyHandledCommandsAreEnabled) {
    // Only the document has a command handler and nobody has an update handler: 32800 is enabled
    // because a handler exists, 32801 is disabled because none does.
    Chain s(2);
    EXPECT_TRUE(s.frame.UpdateCommand(kCmd));
    EXPECT_TRUE(s.frame.GetCommandAction(kCmd)->isEnabled());
    EXPECT_FALSE(s.frame.UpdateCommand(kCmd + 1));
    EXPECT_FALSE(s.frame.GetCommandAction(kCmd + 1)->isEnabled());
}

TEST(CommandRouting, MenuOpeningRunsUpdatesAndTriggeringRoutes) {
    // The table is a singleton shared by the tests. Clearing it first removes what an earlier test
    // may have left, since a failed ASSERT returns before the Clear at the end.
    CResourceTable& table = CResourceTable::Instance();
    table.Clear();
    ASSERT_TRUE(table.LoadMenusText(
        "MENU 300\nPOPUP &Tools\nITEM 32800 &Go\\tCtrl+G\nSEPARATOR\nITEM 32801 Never\nEND\nEND\n"));
    Chain s(4);
    s.frame.LoadFrameMenu(300);
    QMenu* tools = s.frame.FindPopup("Tools");
    ASSERT_NE(tools, nullptr);
    QAction* go = s.frame.GetCommandAction(kCmd);
    EXPECT_EQ(go->text(), "&Go");
    // Disabled by hand, so that only the update run on aboutToShow can enable it. That must happen
    // before trigger(), which Qt ignores on a disabled action.
    go->setEnabled(false);
    emit tools->aboutToShow();
    EXPECT_TRUE(go->isEnabled());
    EXPECT_FALSE(s.frame.GetCommandAction(32801)->isEnabled());
    go->trigger();
    EXPECT_EQ(s.log, std::vector<std::string>{"child"});
    table.Clear();
}

TEST(CommandRouting, PostedCommandRunsLater) {
    Chain s(16);
    s.frame.PostCommand(kCmd);
    // Posting only queues the command; the handler runs once the event loop gets its turn.
    EXPECT_TRUE(s.log.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(s.log, std::vector<std::string>{"app"});
}

TEST(CommandRouting, DocumentListWalkAndClose) {
    Chain s(0);
    CDocTemplate* tmpl = s.app.GetDocTemplate(0);
    CDocument* second = s.app.OpenDocumentFile("");
    // GetNextDoc returns the document at pos and moves pos on; after the last one pos is null,
    // which is how a loop over the documents ends.
    POSITION pos = tmpl->GetFirstDocPosition();
    EXPECT_EQ(tmpl->GetNextDoc(pos), s.doc);
    EXPECT_EQ(tmpl->GetNextDoc(pos), second);
    EXPECT_EQ(pos, nullptr);
    // From here on second serves only as a value to look up and is not dereferenced.
    second->OnCloseDocument();
    EXPECT_EQ(tmpl->GetDocumentCount(), 1);
    EXPECT_FALSE(tmpl->HasDocument(second));
}

TEST(RecentFileList, NewestFirstMovedNotDuplicatedAndBounded) {
    CRecentFileList list(3);
    // Newest first, the list grows to c b a; adding b again moves it to give b c a; adding d gives
    // d b c and pushes a out at the limit of 3.
    for (const char* p : {"a", "b", "c", "b", "d"}) list.Add(p);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], "d");
    EXPECT_EQ(list[1], "b");
    EXPECT_EQ(list[2], "c");
    list.Remove(0);
    EXPECT_EQ(list[0], "b");
    EXPECT_EQ(list.GetCount(), 2);
    // GetSize is the capacity and stays 3, while GetCount follows the entries.
    EXPECT_EQ(list.GetSize(), 3);
}

// The application lists a file by its absolute name, once however it was named, and writes the list as it
// changes; a stored list that holds one file twice keeps its newer place.
TEST(RecentFileList, TheApplicationKeepsAbsoluteNamesOnceAndWritesThemAtOnce) {
    const std::filesystem::path folder = zem::testing::TestEnvironment::TempFolder() / "recent";
    std::filesystem::create_directories(folder / "jobs");
    // The relative names below resolve against the working folder, which belongs to the whole
    // process, so it is kept here and put back at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    TestApp app;
    // The entries have to be stored before LoadStdProfileSettings reads them. File3 repeats File1,
    // so two names remain, with a ahead of b.
    app.WriteProfileString("Recent File List", "File1", "/x/a.zemFR");
    app.WriteProfileString("Recent File List", "File2", "/x/b.zemFR");
    app.WriteProfileString("Recent File List", "File3", "/x/a.zemFR");
    app.LoadStdProfileSettings(4);
    CRecentFileList* list = app.GetRecentFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ((*list)[1], "/x/b.zemFR");

    const std::string plan = (folder / "jobs" / "plan.zemFR").string();
    app.AddToRecentFileList("jobs/plan.zemFR");
    EXPECT_EQ((*list)[0], plan.c_str());
    EXPECT_EQ(app.GetProfileString("Recent File List", "File1", ""), plan.c_str()) << "written at once";
    // Both spellings resolve to plan, which is already listed, so the count stays at 3: plan, a,
    // b.
    app.AddToRecentFileList("./jobs/../jobs/plan.zemFR");
    app.AddToRecentFileList(plan.c_str());
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ((*list)[1], "/x/a.zemFR");
    // A URL is kept as given and not joined to the working folder.
    app.AddToRecentFileList("https://plans.example/job.zemFR");
    EXPECT_EQ((*list)[0], "https://plans.example/job.zemFR");
    std::filesystem::current_path(before);
}

TEST(CommandRouting, KeysAndTheIdlePassReachTheSameCommand) {
    CResourceTable& table = CResourceTable::Instance();
    table.Clear();
    ASSERT_TRUE(table.LoadAcceleratorsText("ACCELERATORS 128\nCtrl+G 32800\n+ 32800\nF8 32802\nEND\n"));
    Chain s(8);
    ASSERT_TRUE(s.frame.LoadAccelTable(128));
    QAction* go = s.frame.GetCommandAction(kCmd);
    EXPECT_EQ(go->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+G"), QKeySequence(Qt::Key_Plus)}));
    // Qt fires a shortcut only for an action that is attached to a widget, so the frame has to
    // hold it.
    EXPECT_TRUE(s.frame.actions().contains(go));
    EXPECT_FALSE(s.frame.LoadAccelTable(999));

    // A button of a shown toolbar gets its state from the idle pass.
    CToolBar bar;
    bar.Create(&s.frame, 900);
    bar.SetButtons(std::vector<UINT>{kCmd, 32802});
    s.frame.ShowControlBar(&bar, true);
    // Both actions start in the wrong state, so the pass has to change each: the frame handles
    // 32800, nobody handles 32802.
    go->setEnabled(false);
    s.frame.GetCommandAction(32802)->setEnabled(true);
    s.frame.UpdateToolbarCommands();
    EXPECT_TRUE(go->isEnabled());
    EXPECT_FALSE(s.frame.GetCommandAction(32802)->isEnabled());
    go->trigger();
    EXPECT_EQ(s.log, std::vector<std::string>{"frame"});
    table.Clear();
}
