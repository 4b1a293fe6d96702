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
