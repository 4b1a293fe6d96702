#pragma once

// The texts a measurement is shown in: feet and inches, the segment/total/area readout, the arc readout
// and the label beside one segment. Plain functions over the page's units, so they run without a window.

#include <string>

#include "model/library/Vector3.h"

class CPageNode;
class CEntity;

// What the texts read of a page: its unit names, factors and flags.
struct CPageUnits {
    std::string linear = "Inches", secondaryLinear = "Inches";
    std::string area = "Sq. Inches", secondaryArea = "Sq. Inches";
    bool displaySecondary = false;
    double areaFactor = 1.0, secondaryAreaFactor = 1.0, secondaryLinearFactor = 1.0;
    double scale = 1.0;
    bool usePageScale = false;

    static CPageUnits FromPage(const CPageNode* page);
    bool IsFeetInches() const { return linear == "Feet-Inches"; }
    bool ShowsSecondaryLinear() const { return displaySecondary && secondaryLinear != linear; }
    bool ShowsSecondaryArea() const { return displaySecondary && secondaryArea != area; }
};

// printf into a string with a decimal point whatever the user's locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A length in feet as feet, inches and the nearest 1/denominator of an inch (halves up), e.g. 1'-0 7/8".
std::string FormatFeetInches(double feet, int denominator);

class CMeasurementText {
public:
    // The direction texts follow the survey-notation choice.
    CMeasurementText(CPageUnits units, bool surveyNotation, int precision = 5)
        : m_units(std::move(units)), m_bSurvey(surveyNotation), m_nPrecision(precision) {}

    // Mode 1: the segment alone; mode 0: segment, total and area; any other mode: empty.
    std::string Measurement(const std::string& prefix, double segment, double area, int mode,
                            double total) const;
    std::string Arc(const CVector3& start, const CVector3& end, const CVector3& centre) const;
    std::string SegmentLabel(double length, const CEntity* entity) const;

private:
    std::string Length(double value) const;  // "%lf unit" or the feet-inches text
    std::string SecondaryLength(double value) const;

    CPageUnits m_units;
    bool m_bSurvey;
    int m_nPrecision;
};
