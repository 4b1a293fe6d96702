// The print run of the page view: which pages print, each as its own job on the print device, and how a
// page is laid on its sheet: the image placed in the print area's part of the sheet under a transform and
// clip (stored CCITT data kept as it is), the markup and banner drawn over it as vectors.

#include <QPainter>
#include <cmath>
#include <filesystem>

#include "foundation/LogFile.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/ui/DC.h"
#include "platform/ui/UiService.h"
#include "printing/PageList.h"
#include "printing/PrintDlg.h"
#include "printing/PrintHost.h"
#include "printing/PrintLoops.h"
#include "printing/PrintNames.h"
#include "printing/PrintProgressDlg.h"
#include "printing/PrintThumbnailsDlg.h"
#include "printing/StoredFax.h"
#include "printing/TiledPrintingDlg.h"
#include "view/NavigationZoom.h"
#include "view/TW2View1.h"

namespace {

// Turns pages of the current document into print jobs. PrintDocument works out page numbers and
// options and feeds PrintPageOnDevice; PrintTiles calls the same method while moving the print
// area from tile to tile, and OnPrintThumbnails calls it with m_bTiling set so that pages share
// sheets. These callers own the device and lend it through m_pPrintDevice, so that pointer must be
// set before the first page and cleared before the device goes. PrintPageOnDevice makes its page
// the current one, which DrawPrintedImage relies on, and its false result stops the run.
void RemovePrintArea(CPageNode* page, CPageViewData* data) {
    CLayer* extents = page ? page->GetPrinterExtentsLayer() : nullptr;
    CEntity* area = page ? page->GetPrintAreaEntity() : nullptr;
    if (!extents || !area) return;
    // Only the rectangle goes: the banner and its attributes stay.
    if (data) data->ForgetEntity(area);
    extents->RemoveEntity(area);
}

}  // namespace

// Returns TRUE only if the whole run finished. Without withDialog just the current page prints,
// once and at its existing print area. With it, a waiting unattended request takes the place of
// the dialog.
BOOL CTW2View1::PrintDocument(int withDialog) {
    CTW2Doc1* doc = GetDocument();
    IPrintHost* host = GetPrintHost();
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    if (!doc || !model || model->GetPageCount() < 1) return FALSE;
    if (!host) {
        if (IDocumentHost* h = GetDocumentHost()) h->SetStatusText("There is nothing to print to.", 0, 256);
        return FALSE;
    }
    const int pageCount = model->GetPageCount();
    CUnattendedPrint unattended;
    // The request is taken only when withDialog is set; the short circuit leaves it waiting during
    // a direct print of the current page.
    const bool isUnattended = withDialog && host->TakeUnattendedPrint(unattended);

    CPrintDlg dlg(doc, this);
    dlg.SetPageCount(pageCount);
    dlg.showPrintArea = [this] { OnCmdMsg(34098, nullptr); };
    CPrintLoopOptions options;
    std::vector<int> pages;
    CPrintDlg::Range range = CPrintDlg::kRangeCurrent;
    double scale = 0.0;
    if (isUnattended) {
        options = {unattended.reverse, unattended.copies, unattended.collate};
        // A blank page list means the whole document, so an unattended run never ends up with
        // kRangeCurrent.
        range = unattended.pages.trimmed().isEmpty() ? CPrintDlg::kRangeAll : CPrintDlg::kRangePages;
        if (range == CPrintDlg::kRangePages) pages = ParsePageList(unattended.pages.toStdString(), pageCount);
    } else if (withDialog) {
        if (dlg.DoModal() != IDOK) return FALSE;
        range = dlg.GetRange();
        pages = dlg.GetPageList();
        options = {dlg.GetReverse(), dlg.GetCopies(), dlg.GetCollate()};
        scale = dlg.GetRunScale();
    }
    m_settings.printHotspots = GetProfileInt("Printing", "Print Hotspots", 1);

    QString error;
    std::unique_ptr<IPrintDevice> device = host->OpenPrintDevice(error);
    if (!device) {
        host->ReportPrintProblem(error, isUnattended);
        return FALSE;
    }

    // Printing shows one page after another in this same view, so the zoom and rotation of the
    // starting page are kept here and put back after the run.
    CPageNode* startPage = doc->GetCurrentPage();
    CPageViewData* startData = AppData(startPage);
    int savedView[5] = {0}, savedRotation = 0;
    if (startData) {
        std::memcpy(savedView, startData->viewInfo, sizeof savedView);
        savedRotation = startData->GetRotation();
    }
    m_bPrinting = 1;
    // A borrowed pointer: device stays the owner until this method returns, and the member is
    // cleared before that.
    m_pPrintDevice = device.get();
    m_skippedPages.clear();
    host->SetPrintBusy(true);
    CPrintProgressDlg progress(this);
    progress.setWindowTitle(
        QString("Printing %1").arg(QString::fromStdString(doc->GetDocumentTitle().str())));
    progress.SetDlgItemText(CPrintProgressDlg::kPrinter, CString(device->DeviceName().toStdString()));
    progress.SetDlgItemText(CPrintProgressDlg::kPort, CString(device->PortName().toStdString()));
    if (!isUnattended) progress.CreateModeless();
    m_pPrintProgress = &progress;

    // Just one of the two scales counts for a page. An unattended run leaves scale at 0.0 and
    // PrintPageOnDevice reads unattendedScale instead, because 0 means different things in them:
    // fit to the printer in unattendedScale, leave the print area alone in scale.
    const double unattendedScale = isUnattended ? unattended.scale : 0.0;
    auto print = [&](int n, int copies) {
        return PrintPageOnDevice(model->GetPageByIndex(n), copies, scale, isUnattended, unattendedScale);
    };
    bool completed = true;
    if (!withDialog || range == CPrintDlg::kRangeCurrent) {
        completed = PrintPageOnDevice(startPage, 1, scale, false, 0.0);
    } else if (range == CPrintDlg::kRangePages) {
        completed = PrintPageNumbers(pages, pageCount, options, print);
    } else if (range == CPrintDlg::kRangeBookmarked || range == CPrintDlg::kRangeSelected) {
        // Page numbers count from 1 here. Bookmarked pages are gathered in document order,
        // selected ones in the order the tree hands them over, and a selected page with an index
        // below 1 is dropped.
        std::vector<int> chosen;
        if (range == CPrintDlg::kRangeBookmarked) {
            for (int n = 1; n <= pageCount; ++n)
                if (CPageViewData* d = AppData(model->GetPageByIndex(n)); d && d->bookmarked)
                    chosen.push_back(n);
        } else if (auto* tree = dynamic_cast<IPageTreeSelection*>(doc->GetPageTreeView())) {
            std::vector<CPageNode*> selected;
            tree->GetSelectedPages(selected);
            for (CPageNode* p : selected)
                if (int n = model->GetPageIndex(p); n >= 1) chosen.push_back(n);
        }
        completed = PrintPageNumbers(chosen, pageCount, options, print);
    } else {
        completed = PrintAllPageNumbers(pageCount, options, print);
    }

    m_pPrintProgress = nullptr;
    progress.hide();
    host->SetPrintBusy(false);
    m_pPrintDevice = nullptr;
    m_bPrinting = 0;
    // The page is looked up in the document again before it is used, since messages are pumped
    // between sheets and the pointer was taken before the run.
    if (startPage && doc->IsPageInDocument(startPage)) {
        OnShowPage(false, startPage);
        if (CPageViewData* d = AppData(startPage)) {
            if (d->GetRotation() != savedRotation) d->RotatePage(savedRotation);
            if (CZoom* zoom = GetNavigationZoom(doc))
                zoom->SetZoom(savedView[0], savedRotation, -1, -1, startPage);
        }
    }
    Repaint();

    // Pages whose image file is missing were left out: named once, at the end.
    if (!m_skippedPages.empty()) {
        CString names;
        for (const CString& n : m_skippedPages) names += (names.IsEmpty() ? "" : ", ") + n;
        const QString text =
            QString("Not printed, the image file is missing: %1").arg(QString::fromStdString(names.str()));
        host->SetPrintStatus(text);
        if (isUnattended) CLogFile::WriteLine(text.toStdString().c_str());
    }
    // A false result has two causes. If the device holds an error text it is reported as a
    // problem; with no error text the stop counts as a cancellation.
    if (!completed && !device->LastError().isEmpty())
        host->ReportPrintProblem(device->LastError(), isUnattended);
    else if (!completed)
        host->SetPrintStatus("Printing cancelled.");
    return completed ? TRUE : FALSE;
}

// Prints one page as its own job, or into the current cell of a thumbnail sheet. True means the
// run may go on, also when this page was skipped; false means a cancelled or failed job and ends
// the run. The rotation and zoom found on entry are put back on the way out.
bool CTW2View1::PrintPageOnDevice(CPageNode* page, int copies, double scale, bool unattended,
                                  double unattendedScale) {
    CTW2Doc1* doc = GetDocument();
    IPrintDevice* device = m_pPrintDevice;
    if (!doc || !page || !device) return true;
    const CString title(page->GetTitle());
    if (m_pPrintProgress) m_pPrintProgress->SetDlgItemText(CPrintProgressDlg::kNowPrinting, title);

    CString reference(page->GetImageFile(false));
    // The page inside a multi-page file counts from 1, so a reference without a usable number,
    // giving 0 or less, reads page 1.
    const int filePage = std::max(1, SplitPageNumber(reference));
    const CString file = doc->ResolveImageFile(CString(page->GetImageFile(true)), "", true);
    std::error_code ec;
    // Such a page is handed whole to the host and never touches m_pPrintDevice. A failure is
    // reported, yet the run carries on with the next page.
    if (page->IsExternalDocument()) {
        QString error;
        IPrintHost* host = GetPrintHost();
        if (host && !file.IsEmpty() && !host->PrintExternalFile(QString::fromStdString(file.str()), error))
            host->ReportPrintProblem(error, unattended);
        return true;
    }
    // A folder is no sheet: nothing to print and nothing missing.
    if (page->GetKind() == kFolderKind) return true;
    // The title, or the file reference if the title is empty, is noted for the message
    // PrintDocument shows at the end. A missing image does not stop the run.
    if (file.IsEmpty() || !std::filesystem::is_regular_file(file.str(), ec)) {
        m_skippedPages.push_back(title.IsEmpty() ? CString(page->GetImageFile(false)) : title);
        return true;
    }
    // This only tells the user. Prohibition takes effect further down, where both ways of drawing
    // the image are passed over while PrintPage still draws.
    if (doc->IsPrintingProhibited(page)) {
        if (IDocumentHost* h = GetDocumentHost())
            h->SetStatusText("Printing of " + file + " is prohibited!", 0, 256);
    }
    OnShowPage(false, page);
    CPageViewData* data = AppData(page);
    // The drawing below works on the current page, so a page that did not become current or has no
    // image is left out. Nothing has been changed on it yet, so nothing needs restoring.
    if (!data || !data->GetImagePointer() || doc->GetCurrentPage() != page) return true;

    const int savedRotation = data->GetRotation();
    int savedView[5];
    std::memcpy(savedView, data->viewInfo, sizeof savedView);
    // The sheet is laid out from the unturned image, so the page is turned to 0 here and back
    // after the job.
    if (savedRotation != 0) data->RotatePage(0);

    const bool thumbnail = doc->m_bTiling != FALSE;
    // The run's scale, passed to the print area as an argument: "Printer"/"Default Scale" is not touched.
    if (thumbnail) {
        // Laid into the sheet's current cell, fitted to it.
        RemovePrintArea(page, data);
        data->UpdatePrintArea(false, -1.0);
    } else if (unattended) {
        // Negative keeps the print area as it is, 0 lays it out afresh fitted to the printer, and
        // a positive value lays it out at that scale. So -1 changes nothing, 0 passes -1.0 on, and
        // 0.5 is both stored and passed on.
        if (unattendedScale >= 0) {
            RemovePrintArea(page, data);
            if (unattendedScale > 0) data->SetPrintScale(unattendedScale);
            data->UpdatePrintArea(false, unattendedScale > 0 ? unattendedScale : -1.0);
        }
    } else if (scale != 0.0) {
        // Here 0 has already been ruled out: a negative value fits the page to the printer and a
        // positive one sets the scale. PrintTiles depends on 0.0 skipping this branch, which would
        // remove the rectangle it has just set.
        RemovePrintArea(page, data);
        if (scale > 0) data->SetPrintScale(scale);
        data->UpdatePrintArea(false, scale > 0 ? scale : -1.0);
    }
    data->UpdatePrintArea(true);
    // The banner's macros as they read for this page now (%PAGE%, %DATE% ...).
    data->LayOutBanner();

    CRect part, margins;
    const bool laidOut = doc->GetPrinterExtentsRect(part, margins, 0) != FALSE;
    // An image without a resolution is taken as 200 dots per inch, and a print scale that is not
    // positive as 1.
    const double resolution = page->GetImageResolution() > 0 ? page->GetImageResolution() : 200;
    const double ps = data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
    // Device pixels per image pixel. A 200 dpi image on a 600 dpi printer at print scale 0.5 gives
    // 0.5 * 600 / 200 = 1.5.
    const double kx = ps * device->DpiX() / resolution, ky = ps * device->DpiY() / resolution;
    if (!laidOut) {
        // With no print area to go by, the whole image is placed at the sheet's top left corner
        // without margins.
        part = CRect(0, 0, int(data->GetImageWidth()), int(data->GetImageHeight()));
        margins = CRect(0, 0, 0, 0);
    }
    const QRectF sheet = device->PrintableRect();
    // All four margins are distances inward from the sheet's edges, not coordinates. A printable
    // width of 4800 with 150 on the left and right leaves a clip 4500 wide starting at 150.
    const QRectF clip(margins.left, margins.top, sheet.width() - margins.left - margins.right,
                      sheet.height() - margins.top - margins.bottom);

    CStoredFaxImage stored;
    // Stored data goes to the device unrendered only if its size matches the image shown and it is
    // not reduced below half. At 300 dpi, image resolution 200 and print scale 0.3, kx is 0.45, so
    // the file is not even read and the image is rendered instead.
    const bool keepStored = kx >= 0.5 && ReadStoredFax(file.str(), filePage, stored) &&
                            stored.width == int(data->GetImageWidth()) &&
                            stored.height == int(data->GetImageHeight());

    // In a thumbnail run the sheets and the job belong to the run: this page only draws into its cell.
    bool ok = thumbnail || device->StartDoc(SafePrintJobName(QString::fromStdString(title.str())), copies);
    // A device that takes copies gets the number in StartDoc and one sheet is drawn. Otherwise the
    // sheet is drawn again for each copy, and a count below 1 still prints one.
    const int sheets = thumbnail || device->TakesCopies() ? 1 : std::max(1, copies);
    for (int c = 0; ok && c < sheets; ++c) {
        ok = thumbnail || device->StartPage();
        if (!ok) break;
        QPainter* painter = device->Painter();
        painter->save();
        // Set before the translate, so the clip stays in sheet coordinates. After it, the
        // rectangle would move along with the image.
        painter->setClipRect(clip);
        // Brings the top left corner of the print area to the margin corner. With part.left 400,
        // kx 1.5 and a left margin of 100 the shift is 100 - 600 = -500, so image pixel 400, at
        // 600, lands at 100.
        painter->translate(margins.left - part.left * kx, margins.top - part.top * ky);
        // The rectangle covers the whole image, not just the printed part; the clip cuts off the
        // rest.
        const QRectF whole(0, 0, data->GetImageWidth() * kx, data->GetImageHeight() * ky);
        if (keepStored && !doc->IsPrintingProhibited(page))
            device->DrawStoredFax(stored, whole);
        else if (!doc->IsPrintingProhibited(page))
            DrawPrintedImage(*painter, kx, ky,
                             QRect(part.left, part.top, part.right - part.left, part.bottom - part.top));
        {
            // The inner block ends the dc while the painter still has this page's clip and
            // transform, before restore takes them away.
            CDC dc(painter);
            dc.SetPrinting(true);
            PrintPage(&dc);
        }
        painter->restore();
        if (thumbnail) break;
        ok = device->EndPage();
        // Cancel is looked at once a sheet is finished, so a sheet being drawn is always completed
        // first.
        if (ok && m_pPrintProgress && m_pPrintProgress->PumpMessagesAndCheckCancel()) ok = false;
        if (ok && !m_pPrintProgress) {
            // Unattended: the program being closed still stops the run.
            if (IPrintHost* host = GetPrintHost(); host && host->TakeQuitRequest()) ok = false;
        }
    }
    // A cancelled or failed job is thrown away whole; only a finished one is ended.
    if (!thumbnail) {
        // AbortDoc is also reached when StartDoc itself returned false, so a device must accept it
        // without an open job.
        if (ok)
            ok = device->EndDoc();
        else
            device->AbortDoc();
    }

    if (data->GetRotation() != savedRotation) data->RotatePage(savedRotation);
    if (CZoom* zoom = GetNavigationZoom(doc)) zoom->SetZoom(savedView[0], savedRotation, -1, -1, page);
    return ok;
}

// Draws the given part of the image, in image pixels, from a rendering of the current page. The
// painter's origin must already lie at the image's top left corner. Changes the view's zoom; the
// caller puts it back.
void CTW2View1::DrawPrintedImage(QPainter& painter, double kx, double, const QRect& part) {
    CTW2Doc1* doc = GetDocument();
    CPageViewData* data = CurrentData();
    CZoom* zoom = GetNavigationZoom(doc);
    if (!data || !zoom || part.isEmpty()) return;
    const double width = data->GetImageWidth();
    // Width in device pixels the whole image would have, rounded: 1700 pixels at kx 3 ask for
    // 5100.
    const int target = int(width * kx + 0.5);
    // The smallest rendering at least as wide as the printed image (index 0 is the largest).
    auto widthAt = [&](int index) {
        // Measuring a zoom index means switching to it, so each probe leaves the view at that
        // index.
        zoom->SetZoom(index, 0, -1, -1, nullptr);
        return data->scaleRecord[3];
    };
    const int index = ChooseZoomIndex(target, CZoom::kMaxFitIndex, widthAt);
    // The search may have probed another index last. This sets the chosen one, so that scaleRecord
    // and viewInfo below belong to it.
    widthAt(index);
    const double shown = data->scaleRecord[3];
    if (shown <= 0) return;
    const double f = shown / width;  // rendered pixels per image pixel
    // In bands, so an E-size sheet never needs one picture of the whole page.
    const int bandRows = 1024;
    const int left = int(part.left() * f), top = int(part.top() * f);
    // At least one pixel each way, since a very thin part could otherwise round down to an empty
    // picture.
    const int w = std::max(1, int(part.width() * f)), h = std::max(1, int(part.height() * f));
    for (int y = 0; y < h; y += bandRows) {
        // The last band takes what is left: 2500 rows give bands of 1024, 1024 and 452.
        QImage band(w, std::min(bandRows, h - y), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so without the fill, spots the rendering leaves
        // untouched would print as garbage.
        band.fill(Qt::white);
        // The band starts at the part's corner plus the rows already done, counted in rendered
        // pixels.
        RenderPageInto(band, ViewInfo{data->viewInfo[0], left, top + y, 0, 0});
        // Dividing by f goes back to image pixels and kx goes on to device pixels. With f 0.5 and
        // kx 3, a left of 200 is image pixel 400 and lands at 1200.
        painter.drawImage(QRectF((left) / f * kx, (top + y) / f * kx, w / f * kx, band.height() / f * kx),
                          band);
    }
}

// Prints each tile of the current page as a separate job by moving the print area's two rectangles
// and calling PrintPageOnDevice. Tiles are in page units from the image's top left corner, with y
// growing downward. False means nothing was started or the run was stopped.
bool CTW2View1::PrintTiles(const std::vector<QRectF>& tiles, double printScale, int orientation) {
    CTW2Doc1* doc = GetDocument();
    IPrintHost* host = GetPrintHost();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!data || !host || tiles.empty() || !(printScale > 0)) return false;
    QString error;
    std::unique_ptr<IPrintDevice> device = host->OpenPrintDevice(error);
    if (!device) {
        host->ReportPrintProblem(error, false);
        return false;
    }
    // The tiles are laid at the page's unturned position; the page is put back as it was, whatever happens.
    const int savedRotation = data->GetRotation();
    if (savedRotation != 0) data->RotatePage(0);
    // Makes sure the print area exists before its blocks are fetched: block 1 is the clip, the
    // part that prints, and block 2 the paper.
    data->UpdatePrintArea(true);
    CEntity* area = page->GetPrintAreaEntity();
    auto* clip = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 1)) : nullptr;
    auto* paper = area ? dynamic_cast<CPointListBlock*>(area->GetBlock(kPointListBlock, 2)) : nullptr;
    if (!clip || !paper) {
        if (savedRotation != 0) data->RotatePage(savedRotation);
        return false;
    }
    const std::vector<CVector3> savedClip = clip->GetPoints(), savedPaper = paper->GetPoints();
    const double savedScale = data->GetPrintScale();
    const int savedOrientation = data->GetPrintOrientation();
    CVector3 corner;
    data->ImageToPage(data->GetImageWidth(), data->GetImageHeight(), corner);
    const QRectF image(0, 0, std::fabs(corner.x), std::fabs(corner.y));
    // Writes a closed rectangle with points 0 and 2 as opposite corners, the order UpdatePrintArea
    // also uses. A tile 10 wide and 8 high at the origin gives (0,-8), (0,0), (10,0), (10,-8) and
    // (0,-8) again.
    auto setRect = [](CPointListBlock& b, const QRectF& r) {
        // Down the page is down the page units' y.
        b.SetPointCount(5);
        b.SetPoint(0, r.left(), -r.bottom(), 0);
        b.SetPoint(1, r.left(), -r.top(), 0);
        b.SetPoint(2, r.right(), -r.top(), 0);
        b.SetPoint(3, r.right(), -r.bottom(), 0);
        b.SetPoint(4, r.left(), -r.bottom(), 0);
    };

    m_bPrinting = 1;
    m_pPrintDevice = device.get();
    m_skippedPages.clear();
    host->SetPrintBusy(true);
    CPrintProgressDlg progress(this);
    progress.setWindowTitle(
        QString("Printing %1").arg(QString::fromStdString(doc->GetDocumentTitle().str())));
    progress.SetDlgItemText(CPrintProgressDlg::kPrinter, CString(device->DeviceName().toStdString()));
    progress.SetDlgItemText(CPrintProgressDlg::kPort, CString(device->PortName().toStdString()));
    progress.CreateModeless();
    m_pPrintProgress = &progress;
    bool completed = true;
    for (const QRectF& tile : tiles) {
        // The paper keeps the full tile while the clip stops at the image's edge. On an image 34
        // wide, a tile from 30 to 40 prints a part 4 wide, and a tile wholly outside uses no
        // sheet.
        const QRectF part = tile.intersected(image);
        if (part.isEmpty()) continue;
        setRect(*paper, tile);
        setRect(*clip, part);
        data->SetPrintScale(printScale);
        data->SetPrintOrientation(orientation);
        // A tile cancelled or failed ends the whole tiled print.
        if (!PrintPageOnDevice(page, 1, 0.0, false, 0.0)) {
            completed = false;
            break;
        }
    }
    m_pPrintProgress = nullptr;
    progress.hide();
    host->SetPrintBusy(false);
    m_pPrintDevice = nullptr;
    m_bPrinting = 0;
    // The entity and its blocks are fetched anew instead of trusting the pointers from before the
    // run, as printing updates the print area.
    if (CEntity* now = page->GetPrintAreaEntity()) {
        auto* c = dynamic_cast<CPointListBlock*>(now->GetBlock(kPointListBlock, 1));
        auto* p = dynamic_cast<CPointListBlock*>(now->GetBlock(kPointListBlock, 2));
        if (c && p) {
            c->GetPoints() = savedClip;
            p->GetPoints() = savedPaper;
        }
    }
    data->SetPrintScale(savedScale);
    data->SetPrintOrientation(savedOrientation);
    // The saved points were read with the page unturned, so they go back before the page is turned
    // again.
    if (savedRotation != 0) data->RotatePage(savedRotation);
    data->LayOutBanner();
    Repaint();
    if (!completed && !device->LastError().isEmpty()) host->ReportPrintProblem(device->LastError(), false);
    return completed;
}

// Gathers the page's size and the printer's printable area for the tile dialog, which calls back
// into PrintTiles.
void CTW2View1::OnTiledPrinting() {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    CPageViewData* data = AppData(page);
    IPrintHost* host = GetPrintHost();
    if (!data || !host) return;
    // A page without a scale has no size to cut into tiles.
    if (page->GetScale() == 0 || !std::isfinite(page->GetScale()) || !(page->GetImageResolution() > 0)) {
        CUiService::Instance().MessageBox("The page has no scale, so it cannot be printed in tiles.", MB_OK);
        return;
    }
    QString error;
    std::unique_ptr<IPrintDevice> device = host->OpenPrintDevice(error);
    if (!device) {
        host->ReportPrintProblem(error, false);
        return;
    }
    CTilePage tilePage;
    CVector3 a, b;
    data->ImageToPage(0, 0, a);
    data->ImageToPage(data->GetImageWidth(), data->GetImageHeight(), b);
    // Odd rotations are quarter turns and swap width and height. Swapping them back gives the
    // unturned size, the position in which PrintTiles lays its tiles.
    const bool quarter = (data->GetRotation() & 1) != 0;
    tilePage.width = std::fabs(quarter ? b.y - a.y : b.x - a.x);
    tilePage.height = std::fabs(quarter ? b.x - a.x : b.y - a.y);
    tilePage.unitsPerInch = std::fabs(page->GetScale());
    // In inches: 4800 device pixels at 600 per inch make 8.
    QSizeF printable(device->PrintableRect().width() / device->DpiX(),
                     device->PrintableRect().height() / device->DpiY());
    const int orientation = device->PaperInches().width() > device->PaperInches().height() ? 2 : 1;
    // The dialog gets the printable size as for upright paper, with the orientation beside it.
    // Landscape 10.5 by 8 becomes 8 by 10.5.
    if (orientation == 2) printable.transpose();
    tilePage.printableWidth = printable.width();
    tilePage.printableHeight = printable.height();
    tilePage.orientation = orientation;
    // This device only served for measuring. It is closed before the dialog opens, because
    // PrintTiles opens its own.
    device.reset();
    CTiledPrintingDlg dlg(tilePage, this);
    dlg.setOrientation = [](int o) {
        IDocumentHost* h = GetDocumentHost();
        return h ? h->QueryPrinterDefaults(o) : o;
    };
    dlg.printTiles = [this](const std::vector<QRectF>& tiles, double scale, int o) {
        return PrintTiles(tiles, scale, o);
    };
    dlg.DoModal();
}

// Prints many pages per sheet in a single job. StartDoc, StartPage, EndPage and EndDoc are called
// from here, and PrintPageOnDevice only draws into the cell named by the document's tile fields.
void CTW2View1::OnPrintThumbnails() {
    CTW2Doc1* doc = GetDocument();
    IPrintHost* host = GetPrintHost();
    CDocumentModel* model = doc ? doc->GetDocumentModel() : nullptr;
    CPageNode* startPage = doc ? doc->GetCurrentPage() : nullptr;
    if (!model || !host || !startPage) return;
    if (CLayer* extents = startPage->GetPrinterExtentsLayer()) extents->SetVisible(true);
    doc->FillLayerList(startPage);
    CPrintThumbnailsDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;

    // The paper turns as asked and stays so after the run.
    doc->m_nTileOrientation = dlg.Landscape() ? 2 : 1;
    // Settled before the device is opened, so that the device is opened after the paper has been
    // turned.
    SetPrintOrientation(doc->m_nTileOrientation);
    QString error;
    std::unique_ptr<IPrintDevice> device = host->OpenPrintDevice(error);
    if (!device) {
        host->ReportPrintProblem(error, false);
        return;
    }
    std::vector<int> numbers;
    if (dlg.SelectedOnly()) {
        if (auto* tree = dynamic_cast<IPageTreeSelection*>(doc->GetPageTreeView())) {
            std::vector<CPageNode*> selected;
            tree->GetSelectedPages(selected);
            for (CPageNode* p : selected)
                if (int n = model->GetPageIndex(p); n >= 1) numbers.push_back(n);
            // Puts selected pages in document order, whatever order they were selected in.
            std::sort(numbers.begin(), numbers.end());
        }
    } else {
        for (int n = 1; n <= model->GetPageCount(); ++n) numbers.push_back(n);
    }
    // Folders take no cell.
    std::erase_if(numbers, [&](int n) { return model->GetPageByIndex(n)->GetKind() == kFolderKind; });

    CPageViewData* startData = AppData(startPage);
    const int savedZoom = startData ? startData->viewInfo[0] : 0;
    m_bPrinting = 1;
    m_pPrintDevice = device.get();
    m_skippedPages.clear();
    host->SetPrintBusy(true);
    CPrintProgressDlg progress(this);
    progress.setWindowTitle(
        QString("Printing %1").arg(QString::fromStdString(doc->GetDocumentTitle().str())));
    progress.SetDlgItemText(CPrintProgressDlg::kPrinter, CString(device->DeviceName().toStdString()));
    progress.SetDlgItemText(CPrintProgressDlg::kPort, CString(device->PortName().toStdString()));
    progress.CreateModeless();
    m_pPrintProgress = &progress;
    // One job for every sheet.
    bool ok = device->StartDoc(SafePrintJobName(QString::fromStdString(doc->GetDocumentTitle().str())), 1);
    if (ok) {
        doc->m_nTileRows = dlg.Rows();
        doc->m_nTileColumns = dlg.Columns();
        doc->m_nTileRow = doc->m_nTileColumn = 0;
        doc->m_bTiling = TRUE;
        CThumbnailSheets sheets(dlg.Rows(), dlg.Columns());
        for (int n : numbers) {
            // The sheet counter gets StartPage and EndPage as callbacks, so the loop itself never
            // starts or ends a sheet. The row and column are read only after Place.
            if (!sheets.Place([&] { return device->StartPage(); })) {
                ok = false;
                break;
            }
            doc->m_nTileRow = sheets.Row();
            doc->m_nTileColumn = sheets.Column();
            // A page without its image leaves its cell empty; the next page takes the next cell.
            ok = PrintPageOnDevice(model->GetPageByIndex(n), 1, 0.0, false, 0.0);
            if (!ok) break;
            if (!sheets.Advance([&] {
                    // The cancel check follows a successful EndPage; either failure stops the run.
                    if (!device->EndPage()) return false;
                    return !progress.PumpMessagesAndCheckCancel();
                })) {
                ok = false;
                break;
            }
        }
        if (ok) ok = sheets.Finish([&] { return device->EndPage(); });
        // Cleared before anything else is printed: while it is set, PrintPageOnDevice starts no
        // job and no sheet of its own.
        doc->m_bTiling = FALSE;
        if (ok)
            ok = device->EndDoc();
        else
            device->AbortDoc();
    }
    m_pPrintProgress = nullptr;
    progress.hide();
    host->SetPrintBusy(false);
    m_pPrintDevice = nullptr;
    m_bPrinting = 0;
    if (doc->IsPageInDocument(startPage)) {
        OnShowPage(false, startPage);
        if (CZoom* zoom = GetNavigationZoom(doc)) zoom->SetZoom(savedZoom, -1, -1, -1, startPage);
    }
    Repaint();
    if (!ok && !device->LastError().isEmpty()) host->ReportPrintProblem(device->LastError(), false);
}
