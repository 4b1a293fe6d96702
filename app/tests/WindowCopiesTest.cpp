// Window > New Window on the sample document: a second window through a copy in the private temporary
// folder, closed again with Close Copies; only the copies the program made are ever deleted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/SampleProgram.h"
#include "platform/base/PlatformDirs.h"

namespace fs = std::filesystem;

namespace {

struct Windows : SampleProgram {
    std::vector<CTW2Doc1*> Open() { return host.GetOpenDocuments(); }
    void Choose(UINT id) {
        QAction* item = MenuItem(*frame, "&Window", id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        Settle();
    }
    CTW2Doc1* Copy() {
        for (CTW2Doc1* d : Open())
            if (d != doc) return d;
        return nullptr;
    }
};

int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

TEST(WindowCopies, OnlyACopyExtensionOfThreeCharactersNamesACopy) {
    const struct {
        const char* path;
        bool copy;
    } cases[] = {
        {"/jobs/plans.tw_copy_001", true},  {"C:\\Jobs\\plans.tw_copy_019", true},
        {"/jobs/x.tw_copy_12", false},      {"/jobs/x.tw_copy_1234", false},
        {"/jobs/plans.zemFR", false},       {"/jobs/a.tw_copy_001/plans.zemFR", false},
        {"/jobs/plans.TW_COPY_001", false}, {"/jobs/plans.tw_copy_001.zemFR", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CTW2Doc1::IsWindowCopyPath(c.path), c.copy) << c.path;
}

TEST(WindowCopies, NewWindowOpensACopyInThePrivateFolderAndCloseCopiesRemovesIt) {
    Windows p;
    ASSERT_NE(p.doc, nullptr);
    const std::string source = p.doc->GetPathName().str();
    // The document's folder is read-only: New Window must not need it.
    fs::permissions(fs::path(source).parent_path(), fs::perms::owner_write, fs::perm_options::remove);

    p.Choose(34026);
    ASSERT_EQ(p.Open().size(), 2u);
    CTW2Doc1* copy = p.Copy();
    ASSERT_NE(copy, nullptr);
    const std::string copyPath = copy->GetPathName().str();
    EXPECT_TRUE(copy->IsWindowCopy()) << copyPath;
    EXPECT_EQ(copyPath.rfind(CPlatformDirs::TempFolder().str(), 0), 0u) << copyPath;
    EXPECT_EQ(fs::path(copyPath).filename().string(), "Sample.tw_copy_001");
    EXPECT_EQ(Mode(fs::path(copyPath).parent_path().string()), 0700);
    EXPECT_EQ(Mode(fs::path(copyPath).parent_path().parent_path().string()), 0700);
    EXPECT_EQ(copy->GetCopySourcePath().str(), source);
    // The copy shows its page from the source's folder, not from the temporary folder.
    ASSERT_NE(copy->GetCurrentPage(), nullptr);
    EXPECT_EQ(copy->GetCurrentPage()->GetTitle(), p.doc->GetCurrentPage()->GetTitle());
    EXPECT_TRUE(copy->IsCurrentPageShown());
    EXPECT_EQ(copy->GetTitle(), "Sample (Copy 001)");
    EXPECT_EQ(copy->CountOpenCopies(), 1);
    EXPECT_EQ(p.doc->CountOpenCopies(), 1);
    // The copy is no entry of the recent-file list.
    CRecentFileList* recent = p.app.GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    for (int i = 0; i < recent->GetCount(); ++i) EXPECT_FALSE(CTW2Doc1::IsWindowCopyPath((*recent)[i]));

    // A second window takes the next number; a file that merely looks like a copy is left alone.
    const std::string lookalike = (fs::path(copyPath).parent_path() / "Sample.tw_copy_12").string();
    std::ofstream(lookalike) << "mine";
    p.Choose(34026);
    ASSERT_EQ(p.Open().size(), 3u);

    p.Choose(34027);
    ASSERT_EQ(p.Open().size(), 1u);
    EXPECT_EQ(p.Open().front(), p.doc);
    EXPECT_FALSE(fs::exists(copyPath));
    EXPECT_FALSE(fs::exists(fs::path(copyPath).parent_path() / "Sample.tw_copy_002"));
    EXPECT_TRUE(fs::exists(lookalike));
    EXPECT_TRUE(fs::exists(source));
    fs::permissions(fs::path(source).parent_path(), fs::perms::owner_write, fs::perm_options::add);
}

TEST(WindowCopies, OpeningTheSourceDeletesOnlyItsOwnUnsavedCopies) {
    Windows p;
    ASSERT_NE(p.doc, nullptr);
    p.Choose(34026);
    CTW2Doc1* copy = p.Copy();
    ASSERT_NE(copy, nullptr);
    const fs::path copyPath = copy->GetPathName().str();
    const fs::path folder = copyPath.parent_path();
    // Another file of the copy pattern that the program did not make, and one beside the document.
    const fs::path foreign = folder / "Sample.tw_copy_007";
    std::ofstream(foreign) << "not ours";
    const fs::path beside = fs::path(p.doc->GetPathName().str()).parent_path() / "Sample.tw_copy_003";
    std::ofstream(beside) << "not ours";

    // The copy keeps its file while its window is open, however often the source is opened.
    p.doc->DeleteTemporaryFiles();
    EXPECT_TRUE(fs::exists(copyPath));

    // A copy saved since it was made is deleted only when the user says so.
    std::ofstream(copyPath, std::ios::app) << " ";
    fs::last_write_time(copyPath, fs::last_write_time(copyPath) + std::chrono::seconds(5));
    p.answerer.QueueMessageAnswer(IDNO);
    p.Choose(34027);
    ASSERT_EQ(p.Open().size(), 1u);
    EXPECT_TRUE(fs::exists(copyPath));
    ASSERT_FALSE(p.answerer.messages.empty());
    EXPECT_NE(p.answerer.messages.back().text.Find("was saved after it was made"), -1);

    p.answerer.QueueMessageAnswer(IDYES);
    p.doc->DeleteTemporaryFiles();
    EXPECT_FALSE(fs::exists(copyPath));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(beside));
}
