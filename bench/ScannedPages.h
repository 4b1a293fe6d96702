#pragma once

// Real scanned bilevel pages: the eight CCITT facsimile test pages (1728 x 2376, about 200 dpi: letters,
// a circuit diagram, a form, dense text, a chart, a drawing) that Debian's jbigkit-testdata ships JBIG-coded
// in /usr/share/jbigkit-testdata/ccitt1.jbg ... ccitt8.jbg. They are decoded with libjbig and written with
// libtiff, in each coding, into the benchmark folder on first use. Without the package there are none.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/g4_pages.h"

#ifdef ZEM_BENCH_JBIG
extern "C" {
#include <jbig.h>
}
#endif

namespace zem::bench {

constexpr const char* kScanFolder = "/usr/share/jbigkit-testdata";
constexpr int kScanPages = 8;

#ifdef ZEM_BENCH_JBIG
// One JBIG file as a packed page (1 black, most significant bit first), or false.
inline bool ReadJbig(const std::filesystem::path& path, PackedPage& page) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    jbg_dec_state state;
    jbg_dec_init(&state);
    size_t used = 0;
    const int rc = jbg_dec_in(&state, data.data(), data.size(), &used);
    bool ok = rc == JBG_EOK && jbg_dec_getplanes(&state) == 1;
    if (ok) {
        page = PackedPage(int(jbg_dec_getwidth(&state)), int(jbg_dec_getheight(&state)));
        const unsigned char* bits = jbg_dec_getimage(&state, 0);
        ok = bits && jbg_dec_getsize(&state) == page.bits.size();
        if (ok) page.bits.assign(bits, bits + page.bits.size());
    }
    jbg_dec_free(&state);
    return ok;
}
#endif

// The scanned pages in one coding (paths made on first use); empty when the package is not installed.
inline std::vector<std::filesystem::path> ScannedPages(int compression) {
    std::vector<std::filesystem::path> paths;
#ifdef ZEM_BENCH_JBIG
    for (int i = 1; i <= kScanPages; ++i) {
        const auto source = std::filesystem::path(kScanFolder) / ("ccitt" + std::to_string(i) + ".jbg");
        if (!std::filesystem::exists(source)) return {};
        auto path = BenchFolder() / ("ccitt" + std::to_string(i) + "-" + CodingName(compression) + ".tif");
        if (!std::filesystem::exists(path)) {
            PackedPage page(1, 1);
            if (!ReadJbig(source, page)) return {};
            auto tmp = path;
            tmp += ".part";
            WriteTiff(tmp, page, compression, 200.0f);
            std::filesystem::rename(tmp, path);
        }
        paths.push_back(path);
    }
#else
    (void)compression;
#endif
    return paths;
}

}  // namespace zem::bench
