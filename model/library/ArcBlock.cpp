/*
 * Measures the sweep of an arc held as begin A, end B and centre C, and applies the transforms to
 * it. Each transform puts all three points through the same mapping, and the sweep is worked out
 * from them on request, so no stored angle can go stale.
 */
#include "model/library/ArcBlock.h"

#include <cmath>

namespace {
constexpr double kPi = 3.1415926535898;

double Distance(const CVector3& a, const CVector3& b) {
    return a.Subtract(b.x, b.y, b.z).Length();
}
}  // namespace

double CArcBlock::GetSweepAngle() {
    const double r = Distance(m_pointA, m_pointC);
    const double a0 = std::atan2(m_pointA.y - m_pointC.y, m_pointA.x - m_pointC.x);
    double a1 = std::atan2(m_pointB.y - m_pointC.y, m_pointB.x - m_pointC.x);
    // Without this case a closed arc would measure about 0 instead of 2 pi. The r test comes first
    // because A lying on C would divide by zero.
    if (r != 0 && Distance(m_pointA, m_pointB) / r < 1e-6) {
        if (m_pointB != m_pointA) m_pointB = m_pointA, Changed();
        a1 = a0 + 2 * kPi;
    }
    // With A at 90 degrees and B at 0, a1 becomes 360 and the sweep 270.
    if (a1 < a0) a1 += 2 * kPi;
    return a1 - a0;
}

void CArcBlock::SetArcParam(int i, double v) {
    Changed();
    if (i == 2) m_arcParam2 = v;
    if (i == 3) m_arcParam3 = v;
    if (i == 4) m_arcParam4 = v;
}

void CArcBlock::DivideBy(double d) {
    Changed();
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = {p->x / d, p->y / d, p->z / d};
}

void CArcBlock::RotateBy(double c, double s, double, double, double, double) {
    Changed();
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = RotatePoint(*p, c, s);
}

void CArcBlock::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    Changed();
    // The width is a single number, so it follows sx alone; zero or negative widths stay as they
    // are.
    if (m_strokeWidth > 0) m_strokeWidth *= sx;
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = ScalePointAbout(*p, sx, sy, sz, cx, cy, cz);
}

void CArcBlock::MoveBy(double dx, double dy, double dz) {
    Changed();
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = p->Add(dx, dy, dz);
}

void CArcBlock::NegateX() {
    Changed();
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = NegatePointX(*p);
}

void CArcBlock::NegateY() {
    Changed();
    for (CVector3* p : {&m_pointA, &m_pointB, &m_pointC}) *p = NegatePointY(*p);
}
