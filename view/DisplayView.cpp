/*
 * Creates a page view at a given size and places the current page in it by writing zoom, offsets
 * and rotation straight into the page's view data. The document gets only a raw pointer to the
 * view, while the caller owns it.
 */
#include "view/DisplayView.h"

#include <algorithm>
#include <cstring>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "view/TW2View1.h"

std::unique_ptr<CView> MakeDisplayView(CTW2Doc1* doc, int width, int height) {
    auto view = std::make_unique<CTW2View1>();
    view->AttachDocument(doc);
    view->resize(width, height);
    view->SetCanvasSize(width, height);
    if (doc) doc->SetView(view.get());
    return view;
}

void ShowDisplayViewAt(CView* window, int index, int rotation, bool scaleToGray) {
    auto* view = dynamic_cast<CTW2View1*>(window);
    CTW2Doc1* doc = view ? view->GetDocument() : nullptr;
    CPageViewData* data = doc ? doc->GetCurrentPageViewData() : nullptr;
    IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    // Without a view of the right type, a document or a page image, nothing is changed.
    if (!ip) return;
    view->SetScaleToGray(scaleToGray);
    const int W = ip->width, H = ip->line_count;
    const int cw = view->GetCanvasWidth(), ch = view->GetCanvasHeight();
    const bool turned = rotation & 1;
    if (index < 0) {
        // Takes the first index, counting up from 0, at which both sides fit the canvas, else the
        // last one. A quarter turn swaps the sides compared.
        index = CZoom::kMaxFitIndex;
        for (int z = 0; z < CZoom::kMaxFitIndex; ++z)
            if (CZoom::ScaleByIndex(turned ? H : W, z) <= cw &&
                CZoom::ScaleByIndex(turned ? W : H, z) <= ch) {
                index = z;
                break;
            }
    }
    const ZOOM_SCALE s = CZoom::ScaleForIndex(index);
    int xs = CZoom::ScaleLength(W, s), ys = CZoom::ScaleLength(H, s);
    if (turned) std::swap(xs, ys);
    const int vw = std::min(cw, xs), vh = std::min(ch, ys);
    // Copied as raw integers, so the order here is the layout of scaleRecord.
    const int sc[7] = {s.octave, s.multiplier, s.shift, xs, ys, vw, vh};
    std::memcpy(data->scaleRecord, sc, sizeof sc);
    // Centred: a page larger than the window is scrolled to its middle, a smaller one centred in it.
    auto offset = [](int size, int visible, int canvas) {
        return size > canvas ? (size - canvas) / 2 : (visible - canvas) / 2;
    };
    data->viewInfo[0] = index;
    data->viewInfo[1] = 1;
    data->viewInfo[2] = offset(xs, vw, cw);
    data->viewInfo[3] = offset(ys, vh, ch);
    data->viewInfo[4] = rotation & 3;
}
