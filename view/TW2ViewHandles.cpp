// Editing one entity in place by its handles: a rectangle's corners, the vertices of lines and polylines,
// which a drag moves, Shift inserts and Alt deletes.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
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
    auto* list = entity && doc ? dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock)) : nullptr;
    if (!list || !(IsRectangleType(entity->GetType()) || IsVertexType(entity, list))) return false;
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
    if (!list) {
        // The editing of an entity under the press starts with the markup editing.
        m_mouse.editedEntity = nullptr;
        if (IDocumentHost* host = GetDocumentHost())
            host->SetStatusText("Editing an entity is not available yet.", 0, 256);
        return;
    }
    CEntity* entity = m_mouse.editedEntity;
    const CVector3 q = m_mouse.downPage;
    const int hit = FindNearestHandle(q, -1);
    m_mouse.handleIndex = -1;
    if (IsRectangleType(entity->GetType())) {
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
            SyncEditHandles();
            m_mouse.handleIndex = at;  // the new vertex follows the drag that may come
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
            }
            SyncEditHandles();
            return;
        } else {
            m_mouse.handleIndex = hit;
        }
    }
    // A press away from every handle ends the editing.
    if (m_mouse.handleIndex < 0) EndInPlaceEdit(0);
}

void CTW2View1::HandleMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y) {
    CPointListBlock* list = EditedPoints();
    const int k = m_mouse.handleIndex;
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
    }
    if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
    update();
}

void CTW2View1::HandleButtonUp() {
    CPointListBlock* list = EditedPoints();
    if (!list || m_mouse.handleIndex < 0) return;
    CEntity* entity = m_mouse.editedEntity;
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
