// Files that pages and attachments of a document name outside it: opening, printing and probing them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/NativePath.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "platform/ui/WinApp.h"

namespace {
namespace fs = std::filesystem;

// Turns names stored in a document into files and passes them on to the application, the desktop
// or the print command. Relative names are resolved against the document's path, and AbsoluteFile
// gives the result one absolute form. An attachment that carries its own bytes is first written as
// a new file in a private folder; one that is just a name is opened where it lies. Pages naming a
// document of this program go to the application instead of the desktop. Failures are mostly
// reported to the user.
std::string DocumentPathOf(const CTW2Doc1& doc) {
    const CDocumentModel* model = doc.GetDocumentModel();
    return model && !model->GetPath().empty() ? model->GetPath() : doc.GetPathName().str();
}

// Normalising is done on the text alone: "/docs/a/../b.tif" becomes "/docs/b.tif" without looking
// at the disk. If no absolute path can be formed, the resolved name is returned as it is.
std::string AbsoluteFile(const CTW2Doc1& doc, const std::string& file) {
    std::string native = ResolveNativeFile(file, DocumentPathOf(doc));
    std::error_code ec;
    const fs::path absolute = fs::absolute(native, ec);
    return ec ? native : absolute.lexically_normal().string();
}

// Four characters are compared for the first kind, so ".zem" and longer forms such as ".zem2" both
// match; ".twd" has to match whole.
bool IsProgramDocument(const CString& extension) {
    CString upper = extension;
    upper.MakeUpper();
    return upper.Left(4) == ".ZEM" || upper == ".TWD";
}

// The private folder attachments are written to: under the program's temporary folder, only for this
// user, never a link.
std::string AttachmentFolder() {
    // No separator is added here, so TempFolder has to end with one. An empty result tells the
    // caller that the folder cannot be used.
    const std::string folder = CPlatformDirs::TempFolder().str() + "attachments";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // A folder that already exists is accepted by mkdir's EEXIST, so its kind and owner are
    // checked here. lstat looks at the entry itself, where stat would follow a link and report the
    // folder behind it.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    ::chmod(folder.c_str(), 0700);
    return folder + "/";
}

// A bare file name from a name stored in a document: no folder, nothing that leads out of the folder.
std::string SafeFileName(const std::string& stored) {
    const CSplitPath split(stored.c_str());
    std::string name = (split.m_strFName + split.m_strExt).str();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == ':') c = '_';
    // A leading dot would make a hidden file, so ".profile" becomes "attachment.profile" and an
    // empty name becomes "attachment".
    if (name.empty() || name == "." || name == ".." || name[0] == '.') name = "attachment" + name;
    return name;
}

// Writes the bytes into a new file of the folder, never over an existing one; the path, or empty.
std::string WriteNewFile(const std::string& folder, const std::string& name, const unsigned char* data,
                         int size) {
    const CSplitPath split(name.c_str());
    // A taken name gets a number: "report.pdf", then "report_2.pdf", up to "report_999.pdf".
    // Errors other than an existing file end the attempts at once.
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate =
            n == 1 ? name : (split.m_strFName.str() + "_" + std::to_string(n) + split.m_strExt.str());
        const std::string path = folder + candidate;
        // O_EXCL makes the test for an existing file and the creation one step, so no other
        // process can slip a file in between them.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        ssize_t written = 0;
        while (written < size) {
            // write may take fewer bytes than offered, so the loop goes on from where it stopped;
            // zero or an error ends it and leaves the count short.
            const ssize_t w = ::write(fd, data + written, static_cast<size_t>(size - written));
            if (w <= 0) break;
            written += w;
        }
        const bool ok = written == size && ::close(fd) == 0;
        // A file that did not get its full content is removed, so half an attachment is never
        // returned for opening.
        if (!ok) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}
}  // namespace

// FALSE covers an entity without an attachment as well as a failed write, a missing file and a
// refusal by OpenWithDesktop.
BOOL CTW2Doc1::OpenAttachment(CEntity* entity) {
    auto* attached = entity ? dynamic_cast<CAttachmentBlock*>(entity->GetBlock(kAttachmentBlock)) : nullptr;
    if (!attached) return FALSE;
    const std::string& name = attached->GetFileName();
    if (attached->GetData() && attached->GetDataSize() > 0) {
        // The carried copy goes into a fresh private file: the file the name points at is never touched.
        const std::string folder = AttachmentFolder();
        const std::string path = folder.empty() ? std::string()
                                                : WriteNewFile(folder, SafeFileName(name),
                                                               attached->GetData(), attached->GetDataSize());
        if (path.empty()) {
            AfxMessageBox((SafeFileName(name) + " could not be written to the temporary folder.").c_str(),
                          MB_OK);
            return FALSE;
        }
        return OpenWithDesktop(path.c_str());
    }
    const std::string path = AbsoluteFile(*this, name);
    std::error_code ec;
    // The empty name is tested on its own, because it could resolve to a folder that does exist.
    // The message shows the name as stored, not the resolved path.
    if (name.empty() || !fs::exists(path, ec)) {
        AfxMessageBox((name + " not found!").c_str(), MB_OK);
        return FALSE;
    }
    return OpenWithDesktop(path.c_str());
}

void CTW2Doc1::OpenExternalPageFile(const CString& path) {
    const std::string file = CPageNode::StripPageSuffix(path.str());
    if (file.empty()) return;
    const CSplitPath split(file.c_str());
    if (IsProgramDocument(split.m_strExt)) {
        std::string target;
        if (m_bRemote) {
            const std::string& url = m_strRemoteUrl.str();
            const size_t slash = url.find_last_of('/');
            // On a remote document the target is looked for beside it: with "docs/set.zem" as the
            // address and "old\other.zem" as the file, the result is "docs/other.zem". The stored
            // folder is dropped.
            target = (slash == std::string::npos ? std::string() : url.substr(0, slash + 1)) +
                     (split.m_strFName + split.m_strExt).str();
        } else {
            target = AbsoluteFile(*this, file);
        }
        if (CWinApp* app = AfxGetApp())
            app->OpenDocumentFile(target.c_str());
        else
            ShowStatusMessage("%s cannot be opened here.", target.c_str());
        return;
    }
    // ResolveImageFile supplies the local file for the stored name; an empty answer ends the
    // method, as there is nothing to show.
    const CString local = ResolveImageFile(file.c_str(), "", true);
    if (local.IsEmpty()) return;
    const std::string absolute = AbsoluteFile(*this, local.str());
    if (GetProfileInt("General Options", "Internal Window", 0)) {
        IDocumentHost* host = GetDocumentHost();
        // The internal window is tried only if the profile asks for it, and the desktop takes over
        // when there is no host or the host declines.
        if (host && host->ShowInternalHtmlWindow(this, absolute.c_str())) return;
    }
    OpenWithDesktop(absolute.c_str());
}

void CTW2Doc1::PrintExternalFile(const CString& path) {
    const std::string file = AbsoluteFile(*this, CPageNode::StripPageSuffix(path.str()));
    std::error_code ec;
    // Asks for a regular file, so a folder is reported as not found instead of being sent to the
    // printer.
    if (!fs::is_regular_file(file, ec)) {
        ShowStatusMessage("%s not found.", file.c_str());
        return;
    }
    // The print spooler takes PDFs and images itself; an absolute path is never read as an option.
    IExternalLauncher& launcher = GetExternalLauncher();
    const CString lp = launcher.FindProgram("lp");
    if (lp.IsEmpty()) {
        ShowStatusMessage("%s", "Files cannot be printed: the print command lp is not installed.");
        return;
    }
    if (!launcher.RunProgram(lp, {CString(file.c_str())}))
        ShowStatusMessage("%s could not be printed.", file.c_str());
}

// An empty path gives -1 without opening anything. Otherwise the answer is the type the reader
// detected while opening the file, and the reader is given a null engine part when the document
// has no engine.
int CTW2Doc1::GetImageFileType(const CString& path) {
    if (path.IsEmpty()) return -1;
    const std::string file = AbsoluteFile(*this, path.str());
    CImageIO input(this, m_pEngine ? m_pEngine->GetFeb() : nullptr);
    input.OpenImageString(file, OPEN_IMAGE_PLAIN, false);
    return input.DetectedType();
}
