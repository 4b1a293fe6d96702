/*
 * Runs the main window, which lists the registered projects and turns a distribution file into an
 * unpacked, registered project. StartUp builds the form and loads its settings, then processes the
 * file on the command line or fills the list. Files from the command line, the open dialog and
 * other processes all go through Process_File: read the descriptor, download, compare the digest,
 * unzip, register, refresh the list. Long steps pump events, so the window can be closed or handed
 * a file in the middle of them; Processing, m_downloading and m_closeRequested decide what happens
 * then.
 */
#include "downloader/ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "downloader/net/DataConnection.h"
#include "downloader/ui/OtherForms.h"
#include "downloader/ui/QtSocketPump.h"
#include "platform/base/Registry.h"
#include "platform/kits/HttpClient.h"
#include "platform/ui/HandOver.h"
#include "platform/ui/UiService.h"
#include "tolvane/Tolvane.h"

namespace fs = std::filesystem;
using namespace dunmerel;

namespace {

constexpr const char* kPrompt = "System Prompt";
constexpr const char* kMessage = "System Message";
constexpr const char* kError = "System Error";
// Stored positions and widths are in twips, so reading divides and saving multiplies: 1800 twips
// are 120 pixels.
constexpr int kTwips = 15;  // twips to a pixel

int Ask(const std::string& text) {
    return CUiService::Instance().MessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION, kPrompt);
}

void Tell(const std::string& text, const char* caption = kMessage, UINT icon = MB_ICONEXCLAMATION) {
    CUiService::Instance().MessageBox(text.c_str(), MB_OK | icon, caption);
}

// Text that is no number reads as 0, not as def.
int SettingInt(const std::string& name, const std::string& def) {
    return std::atoi(GetServiceSetting(name, def).c_str());
}

void Save(const std::string& name, const std::string& value) {
    try {
        SaveServiceSetting(name, value);
    } catch (const tolvane::AutomationError&) {
        // The layout is only a convenience; a store that refuses it costs the next start its placement.
    }
}

// Lets repaints through during long work. Clicks, timers and close requests are handled too, so a
// caller can be entered again from here.
void Pump() {
    QApplication::processEvents();
}

// The events of the download in progress, as the form takes them.
class DownloadEvents : public DataConnectionEvents {
public:
    DownloadEvents(std::function<void(std::int64_t, std::int64_t)> bytes,
                   std::function<void(bool, long)> done)
        : m_bytes(std::move(bytes)), m_done(std::move(done)) {}
    // Not owned. It must be set before the transfer starts, because BytesReceived asks it for the
    // length.
    DataConnection* connection = nullptr;
    // A plain disconnect counts as the end of the download, not as a failure.
    void Disconnected(long) override { m_done(false, -1); }
    void DownloadFailed(long code, long) override { m_done(true, code); }
    void BytesReceived(std::int64_t received, long) override {
        m_bytes(received, connection->DownloadLength());
    }

private:
    std::function<void(std::int64_t, std::int64_t)> m_bytes;
    std::function<void(bool, long)> m_done;
};

// Cuts at the last backslash, as in registry paths: Brevalt\Projects\101 gives 101. Text without a
// backslash comes back whole.
std::string LastSegment(const std::string& path) {
    const std::size_t at = path.rfind('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Builds and wires the widgets but reads no settings and lists no projects; Load and
// RefreshProjectList do that afterwards.
frmMain::frmMain(QWidget* parent) : QMainWindow(parent), m_pump(std::make_unique<CQtSocketPump>()) {
    setWindowTitle(kCaption);
    setObjectName("frmMain");
    QFont font("Verdana");
    font.setPointSizeF(8.25);
    setFont(font);
    resize(7515 / kTwips, 4635 / kTwips);

    mnuFile = menuBar()->addMenu("&File");
    mnuFile_File = mnuFile->addAction("&Load Distribution File");
    mnuFile_Project = mnuFile->addAction("&Open Selected Project");
    mnuFile_Clear = mnuFile->addAction("&Clear Selected  Project");
    mnuFile->addSeparator();
    mnuFile_Close = mnuFile->addAction("&Close");
    mnuSetup = menuBar()->addAction("&Setup");
    mnuAbout = menuBar()->addAction("&About");

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    ListView1 = new QTreeWidget(central);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The order is relied on elsewhere: SortItems takes columns 1 and 2 as dates, and
    // RefreshProjectList fills the cells by number.
    ListView1->setHeaderLabels({"Project #", "Last Update", "Bid Date", "Name"});
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(true);
    top->addWidget(ListView1, 1);
    Frame1 = new QFrame(central);
    auto* buttons = new QVBoxLayout(Frame1);
    Command2 = new QPushButton("&Open Project", Frame1);
    Command3 = new QPushButton("&Clear Project", Frame1);
    Command1 = new QPushButton("&Close", Frame1);
    QFont bold = Command1->font();
    bold.setBold(true);
    Command1->setFont(bold);
    for (QPushButton* b : {Command2, Command3, Command1}) {
        b->setMinimumHeight(40);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    top->addWidget(Frame1);
    outer->addLayout(top, 1);

    Frame2 = new QFrame(central);
    Frame2->setFrameShape(QFrame::StyledPanel);
    auto* progress = new QVBoxLayout(Frame2);
    Label1 = new QLabel("Downloading ...", Frame2);
    QFont small("Verdana");
    small.setPointSizeF(6.75);
    small.setBold(true);
    Label1->setFont(small);
    ProgressBar1 = new QProgressBar(Frame2);
    ProgressBar1->setTextVisible(false);
    UNZipStatus = new QLabel(Frame2);
    progress->addWidget(Label1);
    progress->addWidget(ProgressBar1);
    progress->addWidget(UNZipStatus);
    Frame2->hide();
    outer->addWidget(Frame2);
    setCentralWidget(central);

    // Button, menu entry and double click share one method, so EnableControls has to switch off
    // all three routes.
    connect(Command2, &QPushButton::clicked, this, [this] { OpenSelectedProject(); });
    connect(mnuFile_Project, &QAction::triggered, this, [this] { OpenSelectedProject(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedProject(); });
    connect(Command3, &QPushButton::clicked, this, [this] { ClearSelectedProject(); });
    connect(mnuFile_Clear, &QAction::triggered, this, [this] { ClearSelectedProject(); });
    // Goes through closeEvent, so a close by button or menu is refused or delayed just like one
    // from the window frame.
    connect(Command1, &QPushButton::clicked, this, [this] { close(); });
    connect(mnuFile_Close, &QAction::triggered, this, [this] { close(); });
    connect(mnuFile_File, &QAction::triggered, this, [this] { LoadDistributionFile(); });
    connect(mnuSetup, &QAction::triggered, this, [this] { ShowSetup(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { ShowAbout(); });
    // The tree's own sorting stays off; a header click reorders the rows through SortItems.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortByColumn(column); });
    // 510 by 385 pixels, more than the 501 by 309 set at the top, so the window starts at this
    // minimum unless Load gives it another size.
    setMinimumSize(7650 / kTwips, 5775 / kTwips);
}

frmMain::~frmMain() = default;

void frmMain::Load() {
    ProxyInUse = false;
    // 2 is the maximized state, as SaveLayout writes it, and also the default for a first start. A
    // window closed while minimized (1) comes back at its normal place.
    if (SettingInt("State", "2") != 2) {
        // Negative positions become 0, so the window does not start beyond the left or top edge.
        const int left = std::max(0, SettingInt("Left", "0")), topEdge = std::max(0, SettingInt("Top", "0"));
        move(left / kTwips, topEdge / kTwips);
        const int w = SettingInt("Width", "0"), h = SettingInt("Height", "0");
        // Without a stored size the one from the constructor stays.
        if (w > 0 && h > 0) resize(w / kTwips, h / kTwips);
    } else {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // A proxy name in the settings is what switches the proxy on; there is no separate flag.
    ProxyInUse = !GetServiceSetting("proxy", "").empty();
    const char* widths[] = {"1800", "1500", "1500", "6000"};
    // The settings count columns from 1 and the list from 0, so Col1 is column 0.
    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, SettingInt("Col" + std::to_string(c + 1), widths[c]) / kTwips);
    // ConvertOldProjects sets this to 1 unless the user asks to see it again.
    if (Lower(GetServiceSetting("CheckOld", "0")) == "0") ConvertOldProjects();
    // Holds until the list is first filled, as RefreshProjectList sets its own order.
    SortColumn = 0;
    SortDescending = false;
    SetHeaderSortMark();
}

// Copies project records from the local machine's branch to the current user's. The old records
// stay, so a user who wants the question again is offered the same projects next time.
void frmMain::ConvertOldProjects() {
    // The whole window is off, because Pump and the questions below handle events while the
    // records are being copied.
    setEnabled(false);
    Pump();
    m_keyList.clear();
    EnumerateSubKeys(kProjectsKey, 2);
    // Stays false if nothing is found, so CheckOld is set and later starts skip the search.
    bool again = false;
    if (!m_keyList.empty()) {
        std::vector<std::string> ids;
        // Each id is followed by its separator, the last one too, so find succeeds each time:
        // 101<|>102<|> gives 101 and 102. The 3 is the separator's length.
        for (std::size_t at = 0; at < m_keyList.size();) {
            const std::size_t end = m_keyList.find("<|>", at);
            ids.push_back(m_keyList.substr(at, end - at));
            at = end + 3;
        }
        const std::string n = std::to_string(ids.size());
        const std::string next = "Do you want this utility to run the next time your start Dunmerel?";
        if (Ask("Dunmerel has detected " + n +
                " project(s) that can be converted to the new format - Convert Now?") == IDYES) {
            for (const std::string& id : ids) {
                const std::string oldKey = std::string(kProjectsKey) + "\\" + id;
                const std::string newKey = "Brevalt\\Projects\\" + id;
                // Each project has its own try, so one that cannot be stored is reported and the
                // rest still go through.
                try {
                    auto settings = tolvane::Create<tolvane::RegSettings>();
                    for (const char* value : {"Name", "Date", "Storage", "Update"})
                        settings->SaveSettingEx(tolvane::vsHK_Current_User,
                                                std::string(kMakerKey) + "\\" + newKey, value,
                                                GetMachineSetting(oldKey, value, ""), tolvane::vsStringVal);
                } catch (const tolvane::AutomationError& e) {
                    Tell("The project " + id + " could not be converted: " + e.Description());
                }
            }
            again = Ask("Dunmerel has converted your existing projects - " + next) == IDYES;
        } else {
            again = Ask(next) == IDYES;
        }
    }
    if (!again) Save("CheckOld", "1");
    // RefreshProjectList uses the same list, so nothing may stay behind in it.
    m_keyList.clear();
    setEnabled(true);
    setWindowTitle(kCaption);
    Pump();
}

// Walks the tree below path, parents before children, adding each key to m_keyList. Branch 2 is
// the local machine, any other value the current user. False means that path itself does not
// exist; the results of the inner calls are not used.
bool frmMain::EnumerateSubKeys(const std::string& path, int branch) {
    const HKEY root = branch == 2 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (!CRegistry::KeyExists(root, path.c_str())) return false;
    AddKeyToList(branch, path);
    CStringArray names;
    CRegistry::EnumKeys(root, path.c_str(), names);
    std::vector<std::string> collected;
    for (int i = 0; i < names.GetSize(); ++i) collected.emplace_back(static_cast<const char*>(names[i]));
    for (const std::string& name : collected) EnumerateSubKeys(path + "\\" + name, branch);
    return true;
}

void frmMain::AddKeyToList(int branch, const std::string& path) {
    const HKEY root = branch == 2 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (!CRegistry::KeyExists(root, path.c_str())) {
        // MB_OK is 0, so passing it as the icon shows none.
        Tell("Error RegOpenKeyEx for " + path, "Brevalt Download Manager", MB_OK);
        return;
    }
    const std::string last = LastSegment(path);
    // The projects key is the root of the walk and no project, so it is left out, whatever its
    // case.
    if (Lower(last) != "projects") m_keyList += last + "<|>";
}

// Rebuilds the list from the current user's records. Existing rows are deleted, so pointers to
// them must not be used afterwards.
void frmMain::RefreshProjectList() {
    m_keyList.clear();
    EnumerateSubKeys(kProjectsKey, 1);
    ListView1->clear();
    for (std::size_t at = 0; at < m_keyList.size();) {
        const std::size_t end = m_keyList.find("<|>", at);
        const std::string id = m_keyList.substr(at, end - at);
        at = end + 3;
        const std::string sub = "Brevalt\\Projects\\" + id;
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, QString::fromStdString(id));
        // Opening and clearing take the id from here, so they do not depend on the text shown.
        item->setData(0, Qt::UserRole, QString::fromStdString(id));
        item->setText(1, QString::fromStdString(GetMakerSetting(sub, "Update", "")));
        item->setText(3, QString::fromStdString(GetMakerSetting(sub, "Name", "")));
        item->setText(2, QString::fromStdString(GetMakerSetting(sub, "Date", "")));
    }
    m_keyList.clear();
    // Latest bid date first, the mark saying so; the next click on any column sorts it descending.
    SortToggle = false;
    SortColumn = 2;
    SortDescending = true;
    SortItems();
    SetHeaderSortMark();
}

// The toggle is shared by all columns: after a refresh, a click on column 0 sorts descending, and
// a click on column 3 right after it sorts ascending.
void frmMain::SortByColumn(int column) {
    SortColumn = column;
    SortToggle = !SortToggle;
    SortDescending = SortToggle;
    SortItems();
    SetHeaderSortMark();
}

void frmMain::SortItems() {
    // One meaning for every column: descending puts the greatest first, the latest date for the date columns.
    // A date column's text that is no date sorts as the earliest date.
    const bool dates = SortColumn == 1 || SortColumn == 2;
    // Taking a row out of the tree hands over its ownership; the rows belong to this vector until
    // the loop at the end puts them back.
    std::vector<QTreeWidgetItem*> items;
    while (ListView1->topLevelItemCount() > 0) items.push_back(ListView1->takeTopLevelItem(0));
    // Rows that compare equal keep their present order, so sorting by name and then by date leaves
    // equal dates in name order.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        int order;
        if (dates) {
            const std::time_t x = ParseShortDate(a->text(SortColumn).toStdString());
            const std::time_t y = ParseShortDate(b->text(SortColumn).toStdString());
            order = x < y ? -1 : x > y ? 1 : 0;
        } else {
            // Project numbers are compared as text too, which can put 10 ahead of 9.
            order = QString::localeAwareCompare(a->text(SortColumn), b->text(SortColumn));
        }
        // Both directions need a strict comparison. Negating the ascending one would call equal
        // rows ordered both ways, which the sort does not allow.
        return SortDescending ? order > 0 : order < 0;
    });
    for (QTreeWidgetItem* item : items) ListView1->addTopLevelItem(item);
}

void frmMain::SetHeaderSortMark() {
    ListView1->header()->setSortIndicator(SortColumn,
                                          SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The window's own close button keeps working, so closeEvent has to deal with a close during
// processing.
void frmMain::EnableControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command3, ListView1})
        w->setEnabled(enabled);
    mnuFile->setEnabled(enabled);
    // The menu bar shows the menu through this action, so the title is switched along with the
    // entries.
    mnuFile->menuAction()->setEnabled(enabled);
    mnuSetup->setEnabled(enabled);
    mnuAbout->setEnabled(enabled);
}

// One area serves two phases: the bar for a download, the text line for unpacking.
void frmMain::ShowProgressArea(bool downloading) {
    Frame2->show();
    ProgressBar1->setVisible(downloading);
    UNZipStatus->setVisible(!downloading);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label1->show();
    Label1->setText(downloading ? "Downloading ..." : "Processing Files ...");
    UNZipStatus->clear();
    // Shows the area now, since the work that follows may not return to the event loop for a
    // while.
    Pump();
}

void frmMain::HideProgressArea() {
    ProgressBar1->hide();
    UNZipStatus->hide();
    Label1->hide();
    Frame2->hide();
}

// Each step runs while reason is still OK. A failure puts its message there and skips the steps
// that remain, but the cleanup, the list refresh and the release of the controls at the end run
// either way.
void frmMain::Process_File() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableControls(false);
    Pump();
    Processing = true;
    std::string reason = "OK";
    std::string archive;
    std::string why;
    // The conditions run in order and stop at the first failure, so the descriptor's entries are
    // used below after CheckDescriptor has accepted them.
    if (!ReadProjectDescriptor(DistributionPath, m_descriptor, why) || !CheckDescriptor(m_descriptor, why)) {
        reason = why;
    } else if ((archive = MakeWorkArchive(why)).empty()) {
        reason = why;
    } else {
        // Set before the download, as StartDistributionDownload writes to this path.
        m_workArchive = archive;
        reason = StartDistributionDownload(m_descriptor[0].entry);
        // Compared before anything is unpacked. A descriptor that carries no digest skips the
        // comparison.
        const std::string digest = DescriptorDigest(m_descriptor);
        if (reason == "OK" && !digest.empty() && FileSha256(archive) != digest)
            reason = "The downloaded archive does not match its digest";
        // The close may come just as the last bytes arrive, when the download still ends well;
        // unpacking must not start then.
        if (reason == "OK" && m_closeRequested) reason = "the window was closed";
        if (reason == "OK") {
            ShowProgressArea(false);
            // The callback pumps events, so the percentage shows while unpacking. A close during
            // this phase is refused by closeEvent, because m_downloading is false again.
            reason = UnzipDistribution(archive, StorageFolder(), m_descriptor[2].entry,
                                       [this](const std::string& name, int percent) {
                                           UNZipStatus->setText(QString::fromStdString(name) + "  " +
                                                                QString::number(percent) + "%");
                                           Pump();
                                       });
            HideProgressArea();
        }
        // Comes last, so a project is not registered before its files are in place.
        if (reason == "OK" && !RegisterProject(m_descriptor, why)) reason = why;
    }
    // Runs after success and failure alike. Either file may not exist, so errors are ignored.
    if (!archive.empty()) {
        std::error_code ignored;
        fs::remove(archive, ignored);
        fs::remove(archive + ".part", ignored);
    }
    // The list is refreshed whatever happened, so it never stays empty after a failed start.
    RefreshProjectList();
    QApplication::restoreOverrideCursor();
    // A download the user stopped by closing the window needs no message: the window goes.
    if (reason != "OK" && !m_closeRequested)
        Tell("Error processing files - " + reason + " ...", kError, MB_ICONERROR);
    Pump();
    // Cleared after the last Pump, so a file handed over during it stays in the queue for the
    // timer below.
    Processing = false;
    EnableControls(true);
    m_workArchive.clear();
    // The zero timers run from the event loop, after this method has returned and Processing is
    // false. A requested close goes before files still waiting.
    if (m_closeRequested)
        QTimer::singleShot(0, this, [this] { close(); });
    else if (!m_handed.empty())
        QTimer::singleShot(0, this, [this] { TakeHandedFile(); });
}

// If the channel cannot be opened the server is dropped and false returned; the window works
// without it.
bool frmMain::StartHandOverServer() {
    m_handOver = std::make_unique<CHandOverServer>([this](const CString& path) {
        // The callback just queues the path and returns; the timer starts the work later, so the
        // sender does not wait for a whole download.
        m_handed.push_back(path.str());
        raise();
        activateWindow();
        QTimer::singleShot(0, this, [this] { TakeHandedFile(); });
        return true;
    });
    if (m_handOver->Listen(zem::handover::ChannelPath("dunmerel"))) return true;
    m_handOver.reset();
    return false;
}

void frmMain::TakeHandedFile() {
    // One processing at a time: the rest wait for the end of the one that runs.
    if (Processing || m_handed.empty() || m_closeRequested) return;
    DistributionPath = m_handed.front();
    // Removed before the work starts: Process_File schedules this method again while the queue
    // holds anything, and would take the same file twice.
    m_handed.erase(m_handed.begin());
    Process_File();
}

// Drops all quotes and trims spaces at both ends but keeps those inside: "/tmp/my file" in quotes
// gives /tmp/my file. Empty or blank input gives an empty path, which StartUp takes as no file.
std::string DistributionPathOf(const std::string& commandLine) {
    std::string path;
    for (char c : commandLine)
        if (c != '"') path += c;
    const std::size_t a = path.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : path.substr(a, path.find_last_not_of(' ') - a + 1);
}

// NoAnswer covers an empty path, a channel that cannot be reached and an exchange that ended in
// neither taken nor refused.
HandOverResult HandDistributionToRunning(const std::string& path) {
    if (path.empty()) return HandOverResult::NoAnswer;
    CHandOverClient client;
    if (!client.Connect(zem::handover::ChannelPath("dunmerel"))) return HandOverResult::NoAnswer;
    // The running window may work in another folder: it gets the whole path.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // If the absolute path cannot be found, the path goes out as given. Normalizing works on the
    // text alone: /home/a/../b becomes /home/b.
    switch (client.SendPath(CString((ec ? fs::path(path) : absolute).lexically_normal().string()))) {
        case CHandOverClient::Answer::Taken:
            return HandOverResult::Taken;
        case CHandOverClient::Answer::Refused:
            return HandOverResult::Refused;
        default:
            return HandOverResult::NoAnswer;
    }
}

// Returns OK or a sentence for the user. Addresses with https go to HttpDownloadToFile, all others
// to DownloadFile; both routes leave their outcome in DownloadHasFailed and m_failureDetail.
std::string frmMain::StartDistributionDownload(const std::string& url) {
    ShowProgressArea(true);
    std::string server, user, password;
    unsigned port = 0;
    if (ProxyInUse) {
        server = GetServiceSetting("proxy", "");
        const std::string text = GetServiceSetting("proxyport", "0");
        const unsigned long p = std::strtoul(text.c_str(), nullptr, 10);
        // A number above 65535 is no port and becomes 0, as does text without digits: 70000 gives
        // 0.
        port = p <= 65535 ? static_cast<unsigned>(p) : 0;
        user = GetServiceSetting("proxyuser", "");
        password = ReadProxyPassword();
    }
    DownloadHasFailed = false;
    m_failureDetail.clear();
    // Tells closeEvent that the work under way can be stopped, unlike unpacking.
    m_downloading = true;
    // A negative value means no limit, as the tests on cap below show.
    const std::int64_t cap = MaxArchiveBytes();
    const bool https = Lower(url).rfind("https://", 0) == 0;
    if (https) {
        // Secure archives go through the internet kit, which verifies the server's certificate.
        CHttpDownloadOptions options;
        options.userAgent = "Dunmerel/6.0";
        // An office whose server has its own certificate authority names that authority's file here.
        options.caBundle = GetServiceSetting("CertificateFile", "");
        if (ProxyInUse) {
            const ProxyKind kind = ReadProxyKind();
            // Any kind other than Http and Socks4 is taken as SOCKS 5.
            const char* scheme = kind == ProxyKind::Http     ? "http://"
                                 : kind == ProxyKind::Socks4 ? "socks4://"
                                                             : "socks5://";
            options.proxy = scheme + server + ":" + std::to_string(port);
            options.proxyUser = user;
            options.proxyPassword = password;
        }
        // The callback can only answer true or false, so the reason for a false goes here. It
        // stays empty when the user closed the window.
        std::string refusal;
        // Measured once, before the transfer, in the folder the archive goes to; a negative value
        // switches the check off.
        const std::int64_t room = FreeSpace(fs::path(m_workArchive).parent_path().string());
        options.progress = [&, this](std::int64_t received, std::int64_t total) {
            // An announced length that is too large stops the transfer without waiting for the
            // bytes.
            if (total >= 0 && cap >= 0 && total > cap) {
                refusal = "the download is " + std::to_string(total) + " bytes, more than the " +
                          std::to_string(cap) + " bytes allowed";
                return false;
            }
            if (total >= 0 && room >= 0 && total > room) {
                refusal = "the download is " + std::to_string(total) + " bytes, more than the " +
                          std::to_string(room) + " bytes free for it";
                return false;
            }
            // Covers a server that announces no length or too small a one: with a cap of 1000,
            // byte 1001 ends the transfer whatever total says.
            if (cap >= 0 && received > cap) {
                refusal = "the download is more than the " + std::to_string(cap) + " bytes allowed";
                return false;
            }
            ShowDownloadProgress(received, total, false);
            // HttpDownloadToFile does not return until the transfer ends, so a click on close gets
            // through here and the next line then stops it.
            Pump();
            return !m_closeRequested;
        };
        const CHttpDownloadResult result = HttpDownloadToFile(url, m_workArchive, options);
        DownloadHasFailed = !result.ok;
        if (result.ok) ShowDownloadProgress(result.bytes, result.bytes, true);
        // The most specific reason comes first: a limit set here, then the user's close, then the
        // server's status, and last the error the kit reports.
        if (!result.ok)
            m_failureDetail = !refusal.empty()   ? refusal
                              : m_closeRequested ? std::string("the download was stopped")
                              : result.status > 0
                                  ? "the server " + UrlHost(url) + " answered with the status " +
                                        std::to_string(result.status)
                                  : result.error;
    } else {
        // DownloadFile joins folder and name as they are, so the slash has to be added here.
        const fs::path work(m_workArchive);
        DownloadFile(work.parent_path().string() + "/", url, work.filename().string(), port, ProxyInUse, user,
                     password, server);
    }
    // Cleared before unpacking can start, so that a close is refused from then on.
    m_downloading = false;
    HideProgressArea();
    if (!DownloadHasFailed) return "OK";
    // The message names the archive's address and what failed, never the private file it went to.
    return "The archive " + url + " could not be downloaded" +
           (m_failureDetail.empty() ? std::string(", please try again.") : ": " + m_failureDetail);
}

void frmMain::ShowDownloadProgress(std::int64_t received, std::int64_t length, bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Paints at most once per ProgressInterval. The calls made at the end of a download set force,
    // so the last count is not lost.
    if (!force && now - m_lastPaint < ProgressInterval) return;
    m_lastPaint = now;
    if (length > 0) {
        // The bar counts in thousandths, so lengths beyond its integer range still fit.
        ProgressBar1->setMaximum(1000);
        // Multiplying first keeps the fraction: 2,500,000 of 10,000,000 bytes give 250. The
        // minimum holds the bar at its end if more arrives than was announced.
        ProgressBar1->setValue(static_cast<int>(std::min<std::int64_t>(1000, received * 1000 / length)));
        Label1->setText(QString::fromStdString("Downloading ... (" + FormatByteSize(received) + " of " +
                                               FormatByteSize(length) + ")"));
        // Draws at once instead of waiting for the event loop.
        Label1->repaint();
    } else {
        // Without a known length there is no share to show, so the bar stays empty.
        ProgressBar1->setValue(0);
    }
}

// Makes a blocking call out of the event-driven DataConnection: it starts the transfer and runs a
// nested event loop until an event reports the end. The window stays alive meanwhile, so
// closeEvent can run inside this call.
void frmMain::DownloadFile(const std::string& folder, const std::string& url, const std::string& file,
                           unsigned port, bool useProxy, const std::string& user, const std::string& password,
                           const std::string& server) {
    DownloadDone = false;
    std::string description;
    StartWinsock(description);
    QEventLoop loop;
    std::int64_t lastReceived = 0, lastLength = -1;
    // The callbacks hold references to the locals above, and the connection holds a pointer to
    // events, so all of these must outlive the connection.
    DownloadEvents events(
        [&](std::int64_t received, std::int64_t length) {
            lastReceived = received;
            lastLength = length;
            ShowDownloadProgress(received, length, false);
        },
        [&](bool failed, long code) {
            DownloadHasFailed = failed;
            m_lastFailure = code;
            // The detail is fetched now, while the connection still exists.
            if (failed) m_failureDetail = m_remote ? m_remote->FailureDetail() : std::string();
            DownloadDone = true;
            loop.quit();
        });
    auto RemoteFile = std::make_unique<DataConnection>();
    events.connection = RemoteFile.get();
    RemoteFile->SetEvents(&events);
    RemoteFile->SetDownloadType(0);
    RemoteFile->SetFilename(folder + file);
    RemoteFile->SetUseTempFile(false);
    if (useProxy) {
        const ProxyKind kind = ReadProxyKind();
        RemoteFile->SetProxyType(static_cast<long>(kind));
        RemoteFile->SetProxyAuthentication(kind == ProxyKind::Socks5 ? 2 : 0);
        RemoteFile->SetProxyPort(static_cast<long>(port));
        RemoteFile->SetProxyUsername(user);
        RemoteFile->SetProxyPassword(password);
        RemoteFile->SetProxyHostname(server);
    } else {
        RemoteFile->SetProxyType(0);
    }
    RemoteFile->SetAutoRedirect(true);
    RemoteFile->SetAllowCache(false);
    RemoteFile->SetUseResume(false);
    RemoteFile->Disconnect();
    RemoteFile->SetUseHttpAuthorization(false);
    RemoteFile->SetResumeFrom(0);
    RemoteFile->SetUseResume(true);
    RemoteFile->SetPacketSize(10000);
    RemoteFile->SetMaxDownload(-1);
    // The same limit as on the https route, here left to the connection to apply.
    RemoteFile->SetMaxAcceptedLength(MaxArchiveBytes());
    RemoteFile->SetIdleTimeout(IdleTimeout);
    // From here on closeEvent can reach the connection and stop it.
    m_remote = RemoteFile.get();
    // If the close was asked for before this point, no transfer is started.
    if (m_closeRequested)
        RemoteFile->Disconnect();
    else
        RemoteFile->FetchURLString(url);
    // The end may already have been reported inside the call above. quit has no effect on a loop
    // that is not running yet, so exec would then wait for an event that has already passed.
    if (!DownloadDone) loop.exec();
    // Cleared before the connection is destroyed, so closeEvent cannot use a dead pointer.
    m_remote = nullptr;
    // The last count shows, however the repaints were spaced.
    if (!DownloadHasFailed) ShowDownloadProgress(lastReceived, lastLength, true);
    RemoteFile.reset();
    StopWinsock();
}

void frmMain::OpenSelectedProject() {
    QTreeWidgetItem* item = ListView1->currentItem();
    // A row can be current without being selected, so both are asked for.
    if (!item || !item->isSelected()) return;
    const std::string id = item->data(0, Qt::UserRole).toString().toStdString();
    const std::string folder = GetMakerSetting("Brevalt\\Projects\\" + id, "Storage", "");
    const std::string document = FindProjectDocument(folder, id);
    if (document.empty()) {
        Tell("The project's document " + folder + "/" + id + ".zemFR cannot be found ...");
        return;
    }
    // The desktop's "open" starts Zembrix or hands the document to a running one; a failure is reported.
    auto* open = new QProcess(this);
    // The lambda copies document because it runs after this method has returned. deleteLater is
    // used since the process is still emitting its signal here.
    connect(open, &QProcess::finished, this, [open, document](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            Tell("The project's document " + document + " could not be opened (xdg-open ended with " +
                 std::to_string(code) + ") ...");
        open->deleteLater();
    });
    connect(open, &QProcess::errorOccurred, this, [open, document](QProcess::ProcessError error) {
        // A process that fails to start emits no finished signal, so it is reported and deleted
        // here. After other errors, such as a crash, finished does that, and handling them here
        // would report them twice.
        if (error != QProcess::FailedToStart) return;
        Tell("The project's document " + document + " could not be opened: xdg-open cannot be started ...");
        open->deleteLater();
    });
    open->start("xdg-open", {QString::fromStdString(document)});
}

void frmMain::ClearSelectedProject() {
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) return;
    EnableControls(false);
    setWindowTitle("Deleting Project - Please Wait ...");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Pump();
    const std::string id = item->data(0, Qt::UserRole).toString().toStdString();
    // Asked with the controls already off, so the selection cannot change between the question and
    // the deletion.
    if (Ask("Are you sure you want to clear - " + item->text(0).toStdString() + " ?") == IDYES) {
        std::string folder = GetMakerSetting("Brevalt\\Projects\\" + id, "Storage", "");
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        std::string why;
        // A project without a stored folder has nothing on disk to delete and goes straight to the
        // removal of its record.
        if (!folder.empty() && !DeleteProjectFolder(StorageFolder(), folder, why, id)) {
            // Without its record the folder could never be cleared again: the record stays with it.
            Tell(why + " - the project stays registered ...");
        } else {
            // Stays false when the call throws, so a refusal and an exception end in the same
            // message.
            bool removed = false;
            try {
                removed = tolvane::Create<tolvane::RegSettings>()->DeleteAppEntriesEx(
                    tolvane::vsHK_Current_User, std::string(kProjectsKey) + "\\" + id);
            } catch (const tolvane::AutomationError&) {
            }
            if (!removed) Tell("Could not remove project registration files ...");
        }
        RefreshProjectList();
    }
    QApplication::restoreOverrideCursor();
    EnableControls(true);
    setWindowTitle(kCaption);
    Pump();
}

void frmMain::LoadDistributionFile() {
    // A dialog asked for a folder that is not there starts in the working folder instead.
    std::error_code ignored;
    // An error here does not matter: the dialog opens either way.
    fs::create_directories(ProgramFolder(), ignored);
    const std::string path = ShowDistributionOpenDialog(this, "Get Open Name", ProgramFolder());
    // Nothing was chosen, so nothing is processed and DistributionPath keeps its value.
    if (path.empty()) return;
    DistributionPath = path;
    Process_File();
}

void frmMain::ShowSetup() {
    frmSetup setup(this);
    setup.exec();
}

void frmMain::ShowAbout() {
    frmAbout about(this);
    about.exec();
}

// Has three outcomes: a running download is stopped and the close follows later, other processing
// refuses the close, and an idle window saves its layout and goes.
void frmMain::closeEvent(QCloseEvent* event) {
    if (Processing && m_downloading) {
        // Closing during a download stops it; the processing then removes the partial file and closes.
        m_closeRequested = true;
        // m_remote is null during an https download; there the progress callback sees
        // m_closeRequested and ends the transfer.
        if (m_remote) m_remote->Disconnect();
        event->ignore();
        return;
    }
    if (Processing) {
        Tell("You can not close this application while files are processing ...");
        event->ignore();
        return;
    }
    SaveLayout();
    m_descriptor.clear();
    event->accept();
}

void frmMain::SaveLayout() {
    // 1 is minimized, 2 maximized, 0 normal; Load reads the same numbers.
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    Save("State", std::to_string(state));
    // For a maximized window this is the place and size it would return to, so the stored numbers
    // do not become those of the whole screen.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    Save("Left", std::to_string(g.x() * kTwips));
    Save("Top", std::to_string(g.y() * kTwips));
    Save("Width", std::to_string(g.width() * kTwips));
    Save("Height", std::to_string(g.height() * kTwips));
    for (int c = 0; c < 4; ++c)
        Save("Col" + std::to_string(c + 1), std::to_string(ListView1->columnWidth(c) * kTwips));
}

// Shows the splash, then builds, loads and shows the form, and processes the file from the command
// line if there is one. The form has no parent, so it belongs to the caller.
frmMain* StartUp(const std::string& commandLine, std::chrono::milliseconds splash) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Pump();
    {
        // The block ends the splash before the main window is built.
        frmSplash screen;
        screen.show();
        screen.repaint();
        Pump();
        // Done before this process makes a work archive of its own.
        RemoveStaleWorkFiles();
        // The splash keeps painting while it waits; a click cannot reach a window that is not there yet.
        QEventLoop wait;
        // The wait starts after the cleanup, so the splash stays for the cleanup's time plus this
        // one.
        QTimer::singleShot(splash, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    auto* form = new frmMain;
    // Before show, so the window appears at its stored place at once.
    form->Load();
    Pump();
    form->show();
    // The result is not needed: the start goes on without the channel. Listening begins before the
    // first file, so one handed over during its processing is queued.
    form->StartHandOverServer();
    Pump();
    const std::string path = DistributionPathOf(commandLine);
    if (!path.empty()) {
        form->DistributionPath = path;
        // Refreshes the list itself, so the other branch alone has to do it.
        form->Process_File();
        Pump();
    } else {
        form->RefreshProjectList();
    }
    // Override cursors stack, so this ends the one set at the top of StartUp; Process_File has
    // already taken back its own.
    QApplication::restoreOverrideCursor();
    Pump();
    return form;
}
