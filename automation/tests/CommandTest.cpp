// The command and the installed library as their users meet them: the built kavotte run as a program,
// and C and C++ programs built from the installed header against the installed library.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "automation/tests/KavotteFixtures.h"
#include "model/library/Entity.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using namespace kavfix;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// Runs the built command and two small client programs as child processes and checks their exit
// status, their text and the files they leave. The command's text goes by way of a file in the
// temporary folder into a Result, which holds standard output and standard error together. Most
// tests build a sample document in the job folder, run verbs on it, and load or read back what was
// written. The last test installs the library under a prefix of its own and then compiles, links
// and runs programs against that copy.
struct Result {
    int status;
    std::string output;
};

// The program's path is put in front here, so callers pass only options, verb and operands. Each
// run uses the same output file; its bytes are copied into the Result before a later run can
// replace them. An input file is written and passed on only when there is input.
Result Kavotte(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), KAVOTTE_COMMAND);
    const fs::path out = TestEnvironment::TempFolder() / "kavotte-output.txt";
    std::string in;
    if (!input.empty()) in = WriteFile(TestEnvironment::TempFolder() / "kavotte-input.txt", input).string();
    const int status = kavfix::Run(args, out.string(), in);
    return {status, Bytes(out)};
}

std::string S(const fs::path& p) {
    return p.string();
}

// The steps share one job folder and build on each other: the copy made by the first save is what
// insert and merge read later, and the sample itself changes from the insert on. A new step that
// needs the sample as it was made belongs before the insert.
TEST(KavotteCommand, EveryVerbOnTheSampleSet) {
    const fs::path plans = MakePlans(JobFolder());
    const std::string before = Describe(*Load(plans));

    Result r = Kavotte({"saveas", S(plans), S(JobFolder() / "Copy.zemFR"), "2", "2011"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "0x00000000 Success\n");
    EXPECT_EQ(Describe(*Load(JobFolder() / "Copy.zemFR")), before);

    r = Kavotte({"saveasex", S(plans), S(JobFolder() / "Info.zemFR"), "2", "2012", "1", "Job 42"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Load(JobFolder() / "Info.zemFR")->GetProjectString(), "Job 42");

    r = Kavotte({"exportpagelist", S(plans), S(JobFolder() / "pages.txt")});
    EXPECT_EQ(r.output, "0x00000000 Success\n");
    // A page without an image has nothing before the separator, and one without a title, here the
    // second page of A102.tif, has no separator at all.
    EXPECT_EQ(Bytes(JobFolder() / "pages.txt"),
              "PAGELIST\r\n<|>Architectural\r\nA101.tif<|>Floor Plan\r\nA102.tif;PG2\r\n<|>Cover\r\n");

    r = Kavotte({"exportpagedims", S(plans), S(JobFolder() / "dims.txt")});
    EXPECT_EQ(r.status, 0);
    // Pages without an image give an empty line, so the lines still match the page list one for
    // one. The ";PG2" reference is measured on page 2 of its file, which gives 56 by 30 at 200
    // dpi.
    EXPECT_EQ(Bytes(JobFolder() / "dims.txt"),
              "PAGEDIMS\r\n\r\nA101.tif<|>64<|>48<|>400<|>400\r\nA102.tif;PG2<|>56<|>30<|>200<|>200\r\n\r\n");

    // A factor of 8 takes the width of 64 to 8 and that of 56 to 7.
    r = Kavotte({"previews", S(plans), "8", "50"});
    EXPECT_EQ(r.status, 0);
    TiffPage preview;
    ASSERT_TRUE(ReadTiff(JobFolder() / "A101pv.gp4", 0, preview));
    EXPECT_EQ(preview.width, 8);
    // ReadTiff counts pages from 0, so index 1 is page 2. The preview file has a page for each
    // page of the image, which is how a ";PG2" reference finds its own.
    ASSERT_TRUE(ReadTiff(JobFolder() / "A102pv.gp4", 1, preview));
    EXPECT_EQ(preview.width, 7);

    r = Kavotte({"insert", S(plans), "0", "3", S(JobFolder() / "Copy.zemFR")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Load(plans)->GetPageCount(), 9);

    // The copy's pages came in with the insert just before, so merging the same file again must
    // leave the count at 9.
    r = Kavotte({"merge", S(plans), S(JobFolder() / "Copy.zemFR")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Load(plans)->GetPageCount(), 9);

    r = Kavotte({"--hkey", "0x80000002", "sethkey", "0x80000001"});
    EXPECT_EQ(r.output, "0x00000000 Success\n");
    // errortext prints the text alone, without a code line. A number with no text of its own comes
    // back in decimal and hexadecimal: 12345 is 0x3039.
    r = Kavotte({"errortext", "12345"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "12345 (0x00003039)\n");
}

// Status 1 means that the library returned an error, whose code starts the output; status 2 means
// that the command line itself was refused and the usage shown.
TEST(KavotteCommand, FailuresPrintTheCodeAndExitNonZero) {
    const fs::path plans = MakePlans(JobFolder());
    // The bytes are kept from before the first case, because the sample is also the target of the
    // refused merge, insert and preview calls.
    const std::string bytes = Bytes(plans);
    // The pointer files are written while this table is being built, so they exist before the
    // first case runs.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string output;
    } cases[] = {
        {{"merge", S(plans), S(JobFolder() / "none.zemFR")},
         1,
         "0xE0010002 File not found: " + S(JobFolder() / "none.zemFR") + ": No such file or directory\n"},
        {{"saveas", S(plans), S(JobFolder() / "x.zemFR"), "16", "2011"},
         1,
         "0xE0000001 Wrong value for argument\n"},
        {{"previews", S(plans), "0", "50"}, 1, "0xE0000001 Wrong value for argument\n"},
        {{"insert", S(plans), "1", "9", S(plans)}, 1, "0xE0000001 Wrong value for argument\n"},
        // The system's reason follows the library's text.
        {{"exportpagelist", S(plans), S(JobFolder() / "no/dir/x.txt")},
         1,
         "0xE0010004 Could not write file: " + S(JobFolder() / "no/dir") + ": No such file or directory\n"},
        {{"saveas", S(JobFolder() / "gone.zemFR"), S(JobFolder() / "y.zemFR"), "2", "2011"},
         1,
         "0xE0010002 File not found: " + S(JobFolder() / "gone.zemFR") + ": No such file or directory\n"},
        // A pointer file is named as one, never taken for a lack of memory.
        {{"saveas",
          S(WriteFile(JobFolder() / "Plans.zemPT", "ZEMPT http://plans.example/job/Plans.zemFR\r\n")),
          S(JobFolder() / "x.zemFR"), "2", "2011"},
         1,
         "0xE0000004 Functionality is not supported: " + S(JobFolder() / "Plans.zemPT") +
             " is a pointer file (ZEMPT): it names another document; give that document\n"},
        {{"exportpagelist",
          S(WriteFile(JobFolder() / "Plans.ptr", "TWPTR http://plans.example/job/Plans.zemFR\r\n")),
          S(JobFolder() / "list.txt")},
         1,
         "0xE0000004 Functionality is not supported: " + S(JobFolder() / "Plans.ptr") +
             " is a pointer file (TWPTR): it names another document; give that document\n"},
    };
    for (const auto& c : cases) {
        const Result r = Kavotte(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.output, c.output) << c.args[0];
    }
    EXPECT_EQ(Bytes(plans), bytes);
    // Two cases name x.zemFR as their output, the unknown file type and the first pointer file;
    // neither may leave a file there.
    EXPECT_FALSE(fs::exists(JobFolder() / "x.zemFR"));
    // What the interface cannot be given is refused by the command itself.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"saveas", S(plans)}, {"previews", S(plans), "eight", "50"}, {"frobnicate"}, {"--hkey"}}) {
        const Result r = Kavotte(args);
        // The first list is empty and has no verb to show in the message, hence the test before
        // args[0].
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.output.find("usage: kavotte"), std::string::npos);
    }
}

TEST(KavotteCommand, ThePageListGoesToStandardOutputAndTheUsageNamesEachType) {
    const fs::path plans = MakePlans(JobFolder());
    const fs::path file = JobFolder() / "pages.txt";
    ASSERT_EQ(Kavotte({"exportpagelist", S(plans), S(file)}).status, 0);
    const Result r = Kavotte({"exportpagelist", S(plans), "-"});
    EXPECT_EQ(r.status, 0);
    // The list byte for byte as the file has it, then the code line (on standard error).
    EXPECT_EQ(r.output, Bytes(file) + "0x00000000 Success\n");
    // A match at position 0 means that the output begins with the header. Without this check, two
    // equally empty lists would pass the comparison above.
    EXPECT_EQ(r.output.rfind("PAGELIST\r\n", 0), 0u);
    const Result failed = Kavotte({"exportpagelist", S(JobFolder() / "none.zemFR"), "-"});
    EXPECT_EQ(failed.status, 1);
    // The document is opened before any text is put together, so a failed open must not leave even
    // the header on standard output.
    EXPECT_EQ(failed.output.find("PAGELIST"), std::string::npos);

    const Result usage = Kavotte({"--help"});
    // The text for type 3 contains a line break because the usage wraps there; wrapping it
    // elsewhere fails this check even if the words stay the same.
    for (const char* type : {"2 tagged binary (.zemFR", "3 line\n  format (.twd)", "6 ZEMML XML (.xml)",
                             "5 annotation blocks (.twa)", "4 line format scrambled (TWENC)"})
        EXPECT_NE(usage.output.find(type), std::string::npos) << type << "\n" << usage.output;
}

// A save into a format with no place for some of the document's content goes on, and the result text
// names what was left behind, before the code line; a format that keeps everything says nothing more.
TEST(KavotteCommand, SavingIntoAFormatThatDropsContentSaysWhatItDidNotKeep) {
    // MakePlans is not called in this test, so the job folder is made here before the document is
    // saved into it.
    fs::create_directories(JobFolder());
    const fs::path reviewed = JobFolder() / "Reviewed.zemFR";
    {
        Doc doc("Reviewed");
        CPageNode* page = doc.Add(kPageKind, "Floor Plan", "A101.tif");
        CLayer* review = page->AddLayer("Review", true, 0);
        // One line, two notes and one highlight, so that the expected texts cover both singular
        // and plural counts. The XML format keeps the line and drops the other three; the .twd
        // format drops all four.
        for (int type : {kLine, kNote, kHighlight, kNote}) review->NewEntity(type)->NewBlock(kPointListBlock);
        ASSERT_EQ(doc.Save(reviewed), ZV_OK);
    }
    const struct {
        const char* name;
        const char* type;
        const char* note;
    } cases[] = {
        {"Reviewed.xml", "6", "XML format for ZemAuthor (*.xml) did not keep 2 notes and 1 highlight."},
        {"Reviewed.twd", "3", "Formatted for Tarnwell (*.twd) did not keep 1 line, 2 notes and 1 highlight."},
        {"Copy.zemFR", "2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = JobFolder() / c.name;
        const Result r = Kavotte({"saveas", S(reviewed), S(out), c.type, "0"});
        EXPECT_EQ(r.status, 0);
        // The note is preceded by the path of the output file and stands on a line of its own.
        // With a null note the code line must be the whole output.
        EXPECT_EQ(r.output,
                  (c.note ? S(out) + ": " + c.note + "\n" : std::string()) + "0x00000000 Success\n");
        EXPECT_EQ(Load(out)->GetPageCount(), 1);
    }
}

TEST(KavotteCommand, ThePasswordComesFromStandardInput) {
    const fs::path plans = MakePlans(JobFolder());
    auto model = Load(plans);
    const fs::path keyed = JobFolder() / "Keyed.zemFA";
    // The keyed file is saved through the model rather than the command, so the test depends on
    // the command only for reading the password.
    ASSERT_EQ(model->Save(keyed.c_str(), 2, 2099, "1234ABCD5678", false, false), 0u);
    const fs::path out = JobFolder() / "pages.txt";
    // The key was saved without a line end but is sent with one, so this passes only if the
    // command leaves the line end out of the password.
    EXPECT_EQ(Kavotte({"--password-stdin", "exportpagelist", S(keyed), S(out)}, "1234ABCD5678\n").status, 0);
    EXPECT_NE(Bytes(out).find("Floor Plan"), std::string::npos);
    const Result wrong = Kavotte({"--password-stdin", "exportpagelist", S(keyed), S(out)}, "9876FEDC0123\n");
    EXPECT_EQ(wrong.status, 1);
    // Only the start of an error code is required, since rfind with position 0 matches nowhere but
    // at the beginning.
    EXPECT_NE(wrong.output.rfind("0xE", 0), std::string::npos) << wrong.output;
}

// The exit status is dropped, so a command that fails shows only in the text, which the callers
// have to check.
std::string Shell(const std::string& command) {
    const fs::path out = TestEnvironment::TempFolder() / "shell.txt";
    kavfix::Run({"sh", "-c", command}, out.string());
    return Bytes(out);
}

// The C client calls through lpVtbl and gives each failing step its own exit code, 10 to 14, so
// the status alone tells where it stopped. The save with a NULL file name is meant to fail: its
// error text is the one line printed. Unloading must be refused while the object lives and allowed
// once it is released.
const char* const kCProgram = R"(#include <kavotte/MainInterface.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    IMainInterface* o = NULL;
    if (argc != 4 || kavotte_create(&o) != KAVOTTE_S_OK) return 10;
    uint32_t code = 1;
    o->lpVtbl->SaveAs(o, argv[1], argv[2], 2, 2011, &code);
    if (code != 0) return 11;
    o->lpVtbl->ExportPageList(o, argv[2], argv[3], &code);
    if (code != 0) return 12;
    o->lpVtbl->SaveAs(o, NULL, argv[2], 2, 2011, &code);
    char* text = o->lpVtbl->GetErrorText(o, code);
    printf("%s\n", text);
    kavotte_free_string(text);
    if (kavotte_can_unload() != KAVOTTE_S_FALSE) return 13;
    kavotte_release(o);
    return kavotte_can_unload() == KAVOTTE_S_OK && kavotte_register() == KAVOTTE_S_OK ? 0 : 14;
}
)";

// The C++ client calls the same interface as member functions. It returns the code of SetHKEY, so
// a failure there also gives a status other than 0.
const char* const kCxxProgram = R"(#include <kavotte/MainInterface.h>
#include <cstdio>

int main(int argc, char** argv) {
    IMainInterface* o = nullptr;
    if (argc != 3 || kavotte_create(&o) != KAVOTTE_S_OK) return 10;
    uint32_t code = 1;
    o->GeneratePreviewImages(argv[1], 8, 50, &code);
    if (code != 0) return 11;
    o->ExportPageDimensions(argv[1], argv[2], &code);
    if (code != 0) return 12;
    o->SetHKEY(0x80000002u, &code);
    char* text = o->GetErrorText(12345);
    std::printf("%s %s\n", KAVOTTE_PROGID, text);
    kavotte_free_string(text);
    kavotte_release(o);
    return code;
}
)";

TEST(KavotteInstalled, CAndCxxProgramsBuildAgainstTheInstalledLibraryAlone) {
    const fs::path prefix = TestEnvironment::TempFolder() / "prefix";
    ASSERT_EQ(kavfix::Run({CMAKE_COMMAND_PATH, "--install", ZEM_BINARY_DIR, "--prefix", prefix.string(),
                           "--component", "kavotte"}),
              0);
    ASSERT_TRUE(fs::exists(prefix / "include/kavotte/MainInterface.h"));
    ASSERT_TRUE(fs::exists(prefix / "bin/kavotte"));
    fs::path library;
    // The name of the library folder under the prefix is not assumed; the folder is taken from
    // wherever the library is found.
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (e.path().filename() == "libkavotte.so") library = e.path();
    ASSERT_FALSE(library.empty());
    const fs::path libdir = library.parent_path();
    ASSERT_TRUE(fs::exists(libdir / "libkavotte.so.1"));

    // Only the entry points of the header are exported, and nothing of Qt is linked.
    std::istringstream symbols(Shell("nm -D --defined-only " + library.string() + " | awk '{print $3}'"));
    std::set<std::string> exported;
    // nm may add a version to a name, as in kavotte_create@@KAVOTTE_1; cutting at the first @
    // leaves the plain name. The version node is itself listed as a symbol, which is why KAVOTTE_1
    // is in the expected set.
    for (std::string line; std::getline(symbols, line);)
        if (!line.empty()) exported.insert(line.substr(0, line.find('@')));
    EXPECT_EQ(exported,
              (std::set<std::string>{"KAVOTTE_1", "kavotte_can_unload", "kavotte_create",
                                     "kavotte_free_string", "kavotte_last_notes", "kavotte_register",
                                     "kavotte_release", "kavotte_set_password", "kavotte_unregister"}));
    // ldd also lists what the linked libraries need in turn, so Qt would show up even if it came
    // in indirectly.
    const std::string needed = Shell("ldd " + library.string());
    EXPECT_NE(needed.find("libtiff"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("Qt"), std::string::npos) << needed;
    EXPECT_NE(Shell("readelf -d " + library.string()).find("Library soname: [libkavotte.so.1]"),
              std::string::npos);

    const fs::path plans = MakePlans(JobFolder());
    const fs::path c = WriteFile(TestEnvironment::TempFolder() / "use.c", kCProgram);
    const fs::path cxx = WriteFile(TestEnvironment::TempFolder() / "use.cpp", kCxxProgram);
    // The run path lets the programs find the library under the prefix without any environment
    // setting. The flags are placed after the source file because a linker may pass over a library
    // named before the code that uses it.
    const std::string flags = "-I" + (prefix / "include").string() + " -L" + libdir.string() +
                              " -Wl,-rpath," + libdir.string() + " -lkavotte " + KAVOTTE_PROGRAM_FLAGS;
    const fs::path log = TestEnvironment::TempFolder() / "compile.txt";
    // With -std=c99 and -Werror, a C++ construct or a warning in the installed header stops the
    // test here.
    ASSERT_EQ(kavfix::Run({"sh", "-c",
                           std::string(C_COMPILER_PATH) + " -std=c99 -Wall -Werror " + c.string() + " -o " +
                               (TestEnvironment::TempFolder() / "use-c").string() + " " + flags},
                          log.string()),
              0)
        << Bytes(log);
    ASSERT_EQ(kavfix::Run({"sh", "-c",
                           std::string(CXX_COMPILER_PATH) + " -std=c++17 -Wall -Werror " + cxx.string() +
                               " -o " + (TestEnvironment::TempFolder() / "use-cxx").string() + " " + flags},
                          log.string()),
              0)
        << Bytes(log);

    // A library built with GCC's AddressSanitizer needs its run-time first; with clang's the program holds
    // it.
    std::vector<std::string> env;
    if (KAVOTTE_SANITIZED && std::string(KAVOTTE_PROGRAM_FLAGS).empty()) {
        // The compiler prints the path with a line end, which has to be cut off before the path
        // goes into LD_PRELOAD.
        const std::string asan = Shell(std::string(C_COMPILER_PATH) + " -print-file-name=libasan.so");
        env = {"LD_PRELOAD=" + asan.substr(0, asan.find('\n')), "ASAN_OPTIONS=detect_leaks=0"};
    }
    const fs::path out = TestEnvironment::TempFolder() / "run.txt";
    EXPECT_EQ(kavfix::Run({(TestEnvironment::TempFolder() / "use-c").string(), plans.string(),
                           (JobFolder() / "FromC.zemFR").string(), (JobFolder() / "list.txt").string()},
                          out.string(), "", env),
              0)
        << Bytes(out);
    EXPECT_EQ(Bytes(out), "Wrong value for argument\n");
    EXPECT_EQ(Describe(*Load(JobFolder() / "FromC.zemFR")), Describe(*Load(plans)));
    // The header is 8 letters and the line end 2 characters, hence 10.
    EXPECT_EQ(Bytes(JobFolder() / "list.txt").substr(0, 10), "PAGELIST\r\n");

    EXPECT_EQ(kavfix::Run({(TestEnvironment::TempFolder() / "use-cxx").string(), plans.string(),
                           (JobFolder() / "dims.txt").string()},
                          out.string(), "", env),
              0)
        << Bytes(out);
    EXPECT_EQ(Bytes(out), "Kavotte.MainInterface.1 12345 (0x00003039)\n");
    EXPECT_TRUE(fs::exists(JobFolder() / "A101pv.gp4"));
    EXPECT_NE(Bytes(JobFolder() / "dims.txt").find("A101.tif<|>64<|>48<|>400<|>400"), std::string::npos);

    // The installed command finds the installed library.
    const Result r = [&] {
        // Run without the extra environment, so the command has to find its library by itself.
        const int status = kavfix::Run({(prefix / "bin/kavotte").string(), "errortext", "0"}, out.string());
        return Result{status, Bytes(out)};
    }();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Success\n");
}

}  // namespace
