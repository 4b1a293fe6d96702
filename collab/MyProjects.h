#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The projects below a projects root: one folder a project, named without a dot, holding a document
// ("*.zem*"). The rules of listing and renaming them, without a window. Qt-free.
struct CProjectEntry {
    std::string name;      // as listed: the document's file name without ".zemFR"
    std::string document;  // its full path
};

// The projects of the root, by folder name without case (D3); a folder with several documents is listed
// once, by the first of them in that order.
std::vector<CProjectEntry> ListProjects(const std::string& root);

// Renaming a project: its folder and its document take the new name. `ask` is asked the overwrite question
// (true for Yes); `tell` shows a message. Returns the document's new path, or "" when nothing was renamed.
// A name that is empty or holds a separator or ".." is refused; a failed rename is told and undone.
struct CProjectRename {
    std::string documentPath;
    std::string newName;
};
std::string RenameProject(const CProjectRename& rename, const std::function<bool(const std::string&)>& ask,
                          const std::function<void(const std::string&)>& tell);
