/*
 * Runs one upload on a worker thread and shows its progress. The worker copies each report into
 * m_progress under m_lock and posts a refresh; the dialog's own thread then turns that record into
 * texts, so the worker touches no control. The button's text decides what a press or a cancel
 * does: start, stop or finish. Finish joins the worker before it judges the result and ends the
 * dialog.
 */
#include "collab/UploadDlg.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/UiService.h"

CUploadDlg::CUploadDlg(const CString& localFile, const CString& server, const CString& userName,
                       const CString& password, const CString& remoteDir, const CString& text, bool automatic,
                       QWidget* parent)
    : CDialog(IDD, parent),
      m_strLocalFile(localFile),
      m_strServer(server),
      m_strUserName(userName),
      m_strPassword(password),
      m_strRemoteDir(remoteDir),
      m_strStatus(text),
      m_bAutomatic(automatic) {}

CUploadDlg::~CUploadDlg() {
    // The worker posts its last notice and then ends; it is never left running.
    m_bStop = true;
    // Destroying a joinable std::thread terminates the program, and the worker still uses this
    // object's lock and record, so the destructor waits here. The stop flag set above keeps that
    // wait from lasting the whole transfer.
    if (m_worker.joinable()) m_worker.join();
}

bool CUploadDlg::OnInitDialog() {
    setWindowTitle("Upload");
    auto* box = new QVBoxLayout(this);
    auto* status = new QLabel(this);
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    status->setMinimumHeight(status->fontMetrics().lineSpacing() * 2);
    box->addWidget(RegisterControl(kStatus, status));
    auto* counts = new QHBoxLayout;
    auto* sent = new QLabel(this);
    sent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(RegisterControl(kSent, sent), 1);
    counts->addWidget(RegisterControl(kTotal, new QLabel(this)), 1);
    box->addLayout(counts);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    box->addWidget(RegisterControl(kBar, m_bar));
    auto* times = new QHBoxLayout;
    times->addWidget(RegisterControl(kElapsed, new QLabel(this)), 1);
    auto* percent = new QLabel(this);
    percent->setAlignment(Qt::AlignCenter);
    times->addWidget(RegisterControl(kPercent, percent), 1);
    auto* remaining = new QLabel(this);
    remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(RegisterControl(kRemaining, remaining), 1);
    box->addLayout(times);
    auto* row = new QHBoxLayout;
    auto* hint = new QLabel(this);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(RegisterControl(kHint, hint), 1);
    auto* pointer = new QLabel(this);
    pointer->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
    row->addWidget(RegisterControl(kPointer, pointer));
    row->addWidget(AddButton(kButton, new QPushButton("Upload Now", this)));
    box->addLayout(row);
    auto* single = new QCheckBox("Single Thread", this);
    box->addWidget(RegisterControl(kSingleThread, single));
    setMinimumWidth(420);
    OnCommand(kButton, [this] { OnUploadNow(); });

    struct stat st {};
    // A file that cannot be examined counts as 0 bytes here; the worker reports the actual failure
    // once it runs.
    m_nTotal = ::stat(m_strLocalFile.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The first estimate assumes 4096 bytes a second: 8,192,000 bytes give 2000 seconds, shown as
    // 00:33:20. Later refreshes replace it with one based on the measured speed.
    m_strRemaining = FormatTimeSpan(static_cast<std::int64_t>(m_nTotal / 4096)) + " estimated (at 56K baud)";
    m_strElapsed = "00:00:00 elapsed";
    m_strPercent = "0%";
    m_strSent = "0";
    m_strTotal = "of   " + CString(GroupDigits(std::to_string(m_nTotal))) + " bytes";
    single->setEnabled(false);
    single->setVisible(false);
    UpdateData(false);
    CUiService::Instance().WarningTone();
    // Automatic mode hides the button but leaves its text at "Upload Now", because OnUploadNow
    // reads that text to decide to start. The press is queued, so it runs only after this method
    // has returned to the event loop.
    if (m_bAutomatic) {
        GetDlgItem(kButton)->setVisible(false);
        GetDlgItem(kButton)->setEnabled(false);
        SetDlgItemText(kHint, "");
        GetDlgItem(kPointer)->setVisible(false);
        Post(kButton);
    } else {
        SetDlgItemText(kButton, "Upload Now");
        SetDlgItemText(kHint, "Click here to begin");
        GetDlgItem(kPointer)->setVisible(true);
    }
    return true;
}

bool CUploadDlg::UpdateData(bool save) {
    if (save) return true;  // the texts are the dialog's own; nothing is typed
    SetDlgItemText(kStatus, m_strStatus);
    SetDlgItemText(kSent, m_strSent);
    SetDlgItemText(kTotal, m_strTotal);
    SetDlgItemText(kElapsed, m_strElapsed);
    SetDlgItemText(kPercent, m_strPercent);
    SetDlgItemText(kRemaining, m_strRemaining);
    return true;
}

void CUploadDlg::Post(int command) {
    // A queued call runs on the thread that owns the dialog, which lets the worker post too, and
    // calls run in the order they were posted. Any command other than kButton means a refresh.
    QMetaObject::invokeMethod(
        // The posted press reaches the handler also while the button is hidden (automatic mode).
        this, [this, command] { command == kButton ? OnUploadNow() : OnRefresh(); }, Qt::QueuedConnection);
}

void CUploadDlg::StartUpload() {
    // The text must be "Stop" before the worker can post, since OnRefresh moves on to "Continue"
    // only from "Stop".
    SetDlgItemText(kButton, "Stop");
    m_bar->setFocus();
    SetDlgItemText(kHint, m_bAutomatic ? "Uploading now." : "Click here to abort upload");
    m_bStop = false;
    m_nSent = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_progress = CUploadProgress();
    }
    // The request is copied into the thread's lambda, so the worker does not read the dialog's
    // strings while the dialog's thread may be using them.
    CUploadRequest request;
    request.localFile = m_strLocalFile.str();
    request.server = m_strServer.str();
    request.user = m_strUserName.str();
    request.password = m_strPassword.str();
    request.remoteDir = m_strRemoteDir.str();
    request.ftp = m_ftpOptions;
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // worker is joined first. The done flag is cleared only after that, or the earlier worker
    // could still set it for the new run.
    if (m_worker.joinable()) m_worker.join();
    m_bWorkerDone = false;
    const bool automatic = m_bAutomatic;
    m_worker = std::thread([this, request, automatic] {
        RunUpload(request, m_bStop, [this](const CUploadProgress& p) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_progress = p;
            }
            Post(kRefresh);
        });
        CUiService::Instance().WarningTone();
        // The order matters. The flag is set after the last report and before the last refresh, so
        // that refresh finds the final record and changes the button to "Continue". The automatic
        // press is queued behind it, finds "Continue" and finishes the dialog; posted earlier, it
        // would find "Stop" and ask whether to abort.
        m_bWorkerDone = true;
        Post(kRefresh);
        if (automatic) Post(kButton);
    });
}

void CUploadDlg::OnUploadNow() {
    const CString text = GetDlgItemText(kButton);
    if (text == "Upload Now") {
        StartUpload();
    } else if (text == "Stop") {
        // The transfer goes on while the question is open, since the flag is set only after a yes.
        // A yes given after the worker has ended changes nothing in its record.
        if (CUiService::Instance().MessageBox("Are you sure you want to stop the FTP upload now?",
                                              MB_YESNO | MB_ICONQUESTION) == IDYES)
            m_bStop = true;
    } else if (!IsWorking()) {
        Finish();
    }
}

void CUploadDlg::Finish() {
    GetDlgItem(kButton)->setEnabled(false);
    m_strStatus = "Please wait while your project files are processed.";
    SetDlgItemText(kStatus, m_strStatus);
    // Both callers check IsWorking first, so the worker has at most its last posts left to make
    // and the join is short.
    if (m_worker.joinable()) m_worker.join();
    // Only the server's acceptance of every byte is success; the worker has ended, so its record is final.
    bool accepted;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The byte count is compared with the size taken when the dialog opened. A file of 1000
        // bytes that has grown to 1200 by the time it is sent therefore ends as kNotSent, even if
        // the server accepted it.
        accepted = m_progress.state == CUploadProgress::State::Finished && m_progress.sent == m_nTotal;
    }
    EndDialog(accepted ? IDOK : kNotSent);
}

// Does what the button does in each state, except that it leaves without uploading when nothing
// has started and stops a running upload without asking. After a stop, the worker's last refresh
// brings up "Continue", and a further cancel then finishes.
void CUploadDlg::OnCancel() {
    const CString text = GetDlgItemText(kButton);
    if (text == "Upload Now") {
        EndDialog(kNotSent);
    } else if (text == "Stop") {
        m_bStop = true;  // the window stays until the worker has ended
    } else if (!IsWorking()) {
        Finish();
    }
}

void CUploadDlg::OnRefresh() {
    // The worker's end is read before its record: it ends only after its last report, so a record taken
    // afterwards is the final one. Read the other way round, a notice left from a progress report could
    // see the end with a record from before it and show a refused file as finished.
    const bool workerDone = m_bWorkerDone;
    // The record is copied so that the lock is held only briefly and the worker is not kept
    // waiting while the controls are updated.
    CUploadProgress p;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        p = m_progress;
    }
    m_nSent = p.sent;
    m_nPercent = p.percent;
    // The bar only moves forward; a record with a lower percentage changes the number shown but
    // not the bar.
    if (m_nPercent > m_nBarPos) {
        m_nBarPos = m_nPercent;
        m_bar->setValue(m_nBarPos);
    }
    m_strElapsed = FormatTimeSpan(p.elapsed) + " elapsed";
    m_strRemaining = FormatTimeSpan(p.remaining) + " remaining";
    m_strPercent = CString(std::to_string(p.percent)) + "%";
    m_strSent = GroupDigits(std::to_string(p.sent));
    // The worker's last notice turns the button into Continue.
    if (workerDone && GetDlgItemText(kButton) == "Stop") {
        if (p.state == CUploadProgress::State::Failed) {
            m_strStatus = p.status;
        } else if (m_bAutomatic) {
            SetDlgItemText(kHint, p.state == CUploadProgress::State::Finished ? "Upload is complete."
                                                                              : "Upload was stopped.");
        } else {
            SetDlgItemText(kHint, "Click here to finish upload");
        }
        SetDlgItemText(kButton, "Continue");
    }
    UpdateData(false);
}
