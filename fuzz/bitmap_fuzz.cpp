// The bitmap reader on arbitrary bytes, then the scaled copy of what it accepted.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/decoders/ImageDecoder.h"
#include "imaging/render/Plix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The initialiser runs once per process and puts the process id in the name, so parallel
    // fuzzing processes do not overwrite each other's file.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/bitmap_fuzz_" + std::to_string(::getpid()) + ".bmp";
    }();
    // Truncating matters because the same path serves each run: a short input would otherwise keep
    // the tail of a longer one.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    if (size && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    CDibDecoder dib;
    if (dib.LoadFromFile(fd)) {
        int32_t w = dib.m_nWidth, h = dib.m_nHeight;
        BITMAPINFOHEADER out{};
        out.biSize = 40;
        out.biWidth = 64;
        out.biHeight = 64;
        out.biPlanes = 1;
        out.biBitCount = 24;
        std::vector<uint8_t> bits(size_t(DibRowSize(64, 24)) * 64);
        // The source rectangle is clipped to the image, so a 10 by 100 bitmap gives 10 by 64.
        IMG_RECTS r{{IMG_RECT{0, 0, 64, 64}, IMG_RECT{0, 0, w < 64 ? w : 64, h < 64 ? h : 64}}};
        dib.CopyScaled(&out, bits.data(), &r, 0, 0);
        int index, red, green, blue;
        dib.GetPixel(w - 1, h - 1, &index, &red, &green, &blue);
    }
    ::close(fd);
    // The second reader opens the file by name, even when the first refused it.
    CPlix plix(nullptr);
    void* packed = plix.ReadDibFile(path.c_str());
    std::free(packed);
    return 0;
}
