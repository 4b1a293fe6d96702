/*
 * Builds and tears down the one application object and handles its general commands. The
 * constructor publishes the object through a global pointer, sets up the clock and ties command
 * ids to methods; the destructor works in an order that lets documents close while their frame
 * still exists. Document lookups walk the first document template, and the stopwatch takes the
 * difference of two readings of a replaceable clock. A processor count is made on a worker thread,
 * passed over in an atomic and written to the settings by a timer call on the thread that started
 * it.
 */
#include "app/startup/Tarnwell2App.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>

#include "app/frame/FrameDocumentHost.h"
#include "platform/ui/HandOver.h"
#include "app/frame/MainFrame.h"
#include "app/startup/UnattendedAnswerer.h"
#include "app/windows/PrinterDefaults.h"
#include "foundation/LogFile.h"
#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/util/ExtString.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Document.h"
#include "platform/ui/ResourceTable.h"
#include "platform/ui/UiService.h"
#include "resources/BarIds.h"
#include "resources/CommandIds.h"

namespace {

// Set by the constructor and cleared by the destructor of the same object, so GetApp() returns
// null before and after its life.
CTarnwell2App* g_theApp = nullptr;

// The about box: version and build stamp.
class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

protected:
    bool OnInitDialog() override {
        setWindowTitle("About Zembrix");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(RegisterControl(IDC_ABOUT_VERSION, new QLabel(this)));
        layout->addWidget(RegisterControl(IDC_ABOUT_BUILD, new QLabel(this)));
        layout->addWidget(new QLabel("Parts of this product were made with the imaging kit.", this));
        layout->addWidget(AddButton(IDOK, new QPushButton("OK", this)));
        SetDlgItemText(IDC_ABOUT_VERSION, CString("Zembrix Version ") + "6.02");
        CString built;
        // Date and time at which this source file was compiled, which a build that leaves the file
        // alone does not change.
        built.Format("Built on: %s %s", __DATE__, __TIME__);
        SetDlgItemText(IDC_ABOUT_BUILD, built);
        return true;
    }
};

}  // namespace

// The compiled-in resources live in this static library; naming their initialiser keeps them linked.
static void InitZembrixResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so the function stands outside the
    // unnamed one above.
    Q_INIT_RESOURCE(zembrix);
}

CString GetProgramDirectory() {
    return CPlatformDirs::ProgramFolder();
}

CTarnwell2App* GetApp() {
    return g_theApp;
}
CTarnwell2App* CTarnwell2App::Get() {
    return g_theApp;
}

CTarnwell2App::CTarnwell2App() : CWinApp("Zembrix 6") {
    g_theApp = this;
    // Every page and page image made from now on carries the application's data.
    RegisterPageDataFactories();
    SetRegistryKey("Zembrix");
    m_nCmdShow = 3;  // maximised unless the stored window position says otherwise
    m_clock = [] {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        return ClockReading{ms / 1000, static_cast<int>(ms % 1000)};
    };
    // Needs m_clock set, as calling an empty std::function throws.
    m_start = Now();

    RegisterBatchCommands();
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnUpdateCommand(ID_FILE_NEW, [](CCmdUI* ui) { ui->Enable(true); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnUpdateCommand(ID_FILE_OPEN, [this](CCmdUI* ui) { ui->Enable(!m_switches.m_bOpenDisabled); });
    OnUpdateCommand(ID_FILE_MRU_FILE1, [this](CCmdUI* ui) { OnUpdateRecentFileMenu(ui); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    OnUpdateCommand(ID_FILE_PRINT_SETUP, [this](CCmdUI* ui) { ui->Enable(GetDocument() != nullptr); });
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_PREVIEW_MODE, [this] { OnPreviewMode(); });
    OnUpdateCommand(ID_PREVIEW_MODE, [this](CCmdUI* ui) {
        CMainFrame* frame = GetMainFrame();
        auto* view = frame ? dynamic_cast<IDocumentView*>(frame->GetCurrentView()) : nullptr;
        ui->SetCheck(view && view->GetDisplayMode() == 2 ? 1 : 0);
        ui->Enable(view && GetDocument() != nullptr);
    });
    OnCommand(ID_APP_EXIT, [this] {
        if (CMainFrame* f = GetMainFrame()) f->close();
    });
    // The text helpers' own messages reach the user's message box (the log under /nomessages).
    CExtString::SetMessageSink([](const char* text) {
        // Looked up for each message rather than captured, so the sink holds no pointer to an
        // object that may be gone; without an application the message box is used.
        const CTarnwell2App* app = GetApp();
        if (app && app->IsNoMessages())
            CLogFile::WriteLine(text);
        else
            AfxMessageBox(text, MB_OK);
    });
}

CTarnwell2App::~CTarnwell2App() {
    // Only the current object removes the sink, as a later one would have put in its own.
    if (g_theApp == this) CExtString::SetMessageSink(nullptr);
    // The worker writes m_cpuFactor, and destroying a std::thread that is still joinable ends the
    // program, so the wait comes before the members go.
    if (m_cpuThread.joinable()) m_cpuThread.join();
    // Documents go while their windows and panes still have the frame they live in.
    if (m_pFrame) CloseAllDocuments(true);
    if (m_pHost && GetDocumentHost() == m_pHost.get()) SetDocumentHost(nullptr);
    m_pHost.reset();
    // Dialogs made after the frame is gone get no parent rather than a freed one.
    if (m_pFrame && CUiService::Instance().DialogParent() == m_pFrame.get())
        CUiService::Instance().SetDialogParent(nullptr);
    m_pFrame.reset();
    if (m_pUnattended && CUiService::Instance().Answerer() == m_pUnattended.get())
        CUiService::Instance().InstallAnswerer(nullptr);
    // Cleared last, so that what runs while documents and frame close can still call GetApp().
    if (g_theApp == this) g_theApp = nullptr;
}

bool CTarnwell2App::LoadResources() {
    InitZembrixResources();
    CResourceTable& resources = CResourceTable::Instance();
    resources.Clear();
    return resources.LoadDefault();
}

CMainFrame* CTarnwell2App::GetMainFrame() const {
    // Null both without a main window and when it is of another type; callers have to test it.
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

// --- documents ---

CDocument* CTarnwell2App::GetFirstDocument() const {
    CDocTemplate* t = GetDocTemplate(0);
    if (!t) return nullptr;
    POSITION pos = t->GetFirstDocPosition();
    return t->GetNextDoc(pos);
}

CDocument* CTarnwell2App::GetNextDocument(const CDocument* doc) const {
    CDocTemplate* t = GetDocTemplate(0);
    if (!t || !doc) return nullptr;
    POSITION pos = t->GetFirstDocPosition();
    while (pos) {
        CDocument* d = t->GetNextDoc(pos);
        // GetNextDoc has already moved pos past the match, so a null pos here means doc was the
        // last one.
        if (d == doc) return pos ? t->GetNextDoc(pos) : nullptr;
    }
    return nullptr;
}

CDocument* CTarnwell2App::GetLastDocument() const {
    CDocTemplate* t = GetDocTemplate(0);
    if (!t) return nullptr;
    CDocument* last = nullptr;
    POSITION pos = t->GetFirstDocPosition();
    while (pos) last = t->GetNextDoc(pos);
    return last;
}

POSITION CTarnwell2App::GetFirstDocPosition() const {
    CDocTemplate* t = GetDocTemplate(0);
    return t ? t->GetFirstDocPosition() : nullptr;
}

CDocument* CTarnwell2App::GetNextDoc(POSITION& pos) const {
    CDocTemplate* t = GetDocTemplate(0);
    if (!t) {
        // Ends a caller's loop that runs while pos is set.
        pos = nullptr;
        return nullptr;
    }
    return t->GetNextDoc(pos);
}

int CTarnwell2App::GetRecentFileCount() const {
    return m_pRecentFileList ? m_pRecentFileList->GetSize() : 0;
}

void CTarnwell2App::RemoveFirstRecentFile() {
    if (!m_pRecentFileList) return;
    m_pRecentFileList->Remove(0);
    m_pRecentFileList->WriteList();
}

void CTarnwell2App::AddRecentFile(const CString& path) {
    AddToRecentFileList(path);
}

void CTarnwell2App::DropCopyFromRecentList() {
    if (!m_pRecentFileList || m_pRecentFileList->GetCount() == 0) return;
    if (CTW2Doc1::IsWindowCopyPath((*m_pRecentFileList)[0])) RemoveFirstRecentFile();
}

void CTarnwell2App::ResetRecentFileList(int size) {
    // Saved first because the load reads the list back from the settings at its new size; unsaved
    // entries would be lost.
    SaveStdProfileSettings();
    LoadStdProfileSettings(size);
}

// --- stopwatch ---

CTarnwell2App::ClockReading CTarnwell2App::Now() const {
    return m_clock();
}

void CTarnwell2App::StartTiming() {
    m_start = Now();
}

long long CTarnwell2App::GetElapsedSeconds() const {
    // Whole seconds only: from 10.900 to 11.100 gives 1, though 0.2 seconds have passed.
    return Now().seconds - m_start.seconds;
}

CString CTarnwell2App::GetElapsedTimeText() const {
    ClockReading now = Now();
    long long seconds = now.seconds - m_start.seconds;
    int ms = now.milliseconds - m_start.milliseconds;
    // Borrows a second when the milliseconds run backwards: from 10.900 to 12.100 the 2 seconds
    // become 1 and the rest 100 + 1000 - 900 = 200, shown as 00:00:01.200.
    if (now.milliseconds < m_start.milliseconds) {
        seconds -= 1;
        ms = now.milliseconds + 1000 - m_start.milliseconds;
    }
    CString text;
    text.Format("%.2lld:%.2lld:%.2lld.%.3d", seconds / 3600, (seconds % 3600) / 60, seconds % 60,
                std::abs(ms));
    return text;
}

double CTarnwell2App::GetElapsedSecondsExact() const {
    ClockReading now = Now();
    // No borrowing needed, as a negative millisecond part just subtracts: 2 - 0.8 = 1.2 for the
    // same readings.
    return static_cast<double>(now.seconds - m_start.seconds) +
           (now.milliseconds - m_start.milliseconds) * 0.001;
}

CString CTarnwell2App::FormatSeconds(long long seconds) {
    CString text;
    // 3725 gives 01:02:05; hours are not wrapped at 24, so they can take more than two digits.
    text.Format("%.2lld:%.2lld:%.2lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return text;
}

// --- commands ---

void CTarnwell2App::OnFileNew() {
    // Start-up registers the document template before any command can arrive.
    if (!HasDocManager()) return;
    OpenDocumentFile(CString());
}

void CTarnwell2App::OnFileOpen() {
    // Pairs of shown name and patterns, split by bars and closed by a double bar; semicolons part
    // the patterns within a pair.
    static const char* kFilter =
        "Zembrix & Tarnwell Documents|*.zem*; *.zem; *.twd; *.xml; *.des|Image Files|*.tif; *.cal; *.bmp; "
        "*.gp4; "
        "*.jpg; *.rst; *.zsd; *.pdf|ZemAuthor Documents (*.zemEV)|*.zem; *.zemEV|ZemReader Documents "
        "(*.zemFR)|*.zemFR|ZemTakeOff Documents (*.zemTK)|*.zemRP; *.zemTK|ZemMarkUp Documents "
        "(*.zemMU)|*.zemTO; *.zemMU|Tarnwell Documents (*.twd)|*.twd|Zip Files (*.zip)|*.zip|All files "
        "(*.*)|*.*||";
    if (!HasDocManager()) return;
    CString path = CUiService::Instance().GetOpenFileName("Open", kFilter);
    if (path.IsEmpty()) return;
    OpenDocumentFile(path);
}

void CTarnwell2App::OnUpdateRecentFileMenu(CCmdUI* ui) {
    if (!ui->m_pMenu || !m_pRecentFileList) return;
    CMainFrame* frame = GetMainFrame();
    for (int i = 0; i < m_pRecentFileList->GetSize(); ++i) {
        CString entry = (*m_pRecentFileList)[i];
        if (entry.IsEmpty()) break;
        CString upper = entry;
        upper.MakeUpper();
        int p = upper.Find("HTTP:");
        // 0 means that the entry starts with the address and -1 that it has none; only an address
        // behind a prefix is rewritten.
        if (p <= 0) continue;
        CString text;
        text.Format("&%d %s", i + 1, entry.Mid(p).c_str());
        if (frame) frame->GetCommandAction(ID_FILE_MRU_FILE1 + i)->setText(QString::fromUtf8(text.c_str()));
    }
}

void CTarnwell2App::OnFilePrintSetup() {
    // The program's own printer, paper and orientation; the desktop's default printer is left alone.
    QPrinter printer(QPrinter::HighResolution);
    CPrinterDefaults::Application().ChoosePrinter(printer, GetMainFrame());
}

void CTarnwell2App::OnAppAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

// Toggles between display modes 2 and 1. While the document's m_bOrdering is set the menu changes
// too: the order menu on entering mode 2, the document menu on leaving it.
void CTarnwell2App::OnPreviewMode() {
    CMainFrame* frame = GetMainFrame();
    auto* view = frame ? dynamic_cast<IDocumentView*>(frame->GetCurrentView()) : nullptr;
    auto* doc = view ? dynamic_cast<CTW2Doc1*>(view->GetWindow()->GetDocument()) : nullptr;
    if (!view || !doc) return;
    if (view->GetDisplayMode() != 2) {
        view->SetDisplayMode(2);
        if (doc->m_bOrdering) frame->ShowOrderMenu();
        if (doc->GetCurrentTool() == 35 || doc->GetCurrentTool() == 37) doc->ShowToolbarsForTool(0);
    } else {
        view->SetDisplayMode(1);
        if (doc->m_bOrdering) {
            CMDIChildWnd* child = view->GetWindow()->GetParentFrame();
            // Noted before MDIRestore, which changes the state; the menu is swapped while the
            // child is restored, and it is maximised again after.
            const bool maximized = child && child->IsZoomed();
            if (maximized) child->MDIRestore();
            frame->LoadFrameMenu(IDR_DOCUMENT);
            if (maximized) child->MDIMaximize();
            frame->UpdateToolbarVisibility();
        }
    }
    // Shown again in the new mode once this command has returned.
    QPointer<QWidget> alive(view->GetWindow());
    // The view can be gone when the timer fires; the QPointer is null then and nothing is touched.
    // The page is read at that time, so a page change in between counts.
    QTimer::singleShot(0, [alive, view, doc] {
        if (alive) view->ShowPage(doc->GetCurrentPage());
    });
}

void CTarnwell2App::StoreCpuFactorLater() {
    // Counted on a worker once the window is up, so that neither start-up nor the window waits for it; the
    // settings are written on this thread.
    if (m_cpuThread.joinable()) return;
    m_cpuThread = std::thread([this] { m_cpuFactor = MeasureCpuFactor(m_nCpuMeasureMs); });
    // Waits longer than the default count of 1000 ms. The application is looked up again because
    // it may have ended by then.
    QTimer::singleShot(1500, [] {
        if (CTarnwell2App* app = GetApp()) app->StoreCpuFactor();
    });
}

void CTarnwell2App::StoreCpuFactor() {
    // MeasureCpuFactor returns at least 1, so 0 means the worker is still counting and nothing is
    // written. Any other value means it is done, so the join hardly waits.
    if (m_bCpuFactorStored || m_cpuFactor == 0) return;
    if (m_cpuThread.joinable()) m_cpuThread.join();
    WriteProfileInt("General Options", "CPU Factor", static_cast<int>(m_cpuFactor));
    m_bCpuFactorStored = true;
}

// Counts how many clock readings fit into the given time, so a faster machine yields a higher
// number. The steady clock keeps changes of the system time out of it.
long CTarnwell2App::MeasureCpuFactor(int milliseconds) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    long count = 0;
    while (true) {
        // Counted before the test, so even 0 ms gives 1.
        ++count;
        if (clock::now() - start >= std::chrono::milliseconds(milliseconds)) break;
    }
    return count;
}
