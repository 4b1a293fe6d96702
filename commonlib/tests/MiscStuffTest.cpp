/*
 * Exercises the miscStuff object and a few internal helpers, from number and date conversion to
 * walking folders and starting programs. The pure functions are checked against tables of input
 * and expected output. The process tests write real shell scripts and read back what those scripts
 * leave in files, since a started program has no other way to report to the test. Locale, PATH,
 * signal state and current folder belong to the whole test process, so a step that changes one has
 * to come before the call it is meant to affect.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Internal.h"
#include "TolvaneTestSupport.h"
#include "platform/testing/TestEnvironment.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;
namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// gtest builds a new fixture object for each test, so the object under test and the PATH flag
// start fresh every time.
class MiscStuffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dates follow the program's locale; the tests pin it.
        ASSERT_TRUE(setlocale(LC_TIME, "C.UTF-8"));
    }
    // The locale belongs to the process, not to the fixture, so the German one set by
    // DatesFollowTheUsersLocale would otherwise outlive that test.
    void TearDown() override { setlocale(LC_TIME, "C.UTF-8"); }

    // A script in a private bin folder put first on PATH.
    fs::path Script(const std::string& name, const std::string& body) {
        fs::path bin = TestEnvironment::Root() / "bin";
        // The interpreter line lets the kernel start the file directly, without a shell in between
        // to guess what it is.
        fs::path path = WriteFile(bin / name, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        // A test that writes two scripts still gets the folder on PATH once. The string inside
        // this block hides the outer path, and the return below gives the script's path, not the
        // PATH text.
        if (!m_pathSet) {
            // getenv gives null for an unset variable, and building a std::string from null is
            // undefined, hence the fallback to empty text.
            std::string path = bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
            setenv("PATH", path.c_str(), 1);
            m_pathSet = true;
        }
        return path;
    }

    // Waits (a few seconds at most) for a file that a started program writes.
    static std::string WaitForFile(const fs::path& path) {
        // 500 polls of 10 ms make the limit about 5 seconds; the loop ends early once the file
        // appears.
        for (int i = 0; i < 500 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A shell redirection creates the file before the command has written into it, so the file
        // can exist while still empty. This pause gives the writer time to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A missing file comes back as readable text, so the caller's comparison fails and shows
        // the reason.
        return fs::exists(path) ? ReadFile(path) : std::string("(never written)");
    }

    std::unique_ptr<miscStuff> misc = Create<miscStuff>();
    bool m_pathSet = false;
};

// Bad digits come back as the text "Conversion Error", while bad bases raise an error. Outer
// blanks and leading zeros are dropped, but an inner blank is refused. Equal bases return the
// input untouched, so "abc" stays lower case where converted digits come out in upper case. For
// "zz" from base 36 the sum is 35 * 36 + 35 = 1295. The size limit is on the value, not on the
// digits typed: FFFFFFFFFFFF has 12 digits but is 281474976710655, which is 15 in decimal.
TEST_F(MiscStuffTest, BaseConvert) {
    struct Case {
        const char* input;
        long from;
        long to;
        const char* expected;
    } table[] = {
        {"FF", 16, 2, "11111111"},
        {" 255 ", 10, 16, "FF"},
        {"12", 2, 10, "Conversion Error"},
        {"abc", 16, 16, "abc"},
        {"0", 2, 16, "0"},
        {"000101", 2, 10, "5"},
        {"zz", 36, 10, "1295"},
        {"", 10, 2, "Conversion Error"},
        {"1 0", 10, 2, "Conversion Error"},
        // Above 2^31 the digits still come out right: the whole value is worked in 64 bits.
        {"FFFFFFFFFF", 16, 10, "1099511627775"},
        {"99999999999999", 10, 36, "ZG3D62R5R"},
        {"3FFFFFFFF", 16, 8, "177777777777"},
        {"100000000000000", 10, 16, "Conversion Error"},  // 15 decimal digits are too many
        {"FFFFFFFFFFFF", 16, 10, "Conversion Error"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        EXPECT_EQ(misc->BaseConvert(c.input, c.from, c.to), c.expected);
    }
    // 1 and 37 lie just outside the valid range on either side. The pair 0, 0 shows that equal
    // bases do not slip past the range check.
    for (const auto& bases : {std::pair{1L, 10L}, {10L, 37L}, {0L, 0L}})
        ExpectAutomationError([&] { misc->BaseConvert("1", bases.first, bases.second); }, -1,
                              "BaseConvert - validate", "Invalid base specified. Valid values are 2-36.");
}

// A month outside 1-12 gives 0 instead of an error. 2000 is a leap year because 400 divides it,
// 1900 is not because only 100 does. Short years are widened first: 0 becomes 2000 (29 days), 30
// becomes 1930 (28), 96 becomes 1996 (29). 10000 would be a leap year by the 400 rule, yet 28 is
// expected, as it is for -4.
TEST_F(MiscStuffTest, LastDayOfMonth) {
    struct Case {
        std::int16_t month, year, expected;
    } table[] = {
        {2, 2000, 29},
        {2, 1900, 28},
        {2, 2024, 29},
        {2, 2023, 28},
        {13, 2000, 0},
        {0, 2000, 0},
        {-1, 2000, 0},
        {4, 2001, 30},
        {12, 2001, 31},
        {1, 1, 31},
        // Short years are read as the date test reads them: 0-29 in this century, 30-99 in the last.
        {2, 0, 29},
        {2, 1, 28},
        {2, 4, 29},
        {2, 30, 28},
        {2, 96, 29},
        {2, 10000, 28},
        {2, -4, 28},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        EXPECT_EQ(misc->LastDayOfMonth(c.month, c.year), c.expected);
    }
}

// The week runs from Sunday to Saturday, so a Thursday such as 12/17/2026 moves 2 days forward to
// the 19th and 4 days back to the 13th. Computed dates have two-digit months and days and a
// four-digit year; a date that already is the wanted day keeps the caller's own spelling.
TEST_F(MiscStuffTest, SaturdayAndSundayOfTheWeek) {
    struct Case {
        const char* date;
        const char* saturday;
        const char* sunday;
    } table[] = {
        {"12/17/2026", "12/19/2026", "12/13/2026"},  // a Thursday
        {"12/19/26", "12/19/26", "12/13/2026"},      // a Saturday is returned as given
        {"12/13/2026", "12/19/2026", "12/13/2026"},
        {"2026-12-31", "01/02/2027", "12/27/2026"},  // across the year's end
        {"2/29/2024", "03/02/2024", "02/25/2024"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(misc->GetSaturdayOfWeek(c.date), c.saturday);
        EXPECT_EQ(misc->GetSundayOfWeek(c.date), c.sunday);
    }
    // Besides impossible days and months, a date without a year and a date with a time are
    // refused. The error's source names the method that was called, so both are checked
    // separately.
    for (const char* bad : {"2/30/2026", "13/1/2026", "hello", "", "12/17", "12/17/2026 10:00"}) {
        SCOPED_TRACE(bad);
        ExpectAutomationError([&] { misc->GetSaturdayOfWeek(bad); }, -21, "GetSaturdayOfWeek",
                              "Invalid date specified.");
        ExpectAutomationError([&] { misc->GetSundayOfWeek(bad); }, -21, "GetSundayOfWeek",
                              "Invalid date specified.");
    }
}

// The date order and separator are the user's: a German locale, compiled for the test, reads and writes
// day.month.year.
TEST_F(MiscStuffTest, DatesFollowTheUsersLocale) {
    const fs::path locales = TestEnvironment::Root() / "locales";
    fs::create_directories(locales);
    // The test stops here if the locale cannot be compiled, since the expectations below mean
    // nothing in another locale.
    ASSERT_EQ(
        std::system(("localedef -i de_DE -f UTF-8 \"" + (locales / "de_DE.UTF-8").string() + "\" 2>/dev/null")
                        .c_str()),
        0);
    // The C library looks in LOCPATH when setlocale loads a locale, so this has to be set before
    // the next line.
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_TRUE(setlocale(LC_TIME, "de_DE.UTF-8"));
    EXPECT_EQ(misc->GetSaturdayOfWeek("17.12.2026"), "19.12.2026");
    EXPECT_EQ(misc->GetSundayOfWeek("31.12.26"), "27.12.2026");
    // The year-first form is read in this locale too, but the answer still comes out in the
    // locale's own order.
    EXPECT_EQ(misc->GetSaturdayOfWeek("2026-12-17"), "19.12.2026");
    ExpectAutomationError([&] { misc->GetSaturdayOfWeek("12/17/2026"); }, -21, "GetSaturdayOfWeek",
                          "Invalid date specified.");  // no 17th month
    // This ends the search in the test's folder; the German locale itself stays active until
    // TearDown switches it.
    unsetenv("LOCPATH");
}

// Values show three significant digits and are cut off, not rounded: 1258291 / 1048576 is
// 1.1999998 and gives 1.19, while one byte more gives 1.20. For the same reason 1048575 stays
// "1023 KB" instead of becoming 1.00 MB. A negative amount is scaled by its size and keeps its
// sign.
TEST_F(MiscStuffTest, FormatSize) {
    struct Case {
        long amount;
        const char* expected;
    } table[] = {
        {0, "0 bytes"},        {532, "532 bytes"},   {1023, "1023 bytes"},    {1024, "1.00 KB"},
        {1536, "1.50 KB"},     {1258291, "1.19 MB"}, {1258292, "1.20 MB"},    {1268777, "1.21 MB"},
        {50331648, "48.0 MB"}, {1048575, "1023 KB"}, {1073741824, "1.00 GB"}, {-2048, "-2.00 KB"},
    };
    for (const Case& c : table) EXPECT_EQ(misc->FormatSize(c.amount), c.expected) << c.amount;
}

// Seven files and two links would make nine. The expected eight leaves out the file inside
// .hiddenfolder, while the hidden file .g at the top counts. Folders themselves add nothing.
TEST_F(MiscStuffTest, NumFilesInDirCountsTheTreeAndEntersNoLink) {
    fs::path root = TestEnvironment::TempFolder() / "tree";
    for (const char* file : {"a.txt", "b.txt", "sub/c", "sub/d", "sub/deeper/e", ".hiddenfolder/f", ".g"})
        WriteFile(root / file, "x");
    fs::path outside = TestEnvironment::TempFolder() / "outside";
    for (const char* file : {"1", "2", "3"}) WriteFile(outside / file, "x");
    // Had the walk entered this link, the three files behind it would raise the count.
    fs::create_directory_symlink(outside, root / "sub" / "toOutside");
    fs::create_directory_symlink("..",
                                 root / "sub" / "loop");  // a cycle a walker that follows links never leaves

    std::string dirName = root.string();
    // 2 files + 3 below sub + the dot-file; the two links are counted as entries, never entered.
    EXPECT_EQ(misc->NumFilesInDir(dirName), 8);
    EXPECT_EQ(dirName, root.string() + "/");  // the caller's text gets its closing separator
    // The second call gets the text already ending in a separator and must not add another one.
    EXPECT_EQ(misc->NumFilesInDir(dirName), 8);
    EXPECT_EQ(dirName, root.string() + "/");
    std::string missing = (TestEnvironment::TempFolder() / "none").string();
    // A folder that does not exist counts as empty and raises no error.
    EXPECT_EQ(misc->NumFilesInDir(missing), 0);
}

TEST_F(MiscStuffTest, DeleteFolderTreeRemovesLinksButNotWhatTheyPointAt) {
    fs::path root = TestEnvironment::TempFolder() / "project";
    for (const char* file : {"A1234.zemFR", "pages/p1.tif", "pages/deep/p2.tif"}) WriteFile(root / file, "x");
    fs::path outside = TestEnvironment::TempFolder() / "keep";
    WriteFile(outside / "precious", "data");
    fs::create_directory_symlink(outside, root / "pages" / "toKeep");
    fs::create_symlink(outside / "precious", root / "fileLink");
    fs::create_directory_symlink("..", root / "pages" / "loop");

    std::string error;
    EXPECT_TRUE(DeleteFolderTree(root.string() + "/", &error)) << error;
    // symlink_status looks at the name itself without following it, so a dangling link left behind
    // would also be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(ReadFile(outside / "precious"), "data");

    // A link given as the folder goes itself.
    fs::create_directory_symlink(outside, TestEnvironment::TempFolder() / "linkToKeep");
    // The path is given without a closing slash, because with one the system would resolve the
    // link to the folder it points at.
    EXPECT_TRUE(DeleteFolderTree((TestEnvironment::TempFolder() / "linkToKeep").string(), &error)) << error;
    EXPECT_EQ(ReadFile(outside / "precious"), "data");

    // Failure is a false return plus a text made of the path, a colon and the system's message. A
    // plain file is refused because the function takes folders.
    EXPECT_FALSE(DeleteFolderTree((outside / "precious").string(), &error));
    EXPECT_EQ(error, (outside / "precious").string() + ": Not a directory");
    EXPECT_FALSE(DeleteFolderTree((TestEnvironment::TempFolder() / "none").string(), &error));
    EXPECT_EQ(error, (TestEnvironment::TempFolder() / "none").string() + ": No such file or directory");
}

TEST_F(MiscStuffTest, SplitCommandLine) {
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        std::optional<V> expected;
    } table[] = {
        {"prog a b", V{"prog", "a", "b"}},
        {"  prog\t a  ", V{"prog", "a"}},
        {"\"/opt/my tools/prog\" \"b c\" d", V{"/opt/my tools/prog", "b c", "d"}},
        {"prog \"\" x", V{"prog", "", "x"}},
        {"prog say\\\"hi\\\" C:\\dir\\", V{"prog", "say\"hi\"", "C:\\dir\\"}},
        {"prog $(rm -rf x); `id` | cat > y", V{"prog", "$(rm", "-rf", "x);", "`id`", "|", "cat", ">", "y"}},
        {"", V{}},
        {"prog \"open", std::nullopt},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(internal::SplitCommandLine(c.line), c.expected);
    }
}

TEST_F(MiscStuffTest, ExecAndWaitRunsTheProgramWithoutAShell) {
    fs::path folder = TestEnvironment::Root() / "my tools";
    fs::path out = TestEnvironment::TempFolder() / "args.txt";
    // The script writes each argument in brackets on its own line, so the test sees exactly where
    // the command line was split. Exit code 7 shows that the program's own code is passed back.
    fs::path program =
        WriteFile(folder / "record args",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" + out.string() + "\"\nexit 7\n");
    fs::permissions(program, fs::perms::owner_all);
    fs::path marker = TestEnvironment::TempFolder() / "pwned";

    EXPECT_EQ(misc->ExecAndWait("\"" + program.string() + "\" one \"two words\" $(touch " + marker.string() +
                                ") ;"),
              7);
    // Five arguments arrive, with the $(touch ...) part split at its blank into two pieces. A
    // shell would have run the touch and created the marker file.
    EXPECT_EQ(ReadFile(out), "[one]\n[two words]\n[$(touch]\n[" + marker.string() + ")]\n[;]\n");
    EXPECT_FALSE(fs::exists(marker));

    EXPECT_EQ(misc->ExecAndWait("sh -c \"exit 3\""), 3);
    // Here the inner sh replaces $$ with its own process number and kills itself. Death by a
    // signal is reported as 128 plus the signal number, so 137.
    EXPECT_EQ(misc->ExecAndWait("sh -c \"kill -9 $$\""), 128 + 9);
    EXPECT_EQ(misc->ExecAndWait(program.string()), -1);  // unquoted, the blank splits the path
    EXPECT_EQ(misc->ExecAndWait("no-such-program-here"), -1);
    EXPECT_EQ(misc->ExecAndWait("sh -c \"exit 0"), -1);  // an unclosed quote
    // A line of blanks splits into no arguments, so there is no program to start, and the result
    // is -1 as for the other failed starts.
    EXPECT_EQ(misc->ExecAndWait("   "), -1);
}

TEST_F(MiscStuffTest, ExecAndWaitGivesTheProgramNoDescriptorOrSignalStateOfOurs) {
    // A descriptor opened this way would normally stay open across exec, which is what makes it a
    // useful probe.
    int inherited = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    // A number below 3 would be one of the standard streams, which are meant to stay open in the
    // program.
    ASSERT_GE(inherited, 3);
    const std::string probe = "sh -c \"test -e /dev/fd/" + std::to_string(inherited) + "\"";
    // test -e exits with 1 when the name does not exist, so 1 means the descriptor was closed in
    // the child.
    EXPECT_EQ(misc->ExecAndWait(probe), 1);
    EXPECT_EQ(misc->ExecAndWait("sh -c \"test -e /dev/fd/2\""), 0);  // the standard three stay
    close(inherited);

    // A signal we ignore or block is the program's to handle again.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // Ignored signals and the blocked mask are both kept across exec unless the starter resets
    // them, so each is set here before the program runs.
    sigaction(SIGPIPE, &ignore, &previous);
    sigset_t block, before;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &before);
    const fs::path status = TestEnvironment::TempFolder() / "status";
    // exec replaces the shell with grep under the same process number, so /proc/$$/status
    // describes grep itself. Exit code 0 confirms that at least one line matched.
    EXPECT_EQ(misc->ExecAndWait("sh -c \"exec grep -E '^Sig(Ign|Blk)' /proc/$$/status > '" + status.string() +
                                "'\""),
              0);
    const std::string text = ReadFile(status);
    // Reads the 16 hexadecimal digits after the name, a colon and a tab. A missing line gives all
    // bits set, so the checks below fail instead of passing by accident.
    auto mask = [&](const std::string& name) {
        size_t at = text.find(name + ":\t");
        return at == std::string::npos ? ~0ull
                                       : std::stoull(text.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    // Signal n is bit n - 1 of the mask. SIGPIPE is 13, so its bit is 12, or 0x1000.
    EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << text;
    EXPECT_EQ(mask("SigBlk") & (1ull << (SIGUSR1 - 1)), 0u) << text;
    // Mask and handler are put back because later tests run in this same process.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(MiscStuffTest, IsAppRunningMatchesAProgramNamePrefix) {
    // Copying sleep under a name of the test's own gives a real process to find that is unlikely
    // to be running already.
    fs::path copy = TestEnvironment::Root() / "zemnotepad.exe";
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms::owner_all);
    pid_t pid = static_cast<pid_t>(internal::SpawnProgram({copy.string(), "30"}, ""));
    // This must stop the test on failure: kill further down would treat -1 as every process it may
    // signal, and 0 as the test's own process group.
    ASSERT_GT(pid, 0);
    struct Case {
        const char* name;
        bool running;
    } table[] = {{"zemnotepad.exe", true},
                 {"ZEMNOTE", true},
                 {"  zemnote  ", true},
                 {"zemnotepad.exe2", false},
                 {"zemnotx", false}};
    // The given name is trimmed and compared without case against the start of the program's name.
    // A name longer than the program's, such as "zemnotepad.exe2", cannot match.
    for (const Case& c : table) EXPECT_EQ(misc->IsAppRunning(c.name), c.running) << c.name;
    kill(pid, SIGKILL);
    // A killed child stays in the process table until its parent collects it, so it is reaped
    // before the next check.
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(misc->IsAppRunning("zemnotepad"));
    // An empty prefix would match any program, so a blank name is an error rather than true.
    for (const char* empty : {"", "   "})
        ExpectAutomationError([&] { misc->IsAppRunning(empty); }, ERR_INVALID_ARGUMENT, "IsAppRunning",
                              "Invalid procedure call or argument: no program name was given");
}

TEST_F(MiscStuffTest, ExecuteHandsDocumentsToTheDesktopAndStartsPrograms) {
    fs::path record = TestEnvironment::TempFolder() / "opened.txt";
    // Stands in for the desktop's opener and records its arguments, one per line.
    Script("xdg-open", "printf '%s\\n' \"$@\" > \"" + record.string() + "\"\n");
    fs::path doc = WriteFile(TestEnvironment::TempFolder() / "docs" / "A1234.zemFR", "doc");
    // Marked executable, as every file on a shared Windows drive is, it is still a document.
    fs::permissions(doc, fs::perms::owner_all);

    // The relative name is joined to the given folder, so the helper receives the full path.
    misc->Execute(0, opOpen, "A1234.zemFR", "", doc.parent_path().string(), scShowNormal);
    EXPECT_EQ(WaitForFile(record), doc.string() + "\n");
    // The record is removed between calls because WaitForFile returns at once for a file that is
    // already there, and would hand back the previous result.
    fs::remove(record);
    misc->Execute(0, opExplore, doc.parent_path().string(), "", "", scShowNormal);
    EXPECT_EQ(WaitForFile(record), doc.parent_path().string() + "\n");
    fs::remove(record);
    // A relative name from our own folder reaches the helper as a path, never as an option.
    fs::path here = fs::current_path();
    fs::current_path(doc.parent_path());
    WriteFile(doc.parent_path() / "-plan.zemFR", "doc");
    misc->Execute(0, opOpen, "-plan.zemFR", "", "", scShowNormal);
    fs::current_path(here);
    EXPECT_EQ(WaitForFile(record), "./-plan.zemFR\n");
    fs::remove(record);
    // An address is handed on unchanged, without being looked up as a file.
    misc->Execute(0, opOpen, "https://example.invalid/plans?id=1", "", "", scShowNormal);
    EXPECT_EQ(WaitForFile(record), "https://example.invalid/plans?id=1\n");

    // A program starts with its parameters split as a command line, in the given folder.
    fs::path started = TestEnvironment::TempFolder() / "started.txt";
    // The braces send both outputs to one file: first the working folder, then each argument in
    // brackets.
    fs::path program = Script("tool", "{ pwd; printf '[%s]\\n' \"$@\"; } > \"" + started.string() + "\"\n");
    misc->Execute(0, opOpen, program.string(), "-x \"two words\"", doc.parent_path().string(), scHide);
    EXPECT_EQ(WaitForFile(started), doc.parent_path().string() + "\n[-x]\n[two words]\n");
}

TEST_F(MiscStuffTest, PrintingGoesToCupsWithoutWaitingForIt) {
    fs::path record = TestEnvironment::TempFolder() / "printed.txt";
    fs::path gate = TestEnvironment::TempFolder() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // The stand-in lp blocks until the test opens the gate, so Execute returning first shows it did not wait.
    Script("lp",
           "read line < \"" + gate.string() + "\"\nprintf '%s\\n' \"$@\" > \"" + record.string() + "\"\n");
    fs::path doc = WriteFile(TestEnvironment::TempFolder() / "-sheet.pdf", "%PDF");
    misc->Execute(0, opPrint, doc.string(), "", "", scHide);
    EXPECT_FALSE(fs::exists(record));
    { std::ofstream(gate) << "go\n"; }
    // The "--" ends lp's options, so what follows is taken as a file name.
    EXPECT_EQ(WaitForFile(record), "--\n" + doc.string() + "\n");
}

TEST_F(MiscStuffTest, ExecuteFailuresCarryTheShellNumbersAndTexts) {
    const fs::path missing = TestEnvironment::TempFolder() / "nothing.zemFR";
    ExpectAutomationError([&] { misc->Execute(0, opOpen, missing.string(), "", "", scShowNormal); }, 2,
                          "ShellExecute", "The specified file was not found.");
    // An empty name is reported just like a missing file.
    ExpectAutomationError([&] { misc->Execute(0, opOpen, "", "", "", scShowNormal); }, 2, "ShellExecute",
                          "The specified file was not found.");
    fs::path doc = WriteFile(TestEnvironment::TempFolder() / "x.zemFR", "doc");
    const std::string noAssociation =
        "There is no application associated with the given file name extension. This error will also be "
        "returned "
        "if you attempt to print a file that is not printable.";
    ExpectAutomationError([&] { misc->Execute(0, opProperties, doc.string(), "", "", scShowNormal); }, 31,
                          "ShellExecute", noAssociation);
    // Without a desktop helper on PATH nothing is associated with the file.
    const std::string path = getenv("PATH");
    // The test creates no such folder, so looking up a helper finds nothing.
    setenv("PATH", (TestEnvironment::Root() / "empty-bin").c_str(), 1);
    ExpectAutomationError([&] { misc->Execute(0, opOpen, doc.string(), "", "", scShowNormal); }, 31,
                          "ShellExecute", noAssociation);
    ExpectAutomationError([&] { misc->Execute(0, opPrint, doc.string(), "", "", scShowNormal); }, 31,
                          "ShellExecute", noAssociation);
    // PATH belongs to the process and would stay without helpers for the tests that follow.
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
