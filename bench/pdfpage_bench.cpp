// Converting a 24 x 36 inch PDF sheet at 300 dots per inch, dithered to one bit and in colour, beside
// pdftoppm (poppler-utils) rendering the same page at the same resolution into a file, in the same run.
// Each conversion runs in a child process so that its peak memory is its own. The output is checked:
// the TIFF's size and depth.

#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "platform/kits/PdfToTiff.h"

using namespace zem::bench;
namespace fs = std::filesystem;

namespace {

// A sheet of 24 x 36 inches (1728 x 2592 points): a border, a grid of lines, filled boxes and a grey band.
std::string SheetPdf() {
    std::string content = "2 w 36 36 1656 2520 re S\n0.5 w\n";
    for (int x = 72; x < 1728; x += 48)
        content += std::to_string(x) + " 36 m " + std::to_string(x) + " 2556 l S\n";
    for (int y = 72; y < 2592; y += 48)
        content += "36 " + std::to_string(y) + " m 1692 " + std::to_string(y) + " l S\n";
    for (int i = 0; i < 40; ++i)
        content += std::to_string(100 + i * 38) + " " + std::to_string(200 + i * 55) + " 30 30 re f\n";
    content += "0.2 0.4 0.8 rg 0.6 g 100 1200 1500 200 re f\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1728 2592] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct ChildRun {
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs the work in a child process: its wall time, its own peak resident size, and whether it succeeded.
template <class Work>
ChildRun InChild(Work&& work) {
    ChildRun r;
    const double t0 = NowMs();
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.ms = NowMs() - t0;
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

bool CheckTiff(const std::string& path, int bits, std::uint32_t& width, std::uint32_t& height) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    std::uint16_t bps = 0, spp = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFClose(tif);
    return bps * spp == bits;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("zembrix-pdf-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string pdf = (dir / "sheet.pdf").string();
    std::ofstream(pdf, std::ios::binary) << SheetPdf();
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) Fail("pdftoppm (poppler-utils) is needed");

    const int dpi = 300;
    const std::uint32_t expectedWidth = 24 * dpi, expectedHeight = 36 * dpi;
    const double onePageMiB = double(expectedWidth) * expectedHeight / 8 / 1048576.0;
    struct Mode {
        const char* name;
        int doDither;
        int bits;
        const char* peerArgs;
    } modes[] = {
        {"1 bit dithered", 1, 1, "-mono"},
        {"colour", 2, 24, ""},
    };
    // What a child holds before it converts anything, and the converter.s band of 4 M pixels, rendered in
    // grey (one byte a pixel) for the 1-bit page.
    const double baselineMiB = InChild([] { return true; }).peakMiB;
    const double bandMiB = double(4 * 1024 * 1024) / 1048576.0;
    for (const Mode& m : modes) {
        std::vector<double> ours, peer, peak;
        const std::string tiff = (dir / (std::string("sheet-") + std::to_string(m.bits) + ".tif")).string();
        for (int run = 0; run < kRepetitions; ++run) {
            ChildRun a = InChild([&] {
                PdfPageRequest request;
                request.pdfPath = pdf;
                request.pageNumber = 1;
                request.imagePath = tiff;
                request.resolution = dpi;
                request.doDither = m.doDither;
                return ConvertPdfPageWithConverter(request).result == 1;
            });
            if (!a.ok) Fail(std::string("the conversion failed: ") + m.name);
            ours.push_back(a.ms);
            peak.push_back(a.peakMiB);
            // The same page at the same resolution into a file of the peer's own kind.
            const std::string command = "pdftoppm -r " + std::to_string(dpi) + " " + m.peerArgs + " '" + pdf +
                                        "' '" + (dir / "peer").string() + "'";
            ChildRun b = InChild([&] { return std::system(command.c_str()) == 0; });
            if (!b.ok) Fail("pdftoppm failed");
            peer.push_back(b.ms);
        }
        std::uint32_t w = 0, h = 0;
        if (!CheckTiff(tiff, m.bits, w, h)) Fail(std::string("the TIFF's depth: ") + m.name);
        if (w != expectedWidth || h != expectedHeight)
            Fail("the TIFF's size: " + std::to_string(w) + " x " + std::to_string(h));
        const Stats o = Summarise(ours), p = Summarise(peer), k = Summarise(peak);
        Print((std::string("PDF 24x36 in at 300 dpi, ") + m.name).c_str(), o);
        Print((std::string("pdftoppm, same page, ") + m.name).c_str(), p);
        const double held = k.median - baselineMiB;
        std::printf(
            "  peak resident size of the conversion: median %.1f MiB above the child's %.1f MiB "
            "(one 1-bit page %.1f MiB, one band %.0f MiB)\n",
            held, baselineMiB, onePageMiB, bandMiB);
        Row(std::string("PDF sheet 24x36 in at 300 dpi, ") + m.name, Ms(o.median), Ms(p.median),
            Ratio(p.median, o.median), "within 1.5x pdftoppm", o.median <= 1.5 * p.median);
        if (m.bits == 1)
            Row("PDF sheet 24x36 in at 300 dpi, 1 bit, peak memory", Fixed(held, " MiB", 1), "", "",
                "< 2 x 1-bit page + one band (" + Fixed(2 * onePageMiB + bandMiB, " MiB", 0) + ")",
                held < 2 * onePageMiB + bandMiB);
    }
    std::printf("load average %s\n", LoadAverage().c_str());
    fs::remove_all(dir);
    return 0;
}
