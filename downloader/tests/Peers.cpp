/*
 * Plays the other end of the wire for download tests: scripted loopback servers, spawned real
 * servers, and helpers for hashing, files and certificates. RawPeer and SocksPeer each own a
 * listening socket and a thread that polls it; their destructors raise m_stop, join, and then
 * close the socket. RawPeer serves one connection at a time, while SocksPeer gives each connection
 * a worker. What the threads record is guarded by a mutex, so a test can read it while the peer
 * runs. ServerProcess starts a program in its own process group and waits until its port accepts,
 * and Lighttpd writes a config and starts through it.
 */
#include "downloader/tests/Peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "foundation/security/DescriptorScrambler.h"
#include "platform/base/Registry.h"

// POSIX leaves this declaration to the program; posix_spawnp gets it so that the child inherits
// the environment.
extern char** environ;

namespace fs = std::filesystem;

namespace dltest {

namespace {

// sin_port stays zero from the initializer, so the kernel picks a free port, and getsockname reads
// it back into port. The caller owns the returned socket.
int Listen(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(s, 16);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return s;
}

// Waits for a connection until stop; -1 when stopped.
int AcceptUnless(int listen, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{listen, POLLIN, 0};
        // The 20 ms timeout bounds how long a raised stop goes unnoticed; a bare accept would hold
        // up the destructor's join until some client came.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int s = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
        // A client that gave up between poll and accept makes accept fail, and the loop goes back
        // to waiting.
        if (s >= 0) return s;
    }
    return -1;
}

// Reads exactly n bytes (or what comes within two seconds).
std::string ReadExactly(int s, std::size_t n) {
    std::string out;
    char buf[512];
    // One deadline covers the whole read, so a peer that trickles bytes cannot stretch it. Callers
    // learn of a timeout, close or error from a result shorter than n.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        // Asking for no more than is missing leaves the bytes that follow, such as the next
        // handshake field, in the socket for the next call.
        const ssize_t got = ::recv(s, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// Reads byte by byte so that nothing behind the zero is taken: in SOCKS 4a the host name follows
// right after the user id. The zero stays in the result; it is absent if the peer stopped sending
// first.
std::string ReadUntilZero(int s) {
    std::string out;
    while (true) {
        const std::string c = ReadExactly(s, 1);
        if (c.empty()) break;
        out += c;
        if (c[0] == '\0') break;
    }
    return out;
}

// The address comes in network byte order and the port in host order. The caller owns the socket
// it gets; a failed connect closes it here and gives -1.
int ConnectTo(in_addr ip, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = ip;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Copies both ways until each direction has ended or stop is raised, which the 50 ms poll notices.
void Relay(int a, int b, const std::atomic<bool>& stop) {
    char buf[65536];
    bool openA = true, openB = true;
    while (!stop && (openA || openB)) {
        // A side at end of stream polls readable at once each time, so it is no longer asked for
        // input.
        pollfd p[2] = {{a, static_cast<short>(openA ? POLLIN : 0), 0},
                       {b, static_cast<short>(openB ? POLLIN : 0), 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The end of one direction shuts just the write side of the other socket, so a client
            // that has finished sending can still receive the rest of its reply.
            const int from = i == 0 ? a : b, to = i == 0 ? b : a;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) {
                ::shutdown(to, SHUT_WR);
                (i == 0 ? openA : openB) = false;
            } else {
                SendAll(to, std::string(buf, static_cast<std::size_t>(n)));
            }
        }
    }
}

}  // namespace

// Takes a port from the kernel and gives it up at once so that a server can bind it; nothing holds
// the number in between.
int FreePort() {
    int port = 0;
    const int s = Listen(port);
    ::close(s);
    return port;
}

// Probes by connecting and closing, so the server sees an empty connection from the successful
// probe. A limit of zero makes no attempt and returns false.
bool WaitForPort(int port, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    while (std::chrono::steady_clock::now() < until) {
        const int s = ConnectTo(lo, port);
        if (s >= 0) {
            ::close(s);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SendAll(int s, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // send may take part of the buffer, hence the offset. MSG_NOSIGNAL keeps a closed peer
        // from ending the process with SIGPIPE; a failure just ends the call, unreported.
        const ssize_t n = ::send(s, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

std::string Sha256(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    std::ostringstream out;
    for (unsigned i = 0; i < len; ++i) {
        // Two hex digits and the terminator; the 32 digest bytes become 64 lowercase characters.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", md[i]);
        out << hex;
    }
    return out.str();
}

std::string Sha256OfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // This text can equal no hex digest, so a test comparing the two fails with a readable value.
    if (!in) return "(missing)";
    std::ostringstream all;
    all << in.rdbuf();
    return Sha256(all.str());
}

// The standard fixes the sequence of mt19937, so the same seed and length give the same bytes on
// each run and platform.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Scrambled(const std::string& clear) {
    dsEncrypt s;
    s.SetKeyString(DESCRIPTOR_DEFAULT_KEY);
    return s.Encrypt(clear);
}

std::string Hive() {
    // Read here rather than through the test environment, which the download benchmark does not link.
    std::ifstream in(std::string(CRegistry::HiveFilePath(HKEY_CURRENT_USER)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Run(const std::string& command, std::string* output) {
    // The pipe carries standard output alone, so the redirect adds the error output. In a line of
    // several commands it applies to the last one.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    if (output) *output = out;
    // A shell that a signal ended gives -1, as a failed popen does; a program the shell cannot
    // find gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RawPeer::RawPeer(Handler handler) : m_handler(std::move(handler)) {
    // The socket listens and m_port is set before the thread starts, so a client may connect as
    // soon as the constructor returns.
    m_listen = Listen(m_port);
    m_thread = std::thread([this] { Run(); });
}

RawPeer::~RawPeer() {
    m_stop = true;
    // A connection being served is finished first, its handler included, so a handler that does
    // not return blocks here. The socket is closed after the join because Run polls it.
    m_thread.join();
    ::close(m_listen);
}

std::string RawPeer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawPeer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void RawPeer::Run() {
    for (;;) {
        const int s = AcceptUnless(m_listen, m_stop);
        if (s < 0) return;
        std::string request;
        char buf[2048];
        // The three seconds cover the whole request. A client that sends no blank line is still
        // recorded and handed on, with what has come by then.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            // Body bytes that arrive together with the headers end up in request too.
            request.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        // Counted after the request is stored, so once Connections gives n, Requests holds at
        // least n entries.
        ++m_connections;
        // Runs on the peer's thread without the lock, so a handler may call Requests. It must
        // leave the socket open, since the shutdown, the drain and the close follow here.
        m_handler(s, request);
        ::shutdown(s, SHUT_WR);
        // Let the client read what was sent before the socket goes.
        ReadExactly(s, 1 << 20);
        ::close(s);
    }
}

// The script does not change after this, so the workers read it without the lock.
SocksPeer::SocksPeer(SocksScript script) : m_script(std::move(script)) {
    m_listen = Listen(m_port);
    m_thread = std::thread([this] { Run(); });
}

SocksPeer::~SocksPeer() {
    m_stop = true;
    // Run is what adds workers, so joining its thread first leaves m_workers final for the loop
    // below.
    m_thread.join();
    for (std::thread& t : m_workers) t.join();
    ::close(m_listen);
}

std::vector<std::string> SocksPeer::Handshakes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handshakes;
}

void SocksPeer::Run() {
    for (;;) {
        const int s = AcceptUnless(m_listen, m_stop);
        if (s < 0) return;
        m_workers.emplace_back([this, s] { Serve(s); });
    }
}

// Takes the proxy's part for one connection. Both versions leave the target in ip (network order)
// and port (host order), then share the refusal and relay steps at the end.
void SocksPeer::Serve(int client) {
    std::string seen;
    // Stores what seen holds at the time of the call; each path through Serve calls it once. For a
    // connection request that comes before the reply, so a client that has its answer finds its
    // handshake recorded.
    auto record = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handshakes.push_back(seen);
    };
    in_addr ip{};
    int port = 0;
    if (m_script.version == 4) {
        // Version, command, two port bytes and four address bytes.
        const std::string head = ReadExactly(client, 8);
        seen += head;
        const std::string user = ReadUntilZero(client);
        seen += user;
        if (head.size() < 8) {
            record();
            ::close(client);
            return;
        }
        // The high byte comes first: 0x1F 0x90 gives 31 * 256 + 144 = 8080. The casts keep bytes
        // from 0x80 up from turning negative.
        port = (static_cast<unsigned char>(head[2]) << 8) | static_cast<unsigned char>(head[3]);
        std::memcpy(&ip, head.data() + 4, 4);
        if (head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0) {  // 4a: the name follows
            std::string name = ReadUntilZero(client);
            seen += name;
            name.pop_back();
            // inet_pton parses dotted addresses and looks up no names, so localhost is mapped by
            // hand.
            inet_pton(AF_INET, name == "localhost" ? "127.0.0.1" : name.c_str(), &ip);
        }
        record();
        // 90 grants and 91 refuses. The braces build the string byte by byte; a literal would end
        // at its leading zero.
        SendAll(client, std::string{0, static_cast<char>(m_script.refuse ? 91 : 90), 0, 0, 0, 0, 0, 0});
    } else {
        const std::string greet = ReadExactly(client, 2);
        seen += greet;
        // The second byte counts the methods offered: 5, 2, 0, 2 offers two, so two more bytes are
        // read.
        if (greet.size() == 2) seen += ReadExactly(client, static_cast<unsigned char>(greet[1]));
        SendAll(client, std::string{5, static_cast<char>(m_script.method)});
        // 255 tells the client that no offered method is acceptable. The read then waits for it to
        // hang up, for two seconds at most, before the socket goes.
        if (m_script.method == 255) {
            record();
            ReadExactly(client, 1);
            ::close(client);
            return;
        }
        if (m_script.method == 2) {
            // The login is a version byte, then user and password, each behind a length byte. A
            // length that did not come counts as 0, so the read that depends on it returns at
            // once.
            std::string login = ReadExactly(client, 2);
            const std::string user =
                ReadExactly(client, login.size() == 2 ? static_cast<unsigned char>(login[1]) : 0);
            const std::string plen = ReadExactly(client, 1);
            const std::string pass =
                ReadExactly(client, plen.size() == 1 ? static_cast<unsigned char>(plen[0]) : 0);
            seen += login + user + plen + pass;
            const bool good = user == m_script.user && pass == m_script.pass;
            SendAll(client, std::string{1, static_cast<char>(good ? 0 : 1)});
            if (!good) {
                record();
                ReadExactly(client, 1);
                ::close(client);
                return;
            }
        }
        // Version, command, a reserved byte and the address type: 1 is an IPv4 address, 3 a name.
        // The command is recorded but not looked at.
        const std::string request = ReadExactly(client, 4);
        seen += request;
        if (request.size() == 4 && request[3] == 1) {
            const std::string addr = ReadExactly(client, 4);
            seen += addr;
            std::memcpy(&ip, addr.data(), 4);
        } else if (request.size() == 4 && request[3] == 3) {
            // Unlike in 4a, the name has a length byte in front and no closing zero: localhost
            // comes as 9 and nine letters.
            const std::string len = ReadExactly(client, 1);
            std::string name = ReadExactly(client, len.empty() ? 0 : static_cast<unsigned char>(len[0]));
            seen += len + name;
            inet_pton(AF_INET, name == "localhost" ? "127.0.0.1" : name.c_str(), &ip);
        }
        const std::string portBytes = ReadExactly(client, 2);
        seen += portBytes;
        if (portBytes.size() == 2)
            port = (static_cast<unsigned char>(portBytes[0]) << 8) | static_cast<unsigned char>(portBytes[1]);
        record();
        SendAll(client, std::string{5, static_cast<char>(m_script.refuse ? 5 : 0), 0, 1, 127, 0, 0, 1, 0, 0});
    }
    if (m_script.refuse) {
        ReadExactly(client, 1);
        ::close(client);
        return;
    }
    // The grant has already been sent, so a target that cannot be reached shows as a granted
    // connection that closes at once.
    const int server = ConnectTo(ip, port);
    if (server >= 0) {
        Relay(client, server, m_stop);
        ::close(server);
    }
    ::close(client);
}

ServerProcess::~ServerProcess() {
    Stop();
}

bool ServerProcess::Start(const std::vector<std::string>& argv, int port, std::string& why,
                          const fs::path& log) {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which posix_spawnp does not change. argv needs at
    // least the program's name, and a null pointer ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logName = log.empty() ? std::string("/dev/null") : log.string();
    // The actions run in order: descriptor 1 is opened first so that 2 can copy it. Appending
    // keeps the text of earlier runs in the same log.
    posix_spawn_file_actions_addopen(&actions, 1, logName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group numbered like its pid, so Stop can signal
    // its children too without hitting the test.
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        m_pid = -1;
        why = argv[0] + " cannot be started (is it installed? scripts/install-deps installs it)";
        return false;
    }
    bool up = false;
    // 250 rounds of about 20 ms give the server some five seconds, and checking for its exit in
    // each round reports a bad config early.
    for (int i = 0; i < 250 && !up; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // waitpid has reaped the child, so Stop must no longer signal this number.
            m_pid = -1;
            break;
        }
        up = WaitForPort(port, std::chrono::milliseconds(20));
    }
    if (!up) {
        std::ifstream in(logName);
        std::ostringstream text;
        text << in.rdbuf();
        why = argv[0] + " did not open port " + std::to_string(port) + ": " + text.str();
        Stop();
        return false;
    }
    return true;
}

void ServerProcess::Stop() {
    // Makes a second Stop harmless; a pid of 0 would make kill signal the test's own group.
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGTERM);
    // 100 waits of 10 ms give the server one second to end by itself before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool Lighttpd::Start(const fs::path& folder, const fs::path& work, std::string& why, const fs::path& pem) {
    fs::create_directories(work);
    // Chosen first because both the config and the wait for the server need the number.
    port = FreePort();
    const fs::path conf = work / "lighttpd.conf";
    std::ofstream out(conf);
    out << "server.document-root = \"" << folder.string() << "\"\n"
        << "server.port = " << port << "\n"
        << "server.bind = \"127.0.0.1\"\n"
        << "mimetype.assign = ( \"\" => \"application/octet-stream\" )\n";
    // Started as root, lighttpd changes to this user, who must then be able to read the folder.
    if (geteuid() == 0) out << "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n";
    if (!pem.empty())
        out << "server.modules += ( \"mod_openssl\" )\n"
            << "ssl.engine = \"enable\"\n"
            << "ssl.pemfile = \"" << pem.string() << "\"\n";
    // Flushes the config before lighttpd reads it.
    out.close();
    // -D keeps lighttpd in the foreground; a server that went to the background would look to
    // Start like one that had exited.
    return process.Start({"lighttpd", "-D", "-f", conf.string()}, port, why, work / "lighttpd.log");
}

bool MakeCertificate(const fs::path& pem, const fs::path& ca, std::string& why) {
    const fs::path key = pem.parent_path() / "key.pem";
    std::string out;
    const int rc =
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                key.string() + "' -out '" + ca.string() + "'",
            &out);
    if (rc != 0) {
        why = "openssl could not make a certificate: " + out;
        return false;
    }
    std::ofstream both(pem);
    std::ifstream k(key), c(ca);
    // Key and certificate go into one file, as ssl.pemfile reads both from there; key.pem stays
    // beside it.
    both << k.rdbuf() << c.rdbuf();
    return true;
}

}  // namespace dltest
