#pragma once

#include <string>

struct IMAGE_POINTER;

// What the display engine needs of its document (the status bar, the loaded flag and the current page).
// The document model implements it; tests and the command-line tools use a small recording host.
class IDisplayHost {
public:
    virtual ~IDisplayHost() = default;

    // Pane 0 of the main frame's status bar.
    virtual void ShowStatusMessage(const std::string& text) = 0;
    // The document's loaded flag: ageing and eviction only run once a document is loaded.
    virtual bool IsDocumentLoaded() const { return true; }
    // True when an image item of the current page refers to this record; such records are never evicted.
    virtual bool IsOnCurrentPage(const IMAGE_POINTER* /*record*/) const { return false; }
    // The record the current page shows, when it has been shown.
    virtual IMAGE_POINTER* CurrentPageImage() const { return nullptr; }
    // Clears the current page's image reference and its display flags 1 and 2.
    virtual void ReleaseCurrentPageImage() {}
};
