#pragma once

#include "model/library/EntityBlock.h"

// Kind 4: an arc through three points, or a whole circle around pointC.
class CArcBlock : public CEntityBlock {
public:
    CArcBlock() = default;
    CArcBlock(const CArcBlock&) = default;
    CArcBlock& operator=(const CArcBlock&) = default;

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void DivideBy(double d) override;
    void RotateBy(double c, double s, double = 0, double = 0, double = 0, double = 0) override;
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) override;
    void MoveBy(double dx, double dy, double dz) override;
    void NegateX() override;
    void NegateY() override;
    int GetKind() const override { return kArcBlock; }
    void SetFilled(bool filled) override { Set(m_filled, filled); }

    // Sweep from A to B around C, counter-clockwise, in [0, 2 pi]. An end within 1e-6 of the radius
    // from the begin is a full circle: B is snapped onto A.
    double GetSweepAngle();

    const CVector3& GetFirstPoint() const { return m_pointA; }
    const CVector3& GetSecondPoint() const { return m_pointB; }
    const CVector3& GetThirdPoint() const { return m_pointC; }
    void SetFirstPoint(const CVector3& p) { Set(m_pointA, p); }
    void SetSecondPoint(const CVector3& p) { Set(m_pointB, p); }
    void SetThirdPoint(const CVector3& p) { Set(m_pointC, p); }

    bool IsStroked() const { return m_stroked; }
    void SetStroked(bool f) { Set(m_stroked, f); }
    bool GetFill() const { return m_filled; }
    bool IsFullCircle() const { return m_fullCircle; }
    void SetFullCircle(bool f) { Set(m_fullCircle, f); }
    int GetStrokeColor() const { return m_strokeColor; }
    void SetStrokeColor(int c) { Set(m_strokeColor, c); }
    int GetFillColor() const { return m_fillColor; }
    void SetFillColor(int c) { Set(m_fillColor, c); }
    int GetStyleWord() const { return m_styleWord; }
    void SetStyleWord(int s) { Set(m_styleWord, s); }
    double GetStrokeWidth() const { return m_strokeWidth; }
    void SetStrokeWidth(double w) { Set(m_strokeWidth, w); }
    double GetTolerance() const { return m_tolerance; }
    void SetTolerance(double t) { Set(m_tolerance, t); }
    // The three stored numbers after the tolerance (the arc's normal, (0, 0, 1) in a new arc).
    double GetArcParam(int i) const {
        return i == 2 ? m_arcParam2 : i == 3 ? m_arcParam3 : i == 4 ? m_arcParam4 : 0.0;
    }
    void SetArcParam(int i, double v);

private:
    bool m_stroked = true;
    bool m_filled = false;
    bool m_fullCircle = false;
    int m_strokeColor = 0;
    int m_fillColor = 0xFFFFFF;
    int m_styleWord = 0;
    double m_strokeWidth = 0.0;
    double m_tolerance = 0.002;
    double m_arcParam2 = 0.0;
    double m_arcParam3 = 0.0;
    double m_arcParam4 = 1.0;
    CVector3 m_pointA{1, 0, 0};
    CVector3 m_pointB{1, 0, 0};
    CVector3 m_pointC{0, 0, 0};
};
