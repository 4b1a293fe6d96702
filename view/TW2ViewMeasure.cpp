// Measuring and drawing with the mouse: the entities in progress from start to finish, the live readout,
// the texts of measurements, the layer that receives new markup and its attributes, the hit tests the
// page's walks ask of the view, the tool commands and the annotation commands of the view.
#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/util/PointGeometry.h"
#include "platform/base/Profile.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"
#include "view/EntityDraw.h"
#include "view/HitTest.h"
#include "view/MeasurementText.h"
#include "view/PointGeometry.h"
#include "view/SurveyBearing.h"
#include "view/TW2View1.h"

namespace {
// Turns points drawn with the mouse into markup and shows measurements while they are drawn. A
// tool's points collect in the document's in-progress list: StartPendingEntity gives it a styled
// block, MeasurementReadout measures from its last point to the mouse, and FinishPendingEntity
// copies the points into entities on the target layer and drops the block. Colours and widths come
// from that layer or, failing one, from the user's profile. The rubber band is drawn by inversion,
// so m_mouse keeps its ends, colour and width for EraseReadout. The rest answers hit tests and
// registers and runs the view's commands.
bool IsYes(const CString& s) {
    return EqualsNoCase(s.str(), "YES");
}
}  // namespace

namespace {

bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

constexpr int kTransparent = 0x08000000;  // bit 27 of a line colour word

CString LayerPrefix() {
    // The prefix the user chose: none, the user's name or the initials.
    const int mode = GetProfileInt("User Info", "Layer Prefix", 0);
    if (mode == 1) return GetProfileString("User Info", "User Name", "");
    if (mode == 2) return GetProfileString("User Info", "User Initials", "");
    return CString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Texts

CString CTW2View1::FormatMeasurementText(const CString& prefix, double segment, double area, int mode,
                                         double total) {
    CTW2Doc1* doc = GetDocument();
    // The units are read from the current page on each call, so a changed page scale or another
    // page needs no notice here. FromPage also gets null when there is no document.
    const CMeasurementText texts(CPageUnits::FromPage(doc ? doc->GetCurrentPage() : nullptr),
                                 m_settings.surveyNotation, m_settings.precision);
    return CString(texts.Measurement(prefix.str(), segment, area, mode, total));
}

CString CTW2View1::FormatArcText(const CVector3& start, const CVector3& end, const CVector3& centre) {
    CTW2Doc1* doc = GetDocument();
    const CMeasurementText texts(CPageUnits::FromPage(doc ? doc->GetCurrentPage() : nullptr),
                                 m_settings.surveyNotation, m_settings.precision);
    return CString(texts.Arc(start, end, centre));
}

CString CTW2View1::FormatBearing(const CVector3& from, const CVector3& to, const CString& prefix, bool spaced,
                                 bool azimuthOnly) {
    return CString(
        CSurveyBearing(m_settings.surveyNotation).FormatBearing(from, to, prefix.str(), spaced, azimuthOnly));
}

// ---------------------------------------------------------------------------------------------------------
// The live readout

void CTW2View1::MeasurementReadout(Qt::MouseButtons buttons, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    // Tool 30 draws a hotspot outline, which is not measured.
    if (tool == 30) return;
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    // Before the first click there is no point to measure from.
    if (!list || list->GetPointCount() == 0) return;
    const CVector3 from = list->GetPoint(list->GetPointCount() - 1);
    const CVector3 to = m_mouse.currentPage;
    const CString label = m_settings.surveyNotation ? "Bearing: " : "Azimuth: ";
    const CString direction = FormatBearing(from, to, label, false, false);
    const double segment = std::hypot(to.x - from.x, to.y - from.y);
    CString text;
    // Tool 22 also reports an area, the figure being closed through the mouse's point, and a total
    // that includes the segment not yet clicked: vertices 10 and 20 apart with the mouse 5 further
    // on give 35.
    if (tool == 22) {
        const double area = PolylineArea(*list, true, to);
        const double total = PolylineLength(*list) + segment;
        text = FormatMeasurementText(direction, segment, area, 0, total);
    } else {
        text = FormatMeasurementText(direction, segment, 0.0, 1, 0.0);
    }
    // The mouse's place counts as a vertex: two clicked points read as 3 Vertices.
    text += FormatC(", %d Vertices", list->GetPointCount() + 1);
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text, 0, 0x100);
    const CPoint anchor = PageToWindow(from);
    if (!(buttons & Qt::LeftButton)) {
        // The old band and text go first, while m_mouse still holds where they were drawn; the
        // lines below overwrite those places.
        EraseReadout();
        m_mouse.last = CPoint(x, y);
        // The text at the cursor is a shortened status text: it is cut at the area, and the word
        // for the bearing goes. The numbers 9 and 12 are the lengths of the strings searched for
        // and must change with them.
        std::string cursor = text.str();
        if (size_t at = cursor.find(", Area"); at != std::string::npos) cursor.erase(at);
        if (size_t at = cursor.find("Bearing: "); at != std::string::npos) cursor.erase(at, 9);
        // The loop ends because the two blanks put in do not contain the text searched for. "N 45
        // E, Distance = 10" becomes "N 45 E", three blanks and "10".
        for (size_t at; (at = cursor.find(", Distance =")) != std::string::npos;)
            cursor.replace(at, 12, "  ");
        m_mouse.cursorText = CString(cursor);
        m_mouse.cursorTextAt = CPoint(x, y);
        DrawCursorReadout(m_mouse.cursorText, x, y, true);
        // Colour and width are kept along with the ends: a second drawing takes the band away only
        // if it matches the first, even when the settings have changed in between.
        m_mouse.bandFrom = anchor;
        m_mouse.bandTo = CPoint(x, y);
        m_mouse.bandColour = m_settings.measureColor;
        // Scaling down may give 0, so the band is held at one pixel or more.
        m_mouse.bandWidth = std::max(1, ScaleToDisplayWidth());
        DrawXorLine(anchor.x, anchor.y, x, y, m_mouse.bandColour, m_mouse.bandWidth);
        m_mouse.readoutDrawn = true;
    } else if (!m_mouse.cursorText.IsEmpty()) {
        // With the button held the cursor text goes; the rubber band stays.
        if (m_settings.cursorType == 2)
            DrawXorReadout(m_mouse.cursorText, m_mouse.cursorTextAt.x, m_mouse.cursorTextAt.y);
        else
            DrawCursorReadout(m_mouse.cursorText, m_mouse.cursorTextAt.x, m_mouse.cursorTextAt.y, false);
        // Emptied so that the next move with the button held does not draw the text a second time,
        // which with cursor type 2 would bring it back.
        m_mouse.cursorText = CString();
    }
}

int CTW2View1::ScaleToDisplayWidth() {
    return m_settings.measureWidth > 0 ? GetMapper()->ScaleToDisplay(m_settings.measureWidth) : 1;
}

// Drawing the same inverted line again removes it. Both halves are guarded, the line by its flag
// and the text by being empty, so that a second call does nothing; an unguarded one would draw the
// line anew.
void CTW2View1::EraseReadout() {
    if (m_mouse.readoutDrawn) {
        DrawXorLine(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y,
                    m_mouse.bandColour, m_mouse.bandWidth);
        m_mouse.readoutDrawn = false;
    }
    if (!m_mouse.cursorText.IsEmpty()) {
        if (m_settings.cursorType == 2)
            DrawXorReadout(m_mouse.cursorText, m_mouse.cursorTextAt.x, m_mouse.cursorTextAt.y);
        else
            DrawCursorReadout(m_mouse.cursorText, m_mouse.cursorTextAt.x, m_mouse.cursorTextAt.y, false);
        m_mouse.cursorText = CString();
    }
}

void CTW2View1::ClearLiveReadout() {
    EraseReadout();
    m_mouse.readoutActive = false;
}

// Drops the pointer to the arrow and the clicks collected. The arrow entity is not deleted here,
// and the cursor text is left to ClearLiveReadout.
void CTW2View1::ClearMeasurementStarted() {
    m_mouse.readoutActive = false;
    m_mouse.arrow = nullptr;
    m_mouse.clickList.clear();
    EraseShapeBand();
}

// ---------------------------------------------------------------------------------------------------------
// Entities in progress

void CTW2View1::StartPendingEntity(int tool) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // -1 stands for the document's current tool.
    if (tool == -1) tool = doc->GetCurrentTool();
    CPageNode* page = doc->GetCurrentPage();
    // GetTargetLayer may create the layer. A hidden one is shown, or the user would draw onto it
    // without seeing the result.
    if (CLayer* layer = page ? GetTargetLayer(page) : nullptr; layer && !layer->IsVisible()) {
        layer->SetVisible(true);
        update();
    }
    CEntityBlock* block = doc->GetInProgressEntities().CreateForTool(tool, page ? page->GetScale() : 1.0);
    // A tool that gets no block has nothing to style.
    if (!block) return;
    const int px = m_nToolPenWidth > 0 ? GetMapper()->ScaleToDisplay(m_nToolPenWidth) : 0;
    // A pen colour of 0 counts as not chosen and gives way to the measuring colour.
    const int colour = m_nToolPenColor ? m_nToolPenColor : m_settings.measureColor;
    if (auto* list = dynamic_cast<CPointListBlock*>(block);
        list && OneOf(tool, {12, 18, 21, 22, 30, 38, 43, 45, 46})) {
        if (tool == 12) list->SetMarkerStyle(1);
        list->SetStrokeColor(colour);
        // The width is stored negative, and the 0.1 keeps it off zero: a pen of 3 pixels gives
        // -3.1 and no pen width -0.1.
        list->SetStrokeWidth(-px - 0.1);
        list->SetCachedWord(-1);
    } else if (auto* arc = dynamic_cast<CArcBlock*>(block)) {
        arc->SetStrokeColor(colour);
        arc->SetStrokeWidth(-px - 0.1);
        arc->SetCachedWord(-4);
    }
}

// Makes the drawing permanent according to the current tool, which must still be the one it was
// drawn with; CompleteDrawingInProgress sets it for that purpose. Tool 18 gives separate lines, 30
// a hotspot, 43 and 46 an arrow, and the rest a single figure.
void CTW2View1::FinishPendingEntity() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    CPendingEntities& pending = doc->GetInProgressEntities();
    if (pending.IsEmpty()) return;
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    const int tool = doc->GetCurrentTool();
    auto* b = dynamic_cast<CPointListBlock*>(pending.GetLast());
    const int n = b ? b->GetPointCount() : 0;
    // Each way out that uses up the drawing goes through here. RemoveLast takes the block that b
    // points to out of the list, so the points have to be copied before this is called.
    auto done = [&] {
        pending.RemoveLast();
        EraseReadout();
        m_mouse.readoutActive = false;
        update();
    };
    // Without a layer or a point list nothing can be made. The drawing is dropped for the tools
    // listed and stays in progress for others.
    if (!layer || !b) {
        if (OneOf(tool, {18, 22, 23, 30, 38, 39, 40, 43, 45, 46})) done();
        return;
    }
    if (tool == 18) {
        AnnotationAttributes record;
        LoadAnnotationAttributes(record, false);
        UseMeasureLook(record);
        doc->BeginUndoGroup();
        // Each pair of neighbours becomes a line of its own, so four points give three lines, all
        // in one undo group. With fewer than two points no line is made and the drawing is just
        // dropped.
        for (int i = 0; i + 1 < n; ++i) {
            CEntity* line = doc->NewEntity(kLine, layer);
            auto* a = static_cast<CArrowBlock*>(line->NewBlock(kArrowBlock));
            a->AddPoint(b->GetPoint(i));
            a->AddPoint(b->GetPoint(i + 1));
            ApplyAnnotationAttributes(record, a);
        }
        done();
        doc->EndUndoGroup();
        doc->ShowSelectionCount();
        UpdateInfoWindow();
        return;
    }
    if (tool == 30) {
        if (n == 0) {
            done();
            UpdateInfoWindow();
            return;
        }
        doc->BeginUndoGroup();
        CEntity* hotspot = doc->NewEntity(kPolylineHotspot, layer);
        doc->EndUndoGroup();
        auto* list = static_cast<CPointListBlock*>(hotspot->NewBlock(kPointListBlock));
        list->GetPoints() = b->GetPoints();
        // The outline is closed by repeating its first point: four distinct clicks give five
        // points. One already closed, or made of a single point, is left as it is.
        if (Distance2D(list->GetPoint(0), list->GetPoint(n - 1)) > 0) list->AddPoint(list->GetPoint(0));
        LoadHotspotColor();
        const int pen = m_hotspotPen;
        list->SetStrokeWidth(0.0);
        list->SetStrokeColor(pen & 0x7FFFFFFF);
        list->SetFillColor(pen & 0x7FFFFFFF);
        // Bit 30 of the pen switches off both fill and outline. The colours above lose just bit
        // 31, so bit 30 stays in them.
        const bool opaque = !(pen & 0x40000000);
        list->SetFilled(opaque);
        list->SetStroked(opaque);
        hotspot->NewBlock(kActionBlock);
        done();
        UpdateInfoWindow();
        if (IsYes(GetProfileString("Hotspot", "Auto Define Action", "YES"))) {
            // Set before the command goes out, so that its handler can find the hotspot just made.
            m_pNewHotspot = hotspot;
            OnCmdMsg(33951, nullptr);
        }
        return;
    }
    if (tool == 43 || tool == 46) {
        // An arrow needs two ends to have a direction.
        if (n < 2) {
            done();
            UpdateInfoWindow();
            return;
        }
        doc->BeginUndoGroup();
        CEntity* arrow = doc->NewEntity(kArrow, layer);
        auto* shaft = static_cast<CArrowBlock*>(arrow->NewBlock(kArrowBlock));
        CVector3 second = b->GetPoint(1);
        // Two clicks on the same spot would give the head no direction, so the second point is
        // moved by a hair.
        if (Distance2D(b->GetPoint(0), second) == 0) second.x += 0.001;
        shaft->AddPoint(b->GetPoint(0));
        shaft->AddPoint(second);
        for (int i = 2; i < n; ++i) shaft->AddPoint(b->GetPoint(i));
        // A page without a resolution counts as 1, which avoids a division by zero in the size:
        // scale 100, attribute 20 and resolution 200 give 10.
        const double res = page->GetImageResolution() > 0 ? page->GetImageResolution() : 1.0;
        shaft->SetArrowSize(page->GetScale() * layer->GetColorAttribute(26) / res);
        // The sign bit of the style marks an arrow of several segments, as the arrow command tests
        // with style < 0. The fixed style of tool 46 has it set, and bit 30, which fills the
        // outline, as well.
        shaft->SetArrowStyle(tool == 46 ? int(0xC0000001) : layer->GetColorAttribute(24));
        // The shaft is not stroked itself: it carries the points, size and style from which the
        // outline is built.
        shaft->SetStroked(false);
        // Must be created after the shaft: HandleMouseMove looks for the outline as the entity's
        // second point list when it rebuilds the head.
        auto* outline = static_cast<CPointListBlock*>(arrow->NewBlock(kPointListBlock));
        outline->SetStrokeColor(layer->GetColorAttribute(25));
        outline->SetFillColor(layer->GetColorAttribute(25));
        // The outline's width is the one the arrow style carries, as for an arrow of two points.
        outline->SetStrokeWidth(-ArrowStyleValue(shaft->GetArrowStyle()));
        outline->SetFilled(shaft->GetArrowStyle() & 0x40000000);
        // The head is built from the first two points, however many segments follow.
        BuildArrowOutline(*outline, shaft->GetPoint(0), shaft->GetPoint(1), shaft->GetArrowStyle(),
                          shaft->GetArrowSize());
        // The text block also tells a callout from a plain arrow, which IsPlainArrow in the handle
        // editing relies on.
        if (tool == 46) arrow->NewBlock(kTextBlock);
        doc->EndUndoGroup();
        done();
        // A new callout gets its text and look from the callout dialog; without OK it is not kept, nor
        // the step that would undo it.
        if (tool == 46 && EditCallout(arrow, layer) != IDOK) {
            arrow->Delete();
            doc->GetUndoList().PurgeStale();
            Invalidate();
        }
        UpdateInfoWindow();
        return;
    }
    // Drawings of tools not named here stay in progress.
    if (!OneOf(tool, {22, 23, 38, 39, 40, 45})) return;
    if (n == 0) {
        done();
        UpdateInfoWindow();
        return;
    }
    AnnotationAttributes record;
    LoadAnnotationAttributes(record, false);
    int type = kPolyline;
    if (tool == 38) type = kSketch;
    if (tool == 39 || tool == 40) {
        type = kHighlight;
        // Flag 1 says that the layer has a highlighter of its own; otherwise the user's profile
        // gives colour and size.
        const bool own = layer->GetFlagAttribute(1);
        record.lineColor = (own ? layer->GetColorAttribute(22)
                                : GetProfileInt("MarkUp Tools", "Highlight Color", 0x0866FFFF)) |
                           kTransparent;
        const int size = own ? -std::abs(layer->GetStyleAttribute(23))
                             : -GetProfileInt("MarkUp Tools", "Highlight Size", -20);
        // Whatever sign the source had, the thickness ends up negative: a stored -20 becomes 20 on
        // the line above and -20 here, and a layer's 15 becomes -15.
        record.thickness = -std::abs(size);
        record.fill = false;
        record.fillColor = 0;
    }
    // Tool 22 measures, so it gets the look that stays visible over a scan.
    if (tool == 22) UseMeasureLook(record);
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(type, layer);
    doc->EndUndoGroup();
    auto* list = static_cast<CArrowBlock*>(entity->NewBlock(kArrowBlock));
    // The points are copied, so the block in progress can go afterwards. They have to be in place
    // before the attributes are applied, because the line style depends on their number.
    list->GetPoints() = b->GetPoints();
    ApplyAnnotationAttributes(record, list);
    done();
    doc->ShowSelectionCount();
    UpdateInfoWindow();
}

void CTW2View1::CompleteDrawingInProgress() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // While Ctrl lends the navigation tool (Ctrl+S is pressed so), the drawing belongs to the tool lent from.
    const int current = doc->GetCurrentTool();
    const int lent = doc->GetViewSavedTool();
    // With tool 0 current and 22 as the saved tool, the drawing is finished as 22. Without a saved
    // tool, 0 stays and fails the test below.
    const int tool = current == 0 && lent != -1 ? lent : current;
    auto* list = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    // A single vertex is no drawing yet; from two on the polyline, cloud, arrow or sketch is kept.
    if (!list || list->GetPointCount() < 2 || !OneOf(tool, {22, 30, 38, 39, 40, 43, 45, 46})) return;
    // The member is set directly, not through SetCurrentTool, because the change serves the two
    // calls below alone and is undone right after them.
    doc->m_nCurrentTool = tool;
    FinishPendingEntity();
    // A new block is started only if the drawing tool is really current; a lent navigation tool
    // has nothing to draw.
    if (tool == current) StartPendingEntity(tool);
    doc->m_nCurrentTool = current;
    m_mouse.ignoreNextRelease = false;
}

// Judged by the block for an arc and by the tool for the rest: a point list is a line with tool 18
// and a polyline with other tools. 0 means that nothing is in progress.
int CTW2View1::GetInProgressEntityType() const {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return 0;
    CEntityBlock* last = doc->GetInProgressEntities().GetLast();
    if (!last) return 0;
    if (last->GetKind() == kArcBlock) return kArc;
    return doc->GetCurrentTool() == 18 ? kLine : kPolyline;
}

// Maps the cursor ids to Qt's own shapes. An id not listed gets the cross.
void CTW2View1::ApplyCursor(UINT id) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (id) {
        case 200:
            shape = Qt::OpenHandCursor;
            break;
        case 204:
            shape = Qt::ClosedHandCursor;
            break;
        case 587:
        case 5020:
            shape = Qt::ArrowCursor;
            break;
        case 588:
            shape = Qt::SizeAllCursor;
            break;
        default:
            shape = Qt::CrossCursor;
            break;
    }
    setCursor(QCursor(shape));
}

// After this the widget shows its parent's cursor again, not the one that was set before
// ApplyCursor.
void CTW2View1::RestoreCursor() {
    unsetCursor();
}

// ---------------------------------------------------------------------------------------------------------
// The visible part of the page

void CTW2View1::UpdateVisibleArea() {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !doc->IsCurrentPageShown()) return;
    SyncScrollBars();
    const CPoint off = PositiveOffsets();
    const int w = m_nCanvasWidth, h = m_nCanvasHeight;
    // Before the canvas has a size there is no visible part to compute.
    if (w <= 0 || h <= 0) return;
    // Window y grows downwards, so on an unrotated page the lower left corner of the window is the
    // low end and the upper right one the high end.
    m_mouse.visibleLow = WindowToPage(off.x, off.y + h);
    m_mouse.visibleHigh = WindowToPage(off.x + w, off.y);
    // The text frame keeps its size on the page at the new zoom. The defaults are only read here: writing
    // back whole pixels would let every zoom step round the user's text size a little further.
    LoadTextSizeDefaults();
    doc->RepositionNoteWindows();
    // The handles of an entity edited in place stand at window places: they follow the new layout.
    if (m_mouse.editedEntity && m_mouse.handleIndex < 0 && IsOnCurrentPage(m_mouse.editedEntity))
        SyncEditHandles();
    if (isVisible()) setFocus();
}

// ---------------------------------------------------------------------------------------------------------
// The layer of new markup and its attributes

CLayer* CTW2View1::GetTargetLayer(CPageNode* page) {
    CTW2Doc1* doc = GetDocument();
    if (!page || !doc) return nullptr;
    // The print tools must not fall through to the active layer, or their rectangle would land
    // among the markup.
    const int tool = doc->GetCurrentTool();
    if (tool == 35 || tool == 37) return page->GetPrinterExtentsLayer();
    if (CLayer* active = page->GetActiveLayer()) return active;
    CString prefix = LayerPrefix();
    if (!prefix.IsEmpty()) prefix += "-";
    // With the prefix AB and two markup layers on the page, the name is "AB-Layer 3"; without a
    // prefix it is "Layer 3".
    const std::string name = FormatC("%sLayer %d", prefix.str().c_str(), page->CountMarkupLayers() + 1);
    CLayer* layer = page->AddLayer(name, true, 0);
    // The settings are loaded before the layer becomes active and is listed, so that whoever meets
    // it there finds its look complete.
    CTW2Doc1::LoadMarkupSettings(layer);
    page->SetActiveLayer(layer);
    if (ILayerListPane* list = doc->GetLayerListView()) list->InsertLayerItem(layer);
    return layer;
}

// Reads the look from the user's profile or from the target layer. The layer way may create that
// layer, and falls back to the profile when there is none.
void CTW2View1::LoadAnnotationAttributes(AnnotationAttributes& r, bool fromSettings) {
    if (fromSettings) {
        r.lineColor = GetProfileInt("Annotation", "Line Color", 0);
        r.fillColor = GetProfileInt("Annotation", "Fill Color", 0xdfffff);
        r.lineStyle = GetProfileInt("Annotation", "Line Style", 0);
        r.thickness = std::atof(GetProfileString("Annotation", "Line Thickness", "0.0").str().c_str());
        r.fill = IsYes(GetProfileString("Annotation", "Fill", "NO"));
        return;
    }
    CTW2Doc1* doc = GetDocument();
    CLayer* layer = doc ? GetTargetLayer(doc->GetCurrentPage()) : nullptr;
    if (!layer) return LoadAnnotationAttributes(r, true);
    // Transparency is bit 27 of the line colour, wherever the colour comes from.
    r.lineColor =
        (layer->GetColorAttribute(8) & ~kTransparent) | (layer->GetFlagAttribute(3) ? kTransparent : 0);
    r.fillColor = layer->GetColorAttribute(7);
    r.lineStyle = layer->GetStyleAttribute(12);
    // The layer keeps the thickness with the opposite sign: a stored 3 becomes -3.
    r.thickness = -layer->GetStyleAttribute(13);
    r.fill = layer->GetFlagAttribute(4);
    // Unless flag 5 is set, the fill decides over the line style: a filled shape gets -1, and an
    // unfilled one with a negative style gets 0.
    if (!layer->GetFlagAttribute(5)) {
        if (!r.fill && r.lineStyle < 0) r.lineStyle = 0;
        if (r.fill) r.lineStyle = -1;
    }
}

// The counterpart of LoadAnnotationAttributes: without a block the record is saved to the user's
// profile under the keys read there; with one it is put on the block and, through the entity, into
// its line style.
void CTW2View1::ApplyAnnotationAttributes(const AnnotationAttributes& r, CEntityBlock* block) {
    if (!block) {
        WriteProfileString("Annotation", "Line Thickness", CString(FormatC("%lf", r.thickness)));
        WriteProfileInt("Annotation", "Line Color", r.lineColor);
        WriteProfileInt("Annotation", "Fill Color", r.fillColor);
        WriteProfileString("Annotation", "Fill", r.fill ? "YES" : "NO");
        WriteProfileInt("Annotation", "Line Style", r.lineStyle);
        return;
    }
    CEntity* entity = block->GetEntity();
    int style = r.lineStyle;
    if (auto* list = dynamic_cast<CPointListBlock*>(block)) {
        // An image overlay is not filled, whatever the record says, and the line style step below
        // is skipped for it.
        if (entity && entity->GetType() == kImageOverlay) {
            list->SetStrokeColor(r.lineColor);
            list->SetStrokeWidth(r.thickness);
            list->SetFillColor(r.fillColor);
            list->SetFilled(false);
            return;
        }
        // Fewer than three points enclose no area, so style -1, which goes with filled shapes, is
        // replaced by 0. This is why the points must be in the block before the call.
        if (list->GetPointCount() < 3 && style == -1) style = 0;
        list->SetStrokeColor(r.lineColor);
        list->SetStrokeWidth(r.thickness);
        list->SetFillColor(r.fillColor);
        list->SetFilled(r.fill);
    } else if (auto* arc = dynamic_cast<CArcBlock*>(block)) {
        arc->SetStrokeColor(r.lineColor);
        arc->SetStrokeWidth(r.thickness);
        arc->SetFillColor(r.fillColor);
        arc->SetFilled(r.fill);
    } else {
        return;
    }
    // A block that belongs to no entity gets colours and width but no line style.
    if (!entity) return;
    CTW2Doc1* doc = GetDocument();
    // With tool 45 current, the shape comes from the cloud setting and not from the record. The
    // tool is asked, not the entity, so the call has to come while that tool is still set.
    const int shape =
        doc && doc->GetCurrentTool() == 45 ? GetProfileInt("MarkUp Tools", "Cloud Tool Font", 6) : style;
    SetEntityLineStyle(entity, m_settings.cloudFluffRadius, GetDrawHost(), shape);
}

void CTW2View1::UseMeasureLook(AnnotationAttributes& r) const {
    // Black at the thinnest width is what a layer gives when nobody chose its look, and it vanishes over
    // the black walls of a scan: measurements then take the measuring colour, at a width that shows.
    if ((r.lineColor & 0xFFFFFF) != 0 || r.thickness != 0) return;
    r.lineColor = int(m_settings.measureColor & 0xFFFFFF);
    // Without a measuring width, 0 or less, -2.0 is used, so that the thinnest width does not come
    // back.
    r.thickness = m_settings.measureWidth > 0 ? double(m_settings.measureWidth) : -2.0;
}

// Gives a block the look of the target layer, which is created on the way if the page has no
// active one.
void CTW2View1::ApplyLayerAttributes(CEntityBlock* block) {
    AnnotationAttributes r;
    LoadAnnotationAttributes(r, false);
    ApplyAnnotationAttributes(r, block);
}

// ---------------------------------------------------------------------------------------------------------
// Hit tests the page's walks ask of the view (window points)

namespace {
// Collects what the hit tests need to know of the view at this moment. Without a page the scale
// counts as 1, so the tests still have a usable factor.
CHitContext Context(CTW2View1& view, CDrawHost& host) {
    CHitContext c{host};
    c.trapRadius = view.GetTrapRadius();
    CTW2Doc1* doc = view.GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    c.pageScale = page ? page->GetScale() : 1.0;
    c.unrotatedPage = view.GetMapState().rotation == 0;
    return c;
}
}  // namespace

// The point is in window pixels. When the entity is null or the page is not shown, hitBlock is
// left untouched; after a real test it holds the block hit or null.
bool CTW2View1::HitTestEntity(CEntity* entity, CPoint point, CEntityBlock** hitBlock) {
    if (!entity || !GetMapState().shown) return false;
    // The leading :: is needed: without it the name would mean this member function and not the
    // free one.
    CEntityBlock* b = ::HitTestEntity(*entity, point.x, point.y, Context(*this, GetDrawHost()));
    if (hitBlock) *hitBlock = b;
    return b != nullptr;
}

bool CTW2View1::HitTestEntityInRect(CEntity* entity, const CRect& rect) {
    if (!entity || !GetMapState().shown) return false;
    return ::HitTestEntityInRect(*entity, rect.left, rect.top, rect.right, rect.bottom,
                                 Context(*this, GetDrawHost())) != nullptr;
}

bool CTW2View1::HitTestHotspotEntity(CEntity* entity, CPoint point) {
    if (!entity || !GetMapState().shown) return false;
    // This test works in page coordinates, so the window point is converted first.
    return ::HitTestHotspotEntity(*entity, WindowToPage(point.x, point.y), Context(*this, GetDrawHost()));
}

// For a single entity. A walk over many should take one EditHitTester and reuse it.
int CTW2View1::HitTestEntityForEdit(CEntity* entity, CPoint point, int* part) {
    return EditHitTester(point)(entity, part);
}

// Returns a test for one point that can be called for entity after entity; the point and the
// context are worked out once. The result can be called even when the page is not shown, and then
// answers 0.
std::function<int(CEntity*, int*)> CTW2View1::EditHitTester(CPoint point) {
    if (!GetMapState().shown) return [](CEntity*, int*) { return 0; };
    // The page point is captured by value, so it does not follow a later scroll or zoom: make a
    // new tester for each point.
    return [at = WindowToPage(point.x, point.y), context = Context(*this, GetDrawHost())](CEntity* entity,
                                                                                          int* part) {
        if (!entity) return 0;
        // Stays -1 when the test sets no part. The caller may pass null for part if it does not
        // need it.
        int index = -1;
        const int code = ::HitTestEntityForEdit(*entity, at, context, index);
        if (part) *part = index;
        return code;
    };
}

// ---------------------------------------------------------------------------------------------------------
// Commands

void CTW2View1::RunMeasuringCommand(int tool) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // The info window opens with the command unless the user has turned that off.
    if (GetProfileInt("General Options", "Auto Info Window", 1))
        if (IDocumentHost* host = GetDocumentHost()) host->ShowBar(DocBar::InfoBar, true);
    doc->ShowToolbarsForTool(tool);
    // Clicks left from an earlier tool must not become part of the new measurement.
    m_mouse.clickList.clear();
}

void CTW2View1::RegisterToolCommands() {
    // The readouts and the hotspot hover follow the mouse without a button held.
    setMouseTracking(true);
    // Registers a tool's command together with its button state. With enabledTool -1 the button is
    // enabled whenever the page is shown; otherwise the document decides for that tool. The check
    // mark follows the current tool, so changing tools by other means updates it as well.
    auto tool = [this](UINT id, int enabledTool, std::function<bool(int)> checked,
                       std::function<void()> run) {
        OnCommand(id, std::move(run));
        // enabledTool and checked are copied into the handler, which runs long after this function
        // has returned.
        OnUpdateCommand(id, [this, enabledTool, checked](CCmdUI* ui) {
            CTW2Doc1* doc = GetDocument();
            const bool enabled =
                doc && (enabledTool < 0 ? doc->IsCurrentPageShown() : bool(doc->IsToolEnabled(enabledTool)));
            ui->Enable(enabled);
            ui->SetCheck(doc && checked(doc->GetCurrentTool()) ? 1 : 0);
        });
    };
    tool(
        32811, -1, [](int t) { return t == 0; },
        [this] {
            if (CTW2Doc1* doc = GetDocument()) doc->SetCurrentTool(0);
        });
    tool(
        33933, -1, [](int t) { return t == 4; },
        [this] {
            if (CTW2Doc1* doc = GetDocument()) doc->SetCurrentTool(4);
        });
    tool(
        32815, -1, [](int t) { return t == 13 || t == 14; },
        [this] {
            if (CTW2Doc1* doc = GetDocument()) doc->SetCurrentTool(13);
            setFocus();
        });
    tool(
        32912, 20, [](int t) { return t == 20; },
        [this] {
            if (CTW2Doc1* doc = GetDocument()) doc->ShowToolbarsForTool(20);
        });
    // The rectangle tools: the rectangular hotspot starts with no selection.
    for (const auto& [id, shapeTool] :
         {std::pair{32807u, 10}, std::pair{32822u, 23}, std::pair{32806u, 11}, std::pair{33945u, 27},
          std::pair{33947u, 26}, std::pair{33946u, 15}, std::pair{32826u, 17}, std::pair{32823u, 21}}) {
        // A plain copy, because C++17 does not let a lambda capture a structured binding. The
        // measuring tools below do the same.
        const int t0 = shapeTool;
        tool(
            id, t0, [t0](int t) { return t == t0; },
            [this, t0] {
                CTW2Doc1* doc = GetDocument();
                if (!doc) return;
                doc->ShowToolbarsForTool(t0);
                m_mouse.clickList.clear();
                // Tool 11, the round hotspot, also starts without a selection.
                if (t0 == 10 || t0 == 11)
                    if (CPageViewData* data = CurrentData()) data->ClearSelection();
            });
    }
    tool(
        34188, 42, [](int t) { return t == 42 || t == 43; },
        [this] {
            CTW2Doc1* doc = GetDocument();
            CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
            if (!doc) return;
            // The active layer is asked for directly: GetTargetLayer would create a layer just
            // because the button was pressed.
            CLayer* active = page ? page->GetActiveLayer() : nullptr;
            // The default style has its sign bit clear and so leads to tool 42. A style such as
            // 0xC0000001 is negative as an int and leads to 43.
            const int style = active ? active->GetColorAttribute(24)
                                     : GetProfileInt("MarkUp Tools", "Arrow Type", 0x40000087);
            // An arrow of several segments is drawn as a polyline; a plain one by its two ends.
            doc->ShowToolbarsForTool(style < 0 ? 43 : 42);
            m_mouse.clickList.clear();
        });
    tool(
        33938, 16, [](int t) { return t == 16; },
        [this] {
            CTW2Doc1* doc = GetDocument();
            if (!doc) return;
            doc->ShowToolbarsForTool(16);
            UpdateInfoWindow();
        });
    tool(
        34089, -1, [](int) { return false; },
        [this] {
            CTW2Doc1* doc = GetDocument();
            if (!doc) return;
            doc->SetCurrentTool(36);
            if (IDocumentHost* host = GetDocumentHost()) host->ShowBar(DocBar::MagnifierBar, true);
            setFocus();
        });
    tool(
        32900, 12, [](int t) { return t == 12; },
        [this] {
            CTW2Doc1* doc = GetDocument();
            CPageViewData* data = CurrentData();
            if (!doc || !data) return;
            // Drill Down needs a page with an origin. Without one the user is told so and the
            // current tool stays.
            if (data->HasOrigin()) {
                doc->ShowToolbarsForTool(12);
            } else {
                CUiService::Instance().MessageBox(
                    "Drill Down is not possible because this is not a registered map.", MB_OK);
                setFocus();
            }
        });
    // Each measuring tool has two command ids, so both of its buttons are checked together.
    for (auto [id, t] :
         {std::pair<UINT, int>{32804, 18}, {32821, 18}, {32798, 22}, {32824, 22}, {32805, 25}, {33943, 25}}) {
        const int measuring = t;
        tool(
            id, measuring, [measuring](int c) { return c == measuring; },
            [this, measuring] { RunMeasuringCommand(measuring); });
    }

    auto shown = [this](CCmdUI* ui) { ui->Enable(GetDocument() && GetDocument()->IsCurrentPageShown()); };
    OnCommand(34146, [this] {
        // The choice is saved at once and therefore holds for the next session too.
        m_settings.showSegmentLengths = !m_settings.showSegmentLengths;
        WriteProfileInt("Annotation", "Show Segment Lengths", m_settings.showSegmentLengths ? 1 : 0);
        update();
    });
    OnUpdateCommand(34146, [this](CCmdUI* ui) {
        ui->Enable(GetDocument() && GetDocument()->IsCurrentPageShown());
        ui->SetCheck(m_settings.showSegmentLengths ? 1 : 0);
    });
    for (UINT id : {34147u, 34148u, 34149u}) {
        OnCommand(id, [this, id] { HideOrRevealSelection(int(id)); });
        OnUpdateCommand(id, shown);
    }
    OnCommand(33980, [this] { DeleteSelectedObjects(); });
    OnUpdateCommand(33980, shown);
    // Edit > Delete and its Del key come to the view before the frame: they delete the selected objects.
    OnCommand(33990, [this] {
        // Without a selection the key does nothing; the other delete command calls
        // DeleteSelectedObjects unconditionally.
        if (CPageViewData* data = CurrentData(); data && data->GetSelectionCount() > 0)
            DeleteSelectedObjects();
    });
    for (UINT id : {34161u, 34162u}) {
        OnCommand(id, [this, id] { AlignSelection(int(id)); });
        OnUpdateCommand(id, shown);
    }
    OnCommand(34163, [this] { SpaceSelection(); });
    OnUpdateCommand(34163, shown);
    // File > Print (the Print dialog) and Print Current Page (no dialog, the current page once).
    OnCommand(ID_FILE_PRINT, [this] { PrintDocument(1); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { PrintDocument(0); });
    // Both print commands need at least one page and stay disabled while a print is running.
    auto printable = [this](CCmdUI* ui) {
        CTW2Doc1* doc = GetDocument();
        ui->Enable(doc && doc->GetDocumentModel() && doc->GetDocumentModel()->GetPageCount() > 0 &&
                   !m_bPrinting);
    };
    OnUpdateCommand(ID_FILE_PRINT, printable);
    OnUpdateCommand(ID_FILE_PRINT_DIRECT, printable);
    RegisterPrintLayoutCommands();
    OnCommand(34154, [this] { PrintViewWindow(); });
    OnUpdateCommand(34154, [this](CCmdUI* ui) {
        CTW2Doc1* doc = GetDocument();
        ui->Enable(doc && doc->IsCurrentPageShown() && doc->GetDocumentModel()->GetPageCount() > 0 &&
                   m_nDisplayMode != 2);
    });

    // The attribute dialogs of the target layer.
    OnCommand(33936, [this] { EditAnnotationProperties(); });
    OnCommand(34265, [this] { EditHighlightAttributes(nullptr); });
    OnCommand(34266, [this] { EditArrowAttributes(nullptr); });
    OnCommand(34267, [this] { EditCalloutDefaults(); });
    for (UINT id : {33936u, 34265u, 34266u, 34267u}) OnUpdateCommand(id, shown);
    OnCommand(34268, [this] { EditLayerTextAttributes(); });
    OnUpdateCommand(34268, shown);
    OnCommand(34269, [this] { EditNoteDefaultColor(); });
    OnUpdateCommand(34269, shown);
    OnCommand(33919, [this] { SetActiveSymbol(); });
    OnUpdateCommand(33919, shown);
}

// Runs one of the three commands on the selection and the hidden list: 34147 hides, 34148 reveals
// and 34149 selects the second list.
void CTW2View1::HideOrRevealSelection(int command) {
    CPageViewData* data = CurrentData();
    CTW2Doc1* doc = GetDocument();
    if (!data || !doc) return;
    // These must be copies: the commands below change the lists in place, and the old state is
    // needed for the comparison and for undo.
    const std::vector<CEntity*> hidden = data->hiddenEntities, selection = data->selection;
    if (command == 34147) data->HideSelection();
    if (command == 34148) data->RevealSelection();
    if (command == 34149) data->SelectSecondList();
    // A command that changed neither list leaves no empty undo step behind.
    if (hidden != data->hiddenEntities || selection != data->selection)
        doc->GetUndoList().RecordHiddenList(doc->GetCurrentPage(), hidden, selection, TRUE);
    update();
    UpdateInfoWindow();
}

// Prints what the window shows by moving the page's print area onto it. The area stays there
// afterwards, so later prints start from it.
void CTW2View1::PrintViewWindow() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!doc || !data || !page || !doc->IsCurrentPageShown()) return;
    const CPoint off = PositiveOffsets();
    const CVector3 a = WindowToPage(off.x, off.y),
                   b = WindowToPage(off.x + m_nCanvasWidth, off.y + m_nCanvasHeight);
    // A window without extent would leave the print area without a size.
    if (Distance2D(a, b) == 0) return;
    CEntity* area = page->GetPrintAreaEntity();
    // The page may have no print area yet. UpdatePrintArea is asked to provide one, and the result
    // is looked up again because it can still be null.
    if (!area) {
        data->UpdatePrintArea(false);
        area = page->GetPrintAreaEntity();
    }
    auto* rect = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock)) : nullptr;
    if (!rect) return;
    // The window's corners, the lower right one kept in the print area's proportions.
    const CPoint corner =
        FormatCoordinateReadout(off.x + m_nCanvasWidth, off.y + m_nCanvasHeight, off.x, off.y);
    // A rectangle is kept as four corners plus the first one repeated, five points in all.
    if (rect->GetPointCount() != 5) rect->SetPointCount(5);
    SetRectPoints(*rect, a, WindowToPage(corner.x, corner.y));
    // The order counts: the rectangle is set first, then fitted to the page, and then the print
    // area is updated from the result before printing starts.
    data->FitPrintAreaToPage(false);
    data->UpdatePrintArea(true);
    update();
    // The page is printed as the window shows it; printing itself comes with the printing.
    PrintDocument(0);
}

void CTW2View1::DeleteSelectedObjects() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return;
    auto* last = dynamic_cast<CPointListBlock*>(doc->GetInProgressEntities().GetLast());
    // While a drawing with at least one point is in progress, the selection is left alone.
    if (last && last->GetPointCount() > 0) return;
    GetSelectionRect(10, true);
    data->DeleteSelection();
    // The entity edited in place may be among those deleted, so its handles and the pointer to it
    // are dropped and tool 19 takes over.
    if (doc->GetCurrentTool() == 29) EndInPlaceEdit(19);
    update();
    UpdateInfoWindow();
}

namespace {
bool IsTextLike(const CEntity* e) {
    return e && (e->GetType() == kText || e->GetType() == kLabeledHotspot);
}
// Null for a null entity as well as for one without a text block, so callers need a single test.
CTextBlock* TextOf(CEntity* e) {
    return e ? dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock)) : nullptr;
}
// Tells the user in the status bar and with a beep why a command did nothing. It returns void so
// that the callers can leave with it in one statement.
void Refuse(const char* text) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text, 0, 256);
    QApplication::beep();
}
}  // namespace

// Moves the selected texts so that their anchors line up with that of the first one selected,
// which stays in place. Command 34161 aligns in x, the other one in y.
void CTW2View1::AlignSelection(int command) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return;
    if (data->GetSelectionCount() < 2) return Refuse("Select at least TWO annotations!");
    CEntity* first = data->GetSelectedEntity(0);
    // The first entity gives the line to align to, so it must be a text; later entities that are
    // not are skipped without a message.
    if (!IsTextLike(first) || !TextOf(first))
        return Refuse("This command is ONLY for Text and Labeled Hotspots!");
    const CVector3 anchor = TextOf(first)->GetAnchor();
    for (int i = 1; i < data->GetSelectionCount(); ++i) {
        CEntity* e = data->GetSelectedEntity(i);
        CTextBlock* t = IsTextLike(e) ? TextOf(e) : nullptr;
        if (!t) continue;
        const CVector3 a = t->GetAnchor();
        // With the first anchor at x = 10 and this one at x = 14, the text moves by -4. The same
        // offset goes into the undo step, so the two must not differ.
        const CVector3 d = command == 34161 ? CVector3(anchor.x - a.x, 0, 0) : CVector3(0, anchor.y - a.y, 0);
        e->MoveBy(d.x, d.y, d.z);
        // One step per text, as each is moved; each is named after the command so Undo says what it undoes.
        if (CUndoAction* step = doc->GetUndoList().RecordMoveEntity(e, d, TRUE)) step->m_strName = "Align";
    }
    doc->MarkModified(true);
    update();
}

// Spreads the texts evenly between the first and the last one selected, which both stay in place.
// The places follow the order of selection, not the present positions.
void CTW2View1::SpaceSelection() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return;
    const int n = data->GetSelectionCount();
    // With three or more entities n - 1 is at least 2, so the division below cannot be by zero.
    if (n < 3) return Refuse("Select at least THREE annotations!");
    CEntity* first = data->GetSelectedEntity(0);
    CEntity* last = data->GetSelectedEntity(n - 1);
    if (!IsTextLike(first) || !IsTextLike(last) || !TextOf(first) || !TextOf(last))
        return Refuse("This command is ONLY for Text and Labeled Hotspots!");
    const CVector3 a = TextOf(first)->GetAnchor(), b = TextOf(last)->GetAnchor();
    for (int i = 1; i <= n - 2; ++i) {
        CEntity* e = data->GetSelectedEntity(i);
        CTextBlock* t = IsTextLike(e) ? TextOf(e) : nullptr;
        // An entity that is not a text keeps its number in the row, so its place stays empty and
        // the others do not close up.
        if (!t) continue;
        const CVector3 now = t->GetAnchor();
        // With ends at x = 0 and x = 30 and four entities, the two in between go to 10 and 20. The
        // text's own z is kept.
        const CVector3 want(a.x + ((b.x - a.x) / (n - 1)) * i, a.y + ((b.y - a.y) / (n - 1)) * i, now.z);
        const CVector3 d(want.x - now.x, want.y - now.y, 0);
        e->MoveBy(d.x, d.y, d.z);
        // Each text is a step of its own in the undo list, recorded with the offset by which it
        // was moved.
        doc->GetUndoList().RecordMoveEntity(e, d, TRUE);
    }
    doc->MarkModified(true);
    update();
}
