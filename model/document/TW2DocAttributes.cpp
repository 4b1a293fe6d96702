// Carrying the drawing attributes of one markup entity to its layer (the eyedropper) or to other
// entities of its type.
#include <cmath>
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WinApp.h"

namespace {
constexpr UINT kImageOverlayCommand = 33994;
constexpr UINT kAttachmentCommand = 34187;

int RoundedWidth(double width) {
    return static_cast<int>(std::lround(std::fabs(width)));
}

bool UnderForeground(int color) {
    return ((static_cast<unsigned>(color) >> 27) & 1u) != 0;
}

// Commands the view carries out: routed from the main window to the active view.
void PostToView(UINT command) {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd) app->m_pMainWnd->PostCommand(command);
}

// The attributes of a point-list entity (polyline, point, rectangle, sketch).
void TakePointListLook(CLayer& layer, const CEntity& entity, const CPointListBlock& block) {
    layer.SetFlagAttribute(kAttrFill, block.GetFill());
    layer.SetFlagAttribute(kAttrDrawLines, block.IsStroked());
    layer.SetFlagAttribute(kAttrUnderForeground, UnderForeground(block.GetStrokeColor()));
    layer.SetColorAttribute(kAttrLineColor, block.GetStrokeColor());
    layer.SetColorAttribute(kAttrFillColor, block.GetFillColor());
    int style = block.GetStyleWord();
    // A clouded outline keeps a cloud style.
    if (entity.GetShapeBlock(false) && (style < 5 || style > 7)) style = 6;
    layer.SetStyleAttribute(kAttrLineStyle, style);
    layer.SetStyleAttribute(kAttrLineWidth, RoundedWidth(block.GetStrokeWidth()));
}

// The page's image height in inches, 0 when unknown.
double ImageHeightInches(CTW2Doc1& doc, CPageNode* page) {
    int width = 0, height = 0, resolution = 0;
    if (!page || !doc.GetPageImageSize(page, width, height, resolution) || resolution <= 0) return 0.0;
    return double(height) / resolution;
}

void CopyPointListLook(CPointListBlock& target, const CPointListBlock& model) {
    target.SetFilled(model.GetFill());
    target.SetStroked(model.IsStroked());
    target.SetStrokeColor(model.GetStrokeColor());
    target.SetFillColor(model.GetFillColor());
    target.SetStyleWord(model.GetStyleWord());
    target.SetMarkerStyle(model.GetMarkerStyle());
    target.SetStrokeWidth(model.GetStrokeWidth());
}

void CopyArcLook(CArcBlock& target, const CArcBlock& model) {
    target.SetStroked(model.IsStroked());
    target.SetFilled(model.GetFill());
    target.SetStrokeColor(model.GetStrokeColor());
    target.SetFillColor(model.GetFillColor());
    target.SetStyleWord(model.GetStyleWord());
    target.SetStrokeWidth(model.GetStrokeWidth());
    target.SetTolerance(model.GetTolerance());
}

void CopyTextLook(CTextBlock& target, const CTextBlock& model, double sizeFactor, bool withText) {
    target.SetForegroundColor(model.GetForegroundColor());
    target.SetBackgroundColor(model.GetBackgroundColor());
    target.SetFontName(model.GetFontName());
    target.SetBoxFlag(model.GetBoxFlag());
    target.SetItalic(model.IsItalic());
    target.SetUnderline(model.IsUnderline());
    target.SetStrikeOut(model.IsStrikeOut());
    target.SetJustification(model.GetJustification());
    target.SetWeight(model.GetWeight());
    target.SetUpVector(model.GetUpVector());
    target.SetDirection(model.GetDirection());
    target.SetCharHeight(model.GetCharHeight() * sizeFactor);
    target.SetCharWidth(model.GetCharWidth() * sizeFactor);
    if (withText) target.SetText(model.GetText());
}
}  // namespace

void CTW2Doc1::TakeAttributesFromEntity(CEntity* entity) {
    CLayer* layer = entity ? entity->GetLayer() : nullptr;
    if (!layer || layer->HasPassword() || entity->GetBlockCount() == 0) return;
    const int type = entity->GetType();
    if (type != kNoteReply && m_pView) m_pView->ClearLiveReadout();
    CEntityBlock* first = entity->GetBlockAt(0);
    auto* points = dynamic_cast<CPointListBlock*>(first);
    auto* text = dynamic_cast<CTextBlock*>(first);
    auto* arc = dynamic_cast<CArcBlock*>(first);
    int tool = -1;
    switch (type) {
        case kLine:
            if (points) {
                layer->SetColorAttribute(kAttrLineColor, points->GetStrokeColor());
                layer->SetStyleAttribute(kAttrLineStyle, points->GetStyleWord());
                layer->SetStyleAttribute(kAttrLineWidth, RoundedWidth(points->GetStrokeWidth()));
            }
            tool = 18;
            break;
        case kPolyline:
        case kPoint:
        case kRectangle:
        case kSketch:
            if (points) TakePointListLook(*layer, *entity, *points);
            tool = type == kRectangle ? 23 : type == kSketch ? 38 : 22;
            break;
        case kArc:
            tool = 15;
            if (arc) {
                layer->SetFlagAttribute(kAttrDrawLines, arc->IsStroked());
                layer->SetFlagAttribute(kAttrFill, arc->GetFill());
                layer->SetFlagAttribute(kAttrUnderForeground, UnderForeground(arc->GetStrokeColor()));
                layer->SetColorAttribute(kAttrLineColor, arc->GetStrokeColor());
                layer->SetColorAttribute(kAttrFillColor, arc->GetFillColor());
                layer->SetStyleAttribute(kAttrLineStyle, arc->GetStyleWord() != 0 ? 1 : 0);
                layer->SetStyleAttribute(kAttrLineWidth, RoundedWidth(arc->GetStrokeWidth()));
                const CVector3 a = arc->GetFirstPoint(), b = arc->GetSecondPoint();
                if (arc->IsFullCircle())
                    tool = 17;
                else if (std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= 1e-6)
                    tool = 27;
            }
            break;
        case kText:
            if (text) {
                layer->SetSizeAttribute(kAttrTextHeight, text->GetCharHeight());
                layer->SetSizeAttribute(kAttrTextWidth, text->GetCharWidth());
                layer->SetSizeAttribute(kAttrLineSpacing, text->GetLineSpacing());
                layer->SetColorAttribute(kAttrTextColor, text->GetForegroundColor());
                layer->SetColorAttribute(kAttrTextBackground, text->GetBackgroundColor());
                layer->SetStyleAttribute(kAttrJustification, text->GetJustification());
                layer->SetTextAttribute(kAttrFontName, text->GetFontName());
            }
            tool = 24;
            break;
        case kSymbol:
            if (text) {
                layer->SetColorAttribute(kAttrSymbolColor, text->GetForegroundColor());
                layer->SetSizeAttribute(kAttrSymbolSize, text->GetCharHeight());
                IDocumentHost* host = GetDocumentHost();
                const int symbol = host ? host->FindCountingSymbol(text->GetText().c_str()) : 0;
                if (symbol > 0) layer->SetStyleAttribute(kAttrSymbol, symbol - 1);
            }
            tool = 25;
            break;
        case kNote:
            if (points)
                layer->SetColorAttribute(kAttrNoteColor, points->GetFillColor());
            else if (text)
                layer->SetColorAttribute(kAttrNoteColor, text->GetBackgroundColor());
            tool = 28;
            break;
        case kNoteReply:
            return;
        case kRectangularHotspot:
            tool = 10;
            break;
        case kRoundHotspot:
            tool = 11;
            break;
        case kLabeledHotspot:
            tool = 6;
            break;
        case kPolylineHotspot:
            tool = 30;
            break;
        case kImageOverlay:
            PostToView(kImageOverlayCommand);
            return;
        case kAttachment:
            PostToView(kAttachmentCommand);
            return;
        case kHighlight:
            if (points) {
                layer->SetColorAttribute(kAttrHighlightColor, points->GetStrokeColor());
                layer->SetStyleAttribute(kAttrHighlightSize, RoundedWidth(points->GetStrokeWidth()));
            }
            tool = points && points->GetPointCount() > 2 ? 39 : 40;
            break;
        case kArrow: {
            auto* arrow = dynamic_cast<CArrowBlock*>(entity->GetBlock(kArrowBlock));
            if (arrow) {
                layer->SetColorAttribute(kAttrArrowType, arrow->GetArrowType());
                // The layer keeps the arrow size in thousandths, as the settings do.
                layer->SetColorAttribute(kAttrArrowSize,
                                         static_cast<int>(std::lround(arrow->GetArrowSize() * 1000)));
                layer->SetColorAttribute(kAttrArrowColor, arrow->GetStrokeColor());
            }
            tool = arrow && (static_cast<unsigned>(arrow->GetArrowType()) & 0x80000000u) ? 43 : 42;
            break;
        }
        default:
            return;
    }

    if (CPageNode* page = m_pCurrentPage) {
        if (layer->GetPage() == page) page->SetActiveLayer(layer);
        if (m_pLayerList) FillLayerList(page);
    }
    if (tool < 0) return;
    if (m_nHoverSavedTool != -1) {
        // The hover switch ends on this tool instead of the one it interrupted.
        m_nHoverSavedTool = tool;
        if (m_nViewSavedTool != -1) m_nViewSavedTool = tool;
    } else {
        ShowToolbarsForTool(tool);
    }
}

void CTW2Doc1::ApplyEntityAttributesToPages(CEntity* entity, CPageNode* /*page*/, int scope) {
    if (!entity) return;
    const int type = entity->GetType();
    if (type < kLine || type > kSketch || type == kNote || type == kNoteReply) return;

    std::vector<CPageNode*> pages;
    switch (scope) {
        case 1:
            if (m_pCurrentPage) pages.push_back(m_pCurrentPage);
            break;
        case 2:
            if (auto* selection = dynamic_cast<IPageTreeSelection*>(m_pPageTree)) {
                selection->GetSelectedPages(pages);
            } else {
                ShowStatusMessage("%s", "There is no page tree to choose the pages from.");
                return;
            }
            break;
        case 3:
            for (CPageIterator it(m_pModel.get()); CPageNode* p = it.Current(); it.Next()) pages.push_back(p);
            break;
        default:
            return;
    }

    CPageNode* sourcePage =
        entity->GetLayer() && entity->GetLayer()->GetPage() ? entity->GetLayer()->GetPage() : m_pCurrentPage;
    const double sourceHeight = ImageHeightInches(*this, sourcePage);
    const double sourceScale = sourcePage ? sourcePage->GetScale() : 1.0;
    const auto* modelArrow = dynamic_cast<const CArrowBlock*>(entity->GetBlock(kArrowBlock));
    const auto* modelPoints = dynamic_cast<const CPointListBlock*>(entity->GetBlock(kPointListBlock));
    const auto* modelArc = dynamic_cast<const CArcBlock*>(entity->GetBlock(kArcBlock));
    const auto* modelText = dynamic_cast<const CTextBlock*>(entity->GetBlock(kTextBlock));
    const bool arrows = type == kLine || type == kPolyline || type == kSketch;
    const bool pointLists = arrows || type == kPoint || type == kRectangle || type == kRectangularHotspot ||
                            type == kPolylineHotspot || type == kImageOverlay;

    bool changed = false;
    for (CPageNode* target : pages) {
        // Text keeps its size on the paper: scaled by the image heights and the page scales. A page
        // whose image size is unknown takes the size as it is.
        const double targetHeight = ImageHeightInches(*this, target);
        const double targetScale = target->GetScale();
        double factor = 1.0;
        if (sourceHeight > 0 && targetHeight > 0) factor *= targetHeight / sourceHeight;
        if (sourceScale != 0 && std::isfinite(targetScale / sourceScale)) factor *= targetScale / sourceScale;
        for (int i = 0; i < target->GetItemCount(); ++i) {
            CLayer* layer = target->GetLayerAt(i);
            if (!layer || layer->IsPrinterExtents()) continue;
            for (const auto& e : layer->GetEntities()) {
                if (e.get() == entity || e->GetType() != type) continue;
                if (arrows && modelArrow)
                    if (auto* arrow = dynamic_cast<CArrowBlock*>(e->GetBlock(kArrowBlock))) {
                        arrow->SetArrowType(modelArrow->GetArrowType());
                        arrow->SetArrowStyle(modelArrow->GetArrowStyle());
                        arrow->SetArrowSize(modelArrow->GetArrowSize());
                    }
                if (pointLists && modelPoints)
                    if (auto* points = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock)))
                        CopyPointListLook(*points, *modelPoints);
                if ((type == kArc || type == kRoundHotspot) && modelArc)
                    if (auto* arc = dynamic_cast<CArcBlock*>(e->GetBlock(kArcBlock)))
                        CopyArcLook(*arc, *modelArc);
                if ((type == kText || type == kSymbol || type == kLabeledHotspot) && modelText)
                    if (auto* text = dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock)))
                        CopyTextLook(*text, *modelText, factor, type == kSymbol);
                changed = true;
            }
        }
    }
    if (changed) MarkModified(true);
    if (m_pView) m_pView->Repaint();
}

void CTW2Doc1::UpdateAllEntityBorders() {
    if (!m_pView || !m_pModel) return;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        for (const auto& item : page->GetItems()) {
            auto* layer = dynamic_cast<CLayer*>(item.get());
            if (!layer || layer->IsHotspotsLayer() || layer->IsForegroundImage() || layer->IsPrinterExtents())
                continue;
            for (const auto& entity : layer->GetEntities()) m_pView->RefreshEntityBorder(entity.get());
        }
    m_pView->Repaint();
}
