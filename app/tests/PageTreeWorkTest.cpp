// The Document Explorer at work on the sample document in the program's own frame, driven by mouse and key
// events: drag and drop with Undo, level moves, renaming runs, the find box, the replace dialog, page lists,
// the context menu and the PDF pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "app/windows/PrinterDefaults.h"
#include "foundation/ErrorCodes.h"
#include "foundation/security/DigitalSignature.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/PageSearchReplaceDlg.h"
#include "platform/base/Profile.h"
#include "platform/ui/ResourceTable.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns what it writes to standard output. The exit status is dropped
// and a command that cannot be started gives an empty string, so callers check for the text they
// expect.
std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
    return out;
}

using short_outline::Outline;
using short_outline::SavedOutline;

// Every page's title in document order, each followed by "|".
std::string TitlesOf(CTW2Doc1* doc) {
    std::string titles;
    // The pointer declared in the condition ends the loop when the iterator has no further page.
    for (CPageIterator it(doc->GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
        titles += page->GetTitle() + "|";
    return titles;
}

// Adds to the sample program the mouse, key and menu actions of these tests and the ways to read
// their results. The helpers go through doc and tree, and those that send events call Settle, so a
// test can check the outcome on its next line.
struct Explorer : SampleProgram {
    // Gives the short form, with the first five characters of each title and a folder's pages in
    // parentheses: "Architectural" becomes "Archi" and "A101 Ground Floor" becomes "A101 " with
    // its blank.
    std::string Outline() const { return ::Outline(doc->GetDocumentModel()->GetRoot()); }
    std::string Status() { return frame->GetStatusBarActive().GetPaneText(0).str(); }
    QWidget* Viewport() const { return tree->GetTreeControl()->viewport(); }
    // Presses on one row and lets go on another. Both points are taken before the press, and the
    // keys are held at press and release alike.
    void Drag(const std::string& from, const std::string& to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPoint a = CentreOf(RowOf(from)), b = CentreOf(RowOf(to));
        QTest::mousePress(Viewport(), Qt::LeftButton, keys, a);
        // A first short move of 12 pixels takes the pointer away from the press point, so that the
        // drag has begun before it reaches the target row.
        QTest::mouseMove(Viewport(), a + QPoint(0, 12));
        QTest::mouseMove(Viewport(), b);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, keys, b);
        Settle();
    }
    void Key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::keyClick(tree->GetTreeControl(), Qt::Key(key), keys);
        Settle();
    }
    // The context menu at the row, with each command's enabled state; the menu is closed again.
    std::map<int, bool> ContextMenu(const std::string& row) {
        // Filled from inside the timer while the menu is open. Reading it with [] gives false for
        // a command the menu lacks as well as for a greyed one; use count to tell the two apart.
        std::map<int, bool> seen;
        // Armed before the event is sent, because an open menu can hold the call below until it is
        // closed. It runs before this method returns, so the captured references are still valid.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A std::function, since a plain lambda has no name by which to call itself for the
            // submenus.
            std::function<void(QMenu*)> walk = [&](QMenu* m) {
                for (QAction* a : m->actions()) {
                    if (a->menu())
                        walk(a->menu());
                    else if (!a->isSeparator())
                        seen[a->data().toInt()] = a->isEnabled();
                }
            };
            // Without an open popup nothing is recorded and the caller gets an empty map.
            if (menu) {
                walk(menu);
                menu->close();
            }
        });
        const QPoint at = CentreOf(RowOf(row));
        // Sent to the viewport, with the position both in its own coordinates and on the screen,
        // as a right click on the row would give.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        QApplication::sendEvent(Viewport(), &event);
        Settle();
        return seen;
    }
    std::string path() const { return doc->GetPathName().str(); }
    // Lets the find box's search run once the typing has paused.
    bool FindPending() const {
        // The timer is looked up by its object name directly below the tree. If there is none, no
        // search counts as pending.
        auto* delay = tree->findChild<QTimer*>("findDelay", Qt::FindDirectChildrenOnly);
        return delay && delay->isActive();
    }
    void FindSettles() {
        // Waits in steps of 10 ms and stops as soon as the timer has run out, with 300 steps,
        // about 3 seconds, as the limit.
        for (int i = 0; i < 300 && FindPending(); ++i) QTest::qWait(10);
        Settle();
    }
    // The titles of the rows drawn selected, top to bottom.
    std::string SelectedRows() const {
        // Goes by the background the model gives each row, compared with the palette's highlight
        // brush, so it reports what is drawn and not what the selection object holds.
        std::string rows;
        const QBrush highlight = tree->palette().brush(QPalette::Highlight);
        for (const QModelIndex& row : Rows())
            if (row.data(Qt::BackgroundRole).value<QBrush>() == highlight)
                if (CPageTreeItem* item = CPageTreeModel::ItemAt(row); item && item->node)
                    rows += item->node->GetTitle() + "|";
        return rows;
    }
};

}  // namespace

TEST(PageTreeWork, ADragOntoAFolderMovesThePagesAndCtrlZPutsThemBackInTheSavedFile) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    const std::string before = p.Outline();
    EXPECT_EQ(before, "G-001 Archi(A-101 A-201) Struc(S-101)");
    // Two sheets from different places are marked, so the drop must move both although only one of
    // them is under the pointer.
    p.Click("Cover Sheet");
    p.Click("Elevations", Qt::ControlModifier);
    p.Drag("Elevations", "Structural");
    // The dropped sheets come first in the folder and keep their order in the document: G-001,
    // A-201, then S-101, which was there before.
    EXPECT_EQ(p.Outline(), "Archi(A-101) Struc(G-001 A-201 S-101)");
    EXPECT_TRUE(p.doc->IsModified());
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(SavedOutline(p.path()), "Archi(A-101) Struc(G-001 A-201 S-101)");

    // One undo step takes the whole drop back, through the frame's Ctrl+Z.
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    // Both sheets are back in their own places after a single Ctrl+Z, the cover at the top and
    // A-201 in its folder.
    EXPECT_EQ(p.Outline(), before);
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(SavedOutline(p.path()), before);

    // A folder dropped onto its own page moves nothing.
    p.Click("Architectural");
    p.Drag("Architectural", "Floor Plan");
    // The move would have put the folder inside itself.
    EXPECT_EQ(p.Outline(), before);
}

TEST(PageTreeWork, TheArrowKeysMoveASheetOneLevelAndTheMenuOffersTheUndo) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Foundation Plan");
    p.Key(Qt::Key_Left);
    // Left takes the sheet out of its folder and sets it directly behind that folder, one level
    // higher.
    EXPECT_EQ(p.Outline(), "G-001 Archi(A-101 A-201) Struc S-101");
    // The sheet is now the last child of the root, and it is still a page and has not been turned
    // into a folder.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetRoot()->GetChildPages().back()->GetKind(), kPageKind);
    // Right puts the sheet into the folder just before it, which is the one it came from.
    p.Key(Qt::Key_Right);
    EXPECT_EQ(p.Outline(), "G-001 Archi(A-101 A-201) Struc(S-101)");
    p.Click("Cover Sheet");
    p.Key(Qt::Key_Left);  // a top-level page stays where it is
    EXPECT_EQ(p.Outline(), "G-001 Archi(A-101 A-201) Struc(S-101)");

    // The two moves are two undo steps, and the redo item names its own key.
    std::map<int, bool> menu = p.ContextMenu("Cover Sheet");
    EXPECT_TRUE(menu[57643]);
    EXPECT_FALSE(menu[57644]);
    // With nothing undone yet the redo item is grey, and its text says so instead of naming a
    // step.
    EXPECT_EQ(p.tree->CommandText(57644).toStdString(), "Nothing to Redo\tCtrl+Y");
    EXPECT_EQ(p.tree->CommandText(57643).toStdString(), "Undo Arrange Pages\tCtrl+Z");
    p.tree->OnCommand(57643);
    // Only the second move, the one to the right, is taken back; the sheet stands outside its
    // folder again as it did after the first.
    EXPECT_EQ(p.Outline(), "G-001 Archi(A-101 A-201) Struc S-101");
    EXPECT_EQ(p.tree->CommandText(57644).toStdString(), "Redo Arrange Pages\tCtrl+Y");
}

TEST(PageTreeWork, ARenameRunGoesThroughTheSelectedSheetsWithEnter) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Floor Plan");
    p.Click("Elevations", Qt::ControlModifier);
    p.Click("Foundation Plan", Qt::ControlModifier);
    // Starts the run on the first of the three marked sheets.
    p.tree->OnCommand(33966);
    p.Settle();
    ASSERT_TRUE(p.tree->IsLabelEditing());
    // Types a title into whatever edit box has the focus and ends it with Enter. The box is looked
    // up on each call because every sheet of the run gets its own. A failed assertion in here
    // leaves only the lambda, not the test.
    auto type = [&](const char* text, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
        // With the old title selected, the typed text replaces it instead of being added to it.
        qobject_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return, keys);
        p.Settle();
    };
    type("A101 Ground Floor");
    type("  A201 North  ", Qt::ControlModifier);  // Ctrl+Enter gives the next sheet the same title
    // S-101 already carries the title of A-201, although its own edit box is still open. The
    // blanks typed around "A201 North" are not stored, or the short titles would begin with them.
    EXPECT_EQ(p.Outline(), "G-001 Archi(A101  A201 ) Struc(A201 )");
    // The last sheet of the run is edited last; Esc ends the run without storing.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClicks(editor, "dropped");
    QTest::keyClick(editor, Qt::Key_Escape);
    p.Settle();
    // The index counts folders too: 1 is the cover, 2 Architectural, 3 and 4 its two sheets, 5
    // Structural and 6 the foundation plan.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(3)->GetTitle(), "A101 Ground Floor");
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(4)->GetTitle(), "A201 North");
    // Still the title given by Ctrl+Enter: the word typed before Esc was thrown away.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(6)->GetTitle(), "A201 North");
    EXPECT_FALSE(p.tree->IsLabelEditing());

    // With "Click Rename" a click on the text of the selected sheet starts renaming it.
    WriteProfileInt("General Options", "Click Rename", 1);
    p.Click("Cover Sheet");
    EXPECT_FALSE(p.tree->IsLabelEditing()) << "the first click only selects";
    // The wait is longer than the system's double click time, so the next click counts as a
    // separate one.
    QTest::qWait(QApplication::doubleClickInterval() + 100);  // two clicks, not a double click
    p.Click("Cover Sheet");
    ASSERT_TRUE(p.tree->IsLabelEditing());
    type("G-001 Title Sheet");
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(1)->GetTitle(), "G-001 Title Sheet");
    EXPECT_FALSE(p.tree->IsLabelEditing());
}

// A click elsewhere in the tree stores what was typed and ends the run: no next sheet becomes current or gets
// an edit box.
TEST(PageTreeWork, AClickElsewhereEndsARenameRun) {
    // Begins like the run above, but the first title is never finished with Enter; the click alone
    // has to store it.
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Floor Plan");
    p.Click("Elevations", Qt::ControlModifier);
    p.Click("Foundation Plan", Qt::ControlModifier);
    p.tree->OnCommand(33966);
    p.Settle();
    ASSERT_TRUE(p.tree->IsLabelEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "A101 Ground Floor");
    // The cover is not part of the run, so this click cannot be taken for a step to the next
    // sheet.
    p.Click("Cover Sheet");
    p.Settle();
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(3)->GetTitle(), "A101 Ground Floor");
    EXPECT_FALSE(p.tree->IsLabelEditing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr)
        << "no edit box on another sheet";
    // The next sheet of the run would have been A-201; it is neither shown nor, as the line below
    // checks, renamed.
    EXPECT_NE(p.Current(), "A-201 Elevations");
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(4)->GetTitle(), "A-201 Elevations");
}

TEST(PageTreeWork, TypingInTheFindBoxLandsOnTheSheetAndFindNextGoesRound) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    auto* box = qobject_cast<QLineEdit*>(p.tree->GetControl(CTreeViewPages::kFindBox));
    ASSERT_NE(box, nullptr);
    // Typed at speed, a text no title holds moves nothing before it is reported.
    const std::string before = p.Current();
    // The three letters come without a pause, so the search is still waiting when the next line
    // looks.
    QTest::keyClicks(box, "fzz");
    EXPECT_TRUE(p.FindPending());
    // Handles the events that are due but does not wait for the delay to run out, so no search has
    // been made yet.
    p.Settle();
    EXPECT_EQ(p.Current(), before) << "nothing taken for \"f\" on the way";
    p.FindSettles();
    // The message gives the search text in capitals, however it was typed.
    EXPECT_EQ(p.Status(), "FZZ not found!");
    EXPECT_EQ(p.Current(), before);
    // Empties the box and lets that change settle too, so that no delay left from the old text
    // mixes with the next one.
    box->clear();
    p.FindSettles();
    QTest::keyClicks(box, "a-1");
    p.FindSettles();
    EXPECT_EQ(p.Status(), "A-1 found!");
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
    EXPECT_TRUE(box->hasFocus()) << "typing goes on in the box";
    // Added to what is in the box, so the search is now for "a-1x", which no title holds.
    QTest::keyClicks(box, "x");
    p.FindSettles();
    EXPECT_EQ(p.Status(), "A-1X not found!");
    box->clear();
    QTest::keyClicks(box, "plan");
    p.FindSettles();
    // The shown sheet itself contains "plan", so the search stays on it; only Find Next goes on to
    // another.
    EXPECT_EQ(p.Current(), "A-101 Floor Plan");
    QTest::mouseClick(p.tree->GetControl(CTreeViewPages::kFindNext), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.Current(), "S-101 Foundation Plan");
    QTest::mouseClick(p.tree->GetControl(CTreeViewPages::kFindNext), Qt::LeftButton);
    p.Settle();
    EXPECT_EQ(p.Current(), "A-101 Floor Plan") << "round through the top";
    EXPECT_EQ(p.Status(), "PLAN found!");
}

// Shift+End and Shift+Home reach the selection from the clicked sheet to the last or first row shown.
TEST(PageTreeWork, ShiftEndAndShiftHomeExtendTheSelectionToTheEnds) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Elevations");
    ASSERT_EQ(p.SelectedRows(), "A-201 Elevations|");
    p.Key(Qt::Key_End, Qt::ShiftModifier);
    // The range runs from the clicked sheet down to the last row, and the folder in between is
    // taken along.
    EXPECT_EQ(p.SelectedRows(), "A-201 Elevations|Structural|S-101 Foundation Plan|");
    p.Key(Qt::Key_Home, Qt::ShiftModifier);
    // Home starts again from the clicked sheet and replaces the range: Structural and S-101 are no
    // longer marked, while A-201 stays in as the fixed end.
    EXPECT_EQ(p.SelectedRows(), "G-001 Cover Sheet|Architectural|A-101 Floor Plan|A-201 Elevations|");
    // A plain click ends the range.
    p.Click("Floor Plan");
    EXPECT_EQ(p.SelectedRows(), "A-101 Floor Plan|");
}

TEST(PageTreeWork, TheReplaceDialogRewritesEveryTitleAndKeepsItsHistories) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    // The two titles hold the search text in different case, "REV 2" and "rev 2", and both are to
    // be found.
    p.doc->GetDocumentModel()->GetPageByIndex(1)->SetTitle("G-001 Cover Sheet REV 2");
    p.doc->GetDocumentModel()->GetPageByIndex(3)->SetTitle("A-101 rev 2 Floor Plan");
    // Gives the history one earlier entry, so the test can see it offered first and later moved
    // down.
    WriteProfileInt("Pagelist Search and Replace", "Number of Find", 1);
    WriteProfileString("Pagelist Search and Replace", "Find1", "old");
    int runs = 0;
    // The body runs while the command below has the dialog open. The counter proves that the
    // dialog really appeared; without it the checks inside could be skipped unnoticed.
    p.answerer.AnswerDialog(CPageSearchReplaceDlg::IDD, [&](CDialog& d) {
        ++runs;
        EXPECT_EQ(d.GetDlgItemText(CPageSearchReplaceDlg::kFind).str(), "old") << "the newest search first";
        d.SetDlgItemText(CPageSearchReplaceDlg::kFind, "REV 2");
        d.SetDlgItemText(CPageSearchReplaceDlg::kReplace, "REV 3");
        d.CheckDlgButton(CPageSearchReplaceDlg::kAllPages, 1);
        return IDOK;
    });
    p.Click("Cover Sheet");
    p.tree->OnCommand(34073);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(1)->GetTitle(), "G-001 Cover Sheet REV 3");
    // The lower-case "rev 2" was found as well, and the replacement went in exactly as typed.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(3)->GetTitle(), "A-101 REV 3 Floor Plan");
    // The new search text takes the first place and "old" moves from Find1 to Find2, so the count
    // goes from 1 to 2.
    EXPECT_EQ(GetProfileInt("Pagelist Search and Replace", "Number of Find", 0), 2);
    EXPECT_EQ(GetProfileString("Pagelist Search and Replace", "Find1", "").str(), "REV 2");
    EXPECT_EQ(GetProfileString("Pagelist Search and Replace", "Find2", "").str(), "old");
    EXPECT_EQ(GetProfileString("Pagelist Search and Replace", "Replace1", "").str(), "REV 3");
    // The tree shows the new title.
    EXPECT_TRUE(p.RowOf("Cover Sheet REV 3").isValid());
}

TEST(PageTreeWork, APageListIsExportedReadBackImportedAndPrinted) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.tree->OnSelectAll();
    const fs::path list = fs::path(p.path()).parent_path() / "list.txt";
    // The chosen name ends in .pgl on purpose: the file must still be written as list.txt, which
    // the check below looks for.
    p.answerer.QueueFileAnswer((fs::path(p.path()).parent_path() / "list.pgl").c_str());
    p.tree->OnCommand(34009);
    ASSERT_TRUE(fs::exists(list)) << "the list always gets the .txt extension";
    std::string bytes = zem::testing::ReadFile(list);
    // "PAGELIST" has 8 characters and the line end 2, which makes the 10 compared here.
    EXPECT_EQ(bytes.substr(0, 10), "PAGELIST\r\n");
    EXPECT_NE(bytes.find("Sample_A-101.tif A-101 Floor Plan\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    // Edited titles come back in the pages' order.
    size_t at = bytes.find("A-101 Floor Plan");
    // "A-101 Floor Plan" is 16 characters long, so exactly the title is replaced and the file name
    // before it stays.
    bytes.replace(at, 16, "A-101 Ground Floor");
    zem::testing::WriteFile(list, bytes);
    p.answerer.QueueFileAnswer(list.c_str());
    p.tree->OnCommand(34008);
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(3)->GetTitle(), "A-101 Ground Floor");
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(4)->GetTitle(), "A-201 Elevations");

    // A list that does not start with the header changes nothing and says why.
    zem::testing::WriteFile(list, "PAGES\r\na.tif x\r\n");
    p.answerer.QueueFileAnswer(list.c_str());
    p.tree->OnCommand(34008);
    EXPECT_NE(p.answerer.messages.back().text.Find("is not valid for the Import Pages function!"), -1);
    // The title from the valid import is still there, so the refused list did not get as far as
    // any page.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(3)->GetTitle(), "A-101 Ground Floor");

    // What /exportpagelist writes at start-up: every page, "<|>" between file and title, beside the
    // document; a list that cannot be written says so and leaves nothing half written.
    p.tree->SelectAll();
    ASSERT_TRUE(p.tree->ExportPageList());
    const fs::path pgl = fs::path(p.path()).replace_extension(".pgl");
    EXPECT_NE(zem::testing::ReadFile(pgl).find("Sample_A-101.tif<|>A-101 Ground Floor\r\n"),
              std::string::npos);
    fs::remove(pgl);
    // A folder that is not empty now has the list's name, so no file can be opened or moved to
    // that place.
    fs::create_directories(pgl / "in-the-way");
    EXPECT_FALSE(p.tree->ExportPageList());
    EXPECT_NE(p.answerer.messages.back().text.Find("Unable to Open"), -1);
    // Files whose names begin with ".pagelist-" would be remains of a failed export. rfind with
    // position 0 matches only at the start of a name, and npos means no match.
    for (const auto& e : fs::directory_iterator(pgl.parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind(".pagelist-", 0), std::string::npos) << e.path();
    fs::remove_all(pgl);

    // Printed into a PDF file: every item, as the tree shows it, in order.
    const fs::path pdf = fs::path(p.path()).parent_path() / "pagelist.pdf";
    // Stands in for the printer dialog: it directs the output into a PDF file and returns true, as
    // if the user had accepted.
    CPrinterDefaults::SetChooserForTests([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    p.tree->OnCommand(33976);
    // The chooser refers to the local pdf variable, so it is taken away before the test ends.
    CPrinterDefaults::SetChooserForTests(nullptr);
    // The "-" at the end makes the tool write the text to standard output, where RunTool picks it
    // up.
    const std::string text = RunTool("pdftotext -layout '" + pdf.string() + "' -");
    const size_t cover = text.find("G-001 Cover Sheet"), ground = text.find("A-101 Ground Floor"),
                 foundation = text.find("S-101 Foundation Plan");
    // All three are asserted to be present because npos is the largest value and would upset the
    // comparison of positions below.
    ASSERT_NE(cover, std::string::npos) << text;
    ASSERT_NE(ground, std::string::npos) << text;
    ASSERT_NE(foundation, std::string::npos) << text;
    EXPECT_LT(cover, ground);
    EXPECT_LT(ground, foundation);
}

TEST(PageTreeWork, TheContextMenuGreysWhatASignedAnOrderingAndAPlainDocumentDoNotAllow) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    std::map<int, bool> plain = p.ContextMenu("Floor Plan");
    // An empty map means that no menu opened, and every check for a greyed command would then pass
    // without having seen one.
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain[33966]);  // rename
    EXPECT_TRUE(plain[34092]);  // change image
    EXPECT_TRUE(plain[34228]);  // cut
    EXPECT_TRUE(plain[34009]);  // export page list
    EXPECT_TRUE(plain[34202]) << "replace and retire join the menu for a plain page";
    EXPECT_FALSE(plain[34005]) << "downloads only for a document from a server";
    EXPECT_FALSE(plain[57643]);
    // Converting is offered only for an external PDF page, and Floor Plan is an image; the test
    // with the 12-page PDF shows the same command enabled.
    EXPECT_FALSE(plain[34252]);

    CSignatureFields fields;
    p.doc->GetDocumentModel()->CreateSignature(fields);
    p.doc->GetDocumentModel()->SetProjectCode("P-17");
    // With a signature in place, the commands that would change the set of images are grey, while
    // renaming and the page list stay open.
    std::map<int, bool> signedMenu = p.ContextMenu("Floor Plan");
    EXPECT_FALSE(signedMenu[34092]);
    EXPECT_FALSE(signedMenu[34228]);
    EXPECT_TRUE(signedMenu[33966]);
    EXPECT_TRUE(signedMenu[34009]);

    p.doc->m_bOrdering = TRUE;
    std::map<int, bool> ordering = p.ContextMenu("Floor Plan");
    EXPECT_FALSE(ordering[33966]);
    EXPECT_FALSE(ordering[34009]);
    EXPECT_FALSE(ordering[32774]);
    // Asks with count because the command must be missing from the menu, not merely grey; [] would
    // give false for both.
    EXPECT_FALSE(ordering.count(34202)) << "no replace or retire while ordering";
    EXPECT_TRUE(ordering[34019]);
    p.doc->m_bOrdering = FALSE;
}

namespace {
// Writes a PDF with the given number of Letter pages, each with a line of text and a black square.
// At 72 dots per inch the coordinates are points. The painter is declared after the writer and so
// ends first, which completes the file before the function returns.
void WritePdf(const fs::path& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        // The painter starts on a first page that is already there, so a new one is begun only
        // from the second sheet on.
        if (i > 1) writer.newPage();
        painter.drawText(QPoint(72, 72), QString("Sheet %1").arg(i));
        painter.fillRect(QRect(100, 200, 200, 200), Qt::black);
    }
}
}  // namespace

TEST(PageTreeWork, A12PagePdfBecomes12SheetsAndBackWhereItStood) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    const fs::path pdf = fs::path(p.path()).parent_path() / "specs.pdf";
    WritePdf(pdf, 12);
    // A separate tool counts the pages first, so that a wrong number of sheets later cannot be
    // blamed on the test's own PDF.
    const std::string info = RunTool("pdfinfo '" + pdf.string() + "'");
    const size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    // "Pages:" is 6 characters long, and stoi skips the blanks between it and the number.
    ASSERT_EQ(std::stoi(info.substr(pagesAt + 6)), 12) << info;

    // The PDF as one external page between the cover and the first folder.
    CPageNode* cover = p.doc->GetDocumentModel()->GetPageByIndex(1);
    CPageNode* external = nullptr;
    // Sets the pointer to the new page, which stands directly after the cover and so has index 2.
    cover->InsertNewPage(external, kExternalDocumentKind, "Specifications", kInsertAfter);
    external->SetImageFile("specs.pdf", false);
    // A hotspot on another page jumps to it.
    CLayer* layer = p.doc->GetDocumentModel()->GetPageByIndex(3)->AddLayer("Links", true, 0);
    CEntity* hotspot = layer->NewEntity(kRectangularHotspot);
    auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
    action->SetTargetPage(external);
    // The pages were changed in the model directly, so the tree has to be built again before its
    // rows can be used.
    p.doc->RebuildPageTree();
    p.Settle();

    std::map<int, bool> menu = p.ContextMenu("Specifications");
    // An external document can be turned into sheets but not back; the second command becomes
    // available once the sheets exist.
    EXPECT_TRUE(menu[34252]);
    EXPECT_FALSE(menu[34253]);
    p.Click("Specifications");
    p.tree->OnCommand(34252);
    const std::string outline = p.Outline();
    // The external page is gone and its twelve sheets stand in its place, beside the six pages of
    // the sample.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageCount(), 6 + 12);
    CPageNode* first = p.doc->GetDocumentModel()->GetPageByIndex(2);
    EXPECT_EQ(first->GetKind(), kPdfTiffPageKind);
    EXPECT_EQ(first->GetTitle(), "Specifications Pg.   1");
    // Each sheet names the PDF itself, then ";PG" and its page number, so all twelve share one
    // file.
    EXPECT_EQ(first->GetImageFile(false), "specs.pdf;PG1");
    // The first sheet has index 2, so the twelfth has 2 + 11 = 13.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageByIndex(13)->GetImageFile(false), "specs.pdf;PG12");
    EXPECT_EQ(p.Current(), "Specifications Pg.   1");
    EXPECT_EQ(action->GetTargetPage(), first) << "the hotspot follows to the first sheet";
    // The sheet shows from the cache; nothing is written beside the PDF.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(pdf.parent_path()))
        beside.push_back(e.path().filename().string());
    // Looks for names that continue after "specs.pdf." with a further ending. The PDF itself has
    // no second dot there and passes.
    for (const std::string& name : beside) EXPECT_EQ(name.find("specs.pdf."), std::string::npos) << name;
    EXPECT_TRUE(p.doc->IsCurrentPageShown());

    // A sheet of another PDF whose name ends the same way is no page of this one.
    CPageNode* other = nullptr;
    p.doc->GetDocumentModel()->GetPageByIndex(13)->InsertNewPage(other, kPdfTiffPageKind, "Other",
                                                                 kInsertAfter);
    // The name ends in "specs.pdf;PG1", so a comparison of endings alone would take this sheet for
    // one of the twelve and delete it with them.
    other->SetImageFile("old-specs.pdf;PG1", false);
    p.doc->RebuildPageTree();
    p.Settle();

    // And back: one external page where the first sheet stood, directly below the root.
    p.Click("Specifications Pg.   5");
    EXPECT_TRUE(p.ContextMenu("Specifications Pg.   5")[34253]);
    // The fifth sheet is the selected one, yet all twelve are to be gathered, not only those from
    // it onwards.
    p.tree->OnCommand(34253);
    // The six sample pages, the one external page and the sheet of the other PDF.
    EXPECT_EQ(p.doc->GetDocumentModel()->GetPageCount(), 6 + 1 + 1);
    EXPECT_TRUE(p.RowOf("Other").isValid());
    CPageNode* back = p.doc->GetDocumentModel()->GetPageByIndex(2);
    EXPECT_EQ(back->GetKind(), kExternalDocumentKind);
    EXPECT_EQ(back->GetImageFile(false), "specs.pdf");
    // The title is made from the file name without its extension; the earlier title
    // "Specifications" does not come back.
    EXPECT_EQ(back->GetTitle(), "specs");
    // The hotspot pointed to the first sheet, which is now deleted, so its target had to be moved
    // to the new page.
    EXPECT_EQ(action->GetTargetPage(), back);
}

TEST(PageTreeWork, AClickedSheetNamesItsFileAndItsSizeInTheStatusLine) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    const fs::path folder = fs::path(p.path()).parent_path();
    p.Click("Floor Plan");
    ASSERT_NE(p.tree->GetSelection().GetCaret(), nullptr);
    const std::string name = p.tree->GetSelection().GetCaret()->node->GetImageFile(false);
    ASSERT_FALSE(name.empty());
    const auto size = fs::file_size(folder / name);
    // The message begins with a blank here, where the preview display puts the words "Preview of".
    EXPECT_EQ(p.Status(), " " + name + " is " + std::to_string(size) + " bytes.");

    // In the preview display the words follow "Preview of", with the size of the preview that is shown.
    const std::string elevations = "Sample_A-201.tif";
    const fs::path preview = folder / "Sample_A-201pv.gp4";
    // The preview is the original with 100 bytes added, so the size in the message tells which of
    // the two files was measured.
    zem::testing::WriteFile(preview, zem::testing::ReadFile(folder / elevations) + std::string(100, '\0'));
    p.view->SetDisplayMode(2);
    p.Click("Elevations");
    EXPECT_EQ(p.tree->GetSelection().GetCaret()->node->GetImageFile(false), elevations);
    EXPECT_EQ(p.Status(),
              "Preview of " + elevations + " is " + std::to_string(fs::file_size(preview)) + " bytes.");
    // Back to the earlier display mode, so that the checks below do not depend on previews.
    p.view->SetDisplayMode(1);

    // A folder has no file to tell of, and nothing is said while several sheets are being chosen.
    p.frame->GetStatusBarActive().SetPaneText(0, "");
    // The pane was emptied just before, so a text found now could only come from this click.
    p.Click("Architectural");
    EXPECT_EQ(p.Status(), "");
    p.Click("Cover Sheet");
    // The click on the cover alone wrote its own message, which has to go before the Ctrl+click is
    // judged.
    p.frame->GetStatusBarActive().SetPaneText(0, "");
    p.Click("Foundation", Qt::ControlModifier);
    EXPECT_EQ(p.Status(), "");
}

TEST(PageTreeWork, ADragShowsOnePageOrSeveralUnderTheArrowAndNoEntryOverTheSelection) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    const QImage one = CResourceTable::Instance().GetCursorResource(765).pixmap().toImage();
    const QImage several = CResourceTable::Instance().GetCursorResource(766).pixmap().toImage();
    ASSERT_FALSE(one.isNull());
    // If the two pictures were the same, the cursor checks below could not tell one page from
    // several.
    ASSERT_NE(one, several);
    // Starts a drag, reads the cursor over the given row and lets go where the drag began, so that
    // the outline stays as it was for the next call.
    auto cursorDuringDragOnto = [&](const std::string& from, const std::string& over) {
        const QPoint a = p.CentreOf(p.RowOf(from)), b = p.CentreOf(p.RowOf(over));
        QTest::mousePress(p.Viewport(), Qt::LeftButton, Qt::NoModifier, a);
        QTest::mouseMove(p.Viewport(), a + QPoint(0, 12));
        QTest::mouseMove(p.Viewport(), b);
        p.Settle();
        // Read while the button is still down, as the drag cursor belongs to the drag and not to
        // the row.
        const QCursor cursor = p.Viewport()->cursor();
        // Let go over the sheet itself: nothing moves.
        QTest::mouseRelease(p.Viewport(), Qt::LeftButton, Qt::NoModifier, a);
        p.Settle();
        return cursor;
    };
    const std::string before = p.Outline();
    p.Click("Cover Sheet");
    QCursor c = cursorDuringDragOnto("Cover Sheet", "Structural");
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.pixmap().toImage(), one);
    c = cursorDuringDragOnto("Cover Sheet", "Cover Sheet");
    // A sheet cannot be dropped on itself, so the pointer shows no entry although the drag goes
    // on.
    EXPECT_EQ(c.shape(), Qt::ForbiddenCursor);

    // The cover stays marked and A-201 joins it, so the same kind of drag now carries two pages.
    p.Click("Elevations", Qt::ControlModifier);
    c = cursorDuringDragOnto("Elevations", "Foundation");
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.pixmap().toImage(), several);
    // None of the three drags moved a page, which shows that letting go at the starting row is
    // harmless.
    EXPECT_EQ(p.Outline(), before);
}

TEST(PageTreeWork, TheFileMenuOffersTheOffLineCopyOfADocumentFromAServerOnly) {
    Explorer p;
    ASSERT_NE(p.doc, nullptr);
    QAction* copy = MenuItem(*p.frame, "&File", 34054);
    ASSERT_NE(copy, nullptr);
    // A search from the end that may only match at position 0, so it tests how the text begins and
    // leaves room for whatever follows the dots.
    EXPECT_EQ(copy->text().toStdString().rfind("Copy Document for Off-line Viewing...", 0), 0u);
    EXPECT_FALSE(copy->isEnabled()) << "a document on this machine has nothing to copy";
    p.doc->m_bRemote = TRUE;
    // The item is fetched again after the flag has changed, so its state is the one for a document
    // from a server.
    copy = MenuItem(*p.frame, "&File", 34054);
    EXPECT_TRUE(copy->isEnabled());
    // Chosen, it asks where the copy goes; cancelled, nothing is written.
    copy->trigger();
    p.Settle();
    // One file dialog came up. No answer was queued for it, which counts as a cancel.
    EXPECT_EQ(p.answerer.fileDialogs.size(), 1u);
    p.doc->m_bRemote = FALSE;
}

// Sheets of a PDF visited and then turned back into one page leave the History: the next page change reads
// nothing of the deleted sheets (AddressSanitizer watches), and the History lists only pages still there.
TEST(PageTreeWork, SheetsTurnedBackIntoOnePageLeaveTheHistory) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    ASSERT_NE(p.history, nullptr);
    const fs::path pdf = fs::path(p.path()).parent_path() / "specs.pdf";
    WritePdf(pdf, 4);
    CPageNode* cover = p.doc->GetDocumentModel()->GetPageByIndex(1);
    CPageNode* external = nullptr;
    cover->InsertNewPage(external, kExternalDocumentKind, "Specifications", kInsertAfter);
    external->SetImageFile("specs.pdf", false);
    p.doc->RebuildPageTree();
    p.Settle();
    p.Click("Specifications");
    p.tree->OnCommand(34252);  // Convert to View in Zembrix: four sheets
    // Two of the four sheets are visited and then left for another page, so both are in the
    // History when they are deleted.
    p.DoubleClick("Specifications Pg.   2");
    p.DoubleClick("Specifications Pg.   3");
    p.DoubleClick("Floor Plan");
    auto rows = [&] {
        std::vector<std::string> shown;
        for (int i = 0; i < p.history->count(); ++i)
            shown.push_back(p.history->item(i)->text().toStdString());
        return shown;
    };
    auto listsASheet = [&] {
        for (const std::string& row : rows())
            if (row.find("Specifications Pg.") != std::string::npos) return true;
        return false;
    };
    // Without this the later check that no sheet is listed would prove nothing.
    ASSERT_TRUE(listsASheet());

    p.Click("Specifications Pg.   2");
    p.tree->OnCommand(34253);  // Convert to View in Adobe: the sheets are deleted
    // The text is common to all four sheets, so one lookup shows that none of them is left.
    ASSERT_FALSE(p.RowOf("Specifications Pg.").isValid());
    // Two page changes after the delete, so the History is brought up to date twice with the
    // deleted sheets behind it.
    p.DoubleClick("Cover Sheet");
    p.DoubleClick("Elevations");
    EXPECT_FALSE(listsASheet());
    // An empty list would let the loop below pass without checking a single row.
    EXPECT_FALSE(rows().empty());
    for (const std::string& row : rows())
        EXPECT_TRUE(p.RowOf(row).isValid()) << row << " is not in the document";
    // Eight steps are more than the six entries the list can hold, so the walk reaches its end and
    // tries to go beyond.
    for (int i = 0; i < 8; ++i) {
        p.history->GoBack();
        p.Settle();
        EXPECT_EQ(p.Current().find("Specifications Pg."), std::string::npos);
    }
}

// Every way pages leave the document (or leave their place) keeps the History to pages that are still there:
// the pages visited before the change are read and walked again after it without touching a deleted page
// (AddressSanitizer watches), and each row the History shows is a row of the Explorer.
TEST(PageTreeWork, TheHistoryKeepsOnlyPagesStillInTheDocumentAfterEveryRemoval) {
    struct Case {
        const char* what;
        std::function<void(Explorer&)> act;
        const char* gone;  // a title no row of the History may show afterwards, or null
    };
    // Makes a new image for the cases that need one by copying a sample sheet with tiffcp. It is
    // placed above the document's folder, so it does not mix with the document's own images, and
    // its path is returned.
    const auto scan = [](Explorer& p, const char* name) {
        const fs::path out = fs::path(p.path()).parent_path().parent_path() / (std::string(name) + ".tif");
        const std::string command = "tiffcp -c g4 '" +
                                    (fs::path(p.path()).parent_path() / "Sample_A-101.tif").string() + "' '" +
                                    out.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    };
    // Each case first selects its page and queues the answers, then gives the command, because the
    // questions come up while the command runs.
    const Case cases[] = {
        {"Remove Pages",
         [](Explorer& p) {
             p.Click("Elevations");
             p.answerer.QueueMessageAnswer(IDYES);
             p.tree->OnCommand(32774);
         },
         "Elevations"},
        {"Cut",
         [](Explorer& p) {
             p.Click("Elevations");
             p.tree->OnCommand(34228);
         },
         "Elevations"},
        {"Retire",
         [](Explorer& p) {
             WriteProfileInt("ZemMessage", "Replace / Retire", 1);
             p.Click("Elevations");
             p.tree->OnCommand(34209);
         },
         nullptr},
        {"Replace",
         [&scan](Explorer& p) {
             WriteProfileInt("ZemMessage", "Replace / Retire", 1);
             p.answerer.QueueFileAnswer(scan(p, "A-201 rev B").c_str());
             p.Click("Elevations");
             p.tree->OnCommand(34202);
         },
         nullptr},
        {"Undo of an insert",
         [&scan](Explorer& p) {
             p.Click("Cover Sheet");
             p.answerer.QueueFileSelection({CString(scan(p, "N-101").c_str())});
             p.tree->OnCommand(32773);
             // The inserted page is visited and left again, so the History holds it when the undo
             // takes it out.
             p.DoubleClick("N-101");
             p.DoubleClick("Cover Sheet");
             // The page jumps are undo steps of their own: Ctrl+Z goes back through them to the insert.
             for (int i = 0; i < 6 && p.RowOf("N-101").isValid(); ++i) p.Key(Qt::Key_Z, Qt::ControlModifier);
             EXPECT_FALSE(p.RowOf("N-101").isValid()) << "the undo took the page out";
         },
         "N-101"},
    };
    // Each case gets a program and document of its own, so a removal in one cannot affect the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Explorer p;
        ASSERT_NE(p.history, nullptr);
        // Elevations, the sheet that most cases act on, is visited on the way and left again, so
        // it is in the History before the change.
        for (const char* title : {"Floor Plan", "Elevations", "Foundation Plan", "Cover Sheet"})
            p.DoubleClick(title);
        c.act(p);
        p.Settle();
        // The History is updated by page changes, so two of them follow the removal before the
        // rows are read.
        p.DoubleClick("Floor Plan");
        p.DoubleClick("Foundation Plan");
        ASSERT_GT(p.history->count(), 0);
        for (int i = 0; i < p.history->count(); ++i) {
            const std::string row = p.history->item(i)->text().toStdString();
            EXPECT_TRUE(p.RowOf(row).isValid()) << row << " is not in the document";
            // Null for the two cases where a page with the old title may rightly remain: a retired
            // sheet keeps it as the beginning of its new one.
            if (c.gone) {
                EXPECT_EQ(row.find(c.gone), std::string::npos) << row;
            }
        }
        // Walks back further than the list is long, so that every remembered page is really
        // visited and not only listed.
        for (int i = 0; i < 8; ++i) {
            p.history->GoBack();
            p.Settle();
            if (c.gone) {
                EXPECT_EQ(p.Current().find(c.gone), std::string::npos);
            }
        }
    }
}

// Renaming a run of sheets, a replace in every title and a page-list import are each one undo step: Ctrl+Z
// gives every title back, the saved file included, and Ctrl+Y does it again.
TEST(PageTreeWork, RenamingReplacingAndImportingTitlesAreEachOneUndoStep) {
    // Each action changes titles through a different command; the loop below then asks the same of
    // all of them.
    struct Case {
        const char* what;
        std::function<void(Explorer&)> act;
    };
    const Case cases[] = {
        {"a rename run",
         [](Explorer& p) {
             p.Click("Floor Plan");
             p.Click("Elevations", Qt::ControlModifier);
             p.tree->OnCommand(33966);
             p.Settle();
             // Enter after the first title opens the edit box of the second sheet, so the box is
             // looked up again each time round.
             for (const char* title : {"A101 Ground", "A201 North"}) {
                 auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                 ASSERT_NE(editor, nullptr);
                 editor->selectAll();
                 QTest::keyClicks(editor, title);
                 QTest::keyClick(editor, Qt::Key_Return);
                 p.Settle();
             }
         }},
        {"a replace in every title",
         [](Explorer& p) {
             p.answerer.AnswerDialog(CPageSearchReplaceDlg::IDD, [](CDialog& d) {
                 d.SetDlgItemText(CPageSearchReplaceDlg::kFind, "Plan");
                 d.SetDlgItemText(CPageSearchReplaceDlg::kReplace, "Layout");
                 d.CheckDlgButton(CPageSearchReplaceDlg::kAllPages, 1);
                 return IDOK;
             });
             p.Click("Cover Sheet");
             p.tree->OnCommand(34073);
         }},
        {"a page-list import",
         [](Explorer& p) {
             const fs::path list = fs::path(p.path()).parent_path() / "titles.txt";
             // Three titles for a document of six pages, so the import changes only some of them
             // and the undo has to leave the others alone.
             zem::testing::WriteFile(
                 list, "PAGELIST\r\na.tif Title One\r\nb.tif Title Two\r\nc.tif Title Three\r\n");
             p.tree->OnSelectAll();
             p.answerer.QueueFileAnswer(list.c_str());
             p.tree->OnCommand(34008);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Explorer p;
        ASSERT_NE(p.tree, nullptr);
        const std::string before = TitlesOf(p.doc);
        c.act(p);
        const std::string after = TitlesOf(p.doc);
        // An action that changed nothing would make the undo check below pass by itself.
        ASSERT_NE(after, before);
        // All three commands give their step the same name, so the menu text does not depend on
        // how the titles were changed.
        EXPECT_EQ(p.tree->CommandText(57643).toStdString(), "Undo Rename Pages\tCtrl+Z");
        p.Key(Qt::Key_Z, Qt::ControlModifier);
        // One Ctrl+Z must be enough, even for the run in which two titles were entered one after
        // the other.
        EXPECT_EQ(TitlesOf(p.doc), before);
        ASSERT_TRUE(p.doc->OnFileSave());
        // Read into a separate model, so that the titles come from the file and not from the open
        // document.
        CDocumentModel saved;
        ASSERT_EQ(saved.Load(p.path().c_str(), "", 0), ZV_OK);
        std::string savedTitles;
        for (CPageIterator it(&saved); CPageNode* page = it.Current(); it.Next())
            savedTitles += page->GetTitle() + "|";
        EXPECT_EQ(savedTitles, before);
        EXPECT_EQ(p.tree->CommandText(57644).toStdString(), "Redo Rename Pages\tCtrl+Y");
        p.Key(Qt::Key_Y, Qt::ControlModifier);
        // Saving in between did not drop the undone step: Ctrl+Y still brings every new title
        // back.
        EXPECT_EQ(TitlesOf(p.doc), after);
    }
}

// A click in a folder's check box bookmarks the folder and every page below it; a second click clears them.
TEST(PageTreeWork, AFoldersCheckBoxBookmarksThePagesBelowIt) {
    Explorer p;
    ASSERT_NE(p.tree, nullptr);
    p.tree->ShowCheckBoxes(1);
    p.Settle();
    ASSERT_TRUE(p.tree->AreCheckBoxesShown());
    QTreeView* control = p.tree->GetTreeControl();
    // Asks the control's style where it draws the check box of the row and clicks in the middle of
    // it, so the test does not depend on a fixed offset.
    auto clickBox = [&](const std::string& row) {
        QStyleOptionViewItem option;
        option.initFrom(control);
        option.rect = control->visualRect(p.RowOf(row));
        // Tells the style that the row has a check box; without this flag it would not set aside a
        // place for one.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            control->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, control);
        // The row's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the control around it.
        QTest::mouseClick(control->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        p.Settle();
    };
    auto checked = [&](const std::string& row) {
        return p.RowOf(row).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    clickBox("Architectural");
    for (const char* row : {"Architectural", "Floor Plan", "Elevations"}) EXPECT_TRUE(checked(row)) << row;
    // The other folder's sheet and the cover stay clear, so the mark goes down from the clicked
    // folder and not sideways or up.
    EXPECT_FALSE(checked("Foundation Plan"));
    EXPECT_FALSE(checked("Cover Sheet"));
    // Looks at the page's own data as well, to show that the document holds the bookmark and not
    // only the row.
    EXPECT_EQ(AppData(p.doc->GetDocumentModel()->FindPageByTitle("A-201 Elevations"))->bookmarked, 1);
    clickBox("Architectural");
    for (const char* row : {"Architectural", "Floor Plan", "Elevations"}) EXPECT_FALSE(checked(row)) << row;
}
