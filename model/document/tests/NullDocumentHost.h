/*
 * Lets a document run without a main window: calls that would change the frame do nothing, and
 * queries give fixed answers. It keeps no state, so nothing set through it shows up in a later
 * query.
 */
#pragma once

#include <memory>

#include "model/document/DocumentHost.h"

// A main frame that shows nothing: no bars, no panes, no keys held. Tests and benchmarks override what they
// watch.
class NullDocumentHost : public IDocumentHost {
public:
    void SetStatusText(const CString&, int, int) override {}
    void SetStatusTextFromResource(UINT) override {}
    // Stays false even after ShowBar was asked to show the bar.
    bool IsBarVisible(DocBar) const override { return false; }
    void ShowBar(DocBar, bool) override {}
    void RefreshBar(DocBar) override {}
    void SetTabWindow(DocPane, IDocumentPane*) override {}
    void EnableDocumentBars() override {}
    std::unique_ptr<IDocumentPane> CreatePane(DocPane, CTW2Doc1*) override { return nullptr; }
    void EnableExternalCoordinateButtons(int) override {}
    int GetExternalCoordinateMode() const override { return 0; }
    // Repeated calls do not alternate, so a test that follows the paper's orientation has to
    // override this.
    int TogglePrintOrientation() override { return 1; }
    bool IsCtrlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }
    bool IsAltDown() const override { return false; }
    bool IsRightButtonDown() const override { return false; }
    void RemoveFirstRecentFile() override {}
    void AddToRecentFileList(const CString&) override {}
    bool TakeSortAfterRebuild() override { return false; }
};
