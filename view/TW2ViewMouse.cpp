// The view's mouse: presses, releases, double clicks, moves, the right button and the wheel, dispatched on
// the document's current tool; and the scroll bars that follow the page's offsets.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/util/PointGeometry.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/EntityDraw.h"
#include "view/ExternalCoordinatesDlg.h"
#include "view/MeasurementText.h"
#include "view/NavigationZoom.h"
#include "view/PointGeometry.h"
#include "view/TW2View1.h"

namespace {
// Letter case does not matter, and any other text, an empty string included, counts as no.
bool IsYes(const CString& s) {
    return EqualsNoCase(s.str(), "YES");
}
}  // namespace

namespace {

// Wheel zoom moves the zoom index by this much per notch. A notch away from the user subtracts it,
// because a smaller index is a closer view here.
constexpr int kZoomStep20 = 22;

bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// These tools place a vertex on release, not on press. Tool 18 ends by itself at its second point;
// the other five go on until a double click, so OnLButtonDblClk has its own list without 18.
bool IsPolylineTool(int tool) {
    return OneOf(tool, {18, 22, 30, 43, 45, 46});
}

// Text that does not start with a number comes back as 0. The callers rely on that: a fixed side
// of 0 counts as not fixed, and a radius of 0 leaves the second click to the user.
double ProfileDouble(const char* section, const char* key, const char* fallback) {
    const CString text = GetProfileString(section, key, fallback);
    return std::strtod(text.str().c_str(), nullptr);
}

}  // namespace

// The product of scale and distance stays constant during a drag: with scale 100 picked at
// distance 8, a drag to distance 4 gives 100 * 8 / 4 = 200. The result is meant to be used when
// the function returns true; a quotient that overflows has already been written when the last test
// rejects it.
bool PrintScaleForDrag(double printScale, double pickedDistance, double newDistance, double onePixel,
                       double& result) {
    // The comparisons are negated so that a NaN distance fails them as well. The test against zero
    // still guards the division when onePixel itself is zero or negative.
    if (!(newDistance >= onePixel) || !(newDistance > 0) || !std::isfinite(printScale * pickedDistance))
        return false;
    result = printScale * pickedDistance / newDistance;
    return std::isfinite(result);
}

// The setting is read at each call, so a change takes effect with the next event. A value that is
// neither Meta nor Ctrl+Shift, misspelt ones included, falls back to the real Alt key.
bool CTW2View1::AltHeld(Qt::KeyboardModifiers keys) const {
    // Window managers often take Alt with a drag for themselves: the key that stands for it can be set.
    const CString key = GetProfileString("Screen Options", "Alt Modifier", "Alt");
    if (EqualsNoCase(key.str(), "Meta")) return keys & Qt::MetaModifier;
    if (EqualsNoCase(key.str(), "Ctrl+Shift"))
        return (keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier);
    return keys & Qt::AltModifier;
}

// ---------------------------------------------------------------------------------------------------------
// Qt's events to the handlers: window points are client points plus the page's positive scroll offsets.

void CTW2View1::mousePressEvent(QMouseEvent* event) {
    const CPoint p(event->pos().x(), event->pos().y());
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->modifiers(), p);
    if (event->button() == Qt::RightButton) OnRButtonDown(event->modifiers(), p);
    CScrollView::mousePressEvent(event);
}

// Qt delivers this event in place of the second press, so without the forwarded press the tools
// would get a release that no press came before.
void CTW2View1::mouseDoubleClickEvent(QMouseEvent* event) {
    const CPoint p(event->pos().x(), event->pos().y());
    if (event->button() == Qt::LeftButton) {
        // The press of the second click goes to the tools as a press too; the double click follows it.
        OnLButtonDown(event->modifiers(), p);
        OnLButtonDblClk(event->modifiers(), p);
    }
}

void CTW2View1::mouseMoveEvent(QMouseEvent* event) {
    // Kept in client points, without the scroll offsets, unlike the points the tool handlers get.
    m_lastMouse = CPoint(event->pos().x(), event->pos().y());
    OnMouseMove(event->buttons(), event->modifiers(), m_lastMouse);
    CScrollView::mouseMoveEvent(event);
}

void CTW2View1::mouseReleaseEvent(QMouseEvent* event) {
    const CPoint p(event->pos().x(), event->pos().y());
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->modifiers(), p);
    if (event->button() == Qt::RightButton) OnRButtonUp(event->modifiers(), p);
    CScrollView::mouseReleaseEvent(event);
}

void CTW2View1::wheelEvent(QWheelEvent* event) {
    const QPointF at = event->position();
    // Qt gives the vertical delta in eighths of a degree, 120 for a usual notch; OnMouseWheel
    // gathers smaller amounts until they make a whole step. The position is cut to whole pixels.
    OnMouseWheel(event->modifiers(), event->angleDelta().y(), CPoint(int(at.x()), int(at.y())));
    event->accept();
}

// ---------------------------------------------------------------------------------------------------------
// Left button

CPoint CTW2View1::ApplyAngleLock(int x, int y, Qt::KeyboardModifiers keys) {
    // Snaps a window point to the horizontal or vertical through the last point placed, for the
    // tools that draw in segments. With the last point at (100, 100) and the cursor at (130, 110),
    // the x distance 30 beats the y distance 10, so the result is (130, 100). Press, move and
    // release all pass through here, so the preview and the placed point agree.
    CTW2Doc1* doc = GetDocument();
    if (!doc || !OneOf(doc->GetCurrentTool(), {18, 21, 22, 30, 43, 45, 46})) return CPoint(x, y);
    const bool alt = AltHeld(keys);
    // Alt reverses the setting: with the lock on it frees the point, with the lock off it locks
    // it.
    if (!((m_settings.angleLock && !alt) || (!m_settings.angleLock && alt))) return CPoint(x, y);
    CVector3 reference;
    // The points of a list in progress take precedence over the clicks gathered so far. A list
    // that exists but is still empty means there is nothing to lock to, even when the click list
    // has entries.
    if (auto* last = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast())) {
        if (last->GetPointCount() == 0) return CPoint(x, y);
        reference = last->GetPoint(last->GetPointCount() - 1);
    } else if (!m_mouse.clickList.empty()) {
        reference = m_mouse.clickList.back();
    } else {
        return CPoint(x, y);
    }
    const CPoint r = PageToWindow(reference);
    // The smaller distance is dropped, and a tie goes to the horizontal.
    if (std::abs(x - r.x) < std::abs(y - r.y)) return CPoint(r.x, y);
    return CPoint(x, r.y);
}

// Adds the scroll offsets, applies the angle lock and chooses the handler: the navigation tools 0,
// 4, 13 and 14 go to the simple one, tool 12 to both, the others to ToolButtonDown. The checks for
// a document and a shown page are made here because ToolButtonDown uses the document without
// testing it.
void CTW2View1::OnLButtonDown(Qt::KeyboardModifiers keys, CPoint point) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    const CPoint off = PositiveOffsets();
    const CPoint p = ApplyAngleLock(point.x + off.x, point.y + off.y, keys);
    const int tool = doc->GetCurrentTool();
    if (OneOf(tool, {0, 4, 13, 14})) {
        ToolButtonDownSimple(keys, p.x, p.y);
    } else if (tool == 12) {
        ToolButtonDownSimple(keys, p.x, p.y);
        ToolButtonDown(keys, p.x, p.y);
    } else {
        ToolButtonDown(keys, p.x, p.y);
    }
}

void CTW2View1::ToolButtonDownSimple(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const bool shift = keys & Qt::ShiftModifier, alt = AltHeld(keys);
    m_mouse.down = m_mouse.last = CPoint(x, y);
    // The offsets of the press are kept because the page scrolls during a pan. PanTo needs them to
    // turn the press back into the client point it was.
    m_mouse.downOffsets = PositiveOffsets();
    m_mouse.downPage = WindowToPage(x, y);
    if (doc->GetCurrentTool() == 4) doc->ApplyToolCursor(204);
    if (!doc->IsCurrentPageShown()) return;
    IDocumentHost* host = GetDocumentHost();
    if (doc->GetCurrentTool() == 36) {
        if (host) host->ShowBar(DocBar::MagnifierBar, true);
        UpdateMagnifier(x, y);
        // Alt with Shift is tested before Shift alone, or the plain Shift branch would take both.
        // The pair shows the image pixel and the page point in a message box; Shift alone puts the
        // pixel in the status bar.
        m_magnifierCentre = CPoint(x, y);
    } else if (alt && shift) {
        const CPoint ip = WindowToImage(CPoint(x, y));
        const CVector3 pp = WindowToPage(x, y);
        CUiService::Instance().MessageBox(CString(FormatC("%d, %d, %0.2lf, %0.2lf", ip.x, ip.y, pp.x, pp.y)),
                                          MB_OK);
    } else if (shift) {
        const CPoint ip = WindowToImage(CPoint(x, y));
        if (host) host->SetStatusText(CString(FormatC("%d, %d", ip.x, ip.y)), 1, 0);
    }
    m_pTracker->WindowProc(CTrackRect::LButtonDown, x, y);
}

// Records the press and hands it to the current tool's branch. Tools that need several clicks
// collect them as page points in m_mouse.clickList, which therefore has to be empty when a new
// figure starts.
void CTW2View1::ToolButtonDown(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    m_mouse.down = m_mouse.last = CPoint(x, y);
    m_mouse.downPage = WindowToPage(x, y);
    const int tool = doc->GetCurrentTool();
    IDocumentHost* host = GetDocumentHost();
    if (IsPolylineTool(tool)) {
        // The vertex itself is placed on release; the magnified square around the press shows where.
        if (m_settings.magnifierEnabled) {
            UpdateMagnifier(x, y);
            // This flag ties three steps together: it makes DrawPressMagnifier paint the square,
            // makes the release repaint to remove it, and is cleared there. Tool 46 never sets it.
            m_mouse.pressMagnifier = tool != 46 && PressMagnifies();
            if (m_mouse.pressMagnifier) update();
        }
        return;
    }
    if (tool == 36) {
        // With its bar closed the tool has nothing to show its result in, so the press goes back
        // to tool 0.
        if (host && !host->IsBarVisible(DocBar::MagnifierBar) && doc->GetCurrentTool() == 36)
            doc->SetCurrentTool(0);
        return;
    }
    if (OneOf(tool, {38, 39, 40})) {
        auto* sketch = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
        // FinishPendingEntity is followed by a new pending entity in the release, so a sketch is
        // normally waiting here. This covers the first stroke, when nothing is pending yet.
        if (!sketch) {
            StartPendingEntity();
            sketch = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
        }
        // The straight highlight's second click ends the line its first click started: the press adds
        // nothing, the release gives the end.
        if (sketch && tool == 40 && sketch->GetPointCount() == 1) {
            // The press is moved back to the line's first point, so that the release measures its
            // drag, and Alt its straightening, from the start of the line and not from the second
            // click.
            m_mouse.down = PageToWindow(sketch->GetPoint(0));
            m_mouse.downPage = sketch->GetPoint(0);
            m_mouse.straightSecondClick = true;
            return;
        }
        if (sketch) sketch->AddPoint(m_mouse.downPage);
        return;
    }
    if (tool == 20) {
        CPageViewData* data = CurrentData();
        // A move already under way keeps its starting point; a second press must not reset it.
        if (!data || m_mouse.moving) return;
        // The entity under the press joins the selection; the drag then moves the whole selection.
        CEntity* hit = data->HitTestEntities(CPoint(x, y), this, false, false, true, true, true);
        m_mouse.moveHit = hit != nullptr;
        CPageNode* page = doc->GetCurrentPage();
        if (hit && page && hit->GetLayer() == page->GetPrinterExtentsLayer() && host)
            host->SetStatusText(
                "Click-Drag to MOVE both, Ctrl+Click-Drag  to MOVE ONLY Printer Extents, "
                "Shift+Click-Drag  to MOVE ONLY Clip Frame",
                0, 256);
        // What starts the move is a selection that is not empty after the hit test, not the hit
        // itself. The hit is remembered apart in moveHit, because the release treats a print area
        // that was grabbed directly in its own way.
        m_mouse.moving = data->GetSelectionCount() > 0;
        // Two starting points are needed: movedFrom stays put and gives the release the total for
        // undo, while movePrevious advances with the cursor and gives each move its own small
        // step.
        m_mouse.movedFrom = m_mouse.downPage;
        m_mouse.movePrevious = m_mouse.downPage;
        return;
    }
    if (tool == 16) {
        // The selection rectangle starts at the press, in the object selection colour.
        m_mouse.bandFrom = m_mouse.bandTo = CPoint(x, y);
        DrawHotspotRect(x, y, x, y, false, int(m_settings.selectionColor), 0, false);
        m_mouse.selecting = true;
        return;
    }
    if (tool == 35) {
        CPageNode* page = doc->GetCurrentPage();
        CPageViewData* data = CurrentData();
        if (keys & Qt::ShiftModifier) {
            const CPoint ip = WindowToImage(CPoint(x, y));
            if (host) host->SetStatusText(CString(FormatC("%d, %d", ip.x, ip.y)), 1, 0);
        }
        if (CLayer* extents = page ? page->GetPrinterExtentsLayer() : nullptr) extents->SetVisible(true);
        // The first press picks a corner and leaves one entry in the click list; the next press
        // finds that entry and takes the other branch, which ends the drag. Alt goes straight to
        // that branch.
        if (m_mouse.clickList.empty() && !AltHeld(keys) && page && data) {
            CEntity* area = page->GetPrintAreaEntity();
            if (!area) {
                // A page without a print area gets one made now, and it has to be fetched again
                // afterwards. If it is still not there, or has fewer than four points, the press
                // is dropped before anything is added to the click list.
                data->UpdatePrintArea(false);
                area = page->GetPrintAreaEntity();
            }
            auto* rect = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock)) : nullptr;
            if (!rect || rect->GetPointCount() < 4) return;
            m_mouse.clickList.push_back(m_mouse.downPage);
            // The picked corner is the one nearest the press; the print scale follows its x distance
            // from the opposite corner.
            int best = 0;
            for (int k = 1; k < 4; ++k)
                if (Distance2D(rect->GetPoint(k), m_mouse.downPage) <
                    Distance2D(rect->GetPoint(best), m_mouse.downPage))
                    best = k;
            m_mouse.printCorner = best;
            // Corners are numbered around the rectangle, so the opposite one is two further on
            // modulo 4: corner 3 gives (3 + 2) % 4 = 1.
            m_mouse.handleDistance = std::abs(rect->GetPoint(best).x - rect->GetPoint((best + 2) % 4).x);
            // The scale and distance of the pick stay fixed for the whole drag, and each move is
            // computed from them, so rounding does not build up from one move to the next.
            m_mouse.printScaleAtPick = data->GetPrintScale();
        } else {
            // Clearing the corner together with the click list stops ToolMouseMove from resizing
            // the area, and the print area is then updated from the rectangle's final state.
            m_mouse.clickList.clear();
            m_mouse.printCorner = -1;
            if (data) data->UpdatePrintArea(true);
            update();
        }
        return;
    }
    if (tool == 10 || tool == 23) {
        PlaceRectangle(keys, x, y);
        return;
    }
    if (tool == 11 || tool == 26 || tool == 27) {
        PlaceArc(keys);
        return;
    }
    if (tool == 42) {
        PlaceArrow();
        return;
    }
    if (tool == 44) {
        PlaceSeal();
        return;
    }
    if (tool == 29) {
        HandleButtonDown(keys);
        return;
    }
    if (tool == 15) {
        PlaceThreePointArc(x, y);
        return;
    }
    if (tool == 17) {
        PlaceEllipse(keys, x, y);
        return;
    }
    if (tool == 21) {
        PlacePolygon(keys, x, y);
        return;
    }
    if (tool == 33) {
        PlaceImageOverlay(keys, x, y);
        return;
    }
    if (tool == 32) {
        // The picked point goes to the current dialog as both image pixel and readout value.
        // Without a dialog the press does nothing.
        if (CExternalCoordinatesDlg* dialog = CExternalCoordinatesDlg::Current()) {
            const CPoint ip = WindowToImage(CPoint(x, y));
            dialog->Pick(ip, ReadoutPoint(WindowToPage(x, y), ip));
        }
        return;
    }
    if (PlaceToolButtonDown(keys, x, y)) return;
}

// Mirrors OnLButtonDown, with the same offsets and angle lock. For tool 12 a hotspot under the
// cursor takes the click: the simple handler runs it and ToolButtonUp, which would place a point
// zoom marker, is skipped.
void CTW2View1::OnLButtonUp(Qt::KeyboardModifiers keys, CPoint point) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    const CPoint off = PositiveOffsets();
    const CPoint p = ApplyAngleLock(point.x + off.x, point.y + off.y, keys);
    const int tool = doc->GetCurrentTool();
    if (OneOf(tool, {0, 4, 13, 14})) {
        ToolButtonUpSimple(keys, p.x, p.y);
    } else if (tool == 12) {
        ToolButtonUpSimple(keys, p.x, p.y);
        if (!m_mouse.hotspotUnderCursor) ToolButtonUp(keys, p.x, p.y);
    } else {
        ToolButtonUp(keys, p.x, p.y);
    }
}

void CTW2View1::ToolButtonUpSimple(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    m_mouse.second = CPoint(x, y);
    m_mouse.upPage = WindowToPage(x, y);
    // A shift of 2 pixels on either axis makes a drag, so (1, 1) is still a click. Tool 14 has no
    // drag: wherever its button goes up, the release counts as a click.
    m_mouse.dragged = tool != 14 && (std::abs(x - m_mouse.down.x) >= 2 || std::abs(y - m_mouse.down.y) >= 2);
    CPageViewData* data = CurrentData();
    // The click picks an entity before the tool's own action; Shift adds to the selection. Tool 4
    // is left out because its button pans.
    if (!m_mouse.dragged && data && tool != 4) {
        const bool extend = keys & Qt::ShiftModifier;
        if (data->HitTestEntities(CPoint(x, y), this, false, true, extend, true, extend)) UpdateInfoWindow();
    }
    if (tool == 4) {
        m_pTracker->WindowProc(CTrackRect::LButtonUp, x, y);
        doc->ApplyToolCursor(200);
        return;
    }
    if (!doc->IsCurrentPageShown()) return;
    // Asked before the tracker gets the release, so that the answer tells whether a zoom rectangle
    // was up during the drag.
    const bool zoomRect = m_pTracker->IsShown();
    m_pTracker->WindowProc(CTrackRect::LButtonUp, x, y);
    // The tracker has dealt with the rectangle by now, so the visible area is worked out again
    // before this view and the others are brought up to date.
    if (m_mouse.dragged && zoomRect) {
        UpdateVisibleArea();
        if (OneOf(tool, {0, 12, 13, 14})) {
            OnUpdate(nullptr, 0);
            doc->UpdateAllViews(nullptr, 0);
        }
        return;
    }
    // A drag that drew no rectangle ends here and does not act as a click.
    if (m_mouse.dragged) return;
    if (tool == 13 || tool == 14) {
        // The click becomes the middle of the window, then the zoom steps by the keys held.
        const MapState st = GetMapState();
        // Half the canvas is taken from the click to make it the middle. With a canvas 800 wide
        // and a page 2000 wide, a click at x = 900 scrolls to 500, and no click can scroll past
        // 1200. The inner max keeps the upper bound at 0 or more when the page is narrower than
        // the canvas, since std::clamp needs ordered bounds.
        const int nx = std::clamp(x - m_nCanvasWidth / 2, 0, std::max(0, st.scale.x_ss - m_nCanvasWidth));
        const int ny = std::clamp(y - m_nCanvasHeight / 2, 0, std::max(0, st.scale.y_ss - m_nCanvasHeight));
        if (st.scale.x_ss > m_nCanvasWidth || st.scale.y_ss > m_nCanvasHeight)
            ScrollToPositionAndRepaint(CPoint(nx, ny));
        // The tool's prompt promises a factor of two for a plain click (an octave of the ladder); Shift
        // keeps the fine 1% step.
        const bool ctrl = (keys & Qt::ControlModifier) || tool == 14, shift = keys & Qt::ShiftModifier;
        if (shift)
            OnCmdMsg(ctrl ? 33797 : 33796, nullptr);
        else
            ZoomBy(ctrl ? CZoom::kLadderRows : -CZoom::kLadderRows);
        SyncScrollBars();
        return;
    }
    if (m_mouse.hotspotUnderCursor && data) {
        // The hotspot's action runs through the document, which asks before it starts anything named
        // by the document.
        data->HitTestHotspots(CPoint(x, y), this, true);
    }
}

// Completes what ToolButtonDown began. Branches that have fully used the click return; those that
// fall through reach the selection of an editable entity at the end, which acts on plain clicks.
void CTW2View1::ToolButtonUp(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    m_mouse.second = CPoint(x, y);
    m_mouse.upPage = WindowToPage(x, y);
    m_mouse.dragged = std::abs(x - m_mouse.down.x) >= 2 || std::abs(y - m_mouse.down.y) >= 2;
    CPageNode* page = doc->GetCurrentPage();
    CPendingEntities& pending = doc->GetInProgressEntities();

    if (IsPolylineTool(tool)) {
        // Set by OnLButtonDblClk, which has already finished the figure. Without this the release
        // would place the first vertex of the next one. It is cleared at once, so it swallows a
        // single release.
        if (m_mouse.ignoreNextRelease) {
            m_mouse.ignoreNextRelease = false;
            // The double click's own press showed the magnified square: it goes with this release.
            if (m_mouse.pressMagnifier) update();
            m_mouse.pressMagnifier = false;
            return;
        }
        // The vertex is the page point of the image pixel under the press, or, with the magnified square
        // shown, of the finer pixel the release points at in it.
        CPoint pixel = WindowToImage(m_mouse.down);
        if (m_settings.magnifierEnabled) {
            const int size = m_settings.magnifierWindowSize;
            // Called without a device context here, for the image pixel it returns;
            // DrawPressMagnifier passes one to paint the same square. Both take the press as the
            // centre, so the release is read against the square the user saw.
            pixel = DrawMagnifiedImage(m_mouse.down.x, m_mouse.down.y, -1, -1, x, y, size, size,
                                       m_settings.magnification, false, nullptr, false);
            if (m_mouse.pressMagnifier) update();
            m_mouse.pressMagnifier = false;
            if (pixel.x < 0 || pixel.y < 0) return;  // released outside the square
        }
        const CVector3 vertex = ImageToPage(pixel.x, pixel.y, true);
        if (!pending.GetLast()) StartPendingEntity(tool);
        m_mouse.readoutActive = true;
        auto* list = dynamic_cast<CPointListBlock*>(pending.GetLast());
        if (!list) return;
        // A vertex less than 4 window pixels from the last one, counted as x distance plus y
        // distance, is dropped: 2 and 1 make 3 and are ignored, 2 and 2 make 4 and are kept. This
        // stops repeated clicks on one spot from adding segments of no length.
        if (list->GetPointCount() > 0) {
            const CPoint lastWindow = PageToWindow(list->GetPoint(list->GetPointCount() - 1));
            const CPoint here = PageToWindow(vertex);
            if (std::abs(here.x - lastWindow.x) + std::abs(here.y - lastWindow.y) < 4) return;
        }
        // The count is taken before the new vertex is added, so this marks the first vertex just
        // as the second arrives.
        if (list->GetPointCount() == 1) {
            const CPoint first = PageToWindow(list->GetPoint(0));
            DrawHandle(first.x, first.y, 0xFFFFFF, 0, 4, 3, false, 0, true);
        }
        list->AddPoint(vertex);
        // The page's scale is stored with the pending entity at each vertex; without a page it is
        // 1.
        pending.SetLastScale(page ? page->GetScale() : 1.0);
        update();
        UpdateInfoWindow();
        if (tool == 18) {
            // Two points make the calibration line complete. It is finished and a new pending
            // entity started before the calibration runs, so the tool is ready for another line
            // while the dialog uses this one.
            if (list->GetPointCount() >= 2) {
                FinishPendingEntity();
                StartPendingEntity(tool);
                CalibrateFromLine(nullptr);  // an open calibration dialog takes the new line
            }
        } else {
            EraseReadout();
        }
        m_mouse.down = CPoint(x, y);
        m_mouse.downPage = vertex;
    } else if (OneOf(tool, {38, 39, 40})) {
        auto* sketch = dynamic_cast<CPointListBlock*>(pending.GetLast());
        if (!sketch) {
            StartPendingEntity(tool);
            sketch = dynamic_cast<CPointListBlock*>(pending.GetLast());
        }
        // A click (no drag) of the straight highlight only starts it; the next click ends it.
        if (sketch && tool == 40 && !m_mouse.straightSecondClick && sketch->GetPointCount() == 1 &&
            !m_mouse.dragged) {
            update();
            return;
        }
        // Cleared before the line is finished, so that the next line again needs a first click of
        // its own.
        m_mouse.straightSecondClick = false;
        if (sketch && tool == 40) {
            CVector3 end = m_mouse.upPage;
            // ApplyAngleLock does not cover this tool, so Alt straightens the line here, in page
            // units: the smaller of the two movements is dropped and a tie keeps the line
            // horizontal.
            if (AltHeld(keys)) {
                if (std::abs(end.x - m_mouse.downPage.x) < std::abs(end.y - m_mouse.downPage.y))
                    end.x = m_mouse.downPage.x;
                else
                    end.y = m_mouse.downPage.y;
            }
            sketch->AddPoint(end);
        }
        // A click without movement leaves a single point. Repeating it gives the sketch the two
        // points of a line, though one of no length.
        if (sketch && tool == 39 && sketch->GetPointCount() < 2) sketch->AddPoint(sketch->GetPoint(0));
        FinishPendingEntity();
        // A new pending entity of the same tool is started at once, so strokes can follow each
        // other without choosing the tool again.
        StartPendingEntity(tool);
    } else if (tool == 20 && m_mouse.moving) {
        m_mouse.moving = false;
        CPageViewData* data = CurrentData();
        // The total from press to release, independent of how many small steps the moves made.
        const CVector3 v =
            m_mouse.upPage.Subtract(m_mouse.movedFrom.x, m_mouse.movedFrom.y, m_mouse.movedFrom.z);
        // A print area moved by itself stays on the page, and its banner goes with it.
        if (data && m_mouse.moveHit && data->GetSelectionCount() == 1 && page &&
            data->selection.front()->GetLayer() == page->GetPrinterExtentsLayer()) {
            data->FitPrintAreaToPage(false);
            data->LayOutBanner();
        }
        // The entities moved with the mouse already; the move is one undo step.
        if (data && (v.x != 0 || v.y != 0)) doc->GetUndoList().RecordMoveSelection(v, TRUE);
        m_mouse.moveHit = false;
        update();
        return;
    } else if (tool == 16 && m_mouse.selecting) {
        m_mouse.selecting = false;
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y, false,
                        int(m_settings.selectionColor), 0, false);
        CPageViewData* data = CurrentData();
        // Alt or Shift keeps the present selection and adds to it; Ctrl keeps it too, but takes
        // the picked entities out. With none of them held the old selection is cleared first.
        const bool extend = AltHeld(keys) || (keys & Qt::ShiftModifier);
        const bool deselect = keys & Qt::ControlModifier;
        if (data) {
            // Counted before the clearing, so the comparison below sees the change as a whole. A
            // click that replaces one entity by another leaves the count equal.
            const int before = data->GetSelectionCount();
            if (!extend && !deselect) data->ClearSelection();
            if (m_mouse.dragged)
                data->SelectEntitiesInRect(CRect(std::min(m_mouse.down.x, x), std::min(m_mouse.down.y, y),
                                                 std::max(m_mouse.down.x, x), std::max(m_mouse.down.y, y)),
                                           this, deselect);
            else
                data->HitTestEntities(CPoint(x, y), this, deselect, false, true, true, true);
            // The selection shows with the next paint; the marks of the picking go.
            ClearOverlay();
            if (data->GetSelectionCount() != before || m_mouse.dragged) UpdateInfoWindow();
            // A click that clears and picks anew must not leave the old count in the status bar.
            if (CTW2Doc1* doc = GetDocument()) doc->ShowSelectionCount();
        }
        update();
        return;
    } else if ((tool == 10 || tool == 23) && m_mouse.clickList.size() == 1 && m_mouse.dragged) {
        // A press, drag and release draws the rectangle as two clicks would: the release is its corner.
        m_mouse.downPage = m_mouse.upPage;
        PlaceRectangle(keys, x, y);
        return;
    } else if (tool == 28) {
        doc->ShowToolbarsForTool(0);
    } else if (tool == 25) {
        PlaceSymbol(m_mouse.upPage.x, m_mouse.upPage.y, m_mouse.upPage.z, keys);
        UpdateInfoWindow();
    } else if ((tool == 35 && m_mouse.clickList.empty()) || tool == 37) {
        if (CPageViewData* data = CurrentData()) data->UpdatePrintArea(true);
        update();
    } else if (tool == 12 && !m_mouse.dragged) {
        PlacePointZoomMarker(x, y);
    } else if (tool == 29) {
        HandleButtonUp();
    } else if (tool == 19 && !m_mouse.dragged) {
        // The entity under the release gets its editor; a release on the bare page may end the tool.
        if (!EditEntityAtPoint(CPoint(x, y)) && m_settings.escToNavTool) OnCmdMsg(32811, nullptr);
        return;
    }

    // A click on an editable entity selects it while a navigation tool waits under Ctrl.
    const int saved = doc->GetViewSavedTool();
    const bool ctrl = keys & Qt::ControlModifier;
    if (!m_mouse.dragged && (OneOf(saved, {0, 4, 12, 13, 14, 19, 20, 29, 32, 36}) || ctrl)) {
        CPageViewData* data = CurrentData();
        CEntity* entity = nullptr;
        int part = 0;
        if (data && data->HitTestEditableEntities(this, CPoint(x, y), entity, part) && entity) {
            const bool extend = keys & Qt::ShiftModifier;
            // Shift adds the entity to the selection; otherwise it replaces it. The test that
            // follows keeps an entity already selected from being entered twice.
            if (!extend) data->ClearSelection();
            if (!data->IsSelected(entity)) data->AddToSelection(entity);
            if (CTW2Doc1* doc = GetDocument()) doc->ShowSelectionCount();
            UpdateInfoWindow();
        }
    }
}

void CTW2View1::OnLButtonDblClk(Qt::KeyboardModifiers, CPoint point) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    const int tool = doc->GetCurrentTool();
    // Tool 18 is missing on purpose of its two-point rule: it has already finished its line by the
    // time a double click could end it.
    if (!OneOf(tool, {22, 30, 43, 45, 46})) return;
    CPendingEntities& pending = doc->GetInProgressEntities();
    auto* list = dynamic_cast<CPointListBlock*>(pending.GetLast());
    // The last segment of tool 46 is levelled: the last point takes the y of the one before it, so
    // (1, 5) followed by (4, 7) becomes (1, 5) and (4, 5). A single point has nothing to be
    // levelled with and stays.
    if (tool == 46 && list && list->GetPointCount() > 1) {
        CVector3 last = list->GetPoint(list->GetPointCount() - 1);
        last.y = list->GetPoint(list->GetPointCount() - 2).y;
        list->SetPoint(list->GetPointCount() - 1, last.x, last.y, last.z);
    }
    (void)point;
    EraseReadout();
    // The first click of the pair has placed the last vertex already, so the figure is finished as
    // it stands and an empty one is started for the next click.
    FinishPendingEntity();
    StartPendingEntity(tool);
    // The release that ends the double click adds nothing, for the callout as for the others.
    m_mouse.ignoreNextRelease = true;
    // Moves show no measurement until the next vertex turns the readout on again.
    m_mouse.readoutActive = false;
}

// Takes the rubber rectangle away by drawing it once more with the corners and colour of its last
// drawing. It does nothing when none is up, so callers need not ask first.
void CTW2View1::EraseShapeBand() {
    if (!m_mouse.shaping) return;
    DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y, false,
                    m_mouse.bandColour, 0, false);
    m_mouse.shaping = false;
}

// Runs once per click, and once more from ToolButtonUp when the rectangle was dragged. The first
// call stores a corner and puts up the rubber rectangle; the second works out the window rectangle
// and builds the entity. Without a layer to draw on the click is not even stored.
void CTW2View1::PlaceRectangle(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return;
    if (tool == 10) LoadHotspotColor();
    const int pen = tool == 10 ? m_nToolPenColor : int(m_settings.measureColor);
    const bool shift = keys & Qt::ShiftModifier;
    m_mouse.clickList.push_back(m_mouse.downPage);
    if (m_mouse.clickList.size() == 1) {
        EraseShapeBand();
        m_mouse.bandFrom = m_mouse.bandTo = CPoint(x, y);
        m_mouse.bandColour = pen;
        DrawHotspotRect(x, y, x, y, false, pen, 0, false);
        m_mouse.shaping = true;
        // Alt repeats the last rectangle at once, centred on the click.
        if (!AltHeld(keys)) return;
        // The same point is entered twice, so the two corners coincide, nothing counts as dragged,
        // and the branch that reuses the last size is taken unless a fixed size applies.
        m_mouse.clickList.push_back(m_mouse.downPage);
    }
    EraseShapeBand();
    // The clicks were stored as page points, so scrolling between them does no harm: both are
    // turned into window points with the offsets of now.
    const CPoint a = PageToWindow(m_mouse.clickList[0]), b = PageToWindow(m_mouse.clickList[1]);
    m_mouse.clickList.clear();
    const bool dragged = std::abs(a.x - b.x) >= 2 || std::abs(a.y - b.y) >= 2;
    bool fixedX = false, fixedY = false;
    int fw = 0, fh = 0;
    if (tool == 10) {
        const double vx = ProfileDouble("Hotspot Options", "Rect X Value", "0.0");
        const double vy = ProfileDouble("Hotspot Options", "Rect Y Value", "0.0");
        fixedX = IsYes(GetProfileString("Hotspot Options", "Rect X Fixed", "NO")) && vx != 0;
        fixedY = IsYes(GetProfileString("Hotspot Options", "Rect Y Fixed", "NO")) && vy != 0;
        // The sizes are page lengths. Converting the origin and the point at that distance and
        // taking the difference gives them in window pixels, and the absolute value makes the
        // direction of either axis irrelevant.
        const CPoint origin = PageToWindow(CVector3(0, 0, 0)), size = PageToWindow(CVector3(vx, -vy, 0));
        fw = std::abs(size.x - origin.x), fh = std::abs(size.y - origin.y);
    }
    CRect r;
    // Fixed sizes come before what was drawn, and the last size is used when neither applies. A
    // rectangle of fixed width and height ignores where the second click fell.
    if (fixedX && fixedY) {
        r = CRect(a.x, a.y - fh, a.x + fw, a.y);  // lower-left corner at the first click
    } else if (fixedX) {
        r = CRect(a.x, a.y, a.x + fw, a.y + std::abs(b.y - a.y));
    } else if (fixedY) {
        r = CRect(a.x, a.y - fh, a.x + std::abs(b.x - a.x), a.y);
    } else if (dragged) {
        CPoint c = b;
        if (shift) {
            // The square takes the shorter side and keeps the direction of the second corner: 40
            // across and 25 down give 25 by 25, to the lower right of the first click.
            const int side = std::min(std::abs(b.x - a.x), std::abs(b.y - a.y));
            c = CPoint(a.x + (b.x >= a.x ? side : -side), a.y + (b.y >= a.y ? side : -side));
        }
        r = CRect(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
    } else {
        // Half of the last rectangle's size on each side of the click. The halves are whole
        // pixels, so a width of 101 gives 50 on either side and a rectangle 100 wide.
        const int hw = (m_mouse.shape.right - m_mouse.shape.left) / 2;
        const int hh = (m_mouse.shape.bottom - m_mouse.shape.top) / 2;
        r = CRect(a.x - hw, a.y - hh, a.x + hw, a.y + hh);
    }
    // Kept as the size that the next click with Alt, or a second click on the same spot, will
    // repeat.
    m_mouse.shape = r;
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(tool == 10 ? kRectangularHotspot : kRectangle, layer);
    auto* list = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
    BuildRectFromWindow(*list, r.left, r.top, r.right, r.bottom,
                        [this](int wx, int wy) { return WindowToPage(wx, wy); });
    if (tool == 10) {
        // The whole colour word: the button look (bit 31) and the default colour (bit 29) go with it.
        list->SetStrokeColor(pen);
        list->SetFillColor(pen);
        // Bit 30 of the colour word means see-through: when it is set the rectangle is neither
        // filled nor outlined.
        const bool opaque = !(pen & 0x40000000);
        list->SetFilled(opaque);
        list->SetStroked(opaque);
        entity->NewBlock(kActionBlock);
    } else {
        ApplyLayerAttributes(list);
    }
    doc->EndUndoGroup();
    doc->MarkModified(true);
    update();
    if (tool == 23) {
        UpdateInfoWindow();
    } else if (IsYes(GetProfileString("Hotspot", "Auto Define Action", "YES"))) {
        // Set before the command is sent, so that it already names the new hotspot while the
        // command runs. The undo group is closed by then and the entity has its empty action
        // block.
        m_pNewHotspot = entity;
        OnCmdMsg(33951, nullptr);
    }
}

// The first click is the centre, the second the begin of the arc. Tool 26 needs a third for the
// end; tools 11 and 27 stop at two and make a full circle. Until the last click a pending arc
// serves as the preview that ToolMouseMove updates.
void CTW2View1::PlaceArc(Qt::KeyboardModifiers keys) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return;
    CPendingEntities& pending = doc->GetInProgressEntities();
    std::vector<CVector3>& clicks = m_mouse.clickList;
    clicks.push_back(m_mouse.downPage);
    if (tool == 11 && clicks.size() == 1) {
        double radius = 0;
        // A known radius supplies the second click itself, that far to the right of the centre:
        // diameter 3 at (2, 2) puts the begin at (3.5, 2), and one click completes the circle. A
        // radius of 0, as with Ctrl before any circle was drawn with a size, leaves the second
        // click to the user.
        if (IsYes(GetProfileString("Hotspot Options", "Diameter Fixed", "NO")))
            radius = ProfileDouble("Hotspot Options", "Diameter Value", "0.0") / 2;
        else if (keys & Qt::ControlModifier)
            radius = m_mouse.lastRoundDiameter / 2;
        if (radius > 0) clicks.push_back(m_mouse.downPage.Add(radius, 0, 0));
    }
    const size_t needed = tool == 26 ? 3 : 2;
    if (clicks.size() < needed) {
        // The arc in progress follows the cursor from here (the press stands in for the points to come).
        if (!pending.GetLast()) StartPendingEntity(tool);
        if (auto* arc = dynamic_cast<CArcBlock*>(pending.GetLast())) {
            // The centre goes into the third point, the begin into the first and the end into the
            // second. With just the centre clicked, all three start on the same spot.
            const CVector3& begin = clicks.size() > 1 ? clicks[1] : m_mouse.downPage;
            arc->SetFirstPoint(begin);
            arc->SetSecondPoint(begin);
            arc->SetThirdPoint(clicks[0]);
        }
        update();
        return;
    }
    const CVector3 centre = clicks[0], begin = clicks[1];
    // An end equal to the begin stands for a full turn.
    CVector3 end = begin;
    if (tool == 26) {
        // The third click gives the direction of the end; its distance is the begin's.
        const double r = Distance2D(begin, centre), d = Distance2D(clicks[2], centre);
        end =
            d > 0 ? centre.Add((clicks[2].x - centre.x) * r / d, (clicks[2].y - centre.y) * r / d, 0) : begin;
    }
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(tool == 11 ? kRoundHotspot : kArc, layer);
    auto* arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
    arc->SetFirstPoint(begin);
    arc->SetSecondPoint(end);
    arc->SetThirdPoint(centre);
    if (tool == 11) {
        LoadHotspotColor();
        const int pen = m_hotspotPen;
        arc->SetStrokeColor(pen);
        arc->SetFillColor(pen);
        const bool opaque = !(pen & 0x40000000);
        arc->SetFilled(opaque);
        arc->SetStroked(opaque);
        entity->NewBlock(kActionBlock);
        // Remembered for the next round hotspot, which repeats it when Ctrl is held.
        m_mouse.lastRoundDiameter = 2 * Distance2D(begin, centre);
    } else {
        ApplyLayerAttributes(arc);
    }
    doc->EndUndoGroup();
    doc->MarkModified(true);
    IDocumentHost* host = GetDocumentHost();
    if (host) host->SetStatusText(FormatArcText(begin, end, centre), 0, 256);
    // The preview is thrown away; the arc on the page is a separate entity built from the clicks.
    // Emptying the click list then lets the next press be a centre again.
    pending.RemoveLast();
    clicks.clear();
    update();
    if (tool != 11) {
        UpdateInfoWindow();
    } else if (IsYes(GetProfileString("Hotspot", "Auto Define Action", "YES"))) {
        m_pNewHotspot = entity;
        OnCmdMsg(33951, nullptr);
    }
}

// Builds an arrow from two blocks: the shaft holds the two points, size and style, and the outline
// is the drawn shape derived from them. The shaft comes first, and SetArrowEnd depends on that
// order to find the outline. Returns null when there is no page or no layer to draw on.
CEntity* CTW2View1::CreateArrowEntity(const CVector3& from, const CVector3& to) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return nullptr;
    doc->BeginUndoGroup();
    CEntity* arrow = doc->NewEntity(kArrow, layer);
    doc->EndUndoGroup();
    auto* shaft = static_cast<CArrowBlock*>(arrow->NewBlock(kArrowBlock));
    shaft->AddPoint(from);
    shaft->AddPoint(to);
    // An image resolution that is zero or negative is replaced by 1, as the size below is divided
    // by it. With scale 10, attribute 30 and resolution 300 the arrow size is 1.
    const double res = page->GetImageResolution() > 0 ? page->GetImageResolution() : 1.0;
    shaft->SetArrowSize(page->GetScale() * layer->GetColorAttribute(26) / res);
    shaft->SetArrowStyle(doc->GetCurrentTool() == 46 ? int(0xC0000001) : layer->GetColorAttribute(24));
    // The shaft draws no line of its own; what shows is the outline block.
    shaft->SetStroked(false);
    auto* outline = static_cast<CPointListBlock*>(arrow->NewBlock(kPointListBlock));
    outline->SetStrokeColor(layer->GetColorAttribute(25));
    outline->SetFillColor(layer->GetColorAttribute(25));
    outline->SetStrokeWidth(-ArrowStyleValue(shaft->GetArrowStyle()));
    outline->SetFilled(ArrowStyleBit30(shaft->GetArrowStyle()));
    BuildArrowOutline(*outline, from, to, shaft->GetArrowStyle(), shaft->GetArrowSize());
    return arrow;
}

// The first click creates the arrow and the second fixes its head, with ToolMouseMove moving the
// head in between through the same SetArrowEnd.
void CTW2View1::PlaceArrow() {
    CTW2Doc1* doc = GetDocument();
    m_mouse.clickList.push_back(m_mouse.downPage);
    if (m_mouse.clickList.size() == 1) {
        // The arrow is on the page from the first click; its head follows the cursor.
        m_mouse.arrow = CreateArrowEntity(m_mouse.downPage, m_mouse.downPage.Add(1e-3, 0, 0));
        doc->MarkModified(true);
        update();
        return;
    }
    if (m_mouse.arrow) SetArrowEnd(m_mouse.arrow, m_mouse.clickList[1]);
    m_mouse.arrow = nullptr;
    m_mouse.clickList.clear();
    update();
    UpdateInfoWindow();
}

void CTW2View1::SetArrowEnd(CEntity* arrow, const CVector3& end) {
    // An undo between the two clicks may have taken the arrow away.
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    // The pointer may refer to an entity that is gone, so it is merely compared with those on the
    // page and not followed until it has been found among them.
    bool onPage = false;
    if (page)
        for (const auto& item : page->GetItems())
            if (auto* layer = dynamic_cast<CLayer*>(item.get()))
                for (const auto& e : layer->GetEntities()) onPage = onPage || e.get() == arrow;
    if (!onPage) {
        m_mouse.arrow = nullptr;
        return;
    }
    auto* shaft = dynamic_cast<CArrowBlock*>(arrow->GetBlock(kArrowBlock));
    // The drawn outline is the point list after the shaft (which counts as a point list too).
    auto* outline = dynamic_cast<CPointListBlock*>(arrow->GetBlock(kPointListBlock, 2));
    // An arrow of several segments keeps the points it has.
    if (!shaft || shaft->GetPointCount() < 2 || IsHighBitSet(shaft->GetArrowStyle())) return;
    const CVector3 from = shaft->GetPoint(0);
    // A head on its own tail has no direction.
    const CVector3 to = Distance2D(from, end) > 0 ? end : from.Add(1e-3, 0, 0);
    shaft->SetPoint(1, to.x, to.y, to.z);
    if (outline) {
        // The outline is built into an emptied list, as when the arrow was created; points of the
        // former head would otherwise stay in it.
        outline->GetPoints().clear();
        BuildArrowOutline(*outline, from, to, shaft->GetArrowStyle(), shaft->GetArrowSize());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Moves

// The cursor's page coordinates, in as many digits as their size needs; x, y with the scroll offsets.
static void ShowCursorCoordinates(CTW2View1& view, const CVector3& pagePoint, int x, int y) {
    const CVector3 shown =
        view.ReadoutPoint(view.AdjustPointForRotation(pagePoint), view.WindowToImage(CPoint(x, y)));
    // The larger of the two coordinates decides the digits for both. The format counts significant
    // digits, so 123.4567 with seven, 1234.5678 with eight and 12345.6789 with nine all keep four
    // decimals.
    const double big = std::max(std::abs(shown.x), std::abs(shown.y));
    const char* format = big < 1000 ? "%0.7lg" : big < 10000 ? "%0.8lg" : "%0.9lg";
    if (IDocumentHost* host = GetDocumentHost()) {
        host->SetStatusText(CString(FormatC(format, shown.x)), 2, 0);
        host->SetStatusText(CString(FormatC(format, shown.y)), 3, 0);
    }
}

// A move also needs the page's image, which a press does not. Both handlers run whatever the tool;
// the first may set the tool back to 0 when the magnifier bar is closed, and the second reads it
// afresh.
void CTW2View1::OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, CPoint point) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !doc->IsCurrentPageShown() || !data || !data->GetImagePointer()) return;
    const CPoint off = PositiveOffsets();
    const CPoint p = ApplyAngleLock(point.x + off.x, point.y + off.y, keys);
    ToolMouseMoveSimple(buttons, keys, p.x, p.y);
    ToolMouseMove(buttons, keys, p.x, p.y);
}

// Scrolls so that the part of the page gripped by the press stays under the cursor. The new offset
// is the press's offset plus its client position less the present one: a press at 300 with offset
// 100 and a cursor now at 250 give 150. Working from the press and not from the last move keeps
// errors from adding up.
void CTW2View1::PanTo(int x, int y, CPoint from, CPoint fromOffsets) {
    const MapState st = GetMapState();
    const CPoint off = PositiveOffsets();
    // x and y carry the offsets of this move; the press carried those of its own time.
    const int cx = x - off.x, cy = y - off.y;
    int nx = off.x, ny = off.y;
    // An axis along which the page fits the canvas keeps its offset.
    if (st.scale.x_ss > st.canvasWidth) nx = std::max(0, fromOffsets.x + from.x - cx);
    if (st.scale.y_ss > st.canvasHeight) ny = std::max(0, fromOffsets.y + from.y - cy);
    // Without a change there is no scrolling and no repaint.
    if (nx == off.x && ny == off.y) return;
    ScrollToPositionAndRepaint(CPoint(nx, ny));
    SyncScrollBars();
}

void CTW2View1::ToolMouseMoveSimple(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    const int tool = doc->GetCurrentTool();
    const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton;

    // Hover: the handles of the editable entity under the cursor show, and go when it leaves every one.
    auto removeHoverHandles = [this] {
        for (const CPoint& w : m_mouse.hoverMarks) {
            // The marks are found by comparison, so this item must equal the one DrawHandle adds
            // for the same point further down. A change of size, style or colour has to be made in
            // both places.
            const COverlayItem mark{
                COverlayItem::kHandle, {w.x, w.y, 0, 0, 4, 101, 1, 0x00FFFF}, nullptr, false};
            m_overlay.erase(std::remove(m_overlay.begin(), m_overlay.end(), mark), m_overlay.end());
        }
        m_mouse.hoverMarks.clear();
        m_mouse.hovered = nullptr;
        update();
    };
    // Noted before the hover is worked out, so that the cursor and prompt are refreshed on a
    // change and not at each move.
    const bool wasHovering = m_mouse.hovered != nullptr;
    m_mouse.underCursor = nullptr;
    if (m_mouse.editedEntity) {
        // The handles of an entity edited in place are its own; the hover leaves them and the click list be.
        m_mouse.hovered = nullptr;
        m_mouse.hoverMarks.clear();
    } else if (CPageViewData* data = CurrentData()) {
        CEntity* entity = nullptr;
        int part = 0;
        const int hit = data->HitTestEditableEntities(this, CPoint(x, y), entity, part);
        m_mouse.underCursor = entity;
        const bool ctrl = keys & Qt::ControlModifier;
        if (hit == 0 || !entity) {
            // With a button down the handles stay, so that a drag starting on one can leave the
            // entity. The click list is emptied as well, because the hover had filled it with the
            // entity's points.
            if (m_mouse.hovered && buttons == Qt::NoButton) {
                removeHoverHandles();
                m_mouse.clickList.clear();
            }
        } else if ((hit == 1 || hit == 3) && entity->GetType() != kSketch && !left &&
                   (ctrl || tool == 0 || tool == 4) &&
                   // Another tool's clicks so far are not taken over by a hover under Ctrl.
                   (m_mouse.hovered || tool == 0 || tool == 4 || m_mouse.clickList.empty())) {
            // An arrow has its drawn outline as the second point list, after the shaft. Entities
            // with one list fall back to that.
            auto* outline = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock, 2));
            if (!outline) outline = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock));
            if (outline && outline->GetPointCount() > 0) {
                if (m_mouse.hovered && m_mouse.hovered != entity) removeHoverHandles();
                std::vector<CVector3> points = outline->GetPoints();
                const int type = entity->GetType();
                // A rectangle's fifth point closes it on its first corner.
                if ((type == kRectangle || type == kRectangularHotspot || type == kImageOverlay) &&
                    points.size() > 4)
                    points.resize(4);
                // The entity's points take the place of clicks, so while a hover lasts the click
                // list is not empty although nothing was clicked.
                m_mouse.clickList = points;
                m_mouse.hoverMarks.clear();
                for (const CVector3& v : points) {
                    const CPoint w = PageToWindow(v);
                    DrawHandle(w.x, w.y, 0, 0, 4, 101, true, 0x00FFFF, false);
                    m_mouse.hoverMarks.push_back(w);
                }
                m_mouse.hovered = entity;
            }
        }
    }
    // The cursor and prompt of the tool are set again when the hover starts or ends; the tool stays.
    if (buttons == Qt::NoButton && !m_mouse.readoutActive && wasHovering != (m_mouse.hovered != nullptr))
        doc->ApplyToolCursor(tool);

    if (tool == 36) {
        IDocumentHost* host = GetDocumentHost();
        if (!left && host && !host->IsBarVisible(DocBar::MagnifierBar)) doc->SetCurrentTool(0);
        if (left) {
            UpdateMagnifier(x, y);
            m_mouse.last = m_magnifierCentre = CPoint(x, y);
        }
        return;
    }
    // Tool 14 is missing because it has no zoom rectangle. In tool 4 the buttons change roles: the
    // left one pans and the right one draws the rectangle.
    if ((left && (tool == 13 || tool == 12 || (tool == 0 && m_settings.oldMouseBehavior))) ||
        (right && tool == 4)) {
        m_pTracker->WindowProc(CTrackRect::MouseMove, x, y);
    }
    if (right && (tool == 0 || tool == 12) && m_mouse.rightHeld) {
        doc->ApplyToolCursor(204);
        // The stored right press holds the offsets of its time within it, so subtracting the
        // client point gives those offsets back.
        PanTo(x, y, m_mouse.rightDownClient,
              CPoint(m_mouse.rightDown.x - m_mouse.rightDownClient.x,
                     m_mouse.rightDown.y - m_mouse.rightDownClient.y));
    } else if (left && tool == 4) {
        doc->ApplyToolCursor(204);
        PanTo(x, y, CPoint(m_mouse.down.x - m_mouse.downOffsets.x, m_mouse.down.y - m_mouse.downOffsets.y),
              m_mouse.downOffsets);
    } else if (tool == 12 && (AltHeld(keys) || (keys & Qt::ShiftModifier))) {
        m_mouse.hotspotUnderCursor = false;
    } else if (tool == 0 || tool == 12) {
        CPageViewData* data = CurrentData();
        // The last argument is false here, which tests for a hotspot; the release passes true to
        // run it.
        m_mouse.hotspotUnderCursor = data && data->HitTestHotspots(CPoint(x, y), this, false);
    }
}

void CTW2View1::ToolMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    m_mouse.currentPage = WindowToPage(x, y);
    if (IsPolylineTool(tool) && m_mouse.readoutActive) MeasurementReadout(buttons, x, y);
    if (tool == 20 && m_mouse.moving && (buttons & Qt::LeftButton)) {
        if (CPageViewData* data = CurrentData()) {
            // The step since the last move, not since the press, because the selection has already
            // followed the cursor that far. The undo record waits for the release.
            const CVector3 d =
                m_mouse.currentPage.Subtract(m_mouse.movePrevious.x, m_mouse.movePrevious.y, 0);
            if (d.x != 0 || d.y != 0) {
                doc->MarkModified(true);
                data->MoveSelection(d.x, d.y, 0);
                m_mouse.movePrevious = m_mouse.currentPage;
                update();
            }
        }
    }
    if (OneOf(tool, {11, 26, 27}) && !m_mouse.clickList.empty()) {
        // The arc in progress: its begin follows the cursor while only the centre is known, then its end.
        if (auto* arc = dynamic_cast<CArcBlock*>(doc->GetInProgressEntities().GetLast())) {
            const CVector3& centre = m_mouse.clickList[0];
            // With just the centre known, begin and end are both the cursor, and the preview is a
            // full circle through it.
            const CVector3 begin = m_mouse.clickList.size() > 1 ? m_mouse.clickList[1] : m_mouse.currentPage;
            arc->SetFirstPoint(begin);
            arc->SetSecondPoint(m_mouse.currentPage);
            arc->SetThirdPoint(centre);
            if (IDocumentHost* host = GetDocumentHost())
                host->SetStatusText(FormatArcText(begin, m_mouse.currentPage, centre), 0, 256);
            update();
        }
    }
    if (tool == 42 && m_mouse.clickList.size() == 1 && m_mouse.arrow) {
        SetArrowEnd(m_mouse.arrow, m_mouse.currentPage);
        update();
    }
    if ((tool == 10 || tool == 23) && m_mouse.shaping) {
        // The rubber rectangle runs from the first corner to the cursor; Shift makes a square.
        CPoint c(x, y);
        if (keys & Qt::ShiftModifier) {
            const int side = std::min(std::abs(x - m_mouse.bandFrom.x), std::abs(y - m_mouse.bandFrom.y));
            c = CPoint(m_mouse.bandFrom.x + (x >= m_mouse.bandFrom.x ? side : -side),
                       m_mouse.bandFrom.y + (y >= m_mouse.bandFrom.y ? side : -side));
        }
        // The old rectangle is removed with its old corner before bandTo changes; the other way
        // round it would stay on the screen.
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y, false,
                        m_mouse.bandColour, 0, false);
        m_mouse.bandTo = c;
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, c.x, c.y, false, m_mouse.bandColour, 0,
                        false);
    }
    if (tool == 16 && m_mouse.selecting && (buttons & Qt::LeftButton)) {
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y, false,
                        int(m_settings.selectionColor), 0, false);
        m_mouse.bandTo = CPoint(x, y);
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, x, y, false, int(m_settings.selectionColor),
                        0, false);
    }
    // The cursor must have left the picked point, so that a mere click does not pull the corner to
    // the cursor.
    if (tool == 35 && !m_mouse.clickList.empty() && m_mouse.printCorner >= 0 &&
        Distance2D(m_mouse.currentPage, m_mouse.clickList.front()) > 0) {
        CPageNode* page = doc->GetCurrentPage();
        CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
        auto* rect = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock)) : nullptr;
        if (rect && rect->GetPointCount() >= 5) {
            MoveRectCorner(*rect, m_mouse.printCorner, x, y,
                           [this](int wx, int wy) { return WindowToPage(wx, wy); });
            // Measured after the corner has moved, along x as the distance at the pick was, so
            // that the two can be compared.
            const double distance = std::abs(rect->GetPoint(m_mouse.printCorner).x -
                                             rect->GetPoint((m_mouse.printCorner + 2) % 4).x);
            double scale = 0;
            // A corner on the opposite corner's x would give an infinite scale: the last one stays.
            if (PrintScaleForDrag(m_mouse.printScaleAtPick, m_mouse.handleDistance, distance,
                                  GetOutputScale(0), scale))
                if (IDocumentHost* host = GetDocumentHost())
                    host->ShowPrintScale(CString(FormatC("%lf", scale)));
            update();
        }
    }
    ShapeToolMouseMove(buttons, keys, x, y);
    if (tool == 29) HandleMouseMove(buttons, keys, x, y);
    if (OneOf(tool, {38, 39}) && (buttons & Qt::LeftButton)) {
        auto* sketch = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
        const int dx = x - m_mouse.last.x, dy = y - m_mouse.last.y;
        // This is compared with a squared distance, so the least value of 8 means about 2.8
        // pixels: a step of 2 and 2 just reaches it.
        const int spacing = std::max(8, m_nScreenSize / 4);
        if (sketch && dx * dx + dy * dy >= spacing) {
            sketch->AddPoint(m_mouse.currentPage);
            // For these tools the last point advances when a point is added and not at each move;
            // otherwise a slow stroke would never reach the spacing and would gain no points.
            m_mouse.last = CPoint(x, y);
            update();
        }
    } else {
        m_mouse.last = CPoint(x, y);
    }
    ShowCursorCoordinates(*this, m_mouse.currentPage, x, y);
    if (IsYes(GetProfileString("Screen Options", "Crosshairs", "NO"))) {
        m_crosshair = CPoint(x, y);
        update();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Right button: panning with the navigate tool, the zoom rectangle with the pan tool

void CTW2View1::OnRButtonDown(Qt::KeyboardModifiers, CPoint point) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    const CPoint off = PositiveOffsets();
    const int tool = doc->GetCurrentTool();
    if (tool == 0) doc->ApplyToolCursor(204);
    if (tool == 4) {
        doc->ApplyToolCursor(4);
        // The tracker knows the left button's messages, so the right button is passed to it under
        // their names.
        m_pTracker->WindowProc(CTrackRect::LButtonDown, point.x + off.x, point.y + off.y);
    }
    // Kept both as a client point and with offsets. The client point is for judging movement, and
    // the difference of the two gives the offsets at the press.
    m_mouse.rightDownClient = point;
    m_mouse.rightDown = CPoint(point.x + off.x, point.y + off.y);
    m_mouse.rightHeld = true;
}

void CTW2View1::OnRButtonUp(Qt::KeyboardModifiers keys, CPoint point) {
    m_mouse.rightUp = point;
    // Judged in client points, because a pan moves the page along with the cursor: a press at 300
    // with offset 100 and a release at 250 with offset 150 are both 400 in window points and would
    // look like no movement.
    const bool moved = std::abs(point.x - m_mouse.rightDownClient.x) > 2 ||
                       std::abs(point.y - m_mouse.rightDownClient.y) > 2;
    // Cleared before the early return, so that a page hidden while the button was down does not
    // leave a pan going.
    m_mouse.rightHeld = false;
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) {
        OnContextMenuRelease(keys, point, moved, false);
        return;
    }
    const int tool = doc->GetCurrentTool();
    if (tool == 0) doc->ApplyToolCursor(0);
    if (tool == 4) {
        const CPoint off = PositiveOffsets();
        m_pTracker->WindowProc(CTrackRect::LButtonUp, point.x + off.x, point.y + off.y);
        UpdateVisibleArea();
        if (moved) {
            OnUpdate(nullptr, 0);
            doc->UpdateAllViews(nullptr, 0);
        }
    }
    OnContextMenuRelease(keys, point, moved, true);
}

// ---------------------------------------------------------------------------------------------------------
// Wheel

void CTW2View1::OnMouseWheel(Qt::KeyboardModifiers keys, int delta, CPoint client) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    // Alt reverses the setting: it scrolls where the wheel would zoom and zooms where it would
    // scroll.
    const bool zoom = m_settings.mouseWheelZoom != AltHeld(keys);
    // Fine wheels and touch pads send small amounts, which add up here: three of 50 make 150, one
    // step with 30 left over. Division truncates towards zero, so -130 gives -1 step and leaves
    // -10.
    m_mouse.wheelRemainder += delta;
    const int steps = m_mouse.wheelRemainder / 120;
    m_mouse.wheelRemainder -= steps * 120;
    if (steps == 0) return;
    setFocus();
    if (!zoom) {
        const CPoint off = PositiveOffsets();
        // A step is 48 pixels, and turning the wheel away from the user moves towards the top.
        ScrollToPositionAndRepaint(CPoint(off.x, std::max(0, off.y - steps * 48)));
        SyncScrollBars();
        return;
    }
    CZoom* z = GetNavigationZoom(doc);
    CPageViewData* data = CurrentData();
    if (!z || !data) return;
    const CPoint off = PositiveOffsets();
    for (int i = 0; i < std::abs(steps); ++i) {
        // The pixel under the cursor is found again for each step, because the zoom and the
        // offsets have changed since the last.
        const CPoint pixel = WindowToImage(
            CPoint(client.x + std::max(0, GetMapState().x_off), client.y + std::max(0, GetMapState().y_off)));
        const int before = data->ViewInfo()[0];
        z->SetZoom(before + (steps > 0 ? -kZoomStep20 : kZoomStep20), -1, pixel.x, pixel.y);
        // Centred on the pixel; then moved so that the pixel is back under the cursor.
        int32_t wx = 0, wy = 0;
        GetMapper()->ImageToWindow(nullptr, pixel.x, pixel.y, wx, wy);
        const MapState st = GetMapState();
        const int ox = std::max(0, st.x_off), oy = std::max(0, st.y_off);
        // The offset that puts the pixel back is its window position less the cursor's client
        // position: a pixel now at 1500 under a cursor at 200 needs 1300. The limits keep the
        // canvas within the page.
        const int nx = std::clamp(ox + (wx - ox) - client.x, 0, std::max(0, st.scale.x_ss - st.canvasWidth));
        const int ny = std::clamp(oy + (wy - oy) - client.y, 0, std::max(0, st.scale.y_ss - st.canvasHeight));
        // Entries 2 and 3 are the x and y offsets. A negative one is left alone, and so is the
        // offset of an axis along which the page fits the canvas.
        if (st.x_off >= 0) data->ViewInfo()[2] = st.scale.x_ss > st.canvasWidth ? nx : st.x_off;
        if (st.y_off >= 0) data->ViewInfo()[3] = st.scale.y_ss > st.canvasHeight ? ny : st.y_off;
    }
    (void)off;
    UpdateVisibleArea();
    OnUpdate(nullptr, 0);
    // The view's own scroll position is brought into line with the new offsets after the update,
    // and the scroll bars follow from there.
    ScrollToPosition(PositiveOffsets());
    SyncScrollBars();
    // The page moved under a resting cursor: its readout follows without waiting for a move.
    const CPoint now = PositiveOffsets();
    ShowCursorCoordinates(*this, WindowToPage(client.x + now.x, client.y + now.y), client.x + now.x,
                          client.y + now.y);
    update();
}

// ---------------------------------------------------------------------------------------------------------
// Ctrl: the zoom tool zooms out while it is held

void CTW2View1::OnCtrlState(bool pressed) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const int tool = doc->GetCurrentTool();
    if (tool == 13 || tool == 14) {
        doc->m_nCurrentTool = pressed ? 14 : 13;
        doc->ApplyToolCursor(doc->GetCurrentTool());
    } else if (tool == 29 && pressed) {
        doc->ApplyToolCursor(29);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scroll bars

void CTW2View1::SyncScrollBars() {
    SyncScrollBars(width(), height());
}

void CTW2View1::SyncScrollBars(int w, int h) {
    // The bars are made at the first call and belong to the view as its Qt children, which deletes
    // them with it.
    if (!m_mouse.hBar) {
        m_mouse.hBar = new QScrollBar(Qt::Horizontal, this);
        m_mouse.vBar = new QScrollBar(Qt::Vertical, this);
        auto moved = [this] {
            // Setting a range or value below makes Qt report a change as well. The flag keeps
            // those reports from scrolling the page while the bars are being matched to it.
            if (m_mouse.syncingBars) return;
            ScrollToPositionAndRepaint(CPoint(m_mouse.hBar->value(), m_mouse.vBar->value()));
        };
        connect(m_mouse.hBar, &QScrollBar::valueChanged, this, moved);
        connect(m_mouse.vBar, &QScrollBar::valueChanged, this, moved);
    }
    // The scroll bars the user switched off ("Sbar Visibility"/"ScrollBars") stay hidden.
    const bool wanted = IsYes(GetProfileString("Sbar Visibility", "ScrollBars", "YES"));
    const int extent = m_mouse.hBar->sizeHint().height();
    // The bars take their room from the page's canvas, as a window's frame would, so no part of the page
    // lies under them. A narrower canvas can refit the page and change what the bars must show: two rounds
    // settle it.
    bool showH = false, showV = false;
    // The loop ends as soon as the canvas has the wanted size, and the fixed number of rounds ends
    // it when bars and page fit keep changing each other.
    for (int round = 0; round < 3; ++round) {
        const MapState st = GetMapState();
        showH = wanted && st.shown && st.scale.x_ss > w;
        showV = wanted && st.shown && st.scale.y_ss > h;
        // A bar takes room that may make the other one necessary. In a window of 800 by 600 with
        // bars 16 thick, a page of 900 by 590 needs the horizontal bar, and 590 no longer fits
        // into the remaining 584.
        if (showH && !showV) showV = wanted && st.scale.y_ss > h - extent;
        if (showV && !showH) showH = wanted && st.scale.x_ss > w - extent;
        const int cw = std::max(1, w - (showV ? extent : 0)), ch = std::max(1, h - (showH ? extent : 0));
        if (cw == m_nCanvasWidth && ch == m_nCanvasHeight) break;
        // Bars that come or go keep the middle of the canvas over the same part of the page.
        const int oldW = m_nCanvasWidth, oldH = m_nCanvasHeight;
        SetCanvasSize(cw, ch);
        CPageViewData* data = CurrentData();
        const MapState now = GetMapState();
        // A page whose zoom changed with the canvas was fitted anew, and its old offsets mean
        // nothing at the new size.
        if (data && now.shown && now.zoom == st.zoom && oldW > 0 && oldH > 0) {
            int* view = data->ViewInfo();
            if (view[2] >= 0 && now.scale.x_ss > cw)
                view[2] = std::clamp(st.x_off + (oldW - cw) / 2, 0, now.scale.x_ss - cw);
            if (view[3] >= 0 && now.scale.y_ss > ch)
                view[3] = std::clamp(st.y_off + (oldH - ch) / 2, 0, now.scale.y_ss - ch);
            SetScrollSizes(CSize(now.scale.x_ss, now.scale.y_ss));
            ScrollToPosition(PositiveOffsets());
        }
    }
    const MapState st = GetMapState();
    const int cw = m_nCanvasWidth, ch = m_nCanvasHeight;
    m_mouse.syncingBars = true;
    auto set = [&](QScrollBar* bar, bool show, int total, int client, int value) {
        bar->setVisible(show);
        if (!show) return;
        // The range is set before the value, because Qt confines a value to the range in force.
        // The largest value is the part of the page that does not fit the canvas.
        bar->setRange(0, std::max(0, total - client));
        bar->setPageStep(client);
        bar->setSingleStep(std::max(1, client / 20));
        bar->setValue(std::max(0, value));
    };
    set(m_mouse.hBar, showH, st.scale.x_ss, cw, st.x_off);
    set(m_mouse.vBar, showV, st.scale.y_ss, ch, st.y_off);
    // Each bar stops short of the corner when the other one is shown, so they do not overlap.
    m_mouse.hBar->setGeometry(0, h - extent, w - (showV ? extent : 0), extent);
    m_mouse.vBar->setGeometry(w - extent, 0, extent, h - (showH ? extent : 0));
    m_mouse.syncingBars = false;
}

// ---------------------------------------------------------------------------------------------------------
// The magnified square of the polyline tools' press

bool CTW2View1::PressMagnifies() const {
    const CPageViewData* data = CurrentData();
    if (!data || !data->GetImagePointer()) return false;
    // A larger index is a view from further away, so the square appears once the page is small
    // enough for it to help. With a largest index of 200 and a magnification of 0.5 the limit is
    // 100; it is cut to a whole number and is at least 1.
    return data->viewInfo[0] >= std::max(1, int(data->largestZoomIndex * m_settings.magnification));
}

void CTW2View1::DrawPressMagnifier(CDC* dc) {
    // The zoom and the setting are tested again, since either may have changed between the press
    // and this painting.
    if (!m_mouse.pressMagnifier || !m_settings.magnifierEnabled || !PressMagnifies()) return;
    const int size = m_settings.magnifierWindowSize;
    DrawMagnifiedImage(m_mouse.down.x, m_mouse.down.y, -1, -1, m_mouse.down.x, m_mouse.down.y, size, size,
                       m_settings.magnification, true, dc, false);
}
