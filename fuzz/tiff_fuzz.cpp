// The TIFF reader and the PackBits strips on arbitrary bytes: directories, tag values, strip offsets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"

namespace {
class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each object here holds pointers to earlier ones, so the order of declaration matters:
    // destruction runs backwards and the host goes last.
    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    // A fixed answer of 2 to the power 40 keeps the result independent of the machine's free
    // memory.
    storage.SetMemoryProbe([] { return int64_t(1) << 40; });
    if (!storage.init_storage()) return 0;
    CTiff tiff(&host, &storage);
    CFax fax(&host, &storage);
    CImageSource source;
    source.AttachMemory(data, int64_t(size));
    TIFF_DIRECTORY* dir = AllocateTiffDirectory();
    dir->file = &source;
    tiff.CountPages(dir);
    FreeTiffDirectory(dir);
    // Pages 1 and 2 are tried whatever the count was, so a page number past the end is exercised
    // too. Load failures are ignored, as damaged input is expected to fail.
    for (int page = 1; page <= 2; ++page) {
        IMAGE_POINTER* ip = storage.GetImagePointer(("p" + std::to_string(page)).c_str(), true);
        if (ip) LoadBilevelTiffPage(&source, page, ip, &tiff, &fax);
    }
    return 0;
}
