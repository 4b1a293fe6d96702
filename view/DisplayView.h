#pragma once

// Making and placing a page view from code that sees the document's engine (whose header cannot meet the
// renderer's): benchmarks, tools and the start-up's screenshots.

#include <memory>

class CTW2Doc1;
class CView;

// A page view of the document, sized to width x height, registered with the document.
std::unique_ptr<CView> MakeDisplayView(CTW2Doc1* doc, int width, int height);
// Shows the current page at a zoom index (-1: whole, the page's largest index), turned, plain or scaled
// to grey, centred.
void ShowDisplayViewAt(CView* view, int index, int rotation, bool scaleToGray);
