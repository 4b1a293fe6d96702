// The page view's right-click menus: the drawing-tool menu of the current tool and the general menu, both
// shown in the application's palette. Each is built as a list of entries first, so what a menu offers
// can be read without showing it.
#include <algorithm>
#include <initializer_list>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/PendingEntities.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "view/TW2View1.h"
#include "view/TW2ViewClipboard.h"

namespace {

// Decides what a right-click on the page view does: it takes the attributes of the entity under
// the pointer, or shows a menu in the host's palette. OnContextMenuRelease() picks the general or
// the tool menu by the current tool; the Show methods deal with drags and hits, and the Build
// methods return the entries. Both menus begin with the same common entries and then add their own
// from the document, the page's selection and the view's settings. Entries carry command numbers,
// and handlers for a few of them are registered here.
constexpr const char* kSeparator = "CTX_SEPERATOR";
// Goes with command 0 on the entries that only tell there is nothing to undo or redo.
constexpr DWORD kUnavailable = 0x8000000;
constexpr DWORD kSeparatorStyle = 11;
constexpr DWORD kCheckBox = 2;
constexpr UINT kPageProperties = 34233;
// The view's history and recent-jump commands: 33000 to 33019 and 33101 to 33104.
constexpr int kMostHistoryTitles = 20;
// Commands 33101 to 33104 leave room for four jumps, so this limit and that range must change
// together.
constexpr int kMostRecentJumps = 4;

bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

void Add(std::vector<CPaletteEntry>& menu, const CString& text, UINT command, DWORD style = 0, int check = 0) {
    menu.push_back(CPaletteEntry{text, command, style, check});
}

// A separator is an entry with a marker text and command 0. Some callers pass style 0 in place of
// the usual one.
void Separator(std::vector<CPaletteEntry>& menu, DWORD style = kSeparatorStyle) {
    Add(menu, kSeparator, 0, style);
}

// The number of pages the "History" settings keep, as the application reads it.
int HistoryLength() {
    // The clamp keeps a stored setting within the history's command range: 0 becomes 1, and 50
    // becomes 20.
    return std::clamp(GetProfileInt("History", "Max Pages", 6), 1, kMostHistoryTitles);
}

// Points digitised for a drawing: any entity in progress with a point.
bool HasDigitisedPoints(CTW2Doc1* doc) {
    CPendingEntities& pending = doc->GetInProgressEntities();
    for (int i = 0; i < pending.GetCount(); ++i) {
        auto* list = dynamic_cast<CPointListBlock*>(pending.GetAt(i));
        if (list && list->GetPointCount() > 0) return true;
    }
    return false;
}

// Looks at the last entity in progress alone, unlike HasDigitisedPoints(), which searches them
// all. Gives 0 when there is none or it holds no point list, as the cast then yields null.
int NewestPointCount(CTW2Doc1* doc) {
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    return list ? list->GetPointCount() : 0;
}

}  // namespace

void CTW2View1::RegisterContextMenuCommands() {
    OnCommand(33991, [this] { OnJoinEntities(); });
    // Enabled by any selection at all; the stricter test for two joinable entities is made where
    // the menu is built.
    OnUpdateCommand(33991, [this](CCmdUI* ui) { ui->Enable(CurrentData() && CurrentData()->GetSelectionCount()); });
    // The information entries of the drawing-tool menu.
    OnCommand(33916, [this] {
        // The document carries out the command for the window, then the view refreshes the
        // window's contents.
        if (CTW2Doc1* doc = GetDocument()) doc->OnCmdMsg(ID_VIEW_INFORMATION_WINDOW, nullptr);
        UpdateInfoWindow();
    });
    OnUpdateCommand(33916, [](CCmdUI* ui) {
        IDocumentHost* host = GetDocumentHost();
        // The mark is read from the host at each update, so it follows the bar however it was
        // shown or hidden. Without a host it is off.
        ui->SetCheck(host && host->IsBarVisible(DocBar::InfoBar) ? 1 : 0);
    });
    OnCommand(33979, [this] {
        m_bDisplayTags = !m_bDisplayTags;
        // Tags show in the redraw of the tools that measure; a plain repaint takes them away.
        if (m_bDisplayTags)
            RedrawEntities(nullptr);
        else
            update();
    });
    OnUpdateCommand(33979, [this](CCmdUI* ui) { ui->SetCheck(m_bDisplayTags ? 1 : 0); });
}

// Takes the point in window coordinates and passes it on unchanged, because the methods below add
// the offsets themselves.
void CTW2View1::OnContextMenuRelease(Qt::KeyboardModifiers keys, CPoint point, bool moved, bool pageShown) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    if (!pageShown) {
        ShowGeneralContextMenu(keys, point, moved);
        return;
    }
    const CPoint off = PositiveOffsets();
    // Kept with the offsets added: a click at (100, 50) with offsets (300, 0) is stored as (400,
    // 50). With no page shown the earlier point stays.
    m_contextPoint = CPoint(point.x + off.x, point.y + off.y);
    if (OneOf(doc->GetCurrentTool(), {0, 4, 12, 13, 14}))
        ShowGeneralContextMenu(keys, point, moved);
    else
        ShowToolContextMenu(keys, point, moved);
}

// Returns true when an entity was hit and the document took its attributes; callers then show no
// menu. The point must come without the view's offsets, since they are added here and would
// otherwise count twice.
bool CTW2View1::HitForAttributes(CPoint point) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return false;
    const CPoint off = PositiveOffsets();
    CEntity* hit = data->HitTestEntities(CPoint(point.x + off.x, point.y + off.y), this, false, false, false,
                                         false, true);
    if (!hit) return false;
    doc->TakeAttributesFromEntity(hit);
    return true;
}

void CTW2View1::ShowGeneralContextMenu(Qt::KeyboardModifiers, CPoint point, bool moved) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // Cleared ahead of the early returns below, so the button does not stay marked as held when no
    // menu appears.
    m_mouse.rightHeld = false;
    const bool shown = doc->IsCurrentPageShown();
    if (moved) {
        const int tool = doc->GetCurrentTool();
        // The drag was a pan or a zoom rectangle.
        if (tool == 0 || tool == 4) setFocus();
        // On a shown page a drag ends here with any tool. With no page shown it goes on to the
        // menu.
        if (shown) return;
    } else if (doc->GetCurrentPage() && CurrentData() && CurrentData()->GetSelectionCount() == 0 &&
               m_settings.rclickSelectTool && HitForAttributes(point)) {
        return;
    }
    const std::vector<CPaletteEntry> menu = BuildGeneralContextMenu();
    // The list is empty when there is no current page or page data, and then no palette is shown.
    if (menu.empty()) return;
    if (IDocumentHost* host = GetDocumentHost()) host->ShowContextPalette(this, doc->GetCurrentTool(), menu);
    setFocus();
}

// Unlike the general menu, this one also appears after a drag; moving the mouse only rules out
// taking attributes from the entity under the pointer.
void CTW2View1::ShowToolContextMenu(Qt::KeyboardModifiers, CPoint point, bool moved) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc) return;
    if (!moved && doc->GetCurrentPage() && data && data->GetSelectionCount() == 0 &&
        m_settings.rclickSelectTool && HitForAttributes(point))
        return;
    const int tool = doc->GetCurrentTool();
    IDocumentHost* host = GetDocumentHost();
    // The tools with entries of their own. A tool given entries in BuildToolContextMenu() must be
    // listed here as well, or they are not shown.
    if (!OneOf(tool, {6, 10, 11, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33, 38, 39, 40, 42,
                      43, 45, 46})) {
        // The palette with its tool buttons only.
        if (host) host->ShowContextPalette(this, tool, {});
        setFocus();
        return;
    }
    // With attribute pick-up switched off, a right-click on an entity while nothing is selected is
    // remembered in a flag. The flag is only set here, not cleared, and the menu still follows.
    if (!m_settings.rclickSelectTool && data && data->GetSelectionCount() == 0) {
        const CPoint off = PositiveOffsets();
        if (data->HitTestEntities(CPoint(point.x + off.x, point.y + off.y), this, false, true, true, false, true))
            m_bRightButtonSelection = true;
    }
    const std::vector<CPaletteEntry> menu = BuildToolContextMenu();
    if (host) host->ShowContextPalette(this, tool, menu);
    setFocus();
}

namespace {

// Entries 1 to 12 of the general menu, which the drawing-tool menu starts with too.
void AddCommonEntries(CTW2Doc1* doc, CPageViewData* data, std::vector<CPaletteEntry>& menu) {
    // Both pointers are used unchecked; the two Build methods test them before calling.
    CUndoManager& undo = doc->GetUndoList();
    CUndoManager& redo = doc->GetRedoList();
    if (undo.GetCount() > 0)
        Add(menu, "Undo " + undo.GetTransactionName(undo.GetCount() - 1), ID_EDIT_UNDO_CONTEXT);
    else
        Add(menu, "Nothing to Undo", 0, kUnavailable);
    if (redo.GetCount() > 0)
        Add(menu, "Redo " + redo.GetTransactionName(redo.GetCount() - 1), ID_EDIT_REDO_CONTEXT);
    else
        Add(menu, "Nothing to Redo", 0, kUnavailable);
    Separator(menu);
    if (doc->CanOpenPdfInViewer()) {
        Add(menu, "Open in Acrobat", ID_OPEN_PDF_IN_VIEWER);
        Add(menu, "PDF Options", 34212);
        Add(menu, "Regenerate this page", ID_RELOAD_PDF_PAGE);
        Separator(menu);
    }
    const int tool = doc->GetCurrentTool();
    const bool selected = data->GetSelectionCount() > 0;
    // Tracks whether the group got an entry, so an empty group leaves no separator behind. The
    // object entries below do the same.
    bool clipboardEntries = false;
    if (selected && tool == 16) {
        Add(menu, "Cut Annotations", 34231);
        Add(menu, "Copy Annotations", 34230);
        clipboardEntries = true;
    }
    // Pasting needs no selection and is offered for tool 20 too, while cut and copy need tool 16
    // and a selection.
    if (GetAnnotationClipboard().GetCount() > 0 && (tool == 16 || tool == 20)) {
        Add(menu, "Paste Annotations", 34232);
        clipboardEntries = true;
    }
    if (clipboardEntries) Separator(menu);
    bool objectEntries = false;
    auto object = [&](const char* text, UINT command) {
        Add(menu, text, command);
        objectEntries = true;
    };
    // Withheld while any entity in progress has points, even if something is selected.
    if (selected && !HasDigitisedPoints(doc)) object("Delete Objects", 33980);
    if (data->HasSelectedUserLayerEntity()) object("Hide Objects", 34147);
    // One hidden entity in the selection is enough here. The entry after it looks at the page's
    // hidden entities, selected or not.
    if (std::any_of(data->selection.begin(), data->selection.end(),
                    [data](const CEntity* e) { return data->IsHidden(e); }))
        object("Reveal Objects", 34148);
    if (!data->hiddenEntities.empty()) object("Reveal All Objects", 34149);
    if (objectEntries) Separator(menu);
}

}  // namespace

// Returns an empty list without a document, current page or page data. Otherwise the common
// entries come first, then recent jumps, page properties and the history.
std::vector<CPaletteEntry> CTW2View1::BuildGeneralContextMenu() {
    std::vector<CPaletteEntry> menu;
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !doc->GetCurrentPage() || !data) return menu;
    AddCommonEntries(doc, data, menu);
    const int most = HistoryLength();
    std::vector<CString> jumps;
    // The history length limits the jumps too: a length of 6 allows four, a length of 2 allows
    // two. Without a host the list stays empty and its separator is left out.
    if (IDocumentHost* host = GetDocumentHost()) host->CopyRecentJumps(jumps, std::min(most, kMostRecentJumps));
    if (!jumps.empty()) {
        Separator(menu, 0);
        // Listed oldest first; each entry sends the command of its own place in the history, so the entry
        // the user picks is the document it names.
        for (int i = int(jumps.size()) - 1; i >= 0; --i) {
            const std::string& text = jumps[size_t(i)].str();
            const size_t star = text.find('*');
            // Shows what follows the first star, so "3*Plan" reads "Plan"; a text without a star
            // is shown whole. With four jumps the entries run from command 33104 down to 33101.
            Add(menu, CString(star == std::string::npos ? text : text.substr(star + 1)), UINT(33101 + i));
        }
    }
    Add(menu, "Page Properties", kPageProperties);
    std::vector<CString> titles;
    doc->GetHistoryTitles(titles, most);
    if (!titles.empty()) {
        Separator(menu);
        // The place in the list gives the command, so the third title sends 33002. The limit is
        // tested here as well, which keeps the numbers at or below 33019 whatever number of titles
        // comes back.
        for (size_t i = 0; i < titles.size() && int(i) < most; ++i) Add(menu, titles[i], UINT(33000 + i));
    }
    return menu;
}

// Adds entries by the current tool after the common ones. The order of the tests is the order of
// the menu, and some tools match several of them.
std::vector<CPaletteEntry> CTW2View1::BuildToolContextMenu() {
    std::vector<CPaletteEntry> menu;
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !doc->GetCurrentPage() || !data) return menu;
    AddCommonEntries(doc, data, menu);
    const int tool = doc->GetCurrentTool();
    const bool inProgress = NewestPointCount(doc) > 0;
    // Tools 22 and 45 can always close, but tool 30 needs three points in the newest entity.
    // Terminating needs at least one point, so tool 22 with none offers closing alone.
    if (tool == 22 || tool == 45 || (tool == 30 && NewestPointCount(doc) >= 3)) {
        Add(menu, "Close Polygon", 33917);
        if (inProgress) Add(menu, "Terminate Polygon", 33922);
    }
    IDocumentHost* host = GetDocumentHost();
    const bool infoShown = host && host->IsBarVisible(DocBar::InfoBar);
    // The first two entries are always added. The format entries follow only while the information
    // bar is visible, and survey notation only where the caller asks for it.
    auto information = [&](bool survey) {
        Add(menu, "Information Window", 33916, kCheckBox, infoShown ? 1 : 0);
        Add(menu, "Display Tags", 33979, kCheckBox, m_bDisplayTags ? 1 : 0);
        if (!infoShown) return;
        Add(menu, "Coordinates", 33969, kCheckBox, m_takeoffModes.coordinates ? 1 : 0);
        Add(menu, "SpreadSheet Format", 33970, kCheckBox, m_takeoffModes.spreadsheet ? 1 : 0);
        if (survey) Add(menu, "Use Survey Notation", 33971, kCheckBox, m_takeoffModes.survey ? 1 : 0);
    };
    // Adds the page properties too. The tool lists of the calls below do not overlap, so that
    // entry appears once; a tool put in two lists would show it twice.
    auto attributes = [&](const char* text, UINT command) {
        Add(menu, text, command);
        Add(menu, "Page Properties", kPageProperties);
    };
    if (OneOf(tool, {17, 21, 23, 33, 38})) attributes("Set Active Attributes", 33936);
    if (tool == 45) attributes("Set Cloud Attributes", 33936);
    if (tool == 39 || tool == 40) attributes("Set Highlight Attributes", 34265);
    if (tool == 42 || tool == 43) attributes("Set Arrow Attributes", 34266);
    if (tool == 46) attributes("Set Callout Attributes", 34267);
    if (tool == 6 || tool == 24) attributes("Set Text Attributes", 34268);
    if (tool == 28) attributes("Set Note Default Color", 34269);
    if (OneOf(tool, {10, 11, 30})) attributes("Set Hotspot Attributes", 33950);
    if (tool == 20 || tool == 29) {
        const int type = data->GetCommonSelectionType();
        // For a type of 0 or -1 this part adds nothing, not even the page properties.
        if (type != 0 && type != -1) {
            if (type == kRectangularHotspot || type == kRoundHotspot || type == kPolylineHotspot) {
                Add(menu, "Change Hotspot Color", 33952);
                Add(menu, "Change Action", 33953);
            } else {
                CEntity* first = data->GetSelectedEntity(0);
                CLayer* layer = first ? first->GetLayer() : nullptr;
                // Tested before the type, so a note on a printer extents layer gets the preview
                // and not its colour entry. Only the first selected entity's layer is looked at.
                if (layer && layer->IsPrinterExtents())
                    Add(menu, "Print Preview", 34002);
                else if (type == kNote)
                    Add(menu, "Change Note Color", 33949);
                else if (type != kAttachment)
                    Add(menu, "Edit Object Attributes", 33949);
            }
            // Comes in addition to the attributes or preview entry above, not in its place.
            if (type == kImageOverlay) Add(menu, "Change Image", 33995);
            Add(menu, "Page Properties", kPageProperties);
        }
    }
    if (tool == 25) {
        attributes("Set Active Symbol", 33919);
        Separator(menu, 0);
        information(false);
    }
    // Tool 18 also matches the next test, so calibration stands above its attributes and
    // information entries.
    if (tool == 18) Add(menu, "Calibrate", 33920);
    if (OneOf(tool, {15, 18, 22, 26, 27})) {
        attributes("Set Active Attributes", 33936);
        Separator(menu, 0);
        information(true);
    }
    if (tool == 16) {
        Add(menu, "Page Properties", kPageProperties);
        if (data->GetSelectionCount() > 0) {
            const auto joinable = std::count_if(data->selection.begin(), data->selection.end(), [](const CEntity* e) {
                // Counts by a range of type values, so it depends on the order of the enumeration:
                // a type placed between kLine and kArc would count as joinable.
                return e->GetType() >= kLine && e->GetType() <= kArc;
            });
            if (joinable >= 2) Add(menu, "Join Entities", 33991);
            Separator(menu, 0);
            information(true);
        }
    }
    // Tool 16 gets this entry even with nothing selected, unlike its join and information entries.
    if (OneOf(tool, {16, 18, 22, 23, 25}))
        Add(menu, "Show Segment Lengths", 34146, kCheckBox, m_settings.showSegmentLengths ? 1 : 0);
    return menu;
}

void CTW2View1::OnJoinEntities() {
    CPageViewData* data = CurrentData();
    CTW2Doc1* doc = GetDocument();
    if (!data || !doc || !doc->IsCurrentPageShown()) return;
    // A result of 0 ends the command without a repaint or a refresh of the information window.
    if (data->JoinSelectedEntities(this, nullptr) == 0) return;
    update();
    UpdateInfoWindow();
}
