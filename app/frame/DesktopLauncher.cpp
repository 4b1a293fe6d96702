#include "app/frame/DesktopLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

class CQtDesktopLauncher : public IDesktopLauncher {
public:
    bool OpenUrl(const CString& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.c_str()), QUrl::StrictMode));
    }
    bool RunProgram(const CStringArray& argv) override {
        if (argv.GetSize() == 0 || argv[0].IsEmpty()) return false;
        QStringList args;
        for (int i = 1; i < argv.GetSize(); ++i) args << QString::fromUtf8(argv[i].c_str());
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
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return false;
    QUrl parsed(QString::fromUtf8(s.c_str()), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    QString scheme = parsed.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !parsed.host().isEmpty();
    if (scheme == "mailto") return !parsed.path().isEmpty();
    return false;
}
