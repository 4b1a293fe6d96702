// Zipping a document's sheets: the zip kit's writer beside Info-ZIP's zip on the same files at the same
// level (6), each output checked with unzip -t; and the item list of 10,000 names. The sheets are E-size
// 400 dpi Group 4 pages with their previews, linked under one name a page (ZEM_ZIP_PAGES pages, 200 by
// default; the goal is stated for 2,000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/GBenchTable.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/ZipItemList.h"
#include "platform/kits/ZipKit.h"

namespace fs = std::filesystem;

namespace {

// Unset, not a number, zero or negative all give 200, because atoi returns 0 for text it can't
// read.
int Pages() {
    const char* n = std::getenv("ZEM_ZIP_PAGES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200;
}

// What both writers work on: each item pairs a name inside the archive with its source file, and
// bytes is the sum of the source sizes, used for the throughput.
struct Sheets {
    fs::path folder;
    std::vector<CZipWriter::Item> items;
    std::uintmax_t bytes = 0;
};

// Built on the first call and shared by both zip benchmarks, which call it before their timed
// loops. The folder carries the page count, so runs of different sizes keep separate files.
const Sheets& TheSheets() {
    static Sheets s = [] {
        Sheets out;
        out.folder = zem::bench::BenchFolder() / ("zip-" + std::to_string(Pages()));
        const fs::path dense = zem::bench::EsizePage(true), light = zem::bench::EsizePage(false);
        fs::create_directories(out.folder / "sheets");
        std::string preview(40000, '\0');
        // Scatters the byte values so that the preview is no long run of equal bytes. The cast
        // keeps bits 24 to 31 of the product: i = 1 gives 0x9E, i = 2 gives 0x3C.
        for (std::size_t i = 0; i < preview.size(); ++i)
            preview[i] = static_cast<char>((i * 2654435761u) >> 24);
        const fs::path pv = out.folder / "preview.gp4";
        std::ofstream(pv, std::ios::binary) << preview;
        // 200,000 equal bytes, the opposite case to the preview: they compress to very little.
        std::ofstream(out.folder / "Plans.zemFR", std::ios::binary) << std::string(200000, 'd');
        out.items.push_back({"Plans.zemFR", (out.folder / "Plans.zemFR").string()});
        for (int i = 0; i < Pages(); ++i) {
            const std::string name = "sheets/S" + std::to_string(1000 + i);
            const fs::path sheet = out.folder / (name + ".tif"), small = out.folder / (name + "pv.gp4");
            // Even pages get the dense sheet and odd ones the light. A link left by an earlier run
            // is kept, since creating it again would throw.
            if (!fs::exists(sheet)) fs::create_hard_link(i % 2 ? light : dense, sheet);
            if (!fs::exists(small)) fs::create_hard_link(pv, small);
            out.items.push_back({name + ".tif", sheet.string()});
            out.items.push_back({name + "pv.gp4", small.string()});
        }
        for (const auto& item : out.items) out.bytes += fs::file_size(item.source);
        // Info-ZIP reads its names from this list, so it packs the same files in the same order as
        // the zip kit.
        std::ofstream list(out.folder / "list.txt");
        for (const auto& item : out.items) list << item.name << "\n";
        return out;
    }();
    return s;
}

// unzip decompresses every entry and compares its checksum; only exit code 0 passes, so a warning
// counts as a failure too.
bool Tested(const fs::path& zip) {
    const std::string command = "unzip -tq '" + zip.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void BM_ZipKitWriter(benchmark::State& state) {
    const Sheets& s = TheSheets();
    const fs::path zip = s.folder / "ours.zip";
    for (auto _ : state) {
        // A new writer for each iteration, so nothing carries over from the one before.
        CZipWriter writer;
        writer.SetCompressionLevel(6);
        if (!writer.Write(zip.string(), s.items)) state.SkipWithError(writer.GetError().c_str());
    }
    // Tested once, after the loop: the check covers the last archive and adds nothing to the time.
    if (!Tested(zip)) state.SkipWithError("unzip -t finds errors in the zip kit's archive");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ZipKitWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

void BM_InfoZip(benchmark::State& state) {
    const Sheets& s = TheSheets();
    const fs::path zip = s.folder / "infozip.zip";
    // The cd makes the listed names relative, matching the item names. The old archive is removed
    // first because zip would otherwise update it instead of writing a new one.
    const std::string command =
        "cd '" + s.folder.string() + "' && rm -f infozip.zip && zip -q -6 -X infozip.zip -@ < list.txt";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    if (!Tested(zip)) state.SkipWithError("unzip -t finds errors in Info-ZIP's archive");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes));
}
// Real time matters here: the work is done in child processes, which the CPU time of this process
// leaves out.
BENCHMARK(BM_InfoZip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

// 10,000 names, each added twice (a sheet named by two pages): the list keeps each once, in order.
void BM_ItemList10000(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10000; ++i) paths.push_back("/jobs/plans/sheets/S" + std::to_string(i) + ".tif");
    // The second pass adds only names the list already holds, so half of the 20,000 calls take the
    // duplicate path. Building the list is timed as well.
    for (auto _ : state) {
        CZipItemList list("/jobs/plans");
        for (const std::string& p : paths) list.Add(p);
        for (const std::string& p : paths) list.Add(p);
        if (list.Items().size() != paths.size()) state.SkipWithError("the list does not hold each name once");
        benchmark::DoNotOptimize(list.Items().data());
    }
}
BENCHMARK(BM_ItemList10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

}  // namespace

// The speed is Info-ZIP's time over ours: 1,000 ms against 800 ms prints 1.25x. Without a time for
// the zip kit it prints 0.00 instead of dividing by zero.
int main(int argc, char** argv) {
    return zem::bench::RunBenchmarksWithRows(argc, argv, [](const zem::bench::CaseResults& r) {
        const double ours = r.Ms("BM_ZipKitWriter"), theirs = r.Ms("BM_InfoZip");
        std::printf(
            "\nzip of %d pages: zip kit %s, Info-ZIP %s: %.2fx Info-ZIP's speed (goal: at least 0.9x)\n",
            Pages(), zem::bench::MsWithRange(r, "BM_ZipKitWriter").c_str(),
            zem::bench::MsWithRange(r, "BM_InfoZip").c_str(), ours > 0 ? theirs / ours : 0.0);
        std::printf("item list of 10,000 names: %s (goal: under 50 ms)\n",
                    zem::bench::MsWithRange(r, "BM_ItemList10000").c_str());
    });
}
