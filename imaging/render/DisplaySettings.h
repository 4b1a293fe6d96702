#pragma once

// Display engine settings and colours: the document's display options from the settings store and the
// predecessor's "tw.ini", the view's colour set, and the colour words every drawing routine uses.
//
// A colour word is a 32-bit Windows colour value, red in the low byte; a top byte 0x02 marks a
// palette-relative colour (drawn in the nearest palette colour on palette displays). The pixel routines use
// only the three low bytes.

#include <cstdint>
#include <string>

#include "platform/base/String.h"

constexpr uint32_t PALETTE_MARK = 0x02000000;
constexpr uint32_t PALETTE_BLACK = 0x2000000;
constexpr uint32_t PALETTE_WHITE = 0x2ffffff;
constexpr uint32_t PALETTE_GREY = 0x2808080;
constexpr uint32_t PALETTE_LIGHT_GREY = 0x2c0c0c0;
constexpr uint32_t PALETTE_DARK_BLUE = 0x2800000;
constexpr uint32_t PLAIN_WHITE = 0xffffff;

// Colour text: "red green blue" as decimal numbers separated by single spaces, each taken modulo 256;
// numbers that are missing count as 0.
uint32_t ColorFromText(const char* text);
// Ends a text buffer of at most 20 characters at its first space.
void TrimAtSpace(char* buffer);
// Per channel the smaller value plus trunc(fraction x the difference), with the palette mark.
uint32_t BlendColors(uint32_t a, uint32_t b, double fraction);

// The path of "tw.ini": the settings folder (the system's Windows directory) followed by the name.
CString TwIniPath();

// The document's display settings (fields of the document that the page view and the tools read).
struct DOC_DISPLAY_SETTINGS {
    bool scaleToGray = true;
    bool zoomScale200 = false;
    bool scrollBars = true;
    bool invertedColors = false;
    int totalMemoryUsage = 2;  // 1 three-fifths, 2 one-half, 3 one-third
    int memoryUsageMb = 2;     // 1 "60", 2 "25", 3 "10"
    int imagesInMemory = 2;    // 1 "50", 2 "20", 3 "5"
    bool currentImageOnly = false;
    bool crossHairs = false;
    bool zoomOnCenter = false;
    bool chooseMap = true;
    bool zoomOnPoint = true;
    bool showTransparentHotspots = false;
    bool degMinSec = false;
    uint32_t hotspotCustom[6] = {0x200ff00, 0x2ff8080, 0x20000ff, 0x200ffff, 0x2ffff00, 0x2ff00ff};
};

// The authoring record: the last hotspot sizes and the repeat flag for the authoring tools; the rest is
// cleared for them, except the tools' word that starts at 438.
struct AUTHOR_RECORD {
    int32_t lastRoundDia = -1;
    int32_t lastRectXSize = -1;
    int32_t lastRectYSize = -1;
    int32_t reserved = 0;
    int32_t marks[2] = {-1, -1};
    int32_t repeatLastJump = 0;
    int32_t toolWord = 438;
    int32_t rest[8] = {};
};

// Reads the document display settings and the authoring values in their order; returns 1.
int OldTwDocSetup(DOC_DISPLAY_SETTINGS& settings, AUTHOR_RECORD& author);
// OldTwDocSetup, then scale to gray off on displays of fewer than 8 bits per pixel; returns 0.
int SetupDisplaySettings(DOC_DISPLAY_SETTINGS& settings, AUTHOR_RECORD& author, int displayBitsPerPixel);

// The page view's colours, normal and inverted.
struct VIEW_COLOR_SET {
    uint32_t normalForeground = PALETTE_DARK_BLUE;
    uint32_t normalBackground = PALETTE_LIGHT_GREY;
    uint32_t normalHotSpot = 0x2ffff00;
    uint32_t normalZoomBox = 0x2ff00ff;
    uint32_t invertedForeground = PALETTE_WHITE;
    uint32_t invertedBackground = PALETTE_DARK_BLUE;
    uint32_t invertedHotSpot = 0x2ff0000;
    uint32_t invertedZoomBox = 0x200ff00;
};

// Reads the view colour set from the "Colors" section of "tw.ini"; returns 0.
int OldTwViewInit(VIEW_COLOR_SET& colors);
// The XOR drawing colour on displays without a palette: zoom box XOR background of the chosen set.
uint32_t GetXorPenColor(const VIEW_COLOR_SET& colors, bool inverted);

// "General Options" foreground and background of pages (black and plain white by default).
uint32_t GetDefaultForegroundColor();
uint32_t GetDefaultBackgroundColor();
// "Screen Options" / "Skew for Scale to Gray" divided by 10, not below 0 (1.2 by default).
double GetScaleToGraySkew();
