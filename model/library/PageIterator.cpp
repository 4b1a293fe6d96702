/*
 * Walks the page tree depth first without recursion. m_position is the current place in one child
 * list, and m_stack holds the places of its ancestors, so a finished list leads back to the
 * parent's. Init sets the start and Advance makes each step.
 */
#include "model/library/PageIterator.h"

#include "model/library/DocumentModel.h"

void CPageIterator::Init(const CDocumentModel* model) {
    m_model = model;
    m_stack.clear();
    m_position = Position{};
    const CPageNode* root = model ? model->GetRoot() : nullptr;
    if (root && !root->GetChildPages().empty())
        m_position = {&root->GetChildPages(), root->GetChildPages().begin()};
}

CPageNode* CPageIterator::Current() const {
    return m_position.list ? m_position.it->get() : nullptr;
}

CPageIterator& CPageIterator::Next() {
    Advance();
    return *this;
}

CPageIterator CPageIterator::PostIncrement() {
    CPageIterator before = *this;
    Advance();
    return before;
}

CPageNode* CPageIterator::Restart() {
    Init(m_model);
    return Current();
}

void CPageIterator::Advance() {
    if (!m_position.list) return;
    const CPageNode* current = m_position.it->get();
    if (!current->GetChildPages().empty()) {
        // The parent is stacked unadvanced; the step past it happens when it is popped. For A with
        // child A1, then B: A, A1, pop A, B.
        m_stack.push_back(m_position);
        m_position = {&current->GetChildPages(), current->GetChildPages().begin()};
        return;
    }
    ++m_position.it;
    while (m_position.it == m_position.list->end()) {
        if (m_stack.empty()) {
            m_position = Position{};
            return;
        }
        m_position = m_stack.back();
        m_stack.pop_back();
        ++m_position.it;
    }
}
