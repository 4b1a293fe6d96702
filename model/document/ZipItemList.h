#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/kits/ZipKit.h"

// The files of a zip package in the order they were added, each once, named relative to the document's
// folder with "/". A file outside that folder has no name inside the package: it is kept apart, so that
// the caller can refuse the package naming it. Qt-free.
class CZipItemList {
public:
    explicit CZipItemList(const std::string& folder);

    // Adds an absolute path; false when it lies outside the folder (it is then listed by Outside).
    bool Add(const std::string& path);
    const std::vector<CZipWriter::Item>& Items() const { return m_items; }
    const std::vector<std::string>& Outside() const { return m_outside; }

private:
    std::string m_folder;  // normal form, ending in "/"
    std::vector<CZipWriter::Item> m_items;
    std::unordered_set<std::string> m_names;
    std::vector<std::string> m_outside;
};
