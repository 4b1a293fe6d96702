// Current page, document accessors, entity creation with undo groups.
#include <algorithm>

#include "formats/security/DigestRecord.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"

namespace {
int SecurityFlagsOf(const CPageNode* page) {
    CPageImage* image = page ? page->GetPageImage() : nullptr;
    const CPageImageViewData* data = GetPageImageAppData(image);
    return data ? data->securityFlags : 0;
}
}  // namespace

bool CTW2Doc1::IsPageInDocument(const CPageNode* page) const {
    return page && (page == m_pModel->GetRoot() || m_pModel->GetPageIndex(page) > 0);
}

void CTW2Doc1::CheckCurrentPages() {
    if (m_pCurrentPage && !IsPageInDocument(m_pCurrentPage)) m_pCurrentPage = nullptr;
    if (m_pPreviousPage && !IsPageInDocument(m_pPreviousPage)) m_pPreviousPage = nullptr;
}

void CTW2Doc1::SetCurrentPage(CPageNode* page) {
    m_pPreviousPage = m_pCurrentPage;
    m_pCurrentPage = page;
    // Offering to convert a page image the program does not show directly comes with the page
    // operations; until then every page is made current without a question.
}

CPageViewData* CTW2Doc1::GetCurrentPageViewData() const {
    return AppData(m_pCurrentPage);
}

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
    m_inProgressEntities.DeleteAll();
    if (!m_pView) return;
    if (page)
        m_pView->ShowPage(page);
    else
        m_pView->Repaint();
}

void CTW2Doc1::FillLayerList(CPageNode* page) {
    if (m_pLayerList) {
        m_pLayerList->DeleteAllItems();
        m_pLayerList->SetView(nullptr);
    }
    if (page) {
        for (const auto& item : page->GetItems()) {
            const bool isLayer = item->GetKind() == kLayerItem;
            if (!isLayer && !item->IsForegroundImage()) continue;
            if (m_pLayerList) m_pLayerList->InsertLayerItem(item.get());
            auto* layer = isLayer ? static_cast<CLayer*>(item.get()) : nullptr;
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
    CString text("          ");
    if (selected > 0) text.Format("%d of %d    ", selected, m_pCurrentPage->CountMarkupEntities());
    host->SetStatusText(text, 1, 0);
}

CEntity* CTW2Doc1::NewEntity(int type, CLayer* layer) {
    if (!layer) return nullptr;
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        if (m_pView) m_pView->Repaint();
    }
    CEntity* entity = layer->NewEntity(type);
    if (m_bUndoGroupOpen)
        m_pendingEntities.emplace_back(entity, layer);
    else
        m_undo.RecordAddEntity(entity, TRUE);
    MarkModified(true);
    return entity;
}

void CTW2Doc1::BeginUndoGroup() {
    m_pendingEntities.clear();
    m_bUndoGroupOpen = TRUE;
}

void CTW2Doc1::EndUndoGroup() {
    if (!m_pendingEntities.empty()) m_undo.RecordAddEntities(m_pendingEntities, TRUE);
    m_pendingEntities.clear();
    m_bUndoGroupOpen = FALSE;
}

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

CPageNode* CTW2Doc1::FindPageByImageFileSubstring(const CString& text) const {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (page->GetImageFile(false).find(text.str()) != std::string::npos) return page;
    return nullptr;
}

BOOL CTW2Doc1::MustPrintBanner(CPageNode* page) const {
    const int flags = SecurityFlagsOf(page ? page : m_pCurrentPage);
    return (flags & 1) && (flags & 2);
}

BOOL CTW2Doc1::IsPrintingProhibited(CPageNode* page) const {
    const int flags = SecurityFlagsOf(page ? page : m_pCurrentPage);
    return (flags & 1) && (flags & 4);
}

BOOL CTW2Doc1::IsSecuredImageAltered(CPageNode* page) const {
    CPageNode* target = page ? page : m_pCurrentPage;
    if (!target) return FALSE;
    const auto flags = static_cast<unsigned>(SecurityFlagsOf(target));
    if (!(flags & 1u)) return FALSE;
    if (flags & 0xC0000000u) return TRUE;
    return target->CompareImageDigest() != 1;
}

BOOL CTW2Doc1::ExecuteHotspotAction(CEntity* /*entity*/) {
    ShowStatusMessage("%s", "Hotspot actions are not available yet.");
    return FALSE;
}

BOOL CTW2Doc1::OpenAttachment(CEntity* /*entity*/) {
    ShowStatusMessage("%s", "Attachments cannot be opened yet.");
    return FALSE;
}

void CTW2Doc1::ShowInfoRecord(int /*key*/) {
    ShowStatusMessage("%s", "Information records are not available yet.");
}

BOOL CTW2Doc1::PageHasHash(CPageNode* page) {
    if (!m_bAuthenticationRun) {
        m_bAuthenticationRun = true;
        AuthenticateImages();
    }
    const CDigestRecord* record = page ? page->GetHashRecordIH() : nullptr;
    if (!record) return FALSE;
    const unsigned char* bytes = record->GetBytes();
    for (int i = 0; i < 20; ++i)
        if (bytes[i]) return TRUE;
    return FALSE;
}
