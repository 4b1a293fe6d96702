/*
 * Steps the document from page to page on a timer. Run starts the timer, and each tick rereads the
 * controls and calls Step, which picks the next page from the selection or from the page iterator
 * and has the document show it. Step returns false when a single cycle is over, and OnTimer then
 * stops the show. The pause lives only as text in the edit box: the arrows and typing change that
 * text and restart a running timer. Done writes the pause and the choice of pages to the profile.
 */
#include "pages/SlideShowDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/Profile.h"

namespace {

// Limits of the pause in seconds, applied wherever the text is turned into a number.
constexpr double kShortest = 0.1, kLongest = 60.0;

// A spin box that reports each step and keeps no value of its own.
class CStepSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    std::function<void(int)> stepped;
    // The base method is not called, so the box's own number never moves. steps is signed:
    // negative for the down arrow.
    void stepBy(int steps) override {
        if (stepped) stepped(steps);
    }

protected:
    // Both arrows stay enabled. As the value never leaves its minimum, QSpinBox would otherwise
    // disable the down arrow.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

}  // namespace

CSlideShowDlg::CSlideShowDlg(CTW2Doc1* document, std::vector<CPageNode*> selected, QWidget* parent)
    : CDialog(IDD, parent), m_pDocument(document), m_selected(std::move(selected)) {}

bool CSlideShowDlg::OnInitDialog() {
    setWindowTitle("Slide Show");
    auto* layout = new QVBoxLayout(this);
    auto* cycle = new QGroupBox("Cycle through", this);
    auto* cycleRows = new QVBoxLayout(cycle);
    cycleRows->addWidget(RegisterControl(kAllPages, new QRadioButton("All Pages", cycle)));
    cycleRows->addWidget(RegisterControl(kSelectedPages, new QRadioButton("Selected Pages", cycle)));
    cycleRows->addWidget(RegisterControl(kOneCycle, new QCheckBox("Only One Cycle", cycle)));
    layout->addWidget(cycle);
    auto* pause = new QGroupBox("Pause for", this);
    auto* pauseRow = new QHBoxLayout(pause);
    auto* edit = new QLineEdit(pause);
    pauseRow->addWidget(RegisterControl(kPause, edit));
    auto* spin = new CStepSpin(pause);
    spin->setFixedWidth(spin->sizeHint().height());
    spin->stepped = [this](int steps) { OnSpin(steps); };
    pauseRow->addWidget(RegisterControl(kSpin, spin));
    pauseRow->addWidget(new QLabel("Seconds", pause));
    layout->addWidget(pause);
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton("Run", this);
    auto* stop = new QPushButton("Stop", this);
    auto* next = new QPushButton("Next >>", this);
    buttons->addWidget(RegisterControl(kRun, run));
    buttons->addWidget(RegisterControl(kStop, stop));
    buttons->addWidget(RegisterControl(kNext, next));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Done", this)));
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, [this] { OnRun(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
    // textEdited is emitted for typing but not for setText, so text set by the program does not
    // come back through this connection.
    connect(edit, &QLineEdit::textEdited, this, [this] { OnPauseEdited(); });

    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });

    SetDlgItemText(kPause, GetProfileString("Slide Show", "Delay", "1.0"));
    // A stored value other than 1 counts as all pages.
    m_nCycle = GetProfileInt("Slide Show", "Cycle Through", 0) == 1 ? 1 : 0;
    CheckDlgButton(kAllPages, m_nCycle == 0);
    CheckDlgButton(kSelectedPages, m_nCycle == 1);
    CheckDlgButton(kOneCycle, 0);
    EnableDlgItem(kRun, true);
    EnableDlgItem(kStop, false);

    // Over the lower left of the screen.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The max keeps the top edge on the screen when the dialog is tall. With an area from 0 to
        // 1039 and a height of 200 the top lands at 1039 - 200 - 73 = 766.
        move(area.left(), std::max(area.top(), area.bottom() - sizeHint().height() - 73));
    }
    // The show goes on from the page the user is on.
    m_pages.Init(m_pDocument ? m_pDocument->GetDocumentModel() : nullptr);
    CPageNode* current = m_pDocument ? m_pDocument->GetCurrentPage() : nullptr;
    while (m_pages.Current() && m_pages.Current() != current) m_pages.Next();
    m_bInitialised = true;
    return true;
}

// Always gives a usable pause, whatever is typed: "0.04" gives 0.1 and "90" gives 60, while "abc",
// "0" and "-2" give 1.0.
double CSlideShowDlg::GetPause() const {
    bool ok = false;
    const double value = QString::fromStdString(GetDlgItemText(kPause).str()).toDouble(&ok);
    return ok && value > 0 ? std::clamp(value, kShortest, kLongest) : 1.0;
}

// Called before each step, so a choice changed during the show takes effect at the next tick.
void CSlideShowDlg::ReadControls() {
    m_nCycle = IsDlgButtonChecked(kSelectedPages) ? 1 : 0;
    m_bOneCycle = IsDlgButtonChecked(kOneCycle) != 0;
}

// The first change of page comes after one full pause, not at once. A pause of 1.5 starts the
// timer with 1500 ms.
void CSlideShowDlg::OnRun() {
    m_bRunning = true;
    EnableDlgItem(kRun, false);
    EnableDlgItem(kStop, true);
    ReadControls();
    m_pTimer->start(static_cast<int>(std::lround(GetPause() * 1000)));
}

// The position in the pages is kept, so a later Run goes on from there.
void CSlideShowDlg::OnStop() {
    m_pTimer->stop();
    m_bRunning = false;
    EnableDlgItem(kRun, true);
    EnableDlgItem(kStop, false);
}

// A manual step ends the timed show first. It passes false, so at the end it wraps round even when
// "Only One Cycle" is checked.
void CSlideShowDlg::OnNext() {
    OnStop();
    ReadControls();
    Step(false);
}

void CSlideShowDlg::OnTimer() {
    ReadControls();
    if (!Step(true)) OnStop();
}

// With three selected pages and one cycle, three ticks show entries 0, 1 and 2. The fourth finds
// m_nextSelected at 3, sets it back to 0 and returns false, so the next Run begins with the first
// entry again.
bool CSlideShowDlg::Step(bool oneCycleRule) {
    if (!m_pDocument) return false;
    CPageNode* page = nullptr;
    if (m_nCycle == 1) {
        if (m_selected.empty()) return true;  // nothing to show; the timer goes on until Stop
        if (m_nextSelected >= m_selected.size()) {
            // m_bAdvanced demands at least one timed step before the end counts. Otherwise a Run
            // started after Next had reached the last entry would stop at its first tick without
            // showing a page.
            if (oneCycleRule && m_bOneCycle && m_bAdvanced) {
                m_bAdvanced = false;
                m_nextSelected = 0;
                return false;
            }
            m_nextSelected = 0;
        }
        page = m_selected[m_nextSelected++];
    } else {
        m_pages.Next();
        if (!m_pages.Current()) {
            m_pages.Restart();
            // The cycle ends with the last page of the document, wherever it began: started on
            // page 8 of 10, it shows 9 and 10 and stops at the third tick. Started on page 10 it
            // has not advanced yet, so it wraps to the first page instead.
            if (oneCycleRule && m_bOneCycle && m_bAdvanced) {
                m_bAdvanced = false;
                return false;
            }
        }
        page = m_pages.Current();
    }
    if (!page) return true;
    // Manual steps do not count towards the single cycle.
    if (oneCycleRule) m_bAdvanced = true;
    m_pDocument->UpdatePageInTree(page, 1);
    return true;
}

void CSlideShowDlg::RestartTimerIfRunning() {
    // Starting an active QTimer restarts it, so the new pause runs in full from this moment.
    if (m_bRunning) m_pTimer->start(static_cast<int>(std::lround(GetPause() * 1000)));
}

void CSlideShowDlg::OnSpin(int steps) {
    bool ok = false;
    double value = QString::fromStdString(GetDlgItemText(kPause).str()).toDouble(&ok);
    if (!ok) value = 1.0;
    // Three steps up from 1.0 give 1.3; a step down from 0.1 stays at 0.1.
    value = std::clamp(value + steps * 0.1, kShortest, kLongest);
    SetDlgItemText(kPause, StringPrintf("%0.1lf", value));
    RestartTimerIfRunning();
}

void CSlideShowDlg::OnPauseEdited() {
    // m_bRewriting keeps the correction below from being handled as a new edit.
    if (!m_bInitialised || m_bRewriting) return;
    bool ok = false;
    const double value = QString::fromStdString(GetDlgItemText(kPause).str()).toDouble(&ok);
    if (!ok || value == 0) return;  // left as typed until it is a number
    const double kept = std::clamp(value, kShortest, kLongest);
    // Only text out of range or at the upper limit is rewritten, so that typing is disturbed as
    // little as possible: "75" becomes "60.0" and "0.05" becomes "0.1", but "2.50" stays as typed.
    if (kept != value || value >= kLongest) {
        m_bRewriting = true;
        auto* edit = GetDlgItemAs<QLineEdit>(kPause);
        edit->setText(QString::fromStdString(StringPrintf("%0.1lf", kept)));
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        m_bRewriting = false;
    }
    RestartTimerIfRunning();
}

// "Done" arrives here. The controls are read before the write, as the choice may have changed
// since the last step. The delay is stored as typed; GetPause applies the limits when it is used.
void CSlideShowDlg::OnCancel() {
    ReadControls();
    m_pTimer->stop();
    WriteProfileString("Slide Show", "Delay", GetDlgItemText(kPause).c_str());
    WriteProfileInt("Slide Show", "Cycle Through", m_nCycle);
    CDialog::OnCancel();
}
