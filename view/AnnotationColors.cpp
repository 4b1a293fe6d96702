/*
 * Works out two sets of colour rules for annotations. One lightens a chosen colour for notes by
 * scaling its channels. The other fills the properties dialog's start values from the profile,
 * then lets the layer's attributes and lastly the cloud tool override them.
 */
#include "view/AnnotationColors.h"

#include <algorithm>

#include "model/library/Layer.h"
#include "platform/base/Profile.h"

namespace {
constexpr int kTransparent = 0x08000000;
}

int MakeNoteColorLight(int r, int g, int b) {
    int c[3] = {r, g, b};
    const int s = r + g + b;
    if (s < 576) {
        if (s == 0) {
            // Black cannot be scaled, since that would divide by zero. It starts at 160 each, sum
            // 480, and the second pass multiplies by 1.2 to give 192 each.
            c[0] = c[1] = c[2] = 160;
        } else {
            const double f = 576.0 / s;
            for (int& v : c) v = std::clamp(int(f * v), 160, 255);
        }
        const int sum = c[0] + c[1] + c[2];
        if (sum < 576) {
            const double f2 = 576.0 / sum;
            for (int& v : c) v = std::min(255, int(f2 * v));
        }
    }
    return c[0] | c[1] << 8 | c[2] << 16;
}

CAnnotationPropertiesValues AnnotationPropertiesStartValues(const CLayer* layer, bool cloudTool) {
    CAnnotationPropertiesValues v;
    v.width = GetProfileInt("Annotation", "Line Width", 0);
    const int stored = GetProfileInt("Annotation", "Line Color", 0);
    v.lineColor = stored & ~kTransparent;
    v.transparent = (stored & kTransparent) != 0;
    v.fillColor = GetProfileInt("Annotation", "Fill Color", 0xdfffff);
    v.fill = EqualsNoCase(GetProfileString("Annotation", "Fill", "NO").str(), "YES");
    v.style = GetProfileInt("Annotation", "Line Style", 0);
    if (layer && layer->GetFlagAttribute(1)) {
        v.width = layer->GetStyleAttribute(13);
        v.lineColor = layer->GetColorAttribute(8) & ~kTransparent;
        v.fillColor = layer->GetColorAttribute(7);
        v.fill = layer->GetFlagAttribute(4);
        v.style = layer->GetStyleAttribute(12);
        // An unfilled shape is given its outline whatever flag 5 says.
        v.outline = layer->GetFlagAttribute(5) || !v.fill;
        v.transparent = layer->GetFlagAttribute(3);
    }
    // This comes last so the cloud tool's style wins over both sources.
    if (cloudTool) v.style = GetProfileInt("MarkUp Tools", "Cloud Tool Font", 6);
    return v;
}
