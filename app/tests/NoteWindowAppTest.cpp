// A note's window in the program's frame: typed into, replied to, text shortcuts by key and by the picker,
// and everything still there after saving and opening again.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>

#include "app/tests/SampleProgram.h"
#include "markup/NoteEditorDlg.h"
#include "markup/NoteText.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// The note a click of the note tool makes (the sample's own notes stay).
CEntity* PlaceNote(SampleProgram& p, QPoint at) {
    const std::vector<CEntity*> before = EntitiesOfType(p.doc->GetCurrentPage(), kNote);
    p.doc->ShowToolbarsForTool(28);
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::NoModifier, at);
    p.Settle();
    const std::vector<CEntity*> after = EntitiesOfType(p.doc->GetCurrentPage(), kNote);
    for (CEntity* e : after)
        if (std::find(before.begin(), before.end(), e) == before.end()) return e;
    return nullptr;
}

CActionBlock* ActionOf(CEntity* e) {
    return e ? dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock)) : nullptr;
}

void Choose(CNoteEditorDlg* dlg, UINT id) {
    std::unique_ptr<QMenu> menu = dlg->CreateContextMenu();
    for (QAction* a : menu->actions())
        if (a->data().toInt() == int(id)) {
            ASSERT_TRUE(a->isEnabled()) << id;
            a->trigger();
            return;
        }
    FAIL() << "no menu entry " << id;
}

void CloseBox(CNoteEditorDlg* dlg) {
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(IDCANCEL)), Qt::LeftButton);
}

}  // namespace

TEST(NoteWindowApp, TypedTextShortcutsAndRepliesSurviveSavingAndOpening) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    WriteProfileString("User Info", "User Name", "Ann Bell");
    WriteProfileString("User Info", "User Initials", "AB");
    WriteProfileString("User Info", "Discipline", "Civil");
    const fs::path templates = TextTemplatesFolder();
    fs::create_directories(templates);
    std::ofstream(templates / "SearchReplaceTemplates.txt")
        << "[Site]\nasap=as soon as possible\nrfi=Request for information\n";

    // The note tool: a click makes the note and opens its window beside it.
    CEntity* note = PlaceNote(p, QPoint(300, 300));
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* dlg = p.view->GetNoteWindow(note);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(p.doc->IsNoteWindowOpen(note));
    EXPECT_EQ(dlg->GetDlgItemText(CNoteEditorDlg::kAuthor).str(), "Ann Bell::Civil");
    const CRect beside = p.view->NoteScreenRect(note);
    EXPECT_GE(dlg->geometry().left(), beside.right) << "right of the note";

    // Typed text with braces and a backslash; "asap" then Ctrl+H; "rf" then the picker's double click.
    QTextEdit* body = dlg->Body();
    body->setFocus();
    QTest::keyClicks(body, "Leak {A}\\2 asap");
    QTest::keyClick(body, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(body->toPlainText().toStdString(), "Leak {A}\\2 as soon as possible");
    p.answerer.AnswerDialog(CNotePickerDlg::IDD, [](CDialog& picker) {
        picker.show();
        QCoreApplication::processEvents();
        auto* list = picker.GetDlgItemAs<QListWidget>(CNotePickerDlg::kList);
        const QRect row = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        return IDOK;
    });
    QTest::keyClicks(body, ", rf");
    QTest::keyClick(body, Qt::Key_Space, Qt::ControlModifier);
    const std::string typed = "Leak {A}\\2 as soon as possible, Request for information";
    EXPECT_EQ(body->toPlainText().toStdString(), typed);
    CloseBox(dlg);
    p.Settle();
    EXPECT_EQ(p.view->GetNoteWindow(note), nullptr);
    EXPECT_FALSE(p.doc->IsNoteWindowOpen(note));
    EXPECT_EQ(ActionOf(note)->GetText(), typed);

    // Opened again through its action: a reply is added, typed and closed; the window stays for the note.
    ASSERT_TRUE(p.doc->ExecuteHotspotAction(note));
    dlg = p.view->GetNoteWindow(note);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Body()->toPlainText().toStdString(), typed);
    Choose(dlg, CNoteEditorDlg::kAddReply);
    EXPECT_TRUE(dlg->IsReplyInEdit());
    EXPECT_EQ(dlg->GetDlgItemText(CNoteEditorDlg::kAuthor).str(), "Reply from: Ann Bell::Civil");
    QTest::keyClicks(dlg->Body(), "Fixed {today}  ");
    CloseBox(dlg);
    p.Settle();
    ASSERT_EQ(p.view->GetNoteWindow(note), dlg) << "closing the reply keeps the window";
    EXPECT_FALSE(dlg->IsReplyInEdit());
    EXPECT_TRUE(dlg->Body()->isReadOnly()) << "a note with replies is not edited";
    EXPECT_NE(dlg->Body()->toPlainText().toStdString().find("Reply from: Ann Bell::Civil"),
              std::string::npos);
    EXPECT_NE(dlg->GetBodyRtf().find("Fixed \\{today\\}"), std::string::npos);
    CloseBox(dlg);
    p.Settle();
    EXPECT_EQ(p.view->GetNoteWindow(note), nullptr);

    // Saved and read back: the reply is linked to its note.
    const std::string path = p.doc->m_strPath.str();
    ASSERT_TRUE(p.doc->OnFileSave());
    CDocumentModel model;
    ASSERT_EQ(model.Load(path.c_str(), "", 0), ZV_OK);
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    CEntity* saved = nullptr;
    CPageNode* savedPage = nullptr;
    for (CPageNode* pg : pages)
        for (CEntity* n : EntitiesOfType(pg, kNote))
            if (ActionOf(n)->GetText() == typed) saved = n, savedPage = pg;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(ActionOf(saved)->GetText(), typed);
    std::vector<CEntity*> replies;
    savedPage->CollectNoteReplies(saved, replies);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(ActionOf(replies[0])->GetText(), "Fixed {today}");
}

TEST(NoteWindowApp, AReplyEmptiedAndClosedIsDeleted) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CEntity* note = PlaceNote(p, QPoint(300, 300));
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* dlg = p.view->GetNoteWindow(note);
    ASSERT_NE(dlg, nullptr);
    Choose(dlg, CNoteEditorDlg::kAddReply);
    QTest::keyClicks(dlg->Body(), "first");
    CloseBox(dlg);
    ASSERT_EQ(EntitiesOfType(p.doc->GetCurrentPage(), kNoteReply).size(), 1u);
    Choose(dlg, CNoteEditorDlg::kEditLastReply);
    EXPECT_EQ(dlg->Body()->toPlainText().toStdString(), "first");
    dlg->Body()->selectAll();
    QTest::keyClick(dlg->Body(), Qt::Key_Delete);
    CloseBox(dlg);
    EXPECT_TRUE(EntitiesOfType(p.doc->GetCurrentPage(), kNoteReply).empty());
    // The note itself taken back by Undo takes its window with it.
    const int undo = p.doc->GetUndoList().GetCount();
    ASSERT_GT(undo, 0);
    ASSERT_TRUE(p.doc->OnCmdMsg(ID_EDIT_UNDO_DOC, nullptr));
    p.Settle();
    EXPECT_EQ(p.view->GetNoteWindow(note), nullptr);
    EXPECT_FALSE(p.doc->IsNoteWindowOpen(note));
}

// Add Reply chosen while the note's own text is still being typed keeps that text; the reply is the reply's.
TEST(NoteWindowApp, AddReplyKeepsTheChangeTypedIntoTheNote) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CEntity* note = PlaceNote(p, QPoint(300, 300));
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* dlg = p.view->GetNoteWindow(note);
    ASSERT_NE(dlg, nullptr);
    dlg->Body()->setFocus();
    QTest::keyClicks(dlg->Body(), "Check the footing");
    Choose(dlg, CNoteEditorDlg::kAddReply);
    EXPECT_EQ(ActionOf(note)->GetText(), "Check the footing");
    EXPECT_EQ(dlg->Body()->toPlainText().toStdString(), "");  // the body is the reply's now
    QTest::keyClicks(dlg->Body(), "Done");
    CloseBox(dlg);
    p.Settle();
    EXPECT_EQ(ActionOf(note)->GetText(), "Check the footing");
    const std::vector<CEntity*> replies = EntitiesOfType(p.doc->GetCurrentPage(), kNoteReply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(ActionOf(replies[0])->GetText(), "Done");
}

// A note window of one page does not stay over the next page: it closes, keeping its text, and the page
// the user comes back to shows no window.
TEST(NoteWindowApp, ANoteWindowClosesWithItsTextKeptWhenAnotherPageIsShown) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    CPageNode* first = p.doc->GetCurrentPage();
    CEntity* note = PlaceNote(p, QPoint(300, 300));
    ASSERT_NE(note, nullptr);
    CNoteEditorDlg* dlg = p.view->GetNoteWindow(note);
    ASSERT_NE(dlg, nullptr);
    dlg->Body()->setFocus();
    QTest::keyClicks(dlg->Body(), "Seen on sheet one");
    p.view->setFocus();
    ASSERT_TRUE(p.view->OnCmdMsg(32793, nullptr));  // Next Page
    p.Settle();
    ASSERT_NE(p.doc->GetCurrentPage(), first);
    EXPECT_EQ(p.view->GetNoteWindow(note), nullptr);
    EXPECT_FALSE(p.doc->IsNoteWindowOpen(note));
    EXPECT_EQ(ActionOf(note)->GetText(), "Seen on sheet one");
    ASSERT_TRUE(p.view->OnCmdMsg(32794, nullptr));  // Previous Page
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentPage(), first);
    EXPECT_EQ(p.view->GetNoteWindow(note), nullptr);
}
