// The object model on a large generated document: pages x 10 entities, half of them hotspots that
// jump by page id. Each operation is timed at 1x, 2x, 4x and 8x the pages; the table shows how its time
// grew from 1x to 8x as measured (linear growth is 8x; the goal allows 9x), with no curve fitted. The
// smallest size is 5,000 pages, a large set; below that the whole document fits the processor's caches.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

using namespace zem::bench;

namespace {

constexpr int kPagesPerFolder = 50;
constexpr int kHotspotsPerPage = 5;
constexpr int kOtherEntitiesPerPage = 5;

// Builds the document the way a reader does: a flat page list with indents, then the pending actions.
std::unique_ptr<CDocumentModel> BuildDocument(int pages, bool resolve) {
    auto model = std::make_unique<CDocumentModel>();
    model->CreateRoot();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> target(1, pages);
    for (int i = 0; i < pages; ++i) {
        if (i % kPagesPerFolder == 0) {
            auto folder = std::make_unique<CPageNode>(kFolderKind, "Folder");
            folder->SetIndent(1);
            model->AddPageAtIndent(std::move(folder));
        }
        auto page = std::make_unique<CPageNode>(kPageKind, "Sheet");
        page->SetIndent(2);
        page->SetId(static_cast<std::uint32_t>(i + 1));
        page->SetImageFile("sheets\\A" + std::to_string(i) + ".tif", false);
        CPageNode* added = model->AddPageAtIndent(std::move(page));
        CLayer* layer = added->AddLayer("Markup", true, 0);
        for (int h = 0; h < kHotspotsPerPage; ++h) {
            CEntity* hotspot = layer->NewEntity(kRectangularHotspot);
            auto* outline = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
            for (int p = 0; p < 5; ++p) outline->AddPoint({double(p), double(h), 0});
            auto* action = static_cast<CActionBlock*>(hotspot->NewBlock(kActionBlock));
            action->SetActionType(2);
            action->SetActionValue(target(random));
            model->AddPendingAction(action);
        }
        for (int e = 0; e < kOtherEntitiesPerPage; ++e) {
            CEntity* line = layer->NewEntity(e % 2 ? kLine : kText);
            auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
            points->AddPoint({0, 0, 0});
            points->AddPoint({1, double(e), 0});
            if (e % 2 == 0) static_cast<CTextBlock*>(line->NewBlock(kTextBlock))->SetText("Note text");
        }
    }
    if (resolve) model->ResolvePendingActions();
    return model;
}

// One operation at one size: `prepare` makes what it works on (untimed), `run` is timed; both see the
// document of that size.
struct Operation {
    const char* name;
    std::function<void(int pages, std::unique_ptr<CDocumentModel>& model)> prepare;
    std::function<void(int pages, std::unique_ptr<CDocumentModel>& model)> run;
};

// The deep copy: kept, so that freeing it is not timed.
std::unique_ptr<CPageNode> g_copy;

std::vector<Operation> Operations() {
    auto resolved = [](int pages, std::unique_ptr<CDocumentModel>& m) { m = BuildDocument(pages, true); };
    return {
        {"build", [](int, std::unique_ptr<CDocumentModel>&) {},
         [](int pages, std::unique_ptr<CDocumentModel>& m) { m = BuildDocument(pages, false); }},
        {"ResolvePendingActions",
         [](int pages, std::unique_ptr<CDocumentModel>& m) { m = BuildDocument(pages, false); },
         [](int, std::unique_ptr<CDocumentModel>& m) { m->ResolvePendingActions(); }},
        {"CollectHotspotActions", resolved,
         [](int, std::unique_ptr<CDocumentModel>& m) { m->CollectHotspotActions(); }},
        // One lookup right after a page took another id: the index follows the one id (a change of the
        // tree's order rebuilds it).
        {"FindPageById after a change", resolved,
         [](int, std::unique_ptr<CDocumentModel>& m) {
             CPageNode* last = m->GetPageByIndex(m->GetPageCount());
             last->SetId(last->PeekId() + 1000000);
             if (m->FindPageById(last->PeekId()) != last) Fail("FindPageById found another page");
         }},
        // One lookup right after the last page moved to the front: the order changed, so the index is
        // rebuilt by a walk of every page.
        {"FindPageById after a move", resolved,
         [](int, std::unique_ptr<CDocumentModel>& m) {
             CPageNode* last = m->GetPageByIndex(m->GetPageCount());
             CPageNode* first = m->GetPageByIndex(2);
             if (!last->MoveTo(first, kInsertBefore)) Fail("the page did not move");
             if (m->FindPageById(last->PeekId()) != last) Fail("FindPageById found another page");
             if (m->GetPageIndex(last) != 2) Fail("the moved page is not second");
         }},
        {"FindPageById for every page", resolved,
         [](int pages, std::unique_ptr<CDocumentModel>& m) {
             for (int i = 1; i <= pages; ++i)
                 if (!m->FindPageById(static_cast<std::uint32_t>(i))) Fail("a page was not found");
         }},
        {"GetPageIndex for every page", resolved,
         [](int pages, std::unique_ptr<CDocumentModel>& m) {
             std::vector<CPageNode*> all;
             m->CollectPages(&all, nullptr);
             int expected = 0;
             for (CPageNode* page : all)
                 if (m->GetPageIndex(page) != ++expected) Fail("GetPageIndex gave another index");
             if (int(all.size()) < pages) Fail("pages missing");
         }},
        // A deep copy of the whole tree: every page, layer, entity and block; the copied hotspots resolve
        // their targets in the source document as they are added.
        {"DeepClone of the root", resolved,
         [](int pages, std::unique_ptr<CDocumentModel>& m) {
             g_copy = std::make_unique<CPageNode>(*m->GetRoot());
             if (g_copy->GetChildPages().size() != size_t((pages + kPagesPerFolder - 1) / kPagesPerFolder))
                 Fail("the copy has other folders");
         }},
    };
}

// One timed run of an operation in a child process; its time in ms. The child leaves without freeing
// the document (the process's end frees it).
double RunApart(const Operation& op, int pages) {
    int channel[2];
    if (pipe(channel) != 0) Fail("no pipe");
    std::fflush(nullptr);  // else the child would write what is still buffered here a second time
    const pid_t child = fork();
    if (child < 0) Fail("no child process");
    if (child == 0) {
        close(channel[0]);
        std::unique_ptr<CDocumentModel> model;
        op.prepare(pages, model);
        const double t0 = NowMs();
        op.run(pages, model);
        const double ms = NowMs() - t0;
        const bool sent = write(channel[1], &ms, sizeof ms) == ssize_t(sizeof ms);
        _exit(sent ? 0 : 3);
    }
    close(channel[1]);
    double ms = -1;
    const bool got = read(channel[0], &ms, sizeof ms) == ssize_t(sizeof ms);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
        Fail(std::string(op.name) + " failed at " + std::to_string(pages) + " pages");
    return ms;
}

}  // namespace

// An argument runs only the operations whose name contains it.
int main(int argc, char** argv) {
    std::printf("model_bench, load average %s\n", LoadAverage().c_str());
    const int sizes[] = {5000, 10000, 20000, 40000};
    for (const Operation& op : Operations()) {
        if (argc > 1 && std::string(op.name).find(argv[1]) == std::string::npos) continue;
        // The sizes take turns, one run of each per round, so that a load that changes during the program
        // weighs on every size alike. Each run is made in a child process of its own: it starts from a
        // fresh heap, so that no run sorts through free lists that a run of another size left behind
        // (their length would show as growth, or hide it).
        std::vector<double> ms[4];
        for (int r = 0; r < kRepetitions; ++r)
            for (int s = 0; s < 4; ++s) ms[s].push_back(RunApart(op, sizes[s]));
        double median[4] = {};
        std::printf("%s\n", op.name);
        for (int s = 0; s < 4; ++s) {
            const Stats st = Summarise(ms[s]);
            median[s] = st.median;
            const std::string label = "  " + std::to_string(sizes[s]) + " pages";
            Print(label.c_str(), st);
        }
        std::printf("  growth from %d pages: 2x %.2f, 4x %.2f, 8x %.2f\n", sizes[0], median[1] / median[0],
                    median[2] / median[0], median[3] / median[0]);
        const double growth = median[3] / median[0];
        Row(std::string("model ") + op.name + ", time at 8x / 1x pages",
            Ms(median[3]) + " / " + Ms(median[0]), "", Fixed(growth, "x"), "<= 9x", growth <= 9.0);
    }
    return 0;
}
