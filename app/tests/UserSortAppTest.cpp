// User Sort from the Document Explorer's context menu on the sample document: the default list is offered,
// an item is dragged to a new place with the mouse, "Save and Sort" writes "UserSort.txt" and regroups the
// document in one undo step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "app/tests/SampleProgram.h"
#include "formats/TextHelpers.h"
#include "pages/UserSort.h"
#include "pages/UserSortDlg.h"

namespace {

QTreeWidgetItem* Find(QTreeWidgetItem* from, const QString& text) {
    if (from->text(0) == text) return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QTreeWidgetItem* hit = Find(from->child(i), text)) return hit;
    return nullptr;
}

// Drags one item of the list onto another with the mouse.
void Drag(CUserSortDlg& d, QTreeWidgetItem* from, QTreeWidgetItem* onto, Qt::KeyboardModifiers keys = {}) {
    CSortTreeCtrl* tree = d.GetTree();
    tree->scrollToItem(from);
    const QPoint a = tree->visualItemRect(from).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, a);
    QTest::mouseMove(tree->viewport(), a + QPoint(0, 15));
    tree->scrollToItem(onto);
    const QPoint b = tree->visualItemRect(onto).center();
    QTest::mouseMove(tree->viewport(), b);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, keys, b);
}

}  // namespace

TEST(UserSortApp, ADraggedItemIsSavedAndTheDocumentRegroupsInOneUndoStep) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    // A sheet at the top that the list will put among the architectural ones.
    CPageNode* added = nullptr;
    p.doc->GetDocumentModel()->GetRoot()->InsertNewPage(added, kPageKind, "A-301 Details", kInsertFirstChild);
    p.doc->RebuildPageTree();
    p.Settle();
    const std::string before = short_outline::Outline(p.doc->GetDocumentModel()->GetRoot());
    ASSERT_EQ(before, "A-301 G-001 Archi(A-101 A-201) Struc(S-101)");

    p.answerer.QueueMessageAnswer(IDYES);  // load the default list
    p.answerer.AnswerDialog(CUserSortDlg::IDD, [&](CDialog& dialog) -> int {
        auto& d = static_cast<CUserSortDlg&>(dialog);
        d.GetDlgItemAs<QCheckBox>(CUserSortDlg::kEnableChanges)->click();
        EXPECT_EQ(d.GetDlgItemText(CUserSortDlg::kSortNow).str(), "Save and Sort");
        QTreeWidgetItem* s = Find(d.GetRoot(), "S");
        QTreeWidgetItem* archi = Find(d.GetRoot(), "Architectural");
        if (!s || !archi) {
            ADD_FAILURE() << "the default list";
            return IDCANCEL;
        }
        // ">>S" with its exclusions onto the Architectural folder: its first sub-item.
        Drag(d, s, archi);
        EXPECT_EQ(s->parent(), archi);
        EXPECT_EQ(archi->indexOfChild(s), 0);
        EXPECT_EQ(s->childCount(), 3);
        EXPECT_EQ(s->child(0)->text(0), "Solicitation");  // the sub-items keep their order
        // Onto an exclusion, or Ctrl onto the root: refused.
        const int beeps = p.answerer.beeps;
        Drag(d, Find(d.GetRoot(), "Mechanical"), s->child(1));
        Drag(d, Find(d.GetRoot(), "Mechanical"), d.GetRoot(), Qt::ControlModifier);
        EXPECT_EQ(p.answerer.beeps, beeps + 2);
        EXPECT_EQ(Find(d.GetRoot(), "Mechanical")->parent()->text(0), "Main Menu");
        QTest::mouseClick(d.GetDlgItem(CUserSortDlg::kSortNow), Qt::LeftButton);
        return IDOK;
    });
    ASSERT_TRUE(p.ChooseFromContextMenu("G-001", 34153));

    // The list as saved.
    const std::vector<std::string> saved = ReadUserSortList(UserSortListPath());
    ASSERT_EQ(saved.size(), 33u);
    EXPECT_EQ(saved[12], ">Architectural");
    EXPECT_EQ(saved[13], ">>S");
    EXPECT_EQ(saved[14], ">>>!$#Solicitation");
    EXPECT_EQ(saved[17], ">>A");
    EXPECT_EQ(saved[18], ">Structural");
    EXPECT_EQ(ReadIniString("User Sort List", "Count", "", UserSortListPath().c_str()), "33");

    // ">>S" now comes before ">Structural": below Architectural it gathers every title starting with S, the
    // Structural folder too (which loses its page to it, the list rebuilding the whole tree).
    EXPECT_EQ(short_outline::Outline(p.doc->GetDocumentModel()->GetRoot()),
              "G-001 Archi(Struc S-101 A-301 A-101 A-201)");
    EXPECT_TRUE(p.doc->IsModified());
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(short_outline::Outline(p.doc->GetDocumentModel()->GetRoot()), before);
}
