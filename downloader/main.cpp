// dunmerel: the download manager. Started with a distribution file, it downloads, unpacks and registers the
// project in it; without one it lists the projects on this computer.
#include <QApplication>
#include <memory>
#include <string>

#include "downloader/ui/MainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("dunmerel");
    // The command line is one path, blanks and all.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // A window that runs already takes the file and shows its project; this start then ends.
    switch (HandDistributionToRunning(DistributionPathOf(commandLine))) {
        case HandOverResult::Taken:
            return 0;
        case HandOverResult::Refused:
            return 1;
        case HandOverResult::NoAnswer:
            break;
    }
    std::unique_ptr<frmMain> form(StartUp(commandLine, std::chrono::milliseconds(3000)));
    return app.exec();
}
