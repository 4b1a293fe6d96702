#include "view/DocumentStorage.h"

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"

CImageStorage* GetDocumentStorage(CTW2Doc1* doc) {
    return doc && doc->GetEngine() ? doc->GetEngine()->GetImageIO() : nullptr;
}
