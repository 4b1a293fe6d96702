/*
 * Decides whether a point or rectangle touches an entity by walking its blocks in stored order and
 * applying a test for each block's kind; the first block that hits settles the answer.
 * HitTestEntity and HitTestEntityInRect take window pixels, while the hotspot and edit tests take
 * page points, and hit.host converts between the two. Arcs are mostly turned into polylines so
 * that they can share the point-list tests. Text is laid out before its frame is read, so even a
 * test on a const entity updates its text blocks.
 */
#include "view/HitTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/util/PointGeometry.h"
#include "platform/base/String.h"
#include "view/EntityDraw.h"

namespace {

// These types are the only ones HitTestHotspotEntity accepts, and in the edit test the inside of
// their outlines counts even without a fill.
bool IsGroup(const CEntity& e) {
    const int t = e.GetType();
    return t == 7 || t == 10 || t == 11 || t == 12 || t == 13 || t == 17;
}

// A single point list with style word -2 is enough: the inside then counts for every point list of
// the entity, not only for that one.
bool HasBorder(const CEntity& e) {
    for (const auto& b : e.GetBlocks())
        if (b->GetKind() == kPointListBlock && static_cast<const CPointListBlock&>(*b).GetStyleWord() == -2)
            return true;
    return false;
}

// For these styles the edit test offers no vertices, only edges and, where allowed, the inside.
bool IsCloudOutline(const CPointListBlock& b) {
    const int s = b.GetStyleWord();
    return s == 5 || s == 6 || s == 7;
}

// Compares squares to avoid a root. With a trap radius of 5, an offset of (3, 4) gives 25 and
// hits, while (4, 4) gives 32 and misses.
bool NearPixel(CPoint a, CPoint b, const CHitContext& hit) {
    const int dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= hit.TrapSquared();
}

CPointListBlock Outline(const CArcBlock& arc, const CHitContext& hit) {
    CPointListBlock list;
    ArcToPolylineWithCount(arc, list, hit.pageScale, 0);
    return list;
}

// The third point serves as the centre and the first as a point on the circle.
double Radius(const CArcBlock& arc) {
    return Distance2D(arc.GetFirstPoint(), arc.GetThirdPoint());
}

// Tries the inside first, where it counts, then the vertices in window pixels, then the edges in
// page units. An unfilled, borderless list of another type is therefore hit only near its line.
bool HitPointList(const CEntity& e, const CPointListBlock& b, int x, int y, const CHitContext& hit) {
    if (b.GetPointCount() == 0) return false;
    const int t = e.GetType();
    if (t == 13 || t == 14 || HasBorder(e) || b.GetFill()) {
        const CVector3 p = hit.host.WindowToPage(CPoint(x, y));
        // Passes the count less one, just as HitText passes 4 for its closed frame of five points.
        if (IsPointInPointVector(b.GetPoints(), b.GetPointCount() - 1, p)) return true;
    }
    for (const CVector3& v : b.GetPoints())
        if (NearPixel(hit.host.PageToWindow(v), CPoint(x, y), hit)) return true;
    // Both miss codes are negative and segment 0 is a valid hit, hence the comparison with zero.
    return FindSegmentNear(hit.host.WindowToPage(CPoint(x, y)), b, hit) >= 0;
}

bool HitArc(const CEntity& e, const CArcBlock& arc, int x, int y, const CHitContext& hit) {
    const bool round = e.GetType() == 11;
    // An unfilled ellipse is hit near its outline only; its bounding circle is no part of it.
    if (round || arc.GetFill()) {
        const CVector3 p = hit.host.WindowToPage(CPoint(x, y));
        // With radius 10 and tolerance 2, a point 11.9 from the centre hits and one at 12 does
        // not. Type 11 is settled by this distance alone; a filled arc of another type still gets
        // the outline test.
        if (Distance2D(p, arc.GetThirdPoint()) < Radius(arc) + hit.Tolerance()) return true;
        if (round) return false;
    }
    const CPointListBlock outline = Outline(arc, hit);
    return HitPointList(e, outline, x, y, hit);
}

bool HitText(CTextBlock& text, int x, int y, const CHitContext& hit) {
    // The layout must come first, because the frame read next is its result for the current
    // mapping.
    LayOutTextEntity(text, hit.host);
    const CVector3* f = text.GetFrame();
    const CVector3 lo = BoundingBoxMin(f, 4), hi = BoundingBoxMax(f, 4);
    // The cheap test compares against an upright window box, which fits the frame only while the
    // page is not turned. The corners are sorted again because the mapping may swap top and
    // bottom.
    if (hit.unrotatedPage) {
        const CPoint a = hit.host.PageToWindow(lo), b = hit.host.PageToWindow(hi);
        if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x) || y < std::min(a.y, b.y) ||
            y > std::max(a.y, b.y))
            return false;
    }
    // The first corner is repeated to close the polygon; the exact test also covers text that is
    // itself rotated.
    CVector3 frame[5] = {f[0], f[1], f[2], f[3], f[0]};
    return IsPointInPolygon(frame, 4, hit.host.WindowToPage(CPoint(x, y)));
}

bool HitAttachmentIcon(const CAttachmentBlock& a, int x, int y, const CHitContext& hit) {
    const CPoint c = hit.host.PageToWindow(a.GetPosition());
    // Every attachment icon (".doc", ".pdf" and the others) is 32 by 32 pixels.
    const int w = 32 / 2, h = 32 / 2;
    // The area reaches 12 pixels further down than the icon. For a centre at (100, 100) it covers
    // x from 84 to 115 and y from 84 to 127.
    return x >= c.x - w && y >= c.y - h && x < c.x + w && y < c.y + 12 + h;
}

// All four edges count as inside. The limits must already be in order, which HitTestEntityInRect
// ensures by sorting its corners.
bool InRect(CPoint p, int l, int t, int r, int b) {
    return p.x >= l && p.x <= r && p.y >= t && p.y <= b;
}

// Testing the vertices is enough, since a straight segment between two points of a rectangle
// cannot leave it. An empty list is refused, or it would pass for lack of a vertex outside.
bool PointListInRect(const CPointListBlock& b, int l, int t, int r, int bo, const CHitContext& hit) {
    if (b.GetPointCount() == 0) return false;
    for (const CVector3& v : b.GetPoints())
        if (!InRect(hit.host.PageToWindow(v), l, t, r, bo)) return false;
    return true;
}

// Returns 2 for a vertex, 1 for an edge, 3 for the inside and 0 for a miss. Vertices go first
// because each also lies on an edge and would otherwise be reported as that edge. The index is
// written only on a hit.
int EditHitPointList(const CEntity& e, const CPointListBlock& b, const CVector3& p, const CHitContext& hit,
                     int& index) {
    if (b.GetPointCount() == 0) return 0;
    if (!IsCloudOutline(b)) {
        const int v = FindVertexNear(p, b, hit);
        if (v >= 0) {
            index = v;
            return 2;
        }
    }
    if (b.GetPointCount() < 2) return 0;
    const int s = FindSegmentNear(p, b, hit);
    if (s >= 0) {
        index = s;
        return 1;
    }
    if (IsGroup(e) || e.GetType() == 14 || HasBorder(e) || b.GetFill()) {
        if (IsPointInPointVector(b.GetPoints(), b.GetPointCount() - 1, p)) {
            index = 0;
            return 3;
        }
    }
    return 0;
}

}  // namespace

// Scaling the pixel radius keeps the catch distance the same on screen at different zooms: radius
// 5 at a scale of 0.2 gives 1.0 page unit.
double CHitContext::Tolerance() const {
    return trapRadius * host.OutputScale();
}

int FindVertexNear(const CVector3& point, const CPointListBlock& list, const CHitContext& hit) {
    if (list.GetPointCount() == 0) return -1;
    const CPoint w = hit.host.PageToWindow(point);
    // The lowest index within reach wins, even if a later vertex is closer.
    for (int i = 0; i < list.GetPointCount(); ++i)
        if (NearPixel(hit.host.PageToWindow(list.GetPoints()[size_t(i)]), w, hit)) return i;
    return -2;
}

int FindSegmentNear(const CVector3& p, const CPointListBlock& list, const CHitContext& hit) {
    const int n = list.GetPointCount();
    if (n < 2) return -1;
    const double t = hit.Tolerance();
    const auto& pts = list.GetPoints();
    for (int i = 1; i < n; ++i) {
        const CVector3& a = pts[size_t(i - 1)];
        const CVector3& b = pts[size_t(i)];
        // Coinciding points give no direction to project on; the edge is skipped, but the indices
        // of later edges do not shift.
        if (Distance2D(a, b) == 0) continue;
        const CVector3 q = ProjectPointOnLine(a, b, p);
        // The product is negative when the foot q lies between the ends, zero on an end and
        // positive beyond. For an edge from (0, 0) to (10, 0), a foot at (4, 0) gives -24 and is
        // kept, one at (12, 0) gives 24 and is skipped.
        const double dot = (q.x - a.x) * (q.x - b.x) + (q.y - a.y) * (q.y - b.y);
        if (dot > 0) continue;
        // The perpendicular distance, as hypotenuse times sine: for p (3, 4) and the same edge it
        // is 5 * 0.8 = 4.
        const double d = Distance2D(p, a) * std::sin(AngleAtVertex(p, a, b));
        if (d <= t) return i - 1;
    }
    return -2;
}

// The returned block stays owned by the entity, so the pointer is good only as long as the entity
// keeps that block.
CEntityBlock* HitTestEntity(const CEntity& e, int x, int y, const CHitContext& hit) {
    for (const auto& block : e.GetBlocks()) {
        CEntityBlock* b = block.get();
        bool hitIt = false;
        switch (b->GetKind()) {
            case kPointListBlock:
            case kArrowBlock:
                hitIt = HitPointList(e, static_cast<CPointListBlock&>(*b), x, y, hit);
                break;
            case kTextBlock:
                hitIt = HitText(static_cast<CTextBlock&>(*b), x, y, hit);
                break;
            case kArcBlock:
                hitIt = HitArc(e, static_cast<CArcBlock&>(*b), x, y, hit);
                break;
            case kAttachmentBlock:
                hitIt = HitAttachmentIcon(static_cast<CAttachmentBlock&>(*b), x, y, hit);
                break;
            default:
                break;
        }
        if (hitIt) return b;
    }
    return nullptr;
}

// One enclosed block is enough; other blocks of the entity may lie outside the rectangle.
CEntityBlock* HitTestEntityInRect(const CEntity& e, int x1, int y1, int x2, int y2, const CHitContext& hit) {
    const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), bo = std::max(y1, y2);
    for (const auto& block : e.GetBlocks()) {
        CEntityBlock* b = block.get();
        bool inside = false;
        switch (b->GetKind()) {
            case kPointListBlock:
            case kArrowBlock:
                inside = PointListInRect(static_cast<CPointListBlock&>(*b), l, t, r, bo, hit);
                break;
            case kTextBlock: {
                auto& text = static_cast<CTextBlock&>(*b);
                LayOutTextEntity(text, hit.host);
                // Only the anchor has to be inside; the rest of the text may reach beyond the
                // rectangle.
                inside = InRect(hit.host.PageToWindow(text.GetAnchor()), l, t, r, bo);
                break;
            }
            case kArcBlock: {
                const CPointListBlock outline = Outline(static_cast<CArcBlock&>(*b), hit);
                inside = PointListInRect(outline, l, t, r, bo, hit);
                break;
            }
            default:
                break;
        }
        if (inside) return b;
    }
    return nullptr;
}

bool HitTestHotspotEntity(const CEntity& e, const CVector3& p, const CHitContext& hit) {
    if (!IsGroup(e)) return false;
    for (const auto& block : e.GetBlocks()) {
        const CEntityBlock* b = block.get();
        switch (b->GetKind()) {
            case kPointListBlock:
            case kArrowBlock: {
                const auto& list = static_cast<const CPointListBlock&>(*b);
                if (e.GetType() == 13 && list.GetPointCount() > 0 &&
                    IsPointInPointVector(list.GetPoints(), list.GetPointCount() - 1, p))
                    return true;
                // Points 0 and 2 are taken as opposite corners in any order. With corners (8, 5)
                // and (0, 0), the point (3, 4) is inside.
                if (list.GetPointCount() >= 3) {
                    const CVector3 a = list.GetPoint(0), c = list.GetPoint(2);
                    if (p.x >= std::min(a.x, c.x) && p.x <= std::max(a.x, c.x) && p.y >= std::min(a.y, c.y) &&
                        p.y <= std::max(a.y, c.y))
                        return true;
                }
                break;
            }
            case kTextBlock: {
                const CPoint w = hit.host.PageToWindow(p);
                // The cast is needed because HitText lays the text out, which writes to the block.
                if (HitText(const_cast<CTextBlock&>(static_cast<const CTextBlock&>(*b)), w.x, w.y, hit))
                    return true;
                break;
            }
            case kArcBlock: {
                const auto& arc = static_cast<const CArcBlock&>(*b);
                // Unlike HitArc, no tolerance is added to the radius here.
                if (Distance2D(p, arc.GetThirdPoint()) <= Radius(arc)) return true;
                break;
            }
            case kAttachmentBlock: {
                const CPoint w = hit.host.PageToWindow(p);
                if (HitAttachmentIcon(static_cast<const CAttachmentBlock&>(*b), w.x, w.y, hit)) return true;
                break;
            }
            default:
                break;
        }
    }
    return false;
}

// The meaning of index depends on the code: an edge's first vertex for 1, a vertex for 2, and 0
// for the body. For the ends of an arc it is 1 or 2, naming the first or second point.
int HitTestEntityForEdit(const CEntity& e, const CVector3& p, const CHitContext& hit, int& index) {
    index = -1;
    const auto& blocks = e.GetBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CEntityBlock* b = blocks[i].get();
        int code = 0;
        switch (b->GetKind()) {
            case kPointListBlock:
            case kArrowBlock: {
                const auto* list = static_cast<const CPointListBlock*>(b);
                // An arrow's two-point axis is not grabbed; the outline after it stands in.
                if (e.GetType() == 18 && list->GetPointCount() == 2) {
                    if (i + 1 >= blocks.size()) break;
                    // Advancing i consumes the outline, so the loop does not test the same block a
                    // second time.
                    const CEntityBlock* next = blocks[++i].get();
                    if (next->GetKind() != kPointListBlock && next->GetKind() != kArrowBlock) break;
                    list = static_cast<const CPointListBlock*>(next);
                }
                code = EditHitPointList(e, *list, p, hit, index);
                break;
            }
            case kTextBlock: {
                const CPoint w = hit.host.PageToWindow(p);
                if (HitText(const_cast<CTextBlock&>(static_cast<const CTextBlock&>(*b)), w.x, w.y, hit)) {
                    index = 0;
                    code = 3;
                }
                break;
            }
            case kArcBlock: {
                const auto& arc = static_cast<const CArcBlock&>(*b);
                const CPoint w = hit.host.PageToWindow(p);
                // The ends are tried before the outline, since they lie on it and would otherwise
                // be reported as edges.
                if (NearPixel(hit.host.PageToWindow(arc.GetFirstPoint()), w, hit)) {
                    index = 1;
                    code = 2;
                } else if (NearPixel(hit.host.PageToWindow(arc.GetSecondPoint()), w, hit)) {
                    index = 2;
                    code = 2;
                } else {
                    const CPointListBlock outline = Outline(arc, hit);
                    const int s = FindSegmentNear(p, outline, hit);
                    if (s >= 0) {
                        index = s;
                        code = 1;
                    } else if (IsGroup(e) || arc.GetFill()) {
                        const bool inside = arc.IsFullCircle()
                                                ? outline.GetPointCount() > 0 &&
                                                      IsPointInPointVector(outline.GetPoints(),
                                                                           outline.GetPointCount() - 1, p)
                                                : Distance2D(p, arc.GetThirdPoint()) <= Radius(arc);
                        if (inside) {
                            index = 0;
                            code = 3;
                        }
                    }
                }
                break;
            }
            case kAttachmentBlock: {
                const CPoint w = hit.host.PageToWindow(p);
                if (HitAttachmentIcon(static_cast<const CAttachmentBlock&>(*b), w.x, w.y, hit)) {
                    index = 0;
                    code = 3;
                }
                break;
            }
            default:
                break;
        }
        // Block order outranks the kind of hit: a body hit in an earlier block hides a vertex in a
        // later one.
        if (code) return code;
    }
    index = -1;
    return 0;
}
