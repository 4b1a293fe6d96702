/*
 * Reaches through a document to its engine's image storage and zoom, so that callers need not
 * handle the engine. A null document or a missing engine part gives null or false.
 */
#include "view/DocumentStorage.h"

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "platform/ui/Types.h"

CImageStorage* GetDocumentStorage(CTW2Doc1* doc) {
    return doc && doc->GetEngine() ? doc->GetEngine()->GetImageIO() : nullptr;
}

bool SetZoomCanvas(CTW2Doc1* doc, int width, int height) {
    CZoom* zoom = doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
    if (!zoom) return false;
    zoom->SetCanvasSize(CRect(0, 0, width, height));
    return true;
}

bool RestoreZoom(CTW2Doc1* doc) {
    CZoom* zoom = doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
    if (!zoom) return false;
    zoom->restore_zoom();
    return true;
}

// loaded becomes true once ShowPage is to be called, whatever that returns; it tells a 0 from
// ShowPage from a 0 for a null argument.
int ShowPageThroughDocument(CTW2Doc1* doc, CPageNode* page, bool& loaded) {
    loaded = false;
    if (!doc || !page) return 0;
    loaded = true;
    return doc->ShowPage(page);
}
