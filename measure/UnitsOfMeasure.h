#pragma once

// The units of measure and scale presets kept in the settings, and the rules that change a page's scale
// and linear unit. Entity coordinates are stored in the page's primary linear unit, so every change of
// either multiplies the page's markup to keep it on the image.

#include <string>
#include <vector>

class CPageNode;

namespace measure {

constexpr const char* kUnitsSection = "Units of Measure Options";
constexpr const char* kScaleSection = "Scale Factors";
constexpr double kMetresPerInch = 0.0254;

// printf with a decimal point whatever the user's locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number in the C locale with blanks around it allowed; false when the text holds no number.
bool ParseNumber(const std::string& text, double& value);
// As the settings read numbers: anything unreadable counts as 0.
double ReadNumber(const std::string& text);

struct CUnitOfMeasure {
    std::string name;
    double factor = 1.0;  // metres in one unit; for an area unit the side of its square
};

std::vector<CUnitOfMeasure> ReadLinearUnits();
std::vector<CUnitOfMeasure> ReadAreaUnits();

// A resolved unit: its 0-based index in the table, its name as stored and its factor.
struct CResolvedUnit {
    int index = 0;
    std::string name;
    double factor = 1.0;
};
CResolvedUnit ResolveLinearUnit(const std::string& wanted);
CResolvedUnit ResolveAreaUnit(const std::string& wanted);

// A preset as the scale lists show it.
struct CScaleFactorEntry {
    std::string title = "1 : 1";
    double ratio = 1.0;
    std::string realUnit;  // the sixth field as stored, empty when the record has fewer
};
CScaleFactorEntry ParseScaleFactorEntry(const std::string& value);
CScaleFactorEntry ReadScaleFactorEntry(int n);

// The page scale a preset's ratio gives on a page in a unit of factor L, and back.
double ScaleFromRatio(double ratio, double unitFactor);
double RatioFromScale(double scale, double unitFactor);

// Sets a page's scale and multiplies its entities by the change about the origin. A new scale of 0 is taken
// as 1.0; a negative or non-finite one is refused (false). A page whose stored scale is unusable (0 from an
// old file, or not finite) is first given 1.0 without moving its markup, so the change stays finite.
bool RescalePage(CPageNode& page, double newScale);

// Gives the page the linear unit at `index` of the unit table: the scale and the markup follow the ratio of
// the two units, the area unit follows the linear one when "Link Linear to Area" is on, and the secondary
// linear factor keeps meaning the same secondary unit. False, with nothing changed, when either unit's
// factor is not a finite number above 0 or the index is outside the table.
bool ApplyLinearUnit(CPageNode& page, int index);

// Conversion factors from table indexes; 1.0 for an index outside its table.
double ConversionFactor(int a, int b, bool area);
struct CConversionFactors {
    double area = 1.0, secondaryArea = 1.0, secondaryLinear = 1.0;
};
CConversionFactors ConversionFactorsFromIndexes(int primaryLinear, int primaryArea, int secondaryLinear,
                                                int secondaryArea);

// Checks of the texts a unit or preset record is made of: empty when fine, else why not.
std::string CheckRecordName(const std::string& name);
std::string CheckPositiveNumber(const std::string& text, const char* what);

// The unit links of the unit choices: the first area unit whose name contains the linear unit's ("Feet" for
// "Feet-Inches"), and the first linear unit whose name contains the area unit's less a leading "Sq. ". -1
// when no entry contains it (an acre names no length), so the other choice stays as it was.
int AreaUnitLinkedTo(const std::string& linearName);
int LinearUnitLinkedTo(const std::string& areaName);

// The scale ratio a drawing length of `drawing` units of factor `drawingFactor` standing for `real` units of
// factor `realFactor` gives; 0 when any of them is not a finite number above 0 or the ratio is not.
double CalculatedScaleRatio(double drawing, double drawingFactor, double real, double realFactor);

// The scale list's entry for a page: the first whose ratio lies within 1e-6 of the page's ratio, else
// `fallback` (the custom entry).
int MatchingScaleEntry(const std::vector<double>& ratios, double pageRatio, int fallback);

}  // namespace measure
