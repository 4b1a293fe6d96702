// Crops of the benchmark's E-size pages (testdata/pages, see its README): the faster decoders, reductions
// and the worker pool must give exactly what libtiff and Leptonica give on them, and the same result on
// one thread as on the pool.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/render/Blocks.h"
#include "imaging/render/Decimation.h"
#include "imaging/storage/ImageStorage.h"
#include "platform/testing/TestEnvironment.h"

using namespace zem::imaging_test;

namespace {

std::string Crop(const std::string& name) {
    return std::string(ZEM_SOURCE_DIR) + "/testdata/pages/" + name;
}

struct Loaded {
    RecordingHost host;
    CFeb feb{&host};
    CImageStorage storage{&host, &feb};
    CTiff tiff{&host, &storage};
    CFax fax{&host, &storage};
    CCrunch crunch{&storage};
    IMAGE_POINTER* ip = nullptr;
    explicit Loaded(const std::string& path) {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        EXPECT_TRUE(storage.init_storage());
        ip = storage.GetImagePointer(path.c_str(), true);
        CImageSource source;
        EXPECT_TRUE(source.Open(path));
        EXPECT_EQ(LoadBilevelTiffPage(&source, 1, ip, &tiff, &fax), 0) << path;
    }
};

// Every line's change positions, to compare two line images exactly (not only their pixels).
std::vector<std::vector<uint16_t>> AllLines(CFeb& feb, const LINE_IMAGE* image) {
    std::vector<std::vector<uint16_t>> lines;
    for (int y = 0; y < image->line_count; ++y) lines.push_back(LineElements(feb, image, y));
    return lines;
}

}  // namespace

TEST(BenchPageCrops, EveryDecoderGivesLibtiffsPixels) {
    for (const char* kind : {"dense", "light"})
        for (const char* coding : {"g4", "mh", "packbits"}) {
            const std::string path = Crop(std::string(kind) + "-crop-" + coding + ".tif");
            Loaded page(path);
            ASSERT_EQ(page.ip->lines_done, 1700) << path;
            const Picture ours = RenderLines(page.feb, page.ip);
            const Picture oracle = ReadTiffWithLibtiff(path, 0);
            EXPECT_TRUE(ours == oracle) << path;
        }
}

// Black wins: Leptonica's rank-1 cascade is an OR over 4 x 4 blocks, as our 1/4 copy is.
TEST(BenchPageCrops, QuarterCopyIsLeptonicasOrReductionOnOneThreadAndOnThePool) {
    for (const char* kind : {"dense", "light"}) {
        const std::string path = Crop(std::string(kind) + "-crop-g4.tif");
        PIX* pix = pixRead(path.c_str());
        ASSERT_NE(pix, nullptr);
        PIX* quarter = pixReduceRankBinaryCascade(pix, 1, 1, 0, 0);
        ASSERT_NE(quarter, nullptr);
        Picture theirs{int(pixGetWidth(quarter)), int(pixGetHeight(quarter)), {}};
        theirs.px.assign(size_t(theirs.width) * size_t(theirs.height), 0);
        for (int y = 0; y < theirs.height; ++y)
            for (int x = 0; x < theirs.width; ++x) {
                l_uint32 v = 0;
                pixGetPixel(quarter, x, y, &v);
                theirs.At(x, y) = uint8_t(v);
            }
        pixDestroy(&quarter);
        pixDestroy(&pix);

        std::vector<std::vector<uint16_t>> pooled, single;
        for (int threads : {RENDER_THREADS, 1}) {
            SetRenderThreadLimit(threads);
            Loaded page(path);
            ASSERT_EQ(MakeReducedImage(&page.storage, &page.crunch, page.ip), 0);
            ASSERT_NE(page.ip->quarter, nullptr);
            EXPECT_TRUE(RenderLines(page.feb, page.ip->quarter) == theirs) << kind << ", threads " << threads;
            (threads == 1 ? single : pooled) = AllLines(page.feb, page.ip->quarter);
        }
        SetRenderThreadLimit(RENDER_THREADS);
        EXPECT_EQ(pooled, single) << kind;
    }
}

// PackBits strips are decoded in pieces on the pool and appended in order: the lines are the same, change
// for change, as on one thread, and libtiff's pixels. Small pages stay on one thread, so the crop is tiled
// into a page large enough to be shared among threads.
TEST(BenchPageCrops, PackBitsLinesAreTheSameOnOneThreadAndOnThePool) {
    for (const char* kind : {"dense", "light"}) {
        const Picture crop = ReadTiffWithLibtiff(Crop(std::string(kind) + "-crop-packbits.tif"), 0);
        Picture page{crop.width * 4, crop.height * 3, {}};
        page.px.resize(size_t(page.width) * size_t(page.height));
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) page.At(x, y) = crop.At(x % crop.width, y % crop.height);
        TiffOptions o;
        o.compression = 32773;
        o.rowsPerStrip = 64;
        const auto path = zem::testing::TestEnvironment::TempFolder() / (std::string(kind) + "-tiled.tif");
        WriteTiff(path, {page}, o);
        std::vector<std::vector<uint16_t>> pooled, single;
        for (int threads : {RENDER_THREADS, 1}) {
            SetRenderThreadLimit(threads);
            Loaded loaded(path.string());
            ASSERT_EQ(loaded.ip->lines_done, page.height) << kind;
            EXPECT_TRUE(RenderLines(loaded.feb, loaded.ip) == page) << kind << ", threads " << threads;
            (threads == 1 ? single : pooled) = AllLines(loaded.feb, loaded.ip);
        }
        SetRenderThreadLimit(RENDER_THREADS);
        EXPECT_EQ(pooled, single) << kind;
    }
}

// Every block runs exactly once, on the pool's threads as well as the caller's, and a loop started from
// inside a block (or from several threads at once) still finishes.
TEST(WorkerPool, BlocksRunOnceEachAndNestedLoopsFinish) {
    std::mutex m;
    std::set<std::thread::id> threadsSeen;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> runs(8);
        RunInBlocks(8, 8000, [&](int t, int64_t from, int64_t to) {
            EXPECT_EQ(from, t * 1000);
            EXPECT_EQ(to, (t + 1) * 1000);
            ++runs[size_t(t)];
            std::atomic<int> inner{0};
            RunInBlocks(4, 4, [&](int, int64_t, int64_t) { ++inner; });
            EXPECT_EQ(inner, 4);
            std::lock_guard<std::mutex> lock(m);
            threadsSeen.insert(std::this_thread::get_id());
        });
        for (auto& r : runs) ASSERT_EQ(r, 1) << "round " << round;
    }
    // However busy the machine, the pool's threads take part: a block that waits for the other one to
    // start can only finish early when another thread runs it.
    if (PoolHelperCount() > 0) {
        std::atomic<int> started{0};
        std::set<std::thread::id> ids;
        RunInBlocks(2, 2, [&](int, int64_t, int64_t) {
            {
                std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            }
            ++started;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (started < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        });
        EXPECT_EQ(ids.size(), 2u);
    }

    std::vector<std::thread> callers;
    std::atomic<int64_t> sum{0};
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                RunInChunks(8, 1000, 7, [&](int, int64_t from, int64_t to) { sum += to - from; });
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(sum, 4 * 50 * 1000);
}

// A block that throws (a failed allocation the block did not expect) ends the loop cleanly: the call
// returns only when no block runs any more, the exception reaches the caller, and the pool then serves the
// next loop as before.
TEST(WorkerPool, AThrowingBlockEndsTheLoopOnlyWhenNoBlockRuns) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> running{0};
        bool thrown = false;
        try {
            RunInBlocks(64, 64, [&](int t, int64_t, int64_t) {
                ++running;
                if (t == 3) {
                    --running;
                    throw std::runtime_error("block 3");
                }
                for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
                --running;
            });
        } catch (const std::runtime_error& e) {
            thrown = std::string(e.what()) == "block 3";
            EXPECT_EQ(running, 0) << "round " << round << ": a block still runs after the loop returned";
        }
        ASSERT_TRUE(thrown) << "round " << round;
        std::atomic<int> after{0};
        RunInBlocks(8, 8, [&](int, int64_t, int64_t) { ++after; });
        ASSERT_EQ(after, 8);
    }
}
