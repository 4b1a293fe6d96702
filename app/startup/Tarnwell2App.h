#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/base/String.h"
#include "platform/ui/WinApp.h"

class CFrameDocumentHost;
class CMainFrame;

// The program's folder (the user's data folder), ending with "/".
CString GetProgramDirectory();
// "Project_NNNN" from a path that holds one, else empty.
CString ExtractProjectFolderName(const CString& path);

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

    // Start-up: the settings key, older settings, defaults, recent files and the main window. The rest of the
    // start-up sequence (command line, splash, hand-over, reloading) belongs to the start-up issue.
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
    void SetOpenDisabled(bool on) { m_bOpenDisabled = on; }
    // Set while a zip, unzip or assembly loop runs; closing then only asks the loop to stop.
    bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool on) { m_bBusy = on; }
    void RequestCancel() { m_bCancel = true; }
    bool IsCancelRequested() const { return m_bCancel; }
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
    CString GetServiceDisplayName() const { return m_strServiceName; }

    // Results of CopyDirectoryTree besides 0, -1, -2 and -99: some file could not be copied (source kept).
    static constexpr int kCopyIncomplete = -3;

    // --- commands ---
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppAbout();
    void OnPreviewMode();
    // Rewrites the recent-file items of a menu: an address behind a folder prefix shows from "http:" on.
    void OnUpdateRecentFileMenu(CCmdUI* ui);

    static CTarnwell2App* Get();

private:
    ClockReading Now() const;
    CString ProjectsRoot();

    Clock m_clock;
    std::function<bool()> m_userInformation;
    ClockReading m_start;
    bool m_bReloadLastDocument = false;
    bool m_bNoMessages = false;
    bool m_bOpenDisabled = false;
    bool m_bBusy = false;
    bool m_bSortAfterRebuild = false;
    std::unique_ptr<CFrameDocumentHost> m_pHost;
    bool m_bCancel = false;
    CStringArray m_symbolTexts;
    CStringArray m_symbolLabels;
    CString m_strSessionPassword;
    CString m_strServiceName = "Zembrix Hub";
    std::unique_ptr<CMainFrame> m_pFrame;
    std::thread m_cpuThread;
    std::atomic<long> m_cpuFactor{0};
    bool m_bCpuFactorStored = false;
    void StoreCpuFactor();
};

CTarnwell2App* GetApp();
