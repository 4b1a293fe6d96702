// Window copies: New Window opens a copy of the document's file as a second document; the Window menu closes
// copies again, and opening the source deletes the copies this program made of it.
//
// Copies live in the user's private temporary folder (mode 0700), one folder per source document, never
// beside the user's document: a read-only folder does not stop New Window, and no other user can plant or
// remove a copy. The copies made are listed in that folder, each with the time its file had when it was made,
// so that only files this program wrote are ever deleted, and a copy that was saved since is not deleted
// without a question.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/PlatformDirs.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"

namespace fs = std::filesystem;

namespace {

enum : UINT {
    ID_WINDOW_NEW_COPY = 34026,
    ID_WINDOW_CLOSE_COPIES = 34027,
    ID_WINDOW_CLOSE_ALL_COPIES = 34028,
    ID_WINDOW_CLOSE_ALL = 34029,
    ID_EDIT_DOCUMENT_INFO = 32787,
};

constexpr const char* kCopyTag = ".tw_copy_";
constexpr int kMaxCopies = 19;

std::string Native(const CString& path) {
    std::string s = path.str();
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The same file names the same source whichever way it was reached.
std::string Canonical(const CString& path) {
    if (path.IsEmpty()) return std::string();
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(Native(path), ec), ec);
    return ec ? Native(path) : p.string();
}

std::string CopiesRoot() {
    return CPlatformDirs::TempFolder().str() + "window-copies/";
}

std::string ListFile() {
    return CopiesRoot() + "copies.txt";
}

struct CopyRecord {
    std::string source;
    long long mtime = 0;
};

long long ModTime(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// copy path -> its record; one line a copy: copy path, tab, mtime, tab, source path.
std::map<std::string, CopyRecord> ReadCopies() {
    std::map<std::string, CopyRecord> copies;
    std::ifstream in(ListFile());
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        CopyRecord r;
        r.mtime = std::atoll(line.substr(a + 1, b - a - 1).c_str());
        r.source = line.substr(b + 1);
        copies[line.substr(0, a)] = r;
    }
    return copies;
}

void WriteCopies(const std::map<std::string, CopyRecord>& copies) {
    std::error_code ec;
    fs::create_directories(CopiesRoot(), ec);
    const std::string temp = ListFile() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [copy, r] : copies) out << copy << '\t' << r.mtime << '\t' << r.source << '\n';
        out.flush();
        if (!out) return;
    }
    fs::rename(temp, ListFile(), ec);
}

// A stable short name for a source's folder of copies.
std::string Digest(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

std::vector<CTW2Doc1*> OpenDocuments() {
    std::vector<CTW2Doc1*> documents;
    if (IDocumentHost* host = GetDocumentHost()) documents = host->GetOpenDocuments();
    return documents;
}

std::string PathOf(const CTW2Doc1& doc) {
    const CString own = doc.m_strPath.IsEmpty() ? doc.GetPathName() : doc.m_strPath;
    return Native(own);
}

// The drive, folder and name without extension of a path.
std::string WithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Deletes one copy this program made, unless it is read-only or a window still shows it; a copy whose file
// changed since it was made is deleted only when the user agrees. True when the record can go.
bool DeleteCopy(const std::string& copy, const CopyRecord& record, const std::vector<CTW2Doc1*>& open) {
    for (CTW2Doc1* doc : open)
        if (Canonical(PathOf(*doc).c_str()) == copy) return false;
    struct stat st {};
    if (::lstat(copy.c_str(), &st) != 0) return true;  // gone already
    if (!S_ISREG(st.st_mode)) return true;             // not ours any more: forget it, touch nothing
    if (!(st.st_mode & S_IWUSR)) return false;         // read-only files are left
    if (ModTime(copy) != record.mtime) {
        const CString text = "The window copy\n" + CString(copy.c_str()) +
                             "\nwas saved after it was made.\n\nDo you want to delete it?";
        if (CUiService::Instance().MessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    std::error_code ec;
    fs::remove(copy, ec);
    return !ec;
}

}  // namespace

CTW2Doc1* IDocumentHost::OpenNewDocument(const CString& path) {
    CWinApp* app = AfxGetApp();
    if (!app) return nullptr;
    const std::vector<CTW2Doc1*> before = GetOpenDocuments();
    auto* doc = dynamic_cast<CTW2Doc1*>(app->OpenDocumentFile(path));
    if (!doc || std::find(before.begin(), before.end(), doc) != before.end()) return nullptr;
    return doc;
}

bool CTW2Doc1::IsWindowCopyPath(const CString& path) {
    const std::string s = Native(path);
    const size_t slash = s.find_last_of('/');
    const size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = s.substr(dot);
    const size_t tag = std::char_traits<char>::length(kCopyTag);
    return extension.size() == tag + 3 && extension.compare(0, tag, kCopyTag) == 0;
}

bool CTW2Doc1::IsWindowCopy(const CString& path) const {
    return IsWindowCopyPath(path.IsEmpty() ? CString(PathOf(*this).c_str()) : path);
}

bool CTW2Doc1::MakeWindowCopyName(CString& base) {
    for (int i = 1; i <= kMaxCopies; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%.3d", i);
        const CString candidate = base + kCopyTag + number;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(Native(candidate), ec))) {
            base = candidate;
            return true;
        }
    }
    return false;
}

CString CTW2Doc1::WindowCopyFolder(const CString& source) {
    return CString((CopiesRoot() + Digest(Canonical(source)) + "/").c_str());
}

CString CTW2Doc1::WindowCopySource(const CString& copy) {
    const auto copies = ReadCopies();
    const auto it = copies.find(Canonical(copy));
    return it == copies.end() ? CString() : CString(it->second.source.c_str());
}

void CTW2Doc1::DeleteOwnWindowCopy(const CString& copy) {
    auto copies = ReadCopies();
    const auto it = copies.find(Canonical(copy));
    if (it == copies.end()) return;
    if (DeleteCopy(it->first, it->second, {})) {
        copies.erase(it);
        WriteCopies(copies);
    }
}

CString CTW2Doc1::GetCopySourcePath() const {
    if (IsWindowCopy() && !m_strCopyBase.IsEmpty()) return m_strCopyBase;
    return CString(PathOf(*this).c_str());
}

int CTW2Doc1::CountOpenCopies() {
    const std::string source = Canonical(GetCopySourcePath());
    int n = 0;
    for (CTW2Doc1* doc : OpenDocuments())
        if (doc->IsWindowCopy() && Canonical(doc->m_strCopyBase) == source) ++n;
    return n;
}

void CTW2Doc1::DeleteTemporaryFiles() {
    const std::string source = Canonical(CString(PathOf(*this).c_str()));
    if (source.empty()) return;
    auto copies = ReadCopies();
    const std::vector<CTW2Doc1*> open = OpenDocuments();
    bool changed = false;
    for (auto it = copies.begin(); it != copies.end();) {
        if (Canonical(it->second.source.c_str()) == source && DeleteCopy(it->first, it->second, open)) {
            it = copies.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) WriteCopies(copies);
}

void CTW2Doc1::OnNewWindow() {
    const CString source = GetCopySourcePath();
    const std::string sourceFile = Native(source);
    std::error_code ec;
    if (sourceFile.empty() || !fs::is_regular_file(sourceFile, ec)) return;
    const std::string folder = Native(WindowCopyFolder(source));
    fs::create_directories(folder, ec);
    ::chmod(CopiesRoot().c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    const std::string stem = fs::path(WithoutExtension(sourceFile)).filename().string();
    CString copy = CString((folder + stem).c_str());
    if (!MakeWindowCopyName(copy)) return;
    if (!fs::copy_file(sourceFile, Native(copy), fs::copy_options::none, ec) || ec) return;

    auto copies = ReadCopies();
    copies[Canonical(copy)] = CopyRecord{Canonical(source), ModTime(Canonical(copy))};
    WriteCopies(copies);

    IDocumentHost* host = GetDocumentHost();
    CTW2Doc1* opened = host ? host->OpenNewDocument(copy) : nullptr;
    if (!opened) {
        // Nothing shows it: the copy goes again.
        copies.erase(Canonical(copy));
        WriteCopies(copies);
        fs::remove(Native(copy), ec);
        return;
    }
    opened->m_bRemote = m_bRemote;
    opened->m_strRemoteUrl = m_strRemoteUrl;
    opened->m_strCopyBase = source;
    if (opened->GetView() && opened->GetCurrentPage()) opened->GetView()->ShowPage(opened->GetCurrentPage());
}

namespace {

void CloseEach(const std::vector<CTW2Doc1*>& documents) {
    for (CTW2Doc1* doc : documents) {
        // A document closed by an earlier one (it was the same window) is skipped.
        const std::vector<CTW2Doc1*> open = OpenDocuments();
        if (std::find(open.begin(), open.end(), doc) == open.end()) continue;
        doc->OnCloseDocument();
    }
}

}  // namespace

void CTW2Doc1::OnCloseCopies() {
    const std::string source = Canonical(GetCopySourcePath());
    std::vector<CTW2Doc1*> closing;
    for (CTW2Doc1* doc : OpenDocuments())
        if (doc != this && doc->IsWindowCopy() && Canonical(doc->m_strCopyBase) == source)
            closing.push_back(doc);
    if (IsWindowCopy()) closing.push_back(this);
    CloseEach(closing);
}

void CTW2Doc1::OnCloseAllCopies() {
    std::vector<CTW2Doc1*> closing;
    for (CTW2Doc1* doc : OpenDocuments())
        if (doc != this && doc->IsWindowCopy()) closing.push_back(doc);
    if (IsWindowCopy()) closing.push_back(this);
    CloseEach(closing);
}

void CTW2Doc1::OnCloseAll() {
    std::vector<CTW2Doc1*> closing;
    for (CTW2Doc1* doc : OpenDocuments())
        if (doc != this) closing.push_back(doc);
    closing.push_back(this);
    CloseEach(closing);
}

void CTW2Doc1::RegisterWindowCopyCommands() {
    OnCommand(ID_WINDOW_NEW_COPY, [this] { OnNewWindow(); });
    OnUpdateCommand(ID_WINDOW_NEW_COPY, [this](CCmdUI* ui) { ui->Enable(!m_pModel->IsEmpty()); });
    OnCommand(ID_WINDOW_CLOSE_COPIES, [this] { OnCloseCopies(); });
    OnCommand(ID_WINDOW_CLOSE_ALL_COPIES, [this] { OnCloseAllCopies(); });
    OnCommand(ID_WINDOW_CLOSE_ALL, [this] { OnCloseAll(); });
    for (UINT id : {ID_WINDOW_CLOSE_COPIES, ID_WINDOW_CLOSE_ALL_COPIES, ID_EDIT_DOCUMENT_INFO})
        OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(true); });
}
