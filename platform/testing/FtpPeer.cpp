/*
 * Runs the FTP server script as a child process. The constructor prepares a folder, builds the
 * command line, forks, and waits for the script to write its port to a file; the destructor stops
 * the child. Log() reads the file the child writes its commands to.
 */
#include "platform/testing/FtpPeer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

namespace zem::testing {

namespace {

std::string Script() {
    return (fs::path(ZEM_SOURCE_DIR) / "platform" / "testing" / "ftp_peer.py").string();
}

}  // namespace

FtpPeer::FtpPeer(const FtpPeerOptions& options) {
    // Gives each peer a folder of its own, so a new peer can't pick up the port file of an earlier
    // one.
    static int serial = 0;
    m_folder = TestEnvironment::Root() / ("ftp-peer-" + std::to_string(++serial));
    m_home = m_folder / "home";
    fs::create_directories(m_home);
    std::vector<std::string> args = {"/usr/bin/python3",
                                     Script(),
                                     "--root",
                                     m_home.string(),
                                     "--ready",
                                     (m_folder / "port").string(),
                                     "--log",
                                     (m_folder / "commands.log").string(),
                                     "--user",
                                     options.user,
                                     "--password",
                                     options.password};
    if (options.tls) {
        m_certificate = m_folder / "cert.pem";
        const fs::path key = m_folder / "key.pem";
        Tool(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
            "subjectAltName=IP:127.0.0.1 -keyout " +
            Quote(key) + " -out " + Quote(m_certificate) + " 2>&1");
        args.insert(args.end(), {"--tls", m_certificate.string(), key.string()});
    }
    if (!options.failCwd.empty()) args.insert(args.end(), {"--fail-cwd", options.failCwd});
    if (!options.failStor.empty()) args.insert(args.end(), {"--fail-stor", options.failStor});
    // Options are in milliseconds, the script takes seconds: 1500 becomes 1.5.
    if (options.refuseDelayMs > 0)
        args.insert(args.end(), {"--refuse-delay", std::to_string(options.refuseDelayMs / 1000.0)});
    if (options.throttle > 0) args.insert(args.end(), {"--throttle", std::to_string(options.throttle)});
    m_pid = fork();
    if (m_pid == 0) {
        // The server's own chatter goes to a file beside its log.
        const std::string chatter = (m_folder / "server.log").string();
        if (FILE* f = std::fopen(chatter.c_str(), "w")) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        // execv wants a null-terminated array of writable strings; the pointers refer into args,
        // which outlives the call.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // Waits at most 200 times 25 ms, 5 seconds. A missing or still empty file leaves the port at 0
    // and is tried again; after the last try Started() is false.
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        std::ifstream in(m_folder / "port");
        if (!(in >> m_port)) m_port = 0;
        if (m_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

FtpPeer::~FtpPeer() {
    // A failed fork leaves -1, and kill with -1 would signal every process it may reach.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

std::vector<std::string> FtpPeer::Log() const {
    std::vector<std::string> lines;
    std::ifstream in(m_folder / "commands.log");
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace zem::testing
