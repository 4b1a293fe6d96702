// Start-up and shut-down of the program, in their fixed order.
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/startup/UnattendedAnswerer.h"
#include "app/windows/SplashDlg.h"
#include "foundation/LogFile.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/base/Registry.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/HandOver.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "view/TW2View1.h"

namespace {

constexpr UINT IDR_DOCUMENT_TEMPLATE = 177;
// The exact value loadImagingKit has to return for start-up to go on. It also stands in as the
// result when no such hook is set, so the check then passes.
constexpr int kAllImagingLibraries = 15;
// The collaboration service's hosts: an address still set to the old default moves to the new one.
constexpr const char* kFormerCollabHost = "hub.zembrix.localdomain";
constexpr const char* kCurrentCollabHost = "localhost";
// No separator is put between the two parts, so GetProgramDirectory() has to end in one. The file
// names appended to it in InitInstance rely on the same thing.
CString DefaultCollabRoot(const CCollabNames& names) {
    return GetProgramDirectory() + names.GetFolderName();
}

}  // namespace

// Brings any stored number into the range 0 to 12: -3 gives 0, 6 stays 6, and 40 gives 12.
int CTarnwell2App::ClampHistoryLength(int value) {
    if (value < 1) return 0;
    if (value >= 12) return 12;
    return value;
}

// Runs once per argument, while m_switches keeps its contents from one call to the next. A value
// that must act only once is therefore put back after use; the others stay set for InitInstance to
// read later. An argument that ParseCommandLineSwitch rejects changes nothing here.
void CTarnwell2App::ParseSwitch(CString argument) {
    if (!ParseCommandLineSwitch(argument, m_switches)) return;
    if (m_switches.m_nShowState >= 0) {
        m_nCmdShow = m_switches.m_nShowState;
        // -1 means that no show state is waiting, which is why the test above accepts 0 as a real
        // value.
        m_switches.m_nShowState = -1;
    }
    if (m_switches.m_bHidePageBar) {
        WriteProfileString("Toolbar Visibility", "PageBar", "NO");
        // Without this reset, every later switch on the same command line would write the profile
        // entry again.
        m_switches.m_bHidePageBar = false;
    }
    // These flags are only ever raised here, so a later argument cannot take back what an earlier
    // one turned on.
    if (m_switches.m_bLogOn) m_bLogOn = true;
    if (m_switches.m_bNoMessages) m_bNoMessages = true;
    // m_bRunBatch stays set until InitInstance starts the batch near its end; only the path is
    // copied out here.
    if (m_switches.m_bRunBatch) m_strBatchFilePath = m_switches.m_strBatchFile;
    // Bare page image names of every document are taken from this folder from now on.
    if (m_switches.m_bImagePathGiven) CTW2Doc1::SetImageFolder(m_switches.m_strImagePath);
}

// Left alone decides whether a stored rectangle is used. If it is missing, the window gets a
// margin of 40 on each side: a 1280 x 1024 screen gives 40, 40, 1240, 984. Whatever was chosen is
// written back, so the next start finds a full set of entries.
void CTarnwell2App::ReadWindowPosition(int screenWidth, int screenHeight) {
    const char* file = m_strWindowPositionFile.c_str();
    const char* section = "Window Position";
    CString left = GetPrivateProfileString(section, "Left", "NONE", file, 20);
    if (left.CompareNoCase("NONE") == 0) {
        m_nWindowLeft = 40;
        m_nWindowTop = 40;
        m_nWindowRight = screenWidth - 40;
        m_nWindowBottom = screenHeight - 40;
    } else {
        m_nWindowLeft = std::atoi(left.c_str());
        m_nWindowTop = std::atoi(GetPrivateProfileString(section, "Top", "NONE", file, 20).c_str());
        m_nWindowRight = std::atoi(GetPrivateProfileString(section, "Right", "NONE", file, 20).c_str());
        m_nWindowBottom = std::atoi(GetPrivateProfileString(section, "Bottom", "NONE", file, 20).c_str());
    }
    // Any text other than "Yes", in whatever case, counts as not maximized, and the line below
    // stores it in the plain "Yes" or "No" form.
    m_bWindowMaximized =
        GetPrivateProfileString(section, "Maximized", "No", file, 20).CompareNoCase("Yes") == 0;
    WritePrivateProfileString(section, "Maximized", m_bWindowMaximized ? "Yes" : "No", file);
    auto write = [&](const char* key, int value) {
        CString text;
        text.Format("%d", value);
        WritePrivateProfileString(section, key, text, file);
    };
    write("Left", m_nWindowLeft);
    write("Top", m_nWindowTop);
    write("Right", m_nWindowRight);
    write("Bottom", m_nWindowBottom);
}

// Replaces the first occurrence of the section name in the collaboration folder's path with the
// folder name. The search runs on lower-case copies, but the pieces are cut from the original, so
// the rest of the path keeps its case. With a section name "Abc" and a folder name "Xyz",
// "/data/abc/in" is found at 6 and becomes "/data/Xyz/in".
void CTarnwell2App::RenameCollabRootOnce() {
    int renamed = GetProfileInt("Collab", "Rename", 0);
    CString folder = GetProfileString("Collab", "Collab Root Dir", DefaultCollabRoot(m_collabNames));
    CString lowerFolder = folder, lowerSection = m_collabNames.GetSectionName();
    lowerFolder.MakeLower();
    lowerSection.MakeLower();
    int p = lowerFolder.Find(lowerSection.c_str());
    if (renamed < 1 && p >= 0) {
        CString moved =
            folder.Left(p) + m_collabNames.GetFolderName() + folder.Mid(p + lowerSection.GetLength());
        MoveCollabRootDirectory(folder, moved);
    }
    // Written even when no name was found, so a folder chosen later that happens to contain the
    // section name is left alone.
    WriteProfileInt("Collab", "Rename", 1);
}

// A stored time below one second is raised to 1000, so 200 gives 1000; with no entry the result is
// 3000.
int CTarnwell2App::GetSplashMilliseconds() const {
    return std::max(1000, GetProfileInt("Splash", "Time", 3000));
}

// On success the connected client is kept, because the file can be sent only after the command
// line has been read. On failure it is dropped, so a null m_pHandOverClient means there is nobody
// to hand over to.
bool CTarnwell2App::FindRunningInstance() {
    m_pHandOverClient = std::make_unique<CHandOverClient>();
    if (m_pHandOverClient->Connect(zem::handover::ChannelPath())) return true;
    m_pHandOverClient.reset();
    return false;
}

// True means this instance has nothing left to do and may end, not that the file was accepted: an
// empty path and a refusal both give true. Only a missing answer gives false, and the caller then
// carries on and opens the file itself.
bool CTarnwell2App::HandOverFile(const CString& path) {
    if (path.IsEmpty() || !m_pHandOverClient) return true;
    // The running instance may have another working folder: it gets the full path.
    CString full = path;
    // Names containing "://" are passed on unchanged, since joining them to the working folder
    // would spoil them. From "/home/u", "docs/../a.tif" becomes "/home/u/a.tif"; links are not
    // resolved. If the working folder cannot be determined, the path goes out as it was typed.
    if (path[0] != '/' && path.Find("://") < 0) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path.str()), ec);
        if (!ec) full = absolute.lexically_normal().string();
    }
    const CHandOverClient::Answer answer = m_pHandOverClient->SendPath(full);
    m_pHandOverClient.reset();
    if (answer == CHandOverClient::Answer::Refused)
        CLogFile::WriteLine("The running instance did not take the file.");
    if (answer != CHandOverClient::Answer::NoAnswer) return true;
    // A killed or hanging instance keeps its socket for a while but never answers.
    CLogFile::WriteLine("The running instance did not answer; this one opens the file.");
    return false;
}

// Called only once this instance has decided to stay, with the main frame already created. The
// callback looks the frame up on each request instead of keeping a pointer, and reports false when
// there is none.
void CTarnwell2App::StartHandOverServer() {
    m_pHandOverServer = std::make_unique<CHandOverServer>([this](const CString& path) {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->OnCopyData(path);
    });
    CString error;
    if (!m_pHandOverServer->Listen(zem::handover::ChannelPath(), &error)) {
        // Another instance with the same settings keeps the channel (single instance switched off).
        CLogFile::WriteLine(("No hand-over channel: " + error).c_str());
        m_pHandOverServer.reset();
    }
}

// A hook takes the place of the dialog altogether. Without one, exec() holds up start-up until the
// dialog closes.
void CTarnwell2App::RunSplash() {
    int ms = GetSplashMilliseconds();
    if (m_hooks.runSplash) return m_hooks.runSplash(ms);
    CSplashDlg splash(ms);
    splash.exec();
}

// The three functions are stored and called later, when a document, its window and its view are
// needed.
void CTarnwell2App::RegisterDocumentTemplate() {
    auto tmpl = std::make_unique<CDocTemplate>(
        IDR_DOCUMENT_TEMPLATE, [] { return CTW2Doc1::CreateObject(); },
        [](CMDIFrameWnd* frame) { return CChildFrame::Make(frame); },
        [] { return CTW2View1::CreateObject(); });
    tmpl->SetDocStrings(LoadStringResource(IDR_DOCUMENT_TEMPLATE));
    // At this point in start-up m_pFrame is still null; InitInstance sets the frame on each
    // template again once it exists.
    tmpl->SetMainFrame(m_pFrame.get());
    AddDocTemplate(std::move(tmpl));
}

// Returns false in four cases: the imaging kit is incomplete, the resources do not load, the main
// frame cannot be created, or a running instance has taken over. Only the last one sets
// m_bHandedOver, which tells it apart from a failure. The order of the steps matters, since later
// ones read members that earlier ones fill in.
bool CTarnwell2App::InitInstance() {
    m_traceFile.WriteLine("Entering CTarnwell2App::InitInstance()");

    // 1. Another instance: asked before the settings key is chosen, so from the private profile file.
    Step("single instance");
    m_bAnotherInstance = false;
    // Only the connection is made here. The file to hand over is not known until the command line
    // has been parsed.
    if (GetPrivateProfileInt("General Options", "Single Instance App", 1, "zembrix.ini") != 0)
        m_bAnotherInstance = FindRunningInstance();

    // 2-4. Sockets and dialog controls need no start here; the imaging kit must be complete.
    Step("imaging kit");
    int loaded = m_hooks.loadImagingKit ? m_hooks.loadImagingKit() : kAllImagingLibraries;
    if (loaded != kAllImagingLibraries) {
        AfxMessageBox("Cannot load imaging DLL's", MB_OK);
        return false;
    }
    if (!LoadResources()) {
        AfxMessageBox(CString(CResourceTable::Instance().Error().toUtf8().toStdString()),
                      MB_OK | MB_ICONERROR);
        return false;
    }

    // 5-8. The settings key and what is read from it at once.
    Step("settings");
    SetRegistryKey("Zembrix");
    m_nClickRename = GetProfileInt("General Options", "Click Rename", 0);
    m_nHistoryLength = ClampHistoryLength(GetProfileInt("History", "Max Pages", 6));
    if (GetCollabServerAddress().CompareNoCase(kFormerCollabHost) == 0)
        SetCollabServerAddress(kCurrentCollabHost);

    // 9-10. The first start of this version takes an older version's settings; then the defaults.
    Step("settings migration");
    // Copies only if the common key exists while this version's own path does not. On a machine
    // with neither there is nothing to take over, and once the own path exists the branch is
    // skipped, so current settings are not overwritten.
    if (CRegistry::KeyExists(HKEY_CURRENT_USER, "Software\\Zembrix") &&
        !CRegistry::KeyExists(HKEY_CURRENT_USER, GetAppRegistryPath()))
        CopyOlderVersionSettings();
    PurgeStalePagePasswords();
    LoadStdProfileSettings(5);
    WriteStartupDefaults();

    // 11-14.
    Step("converter");
    RegisterPdfToTiffServer(GetProgramDirectory() + "P2TIFF.DLL");
    {
        CString name, initials, discipline;
        GetUserInfo(name, initials, discipline, false);
    }
    if (GetProfileInt("Splash", "On", 1) == 0) m_bSplashSuppressed = true;
    m_strCacheDir = GetProfileString("HTTP Options", "Cache Directory", "");
    if (m_strCacheDir.IsEmpty()) m_strCacheDir = GetProgramDirectory() + "zemcache";

    // 15. The document template (the frame it puts windows into comes at step 23).
    Step("template");
    RegisterDocumentTemplate();

    // 16-17. The program file and the window position file.
    Step("window position");
    {
        char self[PATH_MAX] = {};
        // readlink() does not terminate the text, so its returned length sets the size of the
        // string. On failure it returns -1 and the program path stays empty.
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        m_strProgramPath = n > 0 ? CString(self, static_cast<int>(n)) : CString();
    }
    m_strWindowPositionFile = CPlatformDirs::WindowsFolder() + "tw.ini";
    // These sizes hold only when there is neither a hook nor a primary screen.
    int screenWidth = 1280, screenHeight = 1024;
    if (m_hooks.screenSize) {
        m_hooks.screenSize(screenWidth, screenHeight);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screenWidth = screen->size().width();
        screenHeight = screen->size().height();
    }
    ReadWindowPosition(screenWidth, screenHeight);

    // 18-19.
    SetReloadLastDocument(
        GetProfileString("General Options", "Reload Last Document", "NO").CompareNoCase("YES") == 0);
    Step("command line");
    // Has to come before the log, the unattended answerer and the showing of the frame, because
    // ParseSwitch sets the m_bLogOn, m_bNoMessages and m_nCmdShow they read.
    for (const CString& argument : GetCommandLineArguments()) ParseSwitch(argument);

    // 20-22. The log.
    Step("log");
    m_bLogOn = m_bLogOn || GetProfileInt("General", "Log File", 0) != 0;
    CLogFile::SetEnabled(m_bLogOn);
    if (m_bLogOn) CLogFile::Open((GetProgramDirectory() + "ZembrixLog.txt").c_str());
    // Unattended: nobody is there to answer, so nothing may wait for an answer.
    if (m_bNoMessages && !CUiService::Instance().Answerer()) {
        m_pUnattended = std::make_unique<CUnattendedAnswerer>(*this);
        CUiService::Instance().InstallAnswerer(m_pUnattended.get());
    }
    m_nCheckPageIds = GetProfileInt("General", "Check Page IDs", 0);
    {
        struct utsname u {};
        int major = 0, minor = 0, build = 0;
        // Reading stops at the first text that does not fit, and numbers not reached stay 0:
        // "6.8.0-45-generic" gives 6, 8, 0, and "6.1" gives 6, 1, 0.
        if (::uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
        CLogFile::Printf("Major Version = %d, Minor Version = %d, Build Number = %d", major, minor, build);
    }

    // 23. The main frame.
    Step("main frame");
    m_pFrame = std::make_unique<CMainFrame>();
    m_pMainWnd = m_pFrame.get();
    // Set before Create() so that a message raised during creation already has its parent. If
    // creation fails, the parent is cleared before the frame is destroyed, so the service is not
    // left with a dangling pointer.
    CUiService::Instance().SetDialogParent(m_pFrame.get());
    if (!m_pFrame->Create()) {
        CUiService::Instance().SetDialogParent(nullptr);
        m_pFrame.reset();
        m_pMainWnd = nullptr;
        return false;
    }
    m_pFrame->setAcceptDrops(true);
    // Each query takes any document, so the cast may give null; such a document answers false, or
    // 1 for the display mode. A document that has no view yet also answers 1.
    m_pFrame->SetDocumentQueries({[](CDocument* d) {
                                      auto* doc = dynamic_cast<CTW2Doc1*>(d);
                                      return doc && doc->m_bOrdering;
                                  },
                                  nullptr,
                                  [](CDocument* d) {
                                      auto* doc = dynamic_cast<CTW2Doc1*>(d);
                                      return doc && doc->IsWindowCopy();
                                  },
                                  [](CDocument* d) {
                                      auto* doc = dynamic_cast<CTW2Doc1*>(d);
                                      return doc && doc->GetView() ? doc->GetView()->GetDisplayMode() : 1;
                                  }});
    m_pHost = std::make_unique<CFrameDocumentHost>(*m_pFrame);
    SetDocumentHost(m_pHost.get());
    // The templates were registered before the frame existed, so they get it now, before a
    // document can be opened.
    for (int i = 0; i < GetDocTemplateCount(); ++i) GetDocTemplate(i)->SetMainFrame(m_pFrame.get());

    // 24. Shown in the state the command line asked for; then the framework's own flags and file.
    CZembrixCommandLineInfo cmdInfo;
    // m_nCmdShow may have been replaced by a switch. With 0 the frame exists but is not shown.
    switch (m_nCmdShow) {
        case 0:
            break;
        case 2:
        case 6:
            m_pFrame->showMinimized();
            break;
        default:
            m_pFrame->show();
            break;
    }
    ParseCommandLine(cmdInfo);
    if (m_bNoMessages) m_bSplashSuppressed = true;  // 25

    // 26-27.
    Step("project folders");
    GetProjectLocation();
    RemoveEmptyProjectFolders();
    {
        CString viewers =
            GetProfileString("PDF Options", "Acrobat Versions", "AcroExch.Document\r\nAcroExch.Document.7");
        // Turns the list into entries that each end in a star. The default becomes
        // "AcroExch.Document*AcroExch.Document.7*": the first star is at 17, so the second entry
        // starts at 18, and the loop ends at 38, the length. Because of the closing star, Find()
        // succeeds on every pass. An empty setting becomes a single star, whose empty entry is
        // skipped.
        viewers.Replace("\r\n", "*");
        if (viewers.Right(1) != "*") viewers += "*";
        int start = 0;
        while (start < viewers.GetLength()) {
            int star = viewers.Find('*', start);
            CString id = viewers.Mid(start, star - start);
            // One successful registration is enough; a later entry that fails does not clear the
            // flag.
            if (!id.IsEmpty() && RegisterSilentPrintVerb(id)) m_bSilentPdfPrinting = true;
            start = star + 1;
        }
        DetectBrowserPath();
    }

    // 28. Group files: of two ".GRP" names the second one counts.
    const std::vector<CString>& args = GetCommandLineArguments();
    // The size is tested before args[1] is read, and both endings are compared without regard to
    // case.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen && args.size() >= 2 &&
        cmdInfo.m_strFileName.Right(4).CompareNoCase(".GRP") == 0 &&
        args[1].Right(4).CompareNoCase(".GRP") == 0)
        cmdInfo.m_strFileName = args[1];

    // 29. A running instance takes the file, and this one ends.
    Step("hand-over");
    // The single-instance setting is read a second time, now from the settings key, so either
    // place can switch the hand-over off. In that case m_bAnotherInstance stays true although this
    // instance goes on running.
    if (m_bAnotherInstance && GetProfileInt("General Options", "Single Instance App", 1) != 0 &&
        m_pHandOverClient && HandOverFile(cmdInfo.m_strFileName)) {
        m_bHandedOver = true;
        return false;
    }
    // Closes a connection that was made but not used because the setting turned the hand-over off.
    m_pHandOverClient.reset();
    StartHandOverServer();

    // 30-32.
    if (!m_bSplashSuppressed && !m_switches.m_bNoSplash && !m_bNoMessages) {
        Step("splash");
        m_bSplashSuppressed = true;
        RunSplash();
    }
    Step("collab rename");
    RenameCollabRootOnce();
    // The stored setting can only add to the switch: one given on the command line stands whatever
    // the profile says.
    if (!m_switches.m_bOpenDisabled) m_switches.m_bOpenDisabled = GetProfileInt("Switches", "xopen", 0) != 0;

    // 33. Embedded or automated starts end here.
    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
        Step("embedded");
        return true;
    }

    // 34. The document to open; no empty document is made at start-up.
    Step("reload");
    // Any command but FileNew that has no file becomes FileNothing. FileNew turns into FileOpen
    // only if reloading is on and the recent list has a first entry; otherwise it stays FileNew
    // and the block that runs the command is skipped.
    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew && cmdInfo.m_strFileName.IsEmpty())
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew && IsReloadLastDocument()) {
        cmdInfo.m_strFileName = GetProfileString("Recent File List", "File1", "");
        if (!cmdInfo.m_strFileName.IsEmpty()) cmdInfo.m_nShellCommand = CCommandLineInfo::FileOpen;
    }
    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileNew) {
        Step("open");
        const bool opened = ProcessShellCommand(cmdInfo);
        // The document's first view ends the program after a job of the command line; a document that did
        // not open leaves the job undone and nobody to end the program.
        const bool job = m_switches.m_bMakePreviews || m_switches.m_bExportPageList ||
                         m_switches.m_bSaveAsCurrentFormat || m_switches.m_bPrint;
        // Without a job switch, a failed open leaves the program running with its frame, as
        // someone may be there to choose another file.
        if (!opened && job && cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
            CLogFile::WriteLine(
                ("The command line's job was not done: " + cmdInfo.m_strFileName + " could not be opened.")
                    .c_str());
            ++m_nUnattendedFailures;
            m_pFrame->PostCommand(ID_APP_EXIT);
        }
    }

    // 35. The batch file of /dobatch.
    if (m_switches.m_bRunBatch) {
        Step("batch");
        // Cleared before the runner is called, so the request no longer looks pending while the
        // batch is running.
        m_switches.m_bRunBatch = false;
        if (m_batchRunner) m_batchRunner(m_strBatchFilePath);
    }

    // 36. The processor figure is counted off the start-up path.
    Step("cpu factor");
    StoreCpuFactorLater();
    m_traceFile.WriteLine("Leaving CTarnwell2App::InitInstance()");
    CLogFile::WriteLine("Leaving CTarnwell2App::InitInstance()");
    return true;
}

int CTarnwell2App::ExitInstance() {
    m_traceFile.WriteLine("CTarnwell2App::ExitInstance()");
    // The thread has to finish before StoreCpuFactor() runs. The test covers runs that ended
    // before the thread was started, where join() would throw.
    if (m_cpuThread.joinable()) m_cpuThread.join();
    StoreCpuFactor();
    // Closed before the settings are saved, so that no further file is accepted while the program
    // is shutting down.
    m_pHandOverServer.reset();
    // The collaboration password never outlives the run; a second instance leaves the first one's alone.
    if (!m_bAnotherInstance) SaveCollabCredentials("", "");
    SaveStdProfileSettings();
    CLogFile::Close();
    return 0;
}
