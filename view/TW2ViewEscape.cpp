// Esc takes back the last step of a drawing (Shift+Esc all of it) or of a selection; and the small editing
// commands of the view: closing or ending a polygon, selecting all or nothing, deleting from the Edit menu,
// repainting.
#include <QGuiApplication>
#include <algorithm>
#include <initializer_list>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/PendingEntities.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/PointListBlock.h"
#include "platform/ui/ResourceTable.h"
#include "view/TW2View1.h"

namespace {

bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

bool ShiftHeld() {
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) return true;
    IDocumentHost* host = GetDocumentHost();
    return host && host->IsShiftDown();
}

}  // namespace

void CTW2View1::RegisterEscapeCommands() {
    auto shown = [this](CCmdUI* ui) { ui->Enable(GetDocument() && GetDocument()->IsCurrentPageShown()); };
    // The Esc key (33918) first asks whether the tool has anything to take back; Edit > Escape always ends
    // the operation in progress.
    OnCommand(33918, [this] { EscapeDrawing(); });
    OnCommand(33993, [this] { OnEditEscape(); });
    OnCommand(33917, [this] { OnClosePolygon(); });
    OnCommand(33922, [this] { OnTerminatePolygon(); });
    OnCommand(57642, [this] { OnSelectAll(); });
    OnUpdateCommand(57642, shown);
    OnCommand(33941, [this] { OnSelectNone(); });
    OnUpdateCommand(33941, shown);
    // Ctrl+A and Ctrl+D in the view.
    OnCommand(34099, [this] { OnSelectAll(); });
    OnCommand(34100, [this] { OnSelectNone(); });
    OnCommand(33944, [this] { Repaint(); });
    OnCommand(33981, [this] { DeleteSelectedObjects(); });
    OnUpdateCommand(33981, [this](CCmdUI* ui) {
        CTW2Doc1* doc = GetDocument();
        CPageViewData* data = CurrentData();
        ui->Enable(doc && doc->GetCurrentPage() && data && data->GetSelectionCount() > 0);
    });
}

void CTW2View1::OnEditEscape() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const bool shift = ShiftHeld();
    int tool = doc->GetCurrentTool();
    CPageViewData* data = CurrentData();
    CPendingEntities& pending = doc->GetInProgressEntities();
    auto finish = [&] {
        if (m_settings.escToNavTool) OnCmdMsg(32811, nullptr);
    };
    if (OneOf(tool, {10, 23, 33})) {
        if (!m_mouse.clickList.empty()) {
            EraseShapeBand();
            m_mouse.clickList.clear();
        }
        finish();
        return;
    }
    if (tool == 16 || tool == 20) {
        if (data && data->GetSelectionCount() > 0) {
            if (shift) {
                data->ClearSelection();
                update();
            } else {
                CEntity* last = data->GetSelectedEntity(data->GetSelectionCount() - 1);
                CRect bounds = GetEntityWindowBounds(last);
                bounds.InflateRect(10, 10);
                data->RemoveFromSelection(last);
                InvalidateRect(bounds);
                update();
            }
            doc->ShowSelectionCount();
            UpdateInfoWindow();
            return;
        }
        finish();
        return;
    }
    if (tool == 17) {
        EscapeEllipse();
        finish();
        return;
    }
    if (OneOf(tool, {11, 15, 26, 27})) {
        const size_t needed = tool == 11 || tool == 27 ? 1 : 2;
        if (m_mouse.clickList.size() >= needed && !pending.IsEmpty()) pending.RemoveLast();
        m_mouse.clickList.clear();
        update();
        finish();
        return;
    }
    if (tool == 29) {
        doc->ShowToolbarsForTool(19);
        tool = 19;
    }
    if (tool == 19) {
        if (data) data->ClearSelection();
        update();
        if (m_settings.escToNavTool) OnCmdMsg(32811, nullptr);
        return;
    }
    auto* newest = dynamic_cast<CPointListBlock*>(pending.GetLast());
    if (!pending.IsEmpty() && newest) {
        // The rubber band and the readout go with the vertex; they come back from the new last vertex.
        EraseReadout();
        const CPoint cursor = m_mouse.last;
        auto takeBack = [&](CPointListBlock* list, bool all) {
            if (all)
                list->SetPointCount(0);
            else if (list->GetPointCount() > 0)
                list->RemovePoint(list->GetPointCount() - 1);
            if (list->GetPointCount() > 0) {
                m_mouse.down = PageToWindow(list->GetPoint(list->GetPointCount() - 1));
                m_mouse.downPage = list->GetPoint(list->GetPointCount() - 1);
                MeasurementReadout(Qt::NoButton, cursor.x, cursor.y);
            } else {
                m_mouse.readoutDrawn = false;
                m_mouse.cursorText = CString();
                m_mouse.readoutActive = false;
                // Nothing is being measured any more: the readout gives way to the tool's prompt.
                if (IDocumentHost* host = GetDocumentHost())
                    host->SetStatusText(LoadStringResource(UINT(tool)), 0, 256);
            }
        };
        if (newest->GetPointCount() > 0) {
            takeBack(newest, shift);
        } else {
            pending.RemoveLast();
            if (auto* older = dynamic_cast<CPointListBlock*>(pending.GetLast())) takeBack(older, false);
        }
        update();
        if (!pending.IsEmpty()) UpdateInfoWindow();
        return;
    }
    finish();
}

void CTW2View1::OnClosePolygon() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    auto* newest = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    // A polygon needs three corners; with fewer there is nothing to close.
    if (!newest || newest->GetPointCount() < 3) return;
    EraseReadout();
    newest->AddPoint(newest->GetPoint(0));
    update();
    UpdateInfoWindow();
    FinishPendingEntity();
    StartPendingEntity(-1);
}

void CTW2View1::OnTerminatePolygon() {
    CTW2Doc1* doc = GetDocument();
    if (!doc || doc->GetInProgressEntities().IsEmpty()) return;
    EraseReadout();
    FinishPendingEntity();
    StartPendingEntity(-1);
}

void CTW2View1::OnSelectAll() {
    CPageViewData* data = CurrentData();
    if (!data || !GetDocument()->IsCurrentPageShown()) return;
    // The next paint draws the whole selection; a mark per entity drawn now would only be drawn twice.
    data->SelectAll(nullptr);
    update();
    UpdateInfoWindow();
}

void CTW2View1::OnSelectNone() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return;
    data->ClearSelection();
    update();
    doc->ShowSelectionCount();
    UpdateInfoWindow();
}
