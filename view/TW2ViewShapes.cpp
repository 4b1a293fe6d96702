// The shape tools that collect clicks into one entity: the three-point arc, the ellipse, the regular
// polygon and the image overlay; moving the print area; the point zoom's marker; and the seal's question.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/SignatureList.h"
#include "model/util/PointGeometry.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/EntityDraw.h"
#include "view/OverlayCorner.h"
#include "view/PointGeometry.h"
#include "view/TW2View1.h"

namespace {

// The size decides how many clicks PlacePolygon needs: with 0 it waits for a second click, while a
// positive size together with the horizontal setting finishes the polygon on the first.
struct PolygonSettings {
    int sides = 3;
    double size = 0;
    bool horizontal = false;
};

// The settings are read afresh for each click and each move of the polygon tool, so a change takes
// effect in the middle of a drawing.
PolygonSettings ReadPolygonSettings() {
    PolygonSettings s;
    // A stored number outside the range is pulled to its nearest end: 2 becomes 3 and 50 becomes
    // 32.
    s.sides = std::clamp(GetProfileInt("Annotation", "Polygon Sides", 3), 3, 32);
    s.size = std::strtod(GetProfileString("Annotation", "Polygon Size", "0.0").str().c_str(), nullptr);
    // strtod gives 0 for text that is no number but accepts "inf" and "nan", which must not reach
    // the geometry.
    if (!std::isfinite(s.size)) s.size = 0;
    s.horizontal = EqualsNoCase(GetProfileString("Annotation", "Polygon Horizontal", "NO").str(), "YES");
    return s;
}

}  // namespace

// The cursor's y is kept and x is worked out from it. With a 400 by 200 picture, the fixed corner
// at (100, 100) and the cursor at (150, 160), the height of 60 gives a width of 60 * 400 / 200 =
// 120, so the corner is (220, 160). With rotation 1 the sides swap, the width is 60 * 200 / 400 =
// 30 and the corner is (130, 160).
CPoint OverlayCornerKeepingRatio(int x, int y, int ax, int ay, int pictureWidth, int pictureHeight,
                                 int rotation) {
    const bool quarter = rotation == 1 || rotation == 3;
    const double w = std::abs(quarter ? pictureHeight : pictureWidth);
    const double h = std::abs(quarter ? pictureWidth : pictureHeight);
    // Without a picture (or of no height) there are no proportions to keep.
    if (!(w > 0) || !(h > 0)) return CPoint(x, y);
    const double t = std::trunc(std::abs(double(y) - ay) * w / h);
    // A very flat, wide picture can give a width beyond the range of int, and converting that
    // would be undefined. Written with the negation, the test would also catch a NaN.
    if (!(t < 1e9)) return CPoint(x, y);
    // The cursor's side of the fixed corner decides the direction; a cursor exactly above or below
    // it counts as being on the right.
    return CPoint(ax + (x >= ax ? 1 : -1) * int(t), y);
}

// Only addresses are compared and the entity itself is never read, so the method can be asked
// about a pointer whose entity may already be gone. The shape tools rely on this before they use
// m_mouse.shapeEntity. Entities are looked for only in the layers of the current page, and null
// gives false.
bool CTW2View1::IsOnCurrentPage(const CEntity* entity) const {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || !entity) return false;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e.get() == entity) return true;
    return false;
}

// A new image replaces one still waiting, and an empty pointer withdraws it. PlaceImageOverlay
// uses the image up, so each placement needs its own call.
void CTW2View1::SetPendingImage(std::shared_ptr<CImageBlock> image) {
    m_mouse.pendingImage = std::move(image);
}

// ---------------------------------------------------------------------------------------------------------
// Three points on the circumference

void CTW2View1::PlaceThreePointArc(int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    // Without a page or a target layer the click is not recorded, so the count of clicks stays as
    // it was.
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return;
    CPendingEntities& pending = doc->GetInProgressEntities();
    // The number of clicks collected is the state of the tool: the first is only stored, the
    // second starts the preview arc and the third makes the real one. ShapeToolMouseMove draws the
    // preview while exactly two are held.
    std::vector<CVector3>& clicks = m_mouse.clickList;
    DrawHandle(x, y, 0xFFFFFF, 0, 4, 3, false, 0, true);
    clicks.push_back(m_mouse.downPage);
    if (clicks.size() == 2) {
        // The arc follows the cursor from here; the press nudged aside stands in for the third point.
        StartPendingEntity(15);
        auto* arc = dynamic_cast<CArcBlock*>(pending.GetLast());
        CArcBlock probe;
        // The nudge is along x only, so two clicks at the same height, such as (0, 0) and (10, 0),
        // get (11, 0) as the third point and lie in a line with it. The preview then gets no
        // points here, and the next mouse move decides whether there is an arc.
        m_mouse.arcPossible =
            SetArcFromThreePoints(probe, clicks[0], clicks[1], m_mouse.downPage.Add(1.0, 0, 0));
        if (arc && m_mouse.arcPossible) {
            arc->SetFirstPoint(probe.GetFirstPoint());
            arc->SetSecondPoint(probe.GetSecondPoint());
            arc->SetThirdPoint(probe.GetThirdPoint());
        }
        update();
        return;
    }
    if (clicks.size() < 3) return;
    // The points are copied first because clicks refers to the list in m_mouse, which the next
    // line empties.
    const std::vector<CVector3> points = clicks;
    // The list and the preview are cleared before the points are tested, so after a refused arc
    // too the next click counts as the first of a new one.
    clicks.clear();
    pending.RemoveLast();
    ClearOverlay();
    update();
    // The arc is made only once it is known to exist, so that a refused arc leaves no undo step behind.
    CArcBlock probe;
    if (!SetArcFromThreePoints(probe, points[0], points[1], points[2])) {
        CUiService::Instance().MessageBox("Not possible to construct arc\nfrom collinear points!", MB_OK);
        // The message box took the keyboard focus; this gives it back to the view.
        setFocus();
        return;
    }
    // The entity, its block, the points and the layer's attributes go into one group, so that one
    // undo takes the whole arc away.
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(kArc, layer);
    auto* arc = static_cast<CArcBlock*>(entity->NewBlock(kArcBlock));
    arc->SetFirstPoint(probe.GetFirstPoint());
    arc->SetSecondPoint(probe.GetSecondPoint());
    arc->SetThirdPoint(probe.GetThirdPoint());
    ApplyLayerAttributes(arc);
    doc->EndUndoGroup();
    doc->MarkModified(true);
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(FormatArcText(arc->GetFirstPoint(), arc->GetSecondPoint(), arc->GetThirdPoint()),
                            0, 256);
    UpdateInfoWindow();
}

// ---------------------------------------------------------------------------------------------------------
// Ellipse: the first click is its centre and makes it; the second fixes its box

bool CTW2View1::AddShapeClick(int x, int y, int kind, int blockKind) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return false;
    // The first click already puts the entity into the document; later clicks and moves only
    // reshape it. That is why m_mouse.shapeEntity has to be checked against the page each time:
    // between two clicks nothing else tells whether it still exists.
    std::vector<CVector3>& clicks = m_mouse.clickList;
    // An undo between the clicks may have taken the shape away: this click starts a new one.
    if (!clicks.empty() && !IsOnCurrentPage(m_mouse.shapeEntity)) clicks.clear();
    DrawHandle(x, y, 0xFFFFFF, 0, 4, 3, false, 0, true);
    clicks.push_back(m_mouse.downPage);
    // A list emptied just above also arrives here with one click, so a shape that was undone is
    // replaced by a new entity with its own undo step.
    if (clicks.size() == 1) {
        doc->BeginUndoGroup();
        m_mouse.shapeEntity = doc->NewEntity(kind, layer);
        m_mouse.shapeEntity->NewBlock(blockKind);
        doc->EndUndoGroup();
        doc->MarkModified(true);
    }
    return true;
}

// An unfinished shape is only repainted: its clicks and its entity stay in m_mouse, where the next
// move and the next click need them.
void CTW2View1::EndShapeClicks(bool complete) {
    if (complete) {
        m_mouse.clickList.clear();
        // Only the tool's pointer is dropped; the finished entity stays in its layer.
        m_mouse.shapeEntity = nullptr;
        ClearOverlay();
        UpdateInfoWindow();
    }
    update();
}

void CTW2View1::PlaceEllipse(Qt::KeyboardModifiers keys, int x, int y) {
    if (!AddShapeClick(x, y, kArc, kArcBlock)) return;
    const std::vector<CVector3>& clicks = m_mouse.clickList;
    auto* arc = dynamic_cast<CArcBlock*>(m_mouse.shapeEntity->GetBlock(kArcBlock));
    // The layer's attributes are applied with the second click; up to then the ellipse keeps those
    // its block was made with.
    if (arc && clicks.size() > 1) ApplyLayerAttributes(arc);
    // On the first click clicks[0] and downPage are the same point, so the ellipse starts without
    // extent and grows with the mouse moves.
    if (arc) SetCircleOrEllipse(*arc, clicks[0], m_mouse.downPage, keys & Qt::ShiftModifier);
    EndShapeClicks(clicks.size() >= 2);
}

// ---------------------------------------------------------------------------------------------------------
// Regular polygon: the centre, then a corner (or the size of the settings)

void CTW2View1::PlacePolygon(Qt::KeyboardModifiers keys, int x, int y) {
    if (!AddShapeClick(x, y, kPolyline, kPointListBlock)) return;
    const std::vector<CVector3>& clicks = m_mouse.clickList;
    auto* list = dynamic_cast<CPointListBlock*>(m_mouse.shapeEntity->GetBlock(kPointListBlock));
    const PolygonSettings s = ReadPolygonSettings();
    // Either the Ctrl key or the stored setting is enough, and ShapeToolMouseMove makes the same
    // choice, so that the preview matches the result.
    const bool flat = (keys & Qt::ControlModifier) || s.horizontal;
    if (list) {
        BuildRegularPolygon(*list, clicks[0], m_mouse.downPage, s.size, s.sides, flat);
        ApplyLayerAttributes(list);
    }
    // A size of 2.5 with the horizontal setting on finishes the polygon with one click. The same
    // size with neither Ctrl nor the setting leaves it open for a second click.
    EndShapeClicks(clicks.size() >= 2 || (s.size > 0 && flat));
}

// ---------------------------------------------------------------------------------------------------------
// Image overlay: two corners, the second keeping the picture's proportions unless Alt or Shift frees it

void CTW2View1::PlaceImageOverlay(Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    IDocumentHost* host = GetDocumentHost();
    if (!layer) return;
    // This test comes before the click is stored, so a click without an image leaves no first
    // corner behind.
    if (!m_mouse.pendingImage) {
        if (host) host->SetStatusText("No overlay image is chosen: nothing was placed.", 0, 256);
        return;
    }
    std::vector<CVector3>& clicks = m_mouse.clickList;
    clicks.push_back(m_mouse.downPage);
    // The first corner only starts the band and makes nothing in the document. The shaping flag
    // set here is what lets ShapeToolMouseMove pull the band along.
    if (clicks.size() == 1) {
        EraseShapeBand();
        m_mouse.bandFrom = m_mouse.bandTo = CPoint(x, y);
        m_mouse.bandColour = int(m_settings.measureColor);
        DrawHotspotRect(x, y, x, y, false, m_mouse.bandColour, 0, false);
        m_mouse.shaping = true;
        return;
    }
    EraseShapeBand();
    // The corners are kept as page points and turned into window points only now, so the first one
    // still fits if the view was scrolled or zoomed between the clicks.
    const CPoint a = PageToWindow(clicks[0]), second = PageToWindow(clicks[1]);
    clicks.clear();
    // This is a reference into the pending image, so m_mouse.pendingImage may be reset only after
    // the block has been copied below.
    CImageBlock& image = *m_mouse.pendingImage;
    const int rotation = CurrentData() ? CurrentData()->GetRotation() : 0;
    const bool free = AltHeld(keys) || (keys & Qt::ShiftModifier);
    // The second corner is the one the user dragged to, kept in the picture's proportions.
    const CPoint b = free ? second
                          : OverlayCornerKeepingRatio(second.x, second.y, a.x, a.y, GetPictureWidth(image),
                                                      GetPictureHeight(image), rotation);
    CRect r;
    // The distance is measured to the corner as clicked, not to the one adjusted for the
    // proportions. Less than 2 pixels in both directions counts as a click without a drag; 1
    // across and 5 down is a drag.
    if (std::abs(second.x - a.x) < 2 && std::abs(second.y - a.y) < 2) {
        // An undragged click: the picture at its own size, from the click.
        int w = GetMapper()->ScaleToDisplay(GetPictureWidth(image));
        int h = GetMapper()->ScaleToDisplay(GetPictureHeight(image));
        // On a quarter turn the picture's width runs down the window: a display size of 400 by 200
        // takes up 200 by 400.
        if (rotation == 1 || rotation == 3) std::swap(w, h);
        r = CRect(a.x, a.y, a.x + std::max(1, w), a.y + std::max(1, h));
    } else {
        // The drag may go in any direction, so the corners are sorted to put the smaller values at
        // left and top.
        r = CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    }
    // The rectangle and the image block belong to one entity and are added in one group, so undo
    // removes both together.
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(kImageOverlay, layer);
    auto* list = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
    BuildRectFromWindow(*list, r.left, r.top, r.right, r.bottom,
                        [this](int wx, int wy) { return WindowToPage(wx, wy); });
    ApplyLayerAttributes(list);
    // The copy keeps the picture already loaded for the pending block.
    auto owned = std::make_unique<CImageBlock>(image);
    owned->SetPicture(image.GetPicture());
    entity->AddBlock(std::move(owned));
    doc->EndUndoGroup();
    doc->MarkModified(true);
    // The image is used up here; another overlay needs a new call of SetPendingImage.
    m_mouse.pendingImage.reset();
    update();
    doc->ShowToolbarsForTool(0);
}

// ---------------------------------------------------------------------------------------------------------
// Seals: burning one in is for good, so the question is always asked

void CTW2View1::PlaceSeal() {
    CTW2Doc1* doc = GetDocument();
    // A missing entry counts as 0 and means burning; any other value places the seal as ordinary
    // markup, without a question.
    const bool burn = GetProfileInt("Seals", "Burn", 0) == 0;
    if (!burn) {
        PlaceSealOverlay(m_mouse.down.x, m_mouse.down.y);
        return;
    }
    CString text("WARNING!  This will PERMANENTLY modify these images!\r\n\r\n");
    const CDocumentModel* model = doc->GetDocumentModel();
    // The sentence about the signature appears only if the document holds at least one.
    if (model && model->GetSignatures() && model->GetSignatures()->GetCount() > 0)
        text += "The Digital Signature for these pages will be made INVALID!\r\n\r\n";
    text += "UNDO IS NOT POSSIBLE!\r\n\r\n";
    text += "Are you sure you want to place this seal now?";
    // Not through the message that can be switched off: "Confirm Seal Placement" is not consulted.
    const int answer = CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONEXCLAMATION);
    // With any answer but Yes nothing is placed, yet the toolbars are still reset and the view
    // repainted below.
    if (answer == IDYES) BurnSeal(m_mouse.down.x, m_mouse.down.y);
    doc->ShowToolbarsForTool(0);
    update();
}

void CTW2View1::BurnSeal(int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* current = doc ? doc->GetCurrentPage() : nullptr;
    if (!current) return;
    // The pages the seal goes on, and what each held before, so that the seal's own entities are told apart.
    std::vector<CPageNode*> pages{current};
    // Without a tree, or with one that offers no selection, the cast gives null and only the
    // current page is sealed.
    if (auto* selection = dynamic_cast<IPageTreeSelection*>(doc->GetPageTreeView())) {
        std::vector<CPageNode*> chosen;
        selection->GetSelectedPages(chosen);
        for (CPageNode* p : chosen)
            if (p && p != current) pages.push_back(p);
    }
    // The set holds the addresses of all entities in the page's layers at the time of the call. It
    // is a copy, so it stays usable while entities are added or deleted.
    auto entitiesOf = [](CPageNode* page) {
        std::set<CEntity*> all;
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (CLayer* layer = page->GetLayerAt(i))
                for (const auto& e : layer->GetEntities()) all.insert(e.get());
        return all;
    };
    // This has to be taken before PlaceSealOverlay runs. Whatever a page holds afterwards that is
    // not in its set is the seal: with 5 entities before and 6 after, the one new address is burnt
    // and the other five are left alone.
    std::map<CPageNode*, std::set<CEntity*>> before;
    for (CPageNode* page : pages) before[page] = entitiesOf(page);
    PlaceSealOverlay(x, y);

    int burnt = 0, placed = 0;
    std::string kept;
    for (CPageNode* page : pages) {
        std::vector<CEntity*> seal;
        for (CEntity* e : entitiesOf(page))
            if (!before[page].count(e)) seal.push_back(e);
        CPageViewData* data = AppData(page);
        // A page that got no seal, or has no view data to hold the selection, is passed over and
        // not counted as placed.
        if (seal.empty() || !data) continue;
        ++placed;
        // The selection is cut down to the seal's entities before the burn, so nothing the user
        // had selected on the page remains in it.
        data->ClearSelection();
        for (CEntity* e : seal) data->AddToSelection(e);
        const bool ok = doc->BurnIntoPageImage(page, false);
        // The selection is cleared after success and failure alike, and before the entities are
        // deleted, so that it holds no pointer to a deleted one.
        data->ClearSelection();
        if (ok) {
            // In the image now: as markup as well it would be drawn twice.
            for (CEntity* e : seal) {
                // The view data must let go of the entity while the pointer is still valid; the
                // deletion comes second.
                data->ForgetEntity(e);
                e->Delete();
            }
            ++burnt;
        } else {
            // Here the seal's entities are not deleted, so the seal stays visible as markup, and
            // the page's title is kept for the status text.
            kept += (kept.empty() ? "" : ", ") + page->GetDisplayTitle(true);
        }
    }
    // The images cannot be brought back, as the warning in PlaceSeal says, so the earlier undo
    // steps go as well.
    doc->PurgeUndoHistory();
    doc->ShowPageInView(current);
    CString status;
    // placed counts the pages that got a seal and burnt those whose image took it. With three
    // pages and one failure the text speaks of 2 page images and then names the third page.
    if (placed == 0)
        status = "No seal was placed: there is no seal picture.";
    else
        status.Format("The seal was burnt into %d page image%s.", burnt, burnt == 1 ? "" : "s");
    if (!kept.empty())
        status += CString((" It stays as markup on " + kept + ": the image could not be rewritten.").c_str());
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(status, 0, 256);
}

// ---------------------------------------------------------------------------------------------------------
// Point zoom: the marker where the user clicked

void CTW2View1::PlacePointZoomMarker(int x, int y) {
    // The click goes from window to image pixel to page point. The marker is set before the pages
    // are searched, so it also stays where no page covers the point.
    const CPoint pixel = WindowToImage(CPoint(x, y));
    m_pointZoom = ImageToPage(pixel.x, pixel.y, true);
    update();
    std::vector<int> pages;
    FindPagesContainingPoint(m_pointZoom->x, m_pointZoom->y, pages);
    // With no page found, a list that is already open is neither refilled nor brought up.
    if (pages.empty()) return;
    // One dialog serves all clicks of this view. Its callback sets the pointer back to null when
    // the dialog is destroyed, so the next click makes a new one instead of using a dead one.
    if (!m_pChooseMap) {
        m_pChooseMap = new CChooseMapDlg(GetDocument());
        m_pChooseMap->m_onDestroyed = [this] { m_pChooseMap = nullptr; };
        m_pChooseMap->CreateModeless();
    }
    m_pChooseMap->FillPageList(pages);
    m_pChooseMap->show();
}

void CTW2View1::FindPagesContainingPoint(double x, double y, std::vector<int>& pages) const {
    // The caller's list is emptied first, so without a document or a model it comes back empty and
    // not with old entries.
    pages.clear();
    const CTW2Doc1* doc = const_cast<CTW2View1*>(this)->GetDocument();
    const CDocumentModel* model = doc ? const_cast<CTW2Doc1*>(doc)->GetDocumentModel() : nullptr;
    if (!model) return;
    const CVector3 point(x, y, 0);
    const int count = model->GetPageCount();
    for (int i = 0; i < count; ++i) {
        // GetPageByIndex counts from 1 while the list handed back counts from 0: the third page is
        // fetched with 3 and reported as 2.
        const CPageNode* page = model->GetPageByIndex(i + 1);
        // The const reference keeps the empty vector alive when there is no page, so the size test
        // below covers that case too.
        const std::vector<CVector3>& outline = page ? page->GetMapOutline() : std::vector<CVector3>{};
        // The last point is left out of the count, as suits a closed outline whose end repeats its
        // start. A triangle therefore needs four points, and anything shorter is skipped.
        if (outline.size() > 3 && IsPointInPolygon(outline.data(), int(outline.size()) - 1, point))
            pages.push_back(i);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Moves of these tools

void CTW2View1::ShapeToolMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    const int tool = doc->GetCurrentTool();
    CPendingEntities& pending = doc->GetInProgressEntities();
    // For each tool the number of stored clicks tells whether something is in progress; a move
    // before the first click changes no shape.
    std::vector<CVector3>& clicks = m_mouse.clickList;
    IDocumentHost* host = GetDocumentHost();
    if (tool == 44) MoveSealOutline(x, y);
    if (tool == 15 && clicks.size() == 2) {
        CArcBlock probe;
        // The arc is tried on a probe first, so a position that gives no arc leaves the pending
        // one untouched until it is removed below.
        m_mouse.arcPossible = SetArcFromThreePoints(probe, clicks[0], clicks[1], m_mouse.currentPage);
        auto* arc = dynamic_cast<CArcBlock*>(pending.GetLast());
        if (m_mouse.arcPossible) {
            // The pending arc is missing if an earlier move took it away for lying in a line; it
            // is started again as soon as an arc is possible.
            if (!arc) {
                StartPendingEntity(15);
                arc = dynamic_cast<CArcBlock*>(pending.GetLast());
            }
            if (arc) {
                arc->SetFirstPoint(probe.GetFirstPoint());
                arc->SetSecondPoint(probe.GetSecondPoint());
                arc->SetThirdPoint(probe.GetThirdPoint());
            }
            if (host)
                host->SetStatusText(
                    FormatArcText(probe.GetFirstPoint(), probe.GetSecondPoint(), probe.GetThirdPoint()), 0,
                    256);
        } else if (arc) {
            // Three points in a line: no arc to show until the cursor leaves the line.
            pending.RemoveLast();
        }
        update();
    }
    if (tool == 17 && clicks.size() == 1) {
        // An undo may have removed the ellipse since its first click. The check comes before any
        // use of the pointer, and the tool falls back to waiting for a first click.
        if (!IsOnCurrentPage(m_mouse.shapeEntity)) {
            clicks.clear();
            m_mouse.shapeEntity = nullptr;
        } else if (auto* arc = dynamic_cast<CArcBlock*>(m_mouse.shapeEntity->GetBlock(kArcBlock))) {
            SetCircleOrEllipse(*arc, clicks[0], m_mouse.currentPage, keys & Qt::ShiftModifier);
            update();
        }
    }
    if (tool == 21 && clicks.size() == 1) {
        if (!IsOnCurrentPage(m_mouse.shapeEntity)) {
            clicks.clear();
            m_mouse.shapeEntity = nullptr;
        } else if (auto* list =
                       dynamic_cast<CPointListBlock*>(m_mouse.shapeEntity->GetBlock(kPointListBlock))) {
            const PolygonSettings s = ReadPolygonSettings();
            // Unlike the ellipse, the polygon gets the layer's attributes on every move, so it
            // already looks finished while it is being drawn.
            ApplyLayerAttributes(list);
            BuildRegularPolygon(*list, clicks[0], m_mouse.currentPage, s.size, s.sides,
                                (keys & Qt::ControlModifier) || s.horizontal);
            update();
        }
    }
    if (tool == 33 && clicks.size() == 1 && m_mouse.shaping && m_mouse.pendingImage) {
        // The same keys and the same corner rule as in PlaceImageOverlay are used, so the band
        // shows the rectangle the second click will give.
        const bool free = AltHeld(keys) || (keys & Qt::ShiftModifier);
        const int rotation = CurrentData() ? CurrentData()->GetRotation() : 0;
        const CPoint c = free ? CPoint(x, y)
                              : OverlayCornerKeepingRatio(x, y, m_mouse.bandFrom.x, m_mouse.bandFrom.y,
                                                          GetPictureWidth(*m_mouse.pendingImage),
                                                          GetPictureHeight(*m_mouse.pendingImage), rotation);
        // The old band is drawn once more with the values it was last drawn with, and only then
        // does bandTo move on. bandTo must therefore always hold the corner that is on the screen.
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, m_mouse.bandTo.x, m_mouse.bandTo.y, false,
                        m_mouse.bandColour, 0, false);
        m_mouse.bandTo = c;
        DrawHotspotRect(m_mouse.bandFrom.x, m_mouse.bandFrom.y, c.x, c.y, false, m_mouse.bandColour, 0,
                        false);
    }
    // Tool 37 moves the area with a plain left drag. Tool 35 does so only with Alt held and no
    // click stored, so that a drawing already begun is not disturbed.
    const bool movingArea = (tool == 37 && (buttons & Qt::LeftButton)) ||
                            (tool == 35 && clicks.empty() && AltHeld(keys) && (buttons & Qt::LeftButton));
    if (movingArea) {
        CPageNode* page = doc->GetCurrentPage();
        CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
        // The shift is the step since the last mouse position, so m_mouse.last must still hold the
        // previous one here. From x = 10.0 to 10.5 on the page the area moves by 0.5, and the
        // steps add up over the drag.
        const CVector3 previous = WindowToPage(m_mouse.last.x, m_mouse.last.y);
        const double dx = m_mouse.currentPage.x - previous.x, dy = m_mouse.currentPage.y - previous.y;
        // A move without any shift does not mark the document as modified.
        if (area && (dx != 0 || dy != 0)) {
            area->MoveBy(dx, dy, 0);
            doc->MarkModified(true);
            update();
        }
    }
}
