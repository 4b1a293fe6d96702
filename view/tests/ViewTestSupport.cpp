/*
 * Draws a known 1-bit page in memory, writes it as a TIFF and puts that file into a document, so
 * that tests can compare a view with the page's own pixels. MakeDrawing fills a TestPage through
 * Box, WriteG4Tiff returns the path it wrote, and that path goes to MakeDocumentWithImage or to
 * WriteDocumentOfImage, which saves what the former builds. A file that cannot be opened for
 * writing or a document that cannot be saved throws.
 */
#include "ViewTestSupport.h"

#include <tiffio.h>

#include <stdexcept>

#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/PageViewData.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

namespace zem::view_test {

// The right and bottom bounds are exclusive and the box is clipped to the page; an empty or
// reversed box paints nothing.
void TestPage::Box(int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            black[size_t(y) * size_t(width) + size_t(x)] = 1;
}

TestPage MakeDrawing(int width, int height) {
    TestPage p;
    p.width = width;
    p.height = height;
    p.black.assign(size_t(width) * size_t(height), 0);
    p.Box(0, 0, width, 3);
    p.Box(0, height - 3, width, height);
    p.Box(0, 0, 3, height);
    p.Box(width - 3, 0, width, height);
    p.Box(width / 10, height / 12, width / 3, height / 4);  // a block near the top left
    // The last stripe starts before width - 20 and is 5 wide, so it stays clear of the 3 pixel
    // border.
    for (int x = width / 2; x < width - 20; x += 16) p.Box(x, height / 2, x + 5, height - 20);  // stripes
    // Squares of 4 by 4 pixels, from the shift by 2. These writes bypass Box and its clipping, so
    // the page must be large enough to hold the whole 64 by 64 patch.
    for (int y = height / 3; y < height / 3 + 64; ++y)
        for (int x = width / 8; x < width / 8 + 64; ++x)
            if (((x >> 2) + (y >> 2)) & 1) p.black[size_t(y) * size_t(width) + size_t(x)] = 1;
    return p;
}

std::string WriteG4Tiff(const std::string& path, const TestPage& page, int dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Zero bits mean white, so the 1 = black of TestPage goes into the file without inversion.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(size_t((page.width + 7) / 8));
    for (int y = 0; y < page.height; ++y) {
        // Bits are only ever set below, so the previous row has to be wiped first.
        std::fill(row.begin(), row.end(), 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y)) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return path;
}

std::unique_ptr<CTW2Doc1> MakeDocumentWithImage(const std::string& imagePath, CPageNode** pageOut) {
    RegisterPageDataFactories();
    auto doc = std::make_unique<CTW2Doc1>();
    CDocumentModel* model = doc->GetDocumentModel();
    CPageNode* root = model->CreateRoot();
    CPageNode* position = nullptr;
    CPageNode* page = root->InsertNewPage(position, kPageKind, "Sheet A101", kInsertLastChild);
    page->AddLayer("Markup", true, 0);
    page->SetImageFile(imagePath, false);
    doc->ClearEngineState();
    CImageIO* io = doc->GetEngine()->GetImageIO();
    std::string path = imagePath;
    io->OpenImage(path, OPEN_IMAGE_SHOWING_PAGE, false);
    IMAGE_POINTER* record = io->LoadImageRecord(path, false);
    if (record) GetPageImageAppData(page->GetPageImage())->AttachImage(record, false);
    doc->SetCurrentPage(page);
    doc->SetLoaded(true);
    if (pageOut) *pageOut = page;
    return doc;
}

void WriteDocumentOfImage(const std::string& documentPath, const std::string& imagePath) {
    CPageNode* page = nullptr;
    auto doc = MakeDocumentWithImage(imagePath, &page);
    if (!doc->SaveToFile(documentPath.c_str(), 2, 2011, FALSE, FALSE, TRUE, FALSE))
        throw std::runtime_error("cannot write " + documentPath);
}

CZoom* DocumentZoom(CTW2Doc1* doc) {
    return doc && doc->GetEngine() ? doc->GetEngine()->GetZoom() : nullptr;
}

}  // namespace zem::view_test
