#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"

// The program. "--screenshot <png>" shows the main window, lets it lay out, saves it to the file and ends.
int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Zembrix");
    QString screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = QString::fromLocal8Bit(argv[i + 1]);

    CTarnwell2App app;
    if (!screenshot.isEmpty()) app.m_nCmdShow = 3;
    if (!app.InitInstance()) return 1;
    int code = 0;
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, [&] {
            CMainFrame* frame = app.GetMainFrame();
            bool saved = frame && frame->grab().save(screenshot, "PNG");
            if (!saved)
                std::fprintf(stderr, "The screenshot could not be written to %s\n", qPrintable(screenshot));
            code = saved ? 0 : 1;
            frame->close();
            QApplication::quit();
        });
    }
    int loop = QApplication::exec();
    app.ExitInstance();
    return code != 0 ? code : loop;
}
