// Repainting an E-size 400 dpi sheet (14400 x 19200) with two overlay images of the same size, the dense
// sheet in red and the light one in blue, in a 1920 x 1080 view at fit and at 1:1 through the view's own
// paint, against the same repaint of the sheet alone.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/MarkupPage.h"
#include "model/library/PageItem.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kRuns = 15;

void Paint(CView* view, QImage& frame) {
    QPainter painter(&frame);
    CDC dc(&painter);
    view->OnDraw(&dc);
}

// Pixels of exactly the overlay's colour (no page ink mixed in).
int CountColour(const QImage& frame, QRgb colour) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) n += (row[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// A light sheet of its own (another seed), so that the blue overlay is not the page's own image.
std::string OtherLightPage() {
    const auto path = BenchFolder() / "esize-light-other-g4.tif";
    if (!std::filesystem::exists(path)) {
        auto tmp = path;
        tmp += ".part";
        WriteTiff(tmp, MakeEsizePage(false, 4102u), COMPRESSION_CCITTFAX4);
        std::filesystem::rename(tmp, path);
    }
    return path.string();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("overlay_bench, load average %s\n", LoadAverage().c_str());
    const std::string dense = EsizePage(true).string();
    EsizeView e = ShowEsizePage(kViewW, kViewH, 400);
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    struct Zoom {
        const char* name;
        int index;
        double alone = 0;
    } zooms[] = {{"fit", -1}, {"1:1", 0}};

    for (Zoom& z : zooms) {
        ShowDisplayViewAt(e.window.get(), z.index, 0, false);
        Paint(e.window.get(), frame);  // the reduced copies the zoom needs are made here
        const Stats st = Time(kRuns, [&] { Paint(e.window.get(), frame); });
        Print((std::string("repaint alone, ") + z.name).c_str(), st);
        z.alone = st.median;
    }

    // Colour words are 0x00BBGGRR.
    CPageImage* red = e.page->AddImageItem(dense, 0x0000FF, true, 0);
    CPageImage* blue = e.page->AddImageItem(OtherLightPage(), 0xFF0000, true, 0);
    bool loaded = false;
    ShowPageThroughDocument(e.doc.get(), e.page, loaded);
    e.doc->SetCurrentPage(e.page);
    e.page->SetScale(1.0);
    e.page->SetImageResolution(400);
    AppData(e.page)->shownModes |= 1;
    for (CPageImage* image : {red, blue}) {
        const CPageImageViewData* data = GetPageImageAppData(image);
        if (!data || !data->imagePointer) Fail("an overlay image did not load");
    }

    for (const Zoom& z : zooms) {
        ShowDisplayViewAt(e.window.get(), z.index, 0, false);
        Paint(e.window.get(), frame);  // the overlays' reduced copies are made here
        frame.fill(Qt::white);
        Paint(e.window.get(), frame);
        const int reds = CountColour(frame, qRgb(255, 0, 0)), blues = CountColour(frame, qRgb(0, 0, 255));
        if (reds < 1000 || blues < 1000)
            Fail(std::string("at ") + z.name + " the overlays are not in their colours: " +
                 std::to_string(reds) + " red, " + std::to_string(blues) + " blue pixels");
        const Stats st = Time(kRuns, [&] { Paint(e.window.get(), frame); });
        if (CountColour(frame, qRgb(255, 0, 0)) != reds || CountColour(frame, qRgb(0, 0, 255)) != blues)
            Fail("a repaint changed the picture");
        char extra[96];
        std::snprintf(extra, sizeof extra, "  %d red, %d blue pixels", reds, blues);
        Print((std::string("repaint with two overlays, ") + z.name).c_str(), st, extra);
        Row(std::string("repaint with two E-size overlays at ") + z.name + " over the page alone",
            Fixed(st.median / z.alone, "x") + " (" + Ms(st.median) + " vs " + Ms(z.alone) + ")", "", "",
            "< 2x", st.median < 2 * z.alone);
    }
    return 0;
}
