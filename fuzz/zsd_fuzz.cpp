// Secured page images through the TIFF readers. The first byte chooses what the rest is: odd, a ".zsd" file
// as it is stored (the header and the scrambled payload); even, the TIFF inside one, which is secured here,
// must come back byte for byte, and is then read as the page display reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"
#include "model/document/SecuredImageFile.h"

namespace {
class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CSecuredImageContent content;
    if (data[0] & 1) {
        if (!ReadSecuredImageBytes(data + 1, size - 1, content)) return 0;
    } else {
        const auto file = MakeSecuredImageBytes(data + 1, size - 1, data[0] >> 1, "3FA9C07D");
        if (file.size() != size - 1 + kSecuredHeaderSize) std::abort();
        if (!ReadSecuredImageBytes(file.data(), file.size(), content)) std::abort();
        if (content.word != uint32_t(data[0] >> 1) || content.key != "3FA9C07D" ||
            content.tiff != std::vector<uint8_t>(data + 1, data + size))
            std::abort();
    }
    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    storage.SetMemoryProbe([] { return int64_t(1) << 40; });
    if (!storage.init_storage()) return 0;
    CTiff tiff(&host, &storage);
    CFax fax(&host, &storage);
    CImageSource source;
    source.AttachMemory(content.tiff.data(), int64_t(content.tiff.size()));
    IMAGE_POINTER* ip = storage.GetImagePointer("secured", true);
    if (ip) LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax);
    return 0;
}
