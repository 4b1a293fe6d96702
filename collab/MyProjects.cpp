/*
 * Finds the projects below a root folder and renames them, working on the file system alone.
 * Listing reads the folders in an order that ignores case and takes one document from each.
 * Renaming checks the new name and its target first, then changes the document inside the old
 * folder, and last the folder around it. Questions and messages go out through the two callbacks,
 * so the caller decides how they are shown. The file system calls that change something report
 * through error codes, and a rename of the document is taken back when the folder can't follow.
 */
#include "collab/MyProjects.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Names that differ only in case, such as "Plan" and "plan", are ordered by their exact bytes, so
// the result doesn't depend on the order the directory gives them in.
bool ByNameWithoutCase(const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
}

// Gives either the subfolders or everything else. A folder that can't be read gives an empty list,
// and an error on the way ends the list with what was found so far. An entry whose kind can't be
// read counts as no folder.
std::vector<std::string> Names(const fs::path& folder, bool folders) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code kind;
        const bool isFolder = it->is_directory(kind);
        if (isFolder == folders) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), ByNameWithoutCase);
    return names;
}

}  // namespace

std::vector<CProjectEntry> ListProjects(const std::string& root) {
    std::vector<CProjectEntry> projects;
    for (const std::string& folder : Names(root, true)) {
        if (folder.empty() || folder[0] == '.' || folder.find('.') != std::string::npos) continue;
        for (const std::string& file : Names(fs::path(root) / folder, false)) {
            const std::string lower = Lower(file);
            const std::size_t dot = lower.rfind('.');
            // Only the start of the last extension is compared, so ".zem" and ".zemFR" both pass,
            // while "Plan.zem.bak" does not.
            if (dot == std::string::npos || lower.compare(dot, 4, ".zem") != 0) continue;
            std::string name = file;
            // Only this ending is cut from the shown name: "Plan.zemFR" becomes "Plan", but
            // "Plan.zem" stays whole. The length test keeps the subtraction from going below zero.
            if (lower.size() >= 6 && lower.compare(lower.size() - 6, 6, ".zemfr") == 0)
                name.resize(name.size() - 6);
            projects.push_back({name, (fs::path(root) / folder / file).string()});
            break;
        }
    }
    return projects;
}

std::string RenameProject(const CProjectRename& rename, const std::function<bool(const std::string&)>& ask,
                          const std::function<void(const std::string&)>& tell) {
    const std::string& n = rename.newName;
    if (n.empty() || n == "." || n.find_first_of("/\\") != std::string::npos ||
        n.find("..") != std::string::npos) {
        tell("Please enter a project name without \"/\", \"\\\" or \"..\"!");
        return {};
    }
    const fs::path p(rename.documentPath);
    const fs::path f = p.parent_path();
    // The folder itself is to be renamed, so it needs a parent. A document directly in the file
    // system's root returns without a message.
    if (f.empty() || f.parent_path() == f || f.parent_path().empty()) return {};
    // For /p/Old/Old.zemFR and the name New, g is /p/New and m is /p/Old/New.zemFR: the document
    // is renamed while its folder still has the old name.
    const fs::path g = f.parent_path() / n;
    const fs::path m = f / (n + p.extension().string());
    std::error_code ec;
    // symlink_status doesn't follow links, so a link to a missing target also counts as a name in
    // use.
    if (fs::exists(fs::symlink_status(g, ec))) {
        tell("The directory\r\n" + g.string() +
             "\r\nis already used by another Zembrix Project!\r\n\r\n"
             "Please enter a different project name!");
        return {};
    }
    // Only a rename has to be taken back later; after a copy the old document still lies at p.
    bool renamedDocument = false;
    if (m != p && fs::exists(fs::symlink_status(m, ec))) {
        if (!ask("The project name  \"" + n + "\"\r\nalready exists in the directory\r\n" + f.string() +
                 "\r\n\r\nDo you want to overwrite the existing file?")) {
            tell("Please enter a different project name!");
            return {};
        }
        fs::copy_file(p, m, fs::copy_options::overwrite_existing, ec);
    } else if (m != p) {
        fs::rename(p, m, ec);
        renamedDocument = !ec;
    }
    if (ec) {
        tell("The project could not be renamed:\r\n" + p.string() + "\r\n" + ec.message());
        return {};
    }
    fs::rename(f, g, ec);
    if (ec) {
        std::error_code ignored;
        if (renamedDocument) fs::rename(m, p, ignored);  // the project stays as it was
        tell("The project folder could not be renamed:\r\n" + f.string() + "\r\n" + ec.message());
        return {};
    }
    // The path in m went away with the old folder, so the result is put together from the new one.
    return (g / m.filename()).string();
}
