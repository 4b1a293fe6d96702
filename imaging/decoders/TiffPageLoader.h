#pragma once

#include "imaging/storage/ImageRecord.h"

class CFax;
class CImageSource;
class CTiff;

// The strip loop the image input runs for a bilevel TIFF page: the page's directory, the decoder chosen by
// the compression (2 Modified Huffman, 4 Group 4, 32773 PackBits), and the decoder's calls until the image
// is complete. Fills kind, width, line_count, dpi (300 when the file gives none), the lines and loaded.
// Returns 0, a directory result (negative), or the decoder's code (FAX_* / the PackBits codes).
// The record's tiff_info is made here and keeps no reference to the source afterwards.
int LoadBilevelTiffPage(CImageSource* source, int page, IMAGE_POINTER* ip, CTiff* tiff, CFax* fax);

constexpr int TIFF_LOAD_UNSUPPORTED = 6;
