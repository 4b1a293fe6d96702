/*
 * Fetches the zoom through the document's engine; null without either.
 */
#include "view/NavigationZoom.h"

#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"

CZoom* GetNavigationZoom(CTW2Doc1* doc) {
    return doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
}
