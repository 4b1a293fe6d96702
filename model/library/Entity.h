#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/library/EntityBlock.h"

class CActionBlock;
class CLayer;
class CPointListBlock;
class CSha1;

// Entity type codes.
enum EntityType : int {
    kLine = 1,
    kPolyline = 2,
    kArc = 3,
    kText = 4,
    kPoint = 5,
    kSymbol = 6,
    kNote = 7,
    kNoteReply = 8,
    kRectangle = 9,
    kRectangularHotspot = 10,
    kRoundHotspot = 11,
    kLabeledHotspot = 12,
    kPolylineHotspot = 13,
    kImageOverlay = 14,
    kSketch = 15,
    kHighlight = 16,
    kAttachment = 17,
    kArrow = 18,
};
inline bool IsHotspotType(int type) {
    return type >= kRectangularHotspot && type <= kPolylineHotspot;
}

// One markup object of a layer: a type code and its ordered property blocks.
class CEntity {
public:
    explicit CEntity(int type);
    // An empty entity with id -1, then CopyFrom (it names the source's layer until it is added).
    CEntity(const CEntity& other);
    CEntity& operator=(const CEntity&) = delete;
    virtual ~CEntity();

    void CopyFrom(const CEntity& source);

    int GetType() const { return m_type; }
    int GetId() const { return m_id; }
    void SetId(int id) { SetMarkupField(m_id, id); }
    CLayer* GetLayer() const { return m_layer; }
    void SetLayer(CLayer* layer) { m_layer = layer; }
    double GetCreationScale() const { return m_creationScale; }
    void SetCreationScale(double s) { SetMarkupField(m_creationScale, s); }
    // Entities in progress carry this mark: the writers and the layer digest leave them out.
    bool IsNotSaved() const { return m_notSaved; }
    void SetNotSaved(bool f) { m_notSaved = f; }

    // Kinds 1 to 7 with their defaults; another kind throws 0xE0000001, no memory 0xE0000002.
    CEntityBlock* NewBlock(int kind);
    CEntityBlock* AddBlock(std::unique_ptr<CEntityBlock> block);
    // The n-th block (1-based) of the kind; arrow blocks count as point lists too.
    CEntityBlock* GetBlock(int kind, int n = 1) const;
    CEntityBlock* GetFirstBlock(int& position) const;
    CEntityBlock* GetNextBlock(int& position) const;
    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }
    CEntityBlock* GetBlockAt(int i) const;
    const std::vector<std::unique_ptr<CEntityBlock>>& GetBlocks() const { return m_blocks; }
    // The first action block, as GetBlock(kActionBlock) finds it, without a look at every block.
    CActionBlock* GetActionBlock() const { return m_firstAction; }
    void DeleteBlock(CEntityBlock* block);
    void DeleteAllBlocks();

    // Takes the entity out of its layer and hands it to the caller; null when it has no layer or
    // the layer does not hold it.
    std::unique_ptr<CEntity> DetachFromLayer();
    // Deletes an entity that lies on a layer (a note takes its replies on the page with it); false
    // when it has no layer or the layer does not hold it. An entity on no layer belongs to whoever
    // holds it and goes when that holder drops it.
    bool Delete();
    void EnsureId();
    int GetLayerIndex() const;

    std::string GetTypeName() const;
    static std::string TypeName(int type);
    std::string GetNoteSummary() const;
    int GetShapeCode() const;
    CPointListBlock* GetShapeBlock(bool onlyBorder) const;
    bool IsHotspot() const { return IsHotspotType(m_type); }
    bool IsHotspotNoteOrAttachment() const;

    void MoveBy(double dx, double dy, double dz);
    void RotateBy(double c, double s, double a3 = 0, double a4 = 0, double a5 = 0, double a6 = 0);
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz);
    void NegateX();
    void NegateY();
    void DivideBy(double divisor);  // only notes, hotspots, image overlays and attachments

    void AddToDigest(CSha1& digest) const;

private:
    void UnlinkAction(CEntityBlock* block);

    int m_type;
    // Kept beside the type: a walk over the hotspots of a document reads only this much of each entity.
    CActionBlock* m_firstAction = nullptr;
    double m_creationScale = 0.0;
    std::vector<std::unique_ptr<CEntityBlock>> m_blocks;
    int m_id = -1;
    CLayer* m_layer = nullptr;
    bool m_notSaved = false;
};
