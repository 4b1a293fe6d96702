// The frame's HTML window over a document: opening another document, and closing the program, store its
// placement and close it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/tests/DrawingProgram.h"
#include "app/windows/HtmlCtrl.h"
#include "app/windows/HtmlDlg.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The page is flushed
// and closed when f goes out of scope, before the caller can open it.
CString WritePage(QTemporaryDir& dir) {
    const QString path = dir.filePath("notes.html");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>Revision notes</p></body></html>");
    return CString(path.toUtf8().toStdString());
}

// Builds a document with the given number of pages under its root, titled "Level 1" onwards, and
// saves it in dir. The model is gone when this returns; just the file remains, which lives as long
// as the caller's dir.
CString WriteDocument(QTemporaryDir& dir, int pages = 1) {
    const std::string path = dir.filePath("Tower.zemFR").toStdString();
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    for (int i = 1; i <= pages; ++i) {
        // InsertNewPage hands the new page back through this pointer, so it starts at null again
        // on each pass.
        CPageNode* position = nullptr;
        root->InsertNewPage(position, kPageKind, "Level " + std::to_string(i), kInsertLastChild);
    }
    EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    return CString(path);
}

}  // namespace

// Runs the same steps twice, with a different rectangle each time, so values left in the profile
// by the first pass cannot satisfy the second. The order of the cases matters: closing the program
// has to come last, as nothing can be shown in its frame afterwards.
TEST(HtmlWindow, OpeningADocumentAndClosingTheProgramStoreItsPlaceAndCloseIt) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    QTemporaryDir dir;
    const CString page = WritePage(dir);
    const CString other = WriteDocument(dir);
    WriteProfileInt("General", "Suppress Validation", 1);
    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing("");
    ASSERT_NE(doc, nullptr);

    struct Case {
        const char* when;
        QRect placed;
    } cases[] = {{"a document opens", QRect(120, 130, 500, 450)},
                 {"the program closes", QRect(90, 60, 640, 420)}};
    for (const Case& c : cases) {
        // The second pass asks doc for its view again, so doc has to stay open while the other
        // document is opened.
        CHtmlDlg* html = p.frame->ShowHtmlWindow(doc->GetFirstView(), page);
        ASSERT_NE(html, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(html->isVisible());
        EXPECT_TRUE(html->GetHtmlCtrl()->toPlainText().contains("Revision notes"));
        html->setGeometry(c.placed);
        // Lets pending move and resize events reach the window before the action that stores its
        // place.
        QCoreApplication::processEvents();

        if (std::string(c.when) == "a document opens")
            ASSERT_NE(p.OpenDrawing(other), nullptr);
        else
            p.Close();
        // The closed window is really deleted here, so html must not be touched from here on; the
        // checks read the frame's pointer and the profile instead.
        DrawingProgram::DeleteClosed();
        EXPECT_EQ(p.frame->m_pHtmlDlg, nullptr) << c.when;
        const QRect g = c.placed;
        EXPECT_EQ(GetProfileInt("Html Dlg", "Top", 0), g.top()) << c.when;
        EXPECT_EQ(GetProfileInt("Html Dlg", "Left", 0), g.left()) << c.when;
        // Top plus height, since QRect::bottom() is one less. The first case gives 130 + 450 =
        // 580, the second 60 + 420 = 480.
        EXPECT_EQ(GetProfileInt("Html Dlg", "Bottom", 0), g.top() + g.height()) << c.when;
        EXPECT_EQ(GetProfileInt("Html Dlg", "Tight", 0), g.left() + g.width()) << c.when;
    }
}

// Two pages are written so that there is a next page to turn to. The current page is compared
// before and after, which shows that the window closed because of a real page change and not a
// call that did nothing.
TEST(HtmlWindow, TurningToAnotherPageClosesIt) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    QTemporaryDir dir;
    const CString page = WritePage(dir);
    WriteProfileInt("General", "Suppress Validation", 1);
    DrawingProgram p;
    CTW2Doc1* doc = p.OpenDrawing(WriteDocument(dir, 2));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetPageTreeView(), nullptr);
    CHtmlDlg* html = p.frame->ShowHtmlWindow(doc->GetFirstView(), page);
    ASSERT_NE(html, nullptr);
    html->setGeometry(QRect(100, 110, 400, 300));
    QCoreApplication::processEvents();
    CPageNode* before = doc->GetCurrentPage();
    doc->GoToNextPage();
    DrawingProgram::DeleteClosed();
    EXPECT_NE(doc->GetCurrentPage(), before);
    EXPECT_EQ(p.frame->m_pHtmlDlg, nullptr);
    // The default of 0 differs from the expected 100, so a missing value fails the check.
    EXPECT_EQ(GetProfileInt("Html Dlg", "Left", 0), 100) << "its placement is kept";
}
