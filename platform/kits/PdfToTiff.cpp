#include "platform/kits/PdfToTiff.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kits/ImageKit.h"
#include "platform/kits/TiffWriter.h"

namespace {

constexpr int kMaxSide = 200000;

void QuietPoppler() {
    static std::once_flag once;
    std::call_once(once,
                   [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Bayer 8 x 8 thresholds, scaled to 0..255.
int OrderedThreshold(int x, int y) {
    static const unsigned char bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21}};
    return bayer[y & 7][x & 7] * 4 + 2;
}

}  // namespace

struct CPdfToTiff::Impl {
    std::unique_ptr<poppler::document> doc;
};

CPdfToTiff::CPdfToTiff() : m_impl(std::make_unique<Impl>()) {}
CPdfToTiff::~CPdfToTiff() = default;

int CPdfToTiff::Open(const std::string& pdfPath) {
    QuietPoppler();
    m_impl->doc.reset(poppler::document::load_from_file(pdfPath));
    if (!m_impl->doc) return 0;
    if (m_impl->doc->is_locked()) {
        m_impl->doc.reset();
        return PDF_PASSWORD_PROTECTED;
    }
    int pages = m_impl->doc->pages();
    if (pages < 1) m_impl->doc.reset();
    return std::max(pages, 0);
}

int CPdfToTiff::Close() {
    m_impl->doc.reset();
    return 0;
}

bool CPdfToTiff::GetPageSize(int pageIndex, double& widthPoints, double& heightPoints) const {
    widthPoints = heightPoints = 0;
    if (!m_impl->doc || pageIndex < 0 || pageIndex >= m_impl->doc->pages()) return false;
    std::unique_ptr<poppler::page> page(m_impl->doc->create_page(pageIndex));
    if (!page) return false;
    poppler::rectf box = page->page_rect(poppler::crop_box);
    widthPoints = std::fabs(box.width());
    heightPoints = std::fabs(box.height());
    poppler::page::orientation_enum o = page->orientation();
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(widthPoints, heightPoints);
    return widthPoints > 0 && heightPoints > 0;
}

bool CPdfToTiff::GetPixelSize(int pageIndex, int& width, int& height) const {
    width = height = 0;
    double w = 0, h = 0;
    if (m_dpi <= 0 || !GetPageSize(pageIndex, w, h)) return false;
    double pw = std::ceil(w * m_dpi / 72.0 - 1e-6), ph = std::ceil(h * m_dpi / 72.0 - 1e-6);
    if (pw < 1 || ph < 1 || pw > kMaxSide || ph > kMaxSide) return false;
    width = static_cast<int>(pw);
    height = static_cast<int>(ph);
    return true;
}

int CPdfToTiff::ConvertPage(int pageIndex, const std::string& tiffPath) {
    if (!m_impl->doc) return PDF_CONVERT_NOT_OPEN;
    if (pageIndex < 0 || pageIndex >= m_impl->doc->pages()) return PDF_CONVERT_BAD_PAGE;
    int width = 0, height = 0;
    if (!GetPixelSize(pageIndex, width, height)) return PDF_CONVERT_TOO_LARGE;
    std::unique_ptr<poppler::page> page(m_impl->doc->create_page(pageIndex));
    if (!page) return PDF_CONVERT_RENDER_FAILED;

    const bool colour = m_bits == 24 || m_kind == 4;
    const bool diffuse = !colour && m_dither && m_ditherMethod != PDF_DITHER_ORDERED;
    const bool ordered = !colour && m_dither && m_ditherMethod == PDF_DITHER_ORDERED;

    poppler::page_renderer renderer;
    renderer.set_paper_color(0xFFFFFFFF);
    renderer.set_image_format(colour ? poppler::image::format_rgb24 : poppler::image::format_gray8);
    // One-bit pages stay crisp without smoothing (a smoothed line edge would only dither into specks, and
    // smoothing is most of the rendering time); grey fills and pictures still dither. Colour wants it.
    bool smooth = colour;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, smooth);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, smooth);

    CKitTiffWriter writer;
    if (writer.Open(tiffPath, colour ? CKitTiffWriter::Rgb : CKitTiffWriter::Bilevel, width, height, m_dpi,
                    m_dpi) != KIT_SUCCESS)
        return PDF_CONVERT_WRITE_FAILED;

    const std::size_t outStride =
        colour ? static_cast<std::size_t>(width) * 3 : (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> row(outStride);
    // Floyd-Steinberg error of the current and next row, carried across bands.
    std::vector<int> errThis(diffuse ? width + 2 : 0), errNext(diffuse ? width + 2 : 0);
    const int bandRows = static_cast<int>(std::clamp<std::int64_t>(m_bandPixels / width, 1, height));

    for (int top = 0; top < height; top += bandRows) {
        int rows = std::min(bandRows, height - top);
        poppler::image band = renderer.render_page(page.get(), m_dpi, m_dpi, 0, top, width, rows);
        if (!band.is_valid()) return PDF_CONVERT_RENDER_FAILED;
        const int bw = std::min(band.width(), width), bh = std::min(band.height(), rows);
        const int bpr = band.bytes_per_row();
        const char* data = band.const_data();
        for (int y = 0; y < rows; ++y) {
            const auto* src =
                y < bh ? reinterpret_cast<const std::uint8_t*>(data + static_cast<std::size_t>(bpr) * y)
                       : nullptr;
            if (colour) {
                std::fill(row.begin(), row.end(), 0xFF);
                if (src) std::memcpy(row.data(), src, static_cast<std::size_t>(bw) * 3);
            } else {
                std::fill(row.begin(), row.end(), 0);
                const int yy = top + y;
                for (int x = 0; x < width; ++x) {
                    int grey = src && x < bw ? src[x] : 255;
                    bool black;
                    if (diffuse) {
                        int v = grey + errThis[x + 1] / 16;
                        black = v < 128;
                        int e = v - (black ? 0 : 255);
                        errThis[x + 2] += e * 7;
                        errNext[x] += e * 3;
                        errNext[x + 1] += e * 5;
                        errNext[x + 2] += e;
                    } else if (ordered) {
                        black = grey < OrderedThreshold(x, yy);
                    } else {
                        black = grey < 128;
                    }
                    if (black) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
                if (diffuse) {
                    errThis.swap(errNext);
                    std::fill(errNext.begin(), errNext.end(), 0);
                }
            }
            if (writer.WriteRow(row.data()) != KIT_SUCCESS) return PDF_CONVERT_WRITE_FAILED;
        }
    }
    return writer.Commit() == KIT_SUCCESS ? PDF_CONVERT_OK : PDF_CONVERT_WRITE_FAILED;
}

int GetFilePageCount(const std::string& path) {
    std::string file = path;
    std::size_t suffix = file.find(";PG");
    if (suffix != std::string::npos) file.resize(suffix);
    CPdfToTiff converter;
    int count = converter.Open(file);
    converter.Close();
    return std::max(count, 0);
}

PdfPageResult ConvertPdfPageWithConverter(const PdfPageRequest& request) {
    PdfPageResult out;
    int mode = request.doDither < 0 || request.doDither > 3 ? 1 : request.doDither;
    CPdfToTiff converter;
    int count = converter.Open(request.pdfPath);
    out.pageCount = count;
    if (count < 1) {
        out.result = count;
        return out;
    }
    double wPts = 0, hPts = 0;
    converter.GetPageSize(request.pageNumber - 1, wPts, hPts);
    out.widthInches = wPts / 72.0;
    out.heightInches = hPts / 72.0;
    int dpi = request.resolution > 0                                   ? request.resolution
              : out.widthInches * out.heightInches > request.threshold ? request.highRes
                                                                       : request.lowRes;
    out.dpi = dpi;
    converter.SetResolution(dpi);
    if (mode == 2 && request.availableMemory > 0) {
        double estimate = static_cast<double>(dpi) * dpi * out.widthInches * out.heightInches * 3.0;
        if (2.0 * estimate > static_cast<double>(request.availableMemory)) mode = 1;
    }
    out.doDither = mode;
    converter.SetBitDepth(mode == 2 ? 24 : 1);
    converter.SetOutputKind(mode == 2 ? 4 : 3);
    if (mode == 1)
        converter.SetDither(true, PDF_DITHER_DIFFUSION);
    else if (mode == 3)
        converter.SetDither(true, PDF_DITHER_ORDERED);
    else
        converter.SetDither(false, PDF_DITHER_NONE);
    out.convertResult = converter.ConvertPage(request.pageNumber - 1, request.imagePath);
    converter.Close();
    if (out.convertResult == PDF_CONVERT_OK) {
        out.result = 1;
    } else {
        double d = dpi - 1.0;
        out.magic = d * d * out.widthInches * out.heightInches;
        out.result = -1;
    }
    return out;
}
