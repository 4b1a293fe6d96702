#pragma once

// The imaging kit: file information, loading pictures into packed device-independent bitmaps, copying and
// resizing bitmaps, and writing one-bit Group 4 TIFF files. Colour, grey, JPEG and arbitrary picture files
// go through it; bilevel TIFF, CALS and C4 pages are decoded by the imaging library's own readers.
//
// Results follow the kit's convention: 1 for success, a negative KIT_ERR_ code for failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    KIT_SUCCESS = 1,
    KIT_ERR_NO_MEMORY = -1,
    KIT_ERR_BAD_PARAMETER = -13,
    KIT_ERR_FILE_NOT_FOUND = -10,
    KIT_ERR_FILE_FORMAT = -9,  // not a picture the kit reads, or a broken one
    KIT_ERR_PAGE_NOT_FOUND = -11,
    KIT_ERR_FILE_WRITE = -16,
    KIT_ERR_WRITE_PROTECTED = -14,  // a read-only file, folder or medium
    KIT_ERR_NO_BITMAP = -20,  // an operation on a bitmap that holds no picture
    KIT_ERR_NOT_WRITABLE_FORMAT = -21,  // a format the kit reads but cannot write (C4, CALS, PDF, secured)
    KIT_ERR_DISK_FULL = -22,            // the disk, a quota or a file size limit ran out while writing
};

// File format codes reported by KitGetFileInfo. 29 is the one callers test for (a one-bit Group 4 TIFF).
enum : int {
    KIT_FORMAT_UNKNOWN = 0,
    KIT_FORMAT_BMP = 6,
    KIT_FORMAT_JPEG = 10,
    KIT_FORMAT_PNG = 75,
    KIT_FORMAT_TIFF = 3,         // any TIFF that is not a one-bit Group 4 one
    KIT_FORMAT_TIFF_CCITT = 27,  // one-bit Group 3 or Modified Huffman TIFF
    KIT_FORMAT_TIFF_G4 = 29,
    KIT_FORMAT_GIF = 14,
    KIT_FORMAT_PNM = 60,
    KIT_FORMAT_WEBP = 80,
};

// The text of a kit result, for the message the user sees.
const char* KitErrorText(int code);

struct KitFileInfo {
    int format = KIT_FORMAT_UNKNOWN;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // bits per sample times samples per pixel (1, 4, 8, 24, 32 ...)
    int xResolution = 0;   // dots per inch; 0 when the file holds none
    int yResolution = 0;
    int pageCount = 0;    // 1 for single-page formats
    int compression = 0;  // TIFF compression tag value; 0 for other formats
};

// Width, height, depth and resolution of page `page` (1-based; TIFF files may hold several) of any file the
// kit reads. KIT_ERR_FILE_NOT_FOUND, KIT_ERR_FILE_FORMAT or KIT_ERR_PAGE_NOT_FOUND on failure.
int KitGetFileInfo(const std::string& path, KitFileInfo& info, int page = 1);

// A packed device-independent bitmap: the 40-byte header, the colour table and the bottom-up rows, each
// padded to 4 bytes. KitDibInfo reads its header back.
struct KitDibInfo {
    int width = 0;
    int height = 0;  // positive: rows are stored bottom-up
    int bitsPerPixel = 0;
    int colorsUsed = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    std::size_t headerSize = 0;  // header plus colour table: the offset of the pixel rows
    std::size_t stride = 0;
};
bool KitReadDibInfo(const std::uint8_t* dib, std::size_t size, KitDibInfo& info);

// Loads page `page` of an image file as a packed DIB: 24 bits per pixel for colour pictures, 8 bits per
// pixel (grey or the file's own palette) for everything of fewer bits. The header carries the file's
// resolution in pixels per metre (0 when it holds none).
int KitLoadPackedDib(const std::string& path, std::vector<std::uint8_t>& dib, int page = 1);

// Depths a bitmap is loaded at: as the file stores it (1 bit for a one-bit page, 8 for grey or a palette,
// 24 for colour), or in whole bytes (a one-bit page then becomes 8-bit grey).
enum : int { KIT_DEPTH_AS_STORED = 0, KIT_DEPTH_BYTES = -1 };

// A kit bitmap: a plain pixel buffer of 1, 8 or 24 bits per pixel that the window layer can paint into
// (rows top-down, each padded to 4 bytes; 24 bits: blue, green, red bytes, like QImage::Format_BGR888;
// 1 bit: most significant bit first, 1 = black, like QImage::Format_Mono with a white-black table).
// 8-bit bitmaps carry a 256-entry palette (grey unless loaded from a file with its own); 1-bit bitmaps the
// two entries white and black.
class CKitBitmap {
public:
    CKitBitmap() = default;

    // A white bitmap of the given size; 1, 8 or 24 bits per pixel.
    int Create(int width, int height, int bitsPerPixel = 24);
    void Free();
    bool IsAllocated() const { return m_width > 0; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    int GetStride() const { return m_stride; }
    int GetBytesPerLine() const { return m_stride; }
    std::uint8_t* Row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_stride; }
    const std::uint8_t* Row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_stride; }
    std::uint8_t* Bits() { return m_pixels.data(); }
    // Palette entries of an 8-bit or 1-bit bitmap as 0x00RRGGBB.
    const std::vector<std::uint32_t>& Palette() const { return m_palette; }

    void SetFileName(const std::string& name) { m_fileName = name; }
    const std::string& GetFileName() const { return m_fileName; }
    void SetXResolution(int dpi) { m_xResolution = dpi; }
    void SetYResolution(int dpi) { m_yResolution = dpi; }
    int GetXResolution() const { return m_xResolution; }
    int GetYResolution() const { return m_yResolution; }

    // The pixel at (x, y) as 0x00RRGGBB.
    std::uint32_t GetPixelColor(int x, int y) const;

    // Loads page `page` (1-based) of a file, in any format the kit reads, at `depth`: KIT_DEPTH_AS_STORED
    // or KIT_DEPTH_BYTES.
    int Load(const std::string& path, int page = 1, int depth = KIT_DEPTH_AS_STORED);
    // The same picture at another depth (1, 8 or 24): into 1 bit a pixel darker than mid-grey is black,
    // into 8 bits it becomes grey.
    int ConvertDepth(int bitsPerPixel);

    // A picture held in memory, at 8 or 24 bits (a one-bit DIB becomes 8-bit grey).
    int LoadMemory(const std::uint8_t* data, std::size_t size);
    int FromPackedDib(const std::uint8_t* dib, std::size_t size);
    int ToPackedDib(std::vector<std::uint8_t>& dib) const;

    // A new bitmap holding the rectangle (clipped to this one); KIT_ERR_BAD_PARAMETER when nothing is left.
    int CopyRect(int left, int top, int width, int height, CKitBitmap& out) const;
    // Scales this bitmap into `target`, keeping target's size and depth (each target pixel the average of
    // the source pixels it covers; into one bit, black when that average is darker than mid-grey).
    int ResizeInto(CKitBitmap& target) const;
    int Resize(int width, int height);

    // Saves the bitmap under its file name (SetFileName) as a one-page TIFF of one bit per pixel with CCITT
    // Group 4 coding: a pixel darker than mid-grey is black. Any file of that name is replaced, atomically:
    // a failed save leaves it as it was.
    int SaveG4Tiff() const;
    int SaveG4Tiff(const std::string& path) const;
    // The toolkit's save call: format KIT_FORMAT_TIFF_G4 at 1 bit per pixel is the one written;
    // KIT_ERR_BAD_PARAMETER for any other.
    int Save(int format, int bitsPerPixel) const;

    // Saves in a format of the kit (PNG, JPEG, BMP, TIFF, or Group 4 TIFF at 1 bit): the format a file was
    // read from, so that a page image keeps its kind. Written beside the target and renamed over it when
    // complete; KIT_ERR_WRITE_PROTECTED for a read-only file or folder, apart from other failures.
    int SaveAs(const std::string& path, int format, int bitsPerPixel) const;

    // Turns the bitmap by a multiple of a quarter turn, clockwise for positive hundredths of a degree.
    int Rotate(int hundredthsOfDegree);

private:
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_stride = 0;
    int m_xResolution = 0;
    int m_yResolution = 0;
    std::string m_fileName;
    std::vector<std::uint8_t> m_pixels;
    std::vector<std::uint32_t> m_palette;
};

// Writes a one-page bilevel TIFF with CCITT Group 4 coding from rows of packed bits (most significant bit
// first, 1 = black), atomically. Shared by the bitmap save and the PDF converter.
int KitWriteG4Tiff(const std::string& path, int width, int height, int xdpi, int ydpi,
                   const std::uint8_t* bits, std::size_t stride);

// The PageName tag (285) of page `page` of a TIFF file; false when the page has none.
bool KitReadTiffPageName(const std::string& path, int page, std::string& name);

// Turns a one-page image file in place by a multiple of a quarter turn (hundredths of a degree, positive
// clockwise). One-bit pages stay one-bit Group 4 TIFF files, others are written as colour TIFF files. The
// file is replaced only when the turned image was written whole.
int KitRotateImageFile(const std::string& path, int hundredthsOfDegree);
