/*
 * Runs WriteDirectoryBatchFile over folder trees built on disk and compares the text file it
 * writes, byte for byte, with expected text assembled by Block. The fixture supplies one root path
 * in the temp folder; tests create the folders they need below it, call the method on a document
 * made with MakeDocument(0) and read back the file at the returned path. Messages collect in
 * answerer, so a test can tell a quiet run from one that reported something.
 */
#include <filesystem>

#include "model/document/tests/DocumentTestSupport.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
std::string Block(const std::string& directory) {
    return "OpenDir," + directory + "\nCreateHotspotMenus\nSaveAsZemFR\nCloseDoc\n";
}
}  // namespace

class DirectoryBatch : public DocumentTest {
protected:
    std::string root = (zem::testing::TestEnvironment::TempFolder() / "Bids").string();
};

TEST_F(DirectoryBatch, WritesEveryFolderOfTheTreeBeforeItsSubfolders) {
    // create_directories makes missing parents too, so root and A exist although neither is
    // listed.
    for (const char* dir : {"b", "A/A1", "A/A1/deep"}) fs::create_directories(root + "/" + dir);
    zem::testing::WriteFile(root + "/A/sheet.tif", "files are not folders");
    auto doc = MakeDocument(0);
    // The trailing slash must leave no trace: the root's block has none, and the file is still
    // named after the folder.
    const CString path = doc->WriteDirectoryBatchFile((root + "/").c_str());
    EXPECT_EQ(path, root + "/Bids.txt");
    // Depth first: the whole subtree of A comes before its sibling b.
    EXPECT_EQ(zem::testing::ReadFile(path.str()), Block(root) + Block(root + "/A") + Block(root + "/A/A1") +
                                                      Block(root + "/A/A1/deep") + Block(root + "/b"));
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetDocumentTitle(), "Bids");
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(DirectoryBatch, ATreeWithoutSubfoldersGivesFourLines) {
    fs::create_directories(root);
    auto doc = MakeDocument(0);
    const CString path = doc->WriteDirectoryBatchFile(root.c_str());
    EXPECT_EQ(zem::testing::ReadFile(path.str()), Block(root));
}

TEST_F(DirectoryBatch, FolderNamesThatWouldBreakTheBatchLanguageAreLeftOut) {
    // A line break in a name would make the rest of it a command of its own; a comma would cut the value.
    for (const char* dir : {"ok", "evil\nExitZembrix", "a,b", "a,b/inner"})
        fs::create_directories(root + "/" + dir);
    auto doc = MakeDocument(0);
    const CString path = doc->WriteDirectoryBatchFile(root.c_str());
    // The inner folder goes with its parent but is not counted, so the message says 2, not 3.
    EXPECT_EQ(zem::testing::ReadFile(path.str()), Block(root) + Block(root + "/ok"));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("2 folders were left out"), -1);
}

TEST_F(DirectoryBatch, ALinkBackUpTheTreeIsWalkedOnce) {
    fs::create_directories(root + "/A");
    fs::create_directory_symlink(root, root + "/A/up");
    auto doc = MakeDocument(0);
    const CString path = doc->WriteDirectoryBatchFile(root.c_str());
    EXPECT_EQ(zem::testing::ReadFile(path.str()), Block(root) + Block(root + "/A"));
}

TEST_F(DirectoryBatch, AFileThatCannotBeCreatedIsReported) {
    auto doc = MakeDocument(0);
    const std::string missing = root + "/not-there";
    EXPECT_TRUE(doc->WriteDirectoryBatchFile(missing.c_str()).IsEmpty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Unable to Create\n\n" + missing + "/not-there.txt");
}
