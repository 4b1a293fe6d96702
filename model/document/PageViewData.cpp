#include "model/document/PageViewData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "imaging/storage/ImageRecord.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"

namespace {
std::atomic<std::uint64_t> g_nextSerial{1};

bool Contains(const std::vector<CEntity*>& list, const CEntity* entity) {
    return std::find(list.begin(), list.end(), entity) != list.end();
}

bool Erase(std::vector<CEntity*>& list, const CEntity* entity) {
    auto it = std::find(list.begin(), list.end(), entity);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// The first three items of a page are the hotspots, foreground and printer-extents items.
bool IsOnUserLayer(const CEntity* entity) {
    const CLayer* layer = entity->GetLayer();
    return layer && layer->GetIndexInPage() >= 3;
}
}  // namespace

// --- factories and access

std::unique_ptr<CPageAttachment> CreatePageViewData(CPageNode* page) {
    return std::unique_ptr<CPageAttachment>(new (std::nothrow) CPageViewData(page));
}

std::unique_ptr<CPageImageAttachment> CreatePageImageViewData(CPageImage* image) {
    return std::unique_ptr<CPageImageAttachment>(new (std::nothrow) CPageImageViewData(image));
}

void RegisterPageDataFactories() {
    SetPageDataFactory(&CreatePageViewData);
    SetPageImageDataFactory(&CreatePageImageViewData);
}

CPageViewData* AppData(CPageNode* page) {
    return page ? dynamic_cast<CPageViewData*>(page->GetViewData()) : nullptr;
}

const CPageViewData* GetPageViewData(const CPageNode* page) {
    return page ? dynamic_cast<const CPageViewData*>(page->GetViewData()) : nullptr;
}

CPageImageViewData* GetPageImageAppData(CPageImage* image) {
    return image ? dynamic_cast<CPageImageViewData*>(image->GetAppData()) : nullptr;
}

// --- CPageViewData

CPageViewData::CPageViewData(CPageNode* owner) : page(owner), serial(g_nextSerial.fetch_add(1)) {}

CPageViewData::~CPageViewData() = default;

std::unique_ptr<CPageAttachment> CPageViewData::Clone(CPageNode* newPage) const {
    std::unique_ptr<CPageAttachment> made = CreatePageViewData(newPage);
    auto* copy = static_cast<CPageViewData*>(made.get());
    if (!copy) return made;
    const std::uint64_t ownSerial = copy->serial;
    *copy = *this;
    copy->serial = ownSerial;
    copy->page = newPage;
    return made;
}

CTW2Doc1* CPageViewData::GetOwnerDocument() const {
    CDocumentModel* model = page ? page->GetDocument() : nullptr;
    return model ? model->GetOwner() : nullptr;
}

IMAGE_POINTER* CPageViewData::GetImagePointer() const {
    CPageImage* image = page ? page->GetPageImage() : nullptr;
    CPageImageViewData* data = GetPageImageAppData(image);
    return data ? data->imagePointer : nullptr;
}

double CPageViewData::GetImageWidth() const {
    IMAGE_POINTER* ip = GetImagePointer();
    return ip ? ip->width : 0.0;
}

double CPageViewData::GetImageHeight() const {
    IMAGE_POINTER* ip = GetImagePointer();
    return ip ? ip->line_count : 0.0;
}

void CPageViewData::SetImageWidth(double value) {
    if (IMAGE_POINTER* ip = GetImagePointer()) ip->width = static_cast<int32_t>(value);
}

void CPageViewData::SetImageHeight(double value) {
    if (IMAGE_POINTER* ip = GetImagePointer()) ip->line_count = static_cast<int32_t>(value);
}

void CPageViewData::SetBookmarked(int flag) {
    bookmarked = flag;
    CTW2Doc1* doc = GetOwnerDocument();
    if (doc && doc->GetPageTreeView() && treeItem) doc->GetPageTreeView()->SetItemCheck(treeItem, flag != 0);
}

int CPageViewData::GetRotation() const {
    IMAGE_POINTER* ip = GetImagePointer();
    // A colour page made from a PDF is converted upright.
    if (ip && ip->kind == 12 && ip->bits_per_pixel == 24) return 0;
    if (ip && ip->kind == 12 && !GetOwnerDocument()) return 0;
    return viewInfo[4];
}

int* CPageViewData::SetRotation(int n) {
    viewInfo[4] = n;
    return viewInfo;
}

int CPageViewData::RotatePage(int n) {
    const int current = GetRotation();
    if (n == current || n < 0 || n > 3) return n;
    // Quarter turns from current to n, in the positive sense.
    const int turns = ((n - current) % 4 + 4) % 4;
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    const double c = kCos[turns];
    const double s = kSin[turns];
    if (page) page->RotateEntities(c, s);
    CTW2Doc1* doc = GetOwnerDocument();
    if (turns % 2 == 1) {
        if (IDocumentHost* host = GetDocumentHost()) printOrientation = host->TogglePrintOrientation();
    }
    if (doc) {
        doc->GetInProgressEntities().RotateBy(c, s);
        if (doc->GetView()) doc->GetView()->Repaint();
    }
    SetRotation(n);
    return n;
}

void CPageViewData::ApplyPendingPixelConversion() {
    if (!page || !page->GetEntitiesInPixels()) return;
    page->SetEntitiesInPixels(false);
    page->DivideEntitiesByResolution();
}

// --- selection

CEntity* CPageViewData::GetSelectedEntity(int i) const {
    return i >= 0 && i < GetSelectionCount() ? selection[static_cast<size_t>(i)] : nullptr;
}

bool CPageViewData::IsSelected(const CEntity* entity) const {
    return entity && Contains(selection, entity);
}

void CPageViewData::AddToSelection(CEntity* entity) {
    if (!entity || IsHidden(entity)) return;
    selection.push_back(entity);
}

CEntity* CPageViewData::RemoveFromSelection(CEntity* entity) {
    return entity && Erase(selection, entity) ? entity : nullptr;
}

int CPageViewData::CopySelectionTo(CTypedPtrArray<CPtrArray, CEntity*>& array) const {
    array.RemoveAll();
    for (CEntity* e : selection) array.Add(e);
    return array.GetSize();
}

int CPageViewData::GetCommonSelectionType() const {
    if (selection.empty()) return 0;
    auto isLineGroup = [](int t) {
        return t == kLine || t == kPolyline || t == kPoint || t == kRectangle || t == kSketch;
    };
    const int first = selection.front()->GetType();
    bool same = true;
    bool group = true;
    for (const CEntity* e : selection) {
        same = same && e->GetType() == first;
        group = group && isLineGroup(e->GetType());
    }
    return same || group ? first : -1;
}

bool CPageViewData::HasSelectedUserLayerEntity() const {
    for (const CEntity* e : selection) {
        const CLayer* layer = e->GetLayer();
        if (layer && layer->GetIndexInPage() >= 3 && layer->IsVisible()) return true;
    }
    return false;
}

void CPageViewData::MoveSelection(double dx, double dy, double dz) {
    for (CEntity* e : selection) e->MoveBy(dx, dy, dz);
}

void CPageViewData::DeleteSelection() {
    std::vector<CDeletedEntity> taken;
    taken.reserve(selection.size());
    for (CEntity* e : selection) {
        CLayer* layer = e->GetLayer();
        std::unique_ptr<CEntity> owned = e->DetachFromLayer();
        if (owned) taken.push_back({std::move(owned), layer});
    }
    CTW2Doc1* doc = GetOwnerDocument();
    if (!selection.empty() && doc) doc->MarkModified(true);
    for (const CDeletedEntity& d : taken) {
        Erase(hiddenEntities, d.entity.get());
        Erase(measuredEntities, d.entity.get());
    }
    selection.clear();
    // Without a document to keep them for undo, the entities go now.
    if (doc) doc->GetUndoList().RecordDeleteEntities(std::move(taken), TRUE);
}

// --- selecting and hit testing through the view

namespace {

bool IsHotspotNoteOrAttachment(const CEntity* e) {
    const int t = e->GetType();
    return IsHotspotType(t) || t == kNote || t == kAttachment;
}

}  // namespace

// Layers the selection tools look at: visible, without password; hotspots, notes and attachments only
// while the page's "Hotspots" layer is visible.
template <class Visit>
static void ForSelectableEntities(CPageNode* page, Visit visit) {
    if (!page) return;
    const CLayer* hotspots = page->GetHotspotsLayer();
    const bool withHotspots = hotspots && hotspots->IsVisible();
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || !layer->IsVisible() || layer->HasPassword()) continue;
        for (const auto& e : layer->GetEntities())
            if (withHotspots || !IsHotspotNoteOrAttachment(e.get()))
                if (!visit(e.get())) return;
    }
}

int CPageViewData::SelectAll(IDocumentView* view) {
    int count = 0;
    ForSelectableEntities(page, [&](CEntity* e) {
        if (IsSelected(e)) return true;
        AddToSelection(e);
        if (view) view->DrawEntity(e, -2);
        ++count;
        return true;
    });
    if (view) view->RedrawEntities();
    if (CTW2Doc1* doc = GetOwnerDocument()) doc->ShowSelectionCount();
    if (view) view->UpdateInfoWindow();
    return count;
}

int CPageViewData::SelectEntitiesInRect(const CRect& rect, IDocumentView* view, bool deselect) {
    if (!view) return 0;
    int count = 0;
    CRect invalid;
    bool any = false;
    ForSelectableEntities(page, [&](CEntity* e) {
        if (!view->HitTestEntityInRect(e, rect)) return true;
        ++count;
        if (deselect) {
            RemoveFromSelection(e);
            const CRect b = view->GetEntityWindowBounds(e);
            if (!any) {
                invalid = b;
                any = true;
            } else {
                invalid = CRect(std::min(invalid.left, b.left), std::min(invalid.top, b.top),
                                std::max(invalid.right, b.right), std::max(invalid.bottom, b.bottom));
            }
        } else if (!IsSelected(e)) {
            AddToSelection(e);
            view->DrawEntity(e, -2);
        }
        return true;
    });
    if (any) {
        invalid.InflateRect(10, 10);
        view->InvalidateRect(invalid);
    }
    if (CTW2Doc1* doc = GetOwnerDocument()) doc->ShowSelectionCount();
    return count;
}

CEntity* CPageViewData::HitTestEntities(CPoint point, IDocumentView* view, bool toggle, bool draw, bool add,
                                        bool clickMode, bool keepSelection) {
    if (!view) return nullptr;
    CEntity* hit = nullptr;
    ForSelectableEntities(page, [&](CEntity* e) {
        CEntityBlock* block = nullptr;
        if (!view->HitTestEntity(e, point, &block)) return true;
        hit = e;
        hitBlock = block;
        return false;
    });
    if (clickMode && !keepSelection) {
        ClearSelection();
        view->Repaint();
        view->UpdateInfoWindow();
    }
    if (!hit) return nullptr;
    CTW2Doc1* doc = GetOwnerDocument();
    if (toggle || (clickMode && IsSelected(hit))) {
        CRect bounds = view->GetEntityWindowBounds(hit);
        bounds.InflateRect(10, 10);
        view->InvalidateRect(bounds);
        RemoveFromSelection(hit);
    } else if (!IsSelected(hit) && (add || clickMode)) {
        const int tool = doc ? doc->GetCurrentTool() : -1;
        if (!(clickMode && IsHotspotNoteOrAttachment(hit) && (tool == 0 || tool == 4))) {
            AddToSelection(hit);
            if (draw) view->DrawEntity(hit, -2);
            view->CalibrateFromLine(hit);
        }
    }
    return hit;
}

bool CPageViewData::HitTestHotspots(CPoint point, IDocumentView* view, bool perform) {
    if (!page || !view) return false;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || !layer->IsVisible() || layer->IsForegroundImage() || layer->IsPrinterExtents())
            continue;
        for (const auto& e : layer->GetEntities()) {
            if (!IsHotspotNoteOrAttachment(e.get()) || IsHidden(e.get())) continue;
            if (!view->HitTestHotspotEntity(e.get(), point)) continue;
            if (perform) {
                if (CTW2Doc1* doc = GetOwnerDocument()) {
                    if (e->GetType() == kAttachment)
                        doc->OpenAttachment(e.get());
                    else
                        doc->ExecuteHotspotAction(e.get());
                }
            }
            return true;
        }
    }
    return FindDynamicHotspot(point, view, perform);
}

bool CPageViewData::FindDynamicHotspot(CPoint point, IDocumentView* view, bool perform) {
    if (dynamicHotspots.empty() || !view) return false;
    const CPoint p = view->WindowToImage(point);
    for (const CDynamicHotspot& h : dynamicHotspots) {
        const long long dx = p.x - h.x;
        const long long dy = p.y - h.y;
        if (static_cast<long long>(h.radius) * h.radius < dx * dx + dy * dy) continue;
        CTW2Doc1* doc = GetOwnerDocument();
        if (perform && doc) {
            doc->ShowInfoRecord(h.key);
        } else if (IDocumentHost* host = GetDocumentHost()) {
            CString text;
            text.Format("%d%s", h.key, "");
            host->SetStatusText(text, 0, 256);
        }
        return true;
    }
    return false;
}

int CPageViewData::HitTestEditableEntities(IDocumentView* view, CPoint point, CEntity*& entity, int& part) {
    entity = nullptr;
    part = 0;
    if (!page || !view || view->GetInProgressEntityType() == kLine) return 0;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || !layer->IsVisible() || layer->IsForegroundImage() || layer->IsPrinterExtents())
            continue;
        for (const auto& e : layer->GetEntities()) {
            if (IsHidden(e.get())) continue;
            const int result = view->HitTestEntityForEdit(e.get(), point, &part);
            if (result != 0) {
                entity = e.get();
                return result;
            }
        }
    }
    return 0;
}

void CPageViewData::DrawSelection(IDocumentView* view, int mode) {
    if (!view) return;
    for (CEntity* e : selection) view->DrawEntity(e, mode);
}

int CPageViewData::JoinSelectedEntities(IDocumentView* view, CPointListBlock* block) {
    if (selection.empty() || !page) return 0;
    CEntity* lastAdded = page->GetLastAddedEntity();
    CTW2Doc1* doc = GetOwnerDocument();
    CEntity* made = nullptr;
    CPointListBlock* target = block;
    if (!target) {
        made = doc ? doc->NewEntity(kPolyline, page->GetActiveLayer()) : nullptr;
        if (!made) return 0;
        target = static_cast<CPointListBlock*>(made->NewBlock(kPointListBlock));
    }
    int joined = 0;
    for (CEntity* e : selection) {
        const CPointListBlock* part = nullptr;
        CPointListBlock arcPoints;
        if (e->GetType() == kLine || e->GetType() == kPolyline) {
            part = dynamic_cast<const CPointListBlock*>(e->GetBlock(kPointListBlock));
        } else if (e->GetType() == kArc && view) {
            view->ArcToPolyline(*e, arcPoints);
            part = &arcPoints;
        }
        if (!part) continue;
        if (joined == 0) {
            // The block's own fields come across; it still belongs to its own entity.
            CEntity* owner = target->GetEntity();
            target->Assign(*part);
            target->SetEntity(owner);
        } else if (view)
            view->JoinPointLists(*target, *part);
        ++joined;
    }
    if (joined == 0 && made) {
        // Nothing to join: the new polyline goes again, with its undo record.
        if (!doc->RemovePendingEntity(made)) {
            const CUndoAction* last = doc->GetUndoList().GetLast();
            if (last && last->GetKind() == CUndoAction::kAddEntity && !last->m_entities.empty() &&
                last->m_entities.front().entity == made)
                doc->GetUndoList().RemoveLast(TRUE);
        }
        made->Delete();
        page->SetLastAddedEntity(lastAdded);
    }
    return joined;
}

// The image of the page in inches: the loaded image when there is one, else the header of its file.
static bool PhysicalImageSize(CPageViewData& data, CTW2Doc1* doc, double& width, double& height) {
    const IMAGE_POINTER* ip = data.GetImagePointer();
    if (ip && ip->width > 0 && ip->line_count > 0 && ip->dpi > 0) {
        width = double(ip->width) / ip->dpi;
        height = double(ip->line_count) / ip->dpi;
        return true;
    }
    int w = 0, h = 0, dpi = 0;
    if (!doc || !doc->GetPageImageSize(data.page, w, h, dpi) || w <= 0 || h <= 0 || dpi <= 0) return false;
    width = double(w) / dpi;
    height = double(h) / dpi;
    return true;
}

CEntity* CPageViewData::CopyEntityToPage(CEntity* entity, CPageNode* targetPage, const CVector3& offset,
                                         CLayer* targetLayer) {
    if (!entity || !targetPage || !page) return nullptr;
    CDocumentModel* model = targetPage->GetDocument();
    CTW2Doc1* doc = model ? model->GetOwner() : nullptr;
    CPageViewData* target = AppData(targetPage);
    if (!doc || !target) return nullptr;
    if (targetLayer && targetLayer->GetPage() != targetPage) return nullptr;

    // Without both sizes there is no factor: copying anyway would place the entity at a made-up size.
    double sourceWidth = 0, sourceHeight = 0, targetWidth = 0, targetHeight = 0;
    CTW2Doc1* sourceDoc = GetOwnerDocument();
    if (!PhysicalImageSize(*target, doc, targetWidth, targetHeight) ||
        !PhysicalImageSize(*this, sourceDoc ? sourceDoc : doc, sourceWidth, sourceHeight)) {
        doc->ShowStatusMessage("%s",
                               "The annotation cannot be copied: the size of a page image is not known.");
        return nullptr;
    }
    const double factor = std::min(targetWidth / sourceWidth, targetHeight / sourceHeight);

    CLayer* layer = targetLayer;
    for (int i = 0; !layer && i < targetPage->GetItemCount(); ++i) {
        CLayer* candidate = targetPage->GetLayerAt(i);
        if (candidate && !(candidate->GetFlags() & (kHotspotsItem | kForegroundItem | kPrinterExtentsItem)))
            layer = candidate;
    }
    if (!layer) layer = targetPage->AddLayer("", true, 0);
    if (!layer) return nullptr;

    CEntity* copy = doc->NewEntity(entity->GetType(), layer);
    if (!copy) return nullptr;
    copy->CopyFrom(*entity);
    // The copy takes its source's layer with the blocks; it lives on the target layer.
    copy->SetLayer(layer);
    copy->ScaleBy(factor, factor, 0, 0, 0, 0);
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) copy->MoveBy(offset.x, offset.y, offset.z);
    return copy;
}

// --- hidden objects

bool CPageViewData::IsHidden(const CEntity* entity) const {
    return Contains(hiddenEntities, entity);
}

void CPageViewData::HideSelection() {
    for (int i = GetSelectionCount() - 1; i >= 0; --i) {
        CEntity* e = selection[static_cast<size_t>(i)];
        if (!IsOnUserLayer(e)) continue;
        if (!IsHidden(e)) hiddenEntities.push_back(e);
        selection.erase(selection.begin() + i);
    }
}

void CPageViewData::RevealSelection() {
    for (CEntity* e : selection) Erase(hiddenEntities, e);
}

void CPageViewData::SelectSecondList() {
    for (CEntity* e : hiddenEntities)
        if (!IsSelected(e)) selection.push_back(e);
    hiddenEntities.clear();
}

bool CPageViewData::FindInSecondList(CEntity* entity, bool remove) {
    if (!IsHidden(entity)) return false;
    if (remove) Erase(hiddenEntities, entity);
    return true;
}

void CPageViewData::ForgetEntity(const CEntity* entity) {
    Erase(selection, entity);
    Erase(hiddenEntities, entity);
    Erase(measuredEntities, entity);
}

// --- queries

CEntity* CPageViewData::FindEntityById(int id) const {
    if (!page) return nullptr;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer) continue;
        for (const auto& e : layer->GetEntities())
            if (e->GetId() == id) return e.get();
    }
    return nullptr;
}

CEntity* CPageViewData::FindLastEntityOfType(int type) const {
    if (!page) return nullptr;
    for (int i = page->GetItemCount() - 1; i >= 0; --i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer) continue;
        const auto& list = layer->GetEntities();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (type == 0 || (*it)->GetType() == type) return it->get();
    }
    return nullptr;
}

void CPageViewData::CollectMeasuredEntities() {
    measuredEntities.clear();
    if (!page) return;
    CTW2Doc1* doc = GetOwnerDocument();
    const bool showAll = doc && doc->m_bShowAllLayers;
    for (int i = 3; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || (!layer->IsVisible() && !showAll)) continue;
        for (const auto& e : layer->GetEntities()) {
            const int t = e->GetType();
            const bool measured =
                t == kLine || t == kPolyline || t == kArc || t == kSymbol || t == kRectangle;
            if (measured && !IsHidden(e.get())) measuredEntities.push_back(e.get());
        }
    }
}

int CPageViewData::GetLinearUnitIndex() {
    if (unitIndex < 0 && page) {
        CString found;
        double factor = 0;
        unitIndex = CTW2Doc1::LoadUnitsOfMeasure(page->GetLinearUnitName().c_str(), found, factor);
    }
    return unitIndex;
}

double CPageViewData::GetScaledPageHeight() const {
    if (!page) return 0.0;
    const double resolution = page->GetImageResolution();
    if (resolution == 0) return 0.0;
    const bool quarter = viewInfo[4] == 1 || viewInfo[4] == 3;
    const double extent = quarter ? GetImageWidth() : GetImageHeight();
    return std::fabs(extent / resolution * page->GetScale());
}

bool CPageViewData::ImageToPage(double x, double y, CVector3& point) const {
    if (!page) return false;
    const double resolution = page->GetImageResolution();
    const double scale = page->GetScale();
    if (!(resolution > 0) || !std::isfinite(resolution) || !std::isfinite(scale)) return false;
    const double s = scale / resolution;
    // Page y runs upwards; the display rotation turns the page as RotatePage turns its entities.
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    const int turns = (viewInfo[4] % 4 + 4) % 4;
    point = RotatePoint(CVector3{x * s, -y * s, 0}, kCos[turns], kSin[turns]);
    return true;
}

// --- CPageImageViewData

CPageImageViewData::CPageImageViewData(CPageImage* image) : pageImage(image) {}

std::unique_ptr<CPageImageAttachment> CPageImageViewData::Clone(CPageImage* newImage) const {
    std::unique_ptr<CPageImageAttachment> made = CreatePageImageViewData(newImage);
    if (auto* copy = static_cast<CPageImageViewData*>(made.get())) {
        *copy = *this;
        copy->pageImage = newImage;
    }
    return made;
}

CTW2Doc1* CPageImageViewData::GetDocument() const {
    CPageNode* owner = pageImage ? pageImage->GetPage() : nullptr;
    CDocumentModel* model = owner ? owner->GetDocument() : nullptr;
    return model ? model->GetOwner() : nullptr;
}

void CPageImageViewData::AttachImage(IMAGE_POINTER* record, bool applySecurity) {
    imagePointer = record;
    if (!record || !applySecurity) return;
    if (CTW2Doc1* doc = GetDocument()) {
        securityFlags = doc->m_nPendingSecurityFlags;
        doc->m_nPendingSecurityFlags = 0;
        doc->m_nPendingSecurityWord = 0;
    }
}
