// The bilevel decoders on E-size 400 dpi pages (14400 x 19200), ours beside libtiff on the same file and
// to the same output: the page's packed 1-bit rows (1 black, most significant bit first) in a buffer
// allocated before the clock starts. Ours decodes into the page's line lists, as the program stores a page,
// and fills the rows from them; libtiff decodes its strips into the rows. Every run's rows are compared
// with libtiff's. Warm: the decoder objects, the storage and the row buffer are reused from run to run;
// cold: everything is made for the one run (the first page a program opens).

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/LineRows.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/render/Blocks.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"

using namespace zem::bench;

namespace {

constexpr int kW = 14400, kH = 19200, kRowBytes = kW / 8;

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// libtiff's side: every strip decoded into its place in the rows.
bool LibtiffDecode(TIFF* tif, uint8_t* rows) {
    const tstrip_t strips = TIFFNumberOfStrips(tif);
    uint8_t* at = rows;
    for (tstrip_t s = 0; s < strips; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, at, -1);
        if (got <= 0) return false;
        at += got;
    }
    return at == rows + size_t(kRowBytes) * kH;
}

struct Ours {
    QuietHost host;
    CFeb feb{&host};
    CImageStorage storage{&host, &feb};
    CTiff tiff{&host, &storage};
    CFax fax{&host, &storage};
    std::vector<uint16_t> work;
    Ours() {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        storage.init_storage();
    }
    int64_t elements = 0;  // change positions stored for the last page
    // Decodes the page into its line lists and, when `rows` is given, fills the rows from them.
    void Decode(const std::string& path, uint8_t* rows) {
        IMAGE_POINTER* ip = storage.GetImagePointer("page", true);
        CImageSource source;
        source.Open(path);
        const int rc = LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax);
        if (rc != 0 || ip->lines_done != kH || ip->width != kW)
            Fail("our decoder failed on " + path + ": result " + std::to_string(rc) + ", lines " +
                 std::to_string(ip->lines_done));
        elements = (ip->line_table[kH] - ip->line_table[0]) / 2;
        if (rows) FillRows(feb, ip, rows, kRowBytes, work);
        storage.DeleteImagePointer(ip);
    }
};

struct Figure {
    const char* name;
    int compression;
    double goal;  // ours at least this many times libtiff's speed
};

}  // namespace

// An argument runs only the codings whose name contains it ("PackBits", "Group 3", "Group 4").
int main(int argc, char** argv) {
    std::printf("g4_bench (bilevel decoders), load average %s\n", LoadAverage().c_str());
    TIFFSetWarningHandler(nullptr);
    const size_t pageBytes = size_t(kRowBytes) * kH;
    std::vector<uint8_t> reference(pageBytes), rows(pageBytes);
    const Figure figures[] = {{"Group 4", COMPRESSION_CCITTFAX4, 1.5},
                              {"Group 3 (Modified Huffman)", COMPRESSION_CCITTRLE, 1.0},
                              {"PackBits", COMPRESSION_PACKBITS, 1.0}};
    Ours warm;
    for (const Figure& f : figures) {
        if (argc > 1 && std::string(f.name).find(argv[1]) == std::string::npos) continue;
        for (bool dense : {true, false}) {
            const std::string path = EsizePage(dense, f.compression).string();
            const std::string label = std::string(f.name) + (dense ? ", dense" : ", light");
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            if (!tif || !LibtiffDecode(tif, reference.data())) Fail("libtiff cannot read " + path);

            // Warm: the handle, the storage and the rows stay; each run decodes the whole page again.
            auto check = [&] {
                if (rows != reference) Fail(label + ": our rows differ from libtiff's");
            };
            warm.Decode(path, rows.data());
            check();
            const Stats peerWarm = Time(kRepetitions, [&] {
                if (!LibtiffDecode(tif, rows.data())) Fail("libtiff failed");
            });
            const Stats oursWarm = Time(kRepetitions, [&] { warm.Decode(path, rows.data()); });
            check();
            const Stats oursLines = Time(kRepetitions, [&] { warm.Decode(path, nullptr); });
            SetRenderThreadLimit(1);
            const Stats oursOne = Time(kRepetitions, [&] { warm.Decode(path, rows.data()); });
            SetRenderThreadLimit(RENDER_THREADS);
            check();
            TIFFClose(tif);

            // Cold: the file opened, the objects and the rows made, for every run.
            const Stats peerCold = Time(kRepetitions, [&] {
                TIFF* t = TIFFOpen(path.c_str(), "r");
                std::unique_ptr<uint8_t[]> fresh(new uint8_t[pageBytes]);
                if (!t || !LibtiffDecode(t, fresh.get())) Fail("libtiff failed");
                TIFFClose(t);
            });
            const Stats oursCold = Time(kRepetitions, [&] {
                Ours fresh;
                std::unique_ptr<uint8_t[]> out(new uint8_t[pageBytes]);
                fresh.Decode(path, out.get());
            });

            std::printf("%s (%s): %lld change positions stored (%.1f MB of line lists)\n", label.c_str(),
                        path.c_str(), (long long)warm.elements, double(warm.elements) * 2 / 1e6);
            Print("  libtiff, warm", peerWarm);
            Print("  ours, warm (line lists + rows)", oursWarm);
            Print("  ours, warm, line lists only", oursLines);
            Print("  ours, warm, one thread", oursOne);
            Print("  libtiff, cold", peerCold);
            Print("  ours, cold", oursCold);
            char goal[48];
            std::snprintf(goal, sizeof goal, ">= %.1fx libtiff", f.goal);
            Row(label + ", warm", Ms(oursWarm.median), Ms(peerWarm.median),
                Ratio(peerWarm.median, oursWarm.median), goal, peerWarm.median >= f.goal * oursWarm.median);
            Row(label + ", warm, one thread", Ms(oursOne.median), Ms(peerWarm.median),
                Ratio(peerWarm.median, oursOne.median), "threads never slower",
                oursWarm.median <= oursOne.median * 1.05);
            Row(label + ", cold", Ms(oursCold.median), Ms(peerCold.median),
                Ratio(peerCold.median, oursCold.median), goal, peerCold.median >= f.goal * oursCold.median);
        }
    }
    return 0;
}
