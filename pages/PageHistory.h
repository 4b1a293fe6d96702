#pragma once

// The pages a user has left, newest first, with the entry the history pane has selected.

#include <cstddef>
#include <vector>

class CPageNode;

class CPageHistory {
public:
    // "History"/"Max Pages" as the program reads it at start: below 1 keeps nothing, at most 12.
    static int ClampLength(int setting);
    explicit CPageHistory(int length) : m_nLength(ClampLength(length)) {}

    // A visit; a page already listed keeps its place. The selection is removed unless keepSelection.
    bool AddEntry(CPageNode* page, bool allowDuplicate, bool keepSelection = false);
    bool TakeFirstEntry(CPageNode*& page);
    void Clear();
    // The entry a step back (older) or forward (newer) from the selection; -1 when there is none. Back
    // without a selection gives the newest entry.
    int BackIndex() const;
    int ForwardIndex() const;
    // Forgets a page that left the document.
    void Forget(const CPageNode* page);

    int Count() const { return static_cast<int>(m_entries.size()); }
    CPageNode* At(int i) const { return i >= 0 && i < Count() ? m_entries[std::size_t(i)] : nullptr; }
    int GetSelected() const { return m_nSelected; }
    void Select(int i) { m_nSelected = i >= 0 && i < Count() ? i : -1; }
    int GetLength() const { return m_nLength; }

private:
    std::vector<CPageNode*> m_entries;
    int m_nSelected = -1;
    int m_nLength;
};
