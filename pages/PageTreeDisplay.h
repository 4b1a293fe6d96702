#pragma once

// What an item of the page tree shows: its text and the index of its icon in the pane's image list.

#include "model/document/PagePaths.h"  // IsUnacceptedImageType
#include "platform/base/String.h"

class CDigitalSignature;
class CPageNode;
class CPageViewData;

struct CPageTreeDisplayState {
    int pageNumberMethod = 2;  // 0 no labels, 1 page numbers, 2 folder numbers
    bool showFileNames = false;
    bool ordering = false;  // the document is open for ordering pages: its prefix comes first
    CString orderingPrefix;
    bool checkBoxes = false;
    bool rootTicked = false;
    bool remote = false;
    int displayMode = 1;              // of the document's first view: 1 images, 2 previews
    bool showAuthentication = false;  // icons tell the validity of signatures and digests
};

// The text of a page below the root.
CString GetItemDisplayText(const CPageNode& page, const CPageViewData* data,
                           const CPageTreeDisplayState& state);
// The root's text: the document title, a stored line break shown as a blank.
CString GetRootDisplayText(const CString& documentTitle);
// The icon of an item in the normal view.
int GetItemIcon(const CPageNode& page, const CPageViewData* data, bool isRoot, bool expanded, bool current,
                const CPageTreeDisplayState& state);

// The icons of the authentication view: the root's by the document's first signature (null: none), a
// page's by its image and data digest records and its layers' signatures.
int GetRootAuthenticationIcon(const CDigitalSignature* firstSignature);
int GetAuthenticationIcon(const CPageNode& page);

