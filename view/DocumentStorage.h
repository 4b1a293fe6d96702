#pragma once

// What the view asks of the document's display engine, reached from a file of its own: the engine's
// header declares parts whose names the imaging layer's renderer also uses.

class CImageStorage;
class CPageNode;
class CTW2Doc1;

CImageStorage* GetDocumentStorage(CTW2Doc1* doc);

// The document's zoom of its pages: the canvas the view offers, and restoring the current page's zoom,
// offsets and scroll state for it. False without a document.
bool SetZoomCanvas(CTW2Doc1* doc, int width, int height);
bool RestoreZoom(CTW2Doc1* doc);

// Shows the page through the document (password, image file, image record, zoom, bars): the document's
// result (below 0 when the page cannot be shown, -3 for a page beyond its file).
int ShowPageThroughDocument(CTW2Doc1* doc, CPageNode* page, bool& loaded);
