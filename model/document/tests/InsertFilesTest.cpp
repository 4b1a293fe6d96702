// Bringing files into a document's folder: percent escapes, names for copies that collide with nothing
// referenced or on disk, the import of a file from elsewhere, and the reference index of an insert run.
#include <filesystem>
#include <fstream>
#include <string>

#include "model/document/InsertFiles.h"
#include "model/document/tests/DocumentTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr auto Write = &zem::testing::WriteFile;
constexpr auto Read = &zem::testing::ReadFile;

class InsertFilesTest : public DocumentTest {
protected:
    fs::path dir = zem::testing::TestEnvironment::TempFolder() / "insert";
    fs::path home = dir / "job";
    fs::path away = dir / "away";

    // A document in `home` whose pages use plan.tif, plan_002.tif and sheets/A101.tif.
    std::unique_ptr<CTW2Doc1> MakeJob() {
        fs::remove_all(dir);
        auto doc = MakeDocument(3);
        doc->m_strPath = (home / "job.zemFR").c_str();
        Page(*doc, 1)->SetImageFile("plan.tif", false);
        Page(*doc, 2)->SetImageFile("plan_002.tif;PG1", false);
        Page(*doc, 3)->SetImageFile("sheets/A101.tif", false);
        for (const char* name : {"plan.tif", "plan_002.tif", "sheets/A101.tif"}) Write(home / name, name);
        return doc;
    }
};

}  // namespace

TEST(PercentEscapes, OnlyTheFirstPercentSignCountsAndNamesStaySafe) {
    const struct {
        const char* text;
        const char* escape;
        const char* decoded;
    } cases[] = {
        {"Plan%20A%20Rev%2B.tif", "%20", "Plan A Rev%2B.tif"},  // the letter B stops the search
        {"a%41", "%41", "aA"},
        {"plan%", "", "plan%"},
        {"plan%4", "", "plan%4"},
        {"x%2Ay%20z", "", "x%2Ay%20z"},  // the first "%" is no escape: later ones stay
        {"%00evil.tif", "%00", "_evil.tif"},
        {"a%2F..%2Fb.tif", "", "a%2F..%2Fb.tif"},  // hexadecimal letters are no escape
        {"%22x%10.tif", "%22", "_x_.tif"},         // a quote and a control character
        {"%2541.tif", "%25", "_41.tif"},           // a decoded "%" never makes a new escape
        {"%07bell%99.tif", "%07", "_bell_.tif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindPercentEscape(c.text), c.escape) << c.text;
        EXPECT_EQ(CTW2Doc1::DecodePercentEscapes(c.text), c.decoded) << c.text;
    }
    EXPECT_EQ(SafeNameComponent("../x/y:z"), "_x_y_z");
    EXPECT_EQ(SafeNameComponent(" .. "), "");
    EXPECT_EQ(SafeNameComponent("Job 12"), "Job 12");
}

TEST_F(InsertFilesTest, AFreeNameIsNeitherReferencedNorOnDisk) {
    auto doc = MakeJob();
    const std::string elsewhere = (away / "plan.tif").string();
    EXPECT_EQ(doc->MakeUniqueFileName(elsewhere.c_str()), "plan_003");
    // A file nobody references but that lies there is not free either: a copy would replace it.
    Write(home / "plan_003.tif", "someone else's");
    EXPECT_EQ(doc->MakeUniqueFileName(elsewhere.c_str()), "plan_004");
    EXPECT_EQ(doc->MakeUniqueFileName((away / "new.tif").c_str()), "new");
    // The subfolder form: job/plan/plan.tif is free.
    EXPECT_EQ(doc->MakeUniqueSubfolderFileName(elsewhere.c_str()), "plan");
    Write(home / "plan" / "plan.tif", "x");
    EXPECT_EQ(doc->MakeUniqueSubfolderFileName(elsewhere.c_str()), "plan_002");
}

TEST_F(InsertFilesTest, ImportingCopiesOutsideFilesAndAsksBeforeReplacing) {
    auto doc = MakeJob();
    Write(away / "new.tif", "new");
    Write(away / "plan.tif", "other plan");
    Write(home / "sub" / "in.tif", "in");
    struct Case {
        std::string given;
        int answer;  // to the overwrite question, 0 when none is expected
        int result;
        std::string name;
        std::string homeFile, homeBytes;
    } cases[] = {
        {"sub/in.tif", 0, 0, "sub/in.tif", "sub/in.tif", "in"},  // already in the folder: nothing
        {(away / "new.tif").string(), 0, 1, "new.tif", "new.tif", "new"},
        {(home / "sub" / "in.tif").string(), 0, 1, "sub/in.tif", "sub/in.tif", "in"},
        {(home / "sub" / ".." / "sub" / "in.tif").string(), 0, 1, "sub/in.tif", "sub/in.tif", "in"},
        {"../away/new.tif", 0, 1, "new.tif", "new.tif", "new"},  // the same file again: no question
        {(away / "plan.tif").string(), IDNO, 0, "plan.tif", "plan.tif", "plan.tif"},
        {(away / "plan.tif").string(), IDYES, 1, "plan.tif", "plan.tif", "other plan"},
    };
    for (const Case& c : cases) {
        answerer.messages.clear();
        if (c.answer) answerer.QueueMessageAnswer(c.answer);
        CString name = c.given.c_str();
        EXPECT_EQ(doc->ImportFileIntoProject(name, false, true), c.result) << c.given;
        EXPECT_EQ(name, c.name.c_str()) << c.given;
        EXPECT_EQ(Read(home / c.homeFile), c.homeBytes) << c.given;
        ASSERT_EQ(answerer.messages.size(), c.answer ? 1u : 0u) << c.given;
        if (c.answer) {
            EXPECT_NE(answerer.messages[0].text.Find("Do you want to overwrite the local"), -1);
        }
    }
    // A collaboration project keeps its local file and says so.
    Write(away / "plan.tif", "third");
    doc->m_strPointerProjectId = "P-17";
    answerer.messages.clear();
    CString name = (away / "plan.tif").c_str();
    EXPECT_EQ(doc->ImportFileIntoProject(name, false, true), 0);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("The existing local file will be used!"), -1);
    EXPECT_EQ(Read(home / "plan.tif"), "other plan");
    // With the addendum flag the copy goes to the next numbered folder.
    fs::create_directories(home / "Addendum_004");
    name = (away / "new.tif").c_str();
    EXPECT_EQ(doc->ImportFileIntoProject(name, true, true), 1);
    EXPECT_EQ(name, "Addendum_005/new.tif");
    EXPECT_EQ(Read(home / "Addendum_005" / "new.tif"), "new");
}

TEST_F(InsertFilesTest, TheReferenceIndexAnswersAsTheWalkDoes) {
    auto doc = MakeJob();
    const std::string queries[] = {(home / "plan.tif").string(),
                                   (home / "PLAN_002.TIF").string(),
                                   (home / "sheets" / "A101.tif").string(),
                                   (away / "plan.tif").string(),
                                   (home / "nine.tif").string(),
                                   (away / "A101.tif").string()};
    std::vector<bool> walked;
    for (const std::string& q : queries) walked.push_back(doc->IsFileReferenced(q.c_str()));
    EXPECT_EQ(walked, (std::vector<bool>{true, true, true, true, false, false}));
    doc->BeginReferenceIndex();
    for (size_t i = 0; i < std::size(queries); ++i)
        EXPECT_EQ(doc->IsFileReferenced(queries[i].c_str()), walked[i]) << queries[i];
    // A page made during the run counts at once.
    doc->AddToReferenceIndex("nine.tif;PG2");
    EXPECT_TRUE(doc->IsFileReferenced((home / "nine.tif").c_str()));
    doc->EndReferenceIndex();
    EXPECT_FALSE(doc->IsFileReferenced((home / "nine.tif").c_str()));
}

TEST(CopyFileNoClobber, AnExistingFileIsKeptUnlessReplacingIsAsked) {
    const fs::path dir = zem::testing::TestEnvironment::TempFolder() / "copies";
    fs::remove_all(dir);
    Write(dir / "a", "new");
    Write(dir / "b", "old");
    std::string reason;
    EXPECT_FALSE(CopyFileNoClobber((dir / "a").string(), (dir / "b").string(), false, reason));
    EXPECT_EQ(reason, "exists");
    EXPECT_EQ(Read(dir / "b"), "old");
    EXPECT_TRUE(CopyFileNoClobber((dir / "a").string(), (dir / "b").string(), true, reason));
    EXPECT_EQ(Read(dir / "b"), "new");
    EXPECT_TRUE(CopyFileNoClobber((dir / "a").string(), (dir / "deep" / "c").string(), false, reason));
    EXPECT_EQ(Read(dir / "deep" / "c"), "new");
    EXPECT_FALSE(CopyFileNoClobber((dir / "missing").string(), (dir / "d").string(), true, reason));
    EXPECT_FALSE(fs::exists(dir / "d"));
    // No half copies are left beside the targets.
    int parts = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        parts += e.path().string().find(".part") != std::string::npos;
    EXPECT_EQ(parts, 0);
}
