/*
 * Fetches one http address at a time with an HTTP/1.0 GET over a non-blocking socket, directly or
 * through an HTTP, SOCKS 4 or SOCKS 5 proxy. FetchURL opens the target and StartConnect finds the
 * addresses; UseLookup, FinishConnect, SendNext and HandshakeReply then move m_phase forward until
 * Drain feeds ParseHeader and StoreReceivedData. Socket events enter through ProcessMessage, while
 * finished lookups and deadlines enter through CheckProgress. A fetch ends in Finish or Fail, and
 * m_reported lets only one of their events out. m_generation changes when a socket is opened or
 * closed, so code that calls the owner compares it afterwards before going on.
 */
#include "downloader/net/DataConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "downloader/net/ConnectionTable.h"
#include "platform/base/PlatformDirs.h"

namespace {

constexpr const char* kUserAgent = "Dunmerel/6.0";

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Blanks and tabs go at both ends, CR and LF only at the end. Text made only of blanks and tabs
// gives an empty string.
std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The number the text starts with (blanks skipped); -1 when it starts with no digit.
std::int64_t LeadingNumber(const std::string& text) {
    // Only spaces are skipped, not tabs, and what follows the digits is ignored: " 500-999" gives
    // 500.
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    std::int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Checked before the multiplication, so n * 10 + 9 still fits in 64 bits. A number too
        // long for that gives -1, which callers treat like a missing one.
        if (n > (INT64_MAX - 9) / 10) return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// The port stays at 80 unless the address names one.
struct Address {
    bool ok = false;
    std::string host;  // lower case
    long port = 80;
};

// "http://host[:port]..." as the address rules take it: a lower-case copy with "/" appended, the scheme
// exactly "http", the port from its leading digits.
Address ParseHttpAddress(const std::string& address) {
    // ok stays false until the last step, so each early return below means the address is refused.
    Address a;
    // The address becomes the request line: a blank or a control character in it could add lines of its own.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return a;
    const std::string lower = Lower(address) + "/";
    const std::size_t sep = lower.find("://");
    if (sep == std::string::npos || lower.substr(0, sep) != "http") return a;
    const std::size_t start = sep + 3;
    const std::size_t end = lower.find('/', start);
    std::string server = lower.substr(start, end - start);
    const std::size_t colon = server.find(':');
    if (colon != std::string::npos) {
        const std::int64_t port = LeadingNumber(server.substr(colon + 1));
        // "host:" without digits gives -1 here, so an empty port is refused rather than replaced
        // by 80.
        if (port <= 0 || port > 65535) return a;
        a.port = static_cast<long>(port);
        server = server.substr(0, colon);
    }
    if (server.empty()) return a;
    a.host = server;
    a.ok = true;
    return a;
}

// Accepts only a dotted IPv4 address and never asks a resolver, so StartConnect can call it on the
// owner's thread.
bool NumericAddress(const std::string& host, in_addr& out) {
    return ::inet_pton(AF_INET, host.c_str(), &out) == 1;
}

// May block for as long as the resolver takes, so it is meant for the lookup thread. Only IPv4 is
// asked for, and the first address found is the one used.
bool ResolveName(const std::string& host, in_addr& out) {
    if (NumericAddress(host, out)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // The address is copied out before the result list is freed, since found owns the memory
    // behind it.
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// The table holds this raw pointer, so the object must stay where it is until its destructor takes
// it out.
DataConnection::DataConnection() {
    m_buffer.reserve(1);
    ConnectionTable::Instance().RegisterConnection(this);
}

// The lookup is handed off first, because destroying a future made by std::async waits for its
// thread. Bytes still in m_pending are written to the part by CloseFile. No m_events callback is
// made from here.
DataConnection::~DataConnection() {
    AbandonLookup();
    CloseSocket();
    CloseFile();
    m_buffer.clear();
    ConnectionTable::Instance().UnregisterConnection(this);
}

// A negative m_maxDownload means no limit. With one, the count shown to the owner does not go past
// it.
std::int64_t DataConnection::ReceivedBytes() const {
    return m_maxDownload >= 0 ? std::min(m_receivedBytes, m_maxDownload) : m_receivedBytes;
}

// Counts what this fetch itself brought: a 206 that continues at 1000 and has reached 1500 gives
// 500.
std::int64_t DataConnection::RealReceivedBytes() const {
    return m_useResume ? ReceivedBytes() - m_resumeFrom : ReceivedBytes();
}

long DataConnection::GetBuffer(std::vector<std::uint8_t>& out) {
    // An empty buffer leaves out untouched, so a caller that reuses its vector must go by the
    // returned count.
    if (m_buffer.empty()) return 0;
    m_buffer.shrink_to_fit();
    out.assign(m_buffer.begin(), m_buffer.end());
    return static_cast<long>(m_buffer.size());
}

std::string DataConnection::GetBufferAsString() const {
    return std::string(m_buffer.begin(), m_buffer.end());
}

void DataConnection::ClearBuffer() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_buffer.reserve(1);
}

// Fixed texts by code. FailureDetail falls back to them for codes that it has no fuller sentence
// for, such as a resume mismatch.
std::string DataConnection::FailureToString(long code) {
    switch (code) {
        case 0:
            return "The connection with the proxy or host has been closed, before downloading the entire "
                   "file.";
        case 1:
            return "The download has been aborted by the user.";
        case 2:
            return "Unable to create a necessary window.";
        case 3:
            return "Unable to send data to the host or proxy";
        case 4:
            return "The server didn't reply with a 200 or 206 reply code.";
        case 5:
            return "Unable to connect to the host.";
        case 6:
            return "Unable to create the file, specified in the Filename property.";
        case 7:
            return "Unable to connect to the proxy or unable to send data to it.";
        case 8:
            return "The connection request has failed or the proxy server has rejected it.";
        case 9:
            return "The selected authentication method was not accepted by the proxy.";
        case 10:
            return "The user/password combination was not accepted by the proxy.";
        case DC_RESUME_MISMATCH:
            return "The server's partial reply does not continue the file where the download stopped.";
        case DC_TOO_MANY_REDIRECTS:
            return "The server redirected the download too many times.";
        case DC_HEADER_TOO_LONG:
            return "The server's reply header is too long.";
        case DC_IDLE_TIMEOUT:
            return "The server stopped sending: nothing came for too long.";
        case DC_TOO_LARGE:
            return "The download is larger than the largest download allowed.";
        case DC_NO_SPACE:
            return "The download is larger than the free space of its folder.";
        default:
            return "Unknown Error!";
    }
}

// Shift counts outside 0 to 7 give 0. The value is widened to int by the shift, so the mask drops
// the bits pushed past the eighth: 0x4D shifted by 4 gives 0xD0.
std::uint8_t DataConnection::ShiftLeft(std::uint8_t value, int places) {
    if (places < 0) return 0;
    if (places > 7) return 0;
    return static_cast<std::uint8_t>((value << places) & 0xFF);
}

std::uint8_t DataConnection::ShiftRight(std::uint8_t value, int places) {
    if (places < 0 || places > 7) return 0;
    return static_cast<std::uint8_t>(value >> places);
}

// Missing bytes count as 0 and their places keep the "=" the string starts with. "Ma" (0x4D, 0x61)
// gives the indexes 19, 22 and 4, hence "TWE=".
std::string DataConnection::TripletToQuartet(const std::vector<std::uint8_t>& bytes, std::size_t start) {
    const std::size_t left = start < bytes.size() ? bytes.size() - start : 0;
    const std::uint8_t a = left > 0 ? bytes[start] : 0, b = left > 1 ? bytes[start + 1] : 0,
                       c = left > 2 ? bytes[start + 2] : 0;
    std::string out(4, '=');
    out[0] = kBase64[ShiftRight(a, 2)];
    out[1] = kBase64[(ShiftLeft(a, 4) & 0x30) | ShiftRight(b, 4)];
    if (left > 1) out[2] = kBase64[(ShiftLeft(b, 2) & 0x3C) | ShiftRight(c, 6)];
    if (left > 2) out[3] = kBase64[c & 0x3F];
    return out;
}

std::string DataConnection::ToBase64(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::string out;
    // Each step takes three bytes and gives four characters; the last step may have one or two
    // bytes left and is padded. Empty text gives an empty result.
    for (std::size_t i = 0; i < bytes.size(); i += 3) out += TripletToQuartet(bytes, i);
    return out;
}

void DataConnection::Notify() {
    ConnectionTable::Instance().Changed();
}

// Tells which poll events the present phase needs. Phases without a socket, such as Resolving, ask
// for none.
short DataConnection::WantedEvents() const {
    switch (m_phase) {
        case Phase::Connecting:
            // A non-blocking connect reports its end, good or bad, by making the socket writable;
            // FinishConnect finds out which it was.
            return POLLOUT;
        case Phase::Handshake:
        case Phase::Request:
        case Phase::Header:
        case Phase::Body:
            // Room for writing is asked for only while output waits. An idle socket is nearly
            // always writable, so asking for it without need would make poll return at once again
            // and again.
            return static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT));
        default:
            return 0;
    }
}

void DataConnection::FetchURLString(const std::string& address) {
    const Address a = ParseHttpAddress(address);
    if (!a.ok) {
        // Cleared first because the previous fetch may have left it set, and Fail would then stay
        // silent about the refused address. A fetch still running is ended by that Fail as well.
        m_reported = false;
        Fail(DC_BAD_ADDRESS);
        return;
    }
    // The address keeps its own spelling, since paths can be case-sensitive; only the host is
    // taken in lower case.
    m_url = address;
    m_hostname = a.host;
    m_port = a.port;
    FetchURL();
}

// Clears what belongs to a single request, and so runs for each redirect as well. The redirect
// count, the credentials' origin, m_reported and the open file are left alone because they span
// the whole chain. In the lengths, -1 stands for "not known".
void DataConnection::ResetForFetch() {
    m_closeHandled = false;
    m_in.clear();
    m_out.clear();
    m_handshakeStep = 0;
    m_expect = 0;
    m_receivedBytes = 0;
    m_downloadLength = -1;
    m_httpReply = 0;
    m_querySentPending = false;
    m_systemError = 0;
    m_timedOut = false;
    m_nameUnknown = false;
    m_proxyAnswer = -1;
    m_statusLine.clear();
    m_freeSpace = -1;
}

void DataConnection::FetchURL() {
    // Always a download of its own: a redirect goes on through StartRedirect, never through here.
    m_redirecting = false;
    // The old socket and file go before anything is set up: closing the file also gives up its
    // lock, which OpenTarget may need to take again on the same part.
    CloseSocket();
    CloseFile();
    ResetForFetch();
    m_userDisconnect = false;
    m_reported = false;
    m_lastFailure = -1;
    ClearBuffer();
    // Resuming from byte 0 is a plain download, so no Range line is sent and the part is made
    // anew.
    if (m_resumeFrom == 0) m_useResume = false;
    m_redirects = 0;
    // StartRedirect compares each new host and port with this text to decide whether the
    // credentials may still go out.
    m_originAuthority = m_hostname + ":" + std::to_string(m_port);
    m_sendCredentials = true;
    // Only type 0 writes to a file. The part is opened before connecting, so a target that cannot
    // be written costs no network traffic.
    if (m_downloadType == 0 && !OpenTarget()) {
        Fail(DC_FILE_FAILED);
        return;
    }
    StartConnect();
}

std::string DataConnection::MakeTempFilename() {
    // Nothing is put between the folder and the name, so the folder text must end in a slash. The
    // 4 below is the length of ".tmp", which mkstemps leaves as it is.
    std::string pattern = std::string(CPlatformDirs::TempFolder()) + "dlXXXXXX.tmp";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    // The empty file stays behind to hold the name; Finish later renames the finished part over
    // it.
    return pattern;
}

// Opens and locks the partial file, not the final name, which appears only with the rename in
// Finish. A false result leaves m_file at -1.
bool DataConnection::OpenTarget() {
    if (m_useTempFile) m_filename = MakeTempFilename();
    if (m_filename.empty()) return false;
    const std::string partial = PartialFilename();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs the process starts. There is no O_TRUNC: a
    // resume needs the old bytes, and ParseHeader cuts the file once the reply is known.
    int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (!m_useResume) {
        // A part that another download still writes is left to it.
        const int existing = ::open(partial.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (existing >= 0) {
            // LOCK_NB makes the probe return at once instead of waiting for the other writer. The
            // lock belongs to this opening of the file, so the close below releases it again.
            const bool free = ::flock(existing, LOCK_EX | LOCK_NB) == 0;
            ::close(existing);
            if (!free) return false;
        }
        ::unlink(partial.c_str());
        // Should something create the part again between the unlink and the open, O_EXCL makes the
        // open fail rather than share that file.
        flags |= O_EXCL;
    }
    m_file = ::open(partial.c_str(), flags, 0600);
    if (m_file < 0) {
        // errno is saved at once, as later calls may change it; FailureDetail turns it into text.
        m_systemError = errno;
        return false;
    }
    // Nobody else writes this download while it runs.
    if (::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_file);
        // Without this, CloseFile would later close a descriptor number that may by then belong to
        // something else.
        m_file = -1;
        return false;
    }
    return true;
}

// Runs on the lookup's own thread and therefore works on copies and touches no member of the
// connection.
DataConnection::Lookup DataConnection::LookUp(std::string target, std::string server) {
    Lookup found;
    found.targetFound = ResolveName(target, found.target);
    // An empty server means that no second address is needed, which counts as found.
    found.serverFound = server.empty() || ResolveName(server, found.server);
    return found;
}

// A name lookup nobody waits for any more ends in a thread of its own, so that neither a new fetch nor the
// connection's end waits for a slow resolver.
void DataConnection::AbandonLookup() {
    // Without a pending lookup there is nothing to hand over, so repeated calls do nothing.
    if (!m_lookup.valid()) return;
    // Dropping or overwriting a future from std::async blocks until its task ends. Moving it into
    // a detached thread shifts that wait there and leaves m_lookup empty for the next lookup.
    std::thread([lookup = std::move(m_lookup)]() mutable { lookup.wait(); }).detach();
}

// Picks the machine to connect to, which is the proxy if there is one, and gets the addresses
// needed. It runs once for a new fetch and once more for each redirect.
void DataConnection::StartConnect() {
    AbandonLookup();
    const bool proxy = m_proxyType != 0;
    const std::string target = proxy ? m_proxyHostname : m_hostname;
    const long port = proxy ? m_proxyPort : m_port;
    // One deadline covers the name lookup and the connect together; Active replaces it with the
    // idle deadline once the connection stands.
    m_deadline = std::chrono::steady_clock::now() + m_connectTimeout;
    if (port < 1 || port > 65535 || target.empty()) {
        ConnectFailed();
        return;
    }
    // Only a SOCKS proxy that is handed an address needs the server's name resolved here. An HTTP
    // proxy reads the name from the request, and with remote DNS the SOCKS proxy is given the name
    // itself.
    const bool needServer = (m_proxyType == 2 || m_proxyType == 3) && !m_proxyUseRemoteDns;
    Lookup now;
    now.targetFound = NumericAddress(target, now.target);
    now.serverFound = !needServer || NumericAddress(m_hostname, now.server);
    // Numeric addresses need no resolver, so no thread is started and the connect begins within
    // this call.
    if (now.targetFound && now.serverFound) {
        UseLookup(now);
        return;
    }
    // Names are looked up off the owner's thread, so a slow resolver never freezes the window.
    m_phase = Phase::Resolving;
    // CheckProgress collects the result. Until then the phase stays Resolving and there is no
    // socket to watch.
    m_lookup = std::async(std::launch::async, &DataConnection::LookUp, target,
                          needServer ? m_hostname : std::string());
    Notify();
}

void DataConnection::UseLookup(const Lookup& found) {
    if (!found.targetFound) {
        // The first address is the proxy's when one is used, so ConnectFailed picks the code that
        // blames the right machine.
        m_nameUnknown = true;
        ConnectFailed();
        return;
    }
    if (!found.serverFound) {
        m_nameUnknown = true;
        // Here the server's own name is unknown while the proxy's is not, so the code is set
        // directly: ConnectFailed would blame the proxy.
        Fail(DC_CONNECT_FAILED);
        return;
    }
    m_targetAddress = found.target;
    m_serverAddress = found.server;
    // Non-blocking from the start, so the connect below returns at once and the owner's loop
    // learns its result from poll.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        m_systemError = errno;
        ConnectFailed();
        return;
    }
    // Closing resets the connection at once, as the download's owner expects of an abort.
    linger lin{1, 0};
    // The option is read back because the abort behaviour depends on it; a socket that did not
    // take it is not used.
    linger back{};
    socklen_t len = sizeof back;
    if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &lin, sizeof lin) != 0 ||
        ::getsockopt(s, SOL_SOCKET, SO_LINGER, &back, &len) != 0 || !back.l_onoff) {
        ::close(s);
        ConnectFailed();
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = m_targetAddress;
    addr.sin_port = htons(static_cast<std::uint16_t>(m_proxyType != 0 ? m_proxyPort : m_port));
    // EINPROGRESS is the normal answer of a non-blocking connect. An immediate success takes the
    // same way, as the socket then simply polls as writable.
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        m_systemError = errno;
        ::close(s);
        ConnectFailed();
        return;
    }
    m_fd = s;
    m_socketHandle = s;
    // From here on, code that remembered the earlier generation knows that its socket is no longer
    // the current one.
    ++m_generation;
    m_phase = Phase::Connecting;
    Notify();
}

void DataConnection::CheckProgress() {
    // A wait of zero seconds only asks whether the lookup is done. A result that comes after the
    // deadline is not used, since the phase has left Resolving by then.
    if (m_phase == Phase::Resolving && m_lookup.valid() &&
        m_lookup.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        UseLookup(m_lookup.get());
        return;
    }
    if (!HasDeadline() || std::chrono::steady_clock::now() < m_deadline) return;
    if (WaitsForConnect()) {
        // Lets FailureDetail name the time limit instead of a system error.
        m_timedOut = true;
        ConnectFailed();
    } else {
        // A peer that keeps the line open but sends nothing would hold the download for ever.
        Fail(DC_IDLE_TIMEOUT);
    }
}

// Each successful send or receive pushes the deadline on, so it limits silence and not the length
// of the whole download.
void DataConnection::Active() {
    m_deadline = std::chrono::steady_clock::now() + m_idleTimeout;
}

void DataConnection::ConnectFailed() {
    CloseSocket();
    m_socketHandle = -1;
    // The proxy is the machine being connected to whenever there is one, so the failure is put
    // down to it.
    Fail(m_proxyType != 0 ? DC_PROXY_CONNECT_FAILED : DC_CONNECT_FAILED);
}

void DataConnection::FinishConnect() {
    int error = 0;
    socklen_t len = sizeof error;
    // Being writable does not yet mean connected: SO_ERROR holds the result of the connect. When
    // getsockopt itself fails, errno gives the reason instead.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        m_systemError = error ? error : errno;
        ConnectFailed();
        return;
    }
    m_isConnected = true;
    Active();
    // An HTTP proxy needs no handshake, as it takes the request itself; only the two SOCKS kinds
    // have a dialogue first.
    m_phase = (m_proxyType == 2 || m_proxyType == 3) ? Phase::Handshake : Phase::Request;
    Notify();
    const unsigned generation = m_generation;
    // The hops of a redirect belong to one download, so the owner hears of the first connection
    // only. It may stop the fetch or start another inside this call.
    if (!m_redirecting && m_events) m_events->Connected(m_id);
    if (generation != m_generation || !m_isConnected) return;  // the owner stopped it meanwhile
    SendNext();
}

// Can be called again without harm to the count: m_generation moves only when a socket was really
// open. An Idle connection stays Idle, and any other phase becomes Closed.
void DataConnection::CloseSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ++m_generation;
    }
    m_isConnected = false;
    m_out.clear();
    if (m_phase != Phase::Idle) m_phase = Phase::Closed;
    Notify();
}

// Writes all of m_pending, going on after short writes and interruptions. What could not be
// written is dropped with the rest, so a caller that goes on storing must treat false as the end
// of the download.
bool DataConnection::WritePending() {
    std::size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t w = ::write(m_file, m_pending.data() + done, m_pending.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that returns 0 sets no errno, so a full disk is assumed for the message.
            m_systemError = w < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    const bool all = done == m_pending.size();
    m_pending.clear();
    return all;
}

void DataConnection::CloseFile() {
    if (m_file >= 0) {
        WritePending();  // what came stays in the part, for a resume
        ::close(m_file);
        m_file = -1;
    }
    m_pending.clear();
}

// Ends the fetch with an error. Socket and file are closed and the flags set before the owner is
// told, so it can start a new fetch inside DownloadFailed; nothing is touched after that call.
void DataConnection::Fail(long code) {
    CloseSocket();
    CloseFile();  // what came so far stays in the partial file, for a resume
    m_phase = Phase::Closed;
    m_closeHandled = true;
    m_redirecting = false;
    // A second failure of the same fetch still cleans up but sends no further event and keeps the
    // first code.
    if (m_reported) return;
    m_reported = true;
    m_lastFailure = code;
    if (m_events) m_events->DownloadFailed(code, m_id);
}

// Ends the fetch with success. For a file, Disconnected is sent only after the last bytes are
// written, the close has succeeded and the part bears its final name.
void DataConnection::Finish() {
    CloseSocket();
    m_socketHandle = -1;
    m_closeHandled = true;
    m_redirecting = false;
    if (m_downloadType == 0 && m_file >= 0) {
        // The rename keeps an unfinished body from the final name; a download that a crash cuts short is
        // simply fetched again, so the file is not forced to disk first.
        const bool written = WritePending();
        // The close stands first so that it runs even when writing failed; in the other order the
        // descriptor would stay open.
        const bool closed = ::close(m_file) == 0 && written;
        m_file = -1;
        if (!closed || ::rename(PartialFilename().c_str(), m_filename.c_str()) != 0) {
            // m_reported is still false here, so the owner gets this failure in place of
            // Disconnected.
            Fail(DC_FILE_FAILED);
            return;
        }
    }
    if (m_reported) return;
    m_reported = true;
    if (m_events) m_events->Disconnected(m_id);
}

// Tries to send at once; what the socket does not take stays in m_out and goes out on a later
// write event.
void DataConnection::Queue(const std::string& bytes) {
    m_out += bytes;
    Flush();
}

void DataConnection::Flush() {
    while (!m_out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where a SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.erase(0, static_cast<std::size_t>(n));
            Active();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Notify();  // wait for room
            return;
        }
        m_systemError = n < 0 ? errno : EPIPE;
        // While the phase is Handshake the receiver is the proxy, so the failure counts as the
        // proxy's.
        Fail(m_phase == Phase::Handshake ? DC_PROXY_CONNECT_FAILED : DC_SEND_FAILED);
        return;
    }
    Notify();
    // Reached only when m_out is empty, so QuerySent means that the whole request was handed to
    // the system. The flag is cleared first, so it fires once per request.
    if (m_querySentPending) {
        m_querySentPending = false;
        if (m_events) m_events->QuerySent(m_id);
    }
}

std::string DataConnection::BuildRequest() const {
    // A server may not answer an HTTP/1.0 request with chunked encoding. That matters because the
    // body is stored exactly as it arrives.
    std::string r = "GET " + RequestTarget() + " HTTP/1.0\r\n";
    r += "Accept: */*\r\n";
    r += std::string("User-Agent: ") + kUserAgent + "\r\n";
    // A port other than 80 belongs in the Host line: servers refuse a request whose Host does not match the
    // address it names.
    r += "Host: " + m_hostname + (m_port == 80 ? "" : ":" + std::to_string(m_port)) + "\r\n";
    // The open end asks for everything from the given byte on, as in "bytes=500-". ParseHeader
    // checks that the reply really starts there.
    if (m_useResume) r += "Range: bytes=" + std::to_string(m_resumeFrom) + "-\r\n";
    if (m_proxyType == 1) r += "Proxy-Connection: Keep-Alive\r\n";
    if (!m_allowCache) r += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
    // m_sendCredentials goes false once a redirect leads to another host or port.
    if (m_useHttpAuthorization && m_sendCredentials && (!m_httpUser.empty() || !m_httpPass.empty()))
        r += "Authorization: Basic " + ToBase64(m_httpUser + ":" + m_httpPass) + "\r\n";
    r += "\r\n";
    return r;
}

// Sends the one message that the present phase and handshake step call for, and sets m_expect to
// the length of its reply. FinishConnect makes the first call and HandshakeReply the later ones.
void DataConnection::SendNext() {
    const auto port = static_cast<std::uint16_t>(m_port);
    // The high byte goes first, as SOCKS wants it: 8080 is 0x1F90 and becomes 1F 90.
    const std::string portBytes{static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
    if (m_phase == Phase::Handshake && m_proxyType == 2) {
        // Braces make this the two bytes 4 and 1 (version, connect). With parentheses it would be
        // four characters of value 1.
        std::string m{4, 1};
        m += portBytes;
        if (m_proxyUseRemoteDns)
            m += std::string{0, 0, 0, 1};
        else
            m.append(reinterpret_cast<const char*>(&m_serverAddress), 4);
        m += m_proxyUsername + '\0';
        if (m_proxyUseRemoteDns) m += m_hostname + '\0';
        m_expect = 8;
        Queue(m);
        return;
    }
    if (m_phase == Phase::Handshake && m_proxyType == 3) {
        // m_proxyAuthentication first says what to offer; after step 0 it holds the method the
        // proxy chose. With method 2 the login is step 1 and the connect request step 2; with
        // method 0 the request is already step 1.
        const bool login = m_handshakeStep == 1 && m_proxyAuthentication == 2;
        const bool request = (m_handshakeStep == 1 && m_proxyAuthentication == 0) ||
                             (m_handshakeStep == 2 && m_proxyAuthentication == 2);
        if (m_handshakeStep == 0) {
            m_expect = 2;
            // Version 5, the number of methods, then the methods: 2 is user name and password, 0
            // is no login. Without a login set, only 0 is offered.
            Queue(m_proxyAuthentication == 2 ? std::string{5, 2, 2, 0} : std::string{5, 1, 0});
        } else if (login) {
            // The one-byte lengths cannot carry longer texts; such a login is never sent cut short.
            if (m_proxyUsername.size() > 255 || m_proxyPassword.size() > 255) {
                Fail(DC_PROXY_CONNECT_FAILED);
                return;
            }
            // The login has a version of its own, 1, and puts a length byte before each of the two
            // texts.
            std::string m{1};
            m += static_cast<char>(m_proxyUsername.size());
            m += m_proxyUsername;
            m += static_cast<char>(m_proxyPassword.size());
            m += m_proxyPassword;
            m_expect = 2;
            Queue(m);
        } else if (request) {
            // Version 5, command 1 (connect) and a reserved 0. Next comes the address type: 3 for
            // a name with its length byte, 1 for four address bytes.
            std::string m{5, 1, 0};
            if (m_proxyUseRemoteDns) {
                if (m_hostname.size() > 255) {
                    Fail(DC_PROXY_CONNECT_FAILED);
                    return;
                }
                m += '\3';
                m += static_cast<char>(m_hostname.size());
                m += m_hostname;
            } else {
                m += '\1';
                m.append(reinterpret_cast<const char*>(&m_serverAddress), 4);
            }
            m += portBytes;
            m_expect = 0;  // known once its first five bytes are in
            Queue(m);
        } else {
            // The proxy picked a method that this client has no message for.
            Fail(DC_PROXY_METHOD);
        }
        return;
    }
    // Phase and flag are set before Queue, because the whole request may go out inside that call:
    // Flush then reads both for the failure code and for QuerySent.
    m_phase = Phase::Header;
    m_querySentPending = true;
    Queue(BuildRequest());
}

void DataConnection::HandshakeReply() {
    // The proxy's replies are taken whole, however the network cuts them.
    for (;;) {
        if (m_phase != Phase::Handshake) return;
        std::size_t need = m_expect;
        // True for the SOCKS 5 answer to the connect request, the only reply here whose length
        // varies.
        const bool connectReply =
            m_proxyType == 3 && m_handshakeStep >= 1 && !(m_handshakeStep == 1 && m_proxyAuthentication == 2);
        if (connectReply) {
            // Four fixed bytes and the first byte of the address, which for a name is its length,
            // are needed to work out the full size.
            if (m_in.size() < 5) return;
            const auto type = static_cast<unsigned char>(m_in[3]);
            // Four fixed bytes, the address and two port bytes: 4 + 4 + 2 = 10 for IPv4 and 4 + 16
            // + 2 = 22 for IPv6. A name adds its length byte, so one of 11 characters makes 7 + 11
            // = 18.
            need = type == 1 ? 10 : type == 4 ? 22 : type == 3 ? 7 + static_cast<unsigned char>(m_in[4]) : 5;
        }
        if (need == 0 || m_in.size() < need) return;
        const std::string reply = m_in.substr(0, need);
        // Only this reply is removed; bytes after it wait in m_in for the next round of the loop.
        m_in.erase(0, need);
        // The second byte carries the result in all of these replies: the answer code, or in step
        // 0 the chosen method.
        const auto code = static_cast<unsigned char>(reply[1]);
        if (m_proxyType == 2) {
            // 90 is the one SOCKS 4 answer that grants the connection; SocksFourAnswer names the
            // refusals.
            if (code != 90) {
                m_proxyAnswer = code;
                Fail(DC_PROXY_REJECTED);
                return;
            }
            m_phase = Phase::Request;
        } else if (m_handshakeStep == 0) {
            // 255 means that the proxy accepts none of the methods offered.
            if (code == 255) {
                m_proxyAnswer = code;
                Fail(DC_PROXY_METHOD);
                return;
            }
            m_proxyAuthentication = code;
            ++m_handshakeStep;
        } else if (m_handshakeStep == 1 && m_proxyAuthentication == 2) {
            if (code != 0) {
                m_proxyAnswer = code;
                Fail(DC_PROXY_LOGIN);
                return;
            }
            ++m_handshakeStep;
        } else {
            if (code != 0) {
                m_proxyAnswer = code;
                Fail(DC_PROXY_REJECTED);
                return;
            }
            ++m_handshakeStep;
            m_phase = Phase::Request;
        }
        const unsigned generation = m_generation;
        SendNext();
        // SendNext can fail and close the socket, or the owner can act inside QuerySent; the loop
        // must not go on with a replaced connection.
        if (generation != m_generation) return;
    }
}

// Entry point for socket events. A write event completes the connect or sends waiting output,
// depending on the phase.
void DataConnection::ProcessMessage(long event) {
    switch (event) {
        case FD_WRITE_EVENT:
            if (m_phase == Phase::Connecting)
                FinishConnect();
            else if (m_isConnected)
                Flush();
            break;
        case FD_READ_EVENT:
            if (m_isConnected) Drain();
            break;
        case FD_CLOSE_EVENT:
            if (m_closeHandled || !m_isConnected) break;
            ::shutdown(m_fd, SHUT_WR);
            // Bytes that the peer sent before closing may still be unread, so they are taken in
            // before the end is judged.
            Drain();
            if (!m_closeHandled) HandleClose();
            break;
        default:
            break;
    }
}

// Reads until the socket has no more, handing each piece on by phase. Storing or parsing can end
// the fetch, redirect it or call the owner, so each round checks that the socket is still the same
// one.
void DataConnection::Drain() {
    const unsigned generation = m_generation;
    // The packet size must be above zero: a read into an empty buffer returns 0, which below means
    // that the peer has closed.
    std::vector<char> piece(static_cast<std::size_t>(m_packetSize));
    for (;;) {
        if (generation != m_generation || !m_isConnected) return;
        const ssize_t n = ::recv(m_fd, piece.data(), piece.size(), 0);
        if (n > 0) Active();
        if (n == 0) {
            HandleClose();
            return;
        }
        if (n < 0) {
            // No data for now, or an interrupted call: the next poll reports the socket again if
            // there is more.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            // A reset is handled like an orderly close, so a body that is already complete still
            // counts as finished.
            HandleClose();
            return;
        }
        const char* data = piece.data();
        const auto count = static_cast<std::size_t>(n);
        switch (m_phase) {
            case Phase::Handshake:
                m_in.append(data, count);
                HandshakeReply();
                break;
            case Phase::Header: {
                const std::size_t before = m_in.size();
                m_in.append(data, count);
                // The blank line may straddle two pieces: look from just before this one.
                const std::size_t end = m_in.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
                if (end == std::string::npos) {
                    // Checked only while the blank line is missing, so a server cannot make m_in
                    // grow without end.
                    if (m_in.size() > kMaxHeaderBytes) Fail(DC_HEADER_TOO_LONG);
                    break;
                }
                const std::string header = m_in.substr(0, end + 4);
                // The piece that ends the header may already hold the start of the body, which
                // must not be lost.
                const std::string rest = m_in.substr(end + 4);
                m_in.clear();
                // False means that the fetch has ended or moved on to another address, so what is
                // left of this piece is dropped.
                if (!ParseHeader(header)) return;
                m_phase = Phase::Body;
                if (!rest.empty()) StoreReceivedData(rest.data(), static_cast<std::int64_t>(rest.size()));
                break;
            }
            case Phase::Body:
                StoreReceivedData(data, static_cast<std::int64_t>(count));
                break;
            default:
                break;  // the request is not out yet: nothing can be an answer
        }
        // A piece that did not fill the buffer most likely emptied the socket, so one more call is
        // saved; poll reports anything that comes later.
        if (count < piece.size()) return;
    }
}

void DataConnection::HandleClose() {
    if (m_closeHandled) return;
    if (m_phase != Phase::Body) {
        // Closed before a reply header arrived (also after a redirect): nothing was downloaded.
        Fail(DC_CLOSED_EARLY);
        return;
    }
    // Without an announced length, the close itself marks the end of the body. With one, the count
    // must match exactly unless the download limit was reached.
    const bool complete = m_receivedBytes == m_downloadLength || m_downloadLength == -1 ||
                          (m_maxDownload >= 0 && m_receivedBytes >= m_maxDownload);
    if (m_userDisconnect) {
        Fail(DC_USER_ABORT);
    } else if (complete) {
        Finish();
    } else {
        Fail(DC_CLOSED_EARLY);
    }
}

// Reads the status and the few header lines that matter, then readies the target for the body.
// True means that the body may be stored; false means that the fetch has failed or is following a
// redirect.
bool DataConnection::ParseHeader(const std::string& headerText) {
    std::string header = headerText;
    const std::string status = TakeLine(header);
    // Kept for the message: control bytes of a garbled reply show as "?".
    m_statusLine = status.substr(0, 200);
    for (char& c : m_statusLine)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    const std::size_t first = status.find(' ');
    const std::size_t second = first == std::string::npos ? std::string::npos : status.find(' ', first + 1);
    // Two blanks with something between them are needed: "HTTP/1.0 200 OK" has them at 8 and 12,
    // and the code is read from between. Any other line gets 999, which the switch below refuses.
    if (second == std::string::npos || second < first + 2) {
        m_httpReply = 999;
    } else {
        const std::int64_t code = LeadingNumber(status.substr(first + 1, second - first - 1));
        m_httpReply = code < 0 || code > 998 ? 0 : static_cast<long>(code);
    }
    std::int64_t rangeStart = -1;
    m_redirectTarget.clear();
    while (!header.empty()) {
        const std::string line = TakeLine(header);
        const std::size_t colon = line.find(':');
        // The blank line that ends the header has no colon and is skipped here as well.
        if (colon == std::string::npos) continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "content-length") {
            // A value without digits gives -1, the same as no length at all. When the line is
            // repeated, the last one counts.
            m_downloadLength = LeadingNumber(value);
        } else if (name == "location") {
            m_redirectTarget = value;
        } else if (name == "content-range") {
            const std::string v = Lower(value);
            if (v.rfind("bytes ", 0) == 0) rangeStart = LeadingNumber(v.substr(6));
        }
    }
    m_redirecting = false;
    switch (m_httpReply) {
        case 200: {
            // The server sends the whole file even if a Range was asked for, so from here on
            // nothing counts as resumed.
            m_useResume = false;
            // The whole file comes again. An empty part is left alone: truncating it would only make the file
            // system flush the new body at close.
            struct stat st {};
            if (m_downloadType == 0 &&
                (::fstat(m_file, &st) != 0 || (st.st_size > 0 && ::ftruncate(m_file, 0) != 0) ||
                 ::lseek(m_file, 0, SEEK_SET) != 0)) {
                m_systemError = errno;
                Fail(DC_FILE_FAILED);
                return false;
            }
            return CheckRoom();
        }
        case 206: {
            // The piece must continue the file exactly where it stopped, or nothing is written.
            const std::int64_t from = m_useResume ? m_resumeFrom : 0;
            if (rangeStart != from) {
                Fail(DC_RESUME_MISMATCH);
                return false;
            }
            if (m_downloadType == 0) {
                struct stat st {};
                // A part shorter than the resume point would be left with a gap of zeros between
                // its end and the new bytes.
                if (::fstat(m_file, &st) != 0 || st.st_size < from) {
                    Fail(DC_RESUME_MISMATCH);
                    return false;
                }
                // Bytes beyond the resume point are cut off, and the write position is set, so the
                // new piece follows directly.
                if (::ftruncate(m_file, from) != 0 || ::lseek(m_file, from, SEEK_SET) != from) {
                    Fail(DC_FILE_FAILED);
                    return false;
                }
            }
            // The length of a 206 covers only the piece. With 500 bytes kept and 1500 announced
            // the total becomes 2000, which can be compared with m_receivedBytes, itself starting
            // at 500.
            if (m_useResume && m_downloadLength >= 0) m_downloadLength += m_resumeFrom;
            m_receivedBytes = from;
            return CheckRoom();
        }
        case 301:
        case 302:
            if (!m_redirectTarget.empty()) {
                if (m_autoRedirect) {
                    StartRedirect(m_redirectTarget);
                    return false;
                }
                if (m_events) m_events->ObjectMoved(m_redirectTarget, m_id);
                // Without automatic redirects the owner only learns the new address. If it leaves
                // the connection open, the body of this reply is stored like any other.
                return m_isConnected;
            }
            [[fallthrough]];
        default:
            Fail(DC_BAD_REPLY);
            return false;
    }
}

void DataConnection::StartRedirect(const std::string& location) {
    // Counted across the whole chain, since only FetchURL sets it back to 0. This stops two
    // addresses that point at each other.
    if (++m_redirects > kMaxRedirects) {
        Fail(DC_TOO_MANY_REDIRECTS);
        return;
    }
    // The location is resolved against the address it answered, and the next request goes to its host.
    std::string authority = m_hostname + ":" + std::to_string(m_port);
    std::string basePath = "/";
    const Address current = ParseHttpAddress(m_url);
    if (current.ok) {
        const std::size_t start = m_url.find("://") + 3;
        const std::size_t slash = m_url.find('/', start);
        authority = m_url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash != std::string::npos) basePath = m_url.substr(slash);
    } else if (!m_url.empty() && m_url[0] == '/') {
        basePath = m_url;
    }
    // The query is cut off before the last slash is looked for, as it may hold slashes: from
    // "/a/b?x=/c" a location "d" leads to "/a/d".
    basePath = basePath.substr(0, basePath.find_first_of("?#"));
    std::string absolute;
    const std::string lower = Lower(location);
    const std::size_t colon = lower.find(':');
    // A colon marks a scheme only when it comes before any slash, question mark or hash, so
    // "a/b:c" is still a relative path.
    const bool hasScheme = colon != std::string::npos && lower.find_first_of("/?#") > colon;
    if (hasScheme)
        absolute = location;  // any scheme but http is refused below
    else if (location.rfind("//", 0) == 0)
        absolute = "http:" + location;
    else if (location[0] == '/')
        absolute = "http://" + authority + location;
    else
        absolute = "http://" + authority + basePath.substr(0, basePath.rfind('/') + 1) + location;
    const Address next = ParseHttpAddress(absolute);
    if (!next.ok) {
        Fail(DC_BAD_ADDRESS);
        return;
    }
    // Credentials belong to the host they were given for; another host never sees them.
    if (next.host + ":" + std::to_string(next.port) != m_originAuthority) m_sendCredentials = false;
    m_url = absolute;
    m_hostname = next.host;
    m_port = next.port;
    // Keeps FinishConnect from announcing a second connection. The target file stays open and
    // locked across the hop.
    m_redirecting = true;
    CloseSocket();
    ResetForFetch();
    StartConnect();
}

// Before the first byte of the body is stored: a body the cap or the disk cannot take is refused at once,
// rather than written until the disk is full.
bool DataConnection::CheckRoom() {
    // With no announced length there is nothing to compare; StoreReceivedData then watches the cap
    // as bytes come in.
    if (m_downloadLength < 0) return true;
    if (m_maxAccepted >= 0 && m_downloadLength > m_maxAccepted) {
        Fail(DC_TOO_LARGE);
        return false;
    }
    if (m_downloadType != 0) return true;
    const std::string partial = PartialFilename();
    const std::size_t slash = partial.rfind('/');
    // A name without a slash lies in the current folder, and one directly under the root keeps the
    // "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : partial.substr(0, slash);
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return true;  // no figure: the writes tell
    // f_bavail counts only the blocks that ordinary users may take, in units of f_frsize.
    m_freeSpace = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    // After a 206 the bytes already in the part need no new room: a total of 2000 with 500 kept
    // needs 1500.
    if (m_downloadLength - m_receivedBytes > m_freeSpace) {
        Fail(DC_NO_SPACE);
        return false;
    }
    return true;
}

// Takes one piece of the body, cuts it at the limit, passes it to the file, the buffer or the
// owner by m_downloadType, and reports progress.
void DataConnection::StoreReceivedData(const char* bytes, std::int64_t n) {
    // A reply that announced nothing, or less than it sends, meets the cap here.
    if (m_maxAccepted >= 0 && m_receivedBytes + n > m_maxAccepted &&
        (m_maxDownload < 0 || m_maxDownload > m_maxAccepted)) {
        Fail(DC_TOO_LARGE);
        return;
    }
    bool atLimit = false;
    if (m_maxDownload >= 0 && m_receivedBytes + n >= m_maxDownload) {
        // With 900 bytes in, a limit of 1000 and a piece of 300, only 100 are kept. Nothing is
        // left to store when the limit was met before this piece, as with a limit of 0.
        n = m_maxDownload - m_receivedBytes;
        atLimit = true;
        if (n <= 0) {
            Finish();
            return;
        }
    }
    m_receivedBytes += n;
    if (m_downloadType == 0) {
        // Pieces are gathered into larger writes; the file gets them all before it is closed.
        m_pending.insert(m_pending.end(), bytes, bytes + n);
        // Smaller amounts stay in m_pending until Finish or CloseFile writes them.
        if (m_pending.size() >= kWriteBlock && !WritePending()) {
            Fail(DC_FILE_FAILED);
            return;
        }
    } else if (m_downloadType == 1) {
        const std::size_t need = m_buffer.size() + static_cast<std::size_t>(n);
        // A tenth is added on top of the need so that a long body does not move the buffer for
        // each piece: a full 1000 bytes and a piece of 500 reserve 1600.
        if (m_buffer.capacity() < need) m_buffer.reserve(m_buffer.capacity() + m_buffer.capacity() / 10 + n);
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    } else if (m_downloadType == 2) {
        if (m_events) m_events->StreamBytes(n, bytes, m_id);
    }
    // BytesReceived lets the owner stop or restart the fetch. Without this check the Finish below
    // could end the new one.
    const unsigned generation = m_generation;
    if (m_events) m_events->BytesReceived(ReceivedBytes(), m_id);
    // The limit ends the download at once; a server that keeps the line open is not waited for.
    if (atLimit && generation == m_generation && !m_closeHandled) Finish();
}

// The owner's abort, also while a lookup or connect is still running. DownloadFailed arrives
// inside this call; with nothing under way, no event is sent.
void DataConnection::Disconnect() {
    const bool pending = m_phase == Phase::Resolving || m_phase == Phase::Connecting;
    if (!m_isConnected && !pending) return;
    m_userDisconnect = true;
    m_redirecting = false;
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    Fail(DC_USER_ABORT);
    m_socketHandle = 0;
}

std::string DataConnection::RequestTarget() const {
    // An HTTP proxy needs the whole address; a server, also one reached through a SOCKS tunnel, takes the
    // path, and many take nothing else.
    if (m_proxyType == 1) return m_url;
    const std::size_t sep = m_url.find("://");
    // An address without the http scheme, such as a bare path, is sent as it stands.
    if (sep == std::string::npos || Lower(m_url.substr(0, sep)) != "http") return m_url;
    const std::size_t slash = m_url.find('/', sep + 3);
    const std::size_t query = m_url.find('?', sep + 3);
    if (slash == std::string::npos && query == std::string::npos) return "/";
    if (slash == std::string::npos || (query != std::string::npos && query < slash))
        return "/" + m_url.substr(query);
    return m_url.substr(slash);
}

namespace {

// Whole seconds are shown without a fraction; otherwise one digit is kept and the rest cut off:
// 30000 gives "30 s" and 2560 gives "2.5 s".
std::string SecondsText(std::chrono::milliseconds ms) {
    const long long n = ms.count();
    if (n % 1000 == 0) return std::to_string(n / 1000) + " s";
    return std::to_string(n / 1000) + "." + std::to_string(n % 1000 / 100) + " s";
}

// 90 is not listed because it grants the request and so does not reach this text.
const char* SocksFourAnswer(int code) {
    switch (code) {
        case 91:
            return "request rejected or failed";
        case 92:
            return "the proxy cannot reach the client's identification service";
        case 93:
            return "the user identification was refused";
        default:
            return "not a SOCKS 4 answer";
    }
}

const char* SocksFiveAnswer(int code) {
    switch (code) {
        case 1:
            return "general failure";
        case 2:
            return "connection not allowed by its rules";
        case 3:
            return "network unreachable";
        case 4:
            return "host unreachable";
        case 5:
            return "connection refused";
        case 6:
            return "time to live expired";
        case 7:
            return "command not supported";
        case 8:
            return "address type not supported";
        default:
            return "not a SOCKS 5 answer";
    }
}

}  // namespace

// Builds the message from members that Fail leaves in place, so it describes the last fetch until
// the next one resets them. It is empty while no failure is recorded.
std::string DataConnection::FailureDetail() const {
    if (m_lastFailure < 0) return {};
    const std::string server = "the server " + m_hostname + ":" + std::to_string(m_port);
    const std::string proxyKind = m_proxyType == 1 ? "HTTP" : m_proxyType == 2 ? "SOCKS 4" : "SOCKS 5";
    const std::string proxy =
        "the " + proxyKind + " proxy " + m_proxyHostname + ":" + std::to_string(m_proxyPort);
    const std::string peer = m_proxyType != 0 ? proxy : server;
    const std::string reason = m_systemError ? std::string(": ") + std::strerror(m_systemError) : "";
    // An HTTP proxy writes the reply itself and is therefore named with the server. A SOCKS proxy
    // only passes bytes through, so the answer is the server's own.
    const std::string answered = m_proxyType == 1 ? proxy + " (for " + server + ")" : server;
    switch (m_lastFailure) {
        case DC_CLOSED_EARLY:
            if (m_phase == Phase::Body || m_receivedBytes > 0 || !m_statusLine.empty())
                return answered + " closed the connection after " + std::to_string(m_receivedBytes) + " of " +
                       (m_downloadLength >= 0 ? std::to_string(m_downloadLength) : std::string("?")) +
                       " bytes";
            return peer + " closed the connection before it answered";
        case DC_USER_ABORT:
            return "the download was stopped";
        case DC_SEND_FAILED:
            return "the request could not be sent to " + peer + reason;
        case DC_BAD_REPLY:
            if (m_statusLine.empty()) return answered + " sent no status line";
            return answered + " answered \"" + m_statusLine + "\"";
        case DC_CONNECT_FAILED:
        case DC_PROXY_CONNECT_FAILED: {
            // The code tells who could not be reached: a server name that fails to resolve blames
            // the server even when a proxy is set.
            const bool toProxy = m_lastFailure == DC_PROXY_CONNECT_FAILED;
            const std::string who = toProxy ? proxy : server;
            if (m_nameUnknown) return who + " cannot be reached: its name is not known";
            if (m_timedOut)
                return who + " cannot be reached: no connection within " + SecondsText(m_connectTimeout);
            return who + " cannot be reached" + reason;
        }
        case DC_FILE_FAILED:
            return "the download cannot be written" + reason;
        case DC_PROXY_REJECTED:
            if (m_proxyType == 2)
                return proxy + " refused the connection to " + server + " (answer " +
                       std::to_string(m_proxyAnswer) + ": " + SocksFourAnswer(m_proxyAnswer) + ")";
            return proxy + " refused the connection to " + server + " (answer " +
                   std::to_string(m_proxyAnswer) + ": " + SocksFiveAnswer(m_proxyAnswer) + ")";
        case DC_PROXY_METHOD:
            return proxy + " accepts none of the login methods offered";
        case DC_PROXY_LOGIN:
            return proxy + " did not accept the user name and password (answer " +
                   std::to_string(m_proxyAnswer) + ")";
        case DC_BAD_ADDRESS:
            return "the address is not an http address this client can fetch";
        case DC_IDLE_TIMEOUT:
            return peer + " sent nothing for " + SecondsText(m_idleTimeout) + "; the download was dropped";
        case DC_TOO_LARGE:
            // The announced length may be missing or smaller than what came, so the larger of the
            // two is shown.
            return "the download is " + std::to_string(std::max(m_downloadLength, m_receivedBytes)) +
                   " bytes, more than the " + std::to_string(m_maxAccepted) + " bytes allowed";
        case DC_NO_SPACE:
            return "the download is " + std::to_string(m_downloadLength - m_receivedBytes) +
                   " bytes, more than the " + std::to_string(m_freeSpace) + " bytes free for it";
        default:
            return FailureToString(m_lastFailure);
    }
}
