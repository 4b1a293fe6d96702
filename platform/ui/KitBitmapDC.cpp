/*
 * Lets a CDC draw on a CKitBitmap by wrapping the bitmap in a QImage and opening a QPainter on it.
 * The surface chooses between the bitmap's own memory and a colour copy, and m_bCopy tells the
 * destructor whether pixels must be turned back into palette indexes. The bitmap is held by
 * reference and must outlive the device context; with a copy, it shows the drawing only after
 * destruction.
 */
#include "platform/ui/KitBitmapDC.h"

#include <unordered_map>
#include <vector>

#include "platform/kits/ImageKit.h"

namespace {

// Grey means that entry i has i in all three channels, for example entry 128 is 0x808080. Only
// then is an index also its brightness, so that the bytes can be painted as Grayscale8.
bool IsGreyPalette(const std::vector<std::uint32_t>& palette) {
    if (palette.size() != 256) return false;
    for (std::uint32_t i = 0; i < 256; ++i)
        if (palette[i] != (i << 16 | i << 8 | i)) return false;
    return true;
}

int NearestEntry(const std::vector<std::uint32_t>& palette, QRgb colour) {
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const long dr = static_cast<long>(palette[i] >> 16 & 0xFF) - qRed(colour);
        const long dg = static_cast<long>(palette[i] >> 8 & 0xFF) - qGreen(colour);
        const long db = static_cast<long>(palette[i] & 0xFF) - qBlue(colour);
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie. For colour (10, 0, 0), black is
        // at distance 100 and pure red at 245 * 245 = 60025, so black wins.
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

CKitBitmapSurface::CKitBitmapSurface(CKitBitmap& bitmap) : m_bitmap(bitmap) {
    if (!bitmap.IsAllocated()) return;
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight(), stride = bitmap.GetStride();
    switch (bitmap.GetBitsPerPixel()) {
        case 1:
            m_image = QImage(bitmap.Bits(), w, h, stride, QImage::Format_Mono);
            // A 0 bit is white and a 1 bit is black.
            m_image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            break;
        case 24:
            m_image = QImage(bitmap.Bits(), w, h, stride, QImage::Format_BGR888);
            break;
        default:
            if (IsGreyPalette(bitmap.Palette())) {
                m_image = QImage(bitmap.Bits(), w, h, stride, QImage::Format_Grayscale8);
            } else {
                // Painting into palette indexes is not offered by the painter: a colour copy is painted.
                m_image = QImage(w, h, QImage::Format_RGB32);
                if (m_image.isNull()) return;
                for (int y = 0; y < h; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
                    const std::uint8_t* row = bitmap.Row(y);
                    for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | bitmap.Palette()[row[x]];
                }
                m_bCopy = true;
            }
            break;
    }
    // The painter exists only for a usable image, and IsValid relies on that: an unallocated
    // bitmap, or a painter that could not start, leaves the pointer null.
    if (!m_image.isNull()) m_surfacePainter = std::make_unique<QPainter>(&m_image);
    if (m_surfacePainter && !m_surfacePainter->isActive()) m_surfacePainter.reset();
}

// CKitBitmapSurface must stay the first base: bases are built in order, and CDC needs the finished
// painter.
CKitBitmapDC::CKitBitmapDC(CKitBitmap& bitmap) : CKitBitmapSurface(bitmap), CDC(m_surfacePainter.get()) {}

CKitBitmapDC::~CKitBitmapDC() {
    if (!m_surfacePainter) return;
    m_surfacePainter->end();
    if (!m_bCopy) return;
    // Only the pixels the drawing changed take a new index, so the rest keep theirs exactly.
    const std::vector<std::uint32_t>& palette = m_bitmap.Palette();
    std::unordered_map<QRgb, int> nearest;
    for (int y = 0; y < m_bitmap.GetHeight(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        std::uint8_t* row = m_bitmap.Row(y);
        for (int x = 0; x < m_bitmap.GetWidth(); ++x) {
            // The copy carries a full alpha byte that palette entries lack: 0xFF112233 becomes
            // 0x112233 again and matches its entry.
            const QRgb colour = line[x] & 0xFFFFFFu;
            if (colour == palette[row[x]]) continue;
            // Each new colour searches the palette once; repeats come from the map.
            auto found = nearest.find(colour);
            if (found == nearest.end()) found = nearest.emplace(colour, NearestEntry(palette, colour)).first;
            row[x] = static_cast<std::uint8_t>(found->second);
        }
    }
}
