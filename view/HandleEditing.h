#pragma once

// The geometry of editing a line's vertices in place.

#include <vector>

#include "model/library/Vector3.h"

// Where a Shift-click near vertex `hit` of a line inserts the point q: between the hit vertex and the
// neighbour q lies towards, or before the first / after the last vertex when q lies beyond that end.
// The index the new vertex takes (the count appends); -1 without such a vertex.
int VertexInsertIndex(const std::vector<CVector3>& points, int hit, const CVector3& q);
