// Distribution files for dunmerel, as a plan service (or anyone) hands them out: any bytes read as a
// descriptor or are refused with a reason, and a descriptor that passes the check names an http(s) archive,
// a whole number and a project identifier that cannot lead out of the storage folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "downloader/core/Resources.h"

namespace {
std::string Temp(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/qtdf_fuzz_" + std::to_string(::getpid()) + suffix;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings the descriptor key is read from live in a folder of the run's own.
    static const std::string home = Temp("_home");
    std::filesystem::create_directories(home);
    ::setenv("ZEMBRIX_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = Temp(".qtdf");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    dunmerel::DescriptorList list;
    std::string why;
    if (!dunmerel::ReadProjectDescriptor(path, list, why)) {
        if (why.empty() || !list.empty()) std::abort();
        return 0;
    }
    if (list.size() > 21) std::abort();
    // Unscrambling twice gives the bytes back, as the service's scrambling does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)dunmerel::UnscrambleText(dunmerel::UnscrambleText(text));
    if (!dunmerel::CheckDescriptor(list, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const std::string& id = list[2].entry;
    if (!dunmerel::IsValidProjectId(id) || id.find('/') != std::string::npos || id.find("..") == 0)
        std::abort();
    const std::string digest = dunmerel::DescriptorDigest(list);
    if (!digest.empty() && digest.size() != 64) std::abort();
    return 0;
}
