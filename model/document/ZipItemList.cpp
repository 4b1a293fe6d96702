/*
 * Turns added paths into package entries by cutting a normalized folder prefix off the normalized
 * path; whatever fails that comparison goes to a separate list instead.
 */
#include "model/document/ZipItemList.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Normal(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

}  // namespace

CZipItemList::CZipItemList(const std::string& folder) : m_folder(Normal(folder)) {
    // The closing slash stops /a/bc/x from matching folder /a/b.
    if (m_folder.empty() || m_folder.back() != '/') m_folder += '/';
}

bool CZipItemList::Add(const std::string& path) {
    const std::string normal = Normal(path);
    if (normal.size() <= m_folder.size() || normal.compare(0, m_folder.size(), m_folder) != 0 ||
        normal.back() == '/') {
        // Duplicates are compared as given, so two spellings are both kept.
        if (std::find(m_outside.begin(), m_outside.end(), path) == m_outside.end()) m_outside.push_back(path);
        return false;
    }
    std::string name = normal.substr(m_folder.size());
    if (m_names.insert(name).second) m_items.push_back({std::move(name), normal});
    return true;
}
