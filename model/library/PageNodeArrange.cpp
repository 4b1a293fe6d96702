// Reordering the children of a page in place: the nodes stay where they are in memory and keep their
// parent, so nothing that points at them (hotspot targets, tree items, undo records) has to follow.
#include <iterator>

#include "model/library/PageNode.h"

void CPageNode::ArrangeChildren(const std::vector<CPageNode*>& order) {
    if (order.empty()) return;
    // Splicing within the list keeps every node's own iterator valid. The named children go to the end
    // in their new order; those not named are then all in front of them and follow them in turn.
    ChildList::iterator firstNamed = m_children.end();
    for (CPageNode* child : order) {
        if (!child || child->m_parent != this) continue;
        m_children.splice(m_children.end(), m_children, child->m_selfInParent);
        if (firstNamed == m_children.end()) firstNamed = child->m_selfInParent;
    }
    if (firstNamed != m_children.end() && firstNamed != m_children.begin())
        m_children.splice(m_children.end(), m_children, m_children.begin(), firstNamed);
    NoteTreeChanged();
}
