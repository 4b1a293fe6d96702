// Page file paths and copies: the document's two path conversions, the rewriting of its file references
// when it moves, and the copies of its page files that Save As offers.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "model/document/InsertFiles.h"
#include "model/document/PagePaths.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/NativePath.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// Works on a copy and turns backslashes into forward slashes, so references stored with either
// separator can be compared as text and handed to std::filesystem.
std::string Native(const std::string& p) {
    std::string n = p;
    for (char& c : n)
        if (c == '\\') c = '/';
    return n;
}

// The sizes are compared first, so files of different length are told apart without being read. A
// failed size query yields the largest uintmax_t: if one file fails the sizes differ, and if both
// fail ec is set, so either way the answer is false.
bool SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    char bx[8192], by[8192];
    // The last read comes up short and puts the stream in a failed state, but gcount still tells
    // how much arrived, so that piece is compared before the loop ends. A file of 10000 bytes is
    // compared as 8192 and then 1808.
    while (x && y) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || std::memcmp(bx, by, static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    // Both streams must have stopped at their end. A file that could not be opened or broke off
    // with a read error does not count as equal.
    return x.eof() && y.eof();
}

// Every file reference of a page the copies and the rebasing handle: page images (with their ";PG"
// suffix), image overlays and attachments that are not carried inside the document.
void ForEachReference(CPageNode* page, const std::function<void(std::string&, bool)>& visit) {
    for (const auto& item : page->GetItems()) {
        if (item->GetKind() == kPageImageItem) {
            auto* image = static_cast<CPageImage*>(item.get());
            std::string name = image->GetImageFileName();
            const std::string before = name;
            visit(name, true);
            // The page image is set again only if the visitor changed its name. The overlay and
            // attachment setters below run after each visit, changed or not.
            if (name != before) image->SetImageFileName(name);
        } else if (item->GetKind() == kLayerItem) {
            for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities()) {
                if (e->GetType() == kImageOverlay) {
                    if (auto* block = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock))) {
                        std::string name = block->GetImageFile();
                        visit(name, false);
                        block->SetImageFile(name);
                    }
                } else if (e->GetType() == kAttachment) {
                    if (auto* block = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock))) {
                        if (block->GetDataSize() > 0) continue;  // carried inside the document
                        std::string name = block->GetFileName();
                        visit(name, false);
                        block->SetFileName(name);
                    }
                }
            }
        }
    }
}

// The semicolon stays with the suffix, so WithoutSuffix and SuffixOf put together give the
// reference back: "plans.pdf;PG3" splits into "plans.pdf" and ";PG3".
std::string SuffixOf(const std::string& reference) {
    const size_t at = reference.find(';');
    return at == std::string::npos ? std::string() : reference.substr(at);
}

// Without a semicolon find returns npos, which substr takes as "to the end", so the whole
// reference comes back.
std::string WithoutSuffix(const std::string& reference) {
    return reference.substr(0, reference.find(';'));
}

}  // namespace

// The first path that is set wins: the copy base of a window copy, the document's own path, the
// model's path, then the path name, which may be empty. The result names the document file, not
// its folder.
CString CTW2Doc1::GetDocumentBasePath() const {
    if (!m_strCopyBase.IsEmpty() && IsWindowCopy()) return m_strCopyBase;
    if (!m_strPath.IsEmpty()) return m_strPath;
    if (m_pModel && !m_pModel->GetPath().empty()) return CString(m_pModel->GetPath().c_str());
    return GetPathName();
}

// A set image folder takes precedence over the document's place. It gets a trailing separator
// because the other base is a file path, whose last part is a name and not a folder.
CString CTW2Doc1::GetAbsolutePath(const CString& path) const {
    CString base = GetImageFolder();
    if (!base.IsEmpty()) {
        const char last = base.str().back();
        if (last != '\\' && last != '/') base += "/";
    } else {
        base = GetDocumentBasePath();
    }
    return AbsolutePathFor(path, base);
}

// Measured from the document file even when an image folder is set, unlike GetAbsolutePath.
CString CTW2Doc1::GetRelativePath(const CString& path) const {
    return RelativePathFor(path, GetDocumentBasePath(), IsRemote() != FALSE);
}

CString CTW2Doc1::GetDirectoryPrefix(const CString& path, int n) {
    return DirectoryPrefix(path, n);
}

// Each reference is made absolute against the old document path and then relative to the new one,
// so it goes on naming the same file. The returned functions put the old texts back; they hold
// plain page pointers and so must run while those pages still exist.
std::vector<std::function<void()>> CTW2Doc1::RebaseImagePaths(const CString& from, const CString& to) {
    std::vector<std::function<void()>> restore;
    if (from.IsEmpty() || to.IsEmpty() || !m_pModel) return restore;
    const bool remote = IsRemote() != FALSE;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        ForEachReference(page, [&](std::string& reference, bool pageImage) {
            if (reference.empty()) return;
            // Only page images carry a suffix. In an overlay or attachment name a semicolon is
            // part of the file name and must not be cut.
            const std::string suffix = pageImage ? SuffixOf(reference) : std::string();
            const std::string file = pageImage ? WithoutSuffix(reference) : reference;
            const CString absolute = AbsolutePathFor(CString(file.c_str()), from);
            const std::string rebased = RelativePathFor(absolute, to, remote).str() + suffix;
            // An unchanged reference gets no restore function, so an empty result means that
            // nothing was rewritten.
            if (rebased == reference) return;
            // The reference is rewritten through the same visit again when it is put back.
            const std::string before = reference;
            reference = rebased;
            // The texts are captured by value because the visited string is gone by the time this
            // runs. The reference is found again by page, kind and rewritten text, so one that has
            // been changed since is left alone.
            restore.push_back([page, before, rebased, pageImage] {
                ForEachReference(page, [&](std::string& r, bool image) {
                    if (image == pageImage && r == rebased) r = before;
                });
            });
        });
    }
    return restore;
}

// Two passes over the pages: the first copies files and notes in `present` which places now hold
// the right file, the second rewrites the references that found no such place. Both paths name
// document files, and their parent folders are what is compared and copied between.
CCopyPagesReport CTW2Doc1::CopyPageFiles(const CString& source, const CString& target, bool move) {
    CCopyPagesReport report;
    const fs::path from = fs::path(Native(source.str())).parent_path();
    const fs::path to = fs::path(Native(target.str())).parent_path();
    IDocumentHost* host = GetDocumentHost();
    if (!m_pModel) return report;
    if (host) host->SetStatusText("Copying pages...", 0, 256);
    std::error_code ec;
    // With an error code, equivalent returns false on failure, so a target folder that does not
    // exist yet counts as a different one and copying goes ahead.
    const bool sameFolder = fs::equivalent(from, to, ec);
    // The place of a reference below or beside the document, relative to its folder; empty for one
    // that lies elsewhere (it stays where it is).
    auto placeOf = [&](const std::string& file) -> std::string {
        const std::string rel =
            Native(RelativePathFor(AbsolutePathFor(CString(file.c_str()), source), source, false).str());
        // rfind with position 0 tests only the start of the string, so this catches paths that
        // climb out of the document's folder.
        if (rel.empty() || fs::path(rel).is_absolute() || rel.rfind("..", 0) == 0) return {};
        return rel;
    };
    std::vector<std::string> present;  // places that hold the page's own file in the new folder
    auto isPresent = [&](const std::string& rel) {
        for (const std::string& p : present)
            if (p == rel) return true;
        return false;
    };
    // `reference` is true for the file a page names and false for its preview image. A preview
    // adds to the copied count, but its conflicts and failures are not reported and it never
    // enters `present`.
    auto copyOne = [&](const std::string& rel, bool reference) {
        const fs::path in = from / rel;
        const fs::path out = to / rel;
        if (!fs::is_regular_file(in, ec)) return;  // a missing file is not copied
        if (fs::exists(out, ec)) {
            // An identical file already there serves as the page's own without being copied or
            // counted. The return below also means that a move leaves the original where it is in
            // this case.
            if (SameBytes(in, out)) {
                if (reference) present.push_back(rel);
            } else if (reference) {
                // Another file of that name is there: it is kept, and the page goes on naming its own.
                report.conflicts.push_back(CString(out.string().c_str()));
            }
            return;
        }
        // The error is not tested here: if the folder could not be made, copy_file fails and sets
        // ec itself.
        fs::create_directories(out.parent_path(), ec);
        // The copy is written under a temporary name in the target's own folder and then renamed,
        // so a copy that breaks off never leaves a partial file under the final name.
        const fs::path temp = out.string() + ".zembrix-copy";
        fs::copy_file(in, temp, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(temp, out, ec);
        if (ec) {
            fs::remove(temp, ec);
            if (reference) report.failed.push_back(CString(in.string().c_str()));
            return;
        }
        ++report.copied;
        if (reference) present.push_back(rel);
        // The original goes only after the rename has succeeded.
        if (move) fs::remove(in, ec);
    };
    if (!sameFolder) {
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            ForEachReference(page, [&](std::string& reference, bool pageImage) {
                const std::string file = pageImage ? WithoutSuffix(reference) : reference;
                const std::string rel = file.empty() ? std::string() : placeOf(file);
                // Several pages can name one file, as "plans.pdf;PG1" and "plans.pdf;PG2" do; once
                // it is present it is not handled again.
                if (rel.empty() || isPresent(rel)) return;
                copyOne(rel, true);
                if (pageImage) copyOne(Native(GetPreviewImageName(CString(rel.c_str())).str()), false);
            });
        // Whatever the new folder does not hold as the page's own file is named by its full path, so that
        // the saved document still finds it.
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
            ForEachReference(page, [&](std::string& reference, bool pageImage) {
                const std::string file = pageImage ? WithoutSuffix(reference) : reference;
                if (file.empty()) return;
                const std::string rel = placeOf(file);
                // A present file lies at the same relative place in both folders, so its reference
                // stays as it is.
                if (!rel.empty() && isPresent(rel)) return;
                // A missing, conflicting or failed file is named in the old folder: with the
                // source in /old, "img/a.tif" becomes "/old/img/a.tif". For an empty rel this
                // value is replaced below.
                std::string absolute = (from / rel).string();
                if (rel.empty()) {
                    const CString full = AbsolutePathFor(CString(file.c_str()), source);
                    if (full.str() == file) return;  // already a full path
                    // lexically_normal folds the dots by text alone, without touching the disk:
                    // "/jobs/old/../x.tif" becomes "/jobs/x.tif".
                    absolute = fs::path(Native(full.str())).lexically_normal().string();
                }
                reference = absolute + (pageImage ? SuffixOf(reference) : std::string());
            });
    }
    if (host) {
        CString text = "Copy complete.";
        if (!report.failed.empty() || !report.conflicts.empty())
            text.Format("Copy complete: %d files copied, %d could not be copied, %d left as they were.",
                        report.copied, static_cast<int>(report.failed.size()),
                        static_cast<int>(report.conflicts.size()));
        host->SetStatusText(text, 0, 256);
    }
    return report;
}

int CTW2Doc1::CopyPageFilesToFolder(const CString& folder, bool onlyWithFolders) {
    WriteProfileInt("ZemMessage", "Copy File", 0);
    int total = 0;
    if (!m_pModel) return 0;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        CPageViewData* data = AppData(page);
        if (!data) continue;
        // With onlyWithFolders set, pages for which FindReferencedFile finds nothing are passed
        // over.
        if (onlyWithFolders && !data->FindReferencedFile(false)) continue;
        total += data->CopyPageFiles(folder);
    }
    if (IDocumentHost* host = GetDocumentHost())
        host->SetStatusText(StringPrintf("Copy completed.  %d files copied.", total).c_str(), 0, 256);
    return total;
}

bool CTW2Doc1::NeedsCopyPagesQuestion(const CString& newPath, bool outsideOnly) {
    if (!m_pModel || m_pModel->GetPageCount() == 0) return false;
    const CSplitPath a(newPath), b(GetDocumentBasePath());
    // Another drive or folder, compared without case, answers yes at once. If only the file name
    // changes, the pages decide.
    if ((a.m_strDrive + a.m_strDir).CompareNoCase((b.m_strDrive + b.m_strDir).c_str()) != 0) return true;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page); data && data->FindReferencedFile(outsideOnly)) return true;
    return false;
}

// Looks at page images and at attachments not carried in the document; image overlays are not
// considered. While m_bDupPageRefs is set the answer is no without a search.
bool CTW2Doc1::IsFileReferenced(const CString& file) {
    // Not the page count: that would index every page again after each page an insert adds.
    if (!m_pModel || !m_pModel->GetRoot() || m_pModel->IsEmpty() || m_bDupPageRefs) return false;
    const CSplitPath doc(GetDocumentBasePath());
    const CString folder = doc.m_strDrive + doc.m_strDir;
    CString target = file;
    // A file from outside the document's folder is looked up by name and extension only, at the
    // place where the document would resolve them: without an image folder, /in/x.tif is sought as
    // /p/x.tif for a document in /p.
    if (file.Find(folder.c_str()) < 0) {
        const CSplitPath split(file);
        target = GetAbsolutePath(split.m_strFName + split.m_strExt);
    }
    const std::string wanted = Native(target.str());
    // An existing index answers in place of the walk over the pages.
    if (m_pReferenceIndex) return m_pReferenceIndex->Contains(wanted);
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() == kPageImageItem) {
                const std::string name = WithoutSuffix(static_cast<CPageImage&>(*item).GetImageFileName());
                if (!name.empty() && EqualsNoCase(Native(GetAbsolutePath(name.c_str()).str()), wanted))
                    return true;
            } else if (item->GetKind() == kLayerItem) {
                for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities()) {
                    if (e->GetType() != kAttachment) continue;
                    auto* block = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock));
                    if (!block || block->GetFileName().empty() || block->GetDataSize() > 0) continue;
                    if (EqualsNoCase(Native(GetAbsolutePath(block->GetFileName().c_str()).str()), wanted))
                        return true;
                }
            }
        }
    }
    return false;
}

void CTW2Doc1::RecordFileTime() {
    // Every save: "Modified:" tells the time of the last one, not of the first.
    struct stat st {};
    const std::string file = Native(GetDocumentBasePath().str());
    // If the file cannot be queried, the time recorded earlier is kept.
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return;
    char text[64] = {};
    const time_t t = st.st_mtime;
    // ctime_r needs room for at least 26 characters, and its text ends in a line break that is
    // stored along with it.
    if (ctime_r(&t, text)) m_strFileTime = text;
}
