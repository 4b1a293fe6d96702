#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/library/Vector3.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"
#include "platform/ui/Types.h"

class CEntity;
class CEntityBlock;
class CLayer;
class CPageItem;
class CPointListBlock;
class CPageNode;
class QImage;
class CTW2Doc1;
class CView;
class QPrinter;

// The bars of the main frame that a document shows, hides or refreshes.
enum class DocBar : int {
    PageBar,            // "Document Explorer", the tabbed docking bar
    InfoBar,            // "Information Window"
    MagnifierBar,       // "Magnifier"
    PrintBar,           // the print toolbar of "Print Functions"
    CountingSymbolBar,  // follows tool 25
    LineBar,            // follows the drawing tools
    HighlightBar,       // follows tools 39 and 40
    ArrowColorBar,      // follows the arrow tools
    AuthenticationBar,  // "Authentication"
    ScaleBar,           // the scale toolbar
};

enum class DocPane : int { PageTree, LayerList, History, InfoView, MagView };

// A window of the document in one of the frame's bars. The document owns it; the bar only shows it.
class IDocumentPane {
public:
    virtual ~IDocumentPane() = default;
};

// What the document asks of its page tree pane.
class IPageTreePane : public IDocumentPane {
public:
    using TreeItem = void*;
    virtual void SetEditable(bool editable) = 0;
    virtual bool SetRedraw(bool on) = 0;  // returns the previous state
    virtual void DeleteAllItems() = 0;
    virtual TreeItem InsertPageItem(CPageNode* page, TreeItem parent) = 0;
    virtual void SortPages(int mode) = 0;
    virtual void ApplyAutoScroll() = 0;
    virtual int GetPageNumberMode() const = 0;  // 2: numbered by folder
    virtual void SelectPageItem(CPageNode* page, int flag) = 0;
    virtual void GoToNextPage() = 0;
    virtual void GoToPreviousPage() = 0;
    virtual void MakeCurrentAndVisible(CPageNode* page) = 0;
    virtual void DeselectAll() = 0;
    virtual void AddToSelection(CPageNode* page) = 0;
    virtual void ClearBold(CPageNode* page) = 0;
    virtual void SetItemCheck(TreeItem item, bool checked) = 0;
    virtual void Repaint() = 0;
    // --- What the page view asks of the tree; a tree without them does nothing.
    // The bookmark check boxes: 1 shows them, 0 hides them, any other value turns them over.
    virtual void ShowCheckBoxes(int /*mode*/) {}
    virtual void SelectAll() {}
    // Writes the list of the selected pages beside the document ("document.pgl"); false when it could not.
    virtual bool ExportPageList() { return false; }
    virtual void EnsurePageVisible(CPageNode* /*page*/) {}
    // Finds the page's item and shows it as the current one.
    virtual void SetCurrentItem(CPageNode* /*page*/) {}
    // The authentication view of the icons (the view command that turns it over comes with the
    // document's authentication).
    virtual bool GetShowAuthentication() const { return false; }
    virtual void SetShowAuthentication(bool /*on*/) {}
    // A command of the pane's context menu reached through a key of the document window (Ctrl+Alt+C).
    virtual void RunPaneCommand(UINT /*id*/) {}
    // The external-document PDFs among the selected pages made into the program's own PDF pages.
    virtual void ExpandSelectedPdfPages() {}
};

class IHistoryPane : public IDocumentPane {
public:
    virtual void Clear() = 0;
    virtual void AddEntry(CPageNode* page) = 0;
    // A visit under the text it is listed with; a pane that lists pages by their own titles ignores it.
    virtual void AddTitledEntry(CPageNode* page, const CString& /*text*/) { AddEntry(page); }
    virtual bool TakeLastEntry(CPageNode*& entry) = 0;
    virtual int GetEntryTitles(std::vector<CString>& titles, int n) = 0;
    virtual void GoToEntry(int n) = 0;
    virtual void Forward() = 0;
    virtual void Back() = 0;
};

class ILayerListPane : public IDocumentPane {
public:
    virtual void SetView(CView* view) = 0;  // null detaches
    virtual void DeleteAllItems() = 0;
    virtual void InsertLayerItem(CPageItem* item) = 0;  // a layer or the foreground image
    // Selects the item's row, so that its attributes are the ones shown.
    virtual void SelectLayerItem(CPageItem*) {}
};

class IInfoPane : public IDocumentPane {
public:
    virtual void ClearGrid() = 0;
    virtual void SetCell(const CString& text, bool scrollIntoView, bool bold, bool italic,
                         bool underline) = 0;
    virtual void NextRow(int n) = 0;
    // A spreadsheet formula: shown as written, exported as a formula rather than as text.
    virtual void SetFormulaCell(const CString& text) { SetCell(text, false, false, false, false); }
    // A cell that a spreadsheet reads otherwise than the grid shows it: a length in feet and inches goes
    // out as the number of decimal feet, and its shown text in a column of its own beside it.
    virtual void SetExportedCell(const CString& shown, const CString& exported, bool bold) {
        (void)exported;
        SetCell(shown, false, bold, false, false);
    }
};

// What the document asks of its page view. The page view implements it and registers itself with
// CTW2Doc1::SetView when it takes the focus.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    virtual CView* GetWindow() = 0;
    virtual int GetDisplayMode() const = 0;  // 1 normal, 2 preview
    virtual bool SetDisplayMode(int mode) = 0;
    virtual void Repaint() = 0;
    virtual void UpdateInfoWindow() = 0;
    virtual void ShowPage(CPageNode* page) = 0;
    // Draws one entity in a drawing mode (-2 selected, -4 erase); 0 the ordinary look.
    virtual void DrawEntity(CEntity* entity, int mode = 0) = 0;
    virtual void RedrawEntities() = 0;
    virtual void InvalidateRect(const CRect& rect) = 0;
    // Hit tests of the page view, in window coordinates.
    virtual bool HitTestEntity(CEntity* entity, CPoint point, CEntityBlock** hitBlock) = 0;
    virtual bool HitTestEntityInRect(CEntity* entity, const CRect& rect) = 0;
    virtual bool HitTestHotspotEntity(CEntity* entity, CPoint point) = 0;
    virtual int HitTestEntityForEdit(CEntity* entity, CPoint point, int* part) = 0;
    // The same test for many entities at one point, the view's mapping worked out once (a hover tests
    // every entity of the page on every mouse move).
    virtual std::function<int(CEntity*, int*)> EditHitTester(CPoint point) {
        return
            [this, point](CEntity* entity, int* part) { return HitTestEntityForEdit(entity, point, part); };
    }
    virtual CRect GetEntityWindowBounds(CEntity* entity) = 0;
    virtual CPoint WindowToImage(CPoint point) = 0;
    virtual int GetInProgressEntityType() const = 0;  // 0 when none
    // Point-list geometry of the page view: an arc as a polyline at the view's scale, and joining a
    // point list to another at their nearest ends.
    virtual void ArcToPolyline(const CEntity& arc, CPointListBlock& points) = 0;
    virtual void JoinPointLists(CPointListBlock& target, const CPointListBlock& part) = 0;
    // Hands a line to an open calibration dialog; false when none is open.
    virtual bool CalibrateFromLine(CEntity* line) = 0;
    virtual void ClearLiveReadout() = 0;
    virtual void CloseNoteWindow(CEntity* note) = 0;
    virtual void ClearMeasurementStarted() = 0;
    virtual void FinishPendingEntity() = 0;
    // Turns what the current tool has drawn so far into its object, so that a save or a close keeps it;
    // a view without tools has nothing in progress.
    virtual void CompleteDrawingInProgress() {}
    // Builds the cloud border of an entity again with the cloud size of the settings; a view without the
    // drawing changes nothing.
    virtual void RefreshEntityBorder(CEntity* /*entity*/) {}
    // In-place editing (tool 29).
    virtual bool IsEditingInPlace() const = 0;
    virtual CEntity* GetEditedEntity() const = 0;
    // Ends the in-place edit (OnEditEscape); the view then goes on with nextTool, -1 for none.
    virtual void EndInPlaceEdit(int nextTool) = 0;
    virtual void EditEntityAt(CEntity* entity, int x, int y) = 0;
    virtual void DrawHandle(const CVector3& point) = 0;
    virtual CEntity* GetRememberedEntity() const = 0;
    virtual void ForgetRememberedEntity() = 0;
    virtual bool IsPageLargerThanWindow() const = 0;
    virtual bool GetPrintAreaFlag() const = 0;
    virtual bool HasSealChosen() const = 0;
    virtual void SetUpSeal() = 0;
    // The tool cursor: applied at once when the pointer lies inside the view.
    virtual void ApplyCursor(UINT cursorId) = 0;
    virtual void RestoreCursor() = 0;
    // Page coordinates of the current page to window coordinates (rotation and origin applied). The
    // conversion belongs to the page view; a view without it answers false and nothing is measured.
    virtual bool PageRectToWindow(const CVector3& /*point*/, CPoint& /*window*/) { return false; }
    // --- Showing a page: what the page display asks of the view; a view without them does nothing.
    // Forgets the vertex count and text of the entity in progress.
    virtual void ResetEntityInProgress() {}
    // The page shown is about to change: the note windows, grips and marks of the page left go with it.
    virtual void LeavePage() {}
    // Stores the page coordinates of the visible client area.
    virtual void UpdateVisibleArea() {}
    // Refreshes the magnifier around its point.
    virtual void UpdateMagnifier() {}
    // Copies the layers' attributes into their entities by the rules the drawing follows while it
    // synchronises, without painting. A view without the drawing changes nothing.
    virtual void SynchronizeLayers(const std::vector<CLayer*>& /*layers*/) {}

    // Print area: the drag tracker of a print area being edited (tool 29) takes the paper outline's
    // four corners after a refit. A view without a tracker ignores them.
    virtual void SetTrackerCorners(const CVector3* /*corners*/, int /*count*/) {}

    // The hotspot jump and zoom window: whether one is open, and the page tree's "Define hotspot jump to
    // this page." (false when no window is open).
    virtual bool IsHotspotJumpDefinitionOpen() const { return false; }
    virtual bool DefineHotspotJumpToPage(CPageNode* /*page*/) { return false; }
    // The note windows: opening one for a note (false when the view has none to give), and moving the open
    // ones beside their notes.
    virtual bool OpenNoteWindow(CEntity* /*note*/) { return false; }
    virtual void RepositionNoteWindows() {}
    // Lays a text-bearing entity out as the view draws it (its frame); a view without text does nothing.
    virtual void LayOutText(CEntity* /*entity*/) {}

    // The open calibration dialog takes the page's new scale and recomputes its values from its line; a view
    // without one does nothing.
    virtual void RefreshCalibration() {}

    // Burning: draws the current page's markup (all of its shown layers, or its selection) in image pixels
    // into a picture whose pixel (0, 0) is image pixel (left, top). False for a view that cannot.
    virtual bool DrawMarkupIntoImage(bool /*allOnPage*/, QImage& /*picture*/, int /*left*/, int /*top*/) {
        return false;
    }

    // Burning a whole page: the markup drawn as DrawMarkupIntoImage would draw it into every band of
    // `height` rows of the pictures' size, from the top, each band given to `take` with its first row. The
    // bands are drawn several at a time, one in each of `pictures` (so up to that many `take` calls run
    // at once, each for rows of its own). False for a view that cannot.
    virtual bool DrawMarkupIntoBands(bool /*allOnPage*/, std::vector<QImage>& /*pictures*/, int /*height*/,
                                     const std::function<void(const QImage& band, int top)>& /*take*/) {
        return false;
    }
};

// The command-line actions that the first view of an opened document carries out (the program ends
// afterwards).
struct CDocumentActions {
    bool preview = false;  // /preview with its three values
    int previewPages = 3, previewSizeStep = 4, previewWeight = 1;
    bool exportPageList = false;
    bool saveAsZemFR = false;
    bool print = false;
    bool Any() const { return preview || exportPageList || saveAsZemFR || print; }
};

// One command button of the page view's context palette: its text (the separator text for a line), the
// command it sends, its style word (0x8000000 unavailable, 2 a check box, 11 a separator) and its check.
struct CPaletteEntry {
    CString text;
    UINT command = 0;
    DWORD style = 0;
    int check = 0;
    bool operator==(const CPaletteEntry& o) const {
        return text == o.text && command == o.command && style == o.style && check == o.check;
    }
};

// What the document asks of the application and its main frame. The application installs one host;
// without a host the document still works and simply shows nothing.
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // Status bar: pane 0 is the message line (style 256), panes 1 to 3 the read-outs.
    virtual void SetStatusText(const CString& text, int pane, int style) = 0;
    virtual void SetStatusTextFromResource(UINT id) = 0;
    virtual bool IsBarVisible(DocBar bar) const = 0;
    virtual void ShowBar(DocBar bar, bool show) = 0;  // the frame's own flag follows
    virtual void RefreshBar(DocBar bar) = 0;
    virtual void SetTabWindow(DocPane pane, IDocumentPane* window) = 0;
    virtual void EnableDocumentBars() = 0;
    virtual std::unique_ptr<IDocumentPane> CreatePane(DocPane pane, CTW2Doc1* document) = 0;
    // External-coordinates bar: mode 0 enables all four mode buttons, else the one of that mode.
    virtual void EnableExternalCoordinateButtons(int mode) = 0;
    virtual int GetExternalCoordinateMode() const = 0;
    // Turns the application's paper orientation over; returns the new one (1 portrait, 2 landscape).
    virtual int TogglePrintOrientation() = 0;
    // Keyboard and mouse state.
    virtual bool IsCtrlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsAltDown() const = 0;
    virtual bool IsRightButtonDown() const = 0;
    virtual void RemoveFirstRecentFile() = 0;
    virtual void AddToRecentFileList(const CString& path) = 0;
    // The application's sort-after-rebuild flag (set by Open Directory): read once, then cleared.
    virtual bool TakeSortAfterRebuild() = 0;
    // The default printer's printable area in device pixels and its dots per inch. Printing is not
    // here yet: a host without a printer answers false and the outputs stay as they were.
    virtual bool GetPrinterResolution(int& /*horzRes*/, int& /*vertRes*/, int& /*dpiX*/, int& /*dpiY*/) {
        return false;
    }

    // --- Opening, saving and closing documents. Each default stands in until the application serves it.
    // The document file dialog. `filterIndex` comes in as the entry to select and goes out as the chosen
    // one (1-based); false for Cancel. The default asks the UI service (0: the caller tells the entry
    // from the chosen name).
    virtual bool ChooseDocumentFile(bool open, const CString& title, const CString& filter,
                                    const CString& defaultExtension, CString& path, int& filterIndex,
                                    CTW2Doc1* document);
    // A message with a do-not-show-again box: 1 OK, 2 suppressed or cancelled, 6 Yes, 7 No; kind 0 is OK
    // only, any other kind Yes and No. The default shows a plain box.
    virtual int MessageWithCheck(const CString& text, const CString& key, int kind);
    // The command line's /nomessages.
    virtual bool AreMessagesSuppressed() const { return false; }
    // A message that /nomessages kept from the user goes to the log instead; a failure makes the unattended
    // run end with a non-zero exit status. The default only logs.
    virtual void NoteSuppressedMessage(const CString& text, bool failure);
    // A message as one line of the log: its line breaks become " | ".
    static CString AsOneLine(const CString& text);
    // The application's stopwatch, started when a document begins to open.
    virtual void StartTiming() {}
    // The start-up setting "Check Page IDs".
    virtual bool IsPageIdCheckOn() const { return false; }
    // The command line's /xSaveAs: true when Save As is restricted, with the message to show ("" means
    // Save As is disabled).
    virtual bool GetSaveAsRestriction(CString& /*message*/) const { return false; }
    // The command line's /savepath: the pending save folder, cleared by taking it.
    virtual CString TakePendingSaveDirectory() { return CString(); }
    virtual void ArmSaveReminder() {}
    // The "File Save Reminder" dialog with this text: 1 save now, 3 save as now, 2 later.
    virtual int ShowSaveReminder(const CString& /*text*/) { return 2; }
    // A progress bar over pane 1 of the status bar; a negative value removes it.
    virtual void SetStatusProgress(int /*percent*/) {}
    // The "Information" dialog (857) with a read-only text.
    virtual void ShowInformation(const CString& text);
    // The projects root (ending with a separator) and the next free project folder ("" when none).
    virtual CString GetProjectsRoot() const { return CString(); }
    virtual CString CreateNewProjectFolder(bool /*create*/) { return CString(); }
    // Fetches an HTTP or HTTPS document into the local cache. Remote documents come with the
    // collaboration transfers: until then no address can be fetched.
    virtual bool FetchRemoteDocument(const CString& /*url*/, CString& /*localPath*/, CString& reason) {
        reason = "Remote documents are not available yet.";
        return false;
    }
    // The main frame's side of a document coming and going.
    virtual void SetCurrentView(CView* /*view*/) {}
    virtual void UpdateBarsOfDocument(CTW2Doc1* /*document*/) {}
    virtual void UpdateToolbarVisibility() {}
    virtual void ShowDocumentTab(int /*tab*/) {}
    virtual void HideDownloadToolbars() {}
    virtual void ClearDocumentPanes(CTW2Doc1* /*document*/) {}
    // Empties the tabs and panes of the document bars and disables them (the closing view had the focus).
    virtual void EmptyDocumentBars() {}
    virtual void SetDocumentBarsApplied(int /*state*/) {}
    // Writes the positions and visibility of the document bars (the main frame knows its bars); only
    // while the frame is fully created.
    virtual void WriteDocumentBarLayout() {}
    virtual bool IsFrameCreated() const { return false; }
    // Opens an address in the desktop's browser and asks the application to exit (plan ordering).
    virtual void OpenOrderingPage(const CString& /*url*/) {}
    // Hands a web address to the desktop's browser; false when no browser took it.
    virtual bool OpenWebAddress(const CString& /*url*/) { return false; }
    // Sends one collaboration request (the main frame's HTTP request sender). The sender belongs to
    // the main frame: until it serves documents no request can be sent.
    virtual bool SendHttpRequest(const CString& /*url*/, CString& /*reply*/, CString& reason) {
        reason = "Requests to the collaboration server are not available yet.";
        return false;
    }
    // --- Collaboration, as opening a request file asks it of the application. The defaults read the
    // settings and keep nothing, so a document without the application can still be opened.
    virtual CString GetCollabServerAddress() const;
    // A server the user agreed to be sent on to.
    virtual void SetCollabServerAddress(const CString& address);
    virtual CString GetCollabDisplayName() const { return "Zembrix Hub"; }
    virtual CString GetCollabFolderName() const { return "ZembrixHub"; }
    // The password remembered for this session, in plain text; "" when none.
    virtual CString GetRememberedCollabPassword() const { return CString(); }
    // Remembers the account of a successful login; the password is never written where it can be read back.
    virtual void RememberCollabCredentials(const CString& /*user*/, const CString& /*password*/) {}
    // The application's open documents, in the order of its document list.
    virtual std::vector<CTW2Doc1*> GetOpenDocuments() { return {}; }
    // Opens a document file as a new document of the application, keeping the recent-file list as it was;
    // null when no new document resulted (the open failed, or the file was open already and was only
    // activated).
    virtual CTW2Doc1* OpenNewDocument(const CString& path);
    // The main frame's count of collaboration openings.
    virtual void CountCollabOpening() {}

    // Hotspot actions, print area and attribute transfer. Each answers "not available" (false, 0)
    // until the frame serves it; the document then says so or goes on without it.
    // The frame's jump to another document (the document has set m_strJumpDocument and m_nJumpPageId).
    virtual bool JumpToDocument(CTW2Doc1* /*from*/, const CString& /*path*/, bool /*closeCurrent*/,
                                bool /*record*/) {
        return false;
    }
    // The frame's jump back to its (n+1)-th most recent jump entry (the page view's recent jumps).
    virtual void JumpToRecentEntry(int /*n*/) {}
    // Sets the printer's paper orientation (1 portrait, 2 landscape) and returns the one in effect.
    virtual int QueryPrinterDefaults(int request) { return request; }
    // The printer's paper in inches, at least the minimum given; false without a printer.
    virtual bool GetPrinterPaperSize(double& /*width*/, double& /*height*/, double /*minWidth*/,
                                     double /*minHeight*/) {
        return false;
    }
    // The print scale box of the frame's scale bar.
    virtual void ShowPrintScale(const CString& /*text*/) {}
    // Opens the options sheet on one of its pages, named by its logical page number.
    virtual void ShowOptionsSheet(int /*logicalPage*/) {}
    // The page-editing lock of the "/MPM" switch, and the pages cut or copied from a page tree.
    virtual bool IsPageEditingLocked() const { return false; }
    virtual int GetPageClipboardCount() const;  // the application's page clipboard
    // Whether the first view holds an open hotspot jump definition window (the page tree then offers only
    // "Define hotspot jump to this page."); the hotspot action definition answers it once it is built.
    virtual bool IsHotspotJumpDefinitionOpen() const { return false; }
    // The print dialog on the program's printer settings; false when cancelled or without a printer.
    virtual bool ChoosePrinter(QPrinter& /*printer*/) { return false; }
    // Opens the modeless note window of a note for the document's view; false when there is none.
    virtual bool OpenNoteWindow(CTW2Doc1* /*document*/, CEntity* /*note*/) { return false; }
    // Moves the document's open note windows beside their notes after the view's visible area changed.
    virtual void RepositionNoteWindows(CTW2Doc1* /*document*/, const std::vector<CEntity*>& /*notes*/) {}
    // Shows a file in the frame's internal HTML window; false when the frame has none.
    virtual bool ShowInternalHtmlWindow(CTW2Doc1* /*document*/, const CString& /*path*/) { return false; }
    // The frame's HTML window, when one is open, stores its placement and closes (a document opened).
    virtual void CloseHtmlWindow() {}
    // The 1-based number of the counting symbol a symbol text names, 0 when it names none.
    virtual int FindCountingSymbol(const CString& /*text*/) { return 0; }
    // The text and description of counting symbol n (1-based) of the application's list; false when the
    // application has no list to give.
    virtual bool GetCountingSymbol(int /*n*/, CString& /*text*/, CString& /*label*/) { return false; }
    // The description of the counting symbol a symbol text (without its quantity) names; false for none.
    virtual bool FindCountingSymbolLabel(const CString& /*text*/, CString& /*label*/) { return false; }

    // --- The page view's first display of a document. Each default leaves the frame as it is.
    // Holds back or lets through the main frame's painting; letting through repaints it at once.
    virtual void LockFrameUpdates(bool /*lock*/) {}
    // The frame's scroll-bar flag: the views hide their scroll bars while it is off.
    virtual void SetScrollBarsShown(bool /*shown*/) {}
    virtual bool AreScrollBarsShown() const { return true; }
    // Shows the frame's toolbars and docks them in rows along the top.
    virtual void DockToolbarsInRows() {}
    virtual void SaveBarState(const CString& /*profileName*/) {}
    // The frame's first-run toolbar flag, cleared by taking it.
    virtual bool TakeFirstRunToolbars() { return false; }
    // The page-ordering menu and its toolbar; the second is the collaboration project's download layout.
    virtual void ShowOrderMenu() {}
    virtual void ShowOrderMenuForDocument() {}
    // The frame's count of ordering requests waiting for a document.
    virtual int GetPendingOrderCount() const { return 0; }
    virtual void SetPendingOrderCount(int /*count*/) {}
    // The page (1-based, in document order) and the text a jump left for the document being opened; both
    // are reset (-1 and empty) by taking them.
    virtual int TakePendingPage(CString& text) {
        text.Empty();
        return -1;
    }
    // Posts a command to the main frame; it runs once the current handler has returned.
    virtual void PostFrameCommand(UINT /*id*/) {}
    // The command-line actions for the document being opened, and clearing them once carried out.
    virtual CDocumentActions GetDocumentActions() const { return {}; }
    virtual void ClearDocumentActions() {}
    // The Order Pages Information dialog: IDOK with its "Don't show this message again." state. A host
    // without a window shows nothing (0).
    virtual int ShowOrderPagesInfo(bool& /*dontShowAgain*/) { return 0; }

    // --- The page view's context menus.
    // Shows the palette of the fixed tool buttons and these entries at the cursor, modally; a chosen entry's
    // command goes through the frame's routing. False when there is no palette to show.
    virtual bool ShowContextPalette(CView* /*view*/, int /*currentTool*/,
                                    const std::vector<CPaletteEntry>& /*entries*/) {
        return false;
    }
    // The frame's recent document jumps, newest first, at most n; entry i is the one JumpToRecentEntry(i)
    // goes back to.
    virtual int CopyRecentJumps(std::vector<CString>& jumps, int /*n*/) {
        jumps.clear();
        return 0;
    }
    // The scale toolbar: shows the current page's scale, and converts the current page to the linear unit at
    // an index of the unit table (false when the frame has no scale toolbar or the unit has no usable
    // factor).
    virtual void ShowScale(double /*scale*/) {}
    virtual bool ApplyLinearUnit(int /*index*/) { return false; }
};

void SetDocumentHost(IDocumentHost* host);
IDocumentHost* GetDocumentHost();

// Hotspot actions, print area and attribute transfer: the pages selected in the page tree. The page tree
// pane offers it beside IPageTreePane; the document asks for it with dynamic_cast.
class IPageTreeSelection {
public:
    virtual ~IPageTreeSelection() = default;
    virtual void GetSelectedPages(std::vector<CPageNode*>& pages) const = 0;
};
