#pragma once

#include <cstdint>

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

private:
    CTW2Doc1* m_pDoc;
};
