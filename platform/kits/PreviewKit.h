#pragma once

// Preview images: one-bit pages read packed from TIFF files, reduced by counting the black pixels of each
// block, and written as pages of a one-bit Group 4 TIFF. A one-bit page never passes through a kit bitmap
// (which holds 8 or 24 bits a pixel), so an E-size page costs its packed size and no more.
//
// Results follow the kit's convention: 1 for success, a negative KIT_ERR_ code for failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"

// A one-bit image held as packed rows of (width + 7) / 8 bytes, most significant bit first, 1 = black.
class CKitBilevelImage {
public:
    // A white image of the given size; KIT_ERR_NO_MEMORY when it cannot be held.
    int Create(int width, int height);
    void Free();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    std::size_t GetBytesPerLine() const { return m_stride; }
    std::uint8_t* Row(int y) { return m_bits.data() + static_cast<std::size_t>(y) * m_stride; }
    const std::uint8_t* Row(int y) const { return m_bits.data() + static_cast<std::size_t>(y) * m_stride; }
    bool IsBlack(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void SetBlack(int x, int y) { Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7)); }

    int GetXResolution() const { return m_xResolution; }
    int GetYResolution() const { return m_yResolution; }
    void SetResolution(int xdpi, int ydpi) {
        m_xResolution = xdpi;
        m_yResolution = ydpi;
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    int m_xResolution = 0;
    int m_yResolution = 0;
    std::vector<std::uint8_t> m_bits;
};

// Reads page `page` (1-based) of a one-bit TIFF, whatever its coding and photometric interpretation, into
// packed rows with 1 = black. KIT_ERR_FILE_NOT_FOUND, KIT_ERR_FILE_FORMAT (not a one-bit TIFF page),
// KIT_ERR_PAGE_NOT_FOUND or KIT_ERR_NO_MEMORY on failure.
int KitLoadBilevelPage(const std::string& path, int page, CKitBilevelImage& image);

// The block reduction of a one-bit image by an integer factor (1 or more) and a threshold percentage
// (0 to 100). The result is round(width / factor) x round(height / factor), halves rounded up; each whole
// factor x factor block of the source gives one pixel, black when the block holds at least
// max(1, round(factor x factor x threshold / 100)) black pixels. Source pixels beyond the last whole block
// are not looked at, and the column or row that rounding adds stays white. The resolution is not set.
// KIT_ERR_BAD_PARAMETER for a factor or threshold out of range or a result of no pixels.
int KitReduceByBlockCount(const CKitBilevelImage& source, int factor, int threshold, CKitBilevelImage& out);

// A kit bitmap as a one-bit image: a pixel darker than mid-grey is black, as the kit's own G4 save does.
int KitBitmapToBilevel(const CKitBitmap& bitmap, CKitBilevelImage& out);

// Writes one-bit images as the pages of a Group 4 TIFF, in order, into a temporary file beside the target
// that Commit renames over it: a failed or abandoned write leaves an existing file as it was.
class CKitPreviewWriter {
public:
    // pageCount is the number of pages the file will hold (recorded in each page's PageNumber tag).
    int Open(const std::string& path, int pageCount);
    int AddPage(const CKitBilevelImage& image);
    int Commit();
    void Abandon();

private:
    CKitTiffFile m_file;
    int m_pageCount = 0;
    int m_written = 0;
};

// Copies a file byte for byte through a temporary file beside the target and a rename.
int KitCopyFileAtomically(const std::string& source, const std::string& target);
