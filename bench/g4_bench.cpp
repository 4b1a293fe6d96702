// The bilevel decoders, ours beside libtiff on the same files and to the same output: each page's packed
// 1-bit rows (1 black, most significant bit first) in a buffer allocated before the clock starts. Ours
// decodes into the page's line lists, as the program stores a page, and fills the rows from them; libtiff
// decodes its strips into the rows. Every run's rows are compared with libtiff's. Warm: the decoder
// objects, the storage and the row buffers are reused from run to run; cold: everything is made for the
// one run (the first page a program opens). The pages: the E-size 400 dpi drawings (14400 x 19200, dense
// and light) and the eight real scanned CCITT test pages of jbigkit-testdata, decoded one after another.

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/LineRows.h"
#include "bench/Measure.h"
#include "bench/ScannedPages.h"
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

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

// One page: its file, size and a row buffer of its own.
struct Page {
    std::string path;
    int width = 0, height = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> reference, rows;
};

// libtiff's side: every strip decoded into its place in the rows.
bool LibtiffDecode(TIFF* tif, const Page& page, uint8_t* rows) {
    const tstrip_t strips = TIFFNumberOfStrips(tif);
    uint8_t* at = rows;
    for (tstrip_t s = 0; s < strips; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, at, -1);
        if (got <= 0) return false;
        at += got;
    }
    return at == rows + page.rowBytes * size_t(page.height);
}

struct Ours {
    QuietHost host;
    CFeb feb{&host};
    CImageStorage storage{&host, &feb};
    CTiff tiff{&host, &storage};
    CFax fax{&host, &storage};
    std::vector<uint8_t> work;
    int64_t elements = 0;  // change positions stored for the last pages, when counted
    int64_t bytes = 0;     // bytes of line lists stored for them
    bool count = false;
    Ours() {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        storage.init_storage();
    }
    // Decodes the page into its line lists and, when `rows` is given, fills the rows from them.
    void Decode(const Page& page, uint8_t* rows) {
        IMAGE_POINTER* ip = storage.GetImagePointer("page", true);
        CImageSource source;
        source.Open(page.path);
        const int rc = LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax);
        if (rc != 0 || ip->lines_done != page.height || ip->width != page.width)
            Fail("our decoder failed on " + page.path + ": result " + std::to_string(rc) + ", lines " +
                 std::to_string(ip->lines_done));
        bytes += ip->line_table[page.height] - ip->line_table[0];
        for (int y = 0; count && y < page.height; ++y) elements += int64_t(ReadLine(&feb, ip, y).size());
        if (rows) FillRows(feb, ip, rows, page.rowBytes, work);
        storage.DeleteImagePointer(ip);
    }
    void DecodeAll(std::vector<Page>& pages, bool withRows) {
        elements = bytes = 0;
        for (Page& p : pages) Decode(p, withRows ? p.rows.data() : nullptr);
    }
};

struct Figure {
    const char* name;
    int compression;
    double goal;  // ours at least this many times libtiff's speed
};

// Opens the pages with libtiff and keeps their rows as the reference.
std::vector<Page> ReadPages(const std::vector<std::filesystem::path>& paths) {
    std::vector<Page> pages;
    for (const auto& path : paths) {
        Page p;
        p.path = path.string();
        TIFF* tif = TIFFOpen(p.path.c_str(), "r");
        uint32_t w = 0, h = 0;
        if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
            Fail("libtiff cannot read " + p.path);
        p.width = int(w);
        p.height = int(h);
        p.rowBytes = (size_t(w) + 7) / 8;
        p.reference.resize(p.rowBytes * h);
        p.rows.resize(p.reference.size());
        if (!LibtiffDecode(tif, p, p.reference.data())) Fail("libtiff cannot decode " + p.path);
        TIFFClose(tif);
        pages.push_back(std::move(p));
    }
    return pages;
}

}  // namespace

// An argument runs only the codings whose name contains it ("PackBits", "Group 3", "Group 4").
int main(int argc, char** argv) {
    std::printf("g4_bench (bilevel decoders), load average %s\n", LoadAverage().c_str());
    TIFFSetWarningHandler(nullptr);
    const Figure figures[] = {{"Group 4", COMPRESSION_CCITTFAX4, 2.0},
                              {"Group 3 (Modified Huffman)", COMPRESSION_CCITTRLE, 1.5},
                              {"PackBits", COMPRESSION_PACKBITS, 1.0}};
    Ours warm;
    for (const Figure& f : figures) {
        if (argc > 1 && std::string(f.name).find(argv[1]) == std::string::npos) continue;
        const auto scans = ScannedPages(f.compression);
        if (scans.empty())
            std::printf("(no scanned pages: jbigkit-testdata is not installed, or libjbig was not found)\n");
        for (int set = 0; set < 3; ++set) {
            std::vector<std::filesystem::path> paths;
            std::string kind;
            if (set < 2) {
                paths = {EsizePage(set == 0, f.compression)};
                kind = set == 0 ? "dense" : "light";
            } else {
                if (scans.empty()) continue;
                paths = scans;
                kind = "8 scanned CCITT pages";
            }
            std::vector<Page> pages = ReadPages(paths);
            const std::string label = std::string(f.name) + ", " + kind;
            std::vector<TIFF*> handles;
            for (const Page& p : pages) handles.push_back(TIFFOpen(p.path.c_str(), "r"));
            auto check = [&] {
                for (const Page& p : pages)
                    if (p.rows != p.reference) Fail(label + ": our rows differ from libtiff's on " + p.path);
            };
            auto clear = [&] {
                for (Page& p : pages) std::fill(p.rows.begin(), p.rows.end(), uint8_t(0x5A));
            };

            // Warm: the handles, the storage and the rows stay; each run decodes the pages again.
            clear();
            warm.count = true;
            warm.DecodeAll(pages, true);
            warm.count = false;
            const int64_t positions = warm.elements;
            check();
            const Stats peerWarm = Time(kRepetitions, [&] {
                for (size_t i = 0; i < pages.size(); ++i)
                    if (!LibtiffDecode(handles[i], pages[i], pages[i].rows.data())) Fail("libtiff failed");
            });
            clear();
            const Stats oursWarm = Time(kRepetitions, [&] { warm.DecodeAll(pages, true); });
            check();
            const Stats oursLines = Time(kRepetitions, [&] { warm.DecodeAll(pages, false); });
            SetRenderThreadLimit(1);
            clear();
            const Stats oursOne = Time(kRepetitions, [&] { warm.DecodeAll(pages, true); });
            SetRenderThreadLimit(RENDER_THREADS);
            check();
            for (TIFF* t : handles) TIFFClose(t);

            // Cold: the files opened, the objects and the rows made, for every run.
            const Stats peerCold = Time(kRepetitions, [&] {
                for (const Page& p : pages) {
                    TIFF* t = TIFFOpen(p.path.c_str(), "r");
                    std::unique_ptr<uint8_t[]> fresh(new uint8_t[p.reference.size()]);
                    if (!t || !LibtiffDecode(t, p, fresh.get())) Fail("libtiff failed");
                    TIFFClose(t);
                }
            });
            const Stats oursCold = Time(kRepetitions, [&] {
                for (const Page& p : pages) {
                    Ours fresh;
                    std::unique_ptr<uint8_t[]> out(new uint8_t[p.reference.size()]);
                    fresh.Decode(p, out.get());
                }
            });

            std::printf(
                "%s (%s%s): %lld change positions stored in %.1f MB of line lists (%.1f MB at two "
                "bytes each)\n",
                label.c_str(), pages.front().path.c_str(), pages.size() > 1 ? " ..." : "",
                (long long)positions, double(warm.bytes) / 1e6, double(positions) * 2 / 1e6);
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
            // Only the PackBits reader decodes on the worker pool (the fax codings are decoded line after
            // line, each from the one before); for the others the pool only fills the rows.
            if (f.compression == COMPRESSION_PACKBITS)
                Row(label + ", warm, one thread", Ms(oursOne.median), Ms(peerWarm.median),
                    Ratio(peerWarm.median, oursOne.median), "threads never slower",
                    oursWarm.median <= oursOne.median * 1.05);
            Row(label + ", cold", Ms(oursCold.median), Ms(peerCold.median),
                Ratio(peerCold.median, oursCold.median), goal, peerCold.median >= f.goal * oursCold.median);
        }
    }
    return 0;
}
