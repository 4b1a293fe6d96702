// The zip kit: any bytes open or fail cleanly, and whatever unpacks stays inside its folder as plain
// files and folders.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/kits/ZipKit.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = fs::temp_directory_path() / ("zip_fuzz." + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "out");
    const fs::path zip = root / "in.zip";
    {
        std::ofstream out(zip, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CZipArchive archive;
    if (archive.Open(zip.string())) {
        for (const CZipEntry& e : archive.GetEntries()) {
            const fs::path p(e.path);
            if (p.is_absolute() || e.link) std::abort();
            for (const fs::path& part : p)
                if (part == "..") std::abort();
        }
        archive.ExtractTo((root / "out").string());
    }
    archive.Close();
    // Only the archive and what it unpacked, and never a link.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink()) std::abort();
        const fs::path rel = fs::relative(it->path(), root);
        if (rel != "in.zip" && *rel.begin() != "out") std::abort();
    }
    fs::remove_all(root, ec);
    return 0;
}
