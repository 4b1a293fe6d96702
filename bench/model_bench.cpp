// The object model on a large generated document: pages x 10 entities, half of them hotspots that
// jump by page id. Every figure must grow linearly with the page count (run at two sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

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

void SetCounters(benchmark::State& state, int pages) {
    state.counters["pages"] = pages;
    state.counters["actions"] = pages * kHotspotsPerPage;
    state.counters["entities"] = pages * (kHotspotsPerPage + kOtherEntitiesPerPage);
    state.SetComplexityN(pages);
}

void BM_Build(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(BuildDocument(pages, false));
    SetCounters(state, pages);
}

void BM_ResolvePendingActions(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = BuildDocument(pages, false);
        state.ResumeTiming();
        model->ResolvePendingActions();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    SetCounters(state, pages);
}

void BM_CollectHotspotActions(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    for (auto _ : state) model->CollectHotspotActions();
    SetCounters(state, pages);
}

// One lookup right after a change of the tree: the worst case, a full walk.
void BM_FindPageByIdAfterChange(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    CPageNode* last = model->GetPageByIndex(model->GetPageCount());
    std::uint32_t id = last->PeekId();
    for (auto _ : state) {
        last->SetId(++id);
        benchmark::DoNotOptimize(model->FindPageById(id));
    }
    SetCounters(state, pages);
}

// As many lookups as there are pages on an unchanged tree.
void BM_FindPageByIdEveryPage(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    for (auto _ : state)
        for (int i = 1; i <= pages; ++i)
            benchmark::DoNotOptimize(model->FindPageById(static_cast<std::uint32_t>(i)));
    SetCounters(state, pages);
}

void BM_GetPageIndexEveryPage(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    std::vector<CPageNode*> all;
    model->CollectPages(&all, nullptr);
    for (auto _ : state) {
        model->GetRoot()->GetChildPages().front()->SetImageSize(0);  // no tree change: the index stays
        for (CPageNode* page : all) benchmark::DoNotOptimize(model->GetPageIndex(page));
    }
    SetCounters(state, pages);
}

void BM_GetPageIndexAfterChange(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    CPageNode* last = model->GetPageByIndex(model->GetPageCount());
    for (auto _ : state) {
        last->SetId(last->PeekId());
        benchmark::DoNotOptimize(model->GetPageIndex(last));
    }
    SetCounters(state, pages);
}

// A deep copy of the whole tree: every page, layer, entity and block; the copied hotspots resolve
// their targets in the source document as they are added.
void BM_DeepClone(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    auto model = BuildDocument(pages, true);
    for (auto _ : state) {
        auto copy = std::make_unique<CPageNode>(*model->GetRoot());
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    SetCounters(state, pages);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

}  // namespace

BENCHMARK(BM_Build)->Apply(Sizes);
BENCHMARK(BM_ResolvePendingActions)->Apply(Sizes);
BENCHMARK(BM_CollectHotspotActions)->Apply(Sizes);
BENCHMARK(BM_FindPageByIdAfterChange)->Apply(Sizes);
BENCHMARK(BM_FindPageByIdEveryPage)->Apply(Sizes);
BENCHMARK(BM_GetPageIndexEveryPage)->Apply(Sizes);
BENCHMARK(BM_GetPageIndexAfterChange)->Apply(Sizes);
BENCHMARK(BM_DeepClone)->Apply(Sizes);

BENCHMARK_MAIN();
