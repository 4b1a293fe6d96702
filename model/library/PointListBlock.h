/*
 * Declares the vertex list block and the arrow block built on it, both usable through the
 * CEntityBlock interface. Look attributes are written through the inherited Set, while methods
 * that alter the points report the change with Changed(). The arrow block adds its own fields and
 * overrides cloning, scaling and the kind; the other transforms are inherited.
 */
#pragma once

#include <vector>

#include "model/library/EntityBlock.h"

// Kind 1: a list of vertices with its line and fill look.
class CPointListBlock : public CEntityBlock {
public:
    CPointListBlock() = default;
    CPointListBlock(const CPointListBlock&) = default;
    CPointListBlock& operator=(const CPointListBlock&) = default;

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void DivideBy(double d) override;
    // Default arguments of a virtual method come from the static type at the call, so an override
    // should repeat the same zeros.
    void RotateBy(double c, double s, double = 0, double = 0, double = 0, double = 0) override;
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) override;
    void MoveBy(double dx, double dy, double dz) override;
    void NegateX() override;
    void NegateY() override;
    int GetKind() const override { return kPointListBlock; }
    void SetFilled(bool filled) override { Set(m_filled, filled); }

    // Called on an arrow block, this replaces the point list part alone; the arrow type, style and
    // size keep their values.
    void Assign(const CPointListBlock& other) {
        Changed();  // before the copy takes the other's owner
        *this = other;
    }

    // Returned as a signed int so that index checks against it also work for negative indexes.
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    CVector3 GetPoint(int i) const;  // the zero point outside the list
    void SetPoint(int i, double x, double y, double z);
    void AddPoint(const CVector3& p) {
        m_points.push_back(p);
        Changed();
    }
    void InsertPoint(const CVector3& p, int index);  // before index; nothing when index >= count
    void RemovePoint(int index);                     // nothing when index >= count
    void ClosePolygon();
    void GetRectBounds();
    // Growing appends zero points, shrinking drops the last ones, and a negative count empties the
    // list.
    void SetPointCount(int count) {
        m_points.resize(count > 0 ? count : 0);
        Changed();
    }
    // Overload resolution picks this one for a non-const block even when the caller just reads, so
    // read through a const reference to avoid reporting a change. The report is made at the call:
    // writes through a reference kept for later are not reported again.
    std::vector<CVector3>& GetPoints() {
        Changed();  // the caller may change them
        return m_points;
    }
    const std::vector<CVector3>& GetPoints() const { return m_points; }

    bool GetFill() const { return m_filled; }
    bool IsStroked() const { return m_stroked; }
    void SetStroked(bool stroked) { Set(m_stroked, stroked); }
    int GetStrokeColor() const { return m_strokeColor; }
    void SetStrokeColor(int c) { Set(m_strokeColor, c); }
    int GetFillColor() const { return m_fillColor; }
    void SetFillColor(int c) { Set(m_fillColor, c); }
    int GetStyleWord() const { return m_styleWord; }
    void SetStyleWord(int s) { Set(m_styleWord, s); }
    int GetMarkerStyle() const { return m_markerStyle; }
    void SetMarkerStyle(int s) { Set(m_markerStyle, s); }
    double GetStrokeWidth() const { return m_strokeWidth; }
    void SetStrokeWidth(double w) { Set(m_strokeWidth, w); }  // negative: device pixels

protected:
    // The digest test hashes freshly made blocks, so changing one of these defaults changes the
    // digests it expects.
    bool m_filled = false;
    bool m_stroked = true;
    int m_strokeColor = 0;
    int m_fillColor = 0xFFFFFF;
    int m_styleWord = 0;  // line style, or -2 (text border), 5, 6, 7 (shape codes)
    int m_markerStyle = 0;
    double m_strokeWidth = 0.0;
    std::vector<CVector3> m_points;
};

// Kind 2: a point list with arrow heads.
class CArrowBlock : public CPointListBlock {
public:
    CArrowBlock() = default;
    CArrowBlock(const CArrowBlock&) = default;
    CArrowBlock& operator=(const CArrowBlock&) = default;

    // Needed again here: in the inherited body *this has the type CPointListBlock, not
    // CArrowBlock.
    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) override;
    int GetKind() const override { return kArrowBlock; }

    int GetArrowType() const { return m_arrowType; }
    void SetArrowType(int t) { Set(m_arrowType, t); }
    int GetArrowStyle() const { return m_arrowStyle; }
    void SetArrowStyle(int s) { Set(m_arrowStyle, s); }
    double GetArrowSize() const { return m_arrowSize; }
    void SetArrowSize(double s) { Set(m_arrowSize, s); }

private:
    int m_arrowType = 0;
    int m_arrowStyle = 0;
    double m_arrowSize = 0.3;
};
