#pragma once

// The rules that the layer attributes page, the markup attribute dialogs and the markup toolbars keep while
// the user edits: line width against line style, line against fill, the arrow head's minimum size, the note
// colour's lightening, layer names with the user's prefix and the window of tabs over many layers.

#include <string>

// Line styles 1-4 are dashed pens, which only come thin; 5-7 are clouds.
bool IsDashedStyle(int style);
bool IsCloudStyle(int style);

// The line width and style, and whether line and fill are drawn.
struct CLineLook {
    int width = 0;
    int style = 0;
    bool lineOn = true;
    bool fillOn = false;
};

// A width typed or spun: a dashed style turns solid once the width is above 0. The spin keeps the width
// within 0..2000.
void OnLineWidthChanged(CLineLook& look);
void SpinLineWidth(CLineLook& look, int delta);
// A style spun by delta: wraps within 0..7, or among the clouds 5..7 while the cloud tool is current; a
// dashed style takes width 0.
void SpinLineStyle(CLineLook& look, int delta, bool cloudTool);
// One of line and fill stays on: switching off the last one switches on the other.
void OnLineSwitched(CLineLook& look);
void OnFillSwitched(CLineLook& look);

// The arrow head: when (int)(size * (head + 1) * 0.125) < 5 the size becomes 40 / (head + 1); sizes stay
// within 4..4095.
int ApplyMinimumHead(int size, int head);
int ClampArrowLineWidth(int width);  // 0..4095

// A note colour lightened to a pastel (RGB in a colour word, red in the low byte).
unsigned LightenPastelColor(unsigned color);

// Layer names. The prefix is the user's (empty when none is chosen); the program joins it with "-".
std::string NewLayerName(const std::string& prefix, int markupLayerCount);
// The name as the label editor offers it: without the prefix.
std::string EditableLayerName(const std::string& name, const std::string& prefix);
// The name a label edit stores: the prefix in front when there is one.
std::string RenamedLayerName(const std::string& entered, const std::string& prefix);
// The name the attributes page stores: a typed prefix is not doubled.
std::string AppliedLayerName(const std::string& entered, const std::string& prefix);

// The tabs of the attribute sheet: all user layers up to 99; beyond, 99 consecutive ones starting at the
// requested one, or the last 99.
struct CLayerWindow {
    int first = 0;
    int count = 0;
};
CLayerWindow LayerSheetWindow(int userLayers, int requested);

// The toolbars' numbers: a typed width is its leading decimal integer (0 when none); a thickness setting
// holds a number whose absolute value, truncated, is shown.
int ParseTypedWidth(const std::string& text);
int SettingThickness(const std::string& text);
