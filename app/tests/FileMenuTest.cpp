// The File menu's Close and Exit as the user reaches them: the menu as it opens, and the keys.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "app/tests/DrawingProgram.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Opens the frame's File menu as a click on the menu bar does: its update handlers run first.
}  // namespace

TEST(FileMenu, CloseIsThereForAnOpenDocumentAndClosesIt) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    EXPECT_EQ(MenuItem(*p.frame, "&File", ID_FILE_CLOSE), nullptr);  // no document, no Close

    CTW2Doc1* doc = p.OpenDrawing("");
    ASSERT_NE(doc, nullptr);
    QAction* close = MenuItem(*p.frame, "&File", ID_FILE_CLOSE);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isEnabled());

    // A changed document asks first; Cancel keeps it.
    doc->SetModifiedFlag(true);
    answerer.QueueMessageAnswer(IDCANCEL);
    close->trigger();
    DrawingProgram::DeleteClosed();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(std::string(answerer.messages[0].text).find("Do you want to save the changes"),
              std::string::npos);
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_NE(DrawingProgram::WindowOf(doc), nullptr);

    doc->SetModifiedFlag(false);
    close->trigger();
    DrawingProgram::DeleteClosed();
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 0);
    EXPECT_TRUE(p.frame->MDIClient()->subWindowList().isEmpty());
    EXPECT_EQ(MenuItem(*p.frame, "&File", ID_FILE_CLOSE), nullptr);  // back to the menu without a document
}

TEST(FileMenu, CtrlQQuitsWithAndWithoutADocument) {
    for (bool withDocument : {false, true}) {
        DrawingProgram p;
        if (withDocument) {
            ASSERT_NE(p.OpenDrawing(""), nullptr);
        }
        QAction* exit = MenuItem(*p.frame, "&File", ID_APP_EXIT);
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(exit->isEnabled());
        EXPECT_TRUE(exit->shortcuts().contains(QKeySequence("Ctrl+Q"))) << withDocument;
        p.frame->activateWindow();
        QApplication::setActiveWindow(p.frame.get());
        QTest::keyClick(p.frame.get(), Qt::Key_Q, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_FALSE(p.frame->isVisible()) << withDocument;
        EXPECT_EQ(p.tmpl->GetDocumentCount(), 0) << withDocument;
    }
}
