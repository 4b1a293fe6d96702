#pragma once

// What the line, highlight and arrow toolbars show: the active layer's own attribute when that layer uses
// its layer attributes, else the program's setting; and what their controls change.

class CLayer;
class CTW2Doc1;

// The current page's active layer when it is not locked and uses its layer attributes; null otherwise.
CLayer* AttributeLayerOf(CTW2Doc1* document);

int LineBarColor(CTW2Doc1* document);
int LineBarThickness(CTW2Doc1* document);
int HighlightBarColor(CTW2Doc1* document);
int HighlightBarThickness(CTW2Doc1* document);
int ArrowBarColor(CTW2Doc1* document);

// A colour chosen or a width typed on a bar reaches the layer only when it uses its attributes; true when
// it did (the document is then modified).
bool StoreBarColor(CTW2Doc1* document, int attribute, int color);
bool StoreBarWidth(CTW2Doc1* document, int attribute, int width);
