/*
 * Converts between image pixels and external coordinates by way of polar form: a distance and an
 * azimuth measured clockwise from up. Two reference points, A and B, known in both systems, give
 * the scale and the rotation; A is also the origin for each conversion. DeviceToPage and
 * PageToDevice first call EnsureExternalRegistration, which derives scale and rotation on first
 * use, then go through the azimuth helpers in opposite directions. The pixel helpers differ from
 * the plain ones in that y grows downwards.
 */
#include "model/document/ExternalCoordinates.h"

#include <cmath>
#include <cstdlib>

#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"

// asin or acos is taken of the smaller component so that neither argument comes close to 1.

void ToAzimuth(double dx, double dy, double& distance, double& azimuth) {
    // Equal points have no direction and would divide by r = 0 below, so they give distance 0 and
    // azimuth 0.
    distance = 0;
    azimuth = 0;
    if (dx == 0 && dy == 0) return;
    const double r = std::hypot(dx, dy);
    distance = r;
    // Each branch finds the angle within one quadrant and adds the quarter turns before it. For dx
    // = 3, dy = -4, r is 5 and asin(4 / 5) is about 53.13 degrees; a quarter turn more gives
    // 143.13.
    if (dx >= 0 && dy >= 0)
        azimuth = dx > dy ? std::asin(dx / r) : std::acos(dy / r);
    else if (dx >= 0)
        azimuth = (dx > -dy ? std::acos(dx / r) : std::asin(-dy / r)) + kQuarterTurn;
    else if (dy < 0)
        azimuth = (-dy >= -dx ? std::acos(-dy / r) : std::asin(-dx / r)) + kHalfTurn;
    else
        azimuth = (dy < -dx ? std::acos(-dx / r) : std::asin(dy / r)) + kThreeQuarterTurn;
}

void ToAzimuthPixels(int dx, int dy, double& distance, double& azimuth) {
    distance = 0;
    azimuth = 0;
    if (dx == 0 && dy == 0) return;
    const double ax = std::fabs(double(dx));
    const double ay = std::fabs(double(dy));
    const double r = std::hypot(ax, ay);
    distance = r;
    // Up is negative dy here, so dx = 3, dy = -4 lies in the first quadrant, at about 36.87
    // degrees.
    if (dx >= 0 && dy <= 0)
        azimuth = ay < ax ? std::asin(ax / r) : std::acos(ay / r);
    else if (dx >= 0)
        azimuth = (ay < ax ? std::acos(ax / r) : std::asin(ay / r)) + kQuarterTurn;
    else if (dy > 0)
        azimuth = (ay < ax ? std::asin(ax / r) : std::acos(ay / r)) + kHalfTurn;
    else
        azimuth = (ay < ax ? std::acos(ax / r) : std::asin(ay / r)) + kThreeQuarterTurn;
}

// The inverse of ToAzimuth: each branch equals r * sin(a), r * cos(a), written with the angle left
// over in its quadrant. An azimuth of 143.13 degrees with r = 5 leaves e = 53.13 and gives back 3,
// -4.
void FromAzimuth(double r, double a, double& dx, double& dy) {
    dx = dy = 0;
    if (r == 0) return;
    if (a < kQuarterTurn) {
        dx = r * std::sin(a);
        dy = r * std::cos(a);
    } else if (a < kHalfTurn) {
        const double e = a - kQuarterTurn;
        dx = r * std::cos(e);
        dy = -r * std::sin(e);
    } else if (a < kThreeQuarterTurn) {
        const double e = a - kHalfTurn;
        dx = -r * std::sin(e);
        dy = -r * std::cos(e);
    } else {
        const double e = a - kThreeQuarterTurn;
        dx = -r * std::cos(e);
        dy = r * std::sin(e);
    }
}

void FromAzimuthPixels(double r, double a, int& dx, int& dy) {
    dx = dy = 0;
    if (r == 0) return;
    double x = 0, y = 0;
    if (a < kQuarterTurn) {
        x = r * std::sin(a);
        y = -r * std::cos(a);
    } else if (a <= kHalfTurn) {
        const double e = a - kQuarterTurn;
        x = r * std::cos(e);
        y = r * std::sin(e);
    } else if (a <= kThreeQuarterTurn) {
        const double e = a - kHalfTurn;
        x = -r * std::sin(e);
        y = r * std::cos(e);
    } else {
        const double e = a - kThreeQuarterTurn;
        x = -r * std::cos(e);
        y = -r * std::sin(e);
    }
    // Truncation goes towards zero on both sides: 2.9 becomes 2 and -2.9 becomes -2.
    dx = static_cast<int>(std::trunc(x));
    dy = static_cast<int>(std::trunc(y));
}

// --- the page's conversions

bool CPageViewData::HasOrigin() const {
    if (!page) return false;
    const CExternalCoordinates& c = page->GetExternalCoordinates();
    // An x of -1 or less marks a reference point as not set; y is not looked at.
    return c.pagePointA.x > -1 && c.pagePointB.x > -1;
}

int CPageViewData::RegisterExternalCoordinates() {
    if (!HasOrigin()) return 0;
    externalRegistered = 1;
    CExternalCoordinates& c = page->GetExternalCoordinates();
    double external = 0, externalAzimuth = 0;
    ToAzimuth(c.externalPointB.x - c.externalPointA.x, c.externalPointB.y - c.externalPointA.y, external,
              externalAzimuth);
    double pixels = 0, pageAzimuth = 0;
    ToAzimuthPixels(static_cast<int>(c.pagePointB.x - c.pagePointA.x),
                    static_cast<int>(c.pagePointB.y - c.pagePointA.y), pixels, pageAzimuth);
    const double resolution = page->GetImageResolution();
    // Two points on one spot, or on one external position, give no scale: the page keeps its own and
    // the conversions refuse rather than produce infinities.
    if (pixels == 0 || external == 0 || !(resolution > 0) || !std::isfinite(resolution)) {
        externalRegistered = 0;
        return 0;
    }
    // External units per unit of page length: 300 pixels at a resolution of 150 are 2 units, so an
    // external distance of 100 gives a scale of 50.
    page->SetScale(external / (pixels / resolution));
    // The turn from external to page azimuth, brought back to zero or above: 90 - 100 = -10
    // degrees becomes 350.
    double rotation = pageAzimuth - externalAzimuth;
    if (rotation < 0) rotation += kFullTurn;
    page->SetCoordinateRotation(rotation);
    return 1;
}

bool CPageViewData::EnsureExternalRegistration() {
    if (!HasOrigin()) return false;
    // Registration runs only while the flag is clear, so reference points changed later do not
    // alter scale or rotation until it is cleared or RegisterExternalCoordinates is called again.
    if (!externalRegistered && !RegisterExternalCoordinates()) return false;
    const double scale = page->GetScale();
    const double resolution = page->GetImageResolution();
    // Checked even when already registered, because the conversions divide by the resolution or
    // the scale.
    return scale != 0 && std::isfinite(scale) && resolution > 0 && std::isfinite(resolution);
}

bool CPageViewData::DeviceToPage(int x, int y, double& X, double& Y) {
    if (!EnsureExternalRegistration()) return false;
    const CExternalCoordinates& c = page->GetExternalCoordinates();
    double r = 0, a = 0;
    ToAzimuthPixels(x - static_cast<int>(std::trunc(c.pagePointA.x)),
                    y - static_cast<int>(std::trunc(c.pagePointA.y)), r, a);
    r = r / page->GetImageResolution() * page->GetScale();
    // Undoes the rotation: a page azimuth of 10 degrees with a rotation of 350 gives -340, which
    // wraps to 20.
    a -= c.rotation;
    if (a < 0) a += kFullTurn;
    double dx = 0, dy = 0;
    FromAzimuth(r, a, dx, dy);
    X = c.externalPointA.x + dx;
    Y = c.externalPointA.y + dy;
    return true;
}

bool CPageViewData::PageToDevice(double X, double Y, int& x, int& y) {
    if (!EnsureExternalRegistration()) return false;
    const CExternalCoordinates& c = page->GetExternalCoordinates();
    double r = 0, a = 0;
    ToAzimuth(X - c.externalPointA.x, Y - c.externalPointA.y, r, a);
    // The steps of DeviceToPage reversed: with scale 50 and resolution 150, an external distance
    // of 100 becomes 300 pixels.
    r = r / page->GetScale() * page->GetImageResolution();
    a += c.rotation;
    if (a >= kFullTurn) a -= kFullTurn;
    int dx = 0, dy = 0;
    FromAzimuthPixels(r, a, dx, dy);
    x = static_cast<int>(std::trunc(dx + c.pagePointA.x));
    y = static_cast<int>(std::trunc(dy + c.pagePointA.y));
    return true;
}
