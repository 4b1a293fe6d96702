#pragma once

// The program's own clipboard of markup: copies of entities that outlive the documents they came from, so
// annotations copied on one page can be pasted onto another page of the same or of another open document.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/library/Entity.h"
#include "platform/base/String.h"

// Where a clipboard entity came from, kept by value: the source page is told by the serial number of its
// page data (unique for every page ever made), never by a pointer into a document that may have closed.
struct CClipboardSource {
    std::uint64_t pageSerial = 0;
    CString layerName;
    int imageWidth = 0, imageHeight = 0;  // pixels of the source page's image
};

class CAnnotationClipboard {
public:
    enum Owner { kApplication };
    CAnnotationClipboard() = default;
    // The application's clipboard: GetAnnotationClipboard() gives it while it lives.
    explicit CAnnotationClipboard(Owner);
    ~CAnnotationClipboard();
    CAnnotationClipboard(const CAnnotationClipboard&) = delete;
    CAnnotationClipboard& operator=(const CAnnotationClipboard&) = delete;

    struct Item {
        std::unique_ptr<CEntity> entity;  // on no layer
        CClipboardSource source;
    };
    void Clear() { m_items.clear(); }
    // Takes the entity off any layer it names.
    void Add(std::unique_ptr<CEntity> entity, CClipboardSource source = {});
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    const std::vector<Item>& Items() const { return m_items; }
    // Turns every entity about the page origin.
    void RotateEntities(double cosine, double sine);

private:
    std::vector<Item> m_items;
    bool m_bApplication = false;
};

// The application's clipboard; without an application, one of the process's own.
CAnnotationClipboard& GetAnnotationClipboard();
