// Page image operations on an E-size 400 dpi Group 4 page (14400 x 19200): righting by a quarter and a half
// turn (load, turn, Group 4 coding, the replace of the file) beside Leptonica's pixRead, pixRotateOrth and
// pixWrite as Group 4 on the same page; the preview block reduction at 4, 8 and 25 in milliseconds per
// megapixel, beside Leptonica's pixReduceRankBinaryCascade at 4 and 8 (a rank reduction of another rule,
// for scale). Each run's output is checked: size, depth and pixels of the turned file against Leptonica's
// turn, the reduction against a plain count on a sample of blocks. Righting's peak memory is measured in a
// fresh process of its own, above that process's baseline, against three times the packed one-bit page.

#include <leptonica/allheaders.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "platform/kits/PageRewrite.h"
#include "platform/kits/PreviewKit.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

int Turn(const std::string& path, int angle) {
    return KitRewritePage(path, 1,
                          [angle](CKitPageImage& image) { return KitRotatePageImage(image, angle); });
}

// The turned file as written equals Leptonica's turn of the source, on a grid of sample pixels.
void CheckTurned(const std::string& turned, PIX* expected) {
    CKitBilevelImage back;
    if (KitLoadBilevelPage(turned, 1, back) != KIT_SUCCESS) Fail("the turned file cannot be read");
    KitFileInfo info;
    if (KitGetFileInfo(turned, info) != KIT_SUCCESS || info.format != KIT_FORMAT_TIFF_G4 ||
        info.bitsPerPixel != 1)
        Fail("the turned file is not a one-bit Group 4 TIFF");
    if (back.GetWidth() != int(pixGetWidth(expected)) || back.GetHeight() != int(pixGetHeight(expected)))
        Fail("the turned page has the wrong size");
    for (int y = 0; y < back.GetHeight(); y += 97)
        for (int x = 0; x < back.GetWidth(); x += 89) {
            l_uint32 v = 0;
            pixGetPixel(expected, x, y, &v);
            if ((v != 0) != back.IsBlack(x, y)) Fail("the turned page differs from Leptonica's turn");
        }
}

// The peak resident memory of a fresh process of this program (exec'd, so that none of this process's pages
// count) that turns the file once, or with angle 0 only starts and ends: the program's own baseline.
double ChildPeakMiB(const std::string& path, int angle) {
    const std::string angleText = std::to_string(angle);
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "page_image_ops_bench", "--turn", path.c_str(), angleText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("righting in the child failed");
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--turn") {
        const int angle = std::atoi(argv[3]);
        return angle == 0 || Turn(argv[2], angle) == KIT_SUCCESS ? 0 : 1;
    }
    std::printf("page_image_ops_bench (righting, preview reduction), load average %s\n",
                LoadAverage().c_str());
    const std::string source = EsizePage(true).string();
    const fs::path folder = fs::path(source).parent_path();
    const std::string work = (folder / "righting-work.tif").string();
    const std::string peerOut = (folder / "righting-peer.tif").string();
    PIX* page = pixRead(source.c_str());
    if (!page) Fail("cannot read " + source);
    const double megapixels = double(pixGetWidth(page)) * pixGetHeight(page) / 1e6;
    const double packedMiB = double((pixGetWidth(page) + 7) / 8) * pixGetHeight(page) / 1048576.0;

    for (int quarters : {1, 2}) {
        const int angle = quarters * 9000;
        auto reset = [&] { fs::copy_file(source, work, fs::copy_options::overwrite_existing); };
        auto ours = [&] {
            if (Turn(work, angle) != KIT_SUCCESS) Fail("righting failed");
        };
        auto peer = [&] {
            PIX* read = pixRead(source.c_str());
            PIX* turned = read ? pixRotateOrth(read, quarters) : nullptr;
            if (!turned || pixWrite(peerOut.c_str(), turned, IFF_TIFF_G4) != 0) Fail("Leptonica failed");
            pixDestroy(&turned);
            pixDestroy(&read);
        };
        reset();
        ours();
        PIX* expected = pixRotateOrth(page, quarters);
        CheckTurned(work, expected);
        pixDestroy(&expected);
        const Stats p = Time(kRepetitions, peer);
        const Stats o = Time(kRepetitions, ours, reset);
        reset();
        const double baseline = ChildPeakMiB(work, 0);
        const double peak = ChildPeakMiB(work, angle) - baseline;
        const std::string name = quarters == 1 ? "righting, quarter turn" : "righting, half turn";
        Print(("  Leptonica read, turn, write G4 (" + std::to_string(quarters) + ")").c_str(), p);
        Print(("  ours, " + name).c_str(), o);
        std::printf(
            "  peak memory of a run %.1f MiB above the program's own %.1f MiB, the packed page %.1f MiB\n",
            peak, baseline, packedMiB);
        Row(name, Ms(o.median), Ms(p.median), Ratio(p.median, o.median), "<= 1.2x Leptonica",
            o.median <= 1.2 * p.median);
        Row(name + ", peak memory", Fixed(peak, " MiB", 1), Fixed(packedMiB, " MiB", 1), "",
            "< 3x the packed page", peak < 3 * packedMiB);
    }

    CKitBilevelImage bits;
    if (KitLoadBilevelPage(source, 1, bits) != KIT_SUCCESS) Fail("cannot load " + source);
    for (int factor : {4, 8, 25}) {
        CKitBilevelImage reduced;
        auto ours = [&] {
            if (KitReduceByBlockCount(bits, factor, 12, reduced) != KIT_SUCCESS) Fail("reduction failed");
        };
        ours();
        const int needed = std::max(1, int(factor * factor * 12 / 100.0 + 0.5));
        for (int by = 0; by < bits.GetHeight() / factor; by += 53)
            for (int bx = 0; bx < bits.GetWidth() / factor; bx += 41) {
                int n = 0;
                for (int y = 0; y < factor; ++y)
                    for (int x = 0; x < factor; ++x) n += bits.IsBlack(bx * factor + x, by * factor + y);
                if ((n >= needed) != reduced.IsBlack(bx, by)) Fail("a reduced block differs from its count");
            }
        const Stats o = Time(kRepetitions, ours);
        std::string peerText = "-";
        if (factor == 4 || factor == 8) {
            PIX* out = nullptr;
            auto peer = [&] {
                pixDestroy(&out);
                out = pixReduceRankBinaryCascade(page, 1, 1, factor == 8 ? 1 : 0, 0);
                if (!out) Fail("Leptonica failed");
            };
            const Stats p = Time(kRepetitions, peer);
            pixDestroy(&out);
            Print(("  Leptonica pixReduceRankBinaryCascade 1/" + std::to_string(factor)).c_str(), p);
            peerText = Fixed(p.median / megapixels, " ms/Mpx", 3);
        }
        Print(("  ours, block reduction 1/" + std::to_string(factor)).c_str(), o);
        const double perMpx = o.median / megapixels;
        Row("preview reduction 1/" + std::to_string(factor), Fixed(perMpx, " ms/Mpx", 3), peerText, "",
            "< 0.5 ms/Mpx", perMpx < 0.5);
    }
    pixDestroy(&page);
    fs::remove(work);
    fs::remove(peerOut);
    return 0;
}
