// Reading and writing a large tagged document: 2,000 pages with 100,000 entities, scrambled with
// 2011, signed, with digests.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "formats/DocFormat.h"
#include "formats/security/SignatureList.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

namespace {

constexpr int kPages = 2000;
constexpr int kEntitiesPerPage = 50;

std::string BenchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tagged_bench_" + std::to_string(::getpid()) + ".zemFR";
}

void Build(CDocumentModel& model) {
    model.NewDocument();
    model.SetTitle("Bench set");
    for (int p = 0; p < kPages; ++p) {
        auto made = std::make_unique<CPageNode>(kPageKind, "Sheet " + std::to_string(p + 1));
        CPageNode* page = model.GetRoot()->InsertPage(made, kInsertLastChild);
        CLayer* layer = page->AddLayer("Markup", true, 0);
        for (int e = 0; e < kEntitiesPerPage; ++e) {
            switch (e % 5) {
                case 0: {
                    auto* pl =
                        static_cast<CPointListBlock*>(layer->NewEntity(kPolyline)->NewBlock(kPointListBlock));
                    for (int i = 0; i < 6; ++i) pl->AddPoint({i * 1.0, e * 0.5, 0});
                    break;
                }
                case 1: {
                    auto* t = static_cast<CTextBlock*>(layer->NewEntity(kText)->NewBlock(kTextBlock));
                    t->SetText("Note " + std::to_string(e) + " on sheet " + std::to_string(p));
                    break;
                }
                case 2:
                    layer->NewEntity(kArc)->NewBlock(kArcBlock);
                    break;
                case 3: {
                    CEntity* h = layer->NewEntity(kRectangularHotspot);
                    h->NewBlock(kPointListBlock);
                    h->NewBlock(kActionBlock);
                    break;
                }
                default:
                    layer->NewEntity(kArrow)->NewBlock(kArrowBlock);
                    break;
            }
        }
    }
    model.CreateSignature(CSignatureFields{});
}

void BM_WriteTagged(benchmark::State& state) {
    CDocumentModel model;
    Build(model);
    std::string path = BenchPath();
    for (auto _ : state) {
        if (model.Save(path.c_str(), 2, 2011, nullptr, true, false) != ZV_OK)
            state.SkipWithError("save failed");
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fseek(f, 0, SEEK_END);
        state.counters["bytes"] = static_cast<double>(std::ftell(f));
        std::fclose(f);
    }
    ::unlink(path.c_str());
}

void BM_ReadTagged(benchmark::State& state) {
    std::string path = BenchPath();
    {
        CDocumentModel model;
        Build(model);
        if (model.Save(path.c_str(), 2, 2011, nullptr, true, false) != ZV_OK)
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        CDocumentModel model;
        if (model.Load(path.c_str(), nullptr, 0) != ZV_OK) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.GetPageCount());
    }
    ::unlink(path.c_str());
}

}  // namespace

// The same document without signature and digests: the format's own cost apart from SHA-1.
void BM_WriteTaggedNoDigests(benchmark::State& state) {
    CDocumentModel model;
    Build(model);
    model.RemoveAllSignatures(true);
    std::string path = BenchPath();
    for (auto _ : state) {
        if (model.Save(path.c_str(), 2, 2011, nullptr, false, false) != ZV_OK)
            state.SkipWithError("save failed");
    }
    ::unlink(path.c_str());
}

BENCHMARK(BM_WriteTaggedNoDigests)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteTagged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTagged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
