/*
 * Checks the two text exports of the automation object by comparing the whole output file, so
 * separators, CRLF line ends and blank lines all count. The success tests save a document built
 * with the fixtures, run the export through an Object and read the result back. For page sizes,
 * tiffinfo serves as an independent second reader of the same images and supplies most of the
 * expected numbers. The failure test pins the order of checks: output path first, then the
 * document, then writing.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "automation/tests/KavotteFixtures.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using namespace kavfix;
using zem::testing::WriteFile;

TEST(KavotteExportPageList, OneLineForEveryPageWithItsImageNameAndTitle) {
    fs::create_directories(Folder() / "job");
    Doc doc("Plans");
    doc.Add(kFolderKind, "Architectural", "");
    // Both path styles are cut to their last component, so C:\Plans\A101.tif is listed as
    // A101.tif, while a ;PG2 suffix stays. An empty title drops the separator too, and the page
    // with neither becomes a bare line end.
    doc.Add(kPageKind, "Floor Plan", "C:\\Plans\\A101.tif", 2);
    doc.Add(kPageKind, "", "A102.tif;PG2", 2);
    doc.Add(kPageKind, "", "");
    doc.Add(kPageKind, "Site", "sheets/site plan.tif");
    const fs::path in = Folder() / "job" / "Plans.zemFR";
    ASSERT_EQ(doc.Save(in), 0u);
    Object o;
    // Starts at 1 so that the later check for 0 proves the call really stored its code.
    uint32_t err = 1;
    const fs::path out = Folder() / "pages.txt";
    EXPECT_EQ(o->ExportPageList(in.c_str(), out.c_str(), &err), 0);
    EXPECT_EQ(err, 0u);
    const std::string expected = std::string("PAGELIST\r\n") + "<|>Architectural\r\n" +
                                 "A101.tif<|>Floor Plan\r\n" + "A102.tif;PG2\r\n" + "\r\n" +
                                 "site plan.tif<|>Site\r\n";
    EXPECT_EQ(Bytes(out), expected);
}

TEST(KavotteExports, AnOutputThatCannotBeMadeComesBeforeTheDocument) {
    Object o;
    // The two exports share one signature, so a pointer to member runs the same checks on both.
    for (auto method : {&IMainInterface::ExportPageList, &IMainInterface::ExportPageDimensions}) {
        uint32_t err = 0;
        // The document does not exist either: the output is tried first.
        (o.o->*method)((Folder() / "missing.zemFR").c_str(), (Folder() / "no/such/folder/out.txt").c_str(),
                       &err);
        EXPECT_EQ(err, KAVOTTE_ERR_WRITE);
        // A document that does not open gives its code and leaves an earlier export as it was.
        WriteFile(Folder() / "out.txt", "earlier");
        (o.o->*method)((Folder() / "missing.zemFR").c_str(), (Folder() / "out.txt").c_str(), &err);
        // This output path can be written, so the code now comes from the document, and the old
        // text shows that the output is not truncated before the document has opened.
        EXPECT_EQ(err, 0xE0010002u);
        EXPECT_EQ(Bytes(Folder() / "out.txt"), "earlier");
    }
}

// Width, height and resolution of every directory of a TIFF, as tiffinfo tells them.
std::vector<std::string> TiffinfoDimensions(const fs::path& file) {
    const fs::path report = Folder() / "tiffinfo.txt";
    EXPECT_EQ(Run({"tiffinfo", file.string()}, report.string()), 0) << "tiffinfo (libtiff-tools) is needed";
    const std::string text = Bytes(report);
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = text.find("TIFF Directory", at)) != std::string::npos) {
        // Searching from at + 1 skips the heading just found. Cutting the block at the next
        // heading keeps a directory without a resolution from borrowing the one that follows.
        const std::size_t next = text.find("TIFF Directory", at + 1);
        const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Values that tiffinfo does not print stay 0, so a missing resolution gives <|>0<|>0.
        int width = 0, height = 0, xdpi = 0, ydpi = 0;
        const std::size_t size = block.find("Image Width:");
        EXPECT_NE(size, std::string::npos);
        std::sscanf(block.c_str() + size, "Image Width: %d Image Length: %d", &width, &height);
        if (const std::size_t dpi = block.find("Resolution:"); dpi != std::string::npos)
            std::sscanf(block.c_str() + dpi, "Resolution: %d, %d", &xdpi, &ydpi);
        out.push_back("<|>" + std::to_string(width) + "<|>" + std::to_string(height) + "<|>" +
                      std::to_string(xdpi) + "<|>" + std::to_string(ydpi));
        // Moving to the end of the text makes the next find fail, which ends the loop after the
        // last directory.
        at = next == std::string::npos ? text.size() : next;
    }
    return out;
}

TEST(KavotteExportPageDimensions, SizesAndResolutionsAsTiffinfoTellsThem) {
    const fs::path job = Folder() / "job";
    const fs::path plans = MakePlans(job);
    fs::create_directories(Folder() / "elsewhere");
    // A dpi of 0 leaves the resolution tags out, so this sheet covers an image without a
    // resolution.
    WriteBilevelTiff(Folder() / "elsewhere" / "S1.tif", {Bits::Pattern(33, 17, 4)}, 4, 0);
    WriteFile(job / "broken.tif", "II*\0 this is no image");
    // A CALS raster, which the program reads by its own header: 128-byte records, the data from 2048 on.
    WriteFile(job / "sheet.cal", CalsHeader(640, 480, 200) + std::string(64, '\0'));
    // Pages of another document: relative, absolute, Windows-style, broken, missing, remote and multi-page.
    Doc doc("Dims");
    doc.Add(kPageKind, "One", "A101.tif");
    doc.Add(kPageKind, "Two", "A102.tif;PG2");
    // A102.tif has two directories, so the third page has no sizes and its row ends after the
    // name.
    doc.Add(kPageKind, "Three", "A102.tif;PG3");
    doc.Add(kPageKind, "Abs", (Folder() / "elsewhere" / "S1.tif").string());
    // Without a ;PG suffix the first directory counts, hence a102[0] below.
    doc.Add(kPageKind, "Win", "sub\\..\\A102.tif");
    doc.Add(kPageKind, "Broken", "broken.tif");
    doc.Add(kPageKind, "Missing", "gone.tif");
    doc.Add(kPageKind, "Remote", "http://127.0.0.1:1/A101.tif");
    doc.Add(kPageKind, "None", "");
    doc.Add(kPageKind, "Cals", "sheet.cal");
    const fs::path in = job / "Dims.zemFR";
    ASSERT_EQ(doc.Save(in), 0u);
    Object o;
    uint32_t err = 1;
    const fs::path out = Folder() / "dims.txt";
    o->ExportPageDimensions(in.c_str(), out.c_str(), &err);
    ASSERT_EQ(err, 0u);
    const auto a101 = TiffinfoDimensions(job / "A101.tif");
    const auto a102 = TiffinfoDimensions(job / "A102.tif");
    const auto s1 = TiffinfoDimensions(Folder() / "elsewhere" / "S1.tif");
    ASSERT_EQ(a102.size(), 2u);
    const std::string expected =
        "PAGEDIMS\r\nA101.tif" + a101[0] + "\r\nA102.tif;PG2" + a102[1] + "\r\nA102.tif;PG3\r\nS1.tif" +
        s1[0] + "\r\nA102.tif" + a102[0] +
        "\r\nbroken.tif\r\ngone.tif\r\nA101.tif\r\n\r\nsheet.cal<|>640<|>480<|>200<|>200\r\n";
    EXPECT_EQ(Bytes(out), expected);
    // Pins the tiffinfo parsing itself to the 64 by 48 pixels at 400 dpi that MakePlans writes for
    // A101.tif.
    EXPECT_NE(expected.find("A101.tif<|>64<|>48<|>400<|>400"), std::string::npos);
    (void)plans;
}

}  // namespace
