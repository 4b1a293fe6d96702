// Burning: the page's markup drawn by the view's own entity drawing, in image pixels, into a picture of
// a band of the page image.
#include <QImage>
#include <QPainter>
#include <utility>
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "platform/ui/DC.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"
#include "view/ViewDrawHost.h"

bool CTW2View1::DrawMarkupIntoImage(bool allOnPage, QImage& picture, int left, int top) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || picture.isNull()) return false;
    QPainter painter(&picture);
    painter.translate(-left, -top);
    CDC dc(&painter);
    const int wasImageOutput = std::exchange(m_bImageOutput, 1);
    PrepareDrawHost();
    CViewDrawHost& host = static_cast<CViewDrawHost&>(GetDrawHost());
    host.Snapshot();
    const bool wasBurning = std::exchange(host.burnIn, true);
    // Neither tags nor the selection's look go into the image.
    const bool wasTagging = std::exchange(host.tagDrawing, false);
    const bool wasSkipping = std::exchange(host.skipSelected, false);
    if (allOnPage) {
        ::DrawPageLayers(page, &dc, host);
    } else if (CPageViewData* data = AppData(page)) {
        // Drawn as they look, not with the selection's marks.
        const std::vector<CEntity*> selection = data->selection;
        for (CEntity* entity : selection) ::DrawEntity(entity, &dc, host, -1);
    }
    host.burnIn = wasBurning;
    host.tagDrawing = wasTagging;
    host.skipSelected = wasSkipping;
    m_bImageOutput = wasImageOutput;
    host.Snapshot();
    return true;
}
