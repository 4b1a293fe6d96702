#pragma once

// Moving pages in the tree: onto a drop target and one level up or down. Plain functions over the
// document's pages, so that the rules are tested without a window; the pane records the undo step and
// rebuilds its items.

#include <vector>

class CPageNode;

// Whether the target is one of the pages or lies below one of them: a drop there would move a folder
// into itself.
bool IsInsideSelection(const CPageNode* target, const std::vector<CPageNode*>& pages);

// The first insertion mode of a drop: first child of a folder, of an external document or of an
// external-document folder unless Ctrl is held; after the target otherwise.
int DropInsertMode(const CPageNode* target, bool ctrl);

// Moves the pages (in tree order) onto the target, keeping their order one after another; a page whose
// ancestor is among them goes with it. Nothing moves when the target is inside the selection. Returns the
// pages moved; the first refused move ends the run.
std::vector<CPageNode*> MovePagesOnto(const std::vector<CPageNode*>& pages, CPageNode* target, bool ctrl);

// Moves the pages one level down (+1: to the end of the first page's previous sibling, which becomes a
// folder of its kind) or up (-1: after their parent, which stops being a folder when it is left empty:
// an own PDF folder becomes a PDF page, an external-document folder an external document, and a plain
// folder a page only with Ctrl). root is the document's root: pages directly below it cannot go up.
std::vector<CPageNode*> ShiftPagesLevel(const std::vector<CPageNode*>& pages, int direction, bool ctrl,
                                        const CPageNode* root);
