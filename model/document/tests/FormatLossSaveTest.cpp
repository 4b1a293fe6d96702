// Saving into a format that has no place for some of the document's content asks first, naming the kinds
// and counts; "No" writes nothing; unattended, the log says what was left behind and the save goes on.
#include <gtest/gtest.h>

#include "DocSaveTestSupport.h"
#include "foundation/LogFile.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"

namespace {

class FormatLossSaveTest : public DocFileTest {
protected:
    // Puts three notes, one highlight and two attachments on page 1. The kinds are interleaved and
    // their totals differ, so a message with the right numbers must have counted by kind, and the
    // single highlight checks the singular form.
    std::unique_ptr<CTW2Doc1> Reviewed() {
        auto doc = MakeSheets(2);
        CLayer* review = UserLayer(Page(*doc, 1));
        for (int type : {kNote, kNote, kHighlight, kAttachment, kNote, kAttachment})
            review->NewEntity(type)->NewBlock(kPointListBlock);
        return doc;
    }
};

TEST_F(FormatLossSaveTest, SaveAsXmlAsksAndNoWritesNothing) {
    auto doc = Reviewed();
    const fs::path path = dir / "review.xml";
    // Both answers are queued before the call, since OnFileSaveAs asks for the file and then for
    // the confirmation before it returns.
    answerer.QueueFileAnswer(path.c_str());
    answerer.QueueMessageAnswer(IDNO);
    EXPECT_FALSE(doc->OnFileSaveAs());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              "XML format for ZemAuthor (*.xml) will not keep 3 notes, 1 highlight and 2 attachments. Save "
              "anyway?");
    EXPECT_FALSE(fs::exists(path));
    // After a refusal the document still counts as unsaved and has taken on no path.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->m_strPath.IsEmpty());

    // The earlier No is not remembered: a new attempt asks for the file and the confirmation
    // again.
    answerer.QueueFileAnswer(path.c_str());
    answerer.QueueMessageAnswer(IDYES);
    EXPECT_TRUE(doc->OnFileSaveAs());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(doc->m_strPath, path.c_str());
}

TEST_F(FormatLossSaveTest, AKeepingFormatAsksNothing) {
    auto doc = Reviewed();
    const fs::path path = dir / "review.zemFR";
    answerer.QueueFileAnswer(path.c_str());
    EXPECT_TRUE(doc->OnFileSaveAs());
    // The document has the same markup as in the XML case, so the silence is due to the chosen
    // format.
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(FormatLossSaveTest, UnattendedSavesLogWhatIsLeftBehindAndGoOn) {
    auto doc = Reviewed();
    files.suppressed = true;
    const fs::path log = dir / "ZembrixLog.txt";
    // Logging is state shared by the whole process, so it is switched off again below to keep it
    // out of later tests.
    CLogFile::SetEnabled(true);
    CLogFile::Open(log.c_str());
    const fs::path path = dir / "review.twd";
    EXPECT_TRUE(doc->SaveToFile(path.c_str(), 4, 1, FALSE, FALSE, FALSE, FALSE));
    // The log is closed before it is read, so that its text is complete in the file.
    CLogFile::Close();
    CLogFile::SetEnabled(false);
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(zem::testing::ReadFile(log).find(
                  "Saving " + path.string() +
                  ": Formatted for Tarnwell (*.twd) does not keep 3 notes, 1 highlight and 2 attachments."),
              std::string::npos)
        << zem::testing::ReadFile(log);
}

}  // namespace
