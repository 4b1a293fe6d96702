// Editing one entity in place by its handles: a rectangle's corners, the vertices of lines and polylines,
// which a drag moves, Shift inserts and Alt deletes, an arrow's ends, and the handles of arcs and circles.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/util/PointGeometry.h"
#include "platform/base/Profile.h"
#include "view/EntityDraw.h"
#include "view/HandleEditing.h"
#include "view/OverlayCorner.h"
#include "view/PointGeometry.h"
#include "view/TW2View1.h"

namespace {

bool IsRectangleType(int type) {
    return type == kRectangle || type == kRectangularHotspot || type == kImageOverlay;
}

bool IsVertexType(const CEntity* e, const CPointListBlock* list) {
    const int type = e->GetType();
    if (type == kHighlight) return list && list->GetPointCount() <= 2;  // a freehand highlight has no handles
    return type == kLine || type == kPolyline || type == kPoint || type == kPolylineHotspot ||
           type == kSketch;
}

bool IsArcType(int type) {
    return type == kArc || type == kRoundHotspot;
}

// An arrow of two points, whose head is built from them; one of several segments keeps its drawn points.
bool IsPlainArrow(const CEntity* e) {
    if (e->GetType() != kArrow) return false;
    auto* shaft = dynamic_cast<CArrowBlock*>(e->GetBlock(kArrowBlock));
    return shaft && shaft->GetPointCount() == 2 && !IsHighBitSet(shaft->GetArrowStyle()) &&
           !e->GetBlock(kTextBlock);
}

// A circle is an arc whose end lies on its begin; an ellipse is marked by its flag.
bool IsCircle(const CArcBlock& arc) {
    const double r = Distance2D(arc.GetFirstPoint(), arc.GetThirdPoint());
    return !arc.IsFullCircle() &&
           Distance2D(arc.GetFirstPoint(), arc.GetSecondPoint()) <= 1e-6 * std::max(r, 1e-12);
}

double Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y;
}

}  // namespace

int VertexInsertIndex(const std::vector<CVector3>& points, int hit, const CVector3& q) {
    const int n = static_cast<int>(points.size());
    if (n == 0 || hit < 0 || hit >= n) return -1;
    if (n == 1) return 1;
    auto from = [&](int i) { return points[size_t(i)].Subtract(q.x, q.y, q.z); };
    if (hit == 0) return Dot(from(0), from(1)) < 0 ? 1 : 0;  // between the first two when q lies between
    if (hit == n - 1) return Dot(from(n - 1), from(n - 2)) >= 0 ? n : n - 1;
    const double next = Distance2D(points[size_t(hit + 1)], q),
                 previous = Distance2D(points[size_t(hit - 1)], q);
    return next < previous ? hit + 1 : hit;
}

CPointListBlock* CTW2View1::EditedPoints() const {
    CEntity* e = m_mouse.editedEntity;
    return e && IsOnCurrentPage(e) ? dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock)) : nullptr;
}

bool CTW2View1::StartHandleEditing(CEntity* entity) {
    CTW2Doc1* doc = GetDocument();
    if (!entity || !doc) return false;
    auto* list = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock));
    const bool arc = IsArcType(entity->GetType()) && entity->GetBlock(kArcBlock);
    if (!arc &&
        !(list && (IsRectangleType(entity->GetType()) || IsVertexType(entity, list) || IsPlainArrow(entity))))
        return false;
    if (doc->GetCurrentTool() != 29) doc->ShowToolbarsForTool(29);
    m_mouse.editedEntity = entity;
    m_pHandleEntity = entity;
    m_mouse.handleIndex = -1;
    SyncEditHandles();
    return true;
}

void CTW2View1::SyncEditHandles() {
    CPointListBlock* list = EditedPoints();
    ClearOverlay();
    m_mouse.clickList.clear();
    m_handles.clear();
    CEntity* entity = m_mouse.editedEntity;
    if (auto* arc = entity && IsOnCurrentPage(entity) && IsArcType(entity->GetType())
                        ? dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock))
                        : nullptr) {
        // The centre, then the end (an ellipse's corner, a circle's point), then an arc's begin; the centre
        // gets no handle of its own.
        m_handles = {arc->GetThirdPoint(), arc->GetSecondPoint()};
        if (!arc->IsFullCircle() && !IsCircle(*arc) && entity->GetType() != kRoundHotspot)
            m_handles.push_back(arc->GetFirstPoint());
        m_mouse.clickList = m_handles;
        DrawHandles(0, 0x00FFFF, false, 1);
        update();
        return;
    }
    if (!list) return;
    std::vector<CVector3> points = list->GetPoints();
    // A rectangle's closing point is its first corner again: it gets no handle of its own.
    if (IsRectangleType(m_mouse.editedEntity->GetType()) && points.size() > 4) points.resize(4);
    m_mouse.clickList = points;
    m_handles = points;
    DrawHandles(0, 0x00FFFF, false, 0);
    update();
}

void CTW2View1::EndInPlaceEdit(int nextTool) {
    m_mouse.editedEntity = nullptr;
    m_mouse.handleIndex = -1;
    m_pHandleEntity = nullptr;
    m_handles.clear();
    m_mouse.clickList.clear();
    ClearOverlay();
    update();
    if (nextTool >= 0)
        if (CTW2Doc1* doc = GetDocument()) doc->ShowToolbarsForTool(nextTool);
}

void CTW2View1::HandleButtonDown(Qt::KeyboardModifiers keys) {
    CTW2Doc1* doc = GetDocument();
    CPointListBlock* list = EditedPoints();
    CEntity* edited = m_mouse.editedEntity;
    m_mouse.editBefore.reset();
    m_mouse.editMoved = false;
    if (edited && IsOnCurrentPage(edited) && IsArcType(edited->GetType())) {
        m_mouse.handleIndex = FindNearestHandle(m_mouse.downPage, 0);
        if (m_mouse.handleIndex < 0) EndInPlaceEdit(0);
        if (m_mouse.handleIndex >= 0) m_mouse.editBefore = std::make_shared<CEntity>(*edited);
        return;
    }
    if (!list) {
        // Nothing is edited yet: the entity under the press gets its handles, and the press may pick one.
        m_mouse.editedEntity = nullptr;
        CEntity* hit = EditEntityAtPoint(PageToWindow(m_mouse.downPage));
        if (!hit || m_mouse.editedEntity != hit) return;
        if (IsArcType(hit->GetType())) {
            m_mouse.handleIndex = FindNearestHandle(m_mouse.downPage, 0);
            return;
        }
        list = EditedPoints();
        if (!list) return;
        m_mouse.handleIndex = FindNearestHandle(m_mouse.downPage, -1);
        return;
    }
    CEntity* entity = m_mouse.editedEntity;
    const CVector3 q = m_mouse.downPage;
    const int hit = FindNearestHandle(q, -1);
    m_mouse.handleIndex = -1;
    // Inserting, deleting and dragging a vertex are each one undo step.
    auto before = std::make_shared<CEntity>(*entity);
    auto record = [&] {
        std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> looks;
        looks.emplace_back(entity, std::make_unique<CEntity>(*before));
        doc->GetUndoList().RecordEntityLooks(std::move(looks), TRUE);
    };
    if (IsRectangleType(entity->GetType()) || entity->GetType() == kArrow) {
        m_mouse.handleIndex = hit;
    } else {
        const bool alt = AltHeld(keys), shift = keys & Qt::ShiftModifier;
        if (hit >= 0 && shift && !alt) {
            const int at = VertexInsertIndex(list->GetPoints(), hit, q);
            if (at >= list->GetPointCount())
                list->AddPoint(q);
            else
                list->InsertPoint(q, at);
            doc->MarkModified(true);
            record();
            SyncEditHandles();
            m_mouse.handleIndex = at;  // the new vertex follows the drag that may come
            // The drag that may follow is a step of its own, from the inserted vertex on.
            m_mouse.editBefore = std::make_shared<CEntity>(*entity);
        } else if (hit >= 0 && alt && !shift) {
            // A line keeps its two ends.
            if (list->GetPointCount() > 2) {
                const bool closed =
                    list->GetPointCount() > 3 &&
                    Distance2D(list->GetPoint(0), list->GetPoint(list->GetPointCount() - 1)) < 1e-8;
                list->RemovePoint(hit);
                // A closed figure that lost its first vertex closes on its new first one.
                if (closed && (hit == 0 || hit == list->GetPointCount())) {
                    const CVector3 first = list->GetPoint(0);
                    list->SetPoint(list->GetPointCount() - 1, first.x, first.y, first.z);
                }
                doc->MarkModified(true);
                record();
            }
            SyncEditHandles();
            return;
        } else {
            m_mouse.handleIndex = hit;
        }
    }
    if (m_mouse.handleIndex >= 0 && !m_mouse.editBefore) m_mouse.editBefore = before;
    // A press away from every handle ends the editing.
    if (m_mouse.handleIndex < 0) EndInPlaceEdit(0);
}

void CTW2View1::HandleMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y) {
    CPointListBlock* list = EditedPoints();
    const int k = m_mouse.handleIndex;
    CEntity* edited = m_mouse.editedEntity;
    if (edited && k > 0 && (buttons & Qt::LeftButton) && IsOnCurrentPage(edited) &&
        IsArcType(edited->GetType())) {
        if (auto* arc = dynamic_cast<CArcBlock*>(edited->GetBlock(kArcBlock))) {
            const CVector3 c = arc->GetThirdPoint(), p = m_mouse.currentPage;
            if (arc->IsFullCircle()) {
                SetCircleOrEllipse(*arc, c, p, false);  // the corner of an ellipse's box
            } else if (IsCircle(*arc) || edited->GetType() == kRoundHotspot) {
                SetCircleOrEllipse(*arc, c, p, true);  // a circle's point sets its radius
            } else if (const double d = Distance2D(p, c); d > 0) {
                // An arc's begin and end slide along its circle.
                const double r = Distance2D(arc->GetFirstPoint(), c);
                const CVector3 on = c.Add((p.x - c.x) * r / d, (p.y - c.y) * r / d, 0);
                if (k == 1)
                    arc->SetSecondPoint(on);
                else
                    arc->SetFirstPoint(on);
            }
            if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
            m_mouse.editMoved = true;
            update();
        }
        return;
    }
    if (!list || k < 0 || !(buttons & Qt::LeftButton) || k >= list->GetPointCount()) return;
    CEntity* entity = m_mouse.editedEntity;
    const CVector3 p = m_mouse.currentPage;
    if (IsRectangleType(entity->GetType())) {
        if (k > 3 || list->GetPointCount() < 5) return;
        CPoint corner(x, y);
        if (entity->GetType() == kImageOverlay && !AltHeld(keys) && !(keys & Qt::ShiftModifier)) {
            // An overlay keeps its picture's proportions unless Alt or Shift frees the corner.
            const CPoint fixed = PageToWindow(list->GetPoint(GetOppositeCorner(k)));
            if (auto* image = dynamic_cast<CImageBlock*>(entity->GetBlock(kImageBlock))) {
                LoadImageBlockPicture(*image, GetDocument());
                const int rotation = CurrentData() ? CurrentData()->GetRotation() : 0;
                corner = OverlayCornerKeepingRatio(x, y, fixed.x, fixed.y, GetPictureWidth(*image),
                                                   GetPictureHeight(*image), rotation);
            }
        }
        MoveRectCorner(*list, k, corner.x, corner.y, [this](int wx, int wy) { return WindowToPage(wx, wy); });
    } else {
        const int last = list->GetPointCount() - 1;
        const bool closed = last > 0 && Distance2D(list->GetPoint(0), list->GetPoint(last)) < 1e-8;
        list->SetPoint(k, p.x, p.y, p.z);
        // A closed figure stays closed: its first and last vertex move together.
        if (closed && k == 0) list->SetPoint(last, p.x, p.y, p.z);
        if (closed && k == last) list->SetPoint(0, p.x, p.y, p.z);
        if (IsPlainArrow(entity)) {
            // The head is built again from the moved ends.
            auto* shaft = static_cast<CArrowBlock*>(list);
            if (auto* outline = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock, 2))) {
                const CVector3 from = shaft->GetPoint(0);
                const CVector3 to =
                    Distance2D(from, shaft->GetPoint(1)) > 0 ? shaft->GetPoint(1) : from.Add(1e-3, 0, 0);
                outline->GetPoints().clear();
                BuildArrowOutline(*outline, from, to, shaft->GetArrowStyle(), shaft->GetArrowSize());
            }
        }
    }
    if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
    m_mouse.editMoved = true;
    update();
}

// The drag of a handle that moved something is recorded for undo with the entity as it was at the press.
void CTW2View1::RecordHandleDrag() {
    CEntity* entity = m_mouse.editedEntity;
    std::shared_ptr<CEntity> before = std::move(m_mouse.editBefore);
    const bool moved = std::exchange(m_mouse.editMoved, false);
    CTW2Doc1* doc = GetDocument();
    if (!doc || !entity || !before || !moved) return;
    std::vector<std::pair<CEntity*, std::unique_ptr<CEntity>>> looks;
    looks.emplace_back(entity, std::make_unique<CEntity>(*before));
    doc->GetUndoList().RecordEntityLooks(std::move(looks), TRUE);
}

void CTW2View1::HandleButtonUp() {
    CPointListBlock* list = EditedPoints();
    CEntity* entity = m_mouse.editedEntity;
    RecordHandleDrag();
    if (entity && m_mouse.handleIndex >= 0 && IsOnCurrentPage(entity) && IsArcType(entity->GetType())) {
        m_mouse.handleIndex = -1;
        SyncEditHandles();
        return;
    }
    if (!list || m_mouse.handleIndex < 0) return;
    CPageNode* page = GetDocument()->GetCurrentPage();
    if (IsRectangleType(entity->GetType()) && page && entity->GetLayer() == page->GetPrinterExtentsLayer()) {
        if (CPageViewData* data = CurrentData()) {
            data->FitPrintAreaToPage(false);
            data->LayOutBanner();
        }
    }
    if (!IsRectangleType(entity->GetType())) {
        // The measure pen is read again after a vertex was dragged.
        m_settings.measureColor = GetProfileInt("General Options", "Measure Color", 255);
    }
    m_mouse.handleIndex = -1;
    SyncEditHandles();
}
