// Reshaping the Document Explorer on the sample document in the program's own frame, through its keys and
// context menu: removing sheets with the questions answered, cut and paste into a second open document,
// retiring a sheet, sorting with the Sort Pages dialog. Each ends with the saved documents read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/SampleProgram.h"
#include "foundation/ErrorCodes.h"
#include "markup/CompareDlg.h"
#include "model/document/TW2DocRetire.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "pages/SortPagesDlg.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// Joins the titles of the node's children with " | " and puts each child's own children in
// parentheses by calling itself. The node's own title is left out, so the project title never
// shows in a whole-document outline. A folder with one sheet reads "Structural (S-101 Foundation
// Plan)".
std::string Outline(const CPageNode* node) {
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " | ";
        out += child->GetTitle();
        // A child without children gets no parentheses, so an emptied folder would read like a
        // plain sheet.
        if (child->GetChildCount()) out += " (" + Outline(child.get()) + ")";
    }
    return out;
}

// Loads the saved file into a model of its own, apart from the open document, so the checks see
// what was written to disk and not what the program holds in memory.
struct Saved {
    CDocumentModel model;
    // Must stay declared after model: members are initialised in the order of declaration, and the
    // constructor fills this one by calling model.Load.
    bool ok;
    explicit Saved(const std::string& path) : ok(model.Load(path.c_str(), "", 0) == ZV_OK) {}
    // The :: is needed because this member hides the free function of the same name. A file that
    // failed to load gives "unreadable", which makes the comparison fail with a clear text.
    std::string Outline() const { return ok ? ::Outline(model.GetRoot()) : "unreadable"; }
    // The page belongs to this object's model, so the pointer may not be used after the Saved
    // object has gone.
    CPageNode* Page(const std::string& title) const { return model.FindPageByTitle(title); }
};

// Counts the entities with a type from 10 to 13 over all layers of the page. Items for which
// GetLayerAt gives null are passed over, and a null page counts as 0.
int Hotspots(const CPageNode* page) {
    int n = 0;
    for (int i = 0; page && i < page->GetItemCount(); ++i)
        if (const CLayer* layer = page->GetLayerAt(i))
            for (const auto& e : layer->GetEntities()) n += e->GetType() >= 10 && e->GetType() <= 13;
    return n;
}

// Adds to the sample program what these tests share. Path and Key work through the doc and tree
// pointers, so after a switch of documents they act on the one Activate was last called with.
struct Reshaping : SampleProgram {
    std::string Path() const { return doc->GetPathName().str(); }
    // The rows the Explorer shows, top to bottom.
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows;
        for (const QModelIndex& i : Rows()) rows.push_back(i.data().toString().toStdString());
        return rows;
    }
    // Part of a row's text is enough: "Floor Plan" finds the row "2.1. A-101 Floor Plan", whatever
    // its number is at the moment.
    bool Shows(const std::string& text) const { return RowOf(text).isValid(); }
    void Key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::keyClick(tree->GetTreeControl(), Qt::Key(key), keys);
        Settle();
    }
    // Brings the document's window to the front and then points doc and tree at it. Without the
    // last two assignments the keys and the path would still go to the document that was active
    // before.
    void Activate(CTW2Doc1* d) {
        frame->MDIClient()->setActiveSubWindow(d->GetFirstView()->GetParentFrame());
        Settle();
        doc = d;
        tree = dynamic_cast<CTreeViewPages*>(d->GetPageTreeView());
        Settle();
    }
};

}  // namespace

TEST(PageTreeReshape, DeleteRemovesTheSheetAndItsIncomingHotspotAndTwoUndosBringThemBack) {
    Reshaping p;
    ASSERT_NE(p.tree, nullptr);
    ASSERT_TRUE(p.Shows("Floor Plan"));
    CPageNode* cover = p.doc->GetDocumentModel()->FindPageByTitle("G-001 Cover Sheet");
    // The starting count, which the checks after the delete and after each undo are measured
    // against.
    ASSERT_EQ(Hotspots(cover), 1) << "the cover's index line jumps to the floor plan";

    // The answers are queued before the key is pressed because both questions come up while the
    // delete is running. They are used in the order queued: first the page, then the hotspots.
    p.Click("Floor Plan");
    p.answerer.QueueMessageAnswer(IDYES);  // delete the page?
    p.answerer.QueueMessageAnswer(IDYES);  // and the hotspots that refer to it?
    p.Key(Qt::Key_Delete);
    // Asserted, not just expected, because the next lines index both messages.
    ASSERT_EQ(p.answerer.messages.size(), 2u);
    EXPECT_EQ(p.answerer.messages[0].caption, "Delete page?");
    EXPECT_NE(p.answerer.messages[0].text.Find("A-101 Floor Plan"), -1);
    EXPECT_EQ(p.answerer.messages[1].caption, "Confirm Delete");
    EXPECT_FALSE(p.Shows("Floor Plan"));
    EXPECT_TRUE(p.Shows("Elevations"));
    ASSERT_TRUE(p.doc->OnFileSave());
    {
        // The braces end this model before the document is saved again, and free the name for the
        // second reading below.
        Saved saved(p.Path());
        EXPECT_EQ(
            saved.Outline(),
            "G-001 Cover Sheet | Architectural (A-201 Elevations) | Structural (S-101 Foundation Plan)");
        EXPECT_EQ(Hotspots(saved.Page("G-001 Cover Sheet")), 0);
    }

    // The first Ctrl+Z brings the sheet back, the second the cover's hotspot.
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_TRUE(p.Shows("Floor Plan"));
    // The sheet is back but the cover still has no hotspot: the delete left two undo steps, and
    // the removal of the page is the first to be undone.
    EXPECT_EQ(Hotspots(cover), 0);
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    ASSERT_TRUE(p.doc->OnFileSave());
    Saved saved(p.Path());
    EXPECT_EQ(saved.Outline(),
              "G-001 Cover Sheet | Architectural (A-101 Floor Plan | A-201 Elevations) | "
              "Structural (S-101 Foundation Plan)");
    CPageNode* savedCover = saved.Page("G-001 Cover Sheet");
    // Asserted because front() below needs at least one entity.
    ASSERT_EQ(Hotspots(savedCover), 1);
    auto* action = static_cast<CActionBlock*>(
        savedCover->GetHotspotsLayer()->GetEntities().front()->GetBlock(kActionBlock));
    // The action stores its target as a page id. Comparing it with the id of the restored sheet in
    // the same file proves that the link leads there again, not only that some hotspot came back.
    EXPECT_EQ(action->GetActionValue(), static_cast<int>(saved.Page("A-101 Floor Plan")->PeekId()));
}

TEST(PageTreeReshape, AFolderCutFromOneDocumentIsPastedIntoAnotherAndBothSaveIt) {
    Reshaping p;
    ASSERT_NE(p.tree, nullptr);
    CTW2Doc1* first = p.doc;
    const fs::path otherPath = zem::testing::TestEnvironment::Root() / "other" / "Other.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(otherPath.string(), {20}, error)) << error;
    auto* second = dynamic_cast<CTW2Doc1*>(p.app.OpenDocumentFile(otherPath.string().c_str()));
    ASSERT_NE(second, nullptr);
    p.Settle();

    // Opening the second document gave the program another window, so the first is made active
    // again before anything is cut from it.
    p.Activate(first);
    ASSERT_TRUE(p.ChooseFromContextMenu("Structural", 34228));  // Cut
    EXPECT_FALSE(p.Shows("Structural"));
    EXPECT_FALSE(p.Shows("Foundation Plan"));

    p.Activate(second);
    p.Click("Cover Sheet");
    ASSERT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34229));  // Paste, after the caret
    // Seven rows of the sample, counting the project row, plus the pasted folder and its one
    // sheet: 7 + 2 = 9.
    EXPECT_EQ(p.Shown().size(), 9u);
    ASSERT_TRUE(second->OnFileSave());
    ASSERT_TRUE(first->OnFileSave());

    Saved target(otherPath.string());
    EXPECT_EQ(target.Outline(),
              "G-001 Cover Sheet | Structural (S-101 Foundation Plan) | Architectural (A-101 "
              "Floor Plan | A-201 Elevations) | Structural (S-101 Foundation Plan)");
    // The pasted sheet names the first document's image file, from the second document's folder.
    const CPageNode* pasted =
        target.model.GetRoot()->GetChildPages().front()->GetNextSibling()->GetChildPages().front().get();
    // The sheet was reached by position (cover, next sibling, first child) because its title now
    // occurs twice in this document and a search by title could not tell the two apart.
    const std::string reference = pasted->GetImageFile(true);
    EXPECT_NE(reference.find("Sample_"), std::string::npos) << reference;
    // The reference is resolved from the second document's folder; a name carried over unchanged
    // from the first would not be found there.
    EXPECT_TRUE(fs::exists(otherPath.parent_path() / reference)) << reference;
    Saved source(first->GetPathName().str());
    EXPECT_EQ(source.Outline(), "G-001 Cover Sheet | Architectural (A-101 Floor Plan | A-201 Elevations)");

    // The paste emptied the clipboard: the menu offers no second one.
    p.Activate(second);
    EXPECT_FALSE(p.ChooseFromContextMenu("Cover Sheet", 34229));
}

TEST(PageTreeReshape, RetirePageMovesTheFileIntoADatedFolderAndSavesTheDocument) {
    Reshaping p;
    ASSERT_NE(p.tree, nullptr);
    // With the zone set to UTC and the time built by timegm, the stamp reads the same on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm t{};
    // Years count from 1900 and months from 0, so 124 and 2 stand for March 2024; the whole is
    // 2024-03-05 14:07:09.
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9;
    const std::time_t when = timegm(&t);
    SetRetireClock([when] { return when; });
    const fs::path folder = fs::path(p.Path()).parent_path();
    CPageNode* elevations = p.doc->GetDocumentModel()->FindPageByTitle("A-201 Elevations");
    // Kept as a copy, since retiring changes the file name stored in the page.
    const std::string file = elevations->GetImageFile(false);
    ASSERT_TRUE(fs::exists(folder / file));

    // The warning about saving, answered Yes in the program's message dialog.
    p.answerer.AnswerDialog(793, [](CDialog&) { return IDOK; });
    p.Click("Elevations");
    ASSERT_TRUE(p.ChooseFromContextMenu("Elevations", 34209));
    // Takes the fixed time away again, so that nothing run later in this process gets it.
    SetRetireClock({});
    EXPECT_TRUE(p.Shows("Retired Pages"));
    EXPECT_TRUE(p.Shows("A-201 Elevations Retired 2024-03-05 14:07:09"));
    EXPECT_FALSE(p.doc->IsModified()) << "saved";

    Saved saved(p.Path());
    EXPECT_EQ(saved.Outline(),
              "G-001 Cover Sheet | Architectural (A-101 Floor Plan) | Structural (S-101 Foundation "
              "Plan) | Retired Pages (A-201 Elevations Retired 2024-03-05 14:07:09)");
    const CPageNode* retired = saved.Page("A-201 Elevations Retired 2024-03-05 14:07:09");
    ASSERT_NE(retired, nullptr);
    // The folder carries the same time as the title, but with "_" for the space and "-" for the
    // colons.
    EXPECT_EQ(retired->GetImageFile(false), "Retired_2024-03-05_14-07-09/" + file);
    // Together with the next check this shows that the file was moved, not copied.
    EXPECT_FALSE(fs::exists(folder / file));
    EXPECT_TRUE(fs::is_regular_file(folder / "Retired_2024-03-05_14-07-09" / file));
}

TEST(PageTreeReshape, SortWithTheDialogOrdersTheSheetsAndCtrlZTakesItBack) {
    Reshaping p;
    ASSERT_NE(p.tree, nullptr);
    const std::vector<std::string> before = p.Shown();
    // Set up before the menu command, as the dialog is answered while the command runs. Both sides
    // of each choice are set, so exactly one of each pair is checked.
    p.answerer.AnswerDialog(CSortPagesDlg::IDD, [](CDialog& d) {
        d.CheckDlgButton(CSortPagesDlg::kSortAll, BST_CHECKED);
        d.CheckDlgButton(CSortPagesDlg::kSortSelected, BST_UNCHECKED);
        d.CheckDlgButton(CSortPagesDlg::kAscending, BST_UNCHECKED);
        d.CheckDlgButton(CSortPagesDlg::kDescending, BST_CHECKED);
        d.CheckDlgButton(CSortPagesDlg::kSaveQuickSort, BST_CHECKED);
        return IDOK;
    });
    p.Click("Cover Sheet");
    ASSERT_TRUE(p.ChooseFromContextMenu("Cover Sheet", 34115));
    ASSERT_EQ(p.answerer.dialogs.back(), CSortPagesDlg::IDD);
    const std::vector<std::string> sorted = p.Shown();
    // Guards the fixed indexes below. Row 0 is the project; the rest run Structural, S-101, cover,
    // Architectural, A-201, A-101.
    ASSERT_EQ(sorted.size(), before.size());
    // Descending by title, within each folder too; numbered again by folder.
    EXPECT_NE(sorted[1].find("Structural"), std::string::npos) << sorted[1];
    EXPECT_NE(sorted[3].find("G-001 Cover Sheet"), std::string::npos) << sorted[3];
    EXPECT_NE(sorted[4].find("Architectural"), std::string::npos) << sorted[4];
    EXPECT_NE(sorted[5].find("A-201 Elevations"), std::string::npos) << sorted[5];
    // Structural was number 3 before the sort, so the prefix shows that the numbers follow the new
    // order.
    EXPECT_EQ(sorted[1].substr(0, 3), "1. ");
    EXPECT_EQ(GetProfileInt("Quick Sort", "Direction", 0), 1) << "kept as the Quick Sort choice";
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(Saved(p.Path()).Outline(),
              "Structural (S-101 Foundation Plan) | G-001 Cover Sheet | Architectural "
              "(A-201 Elevations | A-101 Floor Plan)");

    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    EXPECT_EQ(p.Shown(), before);
    // Puts back the setting that the dialog stored, which Ctrl+Z does not touch.
    WriteProfileInt("Quick Sort", "Direction", 0);

    // Compare on two marked sheets opens the Compare dialog on them; one sheet that no other title contains
    // has nothing to be compared with.
    p.Click("Cover Sheet");
    p.Click("Elevations", Qt::ControlModifier);
    ASSERT_TRUE(p.ChooseFromContextMenu("Elevations", 34203));
    // Must hold before the dialog is used in the lines below.
    ASSERT_NE(p.tree->GetCompareDlg(), nullptr);
    EXPECT_EQ(p.tree->GetCompareDlg()->GetPageA()->GetTitle(), "G-001 Cover Sheet");
    EXPECT_EQ(p.tree->GetCompareDlg()->GetPageB()->GetTitle(), "A-201 Elevations");
    p.tree->GetCompareDlg()->ClickButton(IDCANCEL);
    p.Click("Floor Plan");
    ASSERT_TRUE(p.ChooseFromContextMenu("Floor Plan", 34203));
    EXPECT_EQ(p.answerer.messages.back().text, "Comparison page not specified!");
}

TEST(PageTreeReshape, CtrlAltCCopiesASheetThatPasteOntoAFolderPutsFirstInside) {
    Reshaping p;
    ASSERT_NE(p.tree, nullptr);
    p.Click("Cover Sheet");
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    p.Settle();
    EXPECT_TRUE(p.Shows("Cover Sheet")) << "a copy leaves the sheet where it is";
    // Pasting on a folder puts the copy inside it as the first page, while pasting on a sheet, as
    // in the test with two documents, puts it after that sheet.
    ASSERT_TRUE(p.ChooseFromContextMenu("Structural", 34229));
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(Saved(p.Path()).Outline(),
              "G-001 Cover Sheet | Architectural (A-101 Floor Plan | A-201 Elevations) | "
              "Structural (G-001 Cover Sheet | S-101 Foundation Plan)");
    // One Ctrl+Z takes the pasted copy away again.
    QTest::keyClick(p.tree->GetTreeControl(), Qt::Key_Z, Qt::ControlModifier);
    p.Settle();
    ASSERT_TRUE(p.doc->OnFileSave());
    EXPECT_EQ(Saved(p.Path()).Outline(),
              "G-001 Cover Sheet | Architectural (A-101 Floor Plan | A-201 Elevations) | "
              "Structural (S-101 Foundation Plan)");
}
