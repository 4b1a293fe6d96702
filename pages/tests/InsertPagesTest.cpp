// The insert commands of the Document Explorer on documents the tests build, with every question answered by
// the test: where the pages go, the kinds files become, PDF conversions, URL escapes in file names, files
// another page uses, how a new document gets its location, and folders from the kept list.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/tests/DocSaveTestSupport.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/InsertDialogs.h"
#include "pages/SmallDialogs.h"
#include "pages/TreeViewPages.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

namespace {

// The folder is created first, so tests can name files in folders that do not exist yet, such as
// tree/Civil.
void WriteTiff(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    WriteG4Tiff(path, pages);
}

void WritePdf(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    // The painter is declared after the writer and is therefore destroyed first. That ends the
    // painting while the writer still exists, and the PDF is complete on disk when the function
    // returns.
    QPdfWriter writer(QString::fromStdString(path.string()));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer already has its first page when painting begins, so a new one is started
        // before each later sheet. Two pages take one call; calling it for i = 0 too would leave a
        // blank sheet in front.
        if (i) writer.newPage();
        painter.drawText(100, 100, QString("Sheet %1").arg(i + 1));
    }
}

using zem::testing::ReadFile;
using zem::testing::WriteFile;

// The pages as "title/kind", children in parentheses.
std::string Outline(const CPageNode* node) {
    // The node passed in is left out and its children are written in order, separated by one
    // blank. The document of the fixture gives "Cover/0 Plans/1(A101/0)": Plans has a child, so
    // the recursion adds the parentheses, while Cover has none and gets no empty pair.
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " ";
        out += child->GetTitle() + "/" + std::to_string(child->GetKind());
        if (child->GetChildCount()) out += "(" + Outline(child.get()) + ")";
    }
    return out;
}

// Gives each test a document with its tree in `home`, source files to insert in `away`, and an
// answerer that stands in for the user. A test places the caret, queues the answers, runs a
// command of the tree and compares the outline. The document holds a plain pointer to the tree and
// the tree is built on the document, so both have to be taken down in a fixed order.
class InsertPagesTest : public ::testing::Test {
protected:
    fs::path dir = zem::testing::TestEnvironment::TempFolder() / "insertpages";
    fs::path home = dir / "job";
    fs::path away = dir / "away";
    CTestAnswerer answerer;
    // Declared after the answerer because it refers to it; members are destroyed in reverse order,
    // so the scope ends while the answerer still exists.
    CScopedAnswerer scope{answerer};
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CTreeViewPages> tree;

    // A saved document in `home`: Cover (A100.tif), the folder Plans holding A101 (A101.tif).
    void SetUp() override {
        RegisterPageDataFactories();
        // The folder has the same name for every test in the class. Files left by an earlier one
        // would count as names in use and change the questions and names expected here.
        fs::remove_all(dir);
        doc = std::make_unique<CTW2Doc1>();
        CPageNode* root = doc->GetDocumentModel()->CreateRoot();
        doc->ClearEngineState();
        CPageNode* at = nullptr;
        root->InsertNewPage(at, kPageKind, "Cover", kInsertLastChild)->SetImageFile("A100.tif", false);
        CPageNode* plans = root->InsertNewPage(at, kFolderKind, "Plans", kInsertLastChild);
        plans->InsertNewPage(at, kPageKind, "A101", kInsertLastChild)->SetImageFile("A101.tif", false);
        WriteTiff(home / "A100.tif", 1);
        WriteTiff(home / "A101.tif", 1);
        // The image files exist by now, but the document itself is not written to disk; it is
        // merely given the path of a saved one.
        Saved((home / "job.zemFR").string());
        MakeTree();
    }
    // Gives the document a path without saving it. The path is kept in the document's own field,
    // through SetPathName and in the document model, and the three have to agree.
    void Saved(const std::string& path) {
        doc->m_strPath = path.c_str();
        doc->SetPathName(path.c_str(), false);
        doc->GetDocumentModel()->SetPath(path);
    }
    // An empty document that was never saved, with its tree, in place of the saved one.
    void StartNeverSaved() {
        // The order matters: the document first lets go of its pointer to the tree, then the tree
        // goes, and last the document the tree was built on. Replacing the document first would
        // leave the tree with a pointer to a destroyed object.
        doc->m_pPageTree = nullptr;
        tree.reset();
        doc = std::make_unique<CTW2Doc1>();
        doc->GetDocumentModel()->CreateRoot();
        doc->ClearEngineState();
        MakeTree();
    }
    // The tree as the document's own pane, filled from it.
    void MakeTree() {
        // The assignment on the next line destroys the old tree, so the document's pointer to it
        // is cleared beforehand.
        if (doc) doc->m_pPageTree = nullptr;
        tree = std::make_unique<CTreeViewPages>(doc.get());
        // The document has to know its tree before the rebuild, which goes through the document to
        // fill it.
        doc->m_pPageTree = tree.get();
        doc->RebuildPageTree();
    }
    void TearDown() override {
        // Same order as in StartNeverSaved. Left to the members' own destruction, the tree would
        // go while the document still pointed to it.
        if (doc) doc->m_pPageTree = nullptr;
        tree.reset();
        doc.reset();
    }
    CPageNode* Root() const { return doc->GetDocumentModel()->GetRoot(); }
    // The leading colons are needed because this member hides the free function of the same name.
    std::string Outline() const { return ::Outline(Root()); }
    // Puts the caret on the item with this title; an empty title means the root item. The loop
    // does not stop at a match, so with equal titles the last in tree order wins. The root item is
    // not found by its title. A failed assertion here ends this helper but not the test that
    // called it.
    void Caret(const std::string& title) {
        CPageTreeItem* item = nullptr;
        for (CPageTreeItem* at = tree->GetItems().Root(); at; at = CPageTreeItems::GetNextItemInOrder(at))
            if ((title.empty() && !at->parent) || (at->node && at->parent && at->node->GetTitle() == title))
                item = at;
        ASSERT_NE(item, nullptr) << title;
        tree->GetSelection().SetCaret(item);
    }
    // Turns bare names into full paths in `away`, the form a file dialog returns: "a.tif" becomes
    // the path of away/a.tif.
    std::vector<CString> Files(const std::vector<std::string>& names) {
        std::vector<CString> files;
        for (const std::string& n : names) files.push_back((away / n).c_str());
        return files;
    }
    CPageNode* Find(const std::string& title) const {
        return doc->GetDocumentModel()->FindPageByTitle(title);
    }
};

}  // namespace

// Each case runs one insert from the same starting outline, compares the result, undoes it and
// removes the copied files, so the cases do not depend on each other.
TEST_F(InsertPagesTest, PagesGoWhereTheCaretSaysAsTheKindsTheirFilesGive) {
    WriteTiff(away / "a.tif", 1);
    WriteTiff(away / "b.tif", 1);
    WriteTiff(away / "c.tif", 1);
    WriteTiff(away / "four.tif", 4);
    WriteFile(away / "spec.doc", "words");
    const std::string start = "Cover/0 Plans/1(A101/0)";
    ASSERT_EQ(Outline(), start);
    // An empty caret title is the root, where the new page becomes the first child. On Plans, IDOK
    // puts a.tif in front of A101 inside the folder and IDCANCEL puts it behind the folder. Mode 0
    // leaves the kind to the file: a TIFF gives 0, spec.doc gives 2. Mode 2 makes a.tif kind 2 as
    // well. With four.tif, mode 1 makes the first image page a folder holding the other three,
    // while mode 0 gives four siblings.
    const struct {
        const char* caret;
        int mode;
        bool noFile;
        std::vector<std::string> files;
        int question;  // the answer to INSIDE FOLDER or AFTER FOLDER, 0 when none is asked
        const char* outline;
    } cases[] = {
        {"Cover", 0, false, {"a.tif", "b.tif", "c.tif"}, 0, "Cover/0 a/0 b/0 c/0 Plans/1(A101/0)"},
        {"", 0, false, {"a.tif"}, 0, "a/0 Cover/0 Plans/1(A101/0)"},
        {"Plans", 0, false, {"a.tif"}, IDOK, "Cover/0 Plans/1(a/0 A101/0)"},
        {"Plans", 0, false, {"a.tif"}, IDCANCEL, "Cover/0 Plans/1(A101/0) a/0"},
        {"Cover", 0, false, {"spec.doc"}, 0, "Cover/0 spec/2 Plans/1(A101/0)"},
        {"Cover", 2, false, {"a.tif"}, 0, "Cover/0 a/2 Plans/1(A101/0)"},
        {"Cover", 1, true, {}, 0, "Cover/0 Folder\\nNo Image/1 Plans/1(A101/0)"},
        {"Cover",
         1,
         false,
         {"four.tif"},
         0,
         "Cover/0 four.tif Pg.   1/1(four.tif Pg.   2/0 four.tif Pg.   3/0 four.tif Pg.   4/0) "
         "Plans/1(A101/0)"},
        {"Cover",
         0,
         false,
         {"four.tif"},
         0,
         "Cover/0 four.tif Pg.   1/0 four.tif Pg.   2/0 four.tif Pg.   3/0 four.tif Pg.   4/0 "
         "Plans/1(A101/0)"},
    };
    for (const auto& c : cases) {
        Caret(c.caret);
        // With noFile set there is no file dialog, so an answer queued for it would stay behind
        // and be taken by the next case.
        if (!c.files.empty()) answerer.QueueFileSelection(Files(c.files));
        if (c.question)
            answerer.AnswerDialog(CQuestionDlg::IDD, [&c](CDialog& d) {
                EXPECT_EQ(d.GetDlgItemText(CQuestionDlg::kQuestion),
                          "Insert   INSIDE FOLDER   or   AFTER FOLDER ?");
                EXPECT_EQ(d.GetDlgItemText(IDOK), "INSIDE FOLDER");
                EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "AFTER FOLDER");
                return c.question;
            });
        // Cleared so that the count below covers this case alone. It proves that the question
        // appears for a folder and that no dialog is opened for the other carets.
        answerer.dialogs.clear();
        tree->InsertPages(c.mode, c.noFile);
        EXPECT_EQ(Outline(), c.outline) << c.caret << " " << c.mode;
        EXPECT_EQ(answerer.dialogs.size(), c.question ? 1u : 0u) << c.caret;
        // The files came into the document's folder and the pages name them there.
        for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(home / f)) << f;
        // The title holds a backslash and the letter n as two characters, not a line break.
        if (c.mode == 1 && c.noFile) {
            EXPECT_EQ(Find("Folder\\nNo Image")->GetImageFile(false), "");
        }
        // One undo step takes the whole run back.
        ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
        EXPECT_EQ(doc->GetUndoList().GetTransactionName(0), "Insert Pages");
        doc->GetUndoList().ExecuteLast();
        EXPECT_EQ(Outline(), start);
        // Both lists are emptied because undoing fills the redo list, and the next case expects
        // exactly one step in the undo list.
        doc->GetUndoList().RemoveAll();
        doc->GetRedoList().RemoveAll();
        // Several cases insert a.tif or four.tif again. A copy left in the document's folder would
        // be a name already in use there.
        for (const std::string& f : c.files) fs::remove(home / f);
    }
    // Cancel in the file dialog changes nothing.
    Caret("Cover");
    // No file selection is queued at this point, which the answerer treats as Cancel.
    tree->InsertPages(0, false);
    EXPECT_EQ(Outline(), start);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}

TEST_F(InsertPagesTest, PdfFilesBecomePagesOrExternalDocumentsAsTheConversionSays) {
    WritePdf(away / "set.pdf", 2);
    // Convert is the stored option and decides in modes 0 and 1: 0 keeps the PDF as one page of
    // kind 2, 1 makes a page of kind 4 for each sheet, and 2 puts those pages under a parent of
    // kind 5. Mode 1 with option 1 makes the first sheet the parent, with kind 8. Modes 6 and 7
    // override the option: 7 keeps the file whole despite 2, and 6 splits it despite 0.
    const struct {
        int convert;
        int mode;
        const char* outline;
    } cases[] = {
        {0, 0, "Cover/0 set/2 Plans/1(A101/0)"},
        {1, 0, "Cover/0 set.pdf Pg.   1/4 set.pdf Pg.   2/4 Plans/1(A101/0)"},
        {1, 1, "Cover/0 set.pdf Pg.   1/8(set.pdf Pg.   2/4) Plans/1(A101/0)"},
        {2, 0, "Cover/0 set/5(set.pdf Pg.   1/4 set.pdf Pg.   2/4) Plans/1(A101/0)"},
        {2, 7, "Cover/0 set/2 Plans/1(A101/0)"},                                // View in Adobe
        {0, 6, "Cover/0 set.pdf Pg.   1/4 set.pdf Pg.   2/4 Plans/1(A101/0)"},  // View in Zembrix
    };
    for (const auto& c : cases) {
        WriteProfileInt("PDF Options", "Convert", c.convert);
        Caret("Cover");
        answerer.QueueFileSelection(Files({"set.pdf"}));
        tree->InsertPages(c.mode, false);
        EXPECT_EQ(Outline(), c.outline) << c.convert << " " << c.mode;
        // Found just in the cases that split the PDF. The reference is then the bare file name
        // plus the sheet number, because the file was copied into the document's folder.
        if (CPageNode* page = Find("set.pdf Pg.   2")) {
            EXPECT_EQ(page->GetImageFile(false), "set.pdf;PG2");
        }
        // Undo and the removal of the copy restore the starting state, so each case inserts
        // set.pdf under its own name.
        doc->GetUndoList().ExecuteLast();
        fs::remove(home / "set.pdf");
    }
}

TEST_F(InsertPagesTest, AUrlEscapeInANameGivesACopyUnderTheDecodedName) {
    WriteTiff(away / "plan%20A.tif", 1);
    WriteTiff(away / "b.tif", 1);
    WriteTiff(away / "c%41.tif", 1);
    // Answers are used up in file order, and b.tif asks nothing. "%20" decodes to a blank and
    // "%41" to the letter A, so Yes twice gives "plan A" and "cA". No leaves out that one file and
    // goes on with the rest; Cancel ends the whole run, so even b.tif stays out.
    struct Case {
        std::vector<int> answers;
        const char* outline;
    } cases[] = {
        {{IDYES, IDYES}, "Cover/0 plan A/0 b/0 cA/0 Plans/1(A101/0)"},
        {{IDNO, IDYES}, "Cover/0 b/0 cA/0 Plans/1(A101/0)"},
        {{IDCANCEL}, "Cover/0 Plans/1(A101/0)"},
    };
    for (const Case& c : cases) {
        // The decoded copies are made beside the originals in `away`. If those of the previous
        // case stayed, each Yes would bring a second question about replacing them, and the queued
        // answers would no longer fit.
        fs::remove(away / "plan A.tif");
        fs::remove(away / "cA.tif");
        for (int a : c.answers) answerer.QueueMessageAnswer(a);
        answerer.messages.clear();
        Caret("Cover");
        answerer.QueueFileSelection(Files({"plan%20A.tif", "b.tif", "c%41.tif"}));
        tree->InsertPages(0, false);
        EXPECT_EQ(Outline(), c.outline);
        ASSERT_FALSE(answerer.messages.empty());
        // Position 0 means the message begins with this text. The path follows "The filename"
        // directly, without a blank.
        EXPECT_EQ(answerer.messages[0].text.Find(
                      ("The filename" + (away / "plan%20A.tif").string() + "\n").c_str()),
                  0);
        EXPECT_NE(answerer.messages[0].text.Find("contains the URL character \"%20\" which is not allowed"),
                  -1);
        EXPECT_TRUE(fs::exists(away / "plan%20A.tif")) << "the file itself stays";
        if (CPageNode* page = Find("plan A")) {
            EXPECT_EQ(page->GetImageFile(false), "plan A.tif");
        }
        // The cancelled case leaves no undo step, so there may be nothing to undo.
        if (doc->GetUndoList().GetCount()) doc->GetUndoList().ExecuteLast();
        for (const char* f : {"plan A.tif", "b.tif", "cA.tif"}) fs::remove(home / f);
    }
    // A file of the decoded name that is already there is replaced only after its question.
    WriteFile(away / "plan A.tif", "somebody's own");
    answerer.QueueMessageAnswer(IDYES);  // rename
    answerer.QueueMessageAnswer(IDNO);   // do not replace
    answerer.messages.clear();
    Caret("Cover");
    answerer.QueueFileSelection(Files({"plan%20A.tif"}));
    tree->InsertPages(0, false);
    // Refusing to replace keeps the existing file and also leaves the page out; the existing file
    // is not inserted in place of the copy.
    EXPECT_EQ(ReadFile(away / "plan A.tif"), "somebody's own");
    EXPECT_EQ(Outline(), "Cover/0 Plans/1(A101/0)");
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_NE(answerer.messages[1].text.Find("already exists"), -1);
}

// A101.tif is used by a page of the document and A101_002.tif merely lies in its folder. Both
// names count as taken, so the first free proposal is A101_003.
TEST_F(InsertPagesTest, AFileAnotherPageUsesGoesInUnderAFreeNameAndNothingOnDiskIsReplaced) {
    WriteTiff(away / "A101.tif", 1);
    WriteTiff(away / "A100.tif", 1);
    WriteFile(home / "A101_002.tif", "an unreferenced file of the proposed name");
    std::vector<CString> proposed;
    answerer.AnswerDialog(CDuplicateFileReferenceDlg::IDD, [&](CDialog& d) {
        proposed.push_back(d.GetDlgItemText(CDuplicateFileReferenceDlg::kNewName));
        EXPECT_NE(d.GetDlgItemText(CDuplicateFileReferenceDlg::kMessage)
                      .Find("is already included in this project."),
                  -1);
        EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Abort All");
        // The dialog opens with OK disabled. It stays so for a name that exists on disk or
        // contains a path, and is enabled once a free name is typed, even if that is the proposal
        // itself.
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
        // The name of the file on disk is refused.
        auto* edit = d.GetDlgItemAs<QLineEdit>(CDuplicateFileReferenceDlg::kNewName);
        edit->setText("A101_002");
        // Setting the text from code does not make a QLineEdit send textEdited, which is meant for
        // typing by the user. The test sends it by hand so that the dialog checks the name.
        emit edit->textEdited("A101_002");
        EXPECT_EQ(d.GetDlgItemText(CDuplicateFileReferenceDlg::kNameInUse), "Filename is in use!");
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
        edit->setText("../x");
        emit edit->textEdited(edit->text());
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK)) << "a name is one file name";
        edit->setText(QString::fromStdString(proposed.back().str()));
        emit edit->textEdited(edit->text());
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        return IDOK;
    });
    Caret("Cover");
    answerer.QueueFileSelection(Files({"A101.tif"}));
    tree->InsertPages(0, false);
    // One entry also shows that the question came once for the one file.
    EXPECT_EQ(proposed, std::vector<CString>{"A101_003"});
    EXPECT_EQ(Outline(), "Cover/0 A101_003/0 Plans/1(A101/0)");
    EXPECT_EQ(Find("A101_003")->GetImageFile(false), "A101_003.tif");
    EXPECT_EQ(ReadFile(home / "A101_002.tif"), "an unreferenced file of the proposed name");
    // Takes A101_003 back out, so that the second part starts again from the original outline.
    doc->GetUndoList().ExecuteLast();

    // "Don't insert ANY files." ends the run; the subfolder choice puts the copy in a new folder.
    answerer.AnswerDialog(CDuplicateFileReferenceDlg::IDD, [&](CDialog& d) {
        // The same handler serves every duplicate question of this run and picks the button by the
        // file named in the message: a new subfolder for A100.tif, the end of the run for
        // A101.tif.
        const bool first = d.GetDlgItemText(CDuplicateFileReferenceDlg::kMessage).Find("A100.tif") >= 0;
        auto* radio = d.GetDlgItemAs<QAbstractButton>(first ? CDuplicateFileReferenceDlg::kNewSubfolder
                                                            : CDuplicateFileReferenceDlg::kSkipAll);
        radio->click();
        return IDOK;
    });
    Caret("Cover");
    // A100.tif is listed a second time after A101.tif to show that the run really ends. The page
    // already inserted stays, and the last file would otherwise add another one.
    answerer.QueueFileSelection(Files({"A100.tif", "A101.tif", "A100.tif"}));
    tree->InsertPages(0, false);
    EXPECT_EQ(Outline(), "Cover/0 A100/0 Plans/1(A101/0)");
    // The subfolder is named after the file without its extension, and the page's reference
    // contains it.
    EXPECT_EQ(Find("A100")->GetImageFile(false), "A100/A100.tif");
    EXPECT_TRUE(fs::exists(home / "A100" / "A100.tif"));
}

TEST_F(InsertPagesTest, ANewDocumentGetsItsLocationBeforeItsFirstPage) {
    WriteTiff(away / "a.tif", 1);
    // Method 2 places the document beside the first inserted file under the name "untitled".
    // Method 3 asks for a name first, and method 6 asks for the location itself. A null `entered`
    // means no name is asked, whereas "" is a name left empty and confirmed with OK, which gives
    // no location. Of locationChoice just the sign counts: below zero the dialog is cancelled.
    const struct {
        int method;
        const char* entered;  // the project name typed, or null when no entry is asked
        int locationChoice;   // with method 6
        const char* path;     // the document's path afterwards, relative to `away`; "" for none
    } cases[] = {
        {2, nullptr, -1, "untitled.zemFR"},
        {3, "Tower", -1, "Tower.zemFR"},
        {3, "../Tower", -1, "_Tower.zemFR"},  // one safe file name, never a way out of the folder
        {3, "", -1, ""},
        {6, nullptr, 1, "Job.zemFR"},
        {6, nullptr, -1, ""},
    };
    for (const auto& c : cases) {
        // A document keeps its location once it has one, so each case needs a new one.
        StartNeverSaved();
        // A page without a file gives the caret an item to stand on. It needs no location, so the
        // document is still without a path when InsertPages runs.
        tree->InsertImageFilePages(nullptr, "", "Start", 0, kInsertFirstChild, nullptr, 0);
        Caret("Start");
        WriteProfileInt("Project Location Options", "Establish Project Location", c.method);
        if (c.entered)
            answerer.AnswerDialog(CEnterStringDlg::IDD, [&c](CDialog& d) {
                EXPECT_EQ(d.windowTitle(), "Enter the Project Name");
                EXPECT_EQ(d.GetDlgItemText(CEnterStringDlg::kEdit), "untitled");
                d.SetDlgItemText(CEnterStringDlg::kEdit, c.entered);
                return IDOK;
            });
        // Set up for every case, though only method 6 is expected to open this dialog.
        answerer.AnswerDialog(CProjectLocationMethodDlg::IDD, [&c](CDialog& d) {
            // Both returns are cast to int because a lambda without a stated return type needs the
            // same type in all its returns.
            if (c.locationChoice < 0) return int(IDCANCEL);
            // Choosing the first page's directory enables the name edit that belongs to it and
            // leaves the one for the projects directory disabled.
            d.GetDlgItemAs<QAbstractButton>(CProjectLocationMethodDlg::kFirstPageDirectory)->click();
            EXPECT_TRUE(d.IsDlgItemEnabled(CProjectLocationMethodDlg::kFirstPageName));
            EXPECT_FALSE(d.IsDlgItemEnabled(CProjectLocationMethodDlg::kProjectsName));
            d.SetDlgItemText(CProjectLocationMethodDlg::kFirstPageName, "Job");
            return int(IDOK);
        });
        answerer.QueueFileSelection(Files({"a.tif"}));
        tree->InsertPages(0, false);
        const std::string expected = *c.path ? (away / c.path).string() : std::string();
        EXPECT_EQ(doc->GetDocumentBasePath(), expected.c_str())
            << c.method << " " << (c.entered ? c.entered : "");
        if (*c.path) {
            EXPECT_EQ(::Outline(doc->GetDocumentModel()->GetRoot()), "Start/0 a/0");
            EXPECT_EQ(doc->GetDocumentModel()->FindPageByTitle("a")->GetImageFile(false), "a.tif");
        } else {
            // Without a location the insert is given up as a whole: the page does not appear and
            // no undo step remains.
            EXPECT_EQ(::Outline(doc->GetDocumentModel()->GetRoot()), "Start/0");
            EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
        }
    }
    // The chosen method is kept for the next time.
    EXPECT_EQ(GetProfileInt("Choose Project Location", "Method", 0), 1);
}

TEST_F(InsertPagesTest, FoldersFromTheListGoInListOrderAsOneUndoStep) {
    // A count of 0 is what makes the command treat this as the first use and offer its default
    // list.
    WriteProfileInt("Folder List", "Count", 0);
    // First use: the default list is offered and accepted; the two marked entries are inserted.
    answerer.QueueMessageAnswer(IDYES);
    answerer.AnswerDialog(CInsertFoldersFromListDlg::IDD, [](CDialog& d) {
        auto* list = d.GetDlgItemAs<QListWidget>(CInsertFoldersFromListDlg::kList);
        EXPECT_EQ(list->count(), 9);
        // Saving is disabled as long as the list has not been changed; the second part below adds
        // a name and expects it enabled.
        EXPECT_FALSE(d.IsDlgItemEnabled(CInsertFoldersFromListDlg::kSaveList));
        // Entries count from 0. Items 1 and 4 are Civil and Architectural, and they go in by their
        // place in the list.
        list->item(1)->setSelected(true);
        list->item(4)->setSelected(true);
        d.GetDlgItemAs<QAbstractButton>(CInsertFoldersFromListDlg::kSelected)->click();
        return int(IDOK);
    });
    Caret("Cover");
    // Cover is marked before the insert so that the check below can show the marks moving:
    // afterwards the two new folders are marked and Cover no longer is.
    tree->GetSelection().MarkItem(tree->GetSelection().GetCaret(), true);
    tree->OnInsertFoldersFromList();
    // Accepting the default list stores all nine names, though just two folders were inserted.
    // Folder8 is the last one, as the stored names are numbered from 0.
    EXPECT_EQ(GetProfileInt("Folder List", "Count", 0), 9);
    EXPECT_EQ(GetProfileString("Folder List", "Folder8", ""), "Specifications");
    EXPECT_EQ(Outline(), "Cover/0 Civil/1 Architectural/1 Plans/1(A101/0)");
    std::vector<CPageNode*> marked;
    tree->GetSelectedPages(marked);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0]->GetTitle(), "Civil");
    // A single undo removes both folders.
    doc->GetUndoList().ExecuteLast();
    EXPECT_EQ(Outline(), "Cover/0 Plans/1(A101/0)");

    // A name added and inserted at once is saved first; all entries go in, inside a folder target.
    answerer.AnswerDialog(CEnterStringDlg::IDD, [](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(CEnterStringDlg::kEdit), "Folder");
        d.SetDlgItemText(CEnterStringDlg::kEdit, "Landscape");
        return int(IDOK);
    });
    answerer.AnswerDialog(CInsertFoldersFromListDlg::IDD, [](CDialog& d) {
        d.ClickButton(CInsertFoldersFromListDlg::kAddFolder);
        EXPECT_TRUE(d.IsDlgItemEnabled(CInsertFoldersFromListDlg::kSaveList));
        auto* list = d.GetDlgItemAs<QListWidget>(CInsertFoldersFromListDlg::kList);
        // The added Landscape is the tenth entry, at index 9, which the loop does not reach.
        // Indexes 0 to 8 are selected except 2, Environmental, so removing the selection takes
        // eight entries and leaves two.
        for (int i = 0; i < 9; ++i) list->item(i)->setSelected(i != 2);
        d.ClickButton(CInsertFoldersFromListDlg::kRemove);  // all but Environmental and Landscape
        return int(IDOK);
    });
    // The first insert left its folders marked. Clearing the marks and turning multiple selection
    // off makes the caret on Plans decide where the new folders go.
    tree->OnSelectNone();
    tree->GetSelection().SetMultiSelection(false);
    Caret("Plans");
    tree->OnInsertFoldersFromList();
    // The changed list was stored although the handler did not click Save: OK does it before
    // inserting.
    EXPECT_EQ(GetProfileInt("Folder List", "Count", 0), 2);
    EXPECT_EQ(GetProfileString("Folder List", "Folder1", ""), "Landscape");
    EXPECT_EQ(Outline(), "Cover/0 Plans/1(Environmental/1 Landscape/1 A101/0)");
}

TEST_F(InsertPagesTest, ADocumentInsideTheFolderGoesInAsAFolderAndOneOutsideAfterItsCopy) {
    // The other document, in a subfolder "plans", with a folder of its own and an own PDF's pages.
    auto save = [](const fs::path& path, const char* title) {
        CDocumentModel other;
        CPageNode* root = other.CreateRoot();
        other.SetTitle(title);
        CPageNode* at = nullptr;
        root->InsertNewPage(at, kPageKind, "P1", kInsertLastChild)->SetImageFile("P1.tif", false);
        CPageNode* folder = root->InsertNewPage(at, kFolderKind, "Sub", kInsertLastChild);
        CPageNode* pdf = folder->InsertNewPage(at, kPdfTiffFolderKind, "Set 1", kInsertLastChild);
        pdf->SetImageFile("set.pdf;PG1", false);
        pdf->InsertNewPage(at, kPdfTiffPageKind, "Set 2", kInsertLastChild)
            ->SetImageFile("set.pdf;PG2", false);
        // Also creates the folder, so it has to run before the document is saved there.
        WriteTiff(path.parent_path() / "P1.tif", 1);
        WriteFile(path.parent_path() / "set.pdf", "%PDF-1.4");
        ASSERT_EQ(other.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    };
    save(home / "plans" / "plans.zemFR", "Plans Set");
    Caret("Cover");
    answerer.QueueFileAnswer((home / "plans" / "plans.zemFR").c_str());
    // An empty path makes the command ask for the document, which takes the queued answer. The
    // calls further down pass a path and get no file dialog.
    tree->InsertExternalDocument(CString());
    EXPECT_TRUE(answerer.messages.empty());
    // The inserted document becomes one folder under its title, with its own structure and kinds
    // unchanged below it.
    EXPECT_EQ(Outline(), "Cover/0 Plans Set/1(P1/0 Sub/1(Set 1/8(Set 2/4))) Plans/1(A101/0)");
    // References were relative to the inserted document's folder and now begin at this document's
    // folder, so P1.tif becomes plans/P1.tif. The ";PG2" part is carried over.
    EXPECT_EQ(Find("P1")->GetImageFile(false), "plans/P1.tif");
    EXPECT_EQ(Find("Set 2")->GetImageFile(false), "plans/set.pdf;PG2") << "an own PDF's pages too";
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0) << "no undo step for an inserted document";

    // A path that only looks as if it were inside ("plans/../../away") is outside: asked, and No keeps it
    // out.
    save(away / "east.zemFR", "East");
    // With `home` being dir/job, the two steps up lead from job/plans to dir, and the path ends in
    // dir/away. Comparing just the beginning of the text would take it for a path inside the
    // folder.
    const std::string sneaky = (home / "plans" / ".." / ".." / "away" / "east.zemFR").string();
    answerer.messages.clear();
    answerer.QueueMessageAnswer(IDNO);
    tree->InsertExternalDocument(sneaky.c_str());
    // The first message is the question answered with No, the second tells that nothing was
    // inserted.
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_NE(answerer.messages[0].text.Find("must be located in a sudirectory of the current document"), -1);
    EXPECT_EQ(answerer.messages[1].text, "The document will not be inserted!");
    EXPECT_EQ(Find("East"), nullptr);

    // Yes copies it with its files into a subfolder named after it; a copy already there is replaced only
    // after its own question, and No to that inserts nothing.
    WriteFile(home / "east" / "east.zemFR", "somebody's own");
    answerer.messages.clear();
    // The first answer allows the copy, the second refuses to replace the east.zemFR already in
    // the subfolder.
    answerer.QueueMessageAnswer(IDYES);
    answerer.QueueMessageAnswer(IDNO);
    tree->InsertExternalDocument((away / "east.zemFR").c_str());
    EXPECT_EQ(ReadFile(home / "east" / "east.zemFR"), "somebody's own");
    EXPECT_EQ(Find("East"), nullptr);
    // With the existing file gone the replace question does not come up, so the next run needs
    // just one answer.
    fs::remove(home / "east" / "east.zemFR");
    answerer.QueueMessageAnswer(IDYES);
    Caret("Plans");
    tree->InsertExternalDocument((away / "east.zemFR").c_str());
    EXPECT_EQ(Outline(),
              "Cover/0 Plans Set/1(P1/0 Sub/1(Set 1/8(Set 2/4))) Plans/1(East/1(P1/0 Sub/1(Set 1/8(Set "
              "2/4))) A101/0)");
    // The files the pages refer to are copied along with the document, the PDF of the nested
    // folder included.
    EXPECT_TRUE(fs::exists(home / "east" / "P1.tif"));
    EXPECT_TRUE(fs::exists(home / "east" / "set.pdf"));
    const CPageNode* east = Find("East");
    ASSERT_NE(east, nullptr);
    // The references follow the copy, not the original in `away`: they start with the new
    // subfolder.
    EXPECT_EQ(east->GetChildPages().front()->GetImageFile(false), "east/P1.tif");
}

TEST_F(InsertPagesTest, ANeverSavedDocumentGetsItsLocationBeforeADocumentGoesIn) {
    StartNeverSaved();
    {
        CDocumentModel other;
        CPageNode* root = other.CreateRoot();
        other.SetTitle("Other");
        CPageNode* at = nullptr;
        root->InsertNewPage(at, kPageKind, "O1", kInsertLastChild)->SetImageFile("O1.tif", false);
        fs::create_directories(away / "other");
        ASSERT_EQ(other.Save((away / "other" / "other.zemFR").c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    // Method 2 places the new document beside the file being inserted, under the name "untitled",
    // without asking anything.
    WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    // With no page in the document yet, the root is the one item the caret can stand on.
    Caret("");
    tree->InsertExternalDocument((away / "other" / "other.zemFR").c_str());
    // The new document lies beside the inserted one, which is then inside its folder: no copy.
    EXPECT_EQ(doc->GetDocumentBasePath(), (away / "other" / "untitled.zemFR").c_str());
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_EQ(::Outline(doc->GetDocumentModel()->GetRoot()), "Other/1(O1/0)");
    // Both documents share one folder now, so the reference needs no folder in front of it.
    EXPECT_EQ(doc->GetDocumentModel()->FindPageByTitle("O1")->GetImageFile(false), "O1.tif");
}

// The directory holds one image at its top and one in the subfolder Civil; the deeper one shows
// that references keep the whole way down from the document's folder.
TEST_F(InsertPagesTest, ADirectoryTreeGoesInAsTheFolderItsAssemblyMakes) {
    WriteTiff(home / "tree" / "T-1.tif", 1);
    WriteTiff(home / "tree" / "Civil" / "C-1.tif", 1);
    WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    answerer.QueueFileAnswer((home / "tree").c_str());  // "Select the root directory."
    Caret("Cover");
    tree->OnInsertDirectory();
    const CPageNode* c1 = nullptr;
    // The page may be titled with or without the extension; the test accepts both and keeps the
    // first it finds.
    for (const char* title : {"C-1", "C-1.tif"})
        if (!c1) c1 = Find(title);
    ASSERT_NE(c1, nullptr) << Outline();
    EXPECT_EQ(c1->GetImageFile(false), "tree/Civil/C-1.tif");
    // Cover is still the first page, so the new folder went in behind the caret's page and not in
    // front of it.
    EXPECT_EQ(Root()->GetChildPages().front()->GetTitle(), "Cover");
    // Cancelling the folder question inserts nothing.
    const std::string before = Outline();
    // The one queued answer was used by the first call, so the folder question is cancelled this
    // time.
    tree->OnInsertDirectory();
    EXPECT_EQ(Outline(), before);
}

TEST_F(InsertPagesTest, ExpandPdfPagesMakesTheSelectedExternalPdfsOwnPages) {
    WritePdf(away / "set.pdf", 3);
    // Option 0 brings the PDF in as a single page of kind 2, the kind of page that can be
    // expanded.
    WriteProfileInt("PDF Options", "Convert", 0);
    Caret("Cover");
    answerer.QueueFileSelection(Files({"set.pdf"}));
    tree->InsertPages(0, false);
    ASSERT_EQ(Outline(), "Cover/0 set/2 Plans/1(A101/0)");
    Caret("set");
    tree->ExpandSelectedPdfPages();
    // The three pages take the place of the single one. Their titles are built from its title,
    // hence "set Pg." and not "set.pdf Pg." as when a file is split on insertion.
    EXPECT_EQ(Outline(), "Cover/0 set Pg.   1/4 set Pg.   2/4 set Pg.   3/4 Plans/1(A101/0)");
    // Every item of the tree, as Open Directory's finishing step does; own pages stay as they are.
    const std::string expanded = Outline();
    // Runs over the whole tree. The pages now have kind 4 and are not split again, so a second
    // pass changes nothing.
    tree->FinishOpenDirectory();
    EXPECT_EQ(Outline(), expanded);
}

// Needs no document, so it does without the fixture and sets up its own answerer, declared before
// the scope that refers to it.
TEST(InsertDialogs, TheLocationMethodAndTheOpenDirectoryOptionsFollowTheirChoices) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The stored method is chosen at opening; the edits follow it; Cancel stores nothing.
    WriteProfileInt("Choose Project Location", "Method", 2);
    answerer.AnswerDialog(CProjectLocationMethodDlg::IDD, [](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(CProjectLocationMethodDlg::kBrowse), BST_CHECKED);
        EXPECT_FALSE(d.IsDlgItemEnabled(CProjectLocationMethodDlg::kProjectsName));
        EXPECT_FALSE(d.IsDlgItemEnabled(CProjectLocationMethodDlg::kFirstPageName));
        // The choice is changed before cancelling. Otherwise the check that the stored method is
        // still 2 would prove nothing.
        d.GetDlgItemAs<QAbstractButton>(CProjectLocationMethodDlg::kProjectsDirectory)->click();
        EXPECT_TRUE(d.IsDlgItemEnabled(CProjectLocationMethodDlg::kProjectsName));
        EXPECT_EQ(d.IsDlgButtonChecked(CProjectLocationMethodDlg::kBrowse), BST_UNCHECKED);
        return int(IDCANCEL);
    });
    CProjectLocationMethodDlg location;
    EXPECT_EQ(location.DoModal(), IDCANCEL);
    EXPECT_EQ(GetProfileInt("Choose Project Location", "Method", 0), 2);

    // Open Directory Options: the file only for "Use this file ...", OK only with a file, the box's text
    // by the choice.
    answerer.QueueFileAnswer("/plans/menu.tif");
    answerer.AnswerDialog(COpenDirectoryOptionsDlg::IDD, [](CDialog& d) {
        const struct {
            int radio;
            bool fileEnabled;
            const char* overwrite;
        } rows[] = {{COpenDirectoryOptionsDlg::kCreateMenuPages, false, "RECREATE any existing menu pages."},
                    {COpenDirectoryOptionsDlg::kUseFile, true, "REPLACE any existing menu pages."},
                    {COpenDirectoryOptionsDlg::kNoMenuPages, false, "REMOVE any existing menu pages."}};
        // The rows are clicked in turn within one open dialog, so each also checks that the effect
        // of the choice before it is undone, such as the file edit being disabled again.
        for (const auto& r : rows) {
            d.GetDlgItemAs<QAbstractButton>(r.radio)->click();
            EXPECT_EQ(d.IsDlgItemEnabled(COpenDirectoryOptionsDlg::kFile), r.fileEnabled);
            EXPECT_EQ(d.IsDlgItemEnabled(COpenDirectoryOptionsDlg::kBrowse), r.fileEnabled);
            // OK is the opposite of fileEnabled at this stage: the one choice that uses a file has
            // none yet. Once Browse has filled it in, OK is enabled for that choice too.
            EXPECT_EQ(d.IsDlgItemEnabled(IDOK), !r.fileEnabled) << "no file chosen yet";
            EXPECT_EQ(d.GetDlgItemText(COpenDirectoryOptionsDlg::kOverwrite), r.overwrite);
        }
        d.GetDlgItemAs<QAbstractButton>(COpenDirectoryOptionsDlg::kUseFile)->click();
        d.ClickButton(COpenDirectoryOptionsDlg::kBrowse);
        EXPECT_EQ(d.GetDlgItemText(COpenDirectoryOptionsDlg::kFile), "/plans/menu.tif");
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        d.CheckDlgButton(COpenDirectoryOptionsDlg::kOverwrite, BST_CHECKED);
        return int(IDOK);
    });
    COpenDirectoryOptionsDlg options;
    ASSERT_EQ(options.DoModal(), IDOK);
    // The results are read after the dialog has closed. The value 2 stands for the choice to use a
    // file.
    EXPECT_EQ(options.m_nMenuPages, 2);
    EXPECT_EQ(options.m_strFile, "/plans/menu.tif");
    EXPECT_TRUE(options.m_bOverwrite);
}

TEST_F(InsertPagesTest, TheFileTypeChosenLastLeadsTheNextInsertDialog) {
    WriteTiff(away / "a.tif", 1);
    // The stored type is placed first in the filter, so this value fixes the order that the index
    // in the next answer relies on.
    WriteProfileString("Insert Pages", "File Dlg Type", "All image files");
    // The user picks "TIFF (*.tif)" (the sixth entry), then the file.
    answerer.QueueFileChoice({(away / "a.tif").c_str(), {5}, true});
    Caret("Cover");
    tree->InsertPages(0, false);
    EXPECT_EQ(Outline(), "Cover/0 a/0 Plans/1(A101/0)");
    EXPECT_EQ(GetProfileString("Insert Pages", "File Dlg Type", ""), "TIFF (*.tif)");
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_TRUE(answerer.fileDialogs[0].multiSelect);
    // Position 0 means the filter begins with this text. Here the entry for all image files ends
    // in *.pdf, whereas the two filters checked further down list it without; the expected strings
    // differ on purpose and cannot be shared.
    EXPECT_EQ(answerer.fileDialogs[0].filter.Find(
                  "All image files|*.cal; *.gp4; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd; *.pdf|"),
              0);
    // Cancel after another pick still keeps the pick; nothing is inserted.
    answerer.QueueFileChoice({CString(), {1}, false});  // "All image files", now second
    tree->InsertPages(0, false);
    ASSERT_EQ(answerer.fileDialogs.size(), 2u);
    EXPECT_EQ(answerer.fileDialogs[1].filter.Find("TIFF (*.tif)|*.tif; *.tiff|All image files|*.cal; *.gp4; "
                                                  "*.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd|"),
              0);
    EXPECT_EQ(GetProfileString("Insert Pages", "File Dlg Type", ""), "All image files");
    EXPECT_EQ(Outline(), "Cover/0 a/0 Plans/1(A101/0)");
    // A stored type that matches no entry leaves the normal order, with all image files first.
    EXPECT_EQ(CTreeViewPages::InsertPagesFilter("Unknown").Find(
                  "All image files|*.cal; *.gp4; *.c4; *.tif; *.tiff; *.jpg; *.bmp; *.rst; *.zsd|"),
              0);
}

// The dialog opens on its Insert button with "All" chosen, so that a straight Enter inserts the whole list;
// only the user's click into the list chooses "Selected".
TEST_F(InsertPagesTest, FoldersFromTheListOpenOnInsertWithAllChosen) {
    // A count other than 0 keeps the first-use offer of the default list away, so the dialog opens
    // straight on these two names.
    WriteProfileInt("Folder List", "Count", 2);
    WriteProfileString("Folder List", "Folder0", "Civil");
    WriteProfileString("Folder List", "Folder1", "Electrical");
    CInsertFoldersFromListDlg dialog(tree.get());
    // The dialog is shown without DoModal, so its controls are set up by hand here and the test
    // itself has to let events run.
    dialog.EnsureInitialized();
    dialog.show();
    dialog.activateWindow();
    // Qt reports a focus widget just for the active window; without this the check of the Insert
    // button below could find none.
    QApplication::setActiveWindow(&dialog);
    // Several rounds are run because handling the show and activation events can post further
    // ones, such as the change of focus.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* list = dialog.GetDlgItemAs<QListWidget>(CInsertFoldersFromListDlg::kList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog.IsDlgButtonChecked(CInsertFoldersFromListDlg::kAll), BST_CHECKED);
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(IDOK));
    // A real click is needed because selecting the item from code would not be the user's choice.
    // It goes to the viewport, as the item's rectangle is given in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(dialog.IsDlgButtonChecked(CInsertFoldersFromListDlg::kSelected), BST_CHECKED);
    dialog.ClickButton(IDCANCEL);
}
