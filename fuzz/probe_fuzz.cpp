// The document file-type probe alone, on any bytes: it names a type or an error, never reads past the file,
// and gives the same answer twice.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/DocFormat.h"

namespace {
std::string Temp() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/probe_fuzz_" + std::to_string(::getpid()) + ".zemFR";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = Temp();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    int type = -1, code = -1;
    ZV_ERR first = ZV_OK;
    try {
        DetectDocFileType(path.c_str(), type, code);
    } catch (ZV_ERR e) {
        first = e;
    }
    int again = -1, againCode = -1;
    ZV_ERR second = ZV_OK;
    try {
        DetectDocFileType(path.c_str(), again, againCode);
    } catch (ZV_ERR e) {
        second = e;
    }
    if (first != second) std::abort();
    if (first == ZV_OK && (type != again || code != againCode || type < 0 || type > 15)) std::abort();
    // The probe of the file and the probe of its first bytes in memory agree.
    int inMemory = -1, inMemoryCode = -1;
    ZV_ERR third = ZV_OK;
    try {
        DetectDocFileTypeFromBytes(path.c_str(), data, size < 20 ? size : 20, inMemory, inMemoryCode);
    } catch (ZV_ERR e) {
        third = e;
    }
    if (third != first || (first == ZV_OK && (inMemory != type || inMemoryCode != code))) std::abort();
    return 0;
}
