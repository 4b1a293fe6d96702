#pragma once

// Image pixels <-> window pixels of the page view, and page points <-> image pixels.
//
// Image pixels: x right, y down on the unturned page image. Window pixels: positions on the zoomed, turned
// page as painted, i.e. a client point plus the page's positive scroll offsets; negative offsets centre a
// page smaller than the window. Page points: drawing units, y up, axes turning with the display rotation.
//
// Every product and shift is done in 64 bits and saturated to 32: an E-size sheet at double size is wider
// than 16 bits, and a far zoomed-out index shifts window positions left by up to 20 bits.

#include <cstdint>

#include "imaging/render/Repaint.h"
#include "model/library/Vector3.h"

// What one conversion needs of the current page and the view.
struct MapState {
    bool shown = false;  // the current page is shown in the view
    int zoom = 0;
    int valid = 0;
    int x_off = 0;
    int y_off = 0;
    int rotation = 0;  // quarter turns, clockwise as shown
    Scale scale{0, 1, 0, 1, 1, 0, 0};
    int width = 0;   // image width W
    int height = 0;  // image height H
    int canvasWidth = 0;
    int canvasHeight = 0;
};

// The page's physical measures: drawing units per inch (0: none), image pixels per inch.
struct PageMeasure {
    double scale = 0;
    double resolution = 0;
    int rotation = 0;
    int width = 0;
    int height = 0;
};

int32_t SaturateToInt32(int64_t v);

// Image pixel to turned image pixel and back, W and H the unturned image's size.
void TurnImagePoint(int rotation, int W, int H, int32_t& x, int32_t& y);
void UnturnImagePoint(int rotation, int W, int H, int32_t& x, int32_t& y);

// A page point turned back from the page's display rotation onto the unturned image's axes.
CVector3 UnturnPagePoint(int rotation, const CVector3& p);
// A page point measured in inches (y up) to the image pixel at that distance from the image's corner.
void PageInchesToImagePixel(double resolution, const CVector3& p, int32_t& ix, int32_t& iy);
// Page points <-> image pixels, without the window mapping.
void PageToImagePixel(const PageMeasure& m, const CVector3& p, int32_t& ix, int32_t& iy);
CVector3 ImagePixelToPage(const PageMeasure& m, int32_t ix, int32_t iy, bool turn);
// The point measured from the bottom-left corner of the page as shown.
CVector3 AdjustPointForRotation(const PageMeasure& m, const CVector3& p);

// The view side the mapper reads: the current page's state, filled freshly on every call.
class IDisplayMapperHost {
public:
    virtual ~IDisplayMapperHost() = default;
    virtual MapState GetMapState() const = 0;
};

class CDisplayMapper {
public:
    explicit CDisplayMapper(const IDisplayMapperHost* view) : m_pView(view) {}

    // v * multiplier >> (fraction shift + octave shift); with the given scale record or the page's own.
    int32_t ScaleToDisplay(int64_t v, const Scale* scale = nullptr) const;
    // The image position in the middle of the span one display pixel covers.
    int32_t ScaleToImage(int64_t v) const;

    // A context (a rendering pass's own view state) or null for the current page. False when no page is
    // shown; the outputs are then untouched.
    bool ImageToWindow(const MapState* context, int32_t ix, int32_t iy, int32_t& wx, int32_t& wy) const;
    bool WindowToImage(int32_t wx, int32_t wy, int32_t& ix, int32_t& iy, bool clamp) const;
    bool ClientToImage(int32_t cx, int32_t cy, int32_t& ix, int32_t& iy, bool clamp) const;
    bool ClampWindowPoint(int32_t& wx, int32_t& wy, bool clamp) const;
    bool ClampClientPoint(int32_t& cx, int32_t& cy, bool clamp) const;
    bool IsPointInImage(int32_t wx, int32_t wy) const;

    // Degrees 0 to 360 counter-clockwise from the x axis.
    static void ToPolar(double dx, double dy, double& length, double& angle);
    static void FromPolar(double angle, double length, double& dx, double& dy);

private:
    static int32_t ScaleWith(const Scale& s, int64_t v);
    static int32_t ScaleBack(const Scale& s, int64_t v);
    static void Clamp(const MapState& st, int32_t lx, int32_t ly, int32_t limitX, int32_t limitY, int32_t& x,
                      int32_t& y, bool clamp);
    static void ToImage(const MapState& st, int64_t X, int64_t Y, int32_t& ix, int32_t& iy);

    const IDisplayMapperHost* m_pView;
};

// The colour to draw with in XOR mode. Without a palette: (zoom box XOR background) | 0x2000000. With a
// palette of 256 RGB entries: the index whose XOR over the background comes closest to the zoom box
// colour, as 0x1000000 | index.
uint32_t XorPenColor(uint32_t zoomBox, uint32_t background, const uint8_t* paletteRgb);
