#pragma once

// The page loops of a print run: which page prints when, with how many copies. A page printer prints one
// page (1-based number in document order) and says false to end the whole run: no further page, no
// further pass.

#include <functional>
#include <vector>

struct CPrintLoopOptions {
    bool reverse = false;
    int copies = 1;
    bool collate = false;
};

using PagePrinter = std::function<bool(int pageNumber, int copies)>;

// With collate the set runs copies times, each page with one copy; without it once, each page with all
// copies. Numbers outside 1..pageCount are skipped. False when a page ended the run.
bool PrintPageNumbers(const std::vector<int>& numbers, int pageCount, const CPrintLoopOptions& options,
                      const PagePrinter& print);
// Every page in document order.
bool PrintAllPageNumbers(int pageCount, const CPrintLoopOptions& options, const PagePrinter& print);

// Several pages to a sheet: the cell a page takes and when sheets start and end. The loops call Place
// before each page and Finish after the last.
class CThumbnailSheets {
public:
    CThumbnailSheets(int rows, int columns)
        : m_rows(rows < 1 ? 1 : rows), m_columns(columns < 1 ? 1 : columns) {}
    // Starts a sheet when the page is the first of one; false when the sheet could not start.
    bool Place(const std::function<bool()>& startSheet);
    // The page took its cell: the next cell, ending the sheet after its last.
    bool Advance(const std::function<bool()>& endSheet);
    // Ends a sheet that was started and not ended.
    bool Finish(const std::function<bool()>& endSheet);
    int Row() const { return m_row; }
    int Column() const { return m_column; }

private:
    int m_rows, m_columns;
    int m_row = 0, m_column = 0;
    bool m_open = false;
};

// The zoom a page is rendered at for the printer: the first index (0 renders largest, maxIndex + 1 the
// last tried) whose rendered width is at most target, stepped back one when that is narrower than target,
// so the rendering is the smallest at least target wide where there is one.
int ChooseZoomIndex(int target, int maxIndex, const std::function<int(int)>& widthAt);
