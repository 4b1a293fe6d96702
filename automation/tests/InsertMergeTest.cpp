/*
 * Exercises InsertDocument and MergeDocuments, which both write their result back into the first
 * document. The tests build documents and small TIFF sheets in the job folder, call the method
 * through an Object, then load the first file again and compare its page tree, layers, signatures
 * and format code. Failing calls are checked for their code and for a first file that is unchanged
 * byte for byte. Since a successful call overwrites its input, tests that run several successful
 * cases write the documents anew for each one.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include "automation/lib/Methods.h"
#include "automation/tests/KavotteFixtures.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/SignatureList.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using namespace kavfix;

std::vector<std::string> Titles(const CDocumentModel& model) {
    std::vector<std::string> out;
    // Dots show the depth below the top level: indent 1 gets none and indent 3 gets two, as in
    // "..E1". The subtraction needs an indent of at least 1; the lists compared in these tests
    // contain no line for the root.
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next())
        out.push_back(std::string(std::size_t(page->GetIndent() - 1), '.') + page->GetTitle());
    return out;
}

fs::path MakeExtra(const std::string& name) {
    // This title, and not the file name, becomes the name of the folder that InsertDocument
    // creates around the pages. E1 refers to the A101.tif that MakePlans puts into the same
    // folder.
    Doc doc("Extra");
    doc.Add(kPageKind, "E1", "A101.tif");
    doc.Add(kPageKind, "E2", "");
    const fs::path path = JobFolder() / name;
    EXPECT_EQ(doc.Save(path), 0u);
    return path;
}

TEST(KavotteInsertDocument, InsertsTheSecondDocumentAsAFolderAndSavesInPlace) {
    // Page numbers in the cases count this list from 1: 2 is Floor Plan and 4 is Cover, while 0
    // stands for the root.
    const std::vector<std::string> before = {"Architectural", ".Floor Plan", ".", "Cover"};
    const struct {
        int page, position;
        std::vector<std::string> titles;
    } cases[] = {
        {2, KAVOTTE_INSERT_AFTER, {"Architectural", ".Floor Plan", ".Extra", "..E1", "..E2", ".", "Cover"}},
        {2, KAVOTTE_INSERT_BEFORE, {"Architectural", ".Extra", "..E1", "..E2", ".Floor Plan", ".", "Cover"}},
        {0, KAVOTTE_INSERT_LAST_CHILD, {"Architectural", ".Floor Plan", ".", "Cover", "Extra", ".E1", ".E2"}},
        {0,
         KAVOTTE_INSERT_FIRST_CHILD,
         {"Extra", ".E1", ".E2", "Architectural", ".Floor Plan", ".", "Cover"}},
        // A page beyond the last is the first page.
        {99,
         KAVOTTE_INSERT_FIRST_CHILD,
         {"Architectural", ".Extra", "..E1", "..E2", ".Floor Plan", ".", "Cover"}},
        {4,
         KAVOTTE_INSERT_FIRST_CHILD,
         {"Architectural", ".Floor Plan", ".", "Cover", ".Extra", "..E1", "..E2"}},
    };
    Object o;
    for (const auto& c : cases) {
        // The call saves in place, so every case needs a fresh set; otherwise the folder inserted
        // by the previous case would still be in the tree.
        const fs::path plans = MakePlans(JobFolder());
        // Checks the starting tree, so that a changed fixture is not mistaken for a wrong insert.
        ASSERT_EQ(Titles(*Load(plans)), before);
        const fs::path extra = MakeExtra("Extra.zemFR");
        uint32_t err = 1;
        EXPECT_EQ(o->InsertDocument(plans.c_str(), c.page, c.position, extra.c_str(), &err), 0);
        ASSERT_EQ(err, 0u) << c.page << " " << c.position;
        auto merged = Load(plans);
        EXPECT_EQ(Titles(*merged), c.titles) << c.page << " " << c.position;
        // The format code and the first signature must still be those of the set, not replaced by
        // the inserted document, which has no signature.
        int type = 0, code = 0;
        merged->GetFormat(type, code);
        EXPECT_EQ(code, 2011);
        EXPECT_EQ(merged->GetSignature(0)->GetField(SIG_FIELD_ID), "Office");
        // Both documents lie in the same folder, so the image reference needs no rebasing and
        // stays as it was written.
        EXPECT_EQ(merged->FindPageByTitle("E1")->GetImageFile(false), "A101.tif");
    }
}

TEST(KavotteInsertDocument, AnInsertThatCannotHappenReturnsItsCodeAndKeepsTheFile) {
    const fs::path plans = MakePlans(JobFolder());
    const fs::path extra = MakeExtra("Extra.zemFR");
    // One snapshot serves all cases, because none of them may change the file. Comparing bytes
    // also catches a rewrite that would load with equal content.
    const std::string bytes = Bytes(plans);
    // The first two rows use the valid position 4, so their codes come from the second document,
    // with a missing file told apart from a file of another kind. Positions 0 and 5 lie just
    // outside the accepted range.
    const struct {
        int page, position;
        std::string second;
        uint32_t code;
    } cases[] = {
        {1, 4, (JobFolder() / "missing.zemFR").string(), 0xE0010002u},
        {1, 4, (JobFolder() / "A101.tif").string(), 0xE0000004u},  // not a document
        {1, 0, extra.string(), KAVOTTE_ERR_ARGUMENT},
        {1, 5, extra.string(), KAVOTTE_ERR_ARGUMENT},
        {0, KAVOTTE_INSERT_BEFORE, extra.string(), KAVOTTE_ERR_ARGUMENT},  // nothing goes beside the root
        {0, KAVOTTE_INSERT_AFTER, extra.string(), KAVOTTE_ERR_ARGUMENT},
    };
    Object o;
    for (const auto& c : cases) {
        uint32_t err = 0;
        o->InsertDocument(plans.c_str(), c.page, c.position, c.second.c_str(), &err);
        EXPECT_EQ(err, c.code) << c.page << " " << c.position << " " << c.second;
        EXPECT_EQ(Bytes(plans), bytes);
    }
}

// A reviewer's copy of the set: the same pages with markup of their own, one new sheet, and signatures.
struct Review {
    fs::path plans, review;
};

Review MakeReview() {
    Review r;
    // Has to come first: it creates the job folder that A103.tif is written to, and the A101.tif
    // and A102.tif that the review's pages refer to.
    r.plans = MakePlans(JobFolder());
    WriteBilevelTiff(JobFolder() / "A103.tif", {Bits::Pattern(20, 20, 9)}, COMPRESSION_CCITTFAX4, 400);
    Doc doc("Plans (review)");
    doc.Add(kFolderKind, "Architectural", "", 1);
    CPageNode* plan = doc.Add(kPageKind, "Floor Plan", "A101.tif", 2);
    AddLineLayer(plan, "Review", 1, 2, 3, 4);  // the same layer: not copied again
    AddLineLayer(plan, "Comments", 5, 6, 7, 8);
    plan->GetHotspotsLayer()->NewEntity(kRectangularHotspot);  // hotspots and print areas stay the set's own
    doc.Add(kPageKind, "New Sheet", "A103.tif", 2);  // goes after the page titled like its previous sibling
    CPageNode* second = doc.Add(kPageKind, "", "A102.tif;PG2", 2);
    AddLineLayer(second, "Markup", 10, 20, 30, 40);  // drawn at scale 1 on a page the set has at scale 2
    doc.Add(kPageKind, "Cover", "", 1);
    // Same Id and same other information as the signature MakePlans adds, so the merge must not
    // list it twice. The next one matches nothing in the set and is expected as an addition.
    AddSignature(*doc.model, "Office", "Site office::P-7");
    AddSignature(*doc.model, "Reviewer", "Review desk::R-1");
    r.review = JobFolder() / "Review.zemFR";
    EXPECT_EQ(doc.Save(r.review), 0u);
    return r;
}

TEST(KavotteMergeDocuments, BringsTheReviewersLayersSignaturesAndNewSheetsIn) {
    const Review r = MakeReview();
    Object o;
    uint32_t err = 1;
    EXPECT_EQ(o->MergeDocuments(r.plans.c_str(), r.review.c_str(), &err), 0);
    ASSERT_EQ(err, 0u);
    auto merged = Load(r.plans);
    // New Sheet follows Floor Plan because that is its previous sibling in the review. The other
    // review pages match pages of the set and add no lines.
    EXPECT_EQ(Titles(*merged),
              (std::vector<std::string>{"Architectural", ".Floor Plan", ".New Sheet", ".", "Cover"}));
    CPageNode* plan = merged->FindPageByTitle("Floor Plan");
    std::vector<std::string> layers;
    for (int i = 0; i < plan->GetItemCount(); ++i)
        if (const CLayer* layer = plan->GetLayerAt(i)) layers.push_back(layer->GetName());
    // Review appears once although both documents have it with the same line, and Comments is
    // added behind the page's own layers.
    EXPECT_EQ(layers, (std::vector<std::string>{"Hotspots", "Printer Extents", "Review", "Comments"}));
    // The review has one hotspot on this page, so a count of 0 shows that it was left behind.
    EXPECT_EQ(plan->GetHotspotsLayer()->GetEntityCount(), 0);
    // The reviewer's markup is scaled to the set's scale of the page.
    CPageNode* second = merged->FindPageByImageFile("A102.tif;PG2");
    const CLayer* markup = second->FindLayerByName("Markup");
    ASSERT_NE(markup, nullptr);
    const auto* points = static_cast<CPointListBlock*>(markup->GetEntity(0)->GetBlock(kPointListBlock));
    // The review drew from (10, 20) to (30, 40) at scale 1. The set's page has scale 2, so each
    // coordinate doubles to (20, 40) and (60, 80), and the page keeps its own scale.
    EXPECT_EQ(points->GetPoint(0), CVector3(20, 40, 0));
    EXPECT_EQ(points->GetPoint(1), CVector3(60, 80, 0));
    EXPECT_EQ(second->GetScale(), 2);
    std::vector<std::string> ids;
    for (int i = 0; i < merged->GetSignatures()->GetCount(); ++i)
        ids.push_back(merged->GetSignature(i)->GetField(SIG_FIELD_ID));
    EXPECT_EQ(ids, (std::vector<std::string>{"Office", "Reviewer"}));
    int type = 0, code = 0;
    merged->GetFormat(type, code);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(code, 2011);
    // The seal of the set is renewed by the save.
    EXPECT_FALSE(merged->GetSignature(0)->GetDigestRecord().IsEmpty());
    // A101, A102 and A103: each image file is read once however often it is compared.
    EXPECT_LE(kavotte::LastMergeFileDigests(), 3);
}

// Pages at the top of the reviewer's tree go under the set's root: after the page titled like their
// previous sibling, or first when there is none.
TEST(KavotteMergeDocuments, NewTopLevelPagesGoUnderTheRoot) {
    const fs::path plans = MakePlans(JobFolder());
    // Different seeds give the two new sheets different pixels, so neither can pass for the other
    // or for a sheet of the set.
    WriteBilevelTiff(JobFolder() / "I1.tif", {Bits::Pattern(16, 16, 21)}, COMPRESSION_CCITTFAX4, 400);
    WriteBilevelTiff(JobFolder() / "N1.tif", {Bits::Pattern(16, 16, 22)}, COMPRESSION_CCITTFAX4, 400);
    Doc doc("Review");
    // Index has no previous sibling and so goes first under the root. Notes follows Cover in the
    // review and therefore lands after the set's Cover, which is matched and not added again.
    doc.Add(kPageKind, "Index", "I1.tif");
    doc.Add(kPageKind, "Cover", "");
    doc.Add(kPageKind, "Notes", "N1.tif");
    const fs::path review = JobFolder() / "Top.zemFR";
    ASSERT_EQ(doc.Save(review), 0u);
    Object o;
    uint32_t err = 1;
    o->MergeDocuments(plans.c_str(), review.c_str(), &err);
    ASSERT_EQ(err, 0u);
    EXPECT_EQ(Titles(*Load(plans)),
              (std::vector<std::string>{"Index", "Architectural", ".Floor Plan", ".", "Cover", "Notes"}));
}

TEST(KavotteMergeDocuments, ADocumentMergedWithItselfGainsNothing) {
    const fs::path plans = MakePlans(JobFolder());
    // Describe writes out the format code, pages, layers, points and signature fields, so one
    // string comparison covers everything a merge could have duplicated.
    const std::string before = Describe(*Load(plans));
    Object o;
    uint32_t err = 1;
    // The same path is given twice, so the file that is read as the second document is also the
    // one that gets saved.
    o->MergeDocuments(plans.c_str(), plans.c_str(), &err);
    ASSERT_EQ(err, 0u);
    EXPECT_EQ(Describe(*Load(plans)), before);
}

TEST(KavotteMergeDocuments, FirstSignaturesFollowTheirRules) {
    // A first signature whose Id begins with INVALID: gives way to a valid one from the other
    // document, but an invalid one is not brought in: nothing plus INVALID:Theirs stays empty.
    // When the set has a valid first signature, it stays, so Office plus Reviewer gives Office.
    const struct {
        std::vector<std::string> mine, theirs, merged;
    } cases[] = {
        {{}, {"Reviewer"}, {"Reviewer"}},       {{"INVALID:Old"}, {"Reviewer"}, {"Reviewer"}},
        {{"Office"}, {"Reviewer"}, {"Office"}}, {{"INVALID:Old"}, {"INVALID:Theirs"}, {"INVALID:Old"}},
        {{}, {"INVALID:Theirs"}, {}},
    };
    Object o;
    for (const auto& c : cases) {
        Doc mine("Mine"), theirs("Theirs");
        mine.Add(kPageKind, "P", "");
        theirs.Add(kPageKind, "P", "");
        for (const auto& id : c.mine) AddSignature(*mine.model, id, id + "::K");
        for (const auto& id : c.theirs) AddSignature(*theirs.model, id, id + "::K");
        // MakePlans is not used here, so the test has to create the job folder itself.
        fs::create_directories(JobFolder());
        ASSERT_EQ(mine.Save(JobFolder() / "mine.zemFR"), 0u);
        ASSERT_EQ(theirs.Save(JobFolder() / "theirs.zemFR"), 0u);
        uint32_t err = 1;
        o->MergeDocuments((JobFolder() / "mine.zemFR").c_str(), (JobFolder() / "theirs.zemFR").c_str(), &err);
        ASSERT_EQ(err, 0u);
        auto merged = Load(JobFolder() / "mine.zemFR");
        std::vector<std::string> ids;
        for (int i = 0; i < merged->GetSignatures()->GetCount(); ++i)
            ids.push_back(merged->GetSignature(i)->GetField(SIG_FIELD_ID));
        // In the message, mine may be empty and is tested before its first element is read; theirs
        // has one entry in every case.
        EXPECT_EQ(ids, c.merged) << (c.mine.empty() ? "none" : c.mine[0]) << " + " << c.theirs[0];
    }
    // Further signatures overwrite those of the same key, or are added.
    Doc mine("Mine"), theirs("Theirs");
    mine.Add(kPageKind, "P", "");
    theirs.Add(kPageKind, "P", "");
    AddSignature(*mine.model, "Office", "x::P-7");
    // Shares its other information, desk::R-1, with New review below although the Ids differ. New
    // review therefore takes over its place at index 1, while desk::C-3 matches nothing and is
    // appended, which makes three signatures.
    AddSignature(*mine.model, "Old review", "desk::R-1");
    AddSignature(*theirs.model, "Office", "x::P-7");
    AddSignature(*theirs.model, "New review", "desk::R-1");
    AddSignature(*theirs.model, "Checker", "desk::C-3");
    ASSERT_EQ(mine.Save(JobFolder() / "mine.zemFR"), 0u);
    ASSERT_EQ(theirs.Save(JobFolder() / "theirs.zemFR"), 0u);
    uint32_t err = 1;
    o->MergeDocuments((JobFolder() / "mine.zemFR").c_str(), (JobFolder() / "theirs.zemFR").c_str(), &err);
    ASSERT_EQ(err, 0u);
    auto merged = Load(JobFolder() / "mine.zemFR");
    ASSERT_EQ(merged->GetSignatures()->GetCount(), 3);
    EXPECT_EQ(merged->GetSignature(1)->GetField(SIG_FIELD_ID), "New review");
    EXPECT_EQ(merged->GetSignature(2)->GetField(SIG_FIELD_ID), "Checker");
}

TEST(KavotteMergeDocuments, ASecondDocumentThatDoesNotOpenLeavesTheFirstAsItWas) {
    const fs::path plans = MakePlans(JobFolder());
    const std::string bytes = Bytes(plans);
    Object o;
    uint32_t err = 0;
    o->MergeDocuments(plans.c_str(), (JobFolder() / "missing.zemFR").c_str(), &err);
    EXPECT_EQ(err, 0xE0010002u);
    // The image exists but is not a document, so it must give a different code from the missing
    // file above. The byte comparison after both calls covers the two failures together.
    o->MergeDocuments(plans.c_str(), (JobFolder() / "A101.tif").c_str(), &err);
    EXPECT_EQ(err, 0xE0000004u);
    EXPECT_EQ(Bytes(plans), bytes);
}

// A keyed document keeps its own format and key: the merged file opens as before.
TEST(KavotteMergeDocuments, KeepsTheFirstDocumentsOwnFormat) {
    const Review r = MakeReview();
    auto keyed = Load(r.plans);
    const fs::path locked = JobFolder() / "Plans.zemFA";
    // Saves the same pages with code 2099 and a key, so that the first document's format differs
    // from the 2011 that the other merge test finds.
    ASSERT_EQ(keyed->Save(locked.c_str(), 2, 2099, "SITE-KEY-42", false, false), 0u);
    Object o;
    uint32_t err = 1;
    // The call receives two paths and no format, so the 2099 found afterwards has to come from the
    // first document.
    o->MergeDocuments(locked.c_str(), r.review.c_str(), &err);
    ASSERT_EQ(err, 0u);
    auto merged = Load(locked);
    int type = 0, code = 0;
    merged->GetFormat(type, code);
    EXPECT_EQ(code, 2099);
    // Proves that the merge really brought a page in, so the kept format is not just that of an
    // untouched file.
    EXPECT_NE(merged->FindPageByTitle("New Sheet"), nullptr);
    // The code can also be read at the start of the file itself, as the last four of its first ten
    // characters.
    EXPECT_EQ(Bytes(locked).substr(0, 10), "ZX20002099");
}

}  // namespace

TEST(KavotteMergeDocuments, ACopiedLayerNamedLikeOneOfThePageTakesANameOfItsOwn) {
    // The set's Floor Plan already has a layer named Review with a line from (1, 2) to (3, 4),
    // which both incoming names have to avoid.
    const fs::path plans = MakePlans(JobFolder());
    Doc doc("Plans (review)");
    doc.Add(kFolderKind, "Architectural", "", 1);
    CPageNode* plan = doc.Add(kPageKind, "Floor Plan", "A101.tif", 2);
    AddLineLayer(plan, "review", 9, 9, 8, 8);      // another "Review" in other case, with other markup
    AddLineLayer(plan, "Review (2)", 7, 7, 6, 6);  // and one that already carries the next name
    const fs::path review = JobFolder() / "Review.zemFR";
    ASSERT_EQ(doc.Save(review), 0u);
    Object o;
    uint32_t err = 1;
    EXPECT_EQ(o->MergeDocuments(plans.c_str(), review.c_str(), &err), 0);
    ASSERT_EQ(err, 0u);
    auto merged = Load(plans);
    CPageNode* page = merged->FindPageByTitle("Floor Plan");
    std::vector<std::string> layers;
    for (int i = 0; i < page->GetItemCount(); ++i)
        if (const CLayer* layer = page->GetLayerAt(i)) layers.push_back(layer->GetName());
    // Names are compared without regard to case, and against layers copied earlier in the same
    // merge. So review becomes "review (2)", then the incoming "Review (2)" collides with that one
    // and gets a suffix of its own instead of being counted up to (3).
    EXPECT_EQ(layers, (std::vector<std::string>{"Hotspots", "Printer Extents", "Review", "review (2)",
                                                "Review (2) (2)"}));
}

TEST(KavotteInsertDocument, PagesFromAnotherFolderStillFindTheirImages) {
    const fs::path plans = MakePlans(JobFolder());
    // The second document lives in a folder of its own, its sheets beside it, named relative to it (one in
    // Windows form), one by a full path.
    const fs::path other = Folder() / "elsewhere" / "set";
    fs::create_directories(other / "sheets");
    WriteBilevelTiff(other / "sheets" / "E101.tif", {Bits::Pattern(20, 20, 4)}, COMPRESSION_CCITTFAX4, 200);
    WriteBilevelTiff(other / "E102.tif", {Bits::Pattern(20, 20, 5)}, COMPRESSION_CCITTFAX4, 200);
    const fs::path absolute = other / "E102.tif";
    Doc doc("Extra");
    doc.Add(kPageKind, "E1", "sheets/E101.tif");
    doc.Add(kPageKind, "E2", "sheets\\E101.tif;PG1");
    doc.Add(kPageKind, "E3", absolute.string());
    const fs::path extra = other / "Extra.zemFR";
    ASSERT_EQ(doc.Save(extra), 0u);
    Object o;
    uint32_t err = 1;
    EXPECT_EQ(o->InsertDocument(plans.c_str(), 0, KAVOTTE_INSERT_LAST_CHILD, extra.c_str(), &err), 0);
    ASSERT_EQ(err, 0u);
    auto merged = Load(plans);
    // From the job folder the way back is ../elsewhere/set, so sheets/E101.tif must become
    // ../elsewhere/set/sheets/E101.tif. The backslash form gives the same path with forward
    // slashes and keeps its ;PG1 suffix, and the full path is left alone.
    const fs::path back = fs::relative(other, JobFolder());
    EXPECT_EQ(merged->FindPageByTitle("E1")->GetImageFile(false),
              (back / "sheets/E101.tif").generic_string());
    EXPECT_EQ(merged->FindPageByTitle("E2")->GetImageFile(false),
              (back / "sheets/E101.tif").generic_string() + ";PG1");
    EXPECT_EQ(merged->FindPageByTitle("E3")->GetImageFile(false), absolute.string());
    // The rebased reference resolves from the first document's folder to the sheet.
    EXPECT_TRUE(fs::exists(JobFolder() / merged->FindPageByTitle("E1")->GetImageFile(false)));
}
