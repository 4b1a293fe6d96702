#pragma once

#include <cstdint>

#include "imaging/decoders/ImageDecoder.h"

// The low n bits of value as '0' and '1', lowest bit first, a blank after every four; the text lives in
// a static buffer that the next call overwrites.
const char* FormatBits(uint32_t value, int n);

// One entry of a prefix-code table: the bits of the code, the mask that selects them from a value, and
// what the code stands for.
struct IMG_CODE {
    uint32_t code;
    uint32_t mask;
    int32_t length;
    int32_t value;
};

// Binary search of a table sorted by code for the entry whose code equals value & entry.mask; the end
// of the table (table + count) when none matches.
const IMG_CODE* FindCode(const IMG_CODE* table, int count, uint32_t value);

// How a raster is laid into a view: the view's clip rectangle, where raster pixel 0, 0 falls in view
// pixels, the zoom (scale.x view pixels for scale.y raster pixels) and the raster's size as shown.
struct IMG_VIEW {
    IMG_RECT clip;
    int32_t originX, originY;
    IMG_SCALE scale;
    int32_t width, height;
};

// Completes each pair for the view: an empty destination takes the clip rectangle, the destination is
// clipped to the clip rectangle and the raster's scaled bounds, and the source follows from it by the
// scale with its ends rounded outwards. Pairs with nothing left are emptied; the number of pairs that
// still copy something.
int CompleteRects(IMG_RECTS* pairs, int count, const IMG_VIEW& view);

// The raster pixel under a view point, or (-1, -1) outside the clip rectangle or the raster.
void MapViewPoint(const IMG_VIEW& view, int32_t x, int32_t y, int32_t* rasterX, int32_t* rasterY);

// A view rectangle clipped to the view and the raster, in the coordinates of the unrotated image whose
// display is turned by degrees (0, 90, 180, 270); the view's width and height are those shown.
IMG_RECT MapClippedRect(const IMG_VIEW& view, const IMG_RECT& rect, int degrees);
