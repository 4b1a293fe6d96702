// Point lists, arrows and their line styles.

#include <algorithm>
#include <cmath>

#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/DrawMath.h"
#include "view/EntityDraw.h"
#include "view/PointGeometry.h"

using namespace drawmath;

namespace {

// Lies above the 24 colour bits, so masking with 0xFFFFFF removes it.
constexpr int kTransparentBit = 0x8000000;

bool IsCloudStyle(int s) {
    return s == 5 || s == 6 || s == 7;
}

CEntity* OwnerOf(const CEntityBlock& block) {
    return block.GetEntity();
}

bool OnHotspotsLayer(const CEntityBlock& block) {
    CEntity* e = OwnerOf(block);
    CLayer* layer = e ? e->GetLayer() : nullptr;
    return layer && layer->IsHotspotsLayer();
}

// Whether the synchronisation pass may copy the layer's attributes into the block.
CLayer* SyncLayer(const CEntityBlock& block, const CDrawHost& host) {
    // Null means that the block keeps its own attributes. That holds outside a synchronisation
    // pass, for a block without an entity or layer, for a layer with a password, and for hotspots,
    // notes and attachments.
    if (!host.synchronize) return nullptr;
    CEntity* e = OwnerOf(block);
    CLayer* layer = e ? e->GetLayer() : nullptr;
    if (!layer || layer->HasPassword() || e->IsHotspotNoteOrAttachment()) return nullptr;
    return layer;
}

// Copies the layer's attributes into the block itself, so during a synchronisation pass drawing
// does change the entity. Arrows and highlights have their own attributes; other types follow the
// line and fill attributes, and only when the host's syncLines is set.
void SyncPointList(CPointListBlock& block, CDrawHost& host) {
    CLayer* layer = SyncLayer(block, host);
    if (!layer) return;
    CEntity* e = OwnerOf(block);
    if (e->GetType() == kArrow) {
        auto* arrow = dynamic_cast<CArrowBlock*>(e->GetBlock(kArrowBlock));
        // An arrow entity keeps its points and style in its arrow block, and the block passed in
        // is the outline rebuilt from them. A call with the arrow block itself changes nothing.
        if (!arrow || arrow == &block) return;
        CPageNode* page = layer->GetPage();
        const double resolution = page && page->GetImageResolution() > 0 ? page->GetImageResolution() : 200;
        arrow->SetArrowSize(layer->GetColorAttribute(kAttrArrowSize) / resolution);
        // The layer supplies the lower 31 bits. The top bit, which marks a multi-segment arrow,
        // stays the arrow's own.
        int style =
            static_cast<int>((static_cast<unsigned>(layer->GetColorAttribute(kAttrArrowType)) & 0x7FFFFFFFu) |
                             (static_cast<unsigned>(arrow->GetArrowStyle()) & 0x80000000u));
        // A negative style is a multi-segment arrow. Clearing bits 4 to 7 sets its shaft code to
        // 0, the one form of outline to which BuildArrowOutline adds the further points.
        if (style < 0) style &= ~0xF0;
        arrow->SetArrowStyle(style);
        arrow->SetStroked(false);
        const int colour = layer->GetColorAttribute(kAttrArrowColor);
        block.SetStrokeColor(colour);
        block.SetFillColor(colour);
        // The minus sign makes PointListPenWidth read the width as a pixel count, here and in the
        // cases below.
        block.SetStrokeWidth(-ArrowStyleValue(style));
        block.SetFilled(ArrowStyleBit30(style));
        if (arrow->GetPointCount() >= 2)
            BuildArrowOutline(block, arrow->GetPoint(0), arrow->GetPoint(1), style, arrow->GetArrowSize());
    } else if (e->GetType() == kHighlight) {
        block.SetStrokeColor(layer->GetColorAttribute(kAttrHighlightColor) | kTransparentBit);
        block.SetStrokeWidth(-std::abs(layer->GetStyleAttribute(kAttrHighlightSize)));
    } else if (host.syncLines) {
        int stroke = layer->GetColorAttribute(kAttrLineColor);
        if (layer->GetFlagAttribute(kAttrUnderForeground)) stroke |= kTransparentBit;
        block.SetStrokeColor(stroke);
        block.SetFillColor(layer->GetColorAttribute(kAttrFillColor));
        block.SetStroked(layer->GetFlagAttribute(kAttrDrawLines));
        block.SetFilled(layer->GetFlagAttribute(kAttrFill));
        block.SetStrokeWidth(-std::abs(layer->GetStyleAttribute(kAttrLineWidth)));
        block.SetStyleWord(layer->GetStyleAttribute(kAttrLineStyle));
    }
}

std::vector<CPoint> ToWindow(const CPointListBlock& block, CDrawHost& host) {
    std::vector<CPoint> pts;
    pts.reserve(block.GetPoints().size());
    for (const CVector3& p : block.GetPoints()) pts.push_back(host.PageToWindow(p));
    return pts;
}

bool BeyondPrinterLimit(const std::vector<CPoint>& pts) {
    return std::any_of(pts.begin(), pts.end(), [](CPoint p) { return p.x > 65535 || p.y > 65535; });
}

}  // namespace

// Packs the head into bits 0 to 3, the shaft into bits 4 to 7, the width into bits 16 to 27 and
// the flags above them; values too large for their field are cut off. Head 2, shaft 1, width 3 and
// filled give 0x40030012. multiSegment makes the result negative.
int PackArrowStyle(int head, int shaft, int width, int multiSegment, int filled, int flag29, int flag28) {
    unsigned s = (unsigned(head) & 0xF) | (unsigned(shaft) & 0xF) << 4 | (unsigned(width) & 0xFFF) << 16;
    if (multiSegment) s |= 0x80000000u;
    if (filled) s |= 0x40000000u;
    if (flag29) s |= 0x20000000u;
    if (flag28) s |= 0x10000000u;
    return static_cast<int>(s);
}

int PointListPenWidth(const CPointListBlock& block, CDrawHost& host) {
    const int style = block.GetStyleWord();
    const int mode = block.GetDrawCode();
    // In Windows GDI the dash and dot styles 1 to 4 need a pen no wider than one, and 0 asks for
    // the thinnest. Of the rest, only -1, 0 and the cloud styles 5 to 7 go on to a computed width.
    if ((style >= 1 && style <= 4) || style == -2 || style < -2 || style > 7) return 0;
    if (block.GetPointCount() == 1 || mode == -9 || mode == -10) return 0;
    const double w = block.GetStrokeWidth();
    int px = 0;
    // A width of zero or more is a measure that the page's resolution turns into image pixels:
    // 0.02 at 200 is 4. A negative one is already a pixel count, and its fraction is dropped.
    if (w >= 0) {
        CEntity* e = block.GetEntity();
        CLayer* layer = e ? e->GetLayer() : nullptr;
        CPageNode* page = layer ? layer->GetPage() : nullptr;
        if (page && page->GetImageResolution() > 0) {
            px = host.ScaleToDisplay(static_cast<int>(w * page->GetImageResolution()));
        } else {
            const double k = host.OutputScale();
            px = k > 0 ? static_cast<int>(w / k) : 0;
        }
    } else {
        double v = std::trunc(-w);
        if (host.previewMode) v /= 5.0;
        // When burning in, the count is used as it is; otherwise it is scaled to the display.
        px = host.burnIn ? static_cast<int>(v) : host.ScaleToDisplay(static_cast<int>(v));
    }
    if (mode == -2) px += 4;
    return px;
}

// Draws the given window points with the block's colours and styles; the block's own points are
// not read, which lets DrawArrowBlock pass in its heads. The fill comes first and the outline goes
// over it.
void DrawPointListShape(const CPointListBlock& block, const std::vector<CPoint>& points, CDC* dc,
                        CDrawHost& host) {
    const int n = static_cast<int>(points.size());
    if (!dc || n == 0) return;
    // Shapes wholly outside the window are left out; the margin covers the widest pens and edges.
    if (!MayShow(host, points,
                 8 + std::abs(static_cast<int>(block.GetStrokeWidth() < 0 ? block.GetStrokeWidth() : 0))))
        return;
    const COLORREF S = static_cast<COLORREF>(block.GetStrokeColor());
    const unsigned F = static_cast<unsigned>(block.GetFillColor());
    CEntity* entity = block.GetEntity();
    const int type = entity ? entity->GetType() : 0;
    const bool cloud = IsCloudStyle(block.GetStyleWord());
    const bool transparent = (S & kTransparentBit) && !(type == kArrow && cloud);
    const int mode = block.GetDrawCode();
    // Exclusive-or drawing restores the picture when the same shape is drawn a second time.
    const bool xorMode = mode == -2 || mode == -4 || mode == -6;
    const bool defaultColour = (F & 0x20000000u) != 0;
    const COLORREF ownPen = (defaultColour ? host.defaultHotspotColor : S) & 0xFFFFFF;
    const COLORREF ownBrush = (defaultColour ? host.defaultHotspotColor : F) & 0xFFFFFF;
    COLORREF P = ownPen, B = ownBrush;
    switch (mode) {
        case -1:
        case -3:
        case -5:
            break;
        case -2:
        case -6:
            P = host.background;
            B = (F ^ host.selectionColor) & 0xFFFFFF;
            break;
        case -4:
            // The exclusive-or with the background cancels out on the screen: (P ^ background) ^
            // background is P, so over plain background the shape shows in its own colour.
            P = ownPen ^ host.background;
            B = ownBrush ^ host.background;
            break;
        case -9:
        case -10:
            P = FadedColor(host.pageForeground, host.pageBackground);
            break;
        default:
            // Any other draw code is itself a colour, used for both pen and brush.
            P = B = static_cast<COLORREF>(mode) & 0xFFFFFF;
            break;
    }
    // R2_MASKPEN combines pen and screen with a bitwise AND, so black text under the fill stays
    // black while white paper takes the fill colour.
    const bool maskFill = OnHotspotsLayer(block) || transparent || IsHotspotType(type);
    if (block.GetFill() && !xorMode && mode != -5 && mode != -9 && mode != -10) {
        int count = n;
        // With shaft code 0, the first five points are the closed head and the rest is the shaft
        // line. Filling more than five would spread the colour between head and shaft.
        if (type == kArrow && !cloud) {
            auto* arrow = dynamic_cast<const CArrowBlock*>(entity->GetBlock(kArrowBlock));
            if (arrow && arrow != &block && ArrowStyleShaftCode(arrow->GetArrowStyle()) == 0)
                count = std::min(n, 5);
        }
        const int oldRop = dc->SetROP2(maskFill ? R2_MASKPEN : R2_COPYPEN);
        dc->SaveDC();
        dc->SelectObject(CPen(PS_NULL, 0, 0));
        dc->SelectObject(CBrush(B));
        dc->Polygon(points.data(), count);
        dc->RestoreDC(-1);
        dc->SetROP2(oldRop);
        // The raised edge takes points 0 and 2 as opposite corners, hence the test for more than
        // two points.
        if (((F & 0x80000000u) || (F & 0x4000000u)) && static_cast<COLORREF>(mode) != host.background &&
            n > 2) {
            const CPoint a = points[0], c = points[2];
            dc->DrawEdgeRaised(
                CRect(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)));
        }
    }
    const bool transparentHotspot =
        (type == kRectangularHotspot || type == kPolylineHotspot || type == kRoundHotspot) &&
        (F & 0x40000000u) && host.showTransparentHotspots;
    // Exclusive-or modes and transparent hotspots get an outline even when the block isn't
    // stroked.
    if (!((block.IsStroked() && block.GetStyleWord() != -1) || xorMode || transparentHotspot)) return;
    const int width = PointListPenWidth(block, host);
    // Cloud styles and other values that are not pen styles are drawn solid.
    const int style =
        block.GetStyleWord() >= 0 && block.GetStyleWord() <= 4 ? block.GetStyleWord() : PS_SOLID;
    dc->SaveDC();
    dc->SelectObject(CPen(style, width, P));
    dc->SelectObject(CBrush::Null());
    // Without exclusive-or or masking, the mode already set in the device context stays.
    const int oldRop = dc->SetROP2(xorMode                                   ? R2_XORPEN
                                   : (OnHotspotsLayer(block) || transparent) ? R2_MASKPEN
                                                                             : dc->GetROP2());
    if (n == 1) {
        dc->MoveTo(points[0].x, points[0].y);
        dc->LineTo(points[0].x, points[0].y);
    } else {
        dc->Polyline(points.data(), n);
    }
    dc->SetROP2(oldRop);
    dc->RestoreDC(-1);
}

void DrawPointListBlock(CPointListBlock& block, CDC* dc, CDrawHost& host) {
    // Comes before the test of dc, so a call without a device context still synchronises.
    SyncPointList(block, host);
    if (!dc) return;
    const std::vector<CPoint> pts = ToWindow(block, host);
    if (pts.empty()) return;
    // A single coordinate above 65535 leaves out the whole list on a printer, markers and labels
    // included.
    if (dc->IsPrinting() && BeyondPrinterLimit(pts)) return;
    if (pts.size() == 1)
        DrawHandleShape(dc, pts[0].x, pts[0].y, COLORREF(block.GetStrokeColor()) & 0xFFFFFF, 0, 3, 0, false,
                        0xFFFFFF, true);
    else
        DrawPointListShape(block, pts, dc, host);
    const int marker = block.GetMarkerStyle();
    // Markers 1 and 2 take the block's stroke colour, 3 and 4 fixed colours. Draw code -2 draws
    // them by exclusive-or, like the line itself.
    if (marker >= 1 && marker <= 4) {
        const bool xorMode = block.GetDrawCode() == -2;
        for (const CPoint& p : pts) {
            if (marker <= 2)
                DrawHandleShape(dc, p.x, p.y, COLORREF(block.GetStrokeColor()) & 0xFFFFFF, 0, 3, 0,
                                marker == 2, COLORREF(block.GetStrokeColor()) & 0xFFFFFF, xorMode);
            else
                DrawHandleShape(dc, p.x, p.y, 0, 0, 4, 101, marker == 4, 0xFFFF, xorMode);
        }
    }
    CEntity* e = block.GetEntity();
    const int type = e ? e->GetType() : 0;
    CLayer* layer = e ? e->GetLayer() : nullptr;
    // Lengths are written only for lines, polylines and rectangles on layers from index 3 up.
    if ((type == kLine || type == kPolyline || type == kRectangle) && block.GetDrawCode() != -4 &&
        host.showSegmentLengths && !host.IsHidden(e) && layer && layer->GetIndexInPage() >= 3 &&
        !e->GetShapeBlock(false))
        DrawSegmentLengths(block, dc, host, e);
}

void DrawSegmentLengths(const CPointListBlock& block, CDC* dc, CDrawHost& host, const CEntity* entity) {
    if (!dc) return;
    const std::vector<CVector3>& p = block.GetPoints();
    // Scales font and offset to the printer: 600 dpi against a 96 dpi screen is 6.25, which makes
    // the 14-pixel font 87 pixels high.
    double r = 1.0;
    if (dc->IsPrinting() && dc->GetPainter() && dc->GetPainter()->device() && host.screenDpiY > 0)
        r = double(dc->GetPainter()->device()->logicalDpiY()) / host.screenDpiY;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const CPoint m = host.PageToWindow((p[i] + p[i + 1]) * 0.5);
        const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
        // Tenths of a degree, turned so that no label stands upside down.
        int angle = static_cast<int>(std::atan2(dy, dx) * 1800 / 3.1415926535898);
        // A segment running at 135 degrees gets its label at -45.
        if (angle > 900) angle -= 1800;
        if (angle < -900) angle += 1800;
        const double a = angle * 3.1415926535898 / 1800;
        // Half the line width plus 6 pixels: a width of 4 sets the label off by 8 on screen. The
        // direction is the normal of the turned angle with window y pointing down, so a level
        // segment has its label above it.
        const double off = (std::abs(block.GetStrokeWidth()) * 0.5 + 6.0) * r;
        const int x = m.x + static_cast<int>(-std::sin(a) * off),
                  y = m.y + static_cast<int>(-std::cos(a) * off);
        CFont font;
        font.CreateFont(static_cast<int>(r * -14), 0, angle, 0, FW_NORMAL, false, false, false, "Arial");
        dc->SaveDC();
        dc->SelectObject(font);
        dc->SetTextColor(COLORREF(block.GetStrokeColor()) & 0xFFFFFF);
        // The opaque background, widened by the spaces around the text, keeps what lies beneath
        // from showing through the digits.
        dc->SetBkMode(OPAQUE);
        dc->SetTextAlign(TA_BASELINE | TA_CENTER);
        dc->TextOut(x, y, " " + host.SegmentLabel(SegmentLength(block, int(i)), entity) + " ");
        dc->RestoreDC(-1);
    }
}

// Returns a closed triangle in window points, with its tip at point a and pointing away from point
// b.
std::vector<CPoint> BuildArrowHead(const CArrowBlock& block, CDrawHost& host, int a, int b) {
    const CVector3 tip = block.GetPoint(a);
    const CVector3 u = (tip - block.GetPoint(b)).Normalize();
    const double size = block.GetArrowSize();
    const CVector3 c = tip - u * size;
    double w = block.GetStrokeWidth();
    if (w < 0) {
        CPageNode* page = host.CurrentPage();
        const double resolution = page && page->GetImageResolution() > 0 ? page->GetImageResolution() : 200;
        const double scale = page ? page->GetScale() : 1.0;
        // Turns a pixel width into page units: image pixels, divided by the resolution, times the
        // page scale.
        w = host.ScaleToImage(-w) / resolution * scale;
    }
    const CVector3 n = TurnLeft(u);
    // Half the width of the head's base. It grows with the line, so that a thick line doesn't hide
    // the head: size 1 and width 0 give a base of 0.36.
    const double k = (size + w) * 0.18;
    return {host.PageToWindow(tip), host.PageToWindow(c + n * k), host.PageToWindow(c - n * k),
            host.PageToWindow(tip)};
}

void DrawArrowBlock(CArrowBlock& block, CDC* dc, CDrawHost& host) {
    DrawPointListBlock(block, dc, host);
    const int n = block.GetPointCount();
    if (!dc || n < 2) return;
    // The heads are solid in the line colour: drawn from a copy, so that drawing changes no entity.
    CArrowBlock heads(block);
    // The copy is detached while its fill is set, then attached again because DrawPointListShape
    // reads the type and layer from the entity.
    heads.SetEntity(nullptr);
    heads.SetFilled(true);
    heads.SetFillColor(block.GetStrokeColor());
    heads.SetEntity(block.GetEntity());
    const int ends = block.GetArrowType();
    // Type 1 has a head at the first point, 2 at the last and 3 at both. Each head takes its
    // direction from the neighbouring point.
    if (ends == 1 || ends == 3) DrawPointListShape(heads, BuildArrowHead(heads, host, 0, 1), dc, host);
    if (ends == 2 || ends == 3)
        DrawPointListShape(heads, BuildArrowHead(heads, host, n - 1, n - 2), dc, host);
}

// Rebuilds the outline of an arrow from tip T to tail L, with S as the length of the head and B as
// the middle of its base. The head reaches S * h to either side, an outlined shaft S * h * w.
void BuildArrowOutline(CPointListBlock& outline, const CVector3& T, const CVector3& L, int style, double S) {
    const CVector3 d = T - L;
    // Tip and tail in one place give no direction, so the outline keeps its former points.
    if (d.Length() == 0) return;
    const CVector3 u = d * (1.0 / d.Length());
    const CVector3 n = TurnLeft(u);
    const CVector3 B = T - u * S;
    const double h = ArrowStyleHeadWidth(style), w = ArrowStyleShaftWidth(style);
    auto& pts = outline.GetPoints();
    pts.clear();
    if (ArrowStyleShaftCode(style) != 0) {
        // A closed run of eight points: tip, one side of head and shaft down to the tail, then
        // back up the other side.
        pts = {T,
               B + n * (S * h),
               B + n * (S * h * w),
               L + n * (S * h * w),
               L - n * (S * h * w),
               B - n * (S * h * w),
               B - n * (S * h),
               T};
        return;
    }
    // The head closes at B, where the shaft line then starts. DrawPointListShape counts on these
    // being the first five points.
    pts = {B, B + n * (S * h), T, B - n * (S * h), B};
    // A short arrow gets its tail moved out to 1.25 S from the tip so that some shaft shows: with
    // S 0.4 and a length of 0.3, the tail lies at 0.5.
    pts.push_back(d.Length() < 1.25 * S ? T + (L - T).Normalize() * (S * 1.25) : L);
    if (IsHighBitSet(style)) {
        CEntity* e = outline.GetEntity();
        auto* arrow =
            e && e->GetType() == kArrow ? dynamic_cast<CArrowBlock*>(e->GetBlock(kArrowBlock)) : nullptr;
        // If both were the same block, the loop would lengthen the list it is walking through.
        if (arrow && arrow != &outline)
            for (int i = 2; i < arrow->GetPointCount(); ++i) pts.push_back(arrow->GetPoint(i));
    }
}
