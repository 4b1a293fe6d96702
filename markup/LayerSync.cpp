/*
 * Synchronises whole layers with their attributes and moves selected entities between layers. Both
 * jobs gather what an undo needs while they work, hand it to the document's undo list as one step
 * and then mark the document modified. When nothing was gathered they return 0 and record no step.
 * SynchronizeAllLayers only collects the layers through UserLayersOf and leaves the work to
 * SynchronizeLayerSet.
 */
#include "markup/LayerSync.h"

#include <memory>
#include <utility>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

std::vector<CLayer*> UserLayersOf(const CPageNode* page) {
    std::vector<CLayer*> layers;
    if (!page) return layers;
    for (const auto& item : page->GetItems()) {
        if (item->GetKind() != kLayerItem) continue;
        auto* layer = static_cast<CLayer*>(item.get());
        if (layer->IsHotspotsLayer() || layer->IsPrinterExtents()) continue;
        layers.push_back(layer);
    }
    return layers;
}

int SynchronizeLayerSet(CTW2Doc1* doc, const std::vector<CLayer*>& layers) {
    IDocumentView* view = doc ? doc->GetView() : nullptr;
    if (!view || layers.empty()) return 0;
    // The looks before, of the entities the copy may touch; one undo step gives them back.
    std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> before;
    for (CLayer* layer : layers) {
        // A locked layer adds nothing to the undo step, and a hidden one adds its entities only
        // while the document shows all layers.
        if (!layer || layer->HasPassword() || (!layer->IsVisible() && !doc->m_bShowAllLayers)) continue;
        for (const auto& e : layer->GetEntities()) {
            const int type = e->GetType();
            if ((type >= kRectangularHotspot && type <= kPolylineHotspot) || type == kAttachment) continue;
            before.emplace_back(e.get(), std::make_unique<CEntity>(*e));
        }
    }
    // The copies must be complete before this call, since they hold the looks from before it.
    view->SynchronizeLayers(layers);
    const int n = static_cast<int>(before.size());
    if (n == 0) return 0;
    doc->GetUndoList().RecordEntityLooks(std::move(before), TRUE);
    doc->MarkModified(true);
    return n;
}

int SynchronizeAllLayers(CTW2Doc1* doc) {
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    if (!model) return 0;
    std::vector<CLayer*> layers;
    CPageIterator it(model);
    for (CPageNode* page = it.Current(); page; page = it.Next().Current())
        for (CLayer* layer : UserLayersOf(page)) layers.push_back(layer);
    return SynchronizeLayerSet(doc, layers);
}

int MoveSelectionToLayer(CTW2Doc1* doc, CPageNode* page, CLayer* target) {
    CPageViewData* data = page ? AppData(page) : nullptr;
    if (!doc || !data || !target) return 0;
    std::vector<CUndoAction::LayerMove> moves;
    for (int i = 0; i < data->GetSelectionCount(); ++i) {
        CEntity* e = data->GetSelectedEntity(i);
        CLayer* from = e ? e->GetLayer() : nullptr;
        // Entities already on the target are passed over, so they neither count as moved nor enter
        // the undo step.
        if (!from || from == target) continue;
        // Read while the entity is still on its old layer and set again on the new one, so the
        // move keeps the scale.
        const double scale = e->GetCreationScale();
        std::unique_ptr<CEntity> owned = from->RemoveEntity(e);
        if (!owned) continue;
        target->AddEntity(std::move(owned))->SetCreationScale(scale);
        moves.push_back({{e, e->GetId(), e->GetType()}, from, target});
    }
    // Cleared only after the loop, which walks the selection by index.
    data->ClearSelection();
    if (moves.empty()) return 0;
    doc->GetUndoList().RecordChangeLayer(moves, TRUE);
    doc->MarkModified(true);
    return static_cast<int>(moves.size());
}
