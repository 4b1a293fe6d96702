#include "platform/kits/PdfToTiff.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Cpus.h"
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

// A band is a sixteenth of the band size, so that its rows stay in the processor's caches while they are
// rendered and dithered, and sixteen may be rendered or wait at once: together they hold the pixels of the
// band size (poppler's own raster of the few being rendered is as large again), and rendering runs ahead
// of the dithering where the page is dense.
constexpr int kBandsPerBandSize = 16;
constexpr int kBandsInFlight = 16;
constexpr int kMaxRenderThreads = 4;

struct RenderSettings {
    int dpi = 200;
    int width = 0;
    int height = 0;
    int bandRows = 1;
    poppler::image::format_enum format = poppler::image::format_gray8;
    bool smooth = false;
};

// Renders the bands of one page, top to bottom, on worker threads. Each worker has a poppler document
// and page of its own (poppler's objects are not shared between threads; only its process-wide set-up
// is, and that is made when the first document is opened, before any worker starts). The bands come
// out in order; a worker renders ahead only while fewer than kBandsInFlight bands wait.
class CBandRenderer {
public:
    CBandRenderer(const std::string& path, int pageIndex, const RenderSettings& settings)
        : m_settings(settings), m_bands((settings.height + settings.bandRows - 1) / settings.bandRows) {
        const int workers = std::max(1, std::min({kMaxRenderThreads, UsableCpuCount(), m_bands}));
        for (int i = 0; i < workers; ++i) {
            auto worker = std::make_unique<Worker>();
            worker->doc.reset(poppler::document::load_from_file(path));
            if (worker->doc && !worker->doc->is_locked()) worker->page.reset(worker->doc->create_page(pageIndex));
            if (!worker->page) break;
            worker->renderer.set_paper_color(0xFFFFFFFF);
            worker->renderer.set_image_format(settings.format);
            worker->renderer.set_render_hint(poppler::page_renderer::antialiasing, settings.smooth);
            worker->renderer.set_render_hint(poppler::page_renderer::text_antialiasing, settings.smooth);
            m_workers.push_back(std::move(worker));
        }
        m_done.resize(static_cast<std::size_t>(m_bands));
        for (auto& worker : m_workers) worker->thread = std::thread([this, w = worker.get()] { Run(*w); });
    }
    ~CBandRenderer() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_window.notify_all();
        for (auto& worker : m_workers) worker->thread.join();
    }
    CBandRenderer(const CBandRenderer&) = delete;
    CBandRenderer& operator=(const CBandRenderer&) = delete;

    int Count() const { return m_bands; }
    // Band i (the next one not yet taken), or an invalid image when it could not be rendered.
    poppler::image Take(int i) {
        std::unique_lock<std::mutex> hold(m_mutex);
        if (m_workers.empty()) return {};
        m_ready.wait(hold, [&] { return m_done[i].ready; });
        poppler::image band = m_done[i].image;
        m_done[i].image = poppler::image();
        m_taken = i + 1;
        m_window.notify_one();
        return band;
    }

private:
    struct Worker {
        std::unique_ptr<poppler::document> doc;
        std::unique_ptr<poppler::page> page;
        poppler::page_renderer renderer;
        std::thread thread;
    };
    struct Done {
        bool ready = false;
        poppler::image image;
    };

    void Run(Worker& worker) {
        for (;;) {
            int i = 0;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                // The band being turned into rows (m_taken - 1) counts among those in flight.
                m_window.wait(hold, [&] {
                    return m_stop || m_next >= m_bands || m_next < m_taken - 1 + kBandsInFlight;
                });
                if (m_stop || m_next >= m_bands) return;
                i = m_next++;
            }
            const int top = i * m_settings.bandRows;
            const int rows = std::min(m_settings.bandRows, m_settings.height - top);
            poppler::image band = worker.renderer.render_page(worker.page.get(), m_settings.dpi, m_settings.dpi, 0,
                                                              top, m_settings.width, rows);
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_done[i].image = band;
                m_done[i].ready = true;
            }
            m_ready.notify_one();
        }
    }

    RenderSettings m_settings;
    int m_bands;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_window;  // a band rendered; room for one more
    std::vector<Done> m_done;
    int m_next = 0;
    int m_taken = 0;
    bool m_stop = false;
};

// Writes rows on a thread of its own, so that coding them overlaps the dithering of the next band. Rows
// come in blocks, in order; a failed write is kept and told at the end.
class CRowWriterThread {
public:
    explicit CRowWriterThread(CKitTiffWriter& writer) : m_writer(writer), m_thread([this] { Run(); }) {}
    ~CRowWriterThread() { Finish(); }
    CRowWriterThread(const CRowWriterThread&) = delete;
    CRowWriterThread& operator=(const CRowWriterThread&) = delete;

    void Add(std::vector<std::uint8_t> block, std::size_t stride) {
        std::unique_lock<std::mutex> hold(m_mutex);
        // A block or two may wait; more would only hold memory.
        m_changed.wait(hold, [&] { return m_blocks.size() < 2 || m_failed; });
        m_blocks.push_back({std::move(block), stride});
        m_changed.notify_all();
    }
    // Waits for every row to be written; false when one could not be.
    bool Finish() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return !m_failed;
    }

private:
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::size_t stride;
    };
    void Run() {
        for (;;) {
            Block block;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_changed.wait(hold, [&] { return !m_blocks.empty() || m_closing; });
                if (m_blocks.empty()) return;
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            m_changed.notify_all();
            bool ok = !m_failed;
            for (std::size_t at = 0; ok && at + block.stride <= block.bytes.size(); at += block.stride)
                ok = m_writer.WriteRow(block.bytes.data() + at) == KIT_SUCCESS;
            if (!ok) {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_failed = true;
                m_changed.notify_all();
            }
        }
    }

    CKitTiffWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_blocks;
    bool m_closing = false;
    bool m_failed = false;
    std::thread m_thread;
};

// Codes the bands of a one-bit page as Group 4 strips on threads of their own, and writes the strips into
// the file in order on the calling thread. Up to sixteen bands a coder may wait, so that the dithering
// seldom waits for a dense field's coding; their packed rows are an eighth of a grey band each.
class CStripCoder {
public:
    CStripCoder(CKitTiffFile& file, int width, int threads) : m_file(file), m_width(width) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
    }
    ~CStripCoder() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_closing = true;
        }
        m_jobs.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    CStripCoder(const CStripCoder&) = delete;
    CStripCoder& operator=(const CStripCoder&) = delete;

    // Band `index` (0, 1, 2 ... in turn) of `count` rows.
    void Add(int index, std::vector<std::uint8_t> rows, int count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_results.wait(hold, [&] { return m_waiting.size() < 16 * m_threads.size() || m_failed; });
        m_waiting.push_back({index, count, std::move(rows)});
        m_jobs.notify_one();
        WriteReady(hold);
    }
    // Waits for every strip and writes it; false when one could not be coded or written.
    bool Finish(int strips) {
        std::unique_lock<std::mutex> hold(m_mutex);
        while (!m_failed && m_written < strips) {
            m_results.wait(hold, [&] { return m_failed || m_coded.count(m_written) != 0; });
            WriteReady(hold);
        }
        return !m_failed;
    }

private:
    struct Job {
        int index;
        int count;
        std::vector<std::uint8_t> rows;
    };
    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_jobs.wait(hold, [&] { return !m_waiting.empty() || m_closing; });
                if (m_waiting.empty()) return;
                job = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            m_results.notify_one();
            std::vector<std::uint8_t> strip;
            const bool ok = KitCodeGroup4Strip(job.rows.data(), (static_cast<std::size_t>(m_width) + 7) / 8,
                                               m_width, job.count, strip);
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                if (ok)
                    m_coded[job.index] = std::move(strip);
                else
                    m_failed = true;
            }
            m_results.notify_one();
        }
    }
    // The strips that are next in order go into the file, written with the lock let go (only this thread
    // writes, so the order holds).
    void WriteReady(std::unique_lock<std::mutex>& hold) {
        std::vector<std::vector<std::uint8_t>> ready;
        const int first = m_written;
        for (auto it = m_coded.find(m_written); it != m_coded.end(); it = m_coded.find(m_written)) {
            ready.push_back(std::move(it->second));
            m_coded.erase(it);
            ++m_written;
        }
        if (ready.empty() || m_failed) return;
        hold.unlock();
        bool ok = true;
        for (std::size_t k = 0; k < ready.size() && ok; ++k)
            ok = m_file.WriteRawStrip(first + static_cast<int>(k), ready[k]);
        hold.lock();
        if (!ok) m_failed = true;
    }

    CKitTiffFile& m_file;
    int m_width;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_jobs, m_results;  // a band to code; a strip coded or room to wait
    std::deque<Job> m_waiting;
    std::map<int, std::vector<std::uint8_t>> m_coded;
    int m_written = 0;
    bool m_closing = false;
    bool m_failed = false;
};

// Grey rows into one-bit rows (1 = black): a threshold at mid-grey, an 8 x 8 Bayer pattern, or
// Floyd-Steinberg error diffusion whose error is carried from row to row through the whole page. Pure
// white and pure black leave no error, so eight such pixels in a row where no error is carried become one
// byte at once; everything else goes pixel by pixel.
class CBilevelDither {
public:
    enum Mode { Threshold, Ordered, Diffusion };
    CBilevelDither(Mode mode, int width)
        : m_mode(mode), m_width(width), m_this(static_cast<std::size_t>(width) + 2, 0),
          m_next(static_cast<std::size_t>(width) + 2, 0) {}

    void Row(const std::uint8_t* grey, int y, std::uint8_t* out) {
        // Entries of m_this outside [m_lo, m_hi] are 0 (pixel x reads entry x + 1).
        int nextLo = INT32_MAX, nextHi = -1;
        int spill = -2;  // the pixel to which the last error went in this row
        for (int x = 0; x < m_width;) {
            if ((x & 7) == 0 && x + 8 <= m_width && spill < x && (x + 8 < m_lo || x + 1 > m_hi)) {
                std::uint64_t eight;
                std::memcpy(&eight, grey + x, 8);
                if (eight == ~0ull) {
                    x += 8;
                    continue;
                }
                if (eight == 0) {
                    out[x >> 3] = 0xFF;
                    x += 8;
                    continue;
                }
            }
            const int g = grey[x];
            bool black;
            if (m_mode == Diffusion) {
                const int v = g + m_this[x + 1] / 16;
                black = v < 128;
                const int e = v - (black ? 0 : 255);
                if (e != 0) {
                    m_this[x + 2] += e * 7;
                    m_next[x] += e * 3;
                    m_next[x + 1] += e * 5;
                    m_next[x + 2] += e;
                    spill = x + 1;
                    m_lo = std::min(m_lo, x + 2);
                    m_hi = std::max(m_hi, x + 2);
                    nextLo = std::min(nextLo, x);
                    nextHi = x + 2;
                }
            } else if (m_mode == Ordered) {
                black = g < OrderedThreshold(x, y);
            } else {
                black = g < 128;
            }
            if (black) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            ++x;
        }
        if (m_mode != Diffusion) return;
        // This row's error is spent: clear what it touched and take the next row's.
        if (m_hi >= 0) std::fill(m_this.begin() + std::max(m_lo, 0), m_this.begin() + m_hi + 1, 0);
        m_this.swap(m_next);
        m_lo = nextLo;
        m_hi = nextHi;
    }

private:
    Mode m_mode;
    int m_width;
    std::vector<int> m_this, m_next;
    int m_lo = INT32_MAX, m_hi = -1;
};

}  // namespace

struct CPdfToTiff::Impl {
    std::unique_ptr<poppler::document> doc;
    std::string path;
};

CPdfToTiff::CPdfToTiff() : m_impl(std::make_unique<Impl>()) {}
CPdfToTiff::~CPdfToTiff() = default;

int CPdfToTiff::Open(const std::string& pdfPath) {
    QuietPoppler();
    m_impl->doc.reset(poppler::document::load_from_file(pdfPath));
    m_impl->path = pdfPath;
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

    const bool colour = m_bits == 24 || m_kind == 4;
    const bool diffuse = !colour && m_dither && m_ditherMethod != PDF_DITHER_ORDERED;
    const bool ordered = !colour && m_dither && m_ditherMethod == PDF_DITHER_ORDERED;

    RenderSettings settings;
    settings.dpi = m_dpi;
    settings.width = width;
    settings.height = height;
    settings.format = colour ? poppler::image::format_rgb24 : poppler::image::format_gray8;
    // One-bit pages stay crisp without smoothing (a smoothed line edge would only dither into specks, and
    // smoothing is most of the rendering time); grey fills and pictures still dither. Colour wants it.
    settings.smooth = colour;
    // The band size bounds the pixels of all the bands rendered at once.
    settings.bandRows =
        static_cast<int>(std::clamp<std::int64_t>(m_bandPixels / kBandsPerBandSize / width, 1, height));
    CBandRenderer bands(m_impl->path, pageIndex, settings);

    // Colour rows go to libtiff row by row on a thread of their own; one-bit bands are coded as strips of
    // their own on other threads, the page's file taking them in order.
    CKitTiffWriter writer;
    CKitTiffFile bilevel;
    if (colour) {
        if (writer.Open(tiffPath, CKitTiffWriter::Rgb, width, height, m_dpi, m_dpi) != KIT_SUCCESS)
            return PDF_CONVERT_WRITE_FAILED;
    } else {
        if (width > 0xFFFFFF || height > 0xFFFFFF || bilevel.Open(tiffPath) != KIT_SUCCESS)
            return PDF_CONVERT_WRITE_FAILED;
        bilevel.SetBilevelFields(width, height);
        TIFFSetField(bilevel.Tiff(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(settings.bandRows));
        bilevel.SetResolution(m_dpi, m_dpi);
    }
    std::unique_ptr<CRowWriterThread> rows = colour ? std::make_unique<CRowWriterThread>(writer) : nullptr;
    // Coding a dithered grey field costs more than rendering it: as many coders as renderers.
    const int coders = std::clamp(UsableCpuCount(), 1, kMaxRenderThreads);
    std::unique_ptr<CStripCoder> strips =
        colour ? nullptr : std::make_unique<CStripCoder>(bilevel, width, coders);

    const std::size_t outStride =
        colour ? static_cast<std::size_t>(width) * 3 : (static_cast<std::size_t>(width) + 7) / 8;
    CBilevelDither dither(diffuse ? CBilevelDither::Diffusion : ordered ? CBilevelDither::Ordered
                                                                        : CBilevelDither::Threshold,
                          width);
    for (int i = 0; i < bands.Count(); ++i) {
        const int top = i * settings.bandRows;
        const int count = std::min(settings.bandRows, height - top);
        poppler::image band = bands.Take(i);
        if (!band.is_valid()) return PDF_CONVERT_RENDER_FAILED;
        const int bw = std::min(band.width(), width), bh = std::min(band.height(), count);
        const int bpr = band.bytes_per_row();
        const char* data = band.const_data();
        std::vector<std::uint8_t> block(outStride * static_cast<std::size_t>(count), colour ? 0xFF : 0);
        std::vector<std::uint8_t> white(colour || bw == width ? 0 : static_cast<std::size_t>(width), 0xFF);
        for (int y = 0; y < count; ++y) {
            const auto* src = y < bh ? reinterpret_cast<const std::uint8_t*>(data + static_cast<std::size_t>(bpr) * y)
                                     : nullptr;
            std::uint8_t* row = block.data() + outStride * static_cast<std::size_t>(y);
            if (colour) {
                if (src) std::memcpy(row, src, static_cast<std::size_t>(bw) * 3);
                continue;
            }
            if (!white.empty() || !src) {
                // A band narrower or shorter than asked: the rest of the page is white.
                white.assign(static_cast<std::size_t>(width), 0xFF);
                if (src) std::memcpy(white.data(), src, static_cast<std::size_t>(bw));
                src = white.data();
            }
            dither.Row(src, top + y, row);
        }
        band = poppler::image();
        if (colour)
            rows->Add(std::move(block), outStride);
        else
            strips->Add(i, std::move(block), count);
    }
    if (colour) {
        if (!rows->Finish()) return PDF_CONVERT_WRITE_FAILED;
        return writer.Commit() == KIT_SUCCESS ? PDF_CONVERT_OK : PDF_CONVERT_WRITE_FAILED;
    }
    const bool coded = strips->Finish(bands.Count());
    strips.reset();
    return bilevel.Commit(coded) == KIT_SUCCESS ? PDF_CONVERT_OK : PDF_CONVERT_WRITE_FAILED;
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
