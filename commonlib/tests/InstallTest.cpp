/*
 * Tests the library as another project would use it. The tolvane component is installed into a
 * temporary folder, its files and exported symbols are examined, and a small program is compiled
 * against it and run. Each stage needs the files of the one before, so a failed installation or
 * compilation ends the test and prints the log. The program's whole output is compared at once,
 * and at the end this process looks for the setting the program saved.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TolvaneTestSupport.h"
#include "platform/base/Registry.h"
#include "platform/testing/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// A program of another project, built from the installed headers and linked with -ltolvane alone.
const char* const kProgram = R"(#include <tolvane/Tolvane.h>

#include <cstdio>

int main() {
    using namespace tolvane;
    auto reg = Create<RegSettings>(RegSettings::CLSID, RegSettings::IID_EARLIER);
    reg->SaveSettingEx(vsHK_Current_User, "Software\\Orvenby\\Brevalt", "Storage", "/srv/plans", vsStringVal);
    std::printf("storage=%s\n", reg->GetSettingEx(vsHK_Current_User, "Software\\Orvenby\\Brevalt", "Storage").c_str());
    auto info = Create<computerInfo>();
    std::printf("user=%s\n", info->GetCurUserName().c_str());
    auto net = Create<CWinInetConnection>();
    net->Refresh();
    try {
        net->Dial(0, "Office", DF_FORCE_ONLINE);
    } catch (const AutomationError& e) {
        std::printf("dial=%d %s\n", e.Number(), e.Source().c_str());
    }
    auto misc = Create<miscStuff>(miscStuff::CLSID, miscStuff::IID_EARLIER_1);
    std::printf("base=%s\n", misc->BaseConvert("FF", 16, 2).c_str());
    try {
        misc->FolderPicker(0, "Storage", "/");
    } catch (const AutomationError& e) {
        std::printf("picker=%d %s\n", e.Number(), e.Description().c_str());
    }
    try {
        Create<RegSettings>(miscStuff::CLSID);
    } catch (const AutomationError& e) {
        std::printf("wrong=%s\n", e.Description().c_str());
    }
    std::printf("version=%s\n", tolvane_version());
    return 0;
}
)";

TEST(TolvaneInstall, AProgramBuiltFromTheInstalledHeadersMakesEveryClass) {
    const fs::path prefix = TestEnvironment::TempFolder() / "prefix";
    // Installation and compilation both redirect their output here, the second replacing the
    // first, so on a failure the log holds the messages of the command that failed.
    const fs::path log = TestEnvironment::TempFolder() / "log.txt";
    // std::system gives 0 when the shell command succeeded. The paths are quoted because the shell
    // would split them at blanks.
    ASSERT_EQ(std::system((std::string(ZEM_CMAKE_COMMAND) + " --install \"" + ZEM_BINARY_DIR +
                           "\" --component tolvane --prefix \"" + prefix.string() + "\" > \"" + log.string() +
                           "\" 2>&1")
                              .c_str()),
              0)
        << ReadFile(log);
    const fs::path lib = prefix / ZEM_INSTALL_LIBDIR;
    // The linker finds the plain .so name through -ltolvane, while the soname checked below, with
    // its major number 1, is what the finished program asks the loader for. The full version
    // belongs to the real file behind the links.
    EXPECT_TRUE(fs::is_symlink(lib / "libtolvane.so"));
    EXPECT_TRUE(fs::is_regular_file(lib / "libtolvane.so.1.0.0"));
    EXPECT_TRUE(fs::exists(lib / "libtolvane-gui.so.1"));
    EXPECT_NE(CommandOutput("readelf -d \"" + (lib / "libtolvane.so").string() + "\"")
                  .find("Library soname: [libtolvane.so.1]"),
              std::string::npos);
    // Only the library's own interface leaves it: nothing of the platform code inside.
    EXPECT_EQ(CommandOutput("nm -DC --defined-only \"" + (lib / "libtolvane.so").string() +
                            "\" | grep -c CRegistry"),
              "0");
    // These are the headers a program may include. Tolvane.h is the one the test program names, so
    // whatever it includes in turn must be installed beside it. A new public header belongs in
    // this list.
    for (const char* header : {"Tolvane.h", "RegSettings.h", "ComputerInfo.h", "WinInetConnection.h",
                               "MiscStuff.h", "AutomationError.h", "Export.h"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "include" / "tolvane" / header)) << header;
    // Internal.h declares helpers for the library's own sources and must not become part of the
    // installed interface.
    EXPECT_FALSE(fs::exists(prefix / "include" / "tolvane" / "Internal.h"));

    // The program gets a folder of its own, and the compiler is given just the installed include
    // and library folders, so a header missing from the installation shows up as a compile error.
    const fs::path source = WriteFile(TestEnvironment::TempFolder() / "user" / "main.cpp", kProgram);
    const fs::path program = source.parent_path() / "user-program";
    // A compile or link error ends the test here, since there would be no program to run.
    ASSERT_EQ(
        std::system((std::string(ZEM_CXX_COMPILER) + " -std=c++20 \"" + source.string() + "\" -I\"" +
                     (prefix / "include").string() + "\" -L\"" + lib.string() + "\" -ltolvane " +
                     ZEM_PROGRAM_FLAGS + " -o \"" + program.string() + "\" > \"" + log.string() + "\" 2>&1")
                        .c_str()),
        0)
        << ReadFile(log);

    // The library of a GCC sanitized build brings its runtime along and the program is not instrumented; with
    // clang the program is linked with the runtime.
    const std::string environment =
        std::string("LD_LIBRARY_PATH=\"") + lib.string() + "\"" +
        (ZEM_TOLVANE_SANITIZED ? " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0" : "");
    // The variables stand in front of the command and so apply to the child alone. Error output is
    // merged in, so a message from the loader or a sanitizer also breaks the comparison and
    // becomes visible.
    const std::string output = CommandOutput(environment + " \"" + program.string() + "\" 2>&1");
    // Traced by hand: FF is 255, which is 11111111 in base 2, and 95 is the Linux number for an
    // unsupported operation, added to the connection error base. The picker fails because the
    // program creates no Qt application. The program ends its last line with a line break that is
    // absent here, so the comparison counts on CommandOutput dropping it.
    EXPECT_EQ(output,
              "storage=/srv/plans\n"
              "user=" +
                  CommandOutput("id -un") +
                  "\n"
                  "dial=" +
                  std::to_string(static_cast<std::int32_t>(0x800403E8 + 95)) +
                  " CWinInetConnection.Dial\n"
                  "base=11111111\n"
                  // The Qt part was found beside the library and loaded, and says what it needs.
                  "picker=429 The folder dialog needs a running Qt application.\n"
                  "wrong=No such interface supported\n"
                  "version=1.0.0");
    // The value went into the shared store this process reads.
    EXPECT_NE(ReadFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str())
                  .find("[HKEY_CURRENT_USER\\Software\\Orvenby\\Brevalt]\n\"Storage\"=\"/srv/plans\"\n"),
              std::string::npos);
}

}  // namespace
