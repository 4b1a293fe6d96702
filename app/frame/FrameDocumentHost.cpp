/*
 * Connects the documents to the main frame and the application. The constructor installs pane
 * factories and callbacks that lower layers call, and the destructor takes back those that must
 * not outlive the host. The other methods mostly forward: bars, panes and status go to the frame,
 * while settings, recent files and open documents go to the application. The application is looked
 * up on each call, and without one a method falls back to the base class or a neutral result.
 * Jumps between documents are queued to the frame's event loop instead of running inside the
 * caller.
 */
#include "app/frame/FrameDocumentHost.h"
#include "app/frame/FrameNoteServices.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "app/frame/CountingSymbolBar.h"
#include "app/frame/DesktopLauncher.h"
#include "app/frame/MainFrame.h"
#include "app/frame/PrintScaleBar.h"
#include "app/frame/StringStack.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/FileDialogs.h"
#include "app/windows/InfoView.h"
#include "app/windows/InformationDlg.h"
#include "app/windows/MagView.h"
#include "app/windows/PrinterDefaults.h"
#include "app/windows/ZipMenuDlg.h"
#include "collab/MyProjectsDlg.h"
#include "markup/ColorLayersDlg.h"
#include "markup/EnterTextDlg.h"
#include "markup/ListViewLayers.h"
#include "markup/TextMacros.h"
#include "model/document/DocFileServices.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "pages/OrderPagesInfoDlg.h"
#include "pages/TreeViewHistory.h"
#include "pages/TreeViewPages.h"
#include "pages/UtilityDialogs.h"
#include "platform/ui/UiService.h"
#include "view/CountingSymbolPropertiesDlg.h"
#include "view/ExternalCoordinatesDlg.h"
#include "view/TW2View1.h"

namespace {

// Null stands for a value outside the enumeration, and the callers below check for it before they
// touch the bar.
CControlBar* BarOf(CMainFrame& f, DocBar bar) {
    switch (bar) {
        case DocBar::PageBar:
            return &f.PageBar();
        case DocBar::InfoBar:
            return &f.InfoBar();
        case DocBar::MagnifierBar:
            return &f.MagBar();
        case DocBar::PrintBar:
            return &f.PrintBar();
        case DocBar::CountingSymbolBar:
            return &f.SymbolsBar();
        case DocBar::LineBar:
            return &f.AnnotationBar();
        case DocBar::HighlightBar:
            return &f.HighlightBar();
        case DocBar::ArrowColorBar:
            return &f.ArrowBar();
        case DocBar::AuthenticationBar:
            return &f.AuthenticationBar();
        case DocBar::ScaleBar:
            return &f.ScaleBar();
    }
    return nullptr;
}

// The information window as the document fills it.
class CInfoPane : public CInfoView, public IInfoPane {
public:
    using CInfoView::CInfoView;
    // CInfoView and IInfoPane are separate bases, so each forwarder joins the interface's call to
    // the view's own method. The CInfoView:: qualifier is needed: without it the method would call
    // itself without end.
    void ClearGrid() override { CInfoView::ClearGrid(); }
    void SetCell(const CString& text, bool scrollIntoView, bool bold, bool italic, bool underline) override {
        CInfoView::SetCell(text, scrollIntoView, bold, italic, underline);
    }
    void NextRow(int n) override { CInfoView::NextRow(n); }
    void SetFormulaCell(const CString& text) override { CInfoView::SetFormulaCell(text); }
    void SetExportedCell(const CString& shown, const CString& exported, bool bold) override {
        CInfoView::SetExportedCell(shown, exported, bold);
    }
};

// The magnifier pane; the document asks nothing of it beyond holding it.
class CMagPane : public CMagView, public IDocumentPane {
public:
    using CMagView::CMagView;
};

}  // namespace

CFrameDocumentHost::CFrameDocumentHost(CMainFrame& frame) : m_frame(frame) {
    // Passing true treats the merge as part of opening, so the "Auto Doc Symb" setting decides
    // whether the document's symbols are taken.
    DocFileServices().mergeCountingSymbols = [](CTW2Doc1& doc) { MergeDocumentSymbols(&doc, true); };
    // The list is built anew on each call, so a dialog opened after a merge sees the added symbols
    // too. Symbol numbers run from 1 to the count inclusive; without an application the list is
    // empty.
    CCountingSymbolPropertiesDlg::Symbols() = [] {
        std::vector<std::pair<std::string, std::string>> symbols;
        if (CTarnwell2App* app = GetApp())
            for (int i = 1; i <= app->GetCountingSymbolCount(); ++i) {
                CString text, label;
                app->GetCountingSymbol(i, text, label);
                symbols.emplace_back(text.str(), label.str());
            }
        return symbols;
    };
    SetPaneFactory(DocPane::PageTree, [](CTW2Doc1* doc, QWidget* parent) -> std::unique_ptr<IDocumentPane> {
        return std::make_unique<CTreeViewPages>(doc, parent);
    });
    SetPaneFactory(DocPane::History, [](CTW2Doc1* doc, QWidget* parent) -> std::unique_ptr<IDocumentPane> {
        return std::make_unique<CTreeViewHistory>(doc, parent);
    });
    SetPaneFactory(DocPane::LayerList, [](CTW2Doc1* doc, QWidget* parent) -> std::unique_ptr<IDocumentPane> {
        auto pane = std::make_unique<CListViewLayers>(doc, parent);
        // A function is handed over rather than the prefix itself, so the pane gets the value in
        // force when it asks.
        pane->SetPrefixSource([] {
            CTarnwell2App* app = GetApp();
            return app ? app->GetLayerPrefix().str() : std::string();
        });
        return pane;
    });
    // Banners and texts expand their macros with the frame's current document.
    SetTextMacroDocumentFinder([this] { return dynamic_cast<CTW2Doc1*>(m_frame.GetCurrentDocument()); });
    SetBannerMacroExpander(&ExpandBannerMacros);
    // The text dialogs show a text with its macros expanded, as the page shows it.
    ShownTextExpander() = [](CEntity*, const std::string& text) { return ExpandTextMacros(text).text; };
    InstallNoteServices();
    CTW2Doc1::ColorLayersDialog() = [this](CTW2Doc1&, CPageNode* page) {
        CColorLayersDlg dialog(page, &m_frame);
        CUiService::Instance().RunModal(dialog);
    };
    CPrintScaleBar::ApplyPrintScaleToAllPages() = [](CTW2Doc1& doc, double scale, bool selectedOnly) {
        doc.ApplyPrintScaleToAllPages(scale, selectedOnly);
    };
    // The page view paints its magnifier into the pane.
    CMagView::SetPainter([](CView& active, CMagView& pane) {
        auto* view = dynamic_cast<CTW2View1*>(&active);
        if (view && pane.GetPaintDC()) view->PaintMagnifier(*pane.GetPaintDC(), pane.width(), pane.height());
    });
    // The caller's function is changed only when the dialog ends with OK and names a command above
    // 0; otherwise it keeps the value it came in with, and the dialog result alone tells what
    // happened.
    m_frame.GetDocServiceDialogs().specialFunctions = [this](UINT& function) {
        CSpecialFunctionsDlg dialog(&m_frame);
        const int result = CUiService::Instance().RunModal(dialog);
        if (result == IDOK && dialog.m_nResultCommand > 0) function = UINT(dialog.m_nResultCommand);
        return result;
    };
    // The dialog reaches the open document only through the two path callbacks below. Each looks
    // the document up again when called, so a document closed or changed while the dialog is up
    // isn't held by a stale pointer. The selection is written only on OK.
    m_frame.GetDocServiceDialogs().myProjects = [this](CString& selection) {
        CTarnwell2App* app = GetApp();
        CMyProjectsDlg dialog(app ? app->GetProjectLocation() : CString(), &m_frame);
        // The open document follows a rename of its project, once both the folder and the file have it.
        dialog.openDocumentPath = [app] {
            auto* doc = app ? dynamic_cast<CTW2Doc1*>(app->GetDocument()) : nullptr;
            return doc ? doc->m_strPath : CString();
        };
        dialog.setOpenDocumentPath = [app](const CString& path) {
            // The path is kept in two places, the document's own m_strPath and the base document's
            // path name, and both have to change together or later users of either would disagree
            // about the file.
            if (auto* doc = app ? dynamic_cast<CTW2Doc1*>(app->GetDocument()) : nullptr) {
                doc->m_strPath = path;
                doc->SetPathName(path, false);
            }
        };
        const int result = CUiService::Instance().RunModal(dialog);
        if (result == IDOK) selection = dialog.m_strDocPath;
        return result;
    };
    m_frame.GetDocServiceDialogs().saveReminder = [this] {
        CFileSaveReminderDlg dialog(&m_frame);
        return CUiService::Instance().RunModal(dialog);
    };
    // Each cast gives null for a null or foreign pointer, so a missing document, another kind of
    // document and a missing page tree all answer false.
    m_frame.GetDocServiceDialogs().pageTreeHasNonRootSelection = [](CDocument* document) {
        auto* doc = dynamic_cast<CTW2Doc1*>(document);
        auto* tree = doc ? dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView()) : nullptr;
        return tree && tree->HasNonRootSelection();
    };
    SetPaneFactory(DocPane::InfoView, [](CTW2Doc1*, QWidget* parent) -> std::unique_ptr<IDocumentPane> {
        return std::make_unique<CInfoPane>(parent);
    });
    // The pane needs the frame before it is handed out; the painter installed above then draws
    // into it from the active page view, and only while the pane has a paint DC.
    SetPaneFactory(DocPane::MagView, [this](CTW2Doc1*, QWidget* parent) -> std::unique_ptr<IDocumentPane> {
        auto pane = std::make_unique<CMagPane>(parent);
        pane->SetFrame(&m_frame);
        return pane;
    });
}

// The macro finder and the colour layers callback hold this host's pointer, so they have to go
// before it does. ShownTextExpander gets a function that returns the text unchanged instead of
// null, so it can still be called afterwards. The note services are removed here to match their
// installation in the constructor.
CFrameDocumentHost::~CFrameDocumentHost() {
    SetTextMacroDocumentFinder(nullptr);
    SetBannerMacroExpander(nullptr);
    ShownTextExpander() = [](CEntity*, const std::string& text) { return text; };
    RemoveNoteServices();
    CTW2Doc1::ColorLayersDialog() = nullptr;
    CPrintScaleBar::ApplyPrintScaleToAllPages() = nullptr;
}

void CFrameDocumentHost::SetStatusText(const CString& text, int pane, int style) {
    m_frame.SetStatusText(text, pane, static_cast<UINT>(style));
}

void CFrameDocumentHost::SetStatusTextFromResource(UINT id) {
    m_frame.SetStatusTextFromResource(id);
}

bool CFrameDocumentHost::IsBarVisible(DocBar bar) const {
    CControlBar* b = BarOf(m_frame, bar);
    return b && b->IsVisible();
}

// Six of the bars also have a visibility flag in the frame, which is set along with the bar so
// that the two agree. The counting symbol, line, highlight and arrow colour bars have none here
// and are just shown or hidden. A new bar that has such a flag needs its own case.
void CFrameDocumentHost::ShowBar(DocBar bar, bool show) {
    CControlBar* b = BarOf(m_frame, bar);
    if (!b) return;
    m_frame.ShowControlBar(b, show);
    switch (bar) {
        case DocBar::PageBar:
            m_frame.m_bPageBar = show;
            break;
        case DocBar::InfoBar:
            m_frame.m_bInfoBar = show;
            break;
        case DocBar::MagnifierBar:
            m_frame.m_bMagBar = show;
            break;
        case DocBar::PrintBar:
            m_frame.m_bPrintBar = show;
            break;
        case DocBar::AuthenticationBar:
            m_frame.m_bAuthBar = show;
            break;
        case DocBar::ScaleBar:
            m_frame.m_bScaleBar = show;
            break;
        default:
            break;
    }
}

void CFrameDocumentHost::RefreshBar(DocBar bar) {
    // The symbol bar follows the layer's or the settings' symbol and colour.
    if (bar == DocBar::CountingSymbolBar) m_frame.SymbolBarControls().Refresh();
    // The enumeration's number goes to the frame as it is, so reordering the values of DocBar
    // would refresh the wrong markup bar.
    m_frame.RefreshMarkupBar(static_cast<int>(bar));
    if (CControlBar* b = BarOf(m_frame, bar); b && b->GetWidget()) b->GetWidget()->update();
}

void CFrameDocumentHost::EnableExternalCoordinateButtons(int mode) {
    // The mode is kept even when no dialog is open, because GetExternalCoordinateMode answers with
    // it then.
    m_nExternalMode = mode;
    // The pick buttons act while the external coordinates tool is current (mode 0), not while another
    // tool has taken its place.
    if (CExternalCoordinatesDlg* dialog = CExternalCoordinatesDlg::Current())
        dialog->EnableModeButtons(mode == 0);
}

// An open dialog's own pick mode takes precedence; the mode last passed to
// EnableExternalCoordinateButtons is returned only while there is no dialog.
int CFrameDocumentHost::GetExternalCoordinateMode() const {
    CExternalCoordinatesDlg* dialog = CExternalCoordinatesDlg::Current();
    return dialog ? dialog->GetPickMode() : m_nExternalMode;
}

// The page bar holds three document panes at fixed tab positions: page tree 0, layer list 1,
// history 2. The information and magnifier bars use their tab 0. A null window, or one that isn't
// a widget, gives a null w, which clears the tab's window through the same calls.
void CFrameDocumentHost::SetTabWindow(DocPane pane, IDocumentPane* window) {
    QWidget* w = dynamic_cast<QWidget*>(window);
    switch (pane) {
        case DocPane::PageTree:
            m_frame.PageBar().SetTabWindow(0, w);
            break;
        case DocPane::LayerList:
            m_frame.PageBar().SetTabWindow(1, w);
            break;
        case DocPane::History:
            // The page bar's third tab is the document's.
            if (m_frame.PageBar().GetTabCount() < 3 && w) m_frame.PageBar().AddView("History", nullptr);
            // The tab is added above only for a real window, so clearing the history pane never
            // creates an empty tab.
            m_frame.PageBar().SetTabWindow(2, w);
            break;
        case DocPane::InfoView:
            m_frame.InfoBar().SetTabWindow(0, w);
            break;
        case DocPane::MagView:
            m_frame.MagBar().SetTabWindow(0, w);
            break;
    }
}

void CFrameDocumentHost::EnableDocumentBars() {
    m_frame.UpdateBarsOfDocument(m_frame.GetCurrentDocument());
}

// Runs the factory registered for the pane and hands ownership of the result to the caller. A pane
// without a factory gives null. The parent is the dock widget of the bar that SetTabWindow later
// puts the pane in; each pane other than the information and magnifier panes belongs to the page
// bar.
std::unique_ptr<IDocumentPane> CFrameDocumentHost::CreatePane(DocPane pane, CTW2Doc1* document) {
    auto it = m_factories.find(pane);
    if (it == m_factories.end() || !it->second) return nullptr;
    QWidget* parent = pane == DocPane::InfoView  ? m_frame.InfoBar().GetDockWidget()
                      : pane == DocPane::MagView ? m_frame.MagBar().GetDockWidget()
                                                 : m_frame.PageBar().GetDockWidget();
    return it->second(document, parent);
}

int CFrameDocumentHost::TogglePrintOrientation() {
    // The application's own paper orientation; the printer defaults take it over once they exist.
    m_nOrientation = m_nOrientation == 1 ? 2 : 1;
    return m_nOrientation;
}

bool CFrameDocumentHost::IsCtrlDown() const {
    // queryKeyboardModifiers asks the window system for the keys held right now, whereas
    // keyboardModifiers would give the state as of the last event received, which can lag behind
    // during long work.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}
bool CFrameDocumentHost::IsShiftDown() const {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}
bool CFrameDocumentHost::IsAltDown() const {
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}
bool CFrameDocumentHost::IsRightButtonDown() const {
    // Unlike the key queries above, this reflects the mouse events received so far, so a button
    // released during long work still counts as down until its event is handled.
    return QGuiApplication::mouseButtons() & Qt::RightButton;
}

void CFrameDocumentHost::RemoveFirstRecentFile() {
    if (CTarnwell2App* app = GetApp()) app->RemoveFirstRecentFile();
}

void CFrameDocumentHost::AddToRecentFileList(const CString& path) {
    if (CTarnwell2App* app = GetApp()) app->AddRecentFile(path);
}

bool CFrameDocumentHost::TakeSortAfterRebuild() {
    CTarnwell2App* app = GetApp();
    return app && app->TakeSortAfterRebuild();
}

// path and filterIndex go in as suggestions and come back as the user's choice; on cancel both
// keep their old values. Opening requires an existing file, saving asks before it overwrites one,
// and only the save dialog is given the document.
bool CFrameDocumentHost::ChooseDocumentFile(bool open, const CString& title, const CString& filter,
                                            const CString& defaultExtension, CString& path, int& filterIndex,
                                            CTW2Doc1* document) {
    std::unique_ptr<CFileDialog> dialog;
    if (open)
        dialog = std::make_unique<CTwdFileOpenDialog>(true, defaultExtension.c_str(), path.c_str(),
                                                      OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str());
    else
        dialog = std::make_unique<CTW2FileDialog>(document, false, defaultExtension.c_str(), path.c_str(),
                                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    dialog->SetTitle(title);
    // Filters count from 1, so 0 or a negative index selects the first one.
    dialog->SetFilterIndex(filterIndex > 0 ? filterIndex : 1);
    if (dialog->DoModal() != IDOK) return false;
    path = dialog->GetPathName();
    filterIndex = dialog->GetFilterIndex();
    return true;
}

bool CFrameDocumentHost::SendHttpRequest(const CString& url, CString& reply, CString& reason) {
    reply = m_frame.SendHttpRequest(url, 1);
    // The error has to be read right after the request, since the frame keeps only the last one.
    // An empty reason means success; the reply is assigned in either case, so a caller should look
    // at the result before using it.
    reason = m_frame.GetLastHttpError();
    return reason.IsEmpty();
}

CString CFrameDocumentHost::GetCollabServerAddress() const {
    CTarnwell2App* app = GetApp();
    // The base class keeps its own address for the case without an application. The setter below
    // falls back the same way, so both use the same store.
    return app ? app->GetCollabServerAddress() : IDocumentHost::GetCollabServerAddress();
}

void CFrameDocumentHost::SetCollabServerAddress(const CString& address) {
    if (CTarnwell2App* app = GetApp())
        app->SetCollabServerAddress(address);
    else
        IDocumentHost::SetCollabServerAddress(address);
}

CString CFrameDocumentHost::GetCollabDisplayName() const {
    CTarnwell2App* app = GetApp();
    return app ? app->GetCollabNames().GetDisplayName() : IDocumentHost::GetCollabDisplayName();
}

CString CFrameDocumentHost::GetCollabFolderName() const {
    CTarnwell2App* app = GetApp();
    return app ? app->GetCollabNames().GetFolderName() : IDocumentHost::GetCollabFolderName();
}

// Undoes the scrambling that RememberCollabCredentials applies before it hands the password to the
// application. The two must keep using a matching pair of functions, or a remembered password
// would come back altered.
CString CFrameDocumentHost::GetRememberedCollabPassword() const {
    CTarnwell2App* app = GetApp();
    return app ? app->UnscramblePassword(app->GetSessionCollabPassword()) : CString();
}

void CFrameDocumentHost::RememberCollabCredentials(const CString& user, const CString& password) {
    if (CTarnwell2App* app = GetApp()) app->SaveCollabCredentials(user, app->ScramblePassword(password));
}

bool CFrameDocumentHost::OpenWebAddress(const CString& url) {
    // The check has to come first: the desktop's launcher doesn't restrict the scheme itself, and
    // a refused address never reaches it.
    return IsOpenableAddress(url) && m_frame.Launcher().OpenUrl(url);
}

CTW2Doc1* CFrameDocumentHost::OpenNewDocument(const CString& path) {
    CTarnwell2App* app = GetApp();
    if (!app) return IDocumentHost::OpenNewDocument(path);
    // The documents open beforehand are noted because opening a path that is already open may hand
    // back the existing document. Such a document is found in this list and null is returned, so
    // the caller never mistakes it for a new one.
    const std::vector<CTW2Doc1*> before = GetOpenDocuments();
    // One entry more while it opens, so that the document's own entry is not pushed out by the copy's.
    const int count = app->GetRecentFileCount();
    app->ResetRecentFileList(count + 1);
    auto* doc = dynamic_cast<CTW2Doc1*>(app->OpenDocumentFile(path));
    // The copy's entry is dropped while the list still has its extra place, and only then is the
    // old length restored. With a length of 4 the list grows to 5 for the opening; shrinking it
    // first could cut off the oldest real entry instead of the copy's.
    app->DropCopyFromRecentList();
    app->ResetRecentFileList(count);
    if (!doc || std::find(before.begin(), before.end(), doc) != before.end()) return nullptr;
    return doc;
}

std::vector<CTW2Doc1*> CFrameDocumentHost::GetOpenDocuments() {
    std::vector<CTW2Doc1*> documents;
    CTarnwell2App* app = GetApp();
    if (!app) return documents;
    // Documents of other types are passed over, so the result can be shorter than the
    // application's own list.
    for (CDocument* d = app->GetFirstDocument(); d; d = app->GetNextDocument(d))
        if (auto* doc = dynamic_cast<CTW2Doc1*>(d)) documents.push_back(doc);
    return documents;
}

CString CFrameDocumentHost::GetProjectsRoot() const {
    CTarnwell2App* app = GetApp();
    return app ? app->GetProjectLocation() : CString();
}

CString CFrameDocumentHost::CreateNewProjectFolder(bool create) {
    CTarnwell2App* app = GetApp();
    return app ? app->CreateNewProjectFolder(create) : CString();
}

int CFrameDocumentHost::MessageWithCheck(const CString& text, const CString& key, int kind) {
    if (CTarnwell2App* app = GetApp()) return app->MessageWithCheck(text, key, kind);
    return IDocumentHost::MessageWithCheck(text, key, kind);
}

bool CFrameDocumentHost::AreMessagesSuppressed() const {
    CTarnwell2App* app = GetApp();
    return app && app->IsNoMessages();
}

void CFrameDocumentHost::NoteSuppressedMessage(const CString& text, bool failure) {
    if (CTarnwell2App* app = GetApp())
        app->NoteSuppressedMessage(text, failure);
    else
        IDocumentHost::NoteSuppressedMessage(text, failure);
}

void CFrameDocumentHost::StartTiming() {
    if (CTarnwell2App* app = GetApp()) app->StartTiming();
}

void CFrameDocumentHost::SetCurrentView(CView* view) {
    m_frame.SetCurrentView(view);
}

void CFrameDocumentHost::UpdateBarsOfDocument(CTW2Doc1* document) {
    m_frame.UpdateBarsOfDocument(document);
}

void CFrameDocumentHost::UpdateToolbarVisibility() {
    m_frame.UpdateToolbarVisibility();
}

// False covers a missing document and a document without a view as well as a window that couldn't
// be opened.
bool CFrameDocumentHost::OpenNoteWindow(CTW2Doc1* document, CEntity* note) {
    return document && document->GetView() && document->GetView()->OpenNoteWindow(note);
}

void CFrameDocumentHost::RepositionNoteWindows(CTW2Doc1* document, const std::vector<CEntity*>&) {
    if (document && document->GetView()) document->GetView()->RepositionNoteWindows();
}

bool CFrameDocumentHost::IsHotspotJumpDefinitionOpen() const {
    auto* doc = dynamic_cast<CTW2Doc1*>(m_frame.GetCurrentDocument());
    return doc && doc->GetView() && doc->GetView()->IsHotspotJumpDefinitionOpen();
}

// The hundreds select the kind of page and the remainder the page itself: 3 opens ordinary page 3,
// while 108 opens tool page 8.
void CFrameDocumentHost::ShowOptionsSheet(int logicalPage) {
    // 100 and above: the tool pages (108 the units of measure).
    m_frame.ShowOptionsSheet(logicalPage % 100, logicalPage >= 100, 0);
}

bool CFrameDocumentHost::ChoosePrinter(QPrinter& printer) {
    return CPrinterDefaults::Application().ChoosePrinter(printer);
}

void CFrameDocumentHost::ShowPrintScale(const CString& text) {
    m_frame.PrintScaleBarControls().SetScaleText(text);
}

int CFrameDocumentHost::QueryPrinterDefaults(int request) {
    return m_frame.QueryPrinterDefaults(static_cast<short>(request));
}

bool CFrameDocumentHost::GetPrinterPaperSize(double& width, double& height, double minWidth,
                                             double minHeight) {
    // The frame writes into local values, so the caller's width and height change only when both
    // results are positive. The negated test also turns away a NaN, which "w <= 0" would let
    // through.
    double w = 0, h = 0;
    m_frame.GetPrinterPaperSize(w, h, minWidth, minHeight);
    if (!(w > 0) || !(h > 0)) return false;  // no printer: the caller's values stay
    width = w;
    height = h;
    return true;
}

bool CFrameDocumentHost::GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) {
    int hr = 0, vr = 0, dx = 0, dy = 0;
    m_frame.GetPrinterResolution(hr, vr, dx, dy);
    // The resolution in dots per inch decides whether there is a usable printer. All four values
    // are passed on together or not at all.
    if (dx <= 0 || dy <= 0) return false;
    horzRes = hr;
    vertRes = vr;
    dpiX = dx;
    dpiY = dy;
    return true;
}

// Queued because the jump may close the document whose code is asking for it. The page the jump
// starts from is read now, as it may have changed by the time the call runs. True means the jump
// was queued, not that the target could be opened.
bool CFrameDocumentHost::JumpToDocument(CTW2Doc1* from, const CString& path, bool closeCurrent, bool record) {
    const int page = from ? from->m_nJumpPageId : -1;
    QMetaObject::invokeMethod(
        &m_frame,
        [this, from, path, closeCurrent, record, page] {
            // The document the jump left from may have gone in the meantime.
            const std::vector<CTW2Doc1*> open = GetOpenDocuments();
            // Until it is found in the open list, from is only compared and never dereferenced, as
            // its document may already be deleted. If it is gone, the jump still runs, without a
            // source.
            CTW2Doc1* source = std::find(open.begin(), open.end(), from) != open.end() ? from : nullptr;
            // Puts back the page noted when the jump was asked for, so that the frame's
            // JumpToDocument works from that place and not from a later one.
            if (source) source->m_nJumpPageId = page;
            m_frame.JumpToDocument(source, path, closeCurrent, record);
        },
        Qt::QueuedConnection);
    return true;
}

void CFrameDocumentHost::JumpToRecentEntry(int n) {
    // The jump may close the document whose view asked for it: it runs once the view's command is over.
    QMetaObject::invokeMethod(
        &m_frame, [this, n] { m_frame.JumpToRecentEntry(n); }, Qt::QueuedConnection);
}

// Runs the palette modally and returns true even when it is closed without a choice: the result
// says that the palette was shown, not what was picked. A view that isn't a page view gets the
// frame as parent and no placer.
bool CFrameDocumentHost::ShowContextPalette(CView* view, int currentTool,
                                            const std::vector<CPaletteEntry>& entries) {
    auto* pageView = dynamic_cast<CTW2View1*>(view);
    CZipMenuDlg palette(pageView ? static_cast<QWidget*>(pageView) : &m_frame);
    palette.SetCurrentTool(currentTool);
    palette.SetView(view);
    if (pageView)
        palette.SetPlacer([pageView](QSize size) {
            // The placer is called with the palette's size, which makes it possible to centre it
            // on the cursor; the view works out the rectangle, and its top-left corner is
            // returned.
            const CPoint at = pageView->CenterRectOnCursor(0, 0, size.width(), size.height());
            return QPoint(at.x, at.y);
        });
    for (const CPaletteEntry& e : entries) palette.AddItem(e.text, e.command, e.style, e.check);
    palette.DoModal();
    return true;
}

// Returns the newest jump first. If the stack hands over A, B, C with C the latest, jumps becomes
// C, B, A. Earlier contents of jumps are discarded, and the return value is the number actually
// copied, which can be below n.
int CFrameDocumentHost::CopyRecentJumps(std::vector<CString>& jumps, int n) {
    CStringArray kept;
    m_frame.GetJumpHistory().CopyRecent(kept, n);
    jumps.clear();
    // The stack's copy runs oldest to newest.
    for (int i = kept.GetSize() - 1; i >= 0; --i) jumps.push_back(kept[i]);
    return static_cast<int>(jumps.size());
}

void CFrameDocumentHost::ClearDocumentPanes(CTW2Doc1* document) {
    m_frame.ClearDocumentPanes(document);
}

void CFrameDocumentHost::SetDocumentBarsApplied(int state) {
    m_frame.SetDocumentBarsApplied(state);
}

bool CFrameDocumentHost::GetCountingSymbol(int n, CString& text, CString& label) {
    CTarnwell2App* app = GetApp();
    if (!app) return false;
    app->GetCountingSymbol(n, text, label);
    return true;
}

void CFrameDocumentHost::CloseHtmlWindow() {
    m_frame.CloseHtmlWindow();
}

void CFrameDocumentHost::LockFrameUpdates(bool lock) {
    // Enabling updates asks for the frame's paint; painting it here could paint a page still being set up.
    m_frame.setUpdatesEnabled(!lock);
}

void CFrameDocumentHost::SetScrollBarsShown(bool shown) {
    m_frame.m_bScrollBars = shown;
}

bool CFrameDocumentHost::AreScrollBarsShown() const {
    return m_frame.m_bScrollBars;
}

void CFrameDocumentHost::DockToolbarsInRows() {
    m_frame.DockToolbarsInRows(false);
}

void CFrameDocumentHost::SaveBarState(const CString& profileName) {
    m_frame.SaveBarState(profileName);
}

// Answers true at most once for each time the flag is set: reading it clears it, so the first-run
// layout isn't applied again by a second document.
bool CFrameDocumentHost::TakeFirstRunToolbars() {
    const bool set = m_frame.m_bFirstRunToolbars;
    m_frame.m_bFirstRunToolbars = false;
    return set;
}

void CFrameDocumentHost::ShowOrderMenu() {
    m_frame.ShowOrderMenu();
}

void CFrameDocumentHost::ShowOrderMenuForDocument() {
    m_frame.ShowDownloadOrderMenu();
}

int CFrameDocumentHost::GetPendingOrderCount() const {
    return m_frame.m_nPendingOrderCount;
}

void CFrameDocumentHost::SetPendingOrderCount(int count) {
    m_frame.m_nPendingOrderCount = count;
}

// Takes the pending jump out of the frame. Page and text are read before both are reset, so a
// second call gives -1 and an empty text, and a jump is carried out by one document only.
int CFrameDocumentHost::TakePendingPage(CString& text) {
    const int page = m_frame.m_nPendingJumpPage;
    text = m_frame.m_strPendingJump;
    m_frame.m_nPendingJumpPage = -1;
    m_frame.m_strPendingJump.Empty();
    return page;
}

void CFrameDocumentHost::PostFrameCommand(UINT id) {
    m_frame.PostCommand(id);
}

// Copies the command line's switches into a separate value, so later changes to the switches don't
// reach a set of actions already taken. Without an application the actions keep their defaults.
CDocumentActions CFrameDocumentHost::GetDocumentActions() const {
    CDocumentActions a;
    const CTarnwell2App* app = GetApp();
    if (!app) return a;
    const CCommandLineSwitches& s = app->GetSwitches();
    a.preview = s.m_bMakePreviews;
    a.previewPages = s.m_nPreviewPages;
    a.previewSizeStep = s.m_nPreviewSizeStep;
    a.previewWeight = s.m_nPreviewWeight;
    a.exportPageList = s.m_bExportPageList;
    a.saveAsZemFR = s.m_bSaveAsCurrentFormat;
    a.print = s.m_bPrint;
    return a;
}

void CFrameDocumentHost::ClearDocumentActions() {
    CTarnwell2App* app = GetApp();
    if (!app) return;
    CCommandLineSwitches& s = app->GetSwitches();
    // Clears the four switches that GetDocumentActions reports as actions, so the next document
    // doesn't repeat them. The preview's page count, size step and weight stay, as they only
    // describe how a preview is made.
    s.m_bMakePreviews = s.m_bExportPageList = s.m_bSaveAsCurrentFormat = s.m_bPrint = false;
}

void CFrameDocumentHost::ArmSaveReminder() {
    m_frame.ArmSaveReminder();
}

int CFrameDocumentHost::ShowSaveReminder(const CString& text) {
    CFileSaveReminderDlg dialog(&m_frame);
    // The text is set before the dialog runs; the callback installed in the constructor opens the
    // same dialog with its default message.
    dialog.m_strMessage = text;
    return CUiService::Instance().RunModal(dialog);
}

int CFrameDocumentHost::ShowOrderPagesInfo(bool& dontShowAgain) {
    COrderPagesInfoDlg dialog(&m_frame);
    const int result = CUiService::Instance().RunModal(dialog);
    // Read after every outcome, so a ticked box counts even when the dialog was cancelled.
    dontShowAgain = dialog.m_bDontShowAgain != 0;
    return result;
}

void CFrameDocumentHost::ShowInformation(const CString& text) {
    CInformationDlg dialog(text, &m_frame);
    CUiService::Instance().RunModal(dialog);
}

// The progress bar is kept in no member: it is found again by its object name, so creation, update
// and removal must use the same name. A negative percentage removes it, and doing so when there is
// none is harmless. It is made on the first call with 0 or more, and its place is taken from pane
// 1 at that moment only.
void CFrameDocumentHost::SetStatusProgress(int percent) {
    CStatusBarActive& status = m_frame.GetStatusBarActive();
    QStatusBar* bar = status.GetStatusBar();
    if (!bar) return;
    auto* progress = bar->findChild<QProgressBar*>("authenticationProgress");
    if (percent < 0) {
        delete progress;
        return;
    }
    if (!progress) {
        // Over pane 1, as long as the authentication runs.
        progress = new QProgressBar(bar);
        progress->setObjectName("authenticationProgress");
        progress->setRange(0, 100);
        progress->setTextVisible(false);
        QLabel* pane = status.GetPaneLabel(1);
        // Without a label for pane 1, a strip 160 pixels wide at the left edge of the status bar
        // is used.
        progress->setGeometry(pane ? pane->geometry() : QRect(0, 0, 160, bar->height()));
        progress->show();
    }
    progress->setValue(percent);
    // repaint draws at once, whereas update would wait for the event loop, which doesn't run while
    // the caller is still working.
    progress->repaint();
}

bool CFrameDocumentHost::FindCountingSymbolLabel(const CString& text, CString& label) {
    CTarnwell2App* app = GetApp();
    // A result above 0 counts as found, the same test MergeDocumentSymbols uses; without an
    // application nothing is found and label is left as it was.
    return app && app->FindCountingSymbol(text, label) > 0;
}

void CFrameDocumentHost::ShowScale(double scale) {
    m_frame.ScaleBarControls().ShowScale(scale);
}

bool CFrameDocumentHost::ApplyLinearUnit(int index) {
    return m_frame.ScaleBarControls().ApplyLinearUnit(index);
}
