/*
 * Turns page numbers into calls of a print callback, hands out the cells of a multi-page sheet and
 * picks a render size by halving. A false from a callback goes straight back to the caller, which
 * is how a run stops early.
 */
#include "printing/PrintLoops.h"

#include <algorithm>

bool PrintPageNumbers(const std::vector<int>& numbers, int pageCount, const CPrintLoopOptions& options,
                      const PagePrinter& print) {
    const int copies = std::max(1, options.copies);
    // With 3 copies, collate gives 3 passes asking for 1 copy of each page; without it, 1 pass
    // asks for 3.
    const int passes = options.collate ? copies : 1;
    const int each = options.collate ? 1 : copies;
    std::vector<int> order = numbers;
    if (options.reverse) std::reverse(order.begin(), order.end());
    for (int pass = 0; pass < passes; ++pass)
        for (int n : order) {
            if (n < 1 || n > pageCount) continue;
            if (!print(n, each)) return false;
        }
    return true;
}

bool PrintAllPageNumbers(int pageCount, const CPrintLoopOptions& options, const PagePrinter& print) {
    std::vector<int> all;
    for (int n = 1; n <= pageCount; ++n) all.push_back(n);
    return PrintPageNumbers(all, pageCount, options, print);
}

bool CThumbnailSheets::Place(const std::function<bool()>& startSheet) {
    // m_open is set only after startSheet succeeds, so after a failed start Finish has no sheet to
    // end.
    if (m_row == 0 && m_column == 0 && !m_open) {
        if (!startSheet()) return false;
        m_open = true;
    }
    return true;
}

bool CThumbnailSheets::Advance(const std::function<bool()>& endSheet) {
    if (++m_column < m_columns) return true;
    m_column = 0;
    if (++m_row < m_rows) return true;
    m_row = 0;
    m_open = false;
    return endSheet();
}

bool CThumbnailSheets::Finish(const std::function<bool()>& endSheet) {
    if (!m_open) return true;
    m_open = false;
    m_row = m_column = 0;
    return endSheet();
}

int ChooseZoomIndex(int target, int maxIndex, const std::function<int(int)>& widthAt) {
    // The widths fall as the index grows: the first index at most target is found by halving.
    int low = 0, high = maxIndex + 1;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (widthAt(mid) <= target)
            high = mid;
        else
            low = mid + 1;
    }
    int index = std::min(low, maxIndex + 1);
    // With widths 800, 400, 200 and maxIndex 1, target 300 makes the search end at 2; 200 is too
    // narrow, so the result is 1.
    if (index > 0 && widthAt(index) < target) --index;
    return index;
}
