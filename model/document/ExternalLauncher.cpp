#include "model/document/ExternalLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <cctype>

namespace {
IExternalLauncher* g_launcher = nullptr;

QString ToQ(const CString& text) {
    return QString::fromUtf8(text.c_str());
}

// The scheme of an address in lower case, empty when the text has none.
std::string SchemeOf(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    if (i < 2 || i >= text.size() || text[i] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        return {};
    std::string scheme = text.substr(0, i);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}
}  // namespace

bool CDesktopLauncher::RunProgram(const CString& program, const std::vector<CString>& arguments) {
    QStringList list;
    for (const CString& a : arguments) list << ToQ(a);
    return QProcess::startDetached(ToQ(program), list);
}

bool CDesktopLauncher::Open(const CString& pathOrUrl) {
    const std::string text = pathOrUrl.str();
    QUrl url;
    if (IsUrl(pathOrUrl))
        url = QUrl(ToQ(StartsWithNoCase(text, "www.") ? CString(("http://" + text).c_str()) : pathOrUrl));
    else
        url = QUrl::fromLocalFile(ToQ(pathOrUrl));
    return url.isValid() && QDesktopServices::openUrl(url);
}

CString CDesktopLauncher::FindProgram(const CString& name) {
    return CString(QStandardPaths::findExecutable(ToQ(name)).toUtf8().constData());
}

IExternalLauncher& GetExternalLauncher() {
    static CDesktopLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void SetExternalLauncher(IExternalLauncher* launcher) {
    g_launcher = launcher;
}

bool IsUrl(const CString& text) {
    return !SchemeOf(text.str()).empty() || StartsWithNoCase(text.str(), "www.");
}

bool IsOpenableUrl(const CString& text) {
    if (StartsWithNoCase(text.str(), "www.")) return true;
    const std::string scheme = SchemeOf(text.str());
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}
