// The magnifier pane: the page around the magnifier's point, rendered by the page's own repaint engine at
// a borrowed zoom that is given back on every way out.
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "view/TW2View1.h"

void CTW2View1::UpdateMagnifier() {
    UpdateMagnifier(m_magnifierCentre.x, m_magnifierCentre.y);
}

void CTW2View1::UpdateMagnifier(int x, int y) {
    m_magnifierCentre = CPoint(x, y);
    IDocumentHost* host = GetDocumentHost();
    if (!host || !host->IsBarVisible(DocBar::MagnifierBar)) return;
    host->RefreshBar(DocBar::MagnifierBar);
}
