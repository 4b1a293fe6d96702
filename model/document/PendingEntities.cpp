/*
 * Keeps the unfinished blocks of the mouse tools in drawing order, each paired with a page scale.
 * The tool number decides which kind of block is appended, and the newest entry is the one that
 * can be rescaled or removed singly. Drawing, rotating and scaling run over all entries and return
 * their count, while a finished point list is taken out by copying it into a block the caller
 * supplies.
 */
#include "model/document/PendingEntities.h"

#include "model/library/ArcBlock.h"
#include "model/library/PointListBlock.h"

namespace {
bool MakesPointList(int tool) {
    switch (tool) {
        case 12:
        case 18:
        case 21:
        case 22:
        case 30:
        case 38:
        case 39:
        case 40:
        case 43:
        case 45:
        case 46:
            return true;
        default:
            return false;
    }
}
bool MakesArc(int tool) {
    return tool == 11 || tool == 15 || tool == 26 || tool == 27;
}
}  // namespace

CPendingEntities::CPendingEntities() = default;
// Defined here because destroying the entries needs the complete block type, which the header only
// declares.
CPendingEntities::~CPendingEntities() = default;

CEntityBlock* CPendingEntities::CreateForTool(int tool, double pageScale) {
    std::unique_ptr<CEntityBlock> block;
    if (MakesPointList(tool)) {
        block = std::make_unique<CPointListBlock>();
    } else if (MakesArc(tool)) {
        auto arc = std::make_unique<CArcBlock>();
        arc->SetFirstPoint(CVector3(1, 0, 0));
        arc->SetSecondPoint(CVector3(1, 0, 0));
        arc->SetThirdPoint(CVector3(0, 0, 0));
        block = std::move(arc);
    } else {
        return nullptr;
    }
    // The list owns the block and the caller gets a borrowed pointer. It survives growth of the
    // vector, which moves only the unique_ptr, but dangles once the entry is removed.
    m_entries.push_back(Entry{std::move(block), pageScale});
    return m_entries.back().block.get();
}

CEntityBlock* CPendingEntities::GetLast() const {
    return m_entries.empty() ? nullptr : m_entries.back().block.get();
}

CEntityBlock* CPendingEntities::GetAt(int i) const {
    // Here -1 gives null, not the last entry as in CopyEntryTo.
    return i >= 0 && i < GetCount() ? m_entries[size_t(i)].block.get() : nullptr;
}

double CPendingEntities::GetScaleAt(int i) const {
    return i >= 0 && i < GetCount() ? m_entries[size_t(i)].scale : 0.0;
}

void CPendingEntities::SetLastScale(double scale) {
    if (!m_entries.empty()) m_entries.back().scale = scale;
}

void CPendingEntities::RemoveLast() {
    if (!m_entries.empty()) m_entries.pop_back();
}

bool CPendingEntities::RemoveAll() {
    const bool any = !m_entries.empty();
    m_entries.clear();
    return any;
}

int CPendingEntities::DrawAll(CDC* dc, CTW2View1* view) {
    for (Entry& e : m_entries) e.block->Draw(dc, view);
    return GetCount();
}

int CPendingEntities::TransformAll(CVector3 a, CVector3 b) {
    for (Entry& e : m_entries) e.block->RotateBy(a.x, a.y, a.z, b.x, b.y, b.z);
    return GetCount();
}

int CPendingEntities::ScaleAll(CVector3 a, CVector3 b) {
    for (Entry& e : m_entries) e.block->ScaleBy(a.x, a.y, a.z, b.x, b.y, b.z);
    return GetCount();
}

bool CPendingEntities::CopyEntryTo(int index, CEntityBlock* block) const {
    // With three entries -1 becomes 2; with none it stays -1 and the range check below rejects it.
    if (index == -1) index = GetCount() - 1;
    if (index < 0 || index >= GetCount() || !block) return false;
    const CEntityBlock* entry = m_entries[size_t(index)].block.get();
    // Both kinds are checked first because the static_casts below do no checking of their own.
    if (entry->GetKind() != kPointListBlock || block->GetKind() != kPointListBlock) return false;
    static_cast<CPointListBlock*>(block)->Assign(*static_cast<const CPointListBlock*>(entry));
    return true;
}
