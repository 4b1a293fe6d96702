#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "ImagingTestSupport.h"
#include "imaging/decoders/Fax.h"
#include "imaging/decoders/ImageSource.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/decoders/TiffPageLoader.h"
#include "imaging/storage/ImageStorage.h"
#include "imaging/storage/LineCoding.h"
#include "platform/testing/TestEnvironment.h"

using namespace zem::imaging_test;

namespace {

class TiffFixture : public ::testing::Test {
protected:
    TiffFixture() : feb(&host), storage(&host, &feb), tiff(&host, &storage), fax(&host, &storage) {
        storage.SetMemoryProbe([] { return int64_t(1) << 40; });
        EXPECT_TRUE(storage.init_storage());
    }

    // Loads a page into a fresh record; the record stays in the table.
    IMAGE_POINTER* Load(const std::filesystem::path& path, int page, int* rc) {
        IMAGE_POINTER* ip =
            storage.GetImagePointer((path.string() + ";PG" + std::to_string(page)).c_str(), true);
        EXPECT_NE(ip, nullptr);
        CImageSource source;
        EXPECT_TRUE(source.Open(path.string()));
        *rc = LoadBilevelTiffPage(&source, page, ip, &tiff, &fax);
        return ip;
    }

    std::filesystem::path Temp(const std::string& name) {
        return zem::testing::TestEnvironment::TempFolder() / name;
    }

    RecordingHost host;
    CFeb feb;
    CImageStorage storage;
    CTiff tiff;
    CFax fax;
};

struct TiffCase {
    const char* name;
    int compression;
    int rowsPerStrip;
    bool bigEndian;
    int fillOrder;
    int photometric;
    int width;
    int height;
    int pages;
};

class TiffOracle : public TiffFixture, public ::testing::WithParamInterface<TiffCase> {};

TEST_P(TiffOracle, EveryPixelMatchesLibtiff) {
    const TiffCase& c = GetParam();
    std::vector<Picture> pages;
    for (int i = 0; i < c.pages; ++i) pages.push_back(MakeDrawing(c.width, c.height, 17u + unsigned(i), 60));
    TiffOptions o;
    o.compression = c.compression;
    o.rowsPerStrip = c.rowsPerStrip;
    o.bigEndian = c.bigEndian;
    o.fillOrder = c.fillOrder;
    o.photometric = c.photometric;
    auto path = Temp(std::string(c.name) + ".tif");
    WriteTiff(path, pages, o);
    for (int page = 1; page <= c.pages; ++page) {
        int rc = -99;
        IMAGE_POINTER* ip = Load(path, page, &rc);
        ASSERT_EQ(rc, 0) << "page " << page;
        EXPECT_EQ(ip->loaded, 1);
        EXPECT_EQ(ip->lines_done, c.height);
        EXPECT_EQ(ip->line_count, c.height);
        Picture oracle = ReadTiffWithLibtiff(path, page - 1);
        ASSERT_EQ(oracle, pages[size_t(page - 1)]);
        // Black coded as zero (PhotometricInterpretation 1) shows black on white, whatever the coding.
        Picture ours = RenderLines(feb, ip);
        ASSERT_EQ(ours, oracle) << "page " << page;
        // Every line ends with the width, ascending.
        for (int y = 0; y < c.height; ++y) {
            auto e = LineElements(feb, ip, y);
            ASSERT_FALSE(e.empty());
            ASSERT_EQ(e.back(), c.width) << "line " << y;
            ASSERT_TRUE(std::is_sorted(e.begin(), e.end())) << "line " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bilevel, TiffOracle,
    ::testing::Values(TiffCase{"g4_ii_one", 4, 0, false, 1, 0, 1000, 300, 1},
                      TiffCase{"g4_mm_strips", 4, 37, true, 1, 0, 777, 260, 1},
                      TiffCase{"g4_fill2", 4, 64, false, 2, 0, 513, 200, 1},
                      TiffCase{"g4_pages", 4, 50, true, 1, 0, 640, 120, 3},
                      TiffCase{"g4_miniblack", 4, 0, false, 1, 1, 301, 90, 1},
                      TiffCase{"g4_miniblack_strips", 4, 16, true, 2, 1, 640, 100, 2},
                      TiffCase{"mh_ii", 2, 0, false, 1, 0, 1000, 300, 1},
                      TiffCase{"mh_mm_strips", 2, 23, true, 1, 0, 777, 200, 2},
                      TiffCase{"mh_fill2", 2, 40, false, 2, 0, 333, 100, 1},
                      TiffCase{"mh_wide", 2, 4, false, 1, 0, 6000, 30, 1},
                      TiffCase{"mh_miniblack", 2, 25, false, 1, 1, 777, 90, 1},
                      // More than 65535 bytes of rows in a strip: read in pieces of 2048 bytes.
                      TiffCase{"mh_pieces", 2, 0, true, 1, 0, 2000, 300, 1},
                      TiffCase{"pb_ii", 32773, 0, false, 1, 0, 1000, 300, 1},
                      TiffCase{"pb_mm_strips", 32773, 17, true, 1, 0, 777, 200, 2},
                      TiffCase{"pb_miniblack", 32773, 30, false, 1, 1, 99, 60, 1},
                      TiffCase{"tiny", 32773, 0, false, 1, 0, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A fax page of the kind libtiff's own test image "testfax4.tiff" is: many lines start black, so their
// first (white) run is empty, under reference lines that start white, black, or black at another place.
Picture LinesStartingBlack(int width, int height, unsigned seed) {
    Picture p = MakeDrawing(width, height, seed, 40);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        int margin = 0;
        switch (y % 9) {
            case 0:
            case 1:
                margin = 1 + y % 5;  // black from 0, the length changing from line to line
                break;
            case 2:
                margin = width;  // all black
                break;
            case 3:
                margin = 1 + int(rng() % 4);  // within three of the line above: vertical modes
                break;
            case 4:
                margin = 0;
                p.At(0, y) = 0;
                p.At(1, y) = 1;  // black from 1 under a line starting black
                break;
            case 5:
                margin = 1 + int(rng() % 200);
                break;
            default:
                margin = rng() % 2 ? 1 + int(rng() % 30) : 0;
        }
        for (int x = 0; x < margin && x < width; ++x) p.At(x, y) = 1;
        // A short gap and black again right after the first black run: runs of one or two pixels.
        if (margin > 0 && margin + 3 < width && y % 3 == 0) {
            p.At(margin, y) = 0;
            p.At(margin + 1, y) = 1;
        }
    }
    return p;
}

TEST_F(TiffFixture, LinesStartingBlackDecodeAsLibtiffReadsThem) {
    struct {
        const char* name;
        int width;
        int height;
        int rowsPerStrip;
        int photometric;
    } const cases[] = {{"fax4_page", 1728, 300, 0, 0},
                       {"fax4_strips", 1728, 200, 33, 0},
                       {"fax4_narrow", 9, 60, 0, 0},
                       {"fax4_miniblack", 1728, 120, 40, 1}};
    for (const auto& c : cases) {
        Picture p = LinesStartingBlack(c.width, c.height, 5);
        TiffOptions o;
        o.rowsPerStrip = c.rowsPerStrip;
        o.photometric = c.photometric;
        auto path = Temp(std::string(c.name) + ".tif");
        WriteTiff(path, {p}, o);
        Picture oracle = ReadTiffWithLibtiff(path, 0);
        ASSERT_EQ(oracle, p) << c.name;
        int rc = -99;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        ASSERT_EQ(rc, 0) << c.name;
        ASSERT_EQ(ip->line_count, c.height) << c.name;
        Picture ours = RenderLines(feb, ip);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(ours.At(x, y), oracle.At(x, y)) << c.name << " at " << x << "," << y;
    }
}

// Hand-coded Group 4 lines whose first runs are empty: a horizontal code of a white run of 0 and a black run
// of 0 leaves a0 at column 0 with the line already holding runs, so b1 must move past a reference change
// at 0. libtiff decodes the same strips as the oracle.
TEST_F(TiffFixture, EmptyFirstRunsDecodeAsLibtiffDoes) {
    const std::string h = "001", white0 = "00110101", black0 = "0000110111", v0 = "1", vl3 = "0000010";
    const std::string eofb = "000000000001000000000001";
    struct {
        const char* name;
        int width, height;
        std::string bits;
    } const cases[] = {
        // Starts black (H W0 B3), then a line coded H W0 B0 under it that is white to 5 and black after.
        {"under_a_black_start", 8, 3, h + white0 + "10" + v0 + h + white0 + black0 + vl3 + v0 + v0 + v0},
        // Two empty runs first on the first line, then H W4 B3.
        {"first_line", 8, 2, h + white0 + black0 + h + "1011" + "10" + v0 + v0 + v0 + v0},
        // Black from 0 coded with an empty white run, then V(0) from a black start.
        {"black_start", 8, 3, h + white0 + "0011" + v0 + v0 + v0 + v0 + v0 + v0 + v0},
    };
    for (const auto& c : cases) {
        auto path = Temp(std::string(c.name) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(c.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(c.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(c.height));
        std::vector<uint8_t> strip = BitWriter().Bits(c.bits + eofb).Bytes();
        TIFFWriteRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
        TIFFClose(tif);
        Picture oracle = ReadTiffWithLibtiff(path, 0);
        int rc = -99;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        ASSERT_EQ(rc, 0) << c.name;
        ASSERT_EQ(ip->line_count, c.height) << c.name;
        EXPECT_EQ(RenderLines(feb, ip), oracle) << c.name;
    }
}

TEST_F(TiffFixture, CalsGroup4DataAfterItsHeader) {
    Picture p = MakeDrawing(900, 150, 21, 30);
    auto tif = Temp("forcals.tif");
    WriteTiff(tif, {p}, {});
    std::vector<uint8_t> g4 = ReadRawStrips(tif);
    std::string file(2048, ' ');
    file.append(reinterpret_cast<const char*>(g4.data()), g4.size());
    auto path = zem::testing::WriteFile(Temp("page.cal"), file);
    CImageSource source;
    ASSERT_TRUE(source.Open(path.string()));
    ASSERT_TRUE(source.Seek(2048));
    IMAGE_POINTER* ip = storage.GetImagePointer("page.cal", true);
    ip->width = 900;
    ip->line_count = 150;
    fax.SetCalsSource(&source);
    ASSERT_EQ(fax.BeginGroup4(ip), FAX_OK);
    EXPECT_EQ(fax.DecodeGroup4(ip), FAX_OK);
    fax.EndGroup4(ip);
    EXPECT_EQ(RenderLines(feb, ip), p);
}

TEST_F(TiffFixture, TinyImageStoresAtMostTwoElements) {
    Picture p{1, 1, {1}};
    auto path = Temp("one.tif");
    TiffOptions o;
    o.compression = 32773;
    WriteTiff(path, {p}, o);
    int rc = 0;
    IMAGE_POINTER* ip = Load(path, 1, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(LineElements(feb, ip, 0), (std::vector<uint16_t>{0, 1}));
}

TEST_F(TiffFixture, RowFormatAllWhiteAndStartingBlack) {
    Picture p{40, 2, std::vector<uint8_t>(80, 0)};
    for (int x = 0; x < 5; ++x) p.At(x, 1) = 1;
    for (int compression : {2, 4, 32773}) {
        auto path = Temp("fmt" + std::to_string(compression) + ".tif");
        TiffOptions o;
        o.compression = compression;
        WriteTiff(path, {p}, o);
        int rc = 0;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(LineElements(feb, ip, 0), (std::vector<uint16_t>{40})) << compression;
        EXPECT_EQ(LineElements(feb, ip, 1), (std::vector<uint16_t>{0, 5, 40})) << compression;
    }
}

TEST_F(TiffFixture, PageBeyondTheFileAndVersion) {
    auto path = Temp("two.tif");
    WriteTiff(path, {MakeDrawing(64, 20, 1, 5), MakeDrawing(64, 20, 2, 5)}, {});
    int rc = 0;
    Load(path, 3, &rc);
    EXPECT_EQ(rc, TIFF_ERR_NO_PAGE);
    std::string bytes = zem::testing::ReadFile(path);
    bytes[2] = 43;
    auto bad = zem::testing::WriteFile(Temp("v43.tif"), bytes);
    Load(bad, 1, &rc);
    EXPECT_EQ(rc, -2);
}

// Builds a little-endian TIFF by hand: entries (tag, type, count, value) and extra data at the end.
struct HandTiff {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<Entry> entries;
    uint32_t next = 0;
    std::string tail;  // placed after the directory; offsets into it start at TailOffset()
    uint32_t TailOffset() const { return 8 + 2 + uint32_t(entries.size()) * 12 + 4; }
    std::string Bytes() const {
        std::string s = "II";
        auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
        auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
        put16(42);
        put32(8);
        put16(uint16_t(entries.size()));
        for (const auto& e : entries) {
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            put32(e.value);
        }
        put32(next);
        return s + tail;
    }
};

HandTiff BasicHandTiff(int width, int height) {
    HandTiff t;
    t.entries = {{256, 3, 1, uint32_t(width)},
                 {257, 3, 1, uint32_t(height)},
                 {259, 3, 1, 32773},
                 {273, 4, 1, 0},
                 {279, 4, 1, 0}};
    return t;
}

TEST_F(TiffFixture, DirectoryCheckResults) {
    struct Case {
        const char* what;
        std::vector<HandTiff::Entry> change;  // replaces entries with the same tag; count 0xFFFFFFFF removes
        int expected;
    } cases[] = {
        {"no width", {{256, 3, 0xFFFFFFFF, 0}}, -4},
        {"no length", {{257, 3, 0xFFFFFFFF, 0}}, -5},
        {"width 0", {{256, 3, 1, 0}}, -16},
        {"length 0", {{257, 3, 1, 0}}, -17},
        {"no strips", {{273, 4, 0xFFFFFFFF, 0}}, -6},
        {"bits 2", {{258, 3, 1, 2}}, -12},
        {"samples 2", {{277, 3, 1, 2}}, -7},
        {"planar 2", {{277, 3, 1, 3}, {284, 3, 1, 2}}, -11},
        {"photometric 5", {{262, 3, 1, 5}}, -9},
        {"rows per strip 0", {{278, 3, 1, 0}}, -29},
        {"strip offsets count", {{278, 3, 1, 5}}, -13},
        {"width above 65535", {{256, 4, 1, 70000}}, TIFF_ERR_TOO_LARGE},
        {"length above 65535", {{257, 4, 1, 65536}}, TIFF_ERR_TOO_LARGE},
        {"good", {}, 0},
    };
    for (const auto& c : cases) {
        HandTiff t = BasicHandTiff(16, 10);
        for (const auto& ch : c.change) {
            auto it =
                std::find_if(t.entries.begin(), t.entries.end(), [&](auto& e) { return e.tag == ch.tag; });
            if (ch.count == 0xFFFFFFFF) {
                if (it != t.entries.end()) t.entries.erase(it);
            } else if (it != t.entries.end()) {
                *it = ch;
            } else {
                t.entries.push_back(ch);
            }
        }
        std::sort(t.entries.begin(), t.entries.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
        auto path = zem::testing::WriteFile(Temp("dir.tif"), t.Bytes());
        CImageSource source;
        ASSERT_TRUE(source.Open(path.string()));
        TIFF_DIRECTORY* dir = AllocateTiffDirectory();
        dir->file = &source;
        EXPECT_EQ(tiff.ReadPageDirectory(1, dir), c.expected) << c.what;
        FreeTiffDirectory(dir);
    }
}

TEST_F(TiffFixture, CyclicDirectoryChainIsRefused) {
    HandTiff t = BasicHandTiff(16, 10);
    t.next = 8;  // points back at itself
    auto path = zem::testing::WriteFile(Temp("loop.tif"), t.Bytes());
    CImageSource source;
    ASSERT_TRUE(source.Open(path.string()));
    TIFF_DIRECTORY* dir = AllocateTiffDirectory();
    dir->file = &source;
    EXPECT_EQ(tiff.ReadPageDirectory(2, dir), TIFF_ERR_DIRECTORY_LOOP);
    EXPECT_EQ(tiff.CountPages(dir), TIFF_ERR_DIRECTORY_LOOP);
    FreeTiffDirectory(dir);
}

TEST_F(TiffFixture, ResolutionUnitIsHonoured) {
    struct {
        float x;
        int unit;
        int dpi;
    } cases[] = {{300, 2, 300}, {400, 2, 400}, {118.11f, 3, 300}, {157.48f, 3, 400}};
    for (const auto& c : cases) {
        auto path = Temp("res.tif");
        TiffOptions o;
        o.xResolution = c.x;
        o.resolutionUnit = c.unit;
        WriteTiff(path, {MakeDrawing(32, 8, 3, 2)}, o);
        int rc = 0;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ip->dpi, c.dpi) << c.x << " unit " << c.unit;
        storage.DeleteImagePointer(ip);
    }
}

// A tag with no values is stored empty: its conversion copies nothing, and the image still loads.
TEST_F(TiffFixture, TagsWithoutValuesAreStoredEmpty) {
    struct {
        const char* what;
        HandTiff::Entry entry;
    } const cases[] = {{"XResolution RATIONAL", {282, 5, 0, 0}},
                       {"YResolution RATIONAL", {283, 5, 0, 0}},
                       {"ResolutionUnit LONG", {296, 4, 0, 0}},
                       {"FillOrder BYTE", {266, 1, 0, 0}},
                       {"GrayResponseCurve LONG", {291, 4, 0, 0}}};
    for (const auto& c : cases) {
        HandTiff t = BasicHandTiff(16, 2);
        t.entries.push_back(c.entry);
        std::sort(t.entries.begin(), t.entries.end(),
                  [](const auto& a, const auto& b) { return a.tag < b.tag; });
        const std::string rows = std::string("\x01\xF0\x0F\x01\x00\xFF", 6);
        for (auto& e : t.entries) {
            if (e.tag == 273) e.value = t.TailOffset();
            if (e.tag == 279) e.value = uint32_t(rows.size());
        }
        t.tail = rows;
        auto path = zem::testing::WriteFile(Temp("empty_tag.tif"), t.Bytes());
        int rc = -99;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        ASSERT_EQ(rc, 0) << c.what;
        EXPECT_EQ(LineElements(feb, ip, 0), (std::vector<uint16_t>{0, 4, 12, 16})) << c.what;
        EXPECT_EQ(LineElements(feb, ip, 1), (std::vector<uint16_t>{8, 16})) << c.what;
        EXPECT_EQ(ip->dpi, 300) << c.what;  // no resolution given
        storage.DeleteImagePointer(ip);
    }
}

TEST_F(TiffFixture, MotorolaShortWidthInValueField) {
    // libtiff writes ImageWidth as SHORT or LONG; this file forces SHORT in a big-endian entry.
    std::string s = "MM";
    auto put16 = [&](uint16_t v) {
        s += char(v >> 8);
        s += char(v & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(uint16_t(v >> 16));
        put16(uint16_t(v));
    };
    put16(42);
    put32(8);
    put16(5);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3 && count == 1) {
            put16(uint16_t(value));
            put16(0);
        } else {
            put32(value);
        }
    };
    uint32_t dataAt = 8 + 2 + 5 * 12 + 4;
    entry(256, 3, 1, 16);
    entry(257, 3, 1, 2);
    entry(259, 3, 1, 32773);
    entry(273, 4, 1, dataAt);
    entry(279, 4, 1, 4);
    put32(0);
    s += std::string("\x01\xF0\x0F\xFF\x00\x00", 0);
    s += char(0xFF);  // repeat twice: -1
    s += char(0x0F);
    s += char(0xFF);
    s += char(0xFF);
    auto path = zem::testing::WriteFile(Temp("mm.tif"), s);
    int rc = 0;
    IMAGE_POINTER* ip = Load(path, 1, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ip->width, 16);
    EXPECT_EQ(LineElements(feb, ip, 0), (std::vector<uint16_t>{4, 8, 12, 16}));
    EXPECT_EQ(LineElements(feb, ip, 1), (std::vector<uint16_t>{0, 16}));
}

// PackBits rows are read off their codes without being unpacked: repeated bytes that are not all white or
// all black (hatching), noise, and runs ending on either side of 64-pixel words must come out as libtiff
// unpacks them, for widths around a word and with black coded as zero.
TEST_F(TiffFixture, PackBitsPatternsMatchLibtiff) {
    for (int width : {7, 63, 64, 65, 129, 1000})
        for (int photometric : {0, 1}) {
            std::mt19937 rng(unsigned(width * 2 + photometric));
            Picture p{width, 120, {}};
            p.px.assign(size_t(width) * 120, 0);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint8_t v = 0;
                    // Hatching (0xCC and 0x55 repeated), noise (literals), runs at word edges, black to
                    // near the end, and dashes over noise.
                    switch (y % 6) {
                        case 0:
                            v = uint8_t((x / 2) & 1);
                            break;
                        case 1:
                            v = uint8_t(x & 1);
                            break;
                        case 2:
                            v = uint8_t(rng() % 2);
                            break;
                        case 3:
                            v = uint8_t(x >= y % 70 && x < 64 + y % 9);
                            break;
                        case 4:
                            v = uint8_t(x < width - 1 - y % 3);
                            break;
                        default:
                            v = uint8_t(x % 24 < 16 ? 1 : (rng() % 3 == 0));
                            break;
                    }
                    p.At(x, y) = v;
                }
            TiffOptions o;
            o.compression = 32773;
            o.rowsPerStrip = 11;
            o.photometric = photometric;
            auto path = Temp("pb_patterns.tif");
            WriteTiff(path, {p}, o);
            int rc = -99;
            IMAGE_POINTER* ip = Load(path, 1, &rc);
            ASSERT_EQ(rc, 0) << width;
            ASSERT_EQ(ReadTiffWithLibtiff(path, 0), p) << width;
            EXPECT_EQ(RenderLines(feb, ip), p) << "width " << width << ", photometric " << photometric;
            for (int y = 0; y < p.height; ++y) {
                auto e = LineElements(feb, ip, y);
                ASSERT_EQ(e.back(), width) << "line " << y;
                ASSERT_TRUE(std::adjacent_find(e.begin(), e.end() - 1, std::greater_equal<>()) == e.end() - 1)
                    << "width " << width << ", line " << y << ": positions strictly ascending";
                // Coded as the line lists code any list of positions.
                const int32_t from = ip->line_table[y], to = ip->line_table[y + 1];
                std::vector<uint8_t> stored(size_t(to - from)), coded(e.size() * LINE_CODE_MAX_BYTES);
                ASSERT_TRUE(feb.ReadAt(ip->lines, from, stored.data(), to - from));
                coded.resize(EncodeLinePortable(e.data(), e.size(), coded.data()));
                ASSERT_EQ(stored, coded) << "width " << width << ", line " << y;
            }
            storage.DeleteImagePointer(ip);
        }
}

TEST_F(TiffFixture, PackBitsOverrunsAndShortRowsAreRefused) {
    struct Case {
        const char* what;
        std::string strip;
        uint32_t declaredCount;  // 0: the strip's size
        int expected;
    } cases[] = {
        {"row ends short", std::string("\x00\xFF", 2), 0, 5},
        {"literal runs past the strip", std::string("\x05\xFF", 2), 0, 5},
        {"byte count past the file", std::string("\x01\xFF\xFF", 3), 1000, -1},
        {"-128 changes nothing", std::string("\x80\x01\xF0\x0F\x80\xFF\x00", 7), 0, 0},
        {"a run past the row's end stops at the row", std::string("\x00\xF0\xFE\x0F\xFF\x00", 6), 0, 0},
    };
    for (const auto& c : cases) {
        HandTiff t = BasicHandTiff(16, c.expected == 0 ? 2 : 1);
        for (auto& e : t.entries) {
            if (e.tag == 273) e.value = t.TailOffset();
            if (e.tag == 279) e.value = c.declaredCount ? c.declaredCount : uint32_t(c.strip.size());
        }
        t.tail = c.strip;
        auto path = zem::testing::WriteFile(Temp("pb.tif"), t.Bytes());
        int rc = 0;
        IMAGE_POINTER* ip = Load(path, 1, &rc);
        EXPECT_EQ(rc, c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(LineElements(feb, ip, 0), (std::vector<uint16_t>{0, 4, 12, 16}));
            EXPECT_EQ(LineElements(feb, ip, 1), (std::vector<uint16_t>{16}));
        }
        storage.DeleteImagePointer(ip);
    }
}

TEST_F(TiffFixture, StripByteCountsMissingRefusesPackBits) {
    HandTiff t = BasicHandTiff(16, 1);
    t.entries.erase(t.entries.begin() + 4);
    t.entries[3].value = t.TailOffset();
    t.tail = std::string("\x01\xFF\xFF", 3);
    auto path = zem::testing::WriteFile(Temp("nocount.tif"), t.Bytes());
    int rc = 0;
    Load(path, 1, &rc);
    EXPECT_EQ(rc, -1);
}

TEST_F(TiffFixture, CopyRawStripsCopiesEachStripByItsOffset) {
    // Two strips stored in reverse order, with a gap and the directory after the data.
    HandTiff t;
    std::string a = "AAAA", b = "BBBBBB";
    t.entries = {{256, 3, 1, 4}, {257, 3, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 32773},
                 {273, 4, 2, 0}, {278, 3, 1, 1}, {279, 4, 2, 0}};
    uint32_t base = t.TailOffset();
    // values of the two-entry arrays live in the tail too
    t.tail = b + "gap" + a;
    uint32_t offsetsAt = base + uint32_t(t.tail.size());
    auto put32 = [&](uint32_t v) { t.tail.append(reinterpret_cast<const char*>(&v), 4); };
    put32(base + uint32_t(b.size() + 3));
    put32(base);
    uint32_t countsAt = base + uint32_t(t.tail.size());
    put32(uint32_t(a.size()));
    put32(uint32_t(b.size()));
    t.entries[4].value = offsetsAt;
    t.entries[6].value = countsAt;
    auto path = zem::testing::WriteFile(Temp("raw8.tif"), t.Bytes());
    int rc = -9;
    IMAGE_POINTER* ip = Load(path, 1, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ip->bits_per_pixel, 8);
    std::string got(size_t(ip->lines->length), '\0');
    ASSERT_TRUE(feb.ReadAt(ip->lines, 0, got.data(), ip->lines->length));
    EXPECT_EQ(got, a + b);
    EXPECT_EQ(ip->lines_done, ip->line_count);
}

// Zero bits from the start of a line on read as an end-of-facsimile-block code: the decoding stops there
// cleanly and keeps every line before it. The cut is found from the same rows written alone, whose codes
// are the whole strip's first codes followed by that code.
TEST_F(TiffFixture, TruncatedGroup4KeepsTheLinesDecodedSoFar) {
    const int kept = 100;
    const Picture p = MakeDrawing(500, 200, 9, 40);
    Picture top{p.width, kept, std::vector<uint8_t>(p.px.begin(), p.px.begin() + 500 * kept)};
    WriteTiff(Temp("g4top.tif"), {top}, {});
    const std::vector<uint8_t> topStrip = ReadRawStrips(Temp("g4top.tif"));
    // The strip ends with the code of two EOLs (000000000001 twice) and zero bits up to its last byte.
    size_t lastOne = topStrip.size() * 8;
    while (lastOne > 0 && !(topStrip[(lastOne - 1) / 8] & (0x80 >> ((lastOne - 1) % 8)))) --lastOne;
    ASSERT_GE(lastOne, 24u);
    const size_t cut = lastOne - 24;  // the bit after the codes of the kept rows

    const auto path = Temp("g4full.tif");
    WriteTiff(path, {p}, {});
    std::string bytes = zem::testing::ReadFile(path);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint64_t off = offsets[0], cnt = counts[0];
    TIFFClose(tif);
    ASSERT_LT(cut / 8, cnt);
    for (size_t i = 0; i < cut / 8; ++i) ASSERT_EQ(uint8_t(bytes[off + i]), topStrip[i]) << i;
    bytes[off + cut / 8] = char(uint8_t(bytes[off + cut / 8]) & ~(0xFF >> (cut % 8)));
    for (uint64_t i = off + cut / 8 + 1; i < off + cnt; ++i) bytes[i] = 0;
    auto damaged = zem::testing::WriteFile(Temp("g4cut.tif"), bytes);

    int rc = -9;
    IMAGE_POINTER* ip = Load(damaged, 1, &rc);
    EXPECT_EQ(rc, FAX_OK);
    ASSERT_EQ(ip->line_count, kept);
    EXPECT_EQ(ip->lines_done, ip->line_count);
    EXPECT_EQ(RenderLines(feb, ip), top);
}

// The faster fax paths against the plain ones on the same inputs, damaged ones included: the same lines and
// the same result. Group 4: strings of V0 codes copied from the reference line, or every code through the
// mode table. Modified Huffman: whole strips a code at a time, or through the nibble table.
TEST_F(TiffFixture, FasterFaxPathsGiveWhatThePlainPathsGive) {
    struct Coding {
        const char* name;
        int compression;
        std::function<void(bool)> fast;
    } const codings[] = {{"g4", 4, [&](bool on) { fax.SetV0Strings(on); }},
                         {"mh", 2, [&](bool on) { fax.SetHuffmanRuns(on); }}};
    for (const Coding& coding : codings) {
        const std::string tag = coding.name;
        std::vector<std::filesystem::path> inputs = {
            std::filesystem::path(ZEM_SOURCE_DIR) / ("testdata/pages/dense-crop-" + tag + ".tif"),
            std::filesystem::path(ZEM_SOURCE_DIR) / ("testdata/pages/light-crop-" + tag + ".tif")};
        TiffOptions plain;
        plain.compression = coding.compression;
        WriteTiff(Temp(tag + "_drawing.tif"), {MakeDrawing(900, 300, 5, 60)}, plain);
        inputs.push_back(Temp(tag + "_drawing.tif"));
        TiffOptions black = plain;
        black.photometric = 1;
        black.rowsPerStrip = 40;
        black.fillOrder = 2;
        WriteTiff(Temp(tag + "_black.tif"), {LinesStartingBlack(640, 180, 3)}, black);
        inputs.push_back(Temp(tag + "_black.tif"));
        // One strip whose rows take more than 65535 bytes unpacked.
        WriteTiff(Temp(tag + "_large.tif"), {MakeDrawing(2400, 400, 8, 80)}, plain);
        inputs.push_back(Temp(tag + "_large.tif"));
        // Damaged copies: bytes of the strips changed at random places, or their second half zero bits.
        const size_t whole = inputs.size();
        for (size_t i = 0; i < whole; ++i) {
            const std::string bytes = zem::testing::ReadFile(inputs[i]);
            TIFF* tif = TIFFOpen(inputs[i].c_str(), "r");
            ASSERT_NE(tif, nullptr);
            uint64_t* offsets = nullptr;
            uint64_t* counts = nullptr;
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
            const tstrip_t strips = TIFFNumberOfStrips(tif);
            const uint64_t off = offsets[0], cnt = offsets[strips - 1] + counts[strips - 1] - off;
            TIFFClose(tif);
            std::mt19937 rng(unsigned(i) + 1);
            for (int variant = 0; variant < 6; ++variant) {
                std::string damaged = bytes;
                if (variant == 5) {
                    for (uint64_t k = off + cnt / 2; k < off + cnt; ++k) damaged[k] = 0;
                } else {
                    for (int k = 0; k <= 3 * variant; ++k) damaged[off + rng() % cnt] = char(rng());
                }
                const std::string name =
                    tag + "_damaged_" + std::to_string(i) + "_" + std::to_string(variant) + ".tif";
                inputs.push_back(zem::testing::WriteFile(Temp(name), damaged));
            }
        }
        struct Result {
            int rc = -99;
            int lines = 0;
            std::vector<std::vector<uint16_t>> elements;
        };
        auto decode = [&](const std::filesystem::path& path, bool fast) {
            Result r;
            coding.fast(fast);
            IMAGE_POINTER* ip = Load(path, 1, &r.rc);
            coding.fast(true);
            r.lines = ip->lines_done;
            EXPECT_EQ(ip->line_count, ip->lines_done) << path;
            for (int y = 0; y < ip->line_count; ++y) r.elements.push_back(LineElements(feb, ip, y));
            storage.DeleteImagePointer(ip);
            return r;
        };
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Result fast = decode(inputs[i], true), reference = decode(inputs[i], false);
            EXPECT_EQ(fast.rc, reference.rc) << inputs[i];
            EXPECT_EQ(fast.lines, reference.lines) << inputs[i];
            EXPECT_TRUE(fast.elements == reference.elements) << inputs[i];
            if (i < whole) {
                EXPECT_EQ(fast.rc, 0) << inputs[i];
            }
        }
    }
}

}  // namespace

namespace {

// A one-strip-per-part TIFF around hand-made coded data.
std::string CodedTiff(int compression, int width, int height, const std::vector<std::vector<uint8_t>>& strips,
                      int rowsPerStrip) {
    HandTiff t;
    t.entries = {{256, 3, 1, uint32_t(width)},        {257, 3, 1, uint32_t(height)},
                 {259, 3, 1, uint32_t(compression)},  {273, 4, uint32_t(strips.size()), 0},
                 {278, 3, 1, uint32_t(rowsPerStrip)}, {279, 4, uint32_t(strips.size()), 0}};
    uint32_t base = t.TailOffset();
    std::vector<uint32_t> offsets, counts;
    for (const auto& s : strips) {
        offsets.push_back(base + uint32_t(t.tail.size()));
        counts.push_back(uint32_t(s.size()));
        t.tail.append(reinterpret_cast<const char*>(s.data()), s.size());
    }
    auto putArray = [&](const std::vector<uint32_t>& v) -> uint32_t {
        if (v.size() == 1) return v[0];
        uint32_t at = base + uint32_t(t.tail.size());
        for (uint32_t x : v) t.tail.append(reinterpret_cast<const char*>(&x), 4);
        return at;
    };
    t.entries[3].value = putArray(offsets);
    t.entries[5].value = putArray(counts);
    return t.Bytes();
}

struct StreamCase {
    const char* name;
    int compression;
    int width;
    int height;
    int rowsPerStrip;
    std::vector<std::string> strips;  // bit strings
    int expectedRc;
    std::vector<std::vector<uint16_t>> expectedLines;
};

class CodedStreams : public TiffFixture, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CodedStreams, DecodeAsWritten) {
    const StreamCase& c = GetParam();
    std::vector<std::vector<uint8_t>> strips;
    for (const auto& bits : c.strips) strips.push_back(BitWriter().Bits(bits).Bytes());
    auto path = zem::testing::WriteFile(Temp("coded.tif"),
                                        CodedTiff(c.compression, c.width, c.height, strips, c.rowsPerStrip));
    int rc = -99;
    IMAGE_POINTER* ip = Load(path, 1, &rc);
    EXPECT_EQ(rc, c.expectedRc);
    ASSERT_EQ(ip->line_count, int(c.expectedLines.size()));
    EXPECT_EQ(ip->lines_done, ip->line_count);
    for (size_t y = 0; y < c.expectedLines.size(); ++y)
        EXPECT_EQ(LineElements(feb, ip, int(y)), c.expectedLines[y]) << y;
}

const std::string kEofb = "000000000001000000000001";

INSTANTIATE_TEST_SUITE_P(
    Fax, CodedStreams,
    ::testing::Values(
        // Uncompressed mode: 01, 001, 1, then the exit with one white pixel and white next, then V(0).
        StreamCase{"uncompressed", 4, 10, 1, 1, {"0000001 111 01 001 1 00000001 0 1"}, 0, {{1, 2, 4, 6, 10}}},
        // Five white pixels in a line of four: the fifth starts the next line, still uncompressed.
        StreamCase{"uncompressed_carry", 4, 4, 2, 2, {"0000001 111 000001 1 01"}, 0, {{4}, {1, 2, 3, 4}}},
        StreamCase{"uncompressed_bad_code", 4, 8, 1, 1, {"0000001 111 000000000000 1111"}, 5, {}},
        StreamCase{"extension_not_uncompressed", 4, 8, 1, 1, {"0000001 101 1111"}, 5, {}},
        StreamCase{"bad_run_code", 4, 8, 1, 1, {"001 000000001000 1111"}, 5, {}},
        // Lines starting black, coded with an empty first white run (horizontal mode), and one coded
        // with V(0) at column 0 under a line that starts black.
        StreamCase{"first_run_empty",
                   4,
                   8,
                   3,
                   3,
                   {"001 00110101 10 1   001 00110101 0011 1   1 1 1"},
                   0,
                   {{0, 3, 8}, {0, 5, 8}, {0, 5, 8}}},
        // End of facsimile block after the first of three lines: stops cleanly, image cut to one line.
        StreamCase{"eofb", 4, 8, 3, 3, {"1" + kEofb}, 0, {{8}}},
        // Data that stops in the middle of the second line.
        StreamCase{"truncated", 4, 8, 3, 3, {"001 1000 11 1 1"}, 1, {{3, 5, 8}}},
        // Two strips, neither ending with EOFB: the second starts from a white reference line.
        StreamCase{
            "strips_without_eofb", 4, 8, 3, 2, {"001 1000 11 1  1 1 1", "1"}, 0, {{3, 5, 8}, {3, 5, 8}, {8}}},
        // A horizontal code that starts on the last bit of a byte.
        StreamCase{"horizontal_across_bytes",
                   4,
                   8,
                   8,
                   8,
                   {"1111111 001 1000 11 1"},
                   0,
                   {{8}, {8}, {8}, {8}, {8}, {8}, {8}, {3, 5, 8}}},
        // Modified Huffman: the next row starts on the next byte, whatever bits follow the last code.
        StreamCase{"mh_byte_aligned_rows", 2, 8, 2, 2, {"10011 111  0111 0010"}, 0, {{8}, {2, 8}}},
        StreamCase{"mh_make_up", 2, 200, 1, 1, {"10010 0111 0000001111 010 1100"}, 0, {{130, 195, 200}}},
        // Rows missing at the end of a strip stay white, so the next strip keeps its place.
        StreamCase{"mh_short_strip", 2, 8, 3, 2, {"10011 000", "0111 0010"}, 0, {{8}, {8}, {2, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
