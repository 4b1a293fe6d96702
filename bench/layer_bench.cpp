// Layers: synchronising every user layer of a 5,000-page document (5 user layers of 50 rectangles each) as
// the automatic synchronisation after the attribute sheet's OK does, with its undo step and no page image
// decoded; and refilling the Layers tab for a page with 150 user layers.
#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <memory>

#include "bench/Measure.h"
#include "markup/LayerSync.h"
#include "markup/ListViewLayers.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/PageIterator.h"
#include "view/EntityDraw.h"

namespace {

using namespace zem::bench;

// What the drawing rules read of a view, without a window: nothing is painted.
class PlainHost : public CDrawHost {
public:
    // One page unit is 100 window pixels and y changes sign, since page y grows upwards: page (1,
    // -2) becomes window (100, 200). The cast cuts towards zero. WindowToPage and OutputScale use
    // the same factor, so the three have to change together.
    CPoint PageToWindow(const CVector3& p) const override { return CPoint(int(p.x * 100), int(-p.y * 100)); }
    CVector3 WindowToPage(CPoint p) const override { return CVector3(p.x / 100.0, -p.y / 100.0, 0); }
    double OutputScale() const override { return 0.01; }
    int ScaleToDisplay(int pixels) const override { return pixels; }
    double ScaleToImage(double pixels) const override { return pixels; }
    CPageNode* CurrentPage() const override { return nullptr; }
    CRect ClientRect() const override { return CRect(0, 0, 1920, 1080); }
};

// Layers handed to this view are really synchronised, one after another, with the plain host in
// place of a window's mapping.
class SyncView : public FakeView {
public:
    void SynchronizeLayers(const std::vector<CLayer*>& layers) override {
        for (CLayer* layer : layers) SynchronizeLayerEntities(layer, host);
    }
    PlainHost host;
};

// Builds one document for both benchmarks; with entities at 0 the layers stay empty.
std::unique_ptr<CTW2Doc1> MakeDocument(int pages, int layers, int entities) {
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    for (int i = 0; i < pages; ++i) {
        CPageNode* position = nullptr;
        CPageNode* page =
            root->InsertNewPage(position, kPageKind, "Page " + std::to_string(i + 1), kInsertLastChild);
        for (int l = 0; l < layers; ++l) {
            CLayer* layer = page->AddLayer("Layer " + std::to_string(l + 1), true, 0);
            // The five layers of Synchronising get 0x10 to 0x50, none equal to the rectangles'
            // 0xFF0000, so each rectangle starts out of step with its layer.
            layer->SetColorAttribute(kAttrLineColor, 0x10 * (l + 1));
            for (int e = 0; e < entities; ++e) {
                CEntity* rect = layer->NewEntity(kRectangle);
                auto* list = static_cast<CPointListBlock*>(rect->NewBlock(kPointListBlock));
                const double x = e * 0.1, y = -l * 0.1;
                // The first corner is repeated at the end to close the outline. For e = 3 and l =
                // 2 the unit square runs from (0.3, -0.2) to (1.3, -1.2).
                for (CVector3 p : {CVector3(x, y, 0), CVector3(x, y - 1, 0), CVector3(x + 1, y - 1, 0),
                                   CVector3(x + 1, y, 0), CVector3(x, y, 0)})
                    list->AddPoint(p);
                list->SetStrokeColor(0xFF0000);
            }
        }
    }
    return doc;
}

void Synchronising() {
    RegisterPageDataFactories();
    std::unique_ptr<CTW2Doc1> doc = MakeDocument(5000, 5, 50);
    SyncView view;
    doc->SetView(&view);
    long checked = 0;
    // The second lambda puts the document out of step again. The checks below hold only if a
    // synchronising pass, not this reset, ran last.
    const Stats s = Time(
        7, [&] { checked = SynchronizeAllLayers(doc.get()); },
        [&] {
            // Without emptying the list, undo steps of earlier passes would pile up and the count
            // of one below would fail.
            doc->GetUndoList().RemoveAll();
            for (CPageIterator it(doc->GetDocumentModel()); it.Current(); it.Next())
                for (CLayer* layer : UserLayersOf(it.Current())) {
                    // The layer colour moves on by one, 0x10 to 0x11 the first time, and the
                    // strokes go back to 0xFF0000, so a pass can't find its work already done by
                    // the one before.
                    layer->SetColorAttribute(kAttrLineColor, layer->GetColorAttribute(kAttrLineColor) + 1);
                    for (const auto& e : layer->GetEntities())
                        static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->SetStrokeColor(0xFF0000);
                }
        });
    if (checked != 5000L * 5 * 50) Fail("synchronised " + std::to_string(checked) + " entities");
    // Compares the colours themselves, outside the timing: a pass could return the right count and
    // still leave strokes unchanged.
    for (CPageIterator it(doc->GetDocumentModel()); it.Current(); it.Next())
        for (CLayer* layer : UserLayersOf(it.Current()))
            for (const auto& e : layer->GetEntities())
                if (static_cast<CPointListBlock*>(e->GetBlock(kPointListBlock))->GetStrokeColor() !=
                    layer->GetColorAttribute(kAttrLineColor))
                    Fail("an entity does not have its layer's colour");
    if (doc->GetUndoList().GetCount() != 1) Fail("not one undo step");
    Print("synchronise 5,000 pages x 5 layers x 50 entities", s);
    Row("synchronise all user layers (1,250,000 entities)", Ms(s.median), "", "", "< 1 s", s.median < 1000);
    // The view is declared after the document and so is destroyed first; detaching it keeps the
    // document from holding a pointer to a dead view.
    doc->SetView(nullptr);
}

void Refilling() {
    std::unique_ptr<CTW2Doc1> doc = MakeDocument(1, 150, 0);
    CPageNode* page = doc->GetDocumentModel()->GetPageByIndex(1);
    CListViewLayers pane(doc.get(), nullptr);
    pane.resize(215, 600);
    // Qt ignores repaint() on a hidden widget, so the pane has to be shown, even offscreen, for
    // the painting to count.
    pane.show();
    int rows = 0;
    const Stats s = Time(15, [&] {
        // Each pass starts from an empty list; otherwise the second would end with 306 rows
        // instead of 153.
        pane.ClearList();
        for (const auto& item : page->GetItems())
            if (item->GetKind() == kLayerItem || item->IsForegroundImage()) pane.InsertLayerItem(item.get());
        // repaint() paints at once, inside the timed lambda; update() would wait for an event loop
        // that is not run here.
        pane.GetList()->viewport()->repaint();
        rows = pane.GetRowCount();
    });
    // The 150 added layers and three more rows from the page's other items that pass the filter
    // above.
    if (rows != 153) Fail("the list has " + std::to_string(rows) + " rows");
    Print("refill the layer list of 150 user layers", s);
    Row("refill the layer list (153 rows)", Ms(s.median), "", "", "< 20 ms", s.median < 20);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load %s\n", LoadAverage().c_str());
    Synchronising();
    Refilling();
    return 0;
}
