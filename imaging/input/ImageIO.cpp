/*
 * Finds out what kind of image a file holds and loads one page of it into an IMAGE_POINTER record.
 * OpenImage comes first: it judges the file by its leading bytes and leaves type, page, page count
 * and size in members. LoadImageRecord then picks a loader from those members, so both calls must
 * concern the same path. Colour pages end as a packed bitmap, bilevel TIFF and CALS pages as
 * decoded lines, C4 pages as an open decoder. The first reason for a failure is kept in m_nFailure
 * and m_strFailure, next to the numbered codes shown through the host.
 */
#include "imaging/input/ImageIO.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageDecoder.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageInputHost.h"
#include "imaging/render/Plix.h"
#include "imaging/storage/LineCoding.h"
#include "platform/base/String.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PdfToTiff.h"

namespace {

// Shown when a TIFF, CALS or colour page gives no resolution and the loader puts 300 in the
// record. C4 pages fall back to 200 and use the text below.
constexpr const char* kResolution300Warning =
    "Warning: Image resolution not found in image header, 300 dpi will be assumed for the purpose of "
    "measuring.";
constexpr const char* kResolution200Warning =
    "Warning: Image resolution not found in image header, 200 dpi will be assumed for the purpose of "
    "measuring.";

// Drops a page suffix to get a name the file system knows: "plan.tif;PG3" becomes "plan.tif".
// Without a semicolon find gives npos and the whole path comes back.
std::string CutAtSemicolon(const std::string& path) {
    return path.substr(0, path.find(';'));
}

// The length test comes first, so the bytes are not touched when there are too few: one byte
// against "II" is simply false. The view carries its length because the bytes have no NUL at their
// end.
bool StartsNoCase(const uint8_t* p, int count, const char* text) {
    int n = int(std::strlen(text));
    return count >= n && EqualsNoCase(std::string_view(reinterpret_cast<const char*>(p), size_t(n)), text);
}

// Reads `count` bytes at `offset` as text, ending it at the first NUL.
std::string TextAt(CImageSource& source, int64_t offset, int count) {
    // The string keeps a NUL of its own behind the `count` bytes, so the strlen below stops even
    // when the file's bytes hold none.
    std::string text(size_t(count), '\0');
    // A place beyond the end of the file gives an empty string, which the callers treat like a
    // field that is not there.
    if (!source.ReadAt(offset, text.data(), count)) return std::string();
    text.resize(std::strlen(text.c_str()));
    return text;
}

// What ParseCalsHeader found out. Width, lines and dpi are filled in only when code is 0. A dpi of
// 0 then means that the header gave no usable density, and the caller chooses the default.
struct CalsHeader {
    int code = 0;  // 0, or the loader's error code
    int failure = IMAGE_FAILED_NONE;
    std::string why;
    int width = 0;
    int lines = 0;
    int dpi = 0;
    bool tiled = false;
};

// The fixed places of a CALS type 1 header: "rtype:" at 768, the rpelcnt value at 1032, rdensty at 1161.
CalsHeader ParseCalsHeader(CImageSource& source) {
    CalsHeader h;
    // Fills the error fields and returns a copy of h, so whatever the caller must see besides them
    // has to be set in h before this is called.
    auto refuse = [&h](int failure, const std::string& why) {
        h.code = 7;
        h.failure = failure;
        h.why = why;
        return h;
    };
    // Twelve bytes hold the six of "rtype:" and six more for the number. An unreadable place gives
    // an empty string, which compares as different and is refused as damaged.
    std::string rtype = TextAt(source, 768, 12);
    if (rtype.compare(0, 6, "rtype:") != 0)
        return refuse(IMAGE_FAILED_DAMAGED, "the image is damaged: its CALS header gives no raster type");
    // atoi skips blanks, so "rtype: 1" gives 1. Text without a number gives 0 and is refused below
    // as an unsupported type.
    int type = std::atoi(rtype.c_str() + 6);
    // Set before the refusal, which hands out a copy: ReadCalsHeader looks at this flag to put its
    // own message in the status line.
    if (type == 2) h.tiled = true;
    if (type == 2) return refuse(IMAGE_FAILED_UNSUPPORTED, "tiled CALS rasters (type 2) are not supported");
    if (type != 1)
        return refuse(IMAGE_FAILED_UNSUPPORTED, "unsupported CALS raster type " + std::to_string(type));
    // The size is two numbers with a comma between them, for example "003400,004400" for 3400
    // pixels by 4400 lines. Cutting at the line end keeps a comma further on from being taken for
    // the separator.
    std::string pels = TextAt(source, 1032, 20);
    pels = pels.substr(0, pels.find('\n'));
    size_t comma = pels.find(',');
    if (comma == std::string::npos)
        return refuse(IMAGE_FAILED_DAMAGED, "the image is damaged: its CALS header gives no raster size");
    // strtol stops at the comma. A number too big for a long comes back as the largest long, so it
    // is caught by the limits below and does not wrap round to a small size.
    long width = std::strtol(pels.c_str(), nullptr, 10);
    long lines = std::strtol(pels.c_str() + comma + 1, nullptr, 10);
    // Sizes the line positions and the line table cannot hold are refused, not allocated.
    if (width < 1 || lines < 1)
        return refuse(IMAGE_FAILED_DAMAGED, "the image is damaged: its CALS header gives no raster size");
    // The limits are tested on the long values, before the conversion to int further down could
    // cut them.
    if (width > MAX_LINE_WIDTH || lines > CALS_MAX_LINES)
        return refuse(IMAGE_FAILED_TOO_LARGE, "the image is too large: " + std::to_string(width) + " x " +
                                                  std::to_string(lines) + " pixels");
    h.width = int(width);
    h.lines = int(lines);
    // A missing density does not refuse the image: empty or wordy text gives 0, and a negative
    // number is made 0 as well.
    h.dpi = std::atoi(TextAt(source, 1161, 5).c_str());
    if (h.dpi < 0) h.dpi = 0;
    return h;
}

// Makes a malloc block from the vector, because a record's pixels are released with std::free.
// Returns null when memory runs out; the caller owns the block.
void* CopyToHeap(const std::vector<uint8_t>& bytes) {
    void* block = std::malloc(bytes.size());
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Reads a little-endian number byte by byte, so the address needs no alignment. The bytes 2C 01 00
// 00 give 300. The top byte is widened to unsigned before its shift, so that a set high bit does
// not land in the sign of an int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// A failure kind with its text. The text starts with a small letter and has no full stop, because
// LastFailureSentence turns it into a sentence.
struct Reason {
    int failure;
    std::string text;
};

// A file that cannot be opened, by the system's error.
Reason OpenReason(int error) {
    switch (error) {
        case ENOENT:
        // Part of the path that should be a folder is not one, so the file cannot exist there
        // either.
        case ENOTDIR:
            return {IMAGE_FAILED_MISSING, "the file does not exist"};
        case EACCES:
        case EPERM:
            return {IMAGE_FAILED_NO_PERMISSION, "permission to read the file is denied"};
        // OpenImage and LoadC4 pass this value themselves after looking at the file's mode; it
        // need not come from a failed open.
        case EISDIR:
            return {IMAGE_FAILED_READ, "it is a folder, not a file"};
        default:
            return {IMAGE_FAILED_READ, std::string("the file cannot be read: ") + std::strerror(error)};
    }
}

// A TIFF directory that was refused (ReadPageDirectory's and CountPages' results).
Reason TiffDirectoryReason(int rc, const TIFF_DIRECTORY* dir, int page) {
    // `dir` may be null, as the record's directory can be when a page load fails. The text then
    // does without the truncation hint and the field's value.
    const bool cut = dir && dir->cut;
    // Quotes the first 16-bit word of the field that was refused, so that the message can say, for
    // instance, "unsupported bits per sample (16)".
    auto value = [dir](int slot) { return dir ? std::to_string(dir->tf[slot].Tword[0]) : std::string(); };
    switch (rc) {
        case -1:
            return {IMAGE_FAILED_DAMAGED, cut ? "the image is damaged: the file ends before its directory"
                                              : "the image is damaged: its TIFF header cannot be read"};
        case -2:
            return {IMAGE_FAILED_UNSUPPORTED, "unsupported TIFF version (only version 42 is read)"};
        case TIFF_ERR_NO_PAGE:
            return {IMAGE_FAILED_MISSING, "the image has no page " + std::to_string(page)};
        case TIFF_ERR_DIRECTORY_LOOP:
            return {IMAGE_FAILED_DAMAGED, "the image is damaged: its directories lead round in a circle"};
        case TIFF_ERR_TOO_LARGE:
            return {IMAGE_FAILED_TOO_LARGE, "the image is too large: more than 65535 pixels wide or high"};
        case TIFF_ERR_TILED:
            return {IMAGE_FAILED_UNSUPPORTED, "its pixels are kept in tiles, not in strips"};
        case -12:
            return {IMAGE_FAILED_UNSUPPORTED,
                    "unsupported bits per sample (" + value(TS_BITS_PER_SAMPLE) + ")"};
        case -7:
            return {IMAGE_FAILED_UNSUPPORTED,
                    "unsupported samples per pixel (" + value(TS_SAMPLES_PER_PIXEL) + ")"};
        case -11:
            return {IMAGE_FAILED_UNSUPPORTED,
                    "unsupported planar configuration (" + value(TS_PLANAR_CONFIGURATION) + ")"};
        case -9:
            return {IMAGE_FAILED_UNSUPPORTED,
                    "unsupported photometric interpretation (" + value(TS_PHOTOMETRIC) + ")"};
        default:
            // Truncation is asked about before the other codes: a directory that breaks off lacks
            // entries, and the code for a missing entry would hide the real cause.
            if (cut)
                return {IMAGE_FAILED_DAMAGED, "the image is damaged: the file ends inside its directory"};
            if (rc == -13 || rc == -23 || rc == -29)
                return {IMAGE_FAILED_DAMAGED, "the image is damaged: its strips do not match its size"};
            if (rc == -6)
                return {IMAGE_FAILED_DAMAGED, "the image is damaged: its directory names no strips"};
            return {IMAGE_FAILED_DAMAGED, "the image is damaged: its directory gives no image size"};
    }
}

std::string CompressionReason(uint16_t compression) {
    return "unsupported compression " + std::to_string(compression);
}

// A bilevel decoder's result other than success.
Reason DecoderReason(int rc, int32_t kind, uint16_t compression) {
    switch (rc) {
        // Reached for Group 4 data, where running out of codes early counts as damage. LoadTiffAs
        // accepts the same result for its other encodings and does not ask for a reason then.
        case FAX_DONE:
            return {IMAGE_FAILED_DAMAGED, "the image is damaged: its Group 4 data ends before the last line"};
        case FAX_BAD_DATA:
            // One decoder result covers both encodings, so the kind of the record decides the
            // wording: PackBits works row by row and can name a short row.
            return {IMAGE_FAILED_DAMAGED, kind == IMAGE_KIND_TIFF_PACKBITS
                                              ? "the image is damaged: a row of its data ends short"
                                              : "the image is damaged: its coded data is broken"};
        case FAX_NO_MEMORY:
        case FAX_NO_STRIP_BUFFER:
            return {IMAGE_FAILED_NO_MEMORY, "there is not enough memory for the image"};
        case FAX_UNSUPPORTED:
            return {IMAGE_FAILED_UNSUPPORTED, CompressionReason(compression)};
        default:
            return {IMAGE_FAILED_DAMAGED, "the image is damaged: its data cannot be read"};
    }
}

// A picture the imaging kit refused.
Reason KitReason(int rc) {
    switch (rc) {
        case KIT_ERR_FILE_NOT_FOUND:
            return {IMAGE_FAILED_MISSING, "the file does not exist"};
        case KIT_ERR_PAGE_NOT_FOUND:
            return {IMAGE_FAILED_MISSING, "the image has no such page"};
        // The kit's lack of memory is put down to the size of the picture, so the user hears "too
        // large" here and not the out-of-memory text that the decoders give.
        case KIT_ERR_NO_MEMORY:
            return {IMAGE_FAILED_TOO_LARGE, "the image is too large to show"};
        default:
            return {IMAGE_FAILED_DAMAGED,
                    "the image is damaged or stored in a form this program does not read"};
    }
}

}  // namespace

// Tests run from the top and the first match wins. Tags of letters match in either case except
// "zx", which must be in small letters: that keeps it apart from "ZXDSO" further down, which would
// otherwise be taken for a secured image. The longest tags have five bytes, so a caller should
// pass at least five; with fewer, the tests that need more simply fail. `scrambled` may be null.
int DetectImageType(const uint8_t* p, int count, bool* scrambled) {
    if (scrambled) *scrambled = false;
    if (count >= 2 && p[0] == 0x80 && p[1] == 0x00) return IMAGE_TYPE_C4;
    if (StartsNoCase(p, count, "II")) return IMAGE_TYPE_TIFF;
    if (count >= 2 && p[0] == 'z' && p[1] == 'x') return IMAGE_TYPE_SECURED;
    if (StartsNoCase(p, count, "MM")) return IMAGE_TYPE_TIFF;
    if (StartsNoCase(p, count, "SR")) return IMAGE_TYPE_CALS;
    if (StartsNoCase(p, count, "BM")) return IMAGE_TYPE_BITMAP;
    if (count >= 2 && p[0] == 0xFF && p[1] == 0xD8) return IMAGE_TYPE_JPEG;
    if (StartsNoCase(p, count, "%PDF")) return IMAGE_TYPE_PDF;
    if (StartsNoCase(p, count, "TWDOC")) return IMAGE_TYPE_DOCUMENT;
    // The type is the same as for "TWDOC"; only the flag tells the two apart.
    if (StartsNoCase(p, count, "TWENC")) {
        if (scrambled) *scrambled = true;
        return IMAGE_TYPE_DOCUMENT;
    }
    if (StartsNoCase(p, count, "TWDPT")) return IMAGE_TYPE_POINTER_DOCUMENT;
    if (StartsNoCase(p, count, "ZXDSO")) return IMAGE_TYPE_SIGNATURE;
    return IMAGE_TYPE_UNRECOGNISED;
}

// Words for the numbered codes that the loaders pass to ShowError. They are coarser than the
// reasons kept by Failed: every refusal of a CALS header, for example, arrives here as 7.
std::string ImageLoaderErrorText(int code) {
    switch (code) {
        case 1:
            return "Cannot open file";
        case 2:
            return "File read error";
        case 3:
            return "Unrecognized file type";
        case 4:
            return "Insufficient memory";
        case 5:
            return "Error in image file";
        case 6:
            return "Unsupported tiff version";
        case 7:
            return "Unsupported header information";
        case 8:
            return "Not a bilevel image";
        case 9:
            return "Image is uncompressed";
        case 11:
            return "Cannot open first image file";
        case 12:
            return "Buffer Overrun";
        default:
            return "Error number 12";
    }
}

// Builds the page image's name and changes both arguments on the way. With "plan.pdf;PG3" and page
// 0, path becomes "plan.pdf", page becomes 3 and the result is "plan.pdf.0003.tif". A page that is
// not 0 wins over the number in the suffix, but the suffix is cut all the same.
std::string GetPageImageFileName(std::string& path, int& page) {
    size_t suffix = path.find(";PG");
    if (suffix != std::string::npos) {
        if (page == 0) page = std::atoi(path.c_str() + suffix + 3);
        path.resize(suffix);
    }
    // Covers a missing suffix as well as one without a usable number, such as ";PGx" or ";PG-2".
    if (page <= 0) page = 1;
    // Sixteen bytes are just enough for the largest int: a dot, ten digits, ".tif" and the final
    // NUL.
    char number[16];
    std::snprintf(number, sizeof number, ".%04d.tif", page);
    return path + number;
}

// The default conversion, which a host may replace. GetPageImageFileName is called for its side
// effects, the cut suffix and the settled page number; the name it returns is dropped because the
// caller says where the image goes. LoadPdfPage takes a result of 1 as success.
int IImageInputHost::ConvertPdfPage(const std::string& pdfPath, int page, const std::string& imagePath) {
    PdfPageRequest request;
    std::string file = pdfPath;
    int number = page;
    GetPageImageFileName(file, number);
    request.pdfPath = file;
    request.pageNumber = number;
    request.imagePath = imagePath;
    return ConvertPdfPageWithConverter(request).result;
}

// The default for a host without secured images: it says so in the status line and returns false,
// which LoadTiffAs turns into an open failure.
bool IImageInputHost::ReadSecuredImage(const std::string& /*path*/, std::vector<uint8_t>& /*tiff*/) {
    // Descrambling is the document's (the security code lives above the imaging layer).
    ShowStatusMessage("Secured page images are shown only inside a document.");
    return false;
}

// The host is passed to the base class and kept here as well. It may be null, which is why its
// uses in this class are guarded. The TIFF and fax helpers hold a pointer back to this object and
// are owned by it.
CImageIO::CImageIO(IImageInputHost* doc, CFeb* feb)
    : CImageStorage(doc, feb),
      m_pHost(doc),
      m_pTiff(std::make_unique<CTiff>(doc, this)),
      m_pFax(std::make_unique<CFax>(doc, this)) {}

// Defined here because destroying the unique_ptr members needs the full definitions of CTiff and
// CFax, which the includes above provide.
CImageIO::~CImageIO() = default;

void CImageIO::Status(const std::string& text) {
    if (m_pHost) m_pHost->ShowStatusMessage(text);
}

// The first reason wins. The place closest to the trouble reports first, and the general reasons
// given later by its callers change nothing. ClearFailure must therefore run before a new attempt,
// as OpenImage and LoadImageRecord do.
void CImageIO::Failed(int failure, const std::string& reason) {
    if (m_nFailure != IMAGE_FAILED_NONE) return;
    m_nFailure = failure;
    m_strFailure = reason;
}

// Turns the stored reason into a sentence: "the file does not exist" becomes "The file does not
// exist." An unsupported form gets an introduction instead, and its reason keeps the small letter.
// Empty when nothing has failed.
std::string CImageIO::LastFailureSentence() const {
    if (m_strFailure.empty()) return std::string();
    if (m_nFailure == IMAGE_FAILED_UNSUPPORTED)
        return "The image is stored in a way Zembrix cannot show: " + m_strFailure + ".";
    std::string text = m_strFailure + ".";
    // toupper is defined only for values of unsigned char and EOF, so a byte above 127 must not
    // reach it as a negative char.
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

void CImageIO::ClearFailure() {
    m_nFailure = IMAGE_FAILED_NONE;
    m_strFailure.clear();
}

// Only code 1, the file that cannot be opened, adds the name to its text. Without a host nothing
// is shown.
void CImageIO::ShowError(int code, const std::string& name) {
    if (!m_pHost) return;
    std::string text = ImageLoaderErrorText(code);
    if (code == 1) text += ",\n" + name;
    m_pHost->ShowMessageBox(text, "Error");
}

// The common way out for a TIFF or CALS load that fails before decoding. It shows the code, frees
// the directory, deletes the record and returns null, so a loader can write "return Fail(...)" and
// must not touch ip afterwards. Code 0 skips the message box.
IMAGE_POINTER* CImageIO::Fail(IMAGE_POINTER* ip, int code, const std::string& name) {
    if (code != 0) ShowError(code, name);
    if (ip) {
        FreeTiffDirectory(ip->tiff_info);
        ip->tiff_info = nullptr;
        delete_ip(ip);
    }
    if (m_pHost) m_pHost->ResetShownPage();
    return nullptr;
}

// ---- detection
// ---------------------------------------------------------------------------------------------

void CImageIO::OpenImage(std::string& path, int mode, bool wantInfo) {
    // A negative type means that nothing can be loaded; it stays if the file cannot be opened or
    // read below.
    m_nDetectedType = -1;
    m_bMultiPage = false;
    m_nPageCount = 0;
    m_nWidth = m_nHeight = m_nBitsPerPixel = 0;
    m_bScrambled = false;
    ClearFailure();
    if (m_pHost) m_pHost->SetLastImageError("");

    const std::string file = CutAtSemicolon(path);
    FILE* f = std::fopen(file.c_str(), "rb");
    int openError = f ? 0 : errno;
    struct stat st {};
    // fopen can succeed on a folder, so the mode is checked before the first read. The error is
    // stored before fclose, which may change errno.
    if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        openError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        std::fclose(f);
        f = nullptr;
    }
    if (!f) {
        if (m_pHost && !m_pHost->IsDocumentLoaded()) Status("The file \"" + file + "\" cannot be opened.");
        if (m_pHost) m_pHost->SetLastImageError("Cannot open file: " + file);
        Reason why = OpenReason(openError);
        Failed(why.failure, why.text);
        return;
    }
    uint8_t first[5];
    size_t got = std::fread(first, 1, 5, f);
    std::fclose(f);
    // DetectImageType needs five bytes for its longest tags, so a shorter file is refused here,
    // with a text of its own when it has no bytes at all.
    if (got < 5) {
        if (m_pHost) m_pHost->SetLastImageError("File read error:" + file);
        Failed(IMAGE_FAILED_EMPTY, got == 0 ? "the file is empty" : "the file is too short to be an image");
        return;
    }
    m_nDetectedType = DetectImageType(first, 5, &m_bScrambled);
    if (m_nDetectedType == IMAGE_TYPE_UNRECOGNISED) {
        if (m_pHost) m_pHost->SetLastImageError("Unrecognized file type: " + file);
        Failed(IMAGE_FAILED_UNKNOWN_KIND, "it is not an image of a kind this program shows");
        return;
    }
    // A TIFF's type is refined by this call, for example to Group 4 or colour, or set to -1 when
    // its directories cannot be read. The test for a negative type below ends the work in that
    // case.
    if (m_nDetectedType == IMAGE_TYPE_TIFF) ReadTiffInfo(file);
    if (m_nDetectedType == IMAGE_TYPE_PDF) ReadPdfInfo(path);  // the suffix names the converted page
    if (m_nDetectedType < 0) return;

    if (m_bMultiPage) {
        m_nPage = 1;
        size_t suffix = path.find(";PG");
        // The suffix picks the page and anything below 1 counts as 1, so ";PG0" shows the first
        // page.
        if (suffix != std::string::npos) {
            m_nPage = std::max(std::atoi(path.c_str() + suffix + 3), 1);
        } else if (mode == OPEN_IMAGE_SHOWING_PAGE) {
            Status(
                "Warning: A this is a multi-page TIFF that was added to the TWD as a single page. Showing "
                "first image only.");
        } else if (mode == OPEN_IMAGE_ADDING_PAGE) {
            path += ";PG1";  // a new string: the caller's text is never written past its end
        }
        // Asking for page 5 of a file with 3 pages sets m_nPage to 3, but the type tells the
        // caller that the wanted page is not there. The reason is composed before m_nPage is
        // overwritten, so it still names 5.
        if (m_nPage > m_nPageCount) {
            Failed(IMAGE_FAILED_MISSING, "the image has no page " + std::to_string(m_nPage) + "; it has " +
                                             std::to_string(m_nPageCount));
            m_nPage = m_nPageCount;
            m_nDetectedType = IMAGE_TYPE_PAGE_BEYOND_FILE;
        }
        // Multi-page files stop here: ReadTiffInfo or ReadPdfInfo has already set what is known of
        // their size.
        return;
    }
    // Page 0 stands for a file that is not multi-page. The loaders raise it to 1 where they need a
    // page number.
    m_nPage = 0;
    if (!wantInfo || (m_nDetectedType >= 10 && m_nDetectedType <= 13)) return;
    // The kit reads neither CALS nor C4; their own headers answer.
    bool ok;
    if (m_nDetectedType == IMAGE_TYPE_CALS) {
        ok = ReadCalsInfo(file);
    } else if (m_nDetectedType == IMAGE_TYPE_C4) {
        // The chain leans on ReadBitmapInfo's two answers. When it returns true, `ok` is set and
        // the empty branch is taken; when it returns false, the bitmap falls through to the kit
        // like the other pictures.
        ok = ReadC4Info(file);
    } else if (m_nDetectedType == IMAGE_TYPE_BITMAP && ReadBitmapInfo(file, &ok)) {
        // the bitmap's own header answered
    } else {
        KitFileInfo info;
        int rc = KitGetFileInfo(file, info);
        ok = rc == KIT_SUCCESS;
        if (!ok) {
            Reason why = KitReason(rc);
            Failed(why.failure, why.text);
        }
        m_nWidth = info.width;
        m_nHeight = info.height;
        m_nBitsPerPixel = info.bitsPerPixel;
    }
    // A file whose size cannot be found is reported as unrecognised even though its first bytes
    // matched, and no half-read size is left behind.
    if (!ok) {
        m_nDetectedType = IMAGE_TYPE_UNRECOGNISED;
        m_nWidth = m_nHeight = m_nBitsPerPixel = 0;
    }
}

// For callers whose path must not change: the possible ";PG1" goes into the copy that is returned.
std::string CImageIO::OpenImageString(const std::string& path, int mode, bool wantInfo) {
    std::string copy = path;
    OpenImage(copy, mode, wantInfo);
    return copy;
}

// Counts the pages, reads one directory and derives the finer type from it. On failure the type
// becomes -1, which ends OpenImage.
void CImageIO::ReadTiffInfo(const std::string& file) {
    CImageSource source;
    if (!source.Open(file)) {
        Reason why = OpenReason(errno);
        Failed(why.failure, why.text);
        Status("Cannot open file, \"" + file + "\"");
        m_nDetectedType = -1;
        return;
    }
    TIFF_DIRECTORY* dir = AllocateTiffDirectory();
    if (!dir) {
        Status("Insufficient memory.");
        Failed(IMAGE_FAILED_NO_MEMORY, "there is not enough memory for the image");
        m_nDetectedType = -1;
        return;
    }
    // The directory borrows the local source. The pointer is taken out again before the directory
    // is freed, on the failing path and at the end.
    dir->file = &source;
    // Counting walks every directory once; a chain that loops back is refused instead of followed.
    int pages = m_pTiff->CountPages(dir);
    // When the count is below 1 it becomes the result itself. A count of 0 gives rc 0 with no
    // page, which is why the test below looks at both values and why the reason has a branch of
    // its own for rc 0.
    int rc = pages >= 1 ? m_pTiff->ReadPageDirectory(pages, dir) : pages;
    if (rc != 0 || pages < 1) {
        Status(rc == -1   ? "Error in image file: \"" + file + "\""
               : rc == -2 ? std::string("Unsupported tiff version")
                          : std::string("Unsupported header information"));
        Reason why = rc == 0 ? Reason{IMAGE_FAILED_DAMAGED, dir->cut ? "the image is damaged: the file ends "
                                                                       "before its first directory"
                                                                     : "the image is damaged: its first "
                                                                       "directory cannot be read"}
                             : TiffDirectoryReason(rc, dir, std::max(pages, 1));
        Failed(why.failure, why.text);
        // The page says why it is not shown: the reason found here, not a guess.
        if (m_pHost) m_pHost->SetLastImageError(LastFailureSentence());
        dir->file = nullptr;
        FreeTiffDirectory(dir);
        m_nDetectedType = -1;
        return;
    }
    // The values of the last directory stay, as a walk through them all leaves them.
    uint16_t compression = dir->tf[TS_COMPRESSION].Tword[0];
    int bits = dir->tf[TS_BITS_PER_SAMPLE].Tword[0];
    // Without the field one sample per pixel is assumed, which is TIFF's default.
    int samples = dir->tf[TS_SAMPLES_PER_PIXEL].present ? dir->tf[TS_SAMPLES_PER_PIXEL].Tword[0] : 1;
    int type = IMAGE_TYPE_TIFF;
    // Compression is asked before depth. An 8-bit PackBits page is therefore typed as PackBits
    // here, and LoadTiffAs finds its depth later and sends it to the colour loader. With other
    // compressions, 3 samples of 8 bits give 24 and the type is colour.
    if (compression == 4)
        type = IMAGE_TYPE_TIFF_G4;
    else if (compression == 32773)
        type = IMAGE_TYPE_TIFF_PACKBITS;
    else if (samples * bits > 1)
        type = IMAGE_TYPE_COLOUR;
    if (compression == 3) {
        Status("Fasimile group 3 is used");
        type = IMAGE_TYPE_TIFF_G3;
    }
    m_nDetectedType = type;
    m_nWidth = int(TiffFieldValue(dir->tf[TS_IMAGE_WIDTH], 0));
    m_nHeight = int(TiffFieldValue(dir->tf[TS_IMAGE_LENGTH], 0));
    m_nBitsPerPixel = bits;
    m_bMultiPage = pages > 1;
    // 0 stands for a file of one page, not for a file without pages; m_bMultiPage goes with it.
    m_nPageCount = pages > 1 ? pages : 0;
    dir->file = nullptr;
    FreeTiffDirectory(dir);
}

// The page count comes from the PDF, the size from the page's converted image in the cache. Before
// the first conversion there is no such image and the size stays 0; LoadPdfPage fills it in once
// it has converted the page.
void CImageIO::ReadPdfInfo(const std::string& path) {
    int pages = GetFilePageCount(path);
    m_nPageCount = pages > 1 ? pages : 0;
    m_bMultiPage = pages > 1;
    std::string pdf = path;
    int page = 0;
    std::string tiff = GetCachedPageImageFileName(pdf, page);
    KitFileInfo info;
    if (KitGetFileInfo(tiff, info) == KIT_SUCCESS) {
        m_nBitsPerPixel = info.bitsPerPixel;
        m_nWidth = info.width;
        m_nHeight = info.height;
    }
}

bool CImageIO::ReadCalsInfo(const std::string& file) {
    CImageSource source;
    if (!source.Open(file)) return false;
    CalsHeader h = ParseCalsHeader(source);
    if (h.code != 0) {
        Failed(h.failure, h.why);
        return false;
    }
    m_nWidth = h.width;
    m_nHeight = h.lines;
    // Set without asking the header: CALS type 1 holds Group 4 data, which is bilevel.
    m_nBitsPerPixel = 1;
    return true;
}

// Gives one of three answers. True with *ok true means that the header gave the size. True with
// *ok false means that the bitmap is too large and the kit must not try it. False leaves *ok unset
// and sends the caller to the kit.
bool CImageIO::ReadBitmapInfo(const std::string& file, bool* ok) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    CPlix plix(m_pHost);
    void* header = plix.ReadDibHeader(f);
    std::fclose(f);
    if (header) {
        const auto* h = static_cast<const BITMAPINFOHEADER*>(header);
        m_nWidth = h->biWidth;
        m_nHeight = h->biHeight;
        m_nBitsPerPixel = h->biBitCount;
        // The header block belongs to this method, and the values have been copied into members
        // before it is freed.
        std::free(header);
        *ok = true;
        return true;
    }
    if (plix.LastReadResult() != PLIX_READ_TOO_LARGE) return false;  // the kit may read other headers
    Failed(IMAGE_FAILED_TOO_LARGE, "the image is too large: " + plix.LastReadError());
    *ok = false;
    return true;
}

// Opens the decoder just to ask for its width (3) and height (4). The decoder is freed before the
// sizes are judged; the pointer is used after that only to tell whether the opening worked.
bool CImageIO::ReadC4Info(const std::string& file) {
    CImageDecoder* decoder = img_open(file.c_str());
    if (decoder) {
        m_nWidth = img_get_value(decoder, 3);
        m_nHeight = img_get_value(decoder, 4);
        img_free(decoder);
    }
    m_nBitsPerPixel = 1;
    if (decoder && m_nWidth > 0 && m_nHeight > 0) return true;
    Failed(IMAGE_FAILED_DAMAGED, "the image is damaged: its JEDMICS C4 header is invalid");
    return false;
}

// ---- resolution
// --------------------------------------------------------------------------------------------

int CImageIO::GetTiffResolution(const std::string& file) {
    CImageSource source;
    if (!source.Open(file)) return 0;
    TIFF_DIRECTORY* dir = AllocateTiffDirectory();
    if (!dir) return 0;
    dir->file = &source;
    int rc = m_pTiff->ReadPageDirectory(1, dir);
    int32_t dpi = 0;
    if (rc == 0 && !CTiff::GetResolutionDpi(dir, &dpi)) dpi = 300;
    dir->file = nullptr;
    FreeTiffDirectory(dir);
    return rc == 0 ? dpi : 0;
}

// Applies the same 300 as LoadCals, so that asking for the resolution and loading the image agree.
int CImageIO::GetCalsResolution(const std::string& file) {
    CImageSource source;
    if (!source.Open(file)) return 0;
    CalsHeader h = ParseCalsHeader(source);
    if (h.code != 0) return 0;
    return h.dpi > 0 ? h.dpi : 300;
}

int CImageIO::GetC4Resolution(const std::string& file) {
    CImageDecoder* decoder = img_open(file.c_str());
    if (!decoder) return 0;
    int dpi = img_get_value(decoder, 2);
    img_free(decoder);
    // The same fallback as in LoadC4, where a page without a resolution gets 200.
    return dpi > 0 ? dpi : 200;
}

// Runs OpenImage, and so replaces the type, page, count, size and failure kept from an earlier
// call. After it, OpenImage must run again before another image is loaded.
int CImageIO::GetImageResolution(const std::string& path) {
    std::string copy = path;
    OpenImage(copy, OPEN_IMAGE_ADDING_PAGE, true);
    const std::string file = CutAtSemicolon(copy);
    switch (m_nDetectedType) {
        case IMAGE_TYPE_TIFF:
        case IMAGE_TYPE_TIFF_G4:
        case IMAGE_TYPE_TIFF_PACKBITS:
        case IMAGE_TYPE_COLOUR:
            return GetTiffResolution(file);
        case IMAGE_TYPE_CALS:
            return GetCalsResolution(file);
        case IMAGE_TYPE_JPEG:
        case IMAGE_TYPE_BITMAP:
            // LoadPackedDib puts the same 75 in the record of a JPEG or a bitmap.
            return 75;
        case IMAGE_TYPE_C4:
            return GetC4Resolution(file);
        case IMAGE_TYPE_PDF: {
            std::string pdf = copy;
            // Page 0 makes the cache name take its number from the suffix, which OpenImage may
            // just have added to the copy. If the page has not been converted yet, its image
            // cannot be opened and the result is 0.
            int page = 0;
            return GetTiffResolution(GetCachedPageImageFileName(pdf, page));
        }
        default:
            return 0;
    }
}

// ---- loading
// -----------------------------------------------------------------------------------------------

IMAGE_POINTER* CImageIO::LoadImageRecord(const std::string& path, bool noTouch) {
    if (m_nDetectedType < 0) return nullptr;
    ClearFailure();
    IMAGE_POINTER* ip = GetImagePointer(path.c_str(), !noTouch);
    if (!ip) {
        if (m_pHost) m_pHost->SetLastImageError("Insufficient memory.");
        Failed(IMAGE_FAILED_NO_MEMORY, "there is not enough memory for the image");
        return nullptr;
    }
    ip->page = m_nPage;
    // The record is already filled, so it is returned without reading the file again.
    if (ip->loaded) return ip;
    if (m_pHost) m_pHost->SetBusyCursor(true);
    IMAGE_POINTER* result = ip;
    switch (m_nDetectedType) {
        case IMAGE_TYPE_TIFF:
        case IMAGE_TYPE_TIFF_G4:
        case IMAGE_TYPE_TIFF_PACKBITS:
        case IMAGE_TYPE_SECURED:
            result = LoadTiff(ip);
            break;
        case IMAGE_TYPE_CALS:
            result = LoadCals(ip);
            break;
        case IMAGE_TYPE_JPEG:
            result = LoadJpeg(ip);
            break;
        case IMAGE_TYPE_BITMAP:
            result = LoadBitmap(ip);
            break;
        case IMAGE_TYPE_C4:
            result = LoadC4(ip);
            break;
        case IMAGE_TYPE_PDF:
            result = LoadPdfPage(ip);
            break;
        case IMAGE_TYPE_COLOUR:
            result = LoadColourRaster(ip);
            break;
        default:
            break;  // recognised only: the empty record is returned
    }
    if (m_pHost) m_pHost->SetBusyCursor(false);
    // The general reason given here takes effect only if the loader recorded none, since Failed
    // keeps the first.
    if (!result) {
        if (m_pHost) m_pHost->SetLastImageError("Error loading image.");
        Failed(IMAGE_FAILED_DAMAGED, "the image cannot be loaded");
        return nullptr;
    }
    // A page may load with fewer lines than its header promises, as LoadTiffAs allows outside
    // Group 4. It is shown, with this warning.
    if (result->line_table && result->lines_done < result->line_count)
        Status("Warning: Image is incomplete.");
    return result;
}

// Fills the record from one page's directory and returns 0 or a code for ShowError. On failure the
// directory stays in ip->tiff_info, and the caller frees it through Fail.
int CImageIO::ReadTiffHeader(IMAGE_POINTER* ip, CImageSource& source, int page) {
    ip->tiff_info = AllocateTiffDirectory();
    if (!ip->tiff_info) return 4;
    TIFF_DIRECTORY* dir = ip->tiff_info;
    dir->file = &source;
    int rc = m_pTiff->ReadPageDirectory(page, dir);
    // The source belongs to the caller's stack and the directory to the record, which may live
    // longer, so the link is cut at once.
    dir->file = nullptr;
    if (rc != 0) {
        Reason why = TiffDirectoryReason(rc, dir, page);
        Failed(why.failure, why.text);
    }
    if (rc == -1) return 5;
    if (rc == -2) return 6;
    if (rc != 0) return 7;
    int32_t dpi = 0;
    // 0 means that the page states no resolution; LoadTiffAs then puts in 300 and warns.
    ip->dpi = CTiff::GetResolutionDpi(dir, &dpi) ? dpi : 0;
    ip->width = int32_t(TiffFieldValue(dir->tf[TS_IMAGE_WIDTH], 0));
    ip->line_count = int32_t(TiffFieldValue(dir->tf[TS_IMAGE_LENGTH], 0));
    m_nCompression = dir->tf[TS_COMPRESSION].Tword[0];
    switch (m_nCompression) {
        // The kind is left alone: LoadTiffAs has set IMAGE_KIND_TIFF_MH beforehand, which is the
        // one for this compression.
        case 2:
            return 0;
        case 4:
            ip->kind = IMAGE_KIND_TIFF_G4;
            return 0;
        case 32773:
            ip->kind = IMAGE_KIND_TIFF_PACKBITS;
            return 0;
        default:
            // No decoder for it: uncompressed bilevel pages, Group 3 and the rest are refused.
            Failed(IMAGE_FAILED_UNSUPPORTED, CompressionReason(m_nCompression));
            return m_nCompression == 1 ? 9 : 7;
    }
}

IMAGE_POINTER* CImageIO::LoadTiff(IMAGE_POINTER* ip, const char* path) {
    if (!ip) return nullptr;
    const std::string file = CutAtSemicolon(path ? path : ip->name);
    return LoadTiffAs(ip, file, file);
}

// Reads `file` but names `shown` in its messages. The two differ for a PDF page, where `file` is
// the converted image in the cache and `shown` is the user's PDF.
IMAGE_POINTER* CImageIO::LoadTiffAs(IMAGE_POINTER* ip, const std::string& file, const std::string& shown) {
    UpdateMemoryStatus();
    ip->kind = IMAGE_KIND_TIFF_MH;
    const bool secured = m_nDetectedType == IMAGE_TYPE_SECURED;
    // A secured file is not shown to the kit, since its bytes have to go through ReadSecuredImage
    // first.
    if (!secured) {
        KitFileInfo info;
        // Colour and grey pages go through the kit. The record keeps its name (suffix and all), so the
        // table still finds it under the name it was asked for.
        if (KitGetFileInfo(file, info, std::max(ip->page, 1)) == KIT_SUCCESS && info.bitsPerPixel > 1)
            return LoadColourRaster(ip, file.c_str());
    }
    CImageSource source;
    bool opened;
    if (secured) {
        m_securedImage.clear();
        // The host must both report success and deliver bytes; an empty result counts as a failure
        // to open.
        opened = m_pHost && m_pHost->ReadSecuredImage(file, m_securedImage) && !m_securedImage.empty();
        if (opened) source.AttachMemory(m_securedImage.data(), int64_t(m_securedImage.size()));
    } else {
        opened = source.Open(file);
    }
    if (!opened) {
        Reason why =
            secured ? Reason{IMAGE_FAILED_READ, "the secured image cannot be read"} : OpenReason(errno);
        Failed(why.failure, why.text);
        return Fail(ip, 1, shown);
    }
    // The record holds 32 bits, so a file of 3 GB is entered as 2147483647.
    ip->file_size = int32_t(std::min<int64_t>(source.Size(), INT32_MAX));

    // Only a multi-page file uses the record's page. A converted PDF page is a TIFF with a single
    // page, so 1 is read even when the record shows page 7 of the PDF.
    int page = m_bMultiPage && m_nDetectedType != IMAGE_TYPE_PDF ? std::max(ip->page, 1) : 1;
    if (secured) {
        // The pages inside a secured image are not counted before it is descrambled: its ";PG" names one.
        const char* suffix = std::strstr(ip->name, ";PG");
        page = suffix ? std::max(std::atoi(suffix + 3), 1) : 1;
    }
    int code = ReadTiffHeader(ip, source, page);
    if (code != 0) return Fail(ip, code, shown);
    if (ip->dpi == 0) {
        ip->dpi = 300;
        Status(kResolution300Warning);
    }
    // Kept aside because the page loader works on the same record: dpi is put back after it, and
    // the kind tells below how FAX_DONE is to be read.
    const int dpi = ip->dpi;
    const int32_t kind = ip->kind;
    FreeTiffDirectory(ip->tiff_info);  // the page loader reads its own copy of the directory
    ip->tiff_info = nullptr;
    int rc = LoadBilevelTiffPage(&source, page, ip, m_pTiff.get(), m_pFax.get());
    ip->dpi = dpi;
    // Negative results other than FAX_READ_ERROR are directory codes and are worded as such. The
    // page loader may have left its own directory in the record; if not, TiffDirectoryReason copes
    // with null.
    if (rc < 0 && rc != FAX_READ_ERROR) {
        Reason why = TiffDirectoryReason(rc, ip->tiff_info, page);
        Failed(why.failure, why.text);
    } else if (rc == TIFF_LOAD_UNSUPPORTED) {
        Failed(IMAGE_FAILED_UNSUPPORTED,
               ip->bits_per_pixel != 1
                   ? "unsupported bits per sample (" + std::to_string(ip->bits_per_pixel) + ")"
                   : CompressionReason(m_nCompression));
    } else if (rc != 0 && !(rc == FAX_DONE && kind != IMAGE_KIND_TIFF_G4)) {
        Reason why = DecoderReason(rc, kind, m_nCompression);
        Failed(why.failure, why.text);
    }
    // Data that ends early is an error (5) for Group 4 but accepted for the other kinds, whose
    // page keeps the lines it has. The named results are translated before the range test, which
    // turns everything outside 0 to 12 into 5.
    if (rc == FAX_DONE) rc = kind == IMAGE_KIND_TIFF_G4 ? 5 : 0;
    if (rc == TIFF_LOAD_UNSUPPORTED) rc = 7;
    if (rc < 0 || rc > 12) rc = 5;
    FreeTiffDirectory(ip->tiff_info);
    ip->tiff_info = nullptr;
    // The source is closed before the descrambled bytes are dropped, because for a secured image
    // it was attached to them.
    source.Close();
    m_securedImage.clear();
    if (rc != 0) {
        ShowError(rc, shown);
        delete_ip(ip);
        return nullptr;
    }
    ip->loaded = 1;
    return ip;
}

// Moves the parsed header into the record. The dpi may still be 0 here; LoadCals replaces it.
int CImageIO::ReadCalsHeader(IMAGE_POINTER* ip, CImageSource& source) {
    CalsHeader h = ParseCalsHeader(source);
    if (h.tiled) Status("Does not support tiled CALS raster");
    if (h.code != 0) Failed(h.failure, h.why);
    if (h.code != 0) return h.code;
    ip->width = h.width;
    ip->line_count = h.lines;
    ip->dpi = h.dpi;
    return 0;
}

IMAGE_POINTER* CImageIO::LoadCals(IMAGE_POINTER* ip) {
    if (!ip) return nullptr;
    UpdateMemoryStatus();
    ip->kind = IMAGE_KIND_CALS;
    const std::string file = CutAtSemicolon(ip->name);
    CImageSource source;
    if (!source.Open(file)) {
        Reason why = OpenReason(errno);
        Failed(why.failure, why.text);
        return Fail(ip, 1, file);
    }
    ip->file_size = int32_t(std::min<int64_t>(source.Size(), INT32_MAX));
    int code = ReadCalsHeader(ip, source);
    if (code != 0) return Fail(ip, code, file);
    if (ip->dpi == 0) {
        ip->dpi = 300;
        Status(kResolution300Warning);
    }
    // The raster data of a CALS file begins right after its header of 2048 bytes.
    if (!source.Seek(2048)) {
        Failed(IMAGE_FAILED_DAMAGED, "the image is damaged: the file ends inside its CALS header");
        return Fail(ip, 5, file);
    }
    ip->tiff_info = nullptr;
    // m_pFax outlives this call while the source is local, so the pointer must be taken back
    // before the method returns, as is done after decoding.
    m_pFax->SetCalsSource(&source);
    int rc = m_pFax->BeginGroup4(ip);
    if (rc == FAX_OK) rc = m_pFax->DecodeGroup4(ip);
    // Runs whether or not BeginGroup4 succeeded; rc keeps the first result that was not FAX_OK.
    m_pFax->EndGroup4(ip);
    m_pFax->SetCalsSource(nullptr);
    source.Close();
    if (rc != 0) {
        Reason why = DecoderReason(rc, IMAGE_KIND_CALS, 4);
        Failed(why.failure, why.text);
    }
    // Unlike LoadTiffAs, FAX_DONE is an error here without exception, because CALS data is Group
    // 4.
    if (rc == FAX_DONE || rc < 0 || rc > 12) rc = 5;
    if (rc != 0) {
        ShowError(rc, file);
        delete_ip(ip);
        return nullptr;
    }
    ip->bits_per_pixel = 1;
    ip->loaded = 1;
    return ip;
}

// Loads a picture as one memory block: a bitmap header followed by its data. `path` replaces the
// record's name when the pixels come from another file. On failure the record is deleted and null
// returned.
IMAGE_POINTER* CImageIO::LoadPackedDib(IMAGE_POINTER* ip, int kind, const char* path) {
    UpdateMemoryStatus();
    // The picture is kept in ip->pixels, so the line buffer of the record and its marks are not
    // needed.
    if (ip->lines) {
        Feb()->delete_FEB(ip->lines);
        ip->lines = nullptr;
        delete ip->marks;
        ip->marks = nullptr;
    }
    ip->kind = kind;
    const std::string file = CutAtSemicolon(path ? path : ip->name);
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    // A size that cannot be read is entered as 0 and does not stop the load.
    ip->file_size = ec ? 0 : int32_t(std::min<uintmax_t>(size, INT32_MAX));
    // Bitmaps are read by the display class as they are stored; what it refuses (and every other
    // picture) goes through the kit.
    void* pixels = nullptr;
    bool refused = false;
    if (kind == IMAGE_KIND_BITMAP) {
        CPlix plix(m_pHost);
        pixels = plix.ReadDibFile(file.c_str());
        // A size beyond the limits or the data is refused here; any other header may be the kit's to read.
        if (!pixels &&
            (plix.LastReadResult() == PLIX_READ_TOO_LARGE || plix.LastReadResult() == PLIX_READ_SHORT)) {
            Failed(
                plix.LastReadResult() == PLIX_READ_TOO_LARGE ? IMAGE_FAILED_TOO_LARGE : IMAGE_FAILED_DAMAGED,
                plix.LastReadResult() == PLIX_READ_TOO_LARGE
                    ? "the image is too large: " + plix.LastReadError()
                    : "the image is damaged: " + plix.LastReadError());
            refused = true;
        }
    }
    // The kit gets its turn for anything but a bitmap, and for a bitmap whose header the display
    // class could not read. A bitmap refused for its size or for missing data must not get a
    // second chance there.
    if (!pixels && !refused) {
        std::vector<uint8_t> dib;
        KitDibInfo info;
        int rc = KitLoadPackedDib(file, dib, std::max(ip->page, 1));
        // Success from the kit is not enough: the header in the block is checked too, because its
        // fields are read directly further down. If the check fails, the reason is that of a bad
        // file format.
        if (rc == KIT_SUCCESS && KitReadDibInfo(dib.data(), dib.size(), info)) {
            pixels = CopyToHeap(dib);
            if (!pixels) Failed(IMAGE_FAILED_NO_MEMORY, "there is not enough memory for the image");
        } else {
            Reason why = KitReason(rc == KIT_SUCCESS ? KIT_ERR_FILE_FORMAT : rc);
            Failed(why.failure, why.text);
        }
    }
    if (!pixels) {
        delete_ip(ip);
        return nullptr;
    }
    // The previous block is released only now that a new one is at hand.
    std::free(ip->pixels);
    ip->pixels = pixels;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(pixels);
    ip->width = header->biWidth;
    // A negative height marks a bitmap stored from the top down, so -2200 means 2200 lines.
    ip->line_count = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    ip->bits_per_pixel = header->biBitCount;
    // A fixed value for JPEG files and bitmaps; LoadColourRaster overwrites it with the resolution
    // from the header.
    ip->dpi = 75;
    ip->loaded = 1;
    return ip;
}

IMAGE_POINTER* CImageIO::LoadJpeg(IMAGE_POINTER* ip) {
    return ip ? LoadPackedDib(ip, IMAGE_KIND_JPEG) : nullptr;
}

IMAGE_POINTER* CImageIO::LoadBitmap(IMAGE_POINTER* ip) {
    return ip ? LoadPackedDib(ip, IMAGE_KIND_BITMAP) : nullptr;
}

IMAGE_POINTER* CImageIO::LoadColourRaster(IMAGE_POINTER* ip, const char* path) {
    if (!ip || !LoadPackedDib(ip, IMAGE_KIND_COLOUR, path)) return nullptr;
    // Offset 24 of the bitmap header holds the horizontal resolution in pixels per metre. One inch
    // is 0.0254 metres, so 11811 gives 299.9994, rounded to 300 dpi.
    auto ppm = int32_t(Le32(static_cast<const uint8_t*>(ip->pixels) + 24));
    ip->dpi = ppm > 0 ? int32_t(std::lround(ppm * 0.0254)) : 0;
    if (ip->dpi == 0) {
        // As for bilevel pages: measuring needs a resolution.
        ip->dpi = 300;
        Status(kResolution300Warning);
    }
    return ip;
}

// The way out for C4 pages, which have no TIFF directory to free: the box shows the bare number
// with the name, the record is deleted and null is returned.
IMAGE_POINTER* CImageIO::FailC4(IMAGE_POINTER* ip, int code, const std::string& name) {
    // The file's own name: the record's name may carry a page suffix.
    if (m_pHost) m_pHost->ShowMessageBox("error " + std::to_string(code) + ",\n" + name, "Error");
    delete_ip(ip);
    return nullptr;
}

IMAGE_POINTER* CImageIO::LoadC4(IMAGE_POINTER* ip) {
    if (!ip) return nullptr;
    UpdateMemoryStatus();
    ip->kind = IMAGE_KIND_C4;
    const std::string file = CutAtSemicolon(ip->name);
    struct stat st {};
    // Checked before the decoder is opened, so that a missing file or a folder gets a reason of
    // its own and is not reported as an invalid C4 header.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Reason why = OpenReason(S_ISDIR(st.st_mode) ? EISDIR : errno);
        Failed(why.failure, why.text);
        return FailC4(ip, 1, file);
    }
    ip->file_size = int32_t(std::min<int64_t>(st.st_size, INT32_MAX));
    CImageDecoder* decoder = img_open(file.c_str());
    if (!decoder) {
        Failed(IMAGE_FAILED_DAMAGED, "the image is damaged: its JEDMICS C4 header is invalid");
        return FailC4(ip, 3, file);
    }
    // From here on the record holds the decoder. It must stay open after a successful load,
    // because the page's lines are drawn from it later.
    ip->decoder = decoder;
    // The decoder answers 200 for a header that holds none; the warning goes by the header itself.
    ip->dpi = img_get_value(decoder, 2);
    // The cast is unchecked and relies on img_open having made a CG4Decoder for this file.
    if (ip->dpi == 0 || static_cast<CG4Decoder*>(decoder)->Resolution() == 0) {
        ip->dpi = 200;
        Status(kResolution200Warning);
    }
    ip->width = img_get_value(decoder, 3);
    ip->line_count = img_get_value(decoder, 4);
    if (ip->width <= 0 || ip->line_count <= 0) {
        // A header without a page size is no C4 raster to show.
        Failed(IMAGE_FAILED_DAMAGED, "the image is damaged: its JEDMICS C4 header gives no page size");
        return FailC4(ip, 3, file);
    }
    ip->bits_per_pixel = 1;
    if (ip->lines) {  // C4 pages are decoded on demand by the repaint engine
        Feb()->delete_FEB(ip->lines);
        ip->lines = nullptr;
        delete ip->marks;
        ip->marks = nullptr;
    }
    ip->loaded = 1;
    return ip;
}

// Shows a PDF page through its converted TIFF: the page is converted if the cache does not have it
// yet, then loaded by LoadTiffAs like any TIFF. The record keeps the PDF's name, and its page
// number comes from the ";PG" suffix, or is 1 without one.
IMAGE_POINTER* CImageIO::LoadPdfPage(IMAGE_POINTER* ip) {
    if (!ip) return nullptr;
    UpdateMemoryStatus();
    std::string pdf = ip->name;
    int page = 0;
    const std::string tiff = GetCachedPageImageFileName(pdf, page);
    ip->page = page;
    std::error_code ec;
    if (!std::filesystem::exists(tiff, ec)) {
        // Without a host nothing can convert the page, and the 0 is handled below like a PDF that
        // cannot be opened.
        int rc = m_pHost ? m_pHost->ConvertPdfPage(ip->name, page, tiff) : 0;
        if (rc == PDF_PASSWORD_PROTECTED) {
            Failed(IMAGE_FAILED_UNSUPPORTED, "the PDF file is password protected");
            if (m_pHost) {
                // A password is told to the user in a box of its own, so the general PDF failure
                // flag is cleared here; other conversion errors set it and go to the log.
                m_pHost->SetPdfFailure(false);
                m_pHost->ShowMessageBox(
                    "This PDF file is password protected.\n\nIt cannot be converted to Zembrix format!",
                    "Error");
            }
            delete_ip(ip);
            return nullptr;
        }
        if (rc != 1) {
            Failed(rc == -1 ? IMAGE_FAILED_READ : IMAGE_FAILED_DAMAGED,
                   rc == -1 ? "the PDF page could not be converted" : "the PDF file cannot be opened");
            if (m_pHost) {
                m_pHost->WriteLog("PDF error = " + std::to_string(rc));
                m_pHost->SetPdfFailure(true);
            }
            delete_ip(ip);
            return nullptr;
        }
        // What was told of the page when it was opened came before its image existed: a colour or grey
        // page must not pass for one of unknown depth.
        KitFileInfo info;
        if (KitGetFileInfo(tiff, info) == KIT_SUCCESS) {
            m_nBitsPerPixel = info.bitsPerPixel;
            m_nWidth = info.width;
            m_nHeight = info.height;
        }
        if (m_pHost) {
            m_pHost->SetPdfFailure(false);
            int rotation = m_pHost->CurrentPageRotation();
            // Sits inside the branch for a fresh conversion: the turn is written into the cached
            // file, and doing it on each load would turn the page further every time.
            if (m_pHost->CurrentPageImageBitsPerPixel() > 1 && rotation >= 1 && rotation <= 3)
                m_pHost->RotateImageFile(tiff, rotation == 1 ? 9000 : rotation == 2 ? 18000 : -9000);
        }
    }
    // The converted page is one page of its own, whatever page of the PDF it shows.
    const bool multi = m_bMultiPage;
    m_bMultiPage = false;
    // Messages name the PDF the user chose, never the converted copy.
    IMAGE_POINTER* loaded = LoadTiffAs(ip, tiff, pdf);
    // Put back whether or not the load succeeded, since the flag still describes the PDF that
    // OpenImage examined.
    m_bMultiPage = multi;
    if (loaded) {
        // Set last, because the TIFF and colour loaders enter kinds of their own while they work.
        loaded->kind = IMAGE_KIND_PDF;
        loaded->page = page;
    }
    return loaded;
}
