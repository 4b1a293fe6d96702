#pragma once

#include <vector>

#include "model/library/Vector3.h"
#include "platform/base/Collections.h"

// The framework's array of points.
using CPoint3DArray = CArray<CVector3>;

// Plane geometry of the page in x and y; z is carried along where a point is returned. Angles in radians.
namespace zem_geometry {
inline constexpr double kVertexTolerance = 1e-5;
// The program's own values of pi, which stored angles were computed with.
inline constexpr double kPi = 3.1415926535898;
inline constexpr double kTwoPi = 6.2831853071796;
}  // namespace zem_geometry

// B moved onto the horizontal or the vertical through A, whichever is nearer (a tie goes horizontal).
CVector3 ConstrainOrthogonal(const CVector3& anchor, const CVector3& point);
// The foot of the perpendicular from q onto the line through l0 and l1 (l0 when they coincide).
CVector3 ProjectPointOnLine(const CVector3& l0, const CVector3& l1, const CVector3& q);
double Distance2D(const CVector3& a, const CVector3& b);
// The angle a-v-b at v, 0 to pi; 0 when a or b coincides with v.
double AngleAtVertex(const CVector3& a, const CVector3& v, const CVector3& b);
// Direction of a->b against +x, in [0, 2pi); 0 when a equals b.
double AngleFromHorizontal(const CVector3& a, const CVector3& b);

// Component-wise minimum and maximum of the first count points; (0, 0, 0) when there are none. The list
// forms never read past their end.
CVector3 BoundingBoxMin(const CVector3* points, int count);
CVector3 BoundingBoxMax(const CVector3* points, int count);
CVector3 BoundingBoxMin(const std::vector<CVector3>& points, int count);
CVector3 BoundingBoxMax(const std::vector<CVector3>& points, int count);
CVector3 BoundingBoxMin(const CPoint3DArray& points, int count);
CVector3 BoundingBoxMax(const CPoint3DArray& points, int count);

// Whether p lies inside the closed polygon of edgeCount + 1 points (the last repeating the first). A point
// whose x or y lies within the vertex tolerance of a vertex's, inside the bounding box, counts as inside.
bool IsPointInPolygon(const CVector3* points, int edgeCount, const CVector3& p);
// The same; closes a copy of the polygon when its last point differs from the first.
bool IsPointInPointVector(const std::vector<CVector3>& points, int edgeCount, const CVector3& p);
// The same with the array's size less one as the edge count.
bool IsPointInPointArray(const CPoint3DArray& points, const CVector3& p);
