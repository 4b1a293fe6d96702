/*
 * Carries a file path from a newly started instance to the running one over a Unix stream socket.
 * Listen binds the socket, and Qt notifiers then drive the rest from the event loop: OnAccept puts
 * each admitted descriptor in m_connections, and OnReadable gathers its bytes until DecodeMessage
 * finds a whole message, calls the handler and answers. Each connection ends in Drop, directly or
 * through Refuse. The client side works without an event loop: Connect, then one SendPath, which
 * blocks with time limits and closes the connection after the exchange.
 */
#include "platform/ui/HandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/PlatformDirs.h"

namespace {

// lstat does not follow a link, so a symbolic link to a folder fails the S_ISDIR test. No
// permission bit for group or others may be set: mode 0700 passes, 0750 leaves 050 and fails. A
// null or empty path gives false before any system call.
bool IsPrivateFolderOfUser(const char* path) {
    struct stat st {};
    return path && *path && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool FillAddress(const CString& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that at least one of the zeros set above stays
    // behind it as terminator. With the 108 bytes of Linux, 107 characters fit and 108 are
    // refused.
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), static_cast<size_t>(path.GetLength()));
    return true;
}

// Returns a connected, blocking descriptor that the caller must close, or -1. Listen uses it as a
// probe for a live listener, the client as its real connection.
int ConnectTo(const CString& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

namespace zem::handover {

CString ChannelPath(const char* program) {
    // One channel per settings folder: programs started with other settings are other instances.
    std::string settings = CPlatformDirs::SettingsFolder().str();
    std::uint64_t hash = 1469598103934665603ULL;
    // Each byte is mixed in by an exclusive or and a multiplication that wraps at 64 bits. Both
    // instances must compute the same name, so a change here keeps programs of different builds
    // from meeting.
    for (unsigned char c : settings) hash = (hash ^ c) * 1099511628211ULL;
    CString name;
    // The hash is padded to 16 hex digits, so the name's length depends on the program name alone;
    // FillAddress limits the length of the whole path.
    name.Format("%s-%016llx.sock", program, static_cast<unsigned long long>(hash));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsPrivateFolderOfUser(runtime)) {
        std::string folder = runtime;
        if (folder.back() != '/') folder += '/';
        return CString(folder) + name;
    }
    return CPlatformDirs::TempFolder() + name;
}

}  // namespace zem::handover

// --- the receiving side ---

struct CHandOverServer::Connection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string bytes;
};

CHandOverServer::CHandOverServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_peerCheck(&CHandOverServer::PeerIsThisUser) {}

CHandOverServer::~CHandOverServer() {
    // The descriptors are the map's keys and Connection does not close them itself, so they are
    // closed here before the entries go.
    for (auto& c : m_connections) ::close(c.first);
    m_connections.clear();
    if (m_fd >= 0) {
        delete m_pNotifier;
        ::close(m_fd);
        // Only our own socket goes: another instance may have taken the name meanwhile.
        struct stat st {};
        if (::lstat(m_strPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(m_strPath.c_str());
    }
}

bool CHandOverServer::PeerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel recorded these credentials when the peer connected, so the peer cannot choose
    // them. A failed or short reply counts as a foreign user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

// Binds first and examines the name only when it is in use: a successful probe means a live
// instance, a failed one lets an old socket of this user be removed and the bind tried once more.
// The members are set only after listen succeeds, so a failed call leaves the object closed and
// Listen can be called again.
bool CHandOverServer::Listen(const CString& socketPath, CString* error) {
    auto fail = [error](const CString& why) {
        if (error) *error = why;
        return false;
    };
    if (m_fd >= 0) return fail("the channel is open already");
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) return fail("the socket path is too long: " + socketPath);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(CString("no socket: ") + std::strerror(errno));
    // Only this user may connect, whatever the folder allows.
    mode_t old = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE) {
        // The running instance sees this probe as a connection that ends without a byte, which
        // OnReadable drops without recording a refusal.
        int probe = ConnectTo(socketPath);
        if (probe >= 0) {
            ::close(probe);
            ::umask(old);
            ::close(fd);
            return fail("another instance listens on " + socketPath);
        }
        // A socket left behind by an instance that ended: replace it, but never anything that is no socket.
        struct stat st {};
        if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlink(socketPath.c_str());
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    int bindError = errno;
    ::umask(old);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return fail("the socket " + socketPath + " cannot be opened: " + std::strerror(bindError));
    }
    m_fd = fd;
    m_strPath = socketPath;
    m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnAccept(); });
    return true;
}

void CHandOverServer::OnAccept() {
    // One activation may stand for several waiting connections. The listening socket is
    // non-blocking, so accept4 fails once the queue is empty and the loop ends.
    while (true) {
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // An empty check function refuses everyone instead of letting everyone in.
        if (!m_peerCheck || !m_peerCheck(fd)) {
            m_strRefusal = "a connection from another user";
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The lambda keeps the descriptor number, not a pointer to the Connection, so OnReadable
        // looks the entry up afresh and does nothing if it has gone.
        connect(connection->notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { OnReadable(fd); });
        m_connections[fd] = std::move(connection);
    }
}

void CHandOverServer::Drop(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    it->second->notifier->setEnabled(false);
    // The notifier may be the one calling us: let it go once the event is done.
    it->second->notifier.release()->deleteLater();
    // The entry goes before the descriptor is closed, because the system may hand the same number
    // to the next connection, which would then need this key.
    m_connections.erase(it);
    ::close(fd);
}

void CHandOverServer::Refuse(int fd, const CString& why) {
    m_strRefusal = why;
    const char answer = 0;
    (void)!::send(fd, &answer, 1, MSG_NOSIGNAL);
    Drop(fd);
}

// Reads all that is there, then decodes from the start of the collected bytes; an incomplete
// message waits in the Connection for the next activation. Drop destroys the entry that bytes and
// it refer to, so every call of Drop or Refuse is followed by a return.
void CHandOverServer::OnReadable(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    std::string& bytes = it->second->bytes;
    char buffer[4096];
    while (true) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
            // The 4 is the length prefix. Checking after every chunk keeps a sender from growing
            // the buffer without end: it passes the limit by one chunk of 4096 bytes at most.
            if (bytes.size() > zem::handover::kMaxMessageBytes + 4)
                return Refuse(fd, "the message is too long");
            continue;
        }
        if (n == 0) {
            // The sender went away before a whole message arrived; a bare probe ends the same way.
            if (!bytes.empty()) m_strRefusal = "the message ended early";
            return Drop(fd);
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return Drop(fd);
    }
    std::string path;
    CString why;
    switch (zem::handover::DecodeMessage(bytes, path, why)) {
        case zem::handover::Framing::Incomplete:
            return;
        case zem::handover::Framing::Refused:
            return Refuse(fd, why);
        case zem::handover::Framing::Complete:
            break;
    }
    // The sender learns at once that a live instance has its path; the handler may take its time.
    const char received = 2;
    (void)!::send(fd, &received, 1, MSG_NOSIGNAL);
    // The connection leaves the table before the handler runs: it may show dialogs and loop events.
    it->second->notifier->setEnabled(false);
    // The notifier is off by now, so an event loop run inside the handler does not bring this
    // connection back into OnReadable. Without a handler the path counts as refused.
    bool taken = m_handler ? m_handler(CString(path)) : false;
    const char answer = taken ? 1 : 0;
    (void)!::send(fd, &answer, 1, MSG_NOSIGNAL);
    Drop(fd);
}

// --- the sending side ---

CHandOverClient::~CHandOverClient() {
    Close();
}

bool CHandOverClient::Connect(const CString& socketPath) {
    Close();
    m_fd = ConnectTo(socketPath);
    return m_fd >= 0;
}

void CHandOverClient::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CHandOverClient::Answer CHandOverClient::SendPath(const CString& path, int ackMilliseconds,
                                                  int doneMilliseconds) {
    if (m_fd < 0 || path.IsEmpty() || static_cast<size_t>(path.GetLength()) > zem::handover::kMaxMessageBytes)
        return Answer::NoAnswer;
    std::string message = zem::handover::EncodeMessage(path.str());
    size_t sent = 0;
    // A stream socket may accept only part of the message, so the loop goes on from the first
    // unsent byte. MSG_NOSIGNAL turns a vanished receiver into an error return instead of a
    // SIGPIPE that would end the program.
    while (sent < message.size()) {
        ssize_t n = ::send(m_fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return Answer::NoAnswer;
        }
        sent += static_cast<size_t>(n);
    }
    // One byte within the time, or none.
    auto readByte = [this](int milliseconds, char& byte) {
        // The deadline is fixed once, so a wait interrupted by a signal resumes with the time left
        // rather than the full time. Less than a whole millisecond left rounds to 0 and counts as
        // expired.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            ssize_t n = ::recv(m_fd, &byte, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            // A closed connection gives 0 here and so counts as no answer.
            return n == 1;
        }
    };
    char answer = 0;
    Answer result = Answer::NoAnswer;
    if (readByte(ackMilliseconds, answer)) {
        // A final answer may come without the "have it" first.
        if (answer == 2 && !readByte(doneMilliseconds, answer)) answer = 2;
        // Bytes 2 then 1 give Taken, and a lone 0 gives Refused. A 2 with nothing after it matches
        // neither line, so the result stays NoAnswer although the receiver has the path.
        if (answer == 1) result = Answer::Taken;
        if (answer == 0) result = Answer::Refused;
    }
    Close();
    return result;
}
