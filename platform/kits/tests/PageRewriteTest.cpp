#include "platform/kits/PageRewrite.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "KitFixtures.h"
#include "platform/testing/CpuLimit.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

std::string Tmp(const std::string& name) {
    return (TestEnvironment::Root() / name).string();
}

// An asymmetric sheet: a filled block near the top left, a line along the bottom and specks at random.
kitfix::BilevelPage Sheet(int w, int h, unsigned seed) {
    kitfix::BilevelPage page = kitfix::BilevelPage::Blank(w, h);
    for (int y = 2; y < h / 4; ++y)
        for (int x = 3; x < w / 3; ++x) page.Set(x, y);
    for (int x = 0; x < w; ++x) page.Set(x, h - 2);
    std::mt19937 random(seed);
    for (int i = 0; i < w * h / 50; ++i) page.Set(int(random() % unsigned(w)), int(random() % unsigned(h)));
    return page;
}

int Rotate(const std::string& path, int page, int angle) {
    return KitRewritePage(path, page,
                          [angle](CKitPageImage& image) { return KitRotatePageImage(image, angle); });
}

// The raw coded strips and the fields of one page, for "stayed as it was".
std::string RawPage(const std::string& path, int directory) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif || !TIFFSetDirectory(tif, tdir_t(directory))) return {};
    std::string out;
    uint32_t w = 0, h = 0;
    uint16_t compression = 0;
    float xres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    out += std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(compression) + "/" +
           std::to_string(xres) + ":";
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        std::string strip(size_t(TIFFRawStripSize(tif, s)), '\0');
        TIFFReadRawStrip(tif, s, strip.data(), tmsize_t(strip.size()));
        out += strip;
    }
    TIFFClose(tif);
    return out;
}

}  // namespace

// A quarter and a half turn of a Group 4 page, against Leptonica's own turn of the same page and against
// ImageMagick's; the file stays a one-bit Group 4 TIFF with its width and height exchanged.
TEST(PageRewrite, TurnsAGroupFourPageAsLeptonicaAndImageMagickDo) {
    const kitfix::BilevelPage page = Sheet(203, 117, 7);
    struct Case {
        int angle, quarters;
        const char* convertAngle;
    };
    for (const Case c : {Case{9000, 1, "90"}, Case{18000, 2, "180"}, Case{-9000, 3, "270"}}) {
        SCOPED_TRACE(c.angle);
        const std::string path = Tmp("turn" + std::to_string(c.quarters) + ".tif");
        kitfix::WriteBilevelTiff(path, {page}, COMPRESSION_CCITTFAX4, 200);
        const std::string original = Tmp("original" + std::to_string(c.quarters) + ".tif");
        fs::copy_file(path, original, fs::copy_options::overwrite_existing);
        ASSERT_EQ(Rotate(path, 1, c.angle), KIT_SUCCESS);

        kitfix::TiffPage turned;
        ASSERT_TRUE(kitfix::ReadTiff(path, turned));
        EXPECT_EQ(turned.compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(turned.bitsPerSample, 1);
        EXPECT_EQ(turned.width, c.quarters == 2 ? 203 : 117);
        EXPECT_EQ(turned.height, c.quarters == 2 ? 117 : 203);

        PIX* source = pixRead(original.c_str());
        ASSERT_NE(source, nullptr);
        PIX* expected = pixRotateOrth(source, c.quarters);
        int differ = 0;
        for (int y = 0; y < turned.height; ++y)
            for (int x = 0; x < turned.width; ++x) {
                l_uint32 v = 0;
                pixGetPixel(expected, x, y, &v);
                differ += (v != 0) != turned.Black(x, y);
            }
        EXPECT_EQ(differ, 0);
        pixDestroy(&expected);
        pixDestroy(&source);

        const std::string magick = Tmp("magick" + std::to_string(c.quarters) + ".pbm");
        const std::string command =
            "convert " + original + " -rotate " + c.convertAngle + " " + magick + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        PIX* byMagick = pixRead(magick.c_str());
        ASSERT_NE(byMagick, nullptr);
        ASSERT_EQ(pixGetWidth(byMagick), turned.width);
        differ = 0;
        for (int y = 0; y < turned.height; ++y)
            for (int x = 0; x < turned.width; ++x) {
                l_uint32 v = 0;
                pixGetPixel(byMagick, x, y, &v);
                differ += (v != 0) != turned.Black(x, y);
            }
        EXPECT_EQ(differ, 0);
        pixDestroy(&byMagick);
    }
}

// Page 2 of three is turned; pages 1 and 3 keep their coded strips byte for byte.
TEST(PageRewrite, ReplacesOnlyItsPageOfAMultiPageFile) {
    const std::string path = Tmp("three.tif");
    kitfix::WriteBilevelTiff(path, {Sheet(64, 40, 1), Sheet(80, 30, 2), Sheet(50, 70, 3)},
                             COMPRESSION_CCITTFAX4, 300);
    const std::string first = RawPage(path, 0), third = RawPage(path, 2);
    ASSERT_EQ(Rotate(path, 2, 9000), KIT_SUCCESS);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
    TIFFClose(tif);
    EXPECT_EQ(RawPage(path, 0), first);
    EXPECT_EQ(RawPage(path, 2), third);
    kitfix::TiffPage second;
    ASSERT_TRUE(kitfix::ReadTiff(path, second, 1));
    EXPECT_EQ(second.width, 30);
    EXPECT_EQ(second.height, 80);
    EXPECT_EQ(second.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(Rotate(path, 4, 9000), KIT_ERR_PAGE_NOT_FOUND);
}

// A large page is coded again in several Group 4 strips, side by side on the threads the process may use:
// each strip starts afresh (libtiff reads every pixel of the half turn where it belongs, across the strips'
// edges), and the file's bytes are the same on one CPU as on all of them.
TEST(PageRewrite, ALargePageIsCodedInStripsThatReadBackAsOnePage) {
    const int w = 4608, h = 4000;  // over 16 M pixels
    const kitfix::BilevelPage page = Sheet(w, h, 11);
    std::string made[2];
    for (int cpus : {0, 1}) {
        const std::string path = Tmp("large" + std::to_string(cpus) + ".tif");
        kitfix::WriteBilevelTiff(path, {page}, COMPRESSION_CCITTFAX4, 400);
        std::optional<zem::testing::CScopedCpuLimit> narrowed;
        if (cpus == 1) narrowed.emplace(1);
        ASSERT_EQ(Rotate(path, 1, 18000), KIT_SUCCESS);
        made[cpus] = RawPage(path, 0);
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_GT(TIFFNumberOfStrips(tif), 1u);
        TIFFClose(tif);
        kitfix::TiffPage back;
        ASSERT_TRUE(kitfix::ReadTiff(path, back));
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        EXPECT_EQ(back.compression, COMPRESSION_CCITTFAX4);
        const std::size_t stride = (std::size_t(w) + 7) / 8;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = w - 1 - x, sy = h - 1 - y;
                const bool black =
                    page.bits[std::size_t(sy) * stride + std::size_t(sx / 8)] & (0x80 >> (sx % 8));
                if (back.Black(x, y) != black && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(made[0], made[1]);
}

// A page keeps its own coding: an uncoded or LZW one-bit page stays so, and a colour page stays colour.
TEST(PageRewrite, KeepsTheCodingOfThePage) {
    for (int coding : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3}) {
        SCOPED_TRACE(coding);
        const std::string path = Tmp("coding.tif");
        kitfix::WriteBilevelTiff(path, {Sheet(40, 20, 5)}, coding, 100);
        ASSERT_EQ(Rotate(path, 1, 18000), KIT_SUCCESS);
        kitfix::TiffPage page;
        ASSERT_TRUE(kitfix::ReadTiff(path, page));
        EXPECT_EQ(page.compression, coding);
        EXPECT_TRUE(page.Black(39, 1));  // the bottom line is now at the top
    }
    const std::string rgb = Tmp("colour.tif");
    kitfix::WriteRgbTiff(rgb, 6, 4, 150,
                         [](int x, int) -> std::uint32_t { return x < 3 ? 0xFF0000 : 0x0000FF; });
    ASSERT_EQ(Rotate(rgb, 1, 18000), KIT_SUCCESS);
    kitfix::TiffPage page;
    ASSERT_TRUE(kitfix::ReadTiff(rgb, page));
    EXPECT_EQ(page.samples, 3);
    EXPECT_EQ(page.compression, COMPRESSION_LZW);
    EXPECT_EQ(page.rows[0][0], 0);  // blue now on the left
    EXPECT_EQ(page.rows[0][2], 255);
}

// What the kit cannot write, and where it cannot write, leaves the file byte for byte with a cause.
TEST(PageRewrite, RefusesAndKeepsTheFile) {
    const fs::path folder = TestEnvironment::Root() / "locked";
    fs::create_directories(folder);
    const std::string inLocked = (folder / "a.tif").string();
    kitfix::WriteBilevelTiff(inLocked, {Sheet(30, 30, 9)}, COMPRESSION_CCITTFAX4, 200);
    const std::string before = zem::testing::ReadFile(inLocked);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Rotate(inLocked, 1, 9000), KIT_ERR_WRITE_PROTECTED);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(zem::testing::ReadFile(inLocked), before);

    const std::string readOnly = Tmp("readonly.tif");
    kitfix::WriteBilevelTiff(readOnly, {Sheet(30, 30, 9)}, COMPRESSION_CCITTFAX4, 200);
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_EQ(Rotate(readOnly, 1, 9000), KIT_ERR_WRITE_PROTECTED);
    EXPECT_EQ(zem::testing::ReadFile(readOnly), before);
    EXPECT_EQ(fs::status(readOnly).permissions() & fs::perms::all, fs::perms::owner_read);

    for (const char* name : {"sheet.pdf", "sheet.c4", "sheet.cal", "sheet.zsd"}) {
        const std::string path = Tmp(name);
        fs::copy_file(inLocked, path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(Rotate(path, 1, 9000), KIT_ERR_NOT_WRITABLE_FORMAT) << name;
        EXPECT_EQ(zem::testing::ReadFile(path), before) << name;
    }
}

// The file size limit runs out in the middle of the write: the child says why, the file is as it was.
TEST(PageRewrite, AFailedWriteInTheMiddleLeavesTheOriginal) {
    const std::string path = Tmp("large.tif");
    kitfix::WriteBilevelTiff(path, {Sheet(2400, 1600, 11)}, COMPRESSION_CCITTFAX4, 200);
    const std::string before = zem::testing::ReadFile(path);
    ASSERT_GT(before.size(), 60000u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{40000, 40000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(-Rotate(path, 1, 9000));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(-WEXITSTATUS(status), KIT_ERR_DISK_FULL);
    EXPECT_EQ(zem::testing::ReadFile(path), before);
    for (const auto& entry : fs::directory_iterator(TestEnvironment::Root()))
        EXPECT_EQ(entry.path().filename().string().rfind(".large.tif", 0), std::string::npos)
            << "a temporary file was left: " << entry.path();
}
