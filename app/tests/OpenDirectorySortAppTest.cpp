// A document assembled from a directory opens sorted: by title first, then by file, so that pages of
// the same file keep their title order. Through the Open Directory command and a batch file's OpenDir line,
// in the program's own frame; the Explorer's rows, the saved file and the undo steps are checked.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/BatchCommands.h"
#include "app/tests/SampleProgram.h"
#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// Joins the titles of the node's direct children with single spaces, in tree order; grandchildren
// are not visited. One string comparison thus checks both which pages there are and their order.
std::string Titles(const CPageNode* node) {
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " ";
        out += child->GetTitle();
    }
    return out;
}

// What the directory assembly would have written: pages in the order the directory gave them.
std::string WriteAssembled(const fs::path& folder) {
    fs::create_directories(folder);
    CDocumentModel model;
    CPageNode* root = model.CreateRoot();
    // The order is wrong by title and by file, and the titles mix capitals and small letters: a
    // plain byte comparison would put "Mid" and "Zed" before "alpha", so the order the test
    // expects needs a title sort that ignores case.
    const struct {
        const char* title;
        const char* file;
    } pages[] = {{"Zed", "b.tif"}, {"alpha", "b.tif"}, {"Mid", "a.tif"}, {"beta", "A.tif"}};
    for (const auto& p : pages) {
        // InsertNewPage takes the pointer by reference and sets it to the new page, which is why
        // it can be used on the line after the call.
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, p.title, kInsertLastChild);
        page->SetImageFile(p.file, false);
    }
    const std::string path = (folder / "assembled.zemFR").string();
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_EQ(model.Save(path.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    return path;
}

// Reads the file into a fresh model, so the comparison is with what is on disk and not with the
// open document. The text returned on a failed load matches no expected order, so the caller's
// check fails and shows it.
std::string SavedTitles(const std::string& path) {
    CDocumentModel model;
    if (model.Load(path.c_str(), "", 0) != ZV_OK) return "unreadable";
    return Titles(model.GetRoot());
}

}  // namespace

// Sorting by title gives alpha (b), beta (A), Mid (a), Zed (b). Sorting that by file must keep the
// order of equal files: beta and Mid come first for the a files, then alpha and Zed for b.tif.
TEST(OpenDirectoryApp, TheAssembledDocumentIsSortedByTitleThenByFileOnce) {
    // Title order alone would be "alpha beta Mid Zed"; file order alone "Mid beta Zed alpha".
    const char* const sorted = "beta Mid alpha Zed";
    const struct {
        const char* road;
        bool batch;
    } roads[] = {{"the Open Directory command", false}, {"a batch file's OpenDir line", true}};
    for (const auto& road : roads) {
        SampleProgram p;
        ASSERT_NE(p.doc, nullptr);
        // Each road has its own folder, so the assembled.xml looked for below cannot be one left
        // by the other road.
        const fs::path folder = zem::testing::TestEnvironment::TempFolder() / (road.batch ? "batch" : "menu");
        const std::string written = WriteAssembled(folder);
        CProfile::Application().WriteProfileInt("PDF Options", "Convert", 0);
        // Returning true accepts the options without a dialog. The two replacements after it skip
        // the real assembly and hand over the prepared file instead.
        BatchServices().openDirectoryOptions = [](CBatchServices::OpenDirectoryChoice&) { return true; };
        BatchServices().createProjectFromDirectory =
            [&](CTW2Doc1&, const CBatchServices::OpenDirectoryChoice&) { return CString(written.c_str()); };
        BatchServices().createXmlDocumentFromDirectory = [&](CTW2Doc1&, const CString&) {
            return CString(written.c_str());
        };
        CStringArray listed;
        CAppBatchCommands commands(p.app, listed);
        if (road.batch) {
            const fs::path job = folder / "job.txt";
            // One line of the batch file: the command word, a comma and the folder, ended by CR
            // LF.
            zem::testing::WriteFile(job, "OpenDir," + folder.string() + "\r\n");
            commands.RunFile(job.string().c_str());
        } else {
            commands.OpenDirectory();
        }
        p.Settle();
        auto* opened = dynamic_cast<CTW2Doc1*>(p.app.GetLastDocument());
        ASSERT_NE(opened, nullptr) << road.road;
        // The sample document is open from the start, so the last document must be a different one
        // to show that the command opened something.
        ASSERT_NE(opened, p.doc) << road.road;
        auto* tree = dynamic_cast<CTreeViewPages*>(opened->GetPageTreeView());
        ASSERT_NE(tree, nullptr) << road.road;

        // The Explorer's rows, top to bottom under the root.
        std::vector<std::string> rows;
        QTreeView* control = tree->GetTreeControl();
        const QModelIndex top = control->model()->index(0, 0, {});
        // Starts below the root's row. indexBelow steps through visible rows only, so finding four
        // rows also shows that the root is expanded.
        for (QModelIndex i = control->indexBelow(top); i.isValid(); i = control->indexBelow(i))
            rows.push_back(i.data().toString().toStdString());
        ASSERT_EQ(rows.size(), 4u) << road.road;
        const char* const order[] = {"beta", "Mid", "alpha", "Zed"};
        // Looks for the title inside the row, so other text in the row's label does no harm.
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_NE(rows[i].find(order[i]), std::string::npos) << road.road << ": " << rows[i];
        // Saved in the tagged form beside the assembled file.
        const std::string saved = (folder / "assembled.xml").string();
        EXPECT_TRUE(fs::exists(saved)) << road.road;
        EXPECT_EQ(SavedTitles(saved), sorted) << road.road << ": the sorted document was saved";

        // The two sorts are the only ones: Ctrl+Z takes back the sort by file, then the sort by title.
        const struct { const char* after; } undos[] = {{"alpha beta Mid Zed"}, {"Zed alpha Mid beta"}};
        // After the second undo the pages stand as WriteAssembled inserted them.
        for (const auto& u : undos) {
            QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
            p.Settle();
            EXPECT_EQ(Titles(opened->GetDocumentModel()->GetRoot()), u.after) << road.road;
        }
        opened->MarkModified(false);
        // The services outlive this pass, while the replacements hold a reference to its local
        // path; they must go before that string does.
        BatchServices() = CBatchServices();
    }
}

TEST(OpenDirectoryApp, ConvertingAllPdfDocumentsMakesEachExternalPdfTheProgramsOwnPages) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    const fs::path folder = zem::testing::TestEnvironment::TempFolder() / "convert";
    fs::create_directories(folder);
    {
        // The painter is declared after the writer and so is destroyed first. Leaving the block
        // ends the painting and finishes the PDF before the command reads it.
        QPdfWriter writer(QString::fromStdString((folder / "schedules.pdf").string()));
        QPainter painter(&writer);
        painter.drawText(100, 100, "Door schedule 1");
        writer.newPage();
        painter.drawText(100, 100, "Door schedule 2");
    }
    const std::string written = (folder / "assembled.zemFR").string();
    {
        CDocumentModel model;
        CPageNode* root = model.CreateRoot();
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, "A-1", kInsertLastChild)->SetImageFile("a.tif", false);
        root->InsertNewPage(page, kExternalDocumentKind, "Schedules", kInsertLastChild)
            ->SetImageFile("schedules.pdf", false);
        ASSERT_EQ(model.Save(written.c_str(), 2, 2011, nullptr, true, false), ZV_OK);
    }
    // Turns on the conversion that the other tests switch off. The setting is kept in the
    // application's profile and not in the document, so it is put back to 0 at the end.
    CProfile::Application().WriteProfileInt("PDF Options", "Convert", 1);
    BatchServices().openDirectoryOptions = [](CBatchServices::OpenDirectoryChoice&) { return true; };
    BatchServices().createProjectFromDirectory = [&](CTW2Doc1&, const CBatchServices::OpenDirectoryChoice&) {
        return CString(written.c_str());
    };
    CStringArray listed;
    CAppBatchCommands(p.app, listed).OpenDirectory();
    p.Settle();
    auto* opened = dynamic_cast<CTW2Doc1*>(p.app.GetLastDocument());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, p.doc);
    auto* tree = dynamic_cast<CTreeViewPages*>(opened->GetPageTreeView());
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> rows;
    QTreeView* control = tree->GetTreeControl();
    // Unlike the sorting test, this walk includes the root's own row; the checks below search by
    // text and do not count rows.
    for (QModelIndex i = control->model()->index(0, 0, {}); i.isValid(); i = control->indexBelow(i))
        rows.push_back(i.data().toString().toStdString());
    const auto shows = [&](const std::string& text) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(shows("Schedules Pg.   1")) << rows.size();
    EXPECT_TRUE(shows("Schedules Pg.   2"));
    // Searching for "Schedules" would also find the converted pages, so only the row's last nine
    // characters are compared: "Schedules Pg.   1" ends in "s Pg.   1" and does not match. The
    // size test comes first because the unsigned subtraction would wrap on a shorter row.
    EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
        return r.size() >= 9 && r.compare(r.size() - 9, 9, "Schedules") == 0;
    })) << "the external page is gone";

    CDocumentModel saved;
    ASSERT_EQ(saved.Load((folder / "assembled.xml").string().c_str(), "", 0), ZV_OK);
    const CPageNode* second = saved.FindPageByTitle("Schedules Pg.   2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKind(), kPdfTiffPageKind);
    // A converted page still refers to the PDF in the folder, with its page number after the file
    // name.
    EXPECT_EQ(second->GetImageFile(false), "schedules.pdf;PG2");
    EXPECT_EQ(saved.FindPageByTitle("Schedules"), nullptr);
    opened->MarkModified(false);
    CProfile::Application().WriteProfileInt("PDF Options", "Convert", 0);
    BatchServices() = CBatchServices();
}

// A folder of scans chosen in the folder dialog opens on its first sheet, drawn; the stray file of the
// folder is named in one message with why it is not a page.
TEST(OpenDirectoryApp, TheAssembledScansOpenOnTheirFirstSheetShown) {
    SampleProgram p;
    ASSERT_NE(p.doc, nullptr);
    const fs::path sheets = fs::path(p.doc->GetPathName().str()).parent_path();
    // The space in the folder's name is why the shell command below puts its paths in single
    // quotes.
    const fs::path folder = zem::testing::TestEnvironment::TempFolder() / "job scans";
    fs::create_directories(folder);
    // The two names also cover both spellings of the extension, .tif and .TIFF.
    for (const char* name : {"A-001.tif", "A-002.TIFF"}) {
        const std::string command = "tiffcp -c g4 '" + (sheets / "Sample_A-101.tif").string() + "' '" +
                                    (folder / name).string() + "' 2>&1";
        // tiffcp, one of libtiff's tools, must be installed; a result other than zero stops the
        // test here and shows the command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    zem::testing::WriteFile(folder / "minutes.txt", "site meeting");
    CProfile::Application().WriteProfileInt("PDF Options", "Convert", 0);
    BatchServices().openDirectoryOptions = [](CBatchServices::OpenDirectoryChoice&) { return true; };
    // Queued before the command runs, because the folder dialog is answered during the call. The
    // assembly itself is not replaced in this test.
    p.answerer.QueueFileAnswer(folder.c_str());
    CStringArray listed;
    CAppBatchCommands commands(p.app, listed);
    commands.OpenDirectory();
    p.Settle();
    // Reset before the first check on the result, so a fatal failure below cannot leave the
    // replacement to later tests.
    BatchServices() = CBatchServices();
    auto* opened = dynamic_cast<CTW2Doc1*>(p.app.GetLastDocument());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, p.doc);
    ASSERT_NE(opened->GetCurrentPage(), nullptr);
    EXPECT_EQ(opened->GetCurrentPage()->GetTitle(), "A-001");
    EXPECT_TRUE(opened->IsCurrentPageShown()) << "the first sheet is shown without a double click";
    auto* view = dynamic_cast<CTW2View1*>(opened->GetFirstView());
    ASSERT_NE(view, nullptr);
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    // Each pixel darker than gray 100 adds one; an empty white view would give 0.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200) << "the sheet's drawing is on screen";
    bool told = false;
    // Find returns the position of the text, or -1 when it is absent, so 0 counts as found.
    for (const auto& m : p.answerer.messages)
        told = told || m.text.Find("minutes.txt: not a page image") >= 0;
    EXPECT_TRUE(told);
    opened->MarkModified(false);
}
