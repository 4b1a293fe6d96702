#include "view/DocumentStorage.h"

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "platform/ui/Types.h"

CImageStorage* GetDocumentStorage(CTW2Doc1* doc) {
    return doc && doc->GetEngine() ? doc->GetEngine()->GetImageIO() : nullptr;
}

namespace {
// The document's zoom of a page grows in its own layer; these steps take its canvas and restoring up as
// soon as they are there and say so when they are not.
template <class Z>
bool CanvasTo(Z* zoom, int width, int height) {
    if constexpr (requires(Z * z) { z->SetCanvasSize(CRect(0, 0, width, height)); }) {
        zoom->SetCanvasSize(CRect(0, 0, width, height));
        return true;
    } else {
        return false;
    }
}

template <class Z>
bool Restore(Z* zoom) {
    if constexpr (requires(Z * z) { z->restore_zoom(); }) {
        zoom->restore_zoom();
        return true;
    } else {
        return false;
    }
}

}  // namespace

bool SetZoomCanvas(CTW2Doc1* doc, int width, int height) {
    CZoom* zoom = doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
    return zoom && CanvasTo(zoom, width, height);
}

bool RestoreZoom(CTW2Doc1* doc) {
    CZoom* zoom = doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
    return zoom && Restore(zoom);
}

int ShowPageThroughDocument(CTW2Doc1* doc, CPageNode* page, bool& loaded) {
    loaded = false;
    if (!doc || !page) return 0;
    loaded = true;
    return doc->ShowPage(page);
}
