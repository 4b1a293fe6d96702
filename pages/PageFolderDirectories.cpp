// Folder directories: the folders of the page tree become directories on disk, and each page's image file is
// copied into its folder's directory. Titles come from documents, so each one is made a single safe name
// that stays inside the base; a file is never copied over another one.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

std::string Native(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// One directory name made of a title: no separator, drive colon, control character or "..".
std::string SafeName(const std::string& title) {
    std::string name;
    for (unsigned char c : title) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            name += '_';
        else
            name += static_cast<char>(c);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "_";
    return name;
}

bool Inside(const fs::path& path, const fs::path& base) {
    std::error_code ec;
    const fs::path rel = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(base, ec));
    return !rel.empty() && *rel.begin() != "..";
}

std::string BaseFolderOf(CTW2Doc1& doc, const CString& base) {
    if (!base.IsEmpty()) return Native(base.str());
    return fs::path(Native(doc.GetDocumentBasePath().str())).parent_path().string();
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

CString CTreeViewPages::GetFolderDirectory(const CString& base, CPageNode* page) {
    if (!m_pDocument || !page) return base;
    std::string path;
    CPageNode* parent = page->GetParent();
    if (parent && parent->GetParent())
        path = GetFolderDirectory(base, parent).str();
    else
        path = BaseFolderOf(*m_pDocument, base);
    const int kind = page->GetKind();
    if (page->GetParent() && (kind == 1 || kind == 3)) {
        const fs::path folder = fs::path(path) / SafeName(page->GetDisplayTitle(false));
        if (Inside(folder, BaseFolderOf(*m_pDocument, base))) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            path = folder.string();
        }
    }
    return CString(path.c_str());
}

int CTreeViewPages::CreateFolderDirectories(const CString& base) {
    if (!m_pDocument) return 0;
    IDocumentHost* host = GetDocumentHost();
    const fs::path root = BaseFolderOf(*m_pDocument, base);
    std::map<std::string, std::string> copied;  // source file -> its copy, made in this run
    std::vector<std::string> failed;
    int n = 1;
    bool changed = false;
    for (CPageIterator it(m_pDocument->GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
        const fs::path folder = GetFolderDirectory(base, page).str();
        const std::string reference = page->GetImageFile(false);
        if (reference.empty()) continue;
        if (host) host->SetStatusText(StringPrintf("__%04d", n), 0, 256);
        ++n;
        // A page of a multi-page file keeps its page suffix; the file is what is copied.
        const size_t cut = reference.find(';');
        const std::string suffix = cut == std::string::npos ? std::string() : reference.substr(cut);
        const fs::path source = Native(m_pDocument->GetAbsolutePath(reference.substr(0, cut).c_str()).str());
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) {
            failed.push_back(reference);
            continue;
        }
        fs::path target;
        if (auto done = copied.find(source.string()); done != copied.end()) {
            target = done->second;
        } else {
            target = folder / source.filename();
            if (!SameFile(source, target)) {
                // Another file of the same name is there already: the copy gets a name of its own.
                for (int i = 2; fs::exists(fs::symlink_status(target, ec)) && i < 10000; ++i)
                    target = folder /
                             (source.stem().string() + "_" + std::to_string(i) + source.extension().string());
                if (!Inside(target, root) || !fs::copy_file(source, target, fs::copy_options::none, ec) ||
                    ec) {
                    failed.push_back(reference);
                    continue;
                }
            }
            copied[source.string()] = target.string();
        }
        const std::string relative = m_pDocument->GetRelativePath(target.string().c_str()).str() + suffix;
        if (relative != reference) {
            page->SetImageFile(relative, true);
            changed = true;
        }
    }
    if (changed) m_pDocument->MarkModified(true);
    if (host) host->SetStatusText("Directory Creation is Complete", 0, 256);
    if (!failed.empty()) {
        CString text = StringPrintf(
            "%d page files could not be copied into the folder directories; their "
            "pages keep their files:\n",
            static_cast<int>(failed.size()));
        for (size_t i = 0; i < failed.size() && i < 10; ++i) text += "\n" + CString(failed[i].c_str());
        if (failed.size() > 10) text += "\n...";
        CUiService::Instance().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return static_cast<int>(failed.size());
}
