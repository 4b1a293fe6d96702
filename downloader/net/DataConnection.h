#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <netinet/in.h>

// The download manager's own HTTP/1.0 client: one GET per fetch, directly or through an HTTP, SOCKS 4/4a or
// SOCKS 5 proxy, with resume, a byte limit and redirects. It runs on non-blocking sockets whose events the
// process's one connection table (ConnectionTable.h) hands to it, in order, on the owner's thread; every
// outcome is reported through the events below. Qt-free.

// The events, each with the connection's ID last. Handlers run inside the connection's processing.
class DataConnectionEvents {
public:
    virtual ~DataConnectionEvents() = default;
    virtual void Connected(long /*id*/) {}
    virtual void Disconnected(long /*id*/) {}
    virtual void DownloadFailed(long /*code*/, long /*id*/) {}
    virtual void BytesReceived(std::int64_t /*received*/, long /*id*/) {}
    virtual void StreamBytes(std::int64_t /*count*/, const char* /*bytes*/, long /*id*/) {}
    virtual void QuerySent(long /*id*/) {}
    virtual void ObjectMoved(const std::string& /*location*/, long /*id*/) {}
};

// Failure codes of DownloadFailed; 0 to 11 keep their meaning, the others are this client's own.
enum DataConnectionFailure : long {
    DC_CLOSED_EARLY = 0,
    DC_USER_ABORT = 1,
    DC_NO_WINDOW = 2,
    DC_SEND_FAILED = 3,
    DC_BAD_REPLY = 4,
    DC_CONNECT_FAILED = 5,
    DC_FILE_FAILED = 6,
    DC_PROXY_CONNECT_FAILED = 7,
    DC_PROXY_REJECTED = 8,
    DC_PROXY_METHOD = 9,
    DC_PROXY_LOGIN = 10,
    DC_BAD_ADDRESS = 11,
    DC_RESUME_MISMATCH = 12,
    DC_TOO_MANY_REDIRECTS = 13,
    DC_HEADER_TOO_LONG = 14,
    DC_IDLE_TIMEOUT = 15,
    DC_TOO_LARGE = 16,
    DC_NO_SPACE = 17,
};

// Network event codes of ProcessMessage.
inline constexpr long FD_READ_EVENT = 1;
inline constexpr long FD_WRITE_EVENT = 2;
inline constexpr long FD_CLOSE_EVENT = 32;

class DataConnection {
public:
    DataConnection();
    ~DataConnection();
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    void SetEvents(DataConnectionEvents* events) { m_events = events; }

    // Parses an "http://host[:port]/path" address and starts its download.
    void FetchURLString(const std::string& address);
    // Starts the download of URL from Hostname and Port (or through the proxy) as set.
    void FetchURL();
    void Disconnect();

    long GetBuffer(std::vector<std::uint8_t>& out);
    std::string GetBufferAsString() const;
    long GetBufferSize() const { return static_cast<long>(m_buffer.size()); }
    void ClearBuffer();

    // Delivers one network event (read, write, close); the connection table calls it.
    void ProcessMessage(long event);

    static std::string FailureToString(long code);
    static std::string TripletToQuartet(const std::vector<std::uint8_t>& bytes, std::size_t start);
    static std::string ToBase64(const std::string& text);
    static std::uint8_t ShiftLeft(std::uint8_t value, int places);
    static std::uint8_t ShiftRight(std::uint8_t value, int places);

    // Properties.
    long DownloadType() const { return m_downloadType; }
    void SetDownloadType(long v) { m_downloadType = v; }
    const std::string& Filename() const { return m_filename; }
    void SetFilename(const std::string& v) { m_filename = v; }
    bool UseTempFile() const { return m_useTempFile; }
    void SetUseTempFile(bool v) { m_useTempFile = v; }
    long ProxyType() const { return m_proxyType; }
    void SetProxyType(long v) { m_proxyType = v; }
    const std::string& ProxyHostname() const { return m_proxyHostname; }
    void SetProxyHostname(const std::string& v) { m_proxyHostname = v; }
    long ProxyPort() const { return m_proxyPort; }
    void SetProxyPort(long v) { m_proxyPort = v; }
    const std::string& Hostname() const { return m_hostname; }
    void SetHostname(const std::string& v) { m_hostname = v; }
    long Port() const { return m_port; }
    void SetPort(long v) { m_port = v; }
    const std::string& URL() const { return m_url; }
    void SetURL(const std::string& v) { m_url = v; }
    const std::string& HttpUser() const { return m_httpUser; }
    void SetHttpUser(const std::string& v) { m_httpUser = v; }
    const std::string& HttpPass() const { return m_httpPass; }
    void SetHttpPass(const std::string& v) { m_httpPass = v; }
    bool UseHttpAuthorization() const { return m_useHttpAuthorization; }
    void SetUseHttpAuthorization(bool v) { m_useHttpAuthorization = v; }
    long PacketSize() const { return m_packetSize; }
    void SetPacketSize(long v) {
        if (v > 0) m_packetSize = v;
    }
    long ConnectionType() const { return m_connectionType; }
    void SetConnectionType(long v) { m_connectionType = v; }
    long ID() const { return m_id; }
    void SetID(long v) { m_id = v; }
    bool AllowCache() const { return m_allowCache; }
    void SetAllowCache(bool v) { m_allowCache = v; }
    const std::string& ProxyUsername() const { return m_proxyUsername; }
    void SetProxyUsername(const std::string& v) { m_proxyUsername = v; }
    const std::string& ProxyPassword() const { return m_proxyPassword; }
    void SetProxyPassword(const std::string& v) { m_proxyPassword = v; }
    bool ProxyUseRemoteDNS() const { return m_proxyUseRemoteDns; }
    void SetProxyUseRemoteDNS(bool v) { m_proxyUseRemoteDns = v; }
    long ProxyAuthentication() const { return m_proxyAuthentication; }
    void SetProxyAuthentication(long v) { m_proxyAuthentication = v; }
    bool IsConnected() const { return m_isConnected; }
    std::int64_t ReceivedBytes() const;
    std::int64_t RealReceivedBytes() const;
    std::int64_t MaxDownload() const { return m_maxDownload; }
    void SetMaxDownload(std::int64_t v) { m_maxDownload = v; }
    std::int64_t DownloadLength() const { return m_downloadLength; }
    long HTTPReply() const { return m_httpReply; }
    bool UseResume() const { return m_useResume; }
    void SetUseResume(bool v) { m_useResume = v; }
    std::int64_t ResumeFrom() const { return m_resumeFrom; }
    void SetResumeFrom(std::int64_t v) { m_resumeFrom = v < 0 ? 0 : v; }
    bool AutoRedirect() const { return m_autoRedirect; }
    void SetAutoRedirect(bool v) { m_autoRedirect = v; }
    long SocketHandle() const { return m_socketHandle; }

    // This client's own settings: how long a connect (with its name lookup) may take, the most redirects
    // followed in one download and the longest reply header taken.
    std::chrono::milliseconds ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(std::chrono::milliseconds v) { m_connectTimeout = v; }
    // How long a connected peer may send nothing before the download is dropped.
    std::chrono::milliseconds IdleTimeout() const { return m_idleTimeout; }
    void SetIdleTimeout(std::chrono::milliseconds v) { m_idleTimeout = v; }
    // The largest body taken: a reply announcing more, or sending more, ends the download. -1: no cap. A
    // download to a file is also refused when its announced length exceeds the free space of the file's
    // folder.
    std::int64_t MaxAcceptedLength() const { return m_maxAccepted; }
    void SetMaxAcceptedLength(std::int64_t v) { m_maxAccepted = v; }
    // The last failure in words for the user: who failed (the server or the proxy, with its port), its
    // status line, the proxy's answer or the system's reason. Empty when nothing failed.
    std::string FailureDetail() const;
    const std::string& StatusLine() const { return m_statusLine; }
    // The request target of the GET line: the whole address for an HTTP proxy, the path otherwise.
    std::string RequestTarget() const;
    static constexpr int kMaxRedirects = 5;
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    // The file the body goes to until it is complete: Filename with ".part" added, in the same folder.
    std::string PartialFilename() const { return m_filename + ".part"; }

    // For the connection table: the socket and the events this connection waits for now, and the moment
    // its pending connect gives up.
    int PollSocket() const { return m_fd; }
    short WantedEvents() const;
    bool HasDeadline() const { return m_phase != Phase::Idle && m_phase != Phase::Closed; }
    bool WaitsForConnect() const { return m_phase == Phase::Resolving || m_phase == Phase::Connecting; }
    std::chrono::steady_clock::time_point Deadline() const { return m_deadline; }
    void CheckProgress();                                 // a finished name lookup or a passed deadline
    unsigned Generation() const { return m_generation; }  // changes whenever the socket does

private:
    enum class Phase { Idle, Resolving, Connecting, Handshake, Request, Header, Body, Closed };
    struct Lookup {
        bool targetFound = false;
        bool serverFound = false;
        in_addr target{};
        in_addr server{};
    };
    static Lookup LookUp(std::string target, std::string server);

    void ResetForFetch();
    bool OpenTarget();
    void StartConnect();
    void FinishConnect();
    void ConnectFailed();
    void CloseSocket();
    void CloseFile();
    bool WritePending();
    static constexpr std::size_t kWriteBlock = 256 * 1024;
    void Fail(long code);
    void Finish();
    void Drain();
    void HandleClose();
    void Flush();
    void Queue(const std::string& bytes);
    void SendNext();
    void HandshakeReply();
    bool ParseHeader(const std::string& header);
    void StartRedirect(const std::string& location);
    void AbandonLookup();
    void StoreReceivedData(const char* bytes, std::int64_t n);
    std::string BuildRequest() const;
    std::string MakeTempFilename();
    void UseLookup(const Lookup& found);
    void Notify();
    void Active();  // the peer was heard from, or took bytes: the idle time starts again
    bool CheckRoom();

    DataConnectionEvents* m_events = nullptr;

    long m_downloadType = 0;
    std::string m_filename;
    bool m_useTempFile = true;
    long m_proxyType = 0;
    std::string m_proxyHostname = "localhost";
    long m_proxyPort = 80;
    std::string m_hostname;
    long m_port = 80;
    std::string m_url;
    std::string m_httpUser, m_httpPass;
    bool m_useHttpAuthorization = false;
    long m_packetSize = 1024;
    long m_connectionType = 0;
    long m_id = 0;
    bool m_allowCache = false;
    std::string m_proxyUsername, m_proxyPassword;
    bool m_proxyUseRemoteDns = false;
    long m_proxyAuthentication = 0;
    bool m_isConnected = false;
    std::int64_t m_receivedBytes = 0;
    std::int64_t m_maxDownload = -1;
    std::int64_t m_downloadLength = -1;
    long m_httpReply = 0;
    bool m_useResume = false;
    std::int64_t m_resumeFrom = 0;
    bool m_autoRedirect = true;
    long m_socketHandle = 0;
    std::chrono::milliseconds m_connectTimeout{30000};
    std::chrono::milliseconds m_idleTimeout{60000};
    std::int64_t m_maxAccepted = -1;

    Phase m_phase = Phase::Idle;
    int m_fd = -1;
    int m_file = -1;
    std::vector<char> m_buffer;
    std::vector<char> m_pending;  // body bytes not yet written to the file
    std::string m_out;            // bytes queued for the socket
    std::string m_in;             // proxy reply or reply header gathered so far
    int m_handshakeStep = 0;
    std::size_t m_expect = 0;  // bytes the proxy's reply has, once known
    bool m_userDisconnect = false;
    bool m_redirecting = false;
    int m_redirects = 0;
    std::string m_originAuthority;  // "host:port" the credentials belong to
    bool m_sendCredentials = false;
    std::string m_redirectTarget;
    bool m_closeHandled = false;
    bool m_reported = false;  // the fetch's last event (Disconnected or DownloadFailed) was raised
    bool m_querySentPending = false;
    unsigned m_generation = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::future<Lookup> m_lookup;
    in_addr m_targetAddress{};
    in_addr m_serverAddress{};  // the web server's, for SOCKS without remote names

    // What the last failure's words are made of.
    long m_lastFailure = -1;
    int m_systemError = 0;  // errno of a failed connect, send or write
    bool m_timedOut = false;
    bool m_nameUnknown = false;
    int m_proxyAnswer = -1;  // the code byte of the proxy's refusing reply
    std::string m_statusLine;
    std::int64_t m_freeSpace = -1;
};
