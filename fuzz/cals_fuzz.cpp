// The CALS reader through the image input on arbitrary bytes: the fixed header records, the raster size and
// the Group 4 data that follows the 2048-byte header. What loads is a well-formed line list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "imaging/input/ImageIO.h"
#include "imaging/input/ImageInputHost.h"
#include "imaging/storage/Feb.h"

namespace {
class QuietHost : public IImageInputHost {
public:
    void ShowStatusMessage(const std::string&) override {}
    void ShowMessageBox(const std::string&, const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/cals_fuzz_" + std::to_string(::getpid()) + ".cal";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    QuietHost host;
    CFeb feb(&host);
    CImageIO io(&host, &feb);
    io.SetMemoryProbe([] { return int64_t(1) << 40; });
    if (!io.init_storage()) return 0;
    std::string name = path;
    io.OpenImage(name, OPEN_IMAGE_SHOWING_PAGE, true);
    if (io.DetectedType() != IMAGE_TYPE_CALS) return 0;
    // Keep each run quick: the reader refuses what the line table cannot hold, time is the only cost beyond.
    if (int64_t(io.Width()) * io.Height() > 4096LL * 4096LL) return 0;
    IMAGE_POINTER* ip = io.LoadImageRecord(name, false);
    if (!ip) {
        if (io.LastFailure() == IMAGE_FAILED_NONE) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (int32_t k = 0; ip->line_table && k < ip->lines_done; ++k) {
        int32_t from = ip->line_table[k], to = ip->line_table[k + 1];
        if (from > to || to > ip->lines->length) __builtin_trap();
    }
    return 0;
}
