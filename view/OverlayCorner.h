#pragma once

// The corner of an image overlay being dragged out, kept in its picture's proportions.

#include "platform/ui/Types.h"

// The dragged corner (x, y) moved along x so that the rectangle from the fixed corner (ax, ay) has the
// picture's width-to-height ratio: the height decides, the width follows. A page turned by one or three
// quarters swaps the picture's sides. A picture of no width or height leaves the corner as it is.
CPoint OverlayCornerKeepingRatio(int x, int y, int ax, int ay, int pictureWidth, int pictureHeight,
                                 int rotation);
