/*
 * Keeps a short list of visited pages, newest at index 0, and an index of the selected one, -1 for
 * none. Whatever inserts or removes entries also corrects that index. The pages are plain pointers
 * that are not owned here, so a deleted page must be passed to Forget.
 */
#include "pages/PageHistory.h"

#include <algorithm>

int CPageHistory::ClampLength(int setting) {
    if (setting < 1) return 0;
    return std::min(setting, 12);
}

bool CPageHistory::AddEntry(CPageNode* page, bool allowDuplicate, bool keepSelection) {
    if (m_nLength == 0 || !page) return false;
    if (!allowDuplicate && std::find(m_entries.begin(), m_entries.end(), page) != m_entries.end())
        return false;
    // Remembered as a page, since the insertion shifts the indexes; if the cut to m_nLength drops
    // it, nothing stays selected.
    CPageNode* selected = At(m_nSelected);
    m_entries.insert(m_entries.begin(), page);
    if (Count() > m_nLength) m_entries.resize(size_t(m_nLength));
    m_nSelected = -1;
    if (keepSelection && selected) {
        const auto it = std::find(m_entries.begin(), m_entries.end(), selected);
        if (it != m_entries.end()) m_nSelected = int(it - m_entries.begin());
    }
    return true;
}

bool CPageHistory::TakeFirstEntry(CPageNode*& page) {
    if (m_entries.empty()) return false;
    page = m_entries.front();
    m_entries.erase(m_entries.begin());
    m_nSelected = m_nSelected > 0 ? m_nSelected - 1 : -1;
    return true;
}

void CPageHistory::Clear() {
    m_entries.clear();
    m_nSelected = -1;
}

int CPageHistory::BackIndex() const {
    if (m_entries.empty()) return -1;
    if (m_nSelected < 0) return 0;
    return m_nSelected + 1 < Count() ? m_nSelected + 1 : -1;
}

int CPageHistory::ForwardIndex() const {
    return m_nSelected > 0 ? m_nSelected - 1 : -1;
}

void CPageHistory::Forget(const CPageNode* page) {
    // Runs downwards so that erasing skips no entry; a page can be listed more than once.
    for (int i = Count() - 1; i >= 0; --i) {
        if (m_entries[size_t(i)] != page) continue;
        m_entries.erase(m_entries.begin() + i);
        if (m_nSelected == i)
            m_nSelected = -1;
        else if (m_nSelected > i)
            --m_nSelected;
    }
}
