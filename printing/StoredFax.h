#pragma once

// Reading a page image's CCITT strips as the file stores them, for printing them unchanged.

#include <string>

#include "printing/PrintDevice.h"

// The 1-bit CCITT data of a TIFF page (1 is the first) or a CALS type 1 file. False when the page is not
// stored so (another compression, more than one bit, tiles, Group 3 with options the PDF filter cannot
// follow): the page is then drawn as pixels.
bool ReadStoredFax(const std::string& path, int page, CStoredFaxImage& image);
