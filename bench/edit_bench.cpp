// Editing a vertex in place: an E-size 400 dpi Group 4 page with 10,000 mixed entities and a polyline of
// 5,000 vertices in a 1920 x 1080 view, offscreen. The Edit tool's click gives the polyline its handles, a
// press picks a vertex and each mouse move with the button held drags it; times the handling of one such
// move. Checks: after the drag the vertex is at the page point of the last move, every other vertex where
// it was, and the release leaves the polyline with its 5,000 vertices.
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/MarkupPage.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400, kEntities = 10000, kVertices = 5000;
constexpr double kPageW = 14400.0 / kDpi, kPageH = 19200.0 / kDpi;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("edit_bench, load average %s\n", LoadAverage().c_str());
    QuietHost host;
    SetDocumentHost(&host);
    EsizeView e = ShowEsizePage(kViewW, kViewH, kDpi);
    CTW2Doc1* doc = e.doc.get();
    CTW2View1* view = e.view;
    CPageNode* page = e.page;
    std::unique_ptr<CView>& window = e.window;
    // The edited polyline's layer comes first, so that a click on it finds it before the markup above.
    CLayer* edited = page->AddLayer("Edited", true, 0);
    PopulateMarkup(page, kEntities, kPageW, kPageH, 21);
    ShowDisplayViewAt(window.get(), 0, 0, false);  // one to one
    view->OnUpdate(nullptr, 0);
    PaintView(window.get(), kViewW, kViewH);
    const CPoint off(std::max(0, view->GetMapState().x_off), std::max(0, view->GetMapState().y_off));
    auto pageAt = [&](CPoint client) { return view->WindowToPage(client.x + off.x, client.y + off.y); };

    // The polyline: a zigzag of 5,000 vertices across the window, every vertex 20 pixels from the next
    // but one, so that each lies outside the others' trap radius.
    CEntity* line = edited->NewEntity(kPolyline);
    auto* list = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    for (int i = 0; i < kVertices; ++i) {
        const int row = i / 250, column = i % 250;
        list->AddPoint(pageAt(CPoint(40 + column * 7, 60 + row * 48 + (column % 2) * 20)));
    }
    list->SetStrokeColor(0x0000FF);
    list->SetStrokeWidth(-2);
    const std::vector<CVector3> before = list->GetPoints();

    // The Edit tool and a click on the polyline's first segment give it its handles.
    view->OnCmdMsg(32913, nullptr);
    const CPoint onSegment =
        view->PageToWindow(CVector3((before[0].x + before[1].x) / 2, (before[0].y + before[1].y) / 2, 0));
    const CPoint segmentClient(onSegment.x - off.x, onSegment.y - off.y);
    view->OnLButtonDown(Qt::NoModifier, segmentClient);
    view->OnLButtonUp(Qt::NoModifier, segmentClient);
    if (doc->GetCurrentTool() != 29 || view->GetEditedEntity() != line)
        Fail("the click did not edit the polyline (tool " + std::to_string(doc->GetCurrentTool()) + ", " +
             std::to_string(view->GetEditedEntity() ? view->GetEditedEntity()->GetType() : -1) + ")");

    // A vertex in the middle of the line, pressed and dragged.
    const int k = 2625;
    const CPoint w = view->PageToWindow(before[size_t(k)]);
    const CPoint grab(w.x - off.x, w.y - off.y);
    view->OnLButtonDown(Qt::NoModifier, grab);
    std::vector<double> ms;
    CPoint last = grab;
    for (int i = 0; i < 400; ++i) {
        last = CPoint(grab.x + 1 + (i * 7) % 300, grab.y + 1 + (i * 3) % 200);
        const double t0 = NowMs();
        view->OnMouseMove(Qt::LeftButton, Qt::NoModifier, last);
        ms.push_back(NowMs() - t0);
    }
    view->OnLButtonUp(Qt::NoModifier, last);
    const Stats drag = Summarise(ms);
    Print("mouse move dragging a vertex of a 5,000-vertex polyline", drag);

    // The check: the dragged vertex follows the last move; the others stay.
    const std::vector<CVector3> after = list->GetPoints();
    if (after.size() != before.size()) Fail("the polyline lost or gained vertices");
    const CVector3 want = pageAt(last);
    if (std::hypot(after[size_t(k)].x - want.x, after[size_t(k)].y - want.y) > 1.5 / kDpi)
        Fail("the dragged vertex is not under the cursor");
    for (size_t i = 0; i < after.size(); ++i)
        if (int(i) != k && (after[i].x != before[i].x || after[i].y != before[i].y))
            Fail("a vertex that was not dragged moved");

    // The drag with the repaint that shows it, apart.
    view->OnLButtonDown(Qt::NoModifier, last);
    ms.clear();
    for (int i = 0; i < 40; ++i) {
        const double t0 = NowMs();
        view->OnMouseMove(Qt::LeftButton, Qt::NoModifier, CPoint(last.x - i * 3, last.y - i * 2));
        PaintView(window.get(), kViewW, kViewH);
        ms.push_back(NowMs() - t0);
    }
    view->OnLButtonUp(Qt::NoModifier, CPoint(last.x - 117, last.y - 78));
    Print("vertex drag move with the repaint that shows it", Summarise(ms));

    Row("vertex drag move, 5,000-vertex polyline, median", Ms(drag.median), "", "", "< 5 ms",
        drag.median < 5);
    Row("vertex drag move, 5,000-vertex polyline, p95", Ms(drag.p95), "", "", "< 5 ms", drag.p95 < 5);
    e.window.reset();
    e.doc.reset();
    SetDocumentHost(nullptr);
    return 0;
}
