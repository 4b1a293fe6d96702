#pragma once

// What the page view benchmarks share: a document host that shows nothing, an E-size page's markup of many
// mixed entities, and a repaint of the view into an offscreen frame.

#include <QImage>
#include <QPainter>
#include <memory>
#include <random>

#include "bench/Measure.h"
#include "bench/g4_pages.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/tests/NullDocumentHost.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "platform/ui/View.h"
#include "view/DisplayView.h"
#include "view/DocumentStorage.h"
#include "view/TW2View1.h"

namespace zem::bench {

// No bars, no panes, no keys held; a benchmark overrides what it reads back.
using QuietHost = NullDocumentHost;

// A "Markup" layer, made active, of `entities` texts, lines, polylines and rectangles spread at random (from
// `seed`) over a page of pageW x pageH inches, each shape in a colour of its own.
inline CLayer* PopulateMarkup(CPageNode* page, int entities, double pageW, double pageH, unsigned seed) {
    CLayer* layer = page->AddLayer("Markup", true, 0);
    std::mt19937 rng(seed);
    auto X = [&] { return 1 + (rng() % 10000) / 10000.0 * (pageW - 2); };
    auto Y = [&] { return -(1 + (rng() % 10000) / 10000.0 * (pageH - 2)); };
    for (int i = 0; i < entities; ++i) {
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
    return layer;
}

// A document of one light E-size sheet, loaded and current at scale 1 and dpi, in a page view of
// viewW x viewH (not yet placed, so that markup can be added first). Ends the benchmark if the page does
// not load.
struct EsizeView {
    std::unique_ptr<CTW2Doc1> doc;
    std::unique_ptr<CView> window;
    CTW2View1* view = nullptr;
    CPageNode* page = nullptr;
};
inline EsizeView ShowEsizePage(int viewW, int viewH, int dpi) {
    RegisterPageDataFactories();
    EsizeView e;
    e.doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = e.doc->GetDocumentModel()->CreateRoot();
    CPageNode* position = nullptr;
    e.page = root->InsertNewPage(position, kPageKind, "E-size", kInsertLastChild);
    e.page->SetImageFile(EsizePage(false).string(), false);
    e.doc->ClearEngineState();
    e.doc->SetLoaded(true);
    e.window = MakeDisplayView(e.doc.get(), viewW, viewH);
    e.view = dynamic_cast<CTW2View1*>(e.window.get());
    bool loaded = false;
    ShowPageThroughDocument(e.doc.get(), e.page, loaded);
    e.doc->SetCurrentPage(e.page);
    e.page->SetScale(1.0);
    e.page->SetImageResolution(dpi);
    AppData(e.page)->shownModes |= 1;
    if (!e.view || !AppData(e.page)->GetImagePointer()) Fail("the page did not load");
    return e;
}

// One full repaint of the view into a frame of width x height, kept between calls.
inline void PaintView(CView* view, int width, int height) {
    static QImage frame;
    if (frame.width() != width || frame.height() != height)
        frame = QImage(width, height, QImage::Format_RGB32);
    QPainter painter(&frame);
    CDC dc(&painter);
    view->OnDraw(&dc);
}

}  // namespace zem::bench
