/*
 * Sorts the pages below a parent, level by level, by title or image file without regard to case.
 * PageSortKey picks the text for a method; the Compare functions order two pages by it, while
 * SortPageChildren folds the keys in advance and compares those.
 */
#include "pages/PageSort.h"

#include <algorithm>
#include <vector>

#include "model/library/PageNode.h"

namespace {

// Only A to Z are folded, whatever the locale; bytes of accented letters stay as they are.
unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::string FoldedKey(const CPageNode* page, int method) {
    std::string key = PageSortKey(page, method);
    for (char& c : key) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

std::string PageSortKey(const CPageNode* page, int method) {
    if (!page) return {};
    // Relies on the numbering of the methods: the file methods come after the title methods.
    return method >= kSortFilesAscending ? page->GetImageFile(false) : page->GetDisplayTitle(false);
}

int CompareSortKeys(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so those from 0x80 up sort after ASCII. Digits count as
        // characters: "Plan 10" comes before "plan 2". If one key begins with the other, the
        // shorter comes first.
        const unsigned char x = Fold(static_cast<unsigned char>(a[i])),
                            y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int CompareTitlesAscending(const CPageNode* a, const CPageNode* b) {
    return CompareSortKeys(PageSortKey(a, kSortTitlesAscending), PageSortKey(b, kSortTitlesAscending));
}
int CompareTitlesDescending(const CPageNode* a, const CPageNode* b) {
    return -CompareTitlesAscending(a, b);
}
int CompareFilesAscending(const CPageNode* a, const CPageNode* b) {
    return CompareSortKeys(PageSortKey(a, kSortFilesAscending), PageSortKey(b, kSortFilesAscending));
}
int CompareFilesDescending(const CPageNode* a, const CPageNode* b) {
    return -CompareFilesAscending(a, b);
}

// Returns how many positions, over all levels, hold another page than before: B, A, C sorted to A,
// B, C gives 2.
int SortPageChildren(CPageNode* parent, int method) {
    if (!parent) return 0;
    int moved = 0;
    for (const auto& child : parent->GetChildPages())
        if (child->GetChildCount() > 0) moved += SortPageChildren(child.get(), method);
    if (parent->GetChildCount() < 2) return moved;
    // Keys are folded once; the stable sort keeps pages of equal keys in the order they had.
    struct Entry {
        std::string key;
        CPageNode* page;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(parent->GetChildCount()));
    for (const auto& child : parent->GetChildPages())
        entries.push_back({FoldedKey(child.get(), method), child.get()});
    const bool descending = method == kSortTitlesDescending || method == kSortFilesDescending;
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        // Descending swaps the operands instead of reversing the result, so equal keys keep their
        // order here too.
        return descending ? b.key < a.key : a.key < b.key;
    });
    std::vector<CPageNode*> order;
    order.reserve(entries.size());
    int here = 0;
    auto it = parent->GetChildPages().begin();
    for (const Entry& e : entries) {
        if (it->get() != e.page) ++here;
        ++it;
        order.push_back(e.page);
    }
    // An unchanged level is not rearranged; order holds each child exactly once.
    if (here) parent->ArrangeChildren(order);
    return moved + here;
}
