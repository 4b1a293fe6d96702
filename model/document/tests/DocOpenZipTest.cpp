/*
 * Opens zip files as documents and checks which entry is chosen, where the contents are unpacked
 * and what is left on disk. ZipHost stands in for both the file host and the packaging host, so
 * one object hands out project folders and answers the destination question. A zip is either
 * unpacked where the user says, its own folder by default, or copied into a project folder and
 * unpacked there. Tests compare file bytes or whole folder snapshots before and after, because a
 * refused zip must leave the disk as it was.
 */
#include <map>

#include "DocSaveTestSupport.h"
#include "model/document/PackagingHost.h"
#include "platform/testing/ZipFixture.h"

using zem::testing::ReadFile;
using zem::testing::WriteFile;
using zem::testing::WriteZip;

namespace {

// The application's project folders: the next new one is always Project_0007 below the root.
class ZipHost : public FileHost, public IPackagingHost {
public:
    // With create false the path is named but nothing is made on disk. Without a projects root
    // there is no folder to give, and the empty string says so.
    CString CreateNewProjectFolder(bool create) override {
        if (projectsRoot.IsEmpty()) return CString();
        const fs::path folder = fs::path(projectsRoot.str()) / "Project_0007";
        if (create) fs::create_directories(folder);
        return folder.string() + "/";
    }
    // The destination question: the proposed folder (the zip's own) stands unless the test chose another.
    bool AskDestinationDirectory(const CString&, CString& folder) override {
        // Counted before the cancel check, so a cancelled question counts as well.
        ++destinationQuestions;
        if (cancelDestination) return false;
        if (!chosenFolder.IsEmpty()) folder = chosenFolder;
        return true;
    }
    void SetBusy(bool) override {}
    bool IsCancelRequested() const override { return false; }
    void ClearCancel() override {}
    void PumpEvents() override {}
    bool AskZipDocument(int, CString&, int&) override { return false; }
    CString GetDesktopFolder() const override { return CString(); }
    int destinationQuestions = 0;
    bool cancelDestination = false;
    // Left empty, the proposed folder stands.
    CString chosenFolder;
};

// Maps each path below the folder to its bytes. Folders get "/" as their value, so a stray empty
// folder shows up as a difference too.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? ReadFile(e.path()) : "/";
    return files;
}

// Installs ZipHost as both hosts and gives it an existing projects root outside the folder the
// zips lie in.
class ZipDocTest : public DocFileTest {
protected:
    void SetUp() override {
        // The base goes first, so the hosts set after it are the ones in force during the test.
        DocFileTest::SetUp();
        SetDocumentHost(&zips);
        SetPackagingHost(&zips);
        projects = zem::testing::TestEnvironment::Root() / "projects";
        fs::create_directories(projects);
        zips.projectsRoot = projects.string() + "/";
        // Zips stay in their own folder unless a test says otherwise.
        WriteProfileInt("Project Location Options", "Establish Project Location", 2);
    }
    void TearDown() override {
        // zips is a member and ends with the fixture, so the pointer to it has to be withdrawn
        // here.
        SetPackagingHost(nullptr);
        DocFileTest::TearDown();
    }
    // The bytes of a saved document of `pages` pages.
    std::string DocumentBytes(int pages) {
        // Written outside dir and removed again, so that no loose document lies beside a zip and
        // brings up the question about replacing it.
        const fs::path scratch = zem::testing::TestEnvironment::Root() / "scratch.zemFR";
        const std::string bytes = WriteDocument(scratch, pages);
        fs::remove(scratch);
        return bytes;
    }
    bool Open(CTW2Doc1& doc, const fs::path& path) { return doc.OnOpenDocument(path.c_str()); }

    ZipHost zips;
    fs::path projects;
};

}  // namespace

TEST(ZipDocument, TheDocumentIsATopLevelZemFileElseAnXmlFile) {
    using Files = std::vector<CString>;
    // Entries in subfolders do not count. A "*.zem*" name beats an xml name wherever it stands in
    // the list, and among equals the first by name wins: "A.zemFR" goes before "b.zemTK". The
    // zip's own name is compared without case, so "Plans.ZEMZIP" is passed over for
    // "plans.zemZIP".
    const struct {
        Files files;
        const char* zip;
        const char* document;
    } cases[] = {
        {{"sheets/s1.tif", "Job.zemFR"}, "job.zip", "Job.zemFR"},
        {{"b.zemTK", "A.zemFR", "a.xml"}, "job.zip", "A.zemFR"},  // by name, without case
        {{"index.xml", "sub/deep.zemFR"}, "job.zip", "index.xml"},
        {{"Plans.ZEMZIP", "plans.ZEM"}, "plans.zemZIP", "plans.ZEM"},  // never the zip itself
        {{"JOB.ZIP", "readme.txt", "data.XML"}, "job.zip", "data.XML"},
        {{"sheets/s1.tif", "sub/a.xml", "readme.txt"}, "job.zip", ""},
        {{}, "job.zip", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTW2Doc1::FindZipDocument(c.files, c.zip), c.document) << c.document;
}

TEST_F(ZipDocTest, AZipOpensTheDocumentItCarriesWithItsImages) {
    // A Group 4 sheet: one the program shows without offering to convert it.
    const fs::path sheet = zem::testing::TestEnvironment::Root() / "s1-g4.tif";
    WriteG4Tiff(sheet, 1);
    const std::string tiff = ReadFile(sheet);
    const fs::path zip =
        WriteZip(dir / "job.zip", {{"job.zemFR", DocumentBytes(3)}, {"sheets/s1.tif", tiff}});
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, zip));
    EXPECT_EQ(doc.m_strPath, (dir / "job.zemFR").c_str());
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Sheet 3"}));
    EXPECT_EQ(ReadFile(dir / "sheets" / "s1.tif"), tiff);
    EXPECT_EQ(zips.destinationQuestions, 1);  // it stayed in its folder, so the destination was asked
    EXPECT_TRUE(answerer.messages.empty());

    // Another destination: the document opens from there, the zip's folder gets nothing new.
    const fs::path elsewhere = zem::testing::TestEnvironment::Root() / "elsewhere";
    // Taken after the first open, so it already includes the files unpacked then; the second open
    // must change none of them.
    const auto before = Snapshot(dir);
    zips.chosenFolder = elsewhere.string();
    CTW2Doc1 second;
    ASSERT_TRUE(Open(second, zip));
    EXPECT_EQ(second.m_strPath, (elsewhere / "job.zemFR").c_str());
    EXPECT_EQ(Snapshot(dir), before);

    // Cancelling is the user's choice and not an error: the open fails without a message.
    zips.cancelDestination = true;
    CTW2Doc1 cancelled;
    EXPECT_FALSE(Open(cancelled, zip));
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(ZipDocTest, PackagesMoveIntoAProjectFolderNamedAfterThem) {
    // A bracketed part is cut from both the folder and the copy: "Site[rev 2].zip" gives Site and
    // Site.zip. In these rows a bracketed or .zemZIP name moves the zip under methods 0, 2 and 3,
    // while a plain zip moves under method 1 and stays under 2 and 4.
    const struct {
        const char* name;
        int method;
        const char* folder;  // below the projects root; "" when the zip stays where it is
        const char* copy;
        bool package = false;  // "MZ" in place of the zip's first "PK"
    } cases[] = {
        {"Plans[1].zemZIP", 2, "Plans", "Plans.zemZIP"},
        {"Tower.ZEMZIP", 3, "Tower", "Tower.ZEMZIP"},
        {"Site[rev 2].zip", 0, "Site", "Site.zip"},
        {"Bridge.zip", 1, "Bridge", "Bridge.zip"},
        {"Annex.zip", 2, "", ""},
        {"Depot.zip", 4, "", ""},
        {"Setup[3].pkg", 2, "Setup", "Setup.pkg", true},
    };
    const std::string document = DocumentBytes(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileInt("Project Location Options", "Establish Project Location", c.method);
        const fs::path zip = WriteZip(dir / c.name, {{"Set A.zemFR", document}});
        // Two bytes replace two, so the offsets recorded inside the zip still hold.
        if (c.package) WriteFile(zip, "MZ" + ReadFile(zip).substr(2));
        const std::string zipBytes = ReadFile(zip);
        // The host outlives the loop's rounds, so the count starts again for each case.
        zips.destinationQuestions = 0;
        CTW2Doc1 doc;
        ASSERT_TRUE(Open(doc, zip));
        const fs::path home = *c.folder ? projects / c.folder : dir;
        EXPECT_EQ(doc.m_strPath, (home / "Set A.zemFR").c_str());
        EXPECT_EQ(Titles(doc).size(), 2u);
        EXPECT_EQ(ReadFile(zip), zipBytes);  // the zip itself stays as it was
        if (*c.folder) {
            EXPECT_EQ(ReadFile(home / c.copy), zipBytes);
            // The new folder has taken the zip's name; nothing is left under the one it was
            // created with.
            EXPECT_FALSE(fs::exists(projects / "Project_0007"));
            EXPECT_EQ(zips.destinationQuestions, 0);
        } else {
            EXPECT_FALSE(fs::exists(projects / "Project_0007"));
            EXPECT_EQ(zips.destinationQuestions, 1);
        }
        // Annex and Depot both unpack into dir. Without this the second would meet the first one's
        // document and ask about replacing it.
        fs::remove(dir / "Set A.zemFR");
    }

    // A folder of the zip's name is the user's: the new project folder keeps its own name.
    WriteFile(projects / "Plans" / "Set A.zemFR", "the user's own document");
    const fs::path again = WriteZip(dir / "Plans[2].zemZIP", {{"Set A.zemFR", document}});
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, again));
    // The clash costs the folder its new name but not the open: the document is unpacked under
    // Project_0007.
    EXPECT_EQ(doc.m_strPath, (projects / "Project_0007" / "Set A.zemFR").c_str());
    // The copy still loses its bracketed part, even though the folder could not be renamed.
    EXPECT_TRUE(fs::exists(projects / "Project_0007" / "Plans.zemZIP"));
    EXPECT_EQ(ReadFile(projects / "Plans" / "Set A.zemFR"), "the user's own document");
}

TEST_F(ZipDocTest, TheDocumentComesFromTheZipNotFromOlderFilesInItsFolder) {
    // An xml-named document is opened when the zip has no "*.zem*" file; the folder's older
    // document, which sorts first, is not.
    const std::string older = WriteDocument(dir / "a older.zemFR", 1);
    const fs::path zip =
        WriteZip(dir / "job.zip", {{"readme.txt", "read me"}, {"plans.xml", DocumentBytes(4)}});
    CTW2Doc1 doc;
    ASSERT_TRUE(Open(doc, zip));
    // The path ends in plans.xml, so the choice was made from the zip's entries and not from a
    // listing of the folder.
    EXPECT_EQ(doc.m_strPath, (dir / "plans.xml").c_str());
    EXPECT_EQ(Titles(doc).size(), 4u);
    EXPECT_EQ(ReadFile(dir / "a older.zemFR"), older);
    EXPECT_TRUE(answerer.messages.empty());

    // A zip without any document says so, even with a document lying beside it.
    const fs::path images = WriteZip(dir / "images.zip", {{"s1.tif", "image"}, {"sub/x.zemFR", "deep"}});
    CTW2Doc1 none;
    // The zip's one zemFR entry lies in a subfolder and so does not qualify, and the two documents
    // now in dir must not be taken in its place.
    EXPECT_FALSE(Open(none, images));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Unable to find a Zembrix document in this zipfile!");
    EXPECT_EQ(none.GetDocumentModel()->GetPageCount(), 0);
}

TEST_F(ZipDocTest, BrokenOrEscapingZipsSayWhyAndWriteNothing) {
    // Several of the zips carry an entry of this name, so unpacking even one file before refusing
    // would change these bytes.
    WriteFile(dir / "job.zemFR", "saved before");
    const fs::path good = WriteZip(zem::testing::TestEnvironment::Root() / "good.zip",
                                   {{"job.zemFR", DocumentBytes(1), false, true}});
    std::string spoiled = ReadFile(good);
    // Changes one byte inside the document's data. The zip's directory stays readable, but the
    // data no longer matches its checksum. The search relies on the zip holding the document's
    // text uncompressed.
    spoiled[spoiled.find("ZX2000") + 2] ^= 0x55;
    // Cutting 30 bytes takes away the zip's end record, which is at least 22 bytes long. In
    // escape.zip the harmless entry comes first, so all names must be checked before anything is
    // written.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"spoiled.zip", spoiled, "Unable to decompress this zipfile!"},
        {"cut.zip", spoiled.substr(0, spoiled.size() - 30), "Unable to decompress this zipfile!"},
        {"escape.zip",
         ReadFile(WriteZip(zem::testing::TestEnvironment::Root() / "e.zip",
                           {{"job.zemFR", "from the zip"}, {"..\\..\\outside.zemFR", "escaped"}})),
         "Unable to decompress this zipfile!"},
        {"empty.zip", ReadFile(WriteZip(zem::testing::TestEnvironment::Root() / "n.zip", {{"notes/", ""}})),
         "Unable to find a Zembrix document in this zipfile!"},
    };
    const fs::path top = zem::testing::TestEnvironment::Root();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching messages off must silence the report without changing the outcome.
        for (bool quiet : {false, true}) {
            const fs::path zip = WriteFile(dir / c.name, c.bytes);
            // Covers the whole test root and not just dir, and is taken after the zip is written,
            // so the zip itself is no difference.
            const auto before = Snapshot(top);
            answerer.messages.clear();
            zips.suppressed = quiet;
            CTW2Doc1 doc;
            EXPECT_FALSE(Open(doc, zip));
            if (quiet) {
                EXPECT_TRUE(answerer.messages.empty());
            } else {
                ASSERT_EQ(answerer.messages.size(), 1u);
                EXPECT_EQ(answerer.messages[0].text, c.message);
            }
            auto after = Snapshot(top);
            // The quiet round starts with the notes folder left by the first one, so it is taken
            // out of both sides.
            auto expected = before;
            after.erase("docs/notes");  // the one folder the empty zip carries
            expected.erase("docs/notes");
            EXPECT_EQ(after, expected);
        }
    }
}

TEST_F(ZipDocTest, ASavedDocumentInTheFolderIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string saved = WriteDocument(dir / "job.zemFR", 2);
    const fs::path zip = WriteZip(dir / "job.zip", {{"job.zemFR", DocumentBytes(5)}});
    // The document on disk has 2 pages and the one in the zip has 5, so the page count tells which
    // was opened. The yes comes last because it overwrites the saved file the other cases rely on.
    const struct {
        int answer;  // 0: messages switched off
        size_t pages;
    } cases[] = {{IDNO, 2}, {0, 2}, {IDYES, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answerer.messages.clear();
        // With messages off nobody can agree to the replacement, so the saved document is kept and
        // opened, just as after a no.
        zips.suppressed = c.answer == 0;
        if (c.answer) answerer.QueueMessageAnswer(c.answer);
        CTW2Doc1 doc;
        ASSERT_TRUE(Open(doc, zip));
        EXPECT_EQ(Titles(doc).size(), c.pages);
        if (c.pages == 2) {
            EXPECT_EQ(ReadFile(dir / "job.zemFR"), saved);
        }
        if (c.answer) {
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_NE(answerer.messages[0].text.Find("job.zemFR"), -1);
        } else {
            EXPECT_TRUE(answerer.messages.empty());
        }
    }
}

TEST_F(ZipDocTest, ZipsInsideZipsOpenButNeverEndlessly) {
    // Each level carries the next one under a name that passes for a document.
    std::string inner = DocumentBytes(2);
    std::string name = "plans.zemFR";
    // After the loop level1 holds the document and level9 holds level8, each entry name matching
    // "*.zem*". inner ends as the bytes of level9, so deep.zip has nine zips to go through.
    for (int level = 1; level <= 9; ++level) {
        const fs::path zip = WriteZip(dir / ("level" + std::to_string(level) + ".zem.zip"), {{name, inner}});
        inner = ReadFile(zip);
        name = zip.filename().string();
    }
    const fs::path deep = WriteFile(dir / "deep.zip", inner);
    CTW2Doc1 refused;
    EXPECT_FALSE(Open(refused, deep));
    ASSERT_EQ(answerer.messages.size(), 1u);
    // Too many levels get the same kind of message as a pointer file that names itself.
    EXPECT_NE(answerer.messages[0].text.Find("circle"), -1);

    CTW2Doc1 shallow;
    // Three levels are within the limit: level3, level2 and level1 are unpacked in turn, and the
    // document ends up in dir.
    ASSERT_TRUE(Open(shallow, dir / "level3.zem.zip"));
    EXPECT_EQ(shallow.m_strPath, (dir / "plans.zemFR").c_str());
    EXPECT_EQ(Titles(shallow).size(), 2u);
}
