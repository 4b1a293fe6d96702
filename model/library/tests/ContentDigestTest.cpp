/*
 * Checks the content digests of blocks and layers against byte streams spelled out by hand, and
 * the verdicts of the comparison functions. The expected side is built with Bytes, the actual side
 * by HashEntityBlock or CLayer::ComputeDigest, and both end as 20 raw SHA-1 bytes in a string. A
 * digest tells only equal or different, so one field out of order or of another width fails the
 * whole comparison. The image tests write real files into a temporary folder and place the model's
 * path there, so that bare file names can be found.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/ErrorCodes.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/library/ContentDigest.h"
#include "model/library/tests/ModelTestSupport.h"
#include "platform/testing/TestEnvironment.h"

using zem::testing::EmptyDocument;
using zem::testing::Page;

namespace {

// The expected byte stream, written out independently of the feeders.
struct Bytes {
    std::string s;
    // Writes the lowest byte first whatever the host's byte order: 0x123456 becomes 56 34 12 00.
    // Flags are written this way too, as four bytes.
    Bytes& i32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& f64(double d) {
        std::uint64_t v;
        // memcpy takes the bit pattern without converting the number: 1.5 is 0x3FF8000000000000,
        // written as six zero bytes, then F8 and 3F.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& pt(double x, double y, double z) { return f64(x).f64(y).f64(z); }
    // Only the characters are added, with no length and no terminator, so neighbouring texts run
    // together in the stream.
    Bytes& str(const std::string& t) {
        s += t;
        return *this;
    }
    std::string Digest() const {
        unsigned char d[20];
        // The size is passed explicitly because the stream contains zero bytes.
        CSha1::Compute(s.data(), s.size(), d);
        return std::string(reinterpret_cast<char*>(d), 20);
    }
};

std::string DigestOf(const CEntityBlock& block) {
    CSha1 sha;
    HashEntityBlock(sha, block);
    // HashEntityBlock only feeds the running hash; the digest has to be finished before it is
    // read.
    sha.Final();
    return std::string(reinterpret_cast<const char*>(sha.GetDigest()), 20);
}

std::string LayerDigest(const CLayer& layer) {
    unsigned char d[20];
    layer.ComputeDigest(d);
    return std::string(reinterpret_cast<char*>(d), 20);
}

}  // namespace

TEST(HashEntityBlock, EachKindFeedsItsStoredFieldsInOrder) {
    CEntity hotspot(kRectangularHotspot);
    // NewBlock returns the base type, so the cast must name the class that belongs to the
    // requested kind.
    auto* list = static_cast<CPointListBlock*>(hotspot.NewBlock(kPointListBlock));
    list->SetFilled(true);
    list->SetFillColor(0x123456);
    list->SetStrokeColor(0xFF);
    list->SetStyleWord(-2);
    list->SetMarkerStyle(1);
    list->SetStrokeWidth(1.5);
    list->AddPoint({1, 2, 3});
    // The order is filled, stroked, fill colour, stroke colour, style word, marker style, width,
    // point count, points. Stroked is 1 by default, and the style word -2 appears in two's
    // complement as 0xFFFFFFFE.
    EXPECT_EQ(DigestOf(*list), Bytes()
                                   .i32(1)
                                   .i32(1)
                                   .i32(0x123456)
                                   .i32(0xFF)
                                   .i32(0xFFFFFFFEu)
                                   .i32(1)
                                   .f64(1.5)
                                   .i32(1)
                                   .pt(1, 2, 3)
                                   .Digest());

    auto* arrow = static_cast<CArrowBlock*>(hotspot.NewBlock(kArrowBlock));
    arrow->SetArrowType(3);
    arrow->SetArrowStyle(7);
    // An arrow feeds the point list fields first, here with their defaults and a count of 0 that
    // no points follow, and then its type, style and size.
    EXPECT_EQ(DigestOf(*arrow), Bytes()
                                    .i32(0)
                                    .i32(1)
                                    .i32(0xFFFFFF)
                                    .i32(0)
                                    .i32(0)
                                    .i32(0)
                                    .f64(0)
                                    .i32(0)
                                    .i32(3)
                                    .i32(7)
                                    .f64(0.3)
                                    .Digest());

    auto* text = static_cast<CTextBlock*>(hotspot.NewBlock(kTextBlock));
    text->SetText("Hi");
    text->SetItalic(true);
    text->GetFrame()[0] = {9, 9, 9};  // the frame is not hashed
    Bytes t;
    // Up vector, direction and anchor, then character height, character width and line spacing.
    t.pt(0, 1, 0).pt(1, 0, 0).pt(0, 0, 0).f64(0.25).f64(0).f64(1.0);
    // Justification 1, foreground, background 0x40FFFFFF, two reserved words, angle, the third
    // reserved word and weight 400.
    for (std::uint32_t v : {1u, 0u, 0x40FFFFFFu, 0u, 0u, 0u, 0u, 400u}) t.i32(v);
    // The four flags are box, italic, underline and strike-out; just italic was set. The font name
    // and the text close the stream.
    t.i32(0).i32(1).i32(0).i32(0).str("Arial").str("Hi");
    EXPECT_EQ(DigestOf(*text), t.Digest());

    auto* arc = static_cast<CArcBlock*>(hotspot.NewBlock(kArcBlock));
    arc->SetFullCircle(true);
    Bytes a;
    // Apart from the full circle setting the arc is untouched, so these numbers also pin the
    // defaults of a new CArcBlock.
    a.i32(1).i32(1).i32(0).i32(0).i32(0xFFFFFF).i32(0).f64(0).f64(0.002).f64(0).f64(0).f64(1);
    a.pt(1, 0, 0).pt(1, 0, 0).pt(0, 0, 0);
    EXPECT_EQ(DigestOf(*arc), a.Digest());

    auto* action = static_cast<CActionBlock*>(hotspot.NewBlock(kActionBlock));
    action->SetActionType(2);
    action->SetActionValue(17);
    action->SetCommandFlag(true);
    action->SetCommandText("run");
    action->SetProgramCommand(3);
    action->SetReferenceText("ref");
    // The target is the one value that differs between the hotspot and the note, so both
    // expectations share this stream.
    const auto actionBytes = [](std::uint32_t target) {
        return Bytes()
            .i32(0)
            .pt(0, 0, 0)
            .pt(0, 0, 0)
            .i32(2)
            .i32(target)
            .i32(0)
            .i32(1)
            .str("run")
            .i32(0)
            .i32(3)
            .str("ref");
    };
    EXPECT_EQ(DigestOf(*action), actionBytes(17).Digest());
    CEntity note(kNote);
    std::unique_ptr<CEntityBlock> copy = action->Clone();
    // Ownership moves into the note, so the block is fetched back from it before further use.
    note.AddBlock(std::move(copy));
    auto* noteAction = static_cast<CActionBlock*>(note.GetBlock(kActionBlock));
    // Set once more on the note's own block, so that the 0 expected below cannot come from a value
    // lost in copying.
    noteAction->SetActionValue(17);
    EXPECT_EQ(DigestOf(*noteAction), actionBytes(0).Digest());  // a note's target is fed as 0

    auto* attach = static_cast<CAttachmentBlock*>(hotspot.NewBlock(kAttachmentBlock));
    attach->SetFileName("a.txt");
    attach->SetData("xy", 2);
    // The attached data is preceded by its length, 2, whereas the file name has no length before
    // it.
    EXPECT_EQ(DigestOf(*attach), Bytes().pt(1, 0, 0).i32(1).str("a.txt").i32(2).str("xy").Digest());
}

TEST(HashEntityBlock, AnImageBlockFeedsItsNameAndTheFileItNames) {
    auto model = EmptyDocument();
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    // The document itself is never written here; its path only tells where "seal.bmp" is to be
    // looked for.
    model->SetPath((folder / "doc.zemFR").string());
    zem::testing::WriteFile(folder / "seal.bmp", "BMdata");
    CPageNode* page = model->AddPageAtIndent(Page(kPageKind, "P"));
    CEntity* overlay = page->AddLayer("L", true, 0)->NewEntity(kImageOverlay);
    auto* image = static_cast<CImageBlock*>(overlay->NewBlock(kImageBlock));
    image->SetImageFile("seal.bmp");
    EXPECT_EQ(DigestOf(*image), Bytes().str("seal.bmp").str("BMdata").Digest());
    image->SetImageFile("missing.bmp");
    // A file that cannot be found is no error: the name alone is hashed.
    EXPECT_EQ(DigestOf(*image), Bytes().str("missing.bmp").Digest());
}

TEST(HashEntityBlock, AnUnknownKindIsRefused) {
    // Kind 9 has no feeder. The struct can be instantiated with just these two overrides, so the
    // other virtual methods have bodies in the base.
    struct Strange : CEntityBlock {
        std::unique_ptr<CEntityBlock> Clone() const override { return nullptr; }
        int GetKind() const override { return 9; }
    } strange;
    CSha1 sha;
    try {
        HashEntityBlock(sha, strange);
        // Reached only when nothing was thrown; without it a silently accepted kind would pass the
        // test.
        FAIL() << "no error";
    } catch (ZV_ERR code) {
        EXPECT_EQ(code, ZV_ERR_NOT_SUPPORTED);
    }
}

TEST(CLayer, DigestCoversNameAttributesAndEntitiesButNotPasswordOrHighlight) {
    CPageNode page(kPageKind, "");
    CLayer* layer = page.AddLayer("Markup", true, 0);
    CEntity* line = layer->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint({1, 1, 0});

    Bytes expected;
    // The stream opens with the layer name, followed by its flags, integer attributes, sizes and
    // font name. The 1 after "Arial" is the number of entities.
    expected.str("Markup");
    for (int f : {1, 1, 1, 0, 0, 1, 1}) expected.i32(static_cast<std::uint32_t>(f));
    for (std::uint32_t v : {0xDFFFFFu, 0xFFu, 0xFFu, 0xFFFFFFu, 0xFF0000u, 0u, 2u, 3u, 0u}) expected.i32(v);
    expected.f64(0.25).f64(0.25).f64(1.5).f64(0.25).str("Arial").i32(1);
    expected.i32(kLine).f64(1.0).i32(1);
    // This is the point list stream from the first test, with default look and one point at
    // (1,1,0).
    expected.i32(0).i32(1).i32(0xFFFFFF).i32(0).i32(0).i32(0).f64(0).i32(1).pt(1, 1, 0);
    const std::string before = LayerDigest(*layer);
    EXPECT_EQ(before, expected.Digest());

    // Three excluded attributes are changed together, so the single comparison below covers them
    // all.
    layer->SetTextAttribute(kAttrPassword, "secret");
    layer->SetColorAttribute(kAttrHighlightColor, 0x123);
    layer->SetColorAttribute(kAttrNoteColor, 0x456);
    EXPECT_EQ(LayerDigest(*layer), before);
    CEntity* inProgress = layer->NewEntity(kLine);
    inProgress->SetNotSaved(true);
    EXPECT_NE(LayerDigest(*layer), before);  // it is counted, though it feeds nothing itself
    inProgress->Delete();

    layer->SetName("Other");
    const std::string renamed = LayerDigest(*layer);
    EXPECT_NE(renamed, before);
    // This check and the next compare with a digest taken just before the change, so only that one
    // edit can explain the difference.
    layer->SetColorAttribute(kAttrLineColor, 0x00FF00);
    EXPECT_NE(LayerDigest(*layer), renamed);
    const std::string recoloured = LayerDigest(*layer);
    points->SetPoint(0, 2, 1, 0);
    EXPECT_NE(LayerDigest(*layer), recoloured);

    // Two separate objects with equal content must compare as 1, which shows that identity plays
    // no part; different content gives -1.
    CLayer empty("Empty", true, 0), alsoEmpty("Empty", true, 0);
    EXPECT_EQ(empty.CompareContent(alsoEmpty), 1);
    EXPECT_EQ(empty.CompareContent(*layer), -1);
    CDigestRecord record;
    EXPECT_EQ(empty.UpdateSignatureDigest(&record), 1);
    EXPECT_FALSE(record.IsEmpty());
}

TEST(ComparePageImages, ByRecordsOrByFiles) {
    auto model = EmptyDocument();
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    model->SetPath((folder / "doc.zemFR").string());
    zem::testing::WriteFile(folder / "multi.tif", "pages");
    zem::testing::WriteFile(folder / "other.tif", "other");
    // The file name serves both as the page's name and as its image, and is relative to the
    // temporary folder.
    auto page = [&](const char* file) {
        CPageNode* p = model->AddPageAtIndent(Page(kPageKind, file));
        p->SetImageFile(file, false);
        return p;
    };
    // The ";PG" suffix selects a page within the file. The two pages share one file on disk and
    // are expected to compare as equal.
    CPageNode* first = page("multi.tif;PG1");
    CPageNode* second = page("multi.tif;PG2");
    CPageNode* other = page("other.tif");
    // No such file exists yet; it is written near the end of the test.
    CPageNode* missing = page("gone.tif");
    CPageNode* none = page("");

    // Two nulls give 0, a value of its own; otherwise 1 stands for equal and -1 for different or
    // for one null page.
    EXPECT_EQ(ComparePageImages(nullptr, nullptr), 0);
    EXPECT_EQ(ComparePageImages(first, nullptr), -1);
    EXPECT_EQ(ComparePageImages(first, second), 1);  // one file, two pages
    EXPECT_EQ(ComparePageImages(first, other), -1);
    // Checked in both directions, since the missing file may be on either side. Two pages without
    // any image count as equal.
    EXPECT_EQ(ComparePageImages(missing, first), -1);
    EXPECT_EQ(ComparePageImages(first, missing), -1);
    EXPECT_EQ(ComparePageImages(none, none), 1);
    EXPECT_EQ(ComparePageImages(none, first), -1);

    // All-zero records hold no digest: the files decide.
    first->CreateHashRecordIH();
    other->CreateHashRecordIH();
    EXPECT_EQ(ComparePageImages(first, other), -1);
    EXPECT_EQ(ComparePageImages(first, second), 1);

    unsigned char digest[20];
    // This is the true digest of other.tif, whose content is the five characters "other", so
    // record and file agree.
    CSha1::Compute("other", 5, digest);
    other->CreateHashRecordIH()->SetBytes(digest);
    // One side now has a filled record and the other an all-zero one, and the result must still
    // reflect the different contents.
    EXPECT_EQ(ComparePageImages(other, first), -1);
    missing->CreateHashRecordIH()->SetBytes(digest);  // the record speaks for the missing file
    EXPECT_EQ(ComparePageImages(other, missing), 1);
    zem::testing::WriteFile(folder / "gone.tif", "other");
    // With its record gone, the page depends on the file just written. The same five bytes must
    // then match the other page, which still has its record.
    missing->DeleteHashRecords();
    EXPECT_EQ(ComparePageImages(missing, other), 1);
}
