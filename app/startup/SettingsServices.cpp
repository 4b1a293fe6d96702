// The application's settings services: server address, browser and PDF viewer, user information, page
// passwords, credentials, the converter's registry entries and the project folders.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/startup/Tarnwell2App.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/base/Registry.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// C and Q convert between Qt strings and CString, whose bytes are taken as UTF-8 in both
// directions.
CString C(const QString& s) {
    return CString(s.toUtf8().toStdString());
}
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}

// Paths reach the file system in native form.
fs::path Native(const CString& path) {
    // On Linux a backslash is an ordinary character of a name, so without this "docs\a" would be
    // one name and not a file in a folder.
    std::string p = path.str();
    for (char& c : p)
        if (c == '\\') c = '/';
    return fs::path(p);
}

// A folder as the file system reaches it: links followed and "." and ".." gone, also where its end is
// not there yet.
fs::path Resolved(const fs::path& folder) {
    // weakly_canonical follows links in the part that exists and tidies the rest by text alone. If
    // a lookup fails, the path is only tidied by text, so a result always comes back.
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) return folder.lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

// The folder inner is outer itself or lies somewhere below it.
bool LiesInside(const fs::path& inner, const fs::path& outer) {
    // Both sides are resolved first so that a link cannot hide the nesting. "/a/b/c" against
    // "/a/b" gives "c" and the folder itself gives ".", both inside; "/a/bc" gives "../bc", which
    // is outside. An empty result means that the two cannot be related.
    const fs::path relative = Resolved(inner).lexically_relative(Resolved(outer));
    return !relative.empty() && *relative.begin() != "..";
}

// Every file of the source is in the copy with the same bytes: only then may the source go.
bool CopyMatches(const fs::path& source, const fs::path& copy) {
    // The check runs one way: files that only the copy has do not matter.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        // Links and special files are passed over without comparison, as are folders; the files
        // below a folder are still visited.
        if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
        const fs::path other = copy / it->path().lexically_relative(source);
        // Sizes are compared first, which settles most differences without reading any content.
        if (!fs::is_regular_file(other, e2) || fs::file_size(other, e2) != it->file_size(e2)) return false;
        std::ifstream a(it->path(), std::ios::binary), b(other, std::ios::binary);
        if (!a || !b) return false;
        std::vector<char> x(65536), y(65536);
        for (;;) {
            a.read(x.data(), static_cast<std::streamsize>(x.size()));
            b.read(y.data(), static_cast<std::streamsize>(y.size()));
            if (a.gcount() != b.gcount() ||
                std::memcmp(x.data(), y.data(), static_cast<size_t>(a.gcount())) != 0)
                return false;
            // The read that reaches the end sets the stream state, but its bytes were compared
            // just above, so a short last block is not missed. A file of exactly 65536 bytes takes
            // one more round that reads nothing.
            if (!a || !b) break;
        }
    }
    // A walk that broke off with an error counts as a mismatch, so the source is kept.
    return !ec;
}

// An empty path stays empty; a slash added to it would turn it into the root folder.
CString WithSlash(CString path) {
    path.Replace('\\', '/');
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') path += '/';
    return path;
}

// The program part of a shell command: the Windows rules for ".exe" where they apply, else the first word.
CString ProgramOfCommand(const CString& command, bool quoteBareExe, bool* found) {
    *found = true;
    // The closing quote is part of the match, so a quoted program keeps both its quotes whatever
    // quoteBareExe says: "C:\V\view.exe" /p "%1" gives "C:\V\view.exe" with its quotes. Callers
    // that need a plain path remove them.
    int q = command.Find(".exe\"");
    if (q > 0) return command.Left(q + 5);
    // Cutting after ".exe" keeps an unquoted path with blanks whole: C:\My Apps\view.exe %1 gives
    // C:\My Apps\view.exe, where the first-word rule would stop at "C:\My".
    int e = command.Find(".exe");
    if (e > 0) return quoteBareExe ? "\"" + command.Left(e + 4) + "\"" : command.Left(e + 4);
    CString c = command;
    c.TrimLeft();
    if (c.IsEmpty()) {
        *found = false;
        return CString();
    }
    if (c[0] == '"') {
        // A closing quote at position 1 would enclose nothing, and -1 means it is absent; both
        // count as no program found.
        int close = c.Find('"', 1);
        if (close > 1) return c.Left(close + 1);
        *found = false;
        return CString();
    }
    int blank = c.Find(' ');
    CString word = blank < 0 ? c : c.Left(blank);
    return quoteBareExe ? "\"" + word + "\"" : word;
}

// The desktop's program for a kind of file: the default application's Exec line (xdg-mime), or empty.
CString DesktopDefaultCommand(const char* mimeType) {
    // xdg-mime prints the file name of a desktop entry. If it is missing, fails or takes longer
    // than three seconds, the answer is empty and callers use their own fallback.
    QProcess p;
    p.start("xdg-mime", {"query", "default", mimeType});
    if (!p.waitForFinished(3000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return CString();
    QString desktop = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Only a bare file name is looked up, so the search stays within the applications folders.
    if (desktop.isEmpty() || desktop.contains('/')) return CString();
    QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return CString();
    QTextStream in(&f);
    bool inEntry = false;
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        // Only the main group counts. Desktop files may hold further groups for extra actions with
        // Exec lines of their own, and those must not be picked up.
        if (line.startsWith('[')) inEntry = line == "[Desktop Entry]";
        if (inEntry && line.startsWith("Exec=")) return C(line.mid(5));
    }
    return CString();
}

// The bytes are taken as unsigned because a negative char would index in front of the digit table.
// The high half comes first: 90 is 5 * 16 + 10 and gives "5a".
CString ToHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return CString(out);
}

// Reads the form ToHex writes, in either letter case; the input must hold hex digits only. An odd
// last digit has no partner and is dropped, so "5a6" gives one byte.
std::string FromHex(const CString& hex) {
    std::string out;
    for (int i = 0; i + 1 < hex.GetLength(); i += 2) {
        auto v = [](char c) { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
        out += static_cast<char>(v(hex[i]) * 16 + v(hex[i + 1]));
    }
    return out;
}

// Looks at the folder's own files, not at those in subfolders. A folder that does not exist yields
// no entries and so gives false, which CreateNewProjectFolder relies on.
bool HoldsDocument(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        // "*.zem*": a name whose extension begins with ".zem".
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && EqualsNoCase(std::string_view(name).substr(dot, 4), ".zem") &&
            e.is_regular_file(ec))
            return true;
    }
    return false;
}

// Eight characters of prefix and exactly four digits make the 12: "Project_0007" passes,
// "Project_12345" and "Project_7" do not.
bool IsProjectFolderName(const std::string& name) {
    if (name.size() != 12 || name.rfind("Project_", 0) != 0) return false;
    return std::all_of(name.begin() + 8, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "C:\work" gives "C:" and "/srv/work" gives an empty string, which callers take as a path without
// a drive.
CString DrivePart(const CString& path) {
    if (path.GetLength() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0])))
        return path.Left(2);
    return CString();
}

constexpr const char* kConverterKey = "SOFTWARE\\Classes\\CLSID\\{C69B07A8-FD4D-4D5B-B0D0-54F6ECF9307C}";

}  // namespace

CString CTarnwell2App::GetCollabServerAddress() const {
    // The deployment's server; a local one until a site sets its own.
    return GetProfileString("Collab Server", "Address", "localhost");
}

void CTarnwell2App::SetCollabServerAddress(const CString& address) {
    WriteProfileString("Collab Server", "Address", address);
}

// Empty means either that browser use is switched off or that no browser has been stored yet.
CString CTarnwell2App::GetBrowserPath() const {
    if (GetProfileInt("OS", "Use Browser", 1) == 0) return CString();
    return GetProfileString("OS", "Browser", "");
}

// Only switching browser use off clears the stored path. When detection finds nothing, the stored
// path is returned unchanged, so one failed lookup does not lose it.
CString CTarnwell2App::DetectBrowserPath() {
    if (GetProfileInt("OS", "Use Browser", 1) == 0) {
        WriteProfileString("OS", "Browser", "");
        return CString();
    }
    CString command = DesktopDefaultCommand("text/html");
    if (command.IsEmpty()) return GetBrowserPath();
    bool found = false;
    CString program = ProgramOfCommand(command, false, &found);
    // ProgramOfCommand may hand back a quoted program, while the setting holds the bare path.
    program.Remove('"');
    if (!found || program.IsEmpty()) return GetBrowserPath();
    // A bare name is found on the PATH, as the desktop would.
    if (program.Find('/') < 0) {
        QString full = QStandardPaths::findExecutable(Q(program));
        if (!full.isEmpty()) program = C(full);
    }
    WriteProfileString("OS", "Browser", program);
    return program;
}

// Adds a BatchPrint verb that starts the program of the print command with other arguments:
// "C:\V\view.exe" /p "%1" becomes "C:\V\view.exe" /s "%1". The existing print verb is only read.
bool CTarnwell2App::RegisterSilentPrintVerb(const CString& progId) {
    CString base = progId + "\\shell";
    CString command;
    if (CRegistry::GetString(HKEY_CLASSES_ROOT, base + "\\print\\command", "", command) != ERROR_SUCCESS) {
        // No class entry of its own: the desktop's PDF viewer prints.
        command = DesktopDefaultCommand("application/pdf");
        if (command.IsEmpty()) return false;
    }
    bool found = false;
    CString program = ProgramOfCommand(command, true, &found);
    if (!found) return false;
    CString verb = base + "\\BatchPrint";
    CString line = program + " /s \"%1\"";
    // The writes stop at the first failure and give false; entries written before it stay in the
    // registry.
    return CRegistry::SetString(HKEY_CLASSES_ROOT, verb + "\\command", "", line) == ERROR_SUCCESS &&
           CRegistry::SetString(HKEY_CLASSES_ROOT, verb + "\\ddeexec", "", "[FilePrintSilent(\"%1\")]") ==
               ERROR_SUCCESS &&
           CRegistry::SetString(HKEY_CLASSES_ROOT, verb + "\\ddeexec\\Application", "", "acroview") ==
               ERROR_SUCCESS &&
           CRegistry::SetString(HKEY_CLASSES_ROOT, verb + "\\ddeexec\\Topic", "", "control") == ERROR_SUCCESS;
}

// Returns a quoted program ready for a command line, or empty when there is none. The listed
// identifiers are tried in order and the first usable one wins, so their order in the setting is
// their priority.
CString CTarnwell2App::FindAcrobatExecutable() const {
    CString list =
        GetProfileString("PDF Options", "Acrobat Versions", "AcroExch.Document\r\nAcroExch.Document.7");
    int pos = 0;
    while (pos >= 0) {
        CString id = list.Tokenize("\r\n", pos);
        // A negative position after the call means that no token was left, so the id is not used.
        if (pos < 0) break;
        id.Trim();
        if (id.IsEmpty()) continue;
        CString command;
        if (CRegistry::GetString(HKEY_CLASSES_ROOT, id + "\\shell\\open\\command", "", command) !=
            ERROR_SUCCESS)
            continue;
        // Only a registered program file counts, as the Windows viewers registered them.
        if (command.Find(".exe") <= 0) continue;
        bool found = false;
        CString program = ProgramOfCommand(command, true, &found);
        if (found) return program;
    }
    // With no registered viewer, the desktop's default for PDF files is taken.
    CString desktop = DesktopDefaultCommand("application/pdf");
    if (desktop.IsEmpty()) return CString();
    bool found = false;
    CString program = ProgramOfCommand(desktop, true, &found);
    return found ? program : CString();
}

// With fillDefaults, a missing name or initials are worked out and stored, so later calls read
// them back; without it, the settings are only read. The discipline is never filled in.
void CTarnwell2App::GetUserInfo(CString& name, CString& initials, CString& discipline, bool fillDefaults) {
    discipline = GetProfileString("User Info", "Discipline", "");
    name = GetProfileString("User Info", "User Name", "");
    initials = GetProfileString("User Info", "User Initials", "");
    if (name.IsEmpty() && fillDefaults) {
        // getpwuid returns null when the user id has no account entry; the name then stays empty.
        // The login name is cut to 100 characters.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
            name = CString(pw->pw_name).Left(100);
        name.TrimLeft();
        WriteProfileString("User Info", "User Name", name);
    }
    name.TrimLeft();
    // Initials that exist are kept even if the name has changed since.
    if (!initials.IsEmpty() || !fillDefaults) return;
    if (!name.IsEmpty()) {
        int b1 = name.Find(' ');
        // One word gives its first three letters: "abcd" becomes "ABC". Otherwise the first
        // letters of up to three words are taken: "ab cd ef" has blanks at 2 and 5, which gives
        // "a", "c" and "e", so "ACE".
        if (b1 < 0) {
            initials = name.Left(3);
        } else {
            initials = name.Left(1) + name.Mid(b1 + 1, 1);
            int b2 = name.Find(' ', b1 + 1);
            if (b2 >= 0) initials += name.Mid(b2 + 1, 1);
        }
        initials.MakeUpper();
    }
    WriteProfileString("User Info", "User Initials", initials);
}

// The code is the text before the first blank, cut to four characters: "STRUC Steel" gives "STRU".
// A text without a blank is returned whole, whatever its length.
CString CTarnwell2App::GetDisciplineCode(const CString& discipline) {
    if (discipline.CompareNoCase("<none>") == 0) return CString();
    int blank = discipline.Find(' ');
    if (blank < 0) return discipline;
    return discipline.Left(blank).Left(4);
}

int CTarnwell2App::GetLayerPrefixMode() const {
    // A collaboration project raises 0 to 1 once the document class tells the project identifier.
    return GetProfileInt("User Info", "Layer Prefix", 0);
}

CString CTarnwell2App::GetLayerPrefix() {
    while (true) {
        CString name, initials, discipline;
        // No defaults are filled in here, so a missing name leads to the question below and not to
        // the login name. Settings and mode are read anew each round because the user may have
        // changed them in between.
        GetUserInfo(name, initials, discipline, false);
        int mode = GetLayerPrefixMode();
        if (mode == 0) return CString();
        // Mode 2 uses the initials, any other mode but 0 the name; only the one in use has to be
        // filled in.
        CString text = mode == 2 ? initials : name;
        if (!text.IsEmpty()) return text;
        AfxMessageBox("Please enter your name and intials.", MB_OK);
        // The user information page of the options sheet; cancelling it ends the question.
        if (!ShowUserInformation()) return CString();
    }
}

// DocumentPathFromSection is the inverse, and the two must change together. "C:\a%b" becomes
// "C:%5Ca%25b".
CString CTarnwell2App::PagePasswordSection(const CString& documentPath) {
    // "\" would nest keys; "%" escapes itself, so the path comes back exactly.
    std::string out;
    for (char c : documentPath.str()) {
        if (c == '%')
            out += "%25";
        else if (c == '\\')
            out += "%5C";
        else
            out += c;
    }
    return CString(out);
}

CString CTarnwell2App::DocumentPathFromSection(const CString& section) {
    std::string out;
    const std::string& s = section.str();
    for (size_t i = 0; i < s.size(); ++i) {
        // Near the end substr returns fewer than three characters, which match neither code and
        // are copied as they are. The text is decoded in one pass, so "%255C" comes back as "%5C"
        // and not as a backslash.
        std::string_view three = std::string_view(s).substr(i, 3);
        if (three == "%25" || EqualsNoCase(three, "%5C")) {
            out += three == "%25" ? '%' : '\\';
            // The loop adds the third step, so the whole code is passed over.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return CString(out);
}

// Drops the stored entries of documents that no longer exist. The value names are escaped document
// paths, so they are decoded before the lookup on disk, while the deletion uses the escaped form.
void CTarnwell2App::PurgeStalePagePasswords() {
    CString key = GetAppRegistryPath() + "\\Page Passwords";
    if (!CRegistry::KeyExists(HKEY_CURRENT_USER, key)) return;
    std::vector<CRegValue> values;
    if (CRegistry::EnumValues(HKEY_CURRENT_USER, key, values) != ERROR_SUCCESS) return;
    std::vector<CString> stale;
    for (const CRegValue& v : values) {
        std::error_code ec;
        if (!fs::exists(Native(DocumentPathFromSection(v.name)), ec)) stale.push_back(v.name);
    }
    for (const CString& name : stale) {
        CRegistry::DeleteValue(HKEY_CURRENT_USER, key, name);
        // A document has a value in the list and may have a key of its own under the same escaped
        // name; both have to go together.
        CRegistry::DeleteTree(HKEY_CURRENT_USER, GetAppRegistryPath() + "\\" + name);
    }
}

// The setting comes first, then the first section of the template file in the program folder;
// empty when neither gives a name.
CString CTarnwell2App::GetDefaultSearchReplaceTemplate() const {
    CString name = GetProfileString("Search and Replace Templates", "Default", "");
    if (!name.IsEmpty()) return name;
    CString file = GetProgramDirectory() + "TextTemplates/SearchReplaceTemplates.txt";
    CStringArray sections = GetPrivateProfileSectionNames(file);
    return sections.IsEmpty() ? CString() : sections[0];
}

void CTarnwell2App::SaveCollabCredentials(const CString& user, const CString& scrambledPassword) {
    // An empty user leaves the stored name as it is.
    if (!user.IsEmpty()) WriteProfileString("Collab", "User", user);
    // The password stays with this run; the settings never hold it in a form that can be turned back.
    m_strSessionPassword = scrambledPassword;
    // Writing an empty text also clears whatever the setting held before.
    WriteProfileString("Collab", "Password", "");
}

namespace {

std::string PasswordScrambleKey() {
    // The key is a setting so that sites can change it; its default is the program's.
    std::string key = FromHex(GetProfileString("Collab", "Scramble Key", "5a656d42726978"));
    // Both conversions index the key with i % 7, so a setting of any other length would be read
    // out of bounds or in part; the default replaces it.
    if (key.size() != 7) key = FromHex("5a656d42726978");
    return key;
}

}  // namespace

// Undoes ScramblePassword for 7-bit characters, provided the key setting is the same. Adding 256
// keeps the difference positive before the remainder: with a key byte of 100, a stored 69 gives 69
// - 100 + 256 = 225, and 225 % 128 is 97, the letter "a".
CString CTarnwell2App::UnscramblePassword(const CString& scrambled) const {
    const std::string key = PasswordScrambleKey();
    const std::string bytes = FromHex(scrambled);
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i)
        out += static_cast<char>(
            (static_cast<unsigned char>(bytes[i]) - static_cast<unsigned char>(key[i % 7]) + 256) % 128);
    return out;
}

CString CTarnwell2App::ScramblePassword(const CString& password) const {
    const std::string key = PasswordScrambleKey();
    std::string out;
    const std::string& p = password.str();
    for (size_t i = 0; i < p.size(); ++i) {
        // Taking 128 off larger sums leaves the sum modulo 128, which is what the way back
        // expects: 97 with a key byte of 100 gives 197, then 69, written as "45".
        int s = (static_cast<unsigned char>(p[i]) + static_cast<unsigned char>(key[i % 7])) % 256;
        if (s > 127) s -= 128;
        out += static_cast<char>(s);
    }
    return ToHex(out);
}

// An existing entry only gets the new library path; the other values are written when the key is
// first created. The result is 0 only when that key cannot be created.
int CTarnwell2App::RegisterPdfToTiffServer(const CString& libraryPath) {
    if (CRegistry::KeyExists(HKEY_LOCAL_MACHINE, kConverterKey)) {
        CRegistry::SetString(HKEY_LOCAL_MACHINE, CString(kConverterKey) + "\\InprocServer32", "",
                             libraryPath);
        return 1;
    }
    if (CRegistry::CreateKey(HKEY_LOCAL_MACHINE, kConverterKey) != ERROR_SUCCESS) return 0;
    CString k = kConverterKey;
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k, "", "P2TIFFCOM Class");
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\InprocServer32", "", libraryPath);
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\InprocServer32", "ThreadingModel", "Apartment");
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\ProgID", "", "P2TIFF.P2TIFFCOM.1");
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\Programmable", "", "");
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\TypeLib", "", "{D89F6164-4376-4BF7-A380-1CABBE38F41B}");
    CRegistry::SetString(HKEY_LOCAL_MACHINE, k + "\\VersionIndependentProgID", "", "P2TIFF.P2TIFFCOM");
    return 1;
}

// --- project folders ---

bool CTarnwell2App::CreateDirectoryPath(const CString& path) {
    bool created = false;
    std::string p = path.str();
    // Starting at 1 passes over a leading slash, which would otherwise give an empty first part.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/' && p[i] != '\\') continue;
        fs::path part = Native(CString(p.substr(0, i)));
        std::error_code ec;
        if (!fs::exists(part, ec)) {
            fs::create_directory(part, ec);
            created = true;
        }
    }
    return created;
}

// The result ends in a slash, so callers can append a folder name directly. With no setting, the
// default folder is made and stored; a stored one gets its slash for the caller without being
// written back.
CString CTarnwell2App::GetProjectLocation() {
    CString root = GetProfileString("Project Location Options", "Project Location", "");
    if (root.IsEmpty()) {
        root = GetProgramDirectory() + "ZembrixProjects/";
        CreateDirectoryPath(root);
        WriteProfileString("Project Location Options", "Project Location", root);
        return root;
    }
    root = WithSlash(root);
    CreateDirectoryPath(root);
    return root;
}

CString CTarnwell2App::ProjectsRoot() {
    return GetProjectLocation();
}

int CTarnwell2App::RemoveEmptyProjectFolders() {
    fs::path root = Native(ProjectsRoot());
    std::error_code ec;
    // Folders are gathered first and removed afterwards, since removing entries during a directory
    // walk leaves open what the walk still sees.
    std::vector<fs::path> empty;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        // is_directory follows links, so links are excluded separately; a linked folder is never a
        // candidate.
        if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
        if (!IsProjectFolderName(e.path().filename().string())) continue;
        // Only a folder this program made, holding nothing but its marker, ever goes.
        bool marked = false, other = false;
        for (const auto& inner : fs::directory_iterator(e.path(), ec)) {
            if (inner.path().filename() == kProjectMarker && inner.is_regular_file(ec))
                marked = true;
            else
                other = true;
        }
        if (marked && !other) empty.push_back(e.path());
    }
    int removed = 0;
    for (const fs::path& folder : empty) {
        std::error_code e1, e2;
        fs::remove(folder / kProjectMarker, e1);
        // remove refuses a folder that is not empty, so a file that arrived after the check keeps
        // its folder. Only folders really gone are counted.
        if (fs::remove(folder, e2)) ++removed;
    }
    return removed;
}

// Takes 12 characters from the first "Project_": "/x/ZembrixProjects/Project_0003/" gives
// "Project_0003", as the underscore keeps "ZembrixProjects" from matching.
CString ExtractProjectFolderName(const CString& path) {
    int p = path.Find("Project_");
    return p < 0 ? CString() : path.Mid(p, 12);
}

// Picks the highest number in use and goes one further only if that folder holds a document. With
// 0001 and 0004 present the result is 0004 while it has no document, else 0005; gaps are not
// filled. Without create the path is only worked out.
CString CTarnwell2App::CreateNewProjectFolder(bool create) {
    CString root = ProjectsRoot();
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Native(root), ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("Project_", 0) != 0) continue;
        n = std::max(n, std::atoi(name.c_str() + 8));
    }
    if (n < 1) n = 1;
    CString folder;
    folder.Format("%sProject_%04d/", root.c_str(), n);
    if (HoldsDocument(Native(folder))) folder.Format("%sProject_%04d/", root.c_str(), n + 1);
    if (create) {
        fs::path p = Native(folder);
        fs::create_directories(p, ec);
        if (!fs::exists(p / kProjectMarker, ec)) {
            // Mode "wx" creates the file only if it is absent, so an existing one is never
            // emptied. The marker is what later allows RemoveEmptyProjectFolders to take the
            // folder away.
            if (FILE* f = std::fopen((p / kProjectMarker).c_str(), "wx")) std::fclose(f);
        }
    }
    return folder;
}

// Folder and document share the name, as in "Project_0005/Project_0005.zemFR". The folder is
// created here, the document is not.
CString CTarnwell2App::GetNewProjectDocumentPath() {
    CString folder = CreateNewProjectFolder(true);
    CString name = ExtractProjectFolderName(folder);
    return folder + name + ".zemFR";
}

// Gives 1 when the file is in the target afterwards, copied now or already there, and 0 otherwise.
// Anything from the first semicolon of the relative path on is ignored.
int CTarnwell2App::CopyFileToFolder(const CString& source, const CString& target, const CString& relativePath,
                                    bool deleteSource) {
    CString rel = relativePath;
    int semi = rel.Find(';');
    if (semi >= 0) rel = rel.Left(semi);
    // Tidying the path first brings hidden steps upward to the front: "a/../../x" becomes "../x",
    // which the test below then refuses.
    fs::path r = Native(rel).lexically_normal();
    // A name from a document never leads outside the target folder.
    if (r.empty() || r.is_absolute() || DrivePart(rel) != "" || *r.begin() == "..") return 0;
    fs::path from = Native(source) / r;
    fs::path to = Native(target) / r;
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return 0;
    fs::create_directories(to.parent_path(), ec);
    // An existing target is neither overwritten nor compared, so the source stays too, even with
    // deleteSource.
    if (fs::exists(to, ec)) return 1;
    bool ok = fs::copy_file(from, to, ec) && !ec;
    if (ok && deleteSource) fs::remove(from, ec);
    return ok ? 1 : 0;
}

// Gives 0 on success, -1 when the source is no folder, -2 when the target's drive is not there,
// and -99 when all was copied but the source could not be fully deleted. The two named codes stand
// for a target inside the source and for an incomplete copy.
int CTarnwell2App::CopyDirectoryTree(const CString& source, const CString& target, bool deleteSource) {
    fs::path s = Native(source), t = Native(target);
    std::error_code ec;
    if (!fs::is_directory(s, ec)) return -1;
    // A copy into the source itself would copy without end, and deleting the source would take the copy.
    if (LiesInside(t, s)) return kTargetInsideSource;
    if (!fs::exists(t, ec)) {
        // The drive (or the top folder that a disk is mounted on) must be there.
        CString drive = DrivePart(target);
        // For "/mnt/disk/x" the part tested is "/mnt", the first name below the root. A relative
        // target has an empty root and passes without this test.
        fs::path top = drive.IsEmpty() ? (t.has_root_directory() && std::distance(t.begin(), t.end()) > 1
                                              ? t.root_path() / *std::next(t.begin())
                                              : t.root_path())
                                       : fs::path(drive.str() + "/");
        // A drive letter counts as missing as soon as the target is not there.
        if (!drive.IsEmpty() || (!top.empty() && !fs::is_directory(top, ec))) return -2;
    }
    bool complete = true;
    // Folders waiting to be copied are kept on a stack, so deep trees do not deepen the call
    // stack.
    std::vector<fs::path> stack{s};
    while (!stack.empty()) {
        fs::path dir = stack.back();
        stack.pop_back();
        fs::path outDir = t / dir.lexically_relative(s);
        fs::create_directories(outDir, ec);
        if (ec) complete = false;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::error_code ec2;
            fs::path out = outDir / e.path().filename();
            // Links are tested before folders because is_directory would follow them. They are
            // made anew as links, so a link back to a parent cannot lead to an endless walk.
            if (e.is_symlink(ec2)) {
                // copy_symlink fails if the name exists, so an entry from an earlier copy is
                // removed first.
                fs::remove(out, ec2);
                fs::copy_symlink(e.path(), out, ec2);
            } else if (e.is_directory(ec2)) {
                stack.push_back(e.path());
                continue;
            } else {
                fs::copy_file(e.path(), out, fs::copy_options::overwrite_existing, ec2);
            }
            // A failure does not stop the copy; the rest is still brought over, but the source is
            // then kept.
            if (ec2) complete = false;
        }
        if (ec) complete = false;
    }
    // The source goes only when every file arrived, and arrived whole.
    if (!complete) return kCopyIncomplete;
    // The copy is read back before anything is deleted, since remove_all cannot be undone.
    if (deleteSource && !CopyMatches(s, t)) return kCopyIncomplete;
    if (deleteSource) {
        fs::remove_all(s, ec);
        if (ec) return -99;
    }
    return 0;
}

// Moves the folder by renaming it where possible, else by copying, comparing and deleting, and
// tells the user the outcome. Returns 0, an errno value from the rename branch, or a code of
// CopyDirectoryTree. The settings change only once the new folder holds the projects.
int CTarnwell2App::MoveCollabRootDirectory(const CString& oldFolder, const CString& newFolder) {
    CString service = GetServiceDisplayName();
    CString fromTo = "\nfrom " + oldFolder + "\n    to " + newFolder;
    fs::path o = Native(oldFolder), n = Native(newFolder);
    std::error_code ec;
    if (fs::exists(o, ec) && LiesInside(n, o)) {
        AfxMessageBox("Your " + service + " projects directory could not be moved" + fromTo + "\n\n" +
                          newFolder + " lies inside " + oldFolder + ": a folder cannot be moved into itself.",
                      MB_OK);
        return kTargetInsideSource;
    }

    // One file system moves in one step; the parent of the new folder tells where it would live.
    struct stat so {
    }, sn{};
    fs::path parent = n.parent_path();
    // rename works only within one file system, so the device numbers are compared. The new folder
    // normally does not exist yet, which is why its parent is asked; if that is missing too, the
    // copy branch runs and creates it.
    bool sameDrive = ::stat(o.c_str(), &so) == 0 && ::stat(parent.empty() ? "." : parent.c_str(), &sn) == 0 &&
                     so.st_dev == sn.st_dev && DrivePart(oldFolder).CompareNoCase(DrivePart(newFolder)) == 0;
    // A missing old folder also takes this branch, so that it is reported as not found.
    if (sameDrive || !fs::exists(o, ec)) {
        int cause = 0;
        if (!fs::exists(o, ec))
            cause = ENOENT;
        else if (fs::exists(n, ec))
            cause = EEXIST;  // a rename would replace an empty folder there
        else if (::rename(o.c_str(), n.c_str()) != 0)
            cause = errno;
        if (cause == 0) {
            WriteProfileString("Collab", "Collab Root Dir", newFolder);
            WriteProfileInt("Collab", "Rename", 1);
            AfxMessageBox("Your " + service + " projects directory was renamed" + fromTo, MB_OK);
            return 0;
        }
        CString why;
        // Causes without a text of their own are shown as their number.
        if (cause == ENOENT)
            why = oldFolder + " was not found.";
        else if (cause == EINVAL || cause == ENAMETOOLONG)
            why = newFolder + " probably contains illegal characters.";
        else if (cause == EACCES || cause == EPERM || cause == EEXIST || cause == ENOTEMPTY)
            why = "Access denied.\n" + newFolder + " may already exist.";
        else
            why.Format("%d", cause);
        AfxMessageBox(
            "Failed to rename your " + service + " projects directory" + fromTo + "\n\nError:\n" + why,
            MB_OK);
        return cause;
    }
    int result = CopyDirectoryTree(oldFolder, newFolder, true);
    CString notMoved = "Your " + service + " projects directory could not be moved" + fromTo + "\n\n";
    switch (result) {
        case 0:
            WriteProfileString("Collab", "Collab Root Dir", newFolder);
            WriteProfileInt("Collab", "Rename", 1);
            AfxMessageBox("Your " + service + " projects directory was moved" + fromTo, MB_OK);
            break;
        // The copy is complete here, so the new folder becomes the root although the old one, or
        // part of it, is still there. The cases below leave the settings alone, and the old folder
        // stays in use.
        case -99:
            WriteProfileString("Collab", "Collab Root Dir", newFolder);
            WriteProfileInt("Collab", "Rename", 1);
            AfxMessageBox("Your " + service + " projects directory was copied" + fromTo +
                              "\n\nHowever the original directory,\n" + oldFolder + ", could not be deleted!",
                          MB_OK);
            break;
        case -2:
            AfxMessageBox(notMoved + "There is no storage device that is identified as " +
                              (DrivePart(newFolder).IsEmpty() ? newFolder : DrivePart(newFolder)),
                          MB_OK);
            break;
        case -1:
            AfxMessageBox(notMoved + oldFolder + " could not be found!", MB_OK);
            break;
        case kCopyIncomplete:
            AfxMessageBox(notMoved + "Some files could not be copied; the original directory was kept.",
                          MB_OK);
            break;
        default:
            AfxMessageBox(notMoved + "The cause is unknown!", MB_OK);
            break;
    }
    return result;
}
