// The mouse in the page view: an E-size 400 dpi Group 4 page with 10,000 mixed entities in a 1920 x 1080
// view, offscreen. Times the handling of one mouse move with Measure Area and a 500-vertex polyline in
// progress (the live readout, the rubber band, the coordinates), the moves of a zoom-rectangle drag, and
// each wheel step in and out with the repaint that follows. Checks: the last readout names the length and
// area this program computes itself, every wheel step reached its zoom index with the image pixel under
// the cursor where it was, and a round of the same steps shows the very pixels of the page with every
// entity drawn over it one by one.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"
#include "view/DocumentStorage.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400, kEntities = 10000, kVertices = 500;
constexpr double kPageW = 14400.0 / kDpi, kPageH = 19200.0 / kDpi;

// Keeps the last status text of pane 0.
class StatusHost : public QuietHost {
public:
    void SetStatusText(const CString& text, int pane, int) override {
        if (pane == 0) status = text.str();
    }
    std::string status;
};

void Populate(CPageNode* page) {
    PopulateMarkup(page, kEntities, kPageW, kPageH, 21);
}

void Paint(CView* view) {
    PaintView(view, kViewW, kViewH);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("mouse_bench, load average %s\n", LoadAverage().c_str());
    StatusHost host;
    SetDocumentHost(&host);
    auto [doc, window, view, page] = ShowEsizePage(kViewW, kViewH, kDpi);
    Populate(page);
    ShowDisplayViewAt(window.get(), 0, 0, false);  // one to one
    view->OnUpdate(nullptr, 0);
    Paint(window.get());

    // Measure Area with 500 vertices placed by the real clicks: a zigzag across the window.
    view->OnCmdMsg(32798, nullptr);
    if (doc->GetCurrentTool() != 22) Fail("Measure Area is not current");
    for (int i = 0; i < kVertices; ++i) {
        const CPoint p(20 + (i * 1800) / kVertices, i % 2 ? 200 : 800);
        view->OnLButtonDown(Qt::NoModifier, p);
        view->OnLButtonUp(Qt::NoModifier, p);
    }
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    if (!list || list->GetPointCount() != kVertices) Fail("the polyline in progress lacks vertices");

    // Moves without a button: the readout and the rubber band.
    std::vector<double> ms;
    CPoint last;
    for (int i = 0; i < 400; ++i) {
        last = CPoint(300 + (i * 7) % 1200, 300 + (i * 13) % 500);
        const double t0 = NowMs();
        view->OnMouseMove(Qt::NoButton, Qt::NoModifier, last);
        ms.push_back(NowMs() - t0);
    }
    const Stats readout = Summarise(ms);
    Print("mouse move, Measure Area, 500 vertices", readout);

    // The check: the readout's total length and area are those of the polyline closed through the cursor.
    const CVector3 cursor = view->WindowToPage(last.x + std::max(0, view->GetMapState().x_off),
                                               last.y + std::max(0, view->GetMapState().y_off));
    double length = 0, twiceArea = 0;
    const auto& pts = list->GetPoints();
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        length += std::hypot(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
    length += std::hypot(cursor.x - pts.back().x, cursor.y - pts.back().y);
    std::vector<CVector3> ring(pts.begin(), pts.end());
    ring.push_back(cursor);
    for (size_t i = 0; i < ring.size(); ++i) {
        const CVector3& a = ring[i];
        const CVector3& b = ring[(i + 1) % ring.size()];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    char total[64], area[64];
    std::snprintf(total, sizeof total, "Total Length = %.6f Inches", length);
    std::snprintf(area, sizeof area, "Area = %.6f Sq. Inches", std::fabs(twiceArea) / 2);
    if (host.status.find(total) == std::string::npos || host.status.find(area) == std::string::npos ||
        host.status.find("501 Vertices") == std::string::npos)
        Fail("the readout \"" + host.status + "\" is not " + total + ", " + area);

    // The marks a move leaves are painted over the page with the next repaint: that paint, apart.
    ms.clear();
    for (int i = 0; i < 40; ++i) {
        const double t0 = NowMs();
        view->OnMouseMove(Qt::NoButton, Qt::NoModifier, CPoint(300 + i * 11, 300 + i * 5));
        Paint(window.get());
        ms.push_back(NowMs() - t0);
    }
    Print("mouse move with the repaint that shows it", Summarise(ms));

    // A zoom-rectangle drag with the Zoom tool: the moves while the button is held.
    doc->GetInProgressEntities().RemoveAll();
    view->OnCmdMsg(32815, nullptr);
    ShowDisplayViewAt(window.get(), 100, 0, false);
    view->OnUpdate(nullptr, 0);
    view->OnLButtonDown(Qt::NoModifier, CPoint(400, 300));
    ms.clear();
    for (int i = 0; i < 400; ++i) {
        const double t0 = NowMs();
        view->OnMouseMove(Qt::LeftButton, Qt::NoModifier, CPoint(420 + i % 300, 320 + i % 200));
        ms.push_back(NowMs() - t0);
    }
    view->OnLButtonUp(Qt::NoModifier, CPoint(720, 520));
    const Stats drag = Summarise(ms);
    Print("mouse move, zoom rectangle drag", drag);

    // Wheel steps about a point, each followed by its repaint; the point under the cursor stays.
    ShowDisplayViewAt(window.get(), 200, 0, false);
    view->OnUpdate(nullptr, 0);
    Paint(window.get());
    const CPoint at(960, 540);
    std::vector<double> in, out, handlerOnly;
    for (int round = 0; round < kRepetitions; ++round) {
        for (int dir : {120, -120}) {
            for (int step = 0; step < 4; ++step) {
                const CPoint off(std::max(0, view->GetMapState().x_off),
                                 std::max(0, view->GetMapState().y_off));
                const CPoint before = view->WindowToImage(CPoint(at.x + off.x, at.y + off.y));
                const int index = AppData(page)->ViewInfo()[0];
                const double t0 = NowMs();
                view->OnMouseWheel(Qt::NoModifier, dir, at);
                handlerOnly.push_back(NowMs() - t0);
                Paint(window.get());
                (dir > 0 ? in : out).push_back(NowMs() - t0);
                const int want = index + (dir > 0 ? -22 : 22);
                if (AppData(page)->ViewInfo()[0] != want) Fail("a wheel step did not reach its zoom index");
                const CPoint off2(std::max(0, view->GetMapState().x_off),
                                  std::max(0, view->GetMapState().y_off));
                const CPoint after = view->WindowToImage(CPoint(at.x + off2.x, at.y + off2.y));
                // One display pixel is several image pixels when zoomed out: the tolerance follows.
                const double tolerance = 2 * std::pow(2.0, std::max(index, want) / 71.0) + 1;
                if (std::abs(after.x - before.x) > tolerance || std::abs(after.y - before.y) > tolerance)
                    Fail("the point under the cursor moved with the wheel");
            }
        }
    }
    // One more round, untimed, each step's picture checked against the page painted alone with every
    // entity drawn over it one after another, without any shortcut.
    long mismatched = 0;
    for (int dir : {120, -120}) {
        for (int step = 0; step < 4; ++step) {
            view->OnMouseWheel(Qt::NoModifier, dir, at);
            Paint(window.get());
            const QImage shown = view->GetPageBitmap().copy();
            CLayer* layer = page->FindLayerByName("Markup");
            layer->SetVisible(false);
            Paint(window.get());
            QImage reference = view->GetPageBitmap().copy();
            layer->SetVisible(true);
            {
                QPainter painter(&reference);
                const MapState st = view->GetMapState();
                painter.translate(-std::max(0, st.x_off), -std::max(0, st.y_off));
                CDC dc(&painter);
                CDrawHost& host = view->GetDrawHost();
                for (const auto& e : layer->GetEntities()) DrawEntity(e.get(), &dc, host, -1);
            }
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    mismatched += shown.pixel(x, y) != reference.pixel(x, y);
        }
    }
    if (mismatched != 0)
        Fail("a wheel step's markup differs from the entities drawn one by one in " +
             std::to_string(mismatched) + " pixels");
    const Stats zoomIn = Summarise(in), zoomOut = Summarise(out);
    Print("wheel step in with its repaint", zoomIn);
    Print("wheel step out with its repaint", zoomOut);
    Print("wheel step, the handler alone", Summarise(handlerOnly));

    Row("mouse move, Measure Area 500 vertices, median", Ms(readout.median), "", "", "< 5 ms",
        readout.median < 5);
    Row("mouse move, Measure Area 500 vertices, p95", Ms(readout.p95), "", "", "< 5 ms", readout.p95 < 5);
    Row("mouse move, zoom rectangle drag, median", Ms(drag.median), "", "", "< 5 ms", drag.median < 5);
    Row("mouse move, zoom rectangle drag, p95", Ms(drag.p95), "", "", "< 5 ms", drag.p95 < 5);
    Row("wheel zoom-in step with repaint, median", Ms(zoomIn.median), "", "", "< 16 ms", zoomIn.median < 16);
    Row("wheel zoom-out step with repaint, median", Ms(zoomOut.median), "", "", "< 16 ms",
        zoomOut.median < 16);
    Row("wheel zoom-in step with repaint, p95", Ms(zoomIn.p95), "", "", "< 16 ms", zoomIn.p95 < 16);
    Row("wheel zoom-out step with repaint, p95", Ms(zoomOut.p95), "", "", "< 16 ms", zoomOut.p95 < 16);
    window.reset();
    doc.reset();
    SetDocumentHost(nullptr);
    return 0;
}
