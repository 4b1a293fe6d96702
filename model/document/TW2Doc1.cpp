/*
 * Builds and tears down the document object and ties it to the window around it. The constructor
 * makes the model and the engine, reads the profile settings and registers the commands, whose
 * handlers here work largely through the host, the page tree pane and the two undo lists. The host
 * is one pointer shared by all documents and may be null, so it is tested before use. The host
 * makes the panes and m_panes owns them; CreatePanes must run before ActivatePanes has windows to
 * hand over and before RebuildPageTree has a tree to fill.
 */
#include "model/document/TW2Doc1.h"

#include <new>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2DocPageClipboard.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace {
// Borrowed, not owned: whoever sets it must keep the host alive, or set null before it goes.
IDocumentHost* g_host = nullptr;
}

void SetDocumentHost(IDocumentHost* host) {
    g_host = host;
}

IDocumentHost* GetDocumentHost() {
    return g_host;
}

std::unique_ptr<CDocument> CTW2Doc1::CreateObject() {
    return std::make_unique<CTW2Doc1>();
}

CTW2Doc1::CTW2Doc1() {
    // The model comes first because settings read further down, such as the banner, are written
    // straight into it.
    m_pModel = std::make_unique<CDocumentModel>();
    m_pModel->SetOwner(this);
    m_pEngine = std::make_unique<CDocEngine>(this);

    m_nImageConversion = GetProfileInt("Image Options", "Conversion", -1);
    m_undo.SetDocument(this);
    m_redo.SetRole(CUndoManager::kRedoList);
    m_redo.SetDocument(this);
    m_pendingEntities.clear();
    m_bUndoGroupOpen = FALSE;
    m_nOpenPage = -1;

    m_hToolCursor = kDefaultToolCursor;
    m_nJumpPageId = -1;
    m_nSuspendedTool = m_nHoverSavedTool = m_nViewSavedTool = -1;
    m_nCurrentTool = 0;
    ApplyToolCursor(0);

    m_pLastHotspotAction = std::make_unique<CActionBlock>();
    m_bDupPageRefs = GetProfileInt("General", "Dup Page Refs", 0) != 0;
    m_pModel->SetZoomState(0);
    m_crDefaultForeground = static_cast<COLORREF>(GetProfileInt("General Options", "Foreground Color", 0));
    m_crDefaultBackground =
        static_cast<COLORREF>(GetProfileInt("General Options", "Background Color", 0xFFFFFF));
    m_pModel->SetBanner(GetProfileString("Banner", "Default", "").str());

    const CString search = GetProfileString("AutoSearch", "Search and Replace String", "");
    // Splits at semicolons and drops empty pieces. "ab;;c" adds "ab" from 0 to 2, finds nothing
    // between 3 and 3, and adds "c" from 4 to 5, the end of the text standing in for a last
    // semicolon.
    int start = 0;
    while (start < search.GetLength()) {
        int end = search.Find(';', start);
        if (end < 0) end = search.GetLength();
        if (end > start) m_searchStrings.Add(search.Mid(start, end - start));
        start = end + 1;
    }
    RegisterCommands();
    RegisterFileCommands();
    RegisterAssemblyCommands();
    RegisterSecurityCommands();
    RegisterWindowCopyCommands();
    RegisterPrintScaleCommands();
    RegisterOrderingCommands();
    RegisterImportCommands();
    RegisterZipCommands();
}

CTW2Doc1::~CTW2Doc1() {
    // The page clipboard is shared between documents and outlives this one, so it is told to let
    // go while the model and the engine still stand.
    CPageClipboard::Instance().ForgetDocument(this);
    // The engine was built with a pointer to this document, so it is destroyed while the model and
    // the panes still exist.
    m_pEngine.reset();
    m_pLastHotspotAction.reset();
    DestroyPanes();
    m_searchStrings.RemoveAll();
    m_dynamicHotspots.clear();
    m_infoRecords = {};
    m_pagePasswords.RemoveAll();
    // Pages held by the lists still name the model, so they go before it.
    m_redo.RemoveAll();
    m_undo.RemoveAll();
    m_inProgressEntities.RemoveAll();
    m_pModel.reset();
}

// The handlers capture the bare document pointer, so they must not be run after the document is
// gone. Those that need the page tree test for it each time, because panes come and go after the
// commands are registered.
void CTW2Doc1::RegisterCommands() {
    RegisterPdfPageCommands();
    RegisterOfflineCommands();
    RegisterImageOperationCommands();
    RegisterInsertCommands();
    OnCommand(ID_CANCEL_INTERNET_TRANSFER, [this] { m_bCancelTransfer = 1; });
    OnCommand(ID_VIEW_DOCUMENT_EXPLORER, [this] { ToggleBar(DocBar::PageBar); });
    OnUpdateCommand(ID_VIEW_DOCUMENT_EXPLORER, [](CCmdUI* ui) {
        IDocumentHost* host = GetDocumentHost();
        ui->SetCheck(host && host->IsBarVisible(DocBar::PageBar) ? 1 : 0);
    });
    OnCommand(ID_VIEW_INFORMATION_WINDOW, [this] { ToggleBar(DocBar::InfoBar); });
    OnCommand(ID_VIEW_PRINT_FUNCTIONS, [this] { ToggleBar(DocBar::PrintBar); });
    for (UINT id : {ID_VIEW_INFORMATION_WINDOW, ID_VIEW_PRINT_FUNCTIONS}) {
        // Worked out here and captured by value, because the handler is called long after this
        // turn of the loop has ended.
        DocBar bar = id == ID_VIEW_INFORMATION_WINDOW ? DocBar::InfoBar : DocBar::PrintBar;
        OnUpdateCommand(id, [bar](CCmdUI* ui) {
            IDocumentHost* host = GetDocumentHost();
            ui->SetCheck(host && host->IsBarVisible(bar) ? 1 : 0);
            ui->Enable(true);
        });
    }
    OnCommand(ID_COPY_PAGES, [this] {
        if (m_pPageTree) m_pPageTree->RunPaneCommand(ID_COPY_PAGES);
    });
    OnCommand(34126, [this] { OnMakeFolderDirectories(); });
    // The query dialog belongs to the page operations, which the page tree pane serves.
    OnCommand(34102, [this] {
        if (m_pPageTree) m_pPageTree->RunPaneCommand(34102);
    });
    OnCommand(34077, [this] {
        if (m_pPageTree) m_pPageTree->RunPaneCommand(34077);
    });
    // Needs a current page that is also the one on show; having one in memory is not enough.
    OnUpdateCommand(34102, [this](CCmdUI* ui) { ui->Enable(m_pCurrentPage && IsCurrentPageShown()); });
    OnUpdateCommand(34126, [this](CCmdUI* ui) { ui->Enable(CanMakeFolderDirectories()); });
    OnCommand(ID_EDIT_UNDO_DOC, [this] { m_undo.ExecuteLast(); });
    OnCommand(ID_EDIT_UNDO_CONTEXT, [this] { m_undo.ExecuteLast(); });
    OnCommand(ID_EDIT_REDO_DOC, [this] { m_redo.ExecuteLast(); });
    OnCommand(ID_EDIT_REDO_CONTEXT, [this] { m_redo.ExecuteLast(); });
    OnUpdateCommand(ID_EDIT_UNDO_DOC, [this](CCmdUI* ui) {
        // The label names the entry at GetCount() - 1, the newest one. The joined text is a
        // temporary that lasts until the SetText statement ends, so the pointer from GetString is
        // good for that call and no longer.
        const bool any = m_undo.GetCount() > 0;
        ui->SetText(any ? (CString("Undo ") + m_undo.GetTransactionName(m_undo.GetCount() - 1) + "\tCtrl+Z")
                              .GetString()
                        : "Nothing to Undo\tCtrl+Z");
        ui->Enable(any);
    });
    OnUpdateCommand(ID_EDIT_REDO_DOC, [this](CCmdUI* ui) {
        const bool any = m_redo.GetCount() > 0;
        ui->SetText(any ? (CString("Redo ") + m_redo.GetTransactionName(m_redo.GetCount() - 1) + "\tCtrl+Y")
                              .GetString()
                        : "Nothing to Redo\tCtrl+Y");
        ui->Enable(any);
    });
    // The context commands stay enabled and unlabelled whatever the lists hold, so ExecuteLast can
    // be called with nothing to undo or redo.
    OnUpdateCommand(ID_EDIT_UNDO_CONTEXT, [](CCmdUI* ui) { ui->Enable(true); });
    OnUpdateCommand(ID_EDIT_REDO_CONTEXT, [](CCmdUI* ui) { ui->Enable(true); });
}

void CTW2Doc1::ToggleBar(DocBar bar) {
    IDocumentHost* host = GetDocumentHost();
    if (!host) return;
    const bool show = !host->IsBarVisible(bar);
    host->ShowBar(bar, show);
    // The page bar is the one bar whose state is written to the profile here; the others are
    // switched without a record.
    if (bar == DocBar::PageBar) WriteProfileString("Toolbar Visibility", "PageBar", show ? "YES" : "NO");
    // The information window is filled when it comes into view, as it may have missed changes
    // while hidden.
    if (bar == DocBar::InfoBar && show && m_pView) m_pView->UpdateInfoWindow();
}

// --- the document and its parts

void CTW2Doc1::ClearEngineState() {
    if (CImageIO* io = m_pEngine ? m_pEngine->GetImageIO() : nullptr) {
        // Afresh: the records and buffers of an earlier set-up go first (new after a failed open).
        io->DeleteAllImagePointers();
        io->FreeStorage();
        io->init_storage();
    }
    // Runs even when there is no image reader to reset; the extents and their measured flag are
    // then cleared together, so that no size of an earlier image counts as measured.
    SetupDisplayEngine();
    m_nImageExtent[0] = m_nImageExtent[1] = m_nImageExtent[2] = 0;
    m_bExtentsMeasured = FALSE;
    m_pClearedImage = nullptr;
}

void CTW2Doc1::SetDocumentTitle(const CString& text) {
    // The title is held by the model and by the root page, and both are set so that the page tree
    // and GetDocumentTitle do not differ.
    m_pModel->SetTitle(text.str());
    if (m_pModel->GetRoot()) m_pModel->GetRoot()->SetTitle(text.str());
    if (IDocumentHost* host = GetDocumentHost()) host->RefreshBar(DocBar::PageBar);
}

CString CTW2Doc1::GetDocumentTitle() const {
    return m_pModel->GetTitle();
}

CString CTW2Doc1::FormatWithThousandsSeparators(const CString& text) {
    const std::string& s = text.str();
    if (s.size() <= 3) return text;
    std::string out;
    const size_t lead = s.size() % 3;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i != 0 && (i - lead) % 3 == 0) out += ',';
        out += s[i];
    }
    return out;
}

// --- panes

void CTW2Doc1::CreatePanes() {
    IDocumentHost* host = GetDocumentHost();
    // Panes that already exist are kept, so a second call does not replace windows that are in
    // use.
    if (!host || HasPanes()) return;
    auto make = [&](DocPane kind) -> IDocumentPane* {
        // The slot owns the pane and the caller gets a bare pointer to it. If a pane is not of the
        // expected type, the cast yields null while the slot still holds it, so the typed pointers
        // are tested before use.
        std::unique_ptr<IDocumentPane>& slot = m_panes[static_cast<int>(kind)];
        slot = host->CreatePane(kind, this);
        return slot.get();
    };
    m_pPageTree = dynamic_cast<IPageTreePane*>(make(DocPane::PageTree));
    if (m_pPageTree) m_pPageTree->SetEditable(true);
    m_pLayerList = dynamic_cast<ILayerListPane*>(make(DocPane::LayerList));
    if (m_pLayerList) m_pLayerList->SetView(m_pView ? m_pView->GetWindow() : nullptr);
    m_pHistory = dynamic_cast<IHistoryPane*>(make(DocPane::History));
    m_pInfoView = dynamic_cast<IInfoPane*>(make(DocPane::InfoView));
    m_pMagView = make(DocPane::MagView);
}

void CTW2Doc1::DestroyPanes() {
    // The borrowed pointers are cleared before the panes are destroyed, so code that runs during
    // the teardown finds null and not a dying pane. The page tree is released last.
    m_pLayerList = nullptr;
    m_pHistory = nullptr;
    m_pInfoView = nullptr;
    m_pMagView = nullptr;
    m_pPageTree = nullptr;
    for (DocPane kind :
         {DocPane::LayerList, DocPane::History, DocPane::InfoView, DocPane::MagView, DocPane::PageTree})
        m_panes[static_cast<int>(kind)].reset();
}

void CTW2Doc1::ActivatePanes() {
    if (IDocumentHost* host = GetDocumentHost()) {
        // The loop number is used both as DocPane value and as slot, the same numbering that
        // CreatePanes stores by.
        for (int i = 0; i < 5; ++i) host->SetTabWindow(static_cast<DocPane>(i), m_panes[i].get());
        host->EnableDocumentBars();
        // The first entry of the recent list is exchanged for this document's address or path, and
        // the count is cleared below so that the next activation does not do it again. It is
        // cleared without a host too.
        if (m_nRecentFilePending > 0) {
            host->RemoveFirstRecentFile();
            host->AddToRecentFileList(m_bRemote ? m_strRemoteUrl : GetPathName());
        }
    }
    if (m_nRecentFilePending > 0) m_nRecentFilePending = 0;
}

void CTW2Doc1::ClearPageTree() {
    if (m_pPageTree) m_pPageTree->DeleteAllItems();
}

void CTW2Doc1::RebuildPageTree() {
    if (!m_pPageTree) return;
    // Redrawing is off while the tree is emptied and filled; the earlier state is kept and put
    // back at the end, so a caller that had already switched it off finds it still off.
    const bool redraw = m_pPageTree->SetRedraw(false);
    ClearPageTree();
    if (CPageNode* root = m_pModel->GetRoot()) {
        void* rootItem = m_pPageTree->InsertPageItem(root, nullptr);
        if (CPageViewData* data = AppData(root)) data->treeItem = rootItem;
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
            // A page goes below its parent's item, so the walk has to reach a parent before its
            // children; otherwise the item would be one from before the tree was cleared. If the
            // parent has no view data, the page goes below the root.
            CPageViewData* parentData = AppData(page->GetParent());
            void* item = m_pPageTree->InsertPageItem(page, parentData ? parentData->treeItem : rootItem);
            if (CPageViewData* data = AppData(page)) data->treeItem = item;
        }
    }
    IDocumentHost* host = GetDocumentHost();
    // Sorting waits until all pages are in, and the scroll position is applied after it, when the
    // items have their final places.
    if (host && host->TakeSortAfterRebuild()) {
        m_pPageTree->SortPages(0);
        m_pPageTree->SortPages(2);
    }
    m_pPageTree->ApplyAutoScroll();
    m_pPageTree->SetRedraw(redraw);
}

void CTW2Doc1::ClearHistory() {
    if (m_pHistory) m_pHistory->Clear();
}

void CTW2Doc1::AddHistoryEntry(CPageNode* page) {
    if (m_pHistory) m_pHistory->AddEntry(page);
}

void CTW2Doc1::AddHistoryEntry(CPageNode* page, const CString& text) {
    if (m_pHistory) m_pHistory->AddTitledEntry(page, text);
}

// False when there is no history pane, and entry then keeps the value the caller gave it.
bool CTW2Doc1::TakeLastHistoryEntry(CPageNode*& entry) {
    return m_pHistory && m_pHistory->TakeLastEntry(entry);
}

// --- undo

void CTW2Doc1::PurgeUndoHistory() {
    // The current pages are checked before the two lists drop their stale entries.
    // ClearUndoHistory, by contrast, empties both lists and the pending entities outright.
    CheckCurrentPages();
    m_undo.PurgeStale();
    m_redo.PurgeStale();
}

void CTW2Doc1::ClearUndoHistory() {
    m_pendingEntities.clear();
    m_undo.RemoveAll();
    m_redo.RemoveAll();
}

// --- what the display engine asks of its document

// The display engine's warnings carry the same prefix as the document's own.
void CTW2Doc1::ShowStatusMessage(const std::string& text) {
    // Without a host there is no status bar, and the text is dropped.
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(CString("TW: ") + text.c_str(), 0, 256);
}

void CTW2Doc1::ShowMessageBox(const std::string& text, const std::string& caption) {
    // While opening checks an image, its complaint becomes part of the open's own message.
    if (m_pHeldImageMessages) {
        // The text is kept without its caption, and the collecting list belongs to the code that
        // set the pointer.
        m_pHeldImageMessages->push_back(text);
        return;
    }
    CUiService::Instance().MessageBox(text, MB_OK, caption);
}
