// Page image operations over many pages: preview images, righting display rotations into the image files,
// and branding a text into them. Every rewrite goes through the imaging kit's page rewrite, so a failure
// leaves the file as it was.
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/LogFile.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/DocumentHost.h"
#include "model/document/ImageOperationDlgs.h"
#include "model/document/PageImageFiles.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/kits/PageRewrite.h"
#include "platform/kits/PreviewKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Carries out commands that change page image files or derive new ones from them. A handler
// gathers pages from the current page, the tree selection, the bookmarks or the whole model; a
// page-level method then splits the page's reference into file and page number for the imaging
// kit. After a rewrite the image input must forget the file, or old pixels could stay on display.
// Preview and righting runs poll m_bEscapePressed, which an application-wide event filter sets
// between BeginEscapeWatch and EndEscapeWatch. ReportImageSaveFailure counts its messages for the
// righting summary.
enum : UINT {
    ID_GENERATE_PREVIEWS = 34025,
    ID_RIGHT_ALL_IMAGES = 34060,
    ID_RIGHT_SELECTED_IMAGES = 34061,
    ID_RIGHT_QUARTER_TURNED_IMAGES = 34062,
    ID_BRAND_IMAGES = 34078,
    ID_BURN_ANNOTATIONS = 34079,
    ID_UNDO_BURN_ANNOTATIONS = 34081,
    ID_COPY_ENTITIES_TO_BOOKMARKED = 34094,
    ID_COPY_ENTITIES_TO_SELECTED = 34095,
    ID_COPY_ENTITIES_TO_THIS_PAGE = 34096,
    ID_CREATE_IMAGE = 34111,
    ID_TOGGLE_TREE_EDITING = 32771,
};

constexpr const char* kWriteProtectedText =
    "ERROR!  Unable to save file.\n\nBesure this file is on writeable media,\nand does not have the Read "
    "Only "
    "property set.";

// Sees Esc anywhere in the program while an operation runs.
class CEscapeWatch : public QObject {
public:
    // Keeps a reference, not a copy: the flag must outlive the watch. CTW2Doc1 passes its own
    // member and holds the watch too.
    explicit CEscapeWatch(bool& flag) : m_flag(flag) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Qt sends ShortcutOverride ahead of the key press, so catching both notices Esc even
        // where a shortcut would claim it. Both types are QKeyEvent, which makes the cast valid.
        // Returning true swallows the key, so the focused widget does not act on it as well.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_flag = true;
            return true;
        }
        return QObject::eventFilter(object, event);
    }

private:
    bool& m_flag;
};

// Without a document host the text is dropped, so the operations can also run where there is no
// window.
void Status(const CString& text, int pane = 0) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text, pane, 256);
}

// Callers pass 0 to 100 during a run and -1 when it is over.
void Progress(int percent) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusProgress(percent);
}

using Clock = std::chrono::steady_clock;

// Formats hours, minutes, seconds and milliseconds: 3723045 ms becomes 01:02:03.045. The steady
// clock keeps the figure right when the system time is changed during a run.
CString ElapsedText(Clock::time_point start) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    CString text;
    text.Format("%.2d:%.2d:%.2d.%.3d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                int(ms % 1000));
    return text;
}

bool IsFile(const std::string& path) {
    // The error_code overload does not throw for a path that cannot be examined; such a path
    // counts as no file.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void ForgetImage(CTW2Doc1& doc, const std::string& path) {
    // The engine or its image input may be absent, and then there is nothing to forget. The entry
    // is looked up by name, so the spelling of the path matters.
    CImageIO* io = doc.GetEngine() ? doc.GetEngine()->GetImageIO() : nullptr;
    if (!io || path.empty()) return;
    io->DeleteImagePointerByName(path.c_str());
}

// The page's image was rewritten: its record is let go before the input forgets the file, so that nothing
// keeps the old pixels, and the page on display is shown from the new file at once.
void ForgetPageImage(CTW2Doc1& doc, CPageNode* page, const std::string& file) {
    if (CPageImageViewData* image = page ? GetPageImageAppData(page->GetPageImage()) : nullptr)
        image->AttachImage(nullptr, false);
    ForgetImage(doc, file);
    // The page's own reference can carry a page part that the bare file name lacks, so the image
    // is forgotten under both names.
    if (page)
        ForgetImage(doc, doc.ResolveImageFile(CString(page->GetImageFile(false).c_str()), "", true).str());
    // Last, because showing the page loads the image again; done earlier, it could pick up the
    // entry that is about to go.
    if (page && page == doc.GetCurrentPage()) doc.ShowPageInView(page);
}

// A kit result that means the page had nothing the operation could load: skipped without a message.
bool IsLoadFailure(int code) {
    return code == KIT_ERR_FILE_NOT_FOUND || code == KIT_ERR_FILE_FORMAT || code == KIT_ERR_PAGE_NOT_FOUND;
}

// Corner offsets of a quarter-turned page: markup in the turned frame of the display moves into the frame of
// the turned image, whose top-left corner is the origin again.
CVector3 TurnedFrameOffset(double width, double height, int quarters) {
    double minX = 1e300, maxY = -1e300;
    for (const auto& corner :
         {CVector3(0, 0, 0), CVector3(width, 0, 0), CVector3(0, -height, 0), CVector3(width, -height, 0)}) {
        // Corners use markup coordinates, where the page lies below the origin. For an 8 by 10
        // page and one quarter, (8, 0) goes to (0, -8) and (0, -10) to (-10, 0). The smallest x is
        // then -10 and the largest y 0, so the offset is (10, 0) and the turned page starts at the
        // origin again.
        double x = corner.x, y = corner.y;
        for (int i = 0; i < quarters; ++i) {
            const double nx = y, ny = -x;  // one quarter clockwise, as the page view turns markup
            x = nx, y = ny;
        }
        minX = std::min(minX, x);
        maxY = std::max(maxY, y);
    }
    return CVector3(-minX, -maxY, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Esc, and what the operations say

bool CTW2Doc1::CheckEscape() {
    // The operations run in the user interface thread, so a key press reaches the watch only when
    // pending events are delivered here. Other waiting events are delivered too, which means other
    // handlers can run in the middle of an operation.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    return m_bEscapePressed;
}

void CTW2Doc1::BeginEscapeWatch() {
    // Cleared for each new run, so that an Esc from an earlier one does not stop it. The test
    // below keeps a second filter from being installed while one is active.
    m_bEscapePressed = false;
    if (!m_pEscapeWatch && QCoreApplication::instance()) {
        m_pEscapeWatch = std::make_shared<CEscapeWatch>(m_bEscapePressed);
        QCoreApplication::instance()->installEventFilter(m_pEscapeWatch.get());
    }
}

// Leaves m_bEscapePressed as it is, so a caller can still tell afterwards how the run ended.
// Calling it without an active watch does no harm.
void CTW2Doc1::EndEscapeWatch() {
    if (m_pEscapeWatch && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_pEscapeWatch.get());
    m_pEscapeWatch.reset();
}

namespace {
// Image save failures told to the user in a message so far: a summary need not tell them again.
int g_toldSaveFailures = 0;
}  // namespace

void CTW2Doc1::ReportImageSaveFailure(int code, const CString& page, bool interactive, bool preview) {
    // RightImages compares this count before and after a page to learn whether the user has
    // already seen a message about it.
    if (interactive) ++g_toldSaveFailures;
    CString text;
    if (code == KIT_ERR_WRITE_PROTECTED) {
        text = kWriteProtectedText;
    } else if (code == KIT_ERR_DISK_FULL) {
        text.Format("Unable to save %s: the disk is full.\n\nThe file was left as it was.", page.c_str());
    } else if (code == KIT_ERR_NOT_WRITABLE_FORMAT) {
        text.Format(
            "The image of %s is of a kind that cannot be rewritten (PDF, C4, CALS or secured).\n\n"
            "The file was left as it was.",
            page.c_str());
    } else {
        text.Format(preview ? "Error writing preview image file: %d" : "Error writing image file: %d", code);
    }
    if (interactive) {
        CUiService::Instance().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Unattended runs leave it where it can be read afterwards.
    const CString line = IDocumentHost::AsOneLine(page + ": " + text);
    Status(line);
    CLogFile::WriteLine(line.c_str());
}

std::vector<CPageNode*> CTW2Doc1::GetTreeSelectedPages() const {
    std::vector<CPageNode*> pages;
    // The list stays empty when there is no tree or when it does not offer the selection
    // interface.
    if (auto* tree = dynamic_cast<IPageTreeSelection*>(m_pPageTree)) tree->GetSelectedPages(pages);
    return pages;
}

// ---------------------------------------------------------------------------------------------------------
// Previews

int CTW2Doc1::PreviewDivisor(int sizeIndex) {
    return PreviewSizeDivisor(sizeIndex);
}

// Makes the preview for one page, or for a given file in its place. A result of 0 covers the cases
// where there is nothing to work on, such as a missing file or a PDF; callers treat negative
// results alone as failures. The divisor and darkness together choose between converting the image
// itself, copying it and reducing it.
int CTW2Doc1::GeneratePagePreview(CPageNode* page, int divisor, int darkness, bool interactive,
                                  const CString& file) {
    std::string reference = !file.IsEmpty() ? file.str() : page ? page->GetImageFile(false) : std::string();
    if (reference.empty()) return 0;
    int pageNumber = 0;
    if (file.IsEmpty() && page && page->IsZembrixPdfPage()) {
        // The page image made from the PDF, in the image cache; its preview stays beside it there.
        std::string pdf = Slashes(MapToLocalPath(CString(reference.c_str())).str());
        reference = GetCachedPageImageFileName(pdf, pageNumber);
    }
    std::string source;
    SplitPageReference(reference, source, pageNumber);
    const std::string local = Slashes(MapToLocalPath(CString(source.c_str())).str());
    // A reference that still leads to a PDF has no raster image to reduce.
    if (!IsFile(local) || HasPdfExtension(local)) return 0;
    const CString label(page ? page->GetDisplayTitle(true).c_str() : local.c_str());

    // Full size needs no separate preview: the image itself is brought into an accepted format.
    // Darkness 3 is left out because it asks for an unchanged copy, made further down.
    if (divisor <= 1 && darkness != 3) {
        int rc = KIT_SUCCESS;
        if (!file.IsEmpty()) {
            // A given copy (a secured image's ".tmpTIF", a page broken out) is the program's own file.
            CKitBitmap bitmap;
            rc = bitmap.Load(local, pageNumber);
            if (rc == KIT_SUCCESS) rc = bitmap.SaveG4Tiff(local);
        } else {
            // The user's file stays as it is: the accepted copy goes into the image cache.
            CString why;
            // The conversion reports a text, not a kit code, so KIT_ERR_FILE_WRITE stands in for
            // the failure. An unattended run writes the text to the log and returns at once, as
            // the general message below would lose the reason.
            rc = ConvertImageToAccepted(CString(local.c_str()), &why) ? KIT_SUCCESS : KIT_ERR_FILE_WRITE;
            if (rc != KIT_SUCCESS && !interactive) {
                const CString line = label + ": the image cannot be converted: " + why;
                Status(line);
                CLogFile::WriteLine(line.c_str());
                return rc;
            }
        }
        if (rc != KIT_SUCCESS && !IsLoadFailure(rc)) ReportImageSaveFailure(rc, label, interactive, true);
        ForgetImage(*this, local);
        // An image that could not be loaded counts as skipped and gives 0, so it does not turn the
        // result of a whole run into a failure.
        return rc == KIT_SUCCESS ? KIT_SUCCESS : IsLoadFailure(rc) ? 0 : rc;
    }

    // The preview name is derived from the mapped local path, so the preview goes with the file
    // that is really read.
    const std::string target = Slashes(GetPreviewImageName(CString(local.c_str())).str());
    // Darkness 3 copies the file byte for byte, and the divisor plays no part.
    if (darkness == 3) {
        const int rc = KitCopyFileAtomically(local, target);
        if (rc != KIT_SUCCESS) ReportImageSaveFailure(rc, label, interactive, true);
        ForgetImage(*this, target);
        return rc;
    }
    KitFileInfo info;
    if (KitGetFileInfo(local, info, pageNumber) != KIT_SUCCESS) return 0;
    int rc = KIT_SUCCESS;
    constexpr int kJpegCoding = 7;
    // These kinds are copied at their full size, whatever the divisor.
    if (info.format == KIT_FORMAT_BMP || info.format == KIT_FORMAT_JPEG || info.compression == kJpegCoding) {
        rc = KitCopyFileAtomically(local, target);
    } else if (info.bitsPerPixel == 1) {
        CKitBilevelImage bits, reduced;
        if (KitLoadBilevelPage(local, pageNumber, bits) != KIT_SUCCESS) return 0;
        rc = KitReduceByBlockCount(bits, divisor, PreviewDarknessPercent(darkness), reduced);
        // The source page is released before writing, so that both images need not stay in memory.
        bits.Free();
        if (rc == KIT_SUCCESS) {
            // Dividing the resolution as well keeps the physical size: 2400 pixels at 300 dpi are
            // 8 inches, and with divisor 4 so are 600 pixels at 75 dpi.
            reduced.SetResolution(info.xResolution / divisor, info.yResolution / divisor);
            CKitPreviewWriter writer;
            rc = writer.Open(target, 1);
            // The writer ends in Commit when both steps succeed and in Abandon otherwise. A new
            // step between them must pass its result on through rc, or an incomplete preview would
            // be committed.
            if (rc == KIT_SUCCESS) rc = writer.AddPage(reduced);
            if (rc == KIT_SUCCESS)
                rc = writer.Commit();
            else
                writer.Abandon();
        }
    } else {
        CKitBitmap bitmap;
        if (bitmap.Load(local, pageNumber) != KIT_SUCCESS) return 0;
        // A side shorter than the divisor would come out as 0, for example 3 / 4, so at least one
        // pixel is kept.
        rc = bitmap.Resize(std::max(1, bitmap.GetWidth() / divisor),
                           std::max(1, bitmap.GetHeight() / divisor));
        bitmap.SetXResolution(info.xResolution / divisor);
        bitmap.SetYResolution(info.yResolution / divisor);
        if (rc == KIT_SUCCESS) rc = bitmap.SaveG4Tiff(target);
    }
    if (rc != KIT_SUCCESS) ReportImageSaveFailure(rc, label, interactive, true);
    // Done after a failure too, so that the next request for the preview looks at the disk and not
    // at an earlier load.
    ForgetImage(*this, target);
    return rc;
}

// The unattended form: failures go to the status bar and the log instead of a message box. The
// three numbers are the scope, size index and darkness of the full form below.
BOOL CTW2Doc1::GeneratePreviews(int pages, int sizeStep, int weight) {
    return GeneratePreviews(pages, sizeStep, weight, false, CString(), nullptr);
}

// Runs preview generation over a scope: 0 and 4 take the current page, 1 the tree selection, 2 the
// bookmarked pages, 3 the whole document, and 5 the given file. Returns FALSE when a page failed;
// skipped pages and a run stopped by Esc do not count as failures.
BOOL CTW2Doc1::GeneratePreviews(int scope, int sizeIndex, int darkness, bool interactive, const CString& file,
                                CPageNode* page) {
    SetBusyCursor(true);
    Progress(0);
    if (IDocumentHost* host = GetDocumentHost()) host->StartTiming();
    const Clock::time_point start = Clock::now();
    BeginEscapeWatch();
    sizeIndex = std::clamp(sizeIndex, 0, 11);
    // Size index 11 stands for full size. For the page scopes it becomes a plain copy, which keeps
    // them out of the branch that converts the image itself. Scopes 4 and 5 keep the darkness they
    // were given and can reach that branch.
    if (scope >= 0 && scope <= 3 && sizeIndex == 11) darkness = 3;
    const int divisor = PreviewDivisor(sizeIndex);
    bool ok = true;

    auto present = [this](CPageNode* p) {
        // The root has no parent, and folders and external documents have no image of their own to
        // reduce.
        if (!p || !p->GetParent() || p->GetKind() == kFolderKind || p->IsExternalDocument()) return false;
        const std::string reference = p->GetImageFile(false);
        if (reference.empty()) return false;
        // Accepted without looking for a file: the image of such a page lies in the image cache,
        // and GeneratePagePreview checks that it is there.
        if (p->IsZembrixPdfPage()) return true;
        std::string source;
        int n = 1;
        SplitPageReference(reference, source, n);
        return IsFile(Slashes(MapToLocalPath(CString(source.c_str())).str()));
    };

    if (scope == 0) {
        if (m_pCurrentPage) {
            CString text;
            text.Format("Generating preview for page %s.", m_pCurrentPage->GetDisplayTitle(true).c_str());
            Status(text);
        }
        // Scope 0 differs from 4 in the status text and in the size rule above; from here on both
        // take the same path.
        scope = 4;
    }
    if (scope == 4 && m_pCurrentPage) {
        // Divisor 1 with darkness 2 leads GeneratePagePreview into its conversion branch. This
        // path does not go through the check for a present image, as that method returns 0 when
        // there is nothing to convert.
        if (sizeIndex == 11 && darkness == 2 && !interactive)
            ok = GeneratePagePreview(m_pCurrentPage, 1, 2, false, CString()) >= 0;
        else if (present(m_pCurrentPage))
            ok = GeneratePagePreview(m_pCurrentPage, divisor, darkness, interactive, CString()) >= 0;
    } else if (scope >= 1 && scope <= 3) {
        std::vector<CPageNode*> list;
        if (scope == 1) {
            list = GetTreeSelectedPages();
        } else if (scope == 2) {
            CTypedPtrArray<CPtrArray, CPageNode*> bookmarked;
            GetBookmarkedPages(bookmarked);
            for (int i = 0; i < bookmarked.GetSize(); ++i) list.push_back(bookmarked[i]);
        } else {
            // The pages are collected before work starts, so that the total is known for the "k of
            // n" text. The loop ends when Current() gives null.
            for (CPageIterator it(m_pModel.get()); CPageNode* p = it.Current(); it.Next()) list.push_back(p);
        }
        const int n = static_cast<int>(list.size());
        for (int k = 1; k <= n; ++k) {
            // Asked before a page is begun, so previews finished so far are kept and none is left
            // half made.
            if (CheckEscape()) break;
            CPageNode* p = list[size_t(k - 1)];
            if (present(p)) {
                CString text;
                text.Format("Generating previews (ESC to cancel): %d of %d: %s.", k, n,
                            p->GetDisplayTitle(true).c_str());
                if (scope != 2) text += "  " + ElapsedText(start);
                Status(text);
                if (GeneratePagePreview(p, divisor, darkness, interactive, CString()) < 0) ok = false;
            }
            // For bookmarked pages the bar shows what was finished before this page: 4 pages give
            // 0, 25, 50 and 75. The other scopes count this page too and end at 100. The loop body
            // does not run for an empty list, so n is not 0 here.
            Progress(scope == 2 ? (k - 1) * 100 / n : k * 100 / n);
        }
    } else if (scope == 5) {
        if (sizeIndex == 11 && darkness == 2 && !interactive && !file.IsEmpty())
            ok = GeneratePagePreview(page, 1, 2, false, file) >= 0;
    }
    // Scope 0 has become 4 by now, so a run for the current page does not mark the document.
    if (scope >= 0 && scope <= 3) MarkModified(true);
    SetBusyCursor(false);
    if (m_bEscapePressed)
        Status("Preview generation aborted by user.");
    else
        Status("Preview generation complete.  " + ElapsedText(start));
    EndEscapeWatch();
    Progress(-1);
    return ok ? TRUE : FALSE;
}

void CTW2Doc1::OnGeneratePreviewImages() {
    int width = 0, height = 0, resolution = 0;
    // The dialog is given the resolution of the current page, or 0 when there is no page.
    if (m_pCurrentPage) GetPageImageSize(m_pCurrentPage, width, height, resolution);
    CGeneratePreviewsDlg dialog(resolution);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // The full-size choice overrides the slider and is passed on as index 11.
    const int sizeIndex = dialog.m_nFullSize ? 11 : dialog.m_nSlider;
    GeneratePreviews(dialog.m_nScope, sizeIndex, dialog.m_nDarkness, true, CString(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Righting

int CTW2Doc1::RotateImageFile(const std::string& path, int hundredthsOfDegree) {
    std::string file;
    int page = 1;
    // The path may name one page of a multi-page file; page 1 is the starting value.
    SplitPageReference(path, file, page);
    const int rc = KitRewritePage(file, page, [hundredthsOfDegree](CKitPageImage& image) {
        return KitRotatePageImage(image, hundredthsOfDegree);
    });
    // The input is told to forget the whole reference as it was passed in, page part included.
    if (rc == KIT_SUCCESS) ForgetImage(*this, path);
    return rc;
}

// Turns the stored pixels so that the page needs no display rotation. The file is rewritten first;
// the markup and the rotation follow only after success, so a failed page looks as it did before.
// False also means that there was nothing to right, which is why RightImages works out for itself
// whether a page needed it.
bool CTW2Doc1::RightPageImage(CPageNode* page, bool leaveHalfTurns) {
    if (!page) return false;
    const int rotation = page->GetRotation();
    if (rotation < 1 || rotation > 3 || (rotation == 2 && leaveHalfTurns)) return false;
    const std::string reference = page->GetImageFile(false);
    if (reference.empty()) return false;
    const CString label(reference.c_str());
    std::string file;
    int pageNumber = 1;
    SplitPageReference(Slashes(ResolveImageFile(CString(reference.c_str()), "", true).str()), file,
                       pageNumber);
    if (page->IsZembrixPdfPage() || IsAdobePdfPage(page) || HasPdfExtension(file)) {
        // The user's PDF is never rewritten.
        ReportImageSaveFailure(KIT_ERR_NOT_WRITABLE_FORMAT, label, true, false);
        return false;
    }
    int before = 0, beforeHeight = 0;
    // The unit is hundredths of a degree. Three quarters clockwise equal one quarter back, hence
    // -9000 for rotation 3.
    const int angle = rotation == 1 ? 9000 : rotation == 2 ? 18000 : -9000;
    int beforeX = 0, beforeY = 0;
    const int rc = KitRewritePage(file, pageNumber, [&](CKitPageImage& image) {
        // The size is taken before turning, because the offset below is computed from the unturned
        // page. A width above 0 also shows later that the page had been loaded.
        before = image.GetWidth();
        beforeHeight = image.GetHeight();
        beforeX = image.GetXResolution();
        beforeY = image.GetYResolution();
        return KitRotatePageImage(image, angle);
    });
    if (rc != KIT_SUCCESS) {
        // A load failure stays without a message as long as no page had been read; RightImages
        // then mentions it in its summary.
        if (!IsLoadFailure(rc) || before > 0) ReportImageSaveFailure(rc, label, true, false);
        return false;
    }
    // The markup was kept in the turned frame of the display: it moves with the image into the new frame.
    const double resolution = page->GetImageResolution() > 0 ? page->GetImageResolution()
                              : beforeX > 0                  ? beforeX
                                                             : 1.0;
    (void)beforeY;
    // Pixels become page units through the resolution, with 1.0 as the last resort against
    // dividing by zero. An image of 2550 by 3300 at 300 dpi is 8.5 by 11, and rotation 1 moves the
    // markup by (11, 0).
    page->TranslateEntities(TurnedFrameOffset(before / resolution, beforeHeight / resolution, rotation));
    // The turn is now in the pixels; keeping the rotation as well would show the page turned
    // twice.
    page->SetRotation(0);
    if (CPageViewData* data = AppData(page)) {
        // Every view record shows the page upright now.
        data->ViewInfo()[4] = 0;
        data->GetSecondViewRecord()[4] = 0;
        data->GetThirdViewRecord()[4] = 0;
        data->fileRotation = 0;
    }
    // Comes after the rotation and view records are reset, because it shows the current page again
    // and has to find the new state.
    ForgetPageImage(*this, page, file);
    m_nPagesChanged = 1;
    MarkModified(true);
    return true;
}

// Rights the listed pages one after another and sums up the outcome. Pages that fail do not stop
// the run, while Esc ends it without a summary of failures.
void CTW2Doc1::RightImages(std::vector<CPageNode*> pages, bool leaveHalfTurns) {
    SetBusyCursor(true);
    Progress(0);
    const Clock::time_point start = Clock::now();
    BeginEscapeWatch();
    const int n = static_cast<int>(pages.size());
    bool aborted = false;
    int failed = 0, untold = 0;
    for (int k = 1; k <= n; ++k) {
        CPageNode* page = pages[size_t(k - 1)];
        CString text;
        text.Format("Righting Images (ESC to cancel): %d of %d: %s.", k, n,
                    page->GetImageFile(false).c_str());
        Status(text);
        // Read before the call, since a successful righting sets the rotation to 0 and the need
        // could no longer be seen.
        const int turns = page->GetRotation();
        const bool wanted =
            turns >= 1 && turns <= 3 && !(turns == 2 && leaveHalfTurns) && !page->GetImageFile(false).empty();
        // A page that needed righting and is still turned afterwards was not saved righted.
        const int told = g_toldSaveFailures;
        if (!RightPageImage(page, leaveHalfTurns) && wanted && page->GetRotation() != 0) {
            ++failed;
            if (g_toldSaveFailures == told) ++untold;
        }
        // Asked after a page is done, so the page in hand is finished and at least one page is
        // handled even if Esc comes at once.
        if (CheckEscape()) {
            Status("Image righting aborted by user.");
            aborted = true;
            break;
        }
        Progress(k * 100 / std::max(n, 1));
    }
    EndEscapeWatch();
    SetBusyCursor(false);
    if (m_pCurrentPage) ShowPageInView(m_pCurrentPage);
    // The outcome comes last, so that what showing the page says does not take its place.
    if (!aborted && failed > 0) {
        // A failure nobody was told of (a file that could not even be read) is said in a message: the status
        // bar is the page display's too, and would soon say something else.
        CString text;
        text.Format(
            "Image righting finished, but %d of %d page images could not be saved righted: they are "
            "shown turned as before.",
            failed, n);
        Status(text);
        Status(ElapsedText(start), 1);
        if (untold > 0) CUiService::Instance().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    } else if (!aborted) {
        Status("Image righting complete.");
        Status(ElapsedText(start), 1);
    }
    Progress(-1);
}

// With leaveHalfTurns set, pages turned by 180 degrees stay as they are and only the quarter turns
// are righted.
void CTW2Doc1::OnRightAllImages(bool leaveHalfTurns) {
    std::vector<CPageNode*> pages;
    for (CPageIterator it(m_pModel.get()); CPageNode* p = it.Current(); it.Next()) pages.push_back(p);
    RightImages(std::move(pages), leaveHalfTurns);
}

void CTW2Doc1::OnRightSelectedImages() {
    // Half turns are righted here as well.
    RightImages(GetTreeSelectedPages(), false);
}

// ---------------------------------------------------------------------------------------------------------
// Branding

namespace {

// Describes where a text goes: fx and fy give the anchor as fractions of the page as displayed,
// while horizontal and bottom tell which point of the text box is laid on it.
struct BrandPlace {
    double fx, fy;
    int horizontal;  // 0 left, 1 centre, 2 right
    bool bottom;
    int direction;  // tenths of a degree, counter-clockwise
};

// The order is top, middle and bottom row, left to right within each, and must match the index of
// the places array. The left and right middle places are turned by 90 and 270 degrees, so that the
// top of the text faces the page edge and the box extends inwards.
constexpr BrandPlace kBrandPlaces[9] = {
    {0, 0, 0, false, 0},     {0.5, 0, 1, false, 0},   {1, 0, 2, false, 0},
    {0, 0.5, 1, false, 900}, {0.5, 0.5, 1, false, 0}, {1, 0.5, 1, false, 2700},
    {0, 1, 0, true, 0},      {0.5, 1, 1, true, 0},    {1, 1, 2, true, 0},
};

void SetPixel(CKitPageImage& image, int x, int y, bool black) {
    // Text that reaches beyond the page is clipped here, so DrawBrandText need not check whether
    // its box fits.
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return;
    if (image.bilevel) {
        std::uint8_t& byte = image.bits.Row(y)[x >> 3];
        // The leftmost pixel is the highest bit, and a set bit is black. For x = 10 that is byte 1
        // with mask 0x20.
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        byte = black ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
        return;
    }
    CKitBitmap& bitmap = image.bitmap;
    std::uint8_t* row = bitmap.Row(y);
    switch (bitmap.GetBitsPerPixel()) {
        case 24:
            // Black and white have the same value in their three bytes, so the channel order does
            // not matter.
            std::fill_n(row + 3 * x, 3, black ? 0 : 255);
            break;
        case 8: {
            // The palette entry nearest to black or white.
            const auto& palette = bitmap.Palette();
            // Without a palette, 0 and 255 serve as black and white. The distance is the sum of
            // three channels, at most 765, so the first palette entry already beats the starting
            // value.
            int best = black ? 0 : 255, bestDistance = 1 << 30;
            for (int i = 0; i < int(palette.size()); ++i) {
                const std::uint32_t c = palette[size_t(i)];
                const int grey = int((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
                const int distance = black ? grey : 765 - grey;
                if (distance < bestDistance) best = i, bestDistance = distance;
            }
            row[x] = static_cast<std::uint8_t>(best);
            break;
        }
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = black ? std::uint8_t(row[x >> 3] | bit) : std::uint8_t(row[x >> 3] & ~bit);
            break;
        }
        default:
            break;
    }
}

// Draws one line of bold text, black on an opaque white box, with its reference point at the anchor.
void DrawBrandText(CKitPageImage& image, const QString& text, int place, int rotation, int height) {
    BrandPlace p = kBrandPlaces[place];
    double fx = p.fx, fy = p.fy;
    // The page is shown turned but its file is not, so the anchor is turned back into the file's
    // frame. With one clockwise quarter, the displayed top left (0, 0) becomes (0, 1), the bottom
    // left of the stored image.
    for (int i = 0; i < rotation; ++i) {
        const double nx = fy, ny = 1 - fx;
        fx = nx, fy = ny;
    }
    const int W = image.GetWidth(), H = image.GetHeight();
    const int ax = static_cast<int>(fx * W), ay = static_cast<int>(fy * H);
    // The text turns back with its anchor, so that it reads properly on the display. The remainder
    // keeps it below a full circle: 2700 with two quarters is 4500, which becomes 900.
    const int direction = (p.direction + rotation * 900) % 3600;

    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QString());
    font.setBold(true);
    // Pixels rather than points, so that the height holds in image pixels whatever the screen
    // resolution.
    font.setPixelSize(height);
    const QFontMetrics metrics(font);
    // An empty text has no width, and a QImage without width would be invalid.
    const int w = std::max(1, metrics.horizontalAdvance(text)), h = std::max(1, metrics.height());
    QImage box(w, h, QImage::Format_Grayscale8);
    box.fill(255);
    {
        // The inner block ends the painter before the pixels of the box are read.
        QPainter painter(&box);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the baseline as its y, so the ascent puts the top of the line at the top
        // of the box.
        painter.drawText(0, metrics.ascent(), text);
    }
    // The point of the box that lands on the anchor. A right-aligned bottom text uses its lower
    // right corner and so stays inside the page.
    const double rx = p.horizontal == 0 ? 0 : p.horizontal == 1 ? w / 2.0 : w;
    const double ry = p.bottom ? h : 0;
    // Counter-clockwise by the direction, on a page whose y grows downwards.
    const double angle = direction / 10.0 * M_PI / 180.0;
    // Directions are multiples of 90 degrees, so rounding gives exactly -1, 0 or 1. Box pixels
    // then fall one to one on image pixels, without gaps.
    const int c = static_cast<int>(std::lround(std::cos(angle))),
              s = static_cast<int>(std::lround(std::sin(angle)));
    for (int ty = 0; ty < h; ++ty) {
        const uchar* line = box.constScanLine(ty);
        for (int tx = 0; tx < w; ++tx) {
            // Pixel centres are mapped, not corners, so that rounding down hits the right pixel.
            // With a quarter turn and the anchor at ay = H, the first column gives H - 0.5, which
            // is the last row H - 1.
            const double dx = tx + 0.5 - rx, dy = ty + 0.5 - ry;
            const double px = ax + dx * c + dy * s, py = ay - dx * s + dy * c;
            // Smoothed grey edges become pure black or white, which a bilevel image can hold.
            SetPixel(image, static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)),
                     line[tx] < 128);
        }
    }
}

}  // namespace

// Writes the text into the file of one page at the chosen places and shows the page first. The
// display rotation and the markup stay as they are, since the size and frame of the image do not
// change.
bool CTW2Doc1::BrandPageImage(CPageNode* page, const CString& text, const bool places[9], double fraction,
                              bool interactive) {
    if (!page) return false;
    ShowPageInView(page);
    const std::string reference = page->GetImageFile(false);
    if (reference.empty()) return false;
    std::string file;
    int pageNumber = 1;
    SplitPageReference(Slashes(ResolveImageFile(CString(reference.c_str()), "", true).str()), file,
                       pageNumber);
    if (page->IsZembrixPdfPage() || IsAdobePdfPage(page) || HasPdfExtension(file)) {
        ReportImageSaveFailure(KIT_ERR_NOT_WRITABLE_FORMAT, CString(reference.c_str()), interactive, false);
        return false;
    }
    // Values outside 1 to 3 count as upright.
    int rotation = page->GetRotation();
    if (rotation < 1 || rotation > 3) rotation = 0;
    bool loaded = false;
    const int rc = KitRewritePage(file, pageNumber, [&](CKitPageImage& image) {
        loaded = true;
        // The fraction applies to the height of the stored image, even when the page is shown
        // turned. At 0.02, 3300 rows give 66 pixels, while 500 rows would give 10 and are raised
        // to 12.
        const int height = std::max(12, static_cast<int>(image.GetHeight() * fraction));
        for (int place = 0; place < 9; ++place)
            if (places[place])
                DrawBrandText(image, QString::fromStdString(text.str()), place, rotation, height);
        return KIT_SUCCESS;
    });
    if (rc != KIT_SUCCESS) {
        // A page that could not be read is mentioned in the status bar alone. Once it was loaded,
        // an error concerns the saving and is reported as such.
        if (!loaded && IsLoadFailure(rc)) {
            CString line;
            line.Format("Unable to brand page %s.\n\nError: %d", reference.c_str(), rc);
            Status(line);
        } else {
            ReportImageSaveFailure(rc, CString(reference.c_str()), interactive, false);
        }
        return false;
    }
    ForgetPageImage(*this, page, file);
    return true;
}

void CTW2Doc1::OnBrandImages() {
    CBrandImagesDlg dialog;
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    Progress(0);
    const double fraction = BrandHeightFraction(dialog.m_strHeight);
    // 0 brands the current page, 1 the whole document, and other values the pages selected in the
    // tree. Without a current page BrandPageImage returns at once.
    if (dialog.m_nPages == 0) {
        BrandPageImage(m_pCurrentPage, dialog.m_strText, dialog.m_places, fraction, true);
    } else if (dialog.m_nPages == 1) {
        std::vector<CPageNode*> pages;
        for (CPageIterator it(m_pModel.get()); CPageNode* p = it.Current(); it.Next()) pages.push_back(p);
        const int n = static_cast<int>(pages.size());
        for (int k = 1; k <= n; ++k) {
            CString text;
            text.Format("Branding Images: %d of %d: %s.", k, n,
                        pages[size_t(k - 1)]->GetImageFile(false).c_str());
            Status(text);
            BrandPageImage(pages[size_t(k - 1)], dialog.m_strText, dialog.m_places, fraction, true);
            Progress(k * 100 / n);
        }
    } else {
        for (CPageNode* p : GetTreeSelectedPages())
            BrandPageImage(p, dialog.m_strText, dialog.m_places, fraction, true);
    }
    // Branding shows the pages as it goes, so the current page is brought back to the display at
    // the end.
    if (m_pCurrentPage) ShowPageInView(m_pCurrentPage);
    Progress(-1);
}

// ---------------------------------------------------------------------------------------------------------
// Commands

void CTW2Doc1::RegisterImageOperationCommands() {
    auto hasPages = [this](CCmdUI* ui) { ui->Enable(m_pModel && !m_pModel->IsEmpty()); };
    OnCommand(ID_GENERATE_PREVIEWS, [this] { OnGeneratePreviewImages(); });
    OnUpdateCommand(ID_GENERATE_PREVIEWS, [this](CCmdUI* ui) {
        // The view is tested before its display mode is read, and the model before it is asked
        // whether it is empty.
        ui->Enable(m_pView && m_pView->GetDisplayMode() != 2 && !IsRemote() && m_pModel &&
                   !m_pModel->IsEmpty());
    });
    OnCommand(ID_RIGHT_ALL_IMAGES, [this] { OnRightAllImages(false); });
    // The same handler as for the whole document, but half-turned pages are left alone.
    OnCommand(ID_RIGHT_QUARTER_TURNED_IMAGES, [this] { OnRightAllImages(true); });
    OnCommand(ID_RIGHT_SELECTED_IMAGES, [this] { OnRightSelectedImages(); });
    for (UINT id : {ID_RIGHT_ALL_IMAGES, ID_RIGHT_QUARTER_TURNED_IMAGES, ID_RIGHT_SELECTED_IMAGES})
        OnUpdateCommand(id, hasPages);
    OnCommand(ID_BRAND_IMAGES, [this] { OnBrandImages(); });
    OnUpdateCommand(ID_BRAND_IMAGES, [this](CCmdUI* ui) { ui->Enable(IsCurrentPageShown()); });
    OnCommand(ID_BURN_ANNOTATIONS, [this] { OnBurnAnnotations(); });
    OnUpdateCommand(ID_BURN_ANNOTATIONS, [this](CCmdUI* ui) {
        // The order matters: the current page is asked for its markup only once it is known to be
        // shown.
        ui->Enable(IsCurrentPageShown() && m_pCurrentPage->CountMarkupEntities() > 0);
    });
    OnCommand(ID_UNDO_BURN_ANNOTATIONS, [this] { OnUndoBurnAnnotations(); });
    OnUpdateCommand(ID_UNDO_BURN_ANNOTATIONS, [this](CCmdUI* ui) { ui->Enable(CanUndoBurn()); });
    auto hasSelection = [this](CCmdUI* ui) {
        const CPageViewData* data = GetCurrentPageViewData();
        ui->Enable(IsCurrentPageShown() && data && !data->selection.empty());
    };
    OnCommand(ID_COPY_ENTITIES_TO_BOOKMARKED, [this] { OnCopyEntitiesToBookmarkedPages(); });
    OnCommand(ID_COPY_ENTITIES_TO_SELECTED, [this] { CopySelectionToSelectedPages(false); });
    OnCommand(ID_COPY_ENTITIES_TO_THIS_PAGE, [this] { OnCopyEntitiesToThisPage(); });
    for (UINT id :
         {ID_COPY_ENTITIES_TO_BOOKMARKED, ID_COPY_ENTITIES_TO_SELECTED, ID_COPY_ENTITIES_TO_THIS_PAGE})
        OnUpdateCommand(id, hasSelection);
    // Keys of the document window for commands of the page tree.
    for (UINT id : {ID_CREATE_IMAGE, ID_TOGGLE_TREE_EDITING})
        OnCommand(id, [this, id] {
            // The id is captured by value, because the loop variable is gone when the command
            // runs. The tree is tested at that moment, as it may not exist.
            if (m_pPageTree) m_pPageTree->RunPaneCommand(id);
        });
}
