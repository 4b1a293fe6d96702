#pragma once

// Pixel operations between packed DIBs beside the display path: laying a 1-bit picture over a page band,
// filled circles, single pixels and straight copies. Lines count from the top, as in the span fills;
// everything is clipped to the destination, so any offset is safe. Colours follow the span fills: a
// colour word for 24-bit DIBs, a colour-table index for 8-bit ones, a set bit for 1-bit ones.

#include <cstdint>

// Paints the destination pixel in color wherever the 1-bit source has a 0 bit, with the source's top-left
// corner at (x, y) of an 8-bit or 24-bit destination. Returns false when the depths do not fit.
bool iron_mono_dib(const uint8_t* mono, uint8_t* dst, int x, int y, uint32_t color);

// Fills the circle of the given centre and radius (pixels whose centres lie within it).
void FillDibCircle(uint8_t* dib, int cx, int cy, int radius, uint32_t color);

// Sets one pixel.
void SetDibPixel(uint8_t* dib, int x, int y, uint32_t color);

// Copies the source into the destination with its top-left corner at (x, y). Both must have the same
// depth of 1, 8 or 24 bits; returns false otherwise.
bool CopyDibPixels(const uint8_t* src, uint8_t* dst, int x, int y);
