#include "model/document/PendingEntities.h"

#include "model/library/Entity.h"

CPendingEntities::CPendingEntities() = default;
CPendingEntities::~CPendingEntities() = default;

void CPendingEntities::Add(std::unique_ptr<CEntity> entity, double scale) {
    if (!entity) return;
    m_entities.push_back(std::move(entity));
    m_scales.push_back(scale);
}

CEntity* CPendingEntities::GetAt(int i) const {
    return i >= 0 && i < GetCount() ? m_entities[static_cast<size_t>(i)].get() : nullptr;
}

CEntity* CPendingEntities::GetLast() const {
    return m_entities.empty() ? nullptr : m_entities.back().get();
}

double CPendingEntities::GetScaleAt(int i) const {
    return i >= 0 && i < GetCount() ? m_scales[static_cast<size_t>(i)] : 0.0;
}

std::unique_ptr<CEntity> CPendingEntities::TakeLast() {
    if (m_entities.empty()) return nullptr;
    std::unique_ptr<CEntity> last = std::move(m_entities.back());
    m_entities.pop_back();
    m_scales.pop_back();
    return last;
}

void CPendingEntities::RemoveLast() {
    TakeLast();
}

int CPendingEntities::DeleteAll() {
    const int count = GetCount();
    m_entities.clear();
    m_scales.clear();
    return count;
}

void CPendingEntities::RotateBy(double c, double s) {
    for (auto& e : m_entities) e->RotateBy(c, s);
}
