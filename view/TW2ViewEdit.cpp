// Editing one entity: the editor that fits it, the attribute commands of the selection, the hotspot
// colours and sizes, and the annotation defaults the markup options keep.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>

#include "markup/ColorChooserDlg.h"
#include "markup/HotspotColors.h"
#include "markup/LayerRules.h"
#include "measure/UnitsOfMeasure.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/CountingSymbolPropertiesDlg.h"
#include "view/EntityDraw.h"
#include "view/MeasurementText.h"
#include "view/TW2View1.h"

namespace {

// Shows a message through the document host; when no host exists, the message is silently dropped.
void Status(const char* text) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text, 0, 256);
}

// A size typed into a fixed-size box: a number above 0, or nothing.
bool PositiveNumber(const CString& text, double& value) {
    // The text is copied into a local string because strtod's end pointer must point into a buffer
    // that outlives the checks below.
    const std::string s = text.str();
    char* end = nullptr;
    // strtod writes value even when the text is refused afterwards, so callers may use it only
    // after a true result.
    value = std::strtod(s.c_str(), &end);
    // An end pointer that has not moved means that no number was read, as with an empty box or
    // plain words.
    if (end == s.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Only blanks may follow the number: "2.5 " gives 2.5, while "2.5in" stops at the i and is
    // refused. The isfinite test turns away "inf", "nan" and numbers too large for a double, which
    // strtod accepts or returns as infinity.
    return *end == '\0' && std::isfinite(value) && value > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Starting the edit of one entity

void CTW2View1::EditEntityAt(CEntity* entity, int x, int y) {
    // Without an entity the point decides, and EditEntityAtPoint starts the edit itself. The else
    // keeps the edit from being started twice.
    if (!entity)
        entity = EditEntityAtPoint(CPoint(x, y));
    else
        EditEntity(entity, 0, 0);
}

// Finds the entity under a window point, starts its edit and returns it. The result is null when
// the page is not shown or nothing is hit; an entity whose type has no editor is still returned.
CEntity* CTW2View1::EditEntityAtPoint(CPoint point) {
    CPageViewData* data = CurrentData();
    CTW2Doc1* doc = GetDocument();
    if (!data || !doc || !doc->IsCurrentPageShown()) return nullptr;
    CEntity* entity = nullptr;
    int part = 0;
    // The editable entities get the first chance, and the general hit test is asked only when they
    // yield none. Testing entity as well covers a hit that is reported without an entity.
    if (!data->HitTestEditableEntities(this, point, entity, part) || !entity)
        entity = data->HitTestEntities(point, this, false, false, false, true, true);
    if (entity) EditEntity(entity, 0, 0);
    return entity;
}

// Picks the editor by entity type: drag handles for shapes, the text editor for text and labelled
// hotspots, the properties dialog for symbols. The two integer arguments are ignored.
void CTW2View1::EditEntity(CEntity* entity, int, int) {
    if (!entity) return;
    // Remembered before the switch, so GetRememberedEntity also returns an entity whose type opens
    // no editor.
    m_pRememberedEntity = entity;
    switch (entity->GetType()) {
        case kLine:
        case kPolyline:
        case kRectangle:
        case kRectangularHotspot:
        case kPolylineHotspot:
        case kImageOverlay:
        case kSketch:
        case kHighlight:
        case kArc:
        case kRoundHotspot:
        case kArrow:
            if (!StartHandleEditing(entity)) Status("This object has no handles to drag.");
            break;
        case kText:
        case kLabeledHotspot:
            EditTextEntity(entity);
            break;
        case kSymbol:
            EditSymbolProperties(entity);
            break;
        default:
            break;
    }
}

CEntity* CTW2View1::GetRememberedEntity() const {
    return m_pRememberedEntity;
}

void CTW2View1::ForgetRememberedEntity() {
    // An entity that goes (an undone addition) takes its edit with it.
    if (m_pRememberedEntity && m_pRememberedEntity == m_mouse.editedEntity) EndInPlaceEdit(-1);
    // Cleared only after the edit has ended, because the comparison above needs the old pointer.
    m_pRememberedEntity = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The attribute command of the selection

unsigned CTW2View1::LightenNoteColor(int r, int g, int b) {
    // Packs the channels with red in the lowest byte, then green, then blue: 255, 128, 0 becomes
    // 0x0080FF. The masks keep an oversized channel from spilling into its neighbour, so 300
    // counts as 44.
    return LightenPastelColor(unsigned(r & 0xFF) | unsigned(g & 0xFF) << 8 | unsigned(b & 0xFF) << 16);
}

// Opens the attribute editor that suits the first selected entity; further selected entities are
// not touched. With an empty selection it returns before the redraw and the focus change.
void CTW2View1::EditSelectedEntityAttributes() {
    CPageViewData* data = CurrentData();
    CEntity* e = data && data->GetSelectionCount() > 0 ? data->GetSelectedEntity(0) : nullptr;
    if (!e) return;
    switch (e->GetType()) {
        case kText:
        case kLabeledHotspot:
        case kSymbol:
            EditEntity(e, 0, 0);
            break;
        case kNote:
            if (auto* text = dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock))) {
                CColorChooserDlg dialog(unsigned(text->GetBackgroundColor()), this);
                if (CUiService::Instance().RunModal(dialog) == IDOK) {
                    // The picked colour is lightened before it is stored, so the note's background
                    // can differ from the colour chosen in the dialog.
                    text->SetBackgroundColor(int(LightenPastelColor(dialog.GetColor())));
                    if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
                }
            }
            break;
        case kLine:
        case kPolyline:
        case kPoint:
        case kRectangle:
        case kSketch:
        case kArc:
            EditLineAttributes(e);
            break;
        case kHighlight:
            EditHighlightAttributes(e);
            break;
        case kArrow:
            // An arrow that carries a text block is edited as a callout, one without it as a plain
            // arrow.
            if (e->GetBlock(kTextBlock))
                EditCallout(e, nullptr);
            else
                EditArrowAttributes(e);
            break;
        default:
            // Types without an attribute editor here lead to their layer instead: its item is
            // selected in the layer list, if that list exists.
            if (CTW2Doc1* doc = GetDocument(); doc && doc->GetLayerListView())
                doc->GetLayerListView()->SelectLayerItem(e->GetLayer());
            break;
    }
    // Every case that leaves the switch ends here, a cancelled note colour included, so the entity
    // is redrawn and the view gets the keyboard back.
    DrawEntity(e, -1);
    setFocus();
}

// ---------------------------------------------------------------------------------------------------------
// Hotspot colours and sizes

int CTW2View1::HotspotColorWord(int choice) {
    // The leading :: selects the free function. Without it the member would find its own name
    // first and call itself without end.
    return ::HotspotColorWord(choice);
}

int CTW2View1::GetDefaultHotspotColor() {
    return ::GetDefaultHotspotColor();
}

void CTW2View1::SetDefaultHotspotColor(int colour) {
    ::SetDefaultHotspotColor(colour);
}

void CTW2View1::LoadHotspotColor() {
    const int colour = NewHotspotColorWord();
    // The band takes only the low 24 bits, the colour proper, while the pen fields below keep the
    // whole word with its flag bits.
    m_mouse.bandColour = colour & 0xFFFFFF;
    m_hotspotPen = colour;
    m_nToolPenColor = colour;
    // True only while tool 10 is current; without a document it is false.
    m_hotspotFinalLook = GetDocument() && GetDocument()->GetCurrentTool() == 10;
}

// Gives a hotspot the chosen colour and, where asked, a fixed size about its present centre. It
// returns true only if the entity was changed; sizes are checked before anything is written, so a
// refusal leaves no half-applied choice.
bool CTW2View1::ApplyHotspotChoice(CEntity* entity, const HotspotChoice& choice) {
    if (!entity) return false;
    double width = 0, height = 0, diameter = 0;
    // A fixed size that is no number above 0 is refused whole: the hotspot keeps its colour and size.
    if ((choice.fixedWidth && !PositiveNumber(choice.width, width)) ||
        (choice.fixedHeight && !PositiveNumber(choice.height, height)) ||
        (choice.fixedDiameter && !PositiveNumber(choice.diameter, diameter))) {
        Status("A fixed hotspot size must be a number above 0: the hotspot was not changed.");
        QApplication::beep();
        return false;
    }
    const int c = HotspotColorWord(choice.color);
    // Bit 0x40000000 in the colour word marks a hotspot that is not solid. When it is set, both
    // fill and stroke are switched off below, though the colour is still stored.
    const bool solid = !(c & 0x40000000);
    const int type = entity->GetType();
    if (type == kRectangularHotspot || type == kPolylineHotspot) {
        auto* list = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock));
        if (!list) return false;
        list->SetStrokeColor(c);
        list->SetFillColor(c);
        list->SetFilled(solid);
        list->SetStroked(solid);
        // The resizing needs five points: corners 0 to 3 and a fifth that is moved along with
        // corner 0 to keep the outline closed. With fewer points only the colours change.
        if (list->GetPointCount() >= 5) {
            std::vector<CVector3> p = list->GetPoints();
            if (choice.fixedWidth) {
                // Corners 0 and 2 lie opposite each other, so their mean is the centre. With x at
                // 2 and 6 and a width of 10, the centre is 4 and the sides move to -1 and 9.
                const double cx = (p[0].x + p[2].x) / 2;
                for (int i : {0, 1, 4}) p[size_t(i)].x = cx - width / 2;
                for (int i : {2, 3}) p[size_t(i)].x = cx + width / 2;
            }
            if (choice.fixedHeight) {
                // Height works the same way on the other pairing of corners: y at 1 and 5 with a
                // height of 3 gives 1.5 and 4.5.
                const double cy = (p[0].y + p[2].y) / 2;
                for (int i : {0, 3, 4}) p[size_t(i)].y = cy - height / 2;
                for (int i : {1, 2}) p[size_t(i)].y = cy + height / 2;
            }
            // All points are written back, those the steps above left alone with their old values,
            // and z is kept.
            for (size_t i = 0; i < p.size(); ++i) list->SetPoint(int(i), p[i].x, p[i].y, p[i].z);
            // Four handles are taken to be the corners in the same order, so they move with the
            // outline.
            if (m_handles.size() == 4)
                for (size_t i = 0; i < 4; ++i) m_handles[i] = p[i];
        }
    } else if (type == kRoundHotspot) {
        auto* arc = dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock));
        if (!arc) return false;
        arc->SetStrokeColor(c);
        arc->SetFillColor(c);
        arc->SetFilled(solid);
        arc->SetStroked(solid);
        if (choice.fixedDiameter) {
            // The third point is the arc's centre and stays where it is. First and second point
            // both land on the rim, which makes a full circle: centre x 3 and diameter 4 put the
            // rim at x 5.
            const CVector3 centre = arc->GetThirdPoint();
            const CVector3 rim(centre.x + diameter / 2, centre.y, 0);
            arc->SetFirstPoint(rim);
            arc->SetSecondPoint(rim);
            // With two handles only the one at index 1 follows, being the rim handle.
            if (m_handles.size() == 2) m_handles[1] = rim;
        }
    } else {
        // Other entity types are left untouched, and the document is not marked as modified.
        return false;
    }
    if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
    update();
    return true;
}

// Keeps the hotspot choice in the user's profile for the current tool: width and height for tool
// 10, diameter for tool 11.
void CTW2View1::StoreHotspotAttributes(const HotspotChoice& choice) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const int tool = doc->GetCurrentTool();
    double unused = 0;
    // Only the sizes belonging to the current tool are checked, and only when marked as fixed. A
    // bad diameter therefore does not stop tool 10.
    if ((tool == 10 && ((choice.fixedWidth && !PositiveNumber(choice.width, unused)) ||
                        (choice.fixedHeight && !PositiveNumber(choice.height, unused)))) ||
        (tool == 11 && choice.fixedDiameter && !PositiveNumber(choice.diameter, unused))) {
        Status("A fixed hotspot size must be a number above 0: the hotspot attributes were not changed.");
        QApplication::beep();
        return;
    }
    doc->MarkModified(true);
    // The colour is stored for whichever tool is current, as the choice itself and not as the
    // colour word made from it.
    WriteProfileInt("Hotspot Options", "Hotspot Color", choice.color);
    auto yes = [](bool on) { return on ? "YES" : "NO"; };
    if (tool == 10) {
        WriteProfileString("Hotspot Options", "Rect X Fixed", yes(choice.fixedWidth));
        // The size is kept as the typed text, even when it is not fixed; a reader must not assume
        // that it is a number.
        WriteProfileString("Hotspot Options", "Rect X Value", choice.width.str().c_str());
        WriteProfileString("Hotspot Options", "Rect Y Fixed", yes(choice.fixedHeight));
        WriteProfileString("Hotspot Options", "Rect Y Value", choice.height.str().c_str());
    } else if (tool == 11) {
        WriteProfileString("Hotspot Options", "Diameter Fixed", yes(choice.fixedDiameter));
        WriteProfileString("Hotspot Options", "Diameter Value", choice.diameter.str().c_str());
    }
}

void CTW2View1::ChangeOverlayImage() {
    CPageViewData* data = CurrentData();
    CEntity* e = data && data->GetSelectionCount() > 0 ? data->GetSelectedEntity(0) : nullptr;
    auto* image = e ? dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock)) : nullptr;
    if (!image) return;
    const CString file = CUiService::Instance().GetOpenFileName(
        "Select Replacement Overlay Image", "JPEG Images (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    if (file.IsEmpty()) return;
    CTW2Doc1* doc = GetDocument();
    // With a document, the path is stored in the form GetRelativePath gives; without one, the
    // chosen path is used as it is.
    const std::string chosen = (doc ? doc->GetRelativePath(file) : file).str();
    // Tried on a block of its own first: a block that fails keeps showing its old picture.
    CImageBlock probe;
    probe.SetImageFile(chosen);
    // A load that reports success must also yield a picture with some width before the selected
    // overlay is touched.
    if (!LoadImageBlockPicture(probe, doc) || GetPictureWidth(probe) <= 0) {
        CUiService::Instance().MessageBox("Could not open image file. Please choose another image.", MB_OK);
        return;
    }
    image->SetImageFile(probe.GetImageFile());
    LoadImageBlockPicture(*image, doc);
    if (doc) doc->MarkModified(true);
    update();
}

// ---------------------------------------------------------------------------------------------------------
// The commands of this file, and the defaults of the annotation tools

void CTW2View1::RegisterEditCommands() {
    OnCommand(33949, [this] { EditSelectedEntityAttributes(); });
    OnCommand(33952, [this] { EditHotspotColor(); });
    OnCommand(33950, [this] { OnSetHotspotAttributes(); });
    OnCommand(33953, [this] { OnDefineHotspotAction(); });
    // 33951: the new hotspot's action, for the hotspot that was made last.
    OnCommand(33951, [this] {
        // The pointer is taken and cleared before the call, so the command works once per new
        // hotspot; a repeat does nothing until another one is set.
        CEntity* made = m_pNewHotspot;
        m_pNewHotspot = nullptr;
        if (made) DefineHotspotAction(made, false);
    });
    OnCommand(33995, [this] { ChangeOverlayImage(); });
    OnCommand(34002, [this] { OnSetMargins(); });
    OnUpdateCommand(34002,
                    [this](CCmdUI* ui) { ui->Enable(GetDocument() && GetDocument()->IsCurrentPageShown()); });
}

void WriteAnnotationSettings(int lineColor, int fillColor, int lineStyle, double thickness, bool fill,
                             int arrows, double arrowSize, int polygonSides, double polygonSize,
                             bool polygonHorizontal) {
    // Profile numbers are integers, so the sizes go in as text. %lf writes six decimals: 0.5 is
    // stored as "0.500000", and finer digits are lost.
    WriteProfileString("Annotation", "Line Thickness", FormatC("%lf", thickness).c_str());
    WriteProfileInt("Annotation", "Line Color", lineColor);
    WriteProfileInt("Annotation", "Fill Color", fillColor);
    WriteProfileString("Annotation", "Fill", fill ? "YES" : "NO");
    WriteProfileInt("Annotation", "Line Style", lineStyle);
    WriteProfileInt("Annotation", "Arrows", arrows);
    WriteProfileString("Annotation", "Arrow Size", FormatC("%lf", arrowSize).c_str());
    WriteProfileInt("Annotation", "Polygon Sides", polygonSides);
    WriteProfileString("Annotation", "Polygon Size", FormatC("%lf", polygonSize).c_str());
    WriteProfileString("Annotation", "Polygon Horizontal", polygonHorizontal ? "YES" : "NO");
}

// Esc while an ellipse is being dragged: the ellipse made by its first click goes, with its undo step.
void CTW2View1::EscapeEllipse() {
    CTW2Doc1* doc = GetDocument();
    // Exactly one click means that the ellipse has been begun but not finished. With any other
    // count there is nothing to take back, and OnEditEscape simply carries on.
    if (!doc || m_mouse.clickList.size() != 1) return;
    // The entity is saved in a local first, since the drawing state is reset before the undo runs.
    CEntity* half = m_mouse.shapeEntity;
    m_mouse.clickList.clear();
    m_mouse.shapeEntity = nullptr;
    ClearOverlay();
    if (half && IsOnCurrentPage(half)) {
        doc->GetUndoList().ExecuteLast();
        // The step taken back may have been another one: the ellipse then goes as a deletion of its own.
        if (IsOnCurrentPage(half))
            if (CPageViewData* data = CurrentData()) {
                // The old selection must go first, or DeleteSelection would delete those entities
                // along with the ellipse.
                data->ClearSelection();
                data->AddToSelection(half);
                data->DeleteSelection();
            }
    }
    update();
}

void CTW2View1::EditSymbolProperties(CEntity* entity) {
    auto* text = entity ? static_cast<CTextBlock*>(entity->GetBlock(kTextBlock)) : nullptr;
    CTW2Doc1* doc = GetDocument();
    if (!text || !doc) return;
    CCountingSymbolPropertiesDlg dialog(this);
    dialog.SetEditedSymbol(text);
    if (dialog.DoModal() != IDOK) return;
    // The quantity stays with the symbol.
    const std::string& old = text->GetText();
    // Everything from " <Qty=" on is carried over: "Star <Qty=3>" with the new symbol "Circle"
    // becomes "Circle <Qty=3>". Text without that mark gets no suffix.
    const size_t q = old.find(" <Qty=");
    text->SetText(dialog.m_strSymbol + (q == std::string::npos ? std::string() : old.substr(q)));
    text->SetForegroundColor(dialog.m_nColor);
    text->SetCharHeight(measure::ReadNumber(dialog.m_strSize));
    doc->MarkModified(true);
    update();
    UpdateInfoWindow();
}

void CTW2View1::SetActiveSymbol() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    // A layer counts only if it carries the flag for its own attributes; otherwise it is dropped
    // and the choice goes to the profile below.
    if (layer && !layer->GetFlagAttribute(kAttrUseLayerAttributes)) layer = nullptr;
    CCountingSymbolPropertiesDlg dialog(this);
    dialog.SetLayer(layer);
    if (dialog.DoModal() == IDOK) {
        // Without a layer of its own the choice is the user's setting.
        if (!layer) {
            WriteProfileInt("Symbols", "Selected Symbol", dialog.m_nIndex);
            WriteProfileInt("Symbols", "Color", dialog.m_nColor);
            WriteProfileString("Symbols", "Size", dialog.m_strSize.c_str());
        } else {
            // doc cannot be null here, because a layer is found only by way of the document's
            // current page.
            doc->MarkModified(true);
        }
        if (IDocumentHost* host = GetDocumentHost()) host->RefreshBar(DocBar::CountingSymbolBar);
    }
    // The dialog took the keyboard, so focus returns to the view after Cancel as well as OK.
    setFocus();
}
