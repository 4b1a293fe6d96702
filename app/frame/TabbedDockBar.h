#pragma once

#include <functional>

#include "platform/ui/ControlBar.h"

class CDocument;

// What the framework's run-time class creation gives a pane: a factory for its window.
struct CRuntimeClass {
    const char* name = "";
    std::function<QWidget*(QWidget* parent, CDocument* document)> create;
};

// The creation context of a pane: its class and the document it shows (null for none).
struct CCreateContext {
    const CRuntimeClass* newViewClass = nullptr;
    CDocument* currentDoc = nullptr;
};

// A docking bar with tabs along its bottom whose tab windows a document creates and swaps in and out.
class CTabbedDockBar : public CDockingBar {
public:
    // A new pane window in the bar, or null when the class cannot make one.
    QWidget* CreatePaneView(const CRuntimeClass* paneClass, const CCreateContext* context = nullptr);
    void SetTabWindow(int index, QWidget* window);
    QTabWidget* GetTabControl() const { return CDockingBar::GetTabControl(); }
};
