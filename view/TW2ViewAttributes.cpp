// The attribute dialogs of the markup tools as the view opens them: the annotation properties, arrow and
// highlight attributes, for the target layer's defaults or for the selected entities.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "markup/AnnotationPropertiesDlg.h"
#include "markup/ArrowAttributesDlg.h"
#include "markup/CalloutAttributesDlg.h"
#include "markup/ColorChooserDlg.h"
#include "markup/HighlightAttributesDlg.h"
#include "markup/LayerRules.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ArcBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/EntityDraw.h"
#include "view/PointGeometry.h"
#include "view/TW2View1.h"

namespace {

// A page without its image loaded yet has no resolution, and a scale of 0 is no scale: the conversions
// between stored sizes and the pixels shown then use the program's defaults.
double Resolution(const CPageNode* page) {
    // Infinity would pass the test for a positive value, so it is ruled out separately; NaN
    // already fails the comparison. Callers divide by this result, so it must stay positive and
    // finite.
    const double r = page ? page->GetImageResolution() : 0;
    return r > 0 && std::isfinite(r) ? r : 200.0;
}

// The same guard as for the resolution: a missing page, zero, a negative or a non-finite scale
// gives 1.0, so the arrow size conversion can divide by it.
double PageScale(const CPageNode* page) {
    const double s = page ? page->GetScale() : 0;
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

// Gives the first point list block in block order, or null when there is none. The pointer still
// belongs to the entity, and e must not be null.
CPointListBlock* OutlineOf(CEntity* e) {
    for (const auto& b : e->GetBlocks())
        if (b->GetKind() == kPointListBlock) return static_cast<CPointListBlock*>(b.get());
    return nullptr;
}

// Does nothing when no document host is present, so the dialogs also work without toolbars.
void Refresh(DocBar bar) {
    if (IDocumentHost* host = GetDocumentHost()) host->RefreshBar(bar);
}

// The view as the callout dialog sees it while it edits a callout of the view's page.
class CViewCallout : public ICalloutView {
public:
    // Keeps a reference and a bare pointer, so it must not outlive the view or the page. The text
    // member has to be set afterwards, because CloudMargin measures its frame.
    CViewCallout(CTW2View1& view, CPageNode* page) : m_view(view), m_page(page) {}

    void RepaintCallout(CEntity&) override { m_view.Invalidate(); }
    void LayOutText(CTextBlock& text) override { LayOutTextEntity(text, Host()); }
    // The leading :: picks the free function; the plain name would find this method instead. The
    // height's sign is dropped and the result multiplied by the host's output scale.
    double TextFontHeight(CTextBlock& text) override {
        CDrawHost& host = Host();
        return std::abs(::TextFontHeight(text, host, false, false, text.GetCharHeight())) *
               host.OutputScale();
    }
    // The class has its own PageScale without parameters, which hides the helper above, hence the
    // :: in the call. Without a text the side passed on is 0.
    double CloudMargin(CEntity&, double quarterHeight, int shapeCode) override {
        return ComputeCloudFluffRadius(::PageScale(m_page), Resolution(m_page), quarterHeight, shapeCode,
                                       FrameSide());
    }
    // The host is fetched once, before its fluffRadius is read, so the radius comes from the
    // refreshed state. Of the two flags after the host exactly one is true, depending on cloud.
    void UpdateBorder(CEntity& entity, bool cloud, int shapeCode) override {
        CDrawHost& host = Host();
        UpdateEntityBorder(&entity, host.fluffRadius, host, cloud, !cloud, shapeCode);
    }
    // An arrow with fewer than two points has no direction to build from, so its leader keeps the
    // outline it had.
    void RebuildArrow(CArrowBlock& arrow, CPointListBlock& leader) override {
        if (arrow.GetPointCount() >= 2)
            BuildArrowOutline(leader, arrow.GetPoint(0), arrow.GetPoint(1), arrow.GetArrowStyle(),
                              arrow.GetArrowSize());
    }
    double OutputScale() override { return Host().OutputScale(); }
    double ImageResolution() override { return Resolution(m_page); }
    double PageScale() override { return ::PageScale(m_page); }
    QRect ViewScreenRect() override { return QRect(m_view.mapToGlobal(QPoint(0, 0)), m_view.size()); }

    CTextBlock* text = nullptr;

private:
    // Callbacks that measure or draw take the host from here, so it is prepared anew for each call
    // and not reused from an earlier one.
    CDrawHost& Host() {
        m_view.PrepareCalloutDrawHost();
        return m_view.GetDrawHost();
    }
    // The mean side of the text frame, which sets the scallops of a cloud round it.
    double FrameSide() const {
        if (!text) return 0;
        const CVector3* f = text->GetFrame();
        // Averages the two sides that meet at corner 1, so it holds for a rotated frame too: sides
        // of 40 and 20 give 30.
        return (std::hypot(f[1].x - f[0].x, f[1].y - f[0].y) + std::hypot(f[2].x - f[1].x, f[2].y - f[1].y)) /
               2;
    }
    CTW2View1& m_view;
    CPageNode* m_page;
};

}  // namespace

// The page's active layer comes first and GetTargetLayer is the fallback. The result is null
// without a document or current page, so callers test it before use.
CLayer* CTW2View1::AttributeTargetLayer() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return nullptr;
    CLayer* layer = page->GetActiveLayer();
    return layer ? layer : GetTargetLayer(page);
}

void CTW2View1::EditAnnotationProperties() {
    CTW2Doc1* doc = GetDocument();
    CLayer* layer = AttributeTargetLayer();
    if (!doc || !layer) return;
    // The width the line bar shows from the settings ("Line Thickness").
    int width = SettingThickness(GetProfileString("Annotation", "Line Thickness", "0.0").str());
    unsigned line = unsigned(GetProfileInt("Annotation", "Line Color", 0));
    unsigned fill = unsigned(GetProfileInt("Annotation", "Fill Color", 0xDFFFFF));
    bool fillOn = GetProfileString("Annotation", "Fill", "NO").CompareNoCase("YES") == 0;
    int style = GetProfileInt("Annotation", "Line Style", 0);
    // Bit 31 of the colour word carries the transparent flag, beside the colour in the low 24
    // bits.
    bool lineOn = true, transparent = line & 0x8000000u;
    if (layer->GetFlagAttribute(kAttrUseLayerAttributes)) {
        width = layer->GetStyleAttribute(kAttrLineWidth);
        line = unsigned(layer->GetColorAttribute(kAttrLineColor));
        fill = unsigned(layer->GetColorAttribute(kAttrFillColor));
        fillOn = layer->GetFlagAttribute(kAttrFill);
        style = layer->GetStyleAttribute(kAttrLineStyle);
        // Line and fill are never both off: with the fill off the line counts as drawn, whatever
        // the stored flag says. The same rule is applied when the result is written back.
        lineOn = layer->GetFlagAttribute(kAttrDrawLines) || !fillOn;
        transparent = layer->GetFlagAttribute(kAttrUnderForeground);
    }
    const bool cloud = doc->GetCurrentTool() == 45;
    // Comes after the layer's values on purpose, since the cloud tool keeps its style in the
    // settings and not in the layer. The key holds a style number despite its name.
    if (cloud) style = GetProfileInt("MarkUp Tools", "Cloud Tool Font", 6);
    CAnnotationPropertiesDlg dialog(this);
    dialog.SetAttributes(line, fill, lineOn, fillOn, transparent, width, style);
    dialog.SetCloudTool(cloud);
    dialog.SetPlacer([this](QSize s) {
        const CPoint at = CenterRectOnCursor(0, 0, s.width(), s.height());
        return QPoint(at.x, at.y);
    });
    // Nothing has been written up to here, so a cancel leaves the layer and the settings as they
    // were.
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    const CLineLook& look = dialog.m_look;
    layer->SetStyleAttribute(kAttrLineWidth, look.width);
    layer->SetColorAttribute(kAttrLineColor, int(dialog.m_nLineColor));
    layer->SetColorAttribute(kAttrFillColor, int(dialog.m_nFillColor));
    layer->SetFlagAttribute(kAttrFill, look.fillOn);
    layer->SetFlagAttribute(kAttrDrawLines, look.lineOn || !look.fillOn);
    layer->SetFlagAttribute(kAttrUnderForeground, dialog.m_bTransparent);
    if (cloud) {
        // The old value must be read before the write, or the comparison would find no change.
        // Existing borders are rebuilt only when the style differs.
        const bool changed = GetProfileInt("MarkUp Tools", "Cloud Tool Font", 6) != look.style;
        WriteProfileInt("MarkUp Tools", "Cloud Tool Font", look.style);
        if (changed) doc->UpdateAllEntityBorders();
    } else
        layer->SetStyleAttribute(kAttrLineStyle, look.style);
    doc->MarkModified(true);
    Refresh(DocBar::LineBar);
    setFocus();
}

// The first entity supplies the values shown. On OK they go to all selected entities, except for
// an arc, where only that one is changed.
void CTW2View1::EditLineAttributes(CEntity* first) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    if (!doc || !data || !first) return;
    const bool arc = first->GetType() == kArc;
    // The second point list block is preferred as the source of the values; the default lookup
    // serves entities without one.
    auto* list = dynamic_cast<CPointListBlock*>(first->GetBlock(kPointListBlock, 2));
    if (!list || list->GetKind() != kPointListBlock)
        list = dynamic_cast<CPointListBlock*>(first->GetBlock(kPointListBlock));
    auto* arcBlock = arc ? dynamic_cast<CArcBlock*>(first->GetBlock(kArcBlock)) : nullptr;
    if (!list && !arcBlock) return;
    // Where an entity has both kinds of block, the point list supplies the values and the arc
    // block is only the substitute.
    const unsigned stroke = unsigned(list ? list->GetStrokeColor() : arcBlock->GetStrokeColor());
    const unsigned fill = unsigned(list ? list->GetFillColor() : arcBlock->GetFillColor());
    const int style = list ? list->GetStyleWord() : arcBlock->GetStyleWord();
    // Widths are stored negative in the blocks but shown positive: a stored -3 opens as 3 and is
    // written back as -3.
    const int width = int(std::abs(list ? list->GetStrokeWidth() : arcBlock->GetStrokeWidth()));
    const bool filled = list ? list->GetFill() : false;
    CAnnotationPropertiesDlg dialog(this);
    // A style word of -1 means no line. The dialog then gets the line switched off and style 0, so
    // that it has a valid style to show.
    dialog.SetAttributes(stroke, fill, style != -1, filled, stroke & 0x8000000u, width,
                         style == -1 ? 0 : style);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // Keeps the low 24 bits and sets bit 31 for transparent: 0x0000FF becomes 0x800000FF. Other
    // high bits are dropped. One transparent choice thus covers both line and fill.
    auto word = [&](unsigned c) {
        return int(dialog.m_bTransparent ? (c & 0xFFFFFFu) | 0x8000000u : c & 0xFFFFFFu);
    };
    std::vector<CEntity*> targets;
    if (arc)
        targets.push_back(first);
    else
        for (int i = 0; i < data->GetSelectionCount(); ++i) targets.push_back(data->GetSelectedEntity(i));
    CDrawHost& host = GetDrawHost();
    for (CEntity* e : targets) {
        // An entity may hold up to two point lists that share one look, so both are written; a
        // missing one is skipped.
        for (int n : {1, 2}) {
            auto* b = dynamic_cast<CPointListBlock*>(e->GetBlock(kPointListBlock, n));
            if (!b) continue;
            b->SetStrokeColor(word(dialog.m_nLineColor));
            b->SetFillColor(word(dialog.m_nFillColor));
            b->SetFilled(dialog.m_look.fillOn);
            b->SetStrokeWidth(-dialog.m_look.width);
        }
        if (auto* a = dynamic_cast<CArcBlock*>(e->GetBlock(kArcBlock))) {
            a->SetStrokeColor(word(dialog.m_nLineColor));
            a->SetFillColor(word(dialog.m_nFillColor));
            a->SetFilled(dialog.m_look.fillOn);
            a->SetStrokeWidth(-dialog.m_look.width);
        }
        // A line switched off is stored as -1, the value tested when the dialog opens.
        SetEntityLineStyle(e, m_settings.cloudFluffRadius, host,
                           dialog.m_look.lineOn ? dialog.m_look.style : -1);
    }
    doc->MarkModified(true);
    update();
}

// With an entity this edits that arrow; with null it edits the defaults of the target layer. Page,
// arrow and outline are used only in the first case, layer only in the second.
void CTW2View1::EditArrowAttributes(CEntity* entity) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    CArrowAttributesDlg dialog(this);
    CArrowBlock* arrow = entity ? dynamic_cast<CArrowBlock*>(entity->GetBlock(kArrowBlock)) : nullptr;
    CPointListBlock* outline = entity ? OutlineOf(entity) : nullptr;
    CLayer* layer = nullptr;
    CPageNode* page = nullptr;
    if (entity) {
        if (!arrow || !outline) return;
        page = entity->GetLayer() ? entity->GetLayer()->GetPage() : nullptr;
        // Turns the stored size into pixels, dropping the fraction: 1.5 at resolution 200 and
        // scale 1 shows as 300.
        const int shown = int(arrow->GetArrowSize() * Resolution(page) / PageScale(page));
        dialog.SetValues(arrow->GetArrowStyle(), unsigned(outline->GetStrokeColor()), shown, true);
    } else {
        layer = AttributeTargetLayer();
        if (!layer) return;
        // Size and type go through the colour accessors here, and the write below uses the same
        // ones. Both sides must keep to this to find the same stored values.
        if (layer->GetFlagAttribute(kAttrUseLayerAttributes))
            dialog.SetValues(layer->GetColorAttribute(kAttrArrowType),
                             unsigned(layer->GetColorAttribute(kAttrArrowColor)),
                             layer->GetColorAttribute(kAttrArrowSize), false);
        else
            dialog.SetValues(GetProfileInt("MarkUp Tools", "Arrow Type", 0x40000087),
                             unsigned(GetProfileInt("MarkUp Tools", "Arrow Color", 255)),
                             GetProfileInt("MarkUp Tools", "Arrow Size", 300), false);
    }
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    const int colour = int((dialog.m_nColor & 0xFFFFFFu) | (dialog.m_bTransparent ? 0x8000000u : 0u));
    if (entity) {
        // Bit 31 marks the multi-vertex kind and is taken from the arrow, not the dialog. For such
        // an arrow a dialog word of 0x40000087 becomes 0xC0000007: the bit is set and the shaft
        // bits 4 to 7 are cleared.
        unsigned style = unsigned(dialog.StyleWord()) & 0x7FFFFFFFu;
        // An arrow keeps its kind; a multi-vertex arrow has no shaft.
        if (unsigned(arrow->GetArrowStyle()) & 0x80000000u) style = (style | 0x80000000u) & ~0xF0u;
        // The inverse of the conversion on opening: 300 pixels at resolution 200 and scale 1 are
        // stored as 1.5.
        arrow->SetArrowSize(dialog.m_nSize * PageScale(page) / Resolution(page));
        arrow->SetArrowStyle(int(style));
        arrow->SetStroked(false);
        outline->SetStrokeColor(colour);
        outline->SetFillColor(colour);
        outline->SetFilled(dialog.m_bFilled);
        outline->SetStrokeWidth(-dialog.m_nLineWidth);
        // The outline is derived from the arrow, so it is rebuilt after the new size is set, which
        // is read back here.
        if (arrow->GetPointCount() >= 2)
            BuildArrowOutline(*outline, arrow->GetPoint(0), arrow->GetPoint(1), int(style),
                              arrow->GetArrowSize());
    } else {
        layer->SetColorAttribute(kAttrArrowColor, colour);
        layer->SetColorAttribute(kAttrArrowSize, dialog.m_nSize);
        layer->SetColorAttribute(kAttrArrowType, dialog.StyleWord());
        const int tool = doc->GetCurrentTool();
        // Tools 42 and 43 are the single and multi-vertex arrow. If the choice no longer fits the
        // current tool, the other one is shown; at most one of the two tests can hold.
        if (tool == 42 && dialog.m_bMultiVertex) doc->ShowToolbarsForTool(43);
        if (tool == 43 && !dialog.m_bMultiVertex) doc->ShowToolbarsForTool(42);
        Refresh(DocBar::ArrowColorBar);
    }
    doc->MarkModified(true);
    update();
    setFocus();
}

void CTW2View1::EditCalloutDefaults() {
    CTW2Doc1* doc = GetDocument();
    CLayer* layer = doc ? AttributeTargetLayer() : nullptr;
    if (!layer) return;
    CEditCalloutAttributesDlg dialog(this);
    dialog.m_pLayer = layer;
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // A layer with a password does not mark the document modified, though the bar is still
    // refreshed.
    if (!layer->HasPassword()) doc->MarkModified(true);
    Refresh(DocBar::ArrowColorBar);
    setFocus();
}

// Returns the dialog's result, or IDCANCEL without opening it when the entity lacks its text,
// arrow or outline block.
int CTW2View1::EditCallout(CEntity* entity, CLayer* layer) {
    auto* text = entity ? dynamic_cast<CTextBlock*>(entity->GetBlock(kTextBlock)) : nullptr;
    auto* arrow = entity ? dynamic_cast<CArrowBlock*>(entity->GetBlock(kArrowBlock)) : nullptr;
    CPointListBlock* leader = entity ? OutlineOf(entity) : nullptr;
    if (!text || !arrow || !leader) return IDCANCEL;
    CPageNode* page = entity->GetLayer() ? entity->GetLayer()->GetPage() : nullptr;
    // Declared before the dialog, so it is destroyed after it and the pointer in m_pView stays
    // valid throughout.
    CViewCallout view(*this, page);
    view.text = text;
    CEditCalloutAttributesDlg dialog(this);
    dialog.m_pLayer = layer;
    dialog.m_pEntity = entity;
    dialog.m_pText = text;
    dialog.m_pLeader = leader;
    dialog.m_pArrow = arrow;
    dialog.m_pView = &view;
    const CPoint anchor = PageToWindow(text->GetAnchor());
    dialog.m_anchorWindow = QPoint(anchor.x, anchor.y);
    const int result = CUiService::Instance().RunModal(dialog);
    if (result == IDOK)
        if (CTW2Doc1* doc = GetDocument()) doc->MarkModified(true);
    // Repaints after a cancel as well, while only OK marks the document modified.
    Invalidate();
    return result;
}

void CTW2View1::PrepareCalloutDrawHost() {
    GetDrawHost();
    RefreshDrawHost();
}

void CTW2View1::EditHighlightAttributes(CEntity* entity) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    CHighlightAttributesDlg dialog(this);
    auto* list = entity ? dynamic_cast<CPointListBlock*>(entity->GetBlock(kPointListBlock)) : nullptr;
    CLayer* layer = entity ? nullptr : AttributeTargetLayer();
    if (entity && !list) return;
    // Past these tests exactly one of list and layer is set, which is why the branches below test
    // only list.
    if (!entity && !layer) return;
    if (list) {
        dialog.m_nColor = unsigned(list->GetStrokeColor());
        dialog.m_nSize = int(std::abs(list->GetStrokeWidth()));
    } else {
        dialog.m_nColor = unsigned(layer->GetColorAttribute(kAttrHighlightColor));
        dialog.m_nSize = std::abs(layer->GetStyleAttribute(kAttrHighlightSize));
    }
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    if (list) {
        list->SetStrokeColor(int(dialog.m_nColor));
        // The sign is forced to negative, as for the other stroke widths, so a size of 8 is stored
        // as -8 whichever sign the dialog returns.
        list->SetStrokeWidth(-std::abs(dialog.m_nSize));
    } else {
        layer->SetColorAttribute(kAttrHighlightColor, int(dialog.m_nColor));
        layer->SetStyleAttribute(kAttrHighlightSize, -std::abs(dialog.m_nSize));
        Refresh(DocBar::HighlightBar);
    }
    doc->MarkModified(true);
    update();
    setFocus();
}

void CTW2View1::EditNoteDefaultColor() {
    CTW2Doc1* doc = GetDocument();
    CLayer* layer = doc ? AttributeTargetLayer() : nullptr;
    if (!layer) return;
    CColorChooserDlg dialog(unsigned(layer->GetColorAttribute(kAttrNoteColor)), this);
    if (CUiService::Instance().RunModal(dialog) == IDOK) {
        // Notes stay readable over the drawing: the chosen colour is made light.
        layer->SetColorAttribute(kAttrNoteColor, int(LightenPastelColor(dialog.GetColor())));
        doc->MarkModified(true);
        update();
    }
    setFocus();
}

// The radius is kept in the view's settings, so later line style changes in EditLineAttributes use
// the new value too. Text that is not a number reads as 0.
void CTW2View1::RefreshEntityBorder(CEntity* entity) {
    // The cloud size is read again: the options may have changed it since the view was set up.
    m_settings.cloudFluffRadius =
        std::atof(GetProfileString("MarkUp Tools", "Cloud Fluff Radius", "0.25").c_str());
    UpdateEntityBorder(entity, m_settings.cloudFluffRadius, GetDrawHost(), false, false, -5);
}
