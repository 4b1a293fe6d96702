/*
 * Lets a document drive a page tree where there is none: commands are dropped and queries give
 * constants, so no selection or item is remembered between calls.
 */
#pragma once

#include "model/document/DocumentHost.h"

// A page tree pane that does nothing; tests override what they watch.
class NullPageTree : public IPageTreePane {
public:
    void SetEditable(bool) override {}
    bool SetRedraw(bool) override { return true; }
    void DeleteAllItems() override {}
    // No item is made, so callers get a null item for every page they insert.
    TreeItem InsertPageItem(CPageNode*, TreeItem) override { return nullptr; }
    void SortPages(int) override {}
    void ApplyAutoScroll() override {}
    int GetPageNumberMode() const override { return 0; }
    void SelectPageItem(CPageNode*, int) override {}
    void GoToNextPage() override {}
    void GoToPreviousPage() override {}
    void MakeCurrentAndVisible(CPageNode*) override {}
    void DeselectAll() override {}
    void AddToSelection(CPageNode*) override {}
    void ClearBold(CPageNode*) override {}
    void SetItemCheck(TreeItem, bool) override {}
    void Repaint() override {}
};
