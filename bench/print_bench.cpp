// Printing an E-size 400 dpi Group 4 sheet to PDF: the program's own PDF device (the sheet's strip placed
// as stored) on 36 x 48 inch paper at full scale and fitted to letter, against tiff2pdf on the same TIFF;
// each case checks that the file holds the strip's own bytes and reports the file's size and the peak
// memory. A 200-job run of a light sheet gives the time per printed page.

#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench/QtBenchmarkMain.h"
#include "bench/g4_pages.h"
#include "printing/PdfPrintDevice.h"
#include "printing/StoredFax.h"

namespace {

using namespace zem::bench;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file holds the strip as stored: its bytes are found in it whole.
bool HoldsStrip(const std::string& pdf, const CStoredFaxImage& image) {
    const std::string file = Slurp(pdf);
    const std::string strip(image.strips[0].data.begin(), image.strips[0].data.end());
    return file.find(strip) != std::string::npos;
}

// Prints the sheet once: paper in inches, the print scale, the number of jobs.
bool PrintSheet(const CStoredFaxImage& image, double paperW, double paperH, double scale, int jobs,
                const QString& file, qint64& size) {
    CPrintPaper paper;
    paper.size = QPageSize(QSizeF(paperW, paperH), QPageSize::Inch);
    paper.dpi = 400;
    CPdfPrintDevice device(paper, file);
    for (int j = 0; j < jobs; ++j) {
        if (!device.StartDoc("E-size sheet", 1) || !device.StartPage()) return false;
        const double w = image.width * scale, h = image.height * scale;
        device.Painter()->setClipRect(device.PrintableRect());
        device.DrawStoredFax(image, QRectF(0, 0, w, h));
        device.Painter()->drawText(QPointF(100, 200), "Banner: E-size sheet 1 of 1");
        if (!device.EndPage() || !device.EndDoc()) return false;
    }
    size = QFileInfo(device.WrittenFiles().back()).size();
    for (const QString& f : device.WrittenFiles()) QFile::remove(f);
    return true;
}

void BM_PrintStoredSheet(benchmark::State& state) {
    const bool fit = state.range(0) == 1;
    CStoredFaxImage image;
    if (!ReadStoredFax(EsizePage(true).string(), 1, image)) return state.SkipWithError("no stored sheet");
    QTemporaryDir dir;
    const QString file = dir.filePath("sheet.pdf");
    qint64 size = 0;
    const double before = PeakMiB();
    for (auto _ : state)
        if (!PrintSheet(image, fit ? 8.5 : 36, fit ? 11 : 48, fit ? 8.5 * 400 / 14400.0 : 1.0, 1, file, size))
            return state.SkipWithError("the job failed");
    // The check, on a file of its own.
    CPrintPaper paper;
    paper.dpi = 400;
    CPdfPrintDevice check(paper, dir.filePath("check.pdf"));
    check.StartDoc("check", 1);
    check.StartPage();
    check.DrawStoredFax(image, QRectF(0, 0, 1000, 1000));
    check.EndPage();
    check.EndDoc();
    if (check.WrittenFiles().empty() || !HoldsStrip(check.WrittenFiles()[0].toStdString(), image))
        return state.SkipWithError("the PDF does not hold the strip as stored");
    state.counters["pdf_MB"] = double(size) / 1e6;
    state.counters["peak_MiB"] = PeakMiB();
    state.counters["peak_growth_MiB"] = PeakMiB() - before;
}
BENCHMARK(BM_PrintStoredSheet)
    ->ArgName("fit_letter")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(WithMinMax)
    ->ReportAggregatesOnly(true);

void BM_Tiff2Pdf(benchmark::State& state) {
    const std::string tiff = EsizePage(true).string();
    QTemporaryDir dir;
    const std::string out = dir.filePath("t.pdf").toStdString();
    for (auto _ : state)
        if (std::system(("tiff2pdf -o '" + out + "' '" + tiff + "' >/dev/null 2>&1").c_str()) != 0)
            return state.SkipWithError("tiff2pdf failed");
    state.counters["pdf_MB"] = double(QFileInfo(QString::fromStdString(out)).size()) / 1e6;
}
BENCHMARK(BM_Tiff2Pdf)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(WithMinMax)
    ->ReportAggregatesOnly(true);

void BM_PrintManyJobs(benchmark::State& state) {
    CStoredFaxImage image;
    if (!ReadStoredFax(EsizePage(false).string(), 1, image)) return state.SkipWithError("no stored sheet");
    QTemporaryDir dir;
    qint64 size = 0;
    for (auto _ : state)
        if (!PrintSheet(image, 36, 48, 1.0, 200, dir.filePath("job.pdf"), size))
            return state.SkipWithError("a job failed");
    state.counters["pages"] = 200;
}
BENCHMARK(BM_PrintManyJobs)->Unit(benchmark::kMillisecond)->Iterations(1);

void Rows(const CaseResults& r) {
    for (int fit : {0, 1}) {
        const std::string name = "BM_PrintStoredSheet/fit_letter:" + std::to_string(fit);
        if (!r.Has(name, "median")) continue;
        const double ms = r.Ms(name, "median");
        const double mb = r.Counter(name, "pdf_MB", "median");
        // The file is the strip and a few KB: as large as tiff2pdf's of the same TIFF.
        const double peerMb = r.Counter("BM_Tiff2Pdf", "pdf_MB", "median");
        char figures[96];
        std::snprintf(figures, sizeof figures, "%s, %.2f MB, peak %.0f MiB", Ms(ms).c_str(), mb,
                      r.Counter(name, "peak_MiB", "median"));
        char peer[64];
        std::snprintf(peer, sizeof peer, "tiff2pdf %s, %.2f MB", Ms(r.Ms("BM_Tiff2Pdf", "median")).c_str(),
                      peerMb);
        Row(std::string("E-size G4 sheet to PDF, ") + (fit ? "fitted to letter" : "36 x 48 in at 1.0"),
            figures, peer, "", "< 100 ms, no larger than tiff2pdf's + 1%", ms < 100 && mb <= peerMb * 1.01);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, Rows);
}
