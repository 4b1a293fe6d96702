/*
 * Turns the line between two points into an azimuth or a quadrant bearing, and turns a typed
 * bearing back into a drawing angle. FormatBearing takes the angle from atan2 and picks the
 * notation; ParseBearing undoes the same quadrant arithmetic, so the two must change together.
 * Before parsing, both degree signs become the letter D and the text becomes capitals. Numbers are
 * read independently of the user's locale.
 */
#include "view/SurveyBearing.h"

#include <locale.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "view/MeasurementText.h"

namespace {

constexpr double kPi = 3.1415926535898;
constexpr const char* kDegree = "\xC2\xB0";  // shown in UTF-8

// A number at the start of the text in the C locale ("%lf"); 0 when none.
double ReadNumber(const std::string& text) {
    // The locale object is made once and kept. uselocale affects the calling thread alone, and the
    // previous locale is restored before returning. Under a decimal-comma locale "1.5" would
    // otherwise be read as 1.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const locale_t old = uselocale(cLocale);
    const double v = std::strtod(text.c_str(), nullptr);
    uselocale(old);
    return v;
}

// Texts come in UTF-8 or, from older files and settings, with the single-byte degree sign.
std::string NormaliseDegreeSign(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The two-byte sign is tested first: its second byte is 0xB0 itself, and testing that
        // alone would leave a stray 0xC2 in the text.
        if (text.compare(i, 2, kDegree) == 0) {
            out += 'D';
            ++i;
        } else if (static_cast<unsigned char>(text[i]) == 0xB0) {
            out += 'D';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void CSurveyBearing::ConvertSurveyAngle(double& x) {
    // East, 0, becomes 270 and then 90; west, 180, becomes 90 and then 270. Angles just below 90
    // are treated as north, so 89.997 gives 360 and not 0.003, which two decimals would print as
    // 0.00.
    if (x > 89.995) {
        x -= 90;
        if (x < 0) x = 0;
    } else {
        x += 270;
    }
    x = 360 - x;
}

std::string CSurveyBearing::FormatDegreesMinutesSeconds(double x, bool spaced) {
    // Whole seconds first, then carried up, so a part never shows 60.
    long long total = std::llround(x * 3600.0);
    if (total < 0) total = 0;
    const long long d = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (spaced) return FormatC(" %lld%s %lld' %lld\" ", d, kDegree, m, s);
    return FormatC("%lld%s%lld'%lld\"", d, kDegree, m, s);
}

std::string CSurveyBearing::FormatBearing(const CVector3& from, const CVector3& to, const std::string& prefix,
                                          bool spaced, bool azimuthOnly) const {
    // atan2 answers from -180 to 180, and the quadrant tests below need 0 to 360. Two equal points
    // give 0, which reads as due east.
    double a = std::atan2(to.y - from.y, to.x - from.x) * 180 / kPi;
    if (a < 0) a += 360;
    if (!m_bSurvey || azimuthOnly) {
        ConvertSurveyAngle(a);
        return FormatC("%s%0.2f", prefix.c_str(), a);
    }
    // The bearing is measured from the nearer end of the north-south line: 60 gives N30E, 150
    // gives N60W, 200 gives S70W and 300 gives S30E. The limits belong to the earlier case, so
    // exactly 90 reads N0E.
    if (a <= 90) return prefix + "N" + FormatDegreesMinutesSeconds(90 - a, spaced) + "E";
    if (a <= 180) return prefix + "N" + FormatDegreesMinutesSeconds(a - 90, spaced) + "W";
    if (a <= 270) return prefix + "S" + FormatDegreesMinutesSeconds(270 - a, spaced) + "W";
    return prefix + "S" + FormatDegreesMinutesSeconds(a - 270, spaced) + "E";
}

bool CSurveyBearing::SplitDegreesMinutesSeconds(std::string& text, double* d, double* m, double* s) {
    *d = *m = *s = 0;
    const char* markers[3] = {"dD\xB0", "mM'", "sS\""};
    double* values[3] = {d, m, s};
    // The markers are looked for in the order degrees, minutes, seconds, and each hit removes the
    // text up to it: "12d30m15s" leaves "30m15s", then "15s". A missing marker leaves its value at
    // 0 and the text untouched.
    for (int i = 0; i < 3; ++i) {
        const size_t at = text.find_first_of(markers[i]);
        if (at == std::string::npos) continue;
        if (at > 0) *values[i] = ReadNumber(text.substr(0, at));
        text.erase(0, at + 1);
    }
    return true;
}

bool CSurveyBearing::ParseBearing(const std::string& input, double& degrees, double& minutes, double& seconds,
                                  double& angle) {
    std::string text = NormaliseDegreeSign(input);
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto value = [&] { return degrees + minutes * 0.016666666666666666 + seconds * 0.0002777777777777778; };
    if (text.size() > 1) {
        const size_t start = text.find_first_not_of(' ');
        text.erase(0, start == std::string::npos ? text.size() : start);
        // First form: both letters in front, then up to three numbers parted by blanks. "NE 45 30"
        // gives 45.5 degrees and an angle of 44.5. The first piece is dropped whole, so a blank
        // must follow the letters.
        if (text.size() > 1 && (text[0] == 'N' || text[0] == 'S') && (text[1] == 'E' || text[1] == 'W')) {
            degrees = minutes = seconds = 0;
            std::istringstream pieces(text);
            std::string piece;
            pieces >> piece;  // the letters
            double* into[3] = {&degrees, &minutes, &seconds};
            for (int i = 0; i < 3 && pieces >> piece; ++i) *into[i] = ReadNumber(piece);
            const double v = value();
            if (text[0] == 'N')
                angle = text[1] == 'E' ? 90 - v : 90 + v;
            else
                angle = text[1] == 'E' ? 270 + v : 270 - v;
            return true;
        }
    }
    std::string compact;
    for (char c : text)
        if (c != ' ') compact += c;
    // The refusals from here on come before the outputs are written, so on false the caller's
    // values are unchanged.
    if (compact.empty()) return false;
    const char first = compact.front(), last = compact.back();
    if (first != 'N' && first != 'S') return false;
    if (compact.size() == 1) {
        degrees = minutes = seconds = 0;
        // A single letter means due north or due south.
        angle = first == 'N' ? 90 : 270;
        return true;
    }
    if (last != 'E' && last != 'W') return false;
    std::string middle = compact.substr(1, compact.size() - 2);
    SplitDegreesMinutesSeconds(middle, &degrees, &minutes, &seconds);
    const double v = value();
    if (first == 'N')
        angle = last == 'E' ? 90 - v : 90 + v;
    else
        angle = last == 'E' ? 270 + v : 270 - v;
    return true;
}
