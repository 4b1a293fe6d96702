#pragma once

// The page image input of a document's display engine: recognises an image file by its first five bytes,
// reports its pages, size and depth, and loads a page into an image record with the reader that fits.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/storage/ImageStorage.h"

class CFax;
class CImageDecoder;
class CImageSource;
class CTiff;
class IImageInputHost;

// Detected image types.
enum : int {
    IMAGE_TYPE_UNRECOGNISED = -1,
    IMAGE_TYPE_PAGE_BEYOND_FILE = -3,
    IMAGE_TYPE_DOCUMENT = 0,
    IMAGE_TYPE_POINTER_DOCUMENT = 1,
    IMAGE_TYPE_TIFF = 2,
    IMAGE_TYPE_CALS = 3,
    IMAGE_TYPE_TIFF_G4 = 4,
    IMAGE_TYPE_TIFF_PACKBITS = 5,
    IMAGE_TYPE_JPEG = 6,
    IMAGE_TYPE_BITMAP = 7,
    IMAGE_TYPE_C4 = 8,
    IMAGE_TYPE_TIFF_G3 = 9,
    IMAGE_TYPE_SIGNATURE = 10,
    IMAGE_TYPE_SECURED = 11,
    IMAGE_TYPE_PDF = 12,
    IMAGE_TYPE_COLOUR = 14,
};

// OpenImage modes.
enum : int { OPEN_IMAGE_PLAIN = 0, OPEN_IMAGE_ADDING_PAGE = 1, OPEN_IMAGE_SHOWING_PAGE = 3 };

// The type of a file from its first five bytes (-1 when none matches); `scrambled` is set for "TWENC".
int DetectImageType(const uint8_t* first, int count, bool* scrambled = nullptr);

// The image loader's error text by code (a negative code shows the text of 0).
std::string ImageLoaderErrorText(int code);

// A PDF page's name and number: path (cut before ";PG"), a point, the page in four digits, ".tif". A ";PG"
// suffix gives the page unless page is already set; no suffix and page 0 mean page 1. The converted page
// itself is never written beside the PDF: GetCachedPageImageFileName (ImageCache.h) names it.
std::string GetPageImageFileName(std::string& path, int& page);

// The largest CALS raster accepted, in lines; widths are bounded by the 16-bit line positions.
constexpr int32_t CALS_MAX_LINES = 1 << 20;

// Why the last OpenImage or image load failed.
enum : int {
    IMAGE_FAILED_NONE = 0,
    IMAGE_FAILED_MISSING = 1,        // no such file, or no such page in it
    IMAGE_FAILED_NO_PERMISSION = 2,  // the file may not be read
    IMAGE_FAILED_EMPTY = 3,          // empty, or too short to hold an image
    IMAGE_FAILED_UNKNOWN_KIND = 4,   // no signature of an image this program shows
    IMAGE_FAILED_DAMAGED = 5,        // an image of a known kind whose data is broken or cut short
    IMAGE_FAILED_UNSUPPORTED = 6,    // a known kind stored in a way this program does not read
    IMAGE_FAILED_TOO_LARGE = 7,      // beyond the program's image limits
    IMAGE_FAILED_NO_MEMORY = 8,
    IMAGE_FAILED_READ = 9,  // the system could not read the file
};

class CImageIO : public CImageStorage {
public:
    CImageIO(IImageInputHost* doc, CFeb* feb);
    ~CImageIO() override;

    // Detects the type of `path` and sets the fields below. Mode 1 (adding a page) appends the page
    // suffix of page 1 to `path` for a multi-page file named without one.
    void OpenImage(std::string& path, int mode, bool wantInfo);
    // The same on a copy; returns the path as OpenImage left it.
    std::string OpenImageString(const std::string& path, int mode, bool wantInfo);
    // Dots per inch of a file by its type; 0 for other types.
    int GetImageResolution(const std::string& path);

    // Loads the record for `path` after OpenImage of the same path: the loaded record or null (the last
    // image error text then says why).
    IMAGE_POINTER* LoadImageRecord(const std::string& path, bool noTouch);

    IMAGE_POINTER* LoadTiff(IMAGE_POINTER* ip, const char* path = nullptr);
    IMAGE_POINTER* LoadCals(IMAGE_POINTER* ip);
    IMAGE_POINTER* LoadJpeg(IMAGE_POINTER* ip);
    // Loads from `path` when given (a TIFF the kit reads in colour), else from the record's name.
    IMAGE_POINTER* LoadColourRaster(IMAGE_POINTER* ip, const char* path = nullptr);
    IMAGE_POINTER* LoadBitmap(IMAGE_POINTER* ip);
    IMAGE_POINTER* LoadC4(IMAGE_POINTER* ip);
    IMAGE_POINTER* LoadPdfPage(IMAGE_POINTER* ip);

    // Why the last OpenImage or load failed (IMAGE_FAILED_NONE when it did not), and the reason in the
    // user's words, without the file's name: "the image is damaged: ...", "unsupported compression 5".
    int LastFailure() const { return m_nFailure; }
    const std::string& LastFailureReason() const { return m_strFailure; }
    // The last failure as a sentence for the user: "The image is stored in a way Zembrix cannot show:
    // unsupported bits per sample (16)." for a coding the program does not read, the reason itself else.
    std::string LastFailureSentence() const;

    int DetectedType() const { return m_nDetectedType; }
    bool IsMultiPage() const { return m_bMultiPage; }
    int PageCount() const { return m_nPageCount; }
    int Page() const { return m_nPage; }
    bool IsScrambled() const { return m_bScrambled; }
    int BitsPerPixel() const { return m_nBitsPerPixel; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    void ReadTiffInfo(const std::string& file);
    void ReadPdfInfo(const std::string& path);
    bool ReadCalsInfo(const std::string& file);
    bool ReadC4Info(const std::string& file);
    // True when the bitmap's own header decided (`ok` then says whether it was read).
    bool ReadBitmapInfo(const std::string& file, bool* ok);
    int ReadTiffHeader(IMAGE_POINTER* ip, CImageSource& source, int page);
    int ReadCalsHeader(IMAGE_POINTER* ip, CImageSource& source);
    int GetTiffResolution(const std::string& file);
    int GetCalsResolution(const std::string& file);
    int GetC4Resolution(const std::string& file);
    IMAGE_POINTER* LoadPackedDib(IMAGE_POINTER* ip, int kind, const char* path = nullptr);
    // `shown` is the name messages give: the file the user chose, not a converted copy.
    IMAGE_POINTER* LoadTiffAs(IMAGE_POINTER* ip, const std::string& file, const std::string& shown);
    IMAGE_POINTER* FailC4(IMAGE_POINTER* ip, int code, const std::string& name);
    // Records the first reason of a failure; later, vaguer ones do not replace it.
    void Failed(int failure, const std::string& reason);
    void ClearFailure();
    IMAGE_POINTER* Fail(IMAGE_POINTER* ip, int code, const std::string& name);
    void ShowError(int code, const std::string& name);
    void Status(const std::string& text);

    IImageInputHost* m_pHost;
    std::unique_ptr<CTiff> m_pTiff;
    std::unique_ptr<CFax> m_pFax;
    int m_nFailure = IMAGE_FAILED_NONE;
    std::string m_strFailure;
    uint16_t m_nCompression = 0;          // of the page ReadTiffHeader read
    std::vector<uint8_t> m_securedImage;  // the descrambled TIFF of a secured image while it loads

    int m_nDetectedType = -1;
    bool m_bMultiPage = false;
    int m_nPageCount = 0;
    int m_nPage = 0;
    bool m_bScrambled = false;
    int m_nBitsPerPixel = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
