// Documents made from folder trees, projects made from them, and the titles stripped off image file names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/DirectoryAssembly.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DirectoryProjectServices.h"
#include "model/document/DocEngine.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/File.h"
#include "platform/base/Profile.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiService.h"

namespace {

namespace fs = std::filesystem;

// Both ids are bound to their handlers in RegisterAssemblyCommands at the end.
constexpr UINT kStripImageTitlesCommand = 34108;
constexpr UINT kReservedCommand = 34106;

// Turns a path into the form the rest of the code compares and joins: forward slashes and no
// trailing slash, so "\data\scans\" becomes "/data/scans". A lone "/" is kept, and empty text
// stays empty, which callers test for.
std::string NativeFolder(const CString& text) {
    std::string path = text.str();
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Expects a path from NativeFolder. "/data/scans" gives "scans" and a path without a slash comes
// back whole, but "/" gives an empty name, because nothing follows the slash.
std::string LastComponent(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Does nothing when there is no document host, so callers need no check of their own. It also
// serves as the status hook of the directory assembly.
void Status(const std::string& text) {
    if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(text.c_str(), 0, 256);
}

// A number of inches from the settings, as whole pixels at the resolution.
int InchesToPixels(const char* key, const char* defaultValue, int resolution) {
    // atof gives 0 for text that is not a number, and the cast below drops the fraction: "8.5" at
    // resolution 100 is 850, at 75 it is 637.
    const double inches = std::atof(GetProfileString("Menu Pages", key, defaultValue).c_str());
    return static_cast<int>(inches * resolution);
}

// True when inner is outer itself or lies anywhere below it. Paths are compared component by
// component, not as text, so "/data/scans2" does not count as inside "/data/scans".
bool IsInside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the part of the path that exists and accepts a
    // remainder that does not, so a folder still to be created can be tested too.
    const fs::path a = fs::weakly_canonical(inner, ec);
    const fs::path b = fs::weakly_canonical(outer, ec);
    auto ai = a.begin();
    // Walks outer to its end; inner must match at every step and may go on longer. The check
    // against a.end() comes first because inner may be the shorter path.
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai)
        if (ai == a.end() || *ai != *bi) return false;
    return true;
}

// Copies a tree into a folder: folders reached through links are not followed, files that are there already
// are kept. False, with the reason, when a folder or file could not be copied.
bool CopyTree(const fs::path& source, const fs::path& target, std::string& reason) {
    std::error_code ec;
    // Creates missing parents as well. A folder that exists already is no error, so a copy can go
    // into a folder made beforehand.
    fs::create_directories(target, ec);
    if (ec) {
        reason = "cannot create " + target.string() + ": " + ec.message();
        return false;
    }
    // With an error code, a failed open or increment leaves the iterator at the end instead of
    // throwing. The loop then stops and the error is picked up after it.
    for (fs::directory_iterator it(source, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path from = it->path();
        const fs::path to = target / from.filename();
        struct stat st {};
        // lstat looks at the entry itself, so a link to a folder is not a directory here and is
        // never descended into. This also keeps a link that points back up the tree from causing
        // endless recursion.
        if (::lstat(from.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!CopyTree(from, to, reason)) return false;
            continue;
        }
        struct stat file {};
        // stat follows links, so a link to a regular file is copied as a file, while links to
        // folders, broken links, pipes and devices are skipped.
        if (::stat(from.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        if (fs::exists(to)) continue;
        fs::copy_file(from, to, fs::copy_options::none, ec);
        if (ec) {
            reason = "cannot copy " + from.string() + ": " + ec.message();
            return false;
        }
    }
    // Reached with an error only when listing the folder failed, since copy errors have returned
    // already. Entries copied before that stay in the target.
    if (ec) {
        reason = "cannot list " + source.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// A name in the folder that no file has: "Name.ext", else "Name (2).ext", "Name (3).ext" ...
fs::path FreeName(const fs::path& folder, const fs::path& name) {
    fs::path candidate = folder / name;
    std::error_code ec;
    // Counting starts at 2 because the plain name is the first. With "cover.jpg" and "cover
    // (2).jpg" present, the result is "cover (3).jpg". The name is only found here, not reserved,
    // so the file must still be created by the caller.
    for (int n = 2; fs::exists(candidate, ec); ++n)
        candidate =
            folder / (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
    return candidate;
}

}  // namespace

// The one shared instance, built on the first call. Its askProjectName and reviewMenuPages
// callbacks are optional: CreateProjectFromDirectory tests each before calling it and skips that
// step when it is not set.
CDirectoryProjectServices& DirectoryProjectServices() {
    static CDirectoryProjectServices services;
    return services;
}

// Hands the document's search strings over as a flat list in their stored order. The leading :: is
// needed, since the member of the same name would otherwise hide the free function.
CString CTW2Doc1::ApplySearchAndReplace(const CString& text, bool caseSensitive) const {
    std::vector<std::string> pairs;
    for (int i = 0; i < m_searchStrings.GetSize(); ++i) pairs.push_back(m_searchStrings[i].str());
    return ::ApplySearchAndReplace(pairs, text.str(), caseSensitive).c_str();
}

CString CTW2Doc1::FindFolderImage(const CString& candidate) {
    return ::FindFolderImage(NativeFolder(candidate)).c_str();
}

// Appends the pages of one folder to m_strBatchOutput. m_strPath must be set before the call,
// because the assembly root is taken from its folder.
void CTW2Doc1::AppendDirectoryPages(const CString& pattern, int indent, int recurse, int imageMode,
                                    const CString& commonImage, int overwrite) {
    std::string directory = NativeFolder(pattern);
    if (directory.size() >= 3 && directory.compare(directory.size() - 3, 3, "*.*") == 0)
        directory = NativeFolder(directory.substr(0, directory.size() - 3).c_str());
    CDirectoryAssembly assembly;
    assembly.root = NativeFolder(CSplitPath(m_strPath).m_strDrive + CSplitPath(m_strPath).m_strDir);
    assembly.imageMode = imageMode;
    assembly.commonImage = NativeFolder(commonImage);
    assembly.overwrite = overwrite != 0;
    for (int i = 0; i < m_searchStrings.GetSize(); ++i)
        assembly.searchAndReplace.push_back(m_searchStrings[i].str());
    // The hooks give the assembly what it needs from this document: status text, page counts of
    // TIFF files and drawn menu pages. Two of them capture this, and they live no longer than the
    // local assembly.
    assembly.hooks.status = Status;
    assembly.hooks.tiffPageCount = [this](const std::string& path) {
        CImageIO input(this, m_pEngine ? m_pEngine->GetFeb() : nullptr);
        std::string opened = path;
        input.OpenImage(opened, OPEN_IMAGE_ADDING_PAGE, false);
        return input.PageCount();
    };
    // Read once for the whole run, so all menu pages of one call share a resolution. With the
    // defaults a page is 850 by 1100 pixels, with a text height of 100 and a top margin of 50.
    const int resolution = GetProfileInt("Menu Pages", "Resolution", 100);
    assembly.hooks.drawMenuPage = [this, resolution](const std::string& path, const std::string& text) {
        CreateTextPageImage(path.c_str(), InchesToPixels("Page Width", "8.5", resolution),
                            InchesToPixels("Page Height", "11.0", resolution), resolution, 1, text.c_str(),
                            InchesToPixels("Text Height", "1.0", resolution),
                            InchesToPixels("Margin Top", "0.5", resolution));
    };
    // The text so far goes into the assembly and the extended text comes back out, so earlier
    // output, such as the head, is kept. Left-out files are added to the list, not replaced; the
    // caller clears it.
    assembly.text = m_strBatchOutput.str();
    ::AppendDirectoryPages(assembly, directory, indent, recurse != 0);
    m_strBatchOutput = assembly.text.c_str();
    m_directoryLeftOut.insert(m_directoryLeftOut.end(), assembly.leftOut.begin(), assembly.leftOut.end());
}

// Builds the whole document text in memory as head, pages and tail, then writes it into the root
// folder under the folder's own name: "/data/scans" gives "/data/scans/scans.xml". Returns that
// path, or an empty string after telling the user of a failure.
CString CTW2Doc1::CreateXmlDocumentFromDirectory(const CString& rootText, int imageMode,
                                                 const CString& commonImage, int overwrite) {
    const std::string root = NativeFolder(rootText);
    const std::string name = LastComponent(root);
    const std::string path = root + "/" + name + ".xml";
    // Without a folder name there is no file name to build, so an empty root and "/" are refused
    // before the document's path and title are touched.
    if (root.empty() || name.empty() || root == "/") {
        AfxMessageBox(CString("Unable to Create\n\n") + path.c_str());
        return CString();
    }
    // Must come before AppendDirectoryPages, which derives its root from this path.
    m_strPath = path.c_str();
    SetDocumentTitle(name.c_str());

    CDirectoryAssembly head;
    AppendAssemblyHead(head, GetDocumentTitle().str());
    // Assigned, not appended, so text from an earlier batch is dropped. The left-out list is
    // cleared next for the same reason.
    m_strBatchOutput = head.text.c_str();
    m_directoryLeftOut.clear();
    AppendDirectoryPages((root + "/*.*").c_str(), 1, 1, imageMode, commonImage, overwrite);
    CDirectoryAssembly tail;
    AppendAssemblyTail(tail);
    m_strBatchOutput += tail.text.c_str();

    try {
        WriteFileAtomic(path.c_str(), m_strBatchOutput.str());
    } catch (const CException&) {
        AfxMessageBox(CString("Unable to Create\n\n") + path.c_str());
        return CString();
    }
    return path.c_str();
}

// Settles which folder to work in, copying the scans there if the settings ask for it, then
// creates the document and last brings in the common image. An empty result means the user
// cancelled or a step failed.
CString CTW2Doc1::CreateProjectFromDirectory(int imageMode, const CString& commonImage, int overwrite,
                                             const CString& chosenRoot) {
    CUiService& ui = CUiService::Instance();
    // The scans are the user's own: the folder dialog starts in the home folder, not the program's.
    const char* home = std::getenv("HOME");
    CString rootText = chosenRoot.IsEmpty()
                           ? ui.BrowseForFolder("Select the root directory.", CString(home ? home : ""))
                           : chosenRoot;
    if (rootText.IsEmpty()) return CString();
    std::string root = NativeFolder(rootText);
    CDirectoryProjectServices& services = DirectoryProjectServices();

    // Copies the chosen root into a project folder and, on success, redirects root to the copy, so
    // everything after works there and the original scans are left alone. It shows its own
    // messages; callers just return on false.
    auto copyInto = [&](const std::string& folder) {
        // A target inside the source would be listed while it is being filled, and the copy would
        // descend into itself. The same folder counts as inside.
        if (IsInside(folder, root)) {
            AfxMessageBox(CString("The project folder\n\n") + folder.c_str() +
                          "\n\nlies inside the folder it would copy.");
            return false;
        }
        std::string reason;
        if (!CopyTree(root, folder, reason)) {
            AfxMessageBox(CString("The folder could not be copied into the project:\n\n") + reason.c_str());
            return false;
        }
        root = NativeFolder(folder.c_str());
        return true;
    };
    // Values 0 and 1 copy into a new project folder, 1 also offering to name it; 4 and 5 let the
    // user pick the folder. With any other value the project is made in the root itself.
    const int method = GetProfileInt("Project Location Options", "Establish Project Location", 0);
    if (method == 0 || method == 1) {
        IDocumentHost* host = GetDocumentHost();
        std::string folder = host ? NativeFolder(host->CreateNewProjectFolder(true)) : std::string();
        if (folder.empty()) {
            AfxMessageBox("A new project folder could not be made.");
            return CString();
        }
        if (method == 1 && services.askProjectName) {
            // The dialog starts from the folder's present name. Accepting it unchanged is
            // harmless: that folder exists, so the rename below is skipped.
            CString entered = LastComponent(folder).c_str();
            if (!services.askProjectName(entered) || entered.IsEmpty()) return CString();
            // The name is a folder name beside the numbered one, nothing else.
            const std::string wanted = entered.str();
            const fs::path renamed = fs::path(folder).parent_path() / wanted;
            std::error_code ec;
            // A slash or a dot name would move the folder elsewhere. If the name is refused, is
            // taken or the rename fails, the project goes on under the numbered folder.
            if (wanted.find('/') == std::string::npos && wanted != "." && wanted != ".." &&
                !fs::exists(renamed, ec)) {
                fs::rename(folder, renamed, ec);
                if (!ec) folder = renamed.string();
            }
        }
        if (!copyInto(folder)) return CString();
    } else if (method == 4 || method == 5) {
        ui.WarningTone();
        const CString chosen =
            ui.BrowseForFolder("Select a new directory for this \"Open Directory\" project.");
        // No folder chosen is not yet a cancel: the user may agree to work in the root, which then
        // stays as it is with nothing copied.
        if (chosen.IsEmpty()) {
            if (ui.MessageBox("Do you want to create the project\r\nin the \"root\" directory?",
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
                return CString();
        } else if (!copyInto(NativeFolder(chosen))) {
            return CString();
        }
    }

    // The common image goes into the root under a name no file has there: a user's file is never replaced.
    std::string target;
    const std::string common = NativeFolder(commonImage);
    if (imageMode == 2 && !common.empty()) {
        const fs::path wanted = fs::path(root) / fs::path(common).filename();
        std::error_code ec;
        // If the common image already is the file of that name in the root, its path is used as it
        // stands and no copy is made later. Otherwise a free name is picked, such as "cover
        // (2).jpg" when another "cover.jpg" is there.
        target = fs::equivalent(wanted, common, ec) ? wanted.string()
                                                    : FreeName(root, fs::path(common).filename()).string();
    }
    if (imageMode == 1 && services.reviewMenuPages && !services.reviewMenuPages()) return CString();

    // The target name must be settled by now because it is passed on to the assembly. It is empty
    // in modes other than 2.
    const CString path = CreateXmlDocumentFromDirectory(root.c_str(), imageMode, target.c_str(), overwrite);
    if (path.IsEmpty()) return CString();
    if (!m_directoryLeftOut.empty()) {
        std::string text = m_directoryLeftOut.size() == 1 ? "One file of the folder is not a page:\r\n"
                                                          : "These files of the folder are not pages:\r\n";
        // At most 30 names are listed to keep the message box readable: with 35 files, 30 are
        // shown, followed by "... and 5 more". The document has been created either way.
        const size_t shown = std::min<size_t>(m_directoryLeftOut.size(), 30);
        for (size_t i = 0; i < shown; ++i) text += "\r\n" + m_directoryLeftOut[i];
        if (shown < m_directoryLeftOut.size())
            text += "\r\n... and " + std::to_string(m_directoryLeftOut.size() - shown) + " more";
        AfxMessageBox(CString(text.c_str()), MB_OK | MB_ICONINFORMATION);
    }
    // Copied only after the document was written, so the new image is not yet in the root while
    // the folder is read for pages, and a failed document leaves no stray copy.
    if (!target.empty() && !fs::exists(target)) {
        std::error_code ec;
        fs::copy_file(common, target, fs::copy_options::none, ec);
        if (ec) {
            AfxMessageBox(CString("The image for the folders could not be copied:\n\n") + common.c_str() +
                          "\n\n" + ec.message().c_str());
            return CString();
        }
    }
    return path;
}

// Renames image files on disk to the key part of their names and points the pages at the new
// names. File and page change together: a page is updated only once its file has been renamed.
void CTW2Doc1::StripImageFileTitles() {
    CDocumentModel* model = GetDocumentModel();
    if (!model) return;
    std::vector<CPageNode*> pages;
    model->CollectPages(&pages, nullptr);
    // Stored names are resolved against the document's path; the model's path stands in when the
    // document has none of its own.
    const std::string documentPath = m_strPath.IsEmpty() ? model->GetPath() : m_strPath.str();
    std::map<std::string, std::string> renamed;  // stored name before and after, for pages sharing a file
    // Counts files, not pages: further pages that share a renamed file are updated through the map
    // without being counted.
    int done = 0;
    int kept = 0;
    for (CPageNode* page : pages) {
        const std::string stored = page->GetImageFile(false);
        if (stored.empty()) continue;
        // An earlier page has already renamed this file, so the old name is gone from disk and
        // only the page's reference needs changing.
        if (auto it = renamed.find(stored); it != renamed.end()) {
            page->SetImageFile(it->second, true);
            continue;
        }
        const CSplitPath split(stored.c_str());
        const CString key = SplitTitleKey(split.m_strFName.str(), "_._", 0).c_str();
        // An unchanged name has no title to strip, and an empty key would leave a file with
        // nothing but its extension.
        if (key == split.m_strFName || key.IsEmpty()) continue;
        // Two forms of the new name are built: this one keeps the drive and folder as the page
        // stored them, the one below is the resolved path for the rename. With the key "0001",
        // "img/0001_._Cover.tif" is stored as "img/0001.tif".
        const std::string newStored = (split.m_strDrive + split.m_strDir + key + split.m_strExt).str();
        const std::string from = ResolveNativeFile(stored, documentPath);
        const std::string to = (fs::path(from).parent_path() / (key + split.m_strExt).str()).string();
        // Never over a file that is there: two titles of one key keep the second file's name.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            // RENAME_NOREPLACE makes the system check and rename in one step, and it reports a
            // taken name as EEXIST. Just that case is counted as kept; after any failure the page
            // keeps its stored name.
            if (errno == EEXIST) ++kept;
            continue;
        }
        // Recorded only after a successful rename, so no page is pointed at a name its file did
        // not get.
        renamed[stored] = newStored;
        page->SetImageFile(newStored, true);
        ++done;
    }
    // The files on disk already have their new names, so the document is saved at once; otherwise
    // the saved version would still refer to the old ones. With nothing renamed it is not touched.
    if (done > 0) {
        MarkModified(true);
        Save(FALSE, FALSE);
    }
    std::string text = "Renamed " + std::to_string(done) + " image file" + (done == 1 ? "" : "s") + ".";
    if (kept > 0)
        text += " " + std::to_string(kept) +
                (kept == 1 ? " file keeps its name" : " files keep their names") +
                ": a file of the new name exists.";
    Status(text);
}

void CTW2Doc1::RegisterAssemblyCommands() {
    OnCommand(kStripImageTitlesCommand, [this] { StripImageFileTitles(); });
    // Enabled without looking at the document's state; StripImageFileTitles returns by itself when
    // there is no model.
    OnUpdateCommand(kStripImageTitlesCommand, [](CCmdUI* ui) { ui->Enable(true); });
    // Reserved: the key is taken and does nothing.
    OnCommand(kReservedCommand, [] {});
    OnUpdateCommand(kReservedCommand, [](CCmdUI* ui) { ui->Enable(true); });
}
