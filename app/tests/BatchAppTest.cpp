/*
 * Runs batch files through the application, once by the menu command that asks for the file and
 * once by DoBatch, which takes the path already in m_strBatchFilePath. Both tests judge a run by
 * the document it leaves in the template.
 */
#include <gtest/gtest.h>

#include "app/startup/BatchCommands.h"
#include "app/tests/AppTestSupport.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "resources/CommandIds.h"

TEST(BatchApp, RunBatchFileAsksForATextFileAndRunsIt) {
    Program p;
    // Program leaves the batch commands unregistered, so this comes before the menu command is
    // sent.
    p.app.RegisterBatchCommands();
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The lines end in CR LF; the title must come out as Bid without a stray CR.
    auto file = zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / "open.txt",
                                        "OpenDoc,/jobs/a.zemFR\r\nSetDocTitle,Bid\r\n");
    answerer.QueueFileAnswer(file.string());
    p.frame->ExecuteCommand(ID_RUN_BATCH_FILE);
    ASSERT_EQ(answerer.fileDialogs.size(), 1u);
    EXPECT_TRUE(answerer.fileDialogs[0].open);
    EXPECT_EQ(answerer.fileDialogs[0].filter, "Batch Files|*.txt|All files (*.*)|*.*||");
    EXPECT_EQ(answerer.fileDialogs[0].nameLabel, "Filename/URL:");
    ASSERT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_EQ(p.app.GetFirstDocument()->GetTitle(), "Bid");
    EXPECT_EQ(p.app.m_strBatchFilePath, file.string());

    // Cancelled: nothing runs.
    p.frame->ExecuteCommand(ID_RUN_BATCH_FILE);
    // The one queued answer is used up, so the second question gets none and the count stays at 1.
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_TRUE(p.frame->UpdateCommand(ID_OPEN_DIRECTORY));
}

TEST(BatchApp, DoBatchRunsTheRecordedFileAndKeepsTheSavedList) {
    Program p;
    auto file = zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / "b.txt",
                                        "OpenPlans,/jobs/a.zemFR\nSetDocFilename,/jobs/x.twd\n");
    p.app.m_strBatchFilePath = file.string();
    p.app.DoBatch();
    ASSERT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_EQ(p.app.GetFirstDocument()->GetPathName(), "/jobs/x.twd");
    p.app.m_strBatchFilePath = (zem::testing::TestEnvironment::TempFolder() / "missing.txt").string();
    p.app.DoBatch();  // a missing file: nothing, no message
    EXPECT_EQ(p.tmpl->GetDocumentCount(), 1);
    EXPECT_EQ(p.app.PumpMessages(), 0);
}
