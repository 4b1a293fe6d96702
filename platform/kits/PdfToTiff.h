#pragma once

// The PDF-to-TIFF converter: renders one page of a PDF file into a TIFF page image (one bit per pixel with
// Group 4 coding, or 24-bit colour), and tells page counts and page sizes. The document's PDF page
// operations drive it; the page image input then loads the TIFF like any other page image.

#include <cstdint>
#include <memory>
#include <string>

// Open's result for a file that needs a password: the page image input tells the user so.
constexpr int PDF_PASSWORD_PROTECTED = -2;

// ConvertPage results: 0 converted, negative otherwise.
enum : int {
    PDF_CONVERT_OK = 0,
    PDF_CONVERT_NOT_OPEN = -1,
    PDF_CONVERT_BAD_PAGE = -3,
    PDF_CONVERT_RENDER_FAILED = -4,
    PDF_CONVERT_WRITE_FAILED = -5,
    PDF_CONVERT_TOO_LARGE = -6,
};

// Dithering methods of the converter: 7 error diffusion, 8 an ordered (Bayer) pattern.
enum : int { PDF_DITHER_NONE = 0, PDF_DITHER_DIFFUSION = 7, PDF_DITHER_ORDERED = 8 };

class CPdfToTiff {
public:
    CPdfToTiff();
    ~CPdfToTiff();
    CPdfToTiff(const CPdfToTiff&) = delete;
    CPdfToTiff& operator=(const CPdfToTiff&) = delete;

    // The page count (1 or more); 0 when the file cannot be read as a PDF; PDF_PASSWORD_PROTECTED.
    int Open(const std::string& pdfPath);
    // Size of page `pageIndex` (0-based) in points, as the page is shown (its own rotation applied).
    bool GetPageSize(int pageIndex, double& widthPoints, double& heightPoints) const;

    void SetResolution(int dpi) { m_dpi = dpi; }
    void SetBitDepth(int bits) { m_bits = bits; }    // 1 or 24
    void SetOutputKind(int kind) { m_kind = kind; }  // 3 bilevel TIFF, 4 colour TIFF
    void SetDither(bool on, int method) {
        m_dither = on;
        m_ditherMethod = method;
    }

    // Renders page `pageIndex` (0-based) into tiffPath, replacing any file of that name only when the whole
    // page was written. A PDF_CONVERT_ result.
    int ConvertPage(int pageIndex, const std::string& tiffPath);
    // Always 0.
    int Close();

    // Pixels rendered at a time (the page is rendered in bands of whole rows); bounds the memory used.
    void SetBandPixels(std::int64_t pixels) { m_bandPixels = pixels > 0 ? pixels : m_bandPixels; }

    // The pixel size page `pageIndex` gets at the set resolution.
    bool GetPixelSize(int pageIndex, int& width, int& height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_dpi = 200;
    int m_bits = 1;
    int m_kind = 3;
    bool m_dither = false;
    int m_ditherMethod = PDF_DITHER_NONE;
    std::int64_t m_bandPixels = 4 * 1024 * 1024;
};

// The number of pages of a PDF file; a ";PG" page suffix is cut off first. 0 when it cannot be told.
int GetFilePageCount(const std::string& path);

// The converter's part of converting one PDF page: what the document operation does between creating the
// component and releasing it. The caller reads the settings, measures the memory, logs and reports.
struct PdfPageRequest {
    std::string pdfPath;    // without the ";PG" suffix
    int pageNumber = 1;     // 1-based
    std::string imagePath;  // the TIFF to write
    int resolution = 0;     // above 0: used as it is; else chosen from the page area
    int highRes = 300;
    int lowRes = 200;
    int threshold = 119;  // square inches above which highRes is used
    int doDither = 1;     // 0 black and white, 1 dithered (7), 2 colour, 3 dithered (8); others count as 1
    std::uint64_t availableMemory = 0;  // bytes; 0 when unknown (colour is then not downgraded)
};

struct PdfPageResult {
    int result = 0;  // 1 converted, -1 conversion failed, the page count (0 or less) when not opened
    int pageCount = 0;
    double widthInches = 0;
    double heightInches = 0;
    int dpi = 0;            // the resolution used
    int doDither = 1;       // the mode used, after the memory check
    int convertResult = 0;  // the component's ConvertPage result
    double magic = 0;       // (dpi - 1)^2 x width x height, for the caller's failure bookkeeping
};

PdfPageResult ConvertPdfPageWithConverter(const PdfPageRequest& request);
