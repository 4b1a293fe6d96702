/*
 * Tests how a second program start hands its file to the instance already running over a local
 * socket, and what the receiving frame does with the path. The channel tests speak to
 * CHandOverServer with raw bytes, through CHandOverClient, or by starting the built program as a
 * child process. The server works from this thread's event loop, so a test waiting for an answer
 * has to keep processing events. The receiver tests skip the socket: they compare document keys
 * and call OnCopyData directly, to see which open documents close before the received file opens.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/DocumentWindows.h"
#include "app/tests/AppTestSupport.h"
#include "platform/base/PlatformDirs.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/HandOver.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

// Connects without CHandOverClient, so that a test can send malformed messages. Returns -1 when
// nobody listens; otherwise the caller must close the descriptor.
int RawConnect(const CString& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path has a fixed size; snprintf cuts a longer path short and still ends it with a zero.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends raw bytes and lets the server's events run until it hangs up; the answer bytes it sent ("\2\1" for a
// path it has and took, "\0" for a refused message, "" when it ended without a word).
std::string Exchange(const CString& socketPath, const std::string& bytes) {
    // Client and server share one thread, so nothing here may block for long. The loop sends what
    // the socket accepts, lets the server handle its events and then looks briefly for an answer
    // byte, for 5 seconds at most.
    int fd = RawConnect(socketPath);
    EXPECT_GE(fd, 0);
    if (fd < 0) return "no connection";
    size_t sent = 0;
    QElapsedTimer clock;
    clock.start();
    std::string answer;
    while (clock.elapsed() < 5000) {
        if (sent < bytes.size()) {
            // MSG_DONTWAIT returns at once when the socket buffer is full. The oversize message
            // could otherwise stall here, because the server cannot read while this thread is
            // blocked. MSG_NOSIGNAL prevents SIGPIPE when the server has already hung up.
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        QCoreApplication::processEvents();
        pollfd p{fd, POLLIN, 0};
        // Waits up to 5 ms, which keeps the loop from spinning without holding up the server's
        // events.
        if (::poll(&p, 1, 5) > 0) {
            char c = 0;
            ssize_t n = ::recv(fd, &c, 1, 0);
            // A result of 0 means the server closed the connection, and -1 is an error; either one
            // ends the exchange.
            if (n != 1) break;
            answer += c;
        }
    }
    ::close(fd);
    return answer;
}

// A listening server that records each path it is handed. The list is declared before the server,
// so it outlives the callback that writes to it.
struct Channel {
    std::vector<CString> received;
    CHandOverServer server{[this](const CString& path) {
        received.push_back(path);
        // Returning true tells the server that the path was taken, which becomes the final answer
        // byte 1.
        return true;
    }};
    CString path = zem::handover::ChannelPath();
    Channel() { EXPECT_TRUE(server.Listen(path)); }
};

}  // namespace

TEST(HandOverChannel, TakesOneWellFormedPathAMessage) {
    Channel channel;
    // One byte over the limit. It starts with a slash so that it is refused for its length and not
    // as a relative path.
    std::string big(zem::handover::kMaxMessageBytes + 1, 'a');
    big[0] = '/';
    struct Case {
        const char* name;
        std::string bytes;
        int answer;  // the final answer byte
    };
    // Two entries give std::string a length of 8, because they hold bytes that are not plain text.
    // In "/srv/a\0b" a plain literal would end at the zero byte and pass as "/srv/a". In the
    // declared oversize entry the four leading bytes announce far more than the four that follow.
    const std::vector<Case> cases = {
        {"absolute path", zem::handover::EncodeMessage("/srv/jobs/Plans.zemFR"), 1},
        {"web address", zem::handover::EncodeMessage("https://hub.example/doc.zemFR"), 1},
        {"relative path", zem::handover::EncodeMessage("jobs/Plans.zemFR"), 0},
        {"zero byte", zem::handover::EncodeMessage(std::string("/srv/a\0b", 8)), 0},
        {"line feed", zem::handover::EncodeMessage("/srv/a\nb"), 0},
        {"not UTF-8", zem::handover::EncodeMessage("/srv/\xff\xfe"), 0},
        {"declared oversize", std::string("\x7f\xff\xff\xff/srv", 8), 0},
        {"oversize path", zem::handover::EncodeMessage(big), 0},
        {"two paths in one", zem::handover::EncodeMessage("/a") + zem::handover::EncodeMessage("/b"), 0},
        {"empty", zem::handover::EncodeMessage(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows over all cases, so a case is judged by what it adds and not by the total.
        size_t before = channel.received.size();
        // A refusal is one zero byte. It has to be built with a count, since std::string("\0")
        // would be empty and look like a server that ended without a word.
        EXPECT_EQ(Exchange(channel.path, c.bytes),
                  c.answer == 1 ? std::string("\2\1") : std::string(1, '\0'));
        // A refused message delivers nothing, not even the first of two paths sent together.
        EXPECT_EQ(channel.received.size(), before + (c.answer == 1 ? 1 : 0));
        if (c.answer == 0) {
            EXPECT_FALSE(channel.server.LastRefusal().IsEmpty());
        }
    }
    ASSERT_EQ(channel.received.size(), 2u);
    EXPECT_EQ(channel.received[0], "/srv/jobs/Plans.zemFR");
}

TEST(HandOverChannel, ConnectionsOfOtherUsersAreRefused) {
    Channel channel;
    // Makes the server treat every peer as a stranger, which cannot be arranged with real users in
    // a test.
    channel.server.SetPeerCheck([](int) { return false; });
    // A stranger is cut off without an answer byte, unlike a bad message from the same user, which
    // gets a zero.
    EXPECT_EQ(Exchange(channel.path, zem::handover::EncodeMessage("/srv/a.zemFR")), "");
    EXPECT_TRUE(channel.received.empty());
    EXPECT_EQ(channel.server.LastRefusal(), "a connection from another user");

    // The real check reads the peer's credentials from the socket.
    int pair[2];
    // Both ends of the pair belong to this process, so the peer has the same user.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(CHandOverServer::PeerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // Works on a duplicate, so closing it leaves the standard input itself open.
    int notASocket = ::dup(0);
    EXPECT_FALSE(CHandOverServer::PeerIsThisUser(notASocket));
    ::close(notASocket);
}

TEST(HandOverChannel, OneListenerPerChannelAndStaleSocketsAreReplaced) {
    CString path = zem::handover::ChannelPath();
    // The channel lives in a folder only this user can enter.
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(path.str()).parent_path().c_str(), &st), 0);
    // The mask 077 keeps the permission bits of the group and of others: 0700 leaves 0, while 0750
    // would leave 050.
    EXPECT_EQ(st.st_mode & 077, 0u);
    {
        // The first server has to stay alive while the second tries. The block then ends and frees
        // the path for the next part.
        Channel first;
        CHandOverServer second([](const CString&) { return true; });
        CString error;
        EXPECT_FALSE(second.Listen(path, &error));
        EXPECT_NE(error.Find("another instance"), -1);
    }
    // Left behind by an instance that crashed: a socket nobody listens on.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // stays occupied with nobody behind it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(stale);
    CHandOverServer again([](const CString&) { return true; });
    // Listen must see that nobody answers on the old socket and replace it. This is the
    // counterpart of the live listener above, which it must leave alone.
    EXPECT_TRUE(again.Listen(path));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A plain file in its place is never removed.
    CString other = CPlatformDirs::TempFolder() + "not-a-socket";
    WriteFile(other.str(), "keep");
    CHandOverServer blocked([](const CString&) { return true; });
    EXPECT_FALSE(blocked.Listen(other));
    // Not only does Listen fail, the file also keeps its content.
    EXPECT_EQ(zem::testing::ReadFile(other.str()), "keep");
}

TEST(HandOverChannel, TheRunningProgramTakesTheFileOfASecondProgram) {
    // The second instance is the real program, started with the same settings.
    std::string program = std::string(ZEM_BINARY_DIR) + "/app/zembrix";
    ASSERT_TRUE(fs::exists(program)) << "the program is built beside the tests: " << program;
    Program running;
    std::vector<CString> received;
    CHandOverServer server([&](const CString& path) {
        received.push_back(path);
        return true;
    });
    ASSERT_TRUE(server.Listen(zem::handover::ChannelPath()));

    // Runs the program to its end and returns its exit code. The child's relative file names start
    // at the test root, because that is set as its working directory.
    auto start = [&](QStringList args) {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(QString::fromStdString(TestEnvironment::Root().string()));
        second.start(QString::fromStdString(program), args);
        EXPECT_TRUE(second.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        // The child waits for an answer that only this thread's event loop can give. Events and
        // short waits of 10 ms therefore take turns; one long waitForFinished would keep the
        // server silent.
        while (second.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            second.waitForFinished(10);
        }
        EXPECT_EQ(second.state(), QProcess::NotRunning);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        return second.exitCode();
    };
    EXPECT_EQ(start({"-nosplash", "jobs/Tower/Plans.zemFR"}), 0);
    ASSERT_EQ(received.size(), 1u);
    // The relative argument arrives as an absolute path, since the receiving program may run in
    // another folder.
    EXPECT_EQ(received[0], CString((TestEnvironment::Root() / "jobs/Tower/Plans.zemFR").string()));

    // Without a file the second program ends all the same, and nothing arrives.
    EXPECT_EQ(start({}), 0);
    // The count is still the 1 from the first start.
    EXPECT_EQ(received.size(), 1u);
}

TEST(HandOverChannel, ASecondProgramOpensTheFileItselfWhenTheRunningOneNeverAnswers) {
    std::string program = std::string(ZEM_BINARY_DIR) + "/app/zembrix";
    ASSERT_TRUE(fs::exists(program));
    // What a killed or hanging instance leaves: its socket still listens, but nobody reads or answers.
    const CString path = zem::handover::ChannelPath();
    // This descriptor stays open until the end of the test; closing it earlier would turn the
    // hanging instance into a stale socket.
    int dying = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(dying, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Once listen is called, the kernel completes connections up to the backlog without an accept.
    // The client can therefore connect and send, but will not get an answer.
    ASSERT_EQ(::listen(dying, 8), 0);

    // The client's side alone: no answer within its time.
    CHandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    QElapsedTimer took;
    took.start();
    // The two limits of 300 ms make up 600 ms at most, so the bound of 3000 ms below leaves room
    // for a slow machine.
    EXPECT_EQ(client.SendPath("/srv/Plans.zemFR", 300, 300), CHandOverClient::Answer::NoAnswer);
    EXPECT_LT(took.elapsed(), 3000);

    // The real program: it does not end after handing over to nobody, it goes on and opens the file.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(TestEnvironment::Root().string()));
    // The log file is how the test sees into the child process, both for the handover message and
    // for the opening of the document.
    second.start(QString::fromStdString(program), {"-nosplash", "-LogFile", "jobs/Tower/New.zemFR"});
    ASSERT_TRUE(second.waitForStarted(10000));
    const fs::path log = fs::path(CPlatformDirs::ProgramFolder().str()) / "ZembrixLog.txt";
    QElapsedTimer clock;
    clock.start();
    bool opened = false;
    // Ends as soon as the log shows the document being opened, or when the child ends or a minute
    // has gone by.
    while (second.state() != QProcess::NotRunning && clock.elapsed() < 60000 && !opened) {
        second.waitForFinished(50);
        opened = fs::exists(log) &&
                 zem::testing::ReadFile(log).find("Entering CTW2Doc1::OpenDocument") != std::string::npos;
    }
    // Read once more after the loop, so the checks have the latest text and can print it when they
    // fail.
    const std::string text = fs::exists(log) ? zem::testing::ReadFile(log) : "(no log)";
    // A second instance that had handed its file over would have ended by now; this one must still
    // be running.
    EXPECT_EQ(second.state(), QProcess::Running) << text;
    EXPECT_NE(text.find("The running instance did not answer; this one opens the file."), std::string::npos)
        << text;
    // Asks the child to end and kills it only if it has not done so within 10 seconds, so no
    // process outlives the test.
    second.terminate();
    if (!second.waitForFinished(10000)) second.kill();
    ::close(dying);
}

// --- the receiving frame ---

namespace {

struct NamedDoc {
    const char* name;
    bool modified;
};

}  // namespace

// Two paths count as the same document when their keys are equal. The "_zrv" endings with or
// without a number, the other extensions, the "ptr" ending, ".." steps and backslashes must not
// matter. A different name, letter case or folder must.
TEST(HandOverReceiver, SameDocumentKeyTable) {
    fs::path folder = TestEnvironment::Root() / "Jobs" / "Tower";
    auto key = [&](const std::string& name) {
        return HandOverDocumentKey(CString((folder / name).string()));
    };
    CString plans = key("Plans.zemFR");
    EXPECT_EQ(key("Plans_zrv.zemFR"), plans);
    EXPECT_EQ(key("Plans_zrv_2.zemFR"), plans);
    EXPECT_EQ(key("Plans.zemMU"), plans);
    EXPECT_EQ(key("Plansptr.zemPT"), plans);
    // "Tower/../Tower" leads back to the same folder, so the path has to be normalized before it
    // is compared.
    EXPECT_EQ(HandOverDocumentKey(CString((folder / ".." / "Tower" / "Plans.zemFR").string())), plans);
    CString backslashes = CString((folder / "Plans.zemFR").string());
    backslashes.Replace('/', '\\');
    EXPECT_EQ(HandOverDocumentKey(backslashes), plans);
    EXPECT_NE(key("Plans-old.zemFR"), plans);
    EXPECT_NE(key("plans.zemFR"), plans);
    EXPECT_NE(HandOverDocumentKey(CString((TestEnvironment::Root() / "Plans.zemFR").string())), plans);
}

// "Plans.zemFR" and "Plans_zrv.zemFR" share a key with the received path, so both close. Only the
// first is modified, which is why a single question is expected. The other two differ in name or
// letter case and stay open.
TEST(HandOverReceiver, ClosesOnlyTheSameDocumentAfterAskingToSave) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    fs::path folder = TestEnvironment::Root() / "Jobs" / "Tower";
    auto open = [&](const std::string& name, bool modified) {
        CDocument* d = p.app.OpenDocumentFile(CString((folder / name).string()));
        d->SetModifiedFlag(modified);
        return d;
    };
    CDocument* plans = open("Plans.zemFR", true);
    open("Plans_zrv.zemFR", false);
    CDocument* old = open("Plans-old.zemFR", true);
    CDocument* lower = open("plans.zemFR", false);
    // Queued before OnCopyData, because the question comes up inside that call.
    answerer.QueueMessageAnswer(IDNO);  // do not save the changed Plans.zemFR

    CString received((folder / "Plans_zrv.zemFR").string());
    EXPECT_TRUE(p.frame->OnCopyData(received));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("Plans.zemFR"), -1);

    std::vector<CDocument*> left;
    for (CDocument* d = p.app.GetFirstDocument(); d; d = p.app.GetNextDocument(d)) left.push_back(d);
    ASSERT_EQ(left.size(), 3u);
    // The documents left alone keep their order, and the newly opened file is added at the end of
    // the list.
    EXPECT_EQ(left[0], old);
    EXPECT_EQ(left[1], lower);
    // The path was open before as well; that document was closed and the file opened again.
    EXPECT_EQ(left[2]->GetPathName(), received);
    (void)plans;
}

TEST(HandOverReceiver, KeepingAChangedDocumentStopsTheHandOver) {
    Program p;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    CString path((TestEnvironment::Root() / "Plans.zemFR").string());
    CDocument* doc = p.app.OpenDocumentFile(path);
    doc->SetModifiedFlag(true);
    // Cancelling keeps the changed document, so OnCopyData has to return false and open nothing.
    answerer.QueueMessageAnswer(IDCANCEL);
    EXPECT_FALSE(p.frame->OnCopyData(path));
    EXPECT_EQ(p.app.CountOpenDocuments(), 1);
    EXPECT_TRUE(doc->IsModified());
}
