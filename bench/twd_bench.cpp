// Reading and writing a large Tarnwell line document: 2,000 pages with 20,000 hotspots and 2,000 overlays,
// and its annotation block file with 200,000 records. Each run checks the counts it read. Then the scale
// of a document: opening one of 500,000 flat pages without markup, and what the opened model holds per
// page (resident size after the open minus before, in a child process of its own so that no freed heap of
// an earlier run is taken again).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/GBenchTable.h"
#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

using namespace zem::bench;

namespace {

// The file builders and CountsAsBuilt both use these three numbers. The row text in main gives
// their products as words, 2000 x 10 = 20,000 hotspots and 2000 x 100 = 200,000 records, so it has
// to change with them.
constexpr int kPages = 2000;
constexpr int kHotspotsPerPage = 10;
constexpr int kRecordsPerPage = 100;  // a header, a colour and 98 drawing records

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Folder() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/twd_bench_" + std::to_string(::getpid());
}

std::string DocumentText() {
    std::string t = "TWDOC;VERZX2000.1.0;JUMP1 Bench set\n";
    for (int p = 1; p <= kPages; ++p)
        t += "sheets/S" + std::to_string(p) + ".tif" + (p % 50 == 1 ? "" : ";INDENT2") + " Sheet " +
             std::to_string(p) + "\n";
    t += ";ENDOFBLOCK\n;CALIBRATION\n";
    for (int p = 1; p <= kPages; p += 2) t += "ENTRY " + std::to_string(p) + " 2.00000 \"Feet\" 0.00000\n";
    t += ";ENDOFBLOCK\n;PAGEOVERLAYS\n";
    for (int p = 1; p <= kPages; ++p)
        t += "ENTRY " + std::to_string(p) + "\nSTRETCHIE 10 20 300 400 details/D" + std::to_string(p) +
             ".tif\nENDOFLIST\n";
    t += ";ENDOFBLOCK\n;HOTSPOTBLOCK\n";
    for (int p = 1; p <= kPages; ++p) {
        t += "ENTRY " + std::to_string(p) + "\n";
        for (int h = 0; h < kHotspotsPerPage; ++h) {
            const std::string xy = std::to_string(h * 37) + ";" + std::to_string(h * 53);
            switch (h % 3) {
                case 0:
                    // Of ten hotspots, h = 0, 3, 6 and 9 come here and the other two kinds get
                    // three each. The target wraps within 1 to 2000: with h = 0, page 1999 jumps
                    // to 2000 and page 2000 to 1.
                    t += xy + ";120;80 ;JUMP " + std::to_string((p + h) % kPages + 1) + "\n";
                    break;
                case 1:
                    t += xy + ";-1;40;TRAN notes/read me.txt\n";
                    break;
                default:
                    t += xy + ";-2;30;RGBH;10;20;30 \"Room " + std::to_string(h) + "\" ;ZOOM 1 2 3 4\n";
                    break;
            }
        }
        t += "ENDOFLIST\n";
    }
    t += ";ENDOFBLOCK\n;CONFIGURATION\nPROPRIETARYBANNER Bench\n;ENDOFBLOCK\n";
    return t;
}

// Builds the text index and the binary records side by side, then joins them. An entry gives its
// records' place as an offset from the first record byte, so the offsets hold whatever length the
// index grows to.
std::string AnnotationFile() {
    std::string text = "TWANN\n";
    std::string records;
    auto u16 = [&](unsigned v) {
        records += char(v & 0xFF);
        records += char(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) records += char((v >> (8 * i)) & 0xFF);
    };
    for (int p = 1; p <= kPages; ++p) {
        // A page's records take 42 bytes of header, 6 of colour and 98 x 20 of drawing, 2008 in
        // all, so page 2 starts at 2008 and page 3 at 4016.
        const std::size_t start = records.size();
        u16(0x4550);
        records += std::string(16, '\0');
        for (int i = 0; i < 4; ++i) u32(0);
        u32(100);
        u32(0);
        u16(40);
        u32(static_cast<std::uint32_t>(p));
        for (int r = 0; r < kRecordsPerPage - 2; ++r) {
            u16(r % 2 ? 10 : 11);
            u16(0);
            // The four numbers move with r and keep distances of 40 and 30: r = 1 gives 1, 2, 41,
            // 32.
            for (int v : {r, r * 2, r + 40, r * 2 + 30}) u32(static_cast<std::uint32_t>(v));
        }
        text += "ENTRY " + std::to_string(p) + "\nw w w " + std::to_string(start) + " " +
                std::to_string(records.size() - start) + " Markup\nENDOFLIST\n";
    }
    // Exactly one byte, the space, stands between the end mark and the records; offset 0 is the
    // byte after it.
    return text + ";ENDOFBLOCK" + std::string(1, ' ') + records;
}

struct Counts {
    int pages = 0, hotspots = 0, overlays = 0, entities = 0;
};

Counts Count(const CDocumentModel& model) {
    Counts c;
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    c.pages = static_cast<int>(pages.size());
    for (CPageNode* p : pages) {
        c.hotspots += p->GetHotspotsLayer()->GetEntityCount();
        // Items 0 to 2 are passed over, and an item that gives no layer is skipped. From 3 on the
        // name decides: layers without one count as overlays, named ones as annotation entities.
        for (int i = 3; i < p->GetItemCount(); ++i)
            if (CLayer* l = p->GetLayerAt(i))
                (l->GetName().empty() ? c.overlays : c.entities) += l->GetEntityCount();
    }
    return c;
}

// The header and colour records add no entities, so 98 of a page's 100 records count, 196,000 in
// all.
bool CountsAsBuilt(const Counts& c) {
    return c.pages == kPages && c.hotspots == kPages * kHotspotsPerPage && c.overlays == kPages &&
           c.entities == kPages * (kRecordsPerPage - 2);
}

// Only the .twd path is passed to Load; the annotation file lies beside it under the same stem,
// and the entity count fails if it was not read with the document. The files are made before the
// timed loop.
void BM_ReadTwd(benchmark::State& state) {
    const std::string folder = Folder();
    std::system(("mkdir -p '" + folder + "'").c_str());
    WriteFile(folder + "/set.twd", DocumentText());
    WriteFile(folder + "/set.twa", AnnotationFile());
    const std::string path = folder + "/set.twd";
    for (auto _ : state) {
        auto model = std::make_unique<CDocumentModel>();
        if (model->Load(path.c_str(), "", 0) != ZV_OK) state.SkipWithError("load failed");
        // Checking the counts and freeing the document are not part of the read.
        state.PauseTiming();
        if (!CountsAsBuilt(Count(*model))) state.SkipWithError("wrong counts read");
        model.reset();
        state.ResumeTiming();
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// The model is loaded once, outside the timed loop, and each iteration saves it over the same
// file. What was written is read back after the loop, so that the check costs the measurement
// nothing.
void BM_WriteTwd(benchmark::State& state) {
    const std::string folder = Folder();
    std::system(("mkdir -p '" + folder + "'").c_str());
    WriteFile(folder + "/set.twd", DocumentText());
    WriteFile(folder + "/set.twa", AnnotationFile());
    CDocumentModel model;
    if (model.Load((folder + "/set.twd").c_str(), "", 0) != ZV_OK) state.SkipWithError("load failed");
    const std::string out = folder + "/out.twd";
    for (auto _ : state) {
        if (model.Save(out.c_str(), DOC_TYPE_TWENC, 1, "", false, false) != ZV_OK)
            state.SkipWithError("save failed");
    }
    CDocumentModel back;
    if (back.Load(out.c_str(), "", 0) != ZV_OK) state.SkipWithError("written file does not read");
    const Counts c = Count(back);
    if (c.pages != kPages || c.hotspots != kPages * kHotspotsPerPage || c.overlays != kPages)
        state.SkipWithError("written file lost pages, hotspots or overlays");
    std::system(("rm -rf '" + folder + "'").c_str());
}

constexpr int kFlatPages = 500000;

// One line a page, every page at the top level, each naming its own sheet; no blocks after the list.
std::string FlatDocumentText() {
    std::string t = "TWDOC;VERZX2000.1.0;JUMP1 Bench set\n";
    // The longest line, for page 500000, has 32 bytes, so 40 a page holds the whole text without
    // growing the string again.
    t.reserve(size_t(kFlatPages) * 40);
    for (int p = 1; p <= kFlatPages; ++p)
        t += "sheets/S" + std::to_string(p) + ".tif Sheet " + std::to_string(p) + "\n";
    return t + ";ENDOFBLOCK\n";
}

bool FlatPagesAsBuilt(const CDocumentModel& model) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    return pages.size() == size_t(kFlatPages);
}

// A folder of its own (the other cases remove theirs when they end), named once: a child process has
// another pid.
const std::string& FlatFolder() {
    static const std::string folder = Folder() + "_flat";
    return folder;
}
std::string FlatPath() {
    return FlatFolder() + "/flat.twd";
}

// Needs the file that main writes before the benchmarks start. The model is freed while the timer
// is paused, so that tearing down 500,000 pages is not counted.
void BM_OpenFlat500k(benchmark::State& state) {
    for (auto _ : state) {
        auto model = std::make_unique<CDocumentModel>();
        if (model->Load(FlatPath().c_str(), "", 0) != ZV_OK) state.SkipWithError("load failed");
        state.PauseTiming();
        if (!FlatPagesAsBuilt(*model)) state.SkipWithError("wrong page count read");
        model.reset();
        state.ResumeTiming();
    }
}

// Bytes the opened 500,000-page model adds to a fresh process's resident size, per page; -1 on failure.
double FlatBytesPerPage() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // Read in the child, after the fork: what it took over from the parent is in both sizes
        // and drops out of the difference.
        const double before = ResidentMiB();
        CDocumentModel model;
        // A failed load or a wrong page count leaves -1, which is still sent. Otherwise the growth
        // in MiB becomes bytes: 100 MiB over 500,000 pages are about 210 bytes each.
        double perPage = -1;
        if (model.Load(FlatPath().c_str(), "", 0) == ZV_OK && FlatPagesAsBuilt(model))
            perPage = (ResidentMiB() - before) * 1048576.0 / kFlatPages;
        const ssize_t wrote = write(pipeFds[1], &perPage, sizeof perPage);
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which would print the parent's pending output twice.
        _exit(wrote == ssize_t(sizeof perPage) ? 0 : 1);
    }
    // The parent's write end must be closed before the read; with it open, a child that died
    // without writing would leave the read waiting for ever.
    close(pipeFds[1]);
    double perPage = -1;
    if (child < 0 || read(pipeFds[0], &perPage, sizeof perPage) != ssize_t(sizeof perPage)) perPage = -1;
    close(pipeFds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return perPage;
}

}  // namespace

// One iteration per repetition makes each repetition one read, so the aggregates are taken over
// kRepetitions single reads.
BENCHMARK(BM_ReadTwd)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteTwd)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_OpenFlat500k)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    std::system(("mkdir -p '" + FlatFolder() + "'").c_str());
    // Written before any benchmark runs and removed only at the end, because the callback below
    // opens it once more through FlatBytesPerPage.
    WriteFile(FlatPath(), FlatDocumentText());
    const int rc = RunBenchmarksWithRows(argc, argv, [](const CaseResults& r) {
        const char* what = "2,000 pages, 20,000 hotspots, 2,000 overlays, 200,000 annotation records";
        if (r.Has("BM_ReadTwd"))
            Row(std::string("twd read, ") + what, MsWithRange(r, "BM_ReadTwd"), "", "", "< 300 ms",
                r.Ms("BM_ReadTwd") < 300);
        if (r.Has("BM_WriteTwd"))
            Row(std::string("twd write, ") + what, MsWithRange(r, "BM_WriteTwd"), "", "", "< 200 ms",
                r.Ms("BM_WriteTwd") < 200);
        if (r.Has("BM_OpenFlat500k")) {
            Row("twd open, 500,000 flat pages without markup", MsWithRange(r, "BM_OpenFlat500k"), "", "",
                "< 3000 ms", r.Ms("BM_OpenFlat500k") < 3000);
            const double perPage = FlatBytesPerPage();
            if (perPage < 0) Fail("the 500,000-page document did not open in a child process");
            Row("twd open, 500,000 flat pages, resident per page", Fixed(perPage, " bytes", 0), "", "",
                "< 1024 bytes", perPage < 1024);
        }
    });
    std::system(("rm -rf '" + FlatFolder() + "'").c_str());
    return rc;
}
