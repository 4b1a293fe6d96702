// The 1/4 binary reduction of E-size 400 dpi pages (14400 x 19200), ours beside Leptonica's rank-1 (OR)
// cascade on the same pixels: black wherever any pixel of a 4 x 4 block is black. Each side starts from the
// page as it keeps it in memory (ours: the page's line lists; Leptonica: its packed PIX, both read from the
// same Group 4 file before the clock starts) and ends with the 1/4 page as packed rows, which are compared
// bit for bit. Ours runs on the renderer's worker threads, and on one thread.

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "bench/LineRows.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "imaging/render/Blocks.h"
#include "imaging/render/Decimation.h"

using namespace zem::bench;

namespace {

class BenchHost : public IImageInputHost {
public:
    void ShowStatusMessage(const std::string&) override {}
    void ShowMessageBox(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

struct Engine {
    BenchHost host;
    CFeb feb{&host};
    CImageIO io{&host, &feb};
    CCrunch crunch{&io};
    Engine() { io.init_storage(); }
    IMAGE_POINTER* Load(std::string path) {
        io.OpenImage(path, OPEN_IMAGE_SHOWING_PAGE, false);
        return io.LoadImageRecord(path, false);
    }
};

// Leptonica's 1/4 result as packed rows, most significant bit first.
void PixRows(PIX* pix, std::vector<uint8_t>& rows, size_t rowBytes) {
    const int w = int(pixGetWidth(pix)), h = int(pixGetHeight(pix)), wpl = pixGetWpl(pix);
    rows.assign(rowBytes * size_t(h), 0);
    const l_uint32* data = pixGetData(pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < w; ++x)
            if (GET_DATA_BIT(line, x))
                rows[size_t(y) * rowBytes + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
}

}  // namespace

int main() {
    std::printf("decimation_bench (1/4 binary reduction), load average %s\n", LoadAverage().c_str());
    Engine e;
    for (bool dense : {true, false}) {
        const std::string path = EsizePage(dense).string();
        const char* kind = dense ? "dense" : "light";
        IMAGE_POINTER* ip = e.Load(path);
        PIX* page = pixRead(path.c_str());
        if (!ip || !page) Fail(std::string("cannot read ") + path);
        const int qw = (ip->width + 3) / 4, qh = (ip->line_count + 3) / 4;
        const size_t rowBytes = size_t(qw + 7) / 8;
        std::vector<uint8_t> ours(rowBytes * size_t(qh)), peerRows;
        std::vector<uint8_t> work;

        PIX* quarter = nullptr;
        auto peer = [&] {
            pixDestroy(&quarter);
            quarter = pixReduceRankBinaryCascade(page, 1, 1, 0, 0);
            if (!quarter) Fail("Leptonica failed");
        };
        auto oursRun = [&] {
            if (ip->quarter) {
                e.io.FreeLineImage(ip->quarter);
                ip->quarter = nullptr;
            }
            if (MakeReducedImage(&e.io, &e.crunch, ip) != 0 || !ip->quarter) Fail("our reduction failed");
            FillRows(e.feb, ip->quarter, ours.data(), rowBytes, work);
        };
        peer();
        PixRows(quarter, peerRows, rowBytes);
        oursRun();
        if (int(pixGetWidth(quarter)) != qw || int(pixGetHeight(quarter)) != qh || ours != peerRows)
            Fail(std::string(kind) + ": our 1/4 page differs from Leptonica's");
        const Stats p = Time(kRepetitions, peer);
        const Stats o = Time(kRepetitions, oursRun);
        if (ours != peerRows) Fail("pooled result differs");
        SetRenderThreadLimit(1);
        const Stats one = Time(kRepetitions, oursRun);
        if (ours != peerRows) Fail("one-thread result differs");
        SetRenderThreadLimit(RENDER_THREADS);

        std::printf("%s page (%s)\n", kind, path.c_str());
        Print("  Leptonica pixReduceRankBinaryCascade", p);
        Print("  ours, worker threads", o);
        Print("  ours, one thread", one);
        Row(std::string("1/4 reduction, ") + kind, Ms(o.median), Ms(p.median), Ratio(p.median, o.median),
            ">= 1x Leptonica", o.median <= p.median);
        Row(std::string("1/4 reduction, ") + kind + ", one thread", Ms(one.median), Ms(p.median),
            Ratio(p.median, one.median), "threads never slower", o.median <= one.median * 1.05);
        pixDestroy(&quarter);
        pixDestroy(&page);
        e.io.DeleteImagePointer(ip);
    }
    return 0;
}
