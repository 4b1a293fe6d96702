#pragma once

// "Progress": a modeless line of text, a progress bar and "Abort", kept alive by a long loop that calls
// PumpMessages between its steps.

#include <QObject>

#include "platform/ui/Dialog.h"

class QProgressBar;

class CProgressDlg : public CDialog {
public:
    static constexpr UINT IDD = 859;
    static constexpr int kMessage = 1474, kProgress = 1558;
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    CString m_strMessage;
    // Handles the waiting events; not 0 when the loop is to stop: the user pressed "Abort", or the program
    // was asked to quit (that request is posted again once the loop has stopped).
    int PumpMessages();
    void Finish();
    QProgressBar* GetProgressBar() const;
    bool IsAborted() const { return m_bAborted != 0; }
    bool QuitRequested() const { return m_bQuit; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_bAborted = 0;
    bool m_bQuit = false;
};
