/*
 * Checks reading and changing the default printer against a real CUPS scheduler instead of a mock.
 * The fixture writes a configuration, starts cupsd, points the CUPS client at it through
 * environment variables and adds three printers before each test body runs. The tests then change
 * the default with lpadmin or miscStuff and compare what computerInfo and lpstat report.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Internal.h"
#include "TolvaneTestSupport.h"
#include "platform/testing/TestEnvironment.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;
namespace fs = std::filesystem;
using zem::testing::FreeLoopbackPort;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

// A CUPS scheduler of the test's own, on a free loopback port, with three printers that print into /dev/null.
class CupsPrinters : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = TestEnvironment::Root() / "cups";
        for (const char* folder : {"etc/ppd", "spool/tmp", "log", "cache", "state", "client"})
            fs::create_directories(root / folder);
        const std::string port = std::to_string(FreeLoopbackPort());
        // The scheduler listens on the loopback address alone and asks for no login, so lpadmin
        // can add printers without a prompt.
        WriteFile(root / "etc/cupsd.conf",
                  "Listen 127.0.0.1:" + port +
                      "\nLogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n");
        const std::string r = root.string();
        WriteFile(root / "etc/cups-files.conf",
                  "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                      "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                      "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                      "/log/page_log\nFileDevice Yes\nPrintcap " + r + "/printcap\n");
        // -f keeps cupsd in the foreground, so this process number is the scheduler's own and
        // TearDown can stop it.
        m_pid = internal::SpawnProgram(
            {"cupsd", "-f", "-c", r + "/etc/cupsd.conf", "-s", r + "/etc/cups-files.conf"}, "");
        ASSERT_GT(m_pid, 0) << "cupsd did not start";
        setenv("CUPS_SERVER", ("127.0.0.1:" + port).c_str(), 1);
        // Where the client keeps a user's (and root's) choice of default.
        setenv("CUPS_SERVERROOT", (root / "client").c_str(), 1);
        // Both variables name a default printer for the client and would hide the one set in CUPS.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        bool running = false;
        // cupsd needs time to open its port, so it is asked up to 200 times, 25 ms apart, about 5
        // seconds in all.
        for (int i = 0; i < 200 && !running; ++i) {
            running = CommandOutput("lpstat -r 2>&1") == "scheduler is running";
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(running) << "cupsd is not answering";
        // -E after -p enables the printer and lets it accept jobs. The output equals "0" only if
        // lpadmin succeeded and printed nothing.
        for (const char* printer : {"Plotter", "Laser", "Draft"})
            ASSERT_EQ(
                CommandOutput(std::string("lpadmin -p ") + printer + " -E -v file:///dev/null 2>&1; echo $?"),
                "0");
    }
    void TearDown() override {
        // gtest calls TearDown even after a failed SetUp. A start that failed leaves no positive
        // number here, and kill with -1 would signal every process it may reach.
        if (m_pid > 0) {
            kill(static_cast<pid_t>(m_pid), SIGTERM);
            waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
        }
        unsetenv("CUPS_SERVER");
        unsetenv("CUPS_SERVERROOT");
    }

    // lpstat translates its messages, so the language is fixed for the comparisons.
    static std::string LpstatDefault() { return CommandOutput("LC_ALL=C lpstat -d 2>&1"); }

    long m_pid = -1;
};

TEST_F(CupsPrinters, TheDefaultPrinterIsTheOneCupsNames) {
    auto info = Create<computerInfo>();
    // With no default set the call raises, and CUPS's own message appears in the parentheses.
    ExpectAutomationError(
        [&] { info->GetDefaultPrinter(); }, ERR_INVALID_ARGUMENT, "GetDefaultPrinter",
        "Invalid procedure call or argument: no default printer is set (No default destination.)");
    ASSERT_EQ(CommandOutput("lpadmin -d Laser 2>&1; echo $?"), "0");
    EXPECT_EQ(info->GetDefaultPrinter(), "Laser");
}

TEST_F(CupsPrinters, ANewDefaultPrinterIsWhatLpstatAndTheNextProgramSee) {
    ASSERT_EQ(CommandOutput("lpadmin -d Draft 2>&1; echo $?"), "0");
    auto misc = Create<miscStuff>();
    misc->SetNewDefaultPrinter("Plotter");
    EXPECT_EQ(LpstatDefault(), "system default destination: Plotter");
    // A newly created object sees the change, so the choice is held by CUPS and not inside the
    // miscStuff object.
    EXPECT_EQ(Create<computerInfo>()->GetDefaultPrinter(), "Plotter");

    // A printer CUPS does not list, and an empty name, change nothing and raise nothing.
    misc->SetNewDefaultPrinter("NoSuchPrinter");
    misc->SetNewDefaultPrinter("");
    EXPECT_EQ(LpstatDefault(), "system default destination: Plotter");
    misc->SetNewDefaultPrinter("laser");  // CUPS names ignore case
    EXPECT_EQ(LpstatDefault(), "system default destination: Laser");
}

}  // namespace
