#pragma once

// An information window that keeps what was written, cell by cell, for the takeoff tests.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/document/DocumentHost.h"

namespace measure_test {

struct GridCell {
    std::string text;
    bool scroll = false, bold = false, italic = false, underline = false;
};

class RecordingGrid : public IInfoPane {
public:
    void ClearGrid() override {
        cells.clear();
        row = 1;
        column = 0;
    }
    void SetCell(const CString& text, bool scroll, bool bold, bool italic, bool underline) override {
        cells[{row, column}] = GridCell{text.str(), scroll, bold, italic, underline};
        if (++column == 20) {
            column = 0;
            ++row;
        }
    }
    void NextRow(int n) override {
        row += n;
        column = 0;
    }
    // The texts of one row, up to its last written cell.
    std::vector<std::string> Row(int r) const {
        std::vector<std::string> out;
        for (const auto& [key, cell] : cells)
            if (key.first == r) {
                out.resize(size_t(key.second) + 1);
                out[size_t(key.second)] = cell.text;
            }
        return out;
    }
    const GridCell* At(int r, int c) const {
        auto it = cells.find({r, c});
        return it == cells.end() ? nullptr : &it->second;
    }
    int LastRow() const { return cells.empty() ? 0 : cells.rbegin()->first.first; }

    std::map<std::pair<int, int>, GridCell> cells;
    int row = 1, column = 0;
};

}  // namespace measure_test
