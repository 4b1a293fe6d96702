// Showing a page: its password, its image file and record, its zoom on the ladder, and the bars.
#include <strings.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/LogFile.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageItem.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/Profile.h"
#include "platform/kits/PdfToTiff.h"
#include "platform/kits/SystemMemory.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInPlaceEditTool = 29;
constexpr int kLockedFlag = 8;

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool IsZoomScale200() {
    return GetProfileString("Screen Options", "Zoom Scale 200", "NO").CompareNoCase("YES") == 0;
}

bool IsLocked(const CPageViewData* data) {
    return data && (data->flags & kLockedFlag);
}

// The placeholder of an external-document page, made once beside the document.
void EnsureBlankPage(CTW2Doc1& doc, const std::string& path) {
    if (IsExistingFile(path)) return;
    doc.CreateTextPageImage(path.c_str(), 3300, 2550, 300, 1, "", 0, 0);
}

// An image of a kind the program does not show gets its accepted copy in the image cache; the user's file
// and the page's reference stay as they are.
bool RegenerateCurrentPageImage(CTW2Doc1& doc) {
    return doc.GeneratePreviews(4, 11, 2, false, CString(), nullptr) != FALSE;
}

// The attribute bar that follows a tool, if any.
bool AttributeBarOf(int tool, DocBar& bar) {
    switch (tool) {
        case 25:
            bar = DocBar::CountingSymbolBar;
            return true;
        case 15:
        case 17:
        case 18:
        case 21:
        case 22:
        case 23:
        case 26:
        case 27:
        case 38:
        case 45:
            bar = DocBar::LineBar;
            return true;
        case 39:
        case 40:
            bar = DocBar::HighlightBar;
            return true;
        case 42:
        case 43:
            bar = DocBar::ArrowColorBar;
            return true;
        default:
            return false;
    }
}

std::string DocumentFolder(const CTW2Doc1& doc) {
    const std::string& stored = doc.GetDocumentModel()->GetPath();
    const std::string path = stored.empty() ? doc.GetPathName().str() : stored;
    std::string folder;
    for (char c : path) folder += c == '\\' ? '/' : c;
    folder = fs::path(folder).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Bits per pixel of the display the windows are on; without a display (tools, probes) a true-colour one.
int DisplayBitsPerPixel() {
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->depth() : 24;
}

}  // namespace

int CTW2Doc1::SetupDisplayEngine() {
    SetupDisplaySettings(m_displaySettings, m_authorRecord, DisplayBitsPerPixel());
    if (CZoom* zoom = m_pEngine ? m_pEngine->GetZoom() : nullptr)
        zoom->SetScrollBars(m_displaySettings.scrollBars);
    return 0;
}

void CTW2Doc1::SetPdfFailure(bool failed) {
    m_bPdfFailure = failed ? TRUE : FALSE;
}

int CTW2Doc1::ConvertPdfPage(const std::string& pdfPath, int page, const std::string& imagePath) {
    m_strPdfConversionFailure.Empty();
    PdfPageRequest request;
    request.pdfPath = pdfPath;
    request.pageNumber = page;
    GetPageImageFileName(request.pdfPath, request.pageNumber);  // the page suffix cut off and read
    request.imagePath = imagePath;
    CLogFile::WriteLine("Entering PdfPageToTiff!");
    request.highRes = GetProfileInt("PDF Options", "High Res", 300);
    request.lowRes = GetProfileInt("PDF Options", "Low Res", 200);
    request.threshold = GetProfileInt("PDF Options", "Threshold", 119);
    request.doDither = GetProfileInt("PDF Options", "Do Dither", 1);
    if (request.doDither < 0 || request.doDither > 3) request.doDither = 1;
    const double magicNumber = GetProfileInt("PDF Options", "Magic Number", 1000000000);
    // 64-bit throughout: a large sheet's estimate and today's memory sizes do not fit 32 bits.
    request.availableMemory = GetAvailablePhysicalMemory();
    CLogFile::WriteLine(
        StringPrintf("dwAvailableMem = %llu", static_cast<unsigned long long>(request.availableMemory))
            .c_str());
    const auto started = std::chrono::steady_clock::now();
    const PdfPageResult result = ConvertPdfPageWithConverter(request);
    if (result.result == 1) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (IDocumentHost* host = GetDocumentHost())
            host->SetStatusText(
                StringPrintf(
                    "%0.2lf page %d, %s", seconds, request.pageNumber,
                    FormatWithThousandsSeparators(StringPrintf("%0.0lf", magicNumber).c_str()).c_str())
                    .c_str(),
                0, 256);
        return 1;
    }
    if (result.pageCount >= 1) {
        CLogFile::WriteLine(
            StringPrintf("dMagicNumber = %lf, dMagic = %lf, dW = %lf, dH = %lf, nDPI = %d, hResult = %d",
                         magicNumber, result.magic, result.widthInches, result.heightInches, result.dpi,
                         result.convertResult)
                .c_str());
        // The smallest failed size is remembered; it only ever goes down.
        if (result.magic > 0 && result.magic < magicNumber)
            WriteProfileInt("PDF Options", "Magic Number", static_cast<int>(result.magic));
    }
    const char* pdf = request.pdfPath.c_str();
    const int n = request.pageNumber;
    CString why;
    if (result.pageCount == PDF_PASSWORD_PROTECTED) {
        // The image input tells the user that the file is locked.
    } else if (result.pageCount < 1) {
        why.Format("The PDF file %s cannot be read: it is damaged or it is not a PDF file.", pdf);
    } else if (result.convertResult == PDF_CONVERT_BAD_PAGE) {
        why.Format("Page %d of the PDF file %s cannot be converted: the file has %d page%s.", n, pdf,
                   result.pageCount, result.pageCount == 1 ? "" : "s");
    } else if (result.convertResult == PDF_CONVERT_WRITE_FAILED) {
        const std::string cache = fs::path(imagePath).parent_path().string();
        std::error_code ec;
        const bool folder = fs::is_directory(cache, ec);
        std::string root = ImageCacheFolder();
        if (root.size() > 1) root.pop_back();
        why.Format(
            "Page %d of the PDF file %s cannot be converted: its page image cannot be written into the "
            "image cache in %s (%s).",
            n, pdf, root.c_str(),
            !folder                              ? "the folder cannot be made"
            : ::access(cache.c_str(), W_OK) != 0 ? "the folder is read-only"
                                                 : "the disk may be full");
    }
    CLogFile::WriteLine(StringPrintf("PDF page %d of %s not converted: page count %d, result %d", n, pdf,
                                     result.pageCount, result.convertResult)
                            .c_str());
    m_strPdfConversionFailure = why;
    return result.result;
}

void CTW2Doc1::SetPendingZoomRect(int x, int y, int width, int height) {
    m_pendingZoomRect[0] = x;
    m_pendingZoomRect[1] = y;
    m_pendingZoomRect[2] = width;
    m_pendingZoomRect[3] = height;
    m_bPendingZoomRect = TRUE;
}

int CTW2Doc1::ShowPage(CPageNode* page) {
    m_pShowingPage = page;
    m_strPdfConversionFailure.Empty();
    if (m_nCurrentTool == kInPlaceEditTool && m_pView) m_pView->EndInPlaceEdit(-1);
    if (m_pView && page != m_pCurrentPage) m_pView->LeavePage();
    m_inProgressEntities.RemoveAll();
    if (m_pView) m_pView->ResetEntityInProgress();
    if (!page) {
        if (m_pView) m_pView->Repaint();
        return IMAGE_TYPE_UNRECOGNISED;
    }
    CPageViewData* data = AppData(page);
    IDocumentHost* host = GetDocumentHost();

    // A page still locked after the check shows nothing, whatever the check answered.
    const bool allowed = CheckPagePassword(page) != 0 && !IsLocked(data);
    if (!allowed && m_bRemote) return -4;

    const bool external = page->IsExternalDocument();
    std::string name = page->GetImageFile(false);
    if (external) {
        name = "BlankPage.TIF";
        EnsureBlankPage(*this, DocumentFolder(*this) + name);
    }
    // One rule for every stored name: an existing file is taken as named, a missing one is looked
    // for by a case-insensitive match and then by its name in the document's folder. A name on the
    // document's drive is never swapped for a same-named file of the document's folder while the
    // file it names exists.
    const std::string path =
        name.empty() ? std::string() : ResolvePageImagePath(name.c_str(), "", external).str();
    m_strCurrentImagePath = path.c_str();

    int keepZoom = CZoom::kKeepZoom;
    if (CPageViewData* previous = GetCurrentPageViewData()) {
        keepZoom = previous->ViewInfo()[0];
        if (keepZoom == previous->largestZoomIndex) keepZoom = CZoom::kKeepZoom;
    }

    SetCurrentPage(page);
    m_strCurrentTitle = page->GetDisplayTitle(true).c_str();

    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    int type = IMAGE_TYPE_UNRECOGNISED;
    std::string openPath = path;
    // A file converted to an accepted image is shown from its copy in the image cache.
    if (const std::string copy = AcceptedImageCopy(path); !copy.empty()) openPath = copy;
    if (io && !openPath.empty()) {
        io->OpenImage(openPath, OPEN_IMAGE_SHOWING_PAGE, true);
        type = io->DetectedType();
    } else {
        SetLastImageError("The page has no image file.");
    }
    if (type == IMAGE_TYPE_PAGE_BEYOND_FILE) return type;

    CPageImageViewData* imageData = GetPageImageAppData(page->GetPageImage());
    auto loadPageRecord = [&] {
        IMAGE_POINTER* record = nullptr;
        if (type == IMAGE_TYPE_TIFF || type == IMAGE_TYPE_TIFF_G3) {
            if (type == IMAGE_TYPE_TIFF_G3 && io->IsMultiPage())
                m_strShowPageNotice = "Cannot convert multi-page Group 3 TIFF!";
        } else if (io && type >= 0) {
            record = io->LoadImageRecord(openPath, false);
        }
        if (imageData) imageData->AttachImage(record, m_nPendingSecurityFlags != 0);
        return record;
    };
    IMAGE_POINTER* record = allowed ? loadPageRecord() : nullptr;
    if (!allowed && imageData) imageData->AttachImage(nullptr, false);

    const int kind = page->GetKind();
    const bool pdfPage = page->IsZembrixPdfPage();
    const int mode = m_pView ? m_pView->GetDisplayMode() : 1;
    // A TIFF coded otherwise than the program reads, and a Group 3 fax, are left unshown: neither is
    // offered for conversion.
    const bool unshownKind = type == IMAGE_TYPE_TIFF || type == IMAGE_TYPE_TIFF_G3;
    const bool noRecord = allowed && !record && !unshownKind;
    if (noRecord && pdfPage && !m_strPdfConversionFailure.IsEmpty()) {
        // Not a question of resolution: the user is told what failed and why.
        SetLastImageError(m_strPdfConversionFailure.str());
        ReportFailure(m_strPdfConversionFailure, MB_OK | MB_ICONERROR);
    } else if (noRecord && pdfPage && m_bPdfFailure) {
        const int answer = CUiService::Instance().MessageBox(
            "This PDF page cannot be rendered at the requested resolution!\r\n\r\n"
            "Do you want to try rendering it at a lower resolution?\r\n\r\n",
            MB_YESNO | MB_ICONQUESTION);
        // The PDF page of the options sheet, where the resolution is chosen.
        if (answer == IDYES && host) host->ShowOptionsSheet(18);
    } else if (noRecord && io &&
               (io->LastFailure() == IMAGE_FAILED_DAMAGED ||
                (type == IMAGE_TYPE_UNRECOGNISED && (io->LastFailure() == IMAGE_FAILED_UNSUPPORTED ||
                                                     io->LastFailure() == IMAGE_FAILED_TOO_LARGE)))) {
        // Converting cannot mend a broken file, and a TIFF refused by its directory is not offered it
        // either: the user is told what is wrong with it instead.
        const std::string why = io->LastFailureSentence();
        SetLastImageError(why);
        ShowStatusMessage(fs::path(page->GetImageFile(true)).filename().string() + ": " + why);
    } else if (noRecord && IsExistingFile(CPageNode::StripPageSuffix(path)) && mode != 2 &&
               kind != kFolderKind && !external && type != IMAGE_TYPE_SECURED &&
               type != IMAGE_TYPE_UNRECOGNISED) {
        bool convert = m_nImageConversion == 1;
        if (m_nImageConversion == -1 && data && !data->formatWarningShown && !pdfPage) {
            CString text;
            text.Format(
                "The image %s\r\nis NOT an image format accepted by Zembrix!\r\n\r\n"
                "Do you want to convert it to a format accepted by Zembrix?\r\n\r\n"
                "To avoid this message in the future go to Options - Image.",
                page->GetImageFile(true).c_str());
            convert = CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
            data->formatWarningShown = 1;
        }
        if (convert) {
            if (host) {
                CString status;
                status.Format("Error! Regenerating image %s.", page->GetImageFile(true).c_str());
                host->SetStatusText(status, 0, 256);
            }
            if (RegenerateCurrentPageImage(*this) && io) {
                const std::string copy = AcceptedImageCopy(CPageNode::StripPageSuffix(path));
                openPath = copy.empty() ? path : copy;
                io->OpenImage(openPath, OPEN_IMAGE_SHOWING_PAGE, true);
                type = io->DetectedType();
                record = loadPageRecord();
                // The document itself is unchanged: the copy lies in the cache.
                if (record && host) host->SetStatusText("Regeneration successful!", 0, 256);
            }
        }
    }

    const bool locked = IsLocked(data);
    if (record && !locked && data) {
        record->kind = type;
        record->bits_per_pixel = io->BitsPerPixel();
        const int detectedType = type;
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() != kPageImageItem || item->IsForegroundImage()) continue;
            auto* image = static_cast<CPageImage*>(item.get());
            CPageImageViewData* itemData = GetPageImageAppData(image);
            const std::string file = image->GetImageFileName();
            if (!itemData || file.empty()) continue;
            std::string itemPath = ResolvePageImagePath(file.c_str(), "", external).str();
            io->OpenImage(itemPath, OPEN_IMAGE_SHOWING_PAGE, true);
            IMAGE_POINTER* itemRecord =
                io->DetectedType() >= 0 ? io->LoadImageRecord(itemPath, false) : nullptr;
            itemData->AttachImage(itemRecord, m_nPendingSecurityFlags != 0);
        }
        type = detectedType;
        if (m_bRemote && m_pPageTree) m_pPageTree->Repaint();
        page->SetImageResolution(record->dpi);
        m_nShownPage = m_pModel->GetPageIndex(page) - 1;
        InitPageZoom();
        if (GetProfileInt("Screen Options", "Global Zoom State", 0) != 0) {
            const int zoom = keepZoom == CZoom::kKeepZoom ? data->largestZoomIndex : keepZoom;
            if (CZoom* z = m_pEngine->GetZoom()) z->SetZoom(zoom, -1, -1, -1, nullptr);
        }
        if (page->GetEntitiesInPixels()) {
            // The file's pixels are unturned; the page holds them turned with the page. The display's
            // rotation is already the page's here, so the turn is made from upright, not from it.
            data->ApplyPendingPixelConversion();
            static const double kCos[4] = {1, 0, -1, 0};
            static const double kSin[4] = {0, 1, 0, -1};
            const int turns = page->GetRotation() & 3;
            if (turns) page->RotateEntities(kCos[turns], kSin[turns]);
        }
    } else {
        if (data) {
            data->flags &= ~3;
            data->shownModes = 0;
        }
        m_nShownPage = -1;
    }

    if (m_pView) m_pView->Repaint();
    UpdateAllViews(nullptr);
    if (!locked) {
        if (m_pView) m_pView->UpdateMagnifier();
        if (host && m_pCurrentPage) host->ShowScale(m_pCurrentPage->GetScale());
        DocBar bar;
        if (host && AttributeBarOf(m_nCurrentTool, bar) && host->IsBarVisible(bar)) host->RefreshBar(bar);
    }
    return type;
}

void CTW2Doc1::InitPageZoom() {
    if (!IsDocumentLoaded()) return;
    CPageNode* page = GetCurrentPage();
    CPageViewData* data = AppData(page);
    if (!data) return;
    const int mode = m_pView ? m_pView->GetDisplayMode() : 1;
    const int* saved = mode == 2 ? data->GetThirdViewRecord() : data->GetSecondViewRecord();
    std::copy(saved, saved + 5, data->ViewInfo());
    const int shownBit = mode == 2 ? 2 : 1;
    data->flags |= shownBit;
    data->shownModes |= shownBit;

    CZoom* zoom = m_pEngine ? m_pEngine->GetZoom() : nullptr;
    const IMAGE_POINTER* ip = data->GetImagePointer();
    if (!zoom) return;
    int* view = data->ViewInfo();
    if (view[0] == CZoom::kNoZoom && ip) {
        // A colour or grey page made from a PDF shows its file upright: the file carries the rotation.
        view[4] = page->IsZembrixPdfPage() && ip->bits_per_pixel > 1 ? 0 : page->GetRotation() & 3;
        set_max_zoom(ip->width, ip->line_count);
        const int state = m_pModel->GetZoomState();
        if (state == 1)
            zoom->ZoomToFitDimension(1);
        else if (state == 2)
            zoom->ZoomToFitDimension(0);
        else
            view[0] = data->largestZoomIndex;
    }
    zoom->restore_zoom();
    if (m_bPendingZoomRect) {
        m_bPendingZoomRect = FALSE;
        ZoomToImageRect(m_pendingZoomRect[0], m_pendingZoomRect[1], m_pendingZoomRect[2],
                        m_pendingZoomRect[3]);
        if (m_pView) m_pView->UpdateVisibleArea();
    }
    if (m_pView) m_pView->UpdateVisibleArea();
}

void CTW2Doc1::set_max_zoom(int width, int height) {
    CPageViewData* data = GetCurrentPageViewData();
    if (!data) return;
    data->smallestZoomIndex = IsZoomScale200() ? CZoom::kLowestIndex200 : 0;
    const CZoom* zoom = m_pEngine ? m_pEngine->GetZoom() : nullptr;
    const bool turned = (data->ViewInfo()[4] & 1) != 0;
    int i = 0;
    for (; i < CZoom::kMaxFitIndex; ++i) {
        int w = CZoom::ScaleByIndex(width, i);
        int h = CZoom::ScaleByIndex(height, i);
        if (turned) std::swap(w, h);
        if (m_pView && zoom && w <= zoom->GetCanvasWidth() && h <= zoom->GetCanvasHeight()) break;
    }
    data->largestZoomIndex = i;
}

void CTW2Doc1::ZoomToFit(int width, int height, int cx, int cy) {
    if (!IsCurrentPageShown()) return;
    CPageViewData* data = GetCurrentPageViewData();
    CZoom* zoom = m_pEngine ? m_pEngine->GetZoom() : nullptr;
    if (!data || !zoom) return;
    if (data->ViewInfo()[4] & 1) std::swap(width, height);
    int i = data->smallestZoomIndex;
    for (; i < data->largestZoomIndex; ++i) {
        if (CZoom::ScaleByIndex(width, i) <= zoom->GetCanvasWidth() &&
            CZoom::ScaleByIndex(height, i) <= zoom->GetCanvasHeight())
            break;
    }
    zoom->SetZoom(i, -1, cx, cy, nullptr);
}

void CTW2Doc1::ZoomToImageRect(int x, int y, int width, int height) {
    const CPageViewData* data = GetCurrentPageViewData();
    const IMAGE_POINTER* ip = data ? data->GetImagePointer() : nullptr;
    if (!ip) return;
    const int W = ip->width;
    const int H = ip->line_count;
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::min(std::max(width, 1), W);
    height = std::min(std::max(height, 1), H);
    // A rectangle that reaches past an edge moves back by half the overflow (sums taken wide: the
    // rectangle comes from a stored jump).
    if (int64_t(x) + width > W) {
        x = static_cast<int>(x - (int64_t(x) + width - W) / 2);
        width = W - x;
    }
    if (int64_t(y) + height > H) {
        y = static_cast<int>(y - (int64_t(y) + height - H) / 2);
        height = H - y;
    }
    ZoomToFit(width, height, x + width / 2, y + height / 2);
}

int CTW2Doc1::ReleaseCurrentImage() {
    if (IsDocumentLoaded()) {
        // The legacy line buffer went with the chunked buffer store; its cached values and display
        // bytes are all that is left to clear.
        std::fill(std::begin(m_legacyImageValues), std::end(m_legacyImageValues), -1);
        m_legacyDisplayBytes[0] = m_legacyDisplayBytes[1] = 0;
        SetLoaded(false);
    } else if (IsCurrentPageShown()) {
        if (CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr) io->DeleteCurrentPageImage();
    }
    return 1;
}
