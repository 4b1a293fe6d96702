// Zip documents: the archive is moved into a project folder when asked for, unpacked, and the document
// it carries opened on this document.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/DocFormat.h"
#include "foundation/LogFile.h"
#include "model/document/TW2Doc1.h"
#include "platform/base/Profile.h"
#include "platform/kits/ZipKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

std::string Native(const CString& path) {
    std::string p = path.str();
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

fs::path FolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

void Log(const std::string& text) {
    CLogFile::WriteLine(text.c_str());
}

}  // namespace

CString IDocumentHost::ChooseUnzipFolder(const CString& zipPath) {
    return FolderOf(fs::path(Native(zipPath))).string();
}

CString CTW2Doc1::FindZipDocument(const std::vector<CString>& files, const CString& zipName) {
    std::vector<std::string> top;
    for (const CString& file : files) {
        const std::string name = file.str();
        if (name.empty() || name.find('/') != std::string::npos) continue;
        if (CString(name).CompareNoCase(zipName) == 0) continue;
        top.push_back(name);
    }
    // The order a folder listing gives: by name, without case.
    std::sort(top.begin(), top.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    for (const std::string& name : top)
        if (Lower(name).find(".zem") != std::string::npos) return name;
    for (const std::string& name : top) {
        const std::string lower = Lower(name);
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0) return name;
    }
    return CString();
}

BOOL CTW2Doc1::UnzipProject(const CString& zipPath, BOOL askDestination, UnzipResult* result) {
    UnzipResult local;
    UnzipResult& r = result ? *result : local;
    r = UnzipResult();
    IDocumentHost* host = GetDocumentHost();
    const fs::path zip(Native(zipPath));
    CZipArchive archive;
    if (!archive.Open(zip.string())) {
        Log("Unable to decompress " + zip.string() + ": " + archive.GetError());
        return FALSE;
    }
    std::string folder = FolderOf(zip).string();
    if (askDestination && host) {
        folder = Native(host->ChooseUnzipFolder(zipPath));
        if (folder.empty()) {
            r.cancelled = true;
            return FALSE;
        }
    }

    if (!archive.Stage(folder)) {
        Log("Unable to decompress " + zip.string() + ": " + archive.GetError());
        return FALSE;
    }
    // A file the user saved there earlier (a document with markups) is never lost without being asked.
    CZipArchive::Existing existing = CZipArchive::Existing::Replace;
    const std::vector<std::string> changed = archive.FindChangedFiles();
    if (!changed.empty()) {
        CString text =
            "These files of the zipfile are already in " + CString(folder) + " with other content:\r\n\r\n";
        for (std::size_t i = 0; i < changed.size() && i < 10; ++i) text += CString(changed[i]) + "\r\n";
        if (changed.size() > 10) text += "...\r\n";
        text += "\r\nDo you want to replace them with the files of the zipfile?";
        const int answer = host ? host->MessageWithCheck(text, "Replace Unzipped Files", 1) : 2;
        if (answer != 6) existing = CZipArchive::Existing::Keep;
    }
    if (!archive.Commit(existing)) {
        Log("Unable to decompress " + zip.string() + ": " + archive.GetError());
        return FALSE;
    }
    r.folder = folder;
    for (const CZipEntry& e : archive.GetEntries())
        if (!e.directory && !e.path.empty()) r.files.push_back(e.path);
    return TRUE;
}

bool CTW2Doc1::MoveZipIntoProjectFolder(const CString& zipPath) {
    IDocumentHost* host = GetDocumentHost();
    if (!host) return false;
    const CString made = host->CreateNewProjectFolder(true);
    if (made.IsEmpty()) return false;
    const fs::path zip(Native(zipPath));
    std::string name = zip.stem().string();
    const std::size_t cut = name.find('[');
    if (cut != std::string::npos && cut > 0) name.resize(cut);

    fs::path folder = fs::path(Native(made)).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const fs::path named = folder.parent_path() / name;
    std::error_code ec;
    bool renamed = false;
    // A folder of that name already there is the user's: it is never taken over.
    if (named != folder && !fs::exists(fs::symlink_status(named, ec))) {
        fs::rename(folder, named, ec);
        renamed = !ec;
    }
    const fs::path home = renamed ? named : folder;
    const fs::path copy = home / (name + zip.extension().string());
    ec.clear();
    if (!fs::copy_file(zip, copy, fs::copy_options::none, ec) || ec) {
        Log("Unable to copy " + zip.string() + " to " + copy.string() + ": " + ec.message());
        std::error_code ignored;
        if (renamed) fs::rename(named, folder, ignored);
        return false;
    }
    m_strPath = copy.string();
    return true;
}

BOOL CTW2Doc1::OpenZipFile(const CString& path, int type) {
    auto tell = [&](const CString& text) { ReportFailure(text); };
    // A zip that carries itself under another name would unpack for ever.
    if (m_nIndirectDepth >= 8) {
        tell("Unable to Open\n\n" + path + "\n\nThe zipfiles lead round in a circle.");
        return FALSE;
    }
    const int method = GetProfileInt("Project Location Options", "Establish Project Location", 0);
    const CString extension = fs::path(Native(path)).extension().string();
    bool moved = false;
    if (type == DOC_TYPE_PACKAGE || extension.CompareNoCase(".zemZIP") == 0 || method == 0 || method == 1)
        moved = MoveZipIntoProjectFolder(path);

    UnzipResult unzipped;
    if (!UnzipProject(m_strPath, moved ? FALSE : TRUE, &unzipped)) {
        if (!unzipped.cancelled) tell("Unable to decompress this zipfile!");
        return FALSE;
    }
    // The document comes from the zip's own list, never from an older file that lay in the folder.
    const CString name = FindZipDocument(unzipped.files, fs::path(Native(m_strPath)).filename().string());
    if (name.IsEmpty()) {
        tell("Unable to find a Zembrix document in this zipfile!");
        return FALSE;
    }
    ++m_nIndirectDepth;
    const BOOL opened = OpenDocument((fs::path(unzipped.folder.str()) / name.str()).string());
    --m_nIndirectDepth;
    return opened;
}
