#pragma once

#include <memory>
#include <vector>

#include "model/library/Vector3.h"

class CDC;
class CEntityBlock;
class CTW2View1;

// What a mouse tool has digitised so far: bare property blocks, owned here, each with the page scale of
// the page it was drawn on. They belong to no layer until the tool finishes them, and are never saved.
class CPendingEntities {
public:
    CPendingEntities();
    ~CPendingEntities();
    CPendingEntities(const CPendingEntities&) = delete;
    CPendingEntities& operator=(const CPendingEntities&) = delete;

    // A point list for the point-collecting tools, an arc for the arc tools; nothing for other tools.
    CEntityBlock* CreateForTool(int tool, double pageScale);
    CEntityBlock* GetLast() const;
    CEntityBlock* GetAt(int i) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    // 0.0 for an index without an entry.
    double GetScaleAt(int i) const;
    void SetLastScale(double scale);
    void RemoveLast();
    // True when there was at least one entry.
    bool RemoveAll();
    int DrawAll(CDC* dc, CTW2View1* view);
    // Every entry's rotate (a: cosine, sine, and the rest of its arguments in b) and scale operations.
    int TransformAll(CVector3 a, CVector3 b);
    int ScaleAll(CVector3 a, CVector3 b);
    // Index -1 is the last entry; copies only a point list into a point list.
    bool CopyEntryTo(int index, CEntityBlock* block) const;

private:
    struct Entry {
        std::unique_ptr<CEntityBlock> block;
        double scale;
    };
    std::vector<Entry> m_entries;
};
