#pragma once

// Whole-layer operations of the layer list: synchronising layers with their attributes and moving the
// selected entities onto another layer, each one undo step that marks the document modified.

#include <vector>

class CLayer;
class CPageNode;
class CTW2Doc1;

// The page's layers other than "Hotspots" and "Printer Extents", in item order.
std::vector<CLayer*> UserLayersOf(const CPageNode* page);

// Copies each layer's attributes into its entities (by the view's drawing rules) as one undo step; the
// number of entities whose look was recorded. Nothing happens without a view.
int SynchronizeLayerSet(CTW2Doc1* document, const std::vector<CLayer*>& layers);
// Every user layer of every page, pages in document order.
int SynchronizeAllLayers(CTW2Doc1* document);

// Moves the page's selected entities onto the target layer as one undo step; the number moved.
int MoveSelectionToLayer(CTW2Doc1* document, CPageNode* page, CLayer* target);
