// The JEDMICS C4 reader on arbitrary bytes: header, tile directory and tiles, decoded at one of a few scales
// and rotations.
#include <cstddef>
#include <cstdint>

#include "imaging/decoders/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CG4Decoder c4;
    if (!c4.LoadFromMemory(data, size)) return 0;
    int32_t w = c4.m_nWidth, h = c4.m_nHeight;
    if (int64_t(w) * h > 2048LL * 2048LL) return 0;  // keep each run quick; larger pages only cost time
    c4.UpdateRotatedSize();
    // One scale and rotation an input, picked by its length, so that each input is decoded once.
    const IMG_SCALE scales[] = {{1, 1}, {1, 3}, {2, 1}};
    const int rotations[] = {0, 90, 180};
    const size_t pick = size % 3;
    img_set_rotation(&c4, rotations[pick]);
    IMG_RECT rotated = *c4.GetRotatedRect();
    IMG_RECTS rects{{IMG_RECT{0, 0, rotated.dx, rotated.dy}, rotated}};
    CImageDecoder* region = img_decode(&c4, &rects, &scales[pick]);
    img_free(region);
    return 0;
}
