// The whole-document notes and reports on a 1,000-page document with 20,000 entities and 2,000 notes: the
// MarkUp summary report, one F3 search that walks from the first note to the last, the merging of 50,000
// counting symbols of 200 texts as a document opens, and the page size report reading 1,000 image headers.
// Each run's output is checked.

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "measure/DocumentSymbols.h"
#include "measure/FindNotes.h"
#include "measure/MarkupSummaryReport.h"
#include "measure/PageReports.h"
#include "measure/tests/NotesFixture.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"

namespace fs = std::filesystem;
using namespace zem::bench;
using namespace measure_test;

namespace {

constexpr int kPages = 1000, kEntitiesPerPage = 20, kNotesPerPage = 2;

// An unset and an empty TMPDIR both fall back to /tmp.
fs::path Folder() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "zembrix-bench" / "notes";
}

// Every page names its own image file: hard links to one 11 by 17 inch sheet at 200 dpi.
void WriteImages() {
    fs::create_directories(Folder());
    const fs::path sheet = Folder() / "sheet.tif";
    // The sheet and its links stay on disk when the program ends, so a later run makes only those
    // that are absent.
    if (!fs::exists(sheet)) {
        CKitTiffWriter writer;
        // At 200 dpi, 2200 / 200 gives 11 inches and 3400 / 200 gives 17, the sizes main compares
        // with at the end.
        const int w = 2200, h = 3400;
        if (writer.Open(sheet.string(), CKitTiffWriter::Bilevel, w, h, 200, 200) != KIT_SUCCESS)
            Fail("sheet");
        // One bit a pixel, rounded up to whole bytes: (2200 + 7) / 8 = 275. The same row of zeros
        // serves for all 3,400 lines.
        std::vector<std::uint8_t> row(size_t((w + 7) / 8), 0);
        for (int y = 0; y < h; ++y) writer.WriteRow(row.data());
        if (writer.Commit() != KIT_SUCCESS) Fail("sheet written");
    }
    for (int i = 0; i < kPages; ++i) {
        const fs::path page = Folder() / ("page" + std::to_string(i) + ".tif");
        // create_hard_link throws when the name is already taken, hence the test. Both names must
        // also be on one file system, which sharing a folder provides.
        if (!fs::exists(page)) fs::create_hard_link(sheet, page);
    }
}

// Per page: 2 notes (the first with a reply), 4 texts, 2 attachments, a line and 10 symbols of 200 texts:
// 20 entities each. Only the first and the last note hold the word "Door".
std::unique_ptr<CTW2Doc1> MakeDocument(CEntity** firstNote, CEntity** lastNote) {
    auto doc = std::make_unique<CTW2Doc1>();
    // The image names set below carry no folder, and this path lies in the folder WriteImages
    // filled. The document itself is built in memory; nothing here writes a file of this name.
    doc->SetPathName((Folder() / "notes.zemFR").string().c_str(), false);
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    int symbol = 0;
    for (int i = 0; i < kPages; ++i) {
        CPageNode* page =
            root->InsertNewPage(position, kPageKind, "Sheet " + std::to_string(i), kInsertLastChild);
        position = page;
        page->SetImageFile("page" + std::to_string(i) + ".tif", false);
        CLayer* layer = page->AddLayer("Review", true, 0);
        for (int n = 0; n < kNotesPerPage; ++n) {
            // The two matches sit at the far ends of the document, so a search from the first has
            // to pass the notes of every page between. Their text also holds tags, which the
            // report check looks for in escaped form.
            const bool door = (i == 0 && n == 0) || (i == kPages - 1 && n == kNotesPerPage - 1);
            CEntity* note = AddNote(layer, "N-" + std::to_string(i * 2 + n), "Ann::ARCH",
                                    door ? "Door <b>hinge</b>" : "window & frame", "01/02/25, 10:00");
            // The pointers handed back lead into the document's own layers, so they are of use
            // only while the returned document lives.
            if (i == 0 && n == 0) *firstNote = note;
            if (i == kPages - 1 && n == kNotesPerPage - 1) *lastNote = note;
            if (n == 0) AddReply(layer, note, "Bob", "seen", "01/02/25, 11:00");
        }
        for (int t = 0; t < 4; ++t) AddText(layer, kText, "Text " + std::to_string(t));
        AddAttachment(layer, "specs/a.pdf");
        AddAttachment(layer, "specs/b.pdf");
        layer->NewEntity(kLine);
        // The counter runs on from page to page: 10 symbols a page make 10,000, and modulo 200
        // yields S0 to S199 once every 20 pages, 50 times in all.
        for (int s = 0; s < 10; ++s) AddText(layer, kSymbol, "S" + std::to_string(symbol++ % 200));
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterPageDataFactories();
    WriteImages();
    CEntity *first = nullptr, *last = nullptr;
    std::unique_ptr<CTW2Doc1> doc = MakeDocument(&first, &last);
    CDocumentModel* model = doc->GetDocumentModel();
    int entities = 0;
    // The loop's step sets page to null, so the body runs for page 1 alone. MakeDocument puts the
    // same number of entities on each page, so one page stands for the rest.
    for (CPageNode* page = model->GetPageByIndex(1); page; page = nullptr)
        for (const auto& item : page->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get())) entities += layer->GetEntityCount();
    if (entities != kEntitiesPerPage) Fail("20 entities a page");

    // The MarkUp summary report.
    measure::CMarkupSummaryInput in;
    in.model = model;
    in.documentPath = "/jobs/notes.zemFR";
    in.documentTitle = "Notes";
    // A constant instead of the clock, so that each run gets the same input.
    in.now = 1700000000;
    std::string report;
    const Stats summary = Time(kRepetitions, [&] {
        report = measure::BuildMarkupSummaryReport(in, measure::CMarkupSummaryFilters{}, {});
    });
    // Per page there are 2 notes, 1 reply and 2 attachments, which over 1,000 pages gives the
    // three totals. The tabs and line ends are part of the match, so a change of the report's
    // layout fails here too.
    if (report.find("\t\t\t2000 Notes<br>\r\n\t\t\t1000 Note References<br>\r\n\t\t\t2000 Attachments") ==
        std::string::npos)
        Fail("the document's counts");
    if (report.find("Door &lt;b&gt;hinge&lt;/b&gt;") == std::string::npos) Fail("an escaped note");
    Print("MarkUp summary report, 1,000 pages, 20,000 entities", summary);
    Row("MarkUp summary report (1,000 pages, 20,000 entities, 2,000 notes)", Ms(summary.median), "", "",
        "< 1 s", summary.median < 1000);

    // F3 from the first note: the next hit is the last note of the document.
    std::vector<CPageNode*> order;
    model->CollectPages(&order, nullptr);
    measure::CNoteSearch search;
    search.wordOn = true;
    search.word = "Door";
    measure::CLastFound found;
    CEntity* hit = nullptr;
    // The search starts from found, so the last argument sets it back to the first note; otherwise
    // a repetition could start from the hit of the one before and walk a different distance.
    const Stats f3 = Time(
        kRepetitions, [&] { hit = measure::FindNote(order, order.front(), found, search, 0); },
        [&] {
            found = {order.front(), first};
        });
    if (hit != last) Fail("F3 found the last note");
    Print("F3 from the first note to the last", f3);
    Row("F3 from the first note to the last (1,000 pages)", Ms(f3.median), "", "", "< 50 ms", f3.median < 50);

    // Merging the symbols on open: 9,000 here, so the merge runs over a document of 50,000 symbols.
    {
        CDocumentModel symbols;
        CPageNode* root = symbols.CreateRoot();
        CPageNode* position = nullptr;
        for (int i = 0; i < 500; ++i) {
            CPageNode* page = root->InsertNewPage(position, kPageKind, "S", kInsertLastChild);
            position = page;
            CLayer* layer = page->AddLayer("Counts", true, 0);
            // 500 pages of 100 symbols make the 50,000. The pages alternate between two halves of
            // the texts: page 0 holds T0 to T99, page 1 T100 to T199, page 2 T0 to T99 again.
            for (int s = 0; s < 100; ++s) AddText(layer, kSymbol, "T" + std::to_string((i * 100 + s) % 200));
        }
        std::vector<std::string> user;
        for (int i = 0; i < 50; ++i) user.push_back("T" + std::to_string(i));
        // Compares only the part before " <Qty=". Where that mark is absent, find returns npos and
        // substr keeps the whole text.
        const auto known = [&](const std::string& text) {
            const std::string name = text.substr(0, text.find(" <Qty="));
            for (const std::string& u : user)
                if (u == name) return true;
            return false;
        };
        measure::CSymbolLists lists;
        const Stats merge = Time(kRepetitions, [&] {
            // The merge adds to the lists, so each run begins again with the 50 user texts;
            // without this a second run would meet lists that already hold all 200. The copying is
            // part of the measured time.
            lists = {user, user};
            measure::MergeDocumentSymbols(&symbols, lists, 50, known);
        });
        // The user's T0 to T49 keep the first 50 places and the 150 new texts follow in string
        // order, not by number: T100 to T199 come before T50, so index 50 is T100 and the end is
        // T99.
        if (lists.texts.size() != 200 || lists.texts[50] != "T100" || lists.texts.back() != "T99")
            Fail("150 new texts, sorted");
        Print("merging 50,000 symbols of 200 texts", merge);
        Row("Merging 50,000 counting symbols of 200 texts on open", Ms(merge.median), "", "", "< 100 ms",
            merge.median < 100);
    }

    // The page size report from the image headers.
    std::vector<measure::CPageSizeEntry> sizes;
    const Stats pageSizes = Time(kRepetitions, [&] { sizes = measure::CollectPageSizes(*doc); });
    if (sizes.size() != size_t(kPages)) Fail("a line a page");
    // The exact comparison of doubles works because 2200 / 200 and 3400 / 200 are whole numbers.
    for (const auto& e : sizes)
        if (e.width != 11.0 || e.height != 17.0) Fail("11 by 17 inches");
    if (measure::PageSizeReportHtml(sizes).find("#ffffff") != std::string::npos) Fail("every sheet marked");
    Print("page size report, 1,000 image headers", pageSizes);
    Row("Page size report (1,000 pages, sizes from the image headers)", Ms(pageSizes.median), "", "", "< 5 s",
        pageSizes.median < 5000);
    std::printf("load average %s\n", LoadAverage().c_str());
    return 0;
}
