#pragma once

// The modeless Print Progress dialog of a run: the page being printed, the printer and its port, and
// Cancel, polled between sheets and while a sheet is drawn.

#include "platform/ui/Dialog.h"

class CPrintProgressDlg : public CDialog {
public:
    enum { IDD = 760, kNowPrinting = 1389, kPrinter = 1390, kPort = 1391 };
    explicit CPrintProgressDlg(QWidget* owner);

    // Lets waiting events run; true when Cancel was pressed or the program is being closed.
    bool PumpMessagesAndCheckCancel();
    bool IsCancelled() const { return m_bCancel; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    bool m_bCancel = false;
};
