// Query hotspots on the light E-size sheet (400 dpi) shown whole in a 1920 x 1080 view, offscreen: loading a
// query file of 100,000 records (half on the sheet, half off its map outline), and the first repaint of the
// page after the load, which works out the page's circles and draws them. Checks: every record loaded with
// its colour and label; the page has exactly the circles inside its outline; a lone green circle on the
// sheet is green in the painted frame.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/DisplayMapper.h"
#include "view/DisplayView.h"
#include "view/TW2View1.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400, kRecords = 100000;
constexpr uint32_t kGreen = 0x0000FF00, kRed = 0x000000FF, kBlue = 0x00FF0000;

struct Record {
    double x, y, size;
    uint32_t color;
    int32_t number;
    std::string label;
};

void Put(std::vector<char>& out, const Record& r) {
    char bytes[112] = {};
    std::memcpy(bytes, &r.x, 8);  // little-endian, as the files are
    std::memcpy(bytes + 8, &r.y, 8);
    std::memcpy(bytes + 16, &r.size, 8);
    std::memcpy(bytes + 24, &r.color, 4);
    std::memcpy(bytes + 28, &r.number, 4);
    std::memcpy(bytes + 32, r.label.data(), std::min<size_t>(80, r.label.size()));
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

bool Green(QRgb c) {
    return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("queries_bench, load average %s\n", LoadAverage().c_str());
    QuietHost host;
    SetDocumentHost(&host);
    // Named, not a structured binding: the lambdas below capture them, which clang 14 cannot do for a
    // binding.
    auto shown = ShowEsizePage(kViewW, kViewH, kDpi);
    auto& doc = shown.doc;
    auto& window = shown.window;
    CTW2View1* view = shown.view;
    CPageNode* page = shown.page;
    CPageViewData* data = AppData(page);
    const int w = data->GetImageWidth(), h = data->GetImageHeight();

    // The sheet is a site map: two reference points, its outline around the whole sheet.
    CExternalCoordinates& c = page->GetExternalCoordinates();
    c.pagePointA = CVector3(0, 0, 0);
    c.pagePointB = CVector3(w, 0, 0);
    c.externalPointA = CVector3(5000, 8000, 0);
    c.externalPointB = CVector3(5000 + double(w) / page->GetImageResolution() * page->GetScale(), 8000, 0);
    data->RegisterExternalCoordinates();
    std::vector<CVector3> outline;
    for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}) {
        double X = 0, Y = 0;
        data->DeviceToPage(x, y, X, Y);
        outline.emplace_back(X, Y, 0);
    }
    page->SetMapOutline(outline);

    // A lone green circle 1,000 pixels across a quarter in from the top left; the others, red and blue,
    // 200 pixels across, keep away from it.
    const int gx = w / 4, gy = h / 4;
    auto Size = [&](int ix, int iy, int across) {
        double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        data->DeviceToPage(ix, iy, X0, Y0);
        data->DeviceToPage(ix + across / 2, iy, X1, Y1);
        return 2 * std::abs(X1 - X0);
    };
    std::vector<Record> records;
    std::mt19937 random(3);
    double X = 0, Y = 0;
    data->DeviceToPage(gx, gy, X, Y);
    records.push_back({X, Y, Size(gx, gy, 1000), kGreen, 1, "Hydrant \"H-1\""});
    const double small = Size(w / 2, h / 2, 200);
    int inside = 1;
    while (int(records.size()) < kRecords) {
        const bool on = records.size() % 2 == 0;
        int ix = 0, iy = 0;
        if (on) {
            ix = 200 + int(random() % unsigned(w - 400));
            iy = 200 + int(random() % unsigned(h - 400));
            if (std::abs(ix - gx) < 1000 && std::abs(iy - gy) < 1000) continue;
            ++inside;
        } else {
            ix = -200000 - int(random() % 100000);
            iy = -200000 - int(random() % 100000);
        }
        data->DeviceToPage(ix, iy, X, Y);
        const int n = int(records.size()) + 1;
        records.push_back({X, Y, small, n % 2 ? kRed : kBlue, n, "Valve V-" + std::to_string(n)});
    }
    std::vector<char> bytes;
    Put(bytes, {0, 0, 0, 0, 0, "Hydrants and valves"});
    for (const Record& r : records) Put(bytes, r);
    const std::filesystem::path file = BenchFolder() / "queries-100000.bin";
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    ShowDisplayViewAt(window.get(), -1, 0, false);
    view->OnUpdate(nullptr, 0);
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    auto paint = [&] {
        QPainter painter(&frame);
        CDC dc(&painter);
        window->OnDraw(&dc);
    };
    paint();

    const CString path(file.string().c_str());
    const Stats load = Time(kRepetitions, [&] {
        if (doc->LoadDynamicHotspots(path) != kRecords) Fail("records loaded");
    });
    const auto& loaded = doc->GetDynamicHotspots();
    if (int(loaded.size()) != kRecords) Fail("records kept");
    for (size_t i : {size_t(0), size_t(1), size_t(kRecords / 2), size_t(kRecords - 1)}) {
        const Record& r = records[i];
        const std::string label = i == 0 ? "Hydrant H-1" : r.label;
        if (loaded[i].x != r.x || loaded[i].y != r.y || loaded[i].size != r.size ||
            loaded[i].color != r.color || loaded[i].record != r.number || loaded[i].label != label)
            Fail("record " + std::to_string(i) + " read back wrong");
    }

    // Each run loads the file again (untimed), so the page's circles are worked out anew by the repaint.
    const Stats draw = Time(kRepetitions, paint, [&] {
        if (doc->LoadDynamicHotspots(path) != kRecords) Fail("records reloaded");
    });
    const size_t circles = doc->ComputeDynamicHotspots(page, false).size();
    if (int(circles) != inside)
        Fail("circles on the page: " + std::to_string(circles) + ", not " + std::to_string(inside));
    int32_t wx = 0, wy = 0;
    view->GetMapper()->ImageToWindow(nullptr, gx, gy, wx, wy);
    const MapState st = view->GetMapState();
    const QPoint at(wx - std::max(0, st.x_off), wy - std::max(0, st.y_off));
    int green = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
        for (int x = at.x() - 4; x <= at.x() + 4; ++x)
            green += frame.rect().contains(x, y) && Green(frame.pixel(x, y));
    if (green < 60) Fail("the green circle is not green: " + std::to_string(green) + " of 81 pixels");
    const Stats again = Time(kRepetitions, paint);

    Print("load 100,000 query records", load);
    Print("first repaint with 100,000 records (circles worked out)", draw);
    Print("repaint again, circles known", again);
    Row("Loading 100,000 query records", Ms(load.median), "", "", "< 200 ms", load.median < 200);
    Row("First draw of a page with 100,000 query records (" + std::to_string(inside) + " on it)",
        Ms(draw.median), "", "", "< 50 ms", draw.median < 50);
    std::printf("load average %s\n", LoadAverage().c_str());
    window.reset();
    doc.reset();
    SetDocumentHost(nullptr);
    return 0;
}
