/*
 * Fills the profile section for units of measure with eight linear and eight area units, each
 * stored as a name and a factor under a numbered key.
 */
#pragma once

// The unit tables and presets a fresh installation writes, as a settings fixture for the measuring tests.

#include "platform/base/Profile.h"

namespace measure_test {

inline void WriteDefaultUnitTables() {
    const char* s = "Units of Measure Options";
    const char* linear[] = {"Inches,0.0254",   "Feet-Inches,0.3048", "Feet,0.3048",       "Yards,0.914400",
                            "Meters,1.000000", "Centimeters,0.01",   "Millimeters,0.001", "Miles,1609.344"};
    // An area factor is the side in metres of a square of that size, not its area: a square yard
    // has 0.9144, and 63.6149 squared gives an acre's 4046.86 square metres.
    const char* area[] = {"Sq. Inches,0.0254",     "Acres,63.6149072340753", "Sq. Feet,0.304800",
                          "Sq. Yards,0.9144",      "Sq. Meters,1.000000",    "Sq. Centimeters,0.01",
                          "Sq. Millimeters,0.001", "Sq. Miles,1609.344"};
    WriteProfileInt(s, "Number of Linear Units", 8);
    WriteProfileInt(s, "Number of Area Units", 8);
    char key[32];
    for (int i = 0; i < 8; ++i) {
        // Keys count from 1, so index 0 goes to LinearUnits1.
        std::snprintf(key, sizeof key, "LinearUnits%d", i + 1);
        WriteProfileString(s, key, linear[i]);
        std::snprintf(key, sizeof key, "AreaUnits%d", i + 1);
        WriteProfileString(s, key, area[i]);
    }
}

}  // namespace measure_test
