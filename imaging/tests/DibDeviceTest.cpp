/*
 * Exercises CDib through its public calls: run-length coding, drawing on a device, conversion to
 * device pixels, mapped files and stream storage. Tests that need picture content make it with
 * Fill, then change or move the picture and compare its stored bytes through Bits, or the file on
 * disk through Slurp. RecordingDevice stands in for a display and keeps the arguments of its
 * latest calls, so drawing is checked without graphics output. Fill also allocates the pixel
 * memory, so it has to run before the picture is read, compressed or drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "imaging/decoders/Dib.h"

namespace {
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An 8-bit picture whose pixel (x, y) of stored row y is `pattern(x, y)`, grey levels in the table.
template <class F>
void Fill(CDib& dib, F pattern) {
    // A failed ASSERT_TRUE returns from Fill alone, so the calling test still carries on.
    ASSERT_TRUE(dib.AllocateBits());
    // The first two components rise with i while the third falls, so a channel swapped with the
    // third shows up: entry 3 is 51, 51, 204. Above i = 15 the casts wrap modulo 256, so entry 16
    // starts with 272 - 256 = 16.
    for (int i = 0; i < dib.GetColorTableEntries(); ++i)
        dib.SetColorTableEntry(i, {uint8_t(i * 17), uint8_t(i * 17), uint8_t(255 - i * 17)});
    uint8_t* bits = dib.GetBitsForWriting();
    // A negative height marks a top-down picture, so the row count is the absolute value.
    for (int y = 0; y < std::abs(dib.GetHeight()); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x) {
            const int v = pattern(x, y);
            uint8_t* row = bits + static_cast<size_t>(y) * dib.GetRowBytes();
            // At 4 bits two pixels share a byte, the even x in the high half, and the mask keeps
            // the other half: values 15, 14, 13 give 0xFE and then 0xD in the next high half. The
            // pattern must stay within 0 to 15, or an odd pixel would spill into its neighbour.
            if (dib.GetBitCount() == 8)
                row[x] = static_cast<uint8_t>(v);
            else
                row[x / 2] =
                    static_cast<uint8_t>((x & 1) ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
        }
}

// The length comes from GetImageSize, so row padding takes part in comparisons, and for a
// compressed picture the result is the coded stream instead of pixels.
std::string Bits(const CDib& dib) {
    return std::string(reinterpret_cast<const char*>(dib.GetBits()), dib.GetImageSize());
}

// Each call overwrites what the previous one recorded. The -1 defaults can be neither a byte nor a
// palette size, so they show that a call did not happen. StretchDib reads bits[0] and the header,
// so both must be valid pointers.
class RecordingDevice : public IDibDevice {
public:
    bool StretchDib(const IMG_RECT& destination, const BITMAPINFOHEADER* header, const uint8_t* bits,
                    const IMG_RECT& source) override {
        dest = destination;
        src = source;
        width = header->biWidth;
        firstByte = bits[0];
        // Clearing drawsAll lets a test simulate a device that fails to draw.
        return drawsAll;
    }
    int RealizePalette(const std::vector<CDib::Rgb>& palette, bool asBackground) override {
        realized = static_cast<int>(palette.size());
        background = asBackground;
        return realized;
    }
    void SetStretchMode(int m) override { mode = m; }
    IMG_RECT dest{}, src{};
    int width = 0, firstByte = -1, realized = -1, mode = 0;
    bool background = false, drawsAll = true;
};
}  // namespace

TEST(DibDevice, RunLengthCodingRoundTripsAndShrinksRuns) {
    struct Case {
        int bits, width, height;
        int (*pattern)(int, int);
    } cases[] = {
        {8, 300, 4, [](int x, int y) { return x < 280 ? y : (x * 7) % 256; }},  // long runs, then noise
        {8, 5, 3, [](int x, int) { return x; }},                                // absolute rows, odd length
        {4, 37, 5, [](int x, int y) { return (x / 4 + y) % 16; }},
        {4, 3, 2, [](int x, int) { return 15 - x; }},
    };
    // The widths cover the awkward cases: 300 pixels exceed the 255 that one run can count, and
    // odd widths leave a half-used byte or padding at the row's end.
    for (const Case& c : cases) {
        CDib dib(c.width, c.height, c.bits);
        Fill(dib, c.pattern);
        const std::string plain = Bits(dib);
        ASSERT_TRUE(dib.Compress(nullptr, true)) << c.bits << "x" << c.width;
        EXPECT_EQ(static_cast<uint32_t>(dib.GetCompression()), c.bits == 8 ? BI_RLE8 : BI_RLE4);
        // Guards against a Compress that reports success and sets the flag but leaves the pixels
        // as they were.
        EXPECT_NE(Bits(dib), plain);
        ASSERT_TRUE(dib.Compress(nullptr, false));
        EXPECT_EQ(dib.GetCompression(), 0);
        EXPECT_EQ(dib.GetImageSize(), plain.size());
        EXPECT_EQ(Bits(dib), plain) << c.bits << "x" << c.width;
    }
    // Each 300-pixel row needs two runs, 255 + 45, of two bytes each, plus a two-byte end-of-line
    // mark. That is 24 bytes for four rows, well under the limit of 40, against 1200 uncompressed.
    CDib runs(300, 4, 8);
    Fill(runs, [](int, int y) { return y; });
    ASSERT_TRUE(runs.Compress(nullptr, true));
    EXPECT_LT(runs.GetImageSize(), 40u);
}

TEST(DibDevice, DecodesRunLengthDataWrittenByOthers) {
    // Two rows of 8-bit pixels: a run, an absolute run, a delta, and the end of the bitmap.
    const uint8_t coded[] = {3, 4, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 1, 0, 1, 5, 0, 1};
    // This picture only supplies a valid header and colour table; its 40 + 4 * 256 bytes are
    // copied and then patched to describe coded pixels.
    CDib dib(6, 2, 8);
    std::vector<uint8_t> header(dib.GetHeader(), dib.GetHeader() + 40 + 4 * 256);
    header[16] = 1;  // RLE8
    // Only the low byte of the little-endian image size is set, which suffices because the 18
    // coded bytes fit in it.
    header[20] = sizeof coded;
    auto* block = new uint8_t[header.size() + sizeof coded];
    std::copy(header.begin(), header.end(), block);
    std::copy(coded, coded + sizeof coded, block + header.size());
    CDib held;
    ASSERT_TRUE(held.AttachMemory(block, header.size() + sizeof coded, true)) << held.GetLastError();
    ASSERT_TRUE(held.Compress(nullptr, false));
    // Rows are 8 bytes long for 6 pixels. The run and the absolute run fill row 0 with 4 4 4 7 8
    // 9; in row 1 the delta skips one pixel, so 5 lands at x = 1. Skipped pixels and padding must
    // come out as zero.
    const std::string expected = {4, 4, 4, 7, 8, 9, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bits(held), expected);
}

TEST(DibDevice, CompressRefusesWhatItCannotCodeAndChangesNothing) {
    CDib trueColour(4, 4, 24);
    ASSERT_TRUE(trueColour.AllocateBits());
    EXPECT_FALSE(trueColour.Compress(nullptr, true));
    EXPECT_EQ(trueColour.GetCompression(), 0);

    // Run-length coded bitmaps are stored bottom-up, so a negative height cannot be combined with
    // the coding.
    CDib topDown(4, -4, 8);
    ASSERT_TRUE(topDown.AllocateBits());
    EXPECT_FALSE(topDown.Compress(nullptr, true));
    EXPECT_EQ(topDown.GetLastError(), "Unable to compress this DIB");
    EXPECT_EQ(topDown.GetCompression(), 0);

    CDib section(4, 4, 8);
    ASSERT_TRUE(section.CreateDibSection(nullptr));
    EXPECT_TRUE(section.IsSection());
    EXPECT_FALSE(section.Compress(nullptr, true));
}

TEST(DibDevice, StretchDrawRealisesThePaletteAsBackgroundAndDrawsTheWholePicture) {
    CDib dib(3, 2, 8);
    // The pattern starts at 1, so the first stored byte differs from both zeroed memory and the
    // recorder's default.
    Fill(dib, [](int x, int y) { return x + y + 1; });
    RecordingDevice device;
    EXPECT_EQ(dib.RealizeDibPalette(&device, false), 0);  // no palette made yet
    ASSERT_TRUE(dib.MakePalette());
    EXPECT_EQ(dib.RealizeDibPalette(&device, false), 256);
    EXPECT_FALSE(device.background);
    ASSERT_TRUE(dib.StretchDraw(&device, 10, 20, 300, 200));
    // The direct call above passed false, so a true value here can only come from StretchDraw
    // realizing the palette itself.
    EXPECT_TRUE(device.background);
    EXPECT_EQ(device.mode, IDibDevice::kColorOnColor);
    EXPECT_EQ(device.dest.x, 10);
    EXPECT_EQ(device.dest.dx, 300);
    EXPECT_EQ(device.dest.dy, 200);
    EXPECT_EQ(device.src.dx, 3);
    EXPECT_EQ(device.src.dy, 2);
    EXPECT_EQ(device.firstByte, 1);
    // A drawing failure in the device has to reach the caller of StretchDraw.
    device.drawsAll = false;
    EXPECT_FALSE(dib.StretchDraw(&device, 0, 0, 3, 2));

    CDib empty;
    EXPECT_FALSE(empty.StretchDraw(&device, 0, 0, 3, 2));
    EXPECT_EQ(empty.RealizeDibPalette(&device, true), 0);
}

TEST(DibDevice, TheDeviceCopyHasTheColoursTopRowFirst) {
    CDib dib(2, 2, 8);
    Fill(dib, [](int x, int y) { return 2 * y + x; });  // stored row 0 is the bottom row
    auto device = dib.CreateDeviceBitmap(nullptr);
    ASSERT_TRUE(device);
    // Builds the expected word with red in bits 16 to 23 and blue lowest; colour(2) is 0x2222DD.
    auto colour = [&](int i) {
        return (uint32_t(i * 17) << 16) | (uint32_t(i * 17) << 8) | uint32_t(255 - i * 17);
    };
    EXPECT_EQ(device->pixels, (std::vector<uint32_t>{colour(2), colour(3), colour(0), colour(1)}));

    CDib rgb(1, 1, 24);
    ASSERT_TRUE(rgb.AllocateBits());
    rgb.GetBitsForWriting()[0] = 0x30;  // blue, green, red
    rgb.GetBitsForWriting()[1] = 0x20;
    rgb.GetBitsForWriting()[2] = 0x10;
    EXPECT_EQ(rgb.CreateDeviceBitmap(nullptr)->pixels[0], 0x102030u);
    EXPECT_FALSE(CDib(2, 2, 8).CreateDeviceBitmap(nullptr));  // no bits
}

TEST(DibDevice, AMappedFileIsReadAndWrittenInPlace) {
    CDib dib(4, 2, 8);
    Fill(dib, [](int x, int y) { return x * 2 + y; });
    const std::string path = TempPath("mapped.bmp");
    ASSERT_TRUE(dib.SaveToMappedFile(path)) << dib.GetLastError();
    EXPECT_TRUE(dib.IsMapped());
    const std::string file = Slurp(path);
    // File header, info header, 256 table entries of 4 bytes, and two 4-byte rows, 1086 bytes in
    // all.
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8);
    // The file size field starts at offset 2 in little-endian order; 1086 is 0x043E, so two bytes
    // are enough to check it.
    EXPECT_EQ(static_cast<uint8_t>(file[2]) | (static_cast<uint8_t>(file[3]) << 8), 14 + 40 + 1024 + 8);
    // After saving, the picture is mapped, so these reads check that pixels and table survived the
    // switch.
    EXPECT_EQ(dib.GetBits()[1], 2);
    EXPECT_EQ(dib.GetColorTable()[3], (CDib::Rgb{51, 51, 204}));

    CDib mapped;
    ASSERT_TRUE(mapped.OpenMappedFile(path, true)) << mapped.GetLastError();
    EXPECT_EQ(mapped.GetWidth(), 4);
    EXPECT_EQ(mapped.GetPalette().size(), 256u);
    mapped.GetBitsForWriting()[0] = 99;  // writes the file
    mapped.CloseMappedFile();
    EXPECT_TRUE(mapped.IsEmpty());
    // Reading through a separate object and the ordinary file path proves that the 99 reached the
    // file, since the pattern had stored 0 there.
    CDib back;
    ASSERT_TRUE(back.ReadBitmapFile(path));
    EXPECT_EQ(back.GetBits()[0], 99);
}

TEST(DibDevice, MappingRefusesEmptyAndForeignFiles) {
    struct Case {
        const char* name;
        // A std::string built with an explicit length keeps the zero bytes that would end a plain
        // literal.
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty.bmp", "", "Empty bitmap file"},
        {"foreign.bmp", "GIF89a and then some", "Invalid bitmap file"},
        {"short.bmp", "BM", "Invalid bitmap file"},
        {"header12.bmp", std::string("BM\0\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0", 18) + std::string(8, '\0'),
         "AttachMemory error"},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the mapping opens it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        CDib dib;
        EXPECT_FALSE(dib.OpenMappedFile(path, false)) << c.name;
        EXPECT_EQ(dib.GetLastError(), c.error) << c.name;
        EXPECT_FALSE(dib.IsMapped());
        EXPECT_EQ(Slurp(path), c.bytes);
    }
    CDib none;
    EXPECT_FALSE(none.OpenMappedFile(TempPath("absent.bmp"), false));
}

TEST(DibDevice, ReadSectionRefusesCompressedBitmapsAndFillsASection) {
    CDib dib(5, 3, 8);
    Fill(dib, [](int x, int y) { return x ^ y; });
    std::stringstream plain;
    ASSERT_TRUE(dib.Serialize(plain, true));
    RecordingDevice device;
    CDib section;
    ASSERT_TRUE(section.ReadSection(plain, &device)) << section.GetLastError();
    EXPECT_TRUE(section.IsSection());
    EXPECT_EQ(device.realized, 256);
    EXPECT_EQ(Bits(section), Bits(dib));

    ASSERT_TRUE(dib.Compress(nullptr, true));
    std::stringstream coded;
    ASSERT_TRUE(dib.Serialize(coded, true));
    CDib refused;
    EXPECT_FALSE(refused.ReadSection(coded, &device));
    EXPECT_EQ(refused.GetLastError(), "ReadSection error");
    EXPECT_TRUE(refused.IsEmpty());

    // The archive reads back what was stored.
    coded.seekg(0);
    CDib loaded;
    ASSERT_TRUE(loaded.Serialize(coded, false));
    // dib is still compressed here, so this compares coded streams: the archive keeps the coding
    // instead of expanding it.
    EXPECT_EQ(Bits(loaded), Bits(dib));
}
