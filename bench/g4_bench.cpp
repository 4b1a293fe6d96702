// Decodes the two E-size 400 dpi Group 4 pages with libtiff and with our fax reader, side by side.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <vector>

#include "bench/g4_pages.h"
#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"

namespace {

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

void Libtiff(benchmark::State& state, bool dense) {
    auto path = zem::bench::EsizePage(dense);
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)));
        tmsize_t got = TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(strip.data());
        TIFFClose(tif);
        if (got <= 0) state.SkipWithError("libtiff failed");
    }
    state.SetItemsProcessed(state.iterations() * 14400LL * 19200LL);
}

void Zembrix(benchmark::State& state, bool dense) {
    auto path = zem::bench::EsizePage(dense);
    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    storage.SetMemoryProbe([] { return int64_t(1) << 40; });
    storage.init_storage();
    CTiff tiff(&host, &storage);
    CFax fax(&host, &storage);
    int64_t lineBytes = 0;
    for (auto _ : state) {
        IMAGE_POINTER* ip = storage.GetImagePointer("page", true);
        CImageSource source;
        source.Open(path.string());
        int rc = LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax);
        if (rc != 0 || ip->lines_done != 19200) state.SkipWithError("fax reader failed");
        lineBytes = ip->lines->length;
        storage.DeleteImagePointer(ip);
    }
    state.SetItemsProcessed(state.iterations() * 14400LL * 19200LL);
    state.counters["line_MB"] = double(lineBytes) / 1e6;
}

BENCHMARK_CAPTURE(Libtiff, dense, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Zembrix, dense, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Libtiff, light, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(Zembrix, light, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
