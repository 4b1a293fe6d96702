// Inserting files into a document: names for copies beside the document, percent escapes in file names,
// bringing a file from elsewhere into the document's folder, and the reference index an insert run keeps.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "model/document/InsertFiles.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

// Takes the path by value, so the caller's string keeps its backslashes. The folder tests and the
// index keys below rely on "/" being the one separator.
std::string NativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

namespace {

// "plan.tif;3" gives "plan.tif"; a reference without a semicolon comes back whole. Both functions
// that fill the reference index cut names this way, so several pages of one file share a single
// entry.
std::string CutSuffix(const std::string& reference) {
    const size_t semi = reference.find(';');
    return semi == std::string::npos ? reference : reference.substr(0, semi);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters a name component may not hold.
bool IsForbiddenInName(unsigned char c) {
    // Bytes from 0x80 up count as forbidden here. SafeNameComponent lets them pass by a test of
    // its own, while DecodePercentEscapes turns them into "_". The percent sign is in the list
    // too, so a decoded "%25" cannot put a new "%" into the text.
    return c < 0x20 || c == 0x7F || c >= 0x80 ||
           std::string_view("/\\:*?\"<>|%").find(char(c)) != std::string_view::npos;
}

// The folder of the document file, native, with a trailing "/"; "" for a document without a path.
std::string DocumentFolder(const CString& documentPath) {
    const CSplitPath split(documentPath);
    std::string folder = NativeSeparators((split.m_strDrive + split.m_strDir).str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The part of the path that exists has its links and ".." resolved on disk and the rest is folded
// as text, so the file itself need not exist. After an error the whole path is folded as text
// alone: "/jobs/a/../b.tif" becomes "/jobs/b.tif".
fs::path Normalised(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec) p = fs::path(path).lexically_normal();
    return p;
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The sizes must agree first, because std::equal below takes its end from the first stream
    // alone and would run past a shorter second one. A size that cannot be read counts as a
    // difference.
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y));
}

// The file system is asked first, since it recognises one file under two names, such as a link. If
// it does not confirm that, the folded paths are compared without regard to case.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    return EqualsNoCase(Normalised(a).string(), Normalised(b).string());
}

}  // namespace

// Returns the three characters of the escape, "%20" for "a%20b", or an empty string, which ends
// the loop in DecodePercentEscapes. Both characters after the sign must be decimal digits, so
// "%2F" is not taken as an escape.
CString FindPercentEscape(const CString& text) {
    const std::string& t = text.str();
    const size_t at = t.find('%');
    if (at == std::string::npos || at + 2 >= t.size() || !IsDigit(t[at + 1]) || !IsDigit(t[at + 2]))
        return CString();
    return CString(t.substr(at, 3).c_str());
}

// Forbidden characters become "_" before the ends are trimmed of dots and spaces: " ..a:b. " turns
// into "a_b". A text of nothing but dots and spaces comes out empty, so ".." cannot pass as a name
// and callers must expect an empty result.
CString SafeNameComponent(const CString& text) {
    std::string out;
    for (unsigned char c : text.str()) out += IsForbiddenInName(c) && c < 0x80 ? '_' : char(c);
    // Bytes of UTF-8 letters stay; stray bytes of another encoding do no harm in a Linux name.
    const size_t first = out.find_first_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    return CString(out.c_str());
}

// Compares whole path components, not leading text, so "/jobs/12" does not hold "/jobs/123/a.tif".
// Both sides are normalised first; otherwise a ".." or a link could make an outside file look like
// an inside one. An empty path or folder gives false.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    const fs::path p = Normalised(path), f = Normalised(folder);
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of a folder
        if (pi == p.end() || !EqualsNoCase(pi->string(), fi->string())) return false;
    }
    return true;
}

// On failure the reason is filled in. The exact word "exists" is a signal, not text for the user:
// ImportFileIntoProject compares against it to tell a name clash from a copy that failed, so both
// places must change together.
bool CopyFileNoClobber(const std::string& source, const std::string& target, bool replace,
                       std::string& reason) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        reason = "the file " + source + " cannot be read";
        return false;
    }
    if (!replace && fs::exists(target, ec)) {
        reason = "exists";
        return false;
    }
    const fs::path to(target);
    // The error is not looked at here: if the folder could not be made, mkstemp below fails and
    // reports it.
    if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
    // Written beside the target and renamed over it: a failed copy never leaves half a file.
    std::string temp = target + ".partXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = "the folder " + to.parent_path().string() + " cannot be written";
        return false;
    }
    ::close(fd);
    // mkstemp has already created the temporary file, empty, so the copy must be allowed to
    // overwrite it.
    if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
        // The message is taken before the clean-up, because remove writes its own result into the
        // same error code.
        reason = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    if (!replace) {
        // link() refuses an existing name, so a file that appeared meanwhile is still not replaced.
        const bool linked = ::link(temp.c_str(), target.c_str()) == 0;
        // After a successful link the data has two names, and dropping the temporary one leaves
        // the target. After a refused link this removes the unused copy.
        fs::remove(temp, ec);
        if (!linked) reason = fs::exists(target, ec) ? "exists" : "the copy could not be named " + target;
        return linked;
    }
    // Both names lie in one folder, so the rename swaps the new file in as one step and the old
    // target stays whole until then.
    fs::rename(temp, target, ec);
    if (ec) {
        reason = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Slashes and letter case are evened out, so "Scans\A.TIF" and "scans/a.tif" give the same key.
// The path must already be absolute; nothing is resolved here.
std::string CFileReferenceIndex::Key(const std::string& nativeAbsolute) {
    std::string key = NativeSeparators(nativeAbsolute);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The index is filled in a local object and handed to the member only at the end, replacing one
// left from an earlier run. A document without a model still gets an index, an empty one, so later
// additions are kept.
void CTW2Doc1::BeginReferenceIndex() {
    auto index = std::make_shared<CFileReferenceIndex>();
    if (m_pModel) {
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
            for (const auto& item : page->GetItems()) {
                if (item->GetKind() == kPageImageItem) {
                    const std::string name = CutSuffix(static_cast<CPageImage&>(*item).GetImageFileName());
                    if (!name.empty()) index->Add(GetAbsolutePath(name.c_str()).str());
                } else if (item->GetKind() == kLayerItem) {
                    for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities()) {
                        if (e->GetType() != kAttachment) continue;
                        auto* block = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock));
                        // An attachment whose data is held in the document does not depend on a
                        // file of that name, so the name is not reserved.
                        if (!block || block->GetFileName().empty() || block->GetDataSize() > 0) continue;
                        index->Add(GetAbsolutePath(block->GetFileName().c_str()).str());
                    }
                }
            }
        }
    }
    m_pReferenceIndex = std::move(index);
}

// Does nothing outside a run, that is before BeginReferenceIndex or after EndReferenceIndex.
// Within one, names given to new items must be added here, as the index is not rebuilt from the
// pages.
void CTW2Doc1::AddToReferenceIndex(const CString& reference) {
    const std::string name = CutSuffix(reference.str());
    if (m_pReferenceIndex && !name.empty()) m_pReferenceIndex->Add(GetAbsolutePath(name.c_str()).str());
}

void CTW2Doc1::EndReferenceIndex() {
    m_pReferenceIndex.reset();
}

namespace {

// The first candidate name (the file's own, then "%s_%03d" from 2 to 999) whose file is neither
// referenced nor on disk.
template <class MakeCandidate>
CString FirstFreeName(CTW2Doc1& doc, const CString& name, MakeCandidate candidate) {
    CString m = name;
    // For "plan" the tests run over "plan", "plan_002", "plan_003" and so on. The number is always
    // put on the original name, never on the last candidate. "plan_999" is tested with k at 1000;
    // if it is taken too, the empty result says that no name is free.
    for (int k = 2;; ++k) {
        const CString file = candidate(m);
        std::error_code ec;
        if (!doc.IsFileReferenced(file) && !fs::exists(NativeSeparators(file.str()), ec)) return m;
        if (k > 999) return CString();
        m = CString(StringPrintf("%s_%03d", name.c_str(), k).c_str());
    }
}

}  // namespace

// Returns the bare name, without folder or extension, though the test is made on the full path.
// The caller has to put both back.
CString CTW2Doc1::MakeUniqueFileName(const CString& path) {
    const CSplitPath file(path);
    const std::string folder = DocumentFolder(GetDocumentBasePath());
    return FirstFreeName(*this, file.m_strFName, [&](const CString& m) {
        return CString((folder + m.str() + file.m_strExt.str()).c_str());
    });
}

// Here the folder name varies and the file name stays: "plan.tif" is tried as "plan/plan.tif",
// then as "plan_002/plan.tif". The result is the name of the subfolder.
CString CTW2Doc1::MakeUniqueSubfolderFileName(const CString& path) {
    const CSplitPath file(path);
    const std::string folder = DocumentFolder(GetDocumentBasePath());
    return FirstFreeName(*this, file.m_strFName, [&](const CString& m) {
        return CString((folder + m.str() + "/" + file.m_strFName.str() + file.m_strExt.str()).c_str());
    });
}

// Each pass replaces every occurrence of one escape, read as hexadecimal: "a%20b" becomes "a b",
// and "%25" becomes "_". Three characters shrink to one each time, so the loop must end.
CString CTW2Doc1::DecodePercentEscapes(const CString& text) {
    std::string t = text.str();
    for (CString e = FindPercentEscape(CString(t.c_str())); !e.IsEmpty();
         e = FindPercentEscape(CString(t.c_str()))) {
        const std::string escape = e.str();
        const unsigned char code = static_cast<unsigned char>(std::stoi(escape.substr(1), nullptr, 16));
        const std::string by(1, IsForbiddenInName(code) ? '_' : char(code));
        // The search goes on one place further because the replacement is a single character.
        for (size_t at = t.find(escape); at != std::string::npos; at = t.find(escape, at + 1))
            t.replace(at, 3, by);
    }
    return CString(t.c_str());
}

// The path is read and rewritten. A result of 1 means that it now names a file in the document's
// folder under a changed reference; 0 covers a path left alone, a failed copy and, at the end, a
// local file kept in place of the given one, where the path has changed all the same.
int CTW2Doc1::ImportFileIntoProject(CString& path, bool addendum, bool failIfExists) {
    const std::string given = path.str();
    // A Linux absolute path lies outside the document's folder as much as a drive or a ".." does.
    const bool outside = given.find("..") != std::string::npos || given.find(':') != std::string::npos ||
                         given.find("\\\\") != std::string::npos || (!given.empty() && given[0] == '/');
    if (!outside) return 0;
    const std::string folder = DocumentFolder(GetDocumentBasePath());
    // A document without a path has no folder to bring the file into.
    if (folder.empty()) return 0;
    const std::string source = NativeSeparators(GetAbsolutePath(path).str());
    const std::string base = fs::path(source).filename().string();
    // A file already inside the folder (once ".." and links are folded) is not copied; its name becomes
    // the relative one.
    if (!addendum && IsInsideFolder(source, folder)) {
        const CString relative = GetRelativePath(CString(Normalised(source).string().c_str()));
        const bool changed = relative != path;
        path = relative;
        return changed ? 1 : 0;
    }
    std::string targetFolder = folder;
    if (addendum) {
        // The new folder gets one more than the highest number found: beside "Addendum_002" and
        // "Addendum_007" it is "Addendum_008". Gaps are not filled, and a folder that cannot be
        // listed leaves the count at 0, giving "Addendum_001".
        int highest = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory(ec) && name.size() > 9 && EqualsNoCase(name.substr(0, 9), "Addendum_"))
                highest = std::max(highest, std::atoi(name.c_str() + 9));
        }
        targetFolder += StringPrintf("Addendum_%03d/", highest + 1);
    }
    const std::string target = targetFolder + base;
    std::string reason;
    // The same file, or a copy of it already there, needs no question.
    if (CopyFileNoClobber(source, target, !failIfExists, reason) || SameFile(source, target) ||
        (reason == "exists" && SameBytes(source, target))) {
        path = GetRelativePath(CString(target.c_str()));
        return 1;
    }
    CString text = CString("The file\r\n") + base.c_str() + "\r\n" + "already exists in the directory\r\n" +
                   targetFolder.c_str() + "\r\n\r\n";
    if (reason != "exists") {
        // Not a file of the same name: the copy itself failed, and the page keeps the file where it is.
        AfxMessageBox(CString("The file\r\n") + source.c_str() + "\r\ncould not be copied into\r\n" +
                          targetFolder.c_str() + "\r\n\r\n" + reason.c_str(),
                      MB_OK);
        return 0;
    }
    // Only a document without a project id offers the choice to overwrite. With an id, the user is
    // just told that the existing local file is used.
    if (GetProjectId().IsEmpty()) {
        text +=
            CString("Do you want to overwrite the local\r\n") + "copy of this file with\r\n" + path + " ?";
        if (AfxMessageBox(text, MB_YESNO) == IDYES) {
            CopyFileNoClobber(source, target, true, reason);
            path = GetRelativePath(CString(target.c_str()));
            return 1;
        }
    } else {
        AfxMessageBox(text + "The existing local file will be used!", MB_OK);
    }
    // Reached when the local file stays as it is: the reference moves to that file, not to the one
    // the user gave.
    path = GetRelativePath(CString(target.c_str()));
    return 0;
}

void CTW2Doc1::RegisterInsertCommands() {
    OnCommand(ID_EXPAND_PDF_PAGES, [this] {
        if (m_pPageTree) m_pPageTree->ExpandSelectedPdfPages();
    });
}
