/*
 * Checks what the document does when told to show a page, by writing image files to disk, naming
 * them in pages and calling ShowPage. A test attaches its file with PageWithImage, sets up flags,
 * passwords or dialog answers, and only then calls ShowPage, because questions to the user are
 * answered during that call. The outcome is read from the page's image pointer and flag bits, its
 * zoom and scroll values, the document's current page and last error, and the recorded messages
 * and status text. The cases run from good Group 4 files through missing, damaged, unsupported and
 * locked ones to the blank page and the carried zoom.
 */
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/input/ImageIO.h"
#include "model/document/EnterPasswordDlg.h"
#include "model/document/tests/ShowPageTestSupport.h"

namespace showpage {
namespace {

using ShowPageTest = ShowPageFixture;

TEST_F(ShowPageTest, LoadsAGroup4PageAndFitsItIntoTheView) {
    ASSERT_TRUE(WriteG4Page(jobs / "sheets" / "A101.tif", 1800, 1400, 200, 100, 50, 300, 20));
    // The page names its file with a backslash and relative to the document's folder; the path
    // check below expects it resolved to the real file under jobs.
    CPageNode* page = PageWithImage(1, "sheets\\A101.tif");

    EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF_G4);

    EXPECT_EQ(doc->GetCurrentPage(), page);
    EXPECT_EQ(doc->m_strCurrentImagePath.str(), (jobs / "sheets" / "A101.tif").string());
    const IMAGE_POINTER* ip = AppData(page)->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->width, 1800);
    EXPECT_EQ(ip->line_count, 1400);
    EXPECT_EQ(ip->kind, IMAGE_TYPE_TIFF_G4);
    EXPECT_EQ(ip->dpi, 200);
    EXPECT_DOUBLE_EQ(page->GetImageResolution(), 200);
    EXPECT_TRUE(doc->IsCurrentPageShown());
    // Bit 1 goes with a loaded image: the tests for missing and locked pages preset it and expect
    // ShowPage to clear it.
    EXPECT_EQ(AppData(page)->flags & 1, 1);
    // Shown whole: 1800 x 1400 halves to 900 x 700 exactly at index 71.
    EXPECT_EQ(AppData(page)->largestZoomIndex, 71);
    EXPECT_EQ(ViewOf(page)[0], 71);
    EXPECT_EQ(ViewOf(page)[1], 1);
    EXPECT_EQ(ScaleOf(page)[3], 900);
    EXPECT_EQ(ScaleOf(page)[4], 700);
    // Both offsets are zero because the scaled image fills the view exactly: (900 - 900) / 2 and
    // (700 - 700) / 2.
    EXPECT_EQ(ViewOf(page)[2], 0);
    EXPECT_EQ(ViewOf(page)[3], 0);
    // A shown first page gives 0 here; a page whose image could not be loaded gives -1, so 0 does
    // not mean "none".
    EXPECT_EQ(doc->m_nShownPage, 0);
    EXPECT_GE(view.repaints, 1);
}

TEST_F(ShowPageTest, AnImageNarrowerThanTheViewIsCentred) {
    ASSERT_TRUE(WriteG4Page(jobs / "small.tif", 400, 300, 300));
    CPageNode* page = PageWithImage(1, "small.tif");
    ASSERT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF_G4);
    EXPECT_EQ(ViewOf(page)[0], 0);
    // The image fits unscaled, so the zoom index stays 0 and the offsets go negative: -250 across
    // and -200 down, which leaves equal margins on both sides.
    EXPECT_EQ(ViewOf(page)[2], (400 - 900) / 2);
    EXPECT_EQ(ViewOf(page)[3], (300 - 700) / 2);
}

// A name that points into another folder shows that folder's file, never a same-named file of the
// document's folder; only a name whose file is gone falls back to the document's folder.
TEST_F(ShowPageTest, AnAbsoluteNameIsNotSwappedForASameNamedFileBesideTheDocument) {
    ASSERT_TRUE(WriteG4Page(root / "other" / "A101.tif", 800, 600, 300));
    // The two files share a name but not a size, so the width alone tells which was opened: 800
    // for the other folder, 640 for the document's.
    ASSERT_TRUE(WriteG4Page(jobs / "A101.tif", 640, 480, 300));
    CPageNode* page = PageWithImage(1, (root / "other" / "A101.tif").string());
    ASSERT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF_G4);
    ASSERT_NE(AppData(page)->GetImagePointer(), nullptr);
    EXPECT_EQ(AppData(page)->GetImagePointer()->width, 800);

    // The folder "gone" is never created, so this absolute name cannot be opened and the lookup
    // has to end at the 640 pixel file.
    CPageNode* moved = PageWithImage(2, (root / "gone" / "A101.tif").string());
    ASSERT_EQ(doc->ShowPage(moved), IMAGE_TYPE_TIFF_G4);
    ASSERT_NE(AppData(moved)->GetImagePointer(), nullptr);
    EXPECT_EQ(AppData(moved)->GetImagePointer()->width, 640);
}

TEST_F(ShowPageTest, AMissingFileShowsNoImageAndSaysWhy) {
    CPageNode* page = PageWithImage(2, "sheets\\gone.tif");
    // Set as if an image had been shown before; otherwise the check that the bits are cleared
    // would pass without ShowPage doing anything.
    AppData(page)->flags = 1;

    EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_UNRECOGNISED);

    // The page becomes current although its image failed, so being current and being shown are
    // separate states.
    EXPECT_EQ(doc->GetCurrentPage(), page);
    EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
    EXPECT_EQ(AppData(page)->flags & 3, 0);
    EXPECT_FALSE(doc->IsCurrentPageShown());
    EXPECT_EQ(doc->m_nShownPage, -1);
    EXPECT_NE(doc->LastImageError().find("gone.tif"), std::string::npos) << doc->LastImageError();
    EXPECT_TRUE(answerer.messages.empty());
}

// A Group 4 page whose coded data is broken is not offered for conversion: it says what is wrong.
TEST_F(ShowPageTest, ADamagedGroup4PageSaysSoAndIsNotOfferedForConversion) {
    const fs::path file = jobs / "A101.tif";
    {
        // Busy rows, so that the broken stretch falls among codes rather than long white runs.
        CKitTiffWriter writer;
        ASSERT_EQ(writer.Open(file.string(), CKitTiffWriter::Bilevel, 512, 256, 200, 200), 1);
        std::vector<uint8_t> row(64);
        for (int y = 0; y < 256; ++y) {
            // A row is 64 bytes for 512 pixels. Every fifth byte is 0x3C and the rest are 0, and
            // the pattern moves with each row: row 0 has it at bytes 0, 5, 10, row 1 at 2, 7, 12.
            for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t((x * 7 + size_t(y)) % 5 ? 0 : 0x3C);
            ASSERT_EQ(writer.WriteRow(row.data()), 1);
        }
        ASSERT_EQ(writer.Commit(), 1);
    }
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
    // The offset and count arrays belong to the open TIFF handle, so the values are copied out
    // before TIFFClose frees them.
    const uint64_t at = offsets[0], count = counts[0];
    TIFFClose(tif);
    std::string bytes = zem::testing::ReadFile(file);
    ASSERT_GT(count, 16u);
    // Only the middle half of the first strip is wiped: with 400 coded bytes, 100 to 299 become
    // zero. The header, the directory and the start of the strip stay whole, so the failure comes
    // from the coded data.
    for (uint64_t i = at + count / 4; i < at + count * 3 / 4; ++i)
        bytes[i] = 0;  // no Group 4 code is all zeros
    zem::testing::WriteFile(file, bytes);
    CPageNode* page = PageWithImage(2, "A101.tif");

    doc->ShowPage(page);

    EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
    // The image input's own error box may come; the conversion question never does.
    for (const auto& m : answerer.messages)
        EXPECT_EQ(std::string(m.text).find("Do you want to convert"), std::string::npos) << m.text;
    // A search from the end limited to position 0 is a prefix test, so the wording after "The
    // image is damaged" is left free.
    EXPECT_EQ(doc->LastImageError().rfind("The image is damaged", 0), 0u) << doc->LastImageError();
    EXPECT_EQ(host.status[0].rfind("TW: A101.tif: The image is damaged", 0), 0u) << host.status[0];
}

// A TIFF refused by its directory says the reason found there, on the page and in the status bar, and
// is not offered for conversion; each file is made by libtiff or its tools, as real files are.
TEST_F(ShowPageTest, ARefusedTiffSaysTheRealReasonAndIsNotOfferedForConversion) {
    const fs::path g4 = jobs / "source.tif";
    ASSERT_TRUE(WriteG4Page(g4, 256, 128, 200, 16, 16, 64, 32));
    // Writes an all-zero, single-strip image with one sample per pixel and returns false if
    // libtiff refuses to open the file or write a row. The row buffer is rounded up to whole
    // bytes: 32 pixels of 16 bits need 64 bytes, 70000 of 1 bit need 8750.
    auto withLibtiff = [](const fs::path& file, uint32_t w, uint32_t h, uint16_t bits, uint16_t compression) {
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        if (!tif) return false;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     uint16_t(bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<uint8_t> row((size_t(w) * bits + 7) / 8, 0);
        bool ok = true;
        for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        TIFFClose(tif);
        return ok;
    };
    // The reason is compared with the whole message, not just its start, so a change of wording in
    // the program must be made here too.
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"tiled.tif",
         [&](const fs::path& f) {
             // Tiles of 64 x 64 cut the 256 x 128 source into 4 x 2 tiles. Success is judged by
             // whether the output file exists.
             zem::testing::Tool("tiffcp -c none -t -w 64 -l 64 " + zem::testing::Quote(g4) + " " +
                                zem::testing::Quote(f));
             return fs::exists(f);
         },
         "The image is stored in a way Zembrix cannot show: its pixels are kept in tiles, not in strips."},
        {"deep.tif", [&](const fs::path& f) { return withLibtiff(f, 32, 16, 16, COMPRESSION_NONE); },
         "The image is stored in a way Zembrix cannot show: unsupported bits per sample (16)."},
        {"wide.tif", [&](const fs::path& f) { return withLibtiff(f, 70000, 2, 1, COMPRESSION_CCITTFAX4); },
         "The image is too large: more than 65535 pixels wide or high."},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = jobs / c.name;
        ASSERT_TRUE(c.make(file));
        // With -1 the conversion question can still be asked, as the test with plain.tif shows.
        // Resetting it for each case means that a missing question is due to the refusal, not to
        // an earlier answer.
        doc->m_nImageConversion = -1;
        answerer.messages.clear();
        host.status.clear();
        CPageNode* page = PageWithImage(n++, c.name);

        doc->ShowPage(page);

        EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
        for (const auto& m : answerer.messages)
            EXPECT_EQ(std::string(m.text).find("Do you want to convert"), std::string::npos) << m.text;
        EXPECT_EQ(doc->LastImageError(), c.reason);
        // The status was cleared before the call, so an entry under 0 proves that this ShowPage
        // wrote it; indexing comes only after that check.
        ASSERT_EQ(host.status.count(0), 1u);
        EXPECT_EQ(host.status[0], std::string("TW: ") + c.name + ": " + c.reason);
    }
}

// A TIFF cut short anywhere is damaged, not of a foreign coding: it says so and asks nothing.
TEST_F(ShowPageTest, ATiffCutShortSaysItIsDamagedAndIsNotOfferedForConversion) {
    const fs::path source = jobs / "whole.tif";
    ASSERT_TRUE(WriteG4Page(source, 512, 256, 200, 40, 40, 300, 100));
    // Directory first, as many scanners write it, and at the end, as libtiff writes it.
    const fs::path first = jobs / "first.tif";
    zem::testing::Tool("tiffcp -c g4 " + zem::testing::Quote(source) + " " + zem::testing::Quote(first));
    const std::string layouts[] = {zem::testing::ReadFile(source), zem::testing::ReadFile(first)};
    int n = 1;
    for (const std::string& whole : layouts) {
        // The cuts fall at different depths: 12 bytes keep little more than the 8-byte TIFF
        // header, the thirds stop inside the file, and the last case loses just its final 8 bytes.
        // Each must be reported as damage.
        for (const size_t keep : {size_t(12), whole.size() / 3, whole.size() * 2 / 3, whole.size() - 8}) {
            SCOPED_TRACE("kept " + std::to_string(keep) + " of " + std::to_string(whole.size()));
            const std::string name = "cut" + std::to_string(n) + ".tif";
            zem::testing::WriteFile(jobs / name, whole.substr(0, keep));
            doc->m_nImageConversion = -1;
            answerer.messages.clear();
            host.status.clear();
            // Eight files share three pages: n = 1, 2, 3, 4 gives pages 2, 3, 1, 2, so consecutive
            // files never land on the same page.
            CPageNode* page = PageWithImage(1 + n++ % 3, name);

            doc->ShowPage(page);

            for (const auto& m : answerer.messages)
                EXPECT_EQ(std::string(m.text).find("Do you want to convert"), std::string::npos) << m.text;
            EXPECT_EQ(doc->LastImageError().rfind("The image is damaged", 0), 0u) << doc->LastImageError();
        }
    }
}

TEST_F(ShowPageTest, AnotherPageAfterAMissingOneLoadsAgain) {
    ASSERT_TRUE(WriteG4Page(jobs / "A101.tif", 900, 700, 300));
    doc->ShowPage(PageWithImage(2, "nothing.tif"));
    CPageNode* page = PageWithImage(1, "A101.tif");
    EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF_G4);
    EXPECT_NE(AppData(page)->GetImagePointer(), nullptr);
    // The page without an image still counts as visited, so it is the previous page once the next
    // one loads.
    EXPECT_EQ(doc->GetPreviousPage(), Page(*doc, 2));
}

TEST_F(ShowPageTest, AnUnreadableTiffCodingShowsNoImageAndIsOfferedForConversionOnlyOnce) {
    // A bilevel TIFF stored without compression: a TIFF the program does not show.
    fs::rename(WriteTiff("plain.tif", 64, 32, 200), jobs / "plain.tif");
    CPageNode* page = PageWithImage(1, "plain.tif");
    doc->m_nImageConversion = -1;
    // The answer has to be queued before ShowPage, since the question comes up inside that call.
    answerer.QueueMessageAnswer(IDNO);

    // The file is recognised as a TIFF even though no image results; a missing file gives
    // IMAGE_TYPE_UNRECOGNISED instead.
    EXPECT_EQ(doc->ShowPage(page), IMAGE_TYPE_TIFF);

    EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
    // Going to the page offers to convert its file once; declined, showing it asks nothing more.
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("is NOT an image format accepted by Zembrix!"), -1);
    EXPECT_EQ(AppData(page)->formatWarningShown, 0);
}

// A page whose password was not given stays locked: it is shown without its image in a local
// document, and not at all in a document from a server.
TEST_F(ShowPageTest, ALockedPageShowsNoImage) {
    ASSERT_TRUE(WriteG4Page(jobs / "A101.tif", 900, 700, 300));
    CPageNode* page = PageWithImage(1, "A101.tif");
    // Bit 8 marks the page as locked, and bit 1 is set as if its image were still shown; the
    // second must be gone afterwards.
    AppData(page)->flags = 8 | 1;

    doc->ShowPage(page);
    EXPECT_EQ(doc->GetCurrentPage(), page);
    EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
    EXPECT_EQ(AppData(page)->flags & 3, 0);
    EXPECT_FALSE(doc->IsCurrentPageShown());

    CPageNode* other = PageWithImage(2, "A101.tif");
    AppData(other)->flags = 8;
    doc->m_bRemote = TRUE;
    // The refusal leaves the current page alone: it is still the first page, unlike in the local
    // document above, where the locked page became current.
    EXPECT_EQ(doc->ShowPage(other), -4);
    EXPECT_EQ(doc->GetCurrentPage(), page);
}

TEST_F(ShowPageTest, APasswordProtectedPageShowsOnlyWithItsPassword) {
    ASSERT_TRUE(WriteG4Page(jobs / "A101.tif", 900, 700, 300));
    CPageNode* page = PageWithImage(1, "A101.tif");
    page->AddPassword("s3cret");
    doc->ApplyPagePasswords();
    // The dialog answer captures this variable by reference, so assigning it later changes what is
    // typed the next time the dialog opens.
    const char* entry = "wrong";
    answerer.AnswerDialog(IDD_ENTER_PASSWORD, [&](CDialog& d) {
        d.SetDlgItemText(IDC_PASSWORD_ENTRY, entry);
        return IDOK;
    });

    doc->ShowPage(page);
    EXPECT_EQ(doc->GetCurrentPage(), page);
    EXPECT_EQ(AppData(page)->GetImagePointer(), nullptr);
    EXPECT_NE(AppData(page)->flags & 8, 0);
    EXPECT_FALSE(doc->IsCurrentPageShown());

    CPageNode* second = PageWithImage(2, "A101.tif");
    // This page names the same file as the first but has its own password, so unlocking it depends
    // on the page's password and not on the image.
    second->AddPassword("open2");
    doc->ApplyPagePasswords();
    entry = "open2";
    EXPECT_EQ(doc->ShowPage(second), IMAGE_TYPE_TIFF_G4);
    // The right password clears the locked bit; after the wrong one above it was still set.
    EXPECT_EQ(AppData(second)->flags & 8, 0);
    EXPECT_NE(AppData(second)->GetImagePointer(), nullptr);
    EXPECT_TRUE(doc->IsCurrentPageShown());
}

TEST_F(ShowPageTest, AnExternalDocumentPageShowsTheBlankPage) {
    // This local root is the document's root node and hides the fixture's root folder path for the
    // rest of the test.
    CPageNode* root = doc->GetDocumentModel()->GetRoot();
    CPageNode* position = nullptr;
    CPageNode* external = root->InsertNewPage(position, kExternalDocumentKind, "Spec", kInsertLastChild);
    // The test never creates spec.pdf: what gets shown is BlankPage.TIF, which ends up in the
    // document's folder.
    external->SetImageFile("spec.pdf", false);

    EXPECT_EQ(doc->ShowPage(external), IMAGE_TYPE_TIFF_G4);

    EXPECT_TRUE(fs::exists(jobs / "BlankPage.TIF"));
    const IMAGE_POINTER* ip = AppData(external)->GetImagePointer();
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->width, 3300);
    EXPECT_EQ(ip->line_count, 2550);
}

TEST_F(ShowPageTest, GlobalZoomStateCarriesTheZoomToTheNextPage) {
    // The setting is written before the first ShowPage, so it holds for both pages.
    WriteProfileInt("Screen Options", "Global Zoom State", 1);
    ASSERT_TRUE(WriteG4Page(jobs / "A.tif", 1800, 1400, 200));
    ASSERT_TRUE(WriteG4Page(jobs / "B.tif", 1800, 1400, 200));
    CPageNode* first = PageWithImage(1, "A.tif");
    CPageNode* second = PageWithImage(2, "B.tif");
    doc->ShowPage(first);
    // Page A must be shown first, because the zoom is changed on the page on display. The
    // assertion after it makes sure that 30 took effect before the test moves on.
    Zoom()->SetZoom(30, -1, -1, -1);
    ASSERT_EQ(ViewOf(first)[0], 30);
    doc->ShowPage(second);
    // B has the same size as A, and an image of 1800 x 1400 otherwise opens fitted at index 71, so
    // 30 can only have been carried over.
    EXPECT_EQ(ViewOf(second)[0], 30);
}

}  // namespace
}  // namespace showpage
