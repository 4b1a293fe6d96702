// The page view on an E-size 400 dpi Group 4 drawing (14400 x 19200) in a 1920 x 1080 window, offscreen,
// through the view's own paint (OnDraw into a QPainter on the window's frame): the time from opening the
// page to the first painted view, every repaint at fit, 1:4 and 1:1, unturned and turned a quarter, plain
// and scaled to grey (median and 95th percentile of many repaints), and the memory each stage adds.
// Memory is in MB (10^6 bytes), the unit of the goal; MiB (2^20) beside it where printed.
// An argument (say "fit rot 1") runs only the repaints whose names contain it, after the cold open; a
// second one of 1 runs them on one thread, to see the work a repaint does apart from the threads.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "imaging/input/ImageIO.h"
#include "imaging/render/Blocks.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080;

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

enum Zoom { kFit, kQuarter, kFull };

constexpr double kMiB = 1048576.0 / 1e6;  // MB in one MiB

// The kernel's high-water mark of the resident size (VmHWM), in MiB.
double HighWaterMiB() {
    double kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
        std::fclose(f);
    }
    return kib / 1024.0;
}

// Sets the high-water mark to the present resident size, so that a later peak is the peak of what came
// after and not of whatever the process touched before (Qt's start, making the frame).
bool ResetHighWater() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";
    if (argc > 2 && std::string(argv[2]) == "1") SetRenderThreadLimit(1);
    std::printf("view_bench, load average %s\n", LoadAverage().c_str());
    // The pages are made by a child process, so that making them does not count in this one's memory.
    if (const pid_t child = fork(); child == 0) {
        PagePath();
        _exit(0);
    } else if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    frame.fill(Qt::white);
    // The peaks below are the high-water mark since this point minus the resident size here.
    if (!ResetHighWater()) Fail("the resident high-water mark cannot be reset (/proc/self/clear_refs)");
    const double baseline = ResidentMiB(), peakBefore = baseline;
    if (HighWaterMiB() > baseline + 1) Fail("the resident high-water mark was not reset");

    // The dense page stage by stage: what each adds to the process (resident size after minus before).
    // The first page this process opens is also the cold open to first paint.
    const double beforeOpen = ResidentMiB();
    const double coldStart = NowMs();
    Opened o = Open(PagePath(true));
    const double afterOpen = ResidentMiB();
    ShowDisplayViewAt(o.view.get(), -1, 0, false);
    Paint(o.view.get(), frame);
    const double coldMs = NowMs() - coldStart;
    const double afterFirstPaint = ResidentMiB();
    std::printf("open to first paint, dense, cold (the first page of the process): %.1f ms\n", coldMs);
    Row("open to first paint, dense, cold", Ms(coldMs), "", "", "< 120 ms", coldMs < 120);

    const double peakFirstView = HighWaterMiB();
    constexpr int kRepaints = 40;
    for (int zoom : {kFit, kQuarter, kFull})
        for (int rotation : {0, 1})
            for (bool gray : {false, true}) {
                const char* zoomName = zoom == kFit ? "fit" : zoom == kQuarter ? "1:4" : "1:1";
                char what[64];
                std::snprintf(what, sizeof what, "%s rot %d %s", zoomName, rotation, gray ? "grey" : "plain");
                if (std::string(what).find(only) == std::string::npos) continue;
                const int index = zoom == kFit ? -1 : zoom == kQuarter ? 142 : 0;
                ShowDisplayViewAt(o.view.get(), index, rotation, gray);
                Paint(o.view.get(), frame);  // the first paint makes the reduced copies the zoom needs
                const uint32_t probe = frame.pixel(kViewW / 2, kViewH / 2);
                const Stats st = Time(kRepaints, [&] { Paint(o.view.get(), frame); });
                if (frame.pixel(kViewW / 2, kViewH / 2) != probe) Fail("a repaint changed the picture");
                const int* sc = AppData(o.page)->scaleRecord;
                char name[128];
                std::snprintf(name, sizeof name, "repaint %s (%d x %d)", what, sc[3], sc[4]);
                Print(name, st);
                Row(std::string(name) + ", p95", Ms(st.p95), "", "", "< 16 ms", st.p95 < 16);
            }
    if (!only.empty()) return 0;
    const double afterRepaints = ResidentMiB();
    const double peak = HighWaterMiB();
    // Open to first paint, warm: the page opened again into a new document, the last one closed.
    for (bool dense : {false, true}) {
        const char* kind = dense ? "dense" : "light";
        std::vector<double> ms;
        for (int i = 0; i < kRepetitions; ++i) {
            const double t0 = NowMs();
            Opened again = Open(PagePath(dense));
            ShowDisplayViewAt(again.view.get(), -1, 0, false);
            Paint(again.view.get(), frame);
            ms.push_back(NowMs() - t0);
        }
        const Stats warm = Summarise(ms);
        Print((std::string("open to first paint, ") + kind + ", warm").c_str(), warm);
        // The dense sheet is the goal's page; the light one stays within the old bound.
        const double goalMs = dense ? 100 : 200;
        Row(std::string("open to first paint, ") + kind + ", warm", Ms(warm.median), "", "",
            dense ? "< 100 ms" : "< 200 ms", warm.median < goalMs);
    }

    const double oneBit = 14400.0 * 19200.0 / 8 / 1e6;
    std::printf("memory, dense page (MB = 10^6 bytes; MiB in brackets):\n");
    std::printf("  process before any page         %7.1f MB (%.1f MiB)\n", baseline * kMiB, baseline);
    std::printf("  open: line lists and records    %7.1f MB (%.1f MiB)\n", (afterOpen - beforeOpen) * kMiB,
                afterOpen - beforeOpen);
    std::printf("  first paint: copies and bands   %7.1f MB (%.1f MiB)\n",
                (afterFirstPaint - afterOpen) * kMiB, afterFirstPaint - afterOpen);
    std::printf("  every zoom and turn repainted   %7.1f MB (%.1f MiB)\n",
                (afterRepaints - afterFirstPaint) * kMiB, afterRepaints - afterFirstPaint);
    std::printf("  peak minus the process before, first view %7.1f MB (%.1f MiB); after every zoom %.1f MB\n",
                (peakFirstView - peakBefore) * kMiB, peakFirstView - peakBefore, (peak - peakBefore) * kMiB);
    std::printf("  the page's 1-bit size %.1f MB\n", oneBit);
    const double first = (peakFirstView - peakBefore) * kMiB;
    Row("peak memory, one open dense page, first view", Fixed(first, " MB", 1), "", "", "<= 1.25 x 34.6 MB",
        first <= 1.25 * oneBit);
    const double all = (peak - peakBefore) * kMiB;
    Row("peak memory, dense page after every zoom", Fixed(all, " MB", 1), "", "", "<= 1.4 x 34.6 MB",
        all <= 1.4 * oneBit);
    return 0;
}
