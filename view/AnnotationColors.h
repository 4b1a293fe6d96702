#pragma once

// Colour rules of the annotation attributes: the light note colour and the start values of the
// Annotation Properties dialog.

#include "platform/base/Types.h"

class CLayer;

// A chosen colour made light enough for a note: the channel sum raised to at least 576, each channel
// kept within 160 to 255. Returned as red | green << 8 | blue << 16.
int MakeNoteColorLight(int red, int green, int blue);

struct CAnnotationPropertiesValues {
    int width = 0, lineColor = 0, fillColor = 0xdfffff, style = 0;
    bool fill = false, outline = true, transparent = false;
};
// What the Annotation Properties dialog starts with: the layer's own attributes when it has them (flag 1),
// else the "Annotation" settings; transparency is bit 27 of the line colour in both.
CAnnotationPropertiesValues AnnotationPropertiesStartValues(const CLayer* layer, bool cloudTool);
