/*
 * Loads display settings, author values and view colours from two places: tw.ini through Ini, and
 * the program's profile through Store and GetProfileInt. Text becomes flags, ranks from 1 to 3 and
 * colour words, with defaults for missing keys. SetupDisplaySettings runs OldTwDocSetup and then
 * fits the result to the display. OldTwViewInit fills the colour set from which GetXorPenColor
 * derives its pen.
 */
#include "imaging/render/DisplaySettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"

namespace {

constexpr DWORD kValueSize = 81;  // values are read with at most 80 characters

std::string Ini(const char* section, const char* key, const char* defaultValue) {
    char buffer[kValueSize] = {};
    CString path = TwIniPath();
    GetPrivateProfileString(section, key, defaultValue, buffer, kValueSize, path.c_str());
    return buffer;
}

std::string Store(const char* key, const char* defaultValue) {
    return GetProfileString("Screen Options", key, defaultValue).c_str();
}

bool Is(const std::string& value, const char* word) {
    return EqualsNoCase(value, word);
}

// C run-time decimal conversion: leading digits, 0 when none.
uint32_t Channel(const char* text) {
    return uint32_t(std::atoi(text)) & 0xFF;
}

uint32_t ColorOrDefault(const std::string& text, uint32_t builtIn) {
    return Is(text, "default") ? builtIn : ColorFromText(text.c_str());
}

}  // namespace

// Looks at the first 20 characters only, the most that ColorFromText copies into its buffer.
void TrimAtSpace(char* buffer) {
    if (!buffer) return;
    for (int i = 0; i < 20 && buffer[i]; ++i)
        if (buffer[i] == ' ') {
            buffer[i] = '\0';
            return;
        }
}

// Reads red, green and blue as decimal numbers with exactly one space between them; after a double
// space green is 0 and the second number becomes blue. Missing channels are 0, and each number
// keeps its low 8 bits, so 300 becomes 44. The text 255 128 0 gives 255 + 128 * 256 = 33023 plus
// PALETTE_MARK.
uint32_t ColorFromText(const char* text) {
    if (!text) return PALETTE_MARK;
    uint32_t red = Channel(text);
    uint32_t green = 0, blue = 0;
    const char* first = std::strchr(text, ' ');
    if (first) {
        char second[21] = {};
        // The buffer starts zeroed and is one longer than the copy, so the text stays terminated.
        std::strncpy(second, first + 1, 20);
        TrimAtSpace(second);
        green = Channel(second);
        const char* next = std::strchr(first + 1, ' ');
        if (next) blue = Channel(next + 1);
    }
    return PALETTE_MARK + blue * 65536 + green * 256 + red;
}

// The fraction runs from the lower to the higher value in each channel, not from a to b, so
// swapping a and b changes nothing. Channels 200 and 100 at 0.25 give 100 + 25 = 125.
uint32_t BlendColors(uint32_t a, uint32_t b, double fraction) {
    uint32_t out = PALETTE_MARK;
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        int low = std::min(ca, cb), diff = std::abs(ca - cb);
        int value = std::clamp(low + int(fraction * diff), 0, 255);
        out |= uint32_t(value) << shift;
    }
    return out;
}

CString TwIniPath() {
    return CPlatformDirs::WindowsFolder() + "tw.ini";
}

// Both structures are reset first, so earlier values in them are lost. Flags tested against Off
// stay on for an unknown word; those tested against On or Yes need that word, in any letter case.
int OldTwDocSetup(DOC_DISPLAY_SETTINGS& s, AUTHOR_RECORD& author) {
    s = DOC_DISPLAY_SETTINGS{};
    s.scaleToGray = Is(Store("Scale to Gray", "YES"), "YES");
    s.zoomScale200 = Is(Store("Zoom Scale 200", "NO"), "YES");
    s.scrollBars = !Is(Ini("Options", "Scroll Bars", "On"), "Off");
    s.invertedColors = Is(Ini("Options", "Invert", "Off"), "On");
    std::string total = Ini("Options", "Total Memory Usage", "One-Half");
    // Rank 1 is the largest share and 3 the smallest; unknown text counts as 2. The next two
    // settings are ranked the same way but compare their digits exactly.
    s.totalMemoryUsage = Is(total, "Three-Fifths") ? 1 : Is(total, "One-Third") ? 3 : 2;
    std::string mb = Ini("Options", "MB Memory Usage", "25");
    s.memoryUsageMb = mb == "60" ? 1 : mb == "10" ? 3 : 2;
    std::string images = Ini("Options", "Images in Memory", "20");
    s.imagesInMemory = images == "50" ? 1 : images == "5" ? 3 : 2;
    s.currentImageOnly = Is(Ini("Options", "Current Image Only", "No"), "Yes");
    s.crossHairs = Is(Ini("Options", "Cross Hairs", "Off"), "On");
    s.zoomOnCenter = Is(Store("Zoom on Center", "NO"), "YES");
    s.chooseMap = !Is(Ini("Options", "Choose Map", "On"), "Off");
    s.zoomOnPoint = !Is(Ini("Options", "Zoom On Point", "On"), "Off");
    s.showTransparentHotspots = Is(Ini("Author Options", "Show Transparent Hotspots", "Off"), "On");
    s.degMinSec = Is(Ini("Options", "Deg, Min, Sec", "Off"), "On");
    const DOC_DISPLAY_SETTINGS builtIn;
    for (int i = 0; i < 6; ++i) {
        // The keys count from 1, the array from 0.
        std::string key = "Hot Spot Custom " + std::to_string(i + 1);
        s.hotspotCustom[i] = ColorOrDefault(Ini("Colors", key.c_str(), "default"), builtIn.hotspotCustom[i]);
    }
    author = AUTHOR_RECORD{};
    // A missing key leaves -1, while text that is not a number becomes 0.
    author.lastRoundDia = std::atoi(Ini("Author", "Last Round Dia", "-1").c_str());
    author.lastRectXSize = std::atoi(Ini("Author", "Last Rect XSize", "-1").c_str());
    author.lastRectYSize = std::atoi(Ini("Author", "Last Rect YSize", "-1").c_str());
    author.repeatLastJump = Is(Ini("Author", "Repeat Last Jump", "No"), "YES") ? 1 : 0;
    return 1;
}

int SetupDisplaySettings(DOC_DISPLAY_SETTINGS& settings, AUTHOR_RECORD& author, int displayBitsPerPixel) {
    OldTwDocSetup(settings, author);
    // This has to follow OldTwDocSetup, which overwrites the whole structure.
    if (displayBitsPerPixel < 8) settings.scaleToGray = false;
    return 0;
}

int OldTwViewInit(VIEW_COLOR_SET& c) {
    const VIEW_COLOR_SET builtIn;
    // The first two fall back to the "TW Configuration" defaults before the built-in colours.
    auto withFallback = [](const char* key, const char* fallbackKey, uint32_t color) {
        std::string value = Ini("Colors", key, "default");
        if (Is(value, "default")) value = Ini("TW Configuration", fallbackKey, "default");
        return ColorOrDefault(value, color);
    };
    c.normalForeground =
        withFallback("Normal Foreground", "Default Forground Color", builtIn.normalForeground);
    c.normalBackground =
        withFallback("Normal Background", "Default Background Color", builtIn.normalBackground);
    c.normalHotSpot = ColorOrDefault(Ini("Colors", "Normal Hot Spot", "default"), builtIn.normalHotSpot);
    c.normalZoomBox = ColorOrDefault(Ini("Colors", "Normal Zoom Box", "default"), builtIn.normalZoomBox);
    c.invertedForeground =
        ColorOrDefault(Ini("Colors", "Inverted Foreground", "default"), builtIn.invertedForeground);
    c.invertedBackground =
        ColorOrDefault(Ini("Colors", "Inverted Background", "default"), builtIn.invertedBackground);
    c.invertedHotSpot =
        ColorOrDefault(Ini("Colors", "Inverted Hot Spot", "default"), builtIn.invertedHotSpot);
    c.invertedZoomBox =
        ColorOrDefault(Ini("Colors", "Inverted Zoom Box", "default"), builtIn.invertedZoomBox);
    return 0;
}

// XORing this pen onto the background gives the zoom box colour, and XORing it again restores the
// background. A box of 0x0000FF on 0xFFFFFF gives 0xFFFF00 before PALETTE_MARK is set.
uint32_t GetXorPenColor(const VIEW_COLOR_SET& c, bool inverted) {
    uint32_t zoom = inverted ? c.invertedZoomBox : c.normalZoomBox;
    uint32_t back = inverted ? c.invertedBackground : c.normalBackground;
    return ((zoom ^ back) & 0xFFFFFF) | PALETTE_MARK;
}

// The stored number is returned as it is, without the PALETTE_MARK that ColorFromText adds.
uint32_t GetDefaultForegroundColor() {
    return uint32_t(GetProfileInt("General Options", "Foreground Color", 0));
}

uint32_t GetDefaultBackgroundColor() {
    return uint32_t(GetProfileInt("General Options", "Background Color", 0xffffff));
}

// The setting is in tenths, so the default 12 means 1.2; negative settings become 0.
double GetScaleToGraySkew() {
    return std::max(0.0, GetProfileInt("Screen Options", "Skew for Scale to Gray", 12) * 0.1);
}
