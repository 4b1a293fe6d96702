#pragma once

// The colour words of hotspots: RGB in bits 0-23, bit 31 the button look, bit 30 transparent, bit 29 "use
// the default hotspot colour" (the drawing then follows a later change of that colour).

constexpr int kHotspotButton = int(0x80000000u);
constexpr int kHotspotTransparent = 0x40000000;
constexpr int kHotspotDefaultColour = 0x20000000;

// "Hotspot Options"/"Color 7": the default hotspot colour.
int GetDefaultHotspotColor();
void SetDefaultHotspotColor(int colour);

// The colour word of a colour choice (0 transparent grey, 1 grey button, 2-7 the user's colours 1 to 6,
// any other the default colour with bit 29 set).
int HotspotColorWord(int choice);

// The colour word that new hotspots take: the choice of "Hotspot Options"/"Hotspot Color".
int NewHotspotColorWord();
