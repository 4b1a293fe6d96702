#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zem::testing {

// One entry of a zip fixture: a name ending in "/" is a folder; `link` stores the bytes as the target of
// a Unix symbolic link; `stored` keeps the bytes uncompressed, so a test can find and spoil them.
struct ZipFixtureEntry {
    std::string name;
    std::string bytes;
    bool link = false;
    bool stored = false;
};

// Writes the entries as a zip archive with libzip (the folder is made) and returns its path.
std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipFixtureEntry>& entries);

}  // namespace zem::testing
