/*
 * Exercises three jobs that run over a whole document: the HTML markup summary, the list of page
 * sizes and the renaming of page image files. Each test builds a small document through Doc,
 * writes the image files it needs into a test folder, runs the job and compares text, page
 * settings and files on disk. The clock is passed in as a fixed value, so reports that depend on
 * the time come out the same on each run.
 */
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "measure/MarkupSummaryReport.h"
#include "measure/PageReports.h"
#include "measure/tests/NotesFixture.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace measure;
using namespace measure_test;
using zem::testing::TestEnvironment;

namespace {

// The year counts from 1900 and the month from 0. The time is local, and -1 lets mktime work out
// daylight saving, so the hour stays 15 in whatever zone the test runs.
std::time_t FixedNow() {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 14;
    tm.tm_hour = 15;
    tm.tm_min = 9;
    tm.tm_sec = 26;
    tm.tm_isdst = -1;
    return std::mktime(&tm);  // March 14, 2025, 15:09:26
}

// The ASSERT macros return from the function they stand in, which must therefore return void. A
// failure here ends this helper, while the calling test runs on.
void WriteBlankTiff(const fs::path& path, int w, int h, int dpi) {
    CKitTiffWriter writer;
    ASSERT_EQ(writer.Open(path.string(), CKitTiffWriter::Bilevel, w, h, dpi, dpi), KIT_SUCCESS);
    // Eight pixels share a byte and a part byte is rounded up: 1700 pixels need 213 bytes, not
    // 212.
    std::vector<std::uint8_t> row(size_t((w + 7) / 8), 0);
    for (int y = 0; y < h; ++y) ASSERT_EQ(writer.WriteRow(row.data()), KIT_SUCCESS);
    ASSERT_EQ(writer.Commit(), KIT_SUCCESS);
}

// The root's initializer reads doc, so doc must stay declared first. The page data factories are
// registered before any Add call and cleared in the destructor body, before the document itself is
// destroyed.
struct Doc {
    std::unique_ptr<CTW2Doc1> doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    Doc() { RegisterPageDataFactories(); }
    ~Doc() { SetPageDataFactory(nullptr); }
    CPageNode* Add(const std::string& title, int kind = kPageKind) {
        CPageNode* position = nullptr;
        return root->InsertNewPage(position, kind, title, kInsertLastChild);
    }
};

// Error output is merged into the result and the exit code is appended. A comparison with "rc=0"
// and a line end therefore demands both success and no warnings.
std::string Xmllint(const fs::path& file) {
    return zem::testing::Tool("xmllint --html --noout " + zem::testing::Quote(file) + " 2>&1; echo rc=$?");
}

}  // namespace

TEST(MarkupSummaryReport, MatchesTheCheckedReportAndEscapesWhatNotesBring) {
    Doc d;
    d.doc->GetDocumentModel()->SetTitle("Clinic <East>");
    CPageNode* plan = d.Add("Floor & Roof");
    CLayer* notes = plan->AddLayer("Review", true, 0);
    // The doubled backslash puts a backslash and the letter n into the note, not a line end. The
    // report must turn that pair into a line break.
    AddNote(notes, "N-1", "Ann::ARCH", "Fix <script>alert(1)</script> & door\\nnow", "03/14/25, 14:00");
    // The note is the layer's sole entity at this point, so the front of the list is the note
    // being answered.
    AddReply(notes, notes->GetEntities().front().get(), "Bob::STRU", "Done \"soon\"", "03/14/25, 15:00");
    AddText(notes, kText, "Red text", 0x0000FF);
    AddAttachment(notes, "specs/door's.pdf");
    notes->NewEntity(kLine);
    CPageNode* empty = d.Add("Cover");
    (void)empty;
    CPageNode* counts = d.Add("Counts");
    counts->AddLayer("Quiet", true, 0)->NewEntity(kSymbol);

    CMarkupSummaryInput in;
    in.model = d.doc->GetDocumentModel();
    in.documentPath = "/jobs/clinic.zemFR";
    in.documentTitle = "Clinic <East>";
    in.now = FixedNow();
    std::vector<int> progress;
    in.progress = [&](int percent, const std::string&) { progress.push_back(percent); };
    const std::string report = BuildMarkupSummaryReport(in, CMarkupSummaryFilters{}, {});
    // Progress arrives once per page as a whole percentage rounded down: 1 of 3 gives 33, 2 of 3
    // gives 66, 3 of 3 gives 100.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));

    const std::string expected =
        zem::testing::ReadFile(fs::path(ZEM_SOURCE_DIR) / "measure/tests/data/markup_summary.html");
    // The comparison is exact, so a change to the titles, dates, path or fixed time above also
    // needs a change to the stored report.
    EXPECT_EQ(report, expected);
    const fs::path file = TestEnvironment::TempFolder() / "summary.html";
    zem::testing::WriteFile(file, report);
    EXPECT_EQ(Xmllint(file), "rc=0\n");
    EXPECT_EQ(report.find("<script>"), std::string::npos);
    EXPECT_NE(report.find("Fix &lt;script&gt;alert(1)&lt;/script&gt; &amp; door<br>\nnow"),
              std::string::npos);

    // Without the summaries the empty pages vanish and the written notes stay.
    CMarkupSummaryFilters notesOnly;
    notesOnly.annotations = false;
    const std::string quiet = BuildMarkupSummaryReport(in, notesOnly, {});
    EXPECT_EQ(quiet.find("Counts"), std::string::npos);
    EXPECT_NE(quiet.find("Floor &amp; Roof"), std::string::npos);
}

TEST(MarkupSummaryReport, AskedForAFilterThatIsNotThereItSaysSo) {
    CMarkupSummaryFilters f;
    CMarkupSummaryServices none;
    EXPECT_EQ(MissingFilterService(f, none), "");
    f.timeOn = true;
    EXPECT_NE(MissingFilterService(f, none).find("time filter"), std::string::npos);
    // The filter's service is now present, which is enough to end the complaint; the function is
    // not judged by what it returns.
    none.parseTimeSpanMinutes = [](const std::string&) { return 60; };
    EXPECT_EQ(MissingFilterService(f, none), "");
    f.wordOn = true;
    f.word = "door";
    EXPECT_NE(MissingFilterService(f, none).find("word filter"), std::string::npos);

    // With the services a two-day-old note passes through a reply of the last hour.
    Doc d;
    CLayer* layer = d.Add("Plan")->AddLayer("Review", true, 0);
    CEntity* old = AddNote(layer, "N-1", "Ann", "old", "03/12/25, 15:00");
    // At 15:09:26 this reply is about nine minutes old and falls inside the 60-minute window. Its
    // note is two days old and is kept for the reply's sake, while N-2 has the same age, no reply,
    // and drops out.
    AddReply(layer, old, "Bob", "young", "03/14/25, 15:00");
    AddNote(layer, "N-2", "Cy", "also old", "03/12/25, 15:00");
    CMarkupSummaryServices services;
    // The stub knows one span, so 60 minutes come back only if the filter's text arrives
    // unchanged.
    services.parseTimeSpanMinutes = [](const std::string& span) { return span == "1 hour" ? 60 : 0; };
    CMarkupSummaryFilters recent;
    recent.timeOn = true;
    recent.span = "1 hour";
    CMarkupSummaryInput in;
    in.model = d.doc->GetDocumentModel();
    in.now = FixedNow();
    const std::string report = BuildMarkupSummaryReport(in, recent, services);
    EXPECT_NE(report.find("Note: N-1"), std::string::npos);
    EXPECT_NE(report.find("Reply from: Bob"), std::string::npos);
    EXPECT_EQ(report.find("Note: N-2"), std::string::npos);
    EXPECT_NE(report.find("  2 Notes<br>"), std::string::npos);  // counted whatever the filter
}

TEST(PageSizeReport, ListsEveryPageAndMarksLargeSheets) {
    Doc d;
    const fs::path folder = TestEnvironment::Root() / "sizes";
    fs::create_directories(folder);
    // The document path sets the folder against which the bare image names below are found.
    d.doc->SetPathName((folder / "job.zemFR").string().c_str(), false);
    // At 200 dots per inch this is 11 by 17 inches; the next file is 8.5 by 11.
    WriteBlankTiff(folder / "large.tif", 2200, 3400, 200);
    WriteBlankTiff(folder / "letter.tif", 1700, 2200, 200);
    {
        // The inner scope ends the painter and then the writer, in reverse order of declaration,
        // so that the PDF is complete before its sizes are read.
        QPdfWriter pdf(QString::fromStdString((folder / "two.pdf").string()));
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&pdf);
        painter.drawText(100, 100, "one");
        pdf.newPage();
        painter.drawText(100, 100, "two");
    }
    d.Add("Large")->SetImageFile("large.tif", false);
    // A folder has no image but still takes a number: it is entry 002, listed as 8.50 by 11.00,
    // and Letter becomes 003.
    d.Add("Folder", kFolderKind);
    d.Add("Letter")->SetImageFile("letter.tif", false);
    CPageNode* pdf = d.Add("Specs", 2);
    pdf->SetImageFile("two.pdf", false);

    const std::vector<CPageSizeEntry> sizes = CollectPageSizes(*d.doc);
    // The middle column is the page within a PDF, filled for the two-page file, whose pages share
    // the number 004. Single images show a dash there.
    EXPECT_EQ(PageSizeListText(sizes),
              "001 -     - 11.00, 17.00\r\n002 -     - 8.50, 11.00\r\n003 -     - 8.50, 11.00\r\n"
              "004 - 001 - 8.50, 11.00\r\n004 - 002 - 8.50, 11.00\r\n");
    const std::string html = PageSizeReportHtml(sizes);
    EXPECT_NE(html.find("<td bgcolor=\"#ffcc33\">\r\n001 -"), std::string::npos);
    // Searching again from just past the first hit proves that one cell alone has the colour for
    // large sheets.
    EXPECT_EQ(html.find("#ffcc33", html.find("#ffcc33") + 1), std::string::npos);
    const fs::path file = folder / "report.htm";
    zem::testing::WriteFile(file, html);
    EXPECT_EQ(Xmllint(file), "rc=0\n");
    EXPECT_EQ(PageSizeReportPath((folder / "job.zemFR").string()), (folder / "job_Page_Sizes.htm").string());
}

TEST(PageSizeReport, TheAreaDecidesUnrounded) {
    // 10.999 by 17.0 shows as 11.00, 17.00 yet falls short of 187 square inches.
    const std::string html = PageSizeReportHtml({{1, 0, 10.999, 17.0}, {2, 0, 11.0, 17.0}});
    EXPECT_NE(html.find("#ffffff\">\r\n001 -     - 11.00, 17.00"), std::string::npos);
    // 11 times 17 is exactly 187 and is marked, so the limit itself counts as large.
    EXPECT_NE(html.find("#ffcc33\">\r\n002 -     - 11.00, 17.00"), std::string::npos);
}

TEST(RenamePageImages, RenamesSharedFilesOnceAndNeverLeavesTheFolderOrReplacesAFile) {
    Doc d;
    const fs::path folder = TestEnvironment::Root() / "job";
    fs::create_directories(folder / "sheets");
    d.doc->SetPathName((folder / "job.zemFR").string().c_str(), false);
    // Each file holds its own starting path as content, so a later read shows which file ended up
    // under a name.
    for (const char* f : {"sheets/a.tif", "sheets/b.tif", "sheets/c.tif", "sheets/003_Taken.tif"})
        zem::testing::WriteFile(folder / f, f);
    // The new name is the three-digit page number, an underscore and the cleaned title. The slash
    // becomes an underscore and the space is dropped, so the title cannot point into another
    // folder.
    CPageNode* p1 = d.Add("A-101/Floor ..Plan");
    p1->SetImageFile("sheets/a.tif", false);
    // This page shares its image with the first. The file moves once, under the first page's name,
    // and this page is pointed at it; no name beginning with 002 appears.
    CPageNode* p2 = d.Add("Shared copy");
    p2->SetImageFile("sheets/a.tif", false);
    CPageNode* p3 = d.Add("Taken");
    p3->SetImageFile("sheets/b.tif", false);
    // Nothing of this title survives the cleaning, which leaves the bare number and underscore,
    // 004_.tif.
    CPageNode* p4 = d.Add("..");
    p4->SetImageFile("sheets/c.tif", false);

    const CRenameResult r = RenamePageImages(*d.doc);
    EXPECT_EQ(p1->GetImageFile(false), "sheets/001_A-101_Floor..Plan.tif");
    EXPECT_EQ(p2->GetImageFile(false), p1->GetImageFile(false));
    EXPECT_EQ(p3->GetImageFile(false), "sheets/b.tif");  // 003_Taken.tif was there already
    EXPECT_EQ(p4->GetImageFile(false), "sheets/004_.tif");
    EXPECT_EQ(zem::testing::ReadFile(folder / "sheets/003_Taken.tif"), "sheets/003_Taken.tif");
    EXPECT_EQ(zem::testing::ReadFile(folder / "sheets/001_A-101_Floor..Plan.tif"), "sheets/a.tif");
    EXPECT_TRUE(fs::exists(folder / "sheets/b.tif"));
    // Files and pages are counted apart: a.tif and c.tif were renamed, but three pages were
    // repointed because two of them share a.tif.
    EXPECT_EQ(r.renamed, 2);
    EXPECT_EQ(r.repointed, 3);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("exists already"), std::string::npos);
    EXPECT_TRUE(d.doc->IsModified());
    // Every file is still in the sheets folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sheets", "sheets/001_A-101_Floor..Plan.tif",
                                               "sheets/003_Taken.tif", "sheets/004_.tif", "sheets/b.tif"}));

    // A second run builds the same names: nothing moves.
    const CRenameResult again = RenamePageImages(*d.doc);
    EXPECT_EQ(again.renamed, 0);
    EXPECT_EQ(p1->GetImageFile(false), "sheets/001_A-101_Floor..Plan.tif");
}
