#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/input/ImageInputHost.h"
#include "imaging/render/DisplaySettings.h"
#include "model/document/DocumentHost.h"
#include "model/document/DynamicHotspots.h"
#include "model/document/IndirectFiles.h"
#include "model/document/PendingEntities.h"
#include "model/document/UndoManager.h"
#include "model/library/Vector3.h"
#include "platform/base/Collections.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"
#include "platform/ui/Document.h"
#include "platform/ui/Types.h"

class CActionBlock;
class CDocEngine;
class CDigitalSignature;
class CDocumentModel;
class CEntity;
class CLayer;
class CPageImageViewData;
class CPageNode;
class CPageViewData;

// Command ids the document handles itself.
enum : UINT {
    ID_CANCEL_INTERNET_TRANSFER = 32833,
    ID_VIEW_DOCUMENT_EXPLORER = 33902,
    ID_VIEW_INFORMATION_WINDOW = 33974,
    ID_VIEW_PRINT_FUNCTIONS = 34052,
    ID_EDIT_REDO_DOC = 34140,
    ID_EDIT_UNDO_DOC = 34141,
    ID_EDIT_UNDO_CONTEXT = 57643,
    ID_EDIT_REDO_CONTEXT = 57644,
    ID_RELOAD_PDF_PAGES = 34222,
    ID_OPEN_PDF_IN_VIEWER = 34223,
    ID_RELOAD_PDF_PAGE = 34226,
    ID_COPY_DOCUMENT_OFFLINE = 34054,
    ID_COPY_PAGES = 34227,
    ID_EXPAND_PDF_PAGES = 34213,
};

// What the structure-keeping copy of Save As did: files copied, files it could not copy, and target
// files of the same name holding something else (kept; the page keeps naming its own file).
struct CCopyPagesReport {
    int copied = 0;
    std::vector<CString> failed;
    std::vector<CString> conflicts;
};

// The tool cursor of a new document.
inline constexpr UINT kDefaultToolCursor = 140;

// The document of the main program: the document library's model, the legacy display engine, the undo
// and redo lists, the current page and the current tool, and the document's panes.
class CFtpSession;

class CTW2Doc1 : public CDocument, public IImageInputHost {
public:
    CTW2Doc1();
    ~CTW2Doc1() override;
    // The document template's factory.
    static std::unique_ptr<CDocument> CreateObject();

    // --- the document and its parts
    CDocumentModel* GetDocumentModel() const { return m_pModel.get(); }
    CDocEngine* GetEngine() const { return m_pEngine.get(); }
    void ClearEngineState();
    void SetDocumentTitle(const CString& text);
    CString GetDocumentTitle() const;
    static CString FormatWithThousandsSeparators(const CString& text);

    // --- panes
    void CreatePanes();
    bool HasPanes() const {
        for (const auto& pane : m_panes)
            if (pane) return true;
        return false;
    }
    IPageTreePane* GetPageTreeView() const { return m_pPageTree; }
    ILayerListPane* GetLayerListView() const { return m_pLayerList; }
    IInfoPane* GetInfoView() const { return m_pInfoView; }
    IHistoryPane* GetHistoryView() const { return m_pHistory; }
    void RebuildPageTree();
    void ClearPageTree();
    void ClearHistory();
    void AddHistoryEntry(CPageNode* page);
    // A visit listed under its text ("Page %d" for a page without a title).
    void AddHistoryEntry(CPageNode* page, const CString& text);
    bool TakeLastHistoryEntry(CPageNode*& entry);
    void ActivatePanes();
    void DestroyPanes();

    // --- the view
    void SetView(IDocumentView* view) { m_pView = view; }
    IDocumentView* GetView() const { return m_pView; }
    CView* GetFirstView() const { return CDocument::GetFirstView(); }

    // --- current page and accessors
    CPageNode* GetCurrentPage() const { return m_pCurrentPage; }
    CPageNode* GetPreviousPage() const { return m_pPreviousPage; }
    void SetCurrentPage(CPageNode* page);
    CPageViewData* GetCurrentPageViewData() const;
    BOOL IsPageShownInActiveView(CPageNode* page) const;
    BOOL IsCurrentPageShown() const;
    void FillLayerList(CPageNode* page);
    void UpdatePageInTree(CPageNode* page, int flag);
    void GoToNextPage();
    void GoToPreviousPage();
    int GetHistoryTitles(std::vector<CString>& titles, int n);
    void GoToHistoryEntry(int n);
    void HistoryForward();
    void HistoryBack();
    void ClearInfoGrid();
    void AddInfoCell(const CString& text, bool scrollIntoView, bool bold, bool italic, bool underline);
    void NextInfoRow(int n);
    void ShowSelectionCount();
    CEntity* NewEntity(int type, CLayer* layer);
    void BeginUndoGroup();
    void EndUndoGroup();
    BOOL RemovePendingEntity(CEntity* entity);
    bool IsUndoGroupOpen() const { return m_bUndoGroupOpen; }
    void MoveEntities(const CTypedPtrArray<CPtrArray, CEntity*>& entities, double dx, double dy, double dz);
    void MarkModified(bool flag) { SetModifiedFlag(flag); }
    void PrepareSavePages();
    COLORREF GetPageForegroundColor() const;
    COLORREF GetPageBackgroundColor() const;
    CPageNode* FindPageByImageFileSubstring(const CString& text) const;
    BOOL MustPrintBanner(CPageNode* page) const;
    BOOL IsPrintingProhibited(CPageNode* page) const;
    BOOL IsSecuredImageAltered(CPageNode* page) const;
    // The pages whose image file exists, is not covered by a signature and carries no image hash.
    int CollectUnauthenticatedImageFiles(CTypedPtrArray<CPtrArray, CPageNode*>& list);
    // Whether a signature covers the file. Signature coverage comes with the signatures, which are not
    // here yet: until then no file counts as covered, so every file is reported as unauthenticated.
    virtual BOOL IsAuthenticatedFile(const CString& name);
    // The local file of a page image, overlay or attachment named in the document; in preview mode a
    // page image's preview unless noPreview asks for the file itself. Fetching the files of a document
    // opened from a server comes with the internet transfers: until then a remote file is not found
    // and the download failure count says so.
    virtual CString ResolveImageFile(const CString& file, const CString& progressText, bool noPreview);
    // Width, height (pixels) and resolution (dots per inch) from the header of the page's image file;
    // FALSE (outputs 0) when the file cannot be read as an image.
    BOOL GetPageImageSize(CPageNode* page, int& width, int& height, int& resolution);
    // The current page image's corners in page coordinates, measured once until the engine clears the
    // measured flag.
    void UpdateImageExtents();
    // The printer extents of the current page in window coordinates and the margins of its clip frame
    // in printer pixels; FALSE when the page has no printer extents or they cannot be measured.
    BOOL GetPrinterExtentsRect(CRect& windowRect, CRect& margins, int flag);
    // Whether the page carries an image hash ("IH") that is not all zero; image authentication runs
    // first, once.
    BOOL PageHasHash(CPageNode* page);
    // Checks the page image files against the digests the first signature sealed, once per document;
    // it can only lower the document's validity (Authentication.cpp).
    virtual void AuthenticateImages();
    // Shows a page through the view (and repaints it when there is no page).
    void ShowPageInView(CPageNode* page);
    // Hotspot actions, attachments and information records come with their own operations; until then
    // these say that the feature is not available yet and do nothing.
    virtual BOOL ExecuteHotspotAction(CEntity* entity);
    virtual BOOL OpenAttachment(CEntity* entity);
    // Shows a data record (by its number) of "par_info.txt" in the Information window; nothing when the
    // number is not there.
    virtual void ShowInfoRecord(int key);
    // Clears the current and previous page when they have left the document.
    void CheckCurrentPages();
    bool IsPageInDocument(const CPageNode* page) const;

    // --- tools
    int ShowToolbarsForTool(int tool);
    // The Ctrl key's own switches (to the navigation tool and back), which keep the Ctrl-restore tool; any
    // other tool made current while Ctrl is held clears it, so that releasing Ctrl keeps the chosen tool.
    int ShowToolbarsForCtrl(int tool);
    int SetCurrentTool(int tool);
    int SwitchToolForHover(int hitKind, CEntity* entity, IDocumentView* view, int x, int y);
    int GetCurrentTool() const { return m_nCurrentTool; }
    BOOL IsCurrentTool(int tool) const { return tool == m_nCurrentTool; }
    int GetSuspendedTool() const { return m_nSuspendedTool; }
    int GetHoverSavedTool() const { return m_nHoverSavedTool; }
    int GetViewSavedTool() const { return m_nViewSavedTool; }
    void SetViewSavedTool(int tool) { m_nViewSavedTool = tool; }
    BOOL IsToolEnabled(int tool) const;
    void ApplyToolCursor(int tool);
    UINT GetToolCursor() const { return m_hToolCursor; }
    int ShowStatusMessage(const char* format, ...) ZEM_PRINTF(2, 3);
    void SetBusyCursor(bool busy) override;
    bool IsBusy() const { return m_bBusy; }
    CPendingEntities& GetInProgressEntities() { return m_inProgressEntities; }

    // --- units of measure and markup defaults
    static void GetLinearUnit(int number, CString& name, double& factor);
    static int LoadUnitsOfMeasure(const CString& name, CString& foundName, double& factor, double unused = 0);
    static int GetAreaUnit(const CString& name, CString& foundName, double& factor, double unused = 0);
    static int LoadMarkupSettings(CLayer* layer);
    // The two texts of a signature object file read with the key: the signatory and the other
    // information. FALSE, with the outputs untouched, when the library refuses the file.
    static BOOL ReadSignatureFile(const CString& path, const CString& key, CString& first, CString& second);

    // --- undo
    CUndoManager& GetUndoList() { return m_undo; }
    CUndoManager& GetRedoList() { return m_redo; }
    // After a change that removes pages, layers or entities without recording it: both lists drop
    // what no longer exists. A reload clears them.
    void PurgeUndoHistory();
    void ClearUndoHistory();
    // Page numbering belongs with the hotspot actions and page numbers, which are not here yet: until
    // then the labels stay as they were.
    virtual void NumberPages(bool hierarchical);

    // --- what the display engine asks of its document
    using IImageInputHost::ShowStatusMessage;
    void ShowStatusMessage(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption) override;
    bool IsDocumentLoaded() const override { return m_bLoaded; }
    // The TIFF bytes of a secured page image; its constraint word waits for the image's page data.
    bool ReadSecuredImage(const std::string& path, std::vector<uint8_t>& tiff) override;
    void SetLoaded(bool loaded) { m_bLoaded = loaded; }

    // Members, in declared order. The panes are owned through m_panes.
    IPageTreePane* m_pPageTree = nullptr;
    IHistoryPane* m_pHistory = nullptr;
    ILayerListPane* m_pLayerList = nullptr;
    IInfoPane* m_pInfoView = nullptr;
    IDocumentPane* m_pMagView = nullptr;
    std::unique_ptr<CDocumentModel> m_pModel;
    std::unique_ptr<CDocEngine> m_pEngine;
    int m_nRecentFilePending = 0;
    BOOL m_bClosing = FALSE;
    std::vector<CDynamicHotspotRecord> m_dynamicHotspots;
    dynamic_hotspots::CRecordIndex m_infoRecords;
    bool m_bInfoRecordsLoaded = false;
    IDocumentView* m_pView = nullptr;
    CStringArray m_pagePasswords;
    // Engine working state.
    int m_nImageExtent[3] = {0, 0, 0};
    BOOL m_bCurrentImage = FALSE;
    BOOL m_bExtentsMeasured = FALSE;
    void* m_pClearedImage = nullptr;
    double m_imageMinX = 0, m_imageMinY = 0, m_imageMaxX = 0, m_imageMaxY = 0;
    int m_nPendingSecurityFlags = 0;  // left by the secured-image reader for the next attached image
    int m_nPendingSecurityWord = 0;
    BOOL m_bRemote = FALSE;
    BOOL m_bUndoGroupOpen = FALSE;
    std::vector<std::pair<CEntity*, CLayer*>> m_pendingEntities;
    BYTE m_bCancelTransfer = 0;
    CString m_strSavedPath;
    CString m_strPath;
    CString m_strRemoteUrl;
    int m_nOpenPage = -1;
    CPageNode* m_pCurrentPage = nullptr;
    CPageNode* m_pPreviousPage = nullptr;
    int m_nNoteSearch = 0;
    COLORREF m_crDefaultForeground = 0;
    COLORREF m_crDefaultBackground = 0xFFFFFF;
    CString m_strJumpDocument;
    int m_nJumpPageId = -1;
    int m_printArea[5] = {0, 0, 0, 0, 0};
    int m_nCurrentTool = 0;
    int m_nSuspendedTool = -1;
    int m_nHoverSavedTool = -1;
    int m_nViewSavedTool = -1;
    bool m_bCtrlSwitch = false;  // ShowToolbarsForCtrl is switching
    BYTE m_bDynamicDraw = 0;
    UINT m_hToolCursor = kDefaultToolCursor;
    void* m_hAccel = nullptr;
    std::unique_ptr<CActionBlock> m_pLastHotspotAction;
    CUndoManager m_undo;
    CUndoManager m_redo;
    int m_nImageConversion = -1;
    BOOL m_bDupPageRefs = FALSE;
    BYTE m_collabKey[7] = {};
    CString m_strDownloadBase;
    CString m_strSaveAsName;
    CString m_strCollabUser;
    CString m_strCollabPassword;
    int m_nAuthentication = 0;
    int m_nDownloadFailures = 0;  // files that the last ResolveImageFile could not fetch
    CStringArray m_searchStrings;
    CString m_strAssemblyRoot;
    CString m_strBookmarks;
    CString m_strOrderPagePrefix, m_strOrderJob, m_strOrderPassword, m_strOrderUser, m_strOrderAddress;
    int m_nExternalInsert = 0;
    BOOL m_bCollab = FALSE;
    BOOL m_bOrdering = FALSE;
    // The order is for the whole document and names no pages.
    BOOL m_bOrderWholeDocument = FALSE;
    CString m_strFileTime;
    CString m_strCopyBase;
    CPendingEntities m_inProgressEntities;
    BOOL m_bShowAllLayers = FALSE;  // the layer list's show-all-layers switch

private:
    void RegisterCommands();
    void RegisterSecurityCommands();  // Authentication.cpp
    void ToggleBar(DocBar bar);
    void DeleteInProgressEntities(bool refreshInfo);
    void FollowToolbars(int tool, bool applyHoverRule, bool arrowFromRequest);
    void ResumeFromHover(IDocumentView* view);
    void EnsureImagesAuthenticated();

    std::unique_ptr<IDocumentPane> m_panes[5];  // by DocPane
    bool m_bLoaded = false;
    bool m_bBusy = false;
    bool m_bAuthenticationRun = false;

    // Secured images, signatures and authentication (SecureImages.cpp, Authentication.cpp)
public:
    void SecureSelectedPages();
    CDigitalSignature* AddDigitalSignature(const CString& id, const CString& signatoryName,
                                           const CString& otherInformation, const CString& notes,
                                           const std::uint8_t* image, std::uint32_t imageLength, int lock,
                                           const CString& password);
    static CString GetSignatureFieldText(const CDigitalSignature* signature, int field);
    // Runs the signature object dialog and adds the sealing signature; false when the user aborted.
    bool SignDocument();
    void OnShowAuthentication();
    void OnAuthenticationReport();
    void OnShowDigitalSignature();
    void OnFindNextInvalid();
    void OnFindNextUnknown();
    void OnFindPrevInvalid();
    void OnFindPrevUnknown();
    void OnValiditySymbolsHelp();
    void OnViewAuthenticationBar();
    void OnAddAuxiliarySignature();
    bool GetShowAuthentication() const;
    // Every page's image file rotation brought up to its rotation.
    void SyncPageAppData();
    // Converted colour page images turned on disk by their change of rotation since the last sync.
    void SaveImageRotations();
    // Converted page image files that turns in the view changed brought back to the rotation the saved
    // document records, for a close without saving.
    void RevertImageRotations();
    bool AreImagesAuthenticated() const { return m_bImagesAuthenticated; }
    bool m_bImagesAuthenticated = false;

private:
    // Steps through the pages (forward or back) to the next that passes; says `notFound` when none does.
    void FindValidityPage(bool forward, bool invalid, const char* notFound);

    // Page passwords and placeholder pages
public:
    // --- page passwords: remembered per document path, only as salted hashes and only once they matched
    static CString GetPagePasswordSection(const CString& path);
    int GetStoredPagePasswordCount() const;
    // The stored form of remembered password n (a hash record, never the password); "Out of Bounds"
    // outside 1 to the count, "Undefined" when the entry is missing.
    CString GetStoredPagePassword(int n) const;
    bool IsStoredPagePassword(const CString& text);
    // Remembers a password that opens at least one page of the document; 0 when it is remembered
    // already or opens no page (then nothing is stored).
    int StorePagePassword(const CString& text);
    bool ApplyPagePasswords();
    bool HasOwnedSignatures() const;
    bool IsPageSignatureLocked(CPageNode* page) const;
    // 1 when the page may be shown, 0 when not (asks for the password when it has to).
    int CheckPagePassword(CPageNode* page);
    // A page without passwords, or one of whose passwords the user has given.
    bool IsPageUnlocked(CPageNode* page);
    static void SetPageLocked(CPageNode* page, bool locked);
    std::shared_ptr<struct CPagePasswordMemory> m_pPasswordMemory;

    // --- placeholder page images and batch files for folder trees
    int CreateTextPageImage(const CString& path, int width, int height, int resolution, int quiet,
                            const CString& text, int textHeight, int topMargin);
    int GetDefaultTextHeight();
    int GetCurrentPageImageSize(int& width, int& height, int& resolution);
    int GetImageFileSize(const CString& path, int& width, int& height, int& resolution);
    CString WriteDirectoryBatchFile(const CString& directory);
    void AppendDirectoryBatchLines(const CString& pattern, int recurse);
    CString m_strBatchOutput;  // the text the batch-file writer builds
    std::vector<std::string> m_directoryLeftOut;  // files of the folders read that became no page, with why
    int m_nBatchSkipped = 0;   // folders left out because the batch language cannot name them

    // --- documents and projects from folder trees, and titles stripped off image file names
    // Writes <root>/<last component of root>.xml for the tree; the path written, empty when it could not be.
    CString CreateXmlDocumentFromDirectory(const CString& root, int imageMode, const CString& commonImage,
                                           int overwrite);
    void AppendDirectoryPages(const CString& pattern, int indent, int recurse, int imageMode,
                              const CString& commonImage, int overwrite);
    CString FindFolderImage(const CString& candidate);
    CString ApplySearchAndReplace(const CString& text, bool caseSensitive) const;
    // Asks for the root (unless given), places the project by "Establish Project Location" and writes its
    // document; the path written, empty when cancelled or nothing was written.
    CString CreateProjectFromDirectory(int imageMode, const CString& commonImage, int overwrite,
                                       const CString& chosenRoot = CString());
    // Command 34108: each page image file loses the title part of its name ("A101_._Plan.TIF" becomes
    // "A101.TIF"), never over an existing file; then the document is saved.
    void StripImageFileTitles();
    void RegisterAssemblyCommands();

    // Hotspot actions, external files, page numbers and attribute transfer
public:
    // Opens the file an external-document page stands for: a program document as a document, any
    // other file with the desktop (or the internal window when "General Options"/"Internal Window").
    void OpenExternalPageFile(const CString& path);
    void PrintExternalFile(const CString& path);
    // The image type the image input detects for the file; -1 for an empty path or no image.
    int GetImageFileType(const CString& path);
    void NumberPagesFrom(CPageNode* page, int n);
    void GetBookmarkedPages(CTypedPtrArray<CPtrArray, CPageNode*>& list) const;
    void BookmarkAllPages(int flag);
    void OnMakeFolderDirectories();
    BOOL CanMakeFolderDirectories() const;
    void TakeAttributesFromEntity(CEntity* entity);
    void ApplyEntityAttributesToPages(CEntity* entity, CPageNode* page, int scope);
    // Every cloud border of the markup layers is built again (after the cloud settings changed).
    void UpdateAllEntityBorders();
    // The note window of a note has closed (by its own button or with its view).
    void NoteWindowClosed(CEntity* note);
    bool IsNoteWindowOpen(const CEntity* note) const;
    // The open note windows follow their notes when the view shows another part of the page.
    void RepositionNoteWindows();
    // Asks before a program named by the document runs, showing the program and every argument; a yes
    // is remembered for this document until it closes.
    BOOL ConfirmProgramRun(const CString& program, const std::vector<CString>& arguments);
    // Cuts a hotspot's command text into the file and its one parameter: "\"prog\" \"file\"" at the
    // quotes, else "prog,file" at the first comma, else the whole text is the file.
    static void SplitCommandText(const CString& text, CString& file, CString& parameter);
    // Opens a file with the desktop unless it is a program; says why when it does not.
    BOOL OpenWithDesktop(const CString& path);
    std::vector<std::string> m_approvedPrograms;  // program and arguments, one text per confirmed run
    std::vector<CEntity*> m_openNoteWindows;      // notes whose window is open (never dereferenced)
    CString m_strFailedDownloads;  // files DownloadEntityFiles could not fetch, "\r\n" after each
    // Tiled printing, set by the tiled printing dialog: the print area is laid out per tile.
    BOOL m_bTiling = FALSE;
    int m_nTileRows = 1;
    int m_nTileColumns = 1;
    int m_nTileRow = 0;
    int m_nTileColumn = 0;
    int m_nTileOrientation = 1;  // 1 portrait, 2 landscape
    // Opening, saving, new and closing documents
public:
    bool OnNewDocument() override;
    bool OnOpenDocument(const CString& path) override;
    void OnCloseDocument() override;
    bool SaveModified() override;
    bool DoFileSave() override;
    BOOL InitNewDocument();
    BOOL OpenDocument(const CString& path);
    // "YetToBeEstablished", or the document's path for the methods 4 and 5 (a method below 0: the setting).
    CString GetProjectLocation(int method);
    // The stored form of a version text: below 5.0 it becomes "5.00".
    static CString NormalizeVersionText(const CString& text);
    static double VersionNumber(const CString& text);
    BOOL SaveToFile(const char* pszPath, int nFormatType, int nHeaderCode, BOOL bRefreshSignatureDigest,
                    BOOL bConvertToCurrent, BOOL bRenewHashStamps, BOOL bWarnPdfPages);
    BOOL Save(BOOL bRefreshSignatureDigest, BOOL bRenewHashStamps);
    BOOL OnFileSave();
    BOOL OnFileSaveAs();
    // Close All's question for this document: TRUE when it may close (not modified, No, or Yes and the
    // save succeeded); FALSE keeps it open (Cancel, or a save that failed or was cancelled).
    BOOL QuerySaveForCloseAll();
    BOOL OpenImageAsDocument(const CString& path, int imageType);
    // The image type the image input detects for the file; -1 for an empty path or none.
    int DetectImageFileType(const CString& path);
    BOOL RepairPageIds(BOOL repair, BOOL showMessages);
    void OnCheckPageIds();
    int GetLargestPageId() const;
    int RelinkHotspotTargets();
    // The library's code of the last failed SaveToFile, 0 after a success.
    std::uint32_t GetLastSaveError() const { return m_nLastSaveError; }
    std::uint32_t m_nLastSaveError = 0;

private:
    void RegisterFileCommands();
    void FinishOpening();
    BOOL OpenIndirectFile(const CString& path, int type);
    BOOL OpenPointerFile(const CString& path);
    BOOL OpenRequestFile(const CString& path, int type);
    BOOL OpenRequestedDocument(const CString& path);
    BOOL OpenZipFile(const CString& path, int type);
    // Copies the zip into the next new project folder, renamed after the zip; m_strPath becomes the copy.
    bool MoveZipIntoProjectFolder(const CString& zipPath);
    bool MessagesSuppressed() const;
    // A failure of opening or saving: shown, or under /nomessages written to the log and counted against the
    // unattended run.
    void ReportFailure(const CString& text, UINT type = MB_OK);
    // Why a file that exists cannot be opened as a document ("" when nothing stands in the way yet).
    CString WhyNotReadable(const CString& path) const;
    // Why the first page of a Group 4 image file cannot be shown ("" when it decodes); the decoded page
    // stays in the image store for its first showing.
    CString WhyFirstPageNotDecoded(const CString& path);
    // The page shown first after opening is locked by a page password.
    bool IsInitialPageLocked() const;
    // The question for a page password, and the password dialog after Yes.
    void AskForPagePassword();
    void DeleteUnusedProjectFolder();

public:
    // A pointer file's fields, as its open reads them; the document it names opens with them.
    using PointerFields = CPointerFields;
    static PointerFields ParsePointerFile(const std::string& text);
    // The document a pointer or request file names on its first line (after the signature and a blank,
    // double quotes removed, trimmed); returns where the "~" fields after that line begin.
    static size_t ReadIndirectTarget(const std::string& text, CString& target);
    // The document a pointer file names, inside the pointer file's folder; empty when the name leads
    // outside it.
    static CString ResolvePointerTarget(const CString& pointerPath, const CString& target);
    // Where a zip was unpacked and the files it carried ("/" separated, relative to the folder).
    struct UnzipResult {
        CString folder;
        std::vector<CString> files;
        bool cancelled = false;  // the destination was not chosen, or the unzip was cancelled
        bool reported = false;   // the failure was told to the user already
        CString package;         // the package unpacked: the copy in the chosen folder when one was made
    };
    // Unpacks the zip into its folder; when asked, the user chooses the folder first (warned against the
    // Desktop) and the package is copied there and unpacked from the copy. Files that are already there
    // with other content are replaced only when the user says so.
    BOOL UnzipProject(const CString& zipPath, BOOL askDestination, UnzipResult* result = nullptr);
    // The document a zip carries: a top-level "*.zem*" file, else a top-level "*.xml" file, by name
    // without case, never the zip itself; empty when there is none.
    static CString FindZipDocument(const std::vector<CString>& files, const CString& zipName);
    // Packs the document file, the image, preview, overlay and attachment files of the pages (every page
    // when pagesGiven is FALSE, which refills `pages`) and the extra files into a zip; the zip path on
    // success, "" on failure or cancel (why says which, unless cancelled; after a success it names the
    // files that were missing and left out). An empty zipPath zips beside the document under its name with
    // ".zip". A file outside the document's folder refuses the zip by name; the old zip stays as it was
    // whenever a new one is not complete.
    CString ZipProject(BOOL pagesGiven, std::vector<CPageNode*>& pages,
                       const std::vector<CString>& extraFiles, const CString& zipPath, BOOL clearReadOnly,
                       CString* why = nullptr);
    // File > Zip Document... (34171).
    void OnZipDocument();
    void RegisterZipCommands();
    // File > Publish to Internet (FTP) (34167): the document, its sheets, their previews and its pointer
    // file go to the root directory on an FTP server; every file that failed is listed at the end.
    void OnPublishFtp();
    void RegisterPublishCommands();
    // Sends one file as remoteDir/remoteName with its progress in the status line after the prefix; TRUE
    // only when every byte was read, sent and confirmed by the server.
    BOOL TransferFileToFtpConnection(CFtpSession& connection, const CString& localPath,
                                     const CString& remoteDir, const CString& remoteName,
                                     const CString& prefix);
    CString m_strPointerProjectId;  // the collaboration project id a pointer or request file gave
    int m_nIndirectDepth = 0;       // pointer, request and zip files met on the way to the document

    // Collaboration request files
public:
    // A request file's fields, read from its text (a scrambled file already turned back into "REQST ...").
    using RequestFields = CRequestFields;
    static RequestFields ParseRequestFile(const std::string& text);
    // The text of a request file of the type: at most 1000 bytes; the scrambled types descrambled after
    // their sixth byte and led by "REQST ". False when the file cannot be read.
    static bool ReadRequestFile(const CString& path, int type, std::string& text);
    // A project id that may become part of a file name: letters, digits, "-", "_" and ".", no "..".
    static bool IsValidProjectId(const CString& id);
    // A query value percent-encoded, so that no value can add or change a parameter.
    static CString EncodeQueryValue(const CString& value);
    // "http://" for a server on this machine, "https://" for any other.
    static CString CollabScheme(const CString& server);
    // The collaboration project of the document: the model's, else the one a pointer or request file gave.
    CString GetProjectId() const;
    // The user's role in the document's collaboration project as the server tells it: 3 originator, 2
    // co-originator, 1 reviewer, 0 when the document has no project, no account is known or the server
    // cannot be asked.
    int ValidateOriginator();

    // Showing a page and locating its images
public:
    // The display engine's settings, read afresh whenever the engine is set up (open and new): the
    // settings store's and "tw.ini"'s display options and the authoring values; scale to grey goes off
    // on displays of fewer than 8 bits per pixel. Returns 0.
    int SetupDisplayEngine();
    DOC_DISPLAY_SETTINGS m_displaySettings;
    AUTHOR_RECORD m_authorRecord;
    // Makes the page the displayed page: password, image file, record, zoom and the bars. The
    // detected image type, -3 for a page beyond its file, -4 for a refused page of a server document.
    int ShowPage(CPageNode* page);
    // 0 when a page image or image overlay that the pages refer to is missing (attachments travel inside
    // the document), 1 when every one is there.
    int CheckReferencedFiles();
    // The preview images of the pages (/preview: page scope, size step, darkness), unattended.
    BOOL GeneratePreviews(int pages, int sizeStep, int weight);
    void InitPageZoom();
    void set_max_zoom(int width, int height);
    // Zooms so that a width x height image area fits the view, centred on (cx, cy) in image pixels.
    void ZoomToFit(int width, int height, int cx, int cy);
    void ZoomToImageRect(int x, int y, int width, int height);
    // Used once by the next InitPageZoom (a jump to a page with a zoom).
    void SetPendingZoomRect(int x, int y, int width, int height);
    int ReleaseCurrentImage();
    void SetPdfFailure(bool failed) override;
    // Converts a PDF page into its page image, keeping why a conversion failed for ShowPage to tell.
    int ConvertPdfPage(const std::string& pdfPath, int page, const std::string& imagePath) override;
    // Why the last PDF page conversion failed, in the user's words; empty after a success, and when the
    // page is too large for the chosen resolution (the user is then offered a lower one).
    CString m_strPdfConversionFailure;
    BOOL IsRemote() const { return m_bRemote; }
    // A stored image name as a local file: bare names from the "/imagepath" folder or the document's
    // folder, addresses into the HTTP cache, other names made absolute (missing ones looked for by a
    // case-insensitive match, then in the document's folder).
    CString MapToLocalPath(const CString& name);
    // The file to open for a stored name: the preview in preview mode, fetched first for a document on
    // a server.
    CString ResolvePageImagePath(const CString& name, const CString& label, bool noPreview);
    // The size of the file that would be shown, 0 when it cannot be opened, -1 when it cannot be fetched.
    long long FindDisplayImageFile(const CString& name, bool noPreview);
    long long FetchFileToCache(const CString& name);
    bool IsLocalCopyStale(const CString& localPath, long long contentLength, long long lastModified) const;
    // Fetches a remote image into its local path; false when it is not there afterwards.
    bool FetchRemoteImage(const CString& address, const CString& localPath, const CString& label);
    // The transfer of one page image from the server into the local cache; the collaboration transfers
    // install it (none: nothing can be fetched).
    using PageImageFetcher = std::function<bool(const CString& address, const CString& localPath)>;
    static void SetPageImageFetcher(PageImageFetcher fetcher);
    static PageImageFetcher& PageImageFetcherSlot();
    void LocateImages();
    // `progress` (may be null) gets count / total * 100.
    void LocateImagesInDirectory(CPageNode* page, int* progress, int& count, int total);
    void LocateImageOfPage(
        CPageNode* page);  // the flags of one page: image found, preview found, none needed
    static CString GetPreviewImageName(const CString& name);
    static CString GetHttpCacheName(const CString& address);
    static CString GetHttpCacheFolder();
    // The "/imagepath" folder of the program's command line; empty when not given.
    static void SetImageFolder(const CString& folder);
    static CString GetImageFolder();
    CPageNode* m_pShowingPage = nullptr;
    CString m_strCurrentImagePath;
    CString m_strCurrentTitle;
    CString m_strShowPageNotice;  // prepared for a page that is not shown (multi-page Group 3 TIFF)
    std::vector<std::string>* m_pHeldImageMessages = nullptr;  // the image input's messages, while held
    int m_nShownPage = -1;
    int m_pendingZoomRect[4] = {0, 0, 0, 0};
    BOOL m_bPendingZoomRect = FALSE;
    BOOL m_bPdfFailure = FALSE;
    int m_legacyImageValues[7] = {-1, -1, -1, -1, -1, -1, -1};
    BYTE m_legacyDisplayBytes[2] = {0, 0};

    // Page file paths and copies
public:
    // The path stored references are relative to: the document's path, else its model's.
    CString GetDocumentBasePath() const;
    CString GetAbsolutePath(const CString& path) const;
    CString GetRelativePath(const CString& path) const;
    static CString GetDirectoryPrefix(const CString& path, int n);
    // Rewrites every page image, image overlay and attachment reference stored relative to `from` so that
    // it holds for a document at `to`; what it returns puts each one back (a failed save calls them).
    std::vector<std::function<void()>> RebaseImagePaths(const CString& from, const CString& to);
    // The copy that keeps the folders of the references below the document's folder.
    CCopyPagesReport CopyPageFiles(const CString& source, const CString& target, bool move);
    // The consolidating copy into one folder; the number of files copied.
    int CopyPageFilesToFolder(const CString& folder, bool onlyWithFolders);
    bool NeedsCopyPagesQuestion(const CString& newPath, bool outsideOnly);
    bool IsFileReferenced(const CString& file);
    void RecordFileTime();
    // Set by every command that gives pages new titles, moves them or changes their images: a later
    // collaboration upload then sends the pages, not only the comments.
    int m_nPagesChanged = 0;
    // Hotspots that jump to the page (or below it) jump to `to` instead (null: nowhere); the count.
    int RetargetIncomingLinks(CPageNode* from, CPageNode* to);
    // Takes the page with everything below it out of the document and frees it.
    void RemovePageFromDocument(CPageNode* page);

    // PDF pages and page image files
    bool IsZembrixPdfPage(const CPageNode* page) const;
    // Whether any page is one of the program's own PDF pages.
    bool HasZembrixPdfPages() const;
    bool IsAdobePdfPage(const CPageNode* page);
    // The size in inches of a PDF page (null: the current page); 8.5 x 11 and 0 without a page.
    int GetPageSize(CPageNode* page, double& width, double& height, int pageNumber);
    int GetPdfPageSize(const CString& path, int pageNumber, double& width, double& height);
    // The bits per pixel of the page's converted image; 0 when unknown.
    int GetPageImageBitsPerPixel(CPageNode* page);
    // Throws the page's converted image away and shows the page again, which converts it anew.
    bool ReloadPdfPageOf(CPageNode* page);
    void ReloadPdfPage();
    void OnReloadPdfPages();
    bool CanOpenPdfInViewer() const;
    bool OpenPdfPageInViewer(CPageNode* page);
    // The entered page passwords of this session.
    int FindOrAddPassword(const CString& text);
    bool IsInPasswordList(const CString& text) const;
    // The PageName tags of a multi-page TIFF as the titles of the pages from firstPage on (count -1: all).
    void TitlePagesFromTiffPageNames(const CString& path, int firstPage, int count);
    void RegisterPdfPageCommands();
    // Makes an accepted Group 4 copy of a one-page image file in the image cache (resolutions made equal);
    // the file itself is never written. False, with the reason, for a file of several pages or of a page
    // count the kit cannot tell, or when the copy cannot be written.
    bool ConvertImageToAccepted(const CString& path, CString* why = nullptr);
    // The accepted copy of an image file when one has been made; empty otherwise.
    static std::string AcceptedImageCopy(const std::string& path);
    static std::string AcceptedImageCopyName(const std::string& path);
    // Whether the page view shows the file as it is (a Group 3 TIFF never; another one-bit TIFF only when
    // the kit reads it as Group 4).
    bool IsPageImageAccepted(const CString& path);
    // Asks once per page (or as "Image Options"/"Conversion" says) and converts; 1 when the file can now
    // be shown.
    int OfferImageConversion(CPageNode* page, const CString& path);
    std::vector<const CPageNode*> m_conversionAsked;

public:
    // Copy Document for Off-line Viewing: the document file and its page files to a folder of this
    // computer, then the copy opened in its place. Mode 0 asks which pages; 1 bookmarked, 2 all, 3 cached.
    void OnCopyDocumentOffline();
    void CopyDocumentOffline(int mode);
    void RegisterOfflineCommands();

    // Inserting files: names for copies beside the document, percent escapes, bringing a file into the
    // document's folder (TW2DocInsert.cpp)
public:
    // A name (no folder, no extension) under which a copy of the file can lie in the document's folder:
    // neither referenced by a page nor present on disk; "" when the numbers up to 999 are all taken.
    CString MakeUniqueFileName(const CString& path);
    // The same for a subfolder named after the file that holds the copy under the file's own name.
    CString MakeUniqueSubfolderFileName(const CString& path);
    // Every "%" with two decimal digits read as a hexadecimal character code; a code that a file name may
    // not hold (separators, NUL, control and wildcard characters, "%") becomes "_".
    static CString DecodePercentEscapes(const CString& text);
    // Copies a file from outside the document's folder into it (with addendum into the next
    // "Addendum_%03d" folder) and turns the path into the document's relative name for it. 0 when nothing
    // was done or the file already there is kept, 1 when the path names the copy.
    int ImportFileIntoProject(CString& path, bool addendum, bool failIfExists);
    // While an insert runs the page references are kept in an index, so that every lookup of
    // IsFileReferenced is one probe; new references are added as the pages are made.
    void BeginReferenceIndex();
    void AddToReferenceIndex(const CString& reference);
    void EndReferenceIndex();
    bool HasReferenceIndex() const { return m_pReferenceIndex != nullptr; }
    // Expand PDF Pages (34213, a key of the document window) goes to the page tree.
    void RegisterInsertCommands();

    // --- Window copies (TW2DocWindowCopies.cpp): a second window on a document through a copy of its file
    // in the user's private temporary folder. m_strCopyBase holds a copy's source document path.
public:
    // Whether the path (the document's own when empty) names a window copy: its extension is ".tw_copy_"
    // and three more characters.
    static bool IsWindowCopyPath(const CString& path);
    bool IsWindowCopy(const CString& path = CString()) const;
    // Appends ".tw_copy_001" ... ".tw_copy_019", the first that names no file; false when all do.
    static bool MakeWindowCopyName(CString& base);
    // The folder of the private temporary folder that holds the copies of one source document.
    static CString WindowCopyFolder(const CString& source);
    // The source of a copy this program made; empty for any other path.
    static CString WindowCopySource(const CString& copy);
    // Deletes a copy when this program made it and it was not saved since (else after a question).
    static void DeleteOwnWindowCopy(const CString& copy);
    // The open documents that are copies of this document's source (of this document when it is none).
    int CountOpenCopies();
    // Deletes the copies of this document that this program made and that no window has open.
    void DeleteTemporaryFiles();
    // The path copies are matched by: the source of a copy, else the document's own path.
    CString GetCopySourcePath() const;
    void OnNewWindow();
    void OnCloseCopies();
    void OnCloseAllCopies();
    void OnCloseAll();

    // --- Print scale and colour layers (TW2DocPrintScale.cpp)
    // Gives all pages, or the pages selected in the page tree, one print scale (0: each page fitted to the
    // printer) and lays out their print areas again. The current page is left alone for a scale other than
    // 0 (its caller has set it). Only the print area goes; banners and other entities of "Printer Extents"
    // stay, and "Printer"/"Default Scale" is neither read nor written.
    void ApplyPrintScaleToAllPages(double scale, bool selectedOnly);
    // Command 34030: the colour layers dialog of the current page.
    void OnColorLayers();
    // Runs the colour layers dialog for a page; filled where that dialog is built. Until then Color Layers
    // says that the dialog is not available yet.
    static std::function<void(CTW2Doc1&, CPageNode*)>& ColorLayersDialog();

    // --- Plan ordering (TW2DocOrdering.cpp)
    // The addresses that send the order: the bookmarked pages ("-" before pages ordered before and taken
    // out of the cart), in requests of about 250 characters, the last one marked complete; every value
    // percent-encoded.
    std::vector<CString> BuildOrderRequests(const CString& systemId, bool wholeDocument) const;
    // Command 34070: sends the order through the browser and closes the program once it was sent.
    void OnOrderBookmarkedPages();
    // Eight characters of the computer's machine id; "00000000" when there is none.
    static CString GetSystemIdentifier();
    // The pause between two requests of one order (tests shorten it).
    static std::function<void(int)>& OrderRequestPause();

    // --- Dynamic hotspots and data records (TW2DocDynamicHotspots.cpp)
    // Loads a query file's circles (any earlier ones go); the number loaded, -1 when it cannot be read.
    int LoadDynamicHotspots(const CString& path);
    void ResetDynamicHotspots();
    const std::vector<CDynamicHotspotRecord>& GetDynamicHotspots() const { return m_dynamicHotspots; }
    // The page's circles in image pixels (each an index into GetDynamicHotspots), worked out the first
    // time a page is asked: the loaded hotspots inside the page's map outline. `report` shows it in the
    // status bar (never from inside a paint: the status bar repaints at once).
    const std::vector<CDynamicHotspot>& ComputeDynamicHotspots(CPageNode* page, bool report = true);
    // Whether the circles show: there are some, and the page's "Hotspots" layer is shown (or all are).
    bool AreDynamicHotspotsShown(CPageNode* page) const;
    // The index of "par_info.txt" (its record numbers); the number of records the file holds.
    int LoadDataRecordIndex(const CString& path);
    // The position of a record in the file; -1 when it is not there, -2 when the index is empty.
    int FindDataRecord(int number);
    // The text of a data record from "par_info.txt" in the document's folder; false when there is none.
    bool ReadInfoRecord(int number, CString& text);
    // The query files offered for the document: (description, path) from its ".TWC" profile, else from
    // the "*.bin" files of its folder.
    std::vector<std::pair<CString, CString>> ListQueryFiles() const;

    // --- Importing pages and merging annotation layers (TW2DocImport.cpp)
    // Command 34218: the annotation layers of another copy's pages, onto the pages of the same image file.
    void OnMergeAnnotationLayers();
    // Command 34165: the other copy's pages that this document lacks, then the layers of the pages both
    // hold; the number of pages added, -1 when the chosen file could not be opened as a new document.
    int OnImportPages();
    // The number of image files the last Import Pages hashed (each at most once).
    int m_nLastImportHashes = 0;

private:
    void RegisterWindowCopyCommands();
    void RegisterPrintScaleCommands();
    void RegisterOrderingCommands();
    void RegisterImportCommands();
    // Opens the document the user chooses as a new document; null (after "Can't open ") when no new
    // document results.
    CTW2Doc1* OpenOtherCopy(CString& path);
    std::shared_ptr<class CFileReferenceIndex> m_pReferenceIndex;

    // Page image operations: previews, righting, branding, burning, copies of markup on other pages and
    // downloads ahead of time (TW2DocImageOps.cpp, TW2DocBurn.cpp, TW2DocEntityCopies.cpp)
public:
    // Pumps the pending events; true once Esc was pressed since the operation began (BeginEscapeWatch).
    bool CheckEscape();
    void BeginEscapeWatch();
    void EndEscapeWatch();
    // Scope 0 current page, 1 selected, 2 bookmarked, 3 all, 4 current without status line, 5 `page`
    // converted from `file`. Size index 0 to 11 (divisors 25 ... 1), darkness 0 to 2 (3 a full-size copy).
    BOOL GeneratePreviews(int scope, int sizeIndex, int darkness, bool interactive, const CString& file,
                          CPageNode* page);
    // The preview of one page, or with divisor 1 an accepted copy of its image in the image cache. A
    // KIT_ result; 0 when the page was skipped (no image, or one that cannot be loaded).
    int GeneratePagePreview(CPageNode* page, int divisor, int darkness, bool interactive,
                            const CString& file);
    static int PreviewDivisor(int sizeIndex);
    void OnGeneratePreviewImages();
    // Turns an image file in place (hundredths of a degree, positive clockwise); a KIT_ result.
    int RotateImageFile(const std::string& path, int hundredthsOfDegree) override;
    // Makes the page's display rotation permanent in its image file; true when the file was rewritten.
    bool RightPageImage(CPageNode* page, bool leaveHalfTurns);
    void RightImages(std::vector<CPageNode*> pages, bool leaveHalfTurns);
    void OnRightAllImages(bool leaveHalfTurns);
    void OnRightSelectedImages();
    // Writes `text` at the chosen places (0 to 8) of the page's image, turned with its display rotation.
    bool BrandPageImage(CPageNode* page, const CString& text, const bool places[9], double fraction,
                        bool interactive);
    void OnBrandImages();
    // Draws the page's selected markup, or all of it, into its image file.
    bool BurnIntoPageImage(CPageNode* page, bool allOnPage);
    void OnBurnAnnotations();
    void OnUndoBurnAnnotations();
    bool CanUndoBurn() const;
    // The backup of the current page's image that burning keeps in the program's folder; empty without one.
    CString GetBurnBackupPath() const;
    static CString MakeBurnBackupName(const CString& path);
    // Copies of the current page's selection.
    void OnCopyEntitiesToBookmarkedPages();
    void CopySelectionToSelectedPages(bool selectCopies);
    void OnCopyEntitiesToThisPage();
    void DeleteSelectionOnSelectedPages();
    // Fetches the page images of a remote document ahead of time: 0 current page, 1 selected, 2 bookmarked,
    // 3 all. The number of files fetched; the references fetched are listed in m_strDownloadList.
    int DownloadPageImages(int set);
    CString m_strDownloadList;
    int m_nPageDownloads = 0;  // files the image resolution fetched for the page in hand
    // The pages the tree selects, in tree order.
    std::vector<CPageNode*> GetTreeSelectedPages() const;
    // The text of a failed rewrite of the page's image file: shown (interactive) or put in the status bar
    // and the log.
    void ReportImageSaveFailure(int code, const CString& page, bool interactive, bool preview);
    void RegisterImageOperationCommands();
    bool m_bEscapePressed = false;
    std::shared_ptr<class QObject> m_pEscapeWatch;
};
