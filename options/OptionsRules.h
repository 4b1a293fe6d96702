#pragma once

// The rules of the options pages, apart from their windows.

#include <string>
#include <utility>
#include <vector>

namespace options {

// The default print scale choices of the General page.
enum DefaultScaleChoice { kFitToPage = 0, kOneToOne = 1, kOtherScale = 2 };

// The choice a stored "Printer"/"Default Scale" shows: exactly 1.0 is one to one, another positive number
// is "Other" with the stored text, anything else (zero, negative, not a number) is "Fit to Page". `other`
// gets the text the other-scale field shows.
DefaultScaleChoice ReadDefaultScale(const std::string& stored, std::string& other);
// The text stored for a choice: "-1.0" for fit, "1.0" for one to one, else the other text as typed.
std::string DefaultScaleSetting(DefaultScaleChoice choice, const std::string& other);

// The other-scale field's filter: the text in lower case without its first letter or punctuation sign
// (digits, the point, plus, minus and blanks pass). Returns false when nothing was removed; `caret` then
// keeps its value, else it is where the removed character stood.
bool FilterScaleText(std::string& text, int& caret);

// The navigation history's length, 0 to 12.
int ClampHistoryPages(int value);

// "Toolbar Visibility" of the Screen page's "Default Configuration", in the order it is written.
const std::vector<std::pair<const char*, const char*>>& DefaultToolbarConfiguration();

// A "YES"/"NO" setting read without regard to case.
bool IsYesText(const std::string& text);

}  // namespace options

namespace options {

// A note flag colour lightened so that the flag stays readable: channels raised to a sum of 576, none below
// 160; a colour that bright already is kept. Windows RGB words (red in the low byte).
unsigned LightenNoteColor(unsigned colour);

// The arrow size that keeps the head at least 5 pixels wide for a head code 0..15.
int ArrowSizeForHead(int size, int head);

// The cloud fluff radius kept within 0.05..1.00.
double ClampFluffRadius(double value);

// The note font sizes offered for a view this many pixels wide (800 without a view): 7 up to width / 44,
// at most 24.
std::vector<int> NoteFontSizes(int deviceWidth);

}  // namespace options

namespace options {

// The grey ramp of the Image page for a skew of position / 10 between a foreground and a background:
// the displayed foreground, the three ramp colours (1011, 1012, 1013) and the status text naming all five.
struct GreyRamp {
    unsigned foreground = 0, light = 0, middle = 0, dark = 0, background = 0;
    std::string StatusText() const;
};
GreyRamp ComputeGreyRamp(int position, unsigned foreground, unsigned background);

}  // namespace options
