#pragma once

// Exact geometry on the point lists and arc blocks of markup, in page coordinates (y up): areas and lengths
// for the measuring tools, joining lists, the five-point rectangles, circles and ellipses, and the size of a
// cloud's scallops.

#include <functional>

#include "model/library/Vector3.h"

class CArcBlock;
class CEntity;
class CPointListBlock;
class CTW2View1;

// A window point to a page point (the page view's WindowToPage).
using WindowToPageFn = std::function<CVector3(int, int)>;

// The enclosed area, never negative. With closeThrough the list is closed through `extra` (a live readout's
// cursor) instead of straight back to its first point.
double PolylineArea(const CPointListBlock& list, bool closeThrough, const CVector3& extra);
// The sum of the segment lengths; the list is never closed here.
double PolylineLength(const CPointListBlock& list);
// The length of the segment from point i to point i + 1 (0 outside the list).
double SegmentLength(const CPointListBlock& list, int i);
// Adds the source's points to the destination at its nearer end; ties go to the destination's front.
void JoinPointLists(const CPointListBlock& source, CPointListBlock& destination);

// A list of exactly five points becomes the rectangle with opposite corners a and b, starting at its
// lower-left corner and running clockwise; any other list is left alone.
void SetRectPoints(CPointListBlock& list, const CVector3& a, const CVector3& b);
// Appends the rectangle of a window rectangle, converted to page points and normalised.
void BuildRectFromWindow(CPointListBlock& list, int left, int top, int right, int bottom,
                         const WindowToPageFn& toPage);
// Moves corner k (0 to 4; 4 is 0) to a window point; its neighbours follow so the rectangle stays axis
// aligned. Not normalised: a corner dragged over the opposite side turns the rectangle inside out.
void MoveRectCorner(CPointListBlock& list, int k, int x, int y, const WindowToPageFn& toPage);

// A circle through q about c, or the ellipse filling the box c +- (q - c); all three points at c when q is c.
void SetCircleOrEllipse(CArcBlock& block, const CVector3& c, const CVector3& q, bool circle);
double ArcRadius(const CArcBlock& block);

// The scallop radius of a cloud border: pageScale * h' * resolution * 0.01 * sqrt(L / pageScale) * 0.25,
// h' two thirds of h for the small cloud (style 5), five thirds for the large one (style 7).
double ComputeCloudFluffRadius(double pageScale, double resolution, double h, int style, double L);
// With the view's fluff setting, the entity's shape code and a quarter of the frame's perimeter.
double GetCloudFluffRadius(CEntity* entity, CTW2View1* view, const CPointListBlock& frame);

// Vector helpers of the drawing and border code.
CVector3 RotateVector(const CVector3& v, double c, double s);  // (c x + s y, c y - s x, z)
CVector3 Perpendicular(const CVector3& v);                     // (-y, x, z)
CVector3 VectorProduct(const CVector3& v, const CVector3& a);  // v x a
