#pragma once

// Peers the download tests talk to: raw-socket HTTP and SOCKS servers written here (their replies are
// scripted byte for byte), and the Debian servers started on free loopback ports with configs written by
// the test; and the few small fixtures the test files share.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dltest {

int FreePort();
bool WaitForPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(5));
void SendAll(int socket, const std::string& bytes);
std::string Sha256OfFile(const std::filesystem::path& file);
std::string Sha256(const std::string& bytes);
std::string RandomBytes(std::size_t n, unsigned seed);
// A whole HTTP/1.0 200 reply carrying the body.
std::string Ok(const std::string& body);
// A distribution file's text scrambled with the default key, as the program reads it.
std::string Scrambled(const std::string& clear);
// The current user's registry hive file as it stands.
std::string Hive();
// Runs a command line through /bin/sh, returns its exit status and fills output with what it printed.
int Run(const std::string& command, std::string* output = nullptr);

// A TCP server on 127.0.0.1 that reads each connection's request up to its blank line (or until the peer
// has sent nothing for a moment), records the raw bytes and hands the connection to the handler.
class RawPeer {
public:
    using Handler = std::function<void(int socket, const std::string& request)>;
    explicit RawPeer(Handler handler);
    ~RawPeer();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests();
    int Connections() const { return m_connections; }

private:
    void Run();
    int m_listen = -1;
    int m_port = 0;
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A SOCKS 4/4a/5 proxy scripted for one outcome, relaying to the requested address when it grants it.
struct SocksScript {
    int version = 5;         // 4 (with 4a names) or 5
    int method = 0;          // SOCKS 5: the method chosen (0, 2 or 255)
    std::string user, pass;  // SOCKS 5 method 2: the login accepted
    bool refuse = false;     // refuse the connection request
};

class SocksPeer {
public:
    explicit SocksPeer(SocksScript script);
    ~SocksPeer();
    int Port() const { return m_port; }
    // The handshake bytes received on each connection, before relaying started.
    std::vector<std::string> Handshakes();

private:
    void Run();
    void Serve(int client);
    SocksScript m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_handshakes;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
};

// A Debian server started in the foreground with a config the test wrote; stopped (its process group)
// when this ends.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    // Starts argv; false with why when the program is missing or its port never opens.
    bool Start(const std::vector<std::string>& argv, int port, std::string& why,
               const std::filesystem::path& log = {});
    void Stop();

private:
    pid_t m_pid = -1;
};

// lighttpd serving folder on a free port; https with certificate (a PEM with key and certificate) when given.
struct Lighttpd {
    int port = 0;
    ServerProcess process;
    bool Start(const std::filesystem::path& folder, const std::filesystem::path& work, std::string& why,
               const std::filesystem::path& pem = {});
};

// A self-signed certificate for "localhost" and 127.0.0.1: writes key+cert into pem and the cert into ca.
bool MakeCertificate(const std::filesystem::path& pem, const std::filesystem::path& ca, std::string& why);

}  // namespace dltest
