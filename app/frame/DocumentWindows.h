#pragma once

#include "platform/base/String.h"
#include "platform/ui/Types.h"

// What the main frame's document-window commands need of the panes and views that other layers make.

// A page tree pane that can show check boxes: 1 shows them, 0 hides them, any other value turns them over.
class IPageCheckBoxes {
public:
    virtual ~IPageCheckBoxes() = default;
    virtual void ShowCheckBoxes(int mode) = 0;
};

// Command ids of the frame's Edit menu and of the page view commands they run.
enum : UINT {
    ID_FILE_CLOSE_ALL = 34197,
    ID_EDIT_COPY_MARKUP = 34243,
    ID_EDIT_CUT_MARKUP = 34244,
    ID_EDIT_PASTE_MARKUP = 34245,
    ID_EDIT_PASTE_ORIGINAL = 34246,
    ID_VIEW_COPY_ANNOTATIONS = 34230,
    ID_VIEW_CUT_ANNOTATIONS = 34231,
    ID_VIEW_PASTE_ANNOTATIONS = 34232,
    // The Window menu's entries of the open documents: this id plus the document's position.
    ID_WINDOW_FIRST_DOCUMENT = 0xFF00,
    ID_WINDOW_LAST_DOCUMENT = 0xFF3F,
};

// The key under which a handed-over path and an open document are the same document: the native absolute
// folder and the file name without extension, cut before "_zrv" (a collaboration working copy) and then
// before "ptr" (a pointer file), so a working copy and its plain document share it.
CString HandOverDocumentKey(const CString& path);
