/*
 * Checks how a document starts and ends: its title and version when new, when it asks for a save
 * to settle its project location, and what closing does to the project folder and to an ordering
 * session. The tests script the user by queueing answers in answerer before the call that asks,
 * then look at the messages, the disk and the values recorded in files. Closing is driven by
 * setting m_strPath directly, so a test need not save a document first.
 */
#include "DocSaveTestSupport.h"

TEST_F(DocFileTest, NewDocumentIsUntitledAtTheCurrentVersion) {
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetDocumentTitle(), "Untitled document");
    EXPECT_EQ(doc.GetDocumentModel()->GetRoot()->GetTitle(), "Untitled document");
    EXPECT_EQ(doc.GetDocumentModel()->GetVersion(), "6.02");
    EXPECT_TRUE(doc.m_bCurrentImage);
    EXPECT_TRUE(doc.HasPanes());
    EXPECT_TRUE(answerer.messages.empty());
}

TEST(VersionText, OldVersionsAreStoredAsFive) {
    // The version is compared as a number: 12 is not below 5, though as text it would sort first.
    // From 5 up the text is kept as written, so "5.1" gets no second decimal.
    const std::pair<const char*, const char*> cases[] = {{"4.9", "5.00"}, {"5.1", "5.1"}, {"6.02", "6.02"},
                                                         {"12", "12"},    {"3", "5.00"},  {"4.99", "5.00"}};
    for (const auto& [text, stored] : cases) EXPECT_EQ(CTW2Doc1::NormalizeVersionText(text), stored) << text;
    EXPECT_DOUBLE_EQ(CTW2Doc1::VersionNumber("6.02"), 6.02);
    // Reading stops at the first character that cannot belong to the number.
    EXPECT_DOUBLE_EQ(CTW2Doc1::VersionNumber("5.1x"), 5.1);
}

TEST_F(DocFileTest, ProjectLocationAsksForASaveOnlyForItsMethods) {
    auto doc = MakeSheets(1);
    EXPECT_EQ(doc->GetProjectLocation(2), "YetToBeEstablished");
    EXPECT_TRUE(answerer.messages.empty());

    answerer.QueueMessageAnswer(IDNO);
    // With method 4, declining the save gives an empty location, unlike the placeholder text of
    // method 2.
    EXPECT_EQ(doc->GetProjectLocation(4), "");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("Do you want to save the document now?"), -1);

    answerer.QueueMessageAnswer(IDYES);
    // A yes leads on to the file dialog, so both answers must be queued before the call.
    answerer.QueueFileAnswer((dir / "located.zemFR").c_str());
    EXPECT_EQ(doc->GetProjectLocation(4), (dir / "located.zemFR").c_str());
}

TEST_F(DocFileTest, MethodFiveAsksForTheSaveOfANewDocument) {
    // The method has to be stored before OnNewDocument runs, because the question comes from
    // within that call.
    WriteProfileInt("Project Location Options", "Establish Project Location", 5);
    CTW2Doc1 doc;
    answerer.QueueFileAnswer((dir / "first.zemFR").c_str());
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(Asked("Before you can add pages to a new document,\r\n"));
    EXPECT_TRUE(fs::exists(dir / "first.zemFR"));
    // No second file answer is queued: the location is the path just saved.
    EXPECT_EQ(doc.GetProjectLocation(-1), (dir / "first.zemFR").c_str());
}

// One folder to close a document in, and whether it should be gone afterwards.
struct FolderCase {
    const char* name;
    const char* folder;     // below the projects root
    bool marked;            // the program's mark is inside
    const char* otherFile;  // a file of the user's beside it, "" for none
    bool deleted;
};

class CloseFolderTest : public DocFileTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(CloseFolderTest, ClosingRemovesOnlyAnUnusedFolderTheProgramMade) {
    const FolderCase& c = GetParam();
    const fs::path root = dir / "ZembrixProjects";
    const fs::path folder = root / c.folder;
    fs::create_directories(folder);
    // The mark is an empty file; its presence is what counts.
    if (c.marked) zem::testing::WriteFile(folder / ".zembrix-project", "");
    if (*c.otherFile) zem::testing::WriteFile(folder / c.otherFile, "the user's");
    files.projectsRoot = (root.string() + "/").c_str();
    auto doc = MakeSheets(1);
    // No file is written under this name, so the folder holds just what the case put there.
    doc->m_strPath = (folder / "Project_0001.zemFR").c_str();
    doc->OnCloseDocument();
    EXPECT_EQ(!fs::exists(folder), c.deleted);
    // Even when its one project folder goes, the projects root stays.
    EXPECT_TRUE(fs::exists(root));
    if (*c.otherFile && !c.deleted) {
        EXPECT_EQ(zem::testing::ReadFile(folder / c.otherFile), "the user's");
    }
}

// The later rows each break one condition of the first, and one is enough to keep the folder.
// "Project_0001/sub" is marked and has no user file, but it is not directly below the root.
INSTANTIATE_TEST_SUITE_P(
    Folders, CloseFolderTest,
    ::testing::Values(FolderCase{"UnusedProjectFolder", "Project_0001", true, "", true},
                      FolderCase{"HoldsALineDocument", "Project_0001", true, "plans.twd", false},
                      FolderCase{"HoldsImages", "Project_0001", true, "sheets.tif", false},
                      FolderCase{"NotMadeByTheProgram", "Project_0001", false, "", false},
                      FolderCase{"NotAProjectFolder", "Tower", true, "", false},
                      FolderCase{"DeeperDown", "Project_0001/sub", true, "", false}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(DocFileTest, ClosingAnOrderingDocumentOpensItsOrderPageWithEscapedValues) {
    auto doc = MakeSheets(1);
    doc->m_strPath = "/jobs/tower plans.zemFR";
    doc->m_bOrdering = TRUE;
    doc->m_strOrderAddress = "https://plans.example/order";
    doc->m_strOrderJob = "A&B=1";
    doc->m_strOrderUser = "ann@example.com";
    doc->m_strOrderPassword = "p w";
    doc->OnCloseDocument();
    ASSERT_EQ(files.orderingPages.size(), 1u);
    // In the values & becomes %26, = becomes %3D and a space becomes %20, while @ stays as it is.
    // Doc carries the file name without its folder.
    EXPECT_EQ(files.orderingPages[0],
              "https://plans.example/"
              "order?Job=A%26B%3D1&User=ann@example.com&Pass=p%20w&Doc=tower%20plans.zemFR&Pages=0");
    EXPECT_FALSE(doc->m_bOrdering);
    EXPECT_TRUE(doc->m_bClosing);
}
