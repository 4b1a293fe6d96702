// The upload dialog against the FTP test peer: automatic mode ends by itself, manual mode is started and
// stopped through its button, failures show the server's reason; and the texts it builds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <chrono>

#include "collab/UploadDlg.h"
#include "platform/testing/FtpPeer.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;
using zem::testing::FtpPeer;
using zem::testing::FtpPeerOptions;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// The dialog's questions go to an answerer that belongs to the fixture. It is taken out again
// after each test, so that the global service does not keep a pointer to a member that is about to
// be destroyed.
class UploadDlgTest : public ::testing::Test {
protected:
    void SetUp() override { CUiService::Instance().InstallAnswerer(&answerer); }
    void TearDown() override { CUiService::Instance().InstallAnswerer(nullptr); }

    // Lets the dialog's events run until the condition holds (or a generous while has passed).
    static bool RunUntil(const std::function<bool()>& done, int seconds = 30) {
        // The deadline uses the steady clock, so a change of the system time can neither shorten
        // nor stretch the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            // The upload's progress and its end reach the dialog only while events run, so a plain
            // sleep would never see the condition come true.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // Asked once more after the loop, so a condition met during the last round still counts
        // when the time is up.
        return done();
    }
    static std::string Text(CUploadDlg& d, int id) { return d.GetDlgItemText(id).str(); }
    static CString Package(std::size_t size) {
        std::string bytes;
        // The content begins CR, LF, LF, NUL, LF, CR, NUL: bytes that a transfer in text mode, or
        // code that stops at a NUL, would change or cut. That gives the comparison of the received
        // file its worth.
        for (std::size_t i = 0; i < size; ++i)
            bytes += static_cast<char>(i % 5 == 0 ? '\r' : i % 3 ? '\n' : 0);
        // The name is the same for each size. Tests that let the peer refuse "Project.zip" rely on
        // it.
        return WriteFile(zem::testing::TestEnvironment::Root() / "Project.zip", bytes).c_str();
    }

    CTestAnswerer answerer;
};

}  // namespace

TEST(UploadTexts, TimesGroupsAndEstimates) {
    // Hours wrap at a full day: 90061 s is 86400 + 3661, and only the 3661 shows, as 01:01:01. A
    // negative span shows as zero.
    const std::pair<std::int64_t, const char*> times[] = {{0, "00:00:00"},     {59, "00:00:59"},
                                                          {3661, "01:01:01"},  {86399, "23:59:59"},
                                                          {90061, "01:01:01"}, {-5, "00:00:00"}};
    for (const auto& [s, text] : times) EXPECT_EQ(FormatTimeSpan(s), text) << s;
    // Commas already in the text are dropped before grouping, so grouping twice changes nothing
    // and "12,,345" becomes "12,345".
    const std::pair<const char*, const char*> groups[] = {{"0", "0"},
                                                          {"999", "999"},
                                                          {"1000", "1,000"},
                                                          {"1234567", "1,234,567"},
                                                          {"1,234,567", "1,234,567"},
                                                          {"12,,345", "12,345"},
                                                          {"100000000", "100,000,000"}};
    for (const auto& [in, out] : groups) EXPECT_EQ(GroupDigits(in), out) << in;
    EXPECT_EQ(RemainingSeconds(1000, 0, 5), 0) << "no division before the first byte";
    // The arguments are total, sent and elapsed seconds: 250 bytes in 10 s is 25 a second, and the
    // 750 left take 30 s.
    EXPECT_EQ(RemainingSeconds(1000, 250, 10), 30);
    // 1,000,000,000 bytes in 10 s leave 4,000,000,000 at 100,000,000 a second, so 40 s. The total
    // does not fit in 32 bits.
    EXPECT_EQ(RemainingSeconds(5000000000ull, 1000000000ull, 10), 40) << "sizes past 32 bits";
}

TEST_F(UploadDlgTest, AutomaticModeUploadsAndEndsWithoutAClick) {
    FtpPeer peer;
    ASSERT_TRUE(peer.Started());
    const CString file = Package(150000);
    CUploadDlg dlg(file, peer.Server().c_str(), "user", "secret", "proj/2004", "Sending your project", true);
    // Set before the dialog runs, because in automatic mode no click marks the start of the
    // upload.
    dlg.m_ftpOptions.allowPlain = true;
    dlg.EnsureInitialized();
    EXPECT_EQ(Text(dlg, CUploadDlg::kTotal), "of   150,000 bytes");
    // Nothing has been sent yet, so this comes from an assumed line speed: 36 s for 150,000 bytes
    // is roughly 4,200 bytes a second.
    EXPECT_EQ(Text(dlg, CUploadDlg::kRemaining), "00:00:36 estimated (at 56K baud)");
    EXPECT_EQ(Text(dlg, CUploadDlg::kStatus), "Sending your project");
    // isVisibleTo asks whether the button would show once the dialog does. Plain isVisible would
    // be false here for any child, as the dialog itself is not shown yet.
    EXPECT_FALSE(dlg.GetDlgItem(CUploadDlg::kButton)->isVisibleTo(&dlg));
    dlg.show();
    ASSERT_TRUE(RunUntil([&] { return dlg.HasEnded(); }));
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_EQ(Text(dlg, CUploadDlg::kSent), "150,000");
    EXPECT_EQ(Text(dlg, CUploadDlg::kPercent), "100%");
    EXPECT_EQ(Text(dlg, CUploadDlg::kHint), "Upload is complete.");
    EXPECT_EQ(dlg.GetDlgItemAs<QProgressBar>(CUploadDlg::kBar)->value(), 100);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files, 150,000 bytes
    // each. The path also shows that "proj/2004" arrives as two nested folders.
    EXPECT_TRUE(ReadFile(peer.Home() / "proj" / "2004" / "Project.zip") == ReadFile(file.str()));
}

TEST_F(UploadDlgTest, ManualModeStartsAndStopsThroughItsButton) {
    FtpPeerOptions po;
    // Slows the peer, so that the upload is still running when the two clicks on Stop come.
    po.throttle = 256 * 1024;
    FtpPeer peer(po);
    // Larger than what the sockets' buffers take in at once, so that the stop comes while it runs.
    const CString file = Package(32 << 20);
    CUploadDlg dlg(file, peer.Server().c_str(), "user", "secret", "proj", "", false);
    dlg.m_ftpOptions.allowPlain = true;
    dlg.EnsureInitialized();
    dlg.show();
    EXPECT_EQ(Text(dlg, CUploadDlg::kButton), "Upload Now");
    EXPECT_EQ(Text(dlg, CUploadDlg::kHint), "Click here to begin");
    dlg.ClickButton(CUploadDlg::kButton);
    // Checked without running events: the click itself must switch the button and the hint.
    EXPECT_EQ(Text(dlg, CUploadDlg::kButton), "Stop");
    EXPECT_EQ(Text(dlg, CUploadDlg::kHint), "Click here to abort upload");
    // Waits for real progress, so that the stop below interrupts a transfer and not merely a
    // connection attempt.
    ASSERT_TRUE(RunUntil([&] { return dlg.m_nSent > 64 * 1024; }));
    // No keeps it going, Yes stops it.
    answerer.QueueMessageAnswer(IDNO);
    // The question is asked and answered inside the click, so each answer has to be queued before
    // it.
    dlg.ClickButton(CUploadDlg::kButton);
    EXPECT_EQ(Text(dlg, CUploadDlg::kButton), "Stop");
    answerer.QueueMessageAnswer(IDYES);
    dlg.ClickButton(CUploadDlg::kButton);
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_EQ(answerer.messages[1].text, "Are you sure you want to stop the FTP upload now?");
    // A stop is not immediate: the transfer has to wind down while events run, and only then does
    // the button offer "Continue".
    ASSERT_TRUE(RunUntil([&] { return Text(dlg, CUploadDlg::kButton) == "Continue"; }));
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(Text(dlg, CUploadDlg::kHint), "Click here to finish upload");
    // After a stop the dialog stays open, and this second use of the same button is what ends it.
    dlg.ClickButton(CUploadDlg::kButton);
    EXPECT_EQ(dlg.GetResult(), CUploadDlg::kNotSent);
    // Shows that the stop really came in the middle of the file.
    EXPECT_LT(dlg.m_nSent, dlg.m_nTotal);
}

TEST_F(UploadDlgTest, FailuresShowTheReasonAndEndNotSent) {
    const CString file = Package(5000);
    auto cwd = [] {
        FtpPeerOptions o;
        // Refuses the last part of "proj/2004", so the failure comes after a good login and before
        // any data.
        o.failCwd = "2004";
        return o;
    };
    auto full = [](int delayMs) {
        FtpPeerOptions o;
        o.failStor = "Project.zip";
        // Holds back the refusal, so that the dialog has to go on waiting after its last byte
        // instead of taking silence for success.
        o.refuseDelayMs = delayMs;
        return o;
    };
    // Each row pairs a peer's behaviour and a password with a piece of text that the status line
    // must contain.
    const struct {
        const char* what;
        FtpPeerOptions peer;
        const char* password;
        const char* says;
    } cases[] = {
        {"wrong password", FtpPeerOptions(), "wrong-horse", "GetFtpConnection Error"},
        {"550 on CWD", cwd(), "secret", "SetCurrentDirectory Error"},
        // Every byte goes out and only the final reply refuses the file.
        {"552 after the data", full(0), "secret", "552"},
        {"552 two seconds after the data", full(2000), "secret", "552"},
    };
    for (const auto& c : cases) {
        // A fresh peer and dialog for each row, so that nothing left over from one failure can
        // affect the next.
        FtpPeer peer(c.peer);
        CUploadDlg dlg(file, peer.Server().c_str(), "user", c.password, "proj/2004", "", false);
        dlg.m_ftpOptions.allowPlain = true;
        dlg.EnsureInitialized();
        dlg.show();
        dlg.ClickButton(CUploadDlg::kButton);
        // "Continue" marks the end of the attempt. The status is read only after it, when the
        // reason has been put there.
        ASSERT_TRUE(RunUntil([&] { return Text(dlg, CUploadDlg::kButton) == "Continue"; })) << c.what;
        EXPECT_NE(Text(dlg, CUploadDlg::kStatus).find(c.says), std::string::npos)
            << c.what << ": " << Text(dlg, CUploadDlg::kStatus) << " / " << Text(dlg, CUploadDlg::kHint)
            << " / " << dlg.m_nSent;
        // The password that was tried must not appear in the text shown to the user. Only the
        // first row uses this one.
        EXPECT_EQ(Text(dlg, CUploadDlg::kStatus).find("wrong-horse"), std::string::npos);
        dlg.ClickButton(CUploadDlg::kButton);
        EXPECT_EQ(dlg.GetResult(), CUploadDlg::kNotSent) << c.what;
    }
}

// Every byte is out and the server has not yet said whether it keeps the file: a stop then (the button's
// Yes, or the close box in automatic mode) leaves the file unconfirmed, never "sent".
TEST_F(UploadDlgTest, AStopWhileTheServerWeighsTheFileEndsNotSent) {
    const CString file = Package(5000);
    for (bool automatic : {false, true}) {
        FtpPeerOptions po;
        po.failStor = "Project.zip";
        // Six seconds leave a wide gap between the last byte and the reply, and the stop has to
        // fall into that gap.
        po.refuseDelayMs = 6000;
        FtpPeer peer(po);
        CUploadDlg dlg(file, peer.Server().c_str(), "user", "secret", "proj", "", automatic);
        dlg.m_ftpOptions.allowPlain = true;
        dlg.EnsureInitialized();
        dlg.show();
        if (!automatic) dlg.ClickButton(CUploadDlg::kButton);
        ASSERT_TRUE(RunUntil([&] { return dlg.m_nSent == dlg.m_nTotal; })) << automatic;
        // With all bytes sent the button still says "Stop": the upload counts as running until the
        // server has replied.
        ASSERT_EQ(Text(dlg, CUploadDlg::kButton), "Stop") << automatic;
        if (automatic) {
            // No answer is queued for this way out, unlike the button's, which asks first.
            dlg.close();  // the close box
        } else {
            answerer.QueueMessageAnswer(IDYES);
            dlg.ClickButton(CUploadDlg::kButton);
        }
        ASSERT_TRUE(RunUntil([&] { return Text(dlg, CUploadDlg::kButton) == "Continue"; })) << automatic;
        EXPECT_NE(Text(dlg, CUploadDlg::kHint), "Upload is complete.");
        // In automatic mode the dialog goes on to end by itself; in manual mode it waits for this
        // click.
        if (!automatic) dlg.ClickButton(CUploadDlg::kButton);
        ASSERT_TRUE(RunUntil([&] { return dlg.HasEnded(); })) << automatic;
        EXPECT_EQ(dlg.GetResult(), CUploadDlg::kNotSent)
            << automatic << ": " << Text(dlg, CUploadDlg::kStatus);
    }
}

TEST_F(UploadDlgTest, TheCloseBoxEndsOnlyWhatIsNotRunning) {
    const CString file = Package(10);
    // No peer is started for this address. Manual mode waits for a click that never comes, so the
    // dialog is closed before an upload begins.
    CUploadDlg dlg(file, "127.0.0.1:1", "user", "secret", "proj", "", false);
    dlg.EnsureInitialized();
    dlg.show();
    dlg.close();  // the close box
    // Checked right after close(), without running events: with no transfer to wind down, the
    // dialog ends at once.
    EXPECT_TRUE(dlg.HasEnded());
    EXPECT_EQ(dlg.GetResult(), CUploadDlg::kNotSent);
}
