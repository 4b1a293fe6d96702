/*
 * Edits a list of vertices in place and carries the geometric transforms over to each of them. The
 * editing methods call Changed() first, before any index or size check, so a refused edit is
 * reported as a change too. The arrow variant scales its own size and leaves the rest to the point
 * list.
 */
#include "model/library/PointListBlock.h"

#include <algorithm>

CVector3 CPointListBlock::GetPoint(int i) const {
    if (i < 0 || i >= GetPointCount()) return {};
    return m_points[static_cast<std::size_t>(i)];
}

void CPointListBlock::SetPoint(int i, double x, double y, double z) {
    Changed();
    if (i >= 0 && i < GetPointCount()) m_points[static_cast<std::size_t>(i)].Set(x, y, z);
}

void CPointListBlock::InsertPoint(const CVector3& p, int index) {
    Changed();
    // An index equal to the count is refused as well, so appending has to go through AddPoint.
    if (index < 0 || index >= GetPointCount()) return;
    m_points.insert(m_points.begin() + index, p);
}

void CPointListBlock::RemovePoint(int index) {
    Changed();
    if (index < 0 || index >= GetPointCount()) return;
    m_points.erase(m_points.begin() + index);
}

void CPointListBlock::ClosePolygon() {
    Changed();
    if (m_points.empty()) return;
    const CVector3& first = m_points.front();
    // The new vertex is built before push_back can move the storage that first refers to. A single
    // point equals itself and gets no partner.
    if (m_points.back() != first) m_points.push_back({first.x, first.y, 0});
}

void CPointListBlock::GetRectBounds() {
    Changed();
    if (m_points.size() < 5) return;
    double x0 = m_points[0].x, x1 = x0, y0 = m_points[0].y, y1 = y0;
    for (std::size_t i = 1; i < 5; ++i) {
        x0 = std::min(x0, m_points[i].x);
        x1 = std::max(x1, m_points[i].x);
        y0 = std::min(y0, m_points[i].y);
        y1 = std::max(y1, m_points[i].y);
    }
    const double z0 = m_points[0].z;
    // Points spanning x 1 to 3 and y 2 to 4 become (1,2), (1,4), (3,4), (3,2), (1,2), whatever
    // corner they started from. Points after the fifth stay as they are.
    m_points[0] = {x0, y0, z0};
    m_points[1] = {x0, y1, m_points[1].z};
    m_points[2] = {x1, y1, z0};
    m_points[3] = {x1, y0, m_points[3].z};
    m_points[4] = {x0, y0, z0};
}

void CPointListBlock::DivideBy(double d) {
    Changed();
    for (CVector3& p : m_points) p = {p.x / d, p.y / d, p.z / d};
}

// Only c and s are used; the four unnamed arguments have no effect here.
void CPointListBlock::RotateBy(double c, double s, double, double, double, double) {
    Changed();
    for (CVector3& p : m_points) p = RotatePoint(p, c, s);
}

void CPointListBlock::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    Changed();
    // Zero and negative widths keep their value, since a negative one counts device pixels and
    // does not grow with the drawing.
    if (m_strokeWidth > 0) m_strokeWidth *= sx;
    for (CVector3& p : m_points) p = ScalePointAbout(p, sx, sy, sz, cx, cy, cz);
}

void CPointListBlock::MoveBy(double dx, double dy, double dz) {
    Changed();
    for (CVector3& p : m_points) p = p.Add(dx, dy, dz);
}

void CPointListBlock::NegateX() {
    Changed();
    for (CVector3& p : m_points) p = NegatePointX(p);
}

void CPointListBlock::NegateY() {
    Changed();
    for (CVector3& p : m_points) p = NegatePointY(p);
}

void CArrowBlock::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    Changed();
    m_arrowSize *= sx;
    CPointListBlock::ScaleBy(sx, sy, sz, cx, cy, cz);
}
