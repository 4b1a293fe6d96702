#pragma once

// Tying a page to outside (survey) coordinates by two reference points, A and B, known both as whole image
// pixels and as outside coordinates. The texts come from the External Coordinates dialog; what they tie is
// the page's own registration.

#include <array>
#include <string>

class CPageNode;

namespace measure {

struct CReferencePoints {
    int ax = 0, ay = 0, bx = 0, by = 0;     // image pixels
    double Ax = 0, Ay = 0, Bx = 0, By = 0;  // outside coordinates
};

// The dialog's eight fields in the order outside A x, A y, B x, B y, image A x, A y, B x, B y. Returns why
// they cannot be registered (a field that is not a number, two points on one spot), empty when they can.
std::string ParseReferenceFields(const std::array<std::string, 8>& fields, CReferencePoints& points);

// The page's stored reference points, as the dialog shows them.
CReferencePoints StoredReferencePoints(const CPageNode& page);

// Registers the points on the page: its scale becomes outside units per image inch (the markup follows the
// change, so it stays where it is on the image) and its coordinate rotation the turn between the two pairs.
// Returns why not, empty on success; the page is unchanged then.
std::string RegisterReferencePoints(CPageNode& page, const CReferencePoints& points);

}  // namespace measure
