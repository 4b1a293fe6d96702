/*
 * Picks the values the toolbars show, from a layer or from the profile, and writes bar changes
 * back to that layer. The getters and both store functions go through AttributeLayerOf, so reading
 * and storing agree on which layer counts. With no such layer, a null document included, the
 * getters read the profile while the store functions change nothing and return false.
 */
#include "markup/MarkupBars.h"

#include <cstdlib>

#include "markup/LayerRules.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"

CLayer* AttributeLayerOf(CTW2Doc1* doc) {
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CLayer* layer = page ? page->GetActiveLayer() : nullptr;
    // A layer with a password counts as locked, even if it uses its layer attributes.
    return layer && !layer->HasPassword() && layer->GetFlagAttribute(kAttrUseLayerAttributes) ? layer
                                                                                              : nullptr;
}

int LineBarColor(CTW2Doc1* doc) {
    CLayer* layer = AttributeLayerOf(doc);
    return layer ? layer->GetColorAttribute(kAttrLineColor) : GetProfileInt("Annotation", "Line Color", 0);
}

int LineBarThickness(CTW2Doc1* doc) {
    CLayer* layer = AttributeLayerOf(doc);
    return layer ? layer->GetStyleAttribute(kAttrLineWidth)
                 : SettingThickness(GetProfileString("Annotation", "Line Thickness", "0.0").str());
}

int HighlightBarColor(CTW2Doc1* doc) {
    CLayer* layer = AttributeLayerOf(doc);
    return layer ? layer->GetColorAttribute(kAttrHighlightColor)
                 : GetProfileInt("Annotation", "HighLight Color", 0);
}

int HighlightBarThickness(CTW2Doc1* doc) {
    CLayer* layer = AttributeLayerOf(doc);
    // The stored size can be negative; the bar shows its magnitude, so -12 reads as 12.
    return layer ? std::abs(layer->GetStyleAttribute(kAttrHighlightSize))
                 : SettingThickness(GetProfileString("Annotation", "HighLight Thickness", "0.0").str());
}

int ArrowBarColor(CTW2Doc1* doc) {
    CLayer* layer = AttributeLayerOf(doc);
    return layer ? layer->GetColorAttribute(kAttrArrowColor)
                 : GetProfileInt("MarkUp Tools", "Arrow Color", 255);
}

bool StoreBarColor(CTW2Doc1* doc, int attribute, int color) {
    CLayer* layer = AttributeLayerOf(doc);
    if (!layer) return false;
    layer->SetColorAttribute(attribute, color);
    // A non-null layer implies a non-null document, so doc needs no test of its own here.
    doc->MarkModified(true);
    return true;
}

bool StoreBarWidth(CTW2Doc1* doc, int attribute, int width) {
    CLayer* layer = AttributeLayerOf(doc);
    // An unchanged width also returns false, which keeps the document from being marked modified;
    // StoreBarColor makes no such comparison.
    if (!layer || layer->GetStyleAttribute(attribute) == width) return false;
    layer->SetStyleAttribute(attribute, width);
    doc->MarkModified(true);
    return true;
}
