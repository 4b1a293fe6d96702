// Editing a vertex in place: an E-size 400 dpi Group 4 page with 10,000 mixed entities and a polyline of
// 5,000 vertices in a 1920 x 1080 view, offscreen. The Edit tool's click gives the polyline its handles, a
// press picks a vertex and each mouse move with the button held drags it; times the handling of one such
// move. Checks: after the drag the vertex is at the page point of the last move, every other vertex where
// it was, and the release leaves the polyline with its 5,000 vertices.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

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
#include "view/TW2View1.h"

using namespace zem::bench;

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400, kEntities = 10000, kVertices = 5000;
constexpr double kPageW = 14400.0 / kDpi, kPageH = 19200.0 / kDpi;

// Keeps the last status text of pane 0.
class StatusHost : public IDocumentHost {
public:
    void SetStatusText(const CString& text, int pane, int) override {
        if (pane == 0) status = text.str();
    }
    void SetStatusTextFromResource(UINT) override {}
    bool IsBarVisible(DocBar) const override { return false; }
    void ShowBar(DocBar, bool) override {}
    void RefreshBar(DocBar) override {}
    void SetTabWindow(DocPane, IDocumentPane*) override {}
    void EnableDocumentBars() override {}
    std::unique_ptr<IDocumentPane> CreatePane(DocPane, CTW2Doc1*) override { return nullptr; }
    void EnableExternalCoordinateButtons(int) override {}
    int GetExternalCoordinateMode() const override { return 0; }
    int TogglePrintOrientation() override { return 1; }
    bool IsCtrlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }
    bool IsAltDown() const override { return false; }
    bool IsRightButtonDown() const override { return false; }
    void RemoveFirstRecentFile() override {}
    void AddToRecentFileList(const CString&) override {}
    bool TakeSortAfterRebuild() override { return false; }
    std::string status;
};

void Populate(CPageNode* page) {
    CLayer* layer = page->AddLayer("Markup", true, 0);
    std::mt19937 rng(21);
    auto X = [&] { return 1 + (rng() % 10000) / 10000.0 * (kPageW - 2); };
    auto Y = [&] { return -(1 + (rng() % 10000) / 10000.0 * (kPageH - 2)); };
    for (int i = 0; i < kEntities; ++i) {
        const double x = X(), y = Y();
        CEntity* e = layer->NewEntity(i % 5 == 0   ? kText
                                      : i % 3 == 0 ? kLine
                                      : i % 3 == 1 ? kPolyline
                                                   : kRectangle);
        if (e->GetType() == kText) {
            auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
            t->SetText("FIELD VERIFY");
            t->SetAnchor(CVector3(x, y));
            continue;
        }
        auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
        b->AddPoint(CVector3(x, y));
        for (int k = 1; k < (e->GetType() == kLine ? 2 : 5); ++k)
            b->AddPoint(CVector3(x + k * 0.3, y - (k % 2) * 0.4));
        b->SetStrokeColor(int(rng() & 0xFFFFFF));
        b->SetStrokeWidth(-2);
    }
    page->SetActiveLayer(layer);
}

void Paint(CView* view) {
    static QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    QPainter painter(&frame);
    CDC dc(&painter);
    view->OnDraw(&dc);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("edit_bench, load average %s\n", LoadAverage().c_str());
    StatusHost host;
    SetDocumentHost(&host);
    RegisterPageDataFactories();
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* page = root->InsertNewPage(position, kPageKind, "E-size", kInsertLastChild);
    page->SetImageFile(EsizePage(false).string(), false);
    doc->ClearEngineState();
    doc->SetLoaded(true);
    std::unique_ptr<CView> window = MakeDisplayView(doc.get(), kViewW, kViewH);
    auto* view = dynamic_cast<CTW2View1*>(window.get());
    bool loaded = false;
    ShowPageThroughDocument(doc.get(), page, loaded);
    doc->SetCurrentPage(page);
    page->SetScale(1.0);
    page->SetImageResolution(kDpi);
    AppData(page)->shownModes |= 1;
    if (!view || !AppData(page)->GetImagePointer()) Fail("the page did not load");
    // The edited polyline's layer comes first, so that a click on it finds it before the markup above.
    CLayer* edited = page->AddLayer("Edited", true, 0);
    Populate(page);
    ShowDisplayViewAt(window.get(), 0, 0, false);  // one to one
    view->OnUpdate(nullptr, 0);
    Paint(window.get());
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
        Paint(window.get());
        ms.push_back(NowMs() - t0);
    }
    view->OnLButtonUp(Qt::NoModifier, CPoint(last.x - 117, last.y - 78));
    Print("vertex drag move with the repaint that shows it", Summarise(ms));

    Row("vertex drag move, 5,000-vertex polyline, median", Ms(drag.median), "", "", "< 5 ms",
        drag.median < 5);
    Row("vertex drag move, 5,000-vertex polyline, p95", Ms(drag.p95), "", "", "< 5 ms", drag.p95 < 5);
    window.reset();
    doc.reset();
    SetDocumentHost(nullptr);
    return 0;
}
