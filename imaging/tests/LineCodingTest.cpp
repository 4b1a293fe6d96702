#include "imaging/storage/LineCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ImagingTestSupport.h"
#include "bench/LineRows.h"
#include "imaging/storage/Feb.h"

using namespace zem::imaging_test;

namespace {

using Values = std::vector<uint16_t>;

std::vector<uint8_t> Encoded(const Values& v, bool vector) {
    std::vector<uint8_t> out(v.size() * LINE_CODE_MAX_BYTES + 1);
    out.resize(vector ? EncodeLine(v.data(), v.size(), out.data())
                      : EncodeLinePortable(v.data(), v.size(), out.data()));
    return out;
}

Values Decoded(const std::vector<uint8_t>& codes, bool vector) {
    Values out(codes.size() + 1);
    out.resize(vector ? DecodeLine(codes.data(), codes.size(), out.data())
                      : DecodeLinePortable(codes.data(), codes.size(), out.data()));
    return out;
}

// Lines that put every kind of step (short, two-byte, position, step back) at every place of a group of
// eight, besides the plain cases.
std::vector<Values> Lines() {
    std::vector<Values> lines = {
        {},
        {14400},
        {0, 14400},
        {0, 0, 0, 7},
        {191, 383, 575},                  // the longest one-byte steps
        {192, 16511, 16703},              // the shortest two-byte steps, the longest
        {16320, 32640, 65535},            // positions coded whole
        {100, 50, 60, 60, 10, 65535, 0},  // damaged lists keep their values
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
    };
    for (uint16_t step : {uint16_t(191), uint16_t(192), uint16_t(16319), uint16_t(16320), uint16_t(40000)})
        for (int at = 0; at < 17; ++at) {
            Values v;
            unsigned x = 0;
            for (int i = 0; i < 24; ++i) {
                x += i == at ? step : 3;
                v.push_back(uint16_t(x));
            }
            lines.push_back(v);
        }
    std::mt19937 random(5);
    for (int k = 0; k < 300; ++k) {
        Values v;
        unsigned x = 0;
        const int n = int(random() % (k % 10 == 0 ? 2000 : 200));
        const unsigned longEvery = 1 + random() % 40;
        for (int i = 0; i < n; ++i) {
            if (random() % 97 == 0)
                x = random() % 65536;  // a step anywhere, back or far
            else
                x = (x + (random() % longEvery == 0 ? random() % 20000 : random() % 30)) % 65536;
            v.push_back(uint16_t(x));
        }
        lines.push_back(v);
    }
    return lines;
}

TEST(LineCoding, EveryLineComesBackAndBothPathsCodeTheSameBytes) {
    for (const Values& v : Lines()) {
        SCOPED_TRACE(::testing::PrintToString(v));
        const std::vector<uint8_t> fast = Encoded(v, true), portable = Encoded(v, false);
        EXPECT_EQ(fast, portable);
        EXPECT_EQ(Decoded(portable, true), v);
        EXPECT_EQ(Decoded(portable, false), v);
    }
}

TEST(LineCoding, ShortRunsTakeOneByteAPosition) {
    Values v;
    for (int x = 0; x < 14000; x += 1 + x % 13) v.push_back(uint16_t(x));
    v.push_back(14400);  // the closing width, 400 on: one byte more
    EXPECT_EQ(Encoded(v, true).size(), v.size() + 1);
}

// Codes cut anywhere (as only a broken buffer would hold them) and bytes of any value decode alike on
// both paths: the positions of the whole codes, never more than the bytes.
TEST(LineCoding, CutAndArbitraryCodesDecodeAlikeOnBothPaths) {
    std::mt19937 random(9);
    std::vector<std::vector<uint8_t>> inputs;
    const std::vector<uint8_t> whole = Encoded(Lines()[7], true);
    for (size_t cut = 0; cut <= whole.size(); ++cut) inputs.emplace_back(whole.begin(), whole.begin() + cut);
    for (int k = 0; k < 200; ++k) {
        std::vector<uint8_t> bytes(random() % 64);
        for (uint8_t& b : bytes) b = uint8_t(random() % 3 == 0 ? 0xC0 + random() % 64 : random() % 256);
        inputs.push_back(bytes);
    }
    for (const auto& codes : inputs) {
        SCOPED_TRACE(::testing::PrintToString(codes));
        const Values fast = Decoded(codes, true);
        EXPECT_EQ(fast, Decoded(codes, false));
        EXPECT_LE(fast.size(), codes.size());
    }
}

// A span's part of a line is the slice of the whole line from the last position at or before its start
// to the first at or beyond its end, on both paths, for spans anywhere over lines of every kind of step.
TEST(LineCoding, SpansDecodeTheSliceOfTheWholeLine) {
    std::mt19937 random(13);
    for (Values v : Lines()) {
        std::sort(v.begin(), v.end());  // as the decoders store them
        const std::vector<uint8_t> codes = Encoded(v, true);
        std::vector<LINE_MARK> marks;
        MarkLine(codes.data(), codes.size(), marks);
        ASSERT_EQ(marks.size(), v.size() / LINE_MARK_EVERY);
        for (const LINE_MARK& m : marks) ASSERT_EQ(m.position, v[m.count - 1]);
        for (int k = 0; k < 40; ++k) {
            const unsigned from = k == 0 ? 0 : random() % 66000, to = k == 1 ? 65535 : from + random() % 5000;
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(v) << " span " << from << "-" << to);
            const size_t s = size_t(std::upper_bound(v.begin(), v.end(), from) - v.begin());
            const size_t begin = s ? s - 1 : 0;
            size_t end = size_t(std::lower_bound(v.begin() + long(s), v.end(), to) - v.begin());
            end = std::min(end + 1, v.size());
            const Values slice(v.begin() + long(begin), v.begin() + long(std::max(begin, end)));
            // From the line's start and from the last mark before the span, when there is one.
            const LINE_MARK* mark = MarkBefore(marks.data(), marks.data() + marks.size(), from);
            for (const LINE_MARK* start : {static_cast<const LINE_MARK*>(nullptr), mark})
                for (bool vector : {true, false}) {
                    Values out(codes.size() + 1);
                    size_t skipped = 99;
                    out.resize(vector ? DecodeLineSpan(codes.data(), codes.size(), from, to, out.data(),
                                                       &skipped, start)
                                      : DecodeLineSpanPortable(codes.data(), codes.size(), from, to,
                                                               out.data(), &skipped, start));
                    EXPECT_EQ(out, slice)
                        << (vector ? "vector" : "portable") << (start ? ", from a mark" : "");
                    EXPECT_EQ(skipped, begin);
                }
        }
    }
}

// Lines appended to an image's buffer past its chunks read back whole, as the readers see them.
TEST(LineCoding, AppendedLinesReadBackAcrossChunks) {
    RecordingHost host;
    CFeb feb(&host);
    LINE_IMAGE image{};
    image.lines = feb.create_FEB();
    image.line_count = 400;
    std::vector<int32_t> table(size_t(image.line_count) + 5);
    image.line_table = table.data();
    std::vector<Values> lines;
    std::mt19937 random(3);
    for (int y = 0; y < image.line_count; ++y) {
        Values v;
        for (unsigned x = random() % 5; x < 14400; x += 1 + random() % (y % 3 ? 9 : 700))
            v.push_back(uint16_t(x));
        v.push_back(14400);
        lines.push_back(v);
        ASSERT_TRUE(AppendLine(&feb, &image, y, v.data(), v.size()));
    }
    ASSERT_GT(image.lines->lastChunk, 2);
    for (int y = 0; y < image.line_count; ++y) EXPECT_EQ(ReadLine(&feb, &image, y), lines[size_t(y)]) << y;
    EXPECT_TRUE(ReadLine(&feb, &image, image.line_count).empty());
    feb.delete_FEB(image.lines);
}

// The benchmarks' rows filled from the line lists (whole words of flips and their running parity) are the
// pixels of the lines, for widths on either side of a byte and a word, lines split across chunks, and
// lines all white, all black, alternating, with runs across words or ending on the last pixel.
TEST(LineCoding, FilledRowsAreThePixelsOfTheLines) {
    for (int w : {1, 7, 8, 9, 63, 64, 65, 127, 1000, 1728}) {
        RecordingHost host;
        CFeb feb(&host);
        LINE_IMAGE image{};
        image.lines = feb.create_FEB();
        image.width = w;
        image.line_count = 300;
        std::vector<int32_t> table(size_t(image.line_count) + 5);
        image.line_table = table.data();
        std::mt19937 random{unsigned(w)};
        for (int y = 0; y < image.line_count; ++y) {
            Values v;
            switch (y % 6) {
                case 0:
                    break;  // white
                case 1:
                    v = {0};  // black
                    break;
                case 2:
                    for (int x = y % 2; x < w; ++x) v.push_back(uint16_t(x));  // alternating
                    break;
                case 3:
                    for (int x = 60 + y % 7; x < w; x += 64 + y % 5)
                        v.push_back(uint16_t(x));  // across words
                    break;
                case 4:
                    if (w > 1) v = {uint16_t(w - 1)};  // the last pixel black
                    break;
                default:
                    for (int x = int(random() % 3); x < w; x += 1 + int(random() % 12))
                        v.push_back(uint16_t(x));
                    break;
            }
            v.push_back(uint16_t(w));
            ASSERT_TRUE(AppendLine(&feb, &image, y, v.data(), v.size()));
        }
        image.lines_done = image.line_count;
        const size_t rowBytes = (size_t(w) + 7) / 8;
        std::vector<uint8_t> rows(rowBytes * size_t(image.line_count), 0x5A), work;
        zem::bench::FillRows(feb, &image, rows.data(), rowBytes, work);
        const Picture expected = RenderLines(feb, &image);
        for (int y = 0; y < image.line_count; ++y)
            for (int x = 0; x < int(rowBytes) * 8; ++x) {
                const int bit = rows[size_t(y) * rowBytes + size_t(x / 8)] >> (7 - x % 8) & 1;
                ASSERT_EQ(bit, x < w ? expected.At(x, y) : 0)
                    << "width " << w << ", line " << y << ", x " << x;
            }
        feb.delete_FEB(image.lines);
    }
}

}  // namespace
