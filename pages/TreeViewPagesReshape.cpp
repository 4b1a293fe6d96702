// The context menu's commands that reshape the tree: removing, cutting, copying and pasting, retiring and
// replacing, comparing and sorting.
#include "pages/TreeViewPages.h"

namespace {
enum : UINT {
    ID_REMOVE_PAGES = 32774,
    ID_COPY = 34227,
    ID_CUT = 34228,
    ID_PASTE = 34229,
    ID_REPLACE_RETIRE = 34202,
    ID_COMPARE = 34203,
    ID_RETIRE = 34209,
    ID_SORT = 34115,
    ID_QUICK_SORT = 34116,
};
}  // namespace

bool CTreeViewPages::OnReshapeCommand(UINT id) {
    // Keys reach these commands too (Delete, Ctrl+Alt+C): they follow the same rules as the menu. A paste
    // without the application has its clipboard still.
    const bool known = id == ID_REMOVE_PAGES || id == ID_COPY || id == ID_CUT || id == ID_PASTE ||
                       id == ID_REPLACE_RETIRE || id == ID_COMPARE || id == ID_RETIRE || id == ID_SORT ||
                       id == ID_QUICK_SORT;
    if (!known) return false;
    if (!IsCommandEnabled(id) && (id != ID_PASTE || GetDocumentHost())) return true;
    switch (id) {
        case ID_REMOVE_PAGES:
            RemovePages(true, true);
            return true;
        case ID_CUT:
            OnCutPages();
            return true;
        case ID_COPY:
            OnCopyPages();
            return true;
        case ID_PASTE:
            OnPastePages();
            return true;
        case ID_REPLACE_RETIRE:
            ReplaceRetirePages(false);
            return true;
        case ID_RETIRE:
            ReplaceRetirePages(true);
            return true;
        case ID_COMPARE:
            OnCompare();
            return true;
        case ID_SORT:
            OnSort();
            return true;
        case ID_QUICK_SORT:
            OnQuickSort();
            return true;
        default:
            return false;
    }
}
