/*
 * Supplies the rules for line looks, arrow sizes, pastel colours, layer names and typed numbers as
 * free functions without shared state. The line functions edit a CLineLook in place and keep width
 * and style compatible; the others return a corrected value. Callers store the results themselves.
 */
#include "markup/LayerRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

bool IsDashedStyle(int style) {
    return style >= 1 && style <= 4;
}

bool IsCloudStyle(int style) {
    return style >= 5 && style <= 7;
}

// Dashed styles exist at width 0 only, so a nonzero width resets them to 0. Cloud styles accept a
// width.
void OnLineWidthChanged(CLineLook& look) {
    if (look.width != 0 && !IsCloudStyle(look.style)) look.style = 0;
}

void SpinLineWidth(CLineLook& look, int delta) {
    look.width = std::clamp(look.width + delta, 0, 2000);
    OnLineWidthChanged(look);
}

void SpinLineStyle(CLineLook& look, int delta, bool cloudTool) {
    int s = look.style + delta;
    if (cloudTool) {
        // Passing an end jumps to the other end, whatever the step size. With a cloud tool 7 goes
        // to 5, and a style below 5 lands on 7.
        if (s > 7) s = 5;
        if (s < 5) s = 7;
    } else {
        if (s > 7) s = 0;
        if (s < 0) s = 7;
    }
    look.style = s;
    if (IsDashedStyle(s)) look.width = 0;
}

void OnLineSwitched(CLineLook& look) {
    if (!look.lineOn && !look.fillOn) look.fillOn = true;
}

void OnFillSwitched(CLineLook& look) {
    if (!look.fillOn && !look.lineOn) look.lineOn = true;
}

int ApplyMinimumHead(int size, int head) {
    head = std::clamp(head, 0, 15);
    // 40 / (head + 1) undoes the factor of one eighth: size 5 with head 3 scales to 2, so it
    // becomes 10. Clamping head first rules out a zero divisor.
    if (static_cast<int>(size * (head + 1) * 0.125) < 5) size = 40 / (head + 1);
    return std::clamp(size, 4, 4095);
}

int ClampArrowLineWidth(int width) {
    return std::clamp(width, 0, 4095);
}

// A channel sum of 576 or more stays unchanged. Black is first raised to 160 per channel, sum 480,
// then scaled by 1.2 to 192 each.
unsigned LightenPastelColor(unsigned color) {
    int c[3] = {int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF)};
    // Each channel times 576 / sum, truncated: the factor first, as the rule states it.
    auto scale = [](int& v, double f, int low) { v = std::clamp(int(std::trunc(v * f)), low, 255); };
    int sum = c[0] + c[1] + c[2];
    if (sum < 576) {
        const double f = sum > 0 ? 576.0 / sum : 0.0;
        for (int& v : c) scale(v, f, 160);
        sum = c[0] + c[1] + c[2];
        if (sum < 576) {
            const double f2 = 576.0 / sum;
            for (int& v : c) scale(v, f2, 0);
        }
    }
    return unsigned(c[0]) | unsigned(c[1]) << 8 | unsigned(c[2]) << 16;
}

std::string NewLayerName(const std::string& prefix, int markupLayerCount) {
    return (prefix.empty() ? std::string() : prefix + "-") + "Layer " + std::to_string(markupLayerCount + 1);
}

std::string EditableLayerName(const std::string& name, const std::string& prefix) {
    if (prefix.empty()) return name;
    const std::string joined = prefix + "-";
    std::string s = name;
    // Removes repeats too: with prefix "A", "A-A-Roof" becomes "Roof".
    for (size_t at = s.find(joined); at != std::string::npos; at = s.find(joined, at))
        s.erase(at, joined.size());
    return s;
}

std::string RenamedLayerName(const std::string& entered, const std::string& prefix) {
    // No prefix chosen: the name is the text alone, without a stray "-".
    return prefix.empty() ? entered : prefix + "-" + entered;
}

std::string AppliedLayerName(const std::string& entered, const std::string& prefix) {
    if (prefix.empty()) return entered;
    const std::string joined = prefix + "-";
    std::string s = entered;
    // Dropping one leading prefix stops "A-Roof" from becoming "A-A-Roof".
    if (s.rfind(joined, 0) == 0) s.erase(0, joined.size());
    return joined + s;
}

CLayerWindow LayerSheetWindow(int userLayers, int requested) {
    if (userLayers < 100) return {0, std::max(0, userLayers)};
    int first = std::clamp(requested, 0, userLayers - 1);
    // The last window stays full: 150 layers with 100 requested start at 51.
    if (userLayers - first < 99) first = userLayers - 99;
    return {first, 99};
}

int ParseTypedWidth(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // The lower limit leaves out the smallest int, whose absolute value would overflow in callers
    // that negate it.
    if (errno == ERANGE || v > 2147483647L || v < -2147483647L) return 0;
    return static_cast<int>(v);
}

int SettingThickness(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    if (in.fail() || !std::isfinite(v)) return 0;
    // Limits the value before the cast, which is undefined beyond int; "-2.7" gives 2.
    v = std::min(std::abs(v), 2147483647.0);
    return static_cast<int>(v);
}
