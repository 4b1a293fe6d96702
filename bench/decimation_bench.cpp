// An E-size drawing (34 x 44 inches at 300 dpi, Group 4): loading it and building its 1/4 and 1/16
// copies with our decimation, side by side with Leptonica's rank-1 (OR) cascade on the same page.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "imaging/render/Decimation.h"
#include "platform/kits/ImageKit.h"

namespace {

constexpr int kWidth = 34 * 300;
constexpr int kHeight = 44 * 300;

class BenchHost : public IImageInputHost {
public:
    void ShowStatusMessage(const std::string&) override {}
    void ShowMessageBox(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

// A drawing-like sheet: a border, a grid of thin lines, boxes and short strokes like lettering.
const std::string& PagePath() {
    static const std::string path = [] {
        const size_t stride = (kWidth + 7) / 8;
        std::vector<uint8_t> bits(stride * kHeight, 0);
        auto set = [&](int x, int y) {
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
                bits[size_t(y) * stride + x / 8] |= 0x80 >> (x % 8);
        };
        auto hline = [&](int x0, int x1, int y, int t) {
            for (int dy = 0; dy < t; ++dy)
                for (int x = x0; x < x1; ++x) set(x, y + dy);
        };
        auto vline = [&](int x, int y0, int y1, int t) {
            for (int dx = 0; dx < t; ++dx)
                for (int y = y0; y < y1; ++y) set(x + dx, y);
        };
        hline(100, kWidth - 100, 100, 12);
        hline(100, kWidth - 100, kHeight - 112, 12);
        vline(100, 100, kHeight - 100, 12);
        vline(kWidth - 112, 100, kHeight - 100, 12);
        for (int y = 600; y < kHeight - 600; y += 450) hline(300, kWidth - 300, y, 2);
        for (int x = 600; x < kWidth - 600; x += 450) vline(x, 300, kHeight - 300, 2);
        std::mt19937 random(42);
        for (int i = 0; i < 60000; ++i) {
            int x = int(random() % (kWidth - 400)) + 200, y = int(random() % (kHeight - 400)) + 200;
            if (random() % 2)
                hline(x, x + 8 + int(random() % 30), y, 3);
            else
                vline(x, y, y + 8 + int(random() % 30), 3);
        }
        for (int i = 0; i < 400; ++i) {
            int x = int(random() % (kWidth - 1200)) + 200, y = int(random() % (kHeight - 1200)) + 200;
            int w = 100 + int(random() % 900), h = 100 + int(random() % 900);
            hline(x, x + w, y, 4);
            hline(x, x + w, y + h, 4);
            vline(x, y, y + h, 4);
            vline(x + w, y, y + h + 4, 4);
        }
        std::string p = (std::filesystem::temp_directory_path() / "zembrix-bench-esize.tif").string();
        if (KitWriteG4Tiff(p, kWidth, kHeight, 300, 300, bits.data(), stride) != KIT_SUCCESS) std::abort();
        return p;
    }();
    return path;
}

struct Engine {
    BenchHost host;
    CFeb feb{&host};
    CImageIO io{&host, &feb};
    CCrunch crunch{&io};
    Engine() { io.init_storage(); }
    IMAGE_POINTER* Load() {
        std::string path = PagePath();
        io.OpenImage(path, OPEN_IMAGE_SHOWING_PAGE, false);
        return io.LoadImageRecord(path, false);
    }
    void DropCopies(IMAGE_POINTER* ip) {
        io.FreeLineImage(ip->quarter);
        io.FreeLineImage(ip->sixteenth);
        ip->quarter = ip->sixteenth = nullptr;
    }
};

void ZembrixLoadAndReduce(benchmark::State& state) {
    Engine e;
    for (auto _ : state) {
        IMAGE_POINTER* ip = e.Load();
        if (!ip || MakeReducedImage(&e.io, &e.crunch, ip) != 0 ||
            MakeReducedImage(&e.io, &e.crunch, ip) != 0) {
            state.SkipWithError("load or reduction failed");
            break;
        }
        benchmark::DoNotOptimize(ip->sixteenth->line_table);
        e.io.DeleteImagePointer(ip);
    }
}

void LeptonicaLoadAndReduce(benchmark::State& state) {
    for (auto _ : state) {
        PIX* page = pixRead(PagePath().c_str());
        PIX* quarter = pixReduceRankBinaryCascade(page, 1, 1, 0, 0);
        PIX* sixteenth = pixReduceRankBinaryCascade(quarter, 1, 1, 0, 0);
        benchmark::DoNotOptimize(sixteenth);
        pixDestroy(&sixteenth);
        pixDestroy(&quarter);
        pixDestroy(&page);
    }
}

void ZembrixReduceOnly(benchmark::State& state) {
    Engine e;
    IMAGE_POINTER* ip = e.Load();
    if (!ip) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        MakeReducedImage(&e.io, &e.crunch, ip);
        MakeReducedImage(&e.io, &e.crunch, ip);
        benchmark::DoNotOptimize(ip->sixteenth);
        e.DropCopies(ip);
    }
}

void LeptonicaReduceOnly(benchmark::State& state) {
    PIX* page = pixRead(PagePath().c_str());
    for (auto _ : state) {
        PIX* quarter = pixReduceRankBinaryCascade(page, 1, 1, 0, 0);
        PIX* sixteenth = pixReduceRankBinaryCascade(quarter, 1, 1, 0, 0);
        benchmark::DoNotOptimize(sixteenth);
        pixDestroy(&sixteenth);
        pixDestroy(&quarter);
    }
    pixDestroy(&page);
}

}  // namespace

BENCHMARK(ZembrixLoadAndReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(LeptonicaLoadAndReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(ZembrixReduceOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LeptonicaReduceOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
