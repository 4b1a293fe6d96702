// The tool state machine of a document: current, suspended and hover-saved tools, the toolbars that
// follow the tool, the tool cursor and the status texts.
#include <QCursor>
#include <QGuiApplication>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"

namespace {

// Decides which numbered tool is current and brings toolbars, in-progress entities, status text
// and cursor into line with it. A plain choice goes through ShowToolbarsForTool, while
// SetCurrentTool lends a tool and parks the working one in m_nSuspendedTool until the lent tool is
// asked for again. SwitchToolForHover borrows tools 20 and 29 while the mouse is on an entity and
// keeps the original in m_nHoverSavedTool. In these saved-tool fields -1 means that nothing is
// parked. A switch ends in ApplyToolCursor, which picks the cursor from the tool and the keys held
// at that moment.
bool OneOf(int value, std::initializer_list<int> set) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

// Tools that start something new on the page and so drop the selection.
bool DropsSelection(int tool) {
    return OneOf(tool, {3, 6, 7, 8, 10, 11, 15, 17, 18, 30, 33}) || (tool >= 21 && tool <= 28) ||
           (tool >= 41 && tool <= 46);
}

// Tools that may switch to moving or editing while the mouse rests on an entity of this type.
bool AllowsHover(int tool, const CEntity* entity) {
    if (OneOf(tool, {0, 4, 13})) return true;
    if (!entity) return false;
    const int t = entity->GetType();
    // The sets are nested, each case accepting one type fewer than the case above it. Type 13 is
    // accepted for tools 10, 11, 6 and 30 but not for 28, and type 17 for all six.
    switch (tool) {
        case 10:
            return OneOf(t, {10, 11, 12, 13, 7, 17});
        case 11:
            return OneOf(t, {11, 12, 13, 7, 17});
        case 6:
            return OneOf(t, {12, 13, 7, 17});
        case 30:
            return OneOf(t, {13, 7, 17});
        case 28:
            return OneOf(t, {7, 17});
        case 41:
            return t == 17;
        default:
            return false;
    }
}

// The tool that draws each kind of hotspot.
int HotspotTool(int type) {
    switch (type) {
        case kRectangularHotspot:
            return 10;
        case kRoundHotspot:
            return 11;
        case kLabeledHotspot:
            return 6;
        case kPolylineHotspot:
            return 30;
        default:
            return -1;
    }
}

bool IsLineLike(const CEntity* e) {
    return e && OneOf(e->GetType(), {kLine, kPolyline, kPolylineHotspot, kPoint});
}

}  // namespace

void CTW2Doc1::FollowToolbars(int tool, bool applyHoverRule, bool arrowFromRequest) {
    IDocumentHost* host = GetDocumentHost();
    if (!host) return;
    auto follow = [host](DocBar bar, bool show) {
        host->ShowBar(bar, show);
        if (show) host->RefreshBar(bar);
    };
    // While a hover has borrowed the tool, the counting and line bars hold still, so a return from
    // an entity leaves them alone. The markup bars below are not held.
    const bool hoverFree = !applyHoverRule || m_nHoverSavedTool == -1;
    if (hoverFree && GetProfileInt("Symbols", "Auto Toolbar", 1))
        follow(DocBar::CountingSymbolBar, tool == 25);
    if (hoverFree && GetProfileInt("Annotation", "Auto Toolbar", 1))
        follow(DocBar::LineBar, OneOf(tool, {15, 17, 18, 21, 22, 23, 26, 27, 38, 45}));
    if (GetProfileInt("MarkUp Tools", "Auto Toolbar", 1)) {
        follow(DocBar::HighlightBar, tool == 39 || tool == 40);
        follow(DocBar::ArrowColorBar,
               arrowFromRequest ? (tool == 42 || tool == 43) : OneOf(tool, {42, 43, 46}));
    }
}

void CTW2Doc1::DeleteInProgressEntities(bool refreshInfo) {
    if (!m_inProgressEntities.RemoveAll() || !m_pView) return;
    m_pView->ClearLiveReadout();
    m_pView->Repaint();
    if (refreshInfo) m_pView->UpdateInfoWindow();
}

int CTW2Doc1::ShowToolbarsForCtrl(int tool) {
    // The flag lives only for this call. It makes ShowToolbarsForTool keep m_nViewSavedTool and,
    // when no tool is suspended, the unfinished drawing.
    m_bCtrlSwitch = true;
    const int result = ShowToolbarsForTool(tool);
    m_bCtrlSwitch = false;
    return result;
}

// Returns 1 when the tool was already current and 0 after a switch. The bars follow the tool in
// both cases, since they are set before the comparison.
int CTW2Doc1::ShowToolbarsForTool(int tool) {
    FollowToolbars(tool, true, false);
    if (tool == m_nCurrentTool) return 1;
    if (!m_bCtrlSwitch) m_nViewSavedTool = -1;
    if (m_pView) {
        if (m_nCurrentTool == 29 && m_pView->IsEditingInPlace()) m_pView->EndInPlaceEdit(-1);
        m_pView->ClearMeasurementStarted();
    }
    if (DropsSelection(tool))
        if (CPageViewData* data = AppData(m_pCurrentPage)) data->ClearSelection();
    if (m_nSuspendedTool == -1) {
        // Holding Ctrl only lends the navigation tool: the drawing under way waits for the tool's return.
        if (!m_bCtrlSwitch) DeleteInProgressEntities(true);
        m_nCurrentTool = tool;
    } else {
        m_nCurrentTool = tool;
        // Picking the suspended tool itself is a return to it, so its unfinished drawing stays.
        // With 15 parked under 4, choosing 15 keeps the entities in progress and choosing 17
        // deletes them.
        if (tool != m_nSuspendedTool) DeleteInProgressEntities(false);
    }
    m_nSuspendedTool = -1;
    if (m_nCurrentTool == 32)
        if (IDocumentHost* host = GetDocumentHost()) host->EnableExternalCoordinateButtons(0);
    ApplyToolCursor(m_nCurrentTool);
    return 0;
}

// Works as a toggle. With 15 current, a call with 4 parks 15 and makes 4 current; a second call
// with 4 brings 15 back and clears the parking place. A call with 13 in between replaces only the
// lent tool, so 15 stays parked.
int CTW2Doc1::SetCurrentTool(int tool) {
    IDocumentHost* host = GetDocumentHost();
    if (tool != m_nCurrentTool) m_nViewSavedTool = -1;
    if (m_nSuspendedTool == -1) {
        if (OneOf(m_nCurrentTool, {0, 4, 13, 14})) {
            m_nCurrentTool = tool;
        } else {
            if (m_nCurrentTool == 32 && host)
                host->EnableExternalCoordinateButtons(host->GetExternalCoordinateMode());
            if (m_pView) m_pView->FinishPendingEntity();
            m_nSuspendedTool = m_nCurrentTool;
            m_nCurrentTool = tool;
        }
    } else {
        if (tool == m_nCurrentTool) {
            m_nCurrentTool = m_nSuspendedTool;  // resume
            m_nSuspendedTool = -1;
        } else {
            m_nCurrentTool = tool;
        }
        if (m_nCurrentTool == 32 && host) host->EnableExternalCoordinateButtons(0);
        if (m_nCurrentTool == 44 && m_pView && !m_pView->HasSealChosen()) m_pView->SetUpSeal();
    }
    FollowToolbars(m_nCurrentTool, false, false);
    if (host && GetProfileInt("MarkUp Tools", "Auto Toolbar", 1)) {
        const bool arrow = tool == 42 || tool == 43;
        host->ShowBar(DocBar::ArrowColorBar, arrow);
        if (arrow) host->RefreshBar(DocBar::ArrowColorBar);
    }
    ApplyToolCursor(m_nCurrentTool);
    return 0;
}

// Returns the tool now in force, or -1 when nothing changes. A hitKind of 0 ends the hover and
// restores the saved tool, 1 and 2 lead to moving or editing depending on the entity type, and 3
// only to moving; other values are ignored.
int CTW2Doc1::SwitchToolForHover(int hitKind, CEntity* entity, IDocumentView* view, int x, int y) {
    IDocumentHost* host = GetDocumentHost();
    const bool ctrl = host && host->IsCtrlDown();
    const int type = entity ? entity->GetType() : 0;
    const int current = m_nCurrentTool;
    // This check guards only the start of a hover. Once a tool is saved, 20 or 29 is normally
    // current, and AllowsHover refuses both, which would block the way back through case 0.
    if (m_nHoverSavedTool == -1 && !AllowsHover(current, entity) && !ctrl) return -1;
    if (hitKind == -1) return -1;

    auto makeCurrent = [this](int tool) {
        m_nCurrentTool = tool;
        ApplyToolCursor(tool);
        return tool;
    };
    // Only the first tool is kept. Going from editing to moving on one entity would otherwise save
    // 29 in place of the user's tool.
    auto save = [this, current] {
        if (m_nHoverSavedTool == -1) m_nHoverSavedTool = current;
    };
    // A hotspot answers only to the tool that draws it, unless Ctrl is held: a round one passes
    // with tool 11 and not with 10. Types that are not hotspots pass.
    auto hotspotRule = [&] { return !IsHotspotType(type) || HotspotTool(type) == current || ctrl; };
    auto edit = [&] {
        if (view && entity) view->EditEntityAt(entity, x, y);
        return makeCurrent(29);
    };
    auto move = [&] {
        if (current == 29 && view) view->EndInPlaceEdit(20);
        return makeCurrent(20);
    };

    switch (hitKind) {
        case 0: {
            if (m_nHoverSavedTool == -1) return -1;
            const int saved = m_nHoverSavedTool;
            if (current == 29 && view) view->EndInPlaceEdit(saved);
            // m_nHoverSavedTool is cleared only after this call, so FollowToolbars still sees a
            // hover and leaves the counting and line bars alone.
            ShowToolbarsForCtrl(saved);  // leaving an entity is no choice of tool
            m_nHoverSavedTool = -1;
            return saved;
        }
        case 1: {
            if (current == 20 || !entity) return -1;
            if (!hotspotRule()) return -1;
            save();
            if (type == kRoundHotspot || type == kPolylineHotspot) return edit();
            if (type == kArc && view)
                if (auto* arc = dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock))) {
                    view->DrawHandle(arc->GetFirstPoint());
                    view->DrawHandle(arc->GetSecondPoint());
                }
            return move();
        }
        case 2: {
            if (current == 29 || !entity) return -1;
            if (!hotspotRule()) return -1;
            save();
            // Sketches are moved, and so are highlights of more than two points: one with 2 points
            // is edited with 29, one with 3 is moved with 20. Without a point list block a
            // highlight is edited.
            bool moved = type == kSketch;
            if (type == kHighlight)
                if (auto* points = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock)))
                    moved = points->GetPointCount() > 2;
            return moved ? move() : edit();
        }
        case 3: {
            if (current == 20 || !entity) return -1;
            bool ok = true;
            switch (type) {
                case kNote:
                    ok = current == 28;
                    break;
                case kRectangularHotspot:
                    ok = current == 10;
                    break;
                case kRoundHotspot:
                    // A hit of kind 1 may already have put 29 in place of 11, so the saved tool
                    // shows that the hover began with the matching tool.
                    ok = current == 11 || (current == 29 && m_nHoverSavedTool == 11);
                    break;
                case kLabeledHotspot:
                    ok = current == 6;
                    break;
                case kPolylineHotspot:
                    ok = current == 30 || (current == 29 && m_nHoverSavedTool == 30);
                    break;
                case kAttachment:
                    ok = current == 41;
                    break;
                default:
                    break;
            }
            if (!ok && !ctrl) return -1;
            save();
            return move();
        }
        default:
            return -1;
    }
}

BOOL CTW2Doc1::IsToolEnabled(int tool) const {
    if (!IsCurrentPageShown()) return FALSE;
    return OneOf(tool, {3, 6, 7, 8, 10, 11, 12, 33, 35}) || (tool >= 15 && tool <= 30) ||
           (tool >= 37 && tool <= 46);
}

void CTW2Doc1::ApplyToolCursor(int tool) {
    IDocumentHost* host = GetDocumentHost();
    const bool shift = host && host->IsShiftDown();
    const bool alt = host && host->IsAltDown();
    const bool right = host && host->IsRightButtonDown();
    const bool larger = m_pView && m_pView->IsPageLargerThanWindow();
    CEntity* edited = m_pView ? m_pView->GetEditedEntity() : nullptr;

    // Tool numbers 0 to 46 double as text resource ids, while 200 and 204 have a cursor but leave
    // the text alone. Tool 29 borrows id 32 for the print area and 31 for line-like entities, with
    // the print area tested first.
    if (host && tool >= 0 && tool <= 46) {
        UINT text = static_cast<UINT>(tool);
        if (tool == 29 && edited && m_pCurrentPage && edited == m_pCurrentPage->GetPrintAreaEntity())
            text = 32;
        else if (tool == 29 && IsLineLike(edited))
            text = 31;
        host->SetStatusTextFromResource(text);
    }

    UINT cursor = 0;
    switch (tool) {
        case 0:
        case 44:
            cursor = right ? (larger ? 204 : 5020) : 587;
            break;
        case 3:
        case 25:
            cursor = 607;
            break;
        case 4:
        case 200:
            cursor = right ? (shift ? 588 : 587) : (larger ? 200 : 5020);
            break;
        case 204:
            cursor = right ? 587 : (larger ? 204 : 5020);
            break;
        case 6:
        case 24: {
            const int justification = GetProfileInt("Annotation", "Justification", 1);
            cursor = justification == 2 ? 1294 : justification == 3 ? 1293 : 1292;
            break;
        }
        case 7:
            cursor = 605;
            break;
        case 8:
            cursor = 604;
            break;
        case 10:
        case 23:
            cursor = shift ? 597 : 594;
            break;
        case 11:
            cursor = 596;
            break;
        case 12:
            cursor = 592;
            break;
        case 13:
        case 14:
            cursor = alt ? 588 : 587;
            break;
        case 15:
            cursor = 724;
            break;
        case 16:
            // The setting picks one of a run of cursors and Shift or Alt moves four further:
            // radius 1 gives 715, or 719 with a key held.
            cursor = static_cast<UINT>(714 + GetProfileInt("General Options", "Trap Radius", 1) +
                                       (shift || alt ? 4 : 0));
            break;
        case 17:
            cursor = shift ? 596 : 595;
            break;
        case 18:
        case 40:
            cursor = 6010;
            break;
        case 19:
            cursor = 591;
            break;
        case 20:
        case 37:
            cursor = 524;
            break;
        case 21:
            cursor = 32515;
            break;  // the system's cross
        case 22:
        case 30:
            cursor = 5017;
            break;
        case 26:
            cursor = 725;
            break;
        case 27:
            cursor = 726;
            break;
        case 28:
            cursor = 922;
            break;
        case 29:
            // For a line-like entity Shift alone gives 5018 and Alt alone 5019. Both together give
            // 1295, the same as no key at all or any other entity.
            cursor = IsLineLike(edited) && !(shift && alt) ? (shift ? 5018 : alt ? 5019 : 1295) : 1295;
            break;
        case 32: {
            const int mode = host ? host->GetExternalCoordinateMode() : 0;
            cursor = mode == 1366 || mode == 1368 ? 755 : 5021;
            break;
        }
        case 33:
            cursor = 594;
            break;
        case 35:
            cursor = alt && !(m_pView && m_pView->GetPrintAreaFlag()) ? 524 : 594;
            break;
        case 36:
            cursor = 5021;
            break;
        case 38:
        case 39:
            cursor = 1713;
            break;
        case 41:
            cursor = 923;
            break;
        case 42:
        case 43:
            cursor = 6011;
            break;
        case 45:
            cursor = 1875;
            break;
        case 46:
            cursor = 6015;
            break;
        default:
            break;  // not a tool with a cursor: the cursor stays
    }
    if (cursor == 0) return;
    m_hToolCursor = cursor;
    if (m_pView) m_pView->ApplyCursor(cursor);
}

int CTW2Doc1::ShowStatusMessage(const char* format, ...) {
    char buffer[300];
    va_list args;
    va_start(args, format);
    // The buffer holds 299 characters and the terminating zero. A text of 350 characters is shown
    // cut to 299, yet the result is 350, the full length; a formatting error gives a negative
    // result.
    const int result = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(CString("TW: ") + buffer, 0, 256);
    return result;
}

void CTW2Doc1::SetBusyCursor(bool busy) {
    // Qt keeps override cursors on a stack. Ignoring a repeated state pairs each push with one
    // pop, so two calls with true followed by one with false still remove the wait cursor.
    if (busy == m_bBusy) return;
    m_bBusy = busy;
    if (qGuiApp) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    if (!busy && m_pView) m_pView->RestoreCursor();
}
