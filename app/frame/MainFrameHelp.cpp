/*
 * Runs the frame's save reminder and its help, contact and tutorial commands. The profile settings
 * arm a reminder object and a poll timer; when the reminder is due, both are stopped, the user is
 * asked, and the answer either goes to the current document as a save command or arms the reminder
 * again. The help window is built on first use and then kept in the shared services object.
 * Contact and tutorial read their values from profile data and hand an address or a program path
 * to the frame's launcher.
 */
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <filesystem>

#include "app/frame/DesktopLauncher.h"
#include "app/frame/DocServices.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/base/ProfileFile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Document.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT IDD_FILE_SAVE_REMINDER = 853;
// Must differ from IDOK (1) and IDCANCEL (2), since OnTimer tells the three answers apart by the
// dialog result alone.
constexpr int kSaveAsNow = 3;

// "File Save Reminder": SAVE NOW (1), Save Later (Cancel) or Save As Now (3). The document operations may
// put their own dialog in its place.
class CSaveReminderPrompt : public CDialog {
public:
    explicit CSaveReminderPrompt(QWidget* parent) : CDialog(IDD_FILE_SAVE_REMINDER, parent) {
        setWindowTitle("File Save Reminder");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("It is time to save the current document.", this));
        // Created without a parent; addLayout below hands it to the outer layout, which then owns
        // it.
        auto* row = new QHBoxLayout;
        row->addWidget(AddButton(IDOK, new QPushButton("SAVE NOW", this)));
        row->addWidget(AddButton(IDCANCEL, new QPushButton("Save Later", this)));
        row->addWidget(AddButton(kSaveAsNow, new QPushButton("Save As Now", this)));
        layout->addLayout(row);
        // Closes the dialog with 3 as its result, which RunModal returns to OnTimer.
        OnCommand(kSaveAsNow, [this] { EndDialog(kSaveAsNow); });
    }
};

CString ProgramFolder() {
    return GetProgramDirectory();
}

// The error_code overload turns a failed lookup into false instead of an exception, so a missing
// path or a folder simply counts as no file.
bool IsFile(const CString& path) {
    std::error_code ec;
    return !path.IsEmpty() && fs::is_regular_file(fs::path(path.str()), ec);
}

// The file of that name in the folder, matched without regard to case when the exact name is missing.
CString FindInFolder(const CString& folder, const CString& name) {
    // Joined without a separator, so the folder must already end in one, as "Extras/" does.
    CString exact = folder + name;
    if (IsFile(exact)) return exact;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop body never runs and the result is empty.
    // Directory order is unspecified: of two names that differ only in case, either may be
    // returned.
    for (fs::directory_iterator it(fs::path(folder.str()), ec), end; !ec && it != end; it.increment(ec))
        if (CompareNoCase(it->path().filename().string(), name.str()) == 0 && it->is_regular_file(ec))
            return CString(it->path().string());
    return CString();
}

}  // namespace

// --- save reminder ---

BOOL CMainFrame::ArmSaveReminder() {
    DocServices& s = Services();
    // Stopped before the settings are read, so that a reminder which is not armed leaves no poll
    // running.
    s.reminderPoll.stop();
    CTarnwell2App* app = GetApp();
    // Without an app object the reminder counts as disabled. CreateDocServices reads the same keys
    // with the same defaults, so change both places together.
    bool enabled = app && app->GetProfileInt("General Options", "Enable Reminder", 0) != 0;
    int minutes = app ? app->GetProfileInt("General Options", "Reminder Minutes", 15) : 15;
    if (!s.reminder.Arm(enabled, minutes)) return FALSE;
    s.reminderPoll.start();
    return TRUE;
}

// Called on each timeout of the reminder poll; a due reminder takes the same path as a timer
// message with the reminder's id.
void CMainFrame::CheckSaveReminder() {
    if (Services().reminder.IsDue()) OnTimer(CSaveReminder::kTimerId);
}

void CMainFrame::OnTimer(UINT id) {
    if (id != CSaveReminder::kTimerId) return;
    DocServices& s = Services();
    // Stopped while the question is open, so that it is never asked twice without an answer.
    s.reminder.Stop();
    s.reminderPoll.stop();
    int result = IDCANCEL;
    // A dialog put in place of the built-in one must answer with the same codes: IDOK to save, 3
    // to save under a new name, anything else to be reminded later.
    if (m_docDialogs.saveReminder) {
        result = m_docDialogs.saveReminder();
    } else {
        CSaveReminderPrompt prompt(this);
        result = CUiService::Instance().RunModal(prompt);
    }
    // Fetched after the question has closed, so the command goes to the document that is current
    // by then. With no document open, either save answer does nothing here.
    CDocument* doc = GetCurrentDocument();
    if (result == IDOK) {
        if (doc) doc->OnCmdMsg(ID_FILE_SAVE, nullptr);
    } else if (result == kSaveAsNow) {
        if (doc) doc->OnCmdMsg(ID_FILE_SAVE_AS, nullptr);
    } else {
        // Reads the settings again, so a changed interval takes effect from here.
        ArmSaveReminder();
    }
}

// --- help ---

QWidget* CMainFrame::GetHelpWindow() const {
    // Null both before the services object exists and before the help has been opened for the
    // first time.
    return m_pDocServices ? m_pDocServices->help.data() : nullptr;
}

void CMainFrame::OnHelpUsing() {
    QString index = QString::fromUtf8(m_strHelpIndex.c_str());
    // QFile accepts resource paths that start with ":" as well as ordinary file names, so one test
    // covers both kinds of index.
    if (!QFile::exists(index)) {
        AfxMessageBox(CString(StringPrintf("Couldn't find the help file %s.", m_strHelpIndex.c_str())),
                      MB_OK);
        return;
    }
    DocServices& s = Services();
    if (!s.help) {
        auto* help = new QTextBrowser(this);
        // A child widget would be drawn inside the frame; this flag makes it a window of its own
        // that the frame still owns.
        help->setWindowFlag(Qt::Window);
        help->setObjectName("helpWindow");
        help->setWindowTitle("Zembrix Help");
        help->resize(720, 560);
        // Without this the browser would follow each link itself, before the handler below could
        // choose where it goes.
        help->setOpenLinks(false);
        // Pages of the help open in the window; web and mail addresses go to the desktop.
        connect(help, &QTextBrowser::anchorClicked, this, [this, help](const QUrl& url) {
            // A link is relative to the page on show: "b.html" clicked in "qrc:/help/a.html"
            // becomes "qrc:/help/b.html".
            QUrl target = help->source().resolved(url);
            QString scheme = target.scheme().toLower();
            if (scheme == "qrc" || scheme == "file" || scheme.isEmpty())
                help->setSource(target);
            else if (IsOpenableAddress(CString(target.toString().toUtf8().toStdString())))
                Launcher().OpenUrl(CString(target.toString().toUtf8().toStdString()));
        });
        s.help = help;
    }
    // An index of ":/help/a.html" becomes "qrc:/help/a.html"; a plain path becomes a file URL.
    QUrl source = index.startsWith(":") ? QUrl("qrc" + index) : QUrl::fromLocalFile(index);
    // Goes back to the index on every call, even when the window was left open at another page.
    s.help->setSource(source);
    s.help->show();
    s.help->raise();
}

// --- contact ---

void CMainFrame::OnContactUs() {
    CString file = ProgramFolder() + "ZemOEM.txt";
    CTarnwell2App* app = GetApp();
    // The deployment's own values, when the contact file does not give them.
    CString defaultUrl = app ? app->GetProfileString("Contact Us", "URL", "NONE") : CString("NONE");
    CString defaultMessage =
        app ? app->GetProfileString(
                  "Contact Us", "Message",
                  "For help with Zembrix, please contact the supplier of your installation.")
            : CString();
    // The value in the contact file wins, then the one in the app's profile, then "NONE".
    CString url = GetPrivateProfileString("Contact Us", "URL", defaultUrl, file, 300);
    // Any address other than "NONE", in any case, takes precedence: the message further down is
    // shown only when there is no address.
    if (url.CompareNoCase("NONE") != 0) {
        url.Trim();
        // Only web and mail addresses are handed on; the file never names a program to run.
        if (!IsOpenableAddress(url)) {
            AfxMessageBox("The contact address \"" + url + "\" is not a web or mail address.", MB_OK);
            return;
        }
        Launcher().OpenUrl(url);
        return;
    }
    CString message = GetPrivateProfileString("Contact Us", "Message", defaultMessage, file, 300);
    // A profile value is a single line, so the two characters backslash and n stand for a line
    // break in the message.
    message.Replace("\\n", "\n");
    if (!message.IsEmpty()) AfxMessageBox(message, MB_OK | MB_ICONINFORMATION);
}

// --- tutorial ---

CString CMainFrame::FindTutorial(const CString& programName) {
    CTarnwell2App* app = GetApp();
    CString stored = app ? app->GetProfileString("Tutorial", "Location", "") : CString();
    // A stored location is used only while its file exists; otherwise the folder is searched
    // again.
    if (IsFile(stored)) return stored;
    CString found = FindInFolder(ProgramFolder() + "Extras/", programName);
    if (found.IsEmpty()) return CString();
    // Remembered so that the next call can skip the search. A failed search returns earlier and
    // leaves the setting as it was.
    if (app) app->WriteProfileString("Tutorial", "Location", found);
    return found;
}

void CMainFrame::OnTutorial() {
    CString program = FindTutorial("ZPT.EXE");
    if (program.IsEmpty()) {
        AfxMessageBox(CString("The Zembrix Tutorial was not found!\n\n") +
                          "Check to be sure the Tutorial has been installed on your system.",
                      MB_OK);
        return;
    }
    // A program runs only as the exact command the user has seen and agreed to.
    if (AfxMessageBox("Start the Zembrix Tutorial?\n\n" + program, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CStringArray argv;
    // The whole path is one element, spaces included, and no arguments follow it.
    argv.Add(program);
    if (!Launcher().RunProgram(argv))
        AfxMessageBox("The Zembrix Tutorial could not be started:\n" + program, MB_OK);
}
