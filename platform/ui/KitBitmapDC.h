#pragma once

// A device context on a kit bitmap: text and the program's own drawing go straight into the bitmap's pixels
// (branding, burning and previews draw on page images this way). One-bit, grey and colour bitmaps are
// painted in place; a bitmap with a palette of its own is painted through a colour copy whose pixels go
// back to the nearest palette entries when the drawing ends. The bitmap keeps its depth either way.

#include <QImage>
#include <memory>

#include "platform/ui/DC.h"

class CKitBitmap;

struct CKitBitmapSurface {
    explicit CKitBitmapSurface(CKitBitmap& bitmap);
    CKitBitmap& m_bitmap;
    QImage m_image;
    bool m_bCopy = false;
    std::unique_ptr<QPainter> m_surfacePainter;
};

class CKitBitmapDC : private CKitBitmapSurface, public CDC {
public:
    explicit CKitBitmapDC(CKitBitmap& bitmap);
    // Ends the drawing: the pixels are then the bitmap's.
    ~CKitBitmapDC() override;

    // False for a bitmap that holds no picture: nothing is drawn.
    bool IsValid() const { return m_surfacePainter != nullptr; }
};
