// The print layout commands of the page view: showing the print area, the paper's orientation, fitting
// the page to the printer, the print area tools and Expand Clip Area. Each ends in UpdatePrintArea.

#include <QApplication>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/ui/CmdTarget.h"
#include "view/SetPrintMarginsDlg.h"
#include "view/TW2View1.h"

// Handles the commands that show, turn, fit and widen the print area of the current page.
// RegisterPrintLayoutCommands ties command numbers to handlers, which work on the page's extents
// layer and on the print area entity in it, whose point blocks 1 and 2 hold the clip and the
// paper. UpdatePrintArea lays the area out again and then widens the clip to the paper, while
// OnFitPageToPrinter drops the rectangle and has a new one made. Changes that alter the layout
// mark the document as modified and refresh the margins dialog if it is open.
void CTW2View1::UpdatePrintArea() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    if (!data) return;
    data->UpdatePrintArea(false);
    CEntity* area = page->GetPrintAreaEntity();
    auto* clip = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 1)) : nullptr;
    auto* paper = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 2)) : nullptr;
    if (!clip || !paper || paper->GetPointCount() < 4) return;
    // The printed part opens out to the whole printable part of the paper, then is cut to the page.
    const CVector3 a = paper->GetPoint(0), c = paper->GetPoint(2);
    // Corners 0 and 2 of the paper are opposite, so they define all of it. With a = (0,-8) and c =
    // (10,0) the points are (0,-8), (0,0), (10,0), (10,-8) and the first again, which closes the
    // outline.
    clip->SetPointCount(5);
    clip->SetPoint(0, a.x, a.y, a.z);
    clip->SetPoint(1, a.x, c.y, a.z);
    clip->SetPoint(2, c.x, c.y, a.z);
    clip->SetPoint(3, c.x, a.y, a.z);
    clip->SetPoint(4, a.x, a.y, a.z);
    // Must follow the widening, since it trims the clip that was just set.
    data->FitPrintAreaToPage(true);
    doc->MarkModified(true);
    // Holding Ctrl leaves out the redraw; the area itself is changed all the same.
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) update();
    if (auto* margins = dynamic_cast<CSetPrintMarginsDlg*>(m_pMarginsDlg.data())) margins->Refresh();
}

void CTW2View1::OnShowPrintArea() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* current = page ? page->GetPrinterExtentsLayer() : nullptr;
    if (!current) return;
    // Read once before the loop, because the loop also changes the current page's layer.
    const bool show = !current->IsVisible();
    // Every page to the opposite of the current page's, also pages that showed it already.
    CDocumentModel* model = doc->GetDocumentModel();
    for (int n = 1; model && n <= model->GetPageCount(); ++n)
        if (CLayer* layer = model->GetPageByIndex(n)->GetPrinterExtentsLayer()) layer->SetVisible(show);
    // Only the current page gets its print area made now; on the others just the layer's
    // visibility changes.
    if (show) EnsurePrintArea(page);
    doc->FillLayerList(page);
    update();
}

// Opens the current page's banner for editing, then copies its look to the banners of the other
// pages. Pages without a banner are passed over.
void CTW2View1::EditBannerAttributes() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* extents = page ? page->GetPrinterExtentsLayer() : nullptr;
    if (!extents) return;
    if (!extents->IsVisible()) {
        extents->SetVisible(true);
        EnsurePrintArea(page);
        doc->FillLayerList(page);
        update();
    }
    CEntity* banner = extents->FindEntityOfType(kText, 1);
    // A page may have no banner yet, so one is laid out and looked up a second time.
    if (!banner) {
        if (CPageViewData* data = AppData(page)) data->LayOutBanner();
        banner = extents->FindEntityOfType(kText, 1);
    }
    if (!banner) return;
    EditEntity(banner, 0, 1);
    // Fetched after the edit, so the copies below carry the edited look.
    const auto* look = dynamic_cast<const CTextBlock*>(banner->GetBlock(kTextBlock));
    CDocumentModel* model = doc->GetDocumentModel();
    if (!look || !model) return;
    // The other banners keep their own text and place; the look is this one's.
    for (int n = 1; n <= model->GetPageCount(); ++n) {
        CPageNode* other = model->GetPageByIndex(n);
        CLayer* layer = other && other != page ? other->GetPrinterExtentsLayer() : nullptr;
        CEntity* entity = layer ? layer->FindEntityOfType(kText, 1) : nullptr;
        auto* block = entity ? dynamic_cast<CTextBlock*>(entity->GetBlock(kTextBlock)) : nullptr;
        if (!block || block == look) continue;
        // Text and anchor are copied out first, because assigning the whole block overwrites them.
        const std::string text = block->GetText();
        const CVector3 anchor = block->GetAnchor();
        *block = *look;
        // The assignment came from another page's banner, so the block is tied to its own entity
        // again.
        block->SetEntity(entity);
        block->SetText(text);
        block->SetAnchor(anchor);
        doc->MarkModified(true);
    }
}

void CTW2View1::EnsurePrintArea(CPageNode* page) {
    if (CPageViewData* data = AppData(page)) data->UpdatePrintArea(true);
}

// Takes 1 or 2 and does nothing if the page already has it. What gets stored is the host's answer,
// which need not equal the request; without a host the request is stored as given.
void CTW2View1::SetPrintOrientation(int orientation) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = doc ? AppData(doc->GetCurrentPage()) : nullptr;
    if (!data || data->GetPrintOrientation() == orientation) return;
    IDocumentHost* host = GetDocumentHost();
    data->SetPrintOrientation(host ? host->QueryPrinterDefaults(orientation) : orientation);
    UpdatePrintArea();
}

// Unlike UpdatePrintArea, this does not widen the clip afterwards: the new rectangle stays as the
// fitted layout made it.
void CTW2View1::OnFitPageToPrinter() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    if (!data) return;
    EscapeDrawing();
    // Only the rectangle is laid out afresh; the banner keeps its place and attributes.
    if (CLayer* extents = page->GetPrinterExtentsLayer())
        if (CEntity* area = page->GetPrintAreaEntity()) {
            // The page data lets go of the entity while it still exists; only then is it removed
            // from the layer.
            data->ForgetEntity(area);
            extents->RemoveEntity(area);
        }
    // Fitted to the printer by argument: "Printer"/"Default Scale" stays as the user left it.
    data->UpdatePrintArea(false, -1.0);
    doc->MarkModified(true);
    update();
    if (auto* margins = dynamic_cast<CSetPrintMarginsDlg*>(m_pMarginsDlg.data())) margins->Refresh();
}

// Prepares the page for a print area tool: the layer is made visible and the area laid out before
// the layer list is filled, so the list reflects both.
void CTW2View1::StartPrintAreaTool(int tool) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return;
    doc->ShowToolbarsForTool(tool);
    m_markList.clear();
    if (CLayer* extents = page->GetPrinterExtentsLayer()) extents->SetVisible(true);
    if (CPageViewData* data = AppData(page)) data->UpdatePrintArea(true);
    doc->FillLayerList(page);
    update();
}

// Pairs each command with a handler that sets its enabled and checked state. The handlers outlive
// this method, so they capture the helper lambdas by value and look up the document and page anew
// on every call.
void CTW2View1::RegisterPrintLayoutCommands() {
    auto shown = [this](CCmdUI* ui) {
        CTW2Doc1* doc = GetDocument();
        ui->Enable(doc && doc->IsCurrentPageShown() && m_nDisplayMode != 2);
    };
    auto extents = [this]() -> CLayer* {
        CTW2Doc1* doc = GetDocument();
        CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
        return page ? page->GetPrinterExtentsLayer() : nullptr;
    };
    OnCommand(34098, [this] { OnShowPrintArea(); });
    OnUpdateCommand(34098, [this, shown, extents](CCmdUI* ui) {
        shown(ui);
        CLayer* layer = extents();
        ui->SetCheck(layer && layer->IsVisible() ? 1 : 0);
    });
    // Builds one update handler per orientation: 2 for command 33998 and 1 for 33999, checked when
    // the page's stored orientation matches.
    auto orientationCheck = [this, shown](int orientation) {
        return [this, shown, orientation](CCmdUI* ui) {
            shown(ui);
            CTW2Doc1* doc = GetDocument();
            CPageViewData* data = doc ? AppData(doc->GetCurrentPage()) : nullptr;
            ui->SetCheck(data && data->GetPrintOrientation() == orientation ? 1 : 0);
        };
    };
    OnCommand(33998, [this] { SetPrintOrientation(2); });
    OnUpdateCommand(33998, orientationCheck(2));
    OnCommand(33999, [this] { SetPrintOrientation(1); });
    OnUpdateCommand(33999, orientationCheck(1));
    OnCommand(34001, [this] { OnFitPageToPrinter(); });
    OnUpdateCommand(34001, shown);
    // Same idea for the tools: 35 belongs to command 34031 and 37 to 34090, each checked while it
    // is the document's current tool.
    auto toolCheck = [this](int tool) {
        return [this, tool](CCmdUI* ui) {
            CTW2Doc1* doc = GetDocument();
            ui->Enable(doc && doc->IsCurrentPageShown() && m_nDisplayMode != 2);
            ui->SetCheck(doc && doc->GetCurrentTool() == tool ? 1 : 0);
        };
    };
    OnCommand(34031, [this] { StartPrintAreaTool(35); });
    OnUpdateCommand(34031, toolCheck(35));
    OnCommand(34090, [this] { StartPrintAreaTool(37); });
    OnUpdateCommand(34090, toolCheck(37));
    OnCommand(34056, [this] { OnTiledPrinting(); });
    OnUpdateCommand(34056, shown);
    OnCommand(34075, [this] { OnPrintThumbnails(); });
    OnUpdateCommand(34075, shown);
    // Expand Clip Area: always there; without a shown page it does nothing.
    OnCommand(34032, [this] { UpdatePrintArea(); });
    OnUpdateCommand(34032, [](CCmdUI* ui) { ui->Enable(true); });
}
