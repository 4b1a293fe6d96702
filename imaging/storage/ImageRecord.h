#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/storage/Feb.h"

class CImageDecoder;
struct LINE_MARKS;
struct TIFF_DIRECTORY;

// A monochrome image held as lines: each line is a run of ascending 16-bit positions where the colour
// changes, beginning in white and ending with the width, kept in `lines` coded as distances from one to the
// next, one byte for most (imaging/storage/LineCoding.h; read and write them only through it). Line k lies
// between line_table[k] and line_table[k + 1] (byte offsets into `lines`).
struct LINE_IMAGE {
    FEBUF* lines;
    int32_t* line_table;  // line_count + 5 entries
    int32_t width;
    int32_t line_count;
    int32_t bits_per_pixel;
    int32_t lines_done;  // complete lines stored so far
    LINE_MARKS* marks;   // where reading may start inside long lines; made on first need, owned here
};

// The widest line the 16-bit positions can describe.
constexpr int32_t MAX_LINE_WIDTH = 65535;

inline size_t LineTableBytes(int32_t lineCount) {
    return size_t(lineCount) * 4 + 20;
}

// Image kinds; the same codes are the image input's detected file types.
enum ImageKind : int32_t {
    IMAGE_KIND_TIFF_MH = 2,
    IMAGE_KIND_CALS = 3,
    IMAGE_KIND_TIFF_G4 = 4,
    IMAGE_KIND_TIFF_PACKBITS = 5,
    IMAGE_KIND_JPEG = 6,
    IMAGE_KIND_BITMAP = 7,
    IMAGE_KIND_C4 = 8,
    IMAGE_KIND_SECURED = 11,
    IMAGE_KIND_PDF = 12,
    IMAGE_KIND_COLOUR = 14,
};

// One loaded page image.
struct IMAGE_POINTER : LINE_IMAGE {
    int32_t loaded;
    int32_t kind;
    int32_t dpi;
    int32_t age;  // 0 most recent; -1 never ages
    int32_t page;
    LINE_IMAGE* quarter;
    LINE_IMAGE* sixteenth;
    int file;  // open file descriptor while the image file is read, else 0
    int32_t file_size;
    char name[260];
    TIFF_DIRECTORY* tiff_info;
    void* pixels;  // packed device-independent bitmap (malloc'd)
    CImageDecoder* decoder;
    CImageDecoder* decoded;
};
