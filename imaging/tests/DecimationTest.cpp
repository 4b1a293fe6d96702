#include "imaging/render/Decimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/render/Blocks.h"
#include "imaging/storage/DisplayHost.h"
#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"

namespace {

class QuietHost : public IDisplayHost {
public:
    void ShowStatusMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

using Bitmap = std::vector<std::vector<bool>>;  // [y][x], true = black

struct Engine {
    QuietHost host;
    CFeb feb{&host};
    CImageStorage storage{&host, &feb};
    CCrunch crunch{&storage};
    Engine() {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        EXPECT_TRUE(storage.init_storage());
    }
};

std::vector<uint16_t> RunsOf(const std::vector<bool>& row) {
    std::vector<uint16_t> out;
    bool black = false;
    for (size_t x = 0; x < row.size(); ++x)
        if (row[x] != black) {
            out.push_back(static_cast<uint16_t>(x));
            black = row[x];
        }
    out.push_back(static_cast<uint16_t>(row.size()));
    return out;
}

// Fills an image record's lines from a bitmap, as the decoders store them.
void Store(Engine& e, LINE_IMAGE* image, const std::vector<std::vector<uint16_t>>& lines, int width) {
    image->width = width;
    image->line_count = static_cast<int32_t>(lines.size());
    if (!image->lines) image->lines = e.feb.create_FEB();
    image->line_table = e.storage.AllocateLineTable(image);
    ASSERT_NE(image->line_table, nullptr);
    image->line_table[0] = 0;
    for (size_t y = 0; y < lines.size(); ++y)
        ASSERT_TRUE(AppendLine(&e.feb, image, int(y), lines[y].data(), lines[y].size()));
    image->lines_done = image->line_count;
    image->bits_per_pixel = 1;
}

void StoreBitmap(Engine& e, LINE_IMAGE* image, const Bitmap& bitmap) {
    std::vector<std::vector<uint16_t>> lines;
    for (const auto& row : bitmap) lines.push_back(RunsOf(row));
    Store(e, image, lines, static_cast<int>(bitmap[0].size()));
}

Bitmap Expand(Engine& e, LINE_IMAGE* image) {
    Bitmap out(image->line_count, std::vector<bool>(image->width, false));
    for (int y = 0; y < image->line_count; ++y) {
        const std::vector<uint16_t> v = ReadLine(&e.feb, image, y);
        EXPECT_FALSE(v.empty());
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            for (int x = v[i]; x < v[i + 1] && x < image->width; ++x) out[y][x] = true;
    }
    return out;
}

// The reference: a reduced pixel is black when any pixel of its 4 x 4 block is.
Bitmap OrReduce(const Bitmap& in) {
    int h = static_cast<int>(in.size()), w = static_cast<int>(in[0].size());
    Bitmap out((h + 3) / 4, std::vector<bool>((w + 3) / 4, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (in[y][x]) out[y / 4][x / 4] = true;
    return out;
}

// "" when equal, else where they first differ (gtest would print both whole bitmaps).
std::string FirstDifference(const Bitmap& got, const Bitmap& want) {
    if (got.size() != want.size())
        return "line counts " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t y = 0; y < got.size(); ++y) {
        if (got[y].size() != want[y].size()) return "widths differ";
        for (size_t x = 0; x < got[y].size(); ++x)
            if (got[y][x] != want[y][x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) +
                       (want[y][x] ? " should be black" : " should be white");
    }
    return "";
}

IMAGE_POINTER* NewRecord(Engine& e) {
    IMAGE_POINTER* ip = e.storage.make_ip();
    EXPECT_NE(ip, nullptr);
    return ip;
}

std::vector<uint16_t> Values(const uint16_t* p, int n) {
    return std::vector<uint16_t>(p, p + n);
}

}  // namespace

TEST(DecimationMerge, UnionOfBlackRuns) {
    struct Case {
        std::vector<uint16_t> a, b, want;
        int limit;
    } cases[] = {
        {{10, 20, 100}, {15, 30, 100}, {10, 30, 100}, 100},
        {{10, 20, 100}, {20, 30, 100}, {10, 30, 100}, 100},  // touching runs join
        {{0, 5, 100}, {50, 60, 100}, {0, 5, 50, 60, 100}, 100},
        {{90, 150}, {100}, {90, 100}, 100},  // a run past the limit ends there
        {{100}, {100}, {100}, 100},
        {{10, 20, 30, 40, 100}, {15, 35, 100}, {10, 40, 100}, 100},
    };
    for (const Case& c : cases) {
        uint16_t out[16];
        int n = CCrunch::MergeRuns(c.limit, c.a.data(), c.b.data(), out);
        EXPECT_EQ(Values(out, n), c.want);
    }
}

TEST(DecimationMerge, NeverWritesPastAWorkBuffer) {
    // Two lines 65535 wide whose one-pixel runs interleave: their union has more runs than a buffer holds.
    std::vector<uint16_t> a, b;
    for (int x = 0; x + 1 < 65535; x += 4) {
        a.push_back(uint16_t(x));
        a.push_back(uint16_t(x + 1));
        b.push_back(uint16_t(x + 2));
        b.push_back(uint16_t(x + 3));
    }
    a.push_back(65535);
    b.push_back(65535);
    std::vector<uint16_t> c(CRUNCH_MAX_VALUES);
    int n = CCrunch::MergeRuns(65535, a.data(), b.data(), c.data());
    ASSERT_LE(n, CRUNCH_MAX_VALUES);
    EXPECT_EQ(c[n - 1], 65535);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[3], 3);
}

TEST(DecimationLineRuns, SpansStartInsideRunsWithZero) {
    Engine e;
    LINE_IMAGE image{};
    Store(e, &image, {{0, 8, 30, 40, 100}, {100}}, 100);
    uint16_t out[64];
    int n = e.crunch.GetLineRuns(&image, 0, out, 0, 100);
    EXPECT_EQ(Values(out, n), (std::vector<uint16_t>{0, 8, 30, 40, 100}));
    n = e.crunch.GetLineRuns(&image, 0, out, 35, 60);  // x0 inside the run 30-40
    EXPECT_EQ(Values(out, n), (std::vector<uint16_t>{0, 40, 100}));
    n = e.crunch.GetLineRuns(&image, 0, out, 10, 35);
    EXPECT_EQ(Values(out, n), (std::vector<uint16_t>{30, 40}));
    EXPECT_EQ(e.crunch.GetLineRuns(&image, 2, out, 0, 100), 0);
    EXPECT_EQ(e.crunch.GetLineRuns(&image, -1, out, 0, 100), 0);
    e.feb.delete_FEB(image.lines);
    std::free(image.line_table);
}

TEST(DecimationCrunch, BlackRunsNeverVanish) {
    Engine e;
    LINE_IMAGE image{};
    Store(e, &image, {{9, 10, 400}, {8, 11, 12, 20, 400}, {0, 3, 400}, {10, 20, 400}, {15, 30, 400}}, 400);
    struct Case {
        int line, count;
        std::vector<uint16_t> want;
    } cases[] = {
        {0, 1, {2, 3, 100}},  // 9-10 divided by 4 keeps one display pixel
        {1, 1, {2, 5, 100}},  // 2-2 and 3-5 join into 2-5
        {2, 1, {0, 1, 100}},  // black from the left edge keeps its leading 0
        {3, 2, {2, 8, 100}},  // 10-20 and 15-30 merge into 10-30: display pixels 2 to 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CRUNCHREQ req{c.line, 0, 400, 0, 100, 1, 2, 0};
        uint16_t out[64];
        int n = e.crunch.CrunchLines(&req, &image, c.count, out);
        EXPECT_EQ(Values(out, n), c.want);
        EXPECT_EQ(req.line, c.line + c.count);
    }
    // 1:1 copies the span, a leading 0 becoming dx0.
    CRUNCHREQ one{2, 2, 400, 2, 400, 1, 0, 0};
    uint16_t out[64];
    int n = e.crunch.CrunchLines(&one, &image, 1, out);
    EXPECT_EQ(Values(out, n), (std::vector<uint16_t>{2, 3, 400}));
    CRUNCHREQ outside{5, 0, 400, 0, 100, 1, 2, 0};
    EXPECT_EQ(e.crunch.CrunchLines(&outside, &image, 1, out), 0);
    e.feb.delete_FEB(image.lines);
    std::free(image.line_table);
}

TEST(DecimationReduced, QuarterAndSixteenthMatchAnOrOverBlocks) {
    Engine e;
    // 1001 x 803: neither side divides by 4. Random specks, a one-pixel frame and a black bottom row, so
    // dropped edges or shifted row groups show.
    std::mt19937 random(7);
    Bitmap page(803, std::vector<bool>(1001, false));
    for (int y = 0; y < 803; ++y)
        for (int x = 0; x < 1001; ++x) page[y][x] = random() % 97 == 0;
    for (int x = 0; x < 1001; ++x) page[802][x] = page[0][x] = true;
    for (int y = 0; y < 803; ++y) page[y][1000] = page[y][0] = true;
    page[5][500] = true;  // alone in its row group: source rows 4 to 7 make reduced row 1

    IMAGE_POINTER* ip = NewRecord(e);
    StoreBitmap(e, ip, page);
    ASSERT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), 0);
    ASSERT_NE(ip->quarter, nullptr);
    EXPECT_EQ(ip->sixteenth, nullptr);
    EXPECT_EQ(ip->quarter->width, 251);
    EXPECT_EQ(ip->quarter->line_count, 201);
    Bitmap quarter = OrReduce(page);
    EXPECT_EQ(FirstDifference(Expand(e, ip->quarter), quarter), "");

    ASSERT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), 0);
    ASSERT_NE(ip->sixteenth, nullptr);
    EXPECT_EQ(ip->sixteenth->width, 63);
    EXPECT_EQ(ip->sixteenth->line_count, 51);
    EXPECT_EQ(FirstDifference(Expand(e, ip->sixteenth), OrReduce(quarter)), "");

    EXPECT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), -1);  // both copies are there
    EXPECT_EQ(MakeReducedImage(&e.storage, &e.crunch, nullptr), -1);
    e.storage.delete_ip(ip);
}

TEST(DecimationReduced, WhiteRightEdgeStaysWhiteForEveryWidth) {
    // Lines that end white on widths with and without a remainder over 4, down to the 1/16 copy.
    for (int width : {1001, 1002, 1003, 1004, 1005}) {
        SCOPED_TRACE(width);
        Engine e;
        Bitmap page(40, std::vector<bool>(size_t(width), false));
        for (int y = 0; y < 40; y += 3) page[size_t(y)][size_t(y * 7)] = true;
        page[9][size_t(width - 1)] = true;  // one line black up to the edge
        IMAGE_POINTER* ip = NewRecord(e);
        StoreBitmap(e, ip, page);
        ASSERT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), 0);
        const Bitmap quarter = OrReduce(page);
        EXPECT_EQ(FirstDifference(Expand(e, ip->quarter), quarter), "");
        ASSERT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), 0);
        EXPECT_EQ(FirstDifference(Expand(e, ip->sixteenth), OrReduce(quarter)), "");
        e.storage.delete_ip(ip);
    }
}

TEST(DecimationReduced, FailedLineDropsTheCopy) {
    Engine e;
    IMAGE_POINTER* ip = NewRecord(e);
    StoreBitmap(e, ip, Bitmap(12, std::vector<bool>(16, true)));
    ip->line_table[9] = ip->line_table[8];  // line 8 holds no value
    EXPECT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), -1);
    EXPECT_EQ(ip->quarter, nullptr);
    e.storage.delete_ip(ip);
}

// A page tall enough for several rounds of reduced lines: the copy made on the pool's threads is the one
// made on one thread, and both are the OR over blocks.
TEST(DecimationReduced, PooledAndOneThreadCopiesAreEqualAcrossRounds) {
    std::mt19937 random(11);
    // More than two rounds of 8192 reduced lines.
    Bitmap page(65535, std::vector<bool>(131, false));
    for (int y = 0; y < 65535; ++y)
        for (int x = 0; x < 131; ++x) page[y][x] = random() % 13 == 0 || (y / 7 + x) % 50 == 0;
    std::vector<std::vector<std::vector<bool>>> copies;
    for (int threads : {RENDER_THREADS, 1}) {
        SetRenderThreadLimit(threads);
        Engine e;
        IMAGE_POINTER* ip = NewRecord(e);
        StoreBitmap(e, ip, page);
        ASSERT_EQ(MakeReducedImage(&e.storage, &e.crunch, ip), 0) << threads;
        ASSERT_NE(ip->quarter, nullptr);
        ASSERT_EQ(ip->quarter->line_count, 16384);
        copies.push_back(Expand(e, ip->quarter));
        e.storage.delete_ip(ip);
    }
    SetRenderThreadLimit(RENDER_THREADS);
    EXPECT_EQ(FirstDifference(copies[0], OrReduce(page)), "");
    EXPECT_EQ(FirstDifference(copies[1], copies[0]), "");
}

// The 1/4 copy is made from rows of bits; merging the runs of the four lines gives the same values, line
// for line, with the portable steps and with the processor's bit instructions, whatever the lines hold:
// specks and long runs across 64-pixel words, lines that start black, all black or all white lines,
// alternating pixels, and lines whose coding ends beyond the width (as a decoder may store them).
TEST(DecimationReduced, BitRowsGiveTheValuesOfMergedRuns) {
    std::vector<bool> gathers{false};
    if (QuarterLineGathers()) gathers.push_back(true);
    for (int width : {1, 5, 63, 64, 65, 129, 250, 256, 257, 1000}) {
        SCOPED_TRACE(width);
        std::mt19937 random{unsigned(width)};
        std::vector<std::vector<uint16_t>> lines;
        for (int y = 0; y < 61; ++y) {
            std::vector<bool> row(size_t(width), false);
            const int kind = y % 6;
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = kind == 0   ? random() % 7 == 0
                                 : kind == 1 ? (x / (1 + y % 70)) % 2 == 1
                                 : kind == 2 ? x < (y * 37) % (width + 1)
                                 : kind == 3 ? y % 2 == 0
                                 : kind == 4 ? random() % 3 == 0
                                             : (x + y / 6) % 2 == 0;
            std::vector<uint16_t> runs = RunsOf(row);
            if (y % 9 == 4) runs.back() = uint16_t(width + 1 + y);  // coding ends beyond the width
            lines.push_back(runs);
        }
        Engine e;
        IMAGE_POINTER* ip = NewRecord(e);
        Store(e, ip, lines, width);
        const CLineReader reader(ip);
        CRUNCH_BUFFERS merged, bits;
        std::vector<uint64_t> row;
        std::vector<uint16_t> byMerging, byBits;
        for (int j = 0; j < (ip->line_count + 3) / 4; ++j) {
            CRUNCHREQ req{4 * j, 0, width, 0, (width + 3) / 4, 1, 2, 0};
            const int n =
                CrunchLinesWith(reader, &req, ip, std::min(4, ip->line_count - 4 * j), merged, byMerging);
            ASSERT_GT(n, 0) << "line " << j;
            for (bool gather : gathers) {
                const int m = ReduceQuarterLine(reader, ip, j, bits, row, byBits, gather);
                ASSERT_EQ(Values(byBits.data(), m), Values(byMerging.data(), n))
                    << "line " << j << (gather ? " gathered" : " portable");
            }
        }
        e.storage.delete_ip(ip);
    }
}

namespace {

// A span read from the mark before it gives the list a read from the line's start gives, and the list
// CCrunch::GetLineRuns gives, for spans anywhere over lines of many runs (and lines of few).
TEST(DecimationLineReader, SpansFromMarksEqualSpansFromTheLineStart) {
    constexpr int width = 9000;
    std::mt19937 random(21);
    std::vector<std::vector<uint16_t>> lines;
    for (int y = 0; y < 40; ++y) {
        std::vector<bool> row(size_t(width), false);
        for (int x = 0; x < width; ++x) row[size_t(x)] = y % 4 == 3 ? x > 8000 : random() % (2 + y % 9) == 0;
        lines.push_back(RunsOf(row));
    }
    Engine e;
    IMAGE_POINTER* ip = NewRecord(e);
    Store(e, ip, lines, width);
    struct Span {
        int line, x0, x1;
    };
    std::vector<Span> spans;
    for (int k = 0; k < 600; ++k) {
        const int x0 = int(random() % width);
        spans.push_back({int(random() % 40), x0, std::min(width, x0 + 1 + int(random() % 3000))});
    }
    auto read = [&](const CLineReader& reader) {
        std::vector<std::vector<uint16_t>> out;
        std::vector<uint16_t> bytes, list;
        for (const Span& s : spans) {
            const uint16_t* v = nullptr;
            const int n = reader.Runs(s.line, s.x0, s.x1, bytes, list, &v);
            out.push_back(Values(v, n));
        }
        return out;
    };
    const std::vector<std::vector<uint16_t>> fromStart = read(CLineReader(ip, false));
    ASSERT_EQ(ip->marks, nullptr);
    const std::vector<std::vector<uint16_t>> fromMarks = read(CLineReader(ip));
    ASSERT_NE(ip->marks, nullptr);
    ASSERT_GT(ip->marks->marks.size(), 100u);
    uint16_t out[CRUNCH_MAX_VALUES];
    for (size_t k = 0; k < spans.size(); ++k) {
        SCOPED_TRACE(::testing::Message()
                     << "line " << spans[k].line << " span " << spans[k].x0 << "-" << spans[k].x1);
        EXPECT_EQ(fromMarks[k], fromStart[k]);
        // In place the list may begin with the stored value before x0 where GetLineRuns gives 0.
        std::vector<uint16_t> expected = fromStart[k];
        if (!expected.empty() && expected[0] <= spans[k].x0) expected[0] = 0;
        const int n = e.crunch.GetLineRuns(ip, spans[k].line, out, spans[k].x0, spans[k].x1);
        EXPECT_EQ(Values(out, n), expected);
    }
    e.storage.delete_ip(ip);
}

}  // namespace
