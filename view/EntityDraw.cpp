/*
 * Walks a page's layers, entities and blocks and hands each block to the drawing function for its
 * kind, with the mapping, flags and colours taken from CDrawHost. DrawPageLayers sets a shared
 * page box for the length of its walk; DrawLayerEntities compares stored extents with it to leave
 * out what is not in view, and DrawEntity applies the visibility rules before DrawBlock
 * dispatches. Outside such a walk the box is unset, so a direct call of DrawLayerEntities culls
 * nothing. The same entities are also served by a synchronisation pass without a device context,
 * by tags and by window bounds.
 */
#include "view/EntityDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "model/document/PageViewData.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/ModelRevision.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/DrawMath.h"
#include "view/MeasurementText.h"

using namespace drawmath;

namespace {

// Arrow blocks derive from point lists, so the first cast covers them too. Blocks without a style
// word give 0, which cannot be mistaken for the -2 that DrawEntity tests.
int StyleWordOf(const CEntityBlock& block) {
    if (auto* p = dynamic_cast<const CPointListBlock*>(&block)) return p->GetStyleWord();
    if (auto* a = dynamic_cast<const CArcBlock*>(&block)) return a->GetStyleWord();
    return 0;
}

}  // namespace

// The selection is looked up in the current page's view data, not in the entity; without such data
// nothing counts as selected.
bool CDrawHost::IsSelected(const CEntity* entity) const {
    const CPageViewData* data = GetPageViewData(CurrentPage());
    return data && data->IsSelected(entity);
}

bool CDrawHost::IsHidden(const CEntity* entity) const {
    const CPageViewData* data = GetPageViewData(CurrentPage());
    return data && data->IsHidden(entity);
}

CString CDrawHost::SegmentLabel(double length, const CEntity* entity) const {
    const CPageNode* page = CurrentPage();
    if (const CPageUnits units = CPageUnits::FromPage(page); units.IsFeetInches())
        return CString(CMeasurementText(units, false).SegmentLabel(length, entity));
    // The length is converted from the page's scale to the entity's own: 10 on a page of scale 4,
    // for an entity created at scale 2, reads 5. The page scale is the divisor, hence the test
    // against 0.
    if (entity && entity->GetCreationScale() > 0 && page && !page->GetUsePageScale() && page->GetScale() != 0)
        length = length * entity->GetCreationScale() / page->GetScale();
    return StringPrintf(quantityFormat.c_str(), length);
}

// Compares bounding boxes only and errs towards drawing: no points, or a host without a visible
// rectangle, gives true, and a box that just touches the edge counts as visible.
bool MayShow(const CDrawHost& host, const std::vector<CPoint>& points, int margin) {
    CRect visible;
    if (points.empty() || !host.VisibleRect(visible)) return true;
    int l = points[0].x, r = l, t = points[0].y, b = t;
    for (const CPoint& p : points)
        l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
    return r + margin >= visible.left && l - margin <= visible.right && b + margin >= visible.top &&
           t - margin <= visible.bottom;
}

// Black on white gives 216 in each channel, 216.75 with the fraction cut off.
COLORREF FadedColor(COLORREF fg, COLORREF bg) {
    auto mix = [](int f, int b) { return static_cast<int>(0.15 * f + 0.85 * b); };
    return RGB(mix(GetRValue(fg), GetRValue(bg)), mix(GetGValue(fg), GetGValue(bg)),
               mix(GetBValue(fg), GetBValue(bg)));
}

void DrawBlock(CEntityBlock& block, CDC* dc, CDrawHost& host) {
    // The casts below are unchecked, so a block's kind has to agree with its class.
    switch (block.GetKind()) {
        case kPointListBlock:
            DrawPointListBlock(static_cast<CPointListBlock&>(block), dc, host);
            break;
        case kArrowBlock:
            DrawArrowBlock(static_cast<CArrowBlock&>(block), dc, host);
            break;
        case kTextBlock:
            DrawEntityText(static_cast<CTextBlock&>(block), dc, host);
            break;
        case kArcBlock:
            DrawArcBlock(static_cast<CArcBlock&>(block), dc, host);
            break;
        case kImageBlock:
            DrawImageBlock(static_cast<CImageBlock&>(block), dc, host);
            break;
        case kAttachmentBlock:
            DrawAttachmentBlock(static_cast<CAttachmentBlock&>(block), dc, host);
            break;
        default:
            break;  // hotspot actions are never drawn
    }
}

namespace {

// The page area a layer walk can show, in page units, with a margin for pens, heads, markers and labels;
// set while DrawPageLayers walks the layers of the screen.
struct PageBox {
    // While false, the box excludes nothing and the other fields have no meaning.
    bool set = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, pixel = 0;
};
PageBox g_walkBox;

// The box stays unset for a host that shows everything, and for tag drawing and synchronisation,
// which therefore reach entities outside the window as well.
PageBox VisiblePageBox(const CDrawHost& host) {
    PageBox box;
    CRect r;
    if (!host.VisibleRect(r) || host.tagDrawing || host.synchronize) return box;
    box.pixel = host.OutputScale();
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (!(box.pixel > 0)) return box;
    // A hundred device pixels in page units: at 0.5 units per pixel the margin is 50.
    const double margin = 100 * box.pixel;
    bool first = true;
    // On a turned or flipped page the window's top left need not hold the smallest page
    // coordinates, so all four corners are mapped and sorted.
    for (CPoint c : {CPoint(r.left, r.top), CPoint(r.right, r.top), CPoint(r.left, r.bottom),
                     CPoint(r.right, r.bottom)}) {
        const CVector3 p = host.WindowToPage(c);
        if (first) box.x0 = box.x1 = p.x, box.y0 = box.y1 = p.y, first = false;
        box.x0 = std::min(box.x0, p.x), box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y), box.y1 = std::max(box.y1, p.y);
    }
    box.x0 -= margin, box.y0 -= margin, box.x1 += margin, box.y1 += margin;
    box.set = true;
    return box;
}

// The page area everything an entity draws lies in, judged from its stored geometry (a reach beyond its
// points for pens and heads); unknown when that cannot be told (a text not laid out yet, a note, an
// attachment's label).
struct StoredExtent {
    // The widest stroke or arrow size among the blocks; WhollyOutside adds it on every side.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, reach = 0;
    bool known = false;
};

// One block that cannot be judged makes the whole entity unknown, because a box around the others
// could cull something visible. An entity that yields no points stays unknown too.
StoredExtent ExtentOf(const CEntity& e) {
    StoredExtent x;
    const int type = e.GetType();
    if (type == kNote || type == kAttachment) return x;
    bool any = false;
    auto add = [&](const CVector3& p) {
        if (!any) x.x0 = x.x1 = p.x, x.y0 = x.y1 = p.y, any = true;
        x.x0 = std::min(x.x0, p.x), x.x1 = std::max(x.x1, p.x);
        x.y0 = std::min(x.y0, p.y), x.y1 = std::max(x.y1, p.y);
    };
    for (const auto& block : e.GetBlocks()) {
        switch (block->GetKind()) {
            case kPointListBlock:
            case kArrowBlock: {
                const auto& list = static_cast<const CPointListBlock&>(*block);
                for (const CVector3& p : list.GetPoints()) add(p);
                // Negative widths are device pixels, as in HalfWidthPixels, and cannot be mixed
                // with page units. The pixel margin of the page box is what allows for them.
                if (list.GetStrokeWidth() > 0) x.reach = std::max(x.reach, list.GetStrokeWidth());
                if (block->GetKind() == kArrowBlock)
                    x.reach =
                        std::max(x.reach, std::abs(static_cast<const CArrowBlock&>(list).GetArrowSize()));
                break;
            }
            case kArcBlock: {
                const auto& arc = static_cast<const CArcBlock&>(*block);
                // The third point is the centre. The full circle stands in for the arc, so its
                // angles do not matter: centre (5, 5) with radius 3 gives (2, 2) to (8, 8).
                const CVector3 c = arc.GetThirdPoint();
                const double r =
                    std::max((arc.GetFirstPoint() - c).Length(), (arc.GetSecondPoint() - c).Length());
                add(CVector3(c.x - r, c.y - r));
                add(CVector3(c.x + r, c.y + r));
                if (arc.GetStrokeWidth() > 0) x.reach = std::max(x.reach, arc.GetStrokeWidth());
                break;
            }
            case kTextBlock: {
                const auto& text = static_cast<const CTextBlock&>(*block);
                if (!text.GetWorkFlag()) return StoredExtent();
                for (int i = 0; i < 4; ++i) add(text.GetFrame()[i]);
                add(text.GetAnchor());
                break;
            }
            case kAttachmentBlock:
                return StoredExtent();
            default:
                break;  // actions draw nothing; a picture lies inside its entity's frame
        }
    }
    x.known = any;
    return x;
}

// The extents of a layer's entities, in their order, made again only once the model changed: a repaint at
// a new zoom or offset reads them instead of every entity's points.
const std::vector<StoredExtent>& LayerExtents(const CLayer& layer) {
    struct Kept {
        std::uint64_t revision = 0;
        std::unordered_map<const CLayer*, std::vector<StoredExtent>> layers;
    };
    // Layers are keyed by address, and an entry holds only for the revision it was made under. A
    // new revision empties the map for all layers at once.
    thread_local Kept kept;
    const std::uint64_t revision = GetMarkupRevision();
    if (kept.revision != revision) {
        kept.layers.clear();
        kept.revision = revision;
    }
    const auto& entities = layer.GetEntities();
    // Adding other layers leaves this reference valid, but the clear above does not. A caller has
    // to let go of the list once the revision moves.
    std::vector<StoredExtent>& extents = kept.layers[&layer];
    // A fresh entry is empty, so this test triggers the first fill as well as a refill when the
    // counts differ. The two lists must match index for index.
    if (extents.size() != entities.size()) {
        extents.clear();
        extents.reserve(entities.size());
        for (const auto& e : entities) extents.push_back(ExtentOf(*e));
    }
    return extents;
}

// Whether everything the entity draws lies outside the box; false when that cannot be told.
bool WhollyOutside(const StoredExtent& x, const PageBox& box) {
    if (!x.known) return false;
    // The comparisons are strict, so an entity that only touches the box is still drawn.
    return x.x1 + x.reach < box.x0 || x.x0 - x.reach > box.x1 || x.y1 + x.reach < box.y0 ||
           x.y0 - x.reach > box.y1;
}

}  // namespace

void DrawPageLayers(CPageNode* page, CDC* dc, CDrawHost& host) {
    InstallBlockDrawHooks();
    if (!page || !dc) return;
    // Entities wholly outside the window are left out of the walk before any of their points is mapped.
    g_walkBox = VisiblePageBox(host);
    struct Reset {
        // A destructor clears the box on every way out, exceptions included; otherwise a later
        // direct call of DrawLayerEntities would be culled by an old window.
        ~Reset() { g_walkBox = PageBox(); }
    } reset;
    for (const auto& item : page->GetItems()) {
        if (item->GetKind() != kLayerItem || item->IsPrinterExtents()) continue;
        DrawLayerEntities(static_cast<CLayer*>(item.get()), dc, host);
    }
    // The print area and the banner lie on top of every other markup.
    for (const auto& item : page->GetItems()) {
        if (item->GetKind() != kLayerItem || !item->IsPrinterExtents()) continue;
        if (item->IsVisible() || host.bannerVisible)
            DrawLayerEntities(static_cast<CLayer*>(item.get()), dc, host);
        // Only the first printer extents layer is considered, whether or not it was drawn.
        break;
    }
}

void DrawLayerEntities(CLayer* layer, CDC* dc, CDrawHost& host) {
    if (!layer) return;
    const bool extents = layer->IsPrinterExtents();
    // A hidden printer extents layer is let through for the sake of the banner; DrawEntity then
    // sorts out its rectangles.
    if (!layer->IsVisible() && !host.showAllLayers && !(extents && host.bannerVisible)) return;
    const auto& entities = layer->GetEntities();
    const PageBox box = g_walkBox;
    // Entities left out of the walk by their stored extent; the list of extents is read only while the
    // model stays as it was when it was made (a drawing may lay out a text, which changes the model).
    const std::vector<StoredExtent>* known = box.set ? &LayerExtents(*layer) : nullptr;
    const std::uint64_t revision = GetMarkupRevision();
    auto draw = [&](size_t i) {
        if (known && GetMarkupRevision() != revision) known = nullptr;
        // Without a usable list the extent is worked out on the spot, and only when a box is set.
        // Each entity is thus judged by its present geometry after the model has changed.
        if (known ? WhollyOutside((*known)[i], box) : box.set && WhollyOutside(ExtentOf(*entities[i]), box))
            return;
        DrawEntity(entities[i].get(), dc, host, -1);
    };
    if (extents) {
        // This layer is drawn from last to first, so its first entity ends up on top. The index is
        // compared before it is lowered, so entity 0 is included and an empty layer does nothing.
        for (size_t i = entities.size(); i-- > 0;) draw(i);
    } else {
        for (size_t i = 0; i < entities.size(); ++i) draw(i);
    }
}

void SynchronizeLayerEntities(CLayer* layer, CDrawHost& host) {
    if (!layer || layer->HasPassword()) return;
    if (!layer->IsVisible() && !host.showAllLayers) return;
    // The earlier value is put back at the end, so the pass can run while the flag is already
    // raised.
    const bool was = host.synchronize;
    host.synchronize = true;
    for (const auto& entity : layer->GetEntities())
        for (const auto& block : entity->GetBlocks()) {
            switch (block->GetKind()) {
                case kPointListBlock:
                    // The null device context means there is nothing to paint on; the host's flag
                    // marks the call as synchronisation.
                    DrawPointListBlock(static_cast<CPointListBlock&>(*block), nullptr, host);
                    break;
                case kArcBlock:
                    DrawArcBlock(static_cast<CArcBlock&>(*block), nullptr, host);
                    break;
                case kTextBlock:
                    DrawEntityText(static_cast<CTextBlock&>(*block), nullptr, host);
                    break;
                default:
                    break;
            }
        }
    host.synchronize = was;
}

// The mode reaches the blocks through SetCachedWord, since DrawBlock has no parameter for it.
// Modes -7 and -8 draw no blocks and leave only the tags, while -4 draws shapes of style -2 as
// well and steps over cloud outlines.
void DrawEntity(CEntity* entity, CDC* dc, CDrawHost& host, int mode) {
    if (!entity || !dc) return;
    CLayer* layer = entity->GetLayer();
    CPageNode* page = layer ? layer->GetPage() : nullptr;
    // The rules below read both the layer and the page, so an entity not attached to them is not
    // drawn.
    if (!layer || !page) return;
    const int type = entity->GetType();
    if (entity->IsHotspotNoteOrAttachment()) {
        CLayer* hotspots = page->GetHotspotsLayer();
        // These entities depend on the hotspots layer's visibility in addition to their own
        // layer's.
        if (hotspots && !hotspots->IsVisible()) return;
    }
    if (host.IsHidden(entity)) {
        // Hidden objects are not dropped here: -1 becomes -9 and -2 becomes -10, and any other
        // mode passes unchanged.
        if (mode == -1) mode = -9;
        if (mode == -2) mode = -10;
    }
    if (host.skipSelected && host.IsSelected(entity)) return;
    if (dc->IsPrinting() && !host.printHotspots && (IsHotspotType(type) || type == kNote)) return;
    bool banner = false;
    // The print area's outlines mark the clip on screen; on paper the clip itself shows it.
    if (dc->IsPrinting() && layer->IsPrinterExtents() && type == kRectangle) return;
    if (layer->IsPrinterExtents() && type != kRectangle) {
        if (!host.bannerVisible) return;
        // Whatever is not a rectangle on the printer extents layer counts as banner. It follows
        // bannerVisible alone, so the layer's own visibility is not asked below.
        banner = true;
    }
    if (!banner && !layer->IsVisible() && !host.showAllLayers) return;

    const bool tags = !layer->IsPrinterExtents() && host.tagDrawing;
    // The tag's text is made only when tags are drawn.
    const CString tag = tags ? StringPrintf("%d%s", entity->GetId(),
                                            host.showLayerInTags ? ("-" + layer->GetName()).c_str() : "")
                             : CString();
    const bool hiddenOverlay = type == kImageOverlay && host.IsHidden(entity);
    const bool hasBorder = entity->GetShapeBlock(false) != nullptr;
    const auto& blocks = entity->GetBlocks();
    CEntityBlock* deferred = nullptr;
    auto draw = [&](CEntityBlock& block) {
        if (mode != -7 && mode != -8) {
            block.SetCachedWord(mode);
            DrawBlock(block, dc, host);
        }
        if (tags) DrawEntityTag(block, tag, host, dc, mode);
    };
    // An arrow's first block is passed over; drawing starts with its second.
    for (size_t i = type == kArrow ? 1 : 0; i < blocks.size(); ++i) {
        CEntityBlock& block = *blocks[i];
        const int kind = block.GetKind();
        // A shape of style -2 is left undrawn outside mode -4 but still gets its tag.
        if ((kind == kPointListBlock || kind == kArrowBlock || kind == kArcBlock) &&
            StyleWordOf(block) == -2 && mode != -4) {
            if (tags) DrawEntityTag(block, tag, host, dc, mode);
        } else if (kind == kTextBlock && hasBorder) {
            deferred = &block;  // the text lies on top of its border
        } else {
            draw(block);
        }
        // The look-ahead drops the following block by an extra step of i, so the result depends on
        // block order: a picture or cloud outline is skipped only when another block comes before
        // it.
        if (i + 1 < blocks.size()) {
            const CEntityBlock& next = *blocks[i + 1];
            if (hiddenOverlay && next.GetKind() == kImageBlock) {
                ++i;  // a hidden overlay shows its frame only
            } else if (mode == -4 && next.GetKind() == kPointListBlock) {
                const int s = static_cast<const CPointListBlock&>(next).GetStyleWord();
                if (s == 5 || s == 6 || s == 7) ++i;  // cloud outlines are not dragged
            }
        }
    }
    if (deferred) draw(*deferred);
}

void DrawEntityTag(CEntityBlock& block, const CString& label, CDrawHost& host, CDC* dc, int mode) {
    if (!dc) return;
    CVector3 at;
    switch (block.GetKind()) {
        case kPointListBlock:
        case kArrowBlock: {
            const auto& list = static_cast<const CPointListBlock&>(block);
            // An empty list has no first point to place the tag at.
            if (list.GetPointCount() == 0) return;
            at = list.GetPoint(0);
            break;
        }
        case kTextBlock:
            at = static_cast<const CTextBlock&>(block).GetAnchor();
            break;
        case kArcBlock:
            at = static_cast<const CArcBlock&>(block).GetFirstPoint();
            break;
        default:
            return;
    }
    const CPoint w = host.PageToWindow(at);
    dc->SetBkMode(OPAQUE);
    const COLORREF oldBk = dc->SetBkColor(0xFFFFFF);
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER);
    // The mode doubles as a colour here: besides -4 and -8, a mode equal to the host's background
    // colour also selects the background for the text.
    const bool erase = mode == -4 || mode == -8 || static_cast<COLORREF>(mode) == host.background;
    const COLORREF oldText = dc->SetTextColor(erase ? host.background : host.tagColor);
    dc->TextOut(w.x, w.y, label);
    dc->SetTextColor(oldText);
    dc->SetTextAlign(oldAlign);
    dc->SetBkColor(oldBk);
}

namespace {

struct Bounds {
    // Starts inside out, so a first point of (30, 40) sets all four sides. If nothing is added,
    // left stays greater than right, which is the empty result of GetEntityWindowBounds.
    CRect r{100000, 100000, 0, 0};
    void Add(CPoint p) {
        r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x), r.bottom = std::max(r.bottom, p.y);
    }
    void Inflate(int d) { r.left -= d, r.top -= d, r.right += d, r.bottom += d; }
};

// Widths from 0 up are page units, negative ones device pixels: 6 at 0.5 units per pixel is 12
// pixels, half of which is 6, while -5 gives 2. A scale that is not positive turns page widths
// into 0.
int HalfWidthPixels(double width, CDrawHost& host) {
    const double k = host.OutputScale();
    const double px = width >= 0 ? (k > 0 ? width / k : 0) : -width;
    return static_cast<int>(px / 2);
}

}  // namespace

CRect GetEntityWindowBounds(CEntity* entity, CDrawHost& host) {
    Bounds b;
    if (!entity) return b.r;
    const int type = entity->GetType();
    // Types outside 1 to 15 have no rule here and get the whole client area.
    if (type < 1 || type > 15) return host.ClientRect();
    if (type == kArc || type == kRoundHotspot) {
        auto* arc = dynamic_cast<CArcBlock*>(entity->GetBlock(kArcBlock));
        if (!arc) return b.r;
        const CVector3 c = arc->GetThirdPoint();
        // The box is that of the full circle, so for a partial arc it is larger than what is
        // drawn.
        const double r = (arc->GetFirstPoint() - c).Length();
        b.Add(host.PageToWindow(CVector3(c.x - r, c.y + r, 0)));
        b.Add(host.PageToWindow(CVector3(c.x + r, c.y - r, 0)));
        b.Inflate(HalfWidthPixels(arc->GetStrokeWidth(), host) + 2);
    } else if (type == kText || type == kSymbol || type == kNote || type == kLabeledHotspot) {
        // A point list takes precedence, and the text is then not measured. Only a text without
        // one is laid out, which must happen before its frame is read.
        if (auto* list = dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock))) {
            for (const CVector3& p : list->GetPoints()) b.Add(host.PageToWindow(p));
            b.Inflate(HalfWidthPixels(list->GetStrokeWidth(), host) + 2);
        } else if (auto* text = dynamic_cast<CTextBlock*>(entity->GetBlock(kTextBlock))) {
            LayOutTextEntity(*text, host);
            for (int i = 0; i < 4; ++i) b.Add(host.PageToWindow(text->GetFrame()[i]));
            b.Inflate(2);
        } else {
            return b.r;
        }
    } else if (type == kNoteReply) {
        return b.r;
    } else {
        bool any = false;
        for (const auto& block : entity->GetBlocks()) {
            auto* list = dynamic_cast<CPointListBlock*>(block.get());
            if (!list) continue;
            any = true;
            for (const CVector3& p : list->GetPoints()) b.Add(host.PageToWindow(p));
            // Each list widens everything gathered so far, so with several lists the margins add
            // up and the box errs on the large side.
            b.Inflate(HalfWidthPixels(list->GetStrokeWidth(), host) + 2);
        }
        if (!any) return b.r;
    }
    return b.r;
}

// Shapes 101 and 102 are an octagon standing in for a circle, the second with cross hairs; any
// other value gives a diamond.
void DrawHandleShape(CDC* dc, int x, int y, COLORREF pen, int penWidth, int size, int shape, bool filled,
                     COLORREF fill, bool xorMode) {
    if (!dc) return;
    const int oldRop = dc->GetROP2();
    if (xorMode) {
        dc->SetROP2(R2_XORPEN);
        // XOR with a white screen would invert the colour, so it is inverted beforehand: over
        // white the handle shows the colour asked for, and drawing it again restores what was
        // there.
        pen ^= 0xFFFFFF;
        fill ^= 0xFFFFFF;
    }
    dc->SaveDC();
    dc->SelectObject(CBrush(fill));
    dc->SelectObject(CPen(PS_SOLID, penWidth, pen));
    if (shape == 101 || shape == 102) {
        CPoint pts[9];
        // Steps of 45 degrees; the ninth point closes the outline on the first. Offsets are cut to
        // whole pixels, so size 10 gives 7 on the diagonals.
        for (int k = 0; k <= 8; ++k)
            pts[k] = CPoint(x + static_cast<int>(std::cos(k * 0.78539816339745) * size),
                            y + static_cast<int>(std::sin(k * 0.78539816339745) * size));
        if (filled) {
            // Polygon would also trace the edge with the current pen; the null pen leaves the
            // outline to Polyline.
            dc->SelectObject(CPen(PS_NULL, 0, 0));
            dc->Polygon(pts, 9);
            dc->SelectObject(CPen(PS_SOLID, penWidth, pen));
        }
        dc->Polyline(pts, 9);
        if (shape == 102) {
            dc->MoveTo(x - size - 4, y);
            dc->LineTo(x + size + 4, y);
            dc->MoveTo(x, y - size - 4);
            dc->LineTo(x, y + size + 4);
        }
    } else {
        const CPoint pts[5] = {CPoint(x - size, y), CPoint(x, y + size), CPoint(x + size, y),
                               CPoint(x, y - size), CPoint(x - size, y)};
        // Unlike the octagon, which can have both, a diamond is either filled without an outline
        // or outlined without a fill.
        if (filled) {
            dc->SelectObject(CPen(PS_NULL, 0, 0));
            dc->Polygon(pts, 5);
        } else {
            dc->Polyline(pts, 5);
        }
    }
    dc->RestoreDC(-1);
    // The raster operation was changed before SaveDC, so RestoreDC brings back the changed one.
    // The caller's has to be set after it.
    dc->SetROP2(oldRop);
}
