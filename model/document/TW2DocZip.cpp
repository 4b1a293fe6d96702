// Zip documents: the archive is moved into a project folder when asked for, unpacked, and the document
// it carries opened on this document.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "formats/DocFormat.h"
#include "foundation/LogFile.h"
#include "model/document/PackagingHost.h"
#include "model/document/TW2Doc1.h"
#include "model/document/ZipItemList.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/kits/ZipKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Backslashes become slashes so that std::filesystem can split a path written the Windows way on a
// system that knows only "/": "jobs\plan.zip" becomes "jobs/plan.zip".
std::string Native(const CString& path) {
    std::string p = path.str();
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, and a plain
// char above 127 may be negative. The text is taken byte by byte.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A bare file name has an empty parent path, and "." stands in for it so that callers can join
// names to the result: "plan.zip" gives ".", "jobs/plan.zip" gives "jobs".
fs::path FolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

void Log(const std::string& text) {
    CLogFile::WriteLine(text.c_str());
}

constexpr UINT ID_ZIP_DOCUMENT = 34171;
constexpr int kEntityImageOverlay = 14;
constexpr int kEntityAttachment = 17;

IPackagingHost* g_packagingHost = nullptr;

// The stored name without its ";" page suffix.
std::string WithoutPageSuffix(const std::string& name) {
    // Without a ";" find returns npos and substr then yields the whole name, so "sheets.tif;3" and
    // "sheets.tif" both give "sheets.tif".
    return name.substr(0, name.find(';'));
}

// The preview beside a stored image name: its folder and name with "pv.gp4" for the extension.
std::string PreviewNameFor(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    // A dot counts as the start of an extension only behind the last slash. "rev.2/sheet.tif"
    // gives "rev.2/sheetpv.gp4", and "rev.2/sheet" gives the same instead of being cut inside its
    // folder name.
    const std::size_t cut =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : name.size();
    return name.substr(0, cut) + "pv.gp4";
}

// The error_code overload makes a folder, a missing file and an unreadable path all answer false
// instead of throwing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Adds the owner's write bit and leaves the other permissions alone, so 0444 becomes 0644. The
// mask drops the file type bits that stat puts into st_mode. A file that stat cannot reach is left
// as it is.
void MakeWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// Message text with one name per line, cut after ten so that the box stays readable: twelve files
// give ten names and "...".
CString Listed(const std::vector<std::string>& files) {
    CString text;
    for (std::size_t i = 0; i < files.size() && i < 10; ++i) text += CString(files[i]) + "\r\n";
    if (files.size() > 10) text += "...\r\n";
    return text;
}

}  // namespace

IPackagingHost* GetPackagingHost() {
    return g_packagingHost;
}

// The pointer is kept without ownership, so the host must outlive its use here or be replaced by
// null first. With null, zipping and unzipping run without their dialogs and cannot be cancelled.
void SetPackagingHost(IPackagingHost* host) {
    g_packagingHost = host;
}

void CTW2Doc1::RegisterZipCommands() {
    // The handler captures this and must not be called once the document is gone.
    OnCommand(ID_ZIP_DOCUMENT, [this] { OnZipDocument(); });
    RegisterPublishCommands();
}

// Collects the files first and writes only if none lies outside the document's folder. Returns the
// path of the written zip, or an empty string on failure. On success the reason carries the note
// on missing files, if there are any; on failure it says what went wrong, and it stays empty after
// a cancel. With pagesGiven FALSE the caller's page vector is overwritten with the pages of the
// whole document.
CString CTW2Doc1::ZipProject(BOOL pagesGiven, std::vector<CPageNode*>& pages,
                             const std::vector<CString>& extraFiles, const CString& zipPath,
                             BOOL clearReadOnly, CString* why) {
    CString localWhy;
    CString& reason = why ? *why : localWhy;
    reason.Empty();
    IDocumentHost* host = GetDocumentHost();
    IPackagingHost* packaging = GetPackagingHost();
    const std::string document = Native(m_strPath);
    // The absolute, normalized path is the common base: the item list takes its folder, and stored
    // names are resolved against it.
    const fs::path documentPath = fs::absolute(document).lexically_normal();
    CZipItemList list(FolderOf(documentPath).string());
    std::vector<std::string> missing;
    // A missing file is noted once however many pages name it, so a sheet used on five pages gives
    // one line in the message. The write permission is touched only when the list reports that it
    // took the path.
    auto add = [&](const std::string& path, bool mustExist) {
        if (mustExist && !Exists(path)) {
            if (std::find(missing.begin(), missing.end(), path) == missing.end()) missing.push_back(path);
            return;
        }
        if (list.Add(fs::absolute(path).string()) && clearReadOnly) MakeWritable(path);
    };
    auto resolve = [&](const std::string& stored) {
        return ResolveNativeFile(stored, documentPath.string());
    };

    add(documentPath.string(), true);
    if (!pagesGiven) {
        pages.clear();
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    }
    for (CPageNode* page : pages) {
        if (!page) continue;
        for (const auto& item : page->GetItems()) {
            if (auto* image = dynamic_cast<CPageImage*>(item.get())) {
                const std::string name = WithoutPageSuffix(image->GetImageFileName());
                if (name.empty()) continue;
                add(resolve(name), true);
                const std::string preview = resolve(PreviewNameFor(name));
                // A preview is optional. It is tested before add is called, so an absent one never
                // reaches the list of missing files.
                if (Exists(preview)) add(preview, true);
            } else if (auto* layer = dynamic_cast<CLayer*>(item.get())) {
                for (const auto& entity : layer->GetEntities()) {
                    std::string name;
                    // The entity type decides which block holds the file name. A block that is
                    // absent or of another class makes the cast null, the name stays empty and
                    // nothing is added.
                    if (entity->GetType() == kEntityImageOverlay) {
                        if (auto* block = dynamic_cast<CImageBlock*>(entity->GetBlock(kImageBlock, 1)))
                            name = block->GetFileName();
                    } else if (entity->GetType() == kEntityAttachment) {
                        if (auto* block =
                                dynamic_cast<CAttachmentBlock*>(entity->GetBlock(kAttachmentBlock, 1)))
                            name = block->GetFileName();
                    }
                    if (!name.empty()) add(resolve(name), true);
                }
            }
        }
    }
    for (const CString& extra : extraFiles)
        if (!extra.IsEmpty()) add(resolve(extra.str()), true);

    // A file outside the folder would get a name in the package that leads nowhere; a missing one would
    // leave the package without a sheet it names.
    if (!list.Outside().empty()) {
        reason = "These files of the document lie outside its folder " +
                 CString(FolderOf(documentPath).string()) + " and cannot be put into the zipfile:\r\n\r\n" +
                 Listed(list.Outside());
        return CString();
    }
    // A missing sheet does not keep the others from being packed; the user is told which are not there.
    CString note;
    // Kept apart from the reason until the write has succeeded, so that a failure is not hidden
    // behind a list of missing files.
    if (!missing.empty())
        note =
            "These files of the document are missing and are not in the zipfile:\r\n\r\n" + Listed(missing);

    std::string target = Native(zipPath);
    // Without a given target the zip goes beside the document under its name: "jobs/plan.zem"
    // gives "jobs/plan.zip".
    if (target.empty()) target = fs::path(documentPath).replace_extension(".zip").string();

    CZipWriter writer;
    // The write runs inside this call, so the events have to be pumped from here for a cancel
    // request to come in. Returning false stops the writer.
    writer.SetProgress([&](const std::string& name, int percent) {
        if (packaging) {
            packaging->PumpEvents();
            if (packaging->IsCancelRequested()) {
                const int answer = CUiService::Instance().MessageBox(
                    "The zip process is NOT COMPLETE!\r\n\r\nDo you want to ABORT the zip process NOW?",
                    MB_YESNO | MB_ICONQUESTION);
                if (answer == IDYES) return false;
                // After a No the request is withdrawn, or the question would come back with the
                // next progress call.
                packaging->ClearCancel();
            }
        }
        if (host) {
            host->SetStatusText("Zipping " + CString(name), 0, 0x100);
            host->SetStatusProgress(percent);
        }
        return true;
    });
    if (host) {
        host->SetStatusProgress(0);
        host->SetStatusText("Zipping project...", 0, 0x100);
    }
    if (packaging) packaging->SetBusy(true);
    const bool written = writer.Write(target, list.Items());
    if (packaging) packaging->SetBusy(false);
    if (host) host->SetStatusProgress(-1);
    if (written) {
        if (host) host->SetStatusText("Zip is complete!", 0, 0x100);
        reason = note;
        return CString(target);
    }
    // A request still pending when the write fails counts as a cancel too. The reason then stays
    // empty and nothing is logged as an error.
    const bool cancelled = writer.WasCancelled() || (packaging && packaging->IsCancelRequested());
    if (cancelled) {
        if (host) host->SetStatusText("Zip CANCELED!", 0, 0x100);
    } else {
        reason = writer.GetError();
        Log("Zip of " + document + " failed: " + writer.GetError());
    }
    return CString();
}

// The command handler: offers to save, asks for target and pages through the packaging host, then
// runs ZipProject and reports its outcome. Answering No to the save question packs the document as
// it is on disk.
void CTW2Doc1::OnZipDocument() {
    CUiService& ui = CUiService::Instance();
    if (IsModified()) {
        const int answer =
            ui.MessageBox(m_strPath + " has been modified!\r\n\r\nDo you want to SAVE BEFORE ZIPPING?",
                          MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            OnFileSaveAs();
            // The modified flag is the sign that the save did not happen. Going on would pack the
            // older state on disk although the user asked for the new one.
            if (IsModified()) {
                ui.MessageBox("Zip Canceled!", MB_OK);
                return;
            }
        }
    }
    std::vector<CPageNode*> selected;
    // A missing tree, or one without this interface, leaves the selection empty and thereby
    // proposes the whole document.
    if (auto* tree = dynamic_cast<IPageTreeSelection*>(m_pPageTree)) tree->GetSelectedPages(selected);
    CString zipFile = fs::path(Native(m_strPath)).replace_extension(".zip").string();
    // 1 stands for the selected pages and 2 for the whole document; the dialog may change it. With
    // another value the page list stays empty while pagesGiven is TRUE, so only the document file
    // itself is packed.
    int which = selected.empty() ? 2 : 1;
    IPackagingHost* packaging = GetPackagingHost();
    if (packaging && !packaging->AskZipDocument(static_cast<int>(selected.size()), zipFile, which)) {
        ui.MessageBox("Zip Canceled!", MB_OK);
        return;
    }
    std::vector<CPageNode*> pages;
    if (which == 1) pages = selected;
    CString why;
    const CString zipped = ZipProject(which != 2, pages, {}, zipFile, FALSE, &why);
    // The cancel that closing the window asked for ends with this zip.
    if (packaging) packaging->ClearCancel();
    // A success may still carry text in why, the list of missing files, which is added below the
    // path.
    if (!zipped.IsEmpty())
        ui.MessageBox("Zip Document Succeeded!\r\n\r\nZipfile: " + zipped +
                          (why.IsEmpty() ? CString() : "\r\n\r\n" + why),
                      MB_OK);
    else
        ui.MessageBox(why.IsEmpty() ? CString("Zip Document Failed!") : "Zip Document Failed!\r\n\r\n" + why,
                      MB_OK);
}

// Picks the document among the unpacked names. Only names at the top level count, and a name with
// ".zem" beats one ending in ".xml" even when it sorts later: "a.xml" and "b.zem" give "b.zem".
// Empty when neither kind is there.
CString CTW2Doc1::FindZipDocument(const std::vector<CString>& files, const CString& zipName) {
    std::vector<std::string> top;
    for (const CString& file : files) {
        const std::string name = file.str();
        if (name.empty() || name.find('/') != std::string::npos) continue;
        // The package's own name can contain ".zem", as "plan.zemZIP" does once lowered, and would
        // otherwise be taken for the document.
        if (CString(name).CompareNoCase(zipName) == 0) continue;
        top.push_back(name);
    }
    // The order a folder listing gives: by name, without case.
    std::sort(top.begin(), top.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        // Names that differ only in case fall back to the exact comparison, so the choice does not
        // depend on their order in the archive.
        return la != lb ? la < lb : a < b;
    });
    for (const std::string& name : top)
        if (Lower(name).find(".zem") != std::string::npos) return name;
    for (const std::string& name : top) {
        // The size is tested first because size() - 4 would wrap around for a shorter name.
        const std::string lower = Lower(name);
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0) return name;
    }
    return CString();
}

namespace {

// The folder is the desktop folder or lies below it.
bool OnDesktop(const fs::path& folder, const CString& desktop) {
    // An unknown desktop folder matches nothing, so no warning is given.
    if (desktop.IsEmpty()) return false;
    const std::string d = fs::path(desktop.str()).lexically_normal().string();
    std::string f = fs::absolute(folder).lexically_normal().string();
    if (!f.empty() && f.back() == '/') f.pop_back();
    std::string top = d;
    if (!top.empty() && top.back() == '/') top.pop_back();
    // The added slash keeps a sibling with a longer name out: "/u/Desktop2" is not below
    // "/u/Desktop". This is also why trailing slashes are removed above.
    return f == top || f.rfind(top + "/", 0) == 0;
}

// equivalent sees through links and different spellings but needs an existing file. The comparison
// of the normalized paths covers a target that is not there yet.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true;
    return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

}  // namespace

// Runs in the order choose folder, copy the zip there, open, stage, ask about changed files,
// commit. On FALSE, cancelled means the user stopped it and reported means a message was already
// shown; the caller has to report the remaining failures. Without a packaging host nothing is
// asked and the files go beside the zip.
BOOL CTW2Doc1::UnzipProject(const CString& zipPath, BOOL askDestination, UnzipResult* result) {
    UnzipResult local;
    UnzipResult& r = result ? *result : local;
    r = UnzipResult();
    IDocumentHost* host = GetDocumentHost();
    IPackagingHost* packaging = GetPackagingHost();
    CUiService& ui = CUiService::Instance();
    fs::path zip(Native(zipPath));
    r.package = zip.string();

    if (askDestination && packaging) {
        const CString desktop = packaging->GetDesktopFolder();
        CString folder = FolderOf(zip).string();
        // Leaves the loop only with an accepted folder or by returning as cancelled. A No to the
        // desktop question shows the dialog again, starting from the folder last chosen.
        for (;;) {
            const CString message =
                OnDesktop(FolderOf(zip), desktop)
                    ? CString(
                          "The zipfile is located on your Desktop!  This is NOT A GOOD LOCATION for "
                          "unzipping "
                          "the Zembrix document files!\r\n\r\n"
                          "Please specify a different directory by clicking the \"Browse\" button.")
                    : CString(
                          "The Zembrix document files will be unzipped to the following directory.\r\n\r\n"
                          "If you want to specify a different directory, click the \"Browse\" button.\r\n"
                          "Then click \"OK\" to unzip the Zembrix document files.");
            if (!packaging->AskDestinationDirectory(message, folder) || folder.IsEmpty()) {
                r.cancelled = true;
                return FALSE;
            }
            if (!OnDesktop(fs::path(Native(folder)), desktop)) break;
            const int answer = ui.MessageBox(
                "The zipfile is located on your Desktop!\r\n\r\n"
                "This is NOT A GOOD LOCATION for unzipping the Zembrix document files!\r\n\r\n"
                "Are you sure you want to unzip the Zembrix document files onto your Desktop?",
                MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL) {
                r.cancelled = true;
                return FALSE;
            }
            if (answer == IDYES) break;
        }
        // The package goes into the chosen folder first and is unpacked from there; the received file is
        // only ever read.
        const fs::path chosen(Native(folder));
        const fs::path copy = chosen / zip.filename();
        // copy_file refuses to copy a file onto itself, so a zip that already lies in the chosen
        // folder is used where it is.
        if (!SameFile(zip, copy)) {
            std::error_code ec;
            fs::create_directories(chosen, ec);
            // Skipped when the folder could not be made, so the message below shows the first
            // error.
            if (!ec) fs::copy_file(zip, copy, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                r.reported = true;
                ReportFailure("Unable to copy the zipfile\r\n" + CString(zip.string()) + "\r\nto\r\n" +
                              CString(copy.string()) + "\r\n\r\n" + CString(ec.message()));
                return FALSE;
            }
            // From here on the copy is the package, and its folder becomes the one unpacked into.
            zip = copy;
            r.package = zip.string();
        }
    }

    CZipArchive archive;
    if (!archive.Open(zip.string())) {
        Log("Unable to decompress " + zip.string() + ": " + archive.GetError());
        return FALSE;
    }
    const std::string folder = FolderOf(zip).string();
    archive.SetProgress([&](const std::string& name, int percent) {
        if (!host) return;
        host->SetStatusText("Unzipping " + CString(name), 0, 0x100);
        host->SetStatusProgress(percent);
    });
    // Here true means stop, the reverse of the progress callback in ZipProject.
    archive.SetCancel([&] {
        if (!packaging) return false;
        packaging->PumpEvents();
        if (!packaging->IsCancelRequested()) return false;
        const int answer =
            ui.MessageBox("The zip process is NOT COMPLETE!\r\n\r\nDo you want to ABORT the zip process NOW?",
                          MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) return true;
        packaging->ClearCancel();
        return false;
    });
    if (host) {
        host->SetStatusProgress(0);
        host->SetStatusText("Unzipping project...", 0, 0x100);
    }
    if (packaging) packaging->SetBusy(true);
    // Staging comes before FindChangedFiles and Commit so that the user can be asked before
    // existing files are replaced.
    const bool staged = archive.Stage(folder);
    if (packaging) packaging->SetBusy(false);
    if (host) host->SetStatusProgress(-1);
    if (!staged) {
        if (archive.WasCancelled()) {
            r.cancelled = true;
            if (host) host->SetStatusText("Unzip CANCELED!", 0, 0x100);
        }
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
        // Only the answer 6 replaces. Other answers, and the 2 used when there is no host to ask,
        // keep the files that are there.
        if (answer != 6) existing = CZipArchive::Existing::Keep;
    }
    if (!archive.Commit(existing)) {
        Log("Unable to decompress " + zip.string() + ": " + archive.GetError());
        return FALSE;
    }
    // The folder and the file list are filled only after a successful commit. Folder entries are
    // left out, since FindZipDocument looks for files.
    r.folder = folder;
    for (const CZipEntry& e : archive.GetEntries())
        if (!e.directory && !e.path.empty()) r.files.push_back(e.path);
    return TRUE;
}

// Copies the zip into a new project folder named after it and points m_strPath at the copy; the
// received zip stays where it was. On false m_strPath is unchanged, and OpenZipFile goes on by
// asking for a destination.
bool CTW2Doc1::MoveZipIntoProjectFolder(const CString& zipPath) {
    IDocumentHost* host = GetDocumentHost();
    if (!host) return false;
    const CString made = host->CreateNewProjectFolder(true);
    if (made.IsEmpty()) return false;
    const fs::path zip(Native(zipPath));
    std::string name = zip.stem().string();
    const std::size_t cut = name.find('[');
    // "Plan[2]" gives "Plan". A bracket in first place is left alone, because cutting there would
    // leave an empty name.
    if (cut != std::string::npos && cut > 0) name.resize(cut);

    fs::path folder = fs::path(Native(made)).lexically_normal();
    // A path ending in a slash has an empty file name. Without this step "/jobs/New/" would have
    // "/jobs/New" as its parent, and the renamed folder would be sought inside itself.
    if (folder.filename().empty()) folder = folder.parent_path();
    const fs::path named = folder.parent_path() / name;
    std::error_code ec;
    bool renamed = false;
    // A folder of that name already there is the user's: it is never taken over.
    if (named != folder && !fs::exists(fs::symlink_status(named, ec))) {
        fs::rename(folder, named, ec);
        renamed = !ec;
    }
    // A rename that fails is no error: the zip then goes into the folder under the name it was
    // created with.
    const fs::path home = renamed ? named : folder;
    const fs::path copy = home / (name + zip.extension().string());
    ec.clear();
    // With copy_options::none an existing file is not overwritten but makes the copy fail.
    if (!fs::copy_file(zip, copy, fs::copy_options::none, ec) || ec) {
        Log("Unable to copy " + zip.string() + " to " + copy.string() + ": " + ec.message());
        std::error_code ignored;
        // Gives the folder its first name back; the folder itself stays.
        if (renamed) fs::rename(named, folder, ignored);
        return false;
    }
    m_strPath = copy.string();
    return true;
}

// Unpacks the zip and opens the document found in it. When the zip is not moved into a project
// folder, m_strPath must already name it, since UnzipProject is given m_strPath and not path.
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
    // After a move the folder is settled, so the user is not asked for a destination again.
    const BOOL unpacked = UnzipProject(m_strPath, moved ? FALSE : TRUE, &unzipped);
    // A cancel that closing the window asked for ends with this unzip.
    if (IPackagingHost* packaging = GetPackagingHost()) packaging->ClearCancel();
    if (!unpacked) {
        // A cancel needs no message and a failed copy has already had one.
        if (!unzipped.cancelled && !unzipped.reported) tell("Unable to decompress this zipfile!");
        return FALSE;
    }
    // The document comes from the zip's own list, never from an older file that lay in the folder.
    const CString name = FindZipDocument(unzipped.files, fs::path(Native(m_strPath)).filename().string());
    if (name.IsEmpty()) {
        tell("Unable to find a Zembrix document in this zipfile!");
        return FALSE;
    }
    // The document found may itself be a zip, in which case OpenDocument can lead back here. The
    // count is raised only around that call, and with eight such opens under way the next is
    // refused.
    ++m_nIndirectDepth;
    const BOOL opened = OpenDocument((fs::path(unzipped.folder.str()) / name.str()).string());
    --m_nIndirectDepth;
    return opened;
}
