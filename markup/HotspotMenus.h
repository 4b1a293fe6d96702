#pragma once

#include <vector>

#include "platform/base/String.h"

class CEntity;
class CPageNode;

// What building hotspot menus needs of the document and its view.
class IHotspotMenuHost {
public:
    virtual ~IHotspotMenuHost() = default;
    // Whether the page's image has been shown (pages not shown are skipped with everything below).
    virtual bool IsPageShown(CPageNode* page) = 0;
    // The page's size in inches and its resolution; false when it has no image.
    virtual bool GetPageSize(CPageNode* page, double& width, double& height, double& resolution) = 0;
    virtual int GetRotation(CPageNode* page) = 0;  // quarter turns of the display
    // A copy of the sample on the page's "Hotspots" layer, recorded in the open undo group.
    virtual CEntity* NewHotspot(CPageNode* page, const CEntity& sample) = 0;
    virtual void LayOut(CEntity* hotspot) = 0;
    // Takes a hotspot of this run back out of the undo group and off its page.
    virtual void RemoveHotspot(CEntity* hotspot) = 0;
    virtual void Status(const CString& text) = 0;
};

struct CHotspotMenuOptions {
    bool includeSubfolders = true, linksToFoldersOnly = true, returnLinks = true;
    int columns = 3;
    double marginLeft = 0.75, marginRight = 0.75, marginTop = 3.0, marginBottom = 0.5;
    int rowOrColumnFirst = 0;  // 0 rows first, 1 columns first
    double heightFraction = 0.02;
};

// The menu of one item's page and, recursively, of every page below it: a labeled hotspot for each child
// in a grid of columns, and return links to the ancestors up to the top page. Returns the hotspots made.
std::vector<CEntity*> BuildHotspotMenu(CPageNode* item, CPageNode* topPage,
                                       const CHotspotMenuOptions& options, const CEntity& sample,
                                       IHotspotMenuHost& host);

// Gives a new hotspot the sample's text style and an empty action (the hotspot keeps its own layer).
void CopySampleStyle(CEntity& hotspot, const CEntity& sample);

// Folder items of the tree: folders and the first pages of the program's own PDF files.
bool IsMenuFolder(const CPageNode* page);
