/*
 * Compares what computerInfo reports with the output of the system's own commands, and checks the
 * edge cases of the temporary folder, the default printer and SystemErrorText. Two of the tests
 * change environment variables, which belong to the whole process, so they set or clear what they
 * depend on themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TolvaneTestSupport.h"
#include "platform/base/PlatformDirs.h"
#include "platform/testing/TestEnvironment.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;

class ComputerInfoTest : public ::testing::Test {
protected:
    std::unique_ptr<computerInfo> info = Create<computerInfo>();
};

TEST_F(ComputerInfoTest, AnswersAsTheSystemsOwnToolsDo) {
    EXPECT_EQ(info->GetCompName(), CommandOutput("hostname"));
    EXPECT_EQ(info->GetCurUserName(), CommandOutput("id -un"));
    EXPECT_EQ(info->GetSysDir(), "/usr/lib");
    std::string settings = CPlatformDirs::SettingsFolder().str();
    EXPECT_EQ(info->GetWinDir() + "/", settings);
}

TEST_F(ComputerInfoTest, TheTemporaryFolderHasNoClosingSeparator) {
    const std::string tmp = zem::testing::TestEnvironment::TempFolder().string();
    // The first row asks the shell for TMPDIR while the table is being built, before the loop
    // changes the variable. The other rows show that closing slashes are dropped, that the root
    // keeps its one slash, and that an empty variable leads to /tmp.
    struct Case {
        std::string tmpdir;
        std::string expected;
    } table[] = {{tmp, CommandOutput("printf %s \"$TMPDIR\"")},
                 {tmp + "/", tmp},
                 {tmp + "//", tmp},
                 {"/", "/"},
                 {"", "/tmp"}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.tmpdir);
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        EXPECT_EQ(info->GetTempDir(), c.expected);
    }
    // Later tests in this process use the temporary folder too, so the starting value is put back.
    setenv("TMPDIR", tmp.c_str(), 1);
}

TEST_F(ComputerInfoTest, NoDefaultPrinterIsAnInvalidArgumentThatSaysWhy) {
    // A CUPS that cannot be reached and a user who has named no printer.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    try {
        info->GetDefaultPrinter();
        ADD_FAILURE() << "a default printer was reported";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), ERR_INVALID_ARGUMENT);
        EXPECT_EQ(e.Source(), "GetDefaultPrinter");
        // A result of 0 from rfind with position 0 means that the text begins this way; whatever
        // follows is left open.
        EXPECT_EQ(e.Description().rfind("Invalid procedure call or argument: no default printer is set", 0),
                  0u)
            << e.Description();
    }
    // A printer named only in the environment is not taken on trust: CUPS must know it.
    setenv("PRINTER", "Plotter9", 1);
    // CUPS_SERVER still points at the unreachable server here, so the printer name cannot be
    // confirmed.
    EXPECT_THROW(info->GetDefaultPrinter(), AutomationError);
    unsetenv("PRINTER");
    unsetenv("CUPS_SERVER");
}

TEST(SystemErrorText, GivesTheSystemsTextOrNothing) {
    EXPECT_EQ(SystemErrorText(2), "No such file or directory");
    EXPECT_EQ(SystemErrorText(13), "Permission denied");
    EXPECT_EQ(SystemErrorText(0), "");
    EXPECT_EQ(SystemErrorText(-4), "");
    EXPECT_EQ(SystemErrorText(99999), "");
}

}  // namespace
