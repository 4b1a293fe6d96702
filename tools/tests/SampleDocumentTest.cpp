#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "tools/SampleDocument.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

struct DecodedSheet {
    bool ok = false;
    uint32_t width = 0, height = 0;
    uint16_t compression = 0, bits = 0;
    float xres = 0;
    long black = 0;
    long blackInTitleBlock = 0;
};

// Decodes every row with libtiff and counts the black pixels.
DecodedSheet Decode(const fs::path& path) {
    DecodedSheet d;
    TIFF* tif = TIFFOpen(path.string().c_str(), "r");
    if (!tif) return d;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xres);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    d.ok = true;
    for (uint32_t y = 0; y < d.height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            d.ok = false;
            break;
        }
        for (uint32_t x = 0; x < d.width; ++x) {
            bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            bool black = photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
            if (!black) continue;
            ++d.black;
            if (x > d.width - d.width / 6) ++d.blackInTitleBlock;
        }
    }
    TIFFClose(tif);
    return d;
}

}  // namespace

TEST(SampleDocument, OpensWithItsFoldersHotspotAndGroup4Sheets) {
    const int dpi = 50;  // the program's own sample uses 200; the structure is the same
    fs::path doc = TestEnvironment::TempFolder() / "set" / "Sample.zemFR";
    std::string error;
    ASSERT_TRUE(MakeSampleDocument(doc.string(), {dpi}, error)) << error;

    CDocumentModel model;
    ASSERT_EQ(model.Load(doc.string().c_str(), nullptr, 0), ZV_OK);
    int type = 0, code = 0;
    model.GetFormat(type, code);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(code, 2011);

    // The top level: the cover sheet and two folders holding the other sheets.
    CPageNode* root = model.GetRoot();
    ASSERT_NE(root, nullptr);
    std::vector<std::string> top;
    for (const auto& child : root->GetChildPages()) top.push_back(child->GetTitle());
    EXPECT_EQ(top, (std::vector<std::string>{"G-001 Cover Sheet", "Architectural", "Structural"}));
    CPageNode* architectural = model.FindPageByTitle("Architectural");
    ASSERT_NE(architectural, nullptr);
    EXPECT_EQ(architectural->GetKind(), kFolderKind);
    EXPECT_EQ(architectural->GetChildCount(), 2);

    // The cover sheet's hotspot jumps to the floor plan.
    CPageNode* cover = model.FindPageByTitle("G-001 Cover Sheet");
    CPageNode* plan = model.FindPageByTitle("A-101 Floor Plan");
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetParent(), architectural);
    CActionBlock* jump = nullptr;
    for (int i = 0; CLayer* layer = cover->GetLayerAt(i); ++i)
        for (const auto& e : layer->GetEntities())
            if (e->GetType() == kRectangularHotspot)
                if (auto* a = static_cast<CActionBlock*>(e->GetBlock(kActionBlock))) jump = a;
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->ResolveTargetPage(), plan);
    // A review layer on the cover holds markup of every common kind, read back as written.
    CLayer* review = cover->FindLayerByName("Review");
    ASSERT_NE(review, nullptr);
    std::vector<int> kinds;
    for (const auto& e : review->GetEntities()) kinds.push_back(e->GetType());
    EXPECT_EQ(kinds, (std::vector<int>{kLine, kPolyline, kRectangle, kHighlight, kLine, kText, kArc, kPoint,
                                       kNote, kAttachment}));
    auto* text = static_cast<CTextBlock*>(review->GetEntity(5)->GetBlock(kTextBlock));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "FIELD VERIFY\nALL DIMENSIONS");

    // Every sheet is an E-size Group 4 image beside the document that libtiff decodes whole, with a drawing
    // on it and a title block along its right edge.
    int sheets = 0;
    for (const CSampleSheet& sheet : SampleSheets()) {
        CPageNode* page = model.FindPageByTitle(sheet.number + " " + sheet.title);
        ASSERT_NE(page, nullptr) << sheet.number;
        EXPECT_EQ(page->GetImageFile(true), SampleImageName(doc.string(), sheet));
        DecodedSheet d = Decode(doc.parent_path() / page->GetImageFile(true));
        ASSERT_TRUE(d.ok) << sheet.number;
        EXPECT_EQ(d.width, 44u * dpi);
        EXPECT_EQ(d.height, 34u * dpi);
        EXPECT_EQ(d.compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(d.bits, 1);
        EXPECT_FLOAT_EQ(d.xres, static_cast<float>(dpi));
        const long all = static_cast<long>(d.width) * d.height;
        EXPECT_GT(d.black, all / 200) << sheet.number;  // a drawing, not a blank page
        EXPECT_LT(d.black, all / 4) << sheet.number;    // nor a black one
        EXPECT_GT(d.blackInTitleBlock, 0) << sheet.number;
        ++sheets;
    }
    EXPECT_EQ(sheets, model.GetPageCount() - 2);  // every page that is not a folder has its sheet
}

TEST(SampleDocument, ABadResolutionWritesNothing) {
    fs::path doc = TestEnvironment::TempFolder() / "bad" / "Sample.zemFR";
    std::string error;
    EXPECT_FALSE(MakeSampleDocument(doc.string(), {0}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(doc.parent_path()));
}
