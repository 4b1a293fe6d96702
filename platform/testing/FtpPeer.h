#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zem::testing {

// The FTP test peer (platform/testing/ftp_peer.py on pyftpdlib, run by /usr/bin/python3) started on a free
// loopback port with its own home folder; stopped when the object goes. Every command it received is in
// Log(), the password masked.
struct FtpPeerOptions {
    bool tls = false;       // explicit TLS with a certificate made for 127.0.0.1 by openssl
    std::string failCwd;    // a CWD into a directory ending so answers 550
    std::string failStor;   // a STOR of this name answers 552 after the data
    int refuseDelayMs = 0;  // how long after the data that 552 comes (the client waits for its verdict)
    int throttle = 0;       // bytes a second on the data channel; 0: full speed
    std::string user = "user";
    std::string password = "secret";
};

class FtpPeer {
public:
    explicit FtpPeer(const FtpPeerOptions& options = {});
    ~FtpPeer();
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;

    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }
    const std::filesystem::path& Home() const { return m_home; }
    // The certificate to trust (TLS peers only).
    const std::filesystem::path& Certificate() const { return m_certificate; }
    std::vector<std::string> Log() const;

private:
    std::filesystem::path m_folder, m_home, m_certificate;
    int m_port = 0;
    int m_pid = -1;
};

}  // namespace zem::testing
