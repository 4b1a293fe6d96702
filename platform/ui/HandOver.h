#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/HandOverMessage.h"
#include "platform/base/String.h"

class QSocketNotifier;

// The channel over which a second instance hands its file to the running one: a local stream socket that
// only this user can reach. Each message is one path: a 4-byte big-endian length, then that many bytes of
// UTF-8. The receiver answers 2 as soon as it has a well-formed path, then, when it has dealt with it, 1 when
// it took the path and 0 when it refused it (a malformed message gets the 0 alone). A sender that hears
// nothing has met an instance that no longer runs its loop (one killed or hanging) and opens the file itself.
namespace zem::handover {

// The socket of this program, user and settings folder: in $XDG_RUNTIME_DIR when that is a private folder
// of this user, else in the program's private temporary folder. Instances with other settings do not meet.
CString ChannelPath(const char* program = "zembrix");

}  // namespace zem::handover

// The running instance's side: accepts connections from this user only and passes each well-formed path
// to the handler, whose result goes back to the sender.
class CHandOverServer : public QObject {
    // No signals of its own: lambdas connect its notifiers.
public:
    using Handler = std::function<bool(const CString& path)>;

    explicit CHandOverServer(Handler handler, QObject* parent = nullptr);
    ~CHandOverServer() override;

    // False (with the reason) when another instance already listens there or the socket cannot be made.
    bool Listen(const CString& socketPath, CString* error = nullptr);
    bool IsListening() const { return m_fd >= 0; }
    const CString& SocketPath() const { return m_strPath; }
    // What the last refused message or connection was refused for (for tests and the log).
    const CString& LastRefusal() const { return m_strRefusal; }

    // Whether the connection's peer runs as this user; tests replace the check to see the refusal.
    using PeerCheck = std::function<bool(int fd)>;
    void SetPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }
    static bool PeerIsThisUser(int fd);

private:
    struct Connection;
    void OnAccept();
    void OnReadable(int fd);
    void Drop(int fd);
    void Refuse(int fd, const CString& why);

    Handler m_handler;
    PeerCheck m_peerCheck;
    int m_fd = -1;
    CString m_strPath;
    CString m_strRefusal;
    QSocketNotifier* m_pNotifier = nullptr;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

// The second instance's side.
class CHandOverClient {
public:
    CHandOverClient() = default;
    ~CHandOverClient();
    CHandOverClient(const CHandOverClient&) = delete;
    CHandOverClient& operator=(const CHandOverClient&) = delete;

    // True when an instance listens on the socket (the connection stays open for Send).
    bool Connect(const CString& socketPath);
    bool IsConnected() const { return m_fd >= 0; }
    enum class Answer { Taken, Refused, NoAnswer };
    // Sends one path; waits up to ackMilliseconds for the receiver to say it has the path, then up to
    // doneMilliseconds for it to have dealt with it.
    Answer SendPath(const CString& path, int ackMilliseconds = 5000, int doneMilliseconds = 600000);
    // True when the running instance took the path.
    bool Send(const CString& path, int timeoutMilliseconds = 60000) {
        return SendPath(path, timeoutMilliseconds, timeoutMilliseconds) == Answer::Taken;
    }
    void Close();

private:
    int m_fd = -1;
};
