#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

class CPageNode;
class CPageViewData;
class CTW2Doc1;

// One row of the zoom ladder: the factor multiplier / 2^shift.
struct ZOOM_LADDER_ROW {
    int32_t shift;
    int32_t multiplier;
};

// The scale of one zoom index, as the page's scale record keeps it: a length v is shown as
// v * multiplier >> (shift + octave).
struct ZOOM_SCALE {
    int32_t octave;
    int32_t multiplier;
    int32_t shift;
};

// The zoom of a document's pages on the zoom ladder. Index 0 shows one image pixel per screen pixel;
// each step of +1 makes the image 2^(1/71) smaller (+71 halves it), each step of -1 that much larger.
// All scaling is integer: one multiplication and one shift per length.
class CZoom {
public:
    static constexpr int kLadderRows = 71;
    static constexpr int kMaxFitIndex = 780;     // the fit index never goes beyond this
    static constexpr int kNoZoom = 0xFFFF;       // a page's zoom index before it was ever shown
    static constexpr int kKeepZoom = -1000;      // SetZoom: keep the page's zoom index
    static constexpr int kLowestIndex200 = -71;  // the lowest index with "Zoom Scale 200"

    explicit CZoom(CTW2Doc1* doc) : m_pDoc(doc) {}
    CTW2Doc1* GetDocument() const { return m_pDoc; }

    // --- the ladder
    // Row 0..70; a row outside the table gives row 0.
    static ZOOM_LADDER_ROW LadderRow(int row);
    static ZOOM_SCALE ScaleForIndex(int index);
    // v scaled by the zoom index. The product and the shifts are taken in 64 bits and the result
    // saturates to 32 bits, so no index at either end of the ladder overflows.
    static int32_t ScaleByIndex(int32_t v, int index);
    static int32_t ScaleLength(int32_t v, const ZOOM_SCALE& scale);
    // The exact factor of an index, and the index whose factor lies nearest to a factor (a factor
    // of 0 or less gives the fit ceiling).
    static double IndexToFactor(int index);
    static int FactorToIndex(double factor);

    // --- the zoom of a page. The state lives in each page's view data (view record: zoom index, valid
    // flag, x_off, y_off, rotation; scale record: octave, multiplier, shift, x_ss, y_ss, visible width
    // and height); these act on the current page and only while it is shown.
    // The view's client size; a change re-fits the page shown.
    void SetCanvasSize(const CRect& rect);
    int GetCanvasWidth() const { return m_nCanvasWidth; }
    int GetCanvasHeight() const { return m_nCanvasHeight; }
    void calc_zoom_stuff();
    void check_off_range();
    void set_scroll();
    // zoom kKeepZoom keeps the index, rotation < 0 keeps the rotation, x or y -1 keeps the window's
    // centre, page null means the current page.
    void SetZoom(int zoom, int rotation, int x, int y, CPageNode* page = nullptr);
    void restore_zoom();
    // Mode 1 fits the shown width, 0 the whole page; 1 when zoom or offsets changed noticeably.
    int ZoomToFitDimension(int mode);
    // Turns a page (null: the current one) a quarter turn right or left.
    void RotatePage(bool right, CPageNode* page = nullptr);
    // The image point under a window point of the current page (clamped into the image).
    bool ClientToImage(int cx, int cy, int& x, int& y) const;
    // The scroll ranges set_scroll computes, and the engine's scroll-bar option.
    int GetScrollRangeX() const { return m_nScrollRangeX; }
    int GetScrollRangeY() const { return m_nScrollRangeY; }
    void SetScrollBars(bool on) { m_bScrollBars = on; }

private:
    CPageViewData* ShownPageData(CPageNode* page) const;
    void CalcZoom(CPageViewData* data);
    void CheckOffRange(CPageViewData* data);

    CTW2Doc1* m_pDoc;
    int m_nCanvasWidth = 0;
    int m_nCanvasHeight = 0;
    int m_nScrollRangeX = 2;
    int m_nScrollRangeY = 2;
    bool m_bScrollBars = true;
};
