// The page view's markup: the entity drawing on its bitmap, the marks it keeps over the page, and the
// helpers that draw texts over a page.

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "imaging/render/Blocks.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/ModelRevision.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/DC.h"
#include "view/DiscStamper.h"
#include "view/EntityDraw.h"
#include "view/MarkupBands.h"
#include "view/TW2View1.h"
#include "view/ViewDrawHost.h"

// Does nothing when the arrow block already has a hook, so repeated calls cost one lookup. The
// same function serves each kind it is set for, and a block drawn without a view draws nothing,
// because the host comes from the view.
void InstallBlockDrawHooks() {
    if (GetBlockDrawHook(kArrowBlock)) return;
    for (int kind = 1; kind <= 7; ++kind) {
        if (kind == kActionBlock) continue;  // hotspot actions are never drawn
        SetBlockDrawHook(kind, [](CEntityBlock& block, CDC* dc, CTW2View1* view) {
            if (view) DrawBlock(block, dc, view->GetDrawHost());
        });
    }
}

// Cuts the reference at the first ";PG" and returns the number behind it: "plan.tif;PG12" becomes
// "plan.tif" and gives 12. Without the mark, or with three or fewer characters before it, the
// result is -1 and the reference stays as it was.
int SplitPageNumber(CString& reference) {
    const std::string& s = reference.str();
    const size_t at = s.find(";PG");
    if (at == std::string::npos || at <= 3) return -1;
    // The number is read before the reference is overwritten, because s may refer to the string
    // inside it. A mark without digits gives 0.
    const int n = std::atoi(s.c_str() + at + 3);
    reference = CString(s.substr(0, at));
    return n;
}

// The profile can override the radius of each class under its own name, "TrapRadius2" for class 2.
// Without an entry classes 0 to 3 give 3, 5, 7 and 11, and another value is taken as the radius
// itself.
int TrapRadiusForClass(int c) {
    const int fallback = c == 0 ? 3 : c == 1 ? 5 : c == 2 ? 7 : c == 3 ? 11 : c;
    return GetProfileInt("General Options", StringPrintf("TrapRadius%d", c).c_str(), fallback);
}

// The nearest handle is picked by distance on the page, then accepted or refused by distance in
// window pixels, so the catch area stays the same at each zoom. The result is an index into
// handles, or -1.
int FindNearestHandleIn(const std::vector<CVector3>& handles, const CVector3& p, int skip,
                        const std::function<CPoint(const CVector3&)>& toWindow, int trapRadiusSquared,
                        const std::function<bool(CPoint)>& editedEntityHit) {
    const int n = static_cast<int>(handles.size());
    // Skipping handle 0 needs a second handle to find. Other values of skip are covered by the
    // check after the loop, and a negative one skips nothing.
    if (n < (skip == 0 ? 2 : 1)) return -1;
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < n; ++i) {
        if (i == skip) continue;
        const double d = handles[size_t(i)].Subtract(p.x, p.y, p.z).Length();
        // The strict comparison keeps the lower index when two handles are equally near.
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    if (best < 0) return -1;
    const CPoint a = toWindow(p), b = toWindow(handles[size_t(best)]);
    // The squares are summed in 64 bits: at a high zoom 40,000 pixels each way already give 3.2
    // billion, more than an int holds.
    const long long dx = a.x - b.x, dy = a.y - b.y;
    // Both sides are squared, so no root is needed. With a radius of 5 the limit is 25: an offset
    // of (3, 4) is caught, one of (4, 4) gives 32 and is not.
    if (dx * dx + dy * dy <= trapRadiusSquared) return best;
    // Outside the radius the nearest handle still counts when the point lies on the edited entity
    // itself. An empty function leaves only the distance test.
    return editedEntityHit && editedEntityHit(a) ? best : -1;
}

// The distance is the sum of both offsets in window pixels: (2, 1) gives 3 and is near, (2, 2)
// gives 4 and is not. A null or empty list is never near.
bool IsNearLastPoint(const CPointListBlock* block, const CVector3& p,
                     const std::function<CPoint(const CVector3&)>& toWindow) {
    if (!block || block->GetPointCount() == 0) return false;
    const CPoint a = toWindow(p), b = toWindow(block->GetPoint(block->GetPointCount() - 1));
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) < 4;
}

// Supplies the view's handles, mapping and radius to FindNearestHandleIn. The window point handed
// to the entity test is p after mapping, and without an entity being edited that test fails.
int CTW2View1::FindNearestHandle(const CVector3& p, int skip) {
    auto toWindow = [this](const CVector3& v) { return PageToWindow(v); };
    return FindNearestHandleIn(m_handles, p, skip, toWindow, m_nTrapRadiusSquared, [this](CPoint w) {
        return m_pHandleEntity && HitTestEntity(m_pHandleEntity, w, nullptr);
    });
}

void CTW2View1::DrawHandleAt(int index, int penColour, int fillColour, bool xorMode) {
    // An index outside the list is ignored, so the -1 of FindNearestHandle can be passed straight
    // on.
    if (index < 0 || index >= static_cast<int>(m_handles.size())) return;
    const CPoint w = PageToWindow(m_handles[size_t(index)]);
    DrawHandle(w.x, w.y, penColour, 0, 4, 101, true, fillColour, xorMode);
}

// A negative first counts as 0. In inverting mode a second call with the same arguments takes the
// handles away again, but only while m_handles and the mapping are unchanged; moved handles would
// leave their old marks behind.
void CTW2View1::DrawHandles(int penColour, int fillColour, bool xorMode, int first) {
    for (int i = std::max(first, 0); i < static_cast<int>(m_handles.size()); ++i)
        DrawHandleAt(i, penColour, fillColour, xorMode);
}

// With no document or nothing in progress the answer is true. An entry in progress that is not a
// point list makes the cast null, and the answer is then false.
bool CTW2View1::IsNearLastVertex(const CVector3& p) {
    CTW2Doc1* doc = GetDocument();
    const CEntityBlock* pending = doc ? doc->GetInProgressEntities().GetLast() : nullptr;
    if (!pending) return true;
    // The newest entry in progress, when it is a point list (arrow blocks count as point lists).
    const auto* newest = dynamic_cast<const CPointListBlock*>(pending);
    return IsNearLastPoint(newest, p, [this](const CVector3& v) { return PageToWindow(v); });
}

// The host is made at the first call and then reused. The reference stays tied to that one object,
// so a later call also changes what an earlier caller holds.
CDrawHost& CTW2View1::GetDrawHost() {
    // Every caller gets the view as it is now: zoom, offsets, flags and colours.
    if (!m_pDrawHost) m_pDrawHost = std::make_unique<CViewDrawHost>(this);
    RefreshDrawHost();
    return *m_pDrawHost;
}

// The host must already exist, which GetDrawHost takes care of. The settings kept in the profile
// are filled in by PrepareDrawHost instead, so drawing single entities does not look them up
// again.
void CTW2View1::RefreshDrawHost() {
    CDrawHost& h = *m_pDrawHost;
    m_pDrawHost->Snapshot();
    CTW2Doc1* doc = GetDocument();
    h.background = m_settings.backgroundColor;
    h.selectionColor = m_settings.selectionColor;
    h.printHotspots = m_settings.printHotspots != 0;
    h.syncLines = m_settings.synchronize;
    h.syncSymbols = m_settings.syncSymbols;
    h.showTransparentHotspots = m_settings.showTransparentHotspots;
    h.showSegmentLengths = m_settings.showSegmentLengths;
    h.fluffRadius = m_settings.cloudFluffRadius;
    h.previewMode = m_nDisplayMode == 2;
    h.tagDrawing = m_bTagDrawing;
    h.skipSelected = m_bSkipSelected;
    h.showAllLayers = doc && doc->m_bShowAllLayers;
    h.pageForeground = doc ? doc->GetPageForegroundColor() : 0;
    // Without a document the page counts as black on white.
    h.pageBackground = doc ? doc->GetPageBackgroundColor() : 0xFFFFFF;
    CPageViewData* data = CurrentData();
    IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    h.hasPageImage = ip != nullptr;
    // The mask keeps the rotation within 0 to 3, also for a negative value: -1 becomes 3.
    h.rotation = data ? data->GetRotation() & 3 : 0;
    // The document's default text height: a sixtieth of the page image, at least 40 pixels.
    h.defaultTextHeight = -std::max(ip ? ip->line_count / 60 : 0, 40);
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    const double resolution = page ? page->GetImageResolution() : 0;
    // At an odd rotation the page lies on its side, so the number of lines is what runs across.
    const int across = ip ? ((h.rotation & 1) ? ip->line_count : ip->width) : 0;
    h.quantityFormat = m_settings.quantityFormat.str();
    h.screenDpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Pixels across divided by the resolution, times the page's scale: 3400 pixels at 200 with
    // scale 2 give 34. A scale of 0 counts as 1, and an unknown resolution gives 0 rather than a
    // division by zero.
    h.scaledPageWidth =
        resolution > 0 && page ? across / resolution * (page->GetScale() == 0 ? 1.0 : page->GetScale()) : 0;
}

// Adds the settings read from the profile to the refreshed host. This has to come before the
// layers are drawn and before the cache key is built, since both read these fields.
void CTW2View1::PrepareDrawHost() {
    GetDrawHost();
    RefreshDrawHost();
    m_pDrawHost->bannerVisible = GetProfileInt("Banner", "Visible", 1) == 1;
    m_pDrawHost->showLayerInTags = GetProfileInt("Info Window", "Show Layer", 1) != 0;
    m_pDrawHost->defaultHotspotColor = static_cast<COLORREF>(GetDefaultHotspotColor());
}

void CTW2View1::DrawPageLayers(CDC* dc) {
    CTW2Doc1* doc = GetDocument();
    if (!doc || !dc) return;
    PrepareDrawHost();
    // The print area itself is laid out by the print commands; the paint draws what the layer holds.
    CPageNode* page = doc->GetCurrentPage();
    // While m_pPaintDC is set, DrawEntity draws straight into it instead of toggling a mark or
    // asking for a repaint. The earlier value is put back afterwards, so a nested call does not
    // end the outer one's paint.
    CDC* previous = std::exchange(m_pPaintDC, dc);
    ::DrawPageLayers(page, dc, *m_pDrawHost);
    m_pPaintDC = previous;
}

namespace {

// Appends the raw bytes of the value; a pointer goes in as its address. Only plain types without
// padding fit here, as padding bytes could make equal values give different keys.
template <class T>
void Put(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Window-sized pictures are copied and compared in pieces on the renderer's threads, into storage kept from
// the paint before: a fresh 8 MB picture per paint costs its page faults as well.
constexpr int64_t kPieceBytes = int64_t(1) << 20;
// Fewer drawing calls than this are made on this thread: handing them out would cost more than it saves.
constexpr size_t kCallsPerBand = 256;

// The target is allocated anew only when size, format or line length differ, which is what keeps
// its storage from paint to paint.
void CopyPixels(QImage& to, const QImage& from) {
    if (to.size() != from.size() || to.format() != from.format() || to.bytesPerLine() != from.bytesPerLine())
        to = QImage(from.size(), from.format());
    if (to.isNull()) return;
    // bits() first makes a private copy of a shared image, so it is called once here, before the
    // threads start; they work with the plain pointer only.
    uchar* d = to.bits();
    const uchar* s = from.constBits();
    const int64_t n = from.sizeInBytes();
    RunInBlocks(BlockThreads(n, kPieceBytes), n,
                [&](int, int64_t a, int64_t b) { std::memcpy(d + a, s + a, size_t(b - a)); });
}

// Compares whole buffers, bytes that carry no colour included. A difference in those merely counts
// as a changed picture and costs one fresh drawing.
bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format() || a.bytesPerLine() != b.bytesPerLine())
        return false;
    const uchar* p = a.constBits();
    const uchar* q = b.constBits();
    const int64_t n = a.sizeInBytes();
    std::atomic<bool> same{true};
    RunInBlocks(BlockThreads(n, kPieceBytes), n, [&](int, int64_t from, int64_t to) {
        // The flag only ever goes from true to false, so the order in which the pieces finish does
        // not matter. Once it is false, pieces that have not started skip their comparison.
        if (same && std::memcmp(p + from, q + from, size_t(to - from)) != 0) same = false;
    });
    return same;
}

}  // namespace

// Switching in either direction drops the key and both pictures, so the next paint draws the
// layers afresh.
void CTW2View1::SetMarkupCaching(bool on) {
    m_bMarkupCaching = on;
    m_markupKey.clear();
    m_markupUnder = m_markupOver = QImage();
}

// An empty key means that nothing may be reused or kept: there is no document or page data, or the
// output goes to a printer or an image. Anything new that the layers' drawing depends on must be
// added here, or a paint would show an outdated picture.
std::string CTW2View1::MarkupCacheKey() {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data || m_bPrinting || m_bImageOutput) return std::string();
    PrepareDrawHost();
    const CDrawHost& h = *m_pDrawHost;
    std::string key;
    key.reserve(512);
    // Everything the layers' drawing reads: the model, the page, the mapping and the host's settings.
    Put(key, GetMarkupRevision());
    // The document and page go in by address, as do the entities further down; changes inside them
    // have to show up in the markup revision.
    Put(key, doc);
    Put(key, doc->GetCurrentPage());
    // Scrolling, zooming, turning or resizing changes at least one of these numbers and so the
    // key.
    const MapState st = GetMapState();
    for (int v : {int(st.shown),
                  st.zoom,
                  st.valid,
                  st.x_off,
                  st.y_off,
                  st.rotation,
                  st.scale.octave,
                  st.scale.multiplier,
                  st.scale.shift,
                  st.scale.x_ss,
                  st.scale.y_ss,
                  st.scale.visible_width,
                  st.scale.visible_height,
                  st.width,
                  st.height,
                  st.canvasWidth,
                  st.canvasHeight,
                  width(),
                  height(),
                  m_nDisplayMode})
        Put(key, v);
    const PageMeasure m = GetPageMeasure();
    for (double v : {m.scale, m.resolution, double(m.rotation), double(m.width), double(m.height),
                     GetOutputScale(0), h.fluffRadius})
        Put(key, v);
    for (COLORREF c : {h.background, h.selectionColor, h.pageForeground, h.pageBackground,
                       h.defaultHotspotColor, h.tagColor})
        Put(key, c);
    for (bool b : {h.printHotspots, h.bannerVisible, h.showLayerInTags, h.tagDrawing, h.skipSelected,
                   h.synchronize, h.syncLines, h.syncSymbols, h.showSegmentLengths, h.burnIn, h.showAllLayers,
                   h.showTransparentHotspots, h.previewMode, h.hasPageImage})
        Put(key, b);
    for (int v : {h.rotation, h.defaultTextHeight, h.screenDpiY}) Put(key, v);
    Put(key, h.scaledPageWidth);
    key += h.quantityFormat;
    // Hidden objects draw faded; the selection is left out while the view skips it.
    Put(key, data->hiddenEntities.size());
    for (CEntity* e : data->hiddenEntities) Put(key, e);
    // The count goes in before each list, so one hidden and no selected entity gives other bytes
    // than none hidden and one selected.
    Put(key, data->selection.size());
    for (CEntity* e : data->selection) Put(key, e);
    return key;
}

// Keeps two pictures: m_markupUnder is the bitmap before the markup, m_markupOver the same bitmap
// with it. If key and bitmap both match, the second is copied over the bitmap; otherwise the
// layers are recorded, replayed and kept again.
void CTW2View1::PaintMarkupLayers() {
    m_bMarkupReused = false;
    const std::string key = m_bMarkupCaching ? MarkupCacheKey() : std::string();
    // The key alone is not enough, since the page under the markup may have changed: its pixels
    // are compared too. Layers known to draw nothing need no comparison, and the bitmap is left as
    // it is.
    if (!key.empty() && key == m_markupKey &&
        (m_bMarkupEmpty || (SamePixels(m_markupUnder, m_bitmap) && m_markupOver.size() == m_bitmap.size()))) {
        if (!m_bMarkupEmpty) CopyPixels(m_bitmap, m_markupOver);
        m_bMarkupReused = true;
        return;
    }
    // Cleared before the pictures are touched, so the early return further down cannot leave a key
    // that belongs to other pixels.
    m_markupKey.clear();
    // The layers are walked once, here; their drawing calls are then made in bands of rows on several
    // threads (see MarkupBands.h).
    CMarkupRecorder recorder;
    DrawPageLayers(&recorder);
    // Layers that draw nothing leave any picture as it is: no window-sized pictures are kept for them.
    m_bMarkupEmpty = recorder.DrawingCalls() == 0;
    if (m_bMarkupEmpty || key.empty()) m_markupUnder = m_markupOver = QImage();
    if (!m_bMarkupEmpty) {
        // This copy must come before the replay, which draws into the same bitmap.
        if (!key.empty()) CopyPixels(m_markupUnder, m_bitmap);
        // With 255 calls there is one band; from 256 on the bitmap's height decides how many there
        // are.
        const int bands = recorder.DrawingCalls() < kCallsPerBand ? 1 : BlockThreads(m_bitmap.height(), 96);
        recorder.Replay(m_bitmap, PositiveOffsets(), bands);
    }
    // A drawing that changed the model (a first layout, a synchronisation) is not kept: the next paint
    // draws once more and keeps that.
    // (The pictures' storage stays for the next paint; without the key they are never shown.)
    if (key.empty() || MarkupCacheKey() != key) return;
    if (!m_bMarkupEmpty) CopyPixels(m_markupOver, m_bitmap);
    // Stored last, when the pictures are complete. After an empty drawing the key stands without
    // pictures and tells the next paint that there is nothing to add.
    m_markupKey = key;
}

// Takes one of three ways: straight into the device during a paint, a toggled mark for the
// inverting modes, or otherwise a request to repaint the entity's area. In the last case nothing
// is drawn before that paint, and mode plays no further part.
void CTW2View1::DrawEntity(CEntity* entity, int mode) {
    if (!entity) return;
    if (m_pPaintDC) {
        // RefreshDrawHost needs an existing host; DrawPageLayers prepares it before it sets
        // m_pPaintDC.
        RefreshDrawHost();
        ::DrawEntity(entity, m_pPaintDC, GetDrawHost(), mode);
        return;
    }
    if (mode == -2 || mode == -4 || mode == -6) {
        // An inverting drawing outside a paint: a mark over the page until it is drawn again.
        ToggleOverlay(COverlayItem{COverlayItem::kEntity, {mode}, entity, true});
        return;
    }
    const CRect r = GetEntityWindowBounds(entity);
    update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

// The drawing code's bounds include the scroll offset, while update() counts from the widget's
// corner. With an offset of 100 a left edge at 130 becomes 30.
CRect CTW2View1::GetEntityWindowBounds(CEntity* entity) {
    GetDrawHost();
    RefreshDrawHost();
    CRect r = ::GetEntityWindowBounds(entity, GetDrawHost());
    const CPoint off = PositiveOffsets();
    return CRect(r.left - off.x, r.top - off.y, r.right - off.x, r.bottom - off.y);
}

// Leaves points untouched when the entity has no arc block. Without a page the scale is taken as
// 1.
void CTW2View1::ArcToPolyline(const CEntity& arc, CPointListBlock& points) {
    auto* block = dynamic_cast<const CArcBlock*>(arc.GetBlock(kArcBlock));
    if (!block) return;
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    ArcToPolylineWithCount(*block, points, page ? page->GetScale() : 1.0, 0);
    // The points are tied to the arc's own entity. The cast is needed because SetEntity takes a
    // pointer that is not const; nothing is changed here through it.
    points.SetEntity(const_cast<CEntity*>(&arc));
}

// A plain yellow mark: drawing it again does not take it away, so it stays until ClearOverlay.
void CTW2View1::DrawHandle(const CVector3& point) {
    const CPoint w = PageToWindow(point);
    DrawHandle(w.x, w.y, 0, 0, 4, 101, true, 0x00FFFF, false);
}

void CTW2View1::DrawHandle(int x, int y, int penColour, int penWidth, int size, int shape, bool filled,
                           int fillColour, bool xorMode) {
    // A pen colour of -1 stands for the tool's current pen, with the bits above the colour cut
    // off.
    if (penColour == -1) penColour = m_nToolPenColor & 0xFFFFFF;
    // The order of these eight numbers is a contract with the kHandle case of DrawOverlayItems,
    // which reads them by position. The same holds for the other kinds of mark.
    ToggleOverlay(COverlayItem{COverlayItem::kHandle,
                               {x, y, penColour, penWidth, size, shape, filled ? 1 : 0, fillColour},
                               nullptr,
                               xorMode});
}

// Shows the line at the first call and removes it at a second one with the same arguments. Whoever
// moves a line therefore has to repeat the old arguments exactly before drawing the new ones.
void CTW2View1::DrawXorLine(int x1, int y1, int x2, int y2, int colour, int width) {
    ToggleOverlay(COverlayItem{COverlayItem::kXorLine, {x1, y1, x2, y2, colour, width}, nullptr, true});
}

void CTW2View1::DrawXorPolyline(const CPoint* points, int count, int colour, int width) {
    // Colour and width come first and the coordinates follow in pairs, so three points make eight
    // numbers. The drawing side starts its pairs at index 2 accordingly.
    COverlayItem item{COverlayItem::kXorPolyline, {colour, width}, nullptr, true};
    for (int i = 0; i < count; ++i) item.values.insert(item.values.end(), {points[i].x, points[i].y});
    ToggleOverlay(std::move(item));
}

// Changes only the list of marks and asks for a paint; DrawOverlayItems puts them on the screen.
// Marks are found by comparing whole items, so a caller must pass the same values to remove one.
void CTW2View1::ToggleOverlay(COverlayItem item) {
    auto it = std::find(m_overlay.begin(), m_overlay.end(), item);
    if (it != m_overlay.end()) {
        // An inverting mark drawn again takes itself away; a plain one stays as it is.
        if (item.inverting) m_overlay.erase(it);
    } else {
        m_overlay.push_back(std::move(item));
    }
    update();
}

void CTW2View1::ClearOverlay() {
    m_overlay.clear();
    update();
}

// Draws the marks in the order they were added, later ones over earlier ones. Every kind reads its
// numbers by position, in the order in which the function that made the mark stored them.
void CTW2View1::DrawOverlayItems(CDC* dc) {
    // An Undo may have taken away an entity that a mark still draws: such marks go with it.
    m_overlay.erase(std::remove_if(m_overlay.begin(), m_overlay.end(),
                                   [this](const COverlayItem& item) {
                                       // An item holds only a pointer to its entity, so this sweep
                                       // has to run before the loop below draws from it.
                                       return item.kind == COverlayItem::kEntity &&
                                              !IsOnCurrentPage(item.entity);
                                   }),
                    m_overlay.end());
    for (const COverlayItem& item : m_overlay) {
        const std::vector<int>& v = item.values;
        switch (item.kind) {
            case COverlayItem::kHandle:
                DrawHandleShape(dc, v[0], v[1], COLORREF(v[2]), v[3], v[4], v[5], v[6] != 0, COLORREF(v[7]),
                                item.inverting);
                break;
            case COverlayItem::kXorLine: {
                // Saving and restoring around each mark keeps its pen and raster mode from leaking
                // into the next one.
                dc->SaveDC();
                dc->SelectObject(CPen(PS_SOLID, v[5], COLORREF(v[4])));
                // This mode gives the inverse of page XOR pen. On white a pen of 0x0000FF shows as
                // 0x0000FF, on black as 0xFFFF00, so the line remains visible on both.
                dc->SetROP2(R2_NOTXORPEN);
                dc->MoveTo(v[0], v[1]);
                dc->LineTo(v[2], v[3]);
                dc->RestoreDC(-1);
                break;
            }
            case COverlayItem::kXorPolyline: {
                std::vector<CPoint> pts;
                // The test on i + 1 stops before half a pair could be read.
                for (size_t i = 2; i + 1 < v.size(); i += 2) pts.emplace_back(v[i], v[i + 1]);
                dc->SaveDC();
                dc->SelectObject(CPen(PS_SOLID, v[1], COLORREF(v[0])));
                dc->SetROP2(R2_NOTXORPEN);
                dc->Polyline(pts.data(), static_cast<int>(pts.size()));
                dc->RestoreDC(-1);
                break;
            }
            case COverlayItem::kHotspotRect: {
                // x1, y1, x2, y2, pen style, width, colour
                const CPoint pts[5] = {CPoint(v[0], v[1]), CPoint(v[0], v[3]), CPoint(v[2], v[3]),
                                       CPoint(v[2], v[1]), CPoint(v[0], v[1])};
                dc->SaveDC();
                // Styles from 5 up begin with PS_NULL, which would draw nothing; they are drawn
                // solid so that the rectangle stays visible while it is dragged.
                dc->SelectObject(CPen(v[4] >= 5 ? PS_SOLID : v[4], v[5], COLORREF(v[6])));
                dc->SetROP2(R2_NOTXORPEN);
                dc->Polyline(pts, 5);
                dc->RestoreDC(-1);
                break;
            }
            // The fifth number is the look: 0 is filled with the tool's colour and outlined in its
            // own, 1 is a raised button in its own colour, 2 is a light grey outline without
            // filling.
            case COverlayItem::kHotspotFinal: {
                const CPoint pts[5] = {CPoint(v[0], v[1]), CPoint(v[0], v[3]), CPoint(v[2], v[3]),
                                       CPoint(v[2], v[1]), CPoint(v[0], v[1])};
                // The corners come in the order they were dragged, possibly right to left or
                // upwards; filling and edge need them sorted.
                const CRect r(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                              std::max(v[1], v[3]));
                dc->SaveDC();
                if (v[4] != 2) {
                    // The null pen leaves the polygon without an outline, as the outline or the
                    // raised edge is drawn separately below.
                    dc->SelectObject(CPen(PS_NULL, 0, 0));
                    dc->SelectObject(CBrush(COLORREF(v[7])));
                    dc->Polygon(pts, 5);
                }
                if (v[4] == 1) {
                    dc->FillSolidRect(r, COLORREF(v[6]));
                    dc->DrawEdgeRaised(r);
                } else {
                    dc->SelectObject(CPen(PS_SOLID, v[5], v[4] == 2 ? COLORREF(0xDFDFDF) : COLORREF(v[6])));
                    dc->Polyline(pts, 5);
                }
                dc->RestoreDC(-1);
                break;
            }
            case COverlayItem::kEllipse:
                dc->SaveDC();
                // The empty brush keeps the page visible inside the ellipse.
                dc->SelectObject(CBrush::Null());
                dc->SelectObject(CPen(PS_SOLID, v[5], COLORREF(v[4])));
                dc->SetROP2(R2_NOTXORPEN);
                dc->Ellipse(v[0], v[1], v[2], v[3]);
                dc->RestoreDC(-1);
                break;
            case COverlayItem::kReadout: {
                // x, y, height, colour, opaque box, background
                CFont font;
                // A negative height asks for the height of the characters, a positive one for that
                // of the whole line cell.
                font.CreateFont(-v[2], 0, 0, 0, FW_NORMAL, false, false, false, "MS Sans Serif");
                // A device without a target is enough to measure the text before anything is
                // placed.
                CDC probe(nullptr);
                probe.SelectObject(font);
                const CSize size = probe.GetTextExtent(item.text);
                // A fifth of the text's height serves as margin and as room below the baseline: a
                // text 15 high gives 3.
                const int k = size.cy / 5;
                const CPoint off = PositiveOffsets();
                // The marks' coordinates include the scroll offset, so the window's rectangle is
                // shifted by it before the edges are compared.
                const CRect client(off.x, off.y, off.x + width(), off.y + height());
                if (v[4]) {
                    // The box: right of and above the point, moved to the other side at the window's edges.
                    CRect box(v[0], v[1], v[0] + size.cx + 2 * (k + 3), v[1] + size.cy + 6);
                    // For a point at (100, 100) and a text of 40 by 15, k is 3 and the box of 52
                    // by 21 moves to x 108 to 160 and y 87 to 108.
                    box = CRect(box.left + k + 5, box.top - size.cy + 2, box.right + k + 5,
                                box.bottom - size.cy + 2);
                    // Mirrors the box to the left of the point with the same gap: in that example
                    // it would run from 40 to 92.
                    if (box.right > client.right)
                        box = CRect(v[0] - k - 5 - box.Width(), box.top, v[0] - k - 5, box.bottom);
                    // Checked after the sideways move, whose result it keeps. In the example the
                    // box would drop to y 115 to 136.
                    if (box.top < client.top)
                        box = CRect(box.left, v[1] + size.cy, box.right, v[1] + size.cy + box.Height());
                    dc->FillSolidRect(box, COLORREF(v[5]));
                    dc->SaveDC();
                    dc->SelectObject(font);
                    dc->SetBkMode(OPAQUE);
                    dc->SetBkColor(COLORREF(v[5]));
                    dc->SetTextColor(COLORREF(v[3]));
                    dc->SetTextAlign(TA_BASELINE);
                    dc->TextOut(box.left + 4, box.bottom - k - 3, item.text);
                    dc->RestoreDC(-1);
                    break;
                }
                // An image needs at least one pixel each way, also for a text without extent.
                QImage memory(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_RGB32);
                memory.fill(Qt::black);
                {
                    // The surrounding block ends this device before the picture is drawn from, so
                    // nothing is still painting on it at that moment.
                    CImageDC mdc(memory);
                    mdc.SelectObject(font);
                    mdc.SetBkMode(TRANSPARENT);
                    // The picture is combined by XOR, so its black ground leaves the page alone. A
                    // text pixel holds the inverted colour, and on a white page the two inversions
                    // cancel out and show the colour itself.
                    mdc.SetTextColor(COLORREF(v[3]) ^ 0xFFFFFF);
                    mdc.SetTextAlign(TA_BASELINE);
                    mdc.TextOut(0, size.cy - size.cy / 5, item.text);
                }
                // Starts to the right of and above the point; at the right edge it moves to the
                // left side, at the top edge below the point.
                int x = v[0] + 2, y = v[1] - size.cy;
                if (x + size.cx > client.right) x = v[0] - 2 - size.cx;
                if (y < client.top) y = v[1];
                dc->DrawImage(memory, CRect(x, y, x + size.cx, y + size.cy), CRect(0, 0, size.cx, size.cy),
                              SRCINVERT);
                break;
            }
            case COverlayItem::kEntity:
                ::DrawEntity(item.entity, dc, GetDrawHost(), v[0]);
                break;
            default:
                break;
        }
    }
}

// Returns the number of computed circles, including those skipped below because of their key or
// mapping. 0 also means that the page is not shown or its dynamic hotspots are switched off.
int CTW2View1::DrawDynamicHotspots(CDC* dc) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!dc || !page || !GetMapState().shown || !doc->AreDynamicHotspotsShown(page)) return 0;
    const std::vector<CDynamicHotspot>& circles = doc->ComputeDynamicHotspots(page, false);
    const std::vector<CDynamicHotspotRecord>& loaded = doc->GetDynamicHotspots();
    // Masking with a colour is an AND, which gives the same pixels in any order: the circles are drawn
    // colour by colour, each colour's pen and brush chosen once.
    struct Disc {
        int x, y, r;
    };
    std::vector<COLORREF> colors;
    std::vector<std::vector<Disc>> discs;
    std::unordered_map<COLORREF, size_t> colorAt;
    const MapState st = GetMapState();  // the view's state, read once for all circles
    for (const CDynamicHotspot& c : circles) {
        // The key is an index into the loaded records, which hold the colour; a circle without a
        // record is left out.
        if (c.key < 0 || c.key >= static_cast<int>(loaded.size())) continue;
        int32_t cx = 0, cy = 0, ex = 0, ey = 0;
        // The centre and a point one radius to its right are mapped separately. If either cannot
        // be mapped, the circle is skipped.
        if (!GetMapper()->ImageToWindow(&st, c.x, c.y, cx, cy) ||
            !GetMapper()->ImageToWindow(&st, c.x + c.radius, c.y, ex, ey))
            continue;
        // The radius measured whichever way the view is turned.
        const int j = static_cast<int>(std::lround(std::hypot(ex - cx, ey - cy)));
        const COLORREF color = loaded[static_cast<size_t>(c.key)].color & 0xFFFFFF;
        // The index offered for a new colour is the list's size before it grows; colors and discs
        // then grow together, so one index serves both.
        auto [at, added] = colorAt.try_emplace(color, colors.size());
        if (added) {
            colors.push_back(color);
            discs.emplace_back();
        }
        discs[at->second].push_back({cx, cy, j});
    }
    dc->SaveDC();
    // The AND lets black lines of the page show through the discs, and two overlapping discs of
    // one colour are no darker than one.
    dc->SetROP2(R2_MASKPEN);
    // Where it can, the stamper fills the discs as the engine would; the others are drawn.
    CDiscStamper stamper(dc->GetPainter());
    for (size_t i = 0; i < colors.size(); ++i) {
        bool chosen = false;
        for (const Disc& d : discs[i]) {
            if (stamper.Stamp(colors[i], d.x - d.r, d.y - d.r, 2 * d.r)) continue;
            // Pen and brush are selected at the first disc the stamper declines; a colour that is
            // stamped throughout selects neither.
            if (!chosen) {
                dc->SelectObject(CPen(PS_NULL, 0, colors[i]));
                dc->SelectObject(CBrush(colors[i]));
                chosen = true;
            }
            dc->Ellipse(d.x - d.r, d.y - d.r, d.x + d.r, d.y + d.r);
        }
    }
    dc->RestoreDC(-1);
    return static_cast<int>(circles.size());
}

// Draws the marks that follow from the view's present state at each paint. They are not kept in
// m_overlay, so they vanish by themselves once the state changes.
void CTW2View1::DrawPaintMarks(CDC* dc) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data) return;
    const int tool = doc->GetCurrentTool();
    if (tool == 12 && m_pointZoom) {
        int x = 0, y = 0;
        CPoint w = PageToWindow(*m_pointZoom);
        // If the page has an origin and the conversion succeeds, the point goes through image
        // coordinates to the window; otherwise the direct mapping above stands.
        if (data->HasOrigin() && data->PageToDevice(m_pointZoom->x, m_pointZoom->y, x, y)) {
            int32_t wx = 0, wy = 0;
            GetMapper()->ImageToWindow(nullptr, x, y, wx, wy);
            w = CPoint(wx, wy);
        }
        DrawHandleShape(dc, w.x, w.y, 0, 0, 8, 102, true, 0xFFFF, true);
    }
    // The band runs from its anchor to the last mouse position. It is left out while tool 12 is
    // active, and also while that tool waits as the suspended one.
    if (m_bRubberBand && m_rubberAnchor && tool != 12 && doc->GetSuspendedTool() != 12) {
        const CPoint anchor = PageToWindow(*m_rubberAnchor);
        dc->SaveDC();
        dc->SelectObject(
            CPen(PS_SOLID, GetMapper()->ScaleToDisplay(m_nToolPenWidth), COLORREF(m_nToolPenColor)));
        dc->SetROP2(R2_NOTXORPEN);
        dc->MoveTo(anchor.x, anchor.y);
        dc->LineTo(m_lastMouse.x, m_lastMouse.y);
        dc->RestoreDC(-1);
    }
}

void CTW2View1::RedrawEntities(CDC* dc) {
    if (!GetMapState().shown) return;
    CTW2Doc1* doc = GetDocument();
    const int tool = doc ? doc->GetCurrentTool() : 0;
    static constexpr int kTagTools[] = {15, 16, 18, 22, 25, 26, 27};
    // This must be set before the drawing, because RefreshDrawHost copies it into the host the
    // layers read. Tags need both the setting and one of the listed tools.
    m_bTagDrawing =
        m_bDisplayTags && std::find(std::begin(kTagTools), std::end(kTagTools), tool) != std::end(kTagTools);
    if (dc) {
        DrawPageLayers(dc);
        // The entities in progress draw themselves with the mouse tools.
    } else {
        // The view's own drawing happens in its paint: the flag stays raised for that paint.
        repaint();
    }
    // repaint() has finished painting when it returns, so the flag can be lowered here; with
    // update() the paint would come later and miss it.
    m_bTagDrawing = false;
}

// Toggles a small inverting mark in the tool's colour at each listed point, so a second call with
// the same list and mapping clears them. Returns the number of points.
int CTW2View1::RedrawMarkList() {
    for (const CVector3& p : m_markList) {
        const CPoint w = PageToWindow(p);
        DrawHandle(w.x, w.y, -1, 0, 3, 0, false, 0xFFFFFF, true);
    }
    return static_cast<int>(m_markList.size());
}

// The result is negative, meaning character height, and its size is at most a quarter of the given
// one: 100.7 is cut to 100, and a scaled 40 is limited to 25, while a scaled 10 stays.
int CTW2View1::ScaleTextHeight(double height) {
    double v = std::trunc(std::abs(height));
    if (m_nDisplayMode == 2) v *= 0.2;
    const int iv = static_cast<int>(v);
    const int s = GetMapper()->ScaleToDisplay(iv);
    return -std::min(s, iv / 4);
}

// Renders the text into a picture of its own, shrinks it until it fits, and lays it in the middle
// of the page. Without a usable printer size from the host, the device's own size counts as the
// page.
void CTW2View1::DrawPageStamp(const CString& text, CDC* dc, COLORREF colour, int code) {
    if (!dc) return;
    CTextLines lines(text);
    // At least one line, since the heights below are divided by it.
    const int n = std::max(1, lines.GetLineCount());
    int pageW = 0, pageH = 0, dpiX = 0, dpiY = 0;
    IDocumentHost* host = GetDocumentHost();
    if (!host || !host->GetPrinterResolution(pageW, pageH, dpiX, dpiY) || pageW <= 0 || pageH <= 0) {
        QPaintDevice* device = dc->GetPainter() ? dc->GetPainter()->device() : nullptr;
        if (!device) return;
        pageW = device->width(), pageH = device->height(), dpiY = device->logicalDpiY();
    }
    // On a page 3000 high with three lines, -1 gives 1000 per line, -2 half of that, 500, and -900
    // shares 900 as 300 each. Zero and positive codes are the height of one line as given.
    int h = code == -1   ? pageH / n
            : code == -2 ? static_cast<int>(pageH * 0.5) / n
            : code < 0   ? -code / n
                         : code;
    // However large the request, a line is never higher than two inches at the device's
    // resolution: 1200 pixels at 600 dpi.
    h = std::min(h, 2 * std::max(dpiY, 1));
    auto measure = [&](int height, int& w, int& th) {
        CFont font;
        font.CreateFont(height, 0, 0, 0, FW_NORMAL, false, false, false, "Arial");
        w = 0;
        for (int i = 1; i <= n; ++i) {
            CDC measureDc(nullptr);
            measureDc.SelectObject(font);
            // The widest line sets the width; the height is simply the line height times the
            // number of lines.
            w = std::max(w, measureDc.GetTextExtent(lines.GetLines(i, n)).cx);
        }
        th = height * n;
    };
    int tw = 0, th = 0;
    measure(h, tw, th);
    if (tw > pageW || th > pageH) {
        // The worse of the two ratios decides, with 15 percent added so that a margin remains: a
        // text twice the page's width is divided by 2.3, so a height of 230 becomes 100.
        h = static_cast<int>(h / std::max(double(tw) / pageW * 1.15, double(th) / pageH * 1.15));
        measure(h, tw, th);
    }
    // Limits the picture's area. Width and height both follow h, so the area follows its square
    // and the root of the ratio is the right factor: four times the area halves h. The product is
    // taken in double, as an int could overflow.
    if (double(tw) * th > 89478485.0) {
        h = static_cast<int>(h * std::sqrt(89341497.0 / (double(tw) * th)));
        measure(h, tw, th);
    }
    // Catches empty text as well as a height that was rounded down to 0.
    if (tw <= 0 || th <= 0) return;
    QImage memory(tw, th, QImage::Format_RGB32);
    if (memory.isNull()) return;
    // White leaves the page unchanged under the AND used at the end, so only the letters show.
    memory.fill(Qt::white);
    {
        CImageDC mdc(memory);
        CFont font;
        font.CreateFont(h, 0, 0, 0, FW_NORMAL, false, false, false, "Arial");
        mdc.SelectObject(font);
        mdc.SetBkMode(TRANSPARENT);
        mdc.SetTextColor(colour);
        mdc.SetTextAlign(TA_CENTER | TA_TOP);
        // The lines are numbered from 1 and the first one starts at the top of the picture.
        for (int i = 1; i <= n; ++i) mdc.TextOut(tw / 2, (i - 1) * h, lines.GetLines(i, n));
    }
    const int x = (pageW - tw) / 2, y = (pageH - th) / 2;
    dc->DrawImage(memory, CRect(x, y, x + tw, y + th), CRect(0, 0, tw, th), SRCAND);
}

// Returns the second corner as it was drawn, which differs from the one passed in when square
// pulled it in. While dragging the mark is inverting and needs a second call to vanish; the final
// one is plain.
CPoint CTW2View1::DrawHotspotRect(int x1, int y1, int x2, int y2, bool square, int colourWord, int penWidth,
                                  bool final) {
    const unsigned word = static_cast<unsigned>(colourWord);
    // The two top bits of the word carry the look and the low 24 the colour. The unsigned copy
    // keeps the sign of the int out of these tests.
    const bool button = (word & 0x80000000u) != 0, transparent = (word & 0x40000000u) != 0;
    const COLORREF rgb = word & 0xFFFFFF;
    // The shorter side wins and the direction of the drag is kept: from (0, 0) to (50, -30) the
    // corner moves to (30, -30).
    if (square && std::abs(x2 - x1) != std::abs(y2 - y1)) {
        if (std::abs(y2 - y1) < std::abs(x2 - x1))
            x2 = x1 + (x2 >= x1 ? 1 : -1) * std::abs(y2 - y1);
        else if (y1 != y2)
            y2 = y1 + (y2 >= y1 ? 1 : -1) * std::abs(x2 - x1);
    }
    if (!final) {
        ToggleOverlay(COverlayItem{COverlayItem::kHotspotRect,
                                   {x1, y1, x2, y2, m_nToolPenStyle, penWidth, static_cast<int>(rgb)},
                                   nullptr,
                                   true});
        return CPoint(x2, y2);
    }
    // The final look stays over the page until the tool clears its marks.
    const int look = button ? 1 : transparent ? 2 : 0;
    ToggleOverlay(COverlayItem{COverlayItem::kHotspotFinal,
                               {x1, y1, x2, y2, look, penWidth, static_cast<int>(rgb),
                                static_cast<int>(COLORREF(m_nToolPenColor) & 0xFFFFFF)},
                               nullptr,
                               false});
    return CPoint(x2, y2);
}

// Moves a rectangle of the same size around a new centre and writes it back to last. The halves
// are whole numbers, so an odd width of 51 becomes 50.
void CTW2View1::DrawRepeatHotspotRect(CRect& last, int cx, int cy, bool square, int colourWord, int penWidth,
                                      bool final) {
    const int hw = (last.right - last.left) / 2, hh = (last.bottom - last.top) / 2;
    last = CRect(cx - hw, cy - hh, cx + hw, cy + hh);
    DrawHotspotRect(last.left, last.top, last.right, last.bottom, square, colourWord, penWidth, final);
}

// The first point is the centre. Dragged from (100, 100) to (103, 104) the radius is 5: a circle
// spans 95 to 105 both ways, an ellipse 97 to 103 and 96 to 104. The returned radius is that
// distance in both cases.
int CTW2View1::DrawRoundHotspot(int x1, int y1, int x2, int y2, bool circle, int penWidth) {
    const int r = static_cast<int>(std::sqrt(double(x2 - x1) * (x2 - x1) + double(y2 - y1) * (y2 - y1)));
    CRect box = circle ? CRect(x1 - r, y1 - r, x1 + r, y1 + r)
                       : CRect(x1 - std::abs(x2 - x1), y1 - std::abs(y2 - y1), x1 + std::abs(x2 - x1),
                               y1 + std::abs(y2 - y1));
    const int choice = GetProfileInt("Hotspot Options", "Hotspot Color", 8);
    CTW2Doc1* doc = GetDocument();
    COLORREF pen = 0;
    if (!(doc && doc->GetCurrentTool() == 11)) {
        // Choices 0 and 1 use the tool's pen; a higher one reads the entry numbered one less. The
        // default 8 reads "Color 7", whose fallback is 0xFFFF00 after masking. With tool 11 the
        // pen stays black.
        pen = choice == 0 || choice == 1
                  ? COLORREF(m_nToolPenColor) & 0xFFFFFF
                  : COLORREF(GetProfileInt("Hotspot Options", StringPrintf("Color %d", choice - 1).c_str(),
                                           choice - 1 == 7 ? 0xFFFF00 | 0x20000000 : 0)) &
                        0xFFFFFF;
    }
    ToggleOverlay(COverlayItem{COverlayItem::kEllipse,
                               {box.left, box.top, box.right, box.bottom, static_cast<int>(pen), penWidth},
                               nullptr,
                               true});
    return r;
}

// The box starts at (0, 0), so its right and bottom are width and height. The profile keeps scaled
// sizes: 2.5 at a scale of 0.01 becomes 250, rounded to the nearest pixel. Without a positive
// scale the size is 0.
CSize CTW2View1::LoadTextSizeDefaults() {
    const double s = GetOutputScale(1);
    m_placementBox.left = m_placementBox.top = 0;
    const double w = std::atof(GetProfileString("MarkUp Tools", "TextWidth", "0.0").c_str());
    const double h = std::atof(GetProfileString("MarkUp Tools", "TextHeight", "0.0").c_str());
    m_placementBox.right = s > 0 ? static_cast<int>(w / s + 0.5) : 0;
    m_placementBox.bottom = s > 0 ? static_cast<int>(h / s + 0.5) : 0;
    return CSize(m_placementBox.right, m_placementBox.bottom);
}

// The inverse of LoadTextSizeDefaults: 250 pixels at a scale of 0.01 are written as 2.5. Storing
// the scaled size lets it be converted again at another zoom.
void CTW2View1::SaveTextSizeDefaults() {
    const double s = GetOutputScale(1);
    WriteProfileString("MarkUp Tools", "TextWidth", StringPrintf("%lf", m_placementBox.right * s).c_str());
    WriteProfileString("MarkUp Tools", "TextHeight", StringPrintf("%lf", m_placementBox.bottom * s).c_str());
}

void CTW2View1::MoveTextPlacementBox(int x, int y, bool eraseOld) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* active = page ? page->GetActiveLayer() : nullptr;
    // When the active layer has this flag set, the function leaves before it draws, erases or
    // remembers a position.
    if (active && active->GetFlagAttribute(kAttrUseLayerAttributes)) return;
    const int j = GetProfileInt("MarkUp Tools", "Justification", 1);
    const int f = doc && doc->GetCurrentTool() == 24 ? 4 : 2;
    const int w = m_placementBox.right, h = m_placementBox.bottom;
    // Finds the box's centre from the pointer. For a box of 200 by 40 at (500, 300) with f of 2,
    // justification 1 gives x 580, so the box starts 20 left of the pointer; 2 gives 420, so it
    // ends 20 right of it; others centre it. The y is 290.
    auto centre = [&](CPoint p) {
        const int cx = j == 1 ? p.x + w / 2 - h / f : j == 2 ? p.x + h / f - w / 2 : p.x;
        return CPoint(cx, p.y - h / 4);
    };
    CRect box(0, 0, w, h);
    // Erasing means drawing the old box once more, so size, justification, tool and pen colour
    // must be as they were then. It has to happen before the remembered position is replaced.
    if (eraseOld) {
        const CPoint c = centre(m_lastBoxPosition);
        DrawRepeatHotspotRect(box, c.x, c.y, false, static_cast<int>(m_nToolPenColor & 0xFFFFFF), 0, false);
    }
    m_lastBoxPosition = CPoint(x, y);
    const CPoint c = centre(m_lastBoxPosition);
    // The box is reset to its plain size because the erasing call wrote its own position into it.
    box = CRect(0, 0, w, h);
    DrawRepeatHotspotRect(box, c.x, c.y, false, static_cast<int>(m_nToolPenColor & 0xFFFFFF), 0, false);
}

// Divides the page image's width by its preview's: 6800 against 1700 gives 4. Without a document,
// a page, an image name or a readable preview the answer is 5.
double CTW2View1::GetPreviewRatio(CPageNode* page) {
    CTW2Doc1* doc = GetDocument();
    if (!page && doc) page = doc->GetCurrentPage();
    if (!doc || !page) return 5.0;
    const std::string image = doc->ResolveImageFile(CString(page->GetImageFile(true)), "", true).str();
    if (image.empty()) return 5.0;
    const size_t dot = image.rfind('.');
    // The preview's name replaces the extension: "plan.tif" leads to "planpv.gp4".
    const std::string preview = (dot == std::string::npos ? image : image.substr(0, dot)) + "pv.gp4";
    int w = 0, h = 0, dpi = 0, pw = 0;
    if (!doc->GetImageFileSize(CString(image), w, h, dpi)) w = 0;
    if (!doc->GetImageFileSize(CString(preview), pw, h, dpi)) pw = 0;
    return pw == 0 ? 5.0 : double(w) / pw;
}

// Cursor type 2 toggles its text and pays no heed to show, so its calls must come in pairs. Other
// types from 1 up use a box that show adds or removes; hiding it needs the same text and position
// it was shown with.
void CTW2View1::DrawCursorReadout(const CString& text, int x, int y, bool show) {
    if (text.IsEmpty() || m_settings.cursorType < 1) return;
    if (m_settings.cursorType == 2) {
        DrawXorReadout(text, x, y);
        return;
    }
    CTW2Doc1* doc = GetDocument();
    const COLORREF back = doc ? doc->GetPageBackgroundColor() : 0xFFFFFF;
    COverlayItem item{COverlayItem::kReadout,
                      {x, y, m_settings.cursorHeight, m_settings.cursorColor, 1, static_cast<int>(back)},
                      nullptr,
                      false};
    item.text = text;
    auto it = std::find(m_overlay.begin(), m_overlay.end(), item);
    // A readout that is already there is not added twice, and hiding one that is not there changes
    // nothing.
    if (show && it == m_overlay.end()) m_overlay.push_back(item);
    if (!show && it != m_overlay.end()) m_overlay.erase(it);
    update();
}

void CTW2View1::DrawXorReadout(const CString& text, int x, int y) {
    COverlayItem item{
        COverlayItem::kReadout, {x, y, m_settings.cursorHeight, m_settings.cursorColor, 0, 0}, nullptr, true};
    item.text = text;
    ToggleOverlay(std::move(item));
}

// All layers are synchronised against the same refreshed host, and a single repaint is requested
// after the last one.
void CTW2View1::SynchronizeLayers(const std::vector<CLayer*>& layers) {
    CDrawHost& host = GetDrawHost();
    for (CLayer* layer : layers) SynchronizeLayerEntities(layer, host);
    update();
}
