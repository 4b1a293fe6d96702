// Unpacking received packages: the destination question with its Desktop warning, the copy into the chosen
// folder, packages made by Info-ZIP and Python's zipfile, and what is never written.
#include <sys/stat.h>

#include <deque>
#include <map>

#include "DocSaveTestSupport.h"
#include "model/document/PackagingHost.h"

using zem::testing::Quote;
using zem::testing::ReadFile;
using zem::testing::Tool;
using zem::testing::WriteFile;

namespace {

// Plays the user of the packaging dialogs from a script: a test queues the folders to choose and
// afterwards reads what was asked and how the busy state changed. Cancel is never requested, so an
// unpacking ends early only through a dialog answer or a failure.
class DestinationHost : public IPackagingHost {
public:
    void SetBusy(bool on) override { busy.push_back(on); }
    bool IsCancelRequested() const override { return false; }
    void ClearCancel() override { ++clears; }
    void PumpEvents() override {}
    bool AskZipDocument(int, CString&, int&) override { return false; }
    // Records the message and the proposed folder; takes the next folder of the queue (Cancel when none).
    bool AskDestinationDirectory(const CString& message, CString& folder) override {
        // The folder parameter carries the proposal in and the choice out, so it is recorded
        // before being overwritten.
        asked.push_back({message.str(), folder.str()});
        if (folders.empty()) return false;
        folder = folders.front();
        folders.pop_front();
        return true;
    }
    CString GetDesktopFolder() const override { return desktop; }

    std::vector<bool> busy;
    int clears = 0;
    std::vector<std::pair<std::string, std::string>> asked;
    std::deque<CString> folders;
    CString desktop;
};

// Snapshot of a folder keyed by relative path, with "/" standing as the content of a directory.
// Being a sorted map, two snapshots compare equal whatever order the file system lists entries in,
// and one comparison catches missing, extra and changed files alike.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? ReadFile(e.path()) : "/";
    return files;
}

// The tests compare these texts whole, so every CR LF and space counts.
const char* const kPlainText =
    "The Zembrix document files will be unzipped to the following directory.\r\n\r\n"
    "If you want to specify a different directory, click the \"Browse\" button.\r\n"
    "Then click \"OK\" to unzip the Zembrix document files.";
const char* const kDesktopText =
    "The zipfile is located on your Desktop!  This is NOT A GOOD LOCATION for unzipping the Zembrix document "
    "files!\r\n\r\nPlease specify a different directory by clicking the \"Browse\" button.";
const char* const kDesktopQuestion =
    "The zipfile is located on your Desktop!\r\n\r\n"
    "This is NOT A GOOD LOCATION for unzipping the Zembrix document files!\r\n\r\n"
    "Are you sure you want to unzip the Zembrix document files onto your Desktop?";

// Builds a small project, packs it with the zip tool and leaves the package alone in "mail", so
// that whatever else turns up there was put there by the test or the unpacking.
class UnzipTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        SetPackagingHost(&packaging);
        root = zem::testing::TestEnvironment::Root();
        // A project as Info-ZIP packs it: sub-folders, an empty and a read-only file, CR LF and NUL bytes.
        source = root / "made" / "Job";
        // The explicit length 7 keeps the bytes after the NUL; without it the string would end
        // after "II*".
        tree = {{"Job.zemFR", "ZX2000 document"},
                {"sheets/A101.tif", std::string("II*\0\r\n\x1a", 7)},
                {"sheets/deep/notes.txt", "line one\r\nline two\r\n"},
                {"empty.txt", ""},
                {"readonly.txt", "do not change"}};
        for (const auto& [name, bytes] : tree) WriteFile(source / name, bytes);
        ::chmod((source / "readonly.txt").c_str(), 0444);
        received = root / "mail" / "Job.zip";
        // The package goes outside the source folder, so it can't pack itself, and zip needs the
        // folder to exist. Running zip from inside the source makes the entry names relative to
        // the project.
        fs::create_directories(received.parent_path());
        Tool("cd " + Quote(source) + " && zip -q -r -X " + Quote(received) + " .");
    }
    void TearDown() override {
        // The host is a member of this fixture, so the global pointer must be cleared before the
        // object goes away.
        SetPackagingHost(nullptr);
        DocFileTest::TearDown();
    }
    // The tree lists files only; the two folders they imply are added here. A copied package is
    // not included, so a test that expects one adds it.
    std::map<std::string, std::string> Expected() const {
        std::map<std::string, std::string> files(tree.begin(), tree.end());
        files["sheets"] = files["sheets/deep"] = "/";
        return files;
    }

    DestinationHost packaging;
    fs::path root, source, received;
    std::vector<std::pair<std::string, std::string>> tree;
};

}  // namespace

TEST_F(UnzipTest, AnInfoZipPackageUnpacksIntoTheChosenFolderFromACopy) {
    const std::string before = ReadFile(received);
    const fs::path chosen = root / "jobs" / "new" / "Job";
    // None of this path's folders below the root have been made by the test, so the unpacking has
    // to create them.
    packaging.folders = {chosen.c_str()};
    CTW2Doc1 doc;
    CTW2Doc1::UnzipResult r;
    ASSERT_TRUE(doc.UnzipProject(received.c_str(), TRUE, &r));
    ASSERT_EQ(packaging.asked.size(), 1u);
    EXPECT_EQ(packaging.asked[0].first, kPlainText);
    EXPECT_EQ(packaging.asked[0].second, received.parent_path().string());
    EXPECT_EQ(r.package, (chosen / "Job.zip").c_str());
    auto expected = Expected();
    expected["Job.zip"] = before;
    EXPECT_EQ(Tree(chosen), expected);
    // The received file is only read, and nothing lands beside it.
    EXPECT_EQ(ReadFile(received), before);
    // A size of 1 means that only Job.zip is there.
    EXPECT_EQ(Tree(received.parent_path()).size(), 1u);
    EXPECT_EQ(packaging.busy, (std::vector<bool>{true, false}));
    // The status line named each entry as it was read, the last one last.
    std::string listing = Tool("unzip -Z1 " + Quote(received));
    while (!listing.empty() && listing.back() == '\n') listing.pop_back();
    // The text after the last newline is the last entry's name, which is why trailing newlines are
    // stripped first. With a single entry rfind gives npos, and adding 1 wraps to 0, so the whole
    // listing is taken.
    EXPECT_EQ(files.status[0], "Unzipping " + listing.substr(listing.rfind('\n') + 1));

    // Into its own folder no copy is made.
    packaging.asked.clear();
    // The queue was used up by the first call, so it is filled again; r.package then names the
    // received file itself instead of a copy.
    packaging.folders = {received.parent_path().c_str()};
    ASSERT_TRUE(doc.UnzipProject(received.c_str(), TRUE, &r));
    EXPECT_EQ(r.package, received.c_str());
    EXPECT_EQ(ReadFile(received), before);
}

// Leading data before the zip (zip -A mends the offsets): it opens like a zip and the file stays as it came.
TEST_F(UnzipTest, APackageWithLeadingDataUnpacksAndStaysUnchanged) {
    const fs::path package = root / "mail" / "Job.zemZIP";
    // The count 22 covers the 21 characters of the literal, inner NUL included, and its closing
    // NUL, so the zip data starts at offset 22.
    WriteFile(package, std::string("MZ\x90\0stub of a program", 22) + ReadFile(received));
    Tool("zip -q -A " + Quote(package));
    // Info-ZIP must accept the package first, and the leading bytes must still be there; otherwise
    // the test would prove nothing about the unpacking.
    ASSERT_NE(Tool("unzip -t " + Quote(package)).find("No errors detected"), std::string::npos);
    const std::string before = ReadFile(package);
    ASSERT_EQ(before.substr(0, 2), "MZ");
    CTW2Doc1 doc;
    CTW2Doc1::UnzipResult r;
    // The folder queue is empty, so a destination question would be answered with Cancel; passing
    // FALSE unpacks beside the package.
    ASSERT_TRUE(doc.UnzipProject(package.c_str(), FALSE, &r));
    EXPECT_EQ(ReadFile(package), before);
    for (const auto& [name, bytes] : tree) EXPECT_EQ(ReadFile(package.parent_path() / name), bytes) << name;
}

// Entries made by Python's zipfile that climb out, start at the root or are links write nothing anywhere.
TEST_F(UnzipTest, AHostilePackageWritesNothingOutside) {
    const fs::path hostile = root / "mail" / "hostile.zip";
    // The good Job.zemFR goes in first, ahead of the entry to be refused. For the link, the upper
    // 16 bits of external_attr hold the Unix mode, here a symbolic link, and the entry's data is
    // its target.
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('Job.zemFR','doc')\n"
        "z.writestr(sys.argv[2],'evil')\n"
        "if sys.argv[3]=='link':\n"
        "  i=zipfile.ZipInfo('sheets/link')\n"
        "  i.external_attr=(0o120777<<16)\n"
        "  z.writestr(i,'/etc')\n"
        "z.close()\n";
    const fs::path py = WriteFile(root / "make.py", script);
    // Seen from "mail", both "../x.txt" and "dir/../../y.txt" lead to the root folder. In the last
    // case ok.txt is harmless and the link alone must cause the refusal. "-" fills the third
    // argument, which the script always reads.
    const std::pair<std::string, const char*> cases[] = {{"../x.txt", "-"},
                                                         {"/" + (root / "abs.txt").string(), "-"},
                                                         {"dir/../../y.txt", "-"},
                                                         {"ok.txt", "link"}};
    for (const auto& [name, link] : cases) {
        fs::remove(hostile);
        Tool("/usr/bin/python3 " + Quote(py) + " " + Quote(hostile) + " " + Quote(name) + " " + link);
        // Taken once the package exists, so equality afterwards means that not even the valid
        // first entry was left behind.
        const auto before = Tree(root / "mail");
        CTW2Doc1 doc;
        EXPECT_FALSE(doc.UnzipProject(hostile.c_str(), FALSE)) << name;
        EXPECT_EQ(Tree(root / "mail"), before) << name;
        for (const char* escaped : {"x.txt", "y.txt", "abs.txt"}) EXPECT_FALSE(fs::exists(root / escaped));
    }
}

TEST_F(UnzipTest, AFailedCopyToTheChosenFolderSaysWhichPath) {
    // A regular file stands where a parent folder is needed, so "sub" can't be created and the
    // copy fails.
    const fs::path file = WriteFile(root / "a-file", "not a folder");
    packaging.folders = {(file / "sub").c_str()};
    CTW2Doc1 doc;
    CTW2Doc1::UnzipResult r;
    EXPECT_FALSE(doc.UnzipProject(received.c_str(), TRUE, &r));
    // The failure has already been shown to the user, and exactly one message may appear, holding
    // both the reason and the full target path.
    EXPECT_TRUE(r.reported);
    ASSERT_EQ(answerer.messages.size(), 1u);
    const std::string text = answerer.messages[0].text.str();
    EXPECT_NE(text.find("Unable to copy the zipfile"), std::string::npos) << text;
    EXPECT_NE(text.find((file / "sub" / "Job.zip").string()), std::string::npos) << text;
    EXPECT_EQ(Tree(root / "mail").size(), 1u);
}

// A package on the desktop proposes its own folder with the warning; choosing the desktop asks the three-way
// question: No asks for the folder again, Cancel ends, Yes unpacks there.
TEST_F(UnzipTest, TheDesktopIsWarnedAgainstAndAskedAbout) {
    const fs::path desktop = root / "home" / "Desktop";
    packaging.desktop = desktop.c_str();
    const fs::path onDesktop = desktop / "Job.zip";
    fs::create_directories(desktop);
    fs::copy_file(received, onDesktop);
    const fs::path elsewhere = root / "jobs" / "Job";
    // With No, the first choice is the desktop and the second dialog takes the other folder: two
    // dialogs, one question. The Cancel case picks a folder below the desktop, which must raise
    // the question too. Yes accepts the desktop after one dialog.
    const struct {
        std::vector<int> answers;
        std::deque<CString> folders;
        bool unpacked;
        size_t dialogs;
    } cases[] = {
        {{IDNO}, {desktop.c_str(), elsewhere.c_str()}, true, 2},
        {{IDCANCEL}, {(desktop / "sub").c_str()}, false, 1},
        {{IDYES}, {desktop.c_str()}, true, 1},
    };
    for (const auto& c : cases) {
        // The records are shared by all cases, so they are cleared for the counts below to cover
        // one case.
        packaging.asked.clear();
        packaging.folders = c.folders;
        answerer.messages.clear();
        for (int a : c.answers) answerer.QueueMessageAnswer(a);
        CTW2Doc1 doc;
        EXPECT_EQ(doc.UnzipProject(onDesktop.c_str(), TRUE) != FALSE, c.unpacked);
        ASSERT_EQ(packaging.asked.size(), c.dialogs);
        // The warning is repeated in the dialog that follows a No.
        for (const auto& [message, proposed] : packaging.asked) EXPECT_EQ(message, kDesktopText);
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].text, kDesktopQuestion);
        // The low four bits of a message box type select the buttons; icon and other flags lie
        // above them.
        EXPECT_EQ(answerer.messages[0].type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    }
    // The first file comes from the No case, the second from the Yes case.
    EXPECT_EQ(ReadFile(elsewhere / "Job.zemFR"), "ZX2000 document");
    EXPECT_EQ(ReadFile(desktop / "Job.zemFR"), "ZX2000 document");
}
