/*
 * Turns the dialog's texts into two reference points and registers them on a page. Parsing checks
 * the fields and that the points differ; registering writes the points, lets the page's view data
 * work out the scale, and then repeats that scale change through RescalePage so the markup
 * follows. Failures come back as a message, and an empty string means success.
 */
#include "measure/ExternalRegistration.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "measure/UnitsOfMeasure.h"
#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"

namespace measure {

namespace {

// Same order as the dialog's fields: the first four are decimal numbers, the last four whole
// pixels.
constexpr const char* kNames[8] = {"A's outside X", "A's outside Y", "B's outside X", "B's outside Y",
                                   "A's image X",   "A's image Y",   "B's image X",   "B's image Y"};

bool ParseWhole(const std::string& text, int& value) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const char* begin = text.c_str() + first;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // A long can be wider than an int, so the range is tested before the cast. Blanks around the
    // number are accepted, but "12.5" fails because reading stops at the point.
    if (end == begin || errno == ERANGE || v < -2147483647L || v > 2147483647L) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// The points are filled in as the fields are read, so after a failure they may be partly
// overwritten; use them only when the returned text is empty.
std::string ParseReferenceFields(const std::array<std::string, 8>& f, CReferencePoints& p) {
    double* outside[4] = {&p.Ax, &p.Ay, &p.Bx, &p.By};
    int* image[4] = {&p.ax, &p.ay, &p.bx, &p.by};
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        if (!ParseNumber(f[size_t(i)], v) || !std::isfinite(v))
            return std::string(kNames[i]) + " is not a number: \"" + f[size_t(i)] + "\".";
        *outside[i] = v;
    }
    for (int i = 0; i < 4; ++i)
        if (!ParseWhole(f[size_t(i + 4)], *image[i]))
            return std::string(kNames[i + 4]) + " is not a whole number of pixels: \"" + f[size_t(i + 4)] +
                   "\".";
    if (p.ax == p.bx && p.ay == p.by)
        return "A and B are at the same image pixel: pick two different points.";
    if (p.Ax == p.Bx && p.Ay == p.By)
        return "A and B have the same outside coordinates: enter two different points.";
    return {};
}

CReferencePoints StoredReferencePoints(const CPageNode& page) {
    const CExternalCoordinates& c = page.GetExternalCoordinates();
    CReferencePoints p;
    // A page without a registration gives all zeros.
    if (!c.IsSet()) return p;
    p.ax = static_cast<int>(c.pagePointA.x);
    p.ay = static_cast<int>(c.pagePointA.y);
    p.bx = static_cast<int>(c.pagePointB.x);
    p.by = static_cast<int>(c.pagePointB.y);
    p.Ax = c.externalPointA.x;
    p.Ay = c.externalPointA.y;
    p.Bx = c.externalPointB.x;
    p.By = c.externalPointB.y;
    return p;
}

std::string RegisterReferencePoints(CPageNode& page, const CReferencePoints& p) {
    CPageViewData* data = AppData(&page);
    if (!data) return "The page has no view to register.";
    // Written as a negation so that a NaN resolution is refused too.
    if (!(page.GetImageResolution() > 0))
        return "The page's image resolution is not known yet: show the page first.";
    CExternalCoordinates& c = page.GetExternalCoordinates();
    // A full copy, taken before the points are overwritten through the reference, so that a
    // failure can put them back.
    const CExternalCoordinates before = c;
    const double oldScale = page.GetScale();
    const std::uint8_t wasRegistered = data->externalRegistered;
    c.pagePointA = CVector3(p.ax, p.ay, 0);
    c.pagePointB = CVector3(p.bx, p.by, 0);
    c.externalPointA = CVector3(p.Ax, p.Ay, 0);
    c.externalPointB = CVector3(p.Bx, p.By, 0);
    if (!data->RegisterExternalCoordinates()) {
        c = before;
        page.SetScale(oldScale);
        data->externalRegistered = wasRegistered;
        return "The two points give no scale: pick two different points.";
    }
    // The registration sets the scale; the markup follows the change as every scale change makes it.
    const double newScale = page.GetScale();
    // RescalePage has to start from the old scale. With 10 before and 25 after registering, the
    // page returns to 10 and is then rescaled to 25; starting at 25 would leave the markup no
    // change to follow.
    page.SetScale(oldScale);
    if (!RescalePage(page, newScale)) {
        c = before;
        page.SetScale(oldScale);
        data->externalRegistered = wasRegistered;
        return "The two points give no usable scale.";
    }
    return {};
}

}  // namespace measure
