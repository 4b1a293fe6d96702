/*
 * Opens a target by starting xdg-open as a child process and turns its exit code into a message
 * for the user. A failure within the waiting time is returned to the caller; after that a handler
 * on the process reports it and cleans up.
 */
#include "platform/ui/DesktopOpener.h"

#include <QCoreApplication>
#include <QProcess>

std::string DesktopOpenerFailure(int exitCode) {
    switch (exitCode) {
        case 1:
            return "the desktop's opener did not understand the request (xdg-open ended with 1)";
        case 2:
            return "the file does not exist (xdg-open ended with 2)";
        case 3:
            return "no program for it is set up on this desktop (xdg-open ended with 3)";
        case 4:
            return "the program set up for it failed (xdg-open ended with 4)";
        default:
            return {};
    }
}

std::string OpenThroughDesktop(const QString& target, int waitMs,
                               std::function<void(const std::string& reason)> lateFailure) {
    // Owned by the application object, since the process may outlive this call.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->start("xdg-open", {target});
    if (!opener->waitForStarted(5000)) {
        const std::string reason = "xdg-open cannot be started (" + opener->errorString().toStdString() + ")";
        delete opener;
        return reason;
    }
    // Blocks the caller for up to waitMs; zero or less skips the wait. With 2000, exit code 3
    // after half a second is returned here, while after five seconds it goes to lateFailure.
    if (waitMs > 0 && opener->waitForFinished(waitMs)) {
        const std::string reason =
            opener->exitStatus() == QProcess::NormalExit ? DesktopOpenerFailure(opener->exitCode()) : "";
        delete opener;
        return reason;
    }
    // The callback is copied into the handler, so whatever it refers to must still exist when the
    // opener ends. The process is deleted later because it is still emitting its own signal here.
    QObject::connect(
        opener, &QProcess::finished, opener, [opener, lateFailure](int code, QProcess::ExitStatus status) {
            const std::string reason = status == QProcess::NormalExit ? DesktopOpenerFailure(code) : "";
            if (!reason.empty() && lateFailure) lateFailure(reason);
            opener->deleteLater();
        });
    return {};
}
