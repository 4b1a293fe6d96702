/*
 * These tests run DataConnection against scripted peers on loopback and judge each fetch by three
 * things: the ordered text of its events, the bytes that ended up in file, buffer or stream, and
 * the failure's code and words. A RawPeer handler gets the socket and the request text and writes
 * a canned reply, often while the test's own thread pumps the shared connection table, so the two
 * sides meet only through sockets and a few atomics. Settings and the event receiver have to be in
 * place before FetchURLString, because a fetch can fail inside that call. RunUntilDone then pumps
 * until the recorder has seen the last event.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "downloader/net/ConnectionTable.h"
#include "downloader/net/DataConnection.h"
#include "downloader/tests/DownloadRecorder.h"
#include "downloader/tests/Peers.h"
#include "platform/base/PlatformDirs.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using dltest::Ok;
using dltest::RawPeer;
using dltest::Recorder;
using dltest::RunUntilDone;
using dltest::SendAll;
using zem::testing::TestEnvironment;

namespace {

// Binds a recorder and a connection to one target file. The recorder is declared first and so
// destroyed last, which keeps the connection's event pointer valid through its destructor. The
// target name is fixed, so two of these in one test share both the target and its ".part" file;
// some tests count on that, others must clear or refill the files between cases.
struct Download {
    Recorder events;
    DataConnection connection;
    std::string target = (TestEnvironment::TempFolder() / "out.bin").string();

    Download() {
        // The connection starts out writing to a temporary file, so that has to be turned off for
        // the target name to be used. The packet size is raised from 1024 to 10000.
        connection.SetEvents(&events);
        connection.SetDownloadType(0);
        connection.SetUseTempFile(false);
        connection.SetFilename(target);
        connection.SetPacketSize(10000);
    }
    // True means that the fetch ended, not that it succeeded: tests of failing downloads assert it
    // too and then look at the recorded sequence. False means that no last event came in time.
    bool Fetch(const std::string& url) {
        connection.FetchURLString(url);
        return RunUntilDone(events);
    }
    // The marker keeps a target that was never created apart from one that exists but is empty.
    std::string Target() const { return fs::exists(target) ? zem::testing::ReadFile(target) : "(none)"; }
};

}  // namespace

TEST(DataConnectionAddress, ParsesTheAddressTheWayTheRequestUsesIt) {
    struct Case {
        const char* address;
        const char* host;
        long port;
    };
    // The host is lowered and an absent port becomes 80, while the URL property keeps the text as
    // given. No peer listens for these; the properties are read straight after the call, without
    // pumping the table.
    const Case good[] = {
        {"http://Example.COM:8080/Dir/File.zip", "example.com", 8080},
        {"HTTP://plans.example.org/a", "plans.example.org", 80},
        {"http://127.0.0.1:81", "127.0.0.1", 81},  // no path
        {"http://host:99abc/x", "host", 99},       // the port's leading digits
    };
    for (const Case& c : good) {
        Recorder r;
        DataConnection d;
        d.SetEvents(&r);
        d.SetDownloadType(1);
        d.FetchURLString(c.address);
        EXPECT_EQ(d.Hostname(), c.host) << c.address;
        EXPECT_EQ(d.Port(), c.port) << c.address;
        EXPECT_EQ(d.URL(), c.address) << c.address;  // the whole address, its case kept
        // Only the address code is ruled out. Another failure, such as a refused connect to port
        // 81, says nothing about the parsing.
        EXPECT_NE(r.failure, DC_BAD_ADDRESS) << c.address;
        d.Disconnect();
    }
    // Refused here are other schemes or none, an empty host, the ports 0 and 70000 (outside 1 to
    // 65535), a blank in the path, and line feeds with or without a carriage return. The last two
    // would otherwise put a header line of the address's choosing into the request.
    const char* bad[] = {"https://example.com/a.zip",
                         "ftp://example.com/a",
                         "http://example.com:0/a",
                         "http://:80/a",
                         "http:///a",
                         "example.com/a.zip",
                         "http://h:70000/a",
                         "http://h/a b.zip",
                         "http://h/a\nX-Injected: 1",
                         "http://h/a\r\nX-Injected: 1"};
    for (const char* address : bad) {
        Recorder r;
        DataConnection d;
        d.SetEvents(&r);
        d.SetDownloadType(1);
        d.FetchURLString(address);
        EXPECT_EQ(r.Sequence(), "Failed 11") << address;  // raised before the call returns
        EXPECT_FALSE(d.IsConnected());
    }
}

TEST(DataConnectionAddress, Base64AndTheTextHelpers) {
    // The lengths cover each padding case. "f" is 01100110: its first six bits give 25, which is
    // Z, and the remaining 10 filled up to 100000 gives 32, which is g, followed by two equals
    // signs. The byte 0xE4 in the last case is negative where char is signed, so it must be taken
    // as unsigned before it is shifted.
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"user:p\xe4ss", "dXNlcjpw5HNz"}};
    for (auto [text, code] : cases) EXPECT_EQ(DataConnection::ToBase64(text), code) << text;
    // Results are cut to eight bits: 0x81 shifted left by one is 0x102, which leaves 0x02. A
    // negative count gives 0 instead of reaching the C++ shift operator, where it would be
    // undefined.
    EXPECT_EQ(DataConnection::ShiftLeft(0x81, 1), 0x02);
    EXPECT_EQ(DataConnection::ShiftRight(0x81, 7), 0x01);
    EXPECT_EQ(DataConnection::ShiftLeft(0x81, -1), 0);
    EXPECT_EQ(DataConnection::FailureToString(4), "The server didn't reply with a 200 or 206 reply code.");
    EXPECT_EQ(DataConnection::FailureToString(99), "Unknown Error!");
    // TakeLine takes its line off the front of the buffer it is given and returns it without the
    // line end. The third call finds no line end, so it hands over the rest and leaves the buffer
    // empty.
    std::string buffer = "HTTP/1.0 200 OK\r\nA: b\r\nrest";
    EXPECT_EQ(TakeLine(buffer), "HTTP/1.0 200 OK");
    EXPECT_EQ(TakeLine(buffer), "A: b");
    EXPECT_EQ(TakeLine(buffer), "rest");
    EXPECT_EQ(buffer, "");
}

TEST(DataConnectionRequest, SendsTheExactRequestForEachOption) {
    RawPeer peer([](int s, const std::string&) { SendAll(s, Ok("body")); });
    // Requests are compared byte for byte, so the order of the header lines is part of what is
    // fixed here. The Host line carries the port because the peer's is not 80; the proxied request
    // at the end, for port 80, has the bare host name.
    const std::string url = peer.Url("/Plans/A1234.zip");
    // A server gets the path alone, as servers that take nothing else need.
    const std::string base =
        "GET /Plans/A1234.zip"
        " HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Dunmerel/6.0\r\nHost: 127.0.0.1:" +
        std::to_string(peer.Port()) + "\r\n";
    struct Case {
        const char* name;
        std::function<void(DataConnection&)> set;
        std::string expected;
    };
    // Each expectation continues the common start, which ends after the Host line, and closes with
    // the blank line. Authorization switched on without a user or password adds no line, and
    // neither does resume with an offset of 0, so both send the same request as the plain case.
    const Case cases[] = {
        {"plain", [](DataConnection&) {}, base + "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n"},
        {"cache allowed", [](DataConnection& d) { d.SetAllowCache(true); }, base + "\r\n"},
        {"login",
         [](DataConnection& d) {
             d.SetUseHttpAuthorization(true);
             d.SetHttpUser("ann");
             d.SetHttpPass("s3cret");
         },
         base +
             "Pragma: no-cache\r\nCache-Control: no-cache\r\nAuthorization: Basic YW5uOnMzY3JldA==\r\n\r\n"},
        {"login without names", [](DataConnection& d) { d.SetUseHttpAuthorization(true); },
         base + "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n"},
        {"resume from 0 is a fresh download",
         [](DataConnection& d) {
             d.SetUseResume(true);
             d.SetResumeFrom(0);
         },
         base + "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Recorder r;
        DataConnection d;
        d.SetEvents(&r);
        d.SetDownloadType(1);
        // The options go in before the fetch, since the request is built from them. The peer
        // serves all the cases one after another, so its latest request belongs to this one.
        c.set(d);
        d.FetchURLString(url);
        ASSERT_TRUE(RunUntilDone(r)) << c.name;
        EXPECT_EQ(r.Sequence(), "Connected, QuerySent, Disconnected") << c.name;
        EXPECT_EQ(d.GetBufferAsString(), "body") << c.name;
        EXPECT_EQ(peer.Requests().back(), c.expected) << c.name;
    }

    // Through an HTTP proxy the peer is the proxy: the request names the whole address and asks to keep
    // alive.
    Recorder r;
    DataConnection d;
    d.SetEvents(&r);
    d.SetDownloadType(1);
    d.SetProxyType(1);
    d.SetProxyHostname("127.0.0.1");
    // The named host serves only as text in the request. The connection itself goes to the proxy's
    // address and port, which is how the peer comes to see it.
    d.SetProxyPort(peer.Port());
    d.FetchURLString("http://plans.example.org/A1234.zip");
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_EQ(peer.Requests().back(),
              "GET http://plans.example.org/A1234.zip HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Dunmerel/6.0\r\n"
              "Host: plans.example.org\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n"
              "Cache-Control: no-cache\r\n\r\n");
    EXPECT_EQ(d.GetBufferAsString(), "body");
}

TEST(DataConnectionReply, OddRepliesEndAsTheyShould) {
    const std::string body = dltest::RandomBytes(30000, 1);
    struct Case {
        const char* name;
        std::string reply;
        const char* sequence;
        // HTTPReply after the fetch: 0 while no complete header has been taken, 999 when a header
        // was complete but its status line was not accepted, otherwise the number the server sent.
        long status;
        bool stored;  // the target holds the body
    };
    // Without a length, the close marks the end and the download succeeds. With one, the close has
    // to come after that many bytes: 30000 of 60000 is failure 0. The endless header sends 200000
    // bytes without a blank line, past the limit of 65536, and so ends with 14 instead of being
    // gathered further.
    const Case cases[] = {
        {"200", Ok(body), "Connected, QuerySent, Disconnected", 200, true},
        {"no length, closed at the end", "HTTP/1.0 200 OK\r\n\r\n" + body,
         "Connected, QuerySent, Disconnected", 200, true},
        {"no reason phrase", "HTTP/1.0 200\r\nContent-Length: 5\r\n\r\nhello",
         "Connected, QuerySent, Failed 4", 999, false},
        {"closed before the whole body", "HTTP/1.0 200 OK\r\nContent-Length: 60000\r\n\r\n" + body,
         "Connected, QuerySent, Failed 0", 200, false},
        {"closed before any reply", "", "Connected, QuerySent, Failed 0", 0, false},
        {"404 with a body", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!",
         "Connected, QuerySent, Failed 4", 404, false},
        {"garbage", std::string("\x16\x03\x01 garbage\r\n\r\n") + body, "Connected, QuerySent, Failed 4", 999,
         false},
        {"endless header", "HTTP/1.0 200 OK\r\n" + std::string(200000, 'x'),
         "Connected, QuerySent, Failed 14", 0, false},
    };
    for (const Case& c : cases) {
        RawPeer peer([&](int s, const std::string&) { SendAll(s, c.reply); });
        Download d;
        // The target already holds other text, so a replaced file and an untouched one can be told
        // apart in each case.
        zem::testing::WriteFile(d.target, "the file that was there");
        ASSERT_TRUE(d.Fetch(peer.Url("/f"))) << c.name;
        EXPECT_EQ(d.events.Sequence(), c.sequence) << c.name;
        EXPECT_EQ(d.connection.HTTPReply(), c.status) << c.name;
        // A failure leaves the target as it was; only a complete body replaces it.
        EXPECT_EQ(d.Target(), c.stored ? body : "the file that was there") << c.name;
        if (c.stored) {
            EXPECT_FALSE(fs::exists(d.connection.PartialFilename())) << c.name;
        }
        if (std::string(c.name) == "404 with a body") {  // nothing of the error page is stored
            // file_size throws for a missing file, so this also shows that the partial file stays
            // after the failure. Its size of 0 means that any bytes an earlier case left under the
            // same name are gone as well.
            EXPECT_EQ(fs::file_size(d.connection.PartialFilename()), 0u);
        }
    }
}

TEST(DataConnectionReply, ASlowDripArrivesWholeWithItsEventsInOrder) {
    const std::string body = dltest::RandomBytes(4000, 2);
    RawPeer peer([&](int s, const std::string&) {
        // The cut falls inside a header name, so the client has to gather the header over several
        // reads before it can parse it. The pauses make it likely that the pieces arrive as
        // separate read events.
        SendAll(s, "HTTP/1.0 200 OK\r\nContent-Le");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SendAll(s, "ngth: 4000\r\n\r");  // the blank line straddles two pieces
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SendAll(s, "\n");
        for (std::size_t at = 0; at < body.size(); at += 500) {
            SendAll(s, body.substr(at, 500));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    Download d;
    std::vector<std::int64_t> counts;
    // A local class cannot use the function's local variables, so the list is reached through a
    // pointer. The override calls the base afterwards, which keeps the recorder's own bookkeeping
    // complete.
    struct Counting : Recorder {
        std::vector<std::int64_t>* counts;
        void BytesReceived(std::int64_t n, long id) override {
            counts->push_back(n);
            Recorder::BytesReceived(n, id);
        }
    } events;
    events.counts = &counts;
    // This takes the place of the recorder the fixture installed, so the wait and the sequence
    // check below must use this one; the fixture's own would never see the end.
    d.connection.SetEvents(&events);
    d.connection.FetchURLString(peer.Url("/drip"));
    ASSERT_TRUE(RunUntilDone(events));
    EXPECT_EQ(events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(d.Target(), body);
    // The body goes out in eight pieces of 500, but pieces that arrive together may be reported
    // together, so only four reports are demanded. The numbers are running totals, not piece
    // sizes: they must not fall, and the last one is the whole length.
    ASSERT_GE(counts.size(), 4u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 4000);
    EXPECT_EQ(d.connection.DownloadLength(), 4000);
}

TEST(DataConnectionReply, MaxDownloadStopsAtTheLimitAndStreamAndBufferTakeTheSameBytes) {
    const std::string body = dltest::RandomBytes(5000, 3);
    RawPeer peer([&](int s, const std::string&) { SendAll(s, Ok(body)); });
    // Type 0 writes the file, 1 fills the buffer and 2 passes the bytes to StreamBytes. The same
    // limit has to hold for all three.
    for (long type : {0L, 1L, 2L}) {
        Download d;
        d.connection.SetDownloadType(type);
        // The limit is not a multiple of the packet size: three packets of 300 make 900, so the
        // cut at 1000 falls inside the fourth. Reaching the limit is a normal end, reported by
        // Disconnected, although the body has 5000 bytes.
        d.connection.SetPacketSize(300);
        d.connection.SetMaxDownload(1000);
        ASSERT_TRUE(d.Fetch(peer.Url("/big"))) << type;
        EXPECT_EQ(d.events.Sequence(), "Connected, QuerySent, Disconnected") << type;
        EXPECT_EQ(d.events.last, 1000) << type;
        EXPECT_EQ(d.connection.ReceivedBytes(), 1000) << type;
        const std::string got = type == 0   ? d.Target()
                                : type == 1 ? d.connection.GetBufferAsString()
                                            : d.events.streamed;
        EXPECT_EQ(got, body.substr(0, 1000)) << type;
    }
}

TEST(DataConnectionRedirect, FollowsToTheLocationsOwnHostWithoutTakingCredentialsThere) {
    const std::string body = dltest::RandomBytes(20000, 4);
    RawPeer second([&](int s, const std::string&) { SendAll(s, Ok(body)); });
    // The first request is for /dir/start, and the relative location resolves against its folder
    // to /dir/next/one. That second request gets an absolute address on the other peer. The blank
    // after "start" in the search matches the end of the path in the GET line. The other peer is
    // created first because this handler asks for its address.
    RawPeer first([&](int s, const std::string& request) {
        if (request.find("/start ") != std::string::npos)
            SendAll(s, "HTTP/1.0 302 Found\r\nLocation: next/one\r\nContent-Length: 7\r\n\r\nmoved!!");
        else
            SendAll(s, "HTTP/1.0 301 Moved\r\nLocation: " + second.Url("/final.zip") + "\r\n\r\n");
    });
    Download d;
    d.connection.SetUseHttpAuthorization(true);
    d.connection.SetHttpUser("ann");
    d.connection.SetHttpPass("pw");
    ASSERT_TRUE(d.Fetch(first.Url("/dir/start")));
    // The followed requests add QuerySent events only. Connected comes once and Disconnected once
    // for the download as a whole, however many sockets it used.
    EXPECT_EQ(d.events.Sequence(),
              "Connected, QuerySent, QuerySent, QuerySent, Disconnected");  // one Connected
    EXPECT_EQ(d.Target(), body);  // the redirect bodies are not stored
    const auto firsts = first.Requests();
    ASSERT_EQ(firsts.size(), 2u);
    EXPECT_EQ(firsts[1].substr(0, firsts[1].find("\r\n")), "GET /dir/next/one HTTP/1.0");
    EXPECT_NE(firsts[1].find("Authorization: Basic"), std::string::npos);  // the same host
    const auto seconds = second.Requests();
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_EQ(seconds[0].substr(0, seconds[0].find("\r\n")), "GET /final.zip HTTP/1.0");
    EXPECT_NE(seconds[0].find("Host: 127.0.0.1:" + std::to_string(second.Port()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(seconds[0].find("Authorization"), std::string::npos);  // another port: no credentials
}

TEST(DataConnectionRedirect, LoopsCloseAndRedirectsWithoutAutoRedirectEndTheDownload) {
    RawPeer loop(
        [](int s, const std::string&) { SendAll(s, "HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"); });
    Download looping;
    ASSERT_TRUE(looping.Fetch(loop.Url("/again")));
    EXPECT_EQ(looping.events.failure, DC_TOO_MANY_REDIRECTS);
    // The first request plus five followed redirects make six connections; the sixth reply asks
    // for one more and ends the download. This is checked here because a later part of the test
    // uses the same peer again and raises its count.
    EXPECT_EQ(loop.Connections(), DataConnection::kMaxRedirects + 1);
    EXPECT_FALSE(fs::exists(looping.target));

    // The redirected connection closes before its new header: the download fails instead of waiting.
    RawPeer closing([](int s, const std::string& request) {
        if (request.find("/first") != std::string::npos)
            SendAll(s, "HTTP/1.0 302 Found\r\nLocation: /second\r\n\r\n");
    });
    Download closed;
    ASSERT_TRUE(closed.Fetch(closing.Url("/first")));
    EXPECT_EQ(closed.events.Sequence(), "Connected, QuerySent, QuerySent, Failed 0");

    RawPeer secure([](int s, const std::string&) {
        SendAll(s, "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n");
    });
    // A location that would add a line to the next request is refused.
    RawPeer injecting([](int s, const std::string&) {
        SendAll(s, "HTTP/1.0 302 Found\r\nLocation: /x\nX-Injected: 1\r\n\r\n");
    });
    Download injected;
    ASSERT_TRUE(injected.Fetch(injecting.Url("/x")));
    EXPECT_EQ(injected.events.failure, DC_BAD_ADDRESS);
    // One connection shows that the refused location was not requested at all.
    EXPECT_EQ(injecting.Connections(), 1);

    Download toHttps;
    ASSERT_TRUE(toHttps.Fetch(secure.Url("/x")));
    EXPECT_EQ(toHttps.events.failure, DC_BAD_ADDRESS);

    Download told;
    // The location is handed over as the server wrote it, not resolved to a full address, and the
    // download then ends normally instead of failing.
    told.connection.SetAutoRedirect(false);
    ASSERT_TRUE(told.Fetch(loop.Url("/again")));
    EXPECT_EQ(told.events.Sequence(), "Connected, QuerySent, Moved /again, Disconnected");
}

TEST(DataConnectionResume, APartialReplyMustContinueTheFileExactly) {
    const std::string source = dltest::RandomBytes(9000, 5);
    struct Case {
        const char* name;
        std::string reply;
        std::int64_t partial;  // bytes already in the partial file
        const char* sequence;
        std::string result;  // the target afterwards, or the partial file's content when it failed
    };
    // Builds a 206 whose body really starts at the given offset. The range text is passed
    // separately, so that a case decides what the reply claims.
    auto piece = [&](std::int64_t from, const std::string& range) {
        const std::string rest = source.substr(static_cast<std::size_t>(from));
        return "HTTP/1.0 206 Partial Content\r\nContent-Range: " + range +
               "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest;
    };
    // The request asks for byte 4000 onward each time. A piece from 3000 would repeat 1000 bytes
    // if it were appended, and a partial file of 3500 would be left with a gap of 500; both end
    // with 12. A 206 without a range proves no position and is refused too. A 200 brings the whole
    // file, so the 4000 bytes already there are replaced, not kept in front of it.
    const Case cases[] = {
        {"206 at the offset", piece(4000, "bytes 4000-8999/9000"), 4000, "Connected, QuerySent, Disconnected",
         source},
        {"206 elsewhere", piece(3000, "bytes 3000-8999/9000"), 4000, "Connected, QuerySent, Failed 12",
         source.substr(0, 4000)},
        {"206 without a range",
         "HTTP/1.0 206 Partial Content\r\nContent-Length: 5000\r\n\r\n" + source.substr(4000), 4000,
         "Connected, QuerySent, Failed 12", source.substr(0, 4000)},
        {"file shorter than the offset", piece(4000, "bytes 4000-8999/9000"), 3500,
         "Connected, QuerySent, Failed 12", source.substr(0, 3500)},
        {"200 rewrites from the start", Ok(source), 4000, "Connected, QuerySent, Disconnected", source},
    };
    for (const Case& c : cases) {
        RawPeer peer([&](int s, const std::string&) { SendAll(s, c.reply); });
        Download d;
        // The cases share the target name, and one that succeeds leaves the target behind. Without
        // this, the check that a failed resume creates no target would find the old one.
        fs::remove(d.target);
        zem::testing::WriteFile(d.connection.PartialFilename(),
                                source.substr(0, static_cast<std::size_t>(c.partial)));
        d.connection.SetUseResume(true);
        d.connection.SetResumeFrom(4000);
        ASSERT_TRUE(d.Fetch(peer.Url("/r"))) << c.name;
        EXPECT_EQ(d.events.Sequence(), c.sequence) << c.name;
        EXPECT_NE(peer.Requests().back().find("Range: bytes=4000-\r\n"), std::string::npos) << c.name;
        // A negative failure means that none was recorded.
        if (d.events.failure < 0) {
            EXPECT_EQ(d.Target(), c.result) << c.name;
            EXPECT_EQ(d.connection.DownloadLength(), 9000) << c.name;  // the offset plus the piece's length
        } else {
            EXPECT_FALSE(fs::exists(d.target)) << c.name;
            // A refused resume must not cost the user the bytes already fetched: the partial file
            // is still exactly what it was before.
            EXPECT_EQ(zem::testing::ReadFile(d.connection.PartialFilename()), c.result) << c.name;
        }
    }
}

TEST(DataConnectionTable, ConnectionsShareTheOneTableAndLeaveIt) {
    ConnectionTable& table = ConnectionTable::Instance();
    // The table belongs to the process, so the slot numbers below hold only if no connection from
    // an earlier test is still alive.
    ASSERT_EQ(table.LiveCount(), 0);
    {
        auto a = std::make_unique<DataConnection>();
        auto b = std::make_unique<DataConnection>();
        EXPECT_EQ(table.LiveCount(), 2);
        EXPECT_EQ(table.FindConnection(a.get()), 0);
        EXPECT_EQ(table.FindConnection(b.get()), 1);
        // Freeing the first connection empties slot 0 but does not move the second one, which
        // stays in slot 1. The next connection made then takes slot 0.
        a.reset();
        EXPECT_EQ(table.FindFreeSlot(), 0);
        DataConnection c;  // takes the first empty slot
        EXPECT_EQ(table.FindConnection(&c), 0);
        EXPECT_EQ(table.LiveCount(), 2);

        // Two downloads at once, each event reaching its own connection.
        const std::string one = dltest::RandomBytes(50000, 6), two = dltest::RandomBytes(70000, 7);
        RawPeer p1([&](int s, const std::string&) { SendAll(s, Ok(one)); });
        RawPeer p2([&](int s, const std::string&) { SendAll(s, Ok(two)); });
        Recorder r1, r2;
        b->SetEvents(&r1);
        c.SetEvents(&r2);
        b->SetDownloadType(1);
        c.SetDownloadType(1);
        b->FetchURLString(p1.Url("/1"));
        c.FetchURLString(p2.Url("/2"));
        // Each socket is expected to be in the table as soon as its fetch call returns, before the
        // first pump; the lookup by socket is checked in both directions of the pair, so a mix-up
        // would show.
        EXPECT_EQ(table.FindConnectionBySocket(b->SocketHandle()), b.get());
        EXPECT_EQ(table.FindConnectionBySocket(c.SocketHandle()), &c);
        // The loop is written out because two recorders have to finish. Each Pump serves both
        // connections, and the limit of ten seconds turns a stuck download into failed checks
        // instead of a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(r1.done && r2.done) && std::chrono::steady_clock::now() < until)
            table.Pump(std::chrono::milliseconds(20));
        EXPECT_EQ(b->GetBufferAsString(), one);
        EXPECT_EQ(c.GetBufferAsString(), two);
        EXPECT_EQ(b->SocketHandle(), -1);  // after a handled close
    }
    EXPECT_EQ(table.LiveCount(), 0);
    // The slots themselves are gone, not merely empty, once the last connection has left.
    EXPECT_EQ(table.SlotCount(), 0);
}

TEST(DataConnectionConnect, ARefusedOrSilentPeerFailsWithoutHoldingTheLoop) {
    // Nothing listens on this port, so the system refuses the connect at once. The same refusal
    // counts as 5 when the server was addressed directly and as 7 when a proxy was, and no
    // Connected comes before either.
    const int dead = dltest::FreePort();
    Download direct;
    ASSERT_TRUE(direct.Fetch("http://127.0.0.1:" + std::to_string(dead) + "/x"));
    EXPECT_EQ(direct.events.Sequence(), "Failed 5");
    EXPECT_EQ(direct.connection.FailureDetail(),
              "the server 127.0.0.1:" + std::to_string(dead) + " cannot be reached: Connection refused");
    Download proxied;
    proxied.connection.SetProxyType(3);
    proxied.connection.SetProxyHostname("127.0.0.1");
    proxied.connection.SetProxyPort(dead);
    ASSERT_TRUE(proxied.Fetch("http://127.0.0.1:1/x"));
    EXPECT_EQ(proxied.events.Sequence(), "Failed 7");

    // A listener whose queue is full drops new connects unanswered: the fetch returns at once and the
    // connect gives up at its time.
    int port = 0;
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    // The socket was bound to port 0, which lets the system choose. This reads the chosen port
    // back into the address, which the fillers then connect to.
    socklen_t len = sizeof addr;
    ::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    std::vector<int> fillers;
    // With a backlog of 0 a few connects are enough to fill the queue. They are non-blocking,
    // since the ones left waiting would otherwise stop the test here, and they stay open until the
    // silent fetch is over so that the queue remains full.
    for (int i = 0; i < 3; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Download silent;
    silent.connection.SetConnectTimeout(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    silent.connection.FetchURLString("http://127.0.0.1:" + std::to_string(port) + "/x");
    // The bound is well below the connect time of 300 ms, so passing it shows that the call did
    // not wait for the connect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(RunUntilDone(silent.events, std::chrono::seconds(5)));
    EXPECT_EQ(silent.events.failure, DC_CONNECT_FAILED);
    EXPECT_EQ(silent.connection.FailureDetail(), "the server 127.0.0.1:" + std::to_string(port) +
                                                     " cannot be reached: no connection within 0.3 s");
    // The lower bound leaves 50 ms of slack for timer rounding. The upper one is generous for a
    // busy machine, yet far below the default of 30 seconds, so it shows that the set time was
    // used.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    for (int f : fillers) ::close(f);
    ::close(full);
}

TEST(DataConnectionFile, ATempFileIsPrivateAndFresh) {
    RawPeer peer([](int s, const std::string&) { SendAll(s, Ok("abc")); });
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        Recorder r;
        DataConnection d;
        d.SetEvents(&r);
        // The name is chosen during the fetch, so Filename is read only afterwards.
        d.FetchURLString(peer.Url("/t"));  // a file download to a temporary file is the default
        ASSERT_TRUE(RunUntilDone(r));
        EXPECT_EQ(zem::testing::ReadFile(d.Filename()), "abc");
        struct stat st {};
        ASSERT_EQ(::stat(d.Filename().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The platform's folder name ends in a slash and parent_path does not, hence the added
        // one.
        EXPECT_EQ(fs::path(d.Filename()).parent_path().string() + "/",
                  std::string(CPlatformDirs::TempFolder()));
        names.push_back(d.Filename());
    }
    EXPECT_NE(names[0], names[1]);

    // The partial file is never opened through a link someone placed there.
    Download linked;
    // The link points to a file that does not exist. Opening the partial file through it with
    // creation allowed would make that file, so its absence afterwards shows that the link was not
    // followed. The fetch fails with 6 before it has connected.
    fs::create_symlink(TestEnvironment::TempFolder() / "elsewhere", linked.connection.PartialFilename());
    linked.connection.SetUseResume(true);
    linked.connection.SetResumeFrom(10);
    ASSERT_TRUE(linked.Fetch(peer.Url("/t")));
    EXPECT_EQ(linked.events.Sequence(), "Failed 6");
    EXPECT_FALSE(fs::exists(TestEnvironment::TempFolder() / "elsewhere"));
}

TEST(DataConnectionFile, TwoDownloadsNeverShareOnePart) {
    // The first download is held at its header while a second one to the same file starts.
    std::atomic<bool> release{false};
    const std::string body = dltest::RandomBytes(20000, 9);
    RawPeer peer([&](int s, const std::string&) {
        SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + body.substr(0, 1000));
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SendAll(s, body.substr(1000));
    });
    Download first;
    first.connection.FetchURLString(peer.Url("/one"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Body bytes have to arrive before the second download starts; by then the first one certainly
    // has its partial file open.
    while (first.connection.ReceivedBytes() < 1000 && std::chrono::steady_clock::now() < until)
        ConnectionTable::Instance().Pump(std::chrono::milliseconds(10));
    Download second;
    second.connection.FetchURLString(peer.Url("/two"));
    // The failure is raised within the fetch call, with no pumping in between. This has to stay an
    // EXPECT: an ASSERT would leave the test before the release below, with the peer's handler
    // still waiting for it.
    EXPECT_EQ(second.events.Sequence(), "Failed 6");
    release = true;
    ASSERT_TRUE(RunUntilDone(first.events));
    EXPECT_EQ(first.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(first.Target(), body);
}

TEST(DataConnectionIdle, APeerThatGoesSilentIsDroppedWithAMessage) {
    // Each peer keeps its line open, sending nothing more, well past the idle time.
    struct Case {
        const char* name;
        std::string sent;
        const char* detail;  // after "the server 127.0.0.1:<port> "
    };
    const Case cases[] = {
        {"silent from the start", "", "sent nothing for 0.4 s; the download was dropped"},
        {"silent in the header", "HTTP/1.0 200 OK\r\nContent-Le",
         "sent nothing for 0.4 s; the download was dropped"},
        {"silent in the body", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1200, 'b'),
         "sent nothing for 0.4 s; the download was dropped"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> release{false};
        RawPeer peer([&](int s, const std::string&) {
            SendAll(s, c.sent);
            // Holds the line open for up to three seconds, longer than the two the download may
            // take. If the peer closed first, the result would be failure 0 instead of 15.
            for (int i = 0; i < 300 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        Download d;
        zem::testing::WriteFile(d.target, "the file that was there");
        d.connection.SetIdleTimeout(std::chrono::milliseconds(400));
        const auto start = std::chrono::steady_clock::now();
        d.connection.FetchURLString(peer.Url("/slow.zip"));
        ASSERT_TRUE(RunUntilDone(d.events, std::chrono::seconds(5))) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        release = true;
        EXPECT_EQ(d.events.Sequence(), "Connected, QuerySent, Failed 15") << c.name;
        // The idle time is 400 ms; 50 ms are allowed for timer rounding. In the last case the peer
        // sends 1200 of 5000 bytes first, and the idle time counts from those.
        EXPECT_GE(took, std::chrono::milliseconds(350)) << c.name;
        EXPECT_LT(took, std::chrono::seconds(2)) << c.name;
        EXPECT_EQ(d.connection.FailureDetail(),
                  "the server 127.0.0.1:" + std::to_string(peer.Port()) + " " + c.detail)
            << c.name;
        EXPECT_FALSE(d.connection.IsConnected()) << c.name;
        EXPECT_EQ(d.Target(), "the file that was there") << c.name;
    }

    // A slow peer that keeps sending is never dropped, however long the whole download takes.
    const std::string body = dltest::RandomBytes(3000, 9);
    RawPeer slow([&](int s, const std::string&) {
        SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n");
        // Six pieces with 150 ms before each take about 900 ms, more than twice the idle time,
        // while no single gap reaches 400 ms. A limit on the total time would fail this.
        for (std::size_t at = 0; at < body.size(); at += 500) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            SendAll(s, body.substr(at, 500));
        }
    });
    Download d;
    d.connection.SetIdleTimeout(std::chrono::milliseconds(400));
    ASSERT_TRUE(d.Fetch(slow.Url("/slow.zip")));
    EXPECT_EQ(d.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(d.Target(), body);
}

TEST(DataConnectionSize, ADownloadTooLargeForTheCapOrTheDiskIsRefusedBeforeItsBody) {
    const std::string body = dltest::RandomBytes(5000, 10);
    struct Case {
        const char* name;
        std::string reply;
        std::int64_t cap;
        long code;
        std::string detail;
        std::size_t partBytes;  // what the partial file may hold when it ends
    };
    // The second case gives only the start of its message, because the number in it depends on how
    // many bytes had come when the cap was passed. The third sets the cap to -1, so that only the
    // free space can refuse it, and its length needs more than 32 bits.
    const Case cases[] = {
        {"announced beyond the cap", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + body, 1000,
         DC_TOO_LARGE, "the download is 5000 bytes, more than the 1000 bytes allowed", 0},
        {"beyond the cap without a length", "HTTP/1.0 200 OK\r\n\r\n" + body, 1000, DC_TOO_LARGE,
         "the download is ", 0},
        // Ten terabytes: no disk the tests run on has them free.
        {"beyond the free space", "HTTP/1.0 200 OK\r\nContent-Length: 10995116277760\r\n\r\n" + body, -1,
         DC_NO_SPACE, "the download is 10995116277760 bytes, more than the ", 0},
    };
    for (const Case& c : cases) {
        RawPeer peer([&](int s, const std::string&) { SendAll(s, c.reply); });
        Download d;
        d.connection.SetMaxAcceptedLength(c.cap);
        ASSERT_TRUE(d.Fetch(peer.Url("/big.zip"))) << c.name;
        EXPECT_EQ(d.events.Sequence(), "Connected, QuerySent, Failed " + std::to_string(c.code)) << c.name;
        // A search backwards that may start only at position 0 is a prefix test: 0 means that the
        // detail begins with the expected text.
        EXPECT_EQ(d.connection.FailureDetail().rfind(c.detail, 0), 0u)
            << c.name << ": " << d.connection.FailureDetail();
        EXPECT_EQ(d.Target(), "(none)") << c.name;
        EXPECT_LE(fs::file_size(d.connection.PartialFilename()), c.partBytes) << c.name;
    }
    // At the cap exactly, the download is whole.
    RawPeer peer([&](int s, const std::string&) { SendAll(s, Ok(body)); });
    Download d;
    // The cap is inclusive: 5000 bytes under a cap of 5000 pass, and only more than that is
    // refused.
    d.connection.SetMaxAcceptedLength(5000);
    ASSERT_TRUE(d.Fetch(peer.Url("/big.zip")));
    EXPECT_EQ(d.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(d.Target(), body);
}

TEST(DataConnectionReply, AFailureSaysWhoAnsweredWhat) {
    struct Case {
        const char* name;
        std::string reply;
        std::string detail;  // after "the server 127.0.0.1:<port> "
    };
    const Case cases[] = {
        {"404", "HTTP/1.0 404 File not found\r\nContent-Length: 3\r\n\r\nno!",
         "answered \"HTTP/1.0 404 File not found\""},
        {"garbage", "\x16\x03\x01 garbage\r\n\r\n", "answered \"??? garbage\""},
        {"closed before a reply", "", "closed the connection before it answered"},
        {"closed in the body", "HTTP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\n" + std::string(100, 'x'),
         "closed the connection after 100 of 9000 bytes"},
    };
    for (const Case& c : cases) {
        RawPeer peer([&](int s, const std::string&) { SendAll(s, c.reply); });
        Download d;
        ASSERT_TRUE(d.Fetch(peer.Url("/A1234.zip"))) << c.name;
        EXPECT_EQ(d.connection.FailureDetail(),
                  "the server 127.0.0.1:" + std::to_string(peer.Port()) + " " + c.detail)
            << c.name;
    }
}
