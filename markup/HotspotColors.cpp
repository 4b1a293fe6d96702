/*
 * Turns colour choices into colour words, reading the "Hotspot Options" settings afresh on each
 * call.
 */
#include "markup/HotspotColors.h"

#include "platform/base/Profile.h"
#include "platform/base/String.h"

int GetDefaultHotspotColor() {
    return GetProfileInt("Hotspot Options", "Color 7", 0xFFFF00);
}

void SetDefaultHotspotColor(int colour) {
    WriteProfileInt("Hotspot Options", "Color 7", colour);
}

int HotspotColorWord(int choice) {
    if (choice == 0) return 0x40DFDFDF;
    if (choice == 1) return int(0x80BFBFBFu);
    const int standard = GetDefaultHotspotColor();
    // Choice 2 reads "Color 1", choice 7 "Color 6"; an unset one takes the default colour, without
    // bit 29.
    if (choice >= 2 && choice <= 7)
        return GetProfileInt("Hotspot Options", StringPrintf("Color %d", choice - 1).c_str(), standard);
    return standard | kHotspotDefaultColour;
}

int NewHotspotColorWord() {
    return HotspotColorWord(GetProfileInt("Hotspot Options", "Hotspot Color", 8));
}
