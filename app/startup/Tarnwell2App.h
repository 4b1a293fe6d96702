#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <vector>

#include "app/startup/CommandLine.h"
#include "platform/base/File.h"
#include "platform/base/String.h"
#include "platform/ui/WinApp.h"
#include "view/TW2ViewClipboard.h"

class CEntity;
class CFrameDocumentHost;
class CHandOverClient;
class CHandOverServer;
class CMainFrame;
class CPageNode;
class CUnattendedAnswerer;

// The program's folder (the user's data folder), ending with "/".
CString GetProgramDirectory();
// "Project_NNNN" from a path that holds one, else empty.
CString ExtractProjectFolderName(const CString& path);

// The names of the collaboration service.
class CCollabNames {
public:
    CString GetDisplayName() const { return m_strDisplayName; }
    CString GetShortName() const { return m_strShortName; }
    CString GetFolderName() const { return m_strFolderName; }
    CString GetSectionName() const { return m_strSectionName; }
    CString GetProjectsFolderName() const { return m_strFolderName + "Projects"; }

private:
    CString m_strDisplayName = "Zembrix Hub";
    CString m_strShortName = "ZemHub";
    CString m_strFolderName = "ZembrixHub";
    CString m_strSectionName = "Collab";
};

// Where the application object's diagnostic lines go: nowhere. Its open always fails and its writes do
// nothing, so no trace file is ever made; lines that matter go to the log file.
class CTraceFile : public CFile {
public:
    BOOL Open(const char*, UINT, CFileException* = nullptr) override { return FALSE; }
    void Write(const void*, UINT) override {}
    void Close() override {}
    void Abort() override {}
    void WriteLine(const char*) {}
};

// The one application object: start-up settings and defaults, the commands that belong to no document, and
// the settings services the rest of the program calls.
class CTarnwell2App : public CWinApp {
public:
    CTarnwell2App();
    ~CTarnwell2App() override;

    // Wall-clock reading in whole seconds and milliseconds; tests put their own clock in.
    struct ClockReading {
        long long seconds = 0;
        int milliseconds = 0;
    };
    using Clock = std::function<ClockReading()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Start-up, in its fixed order; false ends the program (a second instance that handed its file over
    // ends here too, see HandedOver).
    bool InitInstance();
    // The compiled-in menus, strings, keys and icons; false (with the reason in the table) when broken.
    static bool LoadResources();
    int ExitInstance();
    CMainFrame* GetMainFrame() const;

    // --- documents and recent files ---
    CDocument* GetFirstDocument() const;
    CDocument* GetNextDocument(const CDocument* doc) const;
    CDocument* GetDocument() const { return GetFirstDocument(); }
    CDocument* GetLastDocument() const;
    POSITION GetFirstDocPosition() const;
    CDocument* GetNextDoc(POSITION& pos) const;
    int GetRecentFileCount() const;
    void RemoveFirstRecentFile();
    void AddRecentFile(const CString& path);
    void DropCopyFromRecentList();
    void ResetRecentFileList(int size);
    bool IsReloadLastDocument() const { return m_bReloadLastDocument; }
    void SetReloadLastDocument(bool on) { m_bReloadLastDocument = on; }
    // Set by the command line's /nomessages and /xopen.
    void SetNoMessages(bool on) { m_bNoMessages = on; }
    bool IsNoMessages() const { return m_bNoMessages; }
    void SetOpenDisabled(bool on) { m_switches.m_bOpenDisabled = on; }
    bool IsOpenDisabled() const { return m_switches.m_bOpenDisabled; }
    // Set while a zip, unzip or assembly loop runs; closing then only asks the loop to stop.
    bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool on) { m_bBusy = on; }
    void RequestCancel() { m_bCancel = true; }
    bool IsCancelRequested() const { return m_bCancel; }
    // The loop that stopped on the request (a print run, a zip) has taken it.
    void ClearCancel() { m_bCancel = false; }
    // Set by Open Directory: the next page tree rebuild sorts; reading it clears it.
    void SetSortAfterRebuild(bool on) { m_bSortAfterRebuild = on; }
    bool TakeSortAfterRebuild() { return std::exchange(m_bSortAfterRebuild, false); }
    // The documents' view of the main frame, installed while the frame exists.
    CFrameDocumentHost* GetDocumentHostOfFrame() const { return m_pHost.get(); }

    // --- stopwatch ---
    void StartTiming();
    long long GetElapsedSeconds() const;
    CString GetElapsedTimeText() const;
    double GetElapsedSecondsExact() const;
    static CString FormatSeconds(long long seconds);

    // --- messages ---
    // 1 OK, 2 suppressed or cancelled, 6 Yes, 7 No; kind 0 is OK only, any other kind Yes and No.
    int MessageWithCheck(const CString& text, const CString& key, int kind);
    // A message that /nomessages kept from the user: written to the log (and to the standard error, which
    // a script that started the program reads); a failure makes the run end with a non-zero exit status.
    void NoteSuppressedMessage(const CString& text, bool failure);
    int GetUnattendedFailureCount() const { return m_nUnattendedFailures; }

    // --- start-up defaults, counting symbols, scale buttons ---
    bool WriteStartupDefaults();
    // Copies the newest older version's settings below "Software\Zembrix" into this version's key.
    bool CopyOlderVersionSettings(const CString& vendorKey = "Software\\Zembrix");
    int LoadCountingSymbols();
    int SaveNewCountingSymbols();
    void GetCountingSymbol(int n, CString& text, CString& label) const;
    int FindCountingSymbol(const CString& text, CString& label) const;
    static void SplitSymbolEntry(const CString& entry, CString& text, CString& label);
    int GetCountingSymbolCount() const { return m_symbolTexts.GetSize(); }
    void AddCountingSymbol(const CString& text, const CString& label);
    // The symbols the user defined (what the settings hold); the list is longer while a document's own
    // symbols are merged in.
    int GetUserCountingSymbolCount() const { return m_nUserSymbols; }
    // Cuts the list back to n entries (padding with empty ones).
    void CutCountingSymbols(int n);
    int AddScaleButton(CString title, CString calculated, CString factor, CString factorUnit, CString equals,
                       CString equalsUnit);
    void WriteScaleButton(int index, const CString& title, const CString& calculated, const CString& factor,
                          const CString& factorUnit, const CString& equals, const CString& equalsUnit);
    void ReadScaleButton(int index, CString& title, CString& calculated, CString& factor, CString& factorUnit,
                         CString& equals, CString& equalsUnit) const;
    int DeleteScaleButton(int index);
    void SwapScaleButtons(int a, int b);

    // --- settings services ---
    CString GetCollabServerAddress() const;
    void SetCollabServerAddress(const CString& address);
    CString GetBrowserPath() const;
    CString DetectBrowserPath();
    bool RegisterSilentPrintVerb(const CString& progId);
    CString FindAcrobatExecutable() const;
    void GetUserInfo(CString& name, CString& initials, CString& discipline, bool fillDefaults);
    static CString GetDisciplineCode(const CString& discipline);
    // Empty when the user cancels the question for a name.
    CString GetLayerPrefix();
    int GetLayerPrefixMode() const;
    // Opens the options sheet on the user information page (34175); false when the user cancelled it. The
    // options sheet comes with its own issue: until a handler is set, the page is not available.
    void SetUserInformationHandler(std::function<bool()> handler) { m_userInformation = std::move(handler); }
    bool ShowUserInformation() { return m_userInformation ? m_userInformation() : false; }
    void PurgeStalePagePasswords();
    // The settings section that holds a document's remembered page passwords: its path, reversibly escaped.
    static CString PagePasswordSection(const CString& documentPath);
    static CString DocumentPathFromSection(const CString& section);
    CString GetDefaultSearchReplaceTemplate() const;
    void SaveCollabCredentials(const CString& user, const CString& scrambledPassword);
    // The collaboration password of this session (never stored in the settings).
    const CString& GetSessionCollabPassword() const { return m_strSessionPassword; }
    CString ScramblePassword(const CString& password) const;
    // The password a scrambled text stands for (the reverse of ScramblePassword for 7-bit text).
    CString UnscramblePassword(const CString& scrambled) const;
    int RegisterPdfToTiffServer(const CString& libraryPath);
    static long MeasureCpuFactor(int milliseconds = 1000);
    // Measures after the window is up and stores "General Options"/"CPU Factor".
    void StoreCpuFactorLater();

    CString GetProjectLocation();
    static bool CreateDirectoryPath(const CString& path);
    int RemoveEmptyProjectFolders();
    CString CreateNewProjectFolder(bool create);
    CString GetNewProjectDocumentPath();
    int CopyFileToFolder(const CString& source, const CString& target, const CString& relativePath,
                         bool deleteSource);
    int CopyDirectoryTree(const CString& source, const CString& target, bool deleteSource);
    int CopyProjectsFolder(const CString& source, const CString& target) {
        return CopyDirectoryTree(source, target, true);
    }
    int MoveCollabRootDirectory(const CString& oldFolder, const CString& newFolder);

    // The name a project folder made by the program carries inside, so that only those are ever removed.
    static constexpr const char* kProjectMarker = ".zembrix-project";
    // The collaboration service's display name (from the collaboration names of the start-up issue).
    CString GetServiceDisplayName() const { return m_collabNames.GetDisplayName(); }

    // Results of CopyDirectoryTree besides 0, -1, -2 and -99: some file could not be copied or did not arrive
    // whole (source kept).
    static constexpr int kCopyIncomplete = -3;
    // The target lies inside the source (or is the source): nothing is copied, nothing deleted.
    static constexpr int kTargetInsideSource = -4;

    // --- commands ---
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppAbout();
    void OnPreviewMode();
    // Rewrites the recent-file items of a menu: an address behind a folder prefix shows from "http:" on.
    void OnUpdateRecentFileMenu(CCmdUI* ui);

    static CTarnwell2App* Get();

    // --- start-up and shut-down ---
    // Records one argument's switches (a switch may write a setting at once).
    void ParseSwitch(CString argument);
    CCommandLineSwitches& GetSwitches() { return m_switches; }
    const CCommandLineSwitches& GetSwitches() const { return m_switches; }
    const CCollabNames& GetCollabNames() const { return m_collabNames; }
    // What start-up does that reaches outside the program; tests record the steps and answer in its place.
    struct StartupHooks {
        std::function<void(const char* step)> trace;  // every step's name, in order
        std::function<int()> loadImagingKit;          // the loaded library mask; 15 is all
        std::function<void(int milliseconds)> runSplash;
        std::function<void(int& width, int& height)> screenSize;
    };
    void SetStartupHooks(StartupHooks hooks) { m_hooks = std::move(hooks); }
    // Another instance was running: the file went to it and this one ends.
    bool IsAnotherInstanceFound() const { return m_bAnotherInstance; }
    bool HandedOver() const { return m_bHandedOver; }
    // The channel of the running instance, null in a second instance.
    CHandOverServer* GetHandOverServer() const { return m_pHandOverServer.get(); }
    // "History"/"Max Pages" 0 to 12, as start-up read it.
    static int ClampHistoryLength(int value);
    // The window position of "tw.ini": reads, falls back to the default rectangle and writes it back.
    void ReadWindowPosition(int screenWidth, int screenHeight);
    // The one-time move of the collaboration projects folder to its new name.
    void RenameCollabRootOnce();
    // The settings key's splash time: at least one second.
    int GetSplashMilliseconds() const;
    void SetCpuMeasureMilliseconds(int ms) { m_nCpuMeasureMs = ms; }
    // Batch files come with their own runner; start-up's batch step runs the file through it.
    void SetBatchRunner(std::function<void(const CString& path)> runner) {
        m_batchRunner = std::move(runner);
    }

    // The application's own data.
    CAnnotationClipboard& GetEntityClipboard() { return m_entityClipboard; }
    std::vector<std::unique_ptr<CPageNode>>& GetPageClipboard() { return m_pageClipboard; }
    CStringArray m_savedDocuments;  // saved by the batch command "SaveAsZemFR"
    double m_dPredecessorVersion = 3.2;
    CString m_strProgramPath;
    CString m_strWindowPositionFile;
    int m_nWindowLeft = 0, m_nWindowRight = 0, m_nWindowTop = 0, m_nWindowBottom = 0;
    bool m_bWindowMaximized = false;
    CString m_strCacheDir;
    int m_nClickRename = 0;
    int m_nHistoryLength = 6;
    bool m_bLogOn = false;
    int m_nCheckPageIds = 0;
    bool m_bSilentPdfPrinting = false;
    CString m_strBatchFilePath;
    CTraceFile m_traceFile;

private:
    void Step(const char* name) const {
        if (m_hooks.trace) m_hooks.trace(name);
    }
    bool FindRunningInstance();
    // False when the running instance never answered: this one then opens the file itself.
    bool HandOverFile(const CString& path);
    void StartHandOverServer();
    void RunSplash();
    void RegisterDocumentTemplate();

    CCommandLineSwitches m_switches;
    CCollabNames m_collabNames;
    StartupHooks m_hooks;
    bool m_bAnotherInstance = false;
    bool m_bHandedOver = false;
    bool m_bSplashSuppressed = false;
    int m_nCpuMeasureMs = 1000;
    std::function<void(const CString&)> m_batchRunner;
    std::unique_ptr<CHandOverServer> m_pHandOverServer;
    std::unique_ptr<CHandOverClient> m_pHandOverClient;
    // Outlives the documents: its entities lie on no layer and name their source by value.
    CAnnotationClipboard m_entityClipboard{CAnnotationClipboard::kApplication};
    std::vector<std::unique_ptr<CPageNode>> m_pageClipboard;

    ClockReading Now() const;
    CString ProjectsRoot();

    Clock m_clock;
    std::function<bool()> m_userInformation;
    ClockReading m_start;
    bool m_bReloadLastDocument = false;
    bool m_bNoMessages = false;  // the record of /nomessages
    int m_nUnattendedFailures = 0;
    std::unique_ptr<CUnattendedAnswerer> m_pUnattended;  // answers in the user's place under /nomessages
    bool m_bBusy = false;
    bool m_bSortAfterRebuild = false;
    std::unique_ptr<CFrameDocumentHost> m_pHost;
    bool m_bCancel = false;
    CStringArray m_symbolTexts;
    CStringArray m_symbolLabels;
    int m_nUserSymbols = 0;
    CString m_strSessionPassword;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::thread m_cpuThread;
    std::atomic<long> m_cpuFactor{0};
    bool m_bCpuFactorStored = false;
    void StoreCpuFactor();

    // Batch command files and directory commands
public:
    // Runs the batch file of m_strBatchFilePath; nothing when it is missing or unreadable.
    void DoBatch();
    void OnRunBatchFile();
    void OnOpenDirectory();
    void OnSaveDirectoryTreeAs();
    // 1 when the program is ending, else 0.
    int PumpMessages();
    // Gives start-up's batch step and the commands 34103, 34104 and 34109 to the batch runner.
    void RegisterBatchCommands();
};

CTarnwell2App* GetApp();
