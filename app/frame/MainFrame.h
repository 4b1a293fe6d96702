#pragma once

#include <QFont>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/frame/CountingSymbolBar.h"
#include "app/frame/PrintScaleBar.h"
#include "app/frame/ScaleBar.h"
#include "app/frame/StatusBarActive.h"
#include "app/frame/TabbedDockBar.h"
#include "platform/ui/FrameWnd.h"

class CDocTemplate;
class CMdiBackgroundWnd;
class CDocument;
class CView;

// The command ids of one customisable toolbar, separators as 0, for its stored button visibility.
struct CToolbarButtonList {
    CToolBar* toolbar = nullptr;
    std::vector<UINT> ids;
};

// The program's main window: every toolbar, minibar, tabbed docking bar and the status bar, which of them
// show for no document, an ordinary document or a special one, and how that is stored between runs.
class CFramePrintHost;

class CMainFrame : public CMDIFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the window's bars (the frame's OnCreate); false leaves the program unable to start.
    bool Create();
    bool IsCreated() const { return m_bCreated; }

    // --- services everyone calls ---
    CDocument* GetCurrentDocument() const;
    CView* GetCurrentView() const { return m_pCurrentView; }
    void SetCurrentView(CView* view) { m_pCurrentView = view; }
    void SetStatusText(const CString& text, int pane = 0, UINT style = 256);
    void SetStatusTextFromResource(UINT id);
    CStatusBarActive& GetStatusBarActive() { return m_wndStatusBar; }

    // What the frame asks about a document; the document class answers once it exists. Until then every
    // document is an ordinary one that is not a window copy, and its view shows in normal mode.
    struct DocumentQueries {
        std::function<bool(CDocument*)> isOrdering;
        std::function<bool(CDocument*)> isDownloadProject;
        std::function<bool(CDocument*)> isWindowCopy;
        std::function<int(CDocument*)> firstViewDisplayMode;  // 1 normal, 2 preview
    };
    void SetDocumentQueries(DocumentQueries q) { m_queries = std::move(q); }

    // --- bar sets and arrangement ---
    void UpdateBarsOfDocument(CDocument* document);
    void ClearDocumentPanes(CDocument* document);
    int SetDocumentBarsApplied(int marker);
    void DockToolbarsInRows(bool keepVisibility);
    void ArrangeToolbarsForView(bool force);
    void ApplySavedToolbarVisibility();
    void UpdateToolbarVisibility() { ApplySavedToolbarVisibility(); }
    void CountSavedBars(const CString& profileName);
    void OnClose();  // false from the close event when the window stays
    // The window's normal place and size and whether it is maximised, into "tw.ini" ("Window Position").
    void SaveWindowPosition();
    // The options sheet on a page named by its logical index; the sheet comes with its own issue.
    void ShowOptionsSheet(int logicalPage, bool toolSheet, int value);

    // --- the program's own print settings ---
    short QueryPrinterDefaults(short request);
    void GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight);
    int FindSmallestFittingPaper(double width, double height);
    void GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY);

    // --- the picture behind the document windows ---
    void SetBackgroundImage(const CString& path);
    CMdiBackgroundWnd* GetBackgroundWnd() const { return m_pBackground.get(); }

    // --- toolbar button lists ---
    void ClearToolbarButtonLists() { m_buttonLists.clear(); }
    int RecordToolbarButtons(CToolBar& toolbar);
    void SaveToolbarButtonStates();
    void RestoreToolbarButtonStates();
    void ShowAllToolbarButtons();
    CString GetCommandText(UINT id) const;
    const std::vector<std::unique_ptr<CToolbarButtonList>>& ButtonLists() const { return m_buttonLists; }

    // --- the bars, for the documents and the tool code ---
    CToolBar& FileBar() { return m_wndFile; }
    CToolBar& ViewBar() { return m_wndView; }
    CToolBar& NavigationBar() { return m_wndNavigation; }
    CToolBar& MeasureBar() { return m_wndMeasure; }
    CToolBar& SelectBar() { return m_wndSelect; }
    CToolBar& HotspotBar() { return m_wndHotspot; }
    CToolBar& TakeOffBar() { return m_wndTakeOff; }
    CToolBar& MarkUpBar() { return m_wndMarkUp; }
    CToolBar& AuthenticationBar() { return m_wndAuth; }
    CToolBar& ShoppingCartBar() { return m_wndCart; }
    CToolBar& DownloadBar() { return m_wndDownload; }
    CToolBar& ToolsBar() { return m_wndTools; }
    CToolBar& StartBar() { return m_wndStart; }
    CToolBar& PrintBar() { return m_wndPrintBar; }
    CToolBar& ScaleBar() { return m_wndScaleBar; }
    // What the scale toolbar's controls do.
    CScaleBar& ScaleBarControls() { return m_scaleBar; }
    CPrintScaleBar& PrintScaleBarControls() { return m_printScaleBar; }
    CCountingSymbolBar& SymbolBarControls() { return m_symbolBar; }
    CToolBar& SymbolsBar() { return m_wndSymbolsBar; }
    CToolBar& AnnotationBar() { return m_wndAnnotationBar; }
    CToolBar& HighlightBar() { return m_wndHighlightBar; }
    CToolBar& ArrowBar() { return m_wndArrowBar; }
    CTabbedDockBar& PageBar() { return m_wndPageBar; }
    CTabbedDockBar& InfoBar() { return m_wndInfoBar; }
    CTabbedDockBar& MagBar() { return m_wndMagBar; }
    const QFont& ToolbarFont() const { return m_font; }

    // Remembered visibility flags (the document and the view set some of them).
    bool m_bPageBar = true, m_bInfoBar = true, m_bMagBar = false, m_bScaleBar = true, m_bPrintBar = false;
    bool m_bAuthBar = false, m_bStatusBar = true, m_bToolBars = true;
    bool m_bBackgroundNoDocument = false, m_bBackgroundDocuments = false;
    // The page view keeps the scroll-bar flag ("Sbar Visibility"/"ScrollBars"); the views hide their scroll
    // bars while it is off.
    bool m_bScrollBars = true;
    // Set on the program's first run: the first document window docks the toolbars in rows, then clears it.
    bool m_bFirstRunToolbars = false;
    // Ordering requests that wait for a document: its first display posts them on.
    int m_nPendingOrderCount = 0;

    // Sizes of the four sizing dock areas, as read for the page bar.
    struct DockSizes {
        int top = 150, bottom = 150, left = 215, right = 215;
    };
    DockSizes GetDockAreaSizes() const { return m_dockSizes; }

    enum class BarOwner { Unset, NoDocument, Template };
    BarOwner GetBarOwner() const { return m_owner; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    CFramePrintHost* GetPrintHost() const { return m_pPrintHost.get(); }

private:
    std::unique_ptr<CFramePrintHost> m_pPrintHost;  // printing reaches the frame through it
    bool CreateControlBars();
    bool CreateNamedBars();
    bool CreateMinibarControls();
    // The line, highlight and arrow bars: their controls answered, and their values shown again.
    void ConnectMarkupBars();

public:
    void RefreshMarkupBar(int bar);

private:
    bool CreateTabbedBar(CTabbedDockBar& bar, const char* title, UINT id, CSize size, DWORD side,
                         const char* section, std::vector<const char*> tabs);
    void SwitchBarsForTemplate(BarOwner owner, CDocTemplate* tmpl);
    void ShowNoDocumentBars();
    void HideNoDocumentBars();
    void ShowDocumentBars();
    void HideDocumentBars();
    std::vector<CToolBar*> DocumentToolbars();
    void Show(CControlBar& bar, bool show) { ShowControlBar(&bar, show); }
    bool IsOrdering(CDocument* d) const { return d && m_queries.isOrdering && m_queries.isOrdering(d); }
    bool IsDownload(CDocument* d) const {
        return d && m_queries.isDownloadProject && m_queries.isDownloadProject(d);
    }
    bool IsWindowCopy(CDocument* d) const { return d && m_queries.isWindowCopy && m_queries.isWindowCopy(d); }
    void WriteFloatingRect(const char* section, const CControlBar& bar);

    CStatusBarActive m_wndStatusBar;
    CToolBar m_wndFile, m_wndView, m_wndNavigation, m_wndMeasure, m_wndSelect, m_wndHotspot, m_wndTakeOff,
        m_wndMarkUp, m_wndAuth, m_wndCart, m_wndDownload, m_wndTools, m_wndStart;
    // The minibars' own classes come with the measuring and markup tools; the frame makes their controls.
    CToolBar m_wndPrintBar, m_wndScaleBar, m_wndSymbolsBar, m_wndAnnotationBar, m_wndArrowBar,
        m_wndHighlightBar;
    CScaleBar m_scaleBar;
    CPrintScaleBar m_printScaleBar;
    CCountingSymbolBar m_symbolBar;
    std::vector<std::unique_ptr<CToolbarButtonList>> m_buttonLists;
    QFont m_font;
    CTabbedDockBar m_wndPageBar, m_wndInfoBar, m_wndMagBar;

    CView* m_pCurrentView = nullptr;
    // What each open document last showed in the status bar's panes, shown again when it becomes active.
    std::map<const CDocument*, std::array<CString, 5>> m_documentStatus;
    const CDocument* m_pStatusDocument = nullptr;
    void ShowStatusOfDocument(const CDocument* document);
    BarOwner m_owner = BarOwner::Unset;
    CDocTemplate* m_pOwnerTemplate = nullptr;
    int m_nDocBarsMarker = 5;
    bool m_bCreated = false;
    bool m_bShownOnce = false;
    short m_nSavedOrientation = -1;  // the printer's orientation when the frame was made; -1 none
    DocumentQueries m_queries;
    DockSizes m_dockSizes;
    std::unique_ptr<CMdiBackgroundWnd> m_pBackground;

    // Document services: the collaboration server's requests, collaboration and ordering menus, the save
    // reminder, help and contact, jumps between documents.
public:
    // One GET to the collaboration server; the trimmed reply (at most 5000 bytes), or "" when it failed
    // (GetLastHttpError says why). The flag has no effect.
    CString SendHttpRequest(const CString& url, int flag);
    const CString& GetLastHttpError() const { return m_strLastHttpError; }
    static int FindMenuItemByText(QMenu* menu, const CString& text);
    void InsertHubProjectsMenuItem();
    void UpdateCollabMenuItems();
    void OnManageProjects();
    void OnMyProjects();
    void OnSpecialFunctions();
    void OnConvertPredecessorDocuments();
    void OnResetToolbarVisibility();
    // False (and nothing written) when the project id is not a plain id or the file cannot be written.
    bool OpenCollabProjectLink(const CString& projectId, const CString& versionSelector,
                               const CString& fieldA, const CString& fieldB, const CString& kindTag,
                               CDocument* documentToClose);
    CString GetCollabLinkPath(const CString& projectId) const;
    void ShowOrderMenu();
    void ShowDownloadOrderMenu();
    BOOL ArmSaveReminder();
    void OnTimer(UINT id);
    // Fires the reminder when it is due (the frame polls this; tests call it after moving the clock).
    void CheckSaveReminder();
    class CSaveReminder& GetSaveReminder();
    void OnHelpUsing();
    void OnContactUs();
    void OnTutorial();
    CString FindTutorial(const CString& programName);
    QWidget* GetHelpWindow() const;
    CString m_strHelpIndex = ":/zembrix/help/index.html";  // the help pages' first page
    // Null restores the desktop's own launcher.
    void SetDesktopLauncher(class IDesktopLauncher* launcher) { m_pLauncher = launcher; }
    class IDesktopLauncher& Launcher() const;
    // The dialogs of the collaboration client and the document operations, which come with their own
    // issues; until one is set, its command says that it is not available yet.
    struct DocServiceDialogs {
        std::function<int(CString& selection)>
            collabProjects{};                                   // 934: IDOK with a path, 3 with a project id
        std::function<int(CString& selection)> myProjects{};    // 961: IDOK with a path
        std::function<int(UINT& function)> specialFunctions{};  // 943: IDOK with the chosen function's id
        std::function<int()> saveReminder{};                    // 853: 1 save now, 3 save as now
        // Hotspot links of the document to ".zemFR" documents, then saved there as ".zemFR" (2011); true
        // when the save succeeded.
        std::function<bool(CDocument*, const CString& newPath)> convertToCurrent{};
        // Whether the document's page tree has a selected item other than its root.
        std::function<bool(CDocument*)> pageTreeHasNonRootSelection{};
    };
    void SetDocServiceDialogs(DocServiceDialogs dialogs) { m_docDialogs = std::move(dialogs); }
    DocServiceDialogs& GetDocServiceDialogs() { return m_docDialogs; }
    void JumpToDocument(CDocument* source, const CString& path, BOOL closeSource, BOOL record);
    BOOL OpenJumpTarget(BOOL record, BOOL close);
    void JumpToRecentEntry(int n);
    CDocument* FindOpenDocument(const CString& path) const;
    class CStringStack& GetJumpHistory();
    CString m_strPendingJump;
    int m_nPendingJumpPage = -1;

private:
    struct DocServices;
    struct DocServicesDeleter {
        void operator()(DocServices* services) const;
    };
    DocServices& Services() { return *m_pDocServices; }
    // Made as the frame is constructed: registers the commands and arms the save reminder.
    DocServices* CreateDocServices();
    void OnMenuBarChanged();
    void RecordJumpSource(CDocument* document);
    void ShowOrderingLayout(bool download);
    class IDesktopLauncher* m_pLauncher = nullptr;
    CString m_strLastHttpError;
    DocServiceDialogs m_docDialogs;
    std::unique_ptr<DocServices, DocServicesDeleter> m_pDocServices{CreateDocServices()};

    // Document windows: the second instance's hand-over, Close All, arranging the windows, the Edit
    // commands passed to the page view
public:
    // A path handed over by a second instance: closes the open documents of that name (asking to save a
    // changed one) and opens it. False when nothing was opened (the user kept a changed document open).
    bool OnCopyData(const CString& path);
    void OnCloseAll();
    // 57649 to 57652: the bar layout is kept around the arrangement.
    void OnWindowArrange(UINT id);
    // The Window menu's document entries, 0xFF00 + position in the document list.
    void OnWindowMenuDocument(UINT id);
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditPasteOriginal();
    static BOOL DeleteDirectoryTree(const CString& folder);
    void ShowPageCheckBoxesInAllDocuments(int mode);
    // Lists the open documents at the end of the Window menu as it opens.
    void FillWindowMenu(QMenu* menu);
    // The one HTML window over a document's page view (a file or an address); null when none is open.
    class CHtmlDlg* ShowHtmlWindow(QWidget* anchor, const CString& url);
    // Stores its placement and closes it; nothing when none is open.
    void CloseHtmlWindow();
    class CHtmlDlg* m_pHtmlDlg = nullptr;

private:
    bool RegisterDocumentWindowCommands();
    bool m_bDocumentWindowCommands{RegisterDocumentWindowCommands()};
};
