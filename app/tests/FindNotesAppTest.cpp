// Find Notes in the program's frame: Find Next shows the page of the matching note and opens its window;
// with no match the user is told.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/tests/SampleProgram.h"
#include "markup/FindNotesDlg.h"
#include "markup/NoteEditorDlg.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "platform/base/Profile.h"

namespace {

// A plain search of the document's notes by word, standing in for the document's own.
CEntity* FirstNoteWith(CTW2Doc1* doc, const CNoteSearch& s) {
    // Goes through the pages in the order CollectPages gives, then through their layers and
    // entities, and returns the first match. It keeps no position, so repeated calls find the same
    // note again. The word is matched as a case-sensitive part of the text; without withWord the
    // first note will do, and with notes off nothing matches.
    std::vector<CPageNode*> pages;
    doc->GetDocumentModel()->CollectPages(&pages, nullptr);
    for (CPageNode* page : pages)
        for (const auto& item : page->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get()))
                for (const auto& e : layer->GetEntities())
                    if (e->GetType() == kNote)
                        if (auto* a = dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock));
                            a && s.notes &&
                            (!s.withWord || a->GetText().find(s.word.str()) != std::string::npos))
                            return e.get();
    return nullptr;
}

}  // namespace

// Makes a note on one page, closes it, moves to another page and searches from there, so that Find
// Next has both to change the page and to open the window again.
TEST(FindNotesApp, FindNextGoesToTheNotesPageAndOpensIt) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.DoubleClick("Elevations");
    CPageNode* elevations = p.doc->GetCurrentPage();
    // With tool 28 chosen, the click on the page leaves a new note there with its window already
    // open, which the checks below depend on.
    p.doc->ShowToolbarsForTool(28);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    p.Settle();
    // The loop does not stop at a hit, so the last note on the page is the one kept.
    CEntity* note = nullptr;
    for (const auto& item : elevations->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kNote) note = e.get();
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* window = p.view->GetNoteWindow(note);
    ASSERT_NE(window, nullptr);
    QTest::keyClicks(window->Body(), "leak under the sink");
    // Closing the window with IDCANCEL does not throw the typed text away: the search below finds
    // the note by it and the reopened window shows it.
    QTest::mouseClick(qobject_cast<QPushButton*>(window->GetDlgItem(IDCANCEL)), Qt::LeftButton);
    p.DoubleClick("Cover Sheet");
    // Without this the later check for the Elevations page could pass although Find Next had not
    // changed the page.
    ASSERT_NE(p.doc->GetCurrentPage(), elevations);

    CFindNotesDlg find(p.doc, p.frame.get());
    // Replaces the search with the plain one above. The lambda refers to p, so the dialog must not
    // outlive it; being declared later, it is destroyed first.
    find.m_findNote = [&](const CNoteSearch& s) { return FirstNoteWith(p.doc, s); };
    find.EnsureInitialized();
    find.show();
    // Turns on the search by word; otherwise the text set next would not narrow the search.
    QTest::mouseClick(find.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
    find.SetDlgItemText(CNoteFilterDlg::kWord, "leak");
    QTest::mouseClick(qobject_cast<QPushButton*>(find.GetDlgItem(CFindNotesDlg::kFindNext)), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentPage(), elevations);
    EXPECT_TRUE(p.doc->IsCurrentPageShown());
    ASSERT_NE(p.view->GetNoteWindow(note), nullptr) << "the note is opened";
    EXPECT_EQ(p.view->GetNoteWindow(note)->Body()->toPlainText().toStdString(), "leak under the sink");

    // Nothing with another word: the user is told, the page stays and the open window closes first only
    // when something is found.
    find.SetDlgItemText(CNoteFilterDlg::kWord, "crack");
    // The only text typed is "leak under the sink", so "crack" finds nothing and the search
    // returns null.
    QTest::mouseClick(qobject_cast<QPushButton*>(find.GetDlgItem(CFindNotesDlg::kFindNext)), Qt::LeftButton);
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_EQ(p.answerer.messages.back().text.str(), "No Annotation was found.");
    EXPECT_EQ(p.doc->GetCurrentPage(), elevations);
    QTest::mouseClick(qobject_cast<QPushButton*>(find.GetDlgItem(IDCANCEL)), Qt::LeftButton);
    // Closing the dialog stores the word last entered, even though the search for it failed.
    EXPECT_EQ(GetProfileString("Search Notes", "Word", "").str(), "crack");
}

// Find Next opens the note found; the Find Notes dialog, standing where the note's window opens, steps
// aside so that the window is not covered.
TEST(FindNotesApp, TheDialogStepsAsideFromTheNoteItOpens) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.doc->ShowToolbarsForTool(28);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    p.Settle();
    // The note is on the page already shown, so this test is about where the windows stand and not
    // about changing pages.
    CEntity* note = nullptr;
    for (const auto& item : p.doc->GetCurrentPage()->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == kNote) note = e.get();
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* window = p.view->GetNoteWindow(note);
    ASSERT_NE(window, nullptr);
    QTest::keyClicks(window->Body(), "crack in the slab");
    // Taken while the note's window is still open, because the dialog is put at this spot after
    // the window has closed.
    const QRect where = window->frameGeometry();
    // The window has to be closed first, so that it is Find Next that opens it again.
    QTest::mouseClick(qobject_cast<QPushButton*>(window->GetDlgItem(IDCANCEL)), Qt::LeftButton);
    p.Settle();

    CFindNotesDlg find(p.doc, p.frame.get());
    find.m_findNote = [&](const CNoteSearch& s) { return FirstNoteWith(p.doc, s); };
    find.EnsureInitialized();
    find.show();
    find.move(where.topLeft());  // right where the note's window will open
    p.Settle();
    QTest::mouseClick(find.GetDlgItem(CNoteFilterDlg::kThisWord), Qt::LeftButton);
    find.SetDlgItemText(CNoteFilterDlg::kWord, "crack");
    QTest::mouseClick(qobject_cast<QPushButton*>(find.GetDlgItem(CFindNotesDlg::kFindNext)), Qt::LeftButton);
    p.Settle();
    // Asks for the window anew, as the earlier pointer belongs to the one closed above.
    CNoteEditorDlg* opened = p.view->GetNoteWindow(note);
    ASSERT_NE(opened, nullptr);
    // Compares the outer frames, title bars included, so even a partial overlap fails. Since the
    // dialog was moved to the window's old corner, it passes only if one of the two ended up
    // elsewhere.
    EXPECT_FALSE(find.frameGeometry().intersects(opened->frameGeometry()))
        << "the dialog covers the note it opened";
    QTest::mouseClick(qobject_cast<QPushButton*>(find.GetDlgItem(IDCANCEL)), Qt::LeftButton);
}
