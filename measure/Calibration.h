#pragma once

// Calibrating a page against a line of known size: the page's scale (and with it every entity, so that the
// markup stays on the image) follows what the user types for the line. The state at the start is kept so
// that cancelling gives the page back exactly as it was. The calibration dialog shows and edits this; every
// figure here comes from the stored doubles, the texts are only for display.

#include <string>

#include "model/library/Vector3.h"

class CPageNode;

namespace measure {

// Every measurement field of a page.
struct CPageMeasureFields {
    double scale = 1.0, rotation = 0.0;
    std::string linearUnit, areaUnit, secondaryLinearUnit, secondaryAreaUnit;
    double areaFactor = 1.0, secondaryAreaFactor = 1.0, secondaryLinearFactor = 1.0;
    bool displaySecondary = false, usePageScale = false;
    static CPageMeasureFields Of(const CPageNode& page);
    void ApplyTo(CPageNode& page) const;
};

class CCalibration {
public:
    enum Length { kHorizontal, kVertical, kTotal };

    explicit CCalibration(CPageNode& page);

    // The line from a to b, in the page's coordinates as they are now.
    void TakeLine(const CVector3& a, const CVector3& b);
    bool HasLine() const { return m_bLine; }
    const CVector3& LineStart() const { return m_a; }
    const CVector3& LineEnd() const { return m_b; }

    // The user typed a length for the line in the page's current unit. Signs are for display only. False,
    // with nothing changed, without a line, for a typed value that is not a finite number above 0, or for
    // a line whose measure in that box is 0.
    bool TypeLength(Length which, double typed);
    // The user typed what one inch of the image stands for.
    bool TypeOneInch(double typed);
    // The unit list's choice: the page takes the linear unit at `index` of the table.
    bool ChangeUnit(int index);

    // The correction is shown and typed in degrees and kept on the page in radians.
    void SetCorrectionDegrees(double degrees);
    double GetCorrectionDegrees() const;
    // The vector-angle rule: the correction becomes the change of the typed angle, within 0 to 360.
    void TurnBy(double oldDegrees, double newDegrees);

    // Keeps the page as it is now (the exact scale, not its text).
    void Save() { m_bDone = true; }
    // Gives the page back every measurement field and every entity position it had at the start.
    void Cancel();

    // The line's measures in the page's current unit; components signed only when asked.
    double Measure(Length which, bool signedComponents) const;
    std::string LengthText(Length which, bool signedComponents) const;
    std::string OneInchText() const;
    const CPageMeasureFields& Saved() const { return m_saved; }

private:
    bool Rescale(double ratio);

    CPageNode& m_page;
    CPageMeasureFields m_saved;
    CVector3 m_a, m_b, m_v;
    bool m_bLine = false;
    bool m_bDone = false;
    double m_dLineFactor = 1.0;  // the unit the line's vector is in
    double m_dPageFactor = 1.0;  // the page's unit now
};

}  // namespace measure
