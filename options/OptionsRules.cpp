/*
 * Turns stored settings, typed text and colours into the values that option pages show or save,
 * without touching a window or the profile. The functions keep no state between calls apart from
 * one constant table. DefaultScaleSetting writes the text that ReadDefaultScale later interprets,
 * and ComputeGreyRamp fills a GreyRamp whose StatusText lists the result. Colour words hold red in
 * the low byte.
 */
#include "options/OptionsRules.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace options {

namespace {
// The usual text-to-number conversion, in the C locale whatever the user's: leading blanks, then as many
// characters as form a number; 0 when none do.
double LeadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    return end == begin ? 0.0 : v;
}
}  // namespace

// For example "1.50" gives kOtherScale with "1.50" kept as typed, while "-1.0", "" and "abc" give
// kFitToPage. The two arguments must be different strings, because `other` is emptied before
// `stored` is copied.
DefaultScaleChoice ReadDefaultScale(const std::string& stored, std::string& other) {
    const double value = LeadingNumber(stored);
    other.clear();
    if (value == 1.0) return kOneToOne;
    if (value > 0.0) {
        other = stored;
        return kOtherScale;
    }
    return kFitToPage;
}

std::string DefaultScaleSetting(DefaultScaleChoice choice, const std::string& other) {
    switch (choice) {
        case kFitToPage:
            return "-1.0";
        case kOneToOne:
            return "1.0";
        default:
            return other;
    }
}

// One call removes one character, so pasted text needs repeated calls until false comes back:
// "1ab" becomes "1b", then "1", with the caret at 1 both times.
bool FilterScaleText(std::string& text, int& caret) {
    static const char kRefused[] = "abcdefghijklmnopqrstuvwxyz!@#$%^&*()_={}[]:;'<>,?/|~`\"\\";
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find_first_of(kRefused);
    if (at == std::string::npos) return false;
    lower.erase(at, 1);
    text = lower;
    caret = static_cast<int>(at);
    return true;
}

int ClampHistoryPages(int value) {
    return std::clamp(value, 0, 12);
}

const std::vector<std::pair<const char*, const char*>>& DefaultToolbarConfiguration() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"PageBar", "YES"}, {"InfoBar", "NO"},       {"ScaleBar", "YES"},   {"File", "YES"},
        {"Edit", "NO"},     {"View", "YES"},         {"Zoom", "YES"},       {"Measure", "NO"},
        {"Modify", "YES"},  {"Hotspot", "YES"},      {"Annotation", "YES"}, {"MarkUp", "YES"},
        {"PrintBar", "NO"}, {"Authentication", "NO"}};
    return keys;
}

bool IsYesText(const std::string& text) {
    // The length test comes first and keeps the three index reads in range; it also makes "YES "
    // with a trailing blank count as no.
    return text.size() == 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'Y' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'E' &&
           std::toupper(static_cast<unsigned char>(text[2])) == 'S';
}

}  // namespace options

namespace options {

unsigned LightenNoteColor(unsigned colour) {
    double c[3] = {double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF)};
    double sum = c[0] + c[1] + c[2];
    if (sum >= 576) return colour & 0xFFFFFF;
    // Black has no sum to divide by; any factor leaves its channels at 0, and the floor of 160
    // then lifts them.
    const double s = sum > 0 ? 576.0 / sum : 576.0;
    for (double& v : c) v = std::max(160.0, std::min(255.0, v * s));
    sum = c[0] + c[1] + c[2];
    // Capping at 255 or starting from black can leave the sum short, hence a second scaling. Black
    // goes from 160 to 192 per channel, giving 0xC0C0C0; pure red ends as 255, 160, 160.
    if (sum < 576)
        for (double& v : c) v = std::min(255.0, v * 576.0 / sum);
    return unsigned(c[0]) | (unsigned(c[1]) << 8) | (unsigned(c[2]) << 16);
}

int ArrowSizeForHead(int size, int head) {
    head = std::clamp(head, 0, 15);
    // Size 8 with head 3 gives 8 * 4 / 8 = 4, too small, so the size becomes 40 / 4 = 10. With
    // head 15 the quotient is only 2, which the floor of 4 below raises.
    if (static_cast<int>(size * (head + 1) / 8.0) < 5) size = 40 / (head + 1);
    return std::max(size, 4);
}

double ClampFluffRadius(double value) {
    if (value <= 0.05) return 0.05;
    if (value >= 1.0) return 1.0;
    return value;
}

std::vector<int> NoteFontSizes(int deviceWidth) {
    // A width of 800 gives 18, so sizes 7 to 18; a width under 308 gives less than 7 and an empty
    // list.
    const int largest = std::min(24, (deviceWidth > 0 ? deviceWidth : 800) / 44);
    std::vector<int> sizes;
    for (int s = 7; s <= largest; ++s) sizes.push_back(s);
    return sizes;
}

}  // namespace options

#include <cstdio>

#include "imaging/render/DisplaySettings.h"

namespace options {

GreyRamp ComputeGreyRamp(int position, unsigned foreground, unsigned background) {
    const double k = position / 10.0;
    GreyRamp r;
    r.background = background & 0xFFFFFF;
    // From position 10 upwards the foreground is shown in full; below that it is mixed with the
    // background. Black on white at position 5 gives 127 per channel.
    if (k >= 1.0) {
        r.foreground = foreground & 0xFFFFFF;
    } else {
        unsigned out = 0;
        for (int shift : {0, 8, 16}) {
            const double f = (foreground >> shift) & 0xFF, b = (background >> shift) & 0xFF;
            const int v = std::clamp(static_cast<int>(k * f + (1 - k) * b), 0, 255);
            out |= unsigned(v) << shift;
        }
        r.foreground = out;
    }
    // The weight runs from 1 at position 0 to 0 at position 50. The middle colour must be ready
    // before the light and dark steps, which are both blended from it.
    r.middle = BlendColors(r.background, r.foreground, 1 - k / 5) & 0xFFFFFF;
    r.light = BlendColors(r.background, r.middle, 0.5) & 0xFFFFFF;
    r.dark = BlendColors(r.middle, r.foreground, 0.5) & 0xFFFFFF;
    return r;
}

std::string GreyRamp::StatusText() const {
    std::string out;
    for (unsigned c : {foreground, dark, middle, light, background}) {
        char part[40];
        std::snprintf(part, sizeof part, "%s(%u,%u,%u)", out.empty() ? "" : "  ", c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
        out += part;
    }
    return out;
}

}  // namespace options
