// Where the program's windows come back: a document window at the size the user left it, the main window
// at its remembered place.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMdiArea>

#include "app/tests/DrawingProgram.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"

namespace {

int TitleBarHeight(CChildFrame* w) {
    return w->geometry().height() - (w->widget() ? w->widget()->height() : 0);
}

}  // namespace

TEST(WindowPlacement, AReopenedDocumentWindowHasTheSizeItWasLeftAt) {
    DrawingProgram p;
    QWidget* area = p.frame->MDIClient()->viewport();
    ASSERT_GT(area->height(), 400);
    ASSERT_GT(area->width(), 450);

    // With the window left normal and no size remembered yet, a new window is a real window, not its
    // title bar.
    WriteProfileString("View", "Placement", "NORMAL");
    CTW2Doc1* doc = p.OpenDrawing("");
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_GE(window->height(), area->height() / 2);
    EXPECT_GT(window->widget()->height(), 100);

    // The user sizes it, closes the document and opens one again.
    window->setGeometry(30, 40, 420, 360);
    QCoreApplication::processEvents();
    doc->OnCloseDocument();
    DrawingProgram::DeleteClosed();
    EXPECT_EQ(CString(GetProfileString("View", "Placement", "")), "NORMAL");

    doc = p.OpenDrawing("");
    window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), QRect(30, 40, 420, 360));
    EXPECT_GT(window->widget()->height(), 360 - TitleBarHeight(window) - 1);

    // Maximised and restored by the user, it comes back to that size as well.
    window->showMaximized();
    window->showNormal();
    EXPECT_EQ(window->geometry().height(), 360);
}

TEST(WindowPlacement, AWindowLeftMaximisedOpensMaximisedAndRestoresToItsNormalSize) {
    DrawingProgram p;
    WriteProfileString("View", "Placement", "NORMAL");
    CTW2Doc1* doc = p.OpenDrawing("");
    CChildFrame* window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    window->setGeometry(10, 20, 400, 330);
    window->showMaximized();
    QCoreApplication::processEvents();
    doc->OnCloseDocument();
    DrawingProgram::DeleteClosed();
    EXPECT_EQ(CString(GetProfileString("View", "Placement", "")), "MAXIMIZED");

    doc = p.OpenDrawing("");
    window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    EXPECT_EQ(window->geometry(), QRect(10, 20, 400, 330));
}

TEST(WindowPlacement, TheMainWindowsPlaceIsWrittenOnCloseAndTakenAtTheNextStart) {
    const CString file = CPlatformDirs::WindowsFolder() + "tw.ini";
    {
        Program p;
        p.app.m_strWindowPositionFile = file;
        p.frame->show();
        QCoreApplication::processEvents();  // shown maximised, as start-up leaves it
        p.frame->showNormal();
        p.frame->setGeometry(70, 80, 900, 640);
        QCoreApplication::processEvents();
        p.Close();
    }
    const char* f = file.c_str();
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Left", "", f, 20), "70");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Top", "", f, 20), "80");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Right", "", f, 20), "970");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Bottom", "", f, 20), "720");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Maximized", "", f, 20), "No");

    // The next start reads the file as start-up does, and the frame takes that place.
    CTarnwell2App app;
    app.m_strWindowPositionFile = file;
    app.ReadWindowPosition(1600, 1000);
    EXPECT_EQ(app.m_nWindowLeft, 70);
    EXPECT_EQ(app.m_nWindowBottom, 720);
    ASSERT_TRUE(CTarnwell2App::LoadResources());
    CMainFrame frame;
    app.m_pMainWnd = &frame;
    ASSERT_TRUE(frame.Create());
    EXPECT_EQ(frame.geometry(), QRect(70, 80, 900, 640));

    // Closed maximised, the file says so and keeps the normal place for the next restore.
    frame.showMaximized();
    QCoreApplication::processEvents();
    QCloseEvent event;
    QCoreApplication::sendEvent(&frame, &event);
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Maximized", "", f, 20), "Yes");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Left", "", f, 20), "70");
    EXPECT_EQ(GetPrivateProfileString("Window Position", "Right", "", f, 20), "970");
}

TEST(WindowPlacement, APlaceRememberedOnALargerScreenIsBroughtIntoTheFrame) {
    DrawingProgram p;
    WriteProfileInt("View", "Normal Left", 2600);
    WriteProfileInt("View", "Normal Top", 1900);
    WriteProfileInt("View", "Normal Width", 300);
    WriteProfileInt("View", "Normal Height", 200);
    WriteProfileString("View", "Placement", "MAXIMIZED");
    CChildFrame* window = DrawingProgram::WindowOf(p.OpenDrawing(""));
    ASSERT_NE(window, nullptr);
    window->showNormal();
    const QRect area(QPoint(0, 0), window->parentWidget()->size());
    EXPECT_TRUE(area.contains(window->geometry()));
    EXPECT_EQ(window->geometry().size(), QSize(300, 200));
}
