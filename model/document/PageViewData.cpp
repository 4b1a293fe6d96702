/*
 * Holds what the viewer keeps beside each page and page image, and the work done on it: selecting
 * and hiding entities, hit tests, rotation, the print layout and the files a page refers to. The
 * selection, hidden and measured lists hold plain pointers to entities that the layers own, so an
 * entity has to leave them before it is destroyed. The document is reached through the page and
 * may be missing, which many methods allow for. A print layout runs from UpdatePrintArea, in one
 * case through FitPrintAreaToPage, to LayOutBanner, which needs both rectangles finished.
 */
#include "model/document/PageViewData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <new>
#include <sstream>

#include "imaging/storage/ImageRecord.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "model/util/SplitPath.h"
#include "platform/base/Profile.h"

namespace {
// Counts upwards from 1, atomically, so two records made at the same moment on different threads
// still get different numbers.
std::atomic<std::uint64_t> g_nextSerial{1};

bool Contains(const std::vector<CEntity*>& list, const CEntity* entity) {
    return std::find(list.begin(), list.end(), entity) != list.end();
}

// Compares addresses without looking into the entity and removes the first match only. False means
// that the entity was not in the list, which callers may ignore.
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
    // The nothrow form turns a failed allocation into an empty pointer instead of an exception;
    // Clone tests for it before it copies anything.
    return std::unique_ptr<CPageAttachment>(new (std::nothrow) CPageViewData(page));
}

std::unique_ptr<CPageImageAttachment> CreatePageImageViewData(CPageImage* image) {
    return std::unique_ptr<CPageImageAttachment>(new (std::nothrow) CPageImageViewData(image));
}

void RegisterPageDataFactories() {
    SetPageDataFactory(&CreatePageViewData);
    SetPageImageDataFactory(&CreatePageImageViewData);
}

// Null for a null page, a page without an attachment and an attachment of another type, so a
// caller has one pointer to test.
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
    // The assignment would also bring over the source's serial and page. The copy's own serial is
    // saved first and put back, so that the two records stay distinguishable, and the page is then
    // set to the new owner.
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

// Goes from the page to its image and from there to that image's view data, and gives null as soon
// as one step is missing. The size getters turn that into 0 and the setters do nothing.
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

// The record holds whole pixels, so a fraction is cut off: 10.9 is stored as 10.
void CPageViewData::SetImageWidth(double value) {
    if (IMAGE_POINTER* ip = GetImagePointer()) ip->width = static_cast<int32_t>(value);
}

void CPageViewData::SetImageHeight(double value) {
    if (IMAGE_POINTER* ip = GetImagePointer()) ip->line_count = static_cast<int32_t>(value);
}

// The flag is kept even when there is no tree to show it in; the check mark follows only when the
// document has a page tree and this page has an item there.
void CPageViewData::SetBookmarked(int flag) {
    bookmarked = flag;
    CTW2Doc1* doc = GetOwnerDocument();
    if (doc && doc->GetPageTreeView() && treeItem) doc->GetPageTreeView()->SetItemCheck(treeItem, flag != 0);
}

// Can differ from the stored viewInfo[4], which is left as it is in the two special cases below.
// ImageToPage, GetScaledPageHeight and FitPrintAreaToPage read the stored value directly.
int CPageViewData::GetRotation() const {
    IMAGE_POINTER* ip = GetImagePointer();
    // A colour page made from a PDF is converted upright.
    if (ip && ip->kind == 12 && ip->bits_per_pixel == 24) return 0;
    if (ip && ip->kind == 12 && !GetOwnerDocument()) return 0;
    return viewInfo[4];
}

// Stores the number and nothing else; RotatePage is the one that also turns the entities. The
// return value is the whole view record, not the rotation.
int* CPageViewData::SetRotation(int n) {
    viewInfo[4] = n;
    return viewInfo;
}

// Turns the page to the rotation n (0 to 3) and does not add n to the current one. An n outside
// that range, or equal to the current rotation, changes nothing but is still returned, so the
// result does not tell whether the page turned.
int CPageViewData::RotatePage(int n) {
    const int current = GetRotation();
    if (n == current || n < 0 || n > 3) return n;
    // Quarter turns from current to n, in the positive sense.
    const int turns = ((n - current) % 4 + 4) % 4;
    // Exact values from a table: a computed cosine of a right angle is not quite 0, and the error
    // would add up in the entities with repeated turns.
    static const double kCos[4] = {1, 0, -1, 0};
    static const double kSin[4] = {0, 1, 0, -1};
    const double c = kCos[turns];
    const double s = kSin[turns];
    if (page) page->RotateEntities(c, s);
    CTW2Doc1* doc = GetOwnerDocument();
    // An odd number of quarter turns swaps width and height, so the print orientation has to
    // change with it; a half turn leaves it as it was.
    if (turns % 2 == 1) {
        if (IDocumentHost* host = GetDocumentHost()) printOrientation = host->TogglePrintOrientation();
    }
    if (doc) {
        // Entities still being drawn do not belong to the page's layers yet, so they are turned
        // separately by the same angle.
        doc->GetInProgressEntities().TransformAll(CVector3(c, s, 0), CVector3());
        if (doc->GetView()) doc->GetView()->Repaint();
    }
    SetRotation(n);
    return n;
}

// Clearing the flag makes the division happen once: a second call returns at the test above it,
// where dividing again would shrink the entities a second time.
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

// A hidden entity is refused silently. Duplicates are not looked for here, so callers test
// IsSelected first; an entity listed twice would be moved twice by MoveSelection.
void CPageViewData::AddToSelection(CEntity* entity) {
    if (!entity || IsHidden(entity)) return;
    selection.push_back(entity);
}

// Returns the entity when it was in the selection and null when it was not.
CEntity* CPageViewData::RemoveFromSelection(CEntity* entity) {
    return entity && Erase(selection, entity) ? entity : nullptr;
}

int CPageViewData::CopySelectionTo(CTypedPtrArray<CPtrArray, CEntity*>& array) const {
    array.RemoveAll();
    for (CEntity* e : selection) array.Add(e);
    return array.GetSize();
}

// Gives 0 for an empty selection, the shared type when there is one, and -1 for a mixture. Lines,
// polylines, points, rectangles and sketches count as one group and may be mixed: a line followed
// by a rectangle gives kLine, the type of the first, while a line followed by a note gives -1.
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
        // Read before the detach, while the entity still knows its layer, and kept with it in the
        // undo record.
        CLayer* layer = e->GetLayer();
        std::unique_ptr<CEntity> owned = e->DetachFromLayer();
        if (owned) taken.push_back({std::move(owned), layer});
    }
    CTW2Doc1* doc = GetOwnerDocument();
    if (!selection.empty() && doc) doc->MarkModified(true);
    // The entities are still owned by taken at this point. Their addresses have to leave the other
    // lists before taken is handed on or destroyed, or those lists would keep pointers to entities
    // that may be gone.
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
    // A page without that layer is treated as one where it is hidden: hotspots, notes and
    // attachments are then passed over on the other layers too.
    const bool withHotspots = hotspots && hotspots->IsVisible();
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        // Layers are walked in index order and the entities in their order within the layer, so a
        // visit that stops at its first match gets the earliest one. The visit returns true to go
        // on and false to end the whole walk.
        if (!layer || !layer->IsVisible() || layer->HasPassword()) continue;
        for (const auto& e : layer->GetEntities())
            if (withHotspots || !IsHotspotNoteOrAttachment(e.get()))
                if (!visit(e.get())) return;
    }
}

int CPageViewData::SelectAll(IDocumentView* view) {
    int count = 0;
    ForSelectableEntities(page, [&](CEntity* e) {
        // Entities already selected are passed over, which keeps them from entering the list
        // twice; they are not counted either.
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

// The result counts the entities that the rectangle hits, including those whose state does not
// change because they were already selected or were not selected to begin with.
int CPageViewData::SelectEntitiesInRect(const CRect& rect, IDocumentView* view, bool deselect) {
    if (!view) return 0;
    int count = 0;
    CRect invalid;
    bool any = false;
    ForSelectableEntities(page, [&](CEntity* e) {
        if (!view->HitTestEntityInRect(e, rect)) return true;
        ++count;
        if (deselect) {
            // Removing during the walk is allowed because the walk runs over the layers' lists and
            // not over the selection.
            RemoveFromSelection(e);
            const CRect b = view->GetEntityWindowBounds(e);
            // The first bounds are taken as they are and the later ones widen them. Starting the
            // union from the initial rectangle instead could draw that rectangle's corner into the
            // area to repaint.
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

// Finds the first selectable entity under the point and then changes the selection according to
// the flags. The hit is returned even when it was not selected or has just been deselected, so the
// result tells what lies under the point and not what is selected.
CEntity* CPageViewData::HitTestEntities(CPoint point, IDocumentView* view, bool toggle, bool draw, bool add,
                                        bool clickMode, bool keepSelection) {
    if (!view) return nullptr;
    CEntity* hit = nullptr;
    ForSelectableEntities(page, [&](CEntity* e) {
        CEntityBlock* block = nullptr;
        if (!view->HitTestEntity(e, point, &block)) return true;
        hit = e;
        // Kept as a member so that callers can learn which block was hit. A miss does not reset
        // it, so it is meaningful only after a hit.
        hitBlock = block;
        return false;
    });
    // Runs after the hit test and before the selection tests below. A plain click on a selected
    // entity thus finds it deselected and selects it again, while with keepSelection the same
    // click takes it out.
    if (clickMode && !keepSelection) {
        ClearSelection();
        view->Repaint();
        view->UpdateInfoWindow();
    }
    if (!hit) {
        if (clickMode && !keepSelection)
            if (CTW2Doc1* doc = GetOwnerDocument()) doc->ShowSelectionCount();
        return nullptr;
    }
    CTW2Doc1* doc = GetOwnerDocument();
    // toggle works in one direction: it takes the hit out of the selection but does not put it in.
    // Adding needs add or clickMode, with toggle off.
    if (toggle || (clickMode && IsSelected(hit))) {
        CRect bounds = view->GetEntityWindowBounds(hit);
        bounds.InflateRect(10, 10);
        view->InvalidateRect(bounds);
        RemoveFromSelection(hit);
    } else if (!IsSelected(hit) && (add || clickMode)) {
        const int tool = doc ? doc->GetCurrentTool() : -1;
        // In a click with tool 0 or 4, a hotspot, note or attachment is not selected but still
        // returned as the hit. Without a document the tool is -1 and this exception does not
        // apply.
        if (!(clickMode && IsHotspotNoteOrAttachment(hit) && (tool == 0 || tool == 4))) {
            AddToSelection(hit);
            if (draw) view->DrawEntity(hit, -2);
            view->CalibrateFromLine(hit);
        }
    }
    if (doc) doc->ShowSelectionCount();
    return hit;
}

// With perform false it only answers whether something would react at the point; with perform true
// it also opens the attachment or runs the action. Entities come first, and the dynamic hotspots
// are asked only when none was hit.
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
            // Ends the walk right after the action, so it does not go on through layers that the
            // action may have changed.
            return true;
        }
    }
    return FindDynamicHotspot(point, view, perform);
}

bool CPageViewData::FindDynamicHotspot(CPoint point, IDocumentView* view, bool perform) {
    if (dynamicHotspots.empty() || !view) return false;
    const CPoint p = view->WindowToImage(point);
    for (const CDynamicHotspot& h : dynamicHotspots) {
        // The squares need 64 bits: a distance of 50,000 gives 2,500,000,000, more than a signed
        // 32-bit number holds. A point exactly on the circle counts as a hit, as with radius 5 and
        // the distances 3 and 4, where 25 is not less than 25.
        const long long dx = p.x - h.x;
        const long long dy = p.y - h.y;
        if (static_cast<long long>(h.radius) * h.radius < dx * dx + dy * dy) continue;
        CTW2Doc1* doc = GetOwnerDocument();
        const auto& loaded = doc ? doc->GetDynamicHotspots() : std::vector<CDynamicHotspotRecord>();
        // A key that no longer fits the loaded records is passed over and the next hotspot is
        // tried. Without a document the list is empty, so this test also guarantees that doc is
        // set where it is used below.
        if (h.key < 0 || h.key >= static_cast<int>(loaded.size())) continue;
        const CDynamicHotspotRecord& record = loaded[static_cast<size_t>(h.key)];
        if (perform) {
            doc->ShowInfoRecord(record.record);
        } else if (IDocumentHost* host = GetDocumentHost()) {
            CString text;
            text.Format("%d %s", record.record, record.label.c_str());
            host->SetStatusText(text, 0, 256);
        }
        return true;
    }
    return false;
}

// Returns the tester's own result for the first entity that gives one other than 0, with the
// entity and part filled in. While a line is being drawn nothing is reported as editable.
int CPageViewData::HitTestEditableEntities(IDocumentView* view, CPoint point, CEntity*& entity, int& part) {
    entity = nullptr;
    part = 0;
    if (!page || !view || view->GetInProgressEntityType() == kLine) return 0;
    // Made once for the point and then applied to entity after entity.
    const auto hitTest = view->EditHitTester(point);
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || !layer->IsVisible() || layer->IsForegroundImage() || layer->IsPrinterExtents())
            continue;
        for (const auto& e : layer->GetEntities()) {
            if (IsHidden(e.get())) continue;
            const int result = hitTest(e.get(), &part);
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

// Joins the selected lines and polylines, and arcs when there is a view to convert them, in
// selection order. They go into the given block or, without one, into a new polyline on the active
// layer. Other types are passed over. The first part replaces the target's contents and later
// parts are joined to it; the selected entities themselves stay.
int CPageViewData::JoinSelectedEntities(IDocumentView* view, CPointListBlock* block) {
    if (selection.empty() || !page) return 0;
    // Taken before a new polyline is made, so that it can be put back if there was nothing to
    // join.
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
        // Declared outside the branches because part may point at it until the join below is done.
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
            // The last record is removed only if it adds exactly this polyline, so that an
            // unrelated step stays undoable. This happens while made still exists; it is deleted
            // afterwards.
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
        // Divided as floating point: 3,300 pixels at 200 dpi are 16.5 inches, where whole numbers
        // would give 16.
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

// Makes a copy on another page, which may belong to another document, scaled by the ratio of the
// two page images. Returns null without making anything when a document, the target's view data or
// an image size is missing, or when the given layer belongs to a different page.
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
    // The smaller ratio serves both directions, which keeps the shape and keeps the copy within
    // the target's proportions. From a 34 by 22 inch image to one of 17 by 22 the ratios are 0.5
    // and 1, and the factor is 0.5.
    const double factor = std::min(targetWidth / sourceWidth, targetHeight / sourceHeight);

    CLayer* layer = targetLayer;
    // Without a given layer the first ordinary one is used, leaving out the hotspots, foreground
    // and printer-extents items; if the page has none, a new layer is added.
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
    // Moved after scaling, so the offset itself is not scaled: with a factor of 0.5 an offset of 2
    // still shifts the copy by 2.
    if (offset.x != 0 || offset.y != 0 || offset.z != 0) copy->MoveBy(offset.x, offset.y, offset.z);
    return copy;
}

// --- hidden objects

bool CPageViewData::IsHidden(const CEntity* entity) const {
    return Contains(hiddenEntities, entity);
}

void CPageViewData::HideSelection() {
    // Runs backwards because erasing shifts the later elements, which have been dealt with by
    // then. Entities that are not on a user layer cannot be hidden and stay selected.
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

// Brings the hidden entities back and selects them. They are pushed directly because
// AddToSelection refuses an entity that is still in the hidden list, and that list is cleared only
// after the loop.
void CPageViewData::SelectSecondList() {
    for (CEntity* e : hiddenEntities)
        if (!IsSelected(e)) selection.push_back(e);
    hiddenEntities.clear();
}

// With remove the entity also becomes visible again, since being in this list is what makes it
// hidden. The result tells whether it was hidden before the call.
bool CPageViewData::FindInSecondList(CEntity* entity, bool remove) {
    if (!IsHidden(entity)) return false;
    if (remove) Erase(hiddenEntities, entity);
    return true;
}

// Takes the address out of the three lists without reading the entity. It belongs before an
// entity's destruction, as the lists do not notice when one goes.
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

// Walks layers and entities backwards, so "last" means the highest layer first and then the latest
// entry in it. Type 0 accepts an entity of whatever type.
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

// Rebuilds the list from scratch; it is a snapshot that does not follow later changes to the
// layers. The count starts at 3 to pass over the hotspots, foreground and printer-extents items.
// Invisible layers take part when the document shows all layers, but hidden entities stay out even
// then.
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

// Looked up on first use and then kept. A negative result is not kept in effect, since the next
// call looks it up again. Once an index is stored, a new unit name is noticed only after unitIndex
// has been set below 0.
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
    // On a page turned by a quarter the image's width runs up the page: an image 3,400 pixels wide
    // at 200 pixels per inch and scale 1 then has a height of 17.
    const bool quarter = viewInfo[4] == 1 || viewInfo[4] == 3;
    const double extent = quarter ? GetImageWidth() : GetImageHeight();
    return std::fabs(extent / resolution * page->GetScale());
}

// Converts image pixels, with y running down, into page units. At a resolution of 200 and scale 1
// the pixel (400, 200) becomes (2, -1) before the page's rotation is applied. On false the point
// is left untouched.
bool CPageViewData::ImageToPage(double x, double y, CVector3& point) const {
    if (!page) return false;
    const double resolution = page->GetImageResolution();
    const double scale = page->GetScale();
    // Written as a negated comparison so that a resolution that is not a number fails too; a plain
    // "<= 0" would let it through.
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

// The pending security flags belong to the image that was just loaded. They are moved to this
// record and cleared in the document, so that the next image does not take them over. Without
// applySecurity they stay pending.
void CPageImageViewData::AttachImage(IMAGE_POINTER* record, bool applySecurity) {
    imagePointer = record;
    if (!record || !applySecurity) return;
    if (CTW2Doc1* doc = GetDocument()) {
        securityFlags = doc->m_nPendingSecurityFlags;
        doc->m_nPendingSecurityFlags = 0;
        doc->m_nPendingSecurityWord = 0;
    }
}

// --- print area and banner

namespace {
// Null until one is installed; the banner text is then printed as it stands.
BannerMacroExpander g_bannerExpander = nullptr;

// A closed rectangle of five points: (left, bottom), (left, top), (right, top), (right, bottom), (left,
// bottom).
void SetRectangle(CPointListBlock& block, double cx, double cy, double width, double height) {
    const double l = cx - width / 2, r = cx + width / 2, b = cy - height / 2, t = cy + height / 2;
    // BoxOf relies on this order, in which the points 0 and 2 are opposite corners. A centre of
    // (5, 5) with width 4 and height 2 gives the corners (3, 4) and (7, 6); the fifth point
    // repeats the first and closes the outline.
    block.SetPointCount(5);
    block.SetPoint(0, l, b, 0);
    block.SetPoint(1, l, t, 0);
    block.SetPoint(2, r, t, 0);
    block.SetPoint(3, r, b, 0);
    block.SetPoint(4, l, b, 0);
}

struct Box {
    double left, right, bottom, top;
};

// The box of a rectangle block from its first and third points.
Box BoxOf(const CPointListBlock& block) {
    // Sorted by min and max, so the box comes out right even when the corners have changed places,
    // as after a mirroring scale.
    const CVector3 a = block.GetPoint(0), c = block.GetPoint(2);
    return {std::min(a.x, c.x), std::max(a.x, c.x), std::min(a.y, c.y), std::max(a.y, c.y)};
}

// Numbers in settings are read in the C locale.
double ParseSettingNumber(const CString& text) {
    std::istringstream in(text.str());
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // Text that does not start with a number gives 0, which UpdatePrintArea takes as "no default
    // scale" and then fits the page to the paper.
    return in.fail() ? 0.0 : value;
}

// Block 1 of the print area is the clip outline and block 2 the outline of the paper, in the order
// in which UpdatePrintArea creates them.
CPointListBlock* PrintAreaBlock(CEntity* area, int n) {
    return area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, n)) : nullptr;
}
}  // namespace

void SetBannerMacroExpander(BannerMacroExpander expander) {
    g_bannerExpander = expander;
}

void CPageViewData::UpdatePrintArea(bool keepExisting) {
    UpdatePrintArea(keepExisting, ParseSettingNumber(GetProfileString("Printer", "Default Scale", "1.0")));
}

// Lays out the print area in one of three modes. Mode 1 creates it when there is none. Mode 2
// keeps the chosen print scale and redraws the paper outline around its old centre. Mode 3 keeps
// the outline and works out the scale from it. In between, printScale is paper inches per image
// inch, while the rectangles are in page units, which are image inches times the page scale.
void CPageViewData::UpdatePrintArea(bool keepExisting, double defaultScale) {
    if (!page || !GetImagePointer()) return;
    CLayer* extents = page->GetPrinterExtentsLayer();
    if (!extents) return;
    CEntity* area = page->GetPrintAreaEntity();
    if (area && keepExisting) return;
    // A print area without its two outlines (a damaged file) is laid out afresh.
    if (area &&
        (!PrintAreaBlock(area, 1) || !PrintAreaBlock(area, 2) ||
         PrintAreaBlock(area, 2)->GetPointCount() < 5 || PrintAreaBlock(area, 1)->GetPointCount() < 5)) {
        // This also removes the banner text, which lives on the same layer and is made anew by
        // LayOutBanner. The pointer to the area is invalid from here on, so it is cleared and mode
        // 1 follows.
        extents->DeleteAllEntities();
        area = nullptr;
    }
    IDocumentHost* host = GetDocumentHost();
    CTW2Doc1* doc = GetOwnerDocument();
    const double imageWidth = GetImageWidth();
    const double imageHeight = GetImageHeight();
    const bool quarter = secondViewRecord[4] == 1 || secondViewRecord[4] == 3;
    const double shownWidth = quarter ? imageHeight : imageWidth;
    const double shownHeight = quarter ? imageWidth : imageHeight;
    const bool tiling = doc && doc->m_bTiling;
    // At least 1 whether or not tiling is on, so the divisions by columns and rows below need no
    // test of their own.
    const int columns = tiling && doc->m_nTileColumns > 0 ? doc->m_nTileColumns : 1;
    const int rows = tiling && doc->m_nTileRows > 0 ? doc->m_nTileRows : 1;

    // Mode 2 needs a print scale: one that was never chosen (or is negative) is measured as in mode 3.
    const int mode = !area ? 1 : (printOrientation > 0 && printScale > 0) ? 2 : 3;
    // Null in mode 1, where it is not used; in modes 2 and 3 the check for damaged areas has made
    // sure that it exists with its five points.
    CPointListBlock* paper = PrintAreaBlock(area, 2);
    int orientation = 1;
    if (mode == 1) {
        // Orientation 2 goes with an image that is shown wider than high, 1 with the rest; a tiled
        // print uses the document's own setting.
        orientation = tiling ? doc->m_nTileOrientation : shownWidth > shownHeight ? 2 : 1;
    } else if (mode == 2) {
        orientation = printOrientation;
    } else {
        const Box b = BoxOf(*paper);
        orientation = printOrientation > 0 ? printOrientation : (b.right - b.left > b.top - b.bottom ? 2 : 1);
    }
    if (host) printOrientation = host->QueryPrinterDefaults(orientation);

    int horzRes = 0, vertRes = 0, dpiX = 0, dpiY = 0;
    if (!host || !host->GetPrinterResolution(horzRes, vertRes, dpiX, dpiY) || dpiX <= 0 || dpiY <= 0) {
        if (doc) doc->ShowStatusMessage("%s", "The print area cannot be laid out: no printer is available.");
        return;
    }
    // Device pixels over dots per inch give inches: 2,550 at 300 are 8.5.
    const double paperWidth = double(horzRes) / dpiX;
    const double paperHeight = double(vertRes) / dpiY;
    const double resolution = page->GetImageResolution();
    const double scale = page->GetScale();
    if (!(resolution > 0) || !std::isfinite(resolution) || scale == 0 || !std::isfinite(scale)) return;
    double across = imageWidth / resolution * scale;
    double down = imageHeight / resolution * scale;
    if (quarter) std::swap(across, down);

    if (mode == 1) {
        printAreaWidth = across;
        printAreaHeight = down;
        // The ratio of paper to page in both directions. A page 34 by 22 units on paper of 8.5 by
        // 11 gives 0.25 and 0.5. The smaller one fits, and the paper outline becomes 8.5 / 0.25 =
        // 34 by 44 units around the page. With 2 columns the first ratio drops to 0.125 and the
        // outline grows to 68, so that one column is as wide as the page.
        double fx = across != 0 ? paperWidth / across : 1.0;
        double fy = down != 0 ? paperHeight / down : 1.0;
        fx /= columns;
        fy /= rows;
        double fit = std::min(fx, fy);
        if (!(fit > 0) || !std::isfinite(fit)) fit = 1.0;
        // A positive default scale replaces the fitted one, so the fit takes effect only when that
        // setting is 0, negative or unreadable.
        if (defaultScale > 0 && std::isfinite(defaultScale)) fit = defaultScale;
        printAreaWidth = paperWidth / fit;
        printAreaHeight = paperHeight / fit;
        CVector3 centre;
        // Done before the entity is made, so a page that cannot be converted is not left with a
        // half-built print area.
        if (!ImageToPage(imageWidth / 2, imageHeight / 2, centre)) return;
        CEntity* made = extents->NewEntity(kRectangle);
        auto* clip = static_cast<CPointListBlock*>(made->NewBlock(kPointListBlock));
        auto* outline = static_cast<CPointListBlock*>(made->NewBlock(kPointListBlock));
        SetRectangle(*clip, centre.x, centre.y, across, down);
        clip->SetStrokeColor(255);
        clip->SetStrokeWidth(-2.0);
        SetRectangle(*outline, centre.x, centre.y, printAreaWidth, printAreaHeight);
        outline->SetStrokeColor(0xFF0000);
        outline->SetStrokeWidth(-2.0);
        if (tiling) {
            // Moves the paper and not the page, so that the page comes to lie in the middle of its
            // tile. With paper 68 wide, a page of 34 and 2 columns, column 0 moves the paper by 17
            // to the right, which puts the page in the left half, and column 1 moves it by 17 to
            // the left. Rows work the same way, counted from the top.
            const double dx = (printAreaWidth - across) / 2 - doc->m_nTileColumn * printAreaWidth / columns -
                              (printAreaWidth / columns - across) / 2;
            const double dy = -(printAreaHeight - down) / 2 + doc->m_nTileRow * printAreaHeight / rows +
                              (printAreaHeight / rows - down) / 2;
            outline->MoveBy(dx, dy, 0);
        }
        printScale = scale * fit;
    } else if (mode == 2) {
        printAreaWidth = paperWidth / printScale;
        printAreaHeight = paperHeight / printScale;
        const CVector3 a = paper->GetPoint(0), c = paper->GetPoint(2);
        const double cx = (a.x + c.x) / 2, cy = (a.y + c.y) / 2, cz = (a.z + c.z) / 2;
        // First drawn in image inches and then scaled about the same centre into page units: 8.5
        // inches at print scale 1 and page scale 4 become an outline 34 units wide.
        SetRectangle(*paper, cx, cy, printAreaWidth, printAreaHeight);
        paper->ScaleBy(scale, scale, scale, cx, cy, cz);
        // May delete the print area and build a new one, after which paper must not be used. That
        // is why the outline is fetched from the page again below.
        FitPrintAreaToPage(false);
        IDocumentView* view = doc ? doc->GetView() : nullptr;
        CEntity* tracked = view ? view->GetEditedEntity() : nullptr;
        CLayer* trackedLayer = tracked ? tracked->GetLayer() : nullptr;
        // When this rectangle is the one being edited with tool 29, its handles have to follow the
        // new outline.
        if (tracked && doc->GetCurrentTool() == 29 && tracked->GetType() == kRectangle && trackedLayer &&
            trackedLayer->IsPrinterExtents()) {
            if (CPointListBlock* outline = PrintAreaBlock(page->GetPrintAreaEntity(), 2))
                view->SetTrackerCorners(outline->GetPoints().data(), std::min(4, outline->GetPointCount()));
        }
    } else {
        const Box b = BoxOf(*paper);
        const double width = (b.right - b.left) / scale;
        const double height = (b.top - b.bottom) / scale;
        const double fx = width != 0 ? paperWidth / width : 1.0;
        const double fy = height != 0 ? paperHeight / height : 1.0;
        // The smaller ratio lets the whole outline fit on the paper. An outline of 34 units at
        // page scale 4 is 8.5 inches, which gives 1 on paper 8.5 wide. The width and height stored
        // next take the paper's proportions, while the drawn outline is not touched.
        printScale = std::min(fx, fy);
        printAreaWidth = paperWidth / printScale;
        printAreaHeight = paperHeight / printScale;
    }
    if (host) host->ShowPrintScale(StringPrintf("%lf", printScale));
    // Comes last because the banner is placed by the two outlines as they now stand.
    LayOutBanner();
}

// Keeps the clip outline within the page and, while the margins are locked, within the paper. With
// resize and unlocked margins it is first rebuilt from the printer's paper size around its old
// centre.
void CPageViewData::FitPrintAreaToPage(bool resize) {
    CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
    CPointListBlock* clip = PrintAreaBlock(area, 1);
    CPointListBlock* paper = PrintAreaBlock(area, 2);
    if (!clip || !paper) return;
    if (clip->GetPointCount() < 5) clip->SetPointCount(5);
    if (paper->GetPointCount() < 5) paper->SetPointCount(5);
    const double resolution = page->GetImageResolution();
    const double scale = page->GetScale();
    // Without a resolution the page has no bounds to fit into: the layout stays as it is.
    if (!(resolution > 0) || !std::isfinite(resolution) || !std::isfinite(scale)) return;
    const double s = scale / resolution;
    const double w = GetImageWidth() * s, h = GetImageHeight() * s;
    // The page's box for the stored rotation, in the order left, right, bottom, top. A page 17
    // wide and 11 high reaches from 0 to 17 and from -11 to 0 when upright, and from -11 to 0 and
    // from -17 to 0 after one quarter turn.
    Box bounds{0, w, -h, 0};
    switch ((viewInfo[4] % 4 + 4) % 4) {
        case 1:
            bounds = {-h, 0, -w, 0};
            break;
        case 2:
            bounds = {-w, 0, 0, h};
            break;
        case 3:
            bounds = {0, h, 0, w};
            break;
        default:
            break;
    }
    auto clampToPage = [&](CVector3 p) {
        // std::clamp requires its lower limit not to exceed the upper one, and a negative page
        // scale reverses the box, hence the min and max around the limits.
        p.x = std::clamp(p.x, std::min(bounds.left, bounds.right), std::max(bounds.left, bounds.right));
        p.y = std::clamp(p.y, std::min(bounds.bottom, bounds.top), std::max(bounds.bottom, bounds.top));
        return p;
    };

    const bool lockMargins = GetProfileInt("Printing", "Lock Margins", 1) != 0;
    if (!lockMargins && resize && scale != 0) {
        const CVector3 a = clip->GetPoint(0), c = clip->GetPoint(2);
        double width = (bounds.right - bounds.left) / scale, height = (bounds.top - bounds.bottom) / scale;
        IDocumentHost* host = GetDocumentHost();
        double paperWidth = width, paperHeight = height;
        if (host) host->GetPrinterPaperSize(paperWidth, paperHeight, width, height);
        // Turns paper inches into page units: page scale 4 and print scale 1 give 4. Without a
        // print scale the size is used unchanged.
        const double factor = printScale > 0 ? scale / printScale : 1.0;
        SetRectangle(*clip, (a.x + c.x) / 2, (a.y + c.y) / 2, paperWidth * factor, paperHeight * factor);
    }
    const CVector3 paperLow = paper->GetPoint(0), paperHigh = paper->GetPoint(2);
    for (int i = 0; i < 5; ++i) {
        CVector3 p = clip->GetPoint(i);
        if (lockMargins) {
            if (p.x < paperLow.x) p.x = paperLow.x;
            if (p.x > paperHigh.x) p.x = paperHigh.x;
            if (p.y < paperLow.y) p.y = paperLow.y;
            if (p.y > paperHigh.y) p.y = paperHigh.y;
        }
        p = clampToPage(p);
        clip->SetPoint(i, p.x, p.y, p.z);
    }
    const Box paperBox = BoxOf(*paper);
    // A paper outline without area cannot be repaired, so the layout starts over. With the entity
    // deleted UpdatePrintArea runs in mode 1, which does not come back here, so the two do not
    // call each other endlessly. The return is needed because clip and paper no longer exist.
    if (paperBox.right - paperBox.left == 0 || paperBox.top - paperBox.bottom == 0) {
        page->GetPrinterExtentsLayer()->DeleteAllEntities();
        UpdatePrintArea(false);
        return;
    }
    const Box clipBox = BoxOf(*clip);
    // A clip that still has area is finished. One that lay wholly outside the page or paper has
    // collapsed to a line or point in the clamping, and it is replaced by the paper outline cut to
    // the page.
    if (clipBox.right - clipBox.left != 0 && clipBox.top - clipBox.bottom != 0) return;
    for (int i = 0; i < 5; ++i) {
        const CVector3 p = clampToPage(paper->GetPoint(i));
        clip->SetPoint(i, p.x, p.y, p.z);
    }
    const CVector3 first = clip->GetPoint(0);
    clip->SetPoint(4, first.x, first.y, first.z);
}

void CPageViewData::LayOutBanner() {
    CDocumentModel* model = page ? page->GetDocument() : nullptr;
    CLayer* extents = page ? page->GetPrinterExtentsLayer() : nullptr;
    CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
    CPointListBlock* clip = PrintAreaBlock(area, 1);
    CPointListBlock* paper = PrintAreaBlock(area, 2);
    if (!model || !extents || !clip || !paper) return;
    const Box c = BoxOf(*clip), p = BoxOf(*paper);
    // The banner is placed within the overlap of clip and paper: a clip from 0 to 10 and paper
    // from 4 to 20 leave 4 to 10.
    const double left = std::max(c.left, p.left), right = std::min(c.right, p.right);
    const double bottom = std::max(c.bottom, p.bottom), top = std::min(c.top, p.top);

    std::string text = model->GetBanner();
    if (g_bannerExpander) text = g_bannerExpander(text, page);

    CEntity* banner = extents->FindEntityOfType(kText, 1);
    CTextBlock* block = banner ? dynamic_cast<CTextBlock*>(banner->GetBlock(kTextBlock)) : nullptr;
    int location = GetProfileInt("Banner", "Location", 7);
    if (!block) {
        if (!banner) banner = extents->NewEntity(kText);
        block = static_cast<CTextBlock*>(banner->NewBlock(kTextBlock));
        // A new banner takes its look from the banner on the first page, so that the pages match.
        // The first page itself, or a document whose first page has none yet, keeps the look of a
        // new block.
        CPageNode* first = model->GetPageByIndex(1);
        CLayer* firstExtents = first && first != page ? first->GetPrinterExtentsLayer() : nullptr;
        CEntity* model1 = firstExtents ? firstExtents->FindEntityOfType(kText, 1) : nullptr;
        if (const auto* look =
                model1 ? dynamic_cast<const CTextBlock*>(model1->GetBlock(kTextBlock)) : nullptr) {
            *block = *look;
            // The assignment brought the other page's entity along as the owner, so the block is
            // tied to its own again.
            block->SetEntity(banner);
        }
        block->SetText(text);
        // A new banner starts at the bottom centre even when the setting names no place.
        if (location < 0 || location > 8) location = 7;
    }
    // Placed for the text it prints now.
    block->SetText(text);
    double h = block->GetCharHeight();
    // A negative height stands for an automatic one, 1.25 percent of the printed height: 0.5 on an
    // area 40 high.
    if (h < 0) h = std::fabs(top - bottom) * 0.0125;
    const int lines = block->GetLineCount();
    const double spacing = block->GetLineSpacing();
    const double midX = (left + right) / 2, midY = (bottom + top) / 2;
    // The anchor belongs to the first line, so it is raised by the height of the lines below it.
    // With height 0.5, three lines and spacing 1 it lies 0.25 + 1 = 1.25 above the bottom edge.
    const double low = bottom + h / 2 + (lines - 1) * h * spacing;
    struct Place {
        int justification, angle;
        double x, y;
    };
    // Indexed by the setting: 0 to 2 along the top, 3 to 5 across the middle and 6 to 8 along the
    // bottom, from left to right. In the top and bottom rows justification 1 goes with the left
    // edge, 3 with the middle and 2 with the right; the middle row is centred throughout.
    const Place places[9] = {
        {1, 0, left + h / 2, top - 1.5 * h},
        {3, 0, midX, top - 1.5 * h},
        {2, 0, right - h / 2, top - 1.5 * h},
        {3, 900, left + 1.5 * h, midY},
        {3, 0, midX, midY},
        {3, 2700, right - 1.5 * h, midY},
        {1, 0, left + h / 2, low},
        {3, 0, midX, low},
        {2, 0, right - h / 2, low},
    };
    // An existing banner keeps its old place when the setting is out of range, though its text has
    // been renewed above.
    if (location < 0 || location > 8) return;
    const Place& place = places[location];
    block->SetJustification(place.justification);
    block->SetAngle(place.angle);
    block->SetAnchor(CVector3{place.x, place.y, 0});
}

// --- files named by the page

namespace {
namespace fs = std::filesystem;

bool HasFolder(const CSplitPath& split) {
    return !split.m_strDrive.IsEmpty() || !split.m_strDir.IsEmpty();
}

// A bare file name does not qualify, because it is found beside the document anyway. "plans\a.tif"
// qualifies unless strict is set; strict asks for a drive or a step up through "..".
bool QualifiesAsReference(const std::string& file, bool strict) {
    if (file.empty()) return false;
    const CSplitPath split(file.c_str());
    if (!HasFolder(split)) return false;
    if (!strict) return true;
    const std::string& dir = split.m_strDir.str();
    return !split.m_strDrive.IsEmpty() || dir.find("..\\") != std::string::npos ||
           dir.find("../") != std::string::npos;
}

bool IsActionHolder(int type) {
    return IsHotspotType(type) || type == kNote || type == kAttachment;
}

// Every entity of the page's layers except those of the "Printer Extents" layer.
template <class Visit>
void ForFileEntities(CPageNode* page, Visit visit) {
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer || layer->IsPrinterExtents()) continue;
        for (const auto& e : layer->GetEntities()) visit(e.get());
    }
}

std::string NativeFolder(const CString& folder) {
    std::string f = folder.str();
    for (char& c : f)
        if (c == '\\') c = '/';
    // Ends in a separator so that file names can be appended directly. An empty folder stays empty
    // and does not become the root.
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return CString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

bool SameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Sizes are compared first, which settles most differing files without reading them. The test
    // of ec covers the case where both sizes fail and would look equal.
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    char bx[65536], by[65536];
    while (x && y) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || std::memcmp(bx, by, static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    // The loop stops when a read comes up short; equal files are those that both stopped at their
    // end and not at a read error.
    return x.eof() && y.eof();
}

// A name that names the file itself in the folder, never the folder or its parent.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

struct CopyResult {
    std::string name;  // the file name the page refers to afterwards; empty when nothing can be referred to
    bool copied = false;
};

// Copies into the folder without overwriting. A file of the same name that holds the same bytes is
// taken as the copy; one that holds other bytes belongs to another page, and the copy gets a name of
// its own ("A-101_2.tif") so that two pages never end up on one file.
CopyResult CopyIntoFolder(const fs::path& source, const std::string& folder, const std::string& name,
                          const std::string& extension) {
    CopyResult result;
    if (!IsPlainName(name + extension)) return result;
    std::error_code ec;
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? name + extension : name + "_" + std::to_string(n) + extension;
        const fs::path target = fs::path(folder) / candidate;
        // symlink_status looks at the link itself, so a link that leads nowhere also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(target, ec))) {
            if (fs::is_regular_file(target, ec) && fs::exists(source, ec) && SameContent(source, target)) {
                result.name = candidate;
                return result;
            }
            if (!fs::exists(source, ec)) {
                // Nothing to compare with: the name stays as it was meant.
                result.name = candidate;
                return result;
            }
            continue;
        }
        // With no option to overwrite, a file that appears under this name after the test above
        // makes the copy fail. The result then has no name, and the caller keeps the page's old
        // reference.
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) {
            result.name = candidate;
            result.copied = true;
        }
        return result;
    }
    return result;
}

// Used for previews, which may be missing: without a source nothing happens, and a failed copy is
// not reported.
void CopyOverwriting(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (fs::is_regular_file(source, ec))
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
}

std::string DocumentPathOf(CTW2Doc1* doc, CPageNode* page) {
    CDocumentModel* model = page ? page->GetDocument() : nullptr;
    // The model's path has precedence; the document's is used while the model has none.
    if (model && !model->GetPath().empty()) return model->GetPath();
    return doc ? doc->GetPathName().str() : std::string();
}

// The document path of an action relative to the document's folder, as far as it lies inside it.
std::string RelativeToDocument(const std::string& path, const std::string& documentPath) {
    if (path.empty() || documentPath.empty()) return path;
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    const fs::path p(native);
    if (!p.is_absolute()) return path;
    const fs::path base = fs::path(documentPath).parent_path();
    // For a document in /jobs/a, the path /jobs/a/sub/b.doc becomes sub/b.doc. A path that leads
    // out of that folder, or is not absolute to this file system, is returned unchanged.
    const fs::path relative = p.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.generic_string();
}
}  // namespace

bool CPageViewData::FindReferencedFile(bool strict) const {
    if (!page) return false;
    for (const auto& item : page->GetItems())
        if (item->GetKind() == kPageImageItem &&
            QualifiesAsReference(static_cast<const CPageImage&>(*item).GetImageFileName(), strict))
            return true;
    bool found = false;
    ForFileEntities(page, [&](CEntity* e) {
        // The walk cannot be stopped from inside, so the remaining entities are passed over
        // cheaply once something was found.
        if (found) return;
        const int type = e->GetType();
        if (type == kImageOverlay)
            if (auto* image = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock)))
                found = QualifiesAsReference(image->GetImageFile(), strict);
        if (!found && type == kAttachment)
            if (auto* file = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock)))
                found = QualifiesAsReference(file->GetFileName(), strict);
        if (!found && IsActionHolder(type))
            if (auto* action = dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock)))
                found = QualifiesAsReference(action->GetDocumentPath(), strict);
    });
    return found;
}

// Gathers the page's files in one folder and points the page at the copies. Page images, overlays
// and attachments are copied; documents named by actions are not, their paths are merely made
// relative. The result counts the files newly copied, without previews and without files that were
// already there with the same bytes.
int CPageViewData::CopyPageFiles(const CString& folder) {
    if (!page) return 0;
    CTW2Doc1* doc = GetOwnerDocument();
    IDocumentHost* host = GetDocumentHost();
    const std::string target = NativeFolder(folder);
    const std::string documentPath = DocumentPathOf(doc, page);
    const std::string title = page->GetDisplayTitle(false);
    int count = 0;

    for (const auto& item : page->GetItems()) {
        if (item->GetKind() != kPageImageItem) continue;
        auto& image = static_cast<CPageImage&>(*item);
        const std::string stored = image.GetImageFileName();
        const std::string bare = CPageNode::StripPageSuffix(stored);
        if (bare.empty()) continue;
        // The part that names the page within the file, such as ";PG3", is set aside for the copy
        // and put back on the new name at the end.
        const std::string suffix = stored.substr(bare.size());
        const CSplitPath split(bare.c_str());
        const std::string source =
            doc ? doc->ResolveImageFile(bare.c_str(), "", true).str() : ResolveNativeFile(bare, documentPath);
        if (source.empty()) continue;
        const std::string name = split.m_strFName.str();
        const std::string extension = split.m_strExt.str();
        std::error_code ec;
        const fs::path sameName = fs::path(target) / (name + extension);
        // A file that already lies in the folder is left alone together with its reference. The
        // names are compared first, and equivalent then catches the same file reached by another
        // path.
        if (EqualNoCase(source, sameName.string()) || fs::equivalent(source, sameName, ec)) continue;

        const CopyResult copy = CopyIntoFolder(source, target, name, extension);
        const CSplitPath sourceSplit(source.c_str());
        // The preview lies beside the image: A-101.tif has A-101pv.gp4. Its copy follows the name
        // the image got, so A-101_2.tif is accompanied by A-101_2pv.gp4.
        const std::string previewSource =
            (sourceSplit.m_strDrive + sourceSplit.m_strDir + sourceSplit.m_strFName).str() + "pv.gp4";
        if (copy.name.empty()) {
            // The copy failed and nothing of that name is there: the page keeps its own file.
            if (host)
                host->SetStatusText(
                    StringPrintf("Page %s, %s could not be copied!", title.c_str(), source.c_str()), 0, 256);
            continue;
        }
        const CSplitPath copied(copy.name.c_str());
        const std::string previewTarget = target + copied.m_strFName.str() + "pv.gp4";
        CopyOverwriting(previewSource, previewTarget);
        if (copy.copied) {
            ++count;
            if (host)
                host->SetStatusText(StringPrintf("Copying page %s, %s to %s", title.c_str(),
                                                 previewSource.c_str(), previewTarget.c_str()),
                                    0, 256);
        } else if (host) {
            host->SetStatusText(
                StringPrintf("Page %s, %s already exists!", title.c_str(), previewTarget.c_str()), 0, 256);
        }
        // Reached only with a usable name, so a failed copy leaves the page on its old file.
        image.SetImageFileName(copy.name + suffix);
    }

    const fs::path documentFolder = documentPath.empty() ? fs::path() : fs::path(documentPath).parent_path();
    auto copyEntityFile = [&](const std::string& file) -> std::string {
        if (file.empty()) return file;
        const CSplitPath split(file.c_str());
        if (!HasFolder(split) && folder.IsEmpty()) return file;
        const std::string name = split.m_strFName.str();
        const std::string extension = split.m_strExt.str();
        // A name without a folder means a file beside the document; one with a folder is resolved
        // against the document's path.
        const std::string source = HasFolder(split) ? ResolveNativeFile(file, documentPath)
                                                    : (documentFolder / (name + extension)).string();
        std::error_code ec;
        const fs::path sameName = fs::path(target) / (name + extension);
        if (EqualNoCase(source, sameName.string()) || fs::equivalent(source, sameName, ec))
            return name + extension;
        const CopyResult copy = CopyIntoFolder(source, target, name, extension);
        if (copy.copied) ++count;
        // On failure the old reference is returned, so the entity still names a file instead of
        // nothing.
        return copy.name.empty() ? file : copy.name;
    };
    ForFileEntities(page, [&](CEntity* e) {
        const int type = e->GetType();
        if (type == kImageOverlay)
            if (auto* image = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock)))
                image->SetImageFile(copyEntityFile(image->GetImageFile()));
        if (type == kAttachment)
            if (auto* file = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock)))
                file->SetFileName(copyEntityFile(file->GetFileName()));
        if (IsActionHolder(type))
            if (auto* action = dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock)))
                action->SetDocumentPath(RelativeToDocument(action->GetDocumentPath(), documentPath));
    });
    return count;
}

// Returns the number of failed downloads, not of files fetched; 0 thus also covers a page without
// such files.
int CPageViewData::DownloadEntityFiles() {
    CTW2Doc1* doc = GetOwnerDocument();
    if (!page || !doc) return 0;
    int total = 0;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CLayer* layer = page->GetLayerAt(i);
        if (!layer) continue;
        for (const auto& e : layer->GetEntities()) {
            // Selected entities are left out of the download.
            if (IsSelected(e.get())) continue;
            std::string file;
            // Also serves as the mark of a type that carries a file: it stays null for the others,
            // which are passed over below.
            const char* progress = nullptr;
            if (e->GetType() == kImageOverlay) {
                if (auto* image = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock)))
                    file = image->GetImageFile();
                progress = "Downloading Image Overlay: ";
            } else if (e->GetType() == kAttachment) {
                if (auto* attached = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock)))
                    file = attached->GetFileName();
                progress = "Downloading Attachment: ";
            }
            if (!progress || file.empty()) continue;
            // Reset before the call so that the count read afterwards belongs to this file alone.
            // The sum is kept in total, and the names of failed files are appended to the
            // document's list, which is not emptied here.
            doc->m_nDownloadFailures = 0;
            doc->ResolveImageFile(file.c_str(), (std::string(progress) + file).c_str(), true);
            total += doc->m_nDownloadFailures;
            if (doc->m_nDownloadFailures > 0) doc->m_strFailedDownloads += (file + "\r\n").c_str();
        }
    }
    return total;
}
