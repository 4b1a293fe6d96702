// Downloads against proxies and servers that are not ours: SOCKS peers scripted here (checked once with
// curl), and the Debian servers lighttpd, tinyproxy, microsocks and dante started on free loopback ports.

// Case tables leave the fields they do not need at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "downloader/net/DataConnection.h"
#include "downloader/tests/DownloadRecorder.h"
#include "downloader/tests/Peers.h"
#include "platform/kits/HttpClient.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using dltest::Ok;
using dltest::RawPeer;
using dltest::Recorder;
using dltest::RunUntilDone;
using dltest::SendAll;
using dltest::ServerProcess;
using dltest::SocksPeer;
using dltest::SocksScript;
using zem::testing::TestEnvironment;

namespace {

// High byte first, the order in which both SOCKS versions carry a port: 1080 (0x0438) becomes the
// bytes 4 and 56. The braces build a string of exactly two characters, so the zero byte in a port
// such as 8192 stays in it.
std::string PortBytes(int port) {
    return {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
}

// Left at its defaults it means no proxy, which is what the tests pass as {}. The tests below use
// type 1 for an HTTP proxy, 2 for SOCKS 4 and 3 for SOCKS 5.
struct Proxy {
    long type = 0;
    int port = 0;
    // With 0 a SOCKS 5 proxy is offered "no login" alone. With 2 it is offered name and password
    // first and "no login" second, as the greeting bytes 5, 2, 2, 0 in the case table show.
    long authentication = 0;
    // With true the server's name travels in the handshake and the proxy looks it up; with false
    // the handshake carries an address.
    bool remoteDns = false;
    std::string user, password;
};

// Downloads url into a file through the proxy; the recorder ends with the outcome.
struct Fetch {
    // The connection is handed the address of this recorder. Members are destroyed in reverse
    // order, so declaring events first lets it outlive the connection.
    Recorder events;
    DataConnection connection;
    std::string target;

    // The whole download runs inside the constructor, so a Fetch can be checked as soon as it
    // exists. Two fetches whose files must both survive need different names, because the default
    // is the same out.bin each time.
    Fetch(const std::string& url, const Proxy& proxy, const std::string& name = "out.bin") {
        target = (TestEnvironment::TempFolder() / name).string();
        connection.SetEvents(&events);
        connection.SetUseTempFile(false);
        connection.SetFilename(target);
        connection.SetPacketSize(10000);
        connection.SetProxyType(proxy.type);
        connection.SetProxyHostname("127.0.0.1");
        connection.SetProxyPort(proxy.port);
        connection.SetProxyAuthentication(proxy.authentication);
        connection.SetProxyUseRemoteDNS(proxy.remoteDns);
        connection.SetProxyUsername(proxy.user);
        connection.SetProxyPassword(proxy.password);
        connection.FetchURLString(url);
        // The result is not looked at here. After 30 seconds without an end the recorder's
        // Sequence() lacks its closing "Disconnected" or "Failed", and the caller's comparison
        // shows it.
        RunUntilDone(events, std::chrono::seconds(30));
    }
};

// One folder of served files for the whole suite, and the servers that serve it.
class DebianServers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/dunmerel-served-XXXXXX";
        s_root = ::mkdtemp(pattern);
        // mkdtemp makes the folder for its owner alone. The execute bits let a server running
        // under another account pass through to www by name, without being able to list this
        // folder.
        fs::permissions(s_root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(s_root / "www");
        // 3145745 bytes are no multiple of the 10000-byte packet size set in Fetch, so a download
        // that kept only full packets would lose the last 5745 and miss the hash.
        s_source = dltest::RandomBytes(3 * 1024 * 1024 + 17, 11);
        // The stream is a temporary: the file is flushed and closed at the end of this statement,
        // before a server can read it.
        std::ofstream(s_root / "www" / "plans.bin", std::ios::binary) << s_source;
        fs::permissions(s_root / "www",
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        s_sha = dltest::Sha256(s_source);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_root, ignored);
    }

    // These are set once for the suite and only read by the tests. Logs and configurations go
    // under names of their own below s_root, so that the tests do not meet each other's files.
    static fs::path s_root;
    static std::string s_source;
    static std::string s_sha;
};
fs::path DebianServers::s_root;
std::string DebianServers::s_source;
std::string DebianServers::s_sha;

}  // namespace

TEST(SocksPeers, EachHandshakeSendsItsExactBytesAndTheDownloadArrives) {
    const std::string body = dltest::RandomBytes(40000, 8);
    // The handler reads body by reference while the peer lives. Declaring body first keeps it
    // there until the peer is destroyed.
    RawPeer web([&](int s, const std::string&) { SendAll(s, Ok(body)); });
    const std::string port = PortBytes(web.Port());
    struct Case {
        const char* name;
        SocksScript script;
        Proxy proxy;
        std::string url;
        // Everything the client sends to the proxy ahead of its HTTP request, joined into one
        // string: greeting, login if asked for, and connect command for SOCKS 5, the single
        // command for SOCKS 4.
        std::string handshake;
    };
    const Case cases[] = {
        {"socks 4",
         {4},
         {2, 0, 0, false, "ann"},
         web.Url("/a"),
         std::string{4, 1} + port + std::string{127, 0, 0, 1} + "ann" + '\0'},
        {"socks 4a",
         {4},
         {2, 0, 0, true, "ann"},
         "http://localhost:" + std::to_string(web.Port()) + "/a",
         std::string{4, 1} + port + std::string{0, 0, 0, 1} + "ann" + '\0' + "localhost" + '\0'},
        {"socks 5",
         {5, 0},
         {3, 0, 0},
         web.Url("/a"),
         std::string{5, 1, 0} + std::string{5, 1, 0, 1, 127, 0, 0, 1} + port},
        {"socks 5 with a login",
         {5, 2, "ann", "pw"},
         {3, 0, 2, false, "ann", "pw"},
         web.Url("/a"),
         std::string{5, 2, 2, 0} + std::string{1, 3} + "ann" + std::string{2} + "pw" +
             std::string{5, 1, 0, 1, 127, 0, 0, 1} + port},
        {"socks 5, login offered, none asked",
         {5, 0},
         {3, 0, 2, false, "ann", "pw"},
         web.Url("/a"),
         std::string{5, 2, 2, 0} + std::string{5, 1, 0, 1, 127, 0, 0, 1} + port},
        {"socks 5 with the proxy's names",
         {5, 0},
         {3, 0, 0, true},
         "http://localhost:" + std::to_string(web.Port()) + "/a",
         std::string{5, 1, 0} + std::string{5, 1, 0, 3, 9} + "localhost" + port},
    };
    for (const Case& c : cases) {
        SocksPeer socks(c.script);
        // The table is constant and the peer's port is known only once the peer exists, so each
        // case works on a copy.
        Proxy proxy = c.proxy;
        proxy.port = socks.Port();
        Fetch f(c.url, proxy);
        EXPECT_EQ(f.events.Sequence(), "Connected, QuerySent, Disconnected") << c.name;
        EXPECT_EQ(dltest::Sha256OfFile(f.target), dltest::Sha256(body)) << c.name;
        // The peer is new for each case, so one download must leave exactly one handshake. The
        // ASSERT also guards the index in the next check.
        ASSERT_EQ(socks.Handshakes().size(), 1u) << c.name;
        EXPECT_EQ(socks.Handshakes()[0], c.handshake) << c.name;
        // Through SOCKS the request is the same as without a proxy: the server gets the path.
        EXPECT_EQ(web.Requests().back().substr(0, web.Requests().back().find("\r\n")), "GET /a HTTP/1.0")
            << c.name;
    }
}

TEST(SocksPeers, RefusalsEndWithTheirOwnCodes) {
    RawPeer web([](int s, const std::string&) { SendAll(s, Ok("never")); });
    struct Case {
        const char* name;
        SocksScript script;
        Proxy proxy;
        long code;
        const char* detail;  // after "the SOCKS n proxy 127.0.0.1:<port> "
    };
    // Method 255 is the proxy's "none of these". The fifth script field makes the peer refuse the
    // connect command, which is answer 5 in SOCKS 5 and 91 in SOCKS 4. The marker <web> is
    // replaced below by the web peer's port, which no literal can hold.
    const Case cases[] = {
        {"no acceptable method",
         {5, 255},
         {3, 0, 0},
         DC_PROXY_METHOD,
         "accepts none of the login methods offered"},
        {"wrong password",
         {5, 2, "ann", "right"},
         {3, 0, 2, false, "ann", "wrong"},
         DC_PROXY_LOGIN,
         "did not accept the user name and password (answer 1)"},
        {"socks 5 connect refused",
         {5, 0, "", "", true},
         {3, 0, 0},
         DC_PROXY_REJECTED,
         "refused the connection to the server 127.0.0.1:<web> (answer 5: connection refused)"},
        {"socks 4 connect refused",
         {4, 0, "", "", true},
         {2, 0, 0},
         DC_PROXY_REJECTED,
         "refused the connection to the server 127.0.0.1:<web> (answer 91: request rejected or failed)"},
    };
    for (const Case& c : cases) {
        SocksPeer socks(c.script);
        Proxy proxy = c.proxy;
        proxy.port = socks.Port();
        Fetch f(web.Url("/a"), proxy);
        // "Connected" is there because the proxy itself took the connection. "QuerySent" is not,
        // because the handshake ended before the request could go out.
        EXPECT_EQ(f.events.Sequence(), "Connected, Failed " + std::to_string(c.code)) << c.name;
        // The words say which proxy, and what it answered.
        std::string detail = c.detail;
        if (const auto at = detail.find("<web>"); at != std::string::npos)
            detail.replace(at, 5, std::to_string(web.Port()));
        EXPECT_EQ(f.connection.FailureDetail(), std::string("the SOCKS ") + (c.proxy.type == 2 ? "4" : "5") +
                                                    " proxy 127.0.0.1:" + std::to_string(socks.Port()) + " " +
                                                    detail)
            << c.name;
        EXPECT_FALSE(f.connection.IsConnected()) << c.name;
        EXPECT_FALSE(fs::exists(f.target)) << c.name;
    }
    // One web peer stands behind all the cases, so a single connection counted here would mean
    // that a refused download had gone around its proxy.
    EXPECT_EQ(web.Connections(), 0);
}

TEST(SocksPeers, CurlAgreesWithThePeers) {
    // The scripted proxies follow the protocols, not just this client: curl gets through each of them.
    RawPeer web([](int s, const std::string&) { SendAll(s, Ok("through the proxy")); });
    struct Case {
        const char* option;
        SocksScript script;
    };
    const Case cases[] = {{"--socks4", {4}},
                          {"--socks4a", {4}},
                          {"--socks5-hostname", {5, 0}},
                          {"--proxy-user ann:pw --socks5-hostname", {5, 2, "ann", "pw"}}};
    for (const Case& c : cases) {
        SocksPeer socks(c.script);
        std::string out;
        // With --max-time a handshake that hangs ends after 10 seconds as a failed case and does
        // not block the run.
        const int rc = dltest::Run("curl -s --max-time 10 " + std::string(c.option) +
                                       " 127.0.0.1:" + std::to_string(socks.Port()) + " " + web.Url("/c"),
                                   &out);
        EXPECT_EQ(rc, 0) << c.option << ": " << out;
        EXPECT_EQ(out, "through the proxy") << c.option;
    }
}

TEST_F(DebianServers, PythonsHttpServerThatTakesOnlyThePathServesTheFile) {
    // python3 -m http.server answers a request line carrying the whole address with 404.
    const int port = dltest::FreePort();
    dltest::ServerProcess python;
    std::string why;
    ASSERT_TRUE(python.Start({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                              "--directory", (s_root / "www").string()},
                             port, why, s_root / "python-http.log"))
        << why;
    Fetch f("http://127.0.0.1:" + std::to_string(port) + "/plans.bin", {});
    ASSERT_EQ(f.events.Sequence(), "Connected, QuerySent, Disconnected") << f.connection.FailureDetail();
    EXPECT_EQ(f.connection.HTTPReply(), 200);
    EXPECT_EQ(dltest::Sha256OfFile(f.target), s_sha);
    Fetch missing("http://127.0.0.1:" + std::to_string(port) + "/none.bin", {}, "none.bin");
    // The 404 is the answer to a request, so "QuerySent" stands in the sequence here, unlike in a
    // proxy's refusal.
    EXPECT_EQ(missing.events.Sequence(), "Connected, QuerySent, Failed 4");
    // Searching backwards from position 0 can match only at the very start, so this compares a
    // prefix and leaves open what the detail says after the status line.
    EXPECT_EQ(
        missing.connection.FailureDetail().rfind(
            "the server 127.0.0.1:" + std::to_string(port) + " answered \"HTTP/1.0 404 File not found\"", 0),
        0u)
        << missing.connection.FailureDetail();
}

TEST_F(DebianServers, LighttpdServesTheWholeFileAndResumesAnInterruptedOne) {
    dltest::Lighttpd web;
    std::string why;
    ASSERT_TRUE(web.Start(s_root / "www", s_root / "lighttpd-plain", why)) << why;
    const std::string url = "http://127.0.0.1:" + std::to_string(web.port) + "/plans.bin";

    // lighttpd takes the path as the request target.
    Fetch whole(url, {});
    ASSERT_EQ(whole.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(whole.connection.HTTPReply(), 200);
    EXPECT_EQ(dltest::Sha256OfFile(whole.target), s_sha);

    // A server that stops halfway: nothing under the final name, the part kept; resuming from it on lighttpd
    // gives the source. lighttpd serves ranges to HTTP/1.1 requests only, so it answers this HTTP/1.0 resume
    // with the whole file, which replaces the part from its start (the 206 road is the raw peers' test).
    const std::size_t half = s_source.size() / 2 + 3;
    // The header announces 3145745 bytes and the handler returns after 1572875 of them, which the
    // client has to report as a failure and not as a short file.
    RawPeer broken([&](int s, const std::string&) {
        SendAll(s, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(s_source.size()) + "\r\n\r\n" +
                       s_source.substr(0, half));
    });
    Fetch cut(broken.Url("/plans.bin"), {}, "resumed.bin");
    ASSERT_EQ(cut.events.Sequence(), "Connected, QuerySent, Failed 0");
    EXPECT_FALSE(fs::exists(cut.target));
    ASSERT_EQ(fs::file_size(cut.connection.PartialFilename()), half);

    // Fetch has no resume settings, so its steps are repeated here by hand. All of them come
    // before FetchURLString, which starts the download. The offset is the size of the part file
    // checked above.
    Recorder events;
    DataConnection resume;
    resume.SetEvents(&events);
    resume.SetUseTempFile(false);
    resume.SetFilename(cut.target);
    resume.SetPacketSize(10000);
    resume.SetUseResume(true);
    resume.SetResumeFrom(static_cast<std::int64_t>(half));
    resume.FetchURLString(url);
    ASSERT_TRUE(RunUntilDone(events));
    EXPECT_EQ(events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(resume.HTTPReply(), 200);
    // A 200 means that the body starts at byte 0, so the connection has dropped the resume. Both
    // counts below are therefore the full 3145745 and not the 1572870 bytes that were missing.
    EXPECT_NE(resume.UseResume(), true);
    EXPECT_EQ(resume.DownloadLength(), static_cast<std::int64_t>(s_source.size()));
    EXPECT_EQ(resume.ReceivedBytes(), static_cast<std::int64_t>(s_source.size()));
    // Had the full body been added behind the kept half, the file would be too long and this hash
    // would differ.
    EXPECT_EQ(dltest::Sha256OfFile(cut.target), s_sha);
    EXPECT_FALSE(fs::exists(cut.connection.PartialFilename()));
}

TEST_F(DebianServers, ProxiesCarryTheDownload) {
    dltest::Lighttpd web;
    std::string why;
    ASSERT_TRUE(web.Start(s_root / "www", s_root / "lighttpd-proxied", why)) << why;
    const std::string url = "http://127.0.0.1:" + std::to_string(web.port) + "/plans.bin";
    const fs::path work = s_root / "proxies";
    fs::create_directories(work);

    // tinyproxy as the HTTP proxy.
    const int tinyPort = dltest::FreePort();
    {
        // The braces around the stream close it, so the configuration is complete on disk before
        // tinyproxy is started.
        std::ofstream conf(work / "tinyproxy.conf");
        conf << "Port " << tinyPort << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 8\n"
             << "LogLevel Error\n";
        // Only root can change to another account, so these lines are written only when the test
        // runs as root.
        if (geteuid() == 0) conf << "User nobody\nGroup nogroup\n";
    }
    ServerProcess tiny;
    ASSERT_TRUE(tiny.Start({"tinyproxy", "-d", "-c", (work / "tinyproxy.conf").string()}, tinyPort, why,
                           work / "tinyproxy.log"))
        << why;
    Fetch viaHttp(url, {1, tinyPort}, "http-proxy.bin");
    EXPECT_EQ(viaHttp.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(dltest::Sha256OfFile(viaHttp.target), s_sha);

    // microsocks as a SOCKS 5 proxy that asks for a login.
    const int microPort = dltest::FreePort();
    ServerProcess micro;
    ASSERT_TRUE(micro.Start(
        {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(microPort), "-u", "ann", "-P", "s3cret"},
        microPort, why, work / "microsocks.log"))
        << why;
    Fetch viaMicro(url, {3, microPort, 2, false, "ann", "s3cret"}, "microsocks.bin");
    EXPECT_EQ(viaMicro.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(dltest::Sha256OfFile(viaMicro.target), s_sha);
    // Same proxy, wrong password: the login fails before the request is sent, so there is no
    // "QuerySent" and the sequence ends with a code.
    Fetch refused(url, {3, microPort, 2, false, "ann", "wrong"}, "microsocks-refused.bin");
    EXPECT_EQ(refused.events.Sequence(), "Connected, Failed 10");

    // dante speaking SOCKS 4 and 5 without a login.
    const int dantePort = dltest::FreePort();
    {
        std::ofstream conf(work / "danted.conf");
        conf << "logoutput: stderr\n"
             << "internal: 127.0.0.1 port = " << dantePort << "\n"
             << "external: 127.0.0.1\n"
             << "clientmethod: none\nsocksmethod: none\n";
        if (geteuid() == 0) conf << "user.privileged: root\nuser.unprivileged: nobody\n";
        // dante needs both rules: the first admits the client's connection, the second the command
        // sent over it. Only connect is allowed, which is all a download uses.
        conf << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
             << "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n command: connect\n}\n";
    }
    ServerProcess dante;
    ASSERT_TRUE(
        dante.Start({"danted", "-f", (work / "danted.conf").string(), "-p", (work / "danted.pid").string()},
                    dantePort, why, work / "danted.log"))
        << why;
    Fetch dante4(url, {2, dantePort, 0, false, "ann"}, "dante4.bin");
    EXPECT_EQ(dante4.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(dltest::Sha256OfFile(dante4.target), s_sha);
    Fetch dante5(url, {3, dantePort, 2}, "dante5.bin");
    EXPECT_EQ(dante5.events.Sequence(), "Connected, QuerySent, Disconnected");
    EXPECT_EQ(dante5.connection.ProxyAuthentication(), 0);  // dante chose "no login" of the two offered
    EXPECT_EQ(dltest::Sha256OfFile(dante5.target), s_sha);
}

TEST_F(DebianServers, HttpsArchivesAreFetchedOnlyFromAVerifiedServer) {
    const fs::path work = s_root / "tls";
    fs::create_directories(work);
    std::string why;
    ASSERT_TRUE(dltest::MakeCertificate(work / "server.pem", work / "ca.pem", why)) << why;
    // The file holds what the server needs to start; read access for others lets it load the file
    // under another account too.
    fs::permissions(work / "server.pem", fs::perms::owner_read | fs::perms::others_read);
    dltest::Lighttpd web;
    ASSERT_TRUE(web.Start(s_root / "www", work, why, work / "server.pem")) << why;
    // TLS compares the host in the address with the certificate, so the address says localhost
    // here where the other tests use 127.0.0.1.
    const std::string url = "https://localhost:" + std::to_string(web.port) + "/plans.bin";
    const std::string target = (TestEnvironment::TempFolder() / "tls.bin").string();
    zem::testing::WriteFile(target, "kept");

    CHttpDownloadOptions untrusted;
    CHttpDownloadResult refused = HttpDownloadToFile(url, target, untrusted);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(zem::testing::ReadFile(target), "kept");  // a failure leaves the target as it was

    CHttpDownloadOptions trusted;
    trusted.caBundle = (work / "ca.pem").string();
    std::int64_t lastSeen = 0, total = 0;
    // The callback's return value decides whether the download goes on. After a complete download
    // the last call has reported the full length as both numbers, which is checked below.
    trusted.progress = [&](std::int64_t received, std::int64_t length) {
        lastSeen = received;
        total = length;
        return true;
    };
    CHttpDownloadResult got = HttpDownloadToFile(url, target, trusted);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(dltest::Sha256OfFile(target), s_sha);
    EXPECT_EQ(lastSeen, static_cast<std::int64_t>(s_source.size()));
    EXPECT_EQ(total, static_cast<std::int64_t>(s_source.size()));

    // A cancel from the progress callback stops it, and the target stays.
    zem::testing::WriteFile(target, "kept");
    // The first report of 100000 bytes or more returns false. The file has 3145745 bytes, so the
    // cancel falls in the middle of the download.
    trusted.progress = [](std::int64_t received, std::int64_t) { return received < 100000; };
    CHttpDownloadResult stopped = HttpDownloadToFile(url, target, trusted);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(zem::testing::ReadFile(target), "kept");
    for (const auto& entry : fs::directory_iterator(TestEnvironment::TempFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}
