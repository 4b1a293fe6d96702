/*
 * Keeps a stack of strings whose top is the end of the array, and turns one jump history entry
 * into text and back. Format and Parse mirror each other, so a change to the separators must be
 * made in both.
 */
#include "app/frame/StringStack.h"

#include <algorithm>
#include <cstdlib>

int CStringStack::Push(const CString& text) {
    m_items.Add(text);
    return m_items.GetSize();
}

int CStringStack::Pop(CString& text) {
    int n = m_items.GetSize();
    if (n == 0) return 0;
    text = m_items[n - 1];
    m_items.RemoveAt(n - 1);
    return n - 1;
}

int CStringStack::CopyRecent(CStringArray& out, int n) const {
    out.RemoveAll();
    // A negative n copies nothing and a large one copies everything. With 5 items and n = 2 the
    // loop takes elements 3 and 4.
    int count = std::clamp(n, 0, m_items.GetSize());
    for (int i = m_items.GetSize() - count; i < m_items.GetSize(); ++i) out.Add(m_items[i]);
    return count;
}

CString CJumpEntry::Format() const {
    CString text = StringPrintf("%d|", page);
    for (int v : visits) text += StringPrintf("%d|", v);
    return text + "*" + address;
}

CJumpEntry CJumpEntry::Parse(const CString& text) {
    CJumpEntry e;
    const std::string& s = text.str();
    // The first star ends the numbers, so an address may contain stars: "3|1|2|*a*b" gives page 3,
    // visits 1 and 2, address "a*b".
    size_t star = s.find('*');
    e.address = star == std::string::npos ? CString() : CString(s.substr(star + 1));
    std::string numbers = s.substr(0, star);
    size_t first = numbers.find('|');
    e.page = std::atoi(numbers.substr(0, first).c_str());
    if (first == std::string::npos) return e;
    size_t at = first + 1;
    // A visit counts only when a bar closes it; digits after the last bar are dropped.
    for (size_t bar; (bar = numbers.find('|', at)) != std::string::npos; at = bar + 1)
        e.visits.push_back(std::atoi(numbers.substr(at, bar - at).c_str()));
    return e;
}
