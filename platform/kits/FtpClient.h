#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One FTP session on libcurl: one control connection for all its commands, kept open between them. TLS is
// asked for explicitly (AUTH TLS) and the server's certificate is verified; a server that offers no TLS is
// only spoken to in clear when the caller says so, after the user agreed. With TLS the data connections are
// always passive: active FTPS fails with this libcurl (7.88.1: the data channel's TLS is begun before the
// transfer command and the server answers 522). Qt-free.

struct CFtpOptions {
    std::string server;  // host name or address, optionally ":port"
    int port = 21;       // used when the server names none
    std::string user, password;
    bool passive = true;      // plain FTP only: false opens active data connections (EPRT/PORT)
    bool allowPlain = false;  // speak without TLS (the password crosses in clear)
    std::string caBundle;     // a certificate file to trust instead of the system's; empty: the system's
    long connectTimeoutMs = 30000;
};

class CFtpSession {
public:
    enum class Failure { None, NoTls, Login, Connect, Command, Transfer, Local, Cancelled };

    CFtpSession();
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    // Connects and logs in; false with GetError and GetFailure (NoTls when the server offers no TLS and
    // allowPlain is off: nothing was sent but the request for TLS).
    bool Connect(const CFtpOptions& options);
    void Close();
    bool IsConnected() const { return m_connected; }
    bool IsTls() const { return m_tls; }
    // The directory the server put the session in after login ("/" separated, ends without "/").
    const std::string& GetEntryDirectory() const { return m_entry; }

    // MKD of a directory relative to the entry directory; false when the server refused (it may exist).
    bool CreateDirectory(const std::string& directory);
    // Checks that the directory (relative to the entry directory, "" for it) can be entered.
    bool ChangeDirectory(const std::string& directory);

    // Told the bytes sent so far as blocks go out, and about once a second while none can; false stops the
    // upload.
    using Progress = std::function<bool(std::uint64_t sent)>;
    // Stores the local file as directory/name (relative to the entry directory) in binary mode, read in
    // blocks of blockBytes (0: the library's own). True only when every byte was read and written and the
    // server confirmed the transfer; false with GetError (the server's reply text) otherwise. GetSent tells
    // how far it came.
    bool PutFile(const std::string& localPath, const std::string& directory, const std::string& name,
                 std::size_t blockBytes = 0, Progress progress = {});
    std::uint64_t GetSent() const { return m_sent; }

    const std::string& GetError() const { return m_error; }
    Failure GetFailure() const { return m_failure; }
    // The commands sent and the replies, as the library reported them (passwords masked), for tests.
    const std::vector<std::string>& GetTrace() const { return m_trace; }

    // The URL of a path below the entry directory, each part escaped.
    std::string UrlOf(const std::string& directory, const std::string& name) const;

    // For the library's callbacks.
    struct Upload;
    void AddTrace(std::string line);

private:
    bool Perform(const std::string& url, bool upload, Failure kind);
    bool Fail(Failure kind, std::string why);
    void ApplyOptions(bool tls);

    void* m_curl = nullptr;
    CFtpOptions m_options;
    std::string m_host;  // with its port
    bool m_connected = false;
    bool m_tls = false;
    std::string m_entry;
    std::string m_error;
    Failure m_failure = Failure::None;
    std::uint64_t m_sent = 0;
    std::vector<std::string> m_trace;
    std::string m_lastReply;
    std::string m_mkdReply;  // the server's answer to the last MKD
    bool m_awaitingMkd = false;
    char m_errorBuffer[256] = {};
};

// The host and the port of a server text "host" or "host:port" (an IPv6 address in brackets keeps them).
void SplitFtpServer(const std::string& server, int defaultPort, std::string& host, int& port);
// The block size of an upload: a tenth of the file, at least 1,024 and at most 65,536 bytes.
std::size_t FtpBlockSize(std::uint64_t length);
