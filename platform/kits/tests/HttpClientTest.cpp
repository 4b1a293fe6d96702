/*
 * Sends HttpGet requests mostly to servers on the loopback address and checks the CHttpReply
 * against what they were made to send. LocalHttpServer takes a handler for each path, and the
 * handler writes to the socket it is given, so a test decides status, pieces and pauses itself.
 * The HTTPS case runs a Python server as a separate process, found through a port file and ended
 * through a pid file. The URL helpers are checked from a table, without a network.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kits/HttpClient.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::LocalHttpServer;

// The letter depends on the position, so a lost piece shows: 1000 % 26 is 12, and all that follows
// would be shifted by 12 letters.
std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

}  // namespace

TEST(HttpGet, StatusDecidesWhetherTheBodyIsAnAnswer) {
    LocalHttpServer server;
    server.Add("/ok",
               [](int s) { LocalHttpServer::Send(s, LocalHttpServer::Answer(200, "<r errorCode=\"0\"/>")); });
    server.Add("/empty", [](int s) { LocalHttpServer::Send(s, LocalHttpServer::Answer(204, "")); });
    server.Add("/fail", [](int s) { LocalHttpServer::Send(s, LocalHttpServer::Answer(500, "stack trace")); });
    // Written out by hand for its Location header. It points at a page that would answer 200, so
    // following it would change both the status and the body.
    server.Add("/moved", [&](int s) {
        LocalHttpServer::Send(
            s, "HTTP/1.0 302 Found\r\nLocation: " + server.Url("/ok") + "\r\nContent-Length: 0\r\n\r\n");
    });
    struct Case {
        const char* path;
        bool ok;
        long status;
        const char* body;
    };
    // "/missing" has no handler and gets the server's own 404. The body is expected back for
    // failing statuses too, where it can explain the failure.
    const Case cases[] = {
        {"/ok", true, 200, "<r errorCode=\"0\"/>"},
        {"/empty", true, 204, ""},
        {"/missing", false, 404, "no such page"},
        {"/fail", false, 500, "stack trace"},
        {"/moved", false, 302, ""},  // the server never chooses where the request goes next
    };
    for (const Case& c : cases) {
        CHttpReply r = HttpGet(server.Url(c.path));
        EXPECT_EQ(r.ok, c.ok) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        // The error text is empty exactly when ok is set.
        EXPECT_EQ(r.error.empty(), c.ok) << c.path << ": " << r.error;
    }
    EXPECT_EQ(server.Requests(), 5);  // the redirect was not followed
}

TEST(HttpGet, ReadsTheBodyInPiecesUpToTheLimit) {
    LocalHttpServer server;
    // Sent in pieces with pauses between them, so the body arrives in several reads.
    auto pieces = [](size_t total) {
        // The total is captured by value, because the handler runs long after the call that made
        // it has returned.
        return [total](int s) {
            std::string body = Pattern(total);
            LocalHttpServer::Send(s,
                                  "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
            // For 4500 bytes this sends four pieces of 1000 and one of 500, since substr stops at
            // the end of the body.
            for (size_t off = 0; off < total; off += 1000) {
                LocalHttpServer::Send(s, body.substr(off, 1000));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
    };
    server.Add("/4500", pieces(4500));
    server.Add("/5000", pieces(5000));
    server.Add("/12000", pieces(12000));

    CHttpReply whole = HttpGet(server.Url("/4500"));
    EXPECT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.body, Pattern(4500));
    EXPECT_FALSE(whole.truncated);

    // 5000 is the limit when none is set. A body of just that length counts as whole; truncated is
    // set only when something was left off.
    CHttpReply exact = HttpGet(server.Url("/5000"));
    EXPECT_TRUE(exact.ok) << exact.error;
    EXPECT_EQ(exact.body, Pattern(5000));
    EXPECT_FALSE(exact.truncated);

    // A body over the limit is still a success: the first 5000 bytes are kept and truncated tells
    // that there was more.
    CHttpReply cut = HttpGet(server.Url("/12000"));
    EXPECT_TRUE(cut.ok) << cut.error;
    EXPECT_EQ(cut.body, Pattern(5000));
    EXPECT_TRUE(cut.truncated);

    CHttpGetOptions small;
    // The limit lies inside the first piece, so the cut must also work within a single read.
    small.maxBodyBytes = 10;
    EXPECT_EQ(HttpGet(server.Url("/4500"), small).body, Pattern(10));
}

TEST(HttpGet, SendsItsNameAndTheCacheHeaderOnlyWhenAsked) {
    LocalHttpServer server;
    server.Add("/h", [](int s) { LocalHttpServer::Send(s, LocalHttpServer::Answer(200, "x")); });
    ASSERT_TRUE(HttpGet(server.Url("/h?user=a")).ok);
    // Kept as a copy, because the second request below replaces the last one the server holds.
    std::string plain = server.LastRequest();
    EXPECT_EQ(plain.rfind("GET /h?user=a HTTP/1.1\r\n", 0), 0u) << plain;
    EXPECT_NE(plain.find("User-Agent: Zembrix\r\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Pragma"), std::string::npos) << plain;

    CHttpGetOptions o;
    o.noCache = true;
    ASSERT_TRUE(HttpGet(server.Url("/h"), o).ok);
    EXPECT_NE(server.LastRequest().find("Pragma: no-cache\r\n"), std::string::npos);
}

TEST(HttpGet, FailuresComeBackWithTheirReason) {
    // Nobody listens on a port that was just found free, so the connection fails before any HTTP
    // answer and the status stays 0.
    CHttpReply dead = HttpGet("http://127.0.0.1:" + std::to_string(zem::testing::FreeLoopbackPort()) + "/x");
    EXPECT_FALSE(dead.ok);
    EXPECT_EQ(dead.status, 0);
    EXPECT_FALSE(dead.error.empty());

    // Neither malformed text nor another scheme may be fetched. The file URL names a file that
    // Unix systems have, so an empty body shows that it was not read.
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        CHttpReply r = HttpGet(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_TRUE(r.body.empty()) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
}

TEST(HttpGet, ASlowServerRunsIntoTheTimeout) {
    LocalHttpServer server;
    server.Add("/slow", [](int s) {
        // The pause, the limit of 300 and the bound of 1400 belong together: a client that waited
        // for the answer would need at least 1500 ms, while a slow machine still has 1100 ms to
        // spare after the timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        LocalHttpServer::Send(s, LocalHttpServer::Answer(200, "late"));
    });
    CHttpGetOptions o;
    o.timeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    CHttpReply r = HttpGet(server.Url("/slow"), o);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.error.empty());
    EXPECT_LT(took, std::chrono::milliseconds(1400));
}

TEST(HttpUrl, LogFormDropsCredentialsAndQuery) {
    struct Case {
        const char* url;
        const char* log;
        const char* host;
    };
    // The log form keeps scheme, host, port and path and drops user, query and fragment. The host
    // comes without its port but with IPv6 brackets. A URL without a scheme must lose its query as
    // well, or the password would reach the log.
    const Case cases[] = {
        {"http://hub.example.com/collab.asp?emailaddr=a&password=secret", "http://hub.example.com/collab.asp",
         "hub.example.com"},
        {"https://user:pw@hub.example.com:8443/a/b#frag", "https://hub.example.com:8443/a/b",
         "hub.example.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1"},
        {"http://[::1]:81/x?y", "http://[::1]:81/x", "[::1]"},
        {"hub.example.com/x?password=1", "hub.example.com/x", "hub.example.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlForLog(c.url), c.log) << c.url;
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
    }
}

// An HTTPS server with a self-signed certificate (python3 and openssl make it): refused as it stands, and
// answered once that certificate is the one trusted, so it is the verification that refuses.
TEST(HttpGet, HttpsCertificatesAreVerified) {
    namespace fs = std::filesystem;
    // The shell returns 0 only when both tools are found; otherwise the test is skipped and not
    // failed.
    if (std::system("command -v openssl >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl and python3 are needed for the HTTPS server";
    fs::path dir = zem::testing::TestEnvironment::Root() / "tls";
    fs::create_directories(dir);
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // The certificate names the address the client connects to, so only the missing trust can
    // refuse it. With -nodes the key has no passphrase, and the server can load it unattended.
    std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string script = (dir / "serve.py").string(), portFile = (dir / "port").string();
    // The temporary stream closes at the end of this statement, so the script is complete before
    // Python reads it. The server lets the system pick a port and renames the port file into
    // place, so a half-written number is never read. Its timer ends it after 20 seconds if the
    // test stops before the kill.
    std::ofstream(script)
        << "import http.server, ssl, sys, threading\n"
           "class H(http.server.BaseHTTPRequestHandler):\n"
           "    def do_GET(self):\n"
           "        self.send_response(200); self.send_header('Content-Length','5');"
           " self.end_headers(); self.wfile.write(b'hello')\n"
           "    def log_message(self, *a): pass\n"
           "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
           "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
           "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
           "open(sys.argv[3] + '.tmp','w').write(str(s.server_address[1]))\n"
           "import os; os.rename(sys.argv[3] + '.tmp', sys.argv[3])\n"
           "threading.Timer(20, lambda: os._exit(0)).start()\n"
           "s.serve_forever()\n";
    std::string pidFile = (dir / "pid").string();
    // The shell puts Python in the background and returns at once, so its exit status says nothing
    // about the server. The port file is the sign that it is up.
    std::string run =
        "python3 " + script + " " + cert + " " + key + " " + portFile + " & echo $! > " + pidFile;
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string port;
    // Waits up to 100 * 50 ms, or 5 seconds. Until the file exists the read fails and the port
    // stays empty.
    for (int i = 0; i < 100 && port.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream(portFile) >> port;
    }
    ASSERT_FALSE(port.empty()) << "the HTTPS server did not start";
    std::string url = "https://127.0.0.1:" + port + "/";

    CHttpReply refused = HttpGet(url);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.body.empty());
    EXPECT_FALSE(refused.error.empty());

    CHttpGetOptions trusted;
    // The URL and the server stay the same and only the trusted certificate changes, so the two
    // results differ by verification alone.
    trusted.caBundle = cert;
    CHttpReply answered = HttpGet(url, trusted);
    EXPECT_TRUE(answered.ok) << answered.error;
    EXPECT_EQ(answered.body, "hello");

    std::string pid;
    std::ifstream(pidFile) >> pid;
    // With no pid there is nothing to stop. The result of kill is ignored, as the server may
    // already have ended by its own timer.
    if (!pid.empty()) {
        int rc = std::system(("kill " + pid + " 2>/dev/null").c_str());
        (void)rc;
    }
}
