#pragma once

#include <memory>
#include <vector>

class CEntity;

// The entities in progress of the current mouse tool, each with the view scale it was started at. They
// belong to no layer until the tool finishes them.
class CPendingEntities {
public:
    CPendingEntities();
    ~CPendingEntities();
    CPendingEntities(const CPendingEntities&) = delete;
    CPendingEntities& operator=(const CPendingEntities&) = delete;

    void Add(std::unique_ptr<CEntity> entity, double scale);
    int GetCount() const { return static_cast<int>(m_entities.size()); }
    bool IsEmpty() const { return m_entities.empty(); }
    CEntity* GetAt(int i) const;
    CEntity* GetLast() const;
    double GetScaleAt(int i) const;
    // Hands the newest entry over (null when empty).
    std::unique_ptr<CEntity> TakeLast();
    void RemoveLast();
    // Deletes every entry; returns how many there were.
    int DeleteAll();
    void RotateBy(double c, double s);

private:
    std::vector<std::unique_ptr<CEntity>> m_entities;
    std::vector<double> m_scales;
};
