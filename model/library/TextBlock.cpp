/*
 * Normalises the line ends of a text, counts its lines and applies the geometric transforms to its
 * anchor, mostly together with the frame. The mutating methods call Changed() before they write.
 */
#include "model/library/TextBlock.h"

#include <cmath>

namespace {
constexpr double kPi = 3.1415926535898;
}

void CTextBlock::SetText(const std::string& text) {
    Changed();
    m_text.clear();
    m_text.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            m_text += '\n';
            // Skipping the LF of a pair keeps "a\r\nb" at one line break instead of two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            m_text += text[i];
        }
    }
}

int CTextBlock::GetLineCount() const {
    // Line ends at the tail do not count: "a\nb\n\n" is cut to "a\nb" and gives 2, and a text of
    // nothing but line ends gives 0.
    std::size_t end = m_text.size();
    while (end > 0 && (m_text[end - 1] == '\r' || m_text[end - 1] == '\n')) --end;
    if (end == 0) return 0;
    int count = 1;
    for (std::size_t i = 0; i + 1 < end; ++i)
        if (m_text[i] == '\r' || m_text[i] == '\n') ++count;
    return count;
}

double CTextBlock::GetFramePerimeter() const {
    // Two adjacent sides are measured and doubled, which presumes that the frame is a rectangle.
    const CVector3 a = m_frame[1].Subtract(m_frame[0].x, m_frame[0].y, m_frame[0].z);
    const CVector3 b = m_frame[2].Subtract(m_frame[1].x, m_frame[1].y, m_frame[1].z);
    return 2.0 * (a.Length() + b.Length());
}

void CTextBlock::DivideBy(double d) {
    Changed();
    m_charHeight /= d;
    m_anchor = {m_anchor.x / d, m_anchor.y / d, m_anchor.z / d};
}

void CTextBlock::RotateBy(double c, double s, double, double, double, double) {
    Changed();
    const CVector3 unit = RotatePoint({1, 0, 0}, c, s);
    const double a = std::atan2(unit.y, unit.x);
    // Radians become tenths of a degree. The cast truncates towards zero, so the signed half makes
    // it round to nearest: pi/2 gives 900.5, stored as 900.
    const double tenths = a * 1800.0 / kPi + (a >= 0 ? 0.5 : -0.5);
    m_angle += static_cast<int>(tenths);
    // One correction is enough for an angle within -3599 to 3599, because atan2 adds at most 1800
    // either way: 3599 + 1800 = 5399 becomes 1799.
    if (m_angle >= 3600) m_angle -= 3600;
    if (m_angle < -3599) m_angle += 3600;
    m_direction = RotatePoint(m_direction, c, s);
    m_up = RotatePoint(m_up, c, s);
    m_anchor = RotatePoint(m_anchor, c, s);
    for (CVector3& p : m_frame) p = RotatePoint(p, c, s);
}

void CTextBlock::ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) {
    Changed();
    // Sizes of zero or below are left alone; a negative height is in image pixels.
    if (m_charWidth > 0) m_charWidth *= sx;
    if (m_charHeight > 0) m_charHeight *= sx;
    m_anchor = ScalePointAbout(m_anchor, sx, sy, sz, cx, cy, cz);
    for (CVector3& p : m_frame) p = ScalePointAbout(p, sx, sy, sz, cx, cy, cz);
}

void CTextBlock::MoveBy(double dx, double dy, double dz) {
    Changed();
    m_anchor = m_anchor.Add(dx, dy, dz);
    for (CVector3& p : m_frame) p = p.Add(dx, dy, dz);
}

void CTextBlock::NegateX() {
    Changed();
    m_anchor = NegatePointX(m_anchor);
    for (CVector3& p : m_frame) p = NegatePointX(p);
}

void CTextBlock::NegateY() {
    Changed();
    m_anchor = NegatePointY(m_anchor);
    for (CVector3& p : m_frame) p = NegatePointY(p);
}
