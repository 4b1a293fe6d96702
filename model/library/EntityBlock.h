#pragma once

#include <memory>
#include <new>

#include "model/library/ModelRevision.h"
#include "model/library/Vector3.h"

class CDC;
class CTW2View1;
class CEntity;
class CEntityBlock;
class CSha1;

// Block kinds and their chunk tags in the tagged binary format.
enum BlockKind : int {
    kPointListBlock = 1,   // "PLIN"
    kArrowBlock = 2,       // "PARO"
    kTextBlock = 3,        // "TEXT"
    kArcBlock = 4,         // "CARC"
    kActionBlock = 5,      // ".HSA" (older files "HSAC")
    kImageBlock = 6,       // "IMAG"
    kAttachmentBlock = 7,  // ".ATT"
};
const char* BlockKindTag(int kind);  // "" for an unknown kind

// The library never draws: the page view registers one function per block kind the first time it
// draws a page's layers. A block of a kind without a function draws nothing.
using BlockDrawHook = void (*)(CEntityBlock& block, CDC* dc, CTW2View1* view);
void SetBlockDrawHook(int kind, BlockDrawHook hook);  // kinds 1 to 7; others are ignored
BlockDrawHook GetBlockDrawHook(int kind);

// A property block of a markup entity. The virtual order is the one every block kind follows.
class CEntityBlock {
public:
    virtual ~CEntityBlock() = default;
    // A copy of every stored field; null when memory runs out.
    virtual std::unique_ptr<CEntityBlock> Clone() const = 0;
    virtual void Draw(CDC* dc, CTW2View1* view);
    virtual void DivideBy(double) {}
    // Turns by the angle with cosine c and sine s: x' = c x + s y, y' = -s x + c y.
    virtual void RotateBy(double, double, double = 0, double = 0, double = 0, double = 0) {}
    // Scales about the centre (cx, cy, cz), per axis.
    virtual void ScaleBy(double, double, double, double, double, double) {}
    virtual void MoveBy(double, double, double) {}
    virtual void NegateX() {}
    virtual void NegateY() {}
    virtual int GetKind() const = 0;
    virtual void SetFilled(bool) {}  // kinds with a fill flag

    void Scale(double sx, double sy, double sz, double cx, double cy, double cz) {
        ScaleBy(sx, sy, sz, cx, cy, cz);
    }

    // The entity's shape code, stamped by the entity drawing just before it draws the block.
    int GetDrawCode() const { return m_drawCode; }
    void SetDrawCode(int code) { m_drawCode = code; }
    void SetCachedWord(int code) { m_drawCode = code; }
    CEntity* GetEntity() const { return m_entity; }
    void SetEntity(CEntity* entity) { m_entity = entity; }

    // Feeds the block into a layer digest (HashEntityBlock).
    void AddToDigest(CSha1& digest) const;

protected:
    CEntityBlock() = default;
    // A change to what the block holds is a change of the markup once the block belongs to an entity;
    // the blocks the drawing makes for itself change nothing.
    void Changed() const {
        if (m_entity) NoteMarkupChange();
    }
    template <class T, class V>
    void Set(T& field, const V& value) {
        field = value;
        Changed();
    }
    CEntityBlock(const CEntityBlock&) = default;
    CEntityBlock& operator=(const CEntityBlock&) = default;

    int m_drawCode = 0;
    CEntity* m_entity = nullptr;
};

// Feeds one block by its kind, in the stored field order; an unknown kind throws 0xE0000004.
void HashEntityBlock(CSha1& digest, const CEntityBlock& block);

// Point operations shared by the block kinds.
CVector3 ScalePointAbout(const CVector3& p, double sx, double sy, double sz, double cx, double cy, double cz);
CVector3 RotatePoint(const CVector3& p, double c, double s);
inline CVector3 NegatePointX(const CVector3& p) {
    return {-p.x, p.y, p.z};
}
inline CVector3 NegatePointY(const CVector3& p) {
    return {p.x, -p.y, p.z};
}

// Clone helper: a copy, or null when memory runs out.
template <class T>
std::unique_ptr<CEntityBlock> CloneBlock(const T& source) {
    try {
        return std::unique_ptr<CEntityBlock>(new T(source));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
