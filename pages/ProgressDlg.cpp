/*
 * Keeps a modeless progress box responsive while the caller's own loop does the work. The Abort
 * button and a quit request only set flags; PumpMessages handles the waiting events and then
 * returns those flags, so the loop learns of a stop at its next call.
 */
#include "pages/ProgressDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CProgressDlg::CProgressDlg(QWidget* parent) : CDialog(IDD, parent) {}

CProgressDlg::~CProgressDlg() {
    // The dialog can outlive the application object, so the instance is checked first. Removing a
    // filter that is not installed does nothing.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool CProgressDlg::OnInitDialog() {
    setWindowTitle("Progress");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(this);
    text->setWordWrap(true);
    layout->addWidget(RegisterControl(kMessage, text));
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 100);
    layout->addWidget(RegisterControl(kProgress, bar));
    auto* abort = new QPushButton("Abort", this);
    abort->setDefault(true);
    layout->addWidget(AddButton(IDOK, abort), 0, Qt::AlignHCenter);
    SetDlgItemText(kMessage, m_strMessage);
    // Clears an abort left from an earlier showing, which would otherwise stop the new loop at its
    // first PumpMessages.
    m_bAborted = 0;
    return true;
}

QProgressBar* CProgressDlg::GetProgressBar() const {
    return GetDlgItemAs<QProgressBar>(kProgress);
}

// Abort is registered as IDOK. The flag stays set after the dialog closes, so PumpMessages still
// reports it.
void CProgressDlg::OnOK() {
    m_bAborted = 1;
    CDialog::OnOK();
}

bool CProgressDlg::eventFilter(QObject* watched, QEvent* event) {
    // A quit request that arrives while the loop pumps stops the loop; it is made again afterwards.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        m_bQuit = true;
        return true;
    }
    return CDialog::eventFilter(watched, event);
}

int CProgressDlg::PumpMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return m_bAborted;
    // The filter is in place only while events are pumped here; a quit arriving at another time
    // takes its normal course.
    app->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    app->removeEventFilter(this);
    if (m_bQuit) {
        QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
        return 1;
    }
    return m_bAborted;
}

void CProgressDlg::Finish() {
    EndDialog(IDCANCEL);
}
