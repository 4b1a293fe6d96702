/*
 * Checks what happens to a modified document when it is about to close: which question is asked,
 * whether a write follows and whether closing may go on. SavingDoc stands in for real file output,
 * and a scripted answerer supplies the button and the file name. Each PromptCase is one path
 * through SaveModified; the last two tests cover an unmodified document and a failed write under a
 * new name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Document.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// A document whose writes succeed or fail on request and are counted.
class SavingDoc : public CDocument {
public:
    bool OnSaveDocument(const CString& path) override {
        // Recorded before the outcome is decided, so a failed attempt counts as a write too. The
        // modified flag is cleared only on success.
        written.push_back(path.str());
        if (!writeSucceeds) return false;
        SetModifiedFlag(false);
        return true;
    }
    bool writeSucceeds = true;
    std::vector<std::string> written;
};

struct PromptCase {
    const char* name;
    int answer;
    bool writeSucceeds;
    const char* path;
    const char* fileAnswer;  // the name given in the save dialog, "" for Cancel
    bool keepsOpen;          // SaveModified returns false
    int writes;
    bool stillModified;
};

class SaveModifiedTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(SaveModifiedTest, AnswerDecidesWhatIsWrittenAndWhetherTheDocumentCloses) {
    const PromptCase& c = GetParam();
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    SavingDoc doc;
    doc.writeSucceeds = c.writeSucceeds;
    // Without a path the document stays unnamed, and Yes then has to ask for a file name.
    if (*c.path) doc.SetPathName(c.path, false);
    doc.SetModifiedFlag(true);
    answerer.QueueMessageAnswer(c.answer);
    // Queued in every case, though it is used only when Yes meets an unnamed document.
    answerer.QueueFileAnswer(c.fileAnswer);

    EXPECT_EQ(doc.SaveModified(), !c.keepsOpen);
    ASSERT_EQ(answerer.messages.size(), 1u);
    // The low four bits hold the set of buttons; the mask drops icon and default button flags.
    EXPECT_EQ(answerer.messages[0].type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(static_cast<int>(doc.written.size()), c.writes);
    EXPECT_EQ(doc.IsModified(), c.stillModified);
}

// No lets the document close but leaves it marked as modified. A failed write and a cancelled name
// both keep it open, with 1 and 0 writes.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveModifiedTest,
    ::testing::Values(PromptCase{"YesWrites", IDYES, true, "/tmp/a.doc", "", false, 1, false},
                      PromptCase{"YesButTheWriteFails", IDYES, false, "/tmp/a.doc", "", true, 1, true},
                      PromptCase{"YesWithoutNameAsksForOne", IDYES, true, "", "/tmp/b.doc", false, 1, false},
                      PromptCase{"YesThenCancelTheName", IDYES, true, "", "", true, 0, true},
                      PromptCase{"NoWritesNothing", IDNO, true, "/tmp/a.doc", "", false, 0, true},
                      PromptCase{"CancelKeepsItOpen", IDCANCEL, true, "/tmp/a.doc", "", true, 0, true}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

TEST(SaveModified, UnmodifiedDocumentAsksNothing) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    SavingDoc doc;
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(answerer.messages.empty());
}

TEST(DoSave, NewNameIsTakenOnlyAfterASuccessfulWrite) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    SavingDoc doc;
    doc.SetPathName("/tmp/old.doc", false);
    doc.writeSucceeds = false;
    // The write is tried under the new path first; when it fails the document keeps its old name.
    EXPECT_FALSE(doc.DoSave("/tmp/new.doc"));
    EXPECT_EQ(doc.GetPathName(), "/tmp/old.doc");
    doc.writeSucceeds = true;
    EXPECT_TRUE(doc.DoSave("/tmp/new.doc"));
    EXPECT_EQ(doc.GetPathName(), "/tmp/new.doc");
}

}  // namespace
