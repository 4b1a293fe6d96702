// The PDF page converter on arbitrary bytes: open, page sizes, and a page rendered at a low resolution into
// a bilevel TIFF, which our own reader must then load. Poppler itself is not instrumented; what is found is
// in our banding, dithering and writing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/ImageStorage.h"
#include "platform/kits/PdfToTiff.h"

namespace {
class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string&) override {}
};

std::string Temp(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/pdf_fuzz_" + std::to_string(::getpid()) + suffix;
}
}  // namespace

// Poppler makes the sRGB colour profile once, the first time a page has colour, and keeps it for the life of
// the process; the leak check would call that a leak of the input that happened to come first.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:cmsCreate_sRGBProfile\n"
           "leak:cmsCreate_sRGBProfileTHR\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string pdf = Temp(".pdf"), tiff = Temp(".tif");
    {
        std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CPdfToTiff converter;
    int pages = converter.Open(pdf);
    if (pages < 1) return 0;
    converter.SetResolution(12);
    converter.SetBandPixels(64 * 1024);
    converter.SetDither(size % 2 == 0, size % 3 == 0 ? PDF_DITHER_ORDERED : PDF_DITHER_DIFFUSION);
    int width = 0, height = 0;
    if (!converter.GetPixelSize(0, width, height) || int64_t(width) * height > 1024 * 1024) return 0;
    if (converter.ConvertPage(0, tiff) != PDF_CONVERT_OK) return 0;
    QuietHost host;
    CFeb feb(&host);
    CImageStorage storage(&host, &feb);
    storage.SetMemoryProbe([] { return int64_t(1) << 40; });
    if (!storage.init_storage()) return 0;
    CTiff reader(&host, &storage);
    CFax fax(&host, &storage);
    CImageSource source;
    if (!source.Open(tiff)) __builtin_trap();  // a page said to be converted is there
    IMAGE_POINTER* ip = storage.GetImagePointer("page", true);
    if (ip && LoadBilevelTiffPage(&source, 1, ip, &reader, &fax) != 0) __builtin_trap();
    converter.Close();
    return 0;
}
