// Pages taken out of the document by the page tree's PDF conversions: the hotspots that jumped to them
// are re-linked, and the pages freed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/PdfToTiff.h"
#include "platform/ui/UiService.h"

// Gathers the actions that jump to `from`, points each at `to` and returns how many there were. It
// belongs before RemovePageFromDocument, which destroys the page.
int CTW2Doc1::RetargetIncomingLinks(CPageNode* from, CPageNode* to) {
    if (!from) return 0;
    std::vector<CActionBlock*> links;
    from->RelinkIncomingLinks(links);
    for (CActionBlock* action : links) action->SetTargetPage(to);
    return static_cast<int>(links.size());
}

// A page without a parent, such as the root, is refused. Pointers to the page held by a caller are
// invalid afterwards.
void CTW2Doc1::RemovePageFromDocument(CPageNode* page) {
    if (!page || !page->GetParent()) return;
    // Cleared before anything is freed, also when the page being shown lies somewhere below the
    // removed one.
    if (m_pShowingPage && (m_pShowingPage == page || page->IsAncestorOf(m_pShowingPage)))
        m_pShowingPage = nullptr;
    // Detaching hands over ownership. The explicit reset destroys the page ahead of the purge,
    // which has to find it already gone.
    std::unique_ptr<CPageNode> owned = page->DetachFromParent();
    owned.reset();
    // The lists forget what no longer exists; the current page too when it went.
    PurgeUndoHistory();
}

// ---------------------------------------------------------------------------------------------------------
// PDF pages: sizes, depth, reloading and the viewer

namespace {
// The PDF and the page number a reference names ("plans.pdf;PG3"), the file made absolute.
std::string PdfAndPage(const CTW2Doc1& doc, const std::string& reference, int& page) {
    std::string file = doc.GetAbsolutePath(CString(reference.c_str())).str();
    const size_t suffix = file.find(";PG");
    if (suffix != std::string::npos) {
        // A positive number from the caller takes precedence over the suffix; 0 asks for the one
        // in the reference. Skipping the three characters of ";PG" leaves "3" of "plans.pdf;PG3"
        // for atoi.
        if (page <= 0) page = std::atoi(file.c_str() + suffix + 3);
        file.resize(suffix);
    }
    // A reference without a suffix, or with one that holds no number, means the first page.
    if (page < 1) page = 1;
    for (char& c : file)
        if (c == '\\') c = '/';
    return file;
}
}  // namespace

// Goes by the kind of the node alone, for single pages and for folders; the file is not looked at.
bool CTW2Doc1::IsZembrixPdfPage(const CPageNode* page) const {
    return page && (page->GetKind() == kPdfTiffPageKind || page->GetKind() == kPdfTiffFolderKind);
}

bool CTW2Doc1::HasZembrixPdfPages() const {
    std::vector<CPageNode*> pages;
    if (m_pModel) m_pModel->CollectPages(&pages, nullptr);
    for (const CPageNode* page : pages)
        if (IsZembrixPdfPage(page)) return true;
    return false;
}

// Only external documents qualify, and the type of their file decides, not the kind of the node as
// in IsZembrixPdfPage.
bool CTW2Doc1::IsAdobePdfPage(const CPageNode* page) {
    if (!page || !page->IsExternalDocument()) return false;
    const std::string file = page->GetImageFile(false);
    return !file.empty() && GetImageFileType(GetAbsolutePath(CString(file.c_str()))) == IMAGE_TYPE_PDF;
}

// Without a page the current one is measured. The 8.5 by 11 inches remain only when there is no
// page at all, since GetPdfPageSize overwrites them, with zeros if it fails.
int CTW2Doc1::GetPageSize(CPageNode* page, double& width, double& height, int pageNumber) {
    if (!page) page = m_pCurrentPage;
    width = 8.5;
    height = 11.0;
    if (!page) return 0;
    // A page number in the reference wins: n starts at 0 so that PdfAndPage reads the suffix.
    // Otherwise the argument is used, raised to at least 1.
    int n = page->GetImageFile(false).find(";PG") == std::string::npos ? pageNumber : 0;
    const std::string pdf = PdfAndPage(*this, page->GetImageFile(false), n);
    return GetPdfPageSize(CString(pdf.c_str()), n, width, height);
}

// Gives inches and takes pages counted from 1. On failure it returns 0 with both sizes 0.
int CTW2Doc1::GetPdfPageSize(const CString& path, int pageNumber, double& width, double& height) {
    width = height = 0;
    CPdfToTiff converter;
    if (converter.Open(path.str()) < 1) return 0;
    double w = 0, h = 0;
    // The converter counts pages from 0 and measures in points, 72 to the inch: 612 by 792 becomes
    // 8.5 by 11.
    const bool ok = converter.GetPageSize(pageNumber - 1, w, h);
    if (ok) {
        width = w / 72.0;
        height = h / 72.0;
    }
    converter.Close();
    return ok ? 1 : 0;
}

// The depth is read from the page's converted image in the cache, not from the PDF, and is 0 when
// that image cannot be read.
int CTW2Doc1::GetPageImageBitsPerPixel(CPageNode* page) {
    if (!page) return 0;
    int n = 0;
    std::string pdf = PdfAndPage(*this, page->GetImageFile(false), n);
    const std::string converted = GetCachedPageImageFileName(pdf, n);
    KitFileInfo info;
    return KitGetFileInfo(converted, info, 1) == KIT_SUCCESS ? info.bitsPerPixel : 0;
}

// Drops the converted file and the loaded images made from it, then shows the page so that it is
// built anew. Returns false, with nothing touched, for a page that is not a PDF.
bool CTW2Doc1::ReloadPdfPageOf(CPageNode* page) {
    if (!page) return false;
    const std::string stored = page->GetImageFile(false);
    const CPageViewData* data = GetPageViewData(page);
    const IMAGE_POINTER* image = data ? data->GetImagePointer() : nullptr;
    const std::string bare = CPageNode::StripPageSuffix(stored);
    const std::string extension =
        bare.size() >= 4 ? bare.substr(bare.rfind('.') == std::string::npos ? 0 : bare.rfind('.')) : "";
    // Either sign is enough: the loaded image says so, or the name does, which also covers a page
    // whose image is not loaded.
    const bool pdf = (image && image->kind == IMAGE_KIND_PDF) || EqualsNoCase(extension.substr(0, 4), ".pdf");
    if (!pdf) return false;
    int n = 0;
    std::string file = PdfAndPage(*this, stored, n);
    const std::string converted = GetCachedPageImageFileName(file, n);
    std::error_code ec;
    // The error is ignored, as a page that was never converted has no file to remove.
    std::filesystem::remove(converted, ec);
    if (CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr) {
        // The input keeps the page under the PDF's name with its page suffix.
        io->DeleteImagePointerByName(converted.c_str());
        io->DeleteImagePointerByName(file.c_str());
        io->DeleteImagePointerByName((file + ";PG" + std::to_string(n)).c_str());
        // The resolved path can differ from the names built above, so it is dropped as well.
        const std::string resolved = ResolvePageImagePath(CString(stored.c_str()), "", true).str();
        io->DeleteImagePointerByName(resolved.c_str());
    }
    // Must come last: an image still held under one of these names could be shown again in place
    // of a fresh one.
    ShowPage(page);
    return true;
}

void CTW2Doc1::ReloadPdfPage() {
    ReloadPdfPageOf(m_pCurrentPage);
}

void CTW2Doc1::OnReloadPdfPages() {
    std::vector<CPageNode*> pages;
    // The cast gives null when there is no page tree or it offers no selection; the list then
    // stays empty and the current page is taken.
    if (auto* selection = dynamic_cast<IPageTreeSelection*>(m_pPageTree)) selection->GetSelectedPages(pages);
    if (pages.empty() && m_pCurrentPage) pages.push_back(m_pCurrentPage);
    for (CPageNode* page : pages)
        if (page != m_pModel->GetRoot()) ReloadPdfPageOf(page);
}

// Judged by the image loaded for the current page and not by the file name, so a page without a
// loaded image gives false.
bool CTW2Doc1::CanOpenPdfInViewer() const {
    const CPageViewData* data = GetPageViewData(m_pCurrentPage);
    const IMAGE_POINTER* image = data ? data->GetImagePointer() : nullptr;
    return image && image->kind == IMAGE_KIND_PDF;
}

bool CTW2Doc1::OpenPdfPageInViewer(CPageNode* page) {
    if (!page || page->GetImageFile(false).empty()) return false;
    int n = 0;
    const std::string pdf = PdfAndPage(*this, page->GetImageFile(false), n);
    // The configured viewer gets the page and the file as arguments of their own, never a command line:
    // "%p" in an argument becomes the page number and "%f" the file. Without one the desktop opens the file.
    const std::string configured = GetProfileString("PDF Options", "Viewer Command", "").str();
    IExternalLauncher& launcher = GetExternalLauncher();
    if (configured.empty()) return launcher.Open(CString(pdf.c_str()));
    std::vector<CString> words;
    std::string word;
    // The added blank closes the last word. Words are split at blanks and tabs only; quotes have
    // no special meaning.
    for (char c : configured + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.emplace_back(word.c_str());
            word.clear();
        } else {
            word += c;
        }
    }
    // A setting made up of blanks alone is treated like an empty one.
    if (words.empty()) return launcher.Open(CString(pdf.c_str()));
    const CString program = words.front();
    std::vector<CString> arguments;
    bool namedFile = false;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string a = words[i].str();
        // "%f" counts only as a word of its own. In "--file=%f" it is passed on unchanged, and the
        // file is appended after the other arguments.
        if (a == "%f") {
            arguments.emplace_back(pdf.c_str());
            namedFile = true;
            continue;
        }
        // Handles several "%p" in one argument and ends because the digits put in never form a new
        // one. For page 3 "--page=%p" becomes "--page=3".
        for (size_t at; (at = a.find("%p")) != std::string::npos;) a.replace(at, 2, std::to_string(n));
        arguments.emplace_back(a.c_str());
    }
    if (!namedFile) arguments.emplace_back(pdf.c_str());
    if (launcher.RunProgram(program, arguments)) return true;
    CUiService::Instance().MessageBox(("No viewer could be started for " + pdf + ": the viewer " +
                                       program.str() + " named in the PDF options cannot be started.")
                                          .c_str(),
                                      MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Returns the index of the text, adding it only if it is not there yet, so equal texts share one
// index.
int CTW2Doc1::FindOrAddPassword(const CString& text) {
    for (int i = 0; i < m_pagePasswords.GetSize(); ++i)
        if (m_pagePasswords[i] == text) return i;
    return m_pagePasswords.Add(text);
}

bool CTW2Doc1::IsInPasswordList(const CString& text) const {
    for (int i = 0; i < m_pagePasswords.GetSize(); ++i)
        if (m_pagePasswords[i] == text) return true;
    return false;
}

void CTW2Doc1::TitlePagesFromTiffPageNames(const CString& path, int firstPage, int count) {
    std::string file = path.str();
    if (const size_t suffix = file.find(";PG"); suffix != std::string::npos) file.resize(suffix);
    file = GetAbsolutePath(CString(file.c_str())).str();
    for (char& c : file)
        if (c == '\\') c = '/';
    const int pages = m_pModel->GetPageCount();
    // A count of -1 means all pages, and a larger count is cut to the number of pages in the
    // document: with 10 pages, 25 becomes 10.
    const int n = count == -1 || count > pages ? pages : count;
    for (int d = firstPage; d < firstPage + n; ++d) {
        std::string name;
        // The first page whose name cannot be read ends the run; later pages keep their titles.
        if (!KitReadTiffPageName(file, d, name)) break;
        CPageNode* page = d > pages ? m_pModel->GetPageByIndex(1) : m_pModel->GetPageByIndex(d);
        if (page) page->SetTitle(name);
    }
}

void CTW2Doc1::RegisterPdfPageCommands() {
    OnCommand(ID_RELOAD_PDF_PAGE, [this] { ReloadPdfPage(); });
    OnCommand(ID_RELOAD_PDF_PAGES, [this] { OnReloadPdfPages(); });
    OnCommand(ID_OPEN_PDF_IN_VIEWER, [this] {
        // Repeats the test that enables the menu item, so a command that arrives after the page
        // has changed does nothing.
        if (m_pCurrentPage && CanOpenPdfInViewer()) OpenPdfPageInViewer(m_pCurrentPage);
    });
    OnUpdateCommand(ID_OPEN_PDF_IN_VIEWER,
                    [this](CCmdUI* ui) { ui->Enable(m_pCurrentPage && CanOpenPdfInViewer()); });
}

// ---------------------------------------------------------------------------------------------------------
// Image files that are not accepted: an accepted copy in the image cache

std::string CTW2Doc1::AcceptedImageCopyName(const std::string& path) {
    if (path.empty()) return {};
    const std::string folder = ImageCacheFolderFor(path);
    if (folder.empty()) return {};
    // The folder is expected to end in a separator, as none is added. The original extension is
    // kept, so plan.jpg and plan.png get separate copies.
    return folder + std::filesystem::path(path).filename().string() + ".accepted.tif";
}

// Empty unless both the original and its copy exist as regular files.
std::string CTW2Doc1::AcceptedImageCopy(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
    const std::string copy = AcceptedImageCopyName(path);
    return !copy.empty() && std::filesystem::is_regular_file(copy, ec) ? copy : std::string();
}

// Writes a copy into the image cache and leaves the original alone. `why` may be null and is set
// only on failure, to the end of a sentence that the caller begins.
bool CTW2Doc1::ConvertImageToAccepted(const CString& path, CString* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    std::string file = GetAbsolutePath(path).str();
    for (char& c : file)
        if (c == '\\') c = '/';
    KitFileInfo info;
    if (KitGetFileInfo(file, info, 1) != KIT_SUCCESS || info.pageCount < 1)
        return fail("its number of pages cannot be told.");
    if (info.pageCount > 1) return fail("only a file of one page can be converted.");
    CKitBitmap bitmap;
    if (bitmap.Load(file, 1) != KIT_SUCCESS) return fail("the image cannot be read.");
    const int x = bitmap.GetXResolution(), y = bitmap.GetYResolution();
    // Unequal resolutions are evened out at the higher one, which keeps the printed size. At 200
    // by 100 dpi, 1600 by 1100 pixels become 1600 by 2200. The product is formed in long long so
    // that large images do not overflow int.
    if (x > 0 && y > 0 && x != y) {
        const int m = x > y ? x : y;
        const int width = static_cast<int>(static_cast<long long>(m) * bitmap.GetWidth() / x);
        const int height = static_cast<int>(static_cast<long long>(m) * bitmap.GetHeight() / y);
        if (bitmap.Resize(width, height) != KIT_SUCCESS) return fail("the image cannot be resized.");
        bitmap.SetXResolution(m);
        bitmap.SetYResolution(m);
    }
    const std::string copy = AcceptedImageCopyName(file);
    if (copy.empty()) return fail("the image cache cannot be written.");
    if (bitmap.SaveG4Tiff(copy) != KIT_SUCCESS)
        return fail("its copy cannot be written into the image cache.");
    return true;
}

bool CTW2Doc1::IsPageImageAccepted(const CString& path) {
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io) return false;
    std::string file = GetAbsolutePath(path).str();
    for (char& c : file)
        if (c == '\\') c = '/';
    // Opening the file is what sets the detected type read next.
    io->OpenImageString(file, OPEN_IMAGE_PLAIN, true);
    const int type = io->DetectedType();
    // A TIFF passes only when its format is G4; other recognised types, apart from G3 TIFF, pass
    // as they are.
    if (type == IMAGE_TYPE_TIFF) {
        KitFileInfo info;
        return KitGetFileInfo(CPageNode::StripPageSuffix(file), info, 1) == KIT_SUCCESS &&
               info.format == KIT_FORMAT_TIFF_G4;
    }
    if (type == IMAGE_TYPE_TIFF_G3) return false;
    return type != IMAGE_TYPE_UNRECOGNISED;
}

// Returns 1 when there is an image to use: a copy made earlier, one made now, or the file itself
// if it is accepted. Otherwise 0.
int CTW2Doc1::OfferImageConversion(CPageNode* page, const CString& path) {
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io || !page) return 0;
    std::string file = GetAbsolutePath(path).str();
    for (char& c : file)
        if (c == '\\') c = '/';
    io->OpenImageString(file, OPEN_IMAGE_PLAIN, true);
    // Turned down before any question, because ConvertImageToAccepted takes only files of one
    // page.
    if (io->DetectedType() == IMAGE_TYPE_TIFF_G3 && io->IsMultiPage()) return 0;
    if (!AcceptedImageCopy(file).empty()) return 1;
    const bool asked =
        std::find(m_conversionAsked.begin(), m_conversionAsked.end(), page) != m_conversionAsked.end();
    // A setting of 1 converts without asking and -1 asks; with other values nothing is converted.
    bool convert = m_nImageConversion == 1;
    if (m_nImageConversion == -1 && !asked) {
        CString text;
        text.Format("The image %s\r\n", page->GetImageFile(false).c_str());
        text +=
            "is NOT an image format accepted by Zembrix!\r\n\r\n"
            "Do you want to convert it to a format accepted by Zembrix?\r\n\r\n"
            "To avoid this message in the future go to Options - Image.";
        // Noted before the box opens, so the page is asked about once whatever the answer, even if
        // this is entered again while the box is up.
        m_conversionAsked.push_back(page);
        convert = CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (convert) {
        CString why;
        if (ConvertImageToAccepted(CString(file.c_str()), &why)) return 1;
        const std::string name =
            std::filesystem::path(CPageNode::StripPageSuffix(page->GetImageFile(false))).filename().string();
        // The text goes in as an argument to "%s", so a percent sign in the file name is not read
        // as a format.
        ShowStatusMessage("%s", ("The image " + name + " cannot be converted: " + why.str()).c_str());
        return 0;
    }
    return IsPageImageAccepted(CString(file.c_str())) ? 1 : 0;
}
