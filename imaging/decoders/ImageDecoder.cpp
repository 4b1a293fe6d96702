/*
 * Holds the helpers shared by the decoders and the img_ functions through which a caller opens,
 * queries, decodes, draws and frees an image. img_open loads a file into a Group 4 decoder;
 * img_decode has it decode a region in the image's own orientation and then turns the pixels if an
 * angle is set. The rectangle mapping and the pixel rotation must use the same geometry, or a
 * rotated view would show the wrong region. The caller owns the decoders it receives and releases
 * them with img_free.
 */
#include "imaging/decoders/ImageDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Maps a byte to its mirror image: 0x01 becomes 0x80 and 0x16 becomes 0x68.
struct ReverseTable {
    uint8_t v[256];
    ReverseTable() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80 >> b;
            v[i] = uint8_t(r);
        }
    }
};

bool GetBit(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void SetBit(uint8_t* row, int x, bool on) {
    if (on)
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    else
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

}  // namespace

// Built on the first call; the pointer stays valid, so callers may keep it.
const uint8_t* BitReversalTable() {
    static const ReverseTable table;
    return table.v;
}

// Call it after a change of rotation. An unset display size falls back to the image's size; one
// already set is kept, and a quarter turn swaps its sides for the bounds.
void CRasterDecoder::UpdateRotatedSize() {
    if (m_display.dx == 0 || m_display.dy == 0) {
        m_display.dx = m_nWidth;
        m_display.dy = m_nHeight;
    }
    bool quarter = m_nRotation == 90 || m_nRotation == 270;
    m_rotatedBounds.dx = quarter ? m_display.dy : m_display.dx;
    m_rotatedBounds.dy = quarter ? m_display.dx : m_display.dy;
}

void IntersectRect(IMG_RECT* out, const IMG_RECT* a, const IMG_RECT* b) {
    // The left and top tests include equality, so a `b` that ends exactly where `a` begins gives a
    // width or height of 0. Callers should test both sides of the result.
    if (b->x < a->x + a->dx && b->y < a->y + a->dy && b->x + b->dx >= a->x && b->y + b->dy >= a->y) {
        int32_t x = a->x > b->x ? a->x : b->x;
        int32_t y = a->y > b->y ? a->y : b->y;
        int32_t right = a->x + a->dx < b->x + b->dx ? a->x + a->dx : b->x + b->dx;
        int32_t bottom = a->y + a->dy < b->y + b->dy ? a->y + a->dy : b->y + b->dy;
        *out = IMG_RECT{x, y, right - x, bottom - y};
    } else {
        *out = IMG_RECT{0, 0, 0, 0};
    }
}

// Turns a rectangle of the rotated view into image coordinates. At 90 degrees in an image 1000
// wide, {10, 20, 100, 50} becomes {930, 10, 50, 100}: the view's y runs from the image's right
// edge to the left.
IMG_RECT MapRectToImage(const CRasterDecoder* d, const IMG_RECT& r) {
    if (r.dx == 0 || r.dy == 0) return IMG_RECT{0, 0, 0, 0};
    int32_t W = d->m_nWidth, H = d->m_nHeight;
    switch (d->m_nRotation) {
        case 90:
            return IMG_RECT{W - r.y - r.dy, r.x, r.dy, r.dx};
        case 180:
            return IMG_RECT{W - r.x - r.dx, H - r.y - r.dy, r.dx, r.dy};
        case 270:
            return IMG_RECT{r.y, H - r.x - r.dx, r.dy, r.dx};
        default:
            return r;
    }
}

// Gives the distance from the header to the pixels: 48 for a 1-bit bitmap, and 1064 for an 8-bit
// one whose biClrUsed is 0, which counts as 256 colours.
size_t DibHeaderBlockSize(const BITMAPINFOHEADER* h) {
    size_t size = h->biCompression == BI_BITFIELDS ? 52 : 40;
    int bits = h->biBitCount * (h->biPlanes ? h->biPlanes : 1);
    if (bits == 1) size += 8;
    if (bits == 8) size += 4 * size_t(h->biClrUsed && h->biClrUsed <= 256 ? h->biClrUsed : 256);
    return size;
}

// Returns a new block, header, palette and pixels together, to be released with free, or null when
// nothing is to be turned, the rectangle leaves the bitmap or memory runs out.
BITMAPINFOHEADER* MakeRotatedDib(const IMG_RECT& rect, int degrees, const uint8_t* bits,
                                 const BITMAPINFOHEADER* header) {
    if (degrees == 0 || !header || !bits) return nullptr;
    if (degrees != 90 && degrees != 180 && degrees != 270) return nullptr;
    int32_t W = header->biWidth, H = header->biHeight;
    if (W <= 0 || H <= 0 || rect.x < 0 || rect.y < 0 || rect.dx <= 0 || rect.dy <= 0 ||
        rect.x + rect.dx > W || rect.y + rect.dy > H)
        return nullptr;
    int bpp = header->biBitCount;
    bool quarter = degrees != 180;
    int32_t nw = quarter ? rect.dy : rect.dx, nh = quarter ? rect.dx : rect.dy;
    if (bpp == 1 && degrees == 180) {
        nw = W;  // a 1-bit bitmap is turned whole
        nh = H;
    }
    size_t block = DibHeaderBlockSize(header);
    int32_t srcRow = DibRowSize(W, bpp), dstRow = DibRowSize(nw, bpp);
    size_t total = block + size_t(dstRow) * size_t(nh);
    auto* out = static_cast<BITMAPINFOHEADER*>(std::calloc(1, total));
    if (!out) return nullptr;
    // Copies the palette or masks along with the header; the fields that depend on the size are
    // then replaced.
    std::memcpy(out, header, block);
    out->biWidth = nw;
    out->biHeight = nh;
    out->biSizeImage = uint32_t(dstRow) * uint32_t(nh);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out) + block;
    // Rows are stored bottom-up; y counts from the top here.
    auto srcAt = [&](int32_t y) { return bits + size_t(srcRow) * size_t(H - 1 - y); };
    auto dstAt = [&](int32_t y) { return dst + size_t(dstRow) * size_t(nh - 1 - y); };
    if (bpp == 1) {
        for (int32_t y = 0; y < nh; ++y) {
            uint8_t* d = dstAt(y);
            for (int32_t x = 0; x < nw; ++x) {
                bool on;
                if (degrees == 180)
                    on = GetBit(srcAt(H - 1 - y), W - 1 - x);  // the width stays; padding stays padding
                else if (degrees == 90)
                    on = GetBit(srcAt(rect.y + x), rect.x + rect.dx - 1 - y);
                else
                    on = GetBit(srcAt(rect.y + rect.dy - 1 - x), rect.x + y);
                // The block starts zeroed, so 0 bits need no write.
                if (on) SetBit(d, x, true);
            }
        }
    } else if (bpp == 24) {
        for (int32_t y = 0; y < nh; ++y) {
            uint8_t* d = dstAt(y);
            for (int32_t x = 0; x < nw; ++x) {
                int32_t sx, sy;
                if (degrees == 180) {
                    sx = rect.x + rect.dx - 1 - x;
                    sy = rect.y + rect.dy - 1 - y;
                } else if (degrees == 90) {
                    // Walks the source from its right column to the left as y grows, the same
                    // geometry as MapRectToImage.
                    sx = rect.x + rect.dx - 1 - y;
                    sy = rect.y + x;
                } else {
                    sx = rect.x + y;
                    sy = rect.y + rect.dy - 1 - x;
                }
                std::memcpy(d + 3 * x, srcAt(sy) + 3 * sx, 3);
            }
        }
    }
    return out;
}

CImageDecoder* img_open(const char* name) {
    if (!name) return nullptr;
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* decoder = new CG4Decoder;
    // The decoder copies the whole file, so the descriptor can be closed at once.
    bool ok = decoder->LoadFromFile(fd);
    ::close(fd);
    if (!ok) {
        delete decoder;
        return nullptr;
    }
    decoder->UpdateRotatedSize();
    return decoder;
}

int32_t img_get_value(CImageDecoder* decoder, int what) {
    static const int items[] = {
        0, IMG_INFO_KIND, IMG_INFO_RESOLUTION, IMG_INFO_WIDTH, IMG_INFO_HEIGHT, IMG_INFO_BITS};
    // `what` is an index from 1 to 5 into the list above. The result 0 also stands for a failure,
    // so the two cannot be told apart.
    if (!decoder || what < 1 || what > 5) return 0;
    int32_t value = 0;
    return decoder->GetInfoValue(items[what], &value) ? value : 0;
}

void img_set_rotation(CImageDecoder* decoder, int degrees) {
    if (!decoder) return;
    decoder->SetRotation(degrees);
    // The rotated bounds depend on the angle, so they are computed after it is set.
    decoder->UpdateRotatedSize();
}

CImageDecoder* img_decode(CImageDecoder* decoder, const IMG_RECTS* rects, const IMG_SCALE* scale) {
    if (!decoder || !rects || !scale) return nullptr;
    CImageDecoder* result = decoder->DecodeRegion(rects, scale->x, scale->y);
    if (!result || result->GetRotation() == 0) return result;
    BITMAPINFOHEADER* header = result->GetBitmapInfo();
    auto* dib = static_cast<CDibDecoder*>(result);
    if (!header) return result;
    IMG_RECT whole{0, 0, header->biWidth, header->biHeight};
    BITMAPINFOHEADER* rotated = MakeRotatedDib(whole, result->GetRotation(), dib->Bits(), header);
    // If the turn fails, the caller gets the unturned bitmap, which still reports its angle.
    if (!rotated) return result;
    // Deleted after the turn, which reads its pixels.
    delete result;
    auto* turned = new CDibDecoder;
    if (!turned->Attach(rotated, nullptr, 1)) {
        std::free(rotated);
        delete turned;
        return nullptr;
    }
    return turned;
}

int img_render(BITMAPINFOHEADER* header, uint8_t* bits, CImageDecoder* decoder, const IMG_RECTS* rects,
               int mode, int extra) {
    if (!decoder || !header || mode != 1) return 0;
    // Without a separate pixel pointer, the pixels are taken to follow the header and palette.
    if (!bits) bits = reinterpret_cast<uint8_t*>(header) + DibHeaderBlockSize(header);
    return decoder->CopyScaled(header, bits, rects, extra, 0);
}

COLORREF img_set_color(CImageDecoder* decoder, int index, COLORREF colour) {
    int32_t kind = 0;
    // The kind is checked before the cast below, which would be invalid for another decoder. The 0
    // returned here is also the value of black.
    if (!decoder || !decoder->GetInfoValue(IMG_INFO_KIND, &kind) || kind != IMG_KIND_DIB) return 0;
    return static_cast<CDibDecoder*>(decoder)->SetColor(index, colour);
}

void img_free(CImageDecoder* decoder) {
    delete decoder;
}
