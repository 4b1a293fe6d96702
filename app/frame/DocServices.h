#pragma once

// The main frame's document-services state: jump history, save reminder and help window. Only the frame's
// own document-services sources include this.

#include <QPointer>
#include <QTextBrowser>
#include <QTimer>

#include "app/frame/MainFrame.h"
#include "app/frame/SaveReminder.h"
#include "app/frame/StringStack.h"

struct CMainFrame::DocServices {
    CStringStack jumpHistory;
    CSaveReminder reminder;
    QTimer reminderPoll;  // runs while the reminder does
    QPointer<QTextBrowser> help;
};

// How often the frame looks whether the save reminder is due.
inline constexpr int kReminderPollMilliseconds = 1000;
