/*
 * Checks the application object's own commands and queries: the stopwatch, the walk through open
 * documents, the recent file list, the enabling of menu commands, the About box, and Open without
 * a template. Each test builds a fresh application; those that read menus or dialog texts load the
 * resources first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/frame/MainFrame.h"
#include "app/tests/AppTestSupport.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestAnswerer.h"

TEST(AppCommands, StopwatchTexts) {
    CTarnwell2App app;
    // The clock lambda captures this reading by reference, so assigning to it moves the time; the
    // pair is seconds and milliseconds.
    CTarnwell2App::ClockReading now{10, 900};
    app.SetClock([&] { return now; });
    app.StartTiming();
    now = {12, 100};
    EXPECT_EQ(app.GetElapsedTimeText(), "00:00:01.200");
    // The exact time is 12.100 - 10.900 = 1.200, yet the whole seconds are 2, which agrees with 12
    // - 10.
    EXPECT_EQ(app.GetElapsedSeconds(), 2);
    EXPECT_DOUBLE_EQ(app.GetElapsedSecondsExact(), 1.2);
    // 3735.950 - 10.900 = 3725.050 seconds, which is 1 hour, 2 minutes, 5 seconds and 50
    // milliseconds.
    now = {10 + 3725, 950};
    EXPECT_EQ(app.GetElapsedTimeText(), "01:02:05.050");
    EXPECT_EQ(CTarnwell2App::FormatSeconds(3725), "01:02:05");
}

TEST(AppCommands, DocumentWalk) {
    CTarnwell2App app;
    EXPECT_EQ(app.GetFirstDocument(), nullptr);  // no template yet
    CMDIFrameWnd frame;
    AddPlainTemplate(app, &frame);
    EXPECT_EQ(app.GetDocument(), nullptr);
    CDocument* a = app.OpenDocumentFile("");
    CDocument* b = app.OpenDocumentFile("");
    EXPECT_EQ(app.GetFirstDocument(), a);
    EXPECT_EQ(app.GetNextDocument(a), b);
    EXPECT_EQ(app.GetNextDocument(b), nullptr);
    EXPECT_EQ(app.GetNextDocument(nullptr), nullptr);
    CPlainDoc stranger;
    // A document outside the list ends the walk instead of restarting it at the first.
    EXPECT_EQ(app.GetNextDocument(&stranger), nullptr);
    EXPECT_EQ(app.GetLastDocument(), b);
}

TEST(AppCommands, RecentFileAddressesShowFromHttp) {
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    CTarnwell2App app;
    app.LoadStdProfileSettings(4);
    CMainFrame frame;
    app.m_pMainWnd = &frame;
    ASSERT_TRUE(frame.Create());
    // Added last is shown first: the address ends up third.
    app.AddRecentFile("/plans/c.zemFR");
    app.AddRecentFile("C:\\Work\\HTTP:\\\\host\\plan.zemFR");
    app.AddRecentFile("HTTP://host/b.zemFR");
    app.AddRecentFile("/plans/a.zemFR");
    // This takes out a.zemFR, and adding it again restores the order a, b, plan, c, just at the
    // limit of 4.
    app.RemoveFirstRecentFile();
    app.AddRecentFile("/plans/a.zemFR");
    EXPECT_EQ(app.GetRecentFileCount(), 4);

    QMenu* file = frame.FindPopup("&File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    EXPECT_EQ(frame.GetCommandAction(ID_FILE_MRU_FILE1 + 2)->text(), "&3 HTTP:\\\\host\\plan.zemFR");
    EXPECT_EQ(frame.GetCommandAction(ID_FILE_MRU_FILE1 + 1)->text(), "&2 HTTP://host/b.zemFR");
    EXPECT_EQ(frame.GetCommandAction(ID_FILE_MRU_FILE1)->text(), "&1 /plans/a.zemFR");
}

TEST(AppCommands, UpdateHandlersOfTheApplication) {
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    CTarnwell2App app;
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    EXPECT_TRUE(frame.UpdateCommand(ID_FILE_NEW));
    EXPECT_TRUE(frame.UpdateCommand(ID_FILE_OPEN));
    app.SetOpenDisabled(true);
    EXPECT_FALSE(frame.UpdateCommand(ID_FILE_OPEN));
    EXPECT_FALSE(frame.UpdateCommand(ID_FILE_PRINT_SETUP));  // no document
    EXPECT_FALSE(frame.UpdateCommand(34024));                // no current view
    EXPECT_FALSE(frame.GetCommandAction(34024)->isChecked());
}

TEST(AppCommands, AboutBoxShowsVersionAndBuild) {
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CString version, build;
    // The handler runs in the user's place while the dialog exists, so the texts are copied out
    // for the checks below.
    answerer.AnswerDialog(100, [&](CDialog& d) {
        version = d.GetDlgItemText(1444);
        build = d.GetDlgItemText(1445);
        return IDOK;
    });
    app.OnAppAbout();
    EXPECT_EQ(version, "Zembrix Version 6.02");
    EXPECT_EQ(build.Left(10), "Built on: ");
}

// Start-up registers the template before any command arrives; without one, Open asks nothing and opens
// nothing rather than offering a file it could not open.
TEST(AppCommands, OpeningWithoutDocumentTemplateAsksNothing) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // With an answer waiting, an Open that did ask would get a path; the empty lists below show
    // that no question was put.
    answerer.QueueFileAnswer("/tmp/a.zemFR");
    app.OnFileOpen();
    app.OnFileNew();
    EXPECT_TRUE(answerer.fileDialogs.empty());
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_EQ(app.GetFirstDocument(), nullptr);
}
