/*
 * Starts the application object inside the test process and checks what the start did: which steps
 * ran and in what order, what it left in settings and files, and how it behaves beside an instance
 * that is already running. RecordedStart installs hooks for the splash, imaging kit, screen size
 * and batch runner; the test then calls InitInstance, and the destructor calls ExitInstance.
 * Settings that a start should see have to be written before InitInstance. FakeRunningInstance
 * plays the other side of the hand-over from its own thread, on a local socket.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/ui/HandOver.h"
#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// One start-up with its outside world recorded: the steps, the splash and the batch file.
struct RecordedStart {
    CTarnwell2App app;
    CTestAnswerer answerer;
    // Has to stay below answerer. Members are built in this order and destroyed in reverse, so the
    // scope ends while the answerer it refers to still exists.
    CScopedAnswerer scope{answerer};
    std::vector<std::string> steps;
    std::vector<int> splashes;
    std::vector<CString> batches;
    // 15 has the four lowest bits set and lets the start go on; 7 lacks one of them and ends it.
    // The hook reads this member when it is called, so a test can change it after construction.
    int imagingMask = 15;

    // The hooks capture this, so the object must stay where it was built and must not be copied or
    // moved.
    explicit RecordedStart(std::vector<CString> args = {}) {
        app.SetCpuMeasureMilliseconds(5);
        app.SetCommandLineArguments(std::move(args));
        app.SetStartupHooks({[this](const char* step) { steps.push_back(step); },
                             [this] { return imagingMask; }, [this](int ms) { splashes.push_back(ms); },
                             [](int& w, int& h) {
                                 // A fixed screen size makes the default window place predictable:
                                 // with a margin of 40 on each side, the right edge is 1600 - 40 =
                                 // 1560 and the bottom 1200 - 40 = 1160.
                                 w = 1600;
                                 h = 1200;
                             }});
        app.SetBatchRunner([this](const CString& path) { batches.push_back(path); });
    }
    // Runs at the end of the enclosing block, also after an InitInstance that returned false.
    // Tests that check what the exit does put the object in a block of its own.
    ~RecordedStart() { app.ExitInstance(); }
    bool Ran(const char* step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }
    CString TwIni() const { return CPlatformDirs::WindowsFolder() + "tw.ini"; }
};

// Each wanted step appears, in this order, among the recorded ones.
::testing::AssertionResult InOrder(const std::vector<std::string>& steps,
                                   const std::vector<std::string>& wanted) {
    // Index of the first step not yet passed. Moving it beyond each match enforces the order,
    // while extra steps in between are allowed. With steps a, b, a, the wanted list b, a is found
    // at 1 and 2, but b, a, b fails because the last search starts at the end.
    size_t at = 0;
    for (const std::string& w : wanted) {
        auto it = std::find(steps.begin() + static_cast<long>(at), steps.end(), w);
        if (it == steps.end())
            return ::testing::AssertionFailure() << "step \"" << w << "\" missing or out of order";
        at = static_cast<size_t>(it - steps.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(StartupSequence, RunsEveryStepInItsOrder) {
    // The runner hook records the path instead of carrying out the commands, so the content of
    // this file is not executed here.
    auto batch = WriteFile(TestEnvironment::Root() / "run.txt", "CloseDoc\r\n");
    RecordedStart start({CString("/dobatch," + batch.string())});
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_TRUE(InOrder(
        start.steps, {"single instance", "imaging kit", "settings", "settings migration", "converter",
                      "template", "window position", "command line", "log", "main frame", "project folders",
                      "hand-over", "splash", "collab rename", "reload", "batch", "cpu factor"}));
    EXPECT_FALSE(start.Ran("open"));  // no file and no reload: no document at all
    EXPECT_EQ(start.app.CountOpenDocuments(), 0);
    ASSERT_EQ(start.batches.size(), 1u);
    EXPECT_EQ(start.batches[0], CString(batch.string()));
    // The switch was set by the /dobatch argument and is cleared again once the batch has been
    // handed to the runner.
    EXPECT_FALSE(start.app.GetSwitches().m_bRunBatch);
    // The template of the program's documents, and a running instance's channel.
    ASSERT_EQ(start.app.GetDocTemplateCount(), 1);
    EXPECT_EQ(start.app.GetDocTemplate(0)->GetResourceId(), 177u);
    EXPECT_EQ(start.app.GetDocTemplate(0)->GetDocString(CDocTemplate::docName), "NewAuthor");
    EXPECT_EQ(start.app.GetDocTemplate(0)->GetDocString(CDocTemplate::filterExt), ".zem");
    ASSERT_NE(start.app.GetHandOverServer(), nullptr);
    EXPECT_TRUE(start.app.GetHandOverServer()->IsListening());
    EXPECT_TRUE(start.app.GetMainFrame()->isVisible());
}

TEST(StartupSequence, AnIncompleteImagingKitEndsStartUpWithItsMessage) {
    RecordedStart start;
    start.imagingMask = 7;
    EXPECT_FALSE(start.app.InitInstance());
    ASSERT_EQ(start.answerer.messages.size(), 1u);
    EXPECT_EQ(start.answerer.messages[0].text, "Cannot load imaging DLL's");
    // The last recorded step is the failing one, so nothing later ran, and the missing main frame
    // below confirms it.
    EXPECT_EQ(start.steps.back(), "imaging kit");
    EXPECT_EQ(start.app.GetMainFrame(), nullptr);
}

TEST(StartupSequence, EmbeddedStartsSkipReloadBatchAndProcessorFigure) {
    // Reload and batch are both asked for here, so their absence below is the effect of /Embedding
    // and not of having nothing to do.
    WriteProfileString("General Options", "Reload Last Document", "YES");
    RecordedStart start({"/Embedding", "/dobatch,x.txt"});
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_TRUE(start.Ran("embedded"));
    EXPECT_FALSE(start.Ran("reload"));
    EXPECT_FALSE(start.Ran("batch"));
    EXPECT_FALSE(start.Ran("cpu factor"));
    EXPECT_TRUE(start.batches.empty());
}

TEST(StartupSequence, SplashFollowsItsSettingsAndSwitches) {
    struct Case {
        const char* name;
        int on;    // "Splash"/"On", -1 unset
        int time;  // "Splash"/"Time", -1 unset
        const char* argument;
        int expectedMs;  // 0: no splash
    };
    // An unset time gives 3000 ms and a time of 200 is raised to 1000, while 5000 is kept. The
    // last two cases set "On" to 1, so that only the command line switch can account for the
    // missing splash.
    const Case cases[] = {
        {"default", -1, -1, nullptr, 3000},
        {"short time gives a second", 1, 200, nullptr, 1000},
        {"long time", 1, 5000, nullptr, 5000},
        {"switched off", 0, -1, nullptr, 0},
        {"no messages wins over On", 1, -1, "/nomessages", 0},
        {"no splash switch", 1, -1, "-nosplash", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null entry name removes the whole section, as in the Windows profile call. Without
        // this, the "On" and "Time" of the previous case would still apply where the next one
        // means them to be unset.
        WriteProfileString("Splash", nullptr, nullptr);
        if (c.on >= 0) WriteProfileInt("Splash", "On", c.on);
        if (c.time >= 0) WriteProfileInt("Splash", "Time", c.time);
        std::vector<CString> args;
        if (c.argument) args.push_back(c.argument);
        RecordedStart start(args);
        ASSERT_TRUE(start.app.InitInstance());
        if (c.expectedMs == 0) {
            EXPECT_TRUE(start.splashes.empty());
        } else {
            ASSERT_EQ(start.splashes.size(), 1u);
            EXPECT_EQ(start.splashes[0], c.expectedMs);
        }
    }
}

TEST(StartupSequence, HistoryLengthIsClampedToTwelve) {
    // The range is 0 to 12: -3 becomes 0, 40 becomes 12, and both ends are kept as they are.
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 1}, {7, 7}, {11, 11}, {12, 12}, {40, 12}};
    for (auto [stored, expected] : cases)
        EXPECT_EQ(CTarnwell2App::ClampHistoryLength(stored), expected) << stored;
    // The same limit is then checked on the way through the settings, where a stored 40 has to
    // reach the application as 12.
    WriteProfileInt("History", "Max Pages", 40);
    RecordedStart start;
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_EQ(start.app.m_nHistoryLength, 12);
}

TEST(StartupSequence, WindowPositionFileIsReadAndRewritten) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        int left, top, right, bottom;
        bool maximized;
    };
    // A single "none" among the edges drops the other numbers too and gives the default place, yet
    // Maximized is still taken from the file. Section and key names match in any case. Text that
    // is no number counts as 0, and a Maximized value other than yes, such as "Sure", means no.
    const Case cases[] = {
        {"missing file", nullptr, 40, 40, 1560, 1160, false},
        {"NONE in any case wins over numbers",
         "[Window Position]\nLeft=none\nTop=5\nRight=600\nBottom=500\nMaximized=yes\n", 40, 40, 1560, 1160,
         true},
        {"numbers", "[window position]\nLEFT=10\nTop=20\nRight=810\nBottom=620\nMaximized=YES\n", 10, 20, 810,
         620, true},
        {"no number gives 0", "[Window Position]\nLeft=abc\nTop=7\nRight=x\nBottom=9\nMaximized=Sure\n", 0, 7,
         0, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTarnwell2App app;
        app.m_strWindowPositionFile = CPlatformDirs::WindowsFolder() + "tw.ini";
        // Reading also writes the file back, so what the previous case left has to go before the
        // next one starts.
        fs::remove(app.m_strWindowPositionFile.str());
        if (c.file) WriteFile(app.m_strWindowPositionFile.str(), c.file);
        app.ReadWindowPosition(1600, 1200);
        EXPECT_EQ(app.m_nWindowLeft, c.left);
        EXPECT_EQ(app.m_nWindowTop, c.top);
        EXPECT_EQ(app.m_nWindowRight, c.right);
        EXPECT_EQ(app.m_nWindowBottom, c.bottom);
        EXPECT_EQ(app.m_bWindowMaximized, c.maximized);
        // Points into the application's own string, so it is valid only while that member is
        // unchanged.
        const char* f = app.m_strWindowPositionFile.c_str();
        // The file is written back in one spelling: "YES" and "yes" become "Yes", and "Sure"
        // becomes "No".
        EXPECT_EQ(GetPrivateProfileString("Window Position", "Maximized", "", f), c.maximized ? "Yes" : "No");
        // The fallback of -99 differs from the expected edges, so an entry that was not written
        // cannot pass for a 0.
        EXPECT_EQ(GetPrivateProfileInt("Window Position", "Left", -99, f), c.left);
        EXPECT_EQ(GetPrivateProfileInt("Window Position", "Top", -99, f), c.top);
        EXPECT_EQ(GetPrivateProfileInt("Window Position", "Right", -99, f), c.right);
        EXPECT_EQ(GetPrivateProfileInt("Window Position", "Bottom", -99, f), c.bottom);
    }
}

TEST(StartupSequence, StartUpWritesTheWindowPositionFileOfTheSettingsFolder) {
    RecordedStart start;
    ASSERT_TRUE(start.app.InitInstance());
    std::string ini = ReadFile(start.TwIni().str());
    EXPECT_NE(ini.find("[Window Position]"), std::string::npos);
    EXPECT_NE(ini.find("Right=1560"), std::string::npos);
    EXPECT_NE(ini.find("Maximized=No"), std::string::npos);
}

TEST(StartupSequence, CollabFolderMovesOnceToItsNewName) {
    fs::path data = TestEnvironment::Root() / "Data";
    WriteFile(data / "COLLAB" / "Jobs" / "a.txt", "a");
    // The stored root lies one level below the folder to be renamed. The rename has to find COLLAB
    // within the path and carry Jobs along with it.
    WriteProfileString("Collab", "Collab Root Dir", (data / "COLLAB" / "Jobs").string().c_str());
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CTarnwell2App app;
    app.RenameCollabRootOnce();
    EXPECT_TRUE(fs::exists(data / "ZembrixHub" / "Jobs" / "a.txt"));
    EXPECT_FALSE(fs::exists(data / "COLLAB" / "Jobs"));
    EXPECT_EQ(GetProfileInt("Collab", "Rename", 0), 1);

    // Never again, even with an old name back in place.
    WriteFile(data / "COLLAB" / "b.txt", "b");
    // Everything the rename needs is in place again, so only the "Rename" value of 1 stored by the
    // first call can hold it back.
    WriteProfileString("Collab", "Collab Root Dir", (data / "COLLAB").string().c_str());
    app.RenameCollabRootOnce();
    EXPECT_TRUE(fs::exists(data / "COLLAB" / "b.txt"));
}

TEST(StartupSequence, ReloadWithAnEmptyRecentListOpensNothing) {
    // Lower case on purpose: the setting is accepted as "yes" here and as "YES" in the next test.
    WriteProfileString("General Options", "Reload Last Document", "yes");
    RecordedStart start;
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_TRUE(start.app.IsReloadLastDocument());
    EXPECT_FALSE(start.Ran("open"));
    EXPECT_EQ(start.app.CountOpenDocuments(), 0);
}

TEST(StartupSequence, ReloadOpensTheFirstRecentFile) {
    WriteProfileString("General Options", "Reload Last Document", "YES");
    // The test asks only whether the open step was reached, not whether a document came of it.
    WriteProfileString("Recent File List", "File1", "/srv/jobs/last.zemFR");
    RecordedStart start;
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_TRUE(start.Ran("open"));
}

TEST(StartupSequence, SwitchesAndSettingsReachTheApplication) {
    WriteProfileInt("Switches", "xopen", 1);
    WriteProfileInt("General", "Check Page IDs", 2);
    WriteProfileInt("General Options", "Click Rename", 1);
    // /hide turns the show command into 0, which is SW_HIDE, so the main frame exists but stays
    // invisible. /LogFile switches on the log that is read back below.
    RecordedStart start({"/LogFile", "/hide"});
    ASSERT_TRUE(start.app.InitInstance());
    EXPECT_TRUE(start.app.IsOpenDisabled());
    EXPECT_EQ(start.app.m_nCheckPageIds, 2);
    EXPECT_EQ(start.app.m_nClickRename, 1);
    EXPECT_EQ(start.app.m_nCmdShow, 0);
    EXPECT_FALSE(start.app.GetMainFrame()->isVisible());
    EXPECT_TRUE(start.app.m_bLogOn);
    std::string log = ReadFile((GetProgramDirectory() + "ZembrixLog.txt").str());
    EXPECT_NE(log.find("Major Version = "), std::string::npos);
}

TEST(StartupSequence, ExitClearsTheStoredCollabPassword) {
    {
        RecordedStart start;
        ASSERT_TRUE(start.app.InitInstance());
        // Written after the start, so the only thing left to clear it is the ExitInstance that
        // runs when this block ends.
        WriteProfileString("Collab", "Password", "scrambled");
    }
    // The fallback "unset" would show if the entry had been deleted; the expected result is an
    // entry that is there and empty.
    EXPECT_EQ(GetProfileString("Collab", "Password", "unset"), "");
}

namespace {

// A running instance outside the event loop: accepts one connection, reads one message and takes it.
struct FakeRunningInstance {
    int fd = -1;
    std::thread worker;
    std::string received;

    // Binds and listens before the thread begins, so the channel already accepts connections when
    // the constructor returns and the tested start cannot come too early.
    FakeRunningInstance() {
        CString path = zem::handover::ChannelPath();
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // sun_path has a fixed size; snprintf cuts a longer path there and still ends it with a
        // zero.
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        worker = std::thread([this] {
            // The first connection is the instance search, the message follows on it.
            int c = ::accept(fd, nullptr, nullptr);
            // accept also fails when the destructor shuts the socket down, which is how the thread
            // ends if nobody has connected.
            if (c < 0) return;
            char buffer[512];
            ssize_t n;
            // A stream socket may deliver the message in pieces, so the bytes are collected until
            // the message is complete or the sender closes.
            while ((n = ::recv(c, buffer, sizeof buffer, 0)) > 0) {
                received.append(buffer, static_cast<size_t>(n));
                if (received.size() >= 4) {
                    // The message starts with four bytes, of which the last two hold the length of
                    // the rest, high byte first: 0x01 0x2C is 1 * 256 + 44 = 300, so 304 bytes are
                    // awaited. The casts matter because a plain char of 0x80 or more may be
                    // negative and would spoil the upper bits.
                    size_t length = (static_cast<unsigned char>(received[2]) << 8) |
                                    static_cast<unsigned char>(received[3]);
                    if (received.size() >= 4 + length) break;
                }
            }
            // A single byte of 1 tells the sender that its message was taken. MSG_NOSIGNAL keeps a
            // sender that has already gone from ending the test process with SIGPIPE.
            const char yes = 1;
            (void)!::send(c, &yes, 1, MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~FakeRunningInstance() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // The shutdown above releases a thread still waiting in accept, so the join can return. A
        // test may already have joined the thread, hence the check; destroying a std::thread that
        // is still joinable would terminate the process.
        if (worker.joinable()) worker.join();
    }
};

}  // namespace

TEST(StartupSequence, ASecondInstanceHandsItsFileOverAndEnds) {
    FakeRunningInstance running;
    {
        // The path is relative on purpose, to show that it is made absolute before it is sent.
        RecordedStart start({"sheets/A101.zemFR"});
        EXPECT_FALSE(start.app.InitInstance());
        EXPECT_TRUE(start.app.HandedOver());
        EXPECT_EQ(start.steps.back(), "hand-over");
        EXPECT_TRUE(start.splashes.empty());
        EXPECT_EQ(start.app.GetHandOverServer(), nullptr);
        // The main frame was made and shown before the hand-over.
        EXPECT_TRUE(start.Ran("main frame"));
        // Stored after the hand-over, so that the ExitInstance at the end of this block is the one
        // being tested.
        WriteProfileString("Collab", "Password", "scrambled");
    }
    // `received` is filled by the other thread and may be read only after this join.
    running.worker.join();
    // The path arrives absolute, since the running instance works in another folder.
    std::string expected = (fs::current_path() / "sheets" / "A101.zemFR").string();
    // Stops the test on a short message, since substr(4) below throws when there are fewer than
    // four bytes. Those four are the header; the path follows.
    ASSERT_GE(running.received.size(), 4u);
    EXPECT_EQ(running.received.substr(4), expected);
    // A second instance leaves the first one's stored password alone.
    EXPECT_EQ(GetProfileString("Collab", "Password", ""), "scrambled");
}

TEST(StartupSequence, SingleInstanceSwitchedOffStartsASecondOneNormally) {
    FakeRunningInstance running;
    WriteProfileInt("General Options", "Single Instance App", 0);
    RecordedStart start({"/nosplash"});
    EXPECT_TRUE(start.app.InitInstance());
    EXPECT_FALSE(start.app.HandedOver());
    // The last step of a full start, so reaching it shows that the start was not cut short by the
    // instance on the channel.
    EXPECT_TRUE(start.Ran("cpu factor"));
    // The channel stays with the instance that has it.
    EXPECT_EQ(start.app.GetHandOverServer(), nullptr);
}
