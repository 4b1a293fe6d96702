#pragma once

// The libraries the imaging kit works with, checked once before a program relies on them. A library
// counts as loaded when it answers and has what the kit asks of it.

// Library bits of the mask.
enum : unsigned {
    KIT_LIBRARY_TIFF = 1,      // libtiff reads and writes TIFF files
    KIT_LIBRARY_PICTURES = 2,  // Leptonica reads colour, grey and bitmap pictures
    KIT_LIBRARY_G4 = 4,        // libtiff codes and decodes CCITT Group 4
    KIT_LIBRARY_JPEG = 8,      // JPEG pictures and JPEG-in-TIFF can be read
    KIT_LIBRARIES_ALL = 15,
};

// Starts the libraries named by `mask` and returns the mask of those that are loaded. `flags` is kept for
// the callers' sake; no flag changes what is checked.
unsigned KitLoadLibraries(unsigned mask, unsigned flags);
// Ends what KitLoadLibraries started; returns the mask of the libraries that were let go.
unsigned KitUnloadLibraries(unsigned mask, unsigned flags);
