// The automation library's two heavy methods. Previews: 20 E-size 400 dpi G4 pages at factor 8 and
// threshold 50, the whole method and its three stages apart (decode, block reduction, G4 encode), and the
// peak memory of a run in a process of its own against three times one page's packed size. Merge: two
// 1000-page documents without stored digests, against hashing every distinct image file once; each file
// must be read once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "automation/lib/Methods.h"
#include "bench/GBenchTable.h"
#include "bench/g4_pages.h"
#include "foundation/security/Sha1.h"
#include "kavotte/MainInterface.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "platform/kits/PreviewKit.h"

namespace fs = std::filesystem;
using namespace zem::bench;

namespace {

// Measures the automation library through its own interface and sets the results beside yardsticks
// taken from the same files. The page files and documents are made on first use in a temporary
// folder and kept, so set-up stays outside the timed loops. PreviewStages repeats the work of
// Previews with the underlying kit calls to split its time, and PreviewPeakMemory starts this same
// program again in a child mode that main handles before any benchmark runs. The cases pass their
// findings on as counters, which Rows turns into the goal table at the end.
constexpr int kPages = 20;
constexpr int kFactor = 8;
constexpr int kThreshold = 50;
// 34,560,000 bytes, at eight pixels to the byte: 14400 / 8 = 1800 bytes a row.
constexpr double kPackedPageBytes = 1800.0 * 19200.0;  // 14400 x 19200 one-bit pixels

// Within this unnamed namespace it hides the function of the same name in zem::bench, so
// unqualified calls here get the kavotte subfolder.
fs::path BenchFolder() {
    fs::path dir = fs::temp_directory_path() / "zembrix-bench" / "kavotte";
    fs::create_directories(dir);
    return dir;
}

// 20 page files (dense and light pages in turn) and a document that shows them.
fs::path PreviewDocument() {
    const fs::path dir = BenchFolder() / "previews";
    const fs::path doc = dir / "Previews.zemFR";
    // The document is saved last, after all its page files, so its presence means an earlier start
    // got through the copying. Changing kPages or the page mix takes effect only once this folder
    // is deleted.
    if (fs::exists(doc)) return doc;
    fs::create_directories(dir);
    const fs::path dense = zem::bench::EsizePage(true), light = zem::bench::EsizePage(false);
    CDocumentModel model;
    model.CreateRoot();
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "S" + std::to_string(100 + i) + ".tif";
        // Even i gives a dense page, so S100.tif, which the reduction check reads, is a dense one.
        fs::copy_file(i % 2 ? light : dense, dir / name, fs::copy_options::overwrite_existing);
        auto page = std::make_unique<CPageNode>(kPageKind, "Sheet " + std::to_string(i));
        page->SetImageFile(name, false);
        model.AddPageAtIndent(std::move(page));
    }
    if (model.Save(doc.c_str(), 2, 2011, nullptr, false, false) != 0) throw std::runtime_error("save");
    return doc;
}

// Reads the tags of the first image only, not its pixels. 14400 x 19200 at factor 8 gives 1800 x
// 2400. The values start at 0, so a missing size tag fails the comparison. Switching the warning
// handler off holds for the whole process.
bool PreviewIsRight(const fs::path& file) {
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return false;
    uint32_t w = 0, h = 0;
    uint16_t comp = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFClose(t);
    return w == 1800 && h == 2400 && comp == COMPRESSION_CCITTFAX4;
}

void Previews(benchmark::State& state) {
    const fs::path doc = PreviewDocument();
    IMainInterface* o = nullptr;
    if (kavotte_create(&o) != KAVOTTE_S_OK) return state.SkipWithError("no object");
    for (auto _ : state) {
        // Starts as a failure, so a call that returns without setting it is not taken for success.
        uint32_t code = 1;
        o->GeneratePreviewImages(doc.c_str(), kFactor, kThreshold, &code);
        if (code != 0) state.SkipWithError("previews failed");
    }
    // Released before the checks, so that the early return below does not leak the object.
    kavotte_release(o);
    for (int i = 0; i < kPages; ++i)
        if (!PreviewIsRight(doc.parent_path() / ("S" + std::to_string(100 + i) + "pv.gp4")))
            return state.SkipWithError("a preview is wrong");
    state.counters["pages_per_s"] =
        benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The same work as the method, stage by stage over the 20 pages: decode, block reduction, G4 encode.
void PreviewStages(benchmark::State& state) {
    // The stages are timed with a separate clock because the library times the loop as a whole.
    // All three sums run over every page and iteration and are divided by that number at the end.
    const fs::path dir = PreviewDocument().parent_path();
    double decode = 0, reduce = 0, encode = 0;
    {
        // The reduction checked against a plain count on a band of a page.
        CKitBilevelImage image, out;
        KitLoadBilevelPage((dir / "S100.tif").string(), 1, image);
        if (KitReduceByBlockCount(image, kFactor, kThreshold, out) != KIT_SUCCESS)
            return state.SkipWithError("reduce");
        // 40 rows of blocks cover pixel rows 8000 to 8319 over the full width, 72,000 blocks in
        // all, which keeps the pixel-by-pixel count short. It runs before the timed loop.
        for (int by = 1000; by < 1040; ++by)
            for (int bx = 0; bx < 1800; ++bx) {
                int n = 0;
                for (int y = 0; y < kFactor; ++y)
                    for (int x = 0; x < kFactor; ++x) n += image.IsBlack(bx * kFactor + x, by * kFactor + y);
                // A block has 8 x 8 = 64 pixels, and a threshold of 50 percent makes 32 the least
                // count that turns black: 31 stays white. The 32 is fixed here, so it has to
                // change along with kFactor or kThreshold.
                if ((n >= 32) != out.IsBlack(bx, by))
                    return state.SkipWithError("reduction disagrees with a count");
            }
    }
    for (auto _ : state) {
        for (int i = 0; i < kPages; ++i) {
            const std::string name = "S" + std::to_string(100 + i);
            CKitBilevelImage image, reduced;
            auto t = Clock::now();
            if (KitLoadBilevelPage((dir / (name + ".tif")).string(), 1, image) != KIT_SUCCESS)
                return state.SkipWithError("decode failed");
            decode += Seconds(t);
            t = Clock::now();
            KitReduceByBlockCount(image, kFactor, kThreshold, reduced);
            reduce += Seconds(t);
            // The decoded page is given up before encoding, so it and the encoder's memory are not
            // held together. It falls between two clock readings and counts towards no stage.
            image.Free();
            t = Clock::now();
            CKitPreviewWriter writer;
            const std::string target = (BenchFolder() / (name + "pv.gp4")).string();
            // Open, AddPage and Commit have to run in this order, and || stops at the first that
            // fails. The target lies outside the previews folder, so the files written by the
            // method itself are not overwritten.
            if (writer.Open(target, 1) != KIT_SUCCESS || writer.AddPage(reduced) != KIT_SUCCESS ||
                writer.Commit() != KIT_SUCCESS)
                return state.SkipWithError("encode failed");
            encode += Seconds(t);
        }
    }
    if (!PreviewIsRight(BenchFolder() / "S100pv.gp4")) state.SkipWithError("the encoded preview is wrong");
    const double pages = double(kPages) * state.iterations();
    state.counters["decode_ms_per_page"] = 1000 * decode / pages;
    state.counters["reduce_ms_per_page"] = 1000 * reduce / pages;
    state.counters["encode_ms_per_page"] = 1000 * encode / pages;
    state.counters["reduce_to_decode"] = reduce / decode;  // the goal: below 0.25
    state.counters["pages_per_s"] = pages / (decode + reduce + encode);
}

// Peak resident memory of a fresh process running the previews, less that of one doing nothing.
long ChildPeakKb(const char* self, const char* what, const std::string& doc) {
    // The child replaces itself with a new run of this program. execl returns only when it fails,
    // and _exit then leaves without running the parent's exit handlers or flushing its copied
    // buffers. wait4 reports the usage of this one child, where getrusage would mix in others
    // already waited for. The result is in kilobytes, or -1 when the child was killed or exited
    // with an error.
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, what, doc.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// Set by main before the benchmarks run. execl takes it as a path and does not search PATH.
const char* g_self = nullptr;

// The idle child also creates and releases the library object, so start-up and loading cancel out
// in the difference. The document is made here in the parent, which keeps page generation out of
// the children's figures.
void PreviewPeakMemory(benchmark::State& state) {
    const std::string doc = PreviewDocument().string();
    long idle = 0, busy = 0;
    for (auto _ : state) {
        idle = ChildPeakKb(g_self, "--kavotte-idle", doc);
        busy = ChildPeakKb(g_self, "--kavotte-previews", doc);
        if (idle < 0 || busy < 0) state.SkipWithError("the measuring process failed");
    }
    // ru_maxrss counts units of 1,024 bytes on Linux. The limit of three pages is 103,680,000
    // bytes, or a difference of 101,250 KB.
    const double extra = double(busy - idle) * 1024.0;
    state.counters["peak_MB"] = extra / 1e6;
    state.counters["peak_per_packed_page"] = extra / kPackedPageBytes;
    if (extra > 3 * kPackedPageBytes) state.SkipWithError("more than three packed pages in memory");
}

// ---- merge

constexpr int kMergePages = 1000;
constexpr int kNewSheets = 100;
constexpr std::size_t kImageBytes = 200 * 1024;

struct MergeSet {
    fs::path dir, first, second, pristine;
    std::vector<fs::path> files;
};

// The static is built on the first call and shared by both merge cases, so they work on the same
// 1,100 files.
const MergeSet& MergeDocuments() {
    static MergeSet set = [] {
        MergeSet s;
        s.dir = BenchFolder() / "merge";
        fs::create_directories(s.dir);
        std::mt19937 rng(7);
        std::vector<char> bytes(kImageBytes);
        for (int i = 0; i < kMergePages + kNewSheets; ++i) {
            const fs::path file = s.dir / ("P" + std::to_string(i) + ".tif");
            s.files.push_back(file);
            if (fs::exists(file) && fs::file_size(file) == kImageBytes) continue;
            for (char& c : bytes) c = static_cast<char>(rng());
            std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        auto build = [&](const fs::path& path, bool reviewer) {
            CDocumentModel model;
            model.CreateRoot();
            const int folders = 20;
            for (int f = 0; f < folders; ++f) {
                auto folder = std::make_unique<CPageNode>(kFolderKind, "Discipline " + std::to_string(f));
                model.AddPageAtIndent(std::move(folder));
                const int per = kMergePages / folders;
                // Each folder gets 50 of the set's sheets, and the reviewer's also 5 new ones. In
                // folder 2, k = 7 is sheet 107, and k = 52 is new sheet 1000 + 2 x 5 + 2 = 1012.
                for (int k = 0; k < per + (reviewer ? kNewSheets / folders : 0); ++k) {
                    // The reviewer's copy leaves out some of the set's sheets and adds new ones.
                    const int index =
                        k < per ? f * per + k : kMergePages + f * (kNewSheets / folders) + (k - per);
                    // Leaves out k = 9, 19, 29, 39 and 49, 100 sheets over the 20 folders, so the
                    // reviewer's document also ends up with 1,000 sheets.
                    if (reviewer && k < per && k % 10 == 9) continue;
                    auto page = std::make_unique<CPageNode>(kPageKind, "Sheet " + std::to_string(index));
                    // Puts the page one level below the folder added before it, so folders and
                    // pages have to be added in reading order.
                    page->SetIndent(2);
                    page->SetImageFile(s.files[std::size_t(index)].filename().string(), false);
                    CPageNode* added = model.AddPageAtIndent(std::move(page));
                    if (reviewer && k % 3 == 0) {
                        CLayer* layer = added->AddLayer("Review", true, 0);
                        auto* line =
                            static_cast<CPointListBlock*>(layer->NewEntity(kLine)->NewBlock(kPointListBlock));
                        line->AddPoint({1, 2, 0});
                        line->AddPoint({double(k), 4, 0});
                    }
                }
            }
            if (model.Save(path.c_str(), 2, 2011, nullptr, false, false) != 0)
                throw std::runtime_error("save");
        };
        // A merge writes its result into first, so the untouched set is kept under another name
        // and Merge copies it over first before each run. All three lie beside the image files,
        // which the pages name without a folder.
        s.pristine = s.dir / "Set.original";
        s.first = s.dir / "Set.zemFR";
        s.second = s.dir / "Review.zemFR";
        build(s.pristine, false);
        build(s.second, true);
        return s;
    }();
    return set;
}

// One pass reads 1,100 files of 200 KB. DoNotOptimize keeps the compiler from dropping a digest
// nobody uses.
void HashDistinctFiles(benchmark::State& state) {
    const MergeSet& s = MergeDocuments();
    for (auto _ : state) {
        for (const fs::path& file : s.files) {
            CSha1 sha;
            sha.Init();
            if (sha.HashFile(file.string()) != 1) state.SkipWithError("hash failed");
            sha.Final();
            benchmark::DoNotOptimize(sha.GetDigest());
        }
    }
    state.counters["files"] = double(s.files.size());
}

// Copying, hashing and reopening happen with the library's timer paused, so its time covers the
// merge. The ratio comes from the two sums kept here, with hashing and merging measured back to
// back under the same load.
void Merge(benchmark::State& state) {
    const MergeSet& s = MergeDocuments();
    IMainInterface* o = nullptr;
    if (kavotte_create(&o) != KAVOTTE_S_OK) return state.SkipWithError("no object");
    int pages = 0;
    double merging = 0, hashing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(s.pristine, s.first, fs::copy_options::overwrite_existing);
        // Hashing every distinct file once, the yardstick, measured beside each merge.
        auto t = Clock::now();
        for (const fs::path& file : s.files) {
            CSha1 sha;
            sha.Init();
            sha.HashFile(file.string());
            sha.Final();
        }
        hashing += Seconds(t);
        state.ResumeTiming();
        t = Clock::now();
        uint32_t code = 1;
        o->MergeDocuments(s.first.c_str(), s.second.c_str(), &code);
        merging += Seconds(t);
        if (code != 0) state.SkipWithError("merge failed");
        state.PauseTiming();
        // The result is judged by loading the saved file again, not by the return code alone.
        // Timing has to be resumed afterwards, because the library stops a running timer when the
        // loop ends.
        CDocumentModel merged;
        if (merged.Load(s.first.c_str(), "", 0) != 0) state.SkipWithError("merged set does not open");
        pages = merged.GetPageCount();
        state.ResumeTiming();
    }
    kavotte_release(o);
    // 20 folders, the 1,000 sheets of the set and 100 new ones make 1,120. Folders added twice, or
    // the reviewer's omissions taken as deletions, would change the number.
    if (pages != 20 + kMergePages + kNewSheets) state.SkipWithError("wrong number of pages after the merge");
    if (kavotte::LastMergeFileDigests() > int(s.files.size())) state.SkipWithError("a file was read twice");
    state.counters["files_read"] = kavotte::LastMergeFileDigests();
    state.counters["pages"] = pages;
    state.counters["merge_to_hashing"] = merging / hashing;  // the goal: at most 1.5
}

BENCHMARK(Previews)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(PreviewStages)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
// Runs once without repetitions, so it has a plain result and no aggregates; Rows therefore looks
// it up with an empty string as the last argument.
BENCHMARK(PreviewPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HashDistinctFiles)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(Merge)
    ->Apply(WithMinMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// A case left out by a filter has no results, so each row is printed only when the cases it draws
// on were run.
void Rows(const CaseResults& r) {
    if (r.Has("PreviewStages")) {
        const double decode = r.Counter("PreviewStages", "decode_ms_per_page");
        const double reduce = r.Counter("PreviewStages", "reduce_ms_per_page");
        Row("Kavotte previews, block reduction over decoding, per E-size page", Fixed(reduce / decode, "", 3),
            "", "", "< 0.25", reduce < 0.25 * decode);
    }
    if (r.Has("PreviewPeakMemory", ""))
        Row("Kavotte previews of 20 E-size pages, peak memory over one packed page",
            Fixed(r.Counter("PreviewPeakMemory", "peak_per_packed_page", ""), "x"), "", "", "< 3x",
            r.Counter("PreviewPeakMemory", "peak_per_packed_page", "") < 3);
    // The ratio pairs each merge with the hashing measured beside it, in the same repetition.
    if (r.Has("Merge") && r.Has("HashDistinctFiles"))
        Row("Kavotte merge of two 1000-page documents", MsWithRange(r, "Merge"),
            zem::bench::Ms(r.Ms("HashDistinctFiles")) + " hashing each file once",
            Fixed(r.Counter("Merge", "merge_to_hashing"), "x"), "<= 1.5x hashing",
            r.Counter("Merge", "merge_to_hashing") <= 1.5);
}

}  // namespace

// The child modes are handled before the benchmark library sees the arguments, so a child does its
// one task and leaves. Its exit status is all that ChildPeakKb learns about success.
int main(int argc, char** argv) {
    // The measuring process of PreviewPeakMemory.
    if (argc == 3 &&
        (std::strcmp(argv[1], "--kavotte-previews") == 0 || std::strcmp(argv[1], "--kavotte-idle") == 0)) {
        IMainInterface* o = nullptr;
        if (kavotte_create(&o) != KAVOTTE_S_OK) return 1;
        // Starts at 0 because the idle mode makes no call that could set it and still has to exit
        // with success.
        uint32_t code = 0;
        if (std::strcmp(argv[1], "--kavotte-previews") == 0)
            o->GeneratePreviewImages(argv[2], kFactor, kThreshold, &code);
        kavotte_release(o);
        return code == 0 ? 0 : 1;
    }
    g_self = argv[0];
    return RunBenchmarksWithRows(argc, argv, Rows);
}
