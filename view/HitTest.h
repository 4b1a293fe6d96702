#pragma once

// Whether a window point or rectangle touches a markup entity, and which block and part of it. The tests
// see the view only through its mapping (CDrawHost): the one of the view being tested.

#include "model/library/Vector3.h"

class CDrawHost;
class CEntity;
class CEntityBlock;
class CPointListBlock;

struct CHitContext {
    CDrawHost& host;
    int trapRadius = 5;         // window pixels
    bool unrotatedPage = true;  // the page is shown without a turn (text boxes can be rejected early)
    double pageScale = 1.0;     // arcs are tessellated in page units
    int TrapSquared() const { return trapRadius * trapRadius; }
    double Tolerance() const;  // the trap radius in page units
};

// The block of the entity under window point (x, y), or null.
CEntityBlock* HitTestEntity(const CEntity& entity, int x, int y, const CHitContext& hit);
// The block lying wholly inside the window rectangle (corners in any order), or null.
CEntityBlock* HitTestEntityInRect(const CEntity& entity, int x1, int y1, int x2, int y2,
                                  const CHitContext& hit);
// Whether the page point lies on a hotspot, note or attachment (no tolerance).
bool HitTestHotspotEntity(const CEntity& entity, const CVector3& point, const CHitContext& hit);
// 0 nothing, 1 an edge (index: its first vertex), 2 a vertex or an arc end, 3 the body.
int HitTestEntityForEdit(const CEntity& entity, const CVector3& point, const CHitContext& hit, int& index);

// Index of the first vertex within the trap radius; -1 for an empty list, -2 when none is near.
int FindVertexNear(const CVector3& point, const CPointListBlock& list, const CHitContext& hit);
// Index of the first segment within the tolerance; -1 for fewer than two points, -2 when none is near.
int FindSegmentNear(const CVector3& point, const CPointListBlock& list, const CHitContext& hit);
