#pragma once

#include <vector>

#include "model/library/PageNode.h"

class CDocumentModel;

// Walks every page of a document in document order (a page before its children, its children before
// its next sibling) with an explicit stack. The root is never a result. Pages must not be inserted into
// or removed from the lists being walked while the walk runs.
class CPageIterator {
public:
    CPageIterator() = default;
    explicit CPageIterator(const CDocumentModel* model) { Init(model); }

    void Init(const CDocumentModel* model);
    CPageNode* Current() const;
    CPageIterator& Next();
    CPageIterator PostIncrement();
    CPageNode* Restart();

private:
    struct Position {
        const CPageNode::ChildList* list = nullptr;
        CPageNode::ChildList::const_iterator it{};
    };
    void Advance();

    const CDocumentModel* m_model = nullptr;
    Position m_position;  // list null: the end of the walk
    std::vector<Position> m_stack;
};
