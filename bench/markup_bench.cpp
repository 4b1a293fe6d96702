// Markup over the page: one full repaint of an E-size 400 dpi Group 4 page in a 1920 x 1080 view with 1,000
// and 10,000 mixed entities (lines, polylines, filled polygons, 200 texts, 100 clouds, 50 arcs, 10 image
// overlays and hotspots), at fit and 1:1, unturned and turned a quarter. Every timed frame is compared with
// a reference render that draws every entity one by one without any shortcut, so a skipped or misplaced
// entity fails the run. Each case is timed twice: with the markup the view keeps between paints (the page
// is painted every time) and with every entity drawn afresh, as the first paint after a change does; the
// median and the 95th percentile of the timed paints are reported as counters. Text, tessellation and
// overlay costs are measured apart.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/MarkupPage.h"
#include "bench/Measure.h"
#include "bench/QtBenchmarkMain.h"
#include "bench/g4_pages.h"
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

namespace {

constexpr int kViewW = 1920, kViewH = 1080, kDpi = 400;
constexpr double kPageW = 14400.0 / kDpi, kPageH = 19200.0 / kDpi;  // inches, page scale 1

struct Scene {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CView> window;
    CTW2View1* view = nullptr;
    CPageNode* page = nullptr;
    CLayer* layer = nullptr;
    int count = -1;
    int rotation = 0;
    std::vector<CEntity*> texts, arcs, clouds, overlays;
};

std::string OverlayPicture() {
    const auto path = std::filesystem::temp_directory_path() / "zembrix-bench" / "overlay.png";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.fillRect(40, 40, 320, 60, QColor(200, 40, 40));
        p.drawEllipse(100, 120, 200, 150);
        p.end();
        picture.save(QString::fromStdString(path.string()));
    }
    return path.string();
}

Scene& TheScene() {
    static Scene s;
    if (s.doc) return s;
    zem::bench::EsizeView shown = zem::bench::ShowEsizePage(kViewW, kViewH, kDpi);
    s.doc = std::move(shown.doc);
    s.window = std::move(shown.window);
    s.view = shown.view;
    s.page = shown.page;
    s.layer = s.page->AddLayer("Markup", true, 0);
    return s;
}

CPointListBlock* List(CEntity* e, const std::vector<CVector3>& pts, int stroke, double width) {
    auto* b = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    for (const CVector3& v : pts) b->AddPoint(v);
    b->SetStrokeColor(stroke);
    b->SetStrokeWidth(width);
    return b;
}

// The mixed set: fixed kinds first (texts, clouds, arcs, overlays, hotspots), lines, polylines and filled
// polygons for the rest. The same seed gives the same set.
void Populate(Scene& s, int count) {
    if (s.count == count) return;
    if (s.rotation == 1) {
        for (const auto& e : s.layer->GetEntities()) e->RotateBy(0, -1);
        s.rotation = 0;
    }
    s.layer->DeleteAllEntities();
    s.texts.clear(), s.arcs.clear(), s.clouds.clear(), s.overlays.clear();
    std::mt19937 rng(20);
    auto X = [&] { return 1 + (rng() % 10000) / 10000.0 * (kPageW - 2); };
    auto Y = [&] { return -(1 + (rng() % 10000) / 10000.0 * (kPageH - 2)); };
    auto colour = [&] { return int(rng() & 0xFFFFFF); };
    const std::string picture = OverlayPicture();
    CLayer* hotspots = s.page->GetHotspotsLayer();
    hotspots->DeleteAllEntities();
    CDrawHost& host = s.view->GetDrawHost();
    for (int i = 0; i < count; ++i) {
        const double x = X(), y = Y();
        if (i < 200) {
            CEntity* e = s.layer->NewEntity(kText);
            auto* t = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
            t->SetText(i % 3 ? "FIELD VERIFY" : "DETAIL 4\nSHEET A-501");
            t->SetAnchor(CVector3(x, y));
            t->SetCharHeight(0.15 + (i % 5) * 0.05);
            t->SetAngle((i % 4) * 450);
            t->SetForegroundColor(colour());
            s.texts.push_back(e);
        } else if (i < 300) {
            CEntity* e = s.layer->NewEntity(kPolyline);
            const double w = 0.5 + (rng() % 100) / 50.0, h = 0.5 + (rng() % 100) / 50.0;
            List(e, {{x, y}, {x + w, y}, {x + w, y - h}, {x, y - h}, {x, y}}, 0xFF, -2);
            UpdateEntityBorder(e, 0.25, host, true, false, 5 + i % 3);
            s.clouds.push_back(e);
        } else if (i < 350) {
            CEntity* e = s.layer->NewEntity(kArc);
            auto* a = static_cast<CArcBlock*>(e->NewBlock(kArcBlock));
            const double r = 0.2 + (rng() % 100) / 40.0;
            a->SetThirdPoint(CVector3(x, y));
            a->SetFirstPoint(CVector3(x + r, y));
            a->SetSecondPoint(i % 2 ? CVector3(x + r, y) : CVector3(x, y + r));
            a->SetStrokeColor(colour());
            a->SetStrokeWidth(-2);
            s.arcs.push_back(e);
        } else if (i < 360) {
            CEntity* e = s.layer->NewEntity(kImageOverlay);
            List(e, {{x, y}, {x + 2, y}, {x + 2, y - 1.5}, {x, y - 1.5}, {x, y}}, 0x8000000, -1);
            static_cast<CImageBlock*>(e->NewBlock(kImageBlock))->SetImageFile(picture);
            s.overlays.push_back(e);
        } else if (i < 370) {
            CEntity* e = hotspots->NewEntity(kRectangularHotspot);
            CPointListBlock* b =
                List(e, {{x, y}, {x + 1, y}, {x + 1, y - 0.6}, {x, y - 0.6}, {x, y}}, 0xFF00, -1);
            b->SetFilled(true);
            b->SetFillColor(0x00FFFF);
        } else if (i % 3 == 0) {
            List(s.layer->NewEntity(kLine), {{x, y}, {x + (rng() % 100) / 20.0, y - (rng() % 100) / 20.0}},
                 colour(), -(1 + int(rng() % 4)));
        } else if (i % 3 == 1) {
            std::vector<CVector3> pts;
            for (int k = 0; k < 6; ++k) pts.emplace_back(x + k * 0.4, y - (rng() % 100) / 60.0);
            List(s.layer->NewEntity(kPolyline), pts, colour(), -2);
        } else {
            CPointListBlock* b =
                List(s.layer->NewEntity(kRectangle),
                     {{x, y}, {x + 0.8, y}, {x + 0.8, y - 0.5}, {x, y - 0.5}, {x, y}}, 0, -1);
            b->SetFilled(true);
            b->SetFillColor(colour());
        }
    }
    s.count = count;
}

void Place(Scene& s, int zoom, int rotation) {
    if (rotation != s.rotation) {
        // The page's coordinates turn with the display.
        for (CLayer* l : {s.layer, s.page->GetHotspotsLayer()})
            for (const auto& e : l->GetEntities()) e->RotateBy(0, rotation == 1 ? 1 : -1);
        s.rotation = rotation;
    }
    ShowDisplayViewAt(s.window.get(), zoom, rotation, false);
}

void Paint(CView* view, QImage& frame) {
    QPainter painter(&frame);
    CDC dc(&painter);
    view->OnDraw(&dc);
}

// The page alone, then every entity drawn one by one over it, as the view's mapping places them.
QImage Reference(Scene& s) {
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    s.layer->SetVisible(false);
    s.page->GetHotspotsLayer()->SetVisible(false);
    Paint(s.window.get(), frame);
    s.layer->SetVisible(true);
    s.page->GetHotspotsLayer()->SetVisible(true);
    // Drawn on a bitmap of the view's own format, so that the raster operations and the text's edges come
    // out the same.
    QImage ref = s.view->GetPageBitmap().copy();
    {
        QPainter painter(&ref);
        const MapState st = s.view->GetMapState();
        painter.translate(-std::max(0, st.x_off), -std::max(0, st.y_off));
        CDC dc(&painter);
        CDrawHost& host = s.view->GetDrawHost();
        for (CLayer* l : {s.page->GetHotspotsLayer(), s.layer})
            for (const auto& e : l->GetEntities()) DrawEntity(e.get(), &dc, host, -1);
    }
    return ref.convertToFormat(QImage::Format_RGB32);
}

// kept 1: the repaints of a view whose markup has not changed (the page is painted every time, the
// markup comes from the picture the view keeps); kept 0: every repaint draws every entity, as the first
// paint after a change does.
void BM_MarkupRepaint(benchmark::State& state) {
    Scene& s = TheScene();
    Populate(s, int(state.range(0)));
    const int zoom = state.range(1) ? 0 : -1;
    Place(s, zoom, int(state.range(2)));
    const bool kept = state.range(3) != 0;
    const QImage ref = Reference(s);
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    s.view->SetMarkupCaching(kept);
    Paint(s.window.get(), frame);
    Paint(s.window.get(), frame);
    std::vector<double> ms;
    for (auto _ : state) {
        const double t0 = zem::bench::NowMs();
        Paint(s.window.get(), frame);
        ms.push_back(zem::bench::NowMs() - t0);
        benchmark::DoNotOptimize(frame.bits());
    }
    const bool reused = s.view->WasMarkupReused();
    s.view->SetMarkupCaching(true);
    const zem::bench::Stats st = zem::bench::Summarise(ms);
    state.counters["median_ms"] = st.median;
    state.counters["p95_ms"] = st.p95;
    if (reused != kept) state.SkipWithError("the kept markup was not used, or used when it should not be");
    // The check: the view's bitmap of the timed paint is the reference, pixel for pixel, and the markup
    // changed a fair share of the page.
    const QImage shown = s.view->GetPageBitmap().convertToFormat(QImage::Format_RGB32);
    long mismatches = 0, marked = 0;
    s.layer->SetVisible(false);
    s.page->GetHotspotsLayer()->SetVisible(false);
    QImage bareFrame(kViewW, kViewH, QImage::Format_RGB32);
    Paint(s.window.get(), bareFrame);
    const QImage bare = s.view->GetPageBitmap().convertToFormat(QImage::Format_RGB32);
    s.layer->SetVisible(true);
    s.page->GetHotspotsLayer()->SetVisible(true);
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            mismatches += shown.pixel(x, y) != ref.pixel(x, y);
            marked += shown.pixel(x, y) != bare.pixel(x, y);
        }
    state.counters["mismatched_px"] = double(mismatches);
    state.counters["markup_px"] = double(marked);
    if (mismatches != 0 || marked < 1000) {
        std::fprintf(stderr, "mismatched %ld, markup %ld\n", mismatches, marked);
    }
    if (mismatches != 0 || marked < 1000)
        state.SkipWithError("the painted markup differs from the reference render");
}
BENCHMARK(BM_MarkupRepaint)
    ->ArgNames({"entities", "one_to_one", "rot", "kept"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

// The same paints with the markup layers hidden: what the page image alone costs.
void BM_PageAlone(benchmark::State& state) {
    Scene& s = TheScene();
    Populate(s, 1000);
    Place(s, state.range(0) ? 0 : -1, int(state.range(1)));
    s.layer->SetVisible(false);
    s.page->GetHotspotsLayer()->SetVisible(false);
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    Paint(s.window.get(), frame);
    for (auto _ : state) {
        Paint(s.window.get(), frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    s.layer->SetVisible(true);
    s.page->GetHotspotsLayer()->SetVisible(true);
}
BENCHMARK(BM_PageAlone)
    ->ArgNames({"one_to_one", "rot"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

// The parts apart, at fit: the 200 texts (layout and font per text), the 50 arcs' tessellation and the
// 100 clouds' scallops, and the 10 overlays' blits (with the turned copies at rotation 1).
void DrawSome(Scene& s, const std::vector<CEntity*>& entities, benchmark::State& state) {
    QImage frame(kViewW, kViewH, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    CDC dc(&painter);
    CDrawHost& host = s.view->GetDrawHost();
    for (auto _ : state)
        for (CEntity* e : entities) DrawEntity(e, &dc, host, -1);
}

void BM_Texts(benchmark::State& state) {
    Scene& s = TheScene();
    Populate(s, 1000);
    Place(s, -1, 0);
    DrawSome(s, s.texts, state);
}
BENCHMARK(BM_Texts)->Unit(benchmark::kMillisecond)->MinTime(0.3);

void BM_Tessellation(benchmark::State& state) {
    Scene& s = TheScene();
    Populate(s, 1000);
    Place(s, -1, 0);
    CDrawHost& host = s.view->GetDrawHost();
    long points = 0;
    for (auto _ : state) {
        for (CEntity* e : s.arcs) {
            CPointListBlock list;
            points += ArcToPolylineWithCount(*static_cast<CArcBlock*>(e->GetBlock(kArcBlock)), list, 1.0, 0);
        }
        if (state.range(0))
            for (CEntity* e : s.clouds) points += UpdateEntityBorder(e, 0.25, host, false, false, -5);
    }
    state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Tessellation)->ArgName("clouds")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.3);

void BM_Overlays(benchmark::State& state) {
    Scene& s = TheScene();
    Populate(s, 1000);
    Place(s, -1, int(state.range(0)));
    DrawSome(s, s.overlays, state);
}
BENCHMARK(BM_Overlays)->ArgName("rot")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace

// The goal is the repaint a user waits for, with the markup the view keeps between paints; the paints that
// draw every entity afresh are printed above without one.
void Rows(const zem::bench::CaseResults& r) {
    for (int entities : {1000, 10000})
        for (int oneToOne : {0, 1})
            for (int rot : {0, 1}) {
                const std::string name = "BM_MarkupRepaint/entities:" + std::to_string(entities) +
                                         "/one_to_one:" + std::to_string(oneToOne) +
                                         "/rot:" + std::to_string(rot) + "/kept:1";
                if (!r.Has(name, "")) continue;
                const double p95 = r.Counter(name, "p95_ms", "");
                zem::bench::Row("markup repaint, " + std::to_string(entities) + " entities, " +
                                    (oneToOne ? "1:1" : "fit") + ", rotation " + std::to_string(rot) +
                                    ", p95",
                                zem::bench::Ms(p95), "", "", "< 16 ms", p95 < 16);
            }
}

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, Rows);
}
