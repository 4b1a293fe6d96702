#pragma once

#include <vector>

#include "platform/base/String.h"

// A stack of strings in a framework string array: element 0 is the oldest, the last element the newest.
// The main frame keeps its jump history in one.
class CStringStack {
public:
    CStringStack() = default;

    // Appends the newest element; returns the new count.
    int Push(const CString& text);
    // Takes the newest element into text and removes it; returns the count after the removal, 0 when the
    // stack was empty (text is then left as it was).
    int Pop(CString& text);
    int GetCount() const { return m_items.GetSize(); }
    // The min(n, count) newest elements in stack order (the oldest of them first); returns how many.
    int CopyRecent(CStringArray& out, int n) const;
    const CString& GetAt(int index) const { return m_items[index]; }

private:
    CStringArray m_items;
};

// One jump history entry: "<current page>|" then "<visited page>|" for each visit from the oldest to the
// newest, then "*" and the document's address.
struct CJumpEntry {
    int page = 0;
    std::vector<int> visits;
    CString address;

    CString Format() const;
    // The page (0 when the text before the first separator is no number), the visits and the address.
    static CJumpEntry Parse(const CString& text);
};
