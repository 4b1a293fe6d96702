#pragma once

// Paints 8-bit greyscale page images whose rows are stored PackBits-compressed in the image's lines
// buffer. The image is expanded once per image and rotation into a section (an 8-bit grey raster turned by
// the page rotation); each paint then stretches only the visible part into the caller's target, so memory
// stays bounded by the image and the window whatever the zoom.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/storage/ImageRecord.h"

class CFeb;
class CImageStorage;

// How the page is shown: its display size (x_ss, y_ss), the view's offsets and rotation (0 to 3).
struct DIB_PAINT_VIEW {
    int32_t x_ss = 0;
    int32_t y_ss = 0;
    int32_t x_off = 0;  // negative when the page is scrolled left
    int32_t y_off = 0;
    int32_t rotation = 0;
    bool printing = false;
};

// Where the pixels go: 8-bit grey or 24-bit (blue, green, red) rows, top-down or bottom-up (a band DIB).
struct DIB_PAINT_TARGET {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bitsPerPixel = 8;
    bool bottomUp = false;
};

// The largest section made, in pixels; a bigger image is refused with the creation message.
constexpr int64_t DIB_SECTION_MAX_PIXELS = int64_t(512) * 1024 * 1024;

class CDibSectionPainter {
public:
    CDibSectionPainter(CImageStorage* storage);
    virtual ~CDibSectionPainter();
    CDibSectionPainter(const CDibSectionPainter&) = delete;
    CDibSectionPainter& operator=(const CDibSectionPainter&) = delete;

    // A message box with an OK button (the window layer shows it; tests record it).
    void SetMessageBox(std::function<void(const std::string&)> show) { m_messageBox = std::move(show); }

    // Paints the destination rectangle (left, top, right, bottom, in target pixels) of the page. When
    // printing, the section rectangle x0, y0, x1, y1 is what fills the display size. 0 when drawn; -1 when
    // the section could not be made (the rectangle is then filled with the background, a colour word).
    int Paint(IMAGE_POINTER* image, const DIB_PAINT_VIEW& view, int x0, int y0, int x1, int y1,
              const DIB_PAINT_TARGET& target, int left, int top, int right, int bottom, uint32_t background);

    // Expands the PackBits rows of `lines` into an 8-bit section of width x height (the section's size,
    // already turned), bottom-up rows padded to 4 bytes. Stops at the last row or at the end of the data.
    void DecodeRotated(FEBUF* lines, uint8_t* pixels, int width, int height, int rotation);
    // The next byte of the buffer, or -1 at its end; a null buffer resets the reader.
    int ReadByte(FEBUF* lines);

    // Decodes done so far (a repaint of the same image and rotation decodes nothing).
    int DecodeCount() const { return m_nDecodes; }
    int SectionWidth() const { return m_sectionWidth; }
    int SectionHeight() const { return m_sectionHeight; }
    // The section's grey value at (x, y), counted from the top.
    uint8_t SectionPixel(int x, int y) const;

private:
    bool MakeSection(IMAGE_POINTER* image, int rotation);
    void FillBackground(const DIB_PAINT_TARGET& target, int left, int top, int right, int bottom,
                        uint32_t background);

    CImageStorage* m_pStorage;
    std::string m_name;
    std::vector<uint8_t> m_section;
    int m_sectionWidth = 0;
    int m_sectionHeight = 0;
    int m_rotation = -1;
    bool m_failed = false;
    int m_nDecodes = 0;
    std::function<void(const std::string&)> m_messageBox;

    // Byte reader over the lines buffer, through the first work buffer.
    int32_t m_readPosition = 0;
    int32_t m_chunkLength = 0;
};
