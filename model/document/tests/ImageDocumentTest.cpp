/*
 * Opens TIFF images as documents and checks the pages, titles and save path that result. Each test
 * writes an image into `dir`, opens it through OnOpenDocument or OpenImageAsDocument, and reads
 * the page model back. Replies to questions must be queued in `answerer` before the call that
 * asks; the texts shown collect in its `messages`.
 */
#include "DocSaveTestSupport.h"
#include "imaging/input/ImageIO.h"

TEST_F(DocFileTest, MultiPageTiffBecomesOnePagePerImagePage) {
    const fs::path tiff = dir / "plan.tif";
    WriteG4Tiff(tiff, 3);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(tiff.c_str()));
    EXPECT_EQ(Titles(doc),
              (std::vector<std::string>{"plan.tif Pg.   1", "plan.tif Pg.   2", "plan.tif Pg.   3"}));
    for (int n = 1; n <= 3; ++n) {
        // The reference is the full image path plus a page suffix counted from 1, so the second
        // page ends in ";PG2".
        EXPECT_EQ(Page(doc, n)->GetImageFile(false), std::string(tiff.c_str()) + ";PG" + std::to_string(n));
        EXPECT_NE(Page(doc, n)->PeekId(), kNoPageId);
        EXPECT_EQ(Page(doc, n)->GetKind(), kPageKind);
    }
    EXPECT_EQ(doc.GetDocumentTitle(), "Untitled document");
    EXPECT_EQ(doc.m_strPath, (dir / "plan.zemFR").c_str());
    EXPECT_TRUE(doc.IsModified());
    // The same epilogue as a document: panes, page tree and the first page.
    ASSERT_NE(doc.GetPageTreeView(), nullptr);
    // Three pages give four items: the tree holds one entry besides the pages.
    EXPECT_EQ(static_cast<FakePageTree*>(doc.GetPageTreeView())->items.size(), 4u);
    EXPECT_EQ(doc.GetCurrentPage(), Page(doc, 1));

    // Closing asks to save; Yes writes the document beside the image.
    answerer.QueueMessageAnswer(IDYES);
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Do you want to save the changes to\n" + doc.m_strPath + "?");
    // A second document object reads the file back, so the check rests on what was written to
    // disk, not on what `doc` still holds.
    CTW2Doc1 reopened;
    ASSERT_TRUE(reopened.OnOpenDocument((dir / "plan.zemFR").c_str()));
    EXPECT_EQ(Page(reopened, 2)->GetImageFile(false), std::string(tiff.c_str()) + ";PG2");
}

TEST_F(DocFileTest, OnePageTiffBecomesOnePageTitledWithTheFileName) {
    const fs::path tiff = dir / "A101.tif";
    WriteG4Tiff(tiff, 1);
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(tiff.c_str()));
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"A101.tif"}));
    // A single page gets neither the ";PG1" suffix nor a "Pg." title.
    EXPECT_EQ(Page(doc, 1)->GetImageFile(false), tiff.c_str());
    EXPECT_EQ(doc.m_strPath, (dir / "A101.zemFR").c_str());
}

TEST_F(DocFileTest, ImageWithoutPagesIsAnErrorAndChangesNothing) {
    // A TIFF header whose first directory offset is 0: no page at all.
    const fs::path tiff = dir / "blank.tif";
    // The explicit length 8 keeps the zero bytes; without it the string would end after "II*".
    zem::testing::WriteFile(tiff, std::string("II*\0\0\0\0\0", 8));
    auto doc = MakeSheets(2);
    // A marker path: the refused open must leave it and the two sheets as they were.
    doc->m_strPath = "/kept/path.zemFR";
    EXPECT_FALSE(doc->OpenImageAsDocument(tiff.c_str(), IMAGE_TYPE_TIFF));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("holds no pages"), -1);
    EXPECT_EQ(doc->GetDocumentModel()->GetPageCount(), 2);
    EXPECT_EQ(doc->m_strPath, "/kept/path.zemFR");

    // Opened by name it is refused as well, never an empty document reported as opened.
    answerer.messages.clear();
    CTW2Doc1 opened;
    EXPECT_FALSE(opened.OnOpenDocument(tiff.c_str()));
    EXPECT_EQ(answerer.messages.size(), 1u);
}

struct ConversionCase {
    const char* name;
    // In the cases below, 0 refuses without asking, -1 asks, and 1 converts without asking.
    int standingAnswer;  // m_nImageConversion
    int reply;           // to the question, when asked
    bool asked;
};

class UnacceptedImageTest : public DocFileTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(UnacceptedImageTest, IsOfferedForConversionOnlyWhenTheStandingAnswerAsks) {
    const ConversionCase& c = GetParam();
    const fs::path tiff = dir / "packed.tif";
    WriteG4Tiff(tiff, 1);
    auto doc = MakeSheets(1);
    doc->m_nImageConversion = c.standingAnswer;
    // Queued even when no question is expected: under 0 the reply is Yes, so a question asked by
    // mistake could not pass as a refusal.
    answerer.QueueMessageAnswer(c.reply);
    const std::string before = zem::testing::ReadFile(tiff);
    // Holds because the only asking case answers No; adding -1 with IDYES would need this
    // condition extended.
    const bool converts = c.standingAnswer == 1;
    EXPECT_EQ(doc->OpenImageAsDocument(tiff.c_str(), IMAGE_TYPE_TIFF_PACKBITS), converts);
    EXPECT_EQ(Asked("The image "), c.asked);
    if (c.asked) {
        EXPECT_NE(answerer.messages[0].text.Find("is NOT an image format accepted by Zembrix!"), -1);
    }
    // Converting makes a copy in the image cache; the user's file is never rewritten.
    EXPECT_EQ(zem::testing::ReadFile(tiff), before);
    EXPECT_EQ(!CTW2Doc1::AcceptedImageCopy(tiff.string()).empty(), converts);
    EXPECT_EQ(Titles(*doc), (std::vector<std::string>{converts ? "packed.tif" : "Sheet 1"}));
    if (converts) {
        // The page keeps naming the user's file, not the converted copy.
        EXPECT_EQ(Page(*doc, 1)->GetImageFile(false), tiff.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UnacceptedImageTest,
                         ::testing::Values(ConversionCase{"NeverConvert", 0, IDYES, false},
                                           ConversionCase{"AskAndDecline", -1, IDNO, true},
                                           ConversionCase{"AlwaysConvert", 1, IDYES, false}),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                             // GoogleTest appends this to the test name, so names must be unique
                             // and use only letters, digits or underscores.
                             return std::string(info.param.name);
                         });
