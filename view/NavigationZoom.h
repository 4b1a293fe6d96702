#pragma once

// The document's zoom for the view's navigation commands, reached from a file of its own (the display
// engine's header cannot sit beside the view's).

class CTW2Doc1;
class CZoom;

CZoom* GetNavigationZoom(CTW2Doc1* doc);
