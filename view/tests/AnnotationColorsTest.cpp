/*
 * Checks how note colours are lightened and where the annotation properties dialog takes its
 * starting values from. The second test writes profile values first and then adds a layer, whose
 * attributes must win over them.
 */
#include <gtest/gtest.h>

#include "model/library/Layer.h"
#include "platform/base/Profile.h"
#include "view/AnnotationColors.h"

TEST(AnnotationColors, NoteColoursAreMadeLight) {
    struct Case {
        int r, g, b, want;
    } cases[] = {
        {255, 0, 0, 255 | 160 << 8 | 160 << 16},
        {100, 150, 200, 160 | 192 << 8 | 255 << 16},
        {0, 0, 0, 192 | 192 << 8 | 192 << 16},
        {200, 200, 200, 200 | 200 << 8 | 200 << 16},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeNoteColorLight(c.r, c.g, c.b), c.want) << c.r << "," << c.g;
}

TEST(AnnotationColors, TransparencyIsBitTwentySevenNeverTheLowestBit) {
    // An opaque colour with an odd red value is not transparent; bit 27 is.
    WriteProfileInt("Annotation", "Line Color", 0x000001);
    CAnnotationPropertiesValues v = AnnotationPropertiesStartValues(nullptr, false);
    EXPECT_FALSE(v.transparent);
    EXPECT_EQ(v.lineColor, 1);
    // The flag must not leak into the colour: 0x08000001 comes back as transparent with line
    // colour 1.
    WriteProfileInt("Annotation", "Line Color", 0x08000001);
    v = AnnotationPropertiesStartValues(nullptr, false);
    EXPECT_TRUE(v.transparent);
    EXPECT_EQ(v.lineColor, 1);
    // A layer with attributes of its own lends them; the cloud tool edits the cloud style.
    CLayer layer("Markup", true, 0);
    layer.SetFlagAttribute(1, true);
    layer.SetColorAttribute(8, 0x123457);
    layer.SetFlagAttribute(3, false);
    layer.SetStyleAttribute(12, 2);
    WriteProfileInt("MarkUp Tools", "Cloud Tool Font", 7);
    // The profile still holds the transparent colour, so an opaque 0x123457 can only come from the
    // layer.
    v = AnnotationPropertiesStartValues(&layer, false);
    EXPECT_FALSE(v.transparent);
    EXPECT_EQ(v.lineColor, 0x123457);
    EXPECT_EQ(v.style, 2);
    // The layer's style is 2, so 7 shows the cloud profile value winning.
    EXPECT_EQ(AnnotationPropertiesStartValues(&layer, true).style, 7);
}
