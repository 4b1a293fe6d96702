// Current page, document accessors, entity creation with undo groups.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/LogFile.h"
#include "foundation/security/DigestRecord.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PagePaths.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"

namespace {
// Connects the open document to its page tree, layer list, history, info grid and view, and
// answers questions about the current page's colors, security flags, image size and print area.
// Calls to those windows are skipped when the window is absent. The current page pointer is the
// shared state: the security queries fall back on it when given no page, and the measuring code
// reads its view data. New entities go straight to the undo list, or wait in a pending list
// between BeginUndoGroup and EndUndoGroup. Hash queries first run the image authentication, once
// per document object.
int SecurityFlagsOf(const CPageNode* page) {
    CPageImage* image = page ? page->GetPageImage() : nullptr;
    const CPageImageViewData* data = GetPageImageAppData(image);
    return data ? data->securityFlags : 0;
}

// A file named in the document, on the local disk: found beside the document when its stored path
// does not exist; the page suffix stays as it was.
std::string LocalFile(const std::string& stored, const std::string& documentPath) {
    // The suffix is put back by cutting the stored text at the stripped name's length, which
    // relies on stripping taking characters from the end only.
    const std::string file = CPageNode::StripPageSuffix(stored);
    if (file.empty()) return {};
    return ResolveNativeFile(file, documentPath) + stored.substr(file.size());
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as missing instead of throwing; a
    // directory does not count as a file either.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
}  // namespace

bool CTW2Doc1::IsPageInDocument(const CPageNode* page) const {
    // The root is compared separately because only an index above 0 is accepted as membership.
    return page && (page == m_pModel->GetRoot() || m_pModel->GetPageIndex(page) > 0);
}

// Clears the current and previous page pointers once their pages have left the model, so that
// later calls do not work on a removed page.
void CTW2Doc1::CheckCurrentPages() {
    if (m_pCurrentPage && !IsPageInDocument(m_pCurrentPage)) m_pCurrentPage = nullptr;
    if (m_pPreviousPage && !IsPageInDocument(m_pPreviousPage)) m_pPreviousPage = nullptr;
}

void CTW2Doc1::SetCurrentPage(CPageNode* page) {
    // The old page is kept even when the new one is null. Setting the same page twice therefore
    // makes previous and current equal.
    m_pPreviousPage = m_pCurrentPage;
    m_pCurrentPage = page;
    if (!page) return;
    // A file named like an accepted image that does not open as one (a Group 3 fax named .tif) is
    // offered for conversion; its accepted copy then shows in its place.
    const std::string name = page->GetImageFile(false);
    // A name whose type is already known to be unaccepted gets no offer here; only files that look
    // acceptable by name go on to the checks of their content.
    if (name.empty() || IsUnacceptedImageType(CString(name.c_str()))) return;
    std::string file = GetAbsolutePath(CString(name.c_str())).str();
    for (char& c : file)
        if (c == '\\') c = '/';
    if (!IsExistingFile(CPageNode::StripPageSuffix(file))) return;
    if (IsPageImageAccepted(CString(file.c_str()))) return;
    // Only a coding the readers recognise and do not accept is offered; a file they cannot tell apart is
    // left to showing the page, which says why (converting it would not help).
    CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr;
    if (!io || io->DetectedType() == IMAGE_TYPE_UNRECOGNISED) return;
    OfferImageConversion(page, CString(file.c_str()));
}

CPageViewData* CTW2Doc1::GetCurrentPageViewData() const {
    return AppData(m_pCurrentPage);
}

// Each display mode has its own bit in shownModes: mode 1 tests bit 1 and mode 2 tests bit 2. With
// shownModes 2 the page counts as shown in mode 2 but not in mode 1; any other mode gives FALSE.
BOOL CTW2Doc1::IsPageShownInActiveView(CPageNode* page) const {
    const CPageViewData* data = GetPageViewData(page);
    if (!page || !m_pView || !data) return FALSE;
    const int mode = m_pView->GetDisplayMode();
    return (mode == 1 && (data->shownModes & 1)) || (mode == 2 && (data->shownModes & 2));
}

BOOL CTW2Doc1::IsCurrentPageShown() const {
    return m_pCurrentPage && IsPageShownInActiveView(m_pCurrentPage);
}

void CTW2Doc1::ShowPageInView(CPageNode* page) {
    // Entities still being drawn are dropped before the view is tested, so they go even when no
    // view is attached.
    m_inProgressEntities.RemoveAll();
    if (!m_pView) return;
    if (page)
        m_pView->ShowPage(page);
    else
        m_pView->Repaint();
}

// Rebuilds the layer list and, if the page has no stored active layer, picks one. The choice is
// made even without a list window.
void CTW2Doc1::FillLayerList(CPageNode* page) {
    if (m_pLayerList) {
        m_pLayerList->DeleteAllItems();
        // The view is detached while the rows are filled in and attached again at the end.
        m_pLayerList->SetView(nullptr);
    }
    if (page) {
        for (const auto& item : page->GetItems()) {
            const bool isLayer = item->GetKind() == kLayerItem;
            if (!isLayer && !item->IsForegroundImage()) continue;
            if (m_pLayerList) m_pLayerList->InsertLayerItem(item.get());
            auto* layer = isLayer ? static_cast<CLayer*>(item.get()) : nullptr;
            // Only a plain layer may become active by default: hotspot, foreground and printer
            // extents layers and those with a password are passed over. The stored layer is asked
            // for again on each round, so an earlier choice is not replaced.
            const bool ordinary =
                layer && !(layer->GetFlags() & (kHotspotsItem | kForegroundItem | kPrinterExtentsItem)) &&
                !layer->HasPassword();
            if (ordinary && !page->GetStoredActiveLayer()) page->SetActiveLayer(layer);
        }
    }
    if (m_pLayerList) m_pLayerList->SetView(m_pView ? m_pView->GetWindow() : nullptr);
}

void CTW2Doc1::UpdatePageInTree(CPageNode* page, int flag) {
    if (m_pPageTree) m_pPageTree->SelectPageItem(page, flag);
}

void CTW2Doc1::GoToNextPage() {
    if (m_pPageTree) m_pPageTree->GoToNextPage();
}

void CTW2Doc1::GoToPreviousPage() {
    if (m_pPageTree) m_pPageTree->GoToPreviousPage();
}

int CTW2Doc1::GetHistoryTitles(std::vector<CString>& titles, int n) {
    return m_pHistory ? m_pHistory->GetEntryTitles(titles, n) : 0;
}

void CTW2Doc1::GoToHistoryEntry(int n) {
    if (m_pHistory) m_pHistory->GoToEntry(n);
}

void CTW2Doc1::HistoryForward() {
    if (m_pHistory) m_pHistory->Forward();
}

void CTW2Doc1::HistoryBack() {
    if (m_pHistory) m_pHistory->Back();
}

void CTW2Doc1::ClearInfoGrid() {
    if (m_pInfoView) m_pInfoView->ClearGrid();
}

void CTW2Doc1::AddInfoCell(const CString& text, bool scrollIntoView, bool bold, bool italic, bool underline) {
    if (m_pInfoView) m_pInfoView->SetCell(text, scrollIntoView, bold, italic, underline);
}

void CTW2Doc1::NextInfoRow(int n) {
    if (m_pInfoView) m_pInfoView->NextRow(n);
}

void CTW2Doc1::ShowSelectionCount() {
    IDocumentHost* host = GetDocumentHost();
    if (!m_pCurrentPage || !host) return;
    const CPageViewData* data = GetPageViewData(m_pCurrentPage);
    const int selected = data ? data->GetSelectionCount() : 0;
    // With nothing selected, blanks overwrite the previous count; three of twelve entities show as
    // "3 of 12".
    CString text("          ");
    if (selected > 0) text.Format("%d of %d    ", selected, m_pCurrentPage->CountMarkupEntities());
    host->SetStatusText(text, 1, 0);
}

// Creates the entity in the given layer, first making a hidden layer visible so that the new
// entity can be seen. A null layer gives a null result and changes nothing.
CEntity* CTW2Doc1::NewEntity(int type, CLayer* layer) {
    if (!layer) return nullptr;
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        if (m_pView) m_pView->Repaint();
    }
    CEntity* entity = layer->NewEntity(type);
    // In an open group the entity only joins the pending list; EndUndoGroup later records the
    // whole list in one call.
    if (m_bUndoGroupOpen)
        m_pendingEntities.emplace_back(entity, layer);
    else
        m_undo.RecordAddEntity(entity, TRUE);
    MarkModified(true);
    return entity;
}

// Groups do not nest: starting one empties the pending list, so an open group has to be ended
// first or its entities lose their undo record.
void CTW2Doc1::BeginUndoGroup() {
    m_pendingEntities.clear();
    m_bUndoGroupOpen = TRUE;
}

void CTW2Doc1::EndUndoGroup() {
    // A group that created nothing leaves no undo record.
    if (!m_pendingEntities.empty()) m_undo.RecordAddEntities(m_pendingEntities, TRUE);
    m_pendingEntities.clear();
    m_bUndoGroupOpen = FALSE;
}

// Takes an entity out of the open group so that EndUndoGroup will not record it. Only the pending
// entry goes; the entity itself is not deleted here. FALSE means that no group is open or the
// entity is not waiting in it.
BOOL CTW2Doc1::RemovePendingEntity(CEntity* entity) {
    if (!m_bUndoGroupOpen) return FALSE;
    auto it = std::find_if(m_pendingEntities.begin(), m_pendingEntities.end(),
                           [entity](const auto& pair) { return pair.first == entity; });
    if (it == m_pendingEntities.end()) return FALSE;
    m_pendingEntities.erase(it);
    return TRUE;
}

void CTW2Doc1::MoveEntities(const CTypedPtrArray<CPtrArray, CEntity*>& entities, double dx, double dy,
                            double dz) {
    for (int i = 0; i < entities.GetSize(); ++i)
        if (CEntity* e = entities[i]) e->MoveBy(dx, dy, dz);
}

void CTW2Doc1::PrepareSavePages() {
    m_pModel->EnsurePageIds();
}

COLORREF CTW2Doc1::GetPageForegroundColor() const {
    if (m_pCurrentPage && m_pCurrentPage->GetUseOwnColors())
        return static_cast<COLORREF>(m_pCurrentPage->GetForegroundColor());
    return m_crDefaultForeground;
}

COLORREF CTW2Doc1::GetPageBackgroundColor() const {
    if (m_pCurrentPage && m_pCurrentPage->GetUseOwnColors())
        return static_cast<COLORREF>(m_pCurrentPage->GetBackgroundColor());
    return m_crDefaultBackground;
}

// Returns the first match in page order, and the comparison is case-sensitive. An empty text is
// found in any name, so it yields the first page.
CPageNode* CTW2Doc1::FindPageByImageFileSubstring(const CString& text) const {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (page->GetImageFile(false).find(text.str()) != std::string::npos) return page;
    return nullptr;
}

BOOL CTW2Doc1::MustPrintBanner(CPageNode* page) const {
    const int flags = SecurityFlagsOf(page ? page : m_pCurrentPage);
    // Bit 1 switches the other security bits on: flags 3 demand the banner, while flags 2 alone do
    // not. A page without view data has flags 0.
    return (flags & 1) && (flags & 2);
}

BOOL CTW2Doc1::IsPrintingProhibited(CPageNode* page) const {
    const int flags = SecurityFlagsOf(page ? page : m_pCurrentPage);
    // Flags 5 prohibit printing; flags 4 without bit 1 do not.
    return (flags & 1) && (flags & 4);
}

BOOL CTW2Doc1::IsSecuredImageAltered(CPageNode* page) const {
    CPageNode* target = page ? page : m_pCurrentPage;
    if (!target) return FALSE;
    const auto flags = static_cast<unsigned>(SecurityFlagsOf(target));
    if (!(flags & 1u)) return FALSE;
    // Either of the two top bits settles the answer without comparing digests, so 0x80000001 is
    // reported as altered at once.
    if (flags & 0xC0000000u) return TRUE;
    // Only a result of 1 counts as unaltered; any other result, including a comparison that could
    // not be made, is reported as altered.
    return target->CompareImageDigest() != 1;
}

void CTW2Doc1::ShowInfoRecord(int key) {
    CString text;
    if (!ReadInfoRecord(key, text)) return;
    if (IDocumentHost* host = GetDocumentHost()) host->ShowInformation(text);
}

void CTW2Doc1::EnsureImagesAuthenticated() {
    if (m_bAuthenticationRun) return;
    // Set before the run, so a call that comes back here while AuthenticateImages is working
    // returns instead of starting it again.
    m_bAuthenticationRun = true;
    AuthenticateImages();
}

// A page has a hash when its record holds at least one non-zero byte among the first 20; a record
// of zeros counts as none. The record is read only after authentication has run.
BOOL CTW2Doc1::PageHasHash(CPageNode* page) {
    EnsureImagesAuthenticated();
    const CDigestRecord* record = page ? page->GetHashRecordIH() : nullptr;
    if (!record) return FALSE;
    const unsigned char* bytes = record->GetBytes();
    for (int i = 0; i < 20; ++i)
        if (bytes[i]) return TRUE;
    return FALSE;
}

BOOL CTW2Doc1::IsAuthenticatedFile(const CString& /*name*/) {
    return FALSE;
}

CString CTW2Doc1::ResolveImageFile(const CString& file, const CString& progressText, bool noPreview) {
    return ResolvePageImagePath(file, progressText, noPreview);
}

BOOL CTW2Doc1::GetPageImageSize(CPageNode* page, int& width, int& height, int& resolution) {
    // Zeroed first and filled only after the last check, so a caller that gets FALSE finds three
    // zeros, never a partial result.
    width = height = resolution = 0;
    const std::string stored = page ? page->GetImageFile(false) : std::string();
    if (stored.empty()) return FALSE;
    // The image itself, also in preview mode: its size and resolution are the page's.
    std::string path = ResolveImageFile(stored.c_str(), "", true).str();
    if (path.empty()) return FALSE;
    // A temporary input: the engine's own keeps the state of the image on display.
    CImageIO input(this, m_pEngine ? m_pEngine->GetFeb() : nullptr);
    input.OpenImage(path, OPEN_IMAGE_PLAIN, true);
    if (input.DetectedType() < 0 || input.Width() <= 0 || input.Height() <= 0) return FALSE;
    const int dpi = input.GetImageResolution(path);
    if (dpi <= 0) return FALSE;
    width = input.Width();
    height = input.Height();
    resolution = dpi;
    return TRUE;
}

// Lists the pages whose image file exists on disk but that have no hash. Pages with no file name
// or a missing file are left out, and two pages sharing one file are both listed. The list is
// emptied first, so the returned count equals its size.
int CTW2Doc1::CollectUnauthenticatedImageFiles(CTypedPtrArray<CPtrArray, CPageNode*>& list) {
    EnsureImagesAuthenticated();
    list.RemoveAll();
    const std::string documentPath = m_pModel->GetPath().empty() ? GetPathName().str() : m_pModel->GetPath();
    int added = 0;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        const std::string stored = page->GetImageFile(false);
        if (stored.empty() || IsAuthenticatedFile(stored.c_str())) continue;
        if (!IsExistingFile(LocalFile(CPageNode::StripPageSuffix(stored), documentPath))) continue;
        if (PageHasHash(page)) continue;
        list.Add(page);
        ++added;
    }
    return added;
}

// Measures the current image's bounding box in page units, once, until m_bExtentsMeasured is
// cleared.
void CTW2Doc1::UpdateImageExtents() {
    if (m_bExtentsMeasured) return;
    const CPageViewData* data = GetCurrentPageViewData();
    if (!data || !data->GetImagePointer()) return;
    const double w = data->GetImageWidth();
    const double h = data->GetImageHeight();
    // All four corners are mapped because a rotated or mirrored page can put the smallest x or y
    // at any of them. The members are written only after the last corner succeeds, so a failure
    // leaves the old box whole.
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const auto& corner : corners) {
        CVector3 p;
        // Without a resolution the extents stay unmeasured rather than becoming a made-up box.
        if (!data->ImageToPage(corner[0], corner[1], p)) return;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    m_imageMinX = minX;
    m_imageMinY = minY;
    m_imageMaxX = maxX;
    m_imageMaxY = maxY;
    m_bExtentsMeasured = TRUE;
    m_pClearedImage = nullptr;
}

// Both results are written only on success. windowRect is the box of the first point block clamped
// to the image, and margins tells how far the second block's box reaches beyond it on each side,
// in printer dots.
BOOL CTW2Doc1::GetPrinterExtentsRect(CRect& windowRect, CRect& margins, int /*flag*/) {
    CPageNode* page = m_pCurrentPage;
    const CPageViewData* data = GetPageViewData(page);
    CLayer* layer = page ? page->GetPrinterExtentsLayer() : nullptr;
    CEntity* extents = layer ? layer->FindEntityOfType(kRectangle, 1) : nullptr;
    // The extents are clamped into the image on display: without one there is nothing to measure in.
    if (!extents || !data || !data->GetImagePointer() || !m_pView) return FALSE;
    const auto* paper = dynamic_cast<const CPointListBlock*>(extents->GetBlock(kPointListBlock, 1));
    const auto* clip = dynamic_cast<const CPointListBlock*>(extents->GetBlock(kPointListBlock, 2));
    const double scale = page->GetScale();
    const double resolution = page->GetImageResolution();
    // The scale is a divisor below and the resolution one in toPrinter, so zero and NaN must be
    // stopped here; written as !(resolution > 0), the test rejects NaN as well.
    if (!paper || !clip || paper->GetPointCount() < 4 || clip->GetPointCount() < 4 || scale == 0 ||
        !std::isfinite(scale) || !(resolution > 0))
        return FALSE;

    // The bounding box of a block's four corners in window coordinates. A page registered to outside
    // coordinates is placed by its registration, which takes the corners in page units as they are;
    // dividing them by the scale first would put the print area at a fraction of its place.
    const bool registered = data->HasOrigin();
    auto windowBox = [&](const CPointListBlock& block, double box[4]) {
        // Starting from infinities lets the first corner set all four sides, whatever order the
        // points are stored in.
        box[0] = box[1] = std::numeric_limits<double>::infinity();
        box[2] = box[3] = -box[0];
        for (int i = 0; i < 4; ++i) {
            CVector3 p = block.GetPoint(i);
            if (!registered) {
                p.x /= scale;
                p.y /= scale;
                p.z /= scale;
            }
            CPoint w;
            if (!m_pView->PageRectToWindow(p, w)) return false;
            box[0] = std::min(box[0], double(w.x));
            box[1] = std::min(box[1], double(w.y));
            box[2] = std::max(box[2], double(w.x));
            box[3] = std::max(box[3], double(w.y));
        }
        return true;
    };
    double first[4], second[4];
    if (!windowBox(*paper, first) || !windowBox(*clip, second)) return FALSE;

    int horzRes = 0, vertRes = 0, dpiX = 0, dpiY = 0;
    IDocumentHost* host = GetDocumentHost();
    if (!host || !host->GetPrinterResolution(horzRes, vertRes, dpiX, dpiY) || dpiX <= 0 || dpiY <= 0) {
        ShowStatusMessage("%s", "The printer extents cannot be measured: no printer is available.");
        return FALSE;
    }

    const double imageWidth = data->GetImageWidth();
    const double imageHeight = data->GetImageHeight();
    auto clamp = [](double v, double high) { return v < 0 ? 0.0 : v > high ? high : v; };
    // With an image 2480 wide, a left side of -12 becomes 0 and a right side of 2600 becomes 2480;
    // int then drops any fraction.
    windowRect = CRect(int(clamp(first[0], imageWidth)), int(clamp(first[1], imageHeight)),
                       int(clamp(first[2], imageWidth)), int(clamp(first[3], imageHeight)));
    // A page whose print scale was never chosen prints at its own size.
    const double factor = data->GetPrintScale() > 0 ? data->GetPrintScale() : 1.0;
    // Dividing by the resolution gives inches and multiplying by the dpi gives dots: 100 pixels at
    // 200 per inch are 300 dots on a 600 dpi printer, or 150 at a print scale of 0.5.
    auto toPrinter = [&](double distance, int dpi) { return int(distance / resolution * dpi * factor); };
    // A margin is positive where the second box lies outside the rectangle and negative where it
    // lies inside.
    margins =
        CRect(toPrinter(windowRect.left - second[0], dpiX), toPrinter(windowRect.top - second[1], dpiY),
              toPrinter(second[2] - windowRect.right, dpiX), toPrinter(second[3] - windowRect.bottom, dpiY));
    return TRUE;
}

// Returns 0 at the first referenced image file that is missing and 1 when none is, which includes
// a document that names no files. Page images and image blocks inside layers are both checked.
int CTW2Doc1::CheckReferencedFiles() {
    const std::string documentPath = m_pModel->GetPath().empty() ? GetPathName().str() : m_pModel->GetPath();
    auto present = [&](const std::string& stored) {
        // An empty name refers to nothing and counts as present. The page suffix has to go before
        // the disk is asked, since it is not part of the file's name.
        return stored.empty() || IsExistingFile(CPageNode::StripPageSuffix(LocalFile(stored, documentPath)));
    };
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        // Folders name no file; external documents are opened by other programs, wherever they are.
        if (page->GetKind() == kFolderKind || page->IsExternalDocument()) continue;
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() == kPageImageItem &&
                !present(static_cast<const CPageImage*>(item.get())->GetImageFileName()))
                return 0;
        }
        for (int i = 0; CLayer* layer = page->GetLayerAt(i); ++i)
            for (const auto& entity : layer->GetEntities())
                for (const auto& block : entity->GetBlocks())
                    if (block->GetKind() == kImageBlock &&
                        !present(static_cast<const CImageBlock*>(block.get())->GetImageFile()))
                        return 0;
    }
    return 1;
}
