// ZEMML documents and bid sets as the user meets them: opened through File > Open, shown, saved as "XML
// format for ZemAuthor (*.xml)"; a folder tree turned into documents by the batch file of 34109 run with
// /dobatch; titles stripped off image file names with Ctrl+Shift+Y.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <vector>

#include "app/tests/DrawingProgram.h"
#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// At the 200 dots per inch used below, 1700 by 1100 pixels is a sheet of 8.5 by 5.5 inches.
constexpr int kW = 1700, kH = 1100;

// Makes a bilevel TIFF that is black on one half only, so that a test can tell by BlackHalf which
// sheet a view shows: -1 goes with leftBlack true, 1 with false. The missing folders of the path
// are made first. A failed ASSERT returns from this helper alone; the calling test runs on.
void WriteHalfSheet(const fs::path& path, bool leftBlack) {
    fs::create_directories(path.parent_path());
    CKitTiffWriter writer;
    ASSERT_EQ(writer.Open(path.string(), CKitTiffWriter::Bilevel, kW, kH, 200, 200), KIT_SUCCESS);
    // One bit for each pixel, rounded up to whole bytes: (1700 + 7) / 8 = 213. The last byte
    // carries only four pixels, and its other four bits stay zero.
    std::vector<std::uint8_t> row(size_t((kW + 7) / 8));
    for (int y = 0; y < kH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The leftmost pixel of a byte is its highest bit: x = 10 lands in byte 1 with mask 0x80
        // >> 2 = 0x20. With leftBlack the columns 0 to 849 are set, otherwise 850 to 1699.
        for (int x = 0; x < kW; ++x)
            if ((x < kW / 2) == leftBlack) row[size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        ASSERT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    }
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

// Returns the program's first document, which is the one just opened only if no other was open
// before. The result is null when the menu has no such item, when nothing is open afterwards or
// when the document is of another class.
CTW2Doc1* OpenThroughFileMenu(DrawingProgram& p, CTestAnswerer& answerer, const fs::path& path) {
    QAction* open = MenuItem(*p.frame, "&File", ID_FILE_OPEN);
    if (!open) return nullptr;
    // The answer must be queued before the trigger, because trigger() runs the command's handler,
    // file dialog included, before it returns.
    answerer.QueueFileAnswer(path.c_str());
    open->trigger();
    QCoreApplication::processEvents();
    return dynamic_cast<CTW2Doc1*>(p.app.GetFirstDocument());
}

// Zero means that the file is well-formed XML. Without --valid the DTD's rules are not checked,
// and --nonet keeps xmllint from fetching anything over the network. The single quotes carry
// blanks and & through the shell, as in the folder "site & co", so a path given here must not
// contain a single quote itself.
int Xmllint(const fs::path& path) {
    return std::system(("xmllint --noout --nonet '" + path.string() + "'").c_str());
}

}  // namespace

// A round trip in two legs: a hand-typed file is opened, shown and saved under another name, then
// the copy is opened and must give the same titles, text and jump. The answerer and its scope are
// declared before the program, so they are destroyed after it and can still answer while it shuts
// down.
TEST(ZemmlDocument, OpensShowsAndSavesAsXml) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    // Set before any document is opened; the tests that read BlackHalf turn gray scaling off
    // first.
    WriteProfileString("Screen Options", "Scale to Gray", "NO");
    const fs::path folder = TestEnvironment::Root() / "site & co";
    WriteHalfSheet(folder / "sheets" / "ground.tif", true);
    WriteHalfSheet(folder / "sheets" / "roof.tif", false);
    // The text is irregular on purpose of the test: a comment stands before the XML declaration,
    // which strict XML forbids, one src uses a backslash and the other a slash, and one page is
    // self-closed. The ids 5, 6 and 7 differ from the positions 1, 2 and 3, so a jump that mixed
    // up the two would be noticed. The folder page has an empty src.
    const std::string typed =
        "<!-- typed by hand -->\n"
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<!DOCTYPE ZEMML SYSTEM \"http://www.zembrix.com/tech_support/ZEMML/zemml.dtd\">\n"
        "<ZEMML version=\"1.0\" title=\"Site &amp; Co\" initial_page=\"1\" zoom_state=\"FitAll\" "
        "print_banner=\"\">\n"
        "\t<page src=\"sheets\\ground.tif\" title=\"Ground\" id=\"5\">\n"
        "\t\t<hotspot>\n"
        "\t\t\t<rect xorg=\"1.00000\" yorg=\"1.00000\" width=\"2.00000\" height=\"1.00000\" "
        "strokecolor=\"ff0000\" fillcolor=\"ffffff\" style=\"transparent\"/>\n"
        "\t\t\t<action>\n\t\t\t\t<jump_to_id page=\"7\"></jump_to_id>\n\t\t\t</action>\n"
        "\t\t</hotspot>\n"
        "\t\t<layer title=\"Notes\" visible=\"yes\">\n"
        "\t\t\t<ent_text>\n\t\t\t\t<text txt=\"Check &quot;this&quot;\" xorg=\"1.00000\" yorg=\"2.00000\" "
        "charheight=\"0.25000\" foregroundcolor=\"0000ff\" backgroundcolor=\"ffffff\" />\n\t\t\t</ent_text>\n"
        "\t\t</layer>\n"
        "\t</page>\n"
        "\t<page src=\"\" title=\"Upper\" id=\"6\" type=\"Folder\">\n\t</page>\n"
        "\t<page src=\"sheets/roof.tif\" title=\"Roof\" id=\"7\" indent=\"2\" />\n"
        "</ZEMML>";
    WriteFile(folder / "tower.xml", typed);

    CTW2Doc1* doc = OpenThroughFileMenu(p, answerer, folder / "tower.xml");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(answerer.messages.empty())
        << (answerer.messages.empty() ? "" : answerer.messages[0].text.str());
    CChildFrame* window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    // The window is named after the file without its extension, while the model's title comes from
    // the title attribute with &amp; decoded.
    EXPECT_EQ(window->windowTitle().toStdString(), "tower");
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    CDocumentModel* model = doc->GetDocumentModel();
    EXPECT_EQ(Titles(*model), (std::vector<std::string>{"Ground", "Upper", "Roof"}));
    EXPECT_EQ(model->GetTitle(), "Site & Co");
    ASSERT_TRUE(doc->IsCurrentPageShown());
    // ground.tif was written with its left half black, hence -1: the first page is on screen, as
    // initial_page="1" asks.
    EXPECT_EQ(BlackHalf(view), -1);
    // The hotspot's jump shows the page it names by id.
    CPageNode* first = model->GetPageByIndex(1);
    // Pages are counted from 1, entities from 0. The ASSERT keeps the next line from asking for an
    // entity that is not there.
    ASSERT_EQ(first->GetHotspotsLayer()->GetEntityCount(), 1);
    ASSERT_TRUE(doc->ExecuteHotspotAction(first->GetHotspotsLayer()->GetEntity(0)));
    QCoreApplication::processEvents();
    // The jump names page="7", which is the id of Roof, the third page. Its sheet is black on the
    // right, so BlackHalf turns from -1 to 1.
    EXPECT_EQ(doc->GetCurrentPage(), model->GetPageByIndex(3));
    EXPECT_EQ(BlackHalf(view), 1);

    // Save As with "XML format for ZemAuthor (*.xml)", the dialog's fifth entry.
    QAction* saveAs = MenuItem(*p.frame, "&File", ID_FILE_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    // The filter index counts from 0, so 4 is the fifth entry. The typed name ends in .zemFR
    // although the XML filter is chosen.
    answerer.QueueFileChoice({(folder / "copy.zemFR").c_str(), {4}, true});
    saveAs->trigger();
    QCoreApplication::processEvents();
    // The chosen filter decides the extension: copy.zemFR is written as copy.xml.
    const fs::path copy = folder / "copy.xml";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(Xmllint(copy), 0);
    const std::string written = ReadFile(copy);
    // The declaration is 39 characters long and must be the very first thing in the file, so the
    // comment that preceded it in the typed text may not come out ahead of it.
    EXPECT_EQ(written.substr(0, 39), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    // The first document has to be gone before the copy is opened, or GetFirstDocument could still
    // return it and the checks would say nothing about the saved file. The pointers doc, window,
    // view, model and first must not be used after this.
    p.app.CloseAllDocuments(true);
    DrawingProgram::DeleteClosed();

    CTW2Doc1* reopened = OpenThroughFileMenu(p, answerer, copy);
    ASSERT_NE(reopened, nullptr);
    CDocumentModel* again = reopened->GetDocumentModel();
    EXPECT_EQ(again->GetTitle(), "Site & Co");
    EXPECT_EQ(Titles(*again), (std::vector<std::string>{"Ground", "Upper", "Roof"}));
    CLayer* notes = again->GetPageByIndex(1)->FindLayerByName("Notes");
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->GetEntityCount(), 1);
    // The quotes were typed as &quot;, so they have now been decoded, written out and decoded
    // again.
    EXPECT_EQ(static_cast<CTextBlock*>(notes->GetEntity(0)->GetBlock(kTextBlock))->GetText(),
              "Check \"this\"");
    auto* jump = static_cast<CActionBlock*>(
        again->GetPageByIndex(1)->GetHotspotsLayer()->GetEntity(0)->GetBlock(kActionBlock));
    // The target is compared as a page of the reopened model, not by its id, so the test does not
    // depend on the id numbers that the save wrote.
    EXPECT_EQ(jump->GetTargetPage(), again->GetPageByIndex(3));
}

// Opens a good file, then a bad one in the same program. The second open must add no document,
// leave the first one untouched and report the exact place of the error.
TEST(ZemmlDocument, ABrokenFileSaysWhyAndLeavesOpenDocumentsAlone) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    const fs::path folder = TestEnvironment::Root() / "broken";
    WriteHalfSheet(folder / "a.tif", true);
    WriteFile(folder / "good.xml",
              "<?xml ?>\n<ZEMML title=\"Good\">\n\t<page src=\"a.tif\" title=\"A\"/>\n</ZEMML>");
    // The bad colour sits on the third line, where a tab comes before the page tag. The tag
    // therefore starts at column 2, counted from 1, and that is the position the message has to
    // give.
    WriteFile(folder / "bad.xml",
              "<?xml ?>\n<ZEMML title=\"Bad\">\n\t<page src=\"a.tif\" color=\"12\"/>\n</ZEMML>");
    CTW2Doc1* good = OpenThroughFileMenu(p, answerer, folder / "good.xml");
    ASSERT_NE(good, nullptr);
    // Emptied so that whatever is found later was said about bad.xml.
    answerer.messages.clear();
    // The menu is driven by hand here because OpenThroughFileMenu would return the good document
    // whether or not the second open fails; the document count is what tells the two cases apart.
    QAction* open = MenuItem(*p.frame, "&File", ID_FILE_OPEN);
    answerer.QueueFileAnswer((folder / "bad.xml").c_str());
    open->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_EQ(p.app.GetFirstDocument(), good);
    EXPECT_EQ(Titles(*good->GetDocumentModel()), std::vector<std::string>{"A"});
    // back() needs at least one message. Find gives -1 when the text is absent, so anything else
    // means that the sentence occurs somewhere in the message.
    ASSERT_FALSE(answerer.messages.empty());
    // The place and what is wrong there, not only that the file is damaged.
    EXPECT_NE(answerer.messages.back().text.Find(
                  "The document is damaged: line 3, column 2: the colour \"12\" is not six hexadecimal digits"),
              -1)
        << answerer.messages.back().text.str();
}

// A bid set is an index of sheets plus a data row about the project. The test follows both into
// the page tree and the title, then checks where File > Save puts the result.
TEST(ZemmlDocument, ABidSetIndexOpensAsPlansSpecsAndAddenda) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    WriteProfileString("Screen Options", "Scale to Gray", "NO");
    const fs::path folder = TestEnvironment::Root() / "planroom";
    WriteHalfSheet(folder / "BIDSET001" / "PLANS.DOC" / "A101.TIF", false);
    WriteHalfSheet(folder / "BIDSET001" / "SPECS.DOC" / "S1.TIF", true);
    // Each row names an image, its title and the folder that holds it, and ;END closes a group.
    // The groups become Plans, Specs and Addenda in that order; the last ;END follows directly on
    // another, so Addenda is expected as a heading without pages.
    WriteFile(folder / "Main.des",
              "\"A101.TIF\",\"First Floor\",\"\",\"BIDSET001\\PLANS.DOC\"\r\n;END\r\n"
              "\"S1.TIF\",\"Division 1\",\"\",\"BIDSET001\\SPECS.DOC\"\r\n;END\r\n;END\r\n");
    WriteFile(folder / "Main_1.DAT",
              "\"04-117\",\"Main Street School\",\"\",\"06/15/2004\",\"\",\"\",\"BIDSET\"\r\n");

    CTW2Doc1* doc = OpenThroughFileMenu(p, answerer, folder / "Main.des");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(answerer.messages.empty())
        << (answerer.messages.empty() ? "" : answerer.messages[0].text.str());
    CChildFrame* window = DrawingProgram::WindowOf(doc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Main");
    CDocumentModel* model = doc->GetDocumentModel();
    EXPECT_EQ(Titles(*model),
              (std::vector<std::string>{"Plans", "First Floor", "Specs", "Division 1", "Addenda"}));
    // The title is put together from the data row: name, number and date, with BIDSE being the
    // first five letters of BIDSET. The doubled backslash stands for a real backslash followed by
    // n in the title, not for a line break.
    EXPECT_EQ(model->GetTitle(), "Main Street School,\\nBIDSE-04-117, Due Date: 06/15/2004");
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    // The headings take up positions too: Plans is 1, First Floor 2, Specs 3 and Division 1 is 4.
    // A101.TIF is black on the right and S1.TIF on the left, hence 1 and then -1.
    doc->ShowPageInView(model->GetPageByIndex(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(BlackHalf(view), 1);
    doc->ShowPageInView(model->GetPageByIndex(4));
    QCoreApplication::processEvents();
    EXPECT_EQ(BlackHalf(view), -1);

    // File > Save writes the document beside the index under the project's name; the index stays as it was.
    const std::string index = ReadFile(folder / "Main.des");
    // Nothing was edited since the index was opened, so the change flag is set by hand before
    // Save.
    doc->MarkModified(true);
    QAction* save = MenuItem(*p.frame, "&File", ID_FILE_SAVE);
    ASSERT_NE(save, nullptr);
    save->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadFile(folder / "Main.des"), index);
    CDocumentModel saved;
    // The file name is the same BIDSE-04-117 that appears in the title. It is loaded into a fresh
    // model, so the titles below come from the disk.
    ASSERT_EQ(saved.Load((folder / "BIDSE-04-117.zemFR").c_str(), "", 0), ZV_OK);
    EXPECT_EQ(Titles(saved),
              (std::vector<std::string>{"Plans", "First Floor", "Specs", "Division 1", "Addenda"}));
}

// The part of a file name from _._ up to the extension is the title to strip: A101_._First Floor
// Plan.TIF becomes A101.TIF. The second sheet would become A102.TIF, which exists, so it has to
// keep its long name on disk and in the document.
TEST(ZemmlDocument, CtrlShiftYStripsTitlesOffTheImageFilesAndSaves) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    DrawingProgram p;
    const fs::path folder = TestEnvironment::Root() / "strip";
    WriteHalfSheet(folder / "Plans" / "A101_._First Floor Plan.TIF", true);
    WriteHalfSheet(folder / "Plans" / "A102_._Second Floor Plan.TIF", false);
    WriteHalfSheet(folder / "Plans" / "A102.TIF", false);  // already there: never replaced
    const std::string existing = ReadFile(folder / "Plans" / "A102.TIF");
    WriteFile(folder / "job.xml",
              "<?xml ?>\n<ZEMML title=\"Job\">\n"
              "\t<page src=\"Plans\\A101_._First Floor Plan.TIF\" title=\"First\"/>\n"
              "\t<page src=\"Plans\\A102_._Second Floor Plan.TIF\" title=\"Second\"/>\n</ZEMML>");
    CTW2Doc1* doc = OpenThroughFileMenu(p, answerer, folder / "job.xml");
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->setFocus();
    // The key is sent to the view itself, so the shortcut has to work from there.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();

    EXPECT_TRUE(fs::exists(folder / "Plans" / "A101.TIF"));
    EXPECT_FALSE(fs::exists(folder / "Plans" / "A101_._First Floor Plan.TIF"));
    EXPECT_TRUE(fs::exists(folder / "Plans" / "A102_._Second Floor Plan.TIF"));
    EXPECT_EQ(ReadFile(folder / "Plans" / "A102.TIF"), existing);
    // One file renamed and one kept, so both halves of the sentence use the singular.
    EXPECT_EQ(p.frame->GetStatusBarActive().GetPaneText(0).str(),
              "Renamed 1 image file. 1 file keeps its name: a file of the new name exists.");
    // The test never calls Save. That the file on disk holds the new name for the first page shows
    // that the shortcut saved the document itself; the src keeps its backslash.
    CDocumentModel saved;
    ASSERT_EQ(saved.Load((folder / "job.xml").c_str(), "", 0), ZV_OK);
    EXPECT_EQ(saved.GetPageByIndex(1)->GetImageFile(false), "Plans\\A101.TIF");
    EXPECT_EQ(saved.GetPageByIndex(2)->GetImageFile(false), "Plans\\A102_._Second Floor Plan.TIF");
    EXPECT_EQ(Xmllint(folder / "job.xml"), 0);
}

// Runs in two stages: the program inside the test writes the batch file for a folder tree, then
// the real executable carries it out in a process of its own. The files left on disk are the
// evidence; the exit code is not looked at.
TEST(ZemmlDocument, DoBatchRunsTheBatchFileOfATreeEndToEnd) {
    const fs::path bids = TestEnvironment::Root() / "Bids";
    WriteHalfSheet(bids / "Arch" / "A101_._First Floor.TIF", true);
    WriteHalfSheet(bids / "Arch" / "Details" / "D1.TIF", false);
    WriteHalfSheet(bids / "Civil" / "C1.TIF", false);
    fs::path batch;
    {
        // This inner block ends the program inside the test before the separate one starts; only
        // the path of the batch file outlives it.
        CTestAnswerer answerer;
        CScopedAnswerer scope(answerer);
        DrawingProgram p;
        // The batch commands have to be registered before ID_BATCH_FOR_TREE is executed.
        p.app.RegisterBatchCommands();
        answerer.QueueFileAnswer(bids.c_str());
        p.frame->ExecuteCommand(ID_BATCH_FOR_TREE);
        DrawingProgram::DeleteClosed();
        // The batch file takes the name of the chosen folder and lies in it: Bids/Bids.txt.
        batch = bids / "Bids.txt";
        ASSERT_TRUE(fs::exists(batch));
    }
    // The user's run ends the program after the tree.
    WriteFile(batch, ReadFile(batch) + "ExitZembrix\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform of Qt lets the program run without a display. The leak setting
    // matters only in a build with AddressSanitizer, where a leak report at exit would otherwise
    // count as a failure of the process.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    // Error output is merged in, so the text shown on a timeout holds both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // /dobatch and the path form one argument joined by a comma, so blanks in the path need no
    // quoting.
    process.start(QString::fromStdString(std::string(ZEM_BINARY_DIR) + "/app/zembrix"),
                  {"/nomessages", "/LogFile", QString::fromStdString("/dobatch," + batch.string())});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Allows two minutes. On a timeout the process is killed before the ASSERT leaves the test, so
    // it is not left running.
    const bool finished = process.waitForFinished(120000);
    if (!finished) process.kill();
    ASSERT_TRUE(finished) << process.readAll().toStdString();

    // Each document is sorted by title and then by file: a folder has no file, so it comes first.
    const std::vector<std::pair<fs::path, std::vector<std::string>>> expected = {
        {bids, {"Arch", "Details", "D1", "First Floor", "Civil", "C1"}},
        {bids / "Arch", {"Details", "D1", "First Floor"}},
        {bids / "Arch" / "Details", {"D1"}},
        {bids / "Civil", {"C1"}},
    };
    for (const auto& [dir, titles] : expected) {
        const std::string name = dir.filename().string();
        const fs::path xml = dir / (name + ".xml");
        const fs::path zem = dir / (name + ".zemFR");
        ASSERT_TRUE(fs::exists(xml)) << xml;
        EXPECT_EQ(Xmllint(xml), 0) << xml;
        ASSERT_TRUE(fs::exists(zem)) << zem;
        // Both formats must load and give the same titles.
        for (const fs::path& file : {xml, zem}) {
            CDocumentModel model;
            ASSERT_EQ(model.Load(file.c_str(), "", 0), ZV_OK) << file;
            EXPECT_EQ(Titles(model), titles) << file;
        }
    }
    const std::string log = ReadFile(TestEnvironment::ProgramFolder() / "ZembrixLog.txt");
    EXPECT_EQ(log.find("Hotspot menus is not available yet in this version."), std::string::npos) << log;
}
