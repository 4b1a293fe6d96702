#pragma once

// Changing one page of a page image file in place: righting, branding, burning. The page is loaded as the
// file stores it (one bit packed, else 8 or 24 bits), changed, and written back in the file's own format and
// coding into a temporary file that replaces the original only when it is complete. The other pages of a
// multi-page TIFF are copied as they are, byte for byte in their strips or tiles.
//
// Results follow the kit's convention: 1 for success, a negative KIT_ERR_ code for failure; a failure at any
// point leaves the original file as it was.

#include <functional>
#include <string>

#include "platform/kits/ImageKit.h"
#include "platform/kits/PreviewKit.h"

// One page: a one-bit page stays packed (an E-size sheet at 400 dpi is 35 MB, not 276 MB of grey).
struct CKitPageImage {
    bool bilevel = false;
    CKitBilevelImage bits;  // when bilevel
    CKitBitmap bitmap;      // otherwise, 8 or 24 bits
    int GetWidth() const { return bilevel ? bits.GetWidth() : bitmap.GetWidth(); }
    int GetHeight() const { return bilevel ? bits.GetHeight() : bitmap.GetHeight(); }
    int GetXResolution() const { return bilevel ? bits.GetXResolution() : bitmap.GetXResolution(); }
    int GetYResolution() const { return bilevel ? bits.GetYResolution() : bitmap.GetYResolution(); }
};

// Whether the kit can write a file of this kind back: TIFF (any coding libtiff writes), PNG, JPEG and BMP.
// KIT_SUCCESS, or KIT_ERR_NOT_WRITABLE_FORMAT for PDF, JEDMICS C4, CALS and run-length rasters and secured
// images, KIT_ERR_FILE_NOT_FOUND or KIT_ERR_FILE_FORMAT.
int KitCheckRewritable(const std::string& path);

// Loads page `page` (1-based) of a file for a rewrite.
int KitLoadPageImage(const std::string& path, int page, CKitPageImage& image);

// Turns a page by a multiple of a quarter turn (hundredths of a degree, positive clockwise, as the display
// turns a page by its rotation); the resolutions follow the axes.
int KitRotatePageImage(CKitPageImage& image, int hundredthsOfDegree);

// Loads page `page` of the file, lets `change` work on it (its result other than KIT_SUCCESS abandons the
// rewrite) and writes the file back with that page replaced. KIT_ERR_WRITE_PROTECTED for a read-only file
// or folder, KIT_ERR_DISK_FULL when the space runs out, KIT_ERR_NOT_WRITABLE_FORMAT for formats the kit
// does not write.
int KitRewritePage(const std::string& path, int page, const std::function<int(CKitPageImage&)>& change);
