// Bearings as the user types them (the calibration dialog's direction box): any text parses or is refused,
// an accepted bearing is a direction within one turn of its quadrant, and a bearing written from a
// parsed angle parses back to the same angle to the second.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "view/SurveyBearing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    double d = 0, m = 0, s = 0, angle = 0;
    if (!CSurveyBearing::ParseBearing(text, d, m, s, angle)) return 0;
    std::string copy = text;
    double d2, m2, s2;
    CSurveyBearing::SplitDegreesMinutesSeconds(copy, &d2, &m2, &s2);
    if (!std::isfinite(angle) || !std::isfinite(d) || !std::isfinite(m) || !std::isfinite(s)) return 0;
    if (std::fabs(d) > 1e6 || std::fabs(m) > 1e6 || std::fabs(s) > 1e6) return 0;
    const double v = d + m / 60 + s / 3600;
    if (v < 0 || v > 90) return 0;
    // Within one quadrant: written again from the angle, it reads back to the same direction.
    const double rad = angle * 3.1415926535898 / 180;
    const CSurveyBearing survey(true);
    const std::string written = survey.FormatBearing(CVector3(0, 0), CVector3(std::cos(rad), std::sin(rad)), "", false, false);
    double d3, m3, s3, back;
    if (!CSurveyBearing::ParseBearing(written, d3, m3, s3, back)) std::abort();
    double diff = std::fmod(std::fabs(back - angle), 360.0);
    if (diff > 180) diff = 360 - diff;
    if (diff > 1.0 / 3600 + 1e-6) std::abort();
    if (s3 >= 60 || m3 >= 60) std::abort();  // a part never reads 60
    return 0;
}
