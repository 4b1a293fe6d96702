#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imaging/render/DibTypes.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageRecord.h"
#include "imaging/storage/LineCoding.h"

namespace zem::imaging_test {

class RecordingHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string& text) override { messages.push_back(text); }
    bool IsDocumentLoaded() const override { return loaded; }
    bool IsOnCurrentPage(const IMAGE_POINTER* r) const override;
    IMAGE_POINTER* CurrentPageImage() const override { return current; }
    void ReleaseCurrentPageImage() override {
        current = nullptr;
        ++releases;
    }

    std::vector<std::string> messages;
    bool loaded = true;
    std::vector<const IMAGE_POINTER*> onPage;
    IMAGE_POINTER* current = nullptr;
    int releases = 0;
};

// A bilevel picture, one byte per pixel (1 black).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    uint8_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t& At(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && px == o.px; }
};

// A drawing-like picture: lines, boxes, hatching and speckle, reproducible from the seed.
Picture MakeDrawing(int width, int height, unsigned seed, int density);

struct TiffOptions {
    int compression = 4;   // COMPRESSION_CCITTFAX4, _CCITTRLE (2), _PACKBITS (32773), _NONE
    int rowsPerStrip = 0;  // 0: one strip
    bool bigEndian = false;
    int fillOrder = 1;
    int photometric = 0;  // 0 white is zero
    float xResolution = 300.0f;
    int resolutionUnit = 2;
};

// Writes the pictures as the pages of one TIFF with libtiff.
void WriteTiff(const std::filesystem::path& path, const std::vector<Picture>& pages,
               const TiffOptions& options);
// Decodes a page with libtiff (0-based directory).
Picture ReadTiffWithLibtiff(const std::filesystem::path& path, int directory);
// The raw strip data of the first page, as libtiff wrote it (concatenated strips).
std::vector<uint8_t> ReadRawStrips(const std::filesystem::path& path);

// The Group 4 strip libtiff writes for a picture.
std::vector<uint8_t> G4Tile(const Picture& tile);
// A JEDMICS C4 file: 128-byte header, tile directory, 512 x 512 tiles coded by libtiff. The width is taken
// in whole bytes. `lengths` receives each tile's coded length.
std::string MakeC4(const Picture& page, uint16_t dpi, std::vector<uint16_t>* lengths = nullptr);
// A pixel of a packed 1-bit bitmap (y from the top), and all of them (bottom-up rows; bit set = black).
bool Pixel1(const BITMAPINFOHEADER* h, const uint8_t* bits, int x, int y);
Picture FromDib(const BITMAPINFOHEADER* h, const uint8_t* bits);

// The pixels of a line image: every line's change positions turned back into pixels.
Picture RenderLines(CFeb& feb, const LINE_IMAGE* image);
// The change positions of line k.
std::vector<uint16_t> LineElements(CFeb& feb, const LINE_IMAGE* image, int k);

// Writes bit strings ("0101 11") most significant bit first; pads the last byte with zeros.
class BitWriter {
public:
    BitWriter& Bits(const std::string& text);
    // A T.4 run (make-up codes and the terminating code) of the colour (0 white).
    BitWriter& Run(int colour, int run);
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<bool> m_bits;
};

std::string T4Code(int colour, int run);  // one code word as a bit string

}  // namespace zem::imaging_test
