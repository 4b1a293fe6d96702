/*
 * Expands a compressed grey page image into a turned section and stretches the visible part of it
 * into a target raster. Paint calls MakeSection when the image name or the rotation differs from
 * the last one; MakeSection allocates m_section, and DecodeRotated fills it with bytes from
 * ReadByte. Name and rotation are the whole cache key, so new pixel data under the same name is
 * not decoded again. SectionPixel, DecodeRotated and Paint each work out the section's bottom-up,
 * 4-byte-padded layout themselves and must agree on it.
 */
#include "imaging/render/DibSectionPainter.h"

#include <algorithm>
#include <cstring>

#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"

namespace {

constexpr int kReadChunk = 500;

// The weights add up to 256, so white stays 255 after the shift; pure red gives 255 * 77 >> 8 =
// 76.
uint8_t GreyOf(uint32_t color) {
    uint32_t r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
    return uint8_t((r * 77 + g * 150 + b * 29) >> 8);
}

uint8_t* TargetRow(const DIB_PAINT_TARGET& t, int y) {
    int row = t.bottomUp ? t.height - 1 - y : y;
    return t.bits + size_t(t.stride) * size_t(row);
}

}  // namespace

CDibSectionPainter::CDibSectionPainter(CImageStorage* storage) : m_pStorage(storage) {}

CDibSectionPainter::~CDibSectionPainter() = default;

// Outside the section the result is 0, the same as for a black pixel.
uint8_t CDibSectionPainter::SectionPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_sectionWidth || y >= m_sectionHeight) return 0;
    size_t stride = (size_t(m_sectionWidth) + 3) & ~size_t(3);
    return m_section[stride * size_t(m_sectionHeight - 1 - y) + size_t(x)];
}

// Serves bytes from chunks of up to kReadChunk held in the storage's work buffer 0, so nothing
// else may overwrite that buffer during a decode. A failed read gives -1 just like the end of the
// data.
int CDibSectionPainter::ReadByte(FEBUF* lines) {
    if (!lines) {
        m_readPosition = 0;
        m_chunkLength = 0;
        return -1;
    }
    uint8_t* buffer = m_pStorage ? m_pStorage->WorkBuffer(0) : nullptr;
    if (!buffer) return -1;
    if (m_readPosition >= m_chunkLength) {
        int got = m_pStorage->Feb()->read_FEB(lines, buffer, kReadChunk);
        if (got < 1) return -1;
        m_chunkLength = got;
        m_readPosition = 0;
    }
    return buffer[m_readPosition++];
}

// For rotations 1 and 3 a source row has height pixels and there are width rows, because both
// sizes are those of the turned section. In a section 3 wide and 4 high at rotation 1, pixel 1 of
// row 0 lands at x = 2, y = 1.
void CDibSectionPainter::DecodeRotated(FEBUF* lines, uint8_t* pixels, int width, int height, int rotation) {
    if (!lines || !pixels || width <= 0 || height <= 0) return;
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    const bool turned = rotation == 1 || rotation == 3;
    const int rowPixels = turned ? height : width;
    const int rows = turned ? width : height;
    // Where source pixel c of source row r lands, counted from the section's top-left.
    auto put = [&](int r, int c, uint8_t value) {
        int x, y;
        switch (rotation) {
            case 1:
                x = width - 1 - r, y = c;
                break;  // row 0 is the right column, read downwards
            case 2:
                x = width - 1 - c, y = height - 1 - r;
                break;  // the bottom row, read from the right
            case 3:
                x = r, y = height - 1 - c;
                break;  // the left column, read upwards
            default:
                x = c, y = r;
                break;
        }
        pixels[stride * size_t(height - 1 - y) + size_t(x)] = value;
    };
    m_pStorage->Feb()->seek_FEB(lines, 0);
    // Drops bytes buffered by an earlier decode, which would otherwise be returned before the new
    // data.
    ReadByte(nullptr);
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        while (c < rowPixels) {
            int control = ReadByte(lines);
            if (control < 0) return;  // the end of the data is not an error
            // A control of 2 copies the next 3 bytes, 0xFE (-2) repeats the next byte 3 times, and
            // 0x80 (-128) is skipped without a data byte.
            auto s = int8_t(control);
            if (s >= 0) {
                for (int k = 0; k <= s; ++k) {
                    // Bytes are read even past the row's end, so that the next control byte is
                    // found in the right place.
                    int b = ReadByte(lines);
                    if (b < 0) return;
                    // A packet running past the row's end is cut there: nothing lands outside the row.
                    if (c < rowPixels) put(r, c++, uint8_t(b));
                }
            } else if (s != -128) {
                int b = ReadByte(lines);
                if (b < 0) return;
                for (int k = 0; k < 1 - s && c < rowPixels; ++k) put(r, c++, uint8_t(b));
            }
        }
    }
}

bool CDibSectionPainter::MakeSection(IMAGE_POINTER* image, int rotation) {
    m_name = image->name;
    m_rotation = rotation;
    m_failed = false;
    m_section.clear();
    m_sectionWidth = m_sectionHeight = 0;
    int w = image->width, h = image->line_count;
    if (rotation == 1 || rotation == 3) std::swap(w, h);
    // The product is taken in 64 bits so that large sizes cannot wrap before they meet the limit.
    bool ok = w > 0 && h > 0 && image->lines && int64_t(w) * h <= DIB_SECTION_MAX_PIXELS;
    if (ok) {
        try {
            // The zeros leave pixels black where the data ends early. A width of 5 takes 8 bytes a
            // row.
            m_section.assign(((size_t(w) + 3) & ~size_t(3)) * size_t(h), 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        m_name.clear();  // the next paint tries again
        m_section.clear();
        if (m_messageBox) m_messageBox("Error creating bitmap for this image");
        m_failed = true;
        return false;
    }
    m_sectionWidth = w;
    m_sectionHeight = h;
    DecodeRotated(image->lines, m_section.data(), w, h, rotation);
    ++m_nDecodes;
    return true;
}

void CDibSectionPainter::FillBackground(const DIB_PAINT_TARGET& t, int left, int top, int right, int bottom,
                                        uint32_t background) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, t.width);
    bottom = std::min(bottom, t.height);
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = TargetRow(t, y);
        for (int x = left; x < right; ++x) {
            if (t.bitsPerPixel == 24) {
                row[3 * x] = uint8_t(background >> 16);
                row[3 * x + 1] = uint8_t(background >> 8);
                row[3 * x + 2] = uint8_t(background);
            } else {
                row[x] = GreyOf(background);
            }
        }
    }
}

// Picks one section pixel for each target pixel, without averaging. An unusable target returns -1
// with nothing painted, while an empty display size or rectangle counts as success.
int CDibSectionPainter::Paint(IMAGE_POINTER* image, const DIB_PAINT_VIEW& view, int x0, int y0, int x1,
                              int y1, const DIB_PAINT_TARGET& target, int left, int top, int right,
                              int bottom, uint32_t background) {
    if (!target.bits || (target.bitsPerPixel != 8 && target.bitsPerPixel != 24)) return -1;
    int rotation = view.rotation & 3;
    if (rotation == 1 || rotation == 3) {
        // As printed, the turned page takes its rectangle with x and y exchanged.
        x0 = y0;
        y1 = x1;
    }
    if (image && (m_name != image->name || rotation != m_rotation)) MakeSection(image, rotation);
    if (!image || m_section.empty()) {
        m_failed = true;
        FillBackground(target, left, top, right, bottom, background);
        return -1;
    }
    const int W = view.x_ss, H = view.y_ss;
    if (W <= 0 || H <= 0) return 0;  // no display size: nothing to draw

    int srcLeft = 0, srcTop = 0, srcWidth = m_sectionWidth, srcHeight = m_sectionHeight;
    if (view.printing) {
        srcLeft = std::clamp(x0, 0, m_sectionWidth - 1);
        srcTop = std::clamp(y0, 0, m_sectionHeight - 1);
        // The part is cut at the section's edge but kept at least 1 wide: x0 = 80 and x1 = 150 in
        // a section 100 wide give 20.
        srcWidth = std::max(1, std::min(x1, m_sectionWidth) - srcLeft);
        srcHeight = std::max(1, std::min(y1, m_sectionHeight) - srcTop);
    }
    // Page position of target pixel (x, y): on screen the view's scroll offset, when printing the
    // rectangle's own corner.
    const int dxPage = view.printing ? -left : (view.x_off < 0 ? -view.x_off : 0);
    const int dyPage = view.printing ? -top : (view.y_off < 0 ? -view.y_off : 0);

    // Clipping has to follow dxPage and dyPage, which need the unclipped corner: printing at left
    // = -10 gives dxPage = 10, so target column 0 shows page column 10.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target.width);
    bottom = std::min(bottom, target.height);
    if (right <= left || bottom <= top) return 0;

    // The column mapping is the same for every line, so it is worked out once; -1 marks columns
    // off the page. With W = 200, srcWidth = 100 and srcLeft = 0, page column 50 reads section
    // column 25.
    std::vector<int> columns(size_t(right - left));
    for (int x = left; x < right; ++x) {
        int64_t px = int64_t(x) + dxPage;
        columns[size_t(x - left)] =
            px < 0 || px >= W ? -1 : srcLeft + int(std::min<int64_t>(px * srcWidth / W, srcWidth - 1));
    }
    const size_t stride = (size_t(m_sectionWidth) + 3) & ~size_t(3);
    const uint8_t back = GreyOf(background);
    for (int y = top; y < bottom; ++y) {
        uint8_t* out = TargetRow(target, y);
        int64_t py = int64_t(y) + dyPage;
        // Stays null for a line off the page, which then gets the background.
        const uint8_t* src = nullptr;
        if (py >= 0 && py < H) {
            int sy = srcTop + int(std::min<int64_t>(py * srcHeight / H, srcHeight - 1));
            src = m_section.data() + stride * size_t(m_sectionHeight - 1 - sy);
        }
        for (int x = left; x < right; ++x) {
            int sx = columns[size_t(x - left)];
            if (target.bitsPerPixel == 8) {
                out[x] = src && sx >= 0 ? src[sx] : back;
            } else if (src && sx >= 0) {
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = src[sx];
            } else {
                out[3 * x] = uint8_t(background >> 16);
                out[3 * x + 1] = uint8_t(background >> 8);
                out[3 * x + 2] = uint8_t(background);
            }
        }
    }
    return 0;
}
