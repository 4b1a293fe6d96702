/*
 * Ties a page's scale to a line of known length and can take the change back. The constructor
 * copies the page's measurement fields, TakeLine stores the line as a vector, and a typed length
 * becomes a ratio that Rescale applies to page and vector alike. Separate unit factors for the
 * vector and the page let the unit change without touching the line. TakeLine has to come before
 * TypeLength.
 */
#include "measure/Calibration.h"

#include <cmath>

#include "measure/UnitsOfMeasure.h"
#include "model/library/PageNode.h"

namespace measure {

namespace {

bool Usable(double v) {
    return std::isfinite(v) && v > 0;
}

// A factor that is zero, negative or not finite becomes 1, so Measure never divides by zero.
double UnitFactor(const CPageNode& page) {
    const double f = ResolveLinearUnit(page.GetLinearUnitName()).factor;
    return Usable(f) ? f : 1.0;
}

}  // namespace

CPageMeasureFields CPageMeasureFields::Of(const CPageNode& page) {
    CPageMeasureFields f;
    f.scale = page.GetScale();
    f.rotation = page.GetCoordinateRotation();
    f.linearUnit = page.GetLinearUnitName();
    f.areaUnit = page.GetAreaUnitName();
    f.secondaryLinearUnit = page.GetSecondaryLinearUnitName();
    f.secondaryAreaUnit = page.GetSecondaryAreaUnitName();
    f.areaFactor = page.GetPrimaryConversion();
    f.secondaryAreaFactor = page.GetSecondaryConversion();
    f.secondaryLinearFactor = page.GetPrimarySecondaryConversion();
    f.displaySecondary = page.GetDsFlag();
    f.usePageScale = page.GetUsePageScale();
    return f;
}

// Mirrors Of field by field: a field added to one but not the other would be lost on Cancel.
void CPageMeasureFields::ApplyTo(CPageNode& page) const {
    page.SetScale(scale);
    page.SetCoordinateRotation(rotation);
    page.SetLinearUnitName(linearUnit);
    page.SetAreaUnitName(areaUnit);
    page.SetSecondaryLinearUnitName(secondaryLinearUnit);
    page.SetSecondaryAreaUnitName(secondaryAreaUnit);
    page.SetPrimaryConversion(areaFactor);
    page.SetSecondaryConversion(secondaryAreaFactor);
    page.SetPrimarySecondaryConversion(secondaryLinearFactor);
    page.SetDsFlag(displaySecondary);
    page.SetUsePageScale(usePageScale);
}

CCalibration::CCalibration(CPageNode& page) : m_page(page), m_saved(CPageMeasureFields::Of(page)) {
    m_dPageFactor = m_dLineFactor = UnitFactor(page);
}

void CCalibration::TakeLine(const CVector3& a, const CVector3& b) {
    m_a = a;
    m_b = b;
    m_v = CVector3(b.x - a.x, b.y - a.y, b.z - a.z);
    m_bLine = true;
    m_dLineFactor = m_dPageFactor = UnitFactor(m_page);
}

// The vector stays in the unit it was taken in: with a line factor of 12 and a page factor of 1, a
// horizontal 10 comes out as 120. The total has no sign, so signedComponents does not affect it.
double CCalibration::Measure(Length which, bool signedComponents) const {
    const double toPage = m_dLineFactor / m_dPageFactor;
    switch (which) {
        case kHorizontal:
            return (signedComponents ? m_v.x : std::fabs(m_v.x)) * toPage;
        case kVertical:
            return (signedComponents ? m_v.y : std::fabs(m_v.y)) * toPage;
        case kTotal:
            return std::sqrt(m_v.x * m_v.x + m_v.y * m_v.y + m_v.z * m_v.z) * toPage;
    }
    return 0;
}

std::string CCalibration::LengthText(Length which, bool signedComponents) const {
    return FormatC("%lf", Measure(which, signedComponents));
}

std::string CCalibration::OneInchText() const {
    return FormatC("%lf", m_page.GetScale());
}

// With a scale of 4 and a ratio of 2.5 the page goes to 10, and the vector grows by 2.5 so that
// the next Measure agrees. The vector is left alone when RescalePage fails.
bool CCalibration::Rescale(double ratio) {
    if (!Usable(ratio)) return false;
    if (!Usable(m_page.GetScale())) m_page.SetScale(1.0);
    const double newScale = m_page.GetScale() * ratio;
    if (!Usable(newScale) || !RescalePage(m_page, newScale)) return false;
    m_v = CVector3(m_v.x * ratio, m_v.y * ratio, m_v.z * ratio);
    m_b = CVector3(m_a.x + m_v.x, m_a.y + m_v.y, m_a.z + m_v.z);
    return true;
}

bool CCalibration::TypeLength(Length which, double typed) {
    if (!m_bLine || !std::isfinite(typed)) return false;
    const double t = std::fabs(typed);
    m_dPageFactor = UnitFactor(m_page);
    const double m = Measure(which, false);
    // A vertical line has no horizontal measure, so no ratio can be formed from it.
    if (t == 0 || !Usable(m)) return false;
    return Rescale(t / m);
}

bool CCalibration::TypeOneInch(double typed) {
    const double t = std::fabs(typed);
    if (!Usable(t)) return false;
    if (!Usable(m_page.GetScale())) m_page.SetScale(1.0);
    return Rescale(t / m_page.GetScale());
}

bool CCalibration::ChangeUnit(int index) {
    if (!ApplyLinearUnit(m_page, index)) return false;
    // The line keeps its own factor, which is what makes Measure convert to the new unit.
    m_dPageFactor = UnitFactor(m_page);
    return true;
}

void CCalibration::SetCorrectionDegrees(double degrees) {
    if (std::isfinite(degrees)) m_page.SetCoordinateRotation(degrees * M_PI / 180.0);
}

double CCalibration::GetCorrectionDegrees() const {
    return m_page.GetCoordinateRotation() * 180.0 / M_PI;
}

void CCalibration::TurnBy(double oldDegrees, double newDegrees) {
    double turn = newDegrees - oldDegrees;
    if (!std::isfinite(turn)) return;
    // One turn added or taken off is enough while both angles lie within 0 to 360: from 350 to 10
    // gives -340, stored as 20.
    if (turn >= 360) turn -= 360;
    if (turn < 0) turn += 360;
    SetCorrectionDegrees(turn);
}

void CCalibration::Cancel() {
    // The markup and the entities' own scales go back with the page's scale.
    if (Usable(m_saved.scale) && Usable(m_page.GetScale())) m_page.ChangeScale(m_saved.scale);
    // Has to follow the scale change: setting the saved scale first would leave no difference for
    // the entities to follow.
    m_saved.ApplyTo(m_page);
    m_dPageFactor = m_dLineFactor = UnitFactor(m_page);
    m_bDone = true;
}

}  // namespace measure
