/*
 * Passes web and mail addresses to the desktop and starts programs, through one launcher shared by
 * the whole process. IsOpenableAddress is a separate check of scheme and characters that OpenUrl
 * doesn't make itself, so a caller has to ask it first.
 */
#include "app/frame/DesktopLauncher.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/ui/DesktopOpener.h"
#include "platform/ui/UiService.h"

namespace {

class CQtDesktopLauncher : public IDesktopLauncher {
public:
    bool OpenUrl(const CString& url) override {
        const QUrl address(QString::fromUtf8(url.c_str()), QUrl::StrictMode);
        if (!address.isValid()) return false;
        // The browser hands over at once; when none starts, the user is told why (the query, which may
        // carry a password, is not shown).
        const std::string shown =
            address.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString().toStdString();
        // shown is captured by copy, so the message can still be built if the callback runs after
        // OpenUrl has returned.
        auto tell = [shown](const std::string& reason) {
            CUiService::Instance().MessageBox(
                ("No web browser could be started for " + shown + ": " + reason + ".").c_str(),
                MB_OK | MB_ICONEXCLAMATION);
        };
        const std::string reason = OpenThroughDesktop(address.toString(QUrl::FullyEncoded), 3000, tell);
        if (reason.empty()) return true;
        tell(reason);
        return false;
    }
    bool RunProgram(const CStringArray& argv) override {
        if (argv.GetSize() == 0 || argv[0].IsEmpty()) return false;
        QStringList args;
        for (int i = 1; i < argv.GetSize(); ++i) args << QString::fromUtf8(argv[i].c_str());
        // The arguments travel as a list, so blanks or quotes in one of them neither split it nor
        // need escaping.
        return QProcess::startDetached(QString::fromUtf8(argv[0].c_str()), args);
    }
};

}  // namespace

IDesktopLauncher& DesktopLauncher() {
    static CQtDesktopLauncher launcher;
    return launcher;
}

bool IsOpenableAddress(const CString& url) {
    const std::string& s = url.str();
    // The byte is taken as unsigned because UTF-8 bytes from 0x80 up could be negative as plain
    // char and would then count as control characters.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return false;
    QUrl parsed(QString::fromUtf8(s.c_str()), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    QString scheme = parsed.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !parsed.host().isEmpty();
    if (scheme == "mailto") return !parsed.path().isEmpty();
    return false;
}
