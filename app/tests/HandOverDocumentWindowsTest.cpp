// The frame's commands over all document windows: Close All, arranging, the Edit commands, folder deletion.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "app/frame/DocumentWindows.h"
#include "app/tests/AppTestSupport.h"
#include "model/library/Entity.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

int g_saves = 0;  // of every document, closed ones included

// A document whose save can be made to fail, counting its saves.
class CSavingDoc : public CDocument {
public:
    // Counts before it can fail, so an attempt that fails is counted as well.
    bool OnSaveDocument(const CString& path) override {
        ++saves;
        ++g_saves;
        if (failSave) return false;
        return CDocument::OnSaveDocument(path);
    }
    bool failSave = false;
    int saves = 0;
};

// A page view that records the commands it is given.
class CRecordingView : public CView {
public:
    // Handles the view commands that the frame's Edit commands are turned into and records them in
    // the order they arrive.
    CRecordingView() {
        const UINT ids[] = {ID_VIEW_COPY_ANNOTATIONS, ID_VIEW_CUT_ANNOTATIONS, ID_VIEW_PASTE_ANNOTATIONS,
                            ID_EDIT_PASTE_ORIGINAL};
        // The id is captured by value because the loop variable is gone by the time the handler
        // runs.
        for (UINT id : ids) OnCommand(id, [this, id] { commands.push_back(id); });
    }
    void OnDraw(CDC*) override {}
    std::vector<UINT> commands;
};

// sendEvent delivers the press before it returns, so a menu opened by the press runs inside this
// call.
void RightPress(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Keeps processing events while it waits, so that timers can fire; a plain sleep would hold them
// back.
void Wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A program whose template makes CSavingDoc documents and CRecordingView views. It is put together
// by hand in the order the application needs: resources, startup defaults, frame, then template.
struct Windows {
    // Declared before the frame, so the frame is destroyed while the application still exists.
    CTarnwell2App app;
    std::unique_ptr<CMainFrame> frame;
    Windows() {
        EXPECT_TRUE(CTarnwell2App::LoadResources());
        app.WriteStartupDefaults();
        frame = std::make_unique<CMainFrame>();
        // Set before Create, so the application already knows its main window while the frame is
        // being built.
        app.m_pMainWnd = frame.get();
        EXPECT_TRUE(frame->Create());
        CDocTemplate* t = app.AddDocTemplate(std::make_unique<CDocTemplate>(
            177, [] { return std::make_unique<CSavingDoc>(); },
            [](CMDIFrameWnd*) { return new CMDIChildWnd; }, [] { return new CRecordingView; }));
        t->SetMainFrame(frame.get());
        frame->resize(1000, 800);
        frame->show();
    }
    CSavingDoc* Open(const std::string& name, bool modified) {
        // The cast holds because the only template registered here makes CSavingDoc documents.
        auto* d = static_cast<CSavingDoc*>(
            app.OpenDocumentFile(CString((TestEnvironment::Root() / name).string())));
        d->SetModifiedFlag(modified);
        return d;
    }
    // Builds the list anew on each call, since documents come and go. Pointers from an earlier
    // list may belong to closed documents.
    std::vector<CDocument*> Docs() {
        std::vector<CDocument*> docs;
        for (CDocument* d = app.GetFirstDocument(); d; d = app.GetNextDocument(d)) docs.push_back(d);
        return docs;
    }
};

}  // namespace

TEST(DocumentWindows, CloseAllAsksForEachChangedDocument) {
    Windows w;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The counter is global because a document's own count disappears with it when it closes.
    g_saves = 0;
    w.Open("a.zemFR", true);
    CSavingDoc* b = w.Open("b.zemFR", true);
    w.Open("c.zemFR", true);
    w.Open("d.zemFR", false);
    // The answers are used in the order the documents were opened: yes for "a", cancel for "b", no
    // for "c". "d" is unchanged, so no question comes up and three answers are enough.
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueMessageAnswer(IDCANCEL);
    answerer.QueueMessageAnswer(IDNO);
    w.frame->ExecuteCommand(ID_FILE_CLOSE_ALL);
    ASSERT_EQ(answerer.messages.size(), 3u);
    EXPECT_EQ(answerer.messages[0].text,
              CString("Do you want to save the changes to\r\n" +
                      (TestEnvironment::Root() / "a.zemFR").string() + "\r\nNOW?"));
    // One beep goes with each of the three questions.
    EXPECT_EQ(answerer.beeps, 3);
    EXPECT_EQ(g_saves, 1);  // "a" was saved before it closed; "c" closed unsaved
    // Cancelling keeps "b" but does not stop the rest, as "c" and "d" were closed after it.
    ASSERT_EQ(w.Docs().size(), 1u);
    EXPECT_EQ(w.Docs()[0], b);
}

TEST(DocumentWindows, CloseAllKeepsADocumentWhoseSaveFailed) {
    Windows w;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CSavingDoc* a = w.Open("a.zemFR", true);
    // Yes is answered for both documents, but the save of "a" fails. It must stay open and
    // modified while "b" is still saved and closed.
    a->failSave = true;
    CSavingDoc* b = w.Open("b.zemFR", true);
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueMessageAnswer(IDYES);
    w.frame->OnCloseAll();
    ASSERT_EQ(w.Docs().size(), 1u);
    EXPECT_EQ(w.Docs()[0], a);
    // One attempt only: a failed save is not tried again.
    EXPECT_EQ(a->saves, 1);
    EXPECT_TRUE(a->IsModified());
    (void)b;
}

TEST(DocumentWindows, TilingArrangesTheWindowsAndKeepsTheBarLayout) {
    Windows w;
    w.Open("a.zemFR", false);
    w.Open("b.zemFR", false);
    // Lets the pending layout events run, so that the viewport size read below is the final one.
    QCoreApplication::processEvents();
    std::vector<CMDIChildWnd*> children = w.frame->MDIChildren();
    ASSERT_EQ(children.size(), 2u);
    int width = w.frame->MDIClient()->viewport()->width();
    int height = w.frame->MDIClient()->viewport()->height();

    w.frame->ExecuteCommand(ID_WINDOW_TILE_VERT);
    EXPECT_EQ(children[0]->geometry().top(), 0);
    EXPECT_EQ(children[1]->geometry().top(), 0);
    // The two widths must add up to the whole viewport, so a width that does not divide evenly may
    // leave no gap.
    EXPECT_EQ(children[0]->width() + children[1]->width(), width);
    EXPECT_EQ(children[0]->height(), height);
    // -1 is the default for a missing entry, so any other value shows that tiling wrote the bar
    // layout.
    EXPECT_NE(GetProfileInt("Zembrix-Summary", "Bars", -1), -1);

    w.frame->ExecuteCommand(ID_WINDOW_TILE_HORZ);
    EXPECT_EQ(children[0]->geometry().left(), 0);
    EXPECT_EQ(children[1]->geometry().left(), 0);
    EXPECT_EQ(children[0]->height() + children[1]->height(), height);
    EXPECT_EQ(children[1]->width(), width);

    w.frame->ExecuteCommand(ID_WINDOW_CASCADE);
    EXPECT_NE(children[0]->geometry().topLeft(), children[1]->geometry().topLeft());
}

TEST(DocumentWindows, EditCommandsRunOnTheCurrentDocumentsView) {
    Windows w;
    EXPECT_TRUE(w.frame->ExecuteCommand(ID_EDIT_COPY_MARKUP));  // no document: nothing to do
    CSavingDoc* doc = w.Open("a.zemFR", false);
    auto* view = static_cast<CRecordingView*>(doc->GetFirstView());
    const UINT edits[] = {ID_EDIT_COPY_MARKUP, ID_EDIT_CUT_MARKUP, ID_EDIT_PASTE_MARKUP};
    // The frame passes its own edit commands on under the view's IDs: copy, cut and paste arrive
    // as the matching annotation commands. Paste Original keeps its ID.
    for (UINT id : edits) w.frame->ExecuteCommand(id);
    w.frame->OnEditPasteOriginal();
    EXPECT_EQ(view->commands, (std::vector<UINT>{ID_VIEW_COPY_ANNOTATIONS, ID_VIEW_CUT_ANNOTATIONS,
                                                 ID_VIEW_PASTE_ANNOTATIONS, ID_EDIT_PASTE_ORIGINAL}));

    // Paste waits for something in the entity clipboard; Copy and Cut for a selection on the page.
    EXPECT_FALSE(w.frame->UpdateCommand(ID_EDIT_PASTE_MARKUP));
    EXPECT_FALSE(w.frame->UpdateCommand(ID_EDIT_PASTE_ORIGINAL));
    EXPECT_FALSE(w.frame->UpdateCommand(ID_EDIT_COPY_MARKUP));
    // One entity in the clipboard is enough to enable both paste commands.
    w.app.GetEntityClipboard().Add(std::make_unique<CEntity>(1));
    EXPECT_TRUE(w.frame->UpdateCommand(ID_EDIT_PASTE_MARKUP));
    EXPECT_TRUE(w.frame->UpdateCommand(ID_EDIT_PASTE_ORIGINAL));
}

TEST(DocumentWindows, WindowMenuListsAndActivatesTheDocuments) {
    Windows w;
    CSavingDoc* a = w.Open("a.zemFR", false);
    w.Open("b.zemFR", false);
    QMenu menu("&Window");
    menu.addAction("&Cascade");
    w.frame->FillWindowMenu(&menu);
    // Filling again has to remove the document entries of the first call and keep "&Cascade",
    // which does not belong to them.
    w.frame->FillWindowMenu(&menu);  // filled again, not twice
    QStringList texts;
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"&Cascade", "&1 a.zemFR", "&2 b.zemFR"}));

    // Opening "b" last made it the active window, so this shows a real change to "a".
    w.frame->ExecuteCommand(ID_WINDOW_FIRST_DOCUMENT);
    EXPECT_EQ(w.frame->MDIGetActive(), a->GetFirstView()->GetParentFrame());
    // Only two documents are open, so offset 7 points past the end of the list and the active
    // window must stay the same.
    w.frame->ExecuteCommand(ID_WINDOW_FIRST_DOCUMENT + 7);  // no such document: nothing happens
    EXPECT_EQ(w.frame->MDIGetActive(), a->GetFirstView()->GetParentFrame());
}

TEST(DocumentWindows, RightButtonOnABarOpensTheToolbarMenu) {
    Windows w;
    QCoreApplication::processEvents();
    QStringList shown;
    // Runs from a timer while the menu is open: it collects the entries and closes the menu. If no
    // popup is open it does nothing, which the second half of the test relies on.
    auto closeMenu = [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) shown << a->text();
            menu->close();
        }
    };
    // Has to be set before the press. The menu runs its own event loop inside RightPress, and that
    // call returns only when the timer has closed the menu.
    QTimer::singleShot(200, closeMenu);
    QWidget* bar = nullptr;
    // Takes the first control bar that is a toolbar and has a visible widget, since a hidden one
    // could not be clicked.
    for (CControlBar* b : w.frame->ControlBars())
        if (!bar && dynamic_cast<CToolBar*>(b) && b->GetWidget() && b->GetWidget()->isVisible())
            bar = b->GetWidget();
    ASSERT_NE(bar, nullptr);
    RightPress(bar, QPoint(2, 2));
    EXPECT_EQ(shown, (QStringList{"Restore Default Toolbars", "Customize..."}));

    // Elsewhere in the frame the press goes on as before.
    shown.clear();
    QTimer::singleShot(200, closeMenu);
    RightPress(w.frame->MDIClient()->viewport(), QPoint(5, 5));
    // No menu holds up the press this time, so the test waits past the 200 ms of the timer to be
    // sure it has looked.
    Wait(300);
    EXPECT_TRUE(shown.isEmpty());
}

// The link sits inside the tree and points to a folder beside it. Deletion must remove the link
// itself without stepping through it, so "keep/sheet.tif" survives.
TEST(DocumentWindows, DeleteDirectoryTreeRemovesTheTreeButNothingALinkPointsTo) {
    fs::path root = TestEnvironment::Root() / "Project_0001";
    fs::path outside = TestEnvironment::Root() / "keep" / "sheet.tif";
    WriteFile(root / "a.zemFR", "a");
    WriteFile(root / "sub" / "deeper" / "b.tif", "b");
    WriteFile(outside, "keep");
    fs::create_directory_symlink(outside.parent_path(), root / "sub" / "link");
    EXPECT_TRUE(CMainFrame::DeleteDirectoryTree(CString(root.string())));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(outside));
    // The folder is gone by now, and deleting a folder that does not exist reports failure.
    EXPECT_FALSE(CMainFrame::DeleteDirectoryTree(CString(root.string())));
}
