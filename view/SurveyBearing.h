#pragma once

// Directions of lines: azimuths (degrees clockwise from north) and survey bearings (N 45°30'15" E), as
// text and back from what the user types.

#include <string>

#include "model/library/Vector3.h"

class CSurveyBearing {
public:
    explicit CSurveyBearing(bool surveyNotation) : m_bSurvey(surveyNotation) {}

    // A drawing angle (degrees counter-clockwise from east) as an azimuth in (0, 360].
    static void ConvertSurveyAngle(double& angle);
    // Rounded to whole seconds first, so no part ever reads 60.
    static std::string FormatDegreesMinutesSeconds(double degrees, bool spaced);
    std::string FormatBearing(const CVector3& from, const CVector3& to, const std::string& prefix,
                              bool spaced, bool azimuthOnly) const;
    // On success `angle` is the drawing angle of the bearing.
    static bool ParseBearing(const std::string& text, double& degrees, double& minutes, double& seconds,
                             double& angle);
    // Reads "12d30m15s"-style parts (markers d/D/°, m/M/', s/S/"); consumes the text.
    static bool SplitDegreesMinutesSeconds(std::string& text, double* degrees, double* minutes,
                                           double* seconds);

private:
    bool m_bSurvey;
};
