// The JEDMICS C4 reader on arbitrary bytes: header, tile directory and tiles, decoded at a few scales.
#include <cstddef>
#include <cstdint>

#include "imaging/decoders/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CG4Decoder c4;
    if (!c4.LoadFromMemory(data, size)) return 0;
    int32_t w = c4.m_nWidth, h = c4.m_nHeight;
    if (int64_t(w) * h > 4096LL * 4096LL) return 0;  // keep each run quick; larger pages only cost time
    c4.UpdateRotatedSize();
    const IMG_SCALE scales[] = {{1, 1}, {1, 3}, {2, 1}};
    const int rotations[] = {0, 90, 180};
    for (int i = 0; i < 3; ++i) {
        img_set_rotation(&c4, rotations[i]);
        IMG_RECT rotated = *c4.GetRotatedRect();
        IMG_RECTS rects{{IMG_RECT{0, 0, rotated.dx, rotated.dy}, rotated}};
        CImageDecoder* region = img_decode(&c4, &rects, &scales[i]);
        img_free(region);
    }
    return 0;
}
