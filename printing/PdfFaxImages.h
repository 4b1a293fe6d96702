#pragma once

// Qt's PDF painter knows no CCITT images: the PDF device draws a small stand-in picture of a size no page
// uses in place of each stored strip and, once the file is written, puts the strip's own bytes into the
// stand-in's image object. The placement, turn and clip Qt wrote for the stand-in stay as they are, since
// every PDF image fills the unit square of its placement.

#include <map>
#include <string>

#include "printing/PrintDevice.h"

struct CFaxStripRef {
    const CStoredFaxImage* image = nullptr;
    int strip = 0;
};

// The stand-ins' width; their heights tell them apart.
constexpr int kFaxMarkerWidth = 2;

// Rewrites a PDF that Qt wrote: every image object of the stand-in width whose height is a key of the map
// becomes that strip, stored with CCITTFaxDecode, and the cross-reference table is written anew. False
// with the reason when the file is not laid out as expected (then nothing is changed).
bool ReplaceFaxMarkers(std::string& pdf, const std::map<int, CFaxStripRef>& markers, std::string& error);
