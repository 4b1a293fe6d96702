// One print scale for many pages, and the colour layers command.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/storage/ImageRecord.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/document/Zoom.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffReader.h"

namespace {
enum : UINT { ID_EDIT_COLOR_LAYERS = 34030 };
constexpr int kLockedFlag = 8;

// The print area needs only the sheet's size and resolution, so a plain single-page Group 4 sheet is
// laid out from its header instead of being decoded; the page is left as showing it would leave its
// view record and resolution. False when the page needs showing (any other image, a locked or protected
// page, entities still in pixels, a sheet without a resolution).
bool LayOutPrintAreaFromHeader(CTW2Doc1& doc, CPageNode* page, CPageViewData* data, double defaultScale) {
    CPageImageViewData* imageData = GetPageImageAppData(page->GetPageImage());
    if (!imageData || imageData->imagePointer || (data->flags & kLockedFlag) ||
        page->GetPasswordCount() > 0 || page->IsExternalDocument() || page->IsZembrixPdfPage() ||
        page->GetEntitiesInPixels())
        return false;
    const std::string name = page->GetImageFile(false);
    if (name.empty() || name.find(';') != std::string::npos) return false;
    const std::string path = doc.ResolvePageImagePath(name.c_str(), "", false).str();
    if (path.empty() || !CTW2Doc1::AcceptedImageCopy(path).empty()) return false;
    bool failed = false;
    KitTiffPtr tif = KitOpenTiffForReading(path, &failed);
    if (!tif || failed) return false;
    KitTiffPageHeader header;
    if (KitReadTiffPageHeader(tif.get(), 1, header) != KIT_SUCCESS || failed || header.pageCount != 1 ||
        header.compression != 4 || header.bitsPerSample != 1 || header.samplesPerPixel != 1 ||
        header.width > uint32_t(MAX_LINE_WIDTH) || header.height > uint32_t(MAX_LINE_WIDTH))
        return false;
    double dpi = header.xres;
    if (header.unit == 3) dpi *= 2.54;
    if (!(dpi > 0) || !std::isfinite(dpi) || dpi > 1e6 || std::lround(dpi) <= 0) return false;

    page->SetImageResolution(static_cast<int>(std::lround(dpi)));
    const int mode = doc.GetView() ? doc.GetView()->GetDisplayMode() : 1;
    const int* saved = mode == 2 ? data->GetThirdViewRecord() : data->GetSecondViewRecord();
    std::copy(saved, saved + 5, data->ViewInfo());
    if (data->ViewInfo()[0] == CZoom::kNoZoom) data->ViewInfo()[4] = page->GetRotation() & 3;

    IMAGE_POINTER sheet{};
    sheet.width = static_cast<int32_t>(header.width);
    sheet.line_count = static_cast<int32_t>(header.height);
    sheet.bits_per_pixel = 1;
    sheet.kind = IMAGE_KIND_TIFF_G4;
    imageData->AttachImage(&sheet, false);
    if (CEntity* area = page->GetPrintAreaEntity()) area->Delete();
    data->UpdatePrintArea(false, defaultScale);
    if (defaultScale > 0) {
        data->SetPrintScale(defaultScale);
        data->UpdatePrintArea(false, defaultScale);
    }
    imageData->AttachImage(nullptr, false);
    return true;
}
}  // namespace

std::function<void(CTW2Doc1&, CPageNode*)>& CTW2Doc1::ColorLayersDialog() {
    static std::function<void(CTW2Doc1&, CPageNode*)> dialog;
    return dialog;
}

void CTW2Doc1::ApplyPrintScaleToAllPages(double scale, bool selectedOnly) {
    IDocumentHost* host = GetDocumentHost();
    std::vector<CPageNode*> pages;
    if (selectedOnly) {
        if (auto* selection = dynamic_cast<IPageTreeSelection*>(m_pPageTree))
            selection->GetSelectedPages(pages);
    } else {
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    }
    CPageNode* current = m_pCurrentPage;
    const int n = static_cast<int>(pages.size());
    bool showedOthers = false;
    for (int k = 1; k <= n; ++k) {
        CPageNode* page = pages[static_cast<size_t>(k - 1)];
        if (page == current && scale != 0) continue;
        ShowStatusMessage("Setting print scale on page %d of %d.", k, n);
        if (host) host->SetStatusProgress(k * 100 / n);
        CPageViewData* data = AppData(page);
        if (!data) continue;
        if (!data->GetImagePointer() &&
            LayOutPrintAreaFromHeader(*this, page, data, scale == 0 ? -1.0 : scale))
            continue;
        // Any other page not loaded yet is shown first: its print area is laid out from its image.
        if (!data->GetImagePointer()) {
            ShowPage(page);
            showedOthers = showedOthers || page != current;
        }
        // Only the old print area goes: a banner on the layer is the user's.
        if (CEntity* area = page->GetPrintAreaEntity()) area->Delete();
        data->UpdatePrintArea(false, scale == 0 ? -1.0 : scale);
        if (scale != 0) {
            data->SetPrintScale(scale);
            data->UpdatePrintArea(false, scale);
        }
    }
    if (host) host->SetStatusProgress(-1);
    if (current && showedOthers) ShowPage(current);
}

void CTW2Doc1::OnColorLayers() {
    if (!m_pCurrentPage || !IsCurrentPageShown()) return;
    if (ColorLayersDialog()) {
        ColorLayersDialog()(*this, m_pCurrentPage);
        return;
    }
    ShowStatusMessage("%s", "The Color Layers dialog is not available yet.");
}

void CTW2Doc1::RegisterPrintScaleCommands() {
    OnCommand(ID_EDIT_COLOR_LAYERS, [this] { OnColorLayers(); });
    OnUpdateCommand(ID_EDIT_COLOR_LAYERS,
                    [this](CCmdUI* ui) { ui->Enable(m_pCurrentPage && IsCurrentPageShown()); });
}
