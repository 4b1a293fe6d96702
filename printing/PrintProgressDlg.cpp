/*
 * Builds the progress window and records a wish to stop. The run keeps control: it calls
 * PumpMessagesAndCheckCancel, which lets a click reach OnCancel and then reports the flag. Once
 * set, the flag is not cleared here.
 */
#include "printing/PrintProgressDlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "printing/PrintHost.h"

CPrintProgressDlg::CPrintProgressDlg(QWidget* owner) : CDialog(IDD, owner) {
    setWindowTitle("Print Progress");
    auto* grid = new QGridLayout;
    const struct {
        const char* label;
        int id;
    } rows[] = {{"Now Printing:", kNowPrinting}, {"Printer:", kPrinter}, {"Port:", kPort}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(row.label), r, 0);
        auto* text = new QLabel;
        text->setMinimumWidth(260);
        grid->addWidget(RegisterControl(row.id, text), r++, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* cancel = new QPushButton("Cancel");
    AddButton(IDCANCEL, cancel);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
}

bool CPrintProgressDlg::OnInitDialog() {
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    return true;
}

// The base handler is not called: the window only hides, and the run learns of the cancel at its
// next poll.
void CPrintProgressDlg::OnCancel() {
    m_bCancel = true;
    hide();
}

bool CPrintProgressDlg::PumpMessagesAndCheckCancel() {
    // Without this the Cancel click would not be delivered while the run holds the thread; 20 ms
    // bounds the time spent on events.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Closing the program while it prints counts as Cancel: the job is thrown away and the close goes on.
    if (IPrintHost* host = GetPrintHost(); host && host->TakeQuitRequest()) m_bCancel = true;
    return m_bCancel;
}
