// Locating page images: stored names to local files, previews, the HTTP cache and the image check
// over the page tree.
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

std::mutex& ImageFolderLock() {
    static std::mutex lock;
    return lock;
}

CString& ImageFolderValue() {
    static CString folder;
    return folder;
}

std::string WithSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string WithBackslashes(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

bool IsAddress(const std::string& name) {
    return StartsWithNoCase(name, "http://") || StartsWithNoCase(name, "https://");
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// A name without its ";PG" page suffix, and the suffix alone.
void CutPageSuffix(const std::string& name, std::string& file, std::string& suffix) {
    file = CPageNode::StripPageSuffix(name);
    suffix = name.substr(file.size());
}

// The folders of a stored relative directory, with nothing that climbs out of the folder it is put
// under: no drive, no root, no "." or "..".
std::vector<std::string> SafeFolders(const std::string& directory) {
    std::vector<std::string> folders;
    std::string part;
    auto flush = [&] {
        if (!part.empty() && part != "." && part != "..") folders.push_back(part);
        part.clear();
    };
    for (char c : WithSlashes(directory)) {
        if (c == '/')
            flush();
        else
            part += c;
    }
    flush();
    return folders;
}

std::string FolderOf(const std::string& documentPath) {
    std::string folder = fs::path(WithSlashes(documentPath)).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string DocumentPathOf(const CTW2Doc1& doc) {
    if (!doc.m_strCopyBase.IsEmpty() && doc.IsWindowCopy()) return doc.m_strCopyBase.str();
    const std::string& stored = doc.GetDocumentModel()->GetPath();
    return stored.empty() ? doc.GetPathName().str() : stored;
}

std::string DocumentFolderOf(const CTW2Doc1& doc) {
    return FolderOf(DocumentPathOf(doc));
}

// The view's display mode; a document without a view shows full images.
int DisplayModeOf(const CTW2Doc1& doc) {
    return doc.GetView() ? doc.GetView()->GetDisplayMode() : 1;
}

// The folder address from which a remote document's relative names are fetched.
CString ServerFolderOf(const CTW2Doc1& doc) {
    const CString& url = doc.m_strRemoteUrl;
    const int slash = url.ReverseFind('/');
    return slash < 0 ? url : url.Left(slash + 1);
}

// A stored name made absolute against the document's folder, the page suffix kept.
std::string AbsoluteImagePath(const CTW2Doc1& doc, const std::string& name) {
    std::string file, suffix;
    CutPageSuffix(name, file, suffix);
    if (file.empty()) return name;
    return ResolveNativeFile(file, DocumentPathOf(doc)) + suffix;
}

}  // namespace

void CTW2Doc1::SetImageFolder(const CString& folder) {
    std::lock_guard<std::mutex> hold(ImageFolderLock());
    ImageFolderValue() = folder;
}

CString CTW2Doc1::GetImageFolder() {
    std::lock_guard<std::mutex> hold(ImageFolderLock());
    return ImageFolderValue();
}

CString CTW2Doc1::GetHttpCacheFolder() {
    CString folder = GetProfileString("HTTP Options", "Cache Directory", "");
    if (folder.IsEmpty()) folder = CPlatformDirs::ProgramFolder() + "zemcache";
    std::string native = WithSlashes(folder.str());
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    std::error_code ec;
    fs::create_directories(native, ec);
    return CString(native.c_str());
}

CString CTW2Doc1::GetHttpCacheName(const CString& address) {
    std::string name = address.GetLength() > 7 ? address.str().substr(7) : std::string();
    for (char& c : name) {
        if (c == '/' || c == '\\')
            c = '#';
        else if (c == '.')
            c = '^';
    }
    return CString(name.c_str());
}

CString CTW2Doc1::GetPreviewImageName(const CString& name) {
    std::string file, suffix;
    CutPageSuffix(name.str(), file, suffix);
    if (file.empty()) return name;
    CSplitPath split{CString(file.c_str())};
    return split.m_strDrive + split.m_strDir + split.m_strFName + "pv.gp4" + CString(suffix.c_str());
}

CTW2Doc1::PageImageFetcher& CTW2Doc1::PageImageFetcherSlot() {
    static PageImageFetcher fetcher;
    return fetcher;
}

void CTW2Doc1::SetPageImageFetcher(PageImageFetcher fetcher) {
    PageImageFetcherSlot() = std::move(fetcher);
}

CString CTW2Doc1::MapToLocalPath(const CString& name) {
    const std::string stored = WithBackslashes(name.str());
    if (stored.empty()) return name;
    std::string file, suffix;
    CutPageSuffix(stored, file, suffix);
    CSplitPath split{CString(file.c_str())};
    const std::string folder = DocumentFolderOf(*this);

    if (split.m_strDrive.IsEmpty() && split.m_strDir.IsEmpty()) {
        // Bare names come from the "/imagepath" folder or the document's folder (a window copy's
        // source's).
        const CString imageFolder = GetImageFolder();
        std::string base = imageFolder.IsEmpty() ? folder : WithSlashes(imageFolder.str());
        if (!base.empty() && base.back() != '/') base += '/';
        return CString((ResolveNativeFile(base + file, DocumentPathOf(*this)) + suffix).c_str());
    }
    if (m_bRemote) {
        if (IsAddress(name.str())) return CString((folder + GetHttpCacheName(name).str()).c_str());
        // Downloads land below the document's folder, one level after the other; a stored name never
        // reaches outside it.
        std::string local = folder;
        std::error_code ec;
        for (const std::string& part : SafeFolders(split.m_strDir.str())) {
            local += part + "/";
            fs::create_directory(local, ec);
        }
        return CString((local + split.m_strFName.str() + split.m_strExt.str() + suffix).c_str());
    }
    if (IsAddress(name.str()))
        return CString((GetHttpCacheFolder().str() + "/" + GetHttpCacheName(name).str()).c_str());
    return CString(AbsoluteImagePath(*this, stored).c_str());
}

CString CTW2Doc1::ResolvePageImagePath(const CString& name, const CString& label, bool noPreview) {
    m_nDownloadFailures = 0;
    if (name.IsEmpty()) return name;
    const bool address = IsAddress(name.str());
    const bool local = !m_bRemote && !address;
    // Bare names stay bare until mapped, so that the "/imagepath" folder applies to them.
    CString file = name;
    const int mode = DisplayModeOf(*this);
    if (!noPreview && (mode == 2 || mode == 0)) {
        const CString preview = GetPreviewImageName(file);
        // A local document whose view has not chosen its mode yet shows the preview only when there
        // is one; otherwise the page would show nothing for want of a file it never had.
        if (!(local && mode == 0) ||
            IsExistingFile(CPageNode::StripPageSuffix(MapToLocalPath(preview).str())))
            file = preview;
    }
    if (local) return MapToLocalPath(file);

    const CString localPath = MapToLocalPath(file);
    const CString remote = address ? file : m_strRemoteUrl.IsEmpty() ? file : ServerFolderOf(*this) + file;
    if (!FetchRemoteImage(remote, localPath, label + ":  ")) ++m_nDownloadFailures;
    return localPath;
}

bool CTW2Doc1::FetchRemoteImage(const CString& address, const CString& localPath, const CString& /*label*/) {
    // Downloading through the HTTP cache comes with the collaboration transfers, which install the
    // fetcher: until then a file is only there when an earlier download left it.
    if (IsExistingFile(CPageNode::StripPageSuffix(localPath.str()))) return true;
    const PageImageFetcher& fetcher = PageImageFetcherSlot();
    if (fetcher && fetcher(address, CString(CPageNode::StripPageSuffix(localPath.str()).c_str()))) {
        ++m_nPageDownloads;
        return true;
    }
    ShowStatusMessage("%s", "Page images cannot be downloaded from a server yet.");
    return false;
}

long long CTW2Doc1::FindDisplayImageFile(const CString& name, bool noPreview) {
    CString file = name;
    if (!noPreview && DisplayModeOf(*this) == 2) {
        const CString ext = CSplitPath(CString(CPageNode::StripPageSuffix(name.str()).c_str())).m_strExt;
        if (ext.CompareNoCase(".TIF") == 0 || ext.CompareNoCase(".CAL") == 0)
            file = GetPreviewImageName(name);
    }
    CString localPath;
    if (!m_bRemote && !IsAddress(file.str())) {
        localPath = MapToLocalPath(file);
    } else {
        localPath = MapToLocalPath(file);
        const CString remote = IsAddress(file.str()) ? file : ServerFolderOf(*this) + file;
        if (!FetchRemoteImage(remote, localPath, "")) return -1;
    }
    std::error_code ec;
    const auto size = fs::file_size(CPageNode::StripPageSuffix(localPath.str()), ec);
    return ec ? 0 : static_cast<long long>(size);
}

long long CTW2Doc1::FetchFileToCache(const CString& name) {
    const CString localPath = MapToLocalPath(name);
    const CString remote = IsAddress(name.str()) ? name : ServerFolderOf(*this) + name;
    if (!FetchRemoteImage(remote, localPath, "")) return -1;
    std::error_code ec;
    const auto size = fs::file_size(CPageNode::StripPageSuffix(localPath.str()), ec);
    return ec ? 0 : static_cast<long long>(size);
}

bool CTW2Doc1::IsLocalCopyStale(const CString& localPath, long long contentLength,
                                long long lastModified) const {
    struct stat info {};
    if (stat(localPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    if (static_cast<long long>(info.st_size) != contentLength) return true;
    if (static_cast<long long>(info.st_mtime) == lastModified) return false;
    // A collaboration project keeps its own documents in step, whatever their times say.
    const std::string ext = CSplitPath(localPath).m_strExt.str();
    return !(StartsWithNoCase(ext, ".zem") && !m_pModel->GetProjectId().empty());
}

void CTW2Doc1::LocateImages() {
    IDocumentHost* host = GetDocumentHost();
    if (host) host->SetStatusText("Locating images...", 0, 0);
    int count = 0;
    int position = 0;
    LocateImagesInDirectory(m_pModel->GetRoot(), &position, count, m_pModel->GetPageCount());
    if (host) host->SetStatusText("", 0, 0);
    if (m_pPageTree) m_pPageTree->Repaint();
}

void CTW2Doc1::LocateImagesInDirectory(CPageNode* page, int* progress, int& count, int total) {
    if (!page || !page->GetDocument()) return;
    // Depth first, in document order, with a stack of its own: a tree of any depth takes no stack.
    std::vector<CPageNode*> pending{page};
    while (!pending.empty()) {
        CPageNode* node = pending.back();
        pending.pop_back();
        LocateImageOfPage(node);
        if (node != m_pModel->GetRoot()) {
            ++count;
            if (progress && total > 0)
                *progress = static_cast<int>(static_cast<long long>(count) * 100 / total);
        }
        const auto& children = node->GetChildPages();
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
    }
}

void CTW2Doc1::LocateImageOfPage(CPageNode* page) {
    CPageViewData* data = AppData(page);
    if (!data) return;
    data->flags &= ~3;
    const std::string stored = page->GetImageFile(false);
    const std::string file =
        stored.empty() ? std::string() : CPageNode::StripPageSuffix(MapToLocalPath(stored.c_str()).str());
    if (IsExistingFile(file)) data->flags |= 1;
    // Previews made outside the program (the automation library) leave the document's own flag unset; in
    // preview mode they are looked for all the same.
    if ((m_pModel->GetHasPreviews() || DisplayModeOf(*this) == 2) && !file.empty()) {
        bool preview = IsExistingFile(GetPreviewImageName(file.c_str()).str());
        if (!preview && page->IsZembrixPdfPage()) {
            std::string pdf = AbsoluteImagePath(*this, stored);
            int pdfPage = 0;
            const std::string converted = GetCachedPageImageFileName(pdf, pdfPage);
            preview = IsExistingFile(GetPreviewImageName(converted.c_str()).str());
        }
        if (preview) data->flags |= 2;
    }
    const int kind = page->GetKind();
    const bool needsNoImage = ((kind == kFolderKind || kind == kZemFolderKind) && stored.empty()) ||
                              (page->IsExternalDocument() && (data->flags & 1));
    if (needsNoImage)
        data->flags |= 4;
    else
        data->flags &= ~4;
}
