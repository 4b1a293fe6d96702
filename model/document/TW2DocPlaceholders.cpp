// Placeholder page images (menu pages, the blank page of external documents), the size of the image that
// stands for a page, and batch files that turn a tree of plan folders into documents.

#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "platform/base/File.h"
#include "platform/kits/ImageKit.h"
#include "platform/ui/DC.h"
#include "platform/ui/UiService.h"

namespace {
// A placeholder larger than this is a wrong setting, not a sheet (a 200-inch sheet at 300 dpi).
constexpr int kMaxPlaceholderSide = 60000;

std::string DocumentPath(const CTW2Doc1& doc) {
    if (!doc.GetPathName().IsEmpty()) return doc.GetPathName().str();
    return doc.GetDocumentModel() ? doc.GetDocumentModel()->GetPath() : std::string();
}

void Status(const std::string& text) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text.c_str(), 0, 256);
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}
}  // namespace

int CTW2Doc1::CreateTextPageImage(const CString& path, int width, int height, int resolution, int quiet,
                                  const CString& text, int textHeight, int topMargin) {
    std::error_code ec;
    if (!quiet && std::filesystem::exists(path.str(), ec)) Status(StringPrintf("%s exists!", path.c_str()));

    QImage image;
    if (width > 0 && height > 0 && width <= kMaxPlaceholderSide && height <= kMaxPlaceholderSide)
        image = QImage(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        const int code = (width > 0 && height > 0) ? KIT_ERR_NO_MEMORY : KIT_ERR_BAD_PARAMETER;
        Status(StringPrintf("Unable to image.\n\nError: %d", code));
        return 0;
    }
    image.fill(Qt::white);
    {
        CImageDC dc(image);
        dc.FillSolidRect(CRect(0, 0, width, height), RGB(255, 255, 255));
        if (!text.IsEmpty()) {
            CFont font;
            // A negative height asks for the character height, without the internal leading.
            font.CreateFont(-textHeight, 0, 0, 0, FW_NORMAL, false, false, false, "Arial");
            dc.SelectObject(font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(0, 0, 0));
            CString lines = text;
            lines.Replace("\r\n", "\n");
            CRect box(0, topMargin, width, height - topMargin);
            dc.DrawText(lines, box, DT_CENTER | DT_NOCLIP);
        }
    }

    // One bit per pixel, 1 = black: whatever is darker than mid-grey is ink.
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> bits(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        std::uint8_t* out = bits.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 3 * x;
            if (p[0] * 299 + p[1] * 587 + p[2] * 114 < 128 * 1000)
                out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
    }
    const int saved = KitWriteG4Tiff(path.str(), width, height, resolution, resolution, bits.data(), stride);
    if (saved != KIT_SUCCESS) {
        Status(StringPrintf("Error writing image file: %d", saved));
        return 0;
    }
    return 1;
}

int CTW2Doc1::GetImageFileSize(const CString& path, int& width, int& height, int& resolution) {
    if (path.IsEmpty()) return 0;
    width = height = 0;
    CImageIO input(this, m_pEngine ? m_pEngine->GetFeb() : nullptr);
    std::string file = path.str();  // the input may change it (a page suffix)
    input.OpenImage(file, OPEN_IMAGE_PLAIN, true);
    // A file that is no readable image has no size: saying so beats a size of 0 by 0 called success.
    if (input.DetectedType() < 0 || input.Width() <= 0 || input.Height() <= 0) return 0;
    width = input.Width();
    height = input.Height();
    resolution = input.GetImageResolution(file);
    return 1;
}

int CTW2Doc1::GetCurrentPageImageSize(int& width, int& height, int& resolution) {
    CPageNode* page = GetCurrentPage();
    if (!page) return 0;
    const std::string documentPath = DocumentPath(*this);
    if (page->IsExternalDocument())
        return GetImageFileSize(ResolveNativeFile("BlankPage.TIF", documentPath).c_str(), width, height,
                                resolution);
    if (page->IsZembrixPdfPage()) {
        const std::string stored = page->GetImageFile(false);
        if (stored.empty()) return 0;
        const std::string file = CPageNode::StripPageSuffix(stored);
        std::string full = ResolveNativeFile(file, documentPath) + stored.substr(file.size());
        int number = 0;
        return GetImageFileSize(GetCachedPageImageFileName(full, number).c_str(), width, height, resolution);
    }
    return GetPageImageSize(page, width, height, resolution);
}

int CTW2Doc1::GetDefaultTextHeight() {
    int width = 0, height = 0, resolution = 0;
    if (!GetCurrentPageImageSize(width, height, resolution)) height = 0;
    return -std::max(height / 60, 40);
}

namespace {
// The batch language ends a command at a line break and a value at a comma: a folder whose path holds
// either (or any other control character) cannot be named in it, and naming it would run other commands.
bool CanNameInBatch(const std::string& path) {
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == ',') return false;
    return true;
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    return path;
}

void AppendBlock(CString& out, const std::string& directory) {
    out += "OpenDir,";
    out += directory.c_str();
    out += "\nCreateHotspotMenus\nSaveAsZemFR\nCloseDoc\n";
}

// Subfolders sorted by name without case, links to folders followed once (a link back up the tree would
// never end).
void WalkFolders(CTW2Doc1& doc, const std::string& directory, bool recurse,
                 std::set<std::pair<dev_t, ino_t>>& visited) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareNoCase(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string& name : names) {
        if (name == "." || name == ".." || !recurse) continue;
        const std::string path = directory + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) continue;
        if (!CanNameInBatch(path)) {
            // Its subfolders carry the same name in their paths.
            ++doc.m_nBatchSkipped;
            continue;
        }
        AppendBlock(doc.m_strBatchOutput, path);
        WalkFolders(doc, path, recurse, visited);
    }
}
}  // namespace

void CTW2Doc1::AppendDirectoryBatchLines(const CString& pattern, int recurse) {
    std::string directory = pattern.str();
    // The pattern names the folder followed by "*.*".
    if (directory.size() >= 3 && directory.compare(directory.size() - 3, 3, "*.*") == 0)
        directory.resize(directory.size() - 3);
    directory = WithoutTrailingSeparators(directory);
    if (directory.empty()) return;
    std::set<std::pair<dev_t, ino_t>> visited;
    struct stat st {};
    if (::stat(directory.c_str(), &st) == 0) visited.insert({st.st_dev, st.st_ino});
    WalkFolders(*this, directory, recurse != 0, visited);
}

CString CTW2Doc1::WriteDirectoryBatchFile(const CString& directoryText) {
    std::string directory = directoryText.str();
    std::replace(directory.begin(), directory.end(), '\\', '/');
    directory = WithoutTrailingSeparators(directory);
    m_strBatchOutput.Empty();
    m_nBatchSkipped = 0;
    const size_t cut = directory.find_last_of('/');
    const std::string name = cut == std::string::npos ? directory : directory.substr(cut + 1);
    const std::string path = directory + "/" + name + ".txt";
    if (directory.empty() || name.empty()) {
        AfxMessageBox(CString("Unable to Create\n\n") + path.c_str());
        return CString();
    }
    if (!CanNameInBatch(directory)) {
        AfxMessageBox(
            CString("Unable to Create\n\n") + path.c_str() +
            "\n\nThe folder's path holds a comma or a line break, which batch commands cannot carry.");
        return CString();
    }
    AppendBlock(m_strBatchOutput, directory);
    SetPathName(path.c_str(), false);
    SetDocumentTitle(name.c_str());
    AppendDirectoryBatchLines((directory + "/*.*").c_str(), 1);

    try {
        WriteFileAtomic(path.c_str(), m_strBatchOutput.str());
    } catch (const CException&) {
        AfxMessageBox(CString("Unable to Create\n\n") + path.c_str());
        return CString();
    }
    if (m_nBatchSkipped > 0)
        AfxMessageBox(
            StringPrintf("%d folders were left out of the batch file: their names hold a comma or a "
                         "line break, which batch commands cannot carry.",
                         m_nBatchSkipped));
    return path.c_str();
}
