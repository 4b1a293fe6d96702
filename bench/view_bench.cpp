// The page view on an E-size 400 dpi Group 4 drawing (14400 x 19200) in a 1920 x 1080 window, offscreen:
// the time from opening the page to the first painted view, and one repaint of the view at fit, 1:4 and
// 1:1, unturned and turned a quarter, plain and scaled to grey. Peak memory is reported beside each.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/g4_pages.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"

namespace {

constexpr int kViewW = 1920, kViewH = 1080;

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The process before any page is opened (Qt, fonts, the test pages on disk): what the view adds to it is
// the page's own memory.
double g_baselineMegabytes = 0;

void CountMemory(benchmark::State& state) {
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["page_MB"] = PeakMegabytes() - g_baselineMegabytes;
}

struct Opened {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CView> view;
    CPageNode* page = nullptr;
};

// Opens the page into a new document and a view of the window's size; the page is shown whole.
Opened Open(const std::string& path) {
    Opened o;
    RegisterPageDataFactories();
    o.doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = o.doc->GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    o.page = root->InsertNewPage(position, kPageKind, "E-size", kInsertLastChild);
    o.page->SetImageFile(path, false);
    o.doc->ClearEngineState();
    CImageIO* io = o.doc->GetEngine()->GetImageIO();
    std::string p = path;
    io->OpenImage(p, OPEN_IMAGE_SHOWING_PAGE, false);
    IMAGE_POINTER* record = io->LoadImageRecord(p, false);
    if (record) GetPageImageAppData(o.page->GetPageImage())->AttachImage(record, false);
    o.doc->SetCurrentPage(o.page);
    o.doc->SetLoaded(true);
    o.view = MakeDisplayView(o.doc.get(), kViewW, kViewH);
    AppData(o.page)->shownModes |= 1;
    return o;
}

void Paint(CView* view, QImage& frame) {
    QPainter painter(&frame);
    CDC dc(&painter);
    view->OnDraw(&dc);
}

// The dense page (grid, 30000 lines, hatching, 400000 specks) is the worst case; the light one is a
// typical sheet.
const std::string& PagePath(bool dense = true) {
    static const std::string densePath = zem::bench::EsizePage(true).string();
    static const std::string lightPath = zem::bench::EsizePage(false).string();
    return dense ? densePath : lightPath;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        Opened o = Open(PagePath(state.range(0) != 0));
        ShowDisplayViewAt(o.view.get(), -1, 0, false);
        Paint(o.view.get(), frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    CountMemory(state);
}
// The light page first, so that its peak is its own.
BENCHMARK(BM_OpenToFirstPaint)
    ->ArgName("dense")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

enum Zoom { kFit, kQuarter, kFull };

void BM_ViewRepaint(benchmark::State& state) {
    const Zoom zoom = Zoom(state.range(0));
    const int rotation = int(state.range(1));
    const bool gray = state.range(2) != 0;
    static Opened o = Open(PagePath());
    const int index = zoom == kFit ? -1 : zoom == kQuarter ? 142 : 0;
    ShowDisplayViewAt(o.view.get(), index, rotation, gray);
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    Paint(o.view.get(), frame);  // the first paint makes the reduced copies the zoom needs
    for (auto _ : state) {
        Paint(o.view.get(), frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    const int* sc = AppData(o.page)->scaleRecord;
    state.counters["display_w"] = sc[3];
    state.counters["display_h"] = sc[4];
    CountMemory(state);
}
BENCHMARK(BM_ViewRepaint)
    ->ArgNames({"zoom", "rot", "gray"})
    ->ArgsProduct({{kFit, kQuarter, kFull}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The pages are made by a child process, so that making them does not count in this one's peak.
    if (const pid_t child = fork(); child == 0) {
        PagePath();
        _exit(0);
    } else if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    g_baselineMegabytes = PeakMegabytes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The page's 1-bit size, the yardstick of the memory goal.
    std::printf("page 1-bit size: %.1f MB; the process before opening a page: %.1f MB\n",
                14400.0 * 19200.0 / 8 / 1048576.0, g_baselineMegabytes);
    return 0;
}
