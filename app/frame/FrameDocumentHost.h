#pragma once

#include <functional>
#include <map>

#include "app/frame/FramePackagingHost.h"
#include "model/document/DocumentHost.h"

class CMainFrame;
class QWidget;

// The main frame as the documents see it: status texts, their bars and the tabs their panes go into.
class CFrameDocumentHost : public IDocumentHost {
public:
    // Registers the makers of the information and magnifier panes.
    explicit CFrameDocumentHost(CMainFrame& frame);
    ~CFrameDocumentHost() override;

    // The page tree, layer list and history panes come with their own issues; each registers its maker here.
    // A pane whose maker is missing is not created.
    using PaneFactory = std::function<std::unique_ptr<IDocumentPane>(CTW2Doc1* document, QWidget* parent)>;
    void SetPaneFactory(DocPane pane, PaneFactory factory) { m_factories[pane] = std::move(factory); }

    void SetStatusText(const CString& text, int pane, int style) override;
    void SetStatusTextFromResource(UINT id) override;
    bool IsBarVisible(DocBar bar) const override;
    void ShowBar(DocBar bar, bool show) override;
    void RefreshBar(DocBar bar) override;
    void SetTabWindow(DocPane pane, IDocumentPane* window) override;
    void EnableDocumentBars() override;
    std::unique_ptr<IDocumentPane> CreatePane(DocPane pane, CTW2Doc1* document) override;
    void EnableExternalCoordinateButtons(int mode) override;
    int GetExternalCoordinateMode() const override;
    int TogglePrintOrientation() override;
    bool IsCtrlDown() const override;
    bool IsShiftDown() const override;
    bool IsAltDown() const override;
    bool IsRightButtonDown() const override;
    void RemoveFirstRecentFile() override;
    void AddToRecentFileList(const CString& path) override;
    bool TakeSortAfterRebuild() override;
    // The document file dialogs: the open dialog that also takes a web address, and the Save As dialog
    // that re-extends the typed name when another file type is picked.
    bool ChooseDocumentFile(bool open, const CString& title, const CString& filter,
                            const CString& defaultExtension, CString& path, int& filterIndex,
                            CTW2Doc1* document) override;
    int MessageWithCheck(const CString& text, const CString& key, int kind) override;
    // The application's /nomessages, the log of what it kept back, and its stopwatch.
    bool AreMessagesSuppressed() const override;
    void NoteSuppressedMessage(const CString& text, bool failure) override;
    void StartTiming() override;
    void SetCurrentView(CView* view) override;
    void UpdateBarsOfDocument(CTW2Doc1* document) override;
    void UpdateToolbarVisibility() override;
    void ShowPrintScale(const CString& text) override;
    // The printer of the program's print settings (the print area and the print margins dialog).
    int QueryPrinterDefaults(int request) override;
    bool GetPrinterPaperSize(double& width, double& height, double minWidth, double minHeight) override;
    bool GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) override;
    bool FindCountingSymbolLabel(const CString& text, CString& label) override;
    void ShowOptionsSheet(int logicalPage) override;
    bool IsHotspotJumpDefinitionOpen() const override;
    bool OpenNoteWindow(CTW2Doc1* document, CEntity* note) override;
    void RepositionNoteWindows(CTW2Doc1* document, const std::vector<CEntity*>& notes) override;
    bool ChoosePrinter(QPrinter& printer) override;
    // A hotspot's jump to another document, carried out by the frame once the hotspot's action has
    // returned (the jump may close the document the action runs in).
    bool JumpToDocument(CTW2Doc1* from, const CString& path, bool closeCurrent, bool record) override;
    void JumpToRecentEntry(int n) override;
    // The page view's context menus in the application's palette, and the recent jumps they list.
    bool ShowContextPalette(CView* view, int currentTool, const std::vector<CPaletteEntry>& entries) override;
    int CopyRecentJumps(std::vector<CString>& jumps, int n) override;
    // The last document going takes the frame back to its bars for no document.
    void ClearDocumentPanes(CTW2Doc1* document) override;
    void SetDocumentBarsApplied(int state) override;
    void CloseHtmlWindow() override;
    bool GetCountingSymbol(int n, CString& text, CString& label) override;
    // Secured images and authentication: the save reminder with a text, the information dialog and the
    // status bar's progress.
    void ArmSaveReminder() override;
    int ShowSaveReminder(const CString& text) override;
    int ShowOrderPagesInfo(bool& dontShowAgain) override;
    void ShowInformation(const CString& text) override;
    void SetStatusProgress(int percent) override;

    // The page view's first display of a document.
    void LockFrameUpdates(bool lock) override;
    void SetScrollBarsShown(bool shown) override;
    bool AreScrollBarsShown() const override;
    void DockToolbarsInRows() override;
    void SaveBarState(const CString& profileName) override;
    bool TakeFirstRunToolbars() override;
    void ShowOrderMenu() override;
    void ShowOrderMenuForDocument() override;
    int GetPendingOrderCount() const override;
    void SetPendingOrderCount(int count) override;
    int TakePendingPage(CString& text) override;
    void PostFrameCommand(UINT id) override;
    // From the application's command-line switches.
    CDocumentActions GetDocumentActions() const override;
    void ClearDocumentActions() override;

    // Collaboration: the frame's request sender, the application's settings services and documents.
    bool SendHttpRequest(const CString& url, CString& reply, CString& reason) override;
    CString GetCollabServerAddress() const override;
    void SetCollabServerAddress(const CString& address) override;
    CString GetCollabDisplayName() const override;
    CString GetCollabFolderName() const override;
    CString GetRememberedCollabPassword() const override;
    void RememberCollabCredentials(const CString& user, const CString& password) override;
    std::vector<CTW2Doc1*> GetOpenDocuments() override;
    CTW2Doc1* OpenNewDocument(const CString& path) override;
    bool OpenWebAddress(const CString& url) override;
    void CountCollabOpening() override { ++m_nCollabOpenings; }
    CString GetProjectsRoot() const override;
    CString CreateNewProjectFolder(bool create) override;
    int GetCollabOpeningCount() const { return m_nCollabOpenings; }

    // The frame's scale toolbar.
    void ShowScale(double scale) override;
    bool ApplyLinearUnit(int index) override;

private:
    CMainFrame& m_frame;
    int m_nCollabOpenings = 0;
    std::map<DocPane, PaneFactory> m_factories;
    int m_nExternalMode = 0;
    int m_nOrientation = 1;
    CFramePackagingHost m_packaging;  // zipping and publishing reach the frame through it
};
