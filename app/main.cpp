#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/startup/CommandLine.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/ui/Document.h"

// The program. "--screenshot <png>" starts as usual (files on the command line opened), waits until the
// main window is shown and painted, saves it to the file and ends.
int main(int argc, char** argv) {
    // Asked for the usage text: answered before Qt looks for a display, so it works on any terminal.
    for (int i = 1; i < argc; ++i)
        if (IsHelpSwitch(CString(argv[i]))) {
            std::fputs(CommandLineUsage(), stdout);
            return 0;
        }
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Zembrix");
    QString screenshot;
    // Qt has taken its own options out; the rest, less the screenshot option, is the program's command line.
    std::vector<CString> arguments;
    QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all[i] == "--screenshot" && i + 1 < all.size()) {
            screenshot = all[++i];
            continue;
        }
        arguments.emplace_back(all[i].toLocal8Bit().toStdString());
    }

    CTarnwell2App app;
    app.SetCommandLineArguments(std::move(arguments));
    if (!screenshot.isEmpty()) app.m_nCmdShow = 3;
    if (!app.InitInstance()) {
        app.ExitInstance();
        // A second instance that handed its file to the running one has done its job.
        return app.HandedOver() ? 0 : 1;
    }
    int code = 0;
    int waited = 0;  // lives as long as the timer that counts it
    if (!screenshot.isEmpty()) {
        // Polls until the window is on screen and has been through a paint, then grabs it.
        auto* poll = new QTimer(&qt);
        QObject::connect(poll, &QTimer::timeout, [&app, &code, &waited, screenshot, poll] {
            CMainFrame* frame = app.GetMainFrame();
            waited += 100;
            bool ready =
                frame && frame->isVisible() && frame->windowHandle() && frame->windowHandle()->isExposed();
            if (!ready && waited < 10000) return;
            if (waited < 1500) return;  // let the bars and the maximised layout settle
            poll->stop();
            bool saved = frame && frame->grab().save(screenshot, "PNG");
            if (!saved)
                std::fprintf(stderr, "The screenshot could not be written to %s\n", qPrintable(screenshot));
            code = saved ? 0 : 1;
            // Nobody changed anything in a screenshot run (an image opened as a document starts out
            // unsaved): closing asks no question that nobody is there to answer.
            for (CDocument* doc = app.GetFirstDocument(); doc; doc = app.GetNextDocument(doc))
                doc->SetModifiedFlag(false);
            if (frame) frame->close();
            QApplication::quit();
        });
        poll->start(100);
    }
    int loop = QApplication::exec();
    app.ExitInstance();
    // An unattended run that could not do its job says so to whoever started it; the log says why.
    if (app.GetUnattendedFailureCount() > 0) return code != 0 ? code : 1;
    return code != 0 ? code : loop;
}
