// The page list, the page dimensions and the preview images of a document's pages.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "automation/lib/Methods.h"
#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/LineCoding.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PathParts.h"
#include "platform/base/File.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PreviewKit.h"

namespace kavotte {
namespace {

constexpr const char* kSeparator = "<|>";

// A stored image reference split into the file and the page it names (";PG2" gives page 2, none page 1).
struct ImageReference {
    std::string file;
    std::string suffix;
    int page = 1;
};

ImageReference SplitReference(const std::string& stored) {
    ImageReference ref;
    const std::size_t at = stored.find(";PG");
    ref.file = stored.substr(0, at);
    if (at != std::string::npos) {
        ref.suffix = stored.substr(at);
        char* end = nullptr;
        const long n = std::strtol(stored.c_str() + at + 3, &end, 10);
        ref.page = n >= 1 && n <= 0x7FFF ? static_cast<int>(n) : 1;
    }
    return ref;
}

bool IsRemote(const std::string& file) {
    return strncasecmp(file.c_str(), "http://", 7) == 0 || strncasecmp(file.c_str(), "https://", 8) == 0;
}

// The name and extension of the page's image, with its page suffix; empty without an image.
std::string ImageFileName(const CPageNode& page) {
    const ImageReference ref = SplitReference(page.GetImageFile(false));
    if (ref.file.empty()) return {};
    const CPathParts parts(ref.file);
    return parts.name + parts.extension + ref.suffix;
}

// Where the file of an image reference is on this system; empty for none or a remote one (which needs
// the HTTP cache, and until then counts as an image that does not load).
std::string LocalImageFile(const ImageReference& ref, const std::string& documentPath) {
    if (ref.file.empty() || IsRemote(ref.file)) return {};
    return ResolveNativeFile(ref.file, documentPath);
}

// Whether the output file can be written, tested before any document is opened: a file can be made in its
// folder and an existing one may be replaced.
bool CanWrite(const std::string& path) {
    if (path.empty()) return false;
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return false;
    std::string probe = (folder / ".kavotte-probe-XXXXXX").string();
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// The program's image input, for the page images the kit does not read (CALS and C4 rasters): their own
// headers give their size and resolution, and a CALS raster is decoded into lines of runs. It tells
// nobody anything.
class CRasterInput : public IImageInputHost {
public:
    CRasterInput() {
        m_input.SetMemoryProbe([] { return std::int64_t(1) << 40; });
        m_ready = m_input.init_storage();
    }

    void ShowStatusMessage(const std::string&) override {}
    void ShowMessageBox(const std::string&, const std::string&) override {}

    bool Read(const std::string& file, KitFileInfo& info) {
        std::string path = file;
        m_input.OpenImage(path, OPEN_IMAGE_PLAIN, true);
        const int type = m_input.DetectedType();
        if (type != IMAGE_TYPE_CALS && type != IMAGE_TYPE_C4) return false;
        info.width = m_input.Width();
        info.height = m_input.Height();
        info.xResolution = info.yResolution = m_input.GetImageResolution(file);
        info.bitsPerPixel = 1;
        info.pageCount = 1;
        return info.width > 0 && info.height > 0;
    }

    // The raster as packed rows; KIT_ERR_FILE_FORMAT when it does not load as lines.
    int Load(const std::string& file, CKitBilevelImage& image) {
        std::string path = file;
        m_input.OpenImage(path, OPEN_IMAGE_PLAIN, true);
        if (!m_ready || m_input.DetectedType() != IMAGE_TYPE_CALS) return KIT_ERR_FILE_FORMAT;
        IMAGE_POINTER* ip = m_input.LoadImageRecord(path, true);
        int rc = ip && ip->loaded && ip->lines && ip->line_table ? image.Create(ip->width, ip->line_count)
                                                                 : KIT_ERR_FILE_FORMAT;
        for (int y = 0; rc == KIT_SUCCESS && y < image.GetHeight(); ++y) {
            const std::int32_t from = ip->line_table[y], to = ip->line_table[y + 1];
            const std::vector<std::uint16_t> runs = ReadLine(&m_feb, ip, y);
            if (runs.empty() && to != from) rc = KIT_ERR_FILE_FORMAT;
            // Each line alternates white and black runs, white first, ending at the width.
            int x = 0;
            bool black = false;
            for (std::uint16_t end : runs) {
                const int stop = std::min<int>(end, image.GetWidth());
                if (black)
                    for (; x < stop; ++x) image.SetBlack(x, y);
                x = std::max(x, stop);
                black = !black;
            }
        }
        if (rc == KIT_SUCCESS) image.SetResolution(ip->dpi, ip->dpi);
        if (ip) m_input.DeleteImagePointer(ip);
        if (rc != KIT_SUCCESS) image.Free();
        return rc;
    }

private:
    CFeb m_feb{this};
    CImageIO m_input{this, &m_feb};
    bool m_ready = false;
};

ZV_ERR WriteText(const char* path, const std::string& text) {
    try {
        WriteFileAtomic(path, text);
    } catch (const CFileException&) {
        return ZV_ERR_WRITE;
    }
    return ZV_OK;
}

template <class Line>
ZV_ERR ExportLines(const std::string& password, const char* filename, const char* outputFilename,
                   const char* header, Line&& line) {
    if (!filename || !outputFilename) return ZV_ERR_ARGUMENT;
    if (!CanWrite(outputFilename)) return ZV_ERR_WRITE;
    CDocumentModel model;
    // A document that does not open leaves an earlier export as it was.
    if (ZV_ERR code = OpenDocument(model, filename, password)) return code;
    std::string text = header;
    text += "\r\n";
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) {
        text += line(*page);
        text += "\r\n";
    }
    model.Clear();
    return WriteText(outputFilename, text);
}

// ---- previews

std::string PreviewFileOf(const std::string& imageFile) {
    const std::filesystem::path path(imageFile);
    return (path.parent_path() / (path.stem().string() + "pv.gp4")).string();
}

// Pictures the preview is a byte copy of: Windows bitmaps and JPEG-compressed files.
bool IsCopiedFormat(const KitFileInfo& info) {
    constexpr int kOldJpeg = 6, kJpeg = 7;
    return info.format == KIT_FORMAT_BMP || info.format == KIT_FORMAT_JPEG ||
           (info.format == KIT_FORMAT_TIFF && (info.compression == kOldJpeg || info.compression == kJpeg));
}

// The preview of one page of an image file; KIT_ERR_FILE_FORMAT and the like when the page does not load,
// KIT_ERR_BAD_PARAMETER when the reduction leaves no pixels.
int ReducePage(const std::string& file, int page, int factor, int threshold, CKitBilevelImage& preview,
               CRasterInput& rasters) {
    KitFileInfo info;
    int rc = KitGetFileInfo(file, info, page);
    const bool raster = rc != KIT_SUCCESS && page == 1 && rasters.Read(file, info);
    if (rc != KIT_SUCCESS && !raster) return rc;
    int xdpi = 0, ydpi = 0;
    if (info.bitsPerPixel == 1) {
        CKitBilevelImage source;
        rc = raster ? rasters.Load(file, source) : KitLoadBilevelPage(file, page, source);
        if (rc != KIT_SUCCESS) return rc;
        xdpi = source.GetXResolution();
        ydpi = source.GetYResolution();
        rc = KitReduceByBlockCount(source, factor, threshold, preview);
    } else {
        CKitBitmap bitmap;
        rc = bitmap.Load(file, page);
        if (rc != KIT_SUCCESS) return rc;
        xdpi = bitmap.GetXResolution();
        ydpi = bitmap.GetYResolution();
        if (factor > 1) rc = bitmap.Resize(bitmap.GetWidth() / factor, bitmap.GetHeight() / factor);
        if (rc == KIT_SUCCESS) rc = KitBitmapToBilevel(bitmap, preview);
    }
    if (rc != KIT_SUCCESS) return rc;
    preview.SetResolution(xdpi / factor, ydpi / factor);
    return KIT_SUCCESS;
}

bool IsLoadFailure(int rc) {
    return rc == KIT_ERR_FILE_NOT_FOUND || rc == KIT_ERR_FILE_FORMAT || rc == KIT_ERR_PAGE_NOT_FOUND;
}

// Writes the preview file of an image: one page for each page of the image, so a ";PGn" reference finds
// its preview on page n. An image that does not load gives no preview and no error; failed names the page
// that did not.
ZV_ERR WritePreview(const std::string& file, const KitFileInfo& info, const std::string& target, int factor,
                    int threshold, CRasterInput& rasters, int& failed) {
    const int pages = info.pageCount > 0 ? info.pageCount : 1;
    CKitPreviewWriter writer;
    if (writer.Open(target, pages) != KIT_SUCCESS) return ZV_ERR_WRITE;
    for (int page = 1; page <= pages; ++page) {
        CKitBilevelImage preview;
        int rc = ReducePage(file, page, factor, threshold, preview, rasters);
        if (IsLoadFailure(rc)) {
            failed = page;
            return ZV_OK;
        }
        if (rc == KIT_ERR_NO_MEMORY) return ZV_ERR_OUT_OF_MEMORY;
        if (rc == KIT_SUCCESS) rc = writer.AddPage(preview);
        if (rc != KIT_SUCCESS) return ZV_ERR_WRITE;
    }
    return writer.Commit() == KIT_SUCCESS ? ZV_OK : ZV_ERR_WRITE;
}

}  // namespace

ZV_ERR ExportPageList(const std::string& password, const char* filename, const char* outputFilename) {
    return ExportLines(password, filename, outputFilename, "PAGELIST", [](const CPageNode& page) {
        std::string line = ImageFileName(page);
        const std::string title = page.GetDisplayTitle(false);
        if (!title.empty()) line.append(kSeparator).append(title);
        return line;
    });
}

ZV_ERR ExportPageDimensions(const std::string& password, const char* filename, const char* outputFilename) {
    const std::string documentPath = filename ? filename : "";
    CRasterInput rasters;
    return ExportLines(password, filename, outputFilename, "PAGEDIMS", [&](const CPageNode& page) {
        std::string line = ImageFileName(page);
        const ImageReference ref = SplitReference(page.GetImageFile(false));
        const std::string file = LocalImageFile(ref, documentPath);
        KitFileInfo info;
        const bool readable = !file.empty() && (KitGetFileInfo(file, info, ref.page) == KIT_SUCCESS ||
                                                (ref.suffix.empty() && rasters.Read(file, info)));
        if (readable) {
            char numbers[64];
            std::snprintf(numbers, sizeof numbers, "<|>%d<|>%d<|>%d<|>%d", info.width, info.height,
                          info.xResolution, info.yResolution);
            line += numbers;
        }
        return line;
    });
}

namespace {

// Whether path lies in folder or below it, both taken with their links resolved.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const auto place = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const auto rel = place.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

const char* CodingName(int compression) {
    switch (compression) {
        case 2:
            return "CCITT modified Huffman";
        case 3:
            return "Group 3";
        case 4:
            return "Group 4";
        case 5:
            return "LZW";
        case 32946:
        case 8:
            return "Deflate";
        case 32773:
            return "PackBits";
        case 50001:
            return "WebP";
        default:
            return nullptr;
    }
}

}  // namespace

ZV_ERR GeneratePreviewImages(const std::string& password, const char* filename, int32_t factor,
                             int32_t threshold, std::vector<std::string>* notes) {
    auto note = [notes](const std::string& text) {
        if (notes) notes->push_back(text);
    };
    if (!filename) return ZV_ERR_ARGUMENT;
    // Checked before any file is read: a factor of 0 would divide by zero.
    if (factor < 1 || threshold < 0 || threshold > 100) return ZV_ERR_ARGUMENT;
    CDocumentModel model;
    if (ZV_ERR code = OpenDocument(model, filename, password)) return code;
    ZV_ERR firstFailure = ZV_OK;
    std::set<std::string> written;  // one preview file for each image file, however many pages name it
    std::set<std::string> told;     // one note for each image file
    CRasterInput rasters;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(filename, ec).parent_path(), ec);
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) {
        const ImageReference ref = SplitReference(page->GetImageFile(false));
        const std::string file = LocalImageFile(ref, filename);
        if (file.empty()) continue;
        const std::string title = page->GetDisplayTitle(true);
        const std::string shown = std::filesystem::path(file).lexically_normal().string();
        KitFileInfo info;
        if (KitGetFileInfo(file, info, 1) != KIT_SUCCESS && !rasters.Read(file, info)) {
            if (told.insert(file).second)
                note("no preview of \"" + title + "\": " + shown +
                     (std::filesystem::exists(file, ec) ? " cannot be read as an image" : " is not there"));
            continue;
        }
        const std::string target = PreviewFileOf(file);
        // Previews go beside images in the document's own folder tree only: an image elsewhere may be
        // anyone's, and its folder is not the document's to write into.
        if (!Inside(target, folder)) {
            if (told.insert(file).second)
                note("no preview of \"" + title + "\": " + shown + " lies outside the document's folder " +
                     folder.string());
            continue;
        }
        if (!written.insert(target).second) continue;
        ZV_ERR code = ZV_OK;
        int failed = 0;
        if (IsCopiedFormat(info))
            code = KitCopyFileAtomically(file, target) == KIT_SUCCESS ? ZV_OK : ZV_ERR_WRITE;
        else
            code = WritePreview(file, info, target, factor, threshold, rasters, failed);
        if (failed && told.insert(file).second) {
            const char* coding = info.format == KIT_FORMAT_TIFF ? CodingName(info.compression) : nullptr;
            note("no preview of \"" + title + "\": page " + std::to_string(failed) + " of " + shown +
                 " cannot be decoded" + (coding ? std::string(" (") + coding + " coding)" : std::string()));
        }
        // A preview that cannot be written does not stop the others; the first failure is the result.
        if (code != ZV_OK && firstFailure == ZV_OK) firstFailure = code;
    }
    model.Clear();
    return firstFailure;
}

}  // namespace kavotte
