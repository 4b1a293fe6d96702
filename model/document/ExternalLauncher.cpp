/*
 * Starts outside programs and hands files and addresses to the desktop. Callers reach a launcher
 * through GetExternalLauncher, which returns the installed one or else a static desktop launcher.
 * Opening by MIME type takes three steps: DesktopEntryForMimeType picks a desktop entry,
 * DesktopEntryCommand turns its Exec line into a program and arguments, and RunProgram of the same
 * launcher starts it. The desktop's list files are read again through IniList on each lookup, so
 * changed defaults take effect without a restart.
 */
#include "model/document/ExternalLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/DesktopOpener.h"
#include "platform/ui/UiService.h"

namespace {
// Not owned: whoever installs a launcher keeps it alive until it is replaced or set back to null.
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
    // The scan must end on a colon with at least two characters before it. For "C:/a.tif" it stops
    // at i = 1, so the text counts as a path, while "http:" stops at 4 and passes.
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
    // True says that the process was started, not that it did its work; it runs on independently
    // of this program.
    return QProcess::startDetached(ToQ(program), list);
}

bool CDesktopLauncher::Open(const CString& pathOrUrl) {
    const std::string text = pathOrUrl.str();
    QUrl url;
    if (IsUrl(pathOrUrl))
        url = QUrl(ToQ(StartsWithNoCase(text, "www.") ? CString(("http://" + text).c_str()) : pathOrUrl));
    else if (std::error_code ec; !std::filesystem::exists(text, ec))
        return false;  // the desktop's "open" of a missing file fails out of sight
    else
        url = QUrl::fromLocalFile(ToQ(pathOrUrl));
    if (!url.isValid()) return false;
    // A viewer may take its time; a browser hands over at once. Either way the user hears when nothing
    // could show the target, and why.
    const bool address = IsUrl(pathOrUrl);
    // The message shows an address without its query, user name and password; the full address is
    // still what gets opened.
    const std::string shown =
        address ? url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString().toStdString() : text;
    // Captures copies, so the handler does not depend on the locals of this call.
    auto tell = [address, shown](const std::string& reason) {
        CUiService::Instance().MessageBox(
            ((address ? "No web browser could be started for " : "No viewer could be started for ") + shown +
             ": " + reason + ".")
                .c_str(),
            MB_OK | MB_ICONEXCLAMATION);
    };
    // An empty reason counts as handed over. Any other is told to the user here, so a caller that
    // gets false for this cause need not report it again.
    const std::string reason =
        OpenThroughDesktop(address ? url.toString(QUrl::FullyEncoded) : ToQ(pathOrUrl), 1000, tell);
    if (reason.empty()) return true;
    tell(reason);
    return false;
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

namespace {

// An unset and an empty variable both take the fallback. Empty pieces are dropped, so "/a::/b"
// gives "/a" and "/b".
std::vector<std::string> SplitPathList(const char* value, const char* fallback) {
    std::vector<std::string> out;
    std::stringstream in(value && *value ? value : fallback);
    for (std::string part; std::getline(in, part, ':');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// The variable's own value is used as it stands; the suffix is added only to HOME. With neither
// set the result is empty, and the callers then skip that folder.
std::string Home(const char* variable, const char* below) {
    if (const char* v = std::getenv(variable); v && *v) return v;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + below : std::string();
}

// The folders that hold applications' desktop entries, the user's first.
std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> out;
    if (std::string d = Home("XDG_DATA_HOME", "/.local/share"); !d.empty())
        out.push_back(d + "/applications");
    for (const std::string& d : SplitPathList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        out.push_back(d + "/applications");
    return out;
}

// The values of one key in one section of a desktop-style file ("a;b;" gives a and b).
std::vector<std::string> IniList(const std::string& file, const std::string& section,
                                 const std::string& key) {
    // A file that cannot be opened makes the first getline fail, so it gives an empty list and
    // callers need not test for it.
    std::ifstream in(file);
    std::vector<std::string> out;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // With a carriage return left on, a section line would not compare equal and the last
        // value would carry it along.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        // Only the first equals sign divides, so "Exec=env A=1 prog" keeps "env A=1 prog" as its
        // value.
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // The whole key must match, so "Name[de]" is not taken for "Name". A key repeated in the
        // section adds its values to the same list.
        if (name != key) continue;
        std::stringstream values(line.substr(eq + 1));
        for (std::string v; std::getline(values, v, ';');) {
            while (!v.empty() && v.front() == ' ') v.erase(v.begin());
            if (!v.empty()) out.push_back(v);
        }
    }
    return out;
}

bool IsRunnableEntry(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const std::vector<std::string> hidden = IniList(path, "Desktop Entry", "Hidden");
    if (!hidden.empty() && hidden.front() == "true") return false;
    return !IniList(path, "Desktop Entry", "Exec").empty();
}

// The file of a desktop id ("gnumeric.desktop"), empty when no applications folder has a runnable one.
std::string EntryFile(const std::string& id, const std::vector<std::string>& folders) {
    // The id comes from a list file and is joined to a folder, so one with a slash or ".." is
    // refused to keep the path directly inside an applications folder.
    if (id.find('/') != std::string::npos || id.find("..") != std::string::npos) return {};
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + id;
        if (IsRunnableEntry(path)) return path;
    }
    return {};
}

}  // namespace

CString DesktopEntryForMimeType(const CString& mimeType) {
    const std::string type = mimeType.str();
    const std::vector<std::string> folders = ApplicationFolders();
    // Gathered in falling precedence: the user's configuration, the system's, then each
    // applications folder. The first id with a runnable entry ends the search, so the order of
    // these pushes decides which program wins.
    std::vector<std::string> lists;
    if (std::string d = Home("XDG_CONFIG_HOME", "/.config"); !d.empty())
        lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : SplitPathList(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg"))
        lists.push_back(d + "/mimeapps.list");
    for (const std::string& f : folders) {
        lists.push_back(f + "/mimeapps.list");
        lists.push_back(f + "/defaults.list");
    }
    // Ids whose entry is absent or not runnable are passed over, so a default left behind by a
    // removed program does not stop the lookup.
    for (const std::string& list : lists)
        for (const std::string& id : IniList(list, "Default Applications", type))
            if (std::string path = EntryFile(id, folders); !path.empty()) return CString(path);
    for (const std::string& f : folders)
        for (const std::string& id : IniList(f + "/mimeinfo.cache", "MIME Cache", type))
            if (std::string path = EntryFile(id, folders); !path.empty()) return CString(path);
    // Without a cache, any entry that says it takes the type, in name order.
    for (const std::string& f : folders) {
        // Directory order is unspecified, so the names are sorted to give the same choice on each
        // run. A missing folder only sets ec and yields no names.
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(f, ec))
            if (e.path().extension() == ".desktop") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = f + "/" + name;
            const std::vector<std::string> types = IniList(path, "Desktop Entry", "MimeType");
            if (std::find(types.begin(), types.end(), type) != types.end() && IsRunnableEntry(path))
                return CString(path);
        }
    }
    return CString();
}

std::vector<CString> DesktopEntryCommand(const CString& entryPath, const CString& file) {
    const std::vector<std::string> exec = IniList(entryPath.str(), "Desktop Entry", "Exec");
    if (exec.empty()) return {};
    // IniList split the line at semicolons, which an Exec line may hold inside its quotes.
    std::string line;
    for (size_t i = 0; i < exec.size(); ++i) line += (i ? ";" : "") + exec[i];
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's text so that a quoted empty string ("") still becomes
    // an argument.
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so an escaped quote
            // does not end the quoted part. Outside quotes it is an ordinary character.
            if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);

    std::vector<CString> command;
    bool tookFile = false;
    const std::string url = QUrl::fromLocalFile(ToQ(file)).toString().toStdString();
    for (const std::string& w : words) {
        // Only a code that is a whole word is replaced. There is a single file, so the list forms
        // %F and %U get the same one value as %f and %u.
        if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
            command.emplace_back((w == "%u" || w == "%U") ? url : file.str());
            tookFile = true;
            continue;
        }
        // These codes are dropped as whole words, so they leave no empty argument behind.
        if (w == "%i" || w == "%c" || w == "%k" || w == "%d" || w == "%D" || w == "%n" || w == "%N" ||
            w == "%v" || w == "%m")
            continue;
        std::string plain;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size()) {
                // A doubled percent sign stands for one: "100%%" becomes "100%". A lone one at the
                // end of a word has no successor and is copied as it is.
                if (w[i + 1] == '%') plain += '%';
                ++i;  // a field code inside a word stands for nothing here
                continue;
            }
            plain += w[i];
        }
        command.emplace_back(plain);
    }
    if (command.empty()) return {};
    // An Exec line without a file code still has to receive the file, so it goes last.
    if (!tookFile) command.push_back(file);
    return command;
}

bool IExternalLauncher::OpenWith(const CString& path, const CString& mimeType) {
    const CString entry = DesktopEntryForMimeType(mimeType);
    if (entry.IsEmpty()) return false;
    const std::vector<CString> command = DesktopEntryCommand(entry, path);
    if (command.empty()) return false;
    // The test above guarantees a first element. RunProgram is virtual, so an installed launcher
    // also sees the programs started by MIME type.
    return RunProgram(command.front(), std::vector<CString>(command.begin() + 1, command.end()));
}
