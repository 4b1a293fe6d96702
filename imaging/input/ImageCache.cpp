#include "imaging/input/ImageCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "imaging/input/ImageIO.h"
#include "platform/base/PlatformDirs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceRecord = ".source";

// What the folder records of its source: the path, the size and the modification time in nanoseconds.
std::string SourceRecord(const std::string& absolute, const struct stat& info) {
    std::ostringstream out;
    out << absolute << '\n'
        << static_cast<long long>(info.st_size) << '\n'
        << static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec << '\n';
    return out.str();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// Written beside and renamed over, so that a reader never meets half a record.
bool WriteFileWhole(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

bool EnsureMarkedFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    const fs::path marker = folder / kImageCacheMarker;
    if (fs::is_regular_file(marker, ec)) return true;
    return WriteFileWhole(marker, "Zembrix image cache: files here are made again when they are missing.\n");
}

// Only a folder the cache made, and only the files directly in it.
void EmptyCacheFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / kImageCacheMarker, ec)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == kImageCacheMarker) continue;
        std::error_code e;
        if (entry.is_regular_file(e) || entry.is_symlink(e)) fs::remove(entry.path(), e);
    }
}

}  // namespace

// 64-bit FNV-1a: a stable name for a path. The folder's record holds the path itself, so two paths that
// share a digest never share files: the second finds the first's record and starts the folder afresh.
std::string PathDigest(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

std::string ImageCacheFolder() {
    const fs::path root = fs::path(CPlatformDirs::ProgramFolder().str()) / "cache";
    EnsureMarkedFolder(root);
    return root.string() + "/";
}

std::string ImageCacheFolderFor(const std::string& sourcePath) {
    const std::string absolute = AbsolutePath(sourcePath);
    const fs::path folder = fs::path(ImageCacheFolder()) / PathDigest(absolute);
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0) return folder.string() + "/";
    const std::string record = SourceRecord(absolute, info);
    if (ReadFile(folder / kSourceRecord) != record) {
        // A new source, a changed one or another path with the same digest: whatever the folder holds
        // was made from something else.
        EmptyCacheFolder(folder);
        if (EnsureMarkedFolder(folder)) WriteFileWhole(folder / kSourceRecord, record);
    }
    return folder.string() + "/";
}

std::string GetCachedPageImageFileName(std::string& path, int& page) {
    // The same page suffix and number as beside the PDF, in the cache folder instead.
    std::string name = GetPageImageFileName(path, page);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return ImageCacheFolderFor(path) + name;
}
