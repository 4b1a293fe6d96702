// Inserting the pages of a multi-page TIFF that the test writes with libtiff: one page per image page,
// titled and referenced by their page numbers.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "pages/TreeViewPages.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Writes four.tif into the test root and returns its full path, which the test needs again because
// the expected page references are that path plus ";PG" and a number. Every image page is 64 by 32
// pixels with one bit per pixel.
std::string WriteFourPageTiff() {
    const std::string path = (zem::testing::TestEnvironment::Root() / "four.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    for (int page = 0; page < 4; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The page number in the file counts from 0, so the loop stores 0 to 3 of 4, while the
        // titles and the ";PG" references expected below count from 1.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, 4);
        // 64 pixels at one bit each make the 8 bytes of a row. Setting one byte per page gives
        // each page its own black bar: page 2 of the loop has pixels 16 to 23 black.
        unsigned char row[8] = {};
        row[page] = 0xFF;
        for (int y = 0; y < 32; ++y) TIFFWriteScanline(tif, row, uint32_t(y), 0);
        // Ends this image page and starts an empty one, which is why the loop sets all the tags
        // again for each page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return path;
}

}  // namespace

TEST(InsertImageFilePages, AFourPageTiffAsAnOwnPdfFolderGivesItsPagesAsChildren) {
    RegisterPageDataFactories();
    const std::string file = WriteFourPageTiff();
    CTW2Doc1 doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    doc.ClearEngineState();
    CTreeViewPages tree(&doc);
    std::vector<CPageTreeItem*> collected;
    // Kind 8 makes the first image page the parent and hangs the other three below it with kind 4.
    // The empty title lets the titles come from the file name.
    CPageTreeItem* last =
        tree.InsertImageFilePages(nullptr, file.c_str(), "", 8, kInsertLastChild, &collected, 0);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(collected.size(), 4u);
    ASSERT_EQ(root->GetChildPages().size(), 1u);
    CPageNode* first = root->GetChildPages().front().get();
    EXPECT_EQ(first->GetKind(), 8);
    EXPECT_EQ(first->GetTitle(), "four.tif Pg.   1");
    EXPECT_EQ(first->GetImageFile(false), file + ";PG1");
    ASSERT_EQ(first->GetChildPages().size(), 3u);
    int g = 2;
    for (const auto& child : first->GetChildPages()) {
        EXPECT_EQ(child->GetKind(), 4);
        EXPECT_EQ(child->GetTitle(), "four.tif Pg.   " + std::to_string(g));
        EXPECT_EQ(child->GetImageFile(false), file + ";PG" + std::to_string(g));
        // The 20 digest bytes are expected to be equal although the pictures differ, so the digest
        // does not tell the pages of one file apart.
        EXPECT_EQ(std::memcmp(child->GetImageDigest(), first->GetImageDigest(), 20), 0);
        ++g;
    }
    // The returned item is the last page inserted, here the fourth, and not the parent that stands
    // for the first.
    EXPECT_EQ(last->node, first->GetChildPages().back().get());
    // The tree shows them, numbered by folder.
    EXPECT_EQ(tree.GetModel().index(0, 0, tree.GetModel().index(0, 0, {})).data().toString(),
              "1. four.tif Pg.   1");

    // A single-page file, or a kind that keeps files whole, gives one page with the reference unchanged.
    CTreeViewPages again(&doc);
    // Kind 2 keeps the four-page file whole, so the reference has no ";PG" part and the given
    // title is used as it stands. Null is accepted for the list of collected items.
    CPageTreeItem* one =
        again.InsertImageFilePages(nullptr, file.c_str(), "Whole", 2, kInsertLastChild, nullptr, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->node->GetImageFile(false), file);
    EXPECT_EQ(one->node->GetTitle(), "Whole");
}
